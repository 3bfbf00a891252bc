// The closing pass of a basin's boundary cells and the interior flood.
#include "brisemont/interior_fill.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kestrand::brisemont {

namespace {

// The next edge clockwise: 4 follows 1, s - 1 follows s.
std::int32_t clockwise_next(std::int32_t s) {
  return s == 1 ? 4 : s - 1;
}

struct CellPoint {
  double x = 0.0;
  double y = 0.0;
};

// Corner k (1..4) in cell units.
CellPoint corner(std::int32_t k) {
  switch (k) {
    case 1:
      return {1.0, 0.0};
    case 2:
      return {1.0, 1.0};
    case 3:
      return {0.0, 1.0};
    default:
      return {0.0, 0.0};
  }
}

// The three cells that share corner k with cell (col, row), in the order they are seeded.
std::array<std::array<std::int64_t, 2>, 3> corner_seeds(std::int32_t k, std::int64_t col, std::int64_t row) {
  switch (k) {
    case 1:
      return {{{col + 1, row}, {col + 1, row + 1}, {col, row + 1}}};
    case 2:
      return {{{col + 1, row}, {col + 1, row - 1}, {col, row - 1}}};
    case 3:
      return {{{col, row - 1}, {col - 1, row - 1}, {col - 1, row}}};
    default:
      return {{{col - 1, row}, {col - 1, row + 1}, {col, row + 1}}};
  }
}

// Rewrites a record's points in the order of `order` (0-based indices); points beyond the copied
// ones keep their places.
void reorder(BOUNDARYCELL_TYPE& r, const std::vector<std::size_t>& order) {
  std::vector<double> x, y;
  std::vector<std::int32_t> side;
  x.reserve(order.size());
  y.reserve(order.size());
  side.reserve(order.size());
  for (std::size_t i : order) {
    x.push_back(r.x[i]);
    y.push_back(r.y[i]);
    side.push_back(r.side[i]);
  }
  std::copy(x.begin(), x.end(), r.x.begin());
  std::copy(y.begin(), y.end(), r.y.begin());
  std::copy(side.begin(), side.end(), r.side.begin());
}

// One pass of the boundary through a cell: its entry and exit (0-based point indices) and their
// edge positions (-1 once used).
struct CELL_RUN {
  std::size_t first = 0;
  std::size_t last = 0;
  double pos_in = 0.0;
  double pos_out = 0.0;
  bool hasExit = false;
};

// The walk of one cell: the record's points, the seeds of its arcs and its console.
class CellWalker {
 public:
  CellWalker(BasinCells& cells, std::int64_t col, std::int64_t row, BOUNDARYCELL_TYPE& r, Console& console)
      : cells_(cells), col_(col), row_(row), r_(r), console_(console) {}

  // `ChainCellRuns`: the passes through the cell ordered so that each is followed by the one the
  // cell's edge leads to. False when the record cannot be chained.
  bool ChainCellRuns(std::int32_t entries);
  // `WalkCellBoundary`: the shoelace sum S of the cell's pieces; nothing when the walk cannot go on.
  std::optional<double> WalkCellBoundary();

 private:
  CellPoint point(std::size_t i) const { return {r_.x[i], r_.y[i]}; }
  double position(std::int32_t s, std::size_t i) const { return EdgePosition(s, r_.x[i], r_.y[i]); }
  // `AddCellArc`: the corners passed going clockwise from an exit (edge s, position e) to an entry
  // (edge t, position p); each adds its shoelace term and seeds its unmarked neighbours.
  bool AddCellArc(std::int32_t s, double e, std::int32_t t, double p);
  void error_and_pause() {
    console_.free_line("error");
    console_.read_line();
  }

