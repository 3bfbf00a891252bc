#include "grid/raster_resample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "grid/raster_header.h"
#include "grid/raster_reader.h"
#include "platform/cell_budget.h"
#include "tests/support/access_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/raster_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::OwnedGrid;
using testing::TempDir;

// A 4 x 4 raster at (0, 0) with cells of 10: cell (c, r) holds c + 10 r (row 1 northern).
const std::vector<std::vector<float>> kRaster = {
    {11, 12, 13, 14}, {21, 22, 23, 24}, {31, 32, 33, 34}, {41, 42, 43, 44}};

class ReadOntoFrame : public ::testing::Test {
 protected:
  void SetUp() override { testing::write_tiny_flt(dir_.file("r"), kRaster, 0.0, 0.0, 10.0); }
  static GRID_HEADER frame(int ncols, int nrows, double xmin, double ymin, double cs = 10.0,
                           float nodata = -9999.0f) {
    GRID_HEADER h;
    h.SetHeader(ncols, nrows, xmin, ymin, cs);
    h.nodata = nodata;
    return h;
  }
  TempDir dir_;
};

TEST_F(ReadOntoFrame, WithoutReferenceGridItIsAPlainRead) {
  testing::ScratchDir scratch;
  OwnedGrid<float> plain, r4disk, r4mem;
  OwnedGrid<std::int32_t> i4;
  ReadGrid(plain.g, dir_.file("r"));
  ReadR4GridFile(r4disk.g, dir_.file("r"), nullptr, std::nullopt, true);
  ReadR4GridFile(r4mem.g, dir_.file("r"));
  ReadI4GridFile(i4.g, dir_.file("r"), nullptr, std::nullopt, true);
  ASSERT_EQ(r4disk.g.status, 0);
  ASSERT_EQ(r4mem.g.status, 0);
  ASSERT_EQ(i4.g.status, 0);
  EXPECT_TRUE(r4disk.g.onDisk);
  EXPECT_FALSE(r4mem.g.onDisk);
  EXPECT_FALSE(i4.g.onDisk);
  EXPECT_EQ(testing::all_cells(r4disk.g), plain.g.cells);
  EXPECT_EQ(r4mem.g.cells, plain.g.cells);
  EXPECT_EQ(i4.g.cells, (std::vector<std::int32_t>(plain.g.cells.begin(), plain.g.cells.end())));
  EXPECT_EQ(r4mem.g.xmin, plain.g.xmin);
  EXPECT_EQ(r4mem.g.ymax, plain.g.ymax);
}

TEST_F(ReadOntoFrame, OwnFrameGivesTheRasterUnchanged) {
  GRID_HEADER ref = frame(4, 4, 0.0, 0.0);
  OwnedGrid<float> r4;
  OwnedGrid<std::int32_t> i4;
  ReadR4GridFile(r4.g, dir_.file("r"), &ref);
  ReadI4GridFile(i4.g, dir_.file("r"), &ref);
  ASSERT_EQ(r4.g.status, 0);
  ASSERT_EQ(i4.g.status, 0);
  EXPECT_EQ(r4.g.cells, testing::flat(kRaster));
  EXPECT_EQ(i4.g.cells,
            (std::vector<std::int32_t>{11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34, 41, 42, 43, 44}));
}

// A reference frame whose nodata lies above the data (a DEM's 32767) or far below it: the grids
// made on it take a new grid's nodata, which their missing cells hold, so a missing cell never
// passes a "greater than nodata" test.
TEST_F(ReadOntoFrame, NewGridsTakeTheNewGridNodataWhateverTheFrameDeclares) {
  testing::write_tiny_flt(dir_.file("m"), {{1, 2}, {32767, 4}}, 0.0, 0.0, 10.0, 32767.0);
  for (const float nodata : {32767.0f, 3.4028235e38f, -3.4028235e38f}) {
    SCOPED_TRACE(nodata);
    GRID_HEADER ref = frame(2, 2, 0.0, 0.0, 10.0, nodata);
    OwnedGrid<float> r4;
    OwnedGrid<std::int32_t> i4;
    ReadR4GridFile(r4.g, dir_.file("m"), &ref);
    ReadI4GridFile(i4.g, dir_.file("m"), &ref);
    ASSERT_EQ(r4.g.status, 0);
    ASSERT_EQ(i4.g.status, 0);
    EXPECT_EQ(r4.g.nodata, -9999.0f);
    EXPECT_EQ(i4.g.nodata, -9999.0f);
    EXPECT_EQ(r4.g.cells, (std::vector<float>{1, 2, -9999, 4}));
    EXPECT_EQ(i4.g.cells, (std::vector<std::int32_t>{1, 2, -9999, 4}));
  }
}

