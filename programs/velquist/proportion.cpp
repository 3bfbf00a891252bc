// The proportion grids: the two rankings (stable index sort, accumulation from the largest value
// down), the maximum of the two, and the disc buffering by sliding minima.
#include "velquist/proportion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <vector>

#include "grid/grid_access.h"
#include "grid/grid_op_support.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/sorting.h"
#include "velquist/debris_flow_delivery.h"
#include "velquist/landslide_density.h"

namespace kestrand::velquist {

namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();

// Row buffers of one grid in either storage (see grid_op_support.h).
class Rows {
 public:
  explicit Rows(R8GRID_TYPE& g) : g_(g) {
    if (g.onDisk) buf_.resize(static_cast<size_t>(g.ncols));
  }
  const double* read(int r) { return grid_ops::read_row(g_, r, buf_); }
  double* edit(int r) { return grid_ops::edit_row(g_, r, buf_); }
  void store(int r) { grid_ops::store_row(g_, r, buf_); }

 private:
  R8GRID_TYPE& g_;
  std::vector<double> buf_;
};

// The values recorded for one ranking (later proportions), in scan order of their cells.
struct Ranked {
  std::vector<double> val;
};

// Turns the recorded values into proportions: each value becomes the sum of itself and every value
// ranked above it (ties: the cell recorded later ranks above), divided by the total. The order is
// the stable index sort's (ascending, equal values by position); without NaN among the values it
// is the one order of (value, position), had by sorting the positions in place, with no copy of
// the values beside them.
void rank(std::vector<double>& val) {
  const size_t n = val.size();
  if (n == 0) return;
  std::vector<std::int32_t> ordr(n);
  if (std::none_of(val.begin(), val.end(), [](double v) { return std::isnan(v); })) {
    for (size_t i = 0; i < n; ++i) ordr[i] = static_cast<std::int32_t>(i + 1);
    const double* v = val.data();
    std::sort(ordr.begin(), ordr.end(), [v](std::int32_t a, std::int32_t b) {
      const double x = v[a - 1], y = v[b - 1];
      return x < y || (x == y && a < b);
    });
  } else {
    SortIndexR8(std::span<const double>(val), std::span<std::int32_t>(ordr));
  }
  for (size_t p = n - 1; p-- > 0;)
    val[static_cast<size_t>(ordr[p] - 1)] += val[static_cast<size_t>(ordr[p + 1] - 1)];
  const double total = val[static_cast<size_t>(ordr[0] - 1)];
  for (double& v : val) v /= total;
}

// Stores the ranked values back into their cells: the recorded cells are, in scan order, the
// cells that still hold a value above 0 (every other cell of the grid was set to kNoResult or held
// 0 or less when they were recorded), so no cell index need be kept.
void store_all(R8GRID_TYPE& g, const Ranked& k) {
  size_t i = 0;
  Rows rows(g);
  for (int r = 1; r <= g.nrows && i < k.val.size(); ++r) {
    double* row = rows.edit(r);
    if (row == nullptr) continue;
    bool changed = false;
    for (int c = 0; c < g.ncols && i < k.val.size(); ++c)
      if (row[c] > 0.0) {
        row[c] = k.val[i++];
        changed = true;
      }
    if (changed) rows.store(r);
  }
}

// The minimum of the positive values of `row` (n cells) within h cells of each cell, +inf where
// there is none (van Herk / Gil-Werman: block prefix and suffix minima over the padded row).
void positive_window_min(const double* row, int n, int h, std::vector<double>& pre, std::vector<double>& suf,
                         double* out) {
  const auto v = [&](int k) {
    const int x = k - h;
    return x >= 0 && x < n && row[x] > 0.0 ? row[x] : kNone;
  };
  const int w = 2 * h + 1;
  const int len = n + 2 * h;
  pre.resize(static_cast<size_t>(len));
  suf.resize(static_cast<size_t>(len));
  for (int k = 0; k < len; ++k)
    pre[static_cast<size_t>(k)] = k % w == 0 ? v(k) : std::min(pre[static_cast<size_t>(k - 1)], v(k));
  for (int k = len - 1; k >= 0; --k)
    suf[static_cast<size_t>(k)] =
        (k % w == w - 1 || k == len - 1) ? v(k) : std::min(suf[static_cast<size_t>(k + 1)], v(k));
  for (int c = 0; c < n; ++c)
    out[c] = std::min(suf[static_cast<size_t>(c)], pre[static_cast<size_t>(c + 2 * h)]);
}

[[noreturn]] void buffer_allocation_failed() {
  ErrorList errors;
  ReportError(errors, 200, {.message = "mask, hold", .stop = true});
  throw std::bad_alloc();  // not reached: the stop flag ends the run
}

// The delivery grid made again on the frame it had (its cells nodata until they are filled).
void remake_delivery(R8GRID_TYPE& delivery, R8GRID_TYPE& frame) {
  CreateGrid(delivery, {.templateHeader = &frame, .nodata = frame.nodata});
  frame = R8GRID_TYPE();
}

}  // namespace