  BasinCells& cells_;
  std::int64_t col_;
  std::int64_t row_;
  BOUNDARYCELL_TYPE& r_;
  Console& console_;
  double S_ = 0.0;
  CellPoint P_;
};

bool CellWalker::AddCellArc(std::int32_t s, double e, std::int32_t t, double p) {
  // Only the four edges have corners between them (a vertex's 0 or an exit's code has none).
  if (s < 1 || s > 4 || t < 1 || t > 4) return false;
  std::int32_t E = s;
  if (s < t) E = s + 4;
  if (E == t && p < e) E += 4;
  for (std::int32_t c = E; c > t; --c) {
    const std::int32_t k = c > 4 ? c - 4 : c;
    const CellPoint q = corner(k);
    S_ += P_.y * q.x - P_.x * q.y;
    P_ = q;
    for (const auto& seed : corner_seeds(k, col_, row_)) {
      if (cells_.inside(seed[0], seed[1]) && cells_.CELL_INDEX(seed[0], seed[1]) == 0)
        FillBasin(cells_, seed[0], seed[1]);
    }
  }
  return true;
}

bool CellWalker::ChainCellRuns(std::int32_t entries) {
  const std::size_t A = static_cast<std::size_t>(entries);
  const std::size_t n = static_cast<std::size_t>(r_.n);
  std::vector<CELL_RUN> run(A);
  std::size_t ke = 0, kx = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t s = r_.side[i];
    if (s > 0) {
      if (ke < A) {
        run[ke].first = i;
        run[ke].pos_in = position(s, i);
      }
      ++ke;
    } else if (s < 0) {
      if (kx < A) {
        run[kx].last = i;
        run[kx].pos_out = position(-s, i);
        run[kx].hasExit = true;
      }
      ++kx;
      if (kx != ke) console_.free_line(" Stranger segments");
    }
  }
  // Every pass needs its entry before its exit.
  if (ke != A || kx != A) return false;
  for (const CELL_RUN& c : run)
    if (!c.hasExit || c.last < c.first) return false;

  // The run with the largest entry position on the first edge, from the exit's edge on, that has
  // one beyond the bound (0 on the later edges); `none` when no edge has one.
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  auto next_run = [&](std::int32_t e, double bound) {
    std::int32_t edge = e;
    for (int tries = 0; tries < 4; ++tries) {
      const double b = tries == 0 ? bound : 0.0;
      std::size_t best = none;
      for (std::size_t k = 0; k < A; ++k) {
        if (r_.side[run[k].first] == edge && run[k].pos_in > b &&
            (best == none || run[k].pos_in > run[best].pos_in))
          best = k;
      }
      if (best != none) return best;
      edge = clockwise_next(edge);
    }
    return none;
  };
  auto lowest_with_exit = [&]() {
    for (std::size_t k = 0; k < A; ++k)
      if (run[k].pos_out >= 0.0) return k;
    return none;
  };

  std::vector<std::size_t> order{0};
  std::vector<bool> listed(A, false);
  listed[0] = true;
  std::size_t chainFirst = 0, c = 0;
  double T = run[0].pos_out;
  run[0].pos_out = -1.0;
  // Each step lists one more run or ends the chaining, so it ends within A steps.
  for (;;) {
    const std::int32_t e = -r_.side[run[c].last];
    std::size_t f = next_run(e, T);
    if (f == none) {
      console_.free_line("");
      f = next_run(e, 0.0);
      if (f == none) return false;
    }
    std::size_t next = none;
    const bool newChain = f == chainFirst;
    if (newChain) {
      // The chain is closed: its entries are used. A new chain starts at the lowest unused entry.
      for (std::size_t k : order) run[k].pos_in = -1.0;
      if (order.size() == A - 1) break;
      for (std::size_t k = 0; k < A && next == none; ++k)
        if (run[k].pos_in >= 0.0) next = k;
      if (next == none) return false;
      chainFirst = next;
    } else {
      if (order.size() == A - 1) break;
      if (listed[f]) return false;  // a run the open chain holds already
      next = f;
    }
    order.push_back(next);
    listed[next] = true;
    c = next;
    T = run[c].pos_out;
    run[c].pos_out = -1.0;
    if (newChain && order.size() == A - 1) break;
  }
  // The last run: the lowest one whose exit is still unused.
  const std::size_t lastRun = lowest_with_exit();
  if (lastRun == none || listed[lastRun]) return false;
  order.push_back(lastRun);

