#include "dem/flow_angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dem/d8.h"
#include "dem/dem.h"
#include "dem/flood.h"
#include "grid/grid_access.h"
#include "inputfile/utilities.h"
#include "platform/cell_budget.h"
#include "platform/run_stop.h"
#include "platform/threads.h"
#include "tests/support/console_capture.h"
#include "tests/support/dem_rows.h"
#include "tests/support/seeded_dem.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<float>>;

// A DEM as `Flood` leaves it: `rows` (northern row first) hold the marked elevations, nodata 0;
// `aspect` on the same frame holds its nodata value.
void make_dem(DEM_TYPE& dem, const Rows& rows) {
  testing::dem_from_rows(dem, rows, {.gridNodata = 0.0f});
  CreateGrid(dem.aspect, {.templateHeader = &dem, .nodata = -9999.0f});
}

Rows filled(int ncols, int nrows, float v) {
  return Rows(static_cast<size_t>(nrows), std::vector<float>(ncols, v));
}

class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override { dem_module_state().reset(); }
  void TearDown() override { dem_module_state().reset(); }
};

TEST_F(FlowTest, PlanesFallingEastAndNorth) {
  Rows east = filled(6, 5, 0.0f);
  Rows north = filled(6, 5, 0.0f);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 6; ++c) {
      east[r][c] = -(100.0f - static_cast<float>(c));
      north[r][c] = -(100.0f + static_cast<float>(r));
    }
  for (const auto& [rows, angle] : {std::pair{east, 1.5707964f}, std::pair{north, 0.0f}}) {
    DEM_TYPE dem;
    make_dem(dem, rows);
    ConsoleCapture cap;
    Flow(dem);
    ASSERT_EQ(dem.status, 0);
    for (int r = 2; r <= 4; ++r)
      for (int c = 2; c <= 5; ++c) EXPECT_EQ(dem.aspect.val(c, r), angle) << c << "," << r;
  }
}

TEST_F(FlowTest, SingleCellPitGetsNoDirectionAndTheCountIsPrinted) {
  Rows rows = filled(5, 5, -20.0f);
  rows[2][2] = -10.0f;
  DEM_TYPE dem;
  make_dem(dem, rows);
  ConsoleCapture cap;
  Flow(dem);
  ASSERT_EQ(dem.status, 0);
  EXPECT_EQ(dem.aspect.val(3, 3), -1.0f);
  // Cells next to the pit point at it; edge cells point straight off the grid (outside reads 0).
  EXPECT_EQ(dem.aspect.val(3, 2), static_cast<float>(kPi));
  EXPECT_EQ(dem.aspect.val(1, 3), 4.712389f);
  const Lines lines = cap.lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], " Draining flats");
  EXPECT_EQ(lines[1], "");
  const std::string text = cap.text();
  EXPECT_NE(text.find(" Flats fixed:          1" + std::string(32, ' ') + "\n" + std::string(63, '=') + "\n"),
            std::string::npos);
  EXPECT_EQ(last_flow_flat_count(), 1);
}

// Two cells at 10 west of a third (a way out: it has a lower neighbour): the western cell points
// at the eastern one, a drain, which points at the way out.
TEST_F(FlowTest, TwoCellFlatPointsAtItsDrain) {
  Rows rows = filled(5, 3, -20.0f);
  rows[1] = {-20.0f, -10.0f, -10.0f, -10.0f, -5.0f};
  DEM_TYPE dem;
  make_dem(dem, rows);
  ConsoleCapture cap;
  Flow(dem);
  ASSERT_EQ(dem.status, 0);
  EXPECT_EQ(d8_code_of_angle(dem.aspect.val(2, 2)), 1);
  EXPECT_EQ(d8_code_of_angle(dem.aspect.val(3, 2)), 1);
  EXPECT_EQ(d8_code_of_angle(dem.aspect.val(4, 2)), 1);
  // The flat's cells are left positive; the rest keep their marks.
  EXPECT_EQ(dem.elev.val(2, 2), 10.0f);
  EXPECT_EQ(dem.elev.val(3, 2), 10.0f);
  EXPECT_EQ(dem.elev.val(4, 2), -10.0f);
  EXPECT_EQ(last_flow_flat_count(), 1);
}