int buffer_cells(float width, double cellsize) {
  return std::max(1, static_cast<int>(std::lround(static_cast<double>(width) / cellsize)));
}

bool in_disc(int i, int j, double cellsize, float width, DiscPrecision precision) {
  const double di = i * cellsize, dj = j * cellsize;
  if (precision == DiscPrecision::single) {
    const float a = static_cast<float>(di * di), b = static_cast<float>(dj * dj);
    return std::sqrt(a + b) <= width;
  }
  return std::sqrt(di * di + dj * dj) <= static_cast<double>(width);
}

void buffer_positive_minimum(R8GRID_TYPE& g, float width, double cellsize, DiscPrecision precision) {
  const int ncols = g.ncols, nrows = g.nrows;
  if (ncols < 1 || nrows < 1) return;
  // Offsets beyond the grid's larger side never reach a cell, so the radius stops there.
  const int n = std::min(buffer_cells(width, cellsize), std::max(ncols, nrows));
  // half[|j|]: the disc's half-width in row offset j (-1 when the row holds none of it).
  std::vector<int> half(static_cast<size_t>(n + 1), -1);
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n && in_disc(i, j, cellsize, width, precision); ++i)
      half[static_cast<size_t>(j)] = i;

  // The unbuffered rows r - n .. r + n in a ring, with a mark of rows holding a positive value.
  const int m = std::min(2 * n + 1, nrows);
  std::vector<double> ring, best, filtered, pre, suf;
  std::vector<char> positive;
  try {
    ring.resize(static_cast<size_t>(m) * static_cast<size_t>(ncols));
    best.resize(static_cast<size_t>(ncols));
    filtered.resize(static_cast<size_t>(ncols));
    pre.reserve(static_cast<size_t>(ncols + 2 * n));
    suf.reserve(static_cast<size_t>(ncols + 2 * n));
    positive.resize(static_cast<size_t>(m));
  } catch (const std::bad_alloc&) {
    buffer_allocation_failed();
  }
  Rows rows(g);
  int loaded = 0;
  const auto slot = [&](int r) { return static_cast<size_t>((r - 1) % m); };
  for (int r = 1; r <= nrows; ++r) {
    for (; loaded < std::min(r + n, nrows); ++loaded) {
      const double* src = rows.read(loaded + 1);
      double* dst = ring.data() + slot(loaded + 1) * static_cast<size_t>(ncols);
      if (src == nullptr) {
        std::fill(dst, dst + ncols, 0.0);
      } else {
        std::copy(src, src + ncols, dst);
      }
      positive[slot(loaded + 1)] = std::any_of(dst, dst + ncols, [](double v) { return v > 0.0; });
    }
    std::fill(best.begin(), best.end(), kNone);
    bool any = false;
    for (int j = -n; j <= n; ++j) {
      const int rr = r + j;
      const int h = half[static_cast<size_t>(std::abs(j))];
      if (rr < 1 || rr > nrows || h < 0 || !positive[slot(rr)]) continue;
      positive_window_min(ring.data() + slot(rr) * static_cast<size_t>(ncols), ncols, h, pre, suf,
                          filtered.data());
      for (int c = 0; c < ncols; ++c)
        best[static_cast<size_t>(c)] =
            std::min(best[static_cast<size_t>(c)], filtered[static_cast<size_t>(c)]);
      any = true;
    }
    if (!any) continue;
    double* out = rows.edit(r);
    if (out == nullptr) continue;
    for (int c = 0; c < ncols; ++c)
      if (best[static_cast<size_t>(c)] != kNone) out[c] = best[static_cast<size_t>(c)];
    rows.store(r);
  }
}

