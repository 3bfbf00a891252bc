/*
 * Reduces grid cells to single numbers through two row walkers that both fetch rows with
 * `grid_ops::read_row`: `fold_range` carries a minimum or maximum over a clipped rectangle, and
 * `for_each_row` hands whole rows to the counts, the mean and the quantiles. A walker returns
 * false when a buffer or a row fails. The extremes ignore that and return what they had folded so
 * far, the counts turn it into -9999, the mean leaves its outputs at -9999.0, and the quantiles
 * stop before writing a value. `quantileR4` counts first, then either sorts integer keys made from
 * the cells or passes on to the histogram, which calls `MinR4` and `MaxR4` for its bounds.
 */
#include "grid/grid_statistics.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <new>

#include "grid/grid_op_support.h"

namespace kestrand {

namespace {

constexpr const char* kMinR4Routine = "MinR4 in GridModule";
constexpr const char* kMaxR4Routine = "MaxR4 in GridModule";
constexpr const char* kMinI4Routine = "MinI4 in GridModule";
constexpr const char* kMaxI4Routine = "maxI4 in GridModule";
constexpr const char* kMaxI1Routine = "MaxI1 in GridModule";
constexpr const char* kCountValidRoutine = "CountValidR4 in Grid_Module";
constexpr const char* kCountPositiveRoutine = "CountPositiveI4 in Grid_Module";
constexpr const char* kMeanRoutine = "meanR4 in Grid_Module";
constexpr const char* kQuantileRoutine = "quantileR4 in Grid_Module";

// The range of a call clipped to the grid: the whole grid without one; a range reaching outside
// the grid is cut at its edges (nothing outside the grid is ever read).
CellRange clip_range(const GRID_HEADER& g, const std::optional<CellRange>& range) {
  if (!range) return CellRange{1, g.ncols, 1, g.nrows};
  CellRange r = *range;
  // Clipping can leave last before first: columns 12 to 15 of a 10-column grid become 12 to 10,
  // which `fold_range` takes as empty.
  r.firstCol = std::max(r.firstCol, 1);
  r.lastCol = std::min(r.lastCol, g.ncols);
  r.firstRow = std::max(r.firstRow, 1);
  r.lastRow = std::min(r.lastRow, g.nrows);
  return r;
}

// Folds `step(acc, cell)` over the cells of a range, row by row (rows first to last, columns first
// to last within a row). In memory the cells are read in place; a scratch-file grid is read one row
// record at a time through one buffer ("rowarray"). Returns false after a printed report.
template <typename T, typename Acc, typename Step>
bool fold_range(const GridT<T>& g, const std::optional<CellRange>& range, const char* routine, Acc& acc,
                Step step) {
  // A grid that does not exist and an empty range both count as success with `acc` untouched, so
  // the caller returns its start value without a report.
  if (!g.exists()) return true;
  CellRange r = clip_range(g, range);
  if (r.lastCol < r.firstCol || r.lastRow < r.firstRow) return true;
  std::vector<T> buf;
  if (g.onDisk) {
    try {
      buf.resize(static_cast<size_t>(g.ncols));
    } catch (const std::bad_alloc&) {
      grid_ops::report(routine, 200, std::nullopt, "rowarray");
      return false;
    }
  }
  for (int row = r.firstRow; row <= r.lastRow; ++row) {
    const T* p = grid_ops::read_row(g, row, buf);
    // Rows folded before the failure stay in `acc`; the failed row adds nothing.
    if (!p) {
      grid_ops::report(routine, 3, std::nullopt, std::nullopt, grid_ops::scratch_name(g));
      return false;
    }
    // The row is folded in a local copy, so the inner loop does not write through the reference at
    // each cell.
    Acc a = acc;
    // Columns are 1-based and the row pointer 0-based: columns 3 to 5 read p[2], p[3] and p[4].
    for (int c = r.firstCol - 1; c < r.lastCol; ++c) a = step(a, p[c]);
    acc = a;
  }
  return true;
}

// Folds over every cell of every row (counts, mean, quantiles).
template <typename T, typename RowFn>
bool for_each_row(const GridT<T>& g, const char* routine, const char* bufferName, RowFn fn) {
  if (!g.exists()) return true;
  std::vector<T> buf;
  if (g.onDisk) {
    try {
      buf.resize(static_cast<size_t>(g.ncols));
    } catch (const std::bad_alloc&) {
      // A null `bufferName` makes this failure silent; the two counts pass null and still return
      // -9999.
      if (bufferName) grid_ops::report(routine, 200, std::nullopt, bufferName);
      return false;
    }
  }
  for (int row = 1; row <= g.nrows; ++row) {
    const T* p = grid_ops::read_row(g, row, buf);
    if (!p) {
      grid_ops::report(routine, 3, std::nullopt, std::nullopt, grid_ops::scratch_name(g));
      return false;
    }
    // Rows before a failing one have already reached `fn`, so a caller must discard its partial
    // totals when the result is false.
    fn(p, g.ncols);
  }
  return true;
}

// Order-preserving key of a 4-byte real: ascending keys give ascending values, -0.0 before 0.0,
// every NaN the largest key.
inline std::uint32_t float_key(float v) {
  // All NaNs share one key, so their sign and payload are lost. No number reaches it: positive
  // infinity has the largest numeric key, 0xFF800000.
  if (std::isnan(v)) return 0xFFFFFFFFu;
  std::uint32_t b = std::bit_cast<std::uint32_t>(v);
  // Negative reals grow in bit pattern as they fall in value, so their bits are inverted; the
  // others get the top bit and land above them. -1.0 (0xBF800000) gives 0x407FFFFF, and 1.0
  // (0x3F800000) gives 0xBF800000.
  return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}
// Inverse of `float_key`: a set top bit marks a value that was not negative. The shared NaN key
// comes back as 0x7FFFFFFF, again a NaN.
inline float key_float(std::uint32_t k) {
  std::uint32_t b = (k & 0x80000000u) ? (k & 0x7FFFFFFFu) : ~k;
  return std::bit_cast<float>(b);
}

// Least-significant-digit radix sort of 32-bit keys in three passes of 11, 11 and 10 bits; `tmp`
// is resized to the key count. Stable and linear; passes whose digit is the same in every key are
// skipped.
void radix_sort_keys(std::vector<std::uint32_t>& keys, std::vector<std::uint32_t>& tmp) {
  const size_t n = keys.size();
  if (n < 2) return;
  tmp.resize(n);
  constexpr int kShift[3] = {0, 11, 22};
  constexpr std::uint32_t kMask[3] = {0x7FFu, 0x7FFu, 0x3FFu};
  // Three tables of 2048 counters lie end to end, the last using 1024 of them. One read of the
  // keys fills all three, since reordering keys between passes does not change how often a digit
  // occurs.
  std::vector<size_t> count(3 * 2048, 0);
  for (std::uint32_t k : keys) {
    ++count[k & 0x7FFu];
    ++count[2048 + ((k >> 11) & 0x7FFu)];
    ++count[4096 + ((k >> 22) & 0x3FFu)];
  }
  std::uint32_t* src = keys.data();
  std::uint32_t* dst = tmp.data();
  for (int pass = 0; pass < 3; ++pass) {
    size_t* cnt = count.data() + 2048 * pass;
    size_t digits = kMask[pass] + 1;
    bool trivial = false;
    for (size_t d = 0; d < digits && !trivial; ++d) trivial = cnt[d] == n;
    // Skipping also skips the swap, so `src` still points at the current order.
    if (trivial) continue;
    size_t sum = 0;
    // Counts become the first output slot of each digit: 3, 0, 2 turns into 0, 3, 3.
    for (size_t d = 0; d < digits; ++d) {
      size_t c = cnt[d];
      cnt[d] = sum;
      sum += c;
    }
    const int sh = kShift[pass];
    const std::uint32_t mk = kMask[pass];
    // The keys must be read in ascending order: equal digits then keep the order of the earlier
    // passes, on which the final order depends.
    for (size_t i = 0; i < n; ++i) {
      std::uint32_t k = src[i];
      dst[cnt[(k >> sh) & mk]++] = k;
    }
    std::swap(src, dst);
  }
  // After an odd number of executed passes the sorted keys lie in `tmp` and must be copied back.
  if (src != keys.data()) std::copy(src, src + n, keys.data());
}

// The quantile of fraction q over m sorted values (1-based v(k) = at(k)).
template <typename At>
float exact_quantile(float q, std::int64_t m, At at) {
  // The position X = q * m is cut to a whole k, and the result lies between v(k) and v(k+1) by the
  // remaining fraction. For q = 0.5 and m = 5, X is 2.5, so the result is halfway between the
  // second and third values.
  double X = static_cast<double>(q) * static_cast<double>(m);
  double t = std::trunc(X);
  std::int64_t k;
  // The negated test also sends a NaN position to k = 1, so NaN is never cast to an integer.
  if (!(t > 1.0)) {
    k = 1;
  } else if (t > static_cast<double>(m)) {
    k = m;
  } else {
    k = static_cast<std::int64_t>(t);
  }
  // The ends are returned without interpolation: X = 1.9 gives v(1), and k = m must not go on to
  // read v(m + 1).
  if (k == 1) return at(1);
  if (k == m) return at(m);
  double frac = X - static_cast<double>(k);
  // A whole X returns v(k) itself, which keeps an infinite or NaN v(k+1) out of the arithmetic.
  if (std::fabs(frac) < 2.2250738585072014e-307) return at(k);
  float vk = at(k);
  float vk1 = at(k + 1);
  float diff = vk1 - vk;
  float step = diff * static_cast<float>(frac);
  return vk + step;
}

// Histogram quantiles of the valid cells (n of them, n >= 1). False after a printed report.
void approximate_quantiles(R4GRID_TYPE& grid, std::int64_t n, const std::vector<float>& fractions,
                           std::vector<float>& results) {
  const float nodata = grid.nodata;
  const float minimum = MinR4(grid);
  const float maximum = MaxR4(grid);
  const int b = static_cast<int>(std::min<std::int64_t>(n, 10000));
  const float width = (maximum - minimum) / static_cast<float>(b);
  std::vector<float> L;
  std::vector<std::int64_t> C;
  try {
    // Slot 0 is spare, so bins are numbered from 1 to b.
    L.resize(static_cast<size_t>(b) + 1);
    C.assign(static_cast<size_t>(b) + 1, 0);
  } catch (const std::bad_alloc&) {
    grid_ops::report(kQuantileRoutine, 200, std::nullopt, "bins");
    return;
  }
  for (int k = 1; k <= b; ++k) {
    float kw = static_cast<float>(k) * width;
    // With minimum 0, maximum 10 and 5 bins, the edges L[1] to L[5] are 2, 4, 6, 8 and 10.
    L[static_cast<size_t>(k)] = kw + minimum;
  }
  const float L1 = L[1];
  const float Lb = L[static_cast<size_t>(b)];
  bool ok = for_each_row(grid, kQuantileRoutine, "rarray", [&](const float* p, int ncols) {
    for (int c = 0; c < ncols; ++c) {
      float v = p[c];
      if (v == nodata) continue;
      int bin;
      if (v <= L1) {
        bin = 1;
      } else if (v >= Lb || std::isnan(v)) {
        // NaN sorts above every number, as in the exact mode.
        bin = b;
      } else {
        // Finds the last edge not above v. The ends 0 and b + 1 are never read, as `mid` stays
        // within 1 to b. With edges 2, 4, 6, 8 and 10, a cell of 5 goes to bin 2.
        int lo = 0, hi = b + 1;
        while (hi - lo > 1) {
          int mid = (lo + hi) / 2;
          if (v >= L[static_cast<size_t>(mid)]) {
            lo = mid;
          } else {
            hi = mid;
          }
        }
        bin = std::clamp(lo, 1, b);
      }
      ++C[static_cast<size_t>(bin)];
    }
  });
  if (!ok) return;
  for (int k = 2; k <= b; ++k) C[static_cast<size_t>(k)] += C[static_cast<size_t>(k) - 1];
  std::vector<double> cumulative;
  try {
    cumulative.assign(static_cast<size_t>(b) + 1, 0.0);
  } catch (const std::bad_alloc&) {
    grid_ops::report(kQuantileRoutine, 200, std::nullopt, "cumulative");
    return;
  }
  const double total = static_cast<double>(C[static_cast<size_t>(b)]);
  for (int k = 1; k <= b; ++k)
    cumulative[static_cast<size_t>(k)] = static_cast<double>(C[static_cast<size_t>(k)]) / total;
  for (size_t i = 0; i < fractions.size(); ++i) {
    double q = fractions[i];
    int j;
    if (cumulative[1] >= q) {
      j = 1;
    } else if (q >= cumulative[static_cast<size_t>(b)]) {
      j = b;
    } else {
      // The same search over the cumulative shares: with shares 0.2, 0.4, 0.6, 0.8 and 1.0, q =
      // 0.5 gives j = 2 and so the result L[2].
      int lo = 0, hi = b + 1;
      while (hi - lo > 1) {
        int mid = (lo + hi) / 2;
        if (q >= cumulative[static_cast<size_t>(mid)]) {
          lo = mid;
        } else {
          hi = mid;
        }
      }
      j = std::clamp(lo, 1, b);
    }
    // The two end bins answer with the grid's extremes instead of a bin edge.
    results[i] = j == 1 ? minimum : (j == b ? maximum : L[static_cast<size_t>(j)]);
  }
}

}  // namespace

float MinR4(R4GRID_TYPE& grid, std::optional<CellRange> range, std::optional<bool> greaterThanZero,
            std::optional<bool> IncludeNodata) {
  const bool gtz = greaterThanZero.value_or(false);
  // With both options the greater-than-zero test decides alone (it never depends on nodata).
  const bool all = IncludeNodata.value_or(false) && !gtz;
  float result = kMinR4Start;
  if (all) {
    fold_range(grid, range, kMinR4Routine, result, [](float m, float v) { return v < m ? v : m; });
  } else {
    // Cells must lie strictly above the threshold, not merely differ from nodata: with nodata
    // -9999, a cell of -10000 is skipped too. NaN fails both comparisons. When no cell qualifies,
    // `kMinR4Start` is returned.
    const float threshold = gtz ? 0.0f : grid.nodata;
    fold_range(grid, range, kMinR4Routine, result,
               [threshold](float m, float v) { return (v > threshold && v < m) ? v : m; });
  }
  return result;
}

float MaxR4(R4GRID_TYPE& grid, std::optional<CellRange> range, std::optional<float> cutoff) {
  // The start value is also the floor of the result, and nodata is not tested: a nodata value
  // above -9999 competes like any other cell.
  float result = -9999.0f;
  if (cutoff) {
    const float cut = *cutoff;
    fold_range(grid, range, kMaxR4Routine, result,
               [cut](float m, float v) { return (v < cut && v > m) ? v : m; });
  } else {
    fold_range(grid, range, kMaxR4Routine, result, [](float m, float v) { return v > m ? v : m; });
  }
  return result;
}

std::int32_t MinI4(I4GRID_TYPE& grid, std::optional<CellRange> range, std::optional<bool> greaterThanZero) {
  const std::int32_t threshold = greaterThanZero.value_or(false) ? 0 : grid.typedNodata();
  std::int32_t result = 2147483647;
  fold_range(grid, range, kMinI4Routine, result,
             [threshold](std::int32_t m, std::int32_t v) { return (v > threshold && v < m) ? v : m; });
  return result;
}

std::int32_t maxI4(I4GRID_TYPE& grid, std::optional<CellRange> range) {
  std::int32_t result = -9999;
  fold_range(grid, range, kMaxI4Routine, result,
             [](std::int32_t m, std::int32_t v) { return v > m ? v : m; });
  return result;
}

std::int32_t MaxI1(I1GRID_TYPE& grid, std::optional<CellRange> range) {
  // The result is never below -15, which is also the answer for an empty range.
  std::int32_t result = -15;
  fold_range(grid, range, kMaxI1Routine, result, [](std::int32_t m, std::int8_t v) {
    return static_cast<std::int32_t>(v) > m ? static_cast<std::int32_t>(v) : m;
  });
  return result;
}

std::int64_t CountValidR4(R4GRID_TYPE& grid) {
  const float nodata = grid.nodata;
  std::int64_t count = 0;
  bool ok = for_each_row(grid, kCountValidRoutine, nullptr, [&](const float* p, int ncols) {
    std::int64_t k = 0;
    for (int c = 0; c < ncols; ++c) k += (p[c] != nodata) ? 1 : 0;
    count += k;
  });
  return ok ? count : -9999;
}

std::int32_t CountPositiveI4(I4GRID_TYPE& grid) {
  std::int64_t count = 0;
  bool ok = for_each_row(grid, kCountPositiveRoutine, nullptr, [&](const std::int32_t* p, int ncols) {
    std::int64_t k = 0;
    for (int c = 0; c < ncols; ++c) k += (p[c] > 0) ? 1 : 0;
    count += k;
  });
  if (!ok) return -9999;
  // Counted in 64 bits, then capped at the largest 32-bit value.
  return count > 2147483647 ? 2147483647 : static_cast<std::int32_t>(count);
}

void meanR4(R4GRID_TYPE& grid, float& mean, float* variance, float* stdDev) {
  mean = -9999.0f;
  if (variance) *variance = -9999.0f;
  if (stdDev) *stdDev = -9999.0f;
  const float nodata = grid.nodata;
  double sum = 0.0;
  std::int64_t count = 0;
  bool ok = for_each_row(grid, kMeanRoutine, "rarray", [&](const float* p, int ncols) {
    for (int c = 0; c < ncols; ++c) {
      if (p[c] != nodata) {
        sum += static_cast<double>(p[c]);
        ++count;
      }
    }
  });
  if (!ok) return;
  const float m = static_cast<float>(sum / static_cast<double>(count));
  if (!variance && !stdDev) {
    mean = m;
    return;
  }
  double sq = 0.0;
  // The variance needs a second pass because deviations are taken from the finished mean. `mean`
  // is assigned only after this pass, so a failure here leaves all outputs at -9999.0.
  ok = for_each_row(grid, kMeanRoutine, "rarray", [&](const float* p, int ncols) {
    for (int c = 0; c < ncols; ++c) {
      if (p[c] != nodata) {
        float d = p[c] - m;
        float d2 = d * d;
        sq += static_cast<double>(d2);
      }
    }
  });
  if (!ok) return;
  mean = m;
  // Divides by the count itself: cells 1, 2 and 3 have squares summing to 2 and a variance of 2/3.
  const float var = static_cast<float>(sq / static_cast<double>(count));
  if (variance) *variance = var;
  if (stdDev) *stdDev = std::sqrt(var);
}

void sort_quantile_values(std::vector<float>& values) {
  std::vector<std::uint32_t> keys(values.size());
  for (size_t i = 0; i < values.size(); ++i) keys[i] = float_key(values[i]);
  std::vector<std::uint32_t> tmp;
  radix_sort_keys(keys, tmp);
  for (size_t i = 0; i < values.size(); ++i) values[i] = key_float(keys[i]);
}

// Peak memory of the exact mode: 8 bytes per valid cell (the sort keys and their radix buffer).
void quantileR4(R4GRID_TYPE& grid, const std::vector<float>& fractions, std::vector<float>& results,
                std::optional<bool> approximate) {
  if (results.size() < fractions.size()) results.resize(fractions.size());
  const std::int64_t n = CountValidR4(grid);
  if (n <= 0) return;  // no valid cell (or an unreadable grid): results untouched
  if (!approximate.value_or(false)) {
    std::vector<std::uint32_t> keys;
    std::vector<std::uint32_t> tmp;
    bool haveMemory = true;
    try {
      // Both buffers are reserved before any cell is read, so a shortage shows here, while the
      // histogram can still take over. Filling the keys and resizing `tmp` in the sort then stay
      // within the reserved n.
      keys.reserve(static_cast<size_t>(n));
      tmp.reserve(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
      haveMemory = false;
      // Swapping with an empty vector gives the memory back before the histogram allocates;
      // `clear` would keep the capacity.
      std::vector<std::uint32_t>().swap(keys);
      std::vector<std::uint32_t>().swap(tmp);
    }
    if (haveMemory) {
      const float nodata = grid.nodata;
      bool ok = for_each_row(grid, kQuantileRoutine, "gridRow", [&](const float* p, int ncols) {
        for (int c = 0; c < ncols; ++c)
          if (p[c] != nodata) keys.push_back(float_key(p[c]));
      });
      if (!ok) return;
      radix_sort_keys(keys, tmp);
      const std::int64_t m = static_cast<std::int64_t>(keys.size());
      if (m == 0) return;
      // Turns the 1-based rank into an index and decodes only the keys that the fractions ask for.
      auto at = [&keys](std::int64_t k) { return key_float(keys[static_cast<size_t>(k - 1)]); };
      for (size_t i = 0; i < fractions.size(); ++i) results[i] = exact_quantile(fractions[i], m, at);
      return;
    }
  }
  approximate_quantiles(grid, n, fractions, results);
}

}  // namespace kestrand
