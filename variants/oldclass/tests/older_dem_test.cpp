#include "variants/oldclass/older_dem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_units.h"
#include "platform/paths.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "variants/oldclass/tests/older_dem_test_support.h"

namespace kestrand::oldclass {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using test_support::Lines;
using test_support::report_lines;

TEST(OlderDemReadHeader, FrameKeysOnlyAndTheDemNodata) {
  TempDir dir;
  testing::write_text_file(
      dir.file("elev_t.hdr"),
      "ncols 4\nnrows 3\nxllcorner 100\nyllcorner 200\nNODATA_value -3.4e38\nbyteorder LSB\n"
      "Ncols 99\n");
  DEM_TYPE dem;
  dem.path = dir.path() + "/";
  dem.ID = "t";
  ConsoleCapture cap;
  dem.ReadHeader();
  EXPECT_EQ(dem.status, 0);
  EXPECT_EQ(dem.DEMfile, dir.path() + "/elev_t");
  EXPECT_EQ(dem.ncols, 4);  // "Ncols" is not a key
  EXPECT_EQ(dem.nrows, 3);
  EXPECT_EQ(dem.cellsize, -9999.0);  // no cellsize line: no error
  EXPECT_EQ(dem.xmax, 3.0 * -9999.0 + 100.0);
  EXPECT_EQ(dem.ymax, 2.0 * -9999.0 + 200.0);
  EXPECT_EQ(dem.nodata, -9999.0f);  // the file's nodata is not read
  EXPECT_EQ(cap.text(), "");

  // A DEM file given directly needs neither path nor ID.
  testing::write_text_file(dir.file("other.hdr"),
                           "NCOLS 2\nNROWS 5\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 2.5\n");
  DEM_TYPE named;
  named.DEMfile = dir.file("other");
  named.ReadHeader();
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.ncols, 2);
  EXPECT_EQ(named.ymax, 10.0);
}

TEST(OlderDemReadHeader, FailuresLeaveTheHeaderAsItWas) {
  TempDir dir;
  testing::write_text_file(dir.file("bad.hdr"), "ncols 4\nnrows ten\ncellsize 10\n");
  struct Case {
    std::string path, id, demFile;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {"", "", "", report_lines("ReadHeader in DEM_Module", {"Path and/or DEM ID not set"})},
      {dir.path() + "/", "", "", report_lines("ReadHeader in DEM_Module", {"Path and/or DEM ID not set"})},
      {"", "", dir.file("none"),
       report_lines("ReadHeader in DEM_Module", {dir.file("none") + ".hdr not found"})},
      {"", "", dir.file("bad"),
       report_lines("ReadHeader in DEM_Module",
                    {"FILE: " + dir.file("bad") + ".hdr", "Error reading nrows"})},
  };
  for (const Case& c : cases) {
    DEM_TYPE dem;
    dem.path = c.path;
    dem.ID = c.id;
    dem.DEMfile = c.demFile;
    dem.ncols = 7;
    ConsoleCapture cap;
    dem.ReadHeader();
    EXPECT_EQ(dem.status, -1) << c.demFile;
    EXPECT_EQ(dem.ncols, 7);
    EXPECT_FALSE(dem.sized);
    EXPECT_EQ(dem.DEMfile, c.demFile);
    EXPECT_EQ(cap.lines(), c.lines);
  }
  EXPECT_FALSE(file_units().is_open(FileUnits::kFirstUnit));
}

TEST(OlderDemNames, LengthLabelIsTwiceTheRadius) {
  const std::vector<std::pair<float, std::string>> cases = {
      {12.5f, "25"},     {10.0f, "20"},      {0.0f, "0"},      {0.25f, "1"},
      {-400.0f, "-800"}, {4999.75f, "****"}, {-600.0f, "****"}};
  for (const auto& [radius, label] : cases) {
    DEM_TYPE dem;
    dem.radius = radius;
    dem.path = "/d/";
    dem.ID = "x ";
    EXPECT_EQ(dem.lengthLabel(), label) << radius;
    EXPECT_EQ(dem.gradName(), "/d/grad_" + label + "_x");
    EXPECT_EQ(dem.planName(), "/d/plan_" + label + "_x");
  }
}