TEST_F(ReadOntoFrame, HalfCellShiftGivesBilinearMeansOrTheContainingCell) {
  // Output corners lie at the centres of the raster cells; the reference grid's nodata is -1, and
  // the output declares the -9999 its missing cells hold.
  GRID_HEADER ref = frame(4, 4, 5.0, 5.0, 10.0, -1.0f);
  for (bool disk : {false, true}) {
    testing::ScratchDir scratch;
    OwnedGrid<float> r4;
    ReadR4GridFile(r4.g, dir_.file("r"), &ref, std::nullopt, disk);
    ASSERT_EQ(r4.g.status, 0);
    EXPECT_EQ(r4.g.onDisk, disk);
    EXPECT_EQ(r4.g.nodata, -9999.0f);
    EXPECT_EQ(r4.g.xmin, 5.0);
    // Corners beyond the raster's last column or top row: -9999; its outer ring: the cell's own
    // value; inside: the mean of the four cells around the corner.
    EXPECT_EQ(testing::all_cells(r4.g), (std::vector<float>{-9999, -9999, -9999, -9999,  //
                                                            21, 17.5f, 18.5f, -9999,     //
                                                            31, 27.5f, 28.5f, -9999,     //
                                                            41, 42, 43, -9999}))
        << (disk ? "scratch file" : "memory");
  }
  OwnedGrid<std::int32_t> i4;
  ReadI4GridFile(i4.g, dir_.file("r"), &ref);
  ASSERT_EQ(i4.g.status, 0);
  EXPECT_EQ(i4.g.cells, (std::vector<std::int32_t>{-9999, -9999, -9999, -9999,  //
                                                   21, 22, 23, -9999,           //
                                                   31, 32, 33, -9999,           //
                                                   41, 42, 43, -9999}));
}

TEST_F(ReadOntoFrame, ReferenceInMetresScalesARasterInFeet) {
  GRID_HEADER ref = frame(2, 2, 3.048, 3.048, 3.048);
  ref.convertedToMeters = true;
  OwnedGrid<float> r4;
  ReadR4GridFile(r4.g, dir_.file("r"), &ref);
  ASSERT_EQ(r4.g.status, 0);
  EXPECT_TRUE(r4.g.convertedToMeters);
  // The corners are those of raster cells (2, 2), (3, 2), (2, 3) and (3, 3) once it is in metres.
  EXPECT_EQ(r4.g.cells, (std::vector<float>{22, 23, 32, 33}));
}

TEST_F(ReadOntoFrame, TemporaryGridInAScratchFileIsSampledInCellAccess) {
  testing::ScratchDir scratch;
  GRID_HEADER ref = frame(3, 3, 5.0, 5.0);
  OwnedGrid<float> r4;
  {
    // The 16-cell raster goes to a scratch file, the 9-cell output stays in memory.
    CellBudgetScope budget(10);
    ConsoleCapture cap;
    ReadR4GridFile(r4.g, dir_.file("r"), &ref);
    EXPECT_EQ(cap.lines(),
              (std::vector<std::string>{" Unable to allocate memory for grid; using scratch space"}));
  }
  ASSERT_EQ(r4.g.status, 0);
  EXPECT_FALSE(r4.g.onDisk);
  EXPECT_EQ(r4.g.cells, (std::vector<float>{21, 17.5f, 18.5f, 31, 27.5f, 28.5f, 41, 42, 43}));
}

