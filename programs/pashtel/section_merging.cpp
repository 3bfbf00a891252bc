// Merging short or flat sections of a link, with fitted elevations.
#include "pashtel/section_merging.h"

#include <cmath>
#include <cstdint>

#include "inputfile/utilities.h"

namespace kestrand::pashtel {

namespace {

// A removed section's length and relief: the 4-byte 1.0e30.
constexpr float kRemoved = 1.0e30f;

// Sections form a chain through their prev and next numbers, with 0 for no neighbour. Merging
// relinks the chain and marks removed entries but does not erase them, so section numbers stay
// valid. m_ is the link's last position.
class Merger {
 public:
  explicit Merger(RoadRun& run) : run_(run), m_(static_cast<std::int64_t>(run.indexNodes.size())) {}

  void merge() {
    std::int64_t live = static_cast<std::int64_t>(run_.sections.size());
    // More than one live section means the chosen one has a neighbour, which merge_first and
    // merge_last rely on. Each merge removes one or two sections, so the loop ends.
    while (live > 1) {
      const std::int32_t d = choose();
      if (d == 0) return;
      live -= merge_one(d);
    }
  }

 private:
  LINKSECTION_TYPE& sec(std::int32_t k) { return run_.sections[static_cast<size_t>(k - 1)]; }
  ROADNODE_TYPE& node(std::int64_t p) { return run_.nd(run_.indexNodes[static_cast<size_t>(p - 1)]); }
  // Reads the original elevation, not fitElev, so a later merge does not build on values fitted by
  // an earlier one.
  float e(std::int64_t p) { return node(p).elev; }
  double X(std::int64_t p) const { return run_.linkX[static_cast<size_t>(p - 1)]; }
  double Y(std::int64_t p) const { return run_.linkY[static_cast<size_t>(p - 1)]; }

  // The shortest section below the minimum length, else the flattest below the minimum relief;
  // the first of equal candidates; 0 when none.
  std::int32_t choose() {
    const std::int32_t n = static_cast<std::int32_t>(run_.sections.size());
    std::int32_t best = 0;
    for (std::int32_t k = 1; k <= n; ++k) {
      // The strict comparison keeps the first of equals: lengths 12, 8, 8 with a minimum of 10
      // choose section 2.
      if (sec(k).length < run_.settings.minSegmentLength && (best == 0 || sec(k).length < sec(best).length))
        best = k;
    }
    // Relief counts just when no section is too short.
    if (best != 0) return best;
    for (std::int32_t k = 1; k <= n; ++k) {
      const float r = std::fabs(sec(k).relief);
      if (r < run_.settings.minSegmentRelief && (best == 0 || r < std::fabs(sec(best).relief))) best = k;
    }
    return best;
  }

  void remove(std::int32_t k) {
    // With ordinary minimum settings this value is far above both limits, so choose() passes over
    // removed sections.
    sec(k).length = kRemoved;
    sec(k).relief = kRemoved;
  }

  // `into` takes over `from` (the section after it): end, next link, sums; `from` is removed.
  void absorb_next(std::int32_t into, std::int32_t from) {
    LINKSECTION_TYPE& a = sec(into);
    LINKSECTION_TYPE& b = sec(from);
    a.endPos = b.endPos;
    a.next = b.next;
    // The section after `from` must point back to `into`, or a later merge would follow a link to
    // a removed section.
    if (b.next != 0) sec(b.next).prev = into;
    a.length += b.length;
    // Reliefs are added with their signs, so opposite slopes cancel: 3 and -1 give 2.
    a.relief += b.relief;
    remove(from);
  }

  // Straight fitted elevations from position a to b (exclusive), labelled `type`. Two ends at one
  // distance give a flat line at the first end's elevation.
  void bridge(std::int64_t a, std::int64_t b, std::int32_t type) {
    const double run = X(b) - X(a);
    // With elevations 10 and 14 at distances 0 and 40 the slope is 0.1, and a node at distance 15
    // is fitted to 11.5. Nodes a and b keep their own values.
    const float slope = run != 0.0 ? static_cast<float>((e(b) - e(a)) / run) : 0.0f;
    for (std::int64_t k = a + 1; k < b; ++k) {
      node(k).fitElev = static_cast<float>(e(a) + slope * (X(k) - X(a)));
      node(k).type = type;
    }
  }

  // Returns the codes used for section directions: 1 rising, 2 falling, 0 when the two ends count
  // as equal.
  static int trend_between(float from, float to) {
    if (Reals4Equal(from, to)) return 0;
    return from < to ? 1 : 2;
  }

  // Merges section d; returns the number of sections removed.
  int merge_one(std::int32_t d) {
    const std::int32_t p = sec(d).prev;
    const std::int32_t x = sec(d).next;
    if (p != 0 && x != 0) return merge_inside(p, d, x);
    if (p == 0) return merge_first(d);
    return merge_last(p, d);
  }