// A 5 x 4 DEM in `dir` with every layer file written from seeded values (ID "t", radius 10).
void write_layers(const TempDir& dir) {
  const auto f = test_support::frame(5, 4);
  const size_t n = 20;
  testing::write_layer_flt(dir.file("elev_t"), f, test_support::seeded_values(n, 1, 100.0f, 200.0f));
  testing::write_layer_flt(dir.file("accum_t"), f, test_support::seeded_values(n, 2, 1.0f, 500.0f));
  testing::write_layer_flt(dir.file("ang_t"), f, test_support::seeded_values(n, 3, 0.0f, 6.28f));
  testing::write_layer_flt(dir.file("bcont_t"), f, test_support::seeded_values(n, 4, 1.0f, 1.5f));
  testing::write_layer_flt(dir.file("grad_20_t"), f, test_support::seeded_values(n, 5, 0.0f, 1.0f));
  testing::write_layer_flt(dir.file("plan_20_t"), f, test_support::seeded_values(n, 6, -0.1f, 0.1f));
}

TEST(OlderDemAccessors, GridsAndFilesGiveTheSameCells) {
  TempDir dir;
  write_layers(dir);
  DEM_TYPE memory;
  DEM_TYPE disk;
  test_support::open_dem(memory, dir);
  test_support::open_dem(disk, dir);
  ConsoleCapture cap;
  memory.GetElev();
  memory.GetArea();
  memory.GetAspect();
  memory.GetBcon();
  memory.GetGrad();
  memory.GetPlan();
  ASSERT_EQ(memory.status, 0);
  cap.clear();
  using Getter = float (DEM_TYPE::*)(int, int);
  for (Getter get : {&DEM_TYPE::elevationColRow, &DEM_TYPE::AreaColRow, &DEM_TYPE::Aspect_, &DEM_TYPE::bcon_,
                     &DEM_TYPE::grad_, &DEM_TYPE::plan_}) {
    for (int r = 1; r <= 4; ++r) {
      for (int c = 1; c <= 5; ++c) {
        const float m = (memory.*get)(c, r);
        EXPECT_EQ(memory.status, 0);
        const float d = (disk.*get)(c, r);
        EXPECT_EQ(disk.status, 0);
        EXPECT_EQ(m, d) << c << "," << r;
      }
    }
  }
  // Each layer file was opened once, on a unit of its own, and stays open.
  for (int unit :
       {disk.elevUnit, disk.areaUnit, disk.aspectUnit, disk.bconUnit, disk.gradUnit, disk.planUnit}) {
    EXPECT_GE(unit, FileUnits::kFirstUnit);
    EXPECT_TRUE(file_units().is_open(unit));
  }
  EXPECT_EQ(memory.elevUnit, 0);
  EXPECT_EQ(disk.aspectFile, dir.file("ang_t.flt"));
  EXPECT_EQ(disk.bconFile, dir.file("bcont_t.flt"));
  EXPECT_EQ(disk.gradFile, dir.file("grad_20_t"));
  EXPECT_EQ(disk.planFile, "");  // only the plan setter stores its name

  // By position: the cell's own value on disk; in memory interpolated between the lower-left
  // corners of the cell and its east, north and north-east neighbours (here their mean).
  const double x = 1000.0 + 1.5 * 10.0;
  const double y = 2000.0 + 1.5 * 10.0;  // centre of column 2, row 3
  EXPECT_EQ(disk.elevationXY(x, y), disk.elevationColRow(2, 3));
  const float mean = (memory.elevationColRow(2, 3) + memory.elevationColRow(3, 3) +
                      memory.elevationColRow(2, 2) + memory.elevationColRow(3, 2)) /
                     4.0f;
  EXPECT_NEAR(memory.elevationXY(x, y), mean, 1e-3);
  EXPECT_EQ(memory.AreaXY(x, y), disk.AreaXY(x, y));
  EXPECT_EQ(disk.AreaXY(x, y), disk.AreaColRow(2, 3));
  EXPECT_EQ(cap.text(), "");
}

