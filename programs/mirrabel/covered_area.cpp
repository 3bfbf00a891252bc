#include "mirrabel/covered_area.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/console.h"

namespace kestrand::mirrabel {

namespace {

// Same record, bit for bit where it matters: a NaN never compares equal, so a list holding one is
// never taken as unchanged (the rearrangement count bounds it instead).
bool same_record(const Crossing& a, const Crossing& b) {
  return a.side == b.side && a.x == b.x && a.y == b.y;
}

// Boundary position of an entry or exit of the segment table: sides tested as 1, 2, 3, any other 4.
double table_position(std::int32_t side, double x, double y) {
  return boundary_position(side == 1 || side == 2 || side == 3 ? side : 4, x, y);
}

}  // namespace

void CellNote::write() {
  if (written_) return;
  console().write_line(" Strange segments?");
  written_ = true;
}

std::int32_t balancing_scan(const EDGECELL_TYPE& E, std::int32_t& NIN0, std::int32_t& NOUT0,
                            std::int32_t& JSTART) {
  NIN0 = 0;
  NOUT0 = 0;
  JSTART = 0;
  for (std::int32_t J = 1; J <= E.NCROSS; ++J) {
    const std::int32_t s = E.SIDE(J);
    if (s >= 1) {
      ++NIN0;
    } else if (s <= -1) {
      if (++NOUT0 > NIN0) return J;
      if (J < E.NCROSS && E.SIDE(J + 1) == 0) JSTART = J;
    }
  }
  return 0;
}

bool rearrange_at_exit(EDGECELL_TYPE& E, std::int32_t J, std::int32_t JSTART, std::int32_t NIN0,
                       std::int32_t NOUT0) {
  const std::int32_t n = E.NCROSS;
  std::vector<Crossing> hold;
  hold.reserve(static_cast<std::size_t>(n - JSTART));
  std::int32_t NIN1 = NIN0;
  std::int32_t KEND = 0;
  for (std::int32_t K = J + 1; K <= n; ++K) {
    if (E.SIDE(K) >= 1 && ++NIN1 > NOUT0) {
      KEND = K;
      break;
    }
    hold.push_back(E.at(K));
  }
  for (std::int32_t K = JSTART + 1; K <= J; ++K) hold.push_back(E.at(K));
  if (KEND > 0)
    for (std::int32_t K = KEND; K <= n; ++K) hold.push_back(E.at(K));
  bool unchanged = true;
  for (std::size_t i = 0; i < hold.size(); ++i)
    unchanged = unchanged && same_record(hold[i], E.at(JSTART + 1 + static_cast<std::int32_t>(i)));
  std::copy(hold.begin(), hold.end(), E.rec.begin() + JSTART);
  return !unchanged;
}

bool normalise_crossings(EDGECELL_TYPE& E, std::int32_t& NIN0, std::int32_t& NOUT0) {
  const std::int32_t n = E.NCROSS;
  // Balancing pass, started again after every rearrangement. A rearrangement that leaves the list
  // as it was would repeat for ever; a well-formed list needs far fewer than the count bound.
  const std::int64_t max_rearrangements = static_cast<std::int64_t>(n) * n / 4 + n + 2;
  std::int64_t rearrangements = 0;
  std::int32_t JSTART = 0;
  while (const std::int32_t J = balancing_scan(E, NIN0, NOUT0, JSTART)) {
    if (++rearrangements > max_rearrangements || !rearrange_at_exit(E, J, JSTART, NIN0, NOUT0)) return false;
  }

  // Closure rotation: the first two records go to the end while the first and the last lie on one
  // point (exact comparison). It cannot separate a list of one record, nor one whose records all
  // lie on one point: at most as many rotations as records.
  std::int32_t rotations = 0;
  while (n >= 1 && E.X(1) == E.X(n) && E.Y(1) == E.Y(n)) {
    if (n < 2 || ++rotations > n) return false;
    std::rotate(E.rec.begin(), E.rec.begin() + 2, E.rec.begin() + n);
  }

  // Pair removal: an entry directly followed by a record through the same edge goes with it,
  // from position 3 to NCROSS - 1; the list is left with exactly NCROSS records.
  bool removed = true;
  while (removed) {
    removed = false;
    for (std::int32_t J = 3; J <= E.NCROSS - 2; ++J) {
      if (E.SIDE(J) >= 1 && std::abs(E.SIDE(J + 1)) == E.SIDE(J)) {
        E.rec.erase(E.rec.begin() + (J - 1), E.rec.begin() + (J + 1));
        E.NCROSS -= 2;
        E.rec.resize(static_cast<std::size_t>(E.NCROSS));
        removed = true;
        break;
      }
    }
  }
  return true;
}

bool build_segment_table(const EDGECELL_TYPE& E, std::int32_t NIN0, std::vector<CELLSEGMENT_TYPE>& SEGMENT,
                         std::int32_t& NIN) {
  CELLSEGMENT_TYPE none;
  none.POSOUT = kNoExit;
  SEGMENT.assign(static_cast<std::size_t>(std::max(NIN0, 0)), none);
  NIN = 0;
  std::int32_t NOUT = 0;
  for (std::int32_t J = 1; J <= E.NCROSS; ++J) {
    const std::int32_t s = E.SIDE(J);
    if (s >= 1) {
      if (++NIN > NIN0) return false;
      CELLSEGMENT_TYPE& seg = SEGMENT[static_cast<std::size_t>(NIN - 1)];
      seg.JIN = J;
      seg.POSIN = table_position(s, E.X(J), E.Y(J));
    } else if (s <= -1) {
      if (++NOUT > NIN0) return false;
      if (NOUT != NIN) console().write_line(" Stranger segments");
      CELLSEGMENT_TYPE& seg = SEGMENT[static_cast<std::size_t>(NOUT - 1)];
      seg.JOUT = J;
      seg.POSOUT = table_position(-s, E.X(J), E.Y(J));
    }
  }
  return true;
}

bool order_segments(EDGECELL_TYPE& E, std::vector<CELLSEGMENT_TYPE>& SEGMENT, std::int32_t NIN) {
  if (NIN <= 1) return true;  // one segment is its own chain
  auto seg = [&](std::int32_t L) -> CELLSEGMENT_TYPE& { return SEGMENT[static_cast<std::size_t>(L - 1)]; };
  std::vector<std::int32_t> ORDER(static_cast<std::size_t>(NIN) + 1, 0);
  std::vector<char> placed(static_cast<std::size_t>(NIN) + 1, 0);
  std::int32_t THIS_SEG = 1, START_SEG = 1, NEXT_SEG = 0, ISEG = 1;
  double S0 = 0.0;

  // From the exit of THIS_SEG clockwise, side by side: on the exit's own side the entry with the
  // greatest position beyond S0, on the next three sides the greatest beyond 0. When no side has
  // one, an empty line and the search once more from the exit's side with threshold 0.
  auto search = [&]() -> bool {
    const CELLSEGMENT_TYPE& from = seg(THIS_SEG);
    if (from.JOUT < 1) return false;  // no exit to search from
    const std::int32_t out_side = std::abs(E.SIDE(from.JOUT));
    for (int attempt = 0; attempt < 2; ++attempt) {
      for (std::int32_t K = 0; K <= 3; ++K) {
        std::int32_t THIS_SIDE = out_side - K;
        if (THIS_SIDE < 1) THIS_SIDE += 4;
        NEXT_SEG = 0;
        for (std::int32_t L = 1; L <= NIN; ++L) {
          if (E.SIDE(seg(L).JIN) == THIS_SIDE && seg(L).POSIN > S0) {
            S0 = seg(L).POSIN;
            NEXT_SEG = L;
          }
        }
        if (NEXT_SEG >= 1) return true;
        S0 = 0.0;
      }
      if (attempt == 0) console().empty_line();
    }
    return false;
  };
  // Puts segment L in the next place; a segment placed twice is a bound.
  auto place = [&](std::int32_t L) -> bool {
    if (placed[static_cast<std::size_t>(L)]) return false;
    placed[static_cast<std::size_t>(L)] = 1;
    ORDER[static_cast<std::size_t>(++ISEG)] = L;
    THIS_SEG = L;
    S0 = seg(L).POSOUT;
    seg(L).POSOUT = -1.0;
    return true;
  };

  ORDER[1] = 1;
  placed[1] = 1;
  S0 = seg(1).POSOUT;
  seg(1).POSOUT = -1.0;
  // A chain starts with the place-before-last test; after placing a found segment one more search
  // is made, whose result only decides between closing and the last place.
  bool chain_starts = true;
  for (;;) {
    if (chain_starts && ISEG == NIN - 1) break;
    chain_starts = false;
    if (!search()) return false;
    if (NEXT_SEG == START_SEG) {
      // The chain has closed: every segment placed so far leaves the candidates.
      for (std::int32_t k = 1; k <= ISEG; ++k) seg(ORDER[static_cast<std::size_t>(k)]).POSIN = -1.0;
      if (ISEG == NIN - 1) break;
      std::int32_t L = 1;
      while (L <= NIN && !(seg(L).POSIN >= 0.0)) ++L;
      if (L > NIN || !place(L)) return false;
      START_SEG = L;
      chain_starts = true;
      continue;
    }
    if (ISEG == NIN - 1) break;
    if (!place(NEXT_SEG)) return false;
  }
  // The last place: the first segment not yet placed.
  std::int32_t L = 1;
  while (L <= NIN && !(seg(L).POSOUT >= 0.0)) ++L;
  if (L > NIN || placed[static_cast<std::size_t>(L)]) return false;
  ORDER[static_cast<std::size_t>(ISEG + 1)] = L;

  bool REORDER = false;
  for (std::int32_t J = 1; J < NIN && !REORDER; ++J)
    REORDER = ORDER[static_cast<std::size_t>(J + 1)] < ORDER[static_cast<std::size_t>(J)];
  if (!REORDER) return true;
  // Rewrite segment by segment in chain order; records outside every segment's range stay where
  // they are. A rewrite longer than the list (overlapping segments) cannot keep records whole.
  std::vector<Crossing> hold;
  for (std::int32_t J = 1; J <= NIN; ++J) {
    const CELLSEGMENT_TYPE& s = seg(ORDER[static_cast<std::size_t>(J)]);
    if (s.JOUT < 1) return false;
    for (std::int32_t K = s.JIN; K <= s.JOUT; ++K) {
      if (static_cast<std::int32_t>(hold.size()) == E.NCROSS) return false;
      hold.push_back(E.at(K));
    }
  }
  std::copy(hold.begin(), hold.end(), E.rec.begin());
  return true;
}

bool trace_covered_area(EDGECELL_TYPE& E, double& share) {
  share = 0.0;
  if (E.NCROSS < 1) return true;
  // Corner at the clockwise end of side K (K and K + 4): south-east, north-east, north-west, south-west.
  static constexpr double CORNERX[9] = {0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0};
  static constexpr double CORNERY[9] = {0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0};

  if (E.SIDE(1) < 1) {  // not a list that starts with an entry: discarded, covers nothing
    E.NCROSS = 0;
    std::vector<Crossing>().swap(E.rec);
    return true;
  }
  double PIXELAREA = 0.0;
  std::int32_t SIDEIN[3] = {0, 0, 0};  // pending entries, place 1 the polygon's first
  double S_IN[3] = {0.0, 0.0, 0.0};
  std::int32_t NIN = 0, SIDEOUT = 0, THIS_SIDE = 0, KHOLD = 0;
  double S_OUT = 0.0;
  double X1 = E.X(1), Y1 = E.Y(1);
  double X0 = X1, Y0 = Y1;
  SIDEIN[1] = E.SIDE(1);
  S_IN[1] = boundary_position(E.SIDE(1), X1, Y1);
  NIN = 1;

  auto add_point = [&](double x, double y) {
    PIXELAREA += x * Y1 - y * X1;
    X1 = x;
    Y1 = y;
  };
  // Clockwise from the waiting exit past the corners before the entry's side (all four when the
  // entry lies behind the exit on its side).
  auto corner_run = [&](double s) -> bool {
    if (SIDEOUT < THIS_SIDE || (SIDEOUT == THIS_SIDE && s < S_OUT)) SIDEOUT += 4;
    if (THIS_SIDE < 0) return false;  // corner numbers below 1
    for (std::int32_t K = SIDEOUT; K >= THIS_SIDE + 1; --K) add_point(CORNERX[K], CORNERY[K]);
    return true;
  };
  // The pending entry nearest clockwise from the exit: sides s, s - 1, ..., 0, 4, ...; after six
  // sides every side has been searched from 0 and no further side can find one.
  auto entry_search = [&]() -> bool {
    THIS_SIDE = SIDEOUT;
    double SMAX = S_OUT;
    for (int visit = 0; visit < 6; ++visit) {
      KHOLD = 0;
      double SMIN = 2.0;
      for (std::int32_t k = 1; k <= NIN; ++k) {
        if (SIDEIN[k] == THIS_SIDE && S_IN[k] >= SMAX && S_IN[k] < SMIN) {
          SMIN = S_IN[k];
          KHOLD = k;
        }
      }
      if (KHOLD >= 1) return true;
      if (--THIS_SIDE < 0) THIS_SIDE = 4;
      SMAX = 0.0;
    }
    return false;
  };

  for (std::int32_t J = 2; J <= E.NCROSS; ++J) {
    const double x = E.X(J), y = E.Y(J);
    const std::int32_t s = E.SIDE(J);
    if (SIDEOUT == 0) {
      add_point(x, y);
      if (s >= 1) {
        if (NIN == 2) return false;  // more pending entries than places
        ++NIN;
        SIDEIN[NIN] = s;
        S_IN[NIN] = boundary_position(s, x, y);
      } else if (s <= -1) {
        SIDEOUT = -s;
        S_OUT = boundary_position(SIDEOUT, x, y);
      }
      continue;
    }
    // An exit is waiting: this crossing is the next entry, whatever its code.
    if (NIN == 2) return false;
    ++NIN;
    SIDEIN[NIN] = s;
    S_IN[NIN] = boundary_position(s, x, y);
    if (!entry_search()) return false;
    if (KHOLD == NIN) {  // the boundary leads on to this crossing
      if (!corner_run(S_IN[NIN])) return false;
      SIDEOUT = 0;
      SIDEIN[NIN] = 0;
      --NIN;
      add_point(x, y);
    } else {  // back to an entry of the polygon: it closes, a new one starts here
      if (!corner_run(S_IN[KHOLD])) return false;
      add_point(X0, Y0);
      X1 = x;
      Y1 = y;
      X0 = x;
      Y0 = y;
      SIDEOUT = 0;
      SIDEIN[1] = s;
      SIDEIN[2] = 0;
      S_IN[1] = boundary_position(s, x, y);
      NIN = 1;
    }
  }
  if (SIDEOUT >= 1) {
    THIS_SIDE = SIDEIN[1];
    if (!corner_run(S_IN[1])) return false;
    add_point(X0, Y0);
  }
  share = std::fabs(PIXELAREA) * 0.5;
  return true;
}

double cell_covered_share(EDGECELL_TYPE& E) {
  CellNote note;
  std::int32_t NIN0 = 0, NOUT0 = 0;
  if (!normalise_crossings(E, NIN0, NOUT0)) {
    note.write();
    return 0.0;
  }
  if (NIN0 != NOUT0) note.write();
  if (NIN0 >= 3) {
    std::vector<CELLSEGMENT_TYPE> SEGMENT;
    std::int32_t NIN = 0;
    if (!build_segment_table(E, NIN0, SEGMENT, NIN) || !order_segments(E, SEGMENT, NIN)) {
      note.write();
      return 0.0;
    }
  }
  double share = 0.0;
  if (!trace_covered_area(E, share)) {
    note.write();
    return 0.0;
  }
  return share;
}

void analyse_cells(CrossingLists& lists, FramedGrid<float>& TA) {
  for (std::int32_t k = 1; k <= lists.CNT; ++k) {
    EDGECELL_TYPE& E = lists.GRID[static_cast<std::size_t>(k)];
    if (E.NCROSS < 1) continue;
    const float share = static_cast<float>(cell_covered_share(E));
    float& ta = TA.val(lists.IC[static_cast<std::size_t>(k)], lists.IR[static_cast<std::size_t>(k)]);
    ta = ta + share;
  }
}

}  // namespace kestrand::mirrabel
