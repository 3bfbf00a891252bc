// Exact Euclidean distance transforms of a block of cells: for every cell, the least squared
// distance (dc^2 + dr^2, in cells) to a feature cell of the block, and in the labelled form also the
// smallest label among the feature cells at that distance, optionally counting only feature cells
// within a square window around the cell. Cells are indexed 0-based, columns fastest (index = row *
// ncols + col). Integer arithmetic throughout, so the results equal a brute-force search over every
// feature cell exactly. Nothing fails: a cell without a feature cell in reach gets kNoFeature.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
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

namespace distance_transform_detail {

// The row pass of the labelled form over one row of the block: `f` holds each column's squared
// vertical distance g^2 to its nearest feature cell (kNoFeature for none) and `fl` that feature's
// label; `run` writes the row's least squared distances and smallest labels, by the lower envelope
// of the columns' parabolas (c - q)^2 + g(q)^2, keeping parabolas that touch the envelope at a
// single point so that ties at equal distance are all seen; with `window` >= 0 a cell whose nearest
// features all lie outside its window is searched along its row within the window. Six arrays of
// one row.
struct LabelledRowPass {
  explicit LabelledRowPass(int ncols)
      : nc(ncols),
        f(static_cast<size_t>(ncols)),
        fl(static_cast<size_t>(ncols)),
        v(static_cast<size_t>(ncols)),
        zNum(static_cast<size_t>(ncols) + 1),
        zDen(static_cast<size_t>(ncols) + 1) {}

  std::int64_t nc;
  std::vector<std::int64_t> f, fl, v, zNum, zDen;

  template <typename Cell>
  void run(int window, Cell* rowD, Cell* rowL) {
    const bool windowed = window >= 0;
    std::int64_t k = -1;
    for (std::int64_t q = 0; q < nc; ++q) {
      const std::int64_t fq = f[static_cast<size_t>(q)];
      if (fq == kNoFeature) continue;
      std::int64_t num = 0, den = 1;
      while (k >= 0) {
        const std::int64_t p = v[static_cast<size_t>(k)];
        num = (fq + q * q) - (f[static_cast<size_t>(p)] + p * p);
        den = 2 * (q - p);
        // Parabola k is hidden when q meets it strictly before its own left breakpoint; one that
        // q meets exactly there keeps its single point, where it ties with its neighbours.
        if (k > 0 && num * zDen[static_cast<size_t>(k)] < zNum[static_cast<size_t>(k)] * den) {
          --k;
          continue;
        }
        break;
      }
      ++k;
      v[static_cast<size_t>(k)] = q;
      zNum[static_cast<size_t>(k)] = num;
      zDen[static_cast<size_t>(k)] = den;
    }
    if (k < 0) {
      for (std::int64_t c = 0; c < nc; ++c) rowD[c] = rowL[c] = static_cast<Cell>(kNoFeature);
      return;
    }
    std::int64_t j = 0;
    for (std::int64_t c = 0; c < nc; ++c) {
      while (j < k && zNum[static_cast<size_t>(j + 1)] < c * zDen[static_cast<size_t>(j + 1)]) ++j;
      // The parabolas whose closed stretch holds c: j, and those after it whose left breakpoint is c.
      std::int64_t best = kNoFeature, bestLabel = kNoFeature;
      for (std::int64_t m = j; m <= k; ++m) {
        if (m > j && zNum[static_cast<size_t>(m)] != c * zDen[static_cast<size_t>(m)]) break;
        const std::int64_t p = v[static_cast<size_t>(m)];
        if (windowed && (c - p > window || p - c > window)) continue;
        const std::int64_t value = (c - p) * (c - p) + f[static_cast<size_t>(p)];
        const std::int64_t lab = fl[static_cast<size_t>(p)];
        if (best == kNoFeature || value < best || (value == best && lab < bestLabel)) {
          best = value;
          bestLabel = lab;
        }
      }
      if (best == kNoFeature && windowed) {
        // Every nearest feature lies outside the window: search the window's columns.
        const std::int64_t lo = c - window < 0 ? 0 : c - window;
        const std::int64_t hi = c + window >= nc ? nc - 1 : c + window;
        for (std::int64_t p = lo; p <= hi; ++p) {
          const std::int64_t fp = f[static_cast<size_t>(p)];
          if (fp == kNoFeature) continue;
          const std::int64_t value = (c - p) * (c - p) + fp;
          const std::int64_t lab = fl[static_cast<size_t>(p)];
          if (best == kNoFeature || value < best || (value == best && lab < bestLabel)) {
            best = value;
            bestLabel = lab;
          }
        }
      }
      rowD[c] = static_cast<Cell>(best);
      rowL[c] = static_cast<Cell>(bestLabel);
    }
  }
};

}  // namespace distance_transform_detail

