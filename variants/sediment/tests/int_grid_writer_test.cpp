/*
 * Writes integer grids as a raw .int file with a text .hdr beside it and compares both with the
 * expected bytes and text. The same six cells go through 1-, 2- and 8-byte grids, and the 2-byte
 * case runs from memory and from a disk-backed grid, which must give identical files. The raster
 * is then read back through ReadGrid and, where the tools are installed, through GDAL. Refused
 * grid types and a path that cannot be opened are checked by their console reports.
 */
#include "variants/sediment/int_grid_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/support/access_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"
#include "variants/sediment/grid_reader.h"

namespace kestrand::sediment {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using Lines = std::vector<std::string>;

// The ASSERT macros need a void function, and a failure returns from this helper only, not from
// the test that called it.
template <typename T>
void fill_one_to_six(GridT<T>& g, bool onDisk = false) {
  CreateGridOptions o;
  o.ncols = 3;
  o.nrows = 2;
  o.xmin = 250.0;
  o.ymin = 100.0;
  o.cellsize = 10.0;
  o.onDisk = onDisk;
  CreateGrid(g, o);
  ASSERT_EQ(g.status, 0);
  // The one negative cell shows that the sign survives: as two bytes, low byte first, -6 is FA FF.
  const T values[] = {1, 2, 3, 4, 5, -6};
  if (!onDisk) {
    g.cells.assign(values, values + 6);
  } else {
    // A disk-backed grid takes its cells as whole rows counted from 1; values + 3 is the start of
    // the second row of three.
    ASSERT_TRUE(g.writeRowRecord(1, values));
    ASSERT_TRUE(g.writeRowRecord(2, values + 3));
  }
}

TEST(SedimentWriteGridInt, TwoByteCellsAndTheirHeader) {
  testing::ScratchDir scratch;
  TempDir dir;
  const std::string header =
      "NCOLS        3\n"
      "NROWS        2\n"
      "XLLCORNER       250.00000\n"
      "YLLCORNER       100.00000\n"
      "CELLSIZE        10.00000\n"
      "NODATA_VALUE        -9999\n"
      "BYTEORDER     LSBFIRST\n"
      "FILETYPE  INT\n"
      "NBITS 16\n"
      "PIXELTYPE SIGNEDINT\n"
      "\n\n";
  for (bool disk : {false, true}) {
    testing::OwnedGrid<std::int16_t> g;
    fill_one_to_six(g.g, disk);
    ErrorList errors;
    ConsoleCapture cap;
    // The trailing blank must not reach the file names: the files are looked up as i2.int and
    // i2.hdr.
    WriteGridInt(g.g, dir.file("i2") + " ", errors);
    EXPECT_EQ(cap.text(), "");
    EXPECT_FALSE(ErrorsPresent(errors));
    EXPECT_EQ(testing::read_binary_file(dir.file("i2.int")),
              (std::vector<unsigned char>{1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 0xFA, 0xFF}));
    EXPECT_EQ(testing::read_text_file(dir.file("i2.hdr")), header);
  }
  // The raster reads back exactly.
  PaddedGrid<std::int16_t> back;
  // This reads the files of the loop's last pass, those written from the disk-backed grid.
  ReadGrid(back, dir.file("i2"));
  ASSERT_EQ(back.status, 0);
  EXPECT_EQ(back.cells, (std::vector<std::int16_t>{1, 2, 3, 4, 5, -6}));
  EXPECT_EQ(back.xmin, 250.0);

  // GTEST_SKIP leaves the test at once, so the checks that need no GDAL have to come before it.
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  const auto grid = testing::gdal_aaigrid(dir.file("i2.int"));
  ASSERT_EQ(grid.status, 0) << grid.output;
  EXPECT_NE(grid.output.find("4 5 -6"), std::string::npos) << grid.output;
}

TEST(SedimentWriteGridInt, WidthsNodataAndRefusals) {
  TempDir dir;
  testing::OwnedGrid<std::int64_t> i8;
  fill_one_to_six(i8.g);
  ErrorList errors;
  ConsoleCapture cap;
  // The nodata value is cut towards zero, not rounded: -1.5 gives -1 here and 2.9 gives 2 below.
  WriteGridInt(i8.g, dir.file("i8"), errors, -1.5f);
  const auto bytes = testing::read_binary_file(dir.file("i8.int"));
  ASSERT_EQ(bytes.size(), 48u);
  // Six cells of 8 bytes make 48, so the sixth cell starts at byte 40.
  EXPECT_EQ(get_le<std::int64_t>(bytes.data() + 40), -6);
  EXPECT_NE(testing::read_text_file(dir.file("i8.hdr")).find("NODATA_VALUE           -1\n"),
            std::string::npos);
  WriteGridInt(i8.g, dir.file("i8b"), errors, 2.9f);
  EXPECT_NE(testing::read_text_file(dir.file("i8b.hdr")).find("NODATA_VALUE            2\n"),
            std::string::npos);
  EXPECT_EQ(cap.text(), "");

  // A 1-byte grid with nodata -9999 writes 0 after its getter's report.
  testing::OwnedGrid<std::int8_t> i1;
  fill_one_to_six(i1.g);
  cap.clear();  // CreateGrid's own use of the getter
  WriteGridInt(i1.g, dir.file("i1"), errors);
  EXPECT_EQ(testing::read_binary_file(dir.file("i1.int")).size(), 6u);
  EXPECT_NE(testing::read_text_file(dir.file("i1.hdr")).find("NODATA_VALUE            0\n"),
            std::string::npos);
  // -9999 does not fit the 1-byte range of -128 to 127, so it is reported, yet the file is still
  // written.
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: nodataI1 in Grid_module", " nodata value exceeds 1-byte integer range"}));

  cap.clear();
  R4GRID_TYPE r4;
  R8GRID_TYPE r8;
  WriteGridInt(r4, dir.file("r4"), errors);
  WriteGridInt(r8, dir.file("r8"), errors);
  // The 4-byte and 8-byte real grids are refused with different messages, and no raster file may
  // appear for either.
  EXPECT_EQ(cap.lines(),
            (Lines{"", " WriteGridInt requires integer grid type", "", " Grid type not defined"}));
  EXPECT_FALSE(file_exists(dir.file("r4.int")));
  EXPECT_FALSE(file_exists(dir.file("r4.hdr")));
  EXPECT_FALSE(file_exists(dir.file("r8.int")));

  cap.clear();
  // The folder "missing" does not exist, so opening the .int file fails.
  WriteGridInt(i8.g, dir.file("missing/i8"), errors);
  const Lines lines = cap.lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], " File could not be opened for write-access");
  EXPECT_EQ(lines[2], " FILE: " + dir.file("missing/i8") + ".int");
  // An error-list line, cut at 80 characters.
  EXPECT_EQ(
      lines[4],
      " " +
          ("Error code: 2 (No such file or directory) for " + dir.file("missing/i8") + ".int").substr(0, 80));
}

}  // namespace
}  // namespace kestrand::sediment
