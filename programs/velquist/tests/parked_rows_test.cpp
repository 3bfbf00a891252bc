#include "velquist/parked_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kestrand::velquist {
namespace {

namespace fs = std::filesystem;
using kestrand::testing::TempDir;

// The files of a folder, hidden ones included.
std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

bool same_bits(const double* a, const double* b, size_t n) {
  return std::memcmp(a, b, n * sizeof(double)) == 0;
}

// Seeded random grids (every bit pattern a cell may hold: NaN, -0, infinities, denormals among
// them) parked and read back: each row, asked for in any order, holds the grid's cells bit for
// bit, and the restored grid its cells and header; the file lies hidden in the folder while the
// cells are parked and is gone once they are back.
TEST(ParkedRows, GiveBackEveryCellBitForBitAndLeaveNoFile) {
  for (std::uint32_t seed = 1; seed <= 10; ++seed) {
    TempDir dir;
    std::mt19937_64 rng(seed);
    const int ncols = 1 + static_cast<int>(rng() % 90), nrows = 1 + static_cast<int>(rng() % 70);
    R8GRID_TYPE g;
    CreateGrid(g, {.ncols = ncols,
                   .nrows = nrows,
                   .xmin = 5.0,
                   .ymin = 7.0,
                   .cellsize = 2.625,
                   .nodata = -9999.0f,
                   .initialValue = 0.0f});
    const double special[] = {std::numeric_limits<double>::quiet_NaN(), -0.0,
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::denorm_min(), -9999.0};
    for (double& v : g.cells) {
      const std::uint64_t bits = rng();
      if (bits % 7 == 0) {
        v = special[bits % 5];
      } else {
        std::memcpy(&v, &bits, sizeof v);
      }
    }
    const std::vector<double> want(g.cells.begin(), g.cells.end());
    ParkedRows parked;
    ASSERT_TRUE(parked.park(g, dir.path() + "/velquist_density_t")) << "seed " << seed;
    EXPECT_TRUE(parked.parked());
    EXPECT_TRUE(g.cells.empty());
    EXPECT_EQ(g.ncols, ncols);
    EXPECT_EQ(g.nrows, nrows);
    const std::vector<std::string> during = files_in(dir.path());
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0][0], '.') << during[0];
    EXPECT_EQ(fs::path(parked.file_path()).filename().string(), during[0]);

    std::vector<double> row(static_cast<size_t>(ncols));
    std::vector<int> order(static_cast<size_t>(nrows));
    for (int r = 0; r < nrows; ++r) order[static_cast<size_t>(r)] = r + 1;
    std::shuffle(order.begin(), order.end(), rng);
    for (int r : order) {
      ASSERT_TRUE(parked.row(r, row.data()));
      EXPECT_TRUE(same_bits(row.data(), want.data() + static_cast<size_t>(r - 1) * static_cast<size_t>(ncols),
                            row.size()))
          << "seed " << seed << " row " << r;
    }
    EXPECT_FALSE(parked.row(0, row.data()));
    EXPECT_FALSE(parked.row(nrows + 1, row.data()));

    ASSERT_TRUE(parked.restore(g));
    EXPECT_FALSE(parked.parked());
    ASSERT_EQ(g.cells.size(), want.size());
    EXPECT_TRUE(same_bits(g.cells.data(), want.data(), want.size())) << "seed " << seed;
    EXPECT_TRUE(files_in(dir.path()).empty());
  }
}

// Every way out removes the file: `remove`, a second park, and the object's end (a run that stops
// while the cells are parked); a folder that cannot take the file leaves the grid as it was.
TEST(ParkedRows, EveryWayOutRemovesTheFile) {
  TempDir dir;
  const auto grid = [] {
    R8GRID_TYPE g;
    CreateGrid(g, {.ncols = 4, .nrows = 3, .cellsize = 1.0, .initialValue = 0.0f});
    for (size_t i = 0; i < g.cells.size(); ++i) g.cells[i] = 0.5 * static_cast<double>(i);
    return g;
  };
  const std::string beside = dir.path() + "/velquist_density_t";
  {
    R8GRID_TYPE g = grid();
    ParkedRows parked;
    ASSERT_TRUE(parked.park(g, beside));
    parked.remove();
    EXPECT_FALSE(parked.parked());
    EXPECT_TRUE(files_in(dir.path()).empty());
    EXPECT_FALSE(parked.restore(g));
  }
  {
    R8GRID_TYPE a = grid(), b = grid();
    ParkedRows parked;
    ASSERT_TRUE(parked.park(a, beside));
    const std::string first = parked.file_path();
    ASSERT_TRUE(parked.park(b, beside));
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(files_in(dir.path()).size(), 1u);
  }
  EXPECT_TRUE(files_in(dir.path()).empty());
  {
    R8GRID_TYPE g = grid();
    const std::vector<double> want(g.cells.begin(), g.cells.end());
    ParkedRows parked;
    EXPECT_FALSE(parked.park(g, dir.path() + "/missing/velquist_density_t"));
    EXPECT_FALSE(parked.parked());
    EXPECT_EQ(std::vector<double>(g.cells.begin(), g.cells.end()), want);
    EXPECT_TRUE(parked.file_path().empty());
  }
  EXPECT_TRUE(files_in(dir.path()).empty());
}

}  // namespace
}  // namespace kestrand::velquist