  if (!std::is_sorted(order.begin(), order.end())) {
    std::vector<std::size_t> points;
    for (std::size_t k : order)
      for (std::size_t i = run[k].first; i <= run[k].last; ++i) points.push_back(i);
    reorder(r_, points);
  }
  return true;
}

std::optional<double> CellWalker::WalkCellBoundary() {
  const std::size_t n = static_cast<std::size_t>(r_.n);
  S_ = 0.0;
  // The entry table: slots 1 and 2 (index 0 unused) of entries not yet matched by an exit.
  std::array<std::int32_t, 3> ES{0, 0, 0};
  std::array<double, 3> EP{0.0, 0.0, 0.0};
  std::size_t m = 0;
  CellPoint L = point(0);
  P_ = L;
  if (r_.side[0] > 0) {
    m = 1;
    ES[1] = r_.side[0];
    EP[1] = position(r_.side[0], 0);
  } else if (r_.side[0] < 0) {
    error_and_pause();
  }
  std::size_t i = 1;
  while (i < n) {
    S_ += P_.y * r_.x[i] - P_.x * r_.y[i];
    P_ = point(i);
    const std::int32_t side = r_.side[i];
    if (side > 0) {
      if (m >= 2) return std::nullopt;  // a third open entry: the table holds two
      ++m;
      ES[m] = side;
      EP[m] = position(side, i);
      ++i;
      continue;
    }
    if (side == 0) {
      ++i;
      continue;
    }
    const std::int32_t s = -side;
    const double e = position(s, i);
    if (i + 1 == n) {
      if (!AddCellArc(s, e, ES[1], EP[1])) return std::nullopt;
      S_ += P_.y * L.x - P_.x * L.y;
      break;
    }
    const std::size_t j = i + 1;
    if (r_.side[j] == 0) {
      error_and_pause();
      error_and_pause();
    }
    // An exit straight after an exit, or no slot left for the entry that follows.
    if (r_.side[j] < 0 || m + 1 > 2) return std::nullopt;
    ES[m + 1] = r_.side[j];
    EP[m + 1] = position(r_.side[j], j);
    // The entry the exit leads to: on its own edge at or after it, else on the next edges clockwise.
    std::size_t found = 0;
    std::int32_t edge = s;
    for (int tries = 0; tries < 4 && found == 0; ++tries) {
      const double accept = tries == 0 ? e : 0.0;
      for (std::size_t slot = 1; slot <= m + 1; ++slot) {
        if (ES[slot] == edge && EP[slot] >= accept) {
          found = slot;
          break;
        }
      }
      edge = clockwise_next(edge);
    }
    if (found == 0) return std::nullopt;
    if (found == m + 1) {
      if (!AddCellArc(s, e, ES[found], EP[found])) return std::nullopt;
      S_ += P_.y * r_.x[j] - P_.x * r_.y[j];
      P_ = point(j);
      ES[m + 1] = 0;
    } else {
      if (!AddCellArc(s, e, ES[found], EP[found])) return std::nullopt;
      S_ += P_.y * L.x - P_.x * L.y;
      L = point(j);
      P_ = L;
      ES[1] = r_.side[j];
      EP[1] = position(r_.side[j], j);
      ES[2] = 0;
      m = 1;
    }
    i = j + 1;
  }
  return S_;
}

}  // namespace

