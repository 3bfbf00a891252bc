#include "grid/distance_transform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace kestrand {
namespace {

// The plain form: for every cell, the least squared distance over every feature cell.
std::vector<std::int64_t> brute_force(const std::vector<std::uint8_t>& feature, int ncols, int nrows) {
  std::vector<std::int64_t> out(feature.size(), kNoFeature);
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c) {
      std::int64_t best = kNoFeature;
      for (int fr = 0; fr < nrows; ++fr)
        for (int fc = 0; fc < ncols; ++fc) {
          if (!feature[static_cast<size_t>(fr * ncols + fc)]) continue;
          const std::int64_t d =
              static_cast<std::int64_t>(c - fc) * (c - fc) + static_cast<std::int64_t>(r - fr) * (r - fr);
          if (best == kNoFeature || d < best) best = d;
        }
      out[static_cast<size_t>(r * ncols + c)] = best;
    }
  return out;
}

std::vector<std::int64_t> transform(const std::vector<std::uint8_t>& feature, int ncols, int nrows) {
  std::vector<std::int64_t> out;
  squared_distance_transform(
      ncols, nrows, [&](std::int64_t i) { return feature[static_cast<size_t>(i)] != 0; }, out);
  return out;
}

TEST(SquaredDistanceTransform, EqualsTheBruteForceMinimumOnRandomBlocks) {
  // Densities from a lone feature cell to nearly full blocks, odd and degenerate shapes.
  const double densities[] = {0.002, 0.01, 0.05, 0.2, 0.6, 0.97};
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    const int ncols = 1 + static_cast<int>(rng() % 64);
    const int nrows = 1 + static_cast<int>(rng() % 64);
    const double density = densities[seed % 6];
    std::bernoulli_distribution pick(density);
    std::vector<std::uint8_t> feature(static_cast<size_t>(ncols * nrows));
    for (auto& f : feature) f = pick(rng) ? 1 : 0;
    EXPECT_EQ(transform(feature, ncols, nrows), brute_force(feature, ncols, nrows))
        << "seed " << seed << ", " << ncols << " x " << nrows;
  }
}

TEST(SquaredDistanceTransform, ShoreLikeFeaturesOfRandomBlobs) {
  // Features along the edge of random blobs, as water-body shores are: long thin lines of feature
  // cells with wide empty stretches, where the lower envelope keeps many parabolas.
  for (unsigned seed = 100; seed < 130; ++seed) {
    std::mt19937 rng(seed);
    const int n = 64;
    std::vector<std::uint8_t> blob(static_cast<size_t>(n * n), 0);
    for (int k = 0; k < 6; ++k) {
      const int cx = static_cast<int>(rng() % n), cy = static_cast<int>(rng() % n);
      const int rad = 3 + static_cast<int>(rng() % 20);
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
          if ((c - cx) * (c - cx) + (r - cy) * (r - cy) <= rad * rad)
            blob[static_cast<size_t>(r * n + c)] = 1;
    }
    std::vector<std::uint8_t> edge(blob.size(), 0);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        if (!blob[static_cast<size_t>(r * n + c)]) continue;
        for (int dr = -1; dr <= 1; ++dr)
          for (int dc = -1; dc <= 1; ++dc) {
            const int nr = r + dr, nc = c + dc;
            if (nr >= 0 && nc >= 0 && nr < n && nc < n && !blob[static_cast<size_t>(nr * n + nc)])
              edge[static_cast<size_t>(r * n + c)] = 1;
          }
      }
    EXPECT_EQ(transform(edge, n, n), brute_force(edge, n, n)) << "seed " << seed;
  }
}

TEST(SquaredDistanceTransform, EmptyAndFullBlocks) {
  std::vector<std::uint8_t> none(12, 0);
  EXPECT_EQ(transform(none, 4, 3), std::vector<std::int64_t>(12, kNoFeature));
  std::vector<std::uint8_t> all(12, 1);
  EXPECT_EQ(transform(all, 3, 4), std::vector<std::int64_t>(12, 0));
  // One feature cell in a corner of a long row: squared distances 0, 1, 4, 9, ...
  std::vector<std::uint8_t> corner(6, 0);
  corner[0] = 1;
  EXPECT_EQ(transform(corner, 6, 1), (std::vector<std::int64_t>{0, 1, 4, 9, 16, 25}));
}