namespace {

// What the source ranking did: no cell to rank (reported), no memory for the ranking (reported),
// or the density grid holds the source proportions.
enum class SourceRanking { none, noMemory, ranked };

// Source proportions: density times delivery where both are above zero, ranked into the density
// grid. `delivery_row(r)` gives the delivery's row r (null: none). `released` is called once the
// delivery values are no longer read.
template <typename DeliveryRow, typename Released>
SourceRanking rank_sources(R8GRID_TYPE& density, DeliveryRow&& delivery_row, Released&& released) {
  const int ncols = density.ncols, nrows = density.nrows;
  Rows dRows(density);
  std::int64_t count = 0;
  for (int r = 1; r <= nrows; ++r) {
    const double* d = dRows.read(r);
    const double* v = delivery_row(r);
    if (d == nullptr || v == nullptr) continue;
    for (int c = 0; c < ncols; ++c) count += d[c] > 0.0 && v[c] > 0.0;
  }
  if (count == 0) {
    report_now(1000,
               {.routine = kProportionRoutine,
                .message = "No cells had landslide density and delivery probability both greater than zero"});
    return SourceRanking::none;
  }
  Ranked k;
  try {
    k.val.reserve(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kProportionRoutine, .message = "val, cols, rows, ordr"});
    return SourceRanking::noMemory;
  }
  for (int r = 1; r <= nrows; ++r) {
    double* d = dRows.edit(r);
    const double* v = delivery_row(r);
    if (d == nullptr) continue;
    bool changed = false;
    for (int c = 0; c < ncols; ++c) {
      if (!(d[c] > 0.0)) continue;
      if (v != nullptr && v[c] > 0.0) {
        k.val.push_back(d[c] * v[c]);
      } else {
        d[c] = kNoResult;
        changed = true;
      }
    }
    if (changed) dRows.store(r);
  }
  released();
  rank(k.val);
  store_all(density, k);
  return SourceRanking::ranked;
}

// Traversal proportions: values above 1 are left out; values in (0, 1] are ranked. False after the
// report that the ranking's memory could not be had.
bool rank_traversal(R8GRID_TYPE& traversal) {
  Rows tRows(traversal);
  const int tc = traversal.ncols;
  Ranked k;
  std::int64_t count = 0;
  for (int r = 1; r <= traversal.nrows; ++r) {
    double* t = tRows.edit(r);
    if (t == nullptr) continue;
    bool changed = false;
    for (int c = 0; c < tc; ++c) {
      if (t[c] > 1.0) {
        t[c] = kNoResult;
        changed = true;
      } else if (t[c] > 0.0) {
        ++count;
      }
    }
    if (changed) tRows.store(r);
  }
  try {
    k.val.reserve(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kProportionRoutine, .message = "val,ordr,cols,rows"});
    return false;
  }
  for (int r = 1; r <= traversal.nrows; ++r) {
    const double* t = tRows.read(r);
    if (t == nullptr) continue;
    for (int c = 0; c < tc; ++c)
      if (t[c] > 0.0) {
        k.val.push_back(t[c]);
      }
  }
  rank(k.val);
  store_all(traversal, k);
  return true;
}

}  // namespace

void Proportion(R8GRID_TYPE& density, R8GRID_TYPE& traversal, R8GRID_TYPE& delivery,
                std::optional<float> bufferWidth) {
  console().free_line("Calculating proportions");
  const float W = bufferWidth.value_or(10.0f);
  const double cellsize = density.cellsize;
  const int ncols = density.ncols, nrows = density.nrows;
  const bool sameFrame = delivery.ncols == ncols && delivery.nrows == nrows;
  // The delivery values are read only by the source ranking; the maximum proportions then fill
  // every cell of the delivery grid. When the three grids share the frame in memory, its cells go
  // once the ranked values are taken and are made again for the maximum proportions, so the
  // rankings run without them. `deliveryFrame` keeps the grid's header meanwhile.
  const bool releaseDelivery = sameFrame && traversal.ncols == ncols && traversal.nrows == nrows &&
                               !density.onDisk && !traversal.onDisk && !delivery.onDisk;
  R8GRID_TYPE deliveryFrame;

  {
    Rows vRows(delivery);
    const auto delivery_row = [&](int r) -> const double* { return sameFrame ? vRows.read(r) : nullptr; };
    const auto released = [&] {
      if (releaseDelivery) {
        deliveryFrame = std::move(delivery);
        CellVector<double>().swap(deliveryFrame.cells);
        delivery = R8GRID_TYPE();
      }
    };
    if (rank_sources(density, delivery_row, released) != SourceRanking::ranked) return;
  }
  if (W > 0.0f) buffer_positive_minimum(density, W, cellsize, DiscPrecision::full);

  if (!rank_traversal(traversal)) {
    if (deliveryFrame.sized) remake_delivery(delivery, deliveryFrame);
    return;
  }
  if (W > 0.0f) buffer_positive_minimum(traversal, W, cellsize, DiscPrecision::single);

  // Maximum proportion: the smaller of the two where both are above zero.
  if (deliveryFrame.sized) remake_delivery(delivery, deliveryFrame);
  {
    Rows tRows(traversal), dRows(density), vRows(delivery);
    const bool densityFrame = density.ncols == traversal.ncols && density.nrows == traversal.nrows;
    const bool deliveryFrame = delivery.ncols == traversal.ncols && delivery.nrows == traversal.nrows;
    for (int r = 1; r <= traversal.nrows; ++r) {
      double* t = tRows.edit(r);
      double* s = densityFrame && r <= density.nrows ? dRows.edit(r) : nullptr;
      double* v = deliveryFrame ? vRows.edit(r) : nullptr;
      if (t == nullptr) continue;
      for (int c = 0; c < traversal.ncols; ++c) {
        if (t[c] <= 0.0) t[c] = kNoResult;
        double sv = kNoResult;
        if (s != nullptr) {
          if (s[c] <= 0.0) s[c] = kNoResult;
          sv = s[c];
        }
        if (v != nullptr) v[c] = t[c] > 0.0 && sv > 0.0 ? std::min(t[c], sv) : kNoResult;
      }
      tRows.store(r);
      if (s != nullptr) dRows.store(r);
      if (v != nullptr) vRows.store(r);
    }
  }
}

