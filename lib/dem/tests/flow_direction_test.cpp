/*
 * Runs FlowDirection on a small synthetic DEM and checks the console lines, files, status and
 * layers it leaves behind. The tests prepare a DEM through a shared helper, which writes the
 * elevation and keyword files to a temporary directory and initialises from them. Expected values
 * come from running the separate stages on a second DEM prepared the same way. Settings live in a
 * module-wide state, so preparing a DEM resets it first and the tests reset it again at their end.
 */
#include "dem/flow_direction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dem/channel_masks.h"
#include "dem/dem.h"
#include "dem/dem_setup.h"
#include "dem/flood.h"
#include "dem/flow_angles.h"
#include "grid/grid_access.h"
#include "grid/raster_reader.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<float>>;
namespace fs = std::filesystem;

// A 12 x 10 surface falling south-east from about 400 m with two pits and a nodata cell.
Rows surface() {
  // Indexed [row][column] from 0, while the grids use val(column, row) from 1, so z[2][10] is the
  // cell read later as val(11, 3).
  Rows z(10, std::vector<float>(12));
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 12; ++c)
      z[r][c] = 400.0f - 3.0f * static_cast<float>(c) - 2.0f * static_cast<float>(r) +
                1.5f * std::sin(static_cast<float>(c * 7 + r * 3));
  // Leaves this cell at about 371.2, below its lowest neighbour z[5][6] at about 372.7, so flow
  // has no way out until the depression is treated.
  z[4][5] -= 6.0f;
  z[7][8] -= 4.0f;
  z[2][10] = -9999.0f;
  return z;
}

std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// A DEM set up from a keyword file in `dir` (elev_t written there first), with `extra` lines.
void set_up(DEM_TYPE& dem, const testing::TempDir& dir, const std::string& extra = "") {
  // Clears settings left by an earlier DEM, including those of a test that stopped at a failed
  // assertion before its own reset.
  dem_module_state().reset();
  testing::write_tiny_flt(dir.file("elev_t"), surface(), 1000.0, 2000.0, 10.0);
  testing::write_text_file(dir.file("in.txt"), "PATH: " + dir.path() +
                                                   "/\nDEM ID: t\nAREA SLOPE THRESHOLD LOW GRADIENT: 2000\n"
                                                   "AREA SLOPE THRESHOLD HIGH GRADIENT: 200\n" +
                                                   extra);
  dem.lengthScale = 20.0;
  ConsoleCapture cap;
  InitFlowDirection(dem, dir.file("in.txt"));
  // A fatal assertion here returns from this helper alone; the calling test carries on.
  ASSERT_EQ(dem.status, 0) << cap.text();
}

TEST(FlowDirection, WithoutMasksPrintsOnlyTheFloodAndFlowLinesAndWritesNothing) {
  testing::TempDir dir;
  DEM_TYPE ref;
  set_up(ref, dir);
  Lines want{"  Filling depressions:"};
  {
    ConsoleCapture cap;
    // Takes the cut limits from the module state that set_up has just filled, so this must run
    // before the state is reset again.
    Flood(ref, dem_module_state().settings.cutLength, dem_module_state().settings.cutDepth);
    CreateGrid(ref.aspect, {.templateHeader = &ref, .nodata = -9999.0f, .initialValue = 0.0f});
    Flow(ref);
    const Lines l = cap.lines();
    want.insert(want.end(), l.begin(), l.end());
  }
  DEM_TYPE dem;
  set_up(dem, dir);
  // Listed after set_up, so the elevation and keyword files do not count as output of
  // FlowDirection.
  const std::set<std::string> before = files_in(dir.path());
  ConsoleCapture cap;
  FlowDirection(dem);
  ASSERT_EQ(dem.status, 0);
  EXPECT_EQ(cap.lines(), want);
  EXPECT_EQ(files_in(dir.path()), before);
  EXPECT_FALSE(dem.bcon.sized);
  ASSERT_TRUE(dem.aspect.sized);
  EXPECT_EQ(dem.aspect.nodata, -9999.0f);
  EXPECT_EQ(dem.aspect.val(11, 3), -9999.0f);
  for (int r = 1; r <= dem.nrows; ++r)
    for (int c = 1; c <= dem.ncols; ++c) {
      const float e = dem.elev.val(c, r);
      if (c == 11 && r == 3) {
        EXPECT_EQ(e, 0.0f);
      } else {
        EXPECT_GT(e, 0.0f) << c << "," << r;
        EXPECT_EQ(dem.aspect.val(c, r), ref.aspect.val(c, r));
        // The reference may hold negative elevations after the separate steps, so its magnitude is
        // compared. Exact equality works because both DEMs start from identical input.
        EXPECT_EQ(e, std::fabs(ref.elev.val(c, r)));
      }
    }
  dem_module_state().reset();
}