TEST(OlderDemAccessors, SettersWriteTheGridOrTheFileRecord) {
  TempDir dir;
  write_layers(dir);
  DEM_TYPE disk;
  test_support::open_dem(disk, dir);
  ConsoleCapture cap;
  disk.setArea(2, 3, 11.0f);
  disk.setAspect(5, 4, 1.25f);
  disk.setBcon(1, 1, 1.125f);
  disk.setGrad(3, 2, 0.5f);
  disk.setPlan(4, 1, -0.25f);
  EXPECT_EQ(disk.status, 0);
  EXPECT_EQ(disk.planFile, dir.file("plan_20_t"));
  // A DEM that loads the files now sees the records written.
  DEM_TYPE fresh;
  test_support::open_dem(fresh, dir);
  fresh.GetArea();
  fresh.GetAspect();
  fresh.GetBcon();
  fresh.GetGrad();
  fresh.GetPlan();
  EXPECT_EQ(fresh.area.val(2, 3), 11.0f);
  EXPECT_EQ(fresh.aspect.val(5, 4), 1.25f);
  EXPECT_EQ(fresh.bcon.val(1, 1), 1.125f);
  EXPECT_EQ(fresh.grad.val(3, 2), 0.5f);
  EXPECT_EQ(fresh.plan.val(4, 1), -0.25f);
  // In memory the setters write the grids, and no file.
  fresh.setGrad(1, 1, 7.0f);
  EXPECT_EQ(fresh.grad_(1, 1), 7.0f);
  EXPECT_EQ(fresh.gradUnit, 0);
  EXPECT_EQ(cap.text(), "");
}

TEST(OlderDemAccessors, TheFileStaysOpenUntilTheReopenFlag) {
  TempDir dir;
  write_layers(dir);
  DEM_TYPE dem;
  test_support::open_dem(dem, dir);
  ConsoleCapture cap;
  const float first = dem.grad_(2, 2);
  ASSERT_EQ(dem.status, 0);
  const int unit = dem.gradUnit;
  // The file is gone, but its open unit still reads it: the second call did not open it again.
  ASSERT_TRUE(remove_file(dir.file("grad_20_t.flt")));
  EXPECT_EQ(dem.grad_(2, 2), first);
  EXPECT_EQ(dem.gradUnit, unit);
  EXPECT_EQ(cap.text(), "");
  // With the reopen flag the file is opened afresh: a missing one is made empty and reading fails.
  dem.gradReopen = true;
  EXPECT_EQ(dem.grad_(2, 2), -9999.0f);
  EXPECT_EQ(dem.status, -1);
  EXPECT_FALSE(dem.gradReopen);
  EXPECT_TRUE(file_exists(dir.file("grad_20_t.flt")));
  EXPECT_EQ(cap.lines(), report_lines("grad_ in DEM_Module",
                                      {"Error in reading file", "FILE: " + dir.file("grad_20_t.flt")}));
  // Destroying the layer closes its file.
  const int open = dem.gradUnit;
  dem.DestroyLayer("grad");
  EXPECT_EQ(dem.gradUnit, 0);
  EXPECT_FALSE(file_units().is_open(open));
}