  // Section p takes over both d and x and keeps its direction, so a dip between two rises, or a
  // bump between two falls, becomes one section.
  int merge_inside(std::int32_t p, std::int32_t d, std::int32_t x) {
    const std::int64_t dStart = sec(d).startPos;
    const std::int64_t dEnd = sec(d).endPos;
    const std::int64_t pStart = sec(p).startPos;
    const std::int64_t xEnd = sec(x).endPos;
    LINKSECTION_TYPE& ps = sec(p);
    ps.endPos = xEnd;
    ps.next = sec(x).next;
    if (ps.next != 0) sec(ps.next).prev = p;
    ps.length += sec(d).length + sec(x).length;
    ps.relief += sec(d).relief + sec(x).relief;
    remove(d);
    remove(x);
    const float eS = e(dStart);
    const float eE = e(dEnd);
    const bool rising = sec(p).direction == 1;
    // The fitted line must span the whole dip or bump. For a rise 10, 12, 15, 13, 16 with d from
    // position 3 to 4, going back from 15 to the first node at or below 13 gives a = 2, and going
    // forward from 13 to the first at or above 15 gives b = 5. Without such a node the outer end
    // of p or x is used.
    std::int64_t a = pStart;
    for (std::int64_t k = dStart; k >= pStart; --k) {
      if (rising ? e(k) <= eE : e(k) >= eE) {
        a = k;
        break;
      }
    }
    std::int64_t b = xEnd;
    for (std::int64_t k = dEnd; k <= xEnd; ++k) {
      if (rising ? e(k) >= eS : e(k) <= eS) {
        b = k;
        break;
      }
    }
    // Neighbouring positions have no node between them to fit.
    if (b > a + 1) bridge(a, b, sec(p).direction);
    return 2;
  }

  int merge_first(std::int32_t d) {
    const std::int32_t f = sec(d).next;
    sec(d).direction = sec(f).direction;
    absorb_next(d, f);
    int removed = 1;
    const float eS = e(1);
    // After d has absorbed f, the trend from the link's start to the new end decides whether the
    // following section g joins too.
    const int t = trend_between(eS, e(sec(d).endPos));
    const std::int32_t g = sec(d).next;
    if (t == 0) {
      if (g != 0) {
        sec(d).direction = sec(g).direction;
        absorb_next(d, g);
        ++removed;
      }
    } else if (g != 0 && sec(g).direction == t) {
      // Taken before g is absorbed, because the line runs to the end of d and f and not to the end
      // of g. Distance is counted from the link's start.
      const std::int64_t end = sec(d).endPos;
      const float slope = X(end) != 0.0 ? static_cast<float>((Y(end) - Y(1)) / X(end)) : 0.0f;
      for (std::int64_t k = 2; k < end; ++k) {
        node(k).fitElev = static_cast<float>(eS + slope * X(k));
        node(k).type = t;
      }
      sec(d).direction = sec(g).direction;
      absorb_next(d, g);
      ++removed;
    } else {
      sec(d).direction = t;
      for (std::int64_t k = 2; k < sec(d).endPos && !Reals4Equal(e(k), eS); ++k) {
        node(k).type = t;
        // Nodes on the wrong side of the start are held at its elevation: with 10, 11, 8 the trend
        // is falling and the 11 is fitted to 10.
        if ((t == 1 && e(k) < eS) || (t == 2 && e(k) > eS)) node(k).fitElev = eS;
      }
    }
    return removed;
  }

  int merge_last(std::int32_t p, std::int32_t d) {
    const std::int64_t dStart = sec(d).startPos;
    LINKSECTION_TYPE& ps = sec(p);
    ps.endPos = m_;
    ps.next = 0;
    ps.length += sec(d).length;
    ps.relief += sec(d).relief;
    remove(d);
    int removed = 1;
    const std::int64_t pStart = sec(p).startPos;
    const float eP = e(pStart);
    const float eL = e(m_);
    // The trend from the start of p to the link's end decides whether the section before p, if
    // there is one, takes p over as well.
    const int t = trend_between(eP, eL);
    const std::int32_t g = sec(p).prev;
    // g takes over p, the link's last section: its end becomes the link's end.
    auto g_absorbs_p = [&](std::int32_t direction) {
      LINKSECTION_TYPE& gs = sec(g);
      gs.endPos = m_;
      gs.next = 0;
      gs.direction = direction;
      gs.length += sec(p).length;
      gs.relief += sec(p).relief;
      remove(p);
      ++removed;
    };
    if (t == 0) {
      if (g != 0) g_absorbs_p(0);
    } else if (g != 0 && sec(g).direction == t) {
      const double span = X(m_) - X(pStart);
      for (std::int64_t k = pStart + 1; k < m_; ++k) {
        // The node's fraction of the distance from p's start to the link's end: halfway between 20
        // and 26 gives 23. Ends at equal distance give 0, which avoids dividing by zero.
        const double share = span != 0.0 ? (X(k) - X(pStart)) / span : 0.0;
        node(k).fitElev = static_cast<float>(eP + (eL - eP) * share);
        node(k).type = t;
      }
      g_absorbs_p(t);
    } else {
      sec(p).direction = t;
      for (std::int64_t k = m_ - 1; k > dStart && !Reals4Equal(e(k), eL); --k) {
        node(k).type = t;
        if ((t == 1 && e(k) > eL) || (t == 2 && e(k) < eL)) node(k).fitElev = eL;
      }
    }
    return removed;
  }

  RoadRun& run_;
  std::int64_t m_;
};

}  // namespace

// Works on the link currently held in the run. With fewer than two sections nothing changes.
void MergeSections(RoadRun& run) {
  Merger(run).merge();
}

}  // namespace kestrand::pashtel
