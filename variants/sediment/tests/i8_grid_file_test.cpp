/*
 * Reads a small 8-byte integer raster from disk and checks where its cells land, first on frames
 * given as templates and then on the file's own frame. The fixture writes 4 x 3 cells holding 10 *
 * row + column, so a misplaced cell tells where it came from. Reads go into fresh grids except
 * where a second read into a filled one must be refused, and the captured console text holds the
 * expected error reports.
 */
#include "variants/sediment/i8_grid_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "grid/grid_access.h"
#include "tests/support/access_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "variants/sediment/header_setup.h"
#include "variants/sediment/tests/raster_files.h"

namespace kestrand::sediment {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using Lines = std::vector<std::string>;

class SedimentReadI8GridFile : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = dir_.file("g");
    test::write_header(base_, 4, 3, 100, 200, 10);
    test::write_data<std::int64_t>(base_, ".int", test::numbered(4, 3));
  }
  // The cell size stays at 10, that of the raster written in SetUp, so frames differ only in
  // extent, origin and nodata.
  static GRID_HEADER frame(int ncols, int nrows, double xll, double yll, float nodata = -9999.0f) {
    GRID_HEADER h;
    SetHeader(h, ncols, nrows, xll, yll, 10);
    h.nodata = nodata;
    return h;
  }
  std::int64_t cell(const I8GRID_TYPE& g, int c, int r) { return ExtractI8ValueColRow(g, c, r); }

  testing::ScratchDir scratch_;
  TempDir dir_;
  std::string base_;
};

TEST_F(SedimentReadI8GridFile, OwnFrameShiftedFrameAndAWiderFrame) {
  ConsoleCapture cap;
  const GRID_HEADER own = frame(4, 3, 100, 200);
  testing::OwnedGrid<std::int64_t> a;
  ReadI8GridFile(a.g, base_, &own);
  ASSERT_EQ(a.g.status, 0) << cap.text();
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(cell(a.g, c, r), 10 * r + c);

  // Half a cell east: each cell's corner lies in the file cell of its own column; the east column's
  // corner is beyond the file's last corner.
  const GRID_HEADER shifted = frame(4, 3, 105, 200);
  testing::OwnedGrid<std::int64_t> b;
  ReadI8GridFile(b.g, base_, &shifted);
  ASSERT_EQ(b.g.status, 0);
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(cell(b.g, c, r), 10 * r + c);
    // Column 4 has its corner at x = 135, past the file's last corner at 130; column 3, at 125,
    // still falls in file column 3.
    EXPECT_EQ(cell(b.g, 4, r), -9999);
  }

  // A frame reaching past the file on every side holds -9999 there, whatever its own nodata; on disk.
  const GRID_HEADER wide = frame(6, 5, 90, 190, -1.0f);
  testing::OwnedGrid<std::int64_t> w;
  ReadI8GridFile(w.g, base_, &wide, true);
  ASSERT_EQ(w.g.status, 0) << cap.text();
  EXPECT_TRUE(w.g.onDisk);
  EXPECT_TRUE(w.g.cellAccess);
  EXPECT_EQ(cell(w.g, 1, 1), -9999);
  EXPECT_EQ(cell(w.g, 6, 5), -9999);
  // The wide frame starts one cell west and one south of the file and has two more columns and
  // rows, so file cell (1, 1) becomes (2, 2) and (4, 3) becomes (5, 4).
  EXPECT_EQ(cell(w.g, 2, 2), 11);
  EXPECT_EQ(cell(w.g, 5, 4), 34);
  EXPECT_EQ(cap.text(), "");
}

TEST_F(SedimentReadI8GridFile, WithoutTemplateAndFailures) {
  ConsoleCapture cap;
  testing::OwnedGrid<std::int64_t> g;
  ReadI8GridFile(g.g, base_);
  ASSERT_EQ(g.g.status, 0);
  EXPECT_EQ(g.g.ncols, 4);
  EXPECT_EQ(cell(g.g, 4, 3), 34);
  // The grid still holds the first read, so this one must be refused rather than replace it.
  ReadI8GridFile(g.g, base_);
  EXPECT_EQ(g.g.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: ReadI8GridFile in Grid_Module", " Grid already exists"}));

  const GRID_HEADER own = frame(4, 3, 100, 200);
  testing::OwnedGrid<std::int64_t> missing;
  cap.clear();
  ReadI8GridFile(missing.g, dir_.file("none"), &own);
  EXPECT_EQ(missing.g.status, -1);
  const Lines lines = cap.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 1], " ReadGrid failed for tempGrid");
  // A failed read must not leave the target grid sized.
  EXPECT_FALSE(missing.g.sized);
}

}  // namespace
}  // namespace kestrand::sediment