TEST(OlderDemAccessors, FailuresReportAndReturnTheirValues) {
  TempDir dir;
  write_layers(dir);
  ASSERT_TRUE(remove_file(dir.file("bcont_t.flt")));
  DEM_TYPE dem;
  test_support::open_dem(dem, dir);
  ConsoleCapture cap;

  // Range-checked members: silent, and no file is opened.
  EXPECT_EQ(dem.Aspect_(0, 1), -9999.0f);
  EXPECT_EQ(dem.bcon_(1, 5), -9999.0f);
  EXPECT_EQ(dem.AreaColRow(6, 1), -9999.0f);
  EXPECT_EQ(dem.status, -1);
  EXPECT_EQ(dem.aspectUnit + dem.bconUnit + dem.areaUnit, 0);
  EXPECT_EQ(cap.text(), "");

  // A point west of the DEM.
  EXPECT_EQ(dem.AreaXY(990.0, 2010.0), -1.0f);
  EXPECT_EQ(dem.status, -1);
  EXPECT_EQ(cap.lines(), report_lines("AreaXY in DEM_Module", {"Location unknown"}));
  cap.clear();
  // The far east edge gives column ncols + 1: no record of its own.
  EXPECT_EQ(dem.AreaXY(1050.0, 2010.0), -1.0f);
  EXPECT_EQ(cap.lines(), report_lines("AreaXY in DEM_Module",
                                      {"Error in reading file", "FILE: " + dir.file("accum_t.flt")}));
  cap.clear();

  // No bcon file: the setter cannot open it (and makes none), the getter neither.
  dem.setBcon(1, 1, 1.0f);
  EXPECT_EQ(dem.status, -1);
  EXPECT_FALSE(file_exists(dir.file("bcont_t.flt")));
  dem.bcon_(1, 1);
  EXPECT_EQ(cap.lines(), [&] {
    Lines l = report_lines("setBcon in DEM_Module",
                           {"File could not be opened for write-access", "FILE: " + dir.file("bcont_t.flt")});
    const Lines g = report_lines("bcon_ in DEM_Module", {"File could not be opened for read-access",
                                                         "FILE: " + dir.file("bcont_t.flt")});
    l.insert(l.end(), g.begin(), g.end());
    return l;
  }());
  EXPECT_EQ(dem.bconUnit, 0);
  cap.clear();

  // An elevation outside the grid on disk is a failed read, not another row's cell.
  EXPECT_EQ(dem.elevationColRow(6, 1), -9999.0f);
  EXPECT_EQ(dem.status, -1);
  EXPECT_EQ(cap.lines(), report_lines("elevationColRow in DEM_Module",
                                      {"Error in reading file", "FILE: " + dir.file("elev_t.flt")}));
  cap.clear();
  dem.setGrad(0, 1, 1.0f);
  EXPECT_EQ(cap.lines(), report_lines("setGrad in DEM_Module",
                                      {"Error in writing to file", "FILE: " + dir.file("grad_20_t.flt")}));
  cap.clear();

  // Names that are not set.
  DEM_TYPE bare;
  bare.ncols = 5;
  bare.nrows = 4;
  bare.sized = true;
  bare.Aspect_(1, 1);
  bare.elevationColRow(1, 1);
  Lines expected = report_lines("Aspect_ in DEM_Module", {"DEM path and ID not set"});
  const Lines e2 = report_lines("elevationColRow in DEM_Module", {"DEMfile not set"});
  expected.insert(expected.end(), e2.begin(), e2.end());
  EXPECT_EQ(cap.lines(), expected);
  cap.clear();

  // A present grid answers without any file, even without path or ID.
  CreateGridOptions o;
  o.templateHeader = &bare;
  o.initialValue = 0.75f;
  CreateGrid(bare.grad, o);
  EXPECT_EQ(bare.grad_(2, 2), 0.75f);
  EXPECT_EQ(bare.status, 0);
  EXPECT_EQ(bare.grad_(9, 9), -9999.0f);  // the grid's nodata outside it, status 0
  EXPECT_EQ(bare.status, 0);
  EXPECT_EQ(cap.text(), "");
}

TEST(OlderDemLayers, LoadersAndDestroyLayer) {
  TempDir dir;
  write_layers(dir);
  DEM_TYPE dem;
  test_support::open_dem(dem, dir, 0.0f);
  ConsoleCapture cap;
  // Without a radius the gradient is read at the cell size (L = 20 for 10 m cells).
  dem.GetGrad();
  EXPECT_EQ(dem.status, 0);
  EXPECT_EQ(dem.radius, 10.0f);
  EXPECT_EQ(cap.lines(), (Lines{"   Length scale for calculating gradient not set",
                                "     Using default of DEM%cellsize"}));
  cap.clear();
  dem.radius = 3.0f;
  dem.GetPlan();
  EXPECT_EQ(dem.status, -1);
  EXPECT_EQ(cap.lines().back(), " ReadGridFile failed for " + dir.file("plan_6_t"));
  cap.clear();
  dem.DestroyLayer("grad");
  EXPECT_FALSE(dem.grad.sized);
  dem.DestroyLayer("slope");
  EXPECT_EQ(cap.lines(), (Lines{" Unknown DEM grid type: slope"}));
  EXPECT_NEAR(dem.CellAreaKm2(), 1.0e-4, 1e-18);
}

}  // namespace
}  // namespace kestrand::oldclass