TEST_F(FlowTest, FlatWithoutAWayOutEndsTheRun) {
  testing::TempDir dir;
  Rows rows = filled(5, 4, -20.0f);
  rows[1][1] = rows[1][2] = rows[2][2] = -10.0f;
  DEM_TYPE dem;
  make_dem(dem, rows);
  dem.path = dir.path() + "/";
  ConsoleCapture cap;
  EXPECT_THROW(Flow(dem), RunStopped);
  const std::string text = cap.text();
  EXPECT_NE(text.find(" No cells lowered on this iteration?\n N: 3\n ndrained: 0\n Iteration: 1\n"),
            std::string::npos);
  EXPECT_NE(text.find("Created outgrid and drained flt rasters"), std::string::npos);
  EXPECT_NE(text.find("No cells lowered"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.file("outgrid.flt")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("drained.hdr")));
}

// A 1000 x 1000 flat enclosed by higher ground, its only way out through the corner cell next to
// a lower corner: every cell gets a direction, and the D8 paths they make reach the way out.
TEST_F(FlowTest, LargeFlatDrainsToItsOnlyWayOut) {
  const int n = 1002;
  Rows rows = filled(n, n, -50.0f);
  for (int r = 1; r < n - 1; ++r)
    for (int c = 1; c < n - 1; ++c) rows[r][c] = -10.0f;
  rows[0][0] = -5.0f;  // lower than the flat, beside the way-out cell (2, 2)
  DEM_TYPE dem;
  make_dem(dem, rows);
  ConsoleCapture cap;
  Flow(dem);
  ASSERT_EQ(dem.status, 0);
  // 0 = unknown, 1 = on the current path, 2 = reaches the way out.
  std::vector<std::uint8_t> state(static_cast<size_t>(n) * n, 0);
  std::vector<std::int64_t> path;
  int undefinedCells = 0;
  for (int r = 2; r < n; ++r) {
    for (int c = 2; c < n; ++c) {
      if (dem.aspect.val(c, r) < 0.0f) ++undefinedCells;
      path.clear();
      int cc = c, rr = r;
      bool reached = false;
      for (;;) {
        if (cc == 2 && rr == 2) {
          reached = true;
          break;
        }
        const std::int64_t i = flat_index(dem, cc, rr);
        if (state[i] == 2) {
          reached = true;
          break;
        }
        ASSERT_NE(state[i], 1) << "cycle through " << cc << "," << rr;
        if (cc < 2 || rr < 2 || cc > n - 1 || rr > n - 1) break;
        state[i] = 1;
        path.push_back(i);
        const int k = d8_code_of_angle(dem.aspect.val(cc, rr));
        if (k < 1) break;
        cc += kD8ColStep[k];
        rr += kD8RowStep[k];
      }
      ASSERT_TRUE(reached) << "path from " << c << "," << r << " ends at " << cc << "," << rr;
      for (std::int64_t i : path) state[i] = 2;
    }
  }
  EXPECT_EQ(undefinedCells, 0);
  EXPECT_EQ(last_flow_flat_count(), 1);
}

// Flooded, then given angles: a seeded noisy surface with terraces (so with flats), in memory and
// in a scratch file, gives the same angles; every data cell has a direction.
TEST_F(FlowTest, FloodThenFlowAgreeBetweenMemoryAndDisk) {
  testing::TempDir scratch;
  utilities_state().reset();
  int status = -1;
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
  ASSERT_EQ(status, 0);
  const int n = 40;
  // In memory the cells inside the border take the block straight from the layer; on disk every
  // cell goes through the cell services. Terraced ground with ties, fine noise, and holes of
  // nodata.
  for (unsigned seed : {7u, 8u, 9u, 10u}) {
    std::mt19937 rng(seed);
    Rows rows = filled(n, n, 0.0f);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        rows[r][c] = 10.0f + static_cast<float>((n - r) / 5) + static_cast<float>(rng() % 3) * 0.5f;
        if (seed % 2 == 0) rows[r][c] += static_cast<float>(rng() % 1000) * 0.0007f;
        if (seed >= 9 && rng() % 40 == 0) rows[r][c] = 0.0f;
      }
    std::vector<float> memoryAngles;
    for (bool onDisk : {false, true}) {
      dem_module_state().reset();
      CellBudgetScope budget(onDisk ? std::optional<std::int64_t>(4) : std::nullopt);
      DEM_TYPE dem;
      dem.SetHeader(n, n, 0.0, 0.0, 10.0);
      CreateGrid(dem.elev, {.templateHeader = &dem, .nodata = 0.0f, .onDisk = onDisk});
      CreateGrid(dem.aspect, {.templateHeader = &dem, .nodata = -9999.0f, .onDisk = onDisk});
      ASSERT_EQ(dem.elev.onDisk, onDisk);
      dem.elev.setCellAccess();
      for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c) SetR4CellColRow(dem.elev, c, r, rows[r - 1][c - 1]);
      ConsoleCapture cap;
      Flood(dem, 100.0f, 2.0f);
      ASSERT_EQ(dem.status, 0);
      Flow(dem);
      ASSERT_EQ(dem.status, 0);
      EXPECT_GT(last_flow_flat_count(), 0);
      std::vector<float> angles;
      for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c) {
          angles.push_back(ExtractR4ValueColRow(dem.aspect, c, r));
          if (rows[r - 1][c - 1] != 0.0f) {
            EXPECT_GE(angles.back(), 0.0f) << c << "," << r << " disk " << onDisk;
          }
        }
      if (!onDisk) {
        memoryAngles = angles;
      } else {
        ASSERT_EQ(angles.size(), memoryAngles.size());
        EXPECT_EQ(std::memcmp(angles.data(), memoryAngles.data(), angles.size() * sizeof(float)), 0)
            << "seed " << seed;
      }
    }
  }
  utilities_state().reset();
}

