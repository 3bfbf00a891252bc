// The per-cell analysis of the channel-edge mapper: a cell's crossing list is normalised into
// visits, paired into a segment table, chained clockwise along the cell boundary and walked to the
// share of the cell (in cell areas) that the rings' polygons cover. Lists are 1-based; cell-local
// coordinates run from 0 at the west and south edges to 1 at the east and north edges. Every loop
// is bounded: a list that would not end writes " Strange segments?" once and covers nothing. The
// console lines " Strange segments?", " Stranger segments" and an empty line never stop the run.
#pragma once

#include <cstdint>
#include <vector>

#include "mirrabel/crossing_lists.h"
#include "mirrabel/framed_grid.h"

namespace kestrand::mirrabel {

// One pass of a ring through a cell: list positions of its entry and exit and their boundary
// positions. A segment whose exit was never met has JOUT 0 and POSOUT kNoExit.
struct CELLSEGMENT_TYPE {
  std::int32_t JIN = 0;
  std::int32_t JOUT = 0;
  double POSIN = 0.0;
  double POSOUT = 0.0;
};
inline constexpr double kNoExit = -2.0;

// Place of a crossing along the edge its code names, 0 to 1 clockwise around the cell: code 1
// (east) 1 - y, 2 (north) x, 3 (west) y, any other 1 - x.
inline double boundary_position(std::int32_t code, double x, double y) {
  switch (code) {
    case 1:
      return 1.0 - y;
    case 2:
      return x;
    case 3:
      return y;
    default:
      return 1.0 - x;
  }
}

// Writes " Strange segments?" at most once for one cell.
class CellNote {
 public:
  void write();
  bool written() const { return written_; }

 private:
  bool written_ = false;
};

// One scan of the balancing pass: the position of the first exit that has no entry before it (0
// when every exit has one), with the entry and exit counts up to there and JSTART, the last
// matched exit before it that a vertex record follows (0 when none).
std::int32_t balancing_scan(const EDGECELL_TYPE& E, std::int32_t& NIN0, std::int32_t& NOUT0,
                            std::int32_t& JSTART);

// The rearrangement at that exit J: the records after it up to the second entry after it, then the
// block JSTART + 1 .. J, then the rest. False when the list came out unchanged.
bool rearrange_at_exit(EDGECELL_TYPE& E, std::int32_t J, std::int32_t JSTART, std::int32_t NIN0,
                       std::int32_t NOUT0);

// Normalisation: the balancing pass (every exit behind an entry; entry and exit totals in NIN0,
// NOUT0), the closure rotation and the pair removal, in place. False when a loop reached its bound
// (a list the rearrangements or the rotation cannot settle).
bool normalise_crossings(EDGECELL_TYPE& E, std::int32_t& NIN0, std::int32_t& NOUT0);

// The segment table of a normalised list with NIN0 >= 3: SEGMENT of NIN0 records, the k-th entry
// paired with the k-th exit; NIN entries met. Writes " Stranger segments" for each exit met while
// the exit count differs from the entry count. False (nothing more written) when the list holds
// more exits than NIN0.
bool build_segment_table(const EDGECELL_TYPE& E, std::int32_t NIN0, std::vector<CELLSEGMENT_TYPE>& SEGMENT,
                         std::int32_t& NIN);

// Chains the segments clockwise from exit to entry and, when the chain order is not the table
// order, rewrites the list segment by segment in chain order. A search that finds nothing on any
// side writes an empty line and is repeated once. False on a bound: a second fruitless search, a
// segment without exit to search from, a segment placed twice, or a rewrite longer than the list.
bool order_segments(EDGECELL_TYPE& E, std::vector<CELLSEGMENT_TYPE>& SEGMENT, std::int32_t NIN);

// Walks the list into polygons and leaves their area (cell units) in `share`. A list that does not
// start with an entry is discarded (share 0). False on a bound: more than two pending entries, an
// entry search that finds nothing on any side, or a corner run below corner 1.
bool trace_covered_area(EDGECELL_TYPE& E, double& share);

// All four steps for one cell with at least one record: the covered share, 0 after a bound.
double cell_covered_share(EDGECELL_TYPE& E);

// The analysis of every list in number order, each share added to TA(IC(k), IR(k)) in 4-byte
// precision; lists without records are passed over.
void analyse_cells(CrossingLists& lists, FramedGrid<float>& TA);

}  // namespace kestrand::mirrabel
