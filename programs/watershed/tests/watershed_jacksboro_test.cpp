// The watershed program on the Jacksboro sample DEM after the conditioning chain (set-up, flow
// directions, accumulation): a nested pair of pour points by coordinates, checked cell by cell
// against basins traced in the test from the flow angles.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "dem/dem.h"
#include "dem/dem_setup.h"
#include "dem/flow_accumulation.h"
#include "dem/flow_direction.h"
#include "grid/raster_reader.h"
#include "grid/raster_writer.h"
#include "watershed_fixture.h"

namespace kestrand::watershed::testing {
namespace {

namespace fs = std::filesystem;

TEST(WatershedJacksboro, NestedBasinsMatchTracedFlowPaths) {
  TempDir dir;
  for (const char* ext : {".flt", ".hdr"})
    fs::copy_file(std::string(KESTRAND_EXAMPLES) + "/jacksboro/elev_jb" + ext,
                  dir.file(std::string("elev_jb") + ext));
  kestrand::testing::write_text_file(dir.file("jb.txt"), "PATH: " + dir.path() +
                                                             "/\nDEM ID: jb\n"
                                                             "AREA SLOPE THRESHOLD LOW GRADIENT: 2000\n"
                                                             "AREA SLOPE THRESHOLD HIGH GRADIENT: 1000\n");
  std::vector<int> codes;
  int nc = 0, nr = 0;
  {
    ConsoleCapture quiet;
    dem_module_state().reset();
    DEM_TYPE dem;
    dem.lengthScale = 180.0;
    InitFlowDirection(dem, dir.file("jb.txt"));
    ASSERT_EQ(dem.status, 0) << quiet.text();
    FlowDirection(dem);
    ASSERT_EQ(dem.status, 0) << quiet.text();
    AccumulateFlow(dem);
    ASSERT_EQ(dem.status, 0) << quiet.text();
    WritefltR4(dem.aspect, dir.file("ang_jb"));
    ASSERT_EQ(dem.aspect.status, 0);
    nc = dem.ncols;
    nr = dem.nrows;
    for (float a : dem.aspect.cells) codes.push_back(valley::code_from_angle(a));
    dem_module_state().reset();
  }
  R4GRID_TYPE accum;
  ReadGrid(accum, dir.file("accum_jb"));
  ASSERT_EQ(accum.status, 0);
  ASSERT_EQ(accum.cells.size(), codes.size());

  // The outlet: the cell of the largest area; the upper point: the first cell of its basin whose
  // area lies between a fifth and a half of the outlet's.
  const size_t outlet =
      static_cast<size_t>(std::max_element(accum.cells.begin(), accum.cells.end()) - accum.cells.begin());
  const float most = accum.cells[outlet];
  const int oc = static_cast<int>(outlet % nc) + 1, orow = static_cast<int>(outlet / nc) + 1;
  const std::vector<bool> lower = draining_to(codes, nc, nr, oc, orow);
  size_t upper = 0;
  for (size_t k = 0; k < codes.size() && upper == 0; ++k)
    if (lower[k] && accum.cells[k] > 0.2f * most && accum.cells[k] < 0.5f * most) upper = k;
  ASSERT_GT(upper, 0u);
  const int uc = static_cast<int>(upper % nc) + 1, ur = static_cast<int>(upper / nc) + 1;
  const std::vector<bool> inner = draining_to(codes, nc, nr, uc, ur);

  // Cell centres as map coordinates; the reach shapefile is only checked for presence here.
  auto centre = [&](int c, int r) {
    return std::to_string(accum.xmin + 90.0 * (c - 1) + 45.0) + ", " +
           std::to_string(accum.ymin + 90.0 * (nr - r) + 45.0);
  };
  for (const char* ext : {".shp", ".shx", ".dbf"})
    kestrand::testing::write_text_file(dir.file(std::string("reach_jb") + ext), "");
  kestrand::testing::write_text_file(
      dir.file("ws.txt"),
      "PATH: " + dir.path() + "\nDEM ID: jb\nINPUT REACH SHAPEFILE: " + dir.file("reach_jb") +
          "\nDELINEATE WATERSHED: BY XY, OUTPUT FLT FILE = " + dir.file("basins_jb") +
          "\nPOUR POINT LIST:\n" + centre(uc, ur) + ", 20\n" + centre(oc, orow) + ", 10\nEND LIST:\n");
  ConsoleCapture cap;
  ASSERT_EQ(run_main([&] { return run({dir.file("ws.txt")}, console()); }), 0) << cap.text();
  const std::vector<std::string> lines = cap.lines();
  const auto first = std::find(lines.begin(), lines.end(), " Delineating basin 10");
  ASSERT_NE(first, lines.end()) << cap.text();
  EXPECT_EQ(*(first + 1), " Delineating basin 20");

  R4GRID_TYPE basins;
  ReadGrid(basins, dir.file("basins_jb"));
  ASSERT_EQ(basins.status, 0);
  EXPECT_EQ(basins.ncols, nc);
  EXPECT_EQ(basins.nrows, nr);
  EXPECT_EQ(basins.xmin, accum.xmin);
  EXPECT_EQ(basins.ymin, accum.ymin);
  size_t mismatches = 0, twenties = 0, tens = 0;
  for (size_t k = 0; k < codes.size(); ++k) {
    const float want = inner[k] ? 20.0f : lower[k] ? 10.0f : -9999.0f;
    if (basins.cells[k] != want) ++mismatches;
    twenties += want == 20.0f;
    tens += want == 10.0f;
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GT(twenties, 100u);
  EXPECT_GT(tens, 100u);
}

}  // namespace
}  // namespace kestrand::watershed::testing