TEST(FlowDirection, FilledDemIsTheFinalElevationLessTheDepthPlusTheShift) {
  testing::TempDir dir;
  Rows mask(10, std::vector<float>(12, 0.0f));
  // Marks nine cells, columns 3 to 11 of row 6 in the grid's numbering.
  for (int c = 2; c <= 10; ++c) mask[5][c] = 1.0f;
  testing::write_tiny_flt(dir.file("mask"), mask, 1000.0, 2000.0, 10.0);
  const std::string line = "CHANNEL MASK: FILE=" + dir.file("mask") + ", DIG=1.0, RADIUS=30, MAXSLOPE=0.5\n";
  // The depths, from the stage on a DEM set up alike.
  R4GRID_TYPE chan;
  {
    DEM_TYPE d;
    set_up(d, dir, line);
    ConsoleCapture cap;
    // Runs on a DEM of its own, so whatever the stage changes cannot reach the one under test; the
    // depths in chan outlive it.
    channel_mask_stage(d, chan);
    ASSERT_EQ(d.status, 0);
  }
  DEM_TYPE dem;
  set_up(dem, dir, line);
  {
    ConsoleCapture cap;
    FlowDirection(dem, true, 0, true);
    ASSERT_EQ(dem.status, 0);
    const Lines l = cap.lines();
    EXPECT_EQ(l.front(), " Reading channel mask .flt file");
    EXPECT_NE(std::find(l.begin(), l.end(), " Created file " + dir.path() + "/Demchk3.flt"), l.end());
    EXPECT_NE(std::find(l.begin(), l.end(), " Created file " + dir.path() + "/filledDEM_t"), l.end());
  }
  R4GRID_TYPE filled;
  ReadGrid(filled, dir.file("filledDEM_t"));
  ASSERT_EQ(filled.status, 0);
  int dug = 0;
  for (int r = 1; r <= dem.nrows; ++r)
    for (int c = 1; c <= dem.ncols; ++c) {
      const float e = dem.elev.val(c, r);
      if (e == 0.0f) {
        EXPECT_EQ(filled.val(c, r), -9999.0f);  // nodata 0 in the file, read as the grid's nodata
        continue;
      }
      const float h = chan.val(c, r);
      if (h > 0.0f) ++dug;
      // The final elevation still includes the dug depth, while the file does not: with e 350, h 1
      // and a shift of 100, the file holds 449. The tolerance covers float rounding in the sums.
      EXPECT_NEAR(filled.val(c, r), e - h + dem.elevShift, 1e-3f) << c << "," << r;
    }
  // More than the nine marked cells must have a depth, which shows that digging spreads to cells
  // around the mask.
  EXPECT_GT(dug, 20);
  EXPECT_TRUE(fs::exists(dir.file("Demchk3.flt")));
  dem_module_state().reset();
}

TEST(FlowDirection, FilledDemThatCannotBeWrittenEndsWithFailureAfterTheWork) {
  testing::TempDir dir;
  DEM_TYPE dem;
  set_up(dem, dir);
  // Changed after set_up, so initialisation used the real directory and the later write meets a
  // missing one.
  dem.path = dir.path() + "/no/such/";
  ConsoleCapture cap;
  FlowDirection(dem, true);
  EXPECT_EQ(dem.status, -1);
  const Lines l = cap.lines();
  EXPECT_NE(std::find(l.begin(), l.end(), " Writeflt failed for " + dir.path() + "/no/such/filledDEM_t"),
            l.end());
  // The failed write is reported through the status, yet the flow directions are still there.
  EXPECT_TRUE(dem.aspect.sized);
  EXPECT_FALSE(dem.bcon.sized);
  dem_module_state().reset();
}

TEST(FlowDirection, DigCheckNeedsChannelMasks) {
  testing::TempDir dir;
  DEM_TYPE dem;
  set_up(dem, dir);
  ConsoleCapture cap;
  // Asks for the dig check with no mask line in the keyword file: the request is passed over
  // without an error.
  FlowDirection(dem, false, 0, true);
  EXPECT_EQ(dem.status, 0);
  EXPECT_FALSE(fs::exists(dir.file("Demchk3.flt")));
  dem_module_state().reset();
}

}  // namespace
}  // namespace kestrand
