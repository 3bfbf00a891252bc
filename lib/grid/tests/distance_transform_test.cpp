#include "grid/distance_transform.h"

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
}  // namespace kestrand