// A raster whose header gives a cell size far below the frame's (0.1 written for 10) does not lie
// on the frame's ground: both reads refuse it, naming the file and both cell sizes, and make no
// grid; a raster of the frame's ground at another cell size is sampled.
TEST_F(ReadOntoFrame, RasterOfAnotherGroundIsRefused) {
  testing::write_tiny_flt(dir_.file("tiny"), kRaster, 0.0, 0.0, 0.1);
  const GRID_HEADER ref = frame(40, 40, 0.0, 0.0);
  GRID_HEADER tiny;
  tiny.SetHeader(4, 4, 0.0, 0.0, 0.1);
  const OtherFrameFault fault = other_ground_fault(tiny, ref);
  ASSERT_FALSE(fault.empty());
  EXPECT_EQ(fault.cellSizes.rfind("Cell size 0.1", 0), 0u) << fault.cellSizes;
  OwnedGrid<float> r4;
  OwnedGrid<std::int32_t> i4;
  {
    ConsoleCapture cap;
    ReadR4GridFile(r4.g, dir_.file("tiny"), &ref);
    ReadI4GridFile(i4.g, dir_.file("tiny"), &ref);
    EXPECT_EQ(cap.lines(),
              testing::concat(
                  {testing::report_lines("ReadR4GridFile in Grid_Module",
                                         {"FILE: " + dir_.file("tiny.flt"), fault.cellSizes, fault.counts}),
                   testing::report_lines("ReadI4GridFile in Grid_Module", {"FILE: " + dir_.file("tiny.flt"),
                                                                           fault.cellSizes, fault.counts})}));
  }
  EXPECT_EQ(r4.g.status, -1);
  EXPECT_FALSE(r4.g.sized);
  EXPECT_EQ(i4.g.status, -1);
  EXPECT_FALSE(i4.g.sized);
  // The 4 x 4 raster of cells of 10 onto a frame of cells of 1 over its extent: the same ground.
  const GRID_HEADER fine = frame(40, 40, 0.0, 0.0, 1.0);
  EXPECT_TRUE(other_ground_fault(tiny, frame(4, 4, 0.0, 0.0, 0.1)).empty());
  OwnedGrid<float> sampled;
  ReadR4GridFile(sampled.g, dir_.file("r"), &fine);
  EXPECT_EQ(sampled.g.status, 0);
}

TEST_F(ReadOntoFrame, FailuresAreReportedAndLeaveTheGrid) {
  GRID_HEADER ref = frame(2, 2, 0.0, 0.0);
  OwnedGrid<float> existing;
  testing::grid_of(existing.g, std::vector<std::vector<float>>{{7}});
  OwnedGrid<std::int32_t> none1, none2;
  ConsoleCapture cap;
  ReadR4GridFile(existing.g, dir_.file("r"), &ref);
  ReadI4GridFile(none1.g, dir_.file("missing"), &ref);
  ReadI4GridFile(none2.g, dir_.file("missing"));
  EXPECT_EQ(existing.g.status, -1);
  EXPECT_EQ(existing.g.cells, (std::vector<float>{7}));
  EXPECT_EQ(none1.g.status, -1);
  EXPECT_FALSE(none1.g.sized);
  EXPECT_EQ(none2.g.status, -1);
  const std::string missing = "Cannot find raster file " + dir_.file("missing");
  EXPECT_EQ(cap.lines(),
            testing::concat(
                {testing::report_lines("ReadR4GridFile in Grid_Module", {"Grid already exists"}),
                 testing::report_lines("ReadGrid in Grid_Module", {missing}),
                 testing::report_lines("ReadI4GridFile in Grid_Module", {"ReadGrid failed for tempGrid"}),
                 testing::report_lines("ReadGrid in Grid_Module", {missing}),
                 testing::report_lines("ReadI4GridFile in Grid_Module", {"ReadGrid failed for outGrid"})}));
}

}  // namespace
}  // namespace kestrand