bool Proportion(R8GRID_TYPE& density, R8GRID_TYPE& traversal, const DeliveredSources& delivered,
                const GRID_HEADER& deliveryFrame, const std::string& maxName,
                std::optional<float> bufferWidth) {
  const int ncols = density.ncols, nrows = density.nrows;
  if (density.onDisk || traversal.onDisk || traversal.ncols != ncols || traversal.nrows != nrows ||
      deliveryFrame.ncols != ncols || deliveryFrame.nrows != nrows)
    return false;
  console().free_line("Calculating proportions");
  const float W = bufferWidth.value_or(10.0f);
  const double cellsize = density.cellsize;
  const size_t n = static_cast<size_t>(std::max(ncols, 0));
  const float nodata = deliveryFrame.nodata;
  // What the delivery grid would hold when it is written: the recorded deliveries, nodata in every
  // cell, or the maximum proportions.
  enum class Held { deliveries, nodata, maximum } held = Held::deliveries;
  std::vector<double> row(n);

  const auto ranked = [&] {
    const auto delivery_row = [&](int r) -> const double* {
      delivered.row(r, ncols, row.data());
      return row.data();
    };
    if (rank_sources(density, delivery_row, [] {}) != SourceRanking::ranked) return false;
    if (W > 0.0f) buffer_positive_minimum(density, W, cellsize, DiscPrecision::full);
    if (!rank_traversal(traversal)) {
      held = Held::nodata;
      return false;
    }
    if (W > 0.0f) buffer_positive_minimum(traversal, W, cellsize, DiscPrecision::single);
    return true;
  };
  if (ranked()) {
    // Maximum proportion: the smaller of the two where both are above zero; both grids first take
    // kNoResult where they hold none, as when the maximum is kept in a grid.
    for (size_t i = 0; i < density.cells.size(); ++i) {
      double& t = traversal.cells[i];
      double& s = density.cells[i];
      if (t <= 0.0) t = kNoResult;
      if (s <= 0.0) s = kNoResult;
    }
    held = Held::maximum;
  }
  const auto cells = [&](int r, float* out) {
    const size_t first = static_cast<size_t>(r - 1) * n;
    switch (held) {
      case Held::deliveries:
        delivered.row(r, ncols, row.data());
        if (delivered.failed()) return false;
        for (size_t c = 0; c < n; ++c) out[c] = static_cast<float>(row[c]);
        break;
      case Held::nodata:
        for (size_t c = 0; c < n; ++c) out[c] = static_cast<float>(static_cast<double>(nodata));
        break;
      case Held::maximum:
        for (size_t c = 0; c < n; ++c) {
          const double t = traversal.cells[first + c], s = density.cells[first + c];
          out[c] = static_cast<float>(t > 0.0 && s > 0.0 ? std::min(t, s) : kNoResult);
        }
        break;
    }
    return true;
  };
  // Deliveries that could not be read back (reported) leave the file unwritten.
  if (delivered.failed()) return true;
  if (WritefltR8Rows(deliveryFrame, nodata, maxName, cells)) console().free_line("Created " + maxName);
  return true;
}

}  // namespace kestrand::velquist
