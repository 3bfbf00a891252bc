// Exact Euclidean distance transform of a block of cells: for every cell, the least squared
// distance (dc^2 + dr^2, in cells) to a feature cell of the block. Cells are indexed 0-based,
// columns fastest (index = row * ncols + col). Integer arithmetic throughout, so the result equals
// a brute-force minimum over every feature cell exactly. Nothing fails: a block without feature
// cells gives kNoFeature everywhere.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kestrand {

inline constexpr std::int64_t kNoFeature = -1;

// out[i] = min over feature cells j of (col_i - col_j)^2 + (row_i - row_j)^2, or kNoFeature when
// there is no feature cell. `is_feature(i)` tells whether cell i is a feature cell. Two separable
// passes (distance along each column, then the lower envelope of parabolas along each row), linear
// in the cells of the block. Peak memory: `out` (8 bytes per cell) and four arrays of one row.
template <typename IsFeature>
void squared_distance_transform(int ncols, int nrows, IsFeature is_feature, std::vector<std::int64_t>& out) {
  const std::int64_t n = static_cast<std::int64_t>(ncols) * nrows;
  out.assign(static_cast<size_t>(n), kNoFeature);
  if (n == 0) return;
  const std::int64_t nc = ncols;

  // Column pass, rows outer so that memory is walked in order: the distance to the nearest
  // feature cell of the same column, first from the north, then from the south.
  std::vector<std::int64_t> last(static_cast<size_t>(ncols), -1);
  for (std::int64_t r = 0; r < nrows; ++r) {
    for (std::int64_t c = 0; c < nc; ++c) {
      const std::int64_t i = r * nc + c;
      if (is_feature(i)) last[static_cast<size_t>(c)] = r;
      const std::int64_t l = last[static_cast<size_t>(c)];
      if (l >= 0) out[static_cast<size_t>(i)] = r - l;
    }
  }
  std::fill(last.begin(), last.end(), -1);
  for (std::int64_t r = nrows - 1; r >= 0; --r) {
    for (std::int64_t c = 0; c < nc; ++c) {
      const std::int64_t i = r * nc + c;
      std::int64_t& g = out[static_cast<size_t>(i)];
      if (g == 0) {
        last[static_cast<size_t>(c)] = r;
        continue;
      }
      const std::int64_t l = last[static_cast<size_t>(c)];
      if (l >= 0 && (g == kNoFeature || l - r < g)) g = l - r;
    }
  }

  // Row pass: out(c) = min over q of (c - q)^2 + g(q)^2, by the lower envelope of the parabolas
  // of the columns that have a feature cell. Breakpoints are kept as exact fractions.
  std::vector<std::int64_t> f(static_cast<size_t>(ncols));
  std::vector<std::int64_t> v(static_cast<size_t>(ncols));
  std::vector<std::int64_t> zNum(static_cast<size_t>(ncols) + 1);
  std::vector<std::int64_t> zDen(static_cast<size_t>(ncols) + 1);
  for (std::int64_t r = 0; r < nrows; ++r) {
    std::int64_t* row = out.data() + r * nc;
    for (std::int64_t c = 0; c < nc; ++c) {
      const std::int64_t g = row[c];
      f[static_cast<size_t>(c)] = g == kNoFeature ? kNoFeature : g * g;
    }
    std::int64_t k = -1;  // the last parabola of the envelope
    for (std::int64_t q = 0; q < nc; ++q) {
      const std::int64_t fq = f[static_cast<size_t>(q)];
      if (fq == kNoFeature) continue;
      std::int64_t num = 0, den = 1;
      while (k >= 0) {
        const std::int64_t p = v[static_cast<size_t>(k)];
        // The parabolas of p and q meet at s = num / den.
        num = (fq + q * q) - (f[static_cast<size_t>(p)] + p * p);
        den = 2 * (q - p);
        // Parabola k is hidden when s lies at or before its own left breakpoint.
        if (k > 0 && num * zDen[static_cast<size_t>(k)] <= zNum[static_cast<size_t>(k)] * den) {
          --k;
          continue;
        }
        break;
      }
      ++k;
      v[static_cast<size_t>(k)] = q;
      zNum[static_cast<size_t>(k)] = num;  // unused for k = 0 (no left breakpoint)
      zDen[static_cast<size_t>(k)] = den;
    }
    if (k < 0) continue;  // no feature cell in any column: the row keeps kNoFeature
    std::int64_t j = 0;
    for (std::int64_t c = 0; c < nc; ++c) {
      // Move to the parabola whose stretch holds c: the next breakpoint lies before c.
      while (j < k && zNum[static_cast<size_t>(j + 1)] < c * zDen[static_cast<size_t>(j + 1)]) ++j;
      const std::int64_t p = v[static_cast<size_t>(j)];
      row[c] = (c - p) * (c - p) + f[static_cast<size_t>(p)];
    }
  }
}

}  // namespace kestrand