// The labelled form. `label_of(i)` gives cell i's label, a positive number for a feature cell and
// 0 for any other (a feature cell standing for several features carries the smallest of their
// labels). For every cell: `d2` the least squared distance to a feature cell, `label` the smallest
// label among the feature cells at that distance; kNoFeature in both when there is none. With
// `window` >= 0 only feature cells with |dc| <= window and |dr| <= window count (a square around
// the cell), as in a search that lets every feature claim the square of that half-size around it.
// Column pass, then the lower envelope of the columns' parabolas along each row, keeping parabolas
// that touch the envelope at a single point so that ties at equal distance are all seen; a cell
// whose nearest features all lie outside its window is searched along its row within the window.
// `Cell` is the type `d2` and `label` are stored in (the work is done in 8-byte integers): a
// 4-byte type halves the memory where the caller knows that every label and, with a window,
// 2 x window^2 fit in it. Peak memory: `d2` and `label` (2 x sizeof(Cell) bytes per cell) and six
// arrays of one row.
template <typename LabelOf, typename Cell = std::int64_t>
void nearest_labelled_feature(int ncols, int nrows, LabelOf label_of, int window, std::vector<Cell>& d2,
                              std::vector<Cell>& label) {
  static_assert(std::is_signed_v<Cell> && std::is_integral_v<Cell>);
  const std::int64_t n = static_cast<std::int64_t>(ncols) * nrows;
  d2.assign(static_cast<size_t>(n), static_cast<Cell>(kNoFeature));
  label.assign(static_cast<size_t>(n), static_cast<Cell>(kNoFeature));
  if (n == 0) return;
  const std::int64_t nc = ncols;
  const bool windowed = window >= 0;

  // Column pass: the vertical distance to the nearest feature cell of the same column (within the
  // window) and its label, the smaller label where one above and one below are equally near. `d2`
  // holds the distance g and `label` the label for now.
  {
    std::vector<std::int64_t> lastRow(static_cast<size_t>(ncols), -1);
    std::vector<std::int64_t> lastLabel(static_cast<size_t>(ncols), 0);
    for (std::int64_t r = 0; r < nrows; ++r) {
      for (std::int64_t c = 0; c < nc; ++c) {
        const std::int64_t i = r * nc + c;
        const std::int64_t l = label_of(i);
        if (l > 0) {
          lastRow[static_cast<size_t>(c)] = r;
          lastLabel[static_cast<size_t>(c)] = l;
        }
        const std::int64_t f = lastRow[static_cast<size_t>(c)];
        if (f >= 0 && (!windowed || r - f <= window)) {
          d2[static_cast<size_t>(i)] = static_cast<Cell>(r - f);
          label[static_cast<size_t>(i)] = static_cast<Cell>(lastLabel[static_cast<size_t>(c)]);
        }
      }
    }
    std::fill(lastRow.begin(), lastRow.end(), -1);
    for (std::int64_t r = nrows - 1; r >= 0; --r) {
      for (std::int64_t c = 0; c < nc; ++c) {
        const std::int64_t i = r * nc + c;
        const std::int64_t l = label_of(i);
        if (l > 0) {
          lastRow[static_cast<size_t>(c)] = r;
          lastLabel[static_cast<size_t>(c)] = l;
        }
        const std::int64_t f = lastRow[static_cast<size_t>(c)];
        if (f < 0 || (windowed && f - r > window)) continue;
        Cell& g = d2[static_cast<size_t>(i)];
        Cell& lab = label[static_cast<size_t>(i)];
        const std::int64_t below = f - r;
        const std::int64_t belowLabel = lastLabel[static_cast<size_t>(c)];
        if (g == kNoFeature || below < g || (below == g && belowLabel < lab)) {
          g = static_cast<Cell>(below);
          lab = static_cast<Cell>(belowLabel);
        }
      }
    }
  }

  // Row pass over the parabolas (c - q)^2 + g(q)^2 of the columns q with a feature.
  distance_transform_detail::LabelledRowPass pass(ncols);
  for (std::int64_t r = 0; r < nrows; ++r) {
    Cell* rowD = d2.data() + r * nc;
    Cell* rowL = label.data() + r * nc;
    for (std::int64_t c = 0; c < nc; ++c) {
      const std::int64_t g = rowD[c];  // widened: g * g is taken in 8 bytes
      pass.f[static_cast<size_t>(c)] = g == kNoFeature ? kNoFeature : g * g;
      pass.fl[static_cast<size_t>(c)] = rowL[c];
    }
    pass.run(window, rowD, rowL);
  }
}

