// Seeded rough DEMs for the tests that compare a pass on several threads with its one-thread form:
// elevations quantised to whole metres (many flats), pits and closed depressions, and patches of
// nodata, as rows (northern row first) for testing::dem_from_rows. Header-only; no failures.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace kestrand::testing {

struct SeededDemOptions {
  int ncols = 64;
  int nrows = 48;
  float nodata = -9999.0f;
  // Share of cells in nodata patches (about), and the number of pits dug.
  double nodataShare = 0.04;
  int pits = 12;
};

// A tilted, rough surface from `seed`: a plane falling south-east, noise and a few broad bumps,
// rounded to whole metres so that neighbouring cells often share a height (flats), pits dug a few
// metres deep (depressions), and square nodata patches.
inline std::vector<std::vector<float>> seeded_dem_rows(std::uint32_t seed, const SeededDemOptions& o = {}) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::vector<float>> rows(static_cast<size_t>(o.nrows),
                                       std::vector<float>(static_cast<size_t>(o.ncols)));
  const double bx = u(rng) * o.ncols, by = u(rng) * o.nrows, bh = 4.0 + 6.0 * u(rng);
  for (int r = 0; r < o.nrows; ++r)
    for (int c = 0; c < o.ncols; ++c) {
      const double d2 = (c - bx) * (c - bx) + (r - by) * (r - by);
      const double z = 200.0 - 0.35 * c - 0.25 * r + 1.5 * u(rng) + bh * std::exp(-d2 / 60.0);
      rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = static_cast<float>(std::round(z));
    }
  for (int k = 0; k < o.pits; ++k) {
    const int c = 1 + static_cast<int>(u(rng) * (o.ncols - 2));
    const int r = 1 + static_cast<int>(u(rng) * (o.nrows - 2));
    const int w = 1 + static_cast<int>(u(rng) * 3);
    const float depth = 2.0f + static_cast<float>(std::floor(u(rng) * 4.0));
    for (int j = r; j < std::min(o.nrows, r + w); ++j)
      for (int i = c; i < std::min(o.ncols, c + w); ++i)
        rows[static_cast<size_t>(j)][static_cast<size_t>(i)] -= depth;
  }
  const int patches = static_cast<int>(o.nodataShare * o.ncols * o.nrows / 9.0);
  for (int k = 0; k < patches; ++k) {
    const int c = static_cast<int>(u(rng) * o.ncols);
    const int r = static_cast<int>(u(rng) * o.nrows);
    for (int j = r; j < std::min(o.nrows, r + 3); ++j)
      for (int i = c; i < std::min(o.ncols, c + 3); ++i)
        rows[static_cast<size_t>(j)][static_cast<size_t>(i)] = o.nodata;
  }
  return rows;
}

// The thread counts the threaded forms are compared at (besides one thread, the serial form).
inline constexpr int kComparedThreadCounts[] = {2, 3, 8};

}  // namespace kestrand::testing