double EdgePosition(std::int32_t s, double x, double y) {
  switch (s) {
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

bool OrderCellPoints(BOUNDARYCELL_TYPE& r, std::int32_t& entries, std::int32_t& exits) {
  const std::size_t n = static_cast<std::size_t>(r.n);
  std::size_t moves = 0;
  for (;;) {
    std::int32_t a = 0, b = 0;
    std::size_t Z = 0;  // points 1..Z stay first (1-based; 0: none)
    bool moved = false;
    for (std::size_t i = 1; i <= n; ++i) {
      const std::int32_t s = r.side[i - 1];
      if (s > 0) {
        ++a;
      } else if (s < 0) {
        ++b;
        if (b > a) {
          // J: the second entry after point i, or n + 1.
          std::size_t J = n + 1;
          std::int32_t seen = 0;
          for (std::size_t t = i + 1; t <= n; ++t) {
            if (r.side[t - 1] > 0 && ++seen == 2) {
              J = t;
              break;
            }
          }
          entries = a;
          exits = b;
          // Nothing to move the points behind, or no end to the moves: the rule makes no progress.
          if (i + 1 > J - 1 || ++moves > n) return false;
          std::vector<std::size_t> order;
          order.reserve(n);
          for (std::size_t t = 1; t <= Z; ++t) order.push_back(t - 1);
          for (std::size_t t = i + 1; t <= J - 1; ++t) order.push_back(t - 1);
          for (std::size_t t = Z + 1; t <= i; ++t) order.push_back(t - 1);
          for (std::size_t t = J; t <= n; ++t) order.push_back(t - 1);
          reorder(r, order);
          moved = true;
          break;
        }
        if (i < n && r.side[i] == 0) Z = i;
      }
    }
    if (!moved) {
      entries = a;
      exits = b;
      return true;
    }
  }
}

void FillBasin(BasinCells& cells, std::int64_t col, std::int64_t row) {
  std::vector<std::array<std::int64_t, 2>> stack;
  auto flood = [&](std::int64_t c, std::int64_t r) {
    cells.CELL_INDEX(c, r) = -1;
    cells.CELL_FRACTION(c, r) += 1.0f;
    stack.push_back({c, r});
  };
  flood(col, row);
  while (!stack.empty()) {
    const auto [c, r] = stack.back();
    stack.pop_back();
    // North, east, south, west.
    const std::array<std::array<std::int64_t, 2>, 4> next{{{c, r - 1}, {c + 1, r}, {c, r + 1}, {c - 1, r}}};
    for (const auto& q : next)
      if (cells.inside(q[0], q[1]) && cells.CELL_INDEX(q[0], q[1]) == 0) flood(q[0], q[1]);
  }
}

std::optional<double> cell_share(BasinCells& cells, std::int64_t col, std::int64_t row,
                                 BOUNDARYCELL_TYPE& record, Console& console) {
  CellWalker walker(cells, col, row, record, console);
  auto cannot_walk = [&]() -> std::optional<double> {
    console.free_line("error");
    console.read_line();
    return std::nullopt;
  };
  std::int32_t entries = 0, exits = 0;
  if (!OrderCellPoints(record, entries, exits)) return cannot_walk();
  if (entries != exits) console.free_line(" Strange segments?");
  if (entries >= 3 && !walker.ChainCellRuns(entries)) return cannot_walk();
  const std::optional<double> S = walker.WalkCellBoundary();
  if (!S) return cannot_walk();
  return std::fabs(*S) / 2.0;
}

void close_boundary_cells(BasinCells& cells, Console& console) {
  const std::int32_t count = cells.N_CELLS();
  for (std::int32_t k = 1; k <= count; ++k) {
    const std::int64_t col = cells.BASIN_COL[static_cast<std::size_t>(k - 1)];
    const std::int64_t row = cells.BASIN_ROW[static_cast<std::size_t>(k - 1)];
    BOUNDARYCELL_TYPE& record = cells.BOUNDARY_CELL[static_cast<std::size_t>(k - 1)];
    if (record.n == 0) continue;
    if (const std::optional<double> share = cell_share(cells, col, row, record, console))
      cells.CELL_FRACTION(col, row) += static_cast<float>(*share);
    // The record's points are done with.
    std::vector<double>().swap(record.x);
    std::vector<double>().swap(record.y);
    std::vector<std::int32_t>().swap(record.side);
  }
}

}  // namespace kestrand::brisemont