// What a flooded seeded DEM's scan leaves: the angles, the layer (its marks), the flats and the
// console lines, on `threads` threads (the threaded form even on this small grid).
struct ScanResult {
  std::vector<float> aspect;
  std::vector<float> elev;
  int flats = 0;
  Lines lines;
};

ScanResult scan_seeded(std::uint32_t seed, int threads, const testing::SeededDemOptions& options) {
  dem_module_state().reset();
  DEM_TYPE dem;
  testing::dem_from_rows(dem, testing::seeded_dem_rows(seed, options), {.gridNodata = options.nodata});
  ConsoleCapture cap;
  Flood(dem, 100.0f, 2.0f);
  EXPECT_EQ(dem.status, 0) << cap.text();
  CreateGrid(dem.aspect, {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = 0.0f});
  const Lines floodLines = cap.lines();
  {
    ThreadCountScope scope(threads, true);
    Flow(dem, false);
  }
  EXPECT_EQ(dem.status, 0);
  ScanResult out{dem.aspect.cells, dem.elev.cells, last_flow_flat_count(), cap.lines()};
  out.lines.erase(out.lines.begin(), out.lines.begin() + static_cast<std::ptrdiff_t>(floodLines.size()));
  return out;
}

TEST_F(FlowTest, ThreadedScanGivesTheOneThreadAnglesMarksFlatsAndLines) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    testing::SeededDemOptions options;
    options.nodata = 0.0f;  // as the flood takes it
    options.ncols = 40 + static_cast<int>(seed) * 4;
    options.nrows = 30 + static_cast<int>(seed) * 3;
    const ScanResult one = scan_seeded(seed, 1, options);
    ASSERT_GT(one.flats, 0) << "seed " << seed;
    for (const int threads : testing::kComparedThreadCounts) {
      const ScanResult many = scan_seeded(seed, threads, options);
      ASSERT_EQ(many.aspect.size(), one.aspect.size());
      EXPECT_EQ(std::memcmp(many.aspect.data(), one.aspect.data(), one.aspect.size() * sizeof(float)), 0)
          << "seed " << seed << ", " << threads << " threads";
      EXPECT_EQ(std::memcmp(many.elev.data(), one.elev.data(), one.elev.size() * sizeof(float)), 0)
          << "seed " << seed << ", " << threads << " threads";
      EXPECT_EQ(many.flats, one.flats) << "seed " << seed;
      EXPECT_EQ(many.lines, one.lines) << "seed " << seed;
    }
  }
}

TEST_F(FlowTest, AspectOffTheDemFrameIsRefused) {
  DEM_TYPE dem;
  make_dem(dem, filled(4, 4, -10.0f));
  DestroyGrid(dem.aspect);
  ConsoleCapture cap;
  Flow(dem);
  EXPECT_EQ(dem.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: FLOW called by GetFlowDirections in DEM_Module",
                                " aspect grid does not match the DEM frame"}));
}

}  // namespace
}  // namespace kestrand
