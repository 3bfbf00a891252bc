// Mirrabel's overland-flow-element (OFE) searches: `BRUTE`, the exhaustive search for the break
// points that cut a profile's fire polygons into MAXOFE OFEs of one dominant class each with the
// least misclassified area, and `DIVIDE`, the split of a stretch of profile points by area and
// gradient, which Mirrabel carries without calling. Polygon and point numbers are 1-based; areas are
// in cells. Nothing fails or reports.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrand::mirrabel {

// The state of the break-point search. ACUM(J, K), J = 0..NSEVERITY, K = 0..NPOLY, is the area of
// class J in fire polygons 1 to K (column 0 all 0). PNT(0..MAXOFE), KEEPPNT(0..MAXOFE),
// OFESEVERITY(1..MAXOFE) and KEEPSEVERITY(1..MAXOFE) are held at their own index (entry 0 of the
// class arrays unused). OFESEVERITY starts at 0 and keeps its values from search to search.
struct OfeSearch {
  std::int32_t NSEVERITY = 0;
  std::int32_t NPOLY = 0;
  std::vector<float> ACUM;
  std::array<std::int32_t, 4> PNT{};
  std::array<std::int32_t, 4> KEEPPNT{};
  std::array<std::int32_t, 4> OFESEVERITY{};
  std::array<std::int32_t, 4> KEEPSEVERITY{};
  float BESTMISS = 0.0f;
  // Every division scored, in order (PNT(1), ..., PNT(MAXOFE - 1)), when the caller asks for them.
  std::vector<std::array<std::int32_t, 2>>* scored = nullptr;

  float& acum(std::int32_t J, std::int32_t K) {
    return ACUM[static_cast<std::size_t>(K) * static_cast<std::size_t>(NSEVERITY + 1) +
                static_cast<std::size_t>(J)];
  }

  // Sets up a search over fire polygons of the given classes and areas (polygon k at [k - 1]): ACUM
  // (a class outside 0..NSEVERITY counts as class 0), PNT all 0 with PNT(MAXOFE) = NPOLY, BESTMISS
  // the largest finite float.
  void prepare(std::int32_t nseverity, std::span<const std::int32_t> classes, std::span<const float> areas);
};

// Sets break point LEVEL to each polygon from IFIRST to LEVEL + NPOLY - MAXOFE in turn, deeper
// levels below it, and scores every complete division: per OFE the class of the largest area (the
// lowest on ties; an OFE without a positive class area keeps its earlier class) and the area outside
// it, summed; a division is abandoned as soon as that sum exceeds BESTMISS, and one that ends below
// BESTMISS becomes the best (KEEPPNT, KEEPSEVERITY, BESTMISS). Its recursion is MAXOFE - 1 levels.
void BRUTE(OfeSearch& s, std::int32_t LEVEL, std::int32_t IFIRST, std::int32_t NSEVERITY);

// The split point of points NFIRST..NLAST (NFIRST at least 1, NLAST at most the arrays' last index):
// the candidate I from NFIRST to NLAST - 1 whose parts (point I alone, and points I + 1 to NLAST)
// each hold at least MINAREA and whose gradient differs most from the mean gradient after it, the
// lowest such I on ties; 0 for "no split" (no candidate, no difference above 0, or limits broken). SUMAREA
// and SUMTHETA are the running sums of area and of gradient times area, entry 0 being 0.
std::int32_t DIVIDE(std::int32_t NFIRST, std::int32_t NLAST, std::span<const float> SUMAREA,
                    std::span<const float> SUMTHETA, float MINAREA);

}  // namespace kestrand::mirrabel