// The plain labelled form: for every cell, the least squared distance over the feature cells within
// the window (all of them when `window` < 0) and the smallest label at that distance.
void brute_force_labelled(const std::vector<std::int64_t>& labels, int ncols, int nrows, int window,
                          std::vector<std::int64_t>& d2, std::vector<std::int64_t>& label) {
  d2.assign(labels.size(), kNoFeature);
  label.assign(labels.size(), kNoFeature);
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c) {
      std::int64_t best = kNoFeature, bestLabel = kNoFeature;
      for (int fr = 0; fr < nrows; ++fr)
        for (int fc = 0; fc < ncols; ++fc) {
          const std::int64_t l = labels[static_cast<size_t>(fr * ncols + fc)];
          if (l <= 0) continue;
          if (window >= 0 && (std::abs(fc - c) > window || std::abs(fr - r) > window)) continue;
          const std::int64_t d =
              static_cast<std::int64_t>(c - fc) * (c - fc) + static_cast<std::int64_t>(r - fr) * (r - fr);
          if (best == kNoFeature || d < best || (d == best && l < bestLabel)) {
            best = d;
            bestLabel = l;
          }
        }
      d2[static_cast<size_t>(r * ncols + c)] = best;
      label[static_cast<size_t>(r * ncols + c)] = bestLabel;
    }
}

TEST(NearestLabelledFeature, EqualsTheBruteForceSearchOnRandomBlocks) {
  // Few labels on a coarse lattice make many ties at equal distance; windows from none to wide.
  const double densities[] = {0.003, 0.02, 0.08, 0.3};
  for (unsigned seed = 1; seed <= 80; ++seed) {
    std::mt19937 rng(seed);
    const int ncols = 1 + static_cast<int>(rng() % 64);
    const int nrows = 1 + static_cast<int>(rng() % 64);
    const int window = seed % 4 == 0 ? -1 : static_cast<int>(rng() % 12);
    const bool lattice = seed % 3 == 0;
    std::bernoulli_distribution pick(densities[seed % 4]);
    std::vector<std::int64_t> labels(static_cast<size_t>(ncols * nrows), 0);
    for (int r = 0; r < nrows; ++r)
      for (int c = 0; c < ncols; ++c) {
        if (lattice ? (c % 4 != 0 || r % 4 != 0 || rng() % 2 != 0) : !pick(rng)) continue;
        labels[static_cast<size_t>(r * ncols + c)] = 1 + static_cast<std::int64_t>(rng() % 40);
      }
    std::vector<std::int64_t> d2, label, d2Plain, labelPlain;
    nearest_labelled_feature(
        ncols, nrows, [&](std::int64_t i) { return labels[static_cast<size_t>(i)]; }, window, d2, label);
    brute_force_labelled(labels, ncols, nrows, window, d2Plain, labelPlain);
    EXPECT_EQ(d2, d2Plain) << "seed " << seed << ", " << ncols << " x " << nrows << ", window " << window;
    EXPECT_EQ(label, labelPlain) << "seed " << seed << ", " << ncols << " x " << nrows << ", window "
                                 << window;
    // The same in 4-byte cells.
    std::vector<std::int32_t> d2Narrow, labelNarrow;
    nearest_labelled_feature(
        ncols, nrows, [&](std::int64_t i) { return labels[static_cast<size_t>(i)]; }, window, d2Narrow,
        labelNarrow);
    EXPECT_EQ(std::vector<std::int64_t>(d2Narrow.begin(), d2Narrow.end()), d2Plain) << "seed " << seed;
    EXPECT_EQ(std::vector<std::int64_t>(labelNarrow.begin(), labelNarrow.end()), labelPlain)
        << "seed " << seed;
  }
}