// A feature cell of the row-streamed labelled form: 0-based column and row and a positive label.
struct LabelledCell {
  int col = 0;
  int row = 0;
  std::int64_t label = 0;
};

// The labelled form a row at a time, for sparse feature cells given as a list (several on one cell
// count as that cell with the smallest of their labels; cells off the block are passed over): the
// same `d2` and `label` as `nearest_labelled_feature`, handed row by row, from row 0 down, to
// `sink(row, d2, label)` (`ncols` values each, in 8 bytes, valid during the call). Each column's
// nearest feature cells above and below are found in the column's sorted feature rows, so no
// array of the block is made. Peak memory: the feature list twice and ten arrays of one row.
template <typename Sink>
void nearest_labelled_feature_rows(int ncols, int nrows, std::vector<LabelledCell> features, int window,
                                   Sink sink) {
  if (ncols <= 0 || nrows <= 0) return;
  const bool windowed = window >= 0;
  std::erase_if(features, [&](const LabelledCell& f) {
    return f.col < 0 || f.col >= ncols || f.row < 0 || f.row >= nrows || f.label <= 0;
  });
  // By column, then row, then label: the first of a cell carries its smallest label.
  std::sort(features.begin(), features.end(), [](const LabelledCell& a, const LabelledCell& b) {
    if (a.col != b.col) return a.col < b.col;
    if (a.row != b.row) return a.row < b.row;
    return a.label < b.label;
  });
  features.erase(std::unique(features.begin(), features.end(),
                             [](const LabelledCell& a, const LabelledCell& b) {
                               return a.col == b.col && a.row == b.row;
                             }),
                 features.end());
  // Column c's features are features[start[c] .. start[c + 1]), by row; next[c] the first of them
  // at or below the current row.
  std::vector<size_t> start(static_cast<size_t>(ncols) + 1, 0);
  for (const LabelledCell& f : features) ++start[static_cast<size_t>(f.col) + 1];
  for (size_t c = 0; c < static_cast<size_t>(ncols); ++c) start[c + 1] += start[c];
  std::vector<size_t> next(start.begin(), start.end() - 1);
  distance_transform_detail::LabelledRowPass pass(ncols);
  std::vector<std::int64_t> rowD(static_cast<size_t>(ncols)), rowL(static_cast<size_t>(ncols));
  for (int r = 0; r < nrows; ++r) {
    for (size_t c = 0; c < static_cast<size_t>(ncols); ++c) {
      size_t& k = next[c];
      while (k < start[c + 1] && features[k].row < r) ++k;
      // The column pass's distance g and label: the nearer of the feature cells above (or on) and
      // below the row within the window, the smaller label where both are equally near.
      std::int64_t g = kNoFeature, lab = kNoFeature;
      if (k < start[c + 1] && features[k].row == r) {
        g = 0;
        lab = features[k].label;
      } else {
        if (k > start[c]) {
          const std::int64_t above = r - features[k - 1].row;
          if (!windowed || above <= window) {
            g = above;
            lab = features[k - 1].label;
          }
        }
        if (k < start[c + 1]) {
          const std::int64_t below = features[k].row - r;
          if ((!windowed || below <= window) &&
              (g == kNoFeature || below < g || (below == g && features[k].label < lab))) {
            g = below;
            lab = features[k].label;
          }
        }
      }
      pass.f[c] = g == kNoFeature ? kNoFeature : g * g;
      pass.fl[c] = lab;
    }
    pass.run(window, rowD.data(), rowL.data());
    sink(r, static_cast<const std::int64_t*>(rowD.data()), static_cast<const std::int64_t*>(rowL.data()));
  }
}

}  // namespace kestrand