TEST(NearestLabelledFeature, TiesGoToTheSmallestLabel) {
  // Two features at equal distance from the middle cell of a row; three meeting at one cell.
  std::vector<std::int64_t> row = {7, 0, 0, 0, 3};
  std::vector<std::int64_t> d2, label;
  nearest_labelled_feature(
      5, 1, [&](std::int64_t i) { return row[static_cast<size_t>(i)]; }, -1, d2, label);
  EXPECT_EQ(d2, (std::vector<std::int64_t>{0, 1, 4, 1, 0}));
  EXPECT_EQ(label, (std::vector<std::int64_t>{7, 7, 3, 3, 3}));
  // A 3 x 3 block with features at three corners: the centre is 2 from each.
  std::vector<std::int64_t> block = {5, 0, 2, 0, 0, 0, 9, 0, 0};
  nearest_labelled_feature(
      3, 3, [&](std::int64_t i) { return block[static_cast<size_t>(i)]; }, -1, d2, label);
  EXPECT_EQ(d2[4], 2);
  EXPECT_EQ(label[4], 2);
  // A window of 1 leaves the far corner without a feature.
  nearest_labelled_feature(
      3, 3, [&](std::int64_t i) { return i == 0 ? 4 : 0; }, 1, d2, label);
  EXPECT_EQ(d2[8], kNoFeature);
  EXPECT_EQ(label[8], kNoFeature);
  EXPECT_EQ(d2[4], 2);
}

TEST(NearestLabelledFeatureRows, GiveTheBlockFormsRowsOnRandomFeatureLists) {
  // Sparse feature lists as channel paths give, with several features on one cell (the smallest
  // label counts) and some off the block; lattices for ties; windows from none to wider than the
  // block. Every row must equal the block form's and the brute-force search's.
  for (unsigned seed = 1; seed <= 120; ++seed) {
    std::mt19937 rng(seed);
    const int ncols = 1 + static_cast<int>(rng() % 70);
    const int nrows = 1 + static_cast<int>(rng() % 70);
    const int window = seed % 5 == 0 ? -1 : static_cast<int>(rng() % 20);
    const bool lattice = seed % 3 == 0;
    const int count = static_cast<int>(rng() % 60);
    std::vector<LabelledCell> features;
    std::vector<std::int64_t> labels(static_cast<size_t>(ncols * nrows), 0);
    for (int k = 0; k < count; ++k) {
      LabelledCell f;
      f.col = static_cast<int>(rng() % static_cast<unsigned>(ncols + 4)) - 2;
      f.row = static_cast<int>(rng() % static_cast<unsigned>(nrows + 4)) - 2;
      if (lattice) {
        f.col -= f.col % 4;
        f.row -= f.row % 4;
      }
      f.label = 1 + static_cast<std::int64_t>(rng() % 25);
      features.push_back(f);
      if (f.col < 0 || f.row < 0 || f.col >= ncols || f.row >= nrows) continue;
      std::int64_t& l = labels[static_cast<size_t>(f.row * ncols + f.col)];
      if (l == 0 || f.label < l) l = f.label;
    }
    std::vector<std::int64_t> d2Block, labelBlock, d2Plain, labelPlain;
    nearest_labelled_feature(
        ncols, nrows, [&](std::int64_t i) { return labels[static_cast<size_t>(i)]; }, window, d2Block,
        labelBlock);
    brute_force_labelled(labels, ncols, nrows, window, d2Plain, labelPlain);
    ASSERT_EQ(d2Block, d2Plain) << "seed " << seed;
    ASSERT_EQ(labelBlock, labelPlain) << "seed " << seed;
    std::vector<std::int64_t> d2Rows, labelRows;
    int expectedRow = 0;
    nearest_labelled_feature_rows(ncols, nrows, features, window,
                                  [&](int r, const std::int64_t* d, const std::int64_t* l) {
                                    EXPECT_EQ(r, expectedRow++);
                                    d2Rows.insert(d2Rows.end(), d, d + ncols);
                                    labelRows.insert(labelRows.end(), l, l + ncols);
                                  });
    EXPECT_EQ(expectedRow, nrows) << "seed " << seed;
    EXPECT_EQ(d2Rows, d2Plain) << "seed " << seed << ", " << ncols << " x " << nrows << ", window " << window;
    EXPECT_EQ(labelRows, labelPlain) << "seed " << seed << ", " << ncols << " x " << nrows << ", window "
                                     << window;
  }
}

}  // namespace
}  // namespace kestrand
