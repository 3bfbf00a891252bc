/*
 * Writes small grids to raster pairs, a .flt or .int data file beside its .hdr, and checks what
 * lands on disk. In a typical test a grid is filled from literal rows, given to a writer with a
 * base name that has no extension, and its status is read before the files are compared byte for
 * byte, parsed as text, or opened with GDAL or this library's own readers. Checks that need GDAL
 * are skipped where it is not installed. Failure tests capture the console and compare the report
 * lines, then check that no half of a pair remains. The last group also reads the list of failed
 * outputs, which outlives a single write and so is reset around each use.
 */
#include "grid/raster_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "grid/raster_header.h"
#include "grid/raster_reader.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "tests/support/access_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/raster_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::OwnedGrid;
using testing::TempDir;

// Rows run from north to south, so 1 is the north-west cell and 6 the south-east one. As real32
// cells they fill 2 x 3 x 4 = 24 bytes, the size that several tests expect.
const std::vector<std::vector<float>> kOneToSix = {{1, 2, 3}, {4, 5, 6}};

TEST(WritefltR4, ThreeByTwoGridGivesTheExpectedBytesAndHeader) {
  TempDir dir;
  OwnedGrid<float> g;
  testing::grid_of(g.g, kOneToSix, 100.0, 200.0, 10.0);
  WritefltR4(g.g, dir.file("r4"));
  EXPECT_EQ(g.g.status, 0);
  const std::vector<unsigned char> bytes = testing::read_binary_file(dir.file("r4.flt"));
  // The size has to be asserted, not just expected, because the iterator arithmetic below is valid
  // only if at least four bytes were read.
  ASSERT_EQ(bytes.size(), 24u);
  // 1.0f is 0x3F800000, so its least significant byte comes first in the file. This also shows
  // that the data starts at byte 0 with the north-west cell.
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4),
            (std::vector<unsigned char>{0, 0, 0x80, 0x3F}));
  // 6.0f is 0x40C00000, stored low byte first. Nothing follows the south-east cell.
  EXPECT_EQ(std::vector<unsigned char>(bytes.end() - 4, bytes.end()),
            (std::vector<unsigned char>{0, 0, 0xC0, 0x40}));
  const std::string hdr = testing::read_text_file(dir.file("r4.hdr"));
  // The .flt header starts with a space, unlike the integer header checked in the WriteInt tests,
  // so the two layouts cannot be merged without changing these expectations.
  EXPECT_EQ(hdr.substr(0, 15), " NCOLS        3");
  EXPECT_NE(hdr.find(" # FILE TYPE R4\n"), std::string::npos);
}

TEST(WritefltR4, GdalReadsTheFrameValuesAndNodata) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  TempDir dir;
  OwnedGrid<float> g;
  testing::grid_of(g.g, kOneToSix, 100.0, 200.0, 10.0);
  WritefltR4(g.g, dir.file("r4"));
  ASSERT_EQ(g.g.status, 0);
  testing::CommandResult info = testing::gdalinfo_json(dir.file("r4.flt"));
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_EQ(testing::json_array(info.output, "size"), (std::vector<double>{3, 2}));
  // GDAL gives the top left corner, while the grid stores the lower left one: 200 + 2 rows x 10 =
  // 220. The last term is negative because rows go south.
  EXPECT_EQ(testing::json_array(info.output, "geoTransform"), (std::vector<double>{100, 10, 0, 220, 0, -10}));
  EXPECT_EQ(testing::json_number(info.output, "minimum"), 1.0);
  EXPECT_EQ(testing::json_number(info.output, "maximum"), 6.0);
  EXPECT_EQ(testing::json_number(info.output, "noDataValue"), -9999.0);
}

// A geographic grid of 1-second cells and the lowest real32 as nodata: GDAL and ReadGrid both
// get the grid's own frame and nodata back.
TEST(WritefltR4, GdalAndReadGridKeepAGeographicFrameAndTheLowestReal32Nodata) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  TempDir dir;
  const float low = std::numeric_limits<float>::lowest();
  const double xmin = -105.123456789, ymin = 39.987654321, cs = 1.0 / 3600.0;
  OwnedGrid<float> g;
  g.g.nodata = low;
  testing::grid_of(g.g, std::vector<std::vector<float>>{{1, 2, low}, {4, low, 6}}, xmin, ymin, cs);
  WritefltR4(g.g, dir.file("geo"));
  ASSERT_EQ(g.g.status, 0);

  testing::CommandResult info = testing::gdalinfo_json(dir.file("geo.flt"));
  ASSERT_EQ(info.status, 0) << info.output;
  const std::vector<double> gt = testing::json_array(info.output, "geoTransform");
  ASSERT_EQ(gt.size(), 6u) << info.output;
  // The frame in GDAL's order. The top edge is ymin plus two rows of cells, since the grid keeps
  // its lower left corner.
  const std::vector<double> own = {xmin, cs, 0.0, ymin + 2 * cs, 0.0, -cs};
  // Compared at real32 precision, so a difference in the last digits of the decimal text does not
  // fail the test. The ReadGrid checks further down are exact.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(static_cast<float>(gt[i]), static_cast<float>(own[i])) << i;
  EXPECT_EQ(static_cast<float>(testing::json_number(info.output, "noDataValue")), low);
  // The nodata cells are nodata to GDAL: its statistics see only the other four.
  EXPECT_EQ(testing::json_number(info.output, "minimum"), 1.0);
  // (1 + 2 + 4 + 6) / 4 = 3.25. If even one nodata cell were counted, the mean would be hugely
  // negative.
  EXPECT_EQ(testing::json_number(info.output, "mean"), 3.25);

  OwnedGrid<float> back;
  ReadGrid(back.g, dir.file("geo"));
  ASSERT_EQ(back.g.status, 0);
  // These compare doubles for equality, so the header must carry enough digits for xmin, ymin and
  // the cell size to come back bit for bit. Shortening its number format would break this.
  EXPECT_EQ(back.g.xmin, xmin);
  EXPECT_EQ(back.g.ymin, ymin);
  EXPECT_EQ(back.g.cellsize, cs);
  // ReadGrid does not keep the lowest real32 as its missing value: cells that held it come back as
  // -9999.
  EXPECT_EQ(back.g.cells, (std::vector<float>{1, 2, -9999, 4, -9999, 6}));  // the file's nodata cells
}

// Each writer of .flt files stores real32 cells whatever the grid's type, so each case uses values
// that show what the conversion does at the limits of that type.
TEST(Writeflt, CellsAreRoundedToReal32) {
  TempDir dir;
  OwnedGrid<double> r8;
  // 0.1 rounds to the nearest real32, and 1.0e300 is far beyond the real32 maximum of about
  // 3.4e38, so it becomes an infinity that keeps its sign. The writer still reports status 0:
  // overflow is not treated as a failure.
  testing::grid_of(r8.g, std::vector<std::vector<double>>{{0.1, 1.0e300, -1.0e300}});
  WritefltR8(r8.g, dir.file("r8"));
  EXPECT_EQ(r8.g.status, 0);
  EXPECT_EQ(testing::file_values<float>(dir.file("r8.flt")),
            (std::vector<float>{0.1f, std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity()}));

  OwnedGrid<std::int32_t> i4;
  // 16777217 is 2^24 + 1, the first positive integer that real32 cannot hold. It lies halfway
  // between two neighbours and rounds to the even one, 16777216.
  testing::grid_of(i4.g, std::vector<std::vector<std::int32_t>>{{16777217, -7}});
  WritefltI4(i4.g, dir.file("i4"));
  EXPECT_EQ(testing::file_values<float>(dir.file("i4.flt")), (std::vector<float>{16777216.0f, -7.0f}));

  OwnedGrid<std::int64_t> i8;
  // 2^40 + 1 needs 41 significant bits and real32 has 24, so the 1 is lost and 1099511627776 is
  // stored.
  testing::grid_of(i8.g, std::vector<std::vector<std::int64_t>>{{(std::int64_t{1} << 40) + 1, -9999}});
  WritefltI8(i8.g, dir.file("i8"));
  EXPECT_EQ(testing::file_values<float>(dir.file("i8.flt")),
            (std::vector<float>{1099511627776.0f, -9999.0f}));

  OwnedGrid<std::int8_t> i1;
  // An 8-bit cell ranges from -128 to 127 and cannot hold -9999, so this grid gets a nodata value
  // that fits. Both ends of the range are then written as cells.
  i1.g.nodata = -9.0f;
  testing::grid_of(i1.g, std::vector<std::vector<std::int8_t>>{{-128, 127}});
  WritefltI1(i1.g, dir.file("i1"));
  EXPECT_EQ(i1.g.status, 0);
  EXPECT_EQ(testing::file_values<float>(dir.file("i1.flt")), (std::vector<float>{-128.0f, 127.0f}));
}

TEST(WriteInt, IntegerFilesHoldTheCellsAndTheIntegerHeader) {
  TempDir dir;
  OwnedGrid<std::int32_t> i4;
  // The lowest 32-bit value is spelled as a subtraction because 2147483648 does not fit an int:
  // negating that literal gives a wider type, which braces refuse to narrow.
  const std::vector<std::vector<std::int32_t>> rows4 = {{1, -2, 2147483647}, {-9999, 0, -2147483647 - 1}};
  testing::grid_of(i4.g, rows4, 100.0, 200.0, 10.0);
  WriteIntI4(i4.g, dir.file("i4"));
  EXPECT_EQ(i4.g.status, 0);
  EXPECT_EQ(testing::file_values<std::int32_t>(dir.file("i4.int")), testing::flat(rows4));
  // The whole text is compared, so the order of the lines, the padding and the two empty lines at
  // the end are all fixed. A new header line has to be added here as well.
  EXPECT_EQ(testing::read_text_file(dir.file("i4.hdr")),
            "NCOLS        3\n"
            "NROWS        2\n"
            "XLLCORNER       100.00000\n"
            "YLLCORNER       200.00000\n"
            "CELLSIZE        10.00000\n"
            "NODATA_VALUE  -9999.0\n"
            "BYTEORDER     LSBFIRST\n"
            "FILETYPE I4\n"
            "BIT DEPTH 32\n"
            "NBITS 32\n"
            "PIXELTYPE SIGNEDINT\n"
            "\n"
            "\n");

  OwnedGrid<std::int64_t> i8;
  const std::vector<std::vector<std::int64_t>> rows8 = {{(std::int64_t{1} << 40) + 3, -5}};
  testing::grid_of(i8.g, rows8, 0.0, 0.0, 30.0);
  // The flag makes the header give the cell size in feet again: 30 / 0.3048 = 98.42520. The cells
  // themselves are written unchanged.
  i8.g.convertedToMeters = true;
  WriteIntI8(i8.g, dir.file("i8"));
  EXPECT_EQ(i8.g.status, 0);
  EXPECT_EQ(testing::read_binary_file(dir.file("i8.int")).size(), 16u);
  EXPECT_EQ(testing::file_values<std::int64_t>(dir.file("i8.int")), testing::flat(rows8));
  const std::vector<std::string> lines = testing::split_lines(testing::read_text_file(dir.file("i8.hdr")));
  // Lines are counted from 0, so 4 is the fifth line. at() throws on a header that is too short
  // instead of reading past its end.
  EXPECT_EQ(lines.at(4), "CELLSIZE        98.42520");
  EXPECT_EQ(lines.at(7), "FILETYPE I8");
  EXPECT_EQ(lines.at(8), "BIT DEPTH 64");
}

TEST(WriteInt, GdalReadsTheIntegerFilesThroughARawBand) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  TempDir dir;
  OwnedGrid<std::int32_t> i4;
  const std::vector<std::vector<std::int32_t>> rows4 = {{1, -2, 70000}, {-9999, 0, 5}};
  testing::grid_of(i4.g, rows4, 100.0, 200.0, 10.0);
  WriteIntI4(i4.g, dir.file("i4"));
  OwnedGrid<std::int64_t> i8;
  // 123456789012 does not fit in 32 bits, so a file written or described with the wrong cell width
  // would give other values.
  const std::vector<std::vector<std::int64_t>> rows8 = {{123456789012, -3}, {7, 8}};
  testing::grid_of(i8.g, rows8, -50.0, 20.0, 5.0);
  WriteIntI8(i8.g, dir.file("i8"));
  // Frames as our header reader gives them.
  GRID_HEADER h4, h8;
  h4.ReadHeader(dir.file("i4"));
  h8.ReadHeader(dir.file("i8"));

  // The descriptor tells GDAL how to read the bare cells. It takes the top edge, so the lower left
  // corner from the header is raised by nrows x cellsize: 200 + 2 x 10 = 220.
  testing::write_raw_vrt(dir.file("i4.vrt"), dir.file("i4.int"), h4.ncols, h4.nrows, h4.xmin,
                         h4.ymin + h4.nrows * h4.cellsize, h4.cellsize, "Int32", 4, h4.nodata);
  testing::AaiGrid a4 = testing::read_with_gdal(dir.file("i4.vrt"));
  EXPECT_EQ(a4.ncols, 3);
  EXPECT_EQ(a4.nrows, 2);
  EXPECT_EQ(a4.xll, 100.0);
  EXPECT_EQ(a4.yll, 200.0);
  EXPECT_EQ(a4.cellsize, 10.0);
  EXPECT_EQ(a4.values, (std::vector<double>{1, -2, 70000, -9999, 0, 5}));

  testing::write_raw_vrt(dir.file("i8.vrt"), dir.file("i8.int"), h8.ncols, h8.nrows, h8.xmin,
                         h8.ymin + h8.nrows * h8.cellsize, h8.cellsize, "Int64", 8, h8.nodata);
  testing::AaiGrid a8 = testing::read_with_gdal(dir.file("i8.vrt"));
  EXPECT_EQ(a8.ncols, 2);
  EXPECT_EQ(a8.xll, -50.0);
  EXPECT_EQ(a8.yll, 20.0);
  EXPECT_EQ(a8.cellsize, 5.0);
  // GDAL's values are compared as doubles, which hold every integer up to 2^53 exactly, so these
  // comparisons lose nothing.
  EXPECT_EQ(a8.values, (std::vector<double>{123456789012.0, -3, 7, 8}));
}

// An integer raster made on a frame whose file declares a nodata no integer holds (-3.4028235e38),
// or whose own nodata is that value: its header declares an integer, the value its missing cell
// holds, and GDAL reads that cell as missing.
TEST(WriteInt, IntegerRasterDeclaresTheNodataItsMissingCellsHold) {
  TempDir dir;
  testing::write_tiny_flt(dir.file("frame"), {{1, 2, 3}, {4, 5, 6}}, 0.0, 0.0, 10.0, -3.4028234663852886e+38);
  GRID_HEADER frame;
  float fileNodata = 0.0f;
  // The reader gives two nodata values: the frame gets -9999, while the value declared in the file
  // comes back through the last argument.
  ASSERT_TRUE(read_checked_header(frame, dir.file("frame"), nullptr, &fileNodata));
  EXPECT_EQ(fileNodata, std::numeric_limits<float>::lowest());
  EXPECT_EQ(frame.nodata, -9999.0f);
  struct Case {
    const char* name;
    float gridNodata;  // NaN: the frame's
    std::int32_t held;
  };
  // The NaN case leaves the option unset, so the new grid has nodata -9999. In the other case the
  // lowest real32 is below the 32-bit range, and the missing cells hold the nearest end of it,
  // INT32_MIN.
  for (const Case& c : {Case{"on_frame", std::nanf(""), -9999},
                        Case{"own_nodata", std::numeric_limits<float>::lowest(), INT32_MIN}}) {
    SCOPED_TRACE(c.name);
    OwnedGrid<std::int32_t> g;
    CreateGridOptions o{.templateHeader = &frame, .initialValue = 1.0f};
    // NaN compares unequal to everything, itself included, so the marker must be tested with
    // isnan.
    if (!std::isnan(c.gridNodata)) o.nodata = c.gridNodata;
    CreateGrid(g.g, o);
    ASSERT_EQ(g.g.status, 0);
    // The arguments are column, then row: (2, 1) is the second cell of the northern row, which is
    // why the held value comes second in GDAL's list below.
    g.g.val(2, 1) = g.g.typedNodata();
    EXPECT_EQ(g.g.val(2, 1), c.held);
    WriteIntI4(g.g, dir.file(c.name));
    ASSERT_EQ(g.g.status, 0);
    GRID_HEADER h;
    h.ReadHeader(dir.file(c.name));
    // The header's nodata is a float, but both held values survive in it exactly: -9999 is small
    // and INT32_MIN is -2^31, a power of two.
    EXPECT_EQ(static_cast<double>(h.nodata), static_cast<double>(c.held));
    // Continues rather than skips, so that the header checks of both cases run without GDAL too.
    if (!testing::gdal_available()) continue;
    const std::string vrt = dir.file(std::string(c.name) + ".vrt");
    testing::write_raw_vrt(vrt, dir.file(std::string(c.name) + ".int"), 3, 2, 0.0, 20.0, 10.0, "Int32", 4,
                           h.nodata);
    const testing::CommandResult r = testing::gdal_aaigrid(vrt);
    ASSERT_EQ(r.status, 0) << r.output;
    // The text is searched for the integer spelling. A fraction or exponent in the declared nodata
    // would otherwise pass a purely numeric comparison.
    EXPECT_NE(r.output.find("NODATA_value " + std::to_string(c.held)), std::string::npos) << r.output;
    EXPECT_EQ(testing::read_with_gdal(vrt).values,
              (std::vector<double>{1, static_cast<double>(c.held), 1, 1, 1, 1}));
  }
}

// GDAL opens .int rasters by their header alone: NBITS and PIXELTYPE give the signed type.
TEST(WriteInt, GdalOpensAnI4RasterDirectlyAsInt32) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  TempDir dir;
  OwnedGrid<std::int32_t> i4;
  const std::vector<std::vector<std::int32_t>> rows = {{1, -2, 2147483647}, {-9999, 0, -2147483647 - 1}};
  testing::grid_of(i4.g, rows, -105.123456789, 39.987654321, 1.0 / 3600.0);
  WriteIntI4(i4.g, dir.file("i4"));
  ASSERT_EQ(i4.g.status, 0);
  testing::CommandResult info = testing::gdalinfo_json(dir.file("i4.int"));
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("\"type\":\"Int32\""), std::string::npos) << info.output;
  // Element 1 is the cell width. It is compared at real32 precision, as the decimal text need not
  // give the last bits of 1/3600.
  EXPECT_EQ(static_cast<float>(testing::json_array(info.output, "geoTransform").at(1)),
            static_cast<float>(1.0 / 3600.0));
  testing::AaiGrid a = testing::read_with_gdal(dir.file("i4.int"));
  EXPECT_EQ(a.ncols, 3);
  EXPECT_EQ(a.nrows, 2);
  EXPECT_EQ(a.values, (std::vector<double>{1, -2, 2147483647.0, -9999, 0, -2147483648.0}));
}

// GDAL releases whose EHdr driver reads 64-bit integers open I8 rasters as Int64; older ones
// (3.6, Debian 12) refuse NBITS 64 whatever the header says, and the check is skipped there.
TEST(WriteInt, GdalOpensAnI8RasterDirectlyAsInt64) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  TempDir dir;
  OwnedGrid<std::int64_t> i8;
  // 2^53 is the end of the range in which doubles hold every integer, so the comparison below is
  // still exact there.
  const std::vector<std::vector<std::int64_t>> rows = {{123456789012, -3}, {-9999, std::int64_t{1} << 53}};
  testing::grid_of(i8.g, rows, -50.0, 20.0, 5.0);
  WriteIntI8(i8.g, dir.file("i8"));
  ASSERT_EQ(i8.g.status, 0);
  const std::vector<std::string> lines = testing::split_lines(testing::read_text_file(dir.file("i8.hdr")));
  EXPECT_EQ(lines.at(9), "NBITS 64");
  EXPECT_EQ(lines.at(10), "PIXELTYPE SIGNEDINT");
  testing::CommandResult info = testing::gdalinfo_json(dir.file("i8.int"));
  // Skips on this one message only. Any other GDAL failure falls through to the assertion and
  // fails the test.
  if (info.status != 0 && info.output.find("does not support 64 NBITS") != std::string::npos)
    GTEST_SKIP() << "this GDAL's EHdr driver reads no 64-bit integers: " << info.output;
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("\"type\":\"Int64\""), std::string::npos) << info.output;
  testing::AaiGrid a = testing::read_with_gdal(dir.file("i8.int"));
  EXPECT_EQ(a.xll, -50.0);
  EXPECT_EQ(a.values, (std::vector<double>{123456789012.0, -3, -9999, 9007199254740992.0}));
}

// A 4-byte grid written in the 8-byte form gives, byte for byte, the files of an 8-byte grid of the
// same cells: the ".int" with its header, and the ".flt" with its header and stamps; in memory and
// from a scratch file, over nodata values an integer holds, one it does not hold and one beyond the
// 4-byte range.
TEST(WriteInt, FourByteGridInTheEightByteFormGivesTheEightByteGridsFiles) {
  testing::ScratchDir scratch;
  TempDir dir;
  // Both ends of the 32-bit range are included, since they show a widening that loses the sign or
  // goes through a real32.
  const std::vector<std::vector<std::int32_t>> rows = {{0, -1, 1, INT32_MIN},
                                                       {INT32_MAX, -9999, 7, -2147483647}};
  std::vector<std::vector<std::int64_t>> wide;
  // Each row is copied through its iterators, so every cell widens from 32 to 64 bits with its
  // value kept.
  for (const auto& row : rows) wide.emplace_back(row.begin(), row.end());
  const GridStamps stamps{"Kestrand", "1.0", "today", "now"};
  struct Case {
    const char* name;
    float nodata;
    bool onDisk;
  };
  // -2.5 is the nodata that no integer holds, and 1.0e10 lies above the 32-bit maximum of
  // 2147483647 but within 64 bits. A nodata narrowed to the cells' own type would make the two
  // headers differ in that last case.
  for (const Case& c :
       {Case{"zero", 0.0f, false}, Case{"minus9999", -9999.0f, true}, Case{"fraction", -2.5f, false},
        Case{"lowest", std::numeric_limits<float>::lowest(), false}, Case{"beyond4", 1.0e10f, true}}) {
    SCOPED_TRACE(c.name);
    OwnedGrid<std::int32_t> narrow;
    OwnedGrid<std::int64_t> plain;
    testing::grid_of(narrow.g, rows, 5.0, 7.0, 2.5, c.onDisk);
    testing::grid_of(plain.g, wide, 5.0, 7.0, 2.5, c.onDisk);
    // Set after the cells are filled and on both grids alike, so that the nodata affects what is
    // declared and not which cells were given.
    narrow.g.nodata = c.nodata;
    plain.g.nodata = c.nodata;
    const std::string n = dir.file(std::string(c.name) + "_4");
    const std::string p = dir.file(std::string(c.name) + "_8");
    // The "i" and "f" endings keep the two writers apart. Both make a .hdr, and with one base name
    // the second would replace the header of the first.
    WriteIntI8(narrow.g, n + "i");
    ASSERT_EQ(narrow.g.status, 0);
    WriteIntI8(plain.g, p + "i");
    ASSERT_EQ(plain.g.status, 0);
    WritefltI8(narrow.g, n + "f", &stamps);
    ASSERT_EQ(narrow.g.status, 0);
    WritefltI8(plain.g, p + "f", &stamps);
    ASSERT_EQ(plain.g.status, 0);
    for (const char* file : {"i.int", "i.hdr", "f.flt", "f.hdr"}) {
      EXPECT_EQ(testing::read_binary_file(n + file), testing::read_binary_file(p + file)) << file;
    }
    // Two equal files could still be equally wrong, so the narrow grid's cells are also checked
    // against the widened literals.
    EXPECT_EQ(testing::file_values<std::int64_t>(n + "i.int"), testing::flat(wide));
  }
}

TEST(WritefltR8, GdalReadsTheRoundedRealsDirectly) {
  // The R8 writer stores real32 cells, so GDAL reads its .flt as it is.
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  TempDir dir;
  OwnedGrid<double> r8;
  // These values are short binary fractions, 1000.125 being 1000 + 1/8, so real32 holds them
  // exactly and no rounding enters the comparison.
  testing::grid_of(r8.g, std::vector<std::vector<double>>{{0.5, -2.25}, {1000.125, 7.0}}, 1.0, 2.0, 0.5);
  WritefltR8(r8.g, dir.file("r8"));
  testing::AaiGrid a = testing::read_with_gdal(dir.file("r8.flt"));
  EXPECT_EQ(a.ncols, 2);
  EXPECT_EQ(a.xll, 1.0);
  EXPECT_EQ(a.yll, 2.0);
  EXPECT_EQ(a.values, (std::vector<double>{0.5, -2.25, 1000.125, 7.0}));
}

// Rows given one at a time make the files the grid writers make of a grid on the same header:
// random frames, nodata values, stamps and cells (R4 and R8 headers, the frame in degrees
// converted to metres on some), byte for byte; a row that fails leaves neither file.
TEST(WritefltRows, GiveTheFilesOfTheGridOfTheirCells) {
  TempDir dir;
  // The fixed seed gives the same frames and cells on every run, so a failure can be repeated from
  // the k in its message. Adding or moving a call to rng changes all the cases after it.
  std::mt19937 rng(7);
  for (int k = 0; k < 8; ++k) {
    const int ncols = 1 + static_cast<int>(rng() % 40), nrows = 1 + static_cast<int>(rng() % 30);
    OwnedGrid<double> like;
    CreateGrid(like.g, {.ncols = ncols,
                        .nrows = nrows,
                        .xmin = static_cast<double>(rng() % 100000) / 8.0,
                        .ymin = -static_cast<double>(rng() % 100000) / 4.0,
                        .cellsize = 0.5 + static_cast<double>(rng() % 10),
                        .initialValue = 0.0f,
                        .units = k % 3 == 0 ? 'f' : 'm'});
    like.g.convertedToMeters = k % 4 == 1;
    if (k % 2 == 0) like.g.setStamps({"Velquist", "2.1", "Jan 1 2026", "December 19, 2026"});
    const float nodata = k % 2 == 0 ? -9999.0f : -3.4028235e38f;
    std::vector<double> values(static_cast<size_t>(ncols) * static_cast<size_t>(nrows));
    // About one cell in five is nodata. The others lie between roughly -6667 and 7650, from (0 -
    // 2.0e9) / 3.0e5 to (2^32 - 2.0e9) / 3.0e5.
    for (double& v : values)
      v = rng() % 5 == 0 ? static_cast<double>(nodata) : (static_cast<double>(rng()) - 2.0e9) / 3.0e5;
    // Rows are counted from 1, hence r - 1: with 5 columns, row 2 starts at value 5. The row is
    // handed over as real32 for both the R4 and the R8 form.
    const auto fill_row = [&](int r, float* out) {
      for (int c = 0; c < ncols; ++c)
        out[c] = static_cast<float>(values[static_cast<size_t>(r - 1) * static_cast<size_t>(ncols) + c]);
      return true;
    };
    // The grids as the writers take them, made on the same header.
    OwnedGrid<float> r4;
    OwnedGrid<double> r8;
    // The nodata is given beside the template, just as the row writers take it as an argument of
    // its own beside the header.
    CreateGrid(r4.g, {.templateHeader = &like.g, .nodata = nodata});
    CreateGrid(r8.g, {.templateHeader = &like.g, .nodata = nodata});
    for (size_t i = 0; i < values.size(); ++i) {
      r4.g.cells[i] = static_cast<float>(values[i]);
      // The R8 grid keeps the full doubles and its writer rounds them, while the row form gets
      // cells already rounded. The files match only if both roundings are the same.
      r8.g.cells[i] = values[i];
    }
    const std::string n = std::to_string(k);
    WritefltR4(r4.g, dir.file("grid4_" + n));
    WritefltR8(r8.g, dir.file("grid8_" + n));
    ASSERT_EQ(r4.g.status, 0);
    ASSERT_EQ(r8.g.status, 0);
    EXPECT_TRUE(WritefltR4Rows(like.g, nodata, dir.file("rows4_" + n), fill_row));
    EXPECT_TRUE(WritefltR8Rows(like.g, nodata, dir.file("rows8_" + n), fill_row));
    for (const char* e : {".flt", ".hdr"}) {
      EXPECT_EQ(testing::read_binary_file(dir.file("rows4_" + n + e)),
                testing::read_binary_file(dir.file("grid4_" + n + e)))
          << k << e;
      EXPECT_EQ(testing::read_binary_file(dir.file("rows8_" + n + e)),
                testing::read_binary_file(dir.file("grid8_" + n + e)))
          << k << e;
    }
  }
  OwnedGrid<float> like;
  testing::grid_of(like.g, kOneToSix, 100.0, 200.0, 10.0);
  ConsoleCapture capture;
  // The frame has two rows: row 1 succeeds and row 2 returns false. The failure thus comes after
  // cells have been handed over, the case in which a partial file could be left behind.
  EXPECT_FALSE(WritefltR4Rows(like.g, -9999.0f, dir.file("failed"), [](int r, float* out) {
    out[0] = out[1] = out[2] = 1.0f;
    return r < 2;
  }));
  EXPECT_FALSE(std::filesystem::exists(dir.file("failed.flt")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("failed.hdr")));
}

TEST(Writeflt, ScratchFileGridInCellAccessIsWrittenAndLeftInRowAccess) {
  testing::ScratchDir scratch;
  TempDir dir;
  OwnedGrid<float> mem, disk;
  const std::vector<std::vector<float>> rows = {{1.5f, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, -9999}};
  testing::grid_of(mem.g, rows);
  // The last argument places this grid in a scratch file; its cells equal those of the grid in
  // memory, which serves as the reference.
  testing::grid_of(disk.g, rows, 0.0, 0.0, 10.0, true);
  // Puts the grid in the mode the writer does not work in. The writer has to switch it to row
  // access itself, and it leaves it so, which callers that go on cell by cell must allow for.
  disk.g.setCellAccess();
  ASSERT_TRUE(disk.g.cellAccess);
  WritefltR4(mem.g, dir.file("mem"));
  WritefltR4(disk.g, dir.file("disk"));
  EXPECT_EQ(disk.g.status, 0);
  EXPECT_TRUE(disk.g.rowAccess);
  EXPECT_FALSE(disk.g.cellAccess);
  EXPECT_EQ(testing::read_binary_file(dir.file("disk.flt")), testing::read_binary_file(dir.file("mem.flt")));
  EXPECT_EQ(testing::file_values<float>(dir.file("disk.flt")), testing::flat(rows));

  OwnedGrid<std::int64_t> d8;
  // 2^50 needs the 8-byte cells, so a scratch file read at the wrong width would show.
  testing::grid_of(d8.g, std::vector<std::vector<std::int64_t>>{{1, 2}, {3, std::int64_t{1} << 50}}, 0, 0, 1,
                   true);
  d8.g.setCellAccess();
  WriteIntI8(d8.g, dir.file("d8"));
  EXPECT_EQ(d8.g.status, 0);
  EXPECT_TRUE(d8.g.rowAccess);
  EXPECT_EQ(testing::file_values<std::int64_t>(dir.file("d8.int")),
            (std::vector<std::int64_t>{1, 2, 3, std::int64_t{1} << 50}));
}

TEST(Writeflt, GridWithoutRowsGivesAnEmptyFileAndAHeader) {
  TempDir dir;
  R4GRID_TYPE g;
  g.SetHeader(4, 0, 0.0, 0.0, 1.0);
  // Set by hand because the header is filled in directly, without CreateGrid. Zero rows on a grid
  // marked as sized is a valid input, unlike a grid without a frame.
  g.sized = true;
  WritefltR4(g, dir.file("empty"));
  EXPECT_EQ(g.status, 0);
  EXPECT_EQ(file_size(dir.file("empty.flt")), 0);
  EXPECT_EQ(testing::split_lines(testing::read_text_file(dir.file("empty.hdr"))).size(), 11u);
}

TEST(Writeflt, GridWithoutFrameIsRefusedBeforeAnyFileIsOpened) {
  TempDir dir;
  R4GRID_TYPE r4;
  I4GRID_TYPE i4;
  ConsoleCapture cap;
  // Both writers get the same base name, so the one check for none.hdr below covers the header of
  // either.
  WritefltR4(r4, dir.file("none"));
  WriteIntI4(i4, dir.file("none"));
  EXPECT_EQ(r4.status, -1);
  EXPECT_EQ(i4.status, -1);
  EXPECT_EQ(cap.lines(),
            testing::concat({testing::report_lines("WritefltR4 in Grid_Modul", {"Grid does not exist"}),
                             testing::report_lines("WriteIntI4 in Grid_Modul", {"Grid does not exist"})}));
  EXPECT_FALSE(file_exists(dir.file("none.flt")));
  EXPECT_FALSE(file_exists(dir.file("none.int")));
  EXPECT_FALSE(file_exists(dir.file("none.hdr")));
}

TEST(Writeflt, DataFileInAMissingDirectoryIsReportedWithTheRunTimeStatus) {
  TempDir dir;
  OwnedGrid<float> g;
  testing::grid_of(g.g, kOneToSix);
  const std::string base = dir.file("nowhere/r4");
  ConsoleCapture cap;
  WritefltR4(g.g, base);
  EXPECT_EQ(g.g.status, -1);
  // The writer's own report comes first and the system's error line after it, and the comparison
  // covers that order.
  std::vector<std::string> expected = testing::report_lines(
      "WritefltR4 in Grid_Modul", {"File could not be opened for write-access", "FILE: " + base + ".flt"});
  expected.push_back(" Error code: 2 (No such file or directory) for " + base + ".flt");  // ENOENT
  EXPECT_EQ(cap.lines(), expected);
  EXPECT_FALSE(file_exists(base + ".hdr"));
}

// The header and the data file are one output: a header that cannot take its name leaves no
// data file either.
TEST(Writeflt, HeaderThatCannotBeWrittenLeavesNoDataFile) {
  TempDir dir;
  OwnedGrid<float> g;
  testing::grid_of(g.g, kOneToSix);
  testing::make_dirs(dir.file("blocked.hdr"));  // a directory where the header should go
  ConsoleCapture cap;
  WritefltR4(g.g, dir.file("blocked"));
  EXPECT_EQ(g.g.status, -1);
  // The inner report precedes the caller's: the header writer names the file it could not open,
  // then WritefltR4 adds that its header step failed.
  EXPECT_EQ(cap.lines(),
            testing::concat({testing::report_lines("WriteGridHeader in Grid_Module",
                                                   {"File could not be opened for write-access",
                                                    "FILE: " + dir.file("blocked.hdr")}),
                             testing::report_lines("WritefltR4 in Grid_Modul", {"writeHeader failed"})}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("blocked.flt")));
}

}  // namespace
}  // namespace kestrand

namespace kestrand {
namespace {

// The names in a folder, sorted.
std::vector<std::string> folder_names(const std::string& dir) {
  std::vector<std::string> names;
  // The iterator gives entries in no fixed order, which is why the names are sorted before tests
  // compare them. It does not descend, so a folder's contents are not listed.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A raster is one output: a data file that cannot be written leaves no header, the older pair of
// that name is gone, no temporary stays, and the output is named among the failed ones.
TEST(RasterOutput, FailedDataFileLeavesNeitherFileNorAnOlderPair) {
  TempDir dir;
  // The folder inside makes this directory non-empty, so it cannot be removed like an empty one to
  // make room for the file.
  testing::make_dirs(dir.file("r4.flt/inner"));  // the data file cannot take its name
  // The older header differs from the output's name in letter case, and it still has to go.
  testing::write_text_file(dir.file("R4.HDR"), "older header");
  testing::make_dirs(dir.file("i4.int/inner"));
  testing::write_text_file(dir.file("i4.hdr"), "older header");
  OwnedGrid<float> g;
  testing::grid_of(g.g, kOneToSix, 100.0, 200.0, 10.0);
  OwnedGrid<std::int32_t> i;
  testing::grid_of(i.g, std::vector<std::vector<std::int32_t>>{{1, 2}, {3, 4}}, 0.0, 0.0, 1.0);
  // The list is shared by the whole process, so entries from earlier tests would otherwise appear
  // in the comparison. It is reset again at the end for the tests that follow.
  failed_outputs().reset();
  ConsoleCapture cap;
  WritefltR4(g.g, dir.file("r4"));
  WriteIntI4(i.g, dir.file("i4"));
  EXPECT_EQ(g.g.status, -1);
  EXPECT_EQ(i.g.status, -1);
  // What remains are the two blocking directories. A header, older or new, or a temporary file
  // would appear here as an extra name.
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"i4.int", "r4.flt"}));
  // Each raster is named by its data file, in the order of the writes, even though the header is
  // missing too.
  EXPECT_EQ(failed_outputs().names(), (std::vector<std::string>{dir.file("r4.flt"), dir.file("i4.int")}));
  failed_outputs().reset();
}

TEST(RasterOutput, MissingFolderIsReportedAndNothingIsWritten) {
  TempDir dir;
  OwnedGrid<float> g;
  testing::grid_of(g.g, kOneToSix, 100.0, 200.0, 10.0);
  failed_outputs().reset();
  ConsoleCapture cap;
  WritefltR4(g.g, dir.file("none/r4"));
  EXPECT_EQ(g.g.status, -1);
  const std::vector<std::string> lines = cap.lines();
  // Guards the index below and back(), which are undefined on a list that is too short.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], " ERROR: WritefltR4 in Grid_Modul") << cap.text();
  EXPECT_EQ(lines.back(), " Error code: 2 (No such file or directory) for " + dir.file("none/r4.flt"));
  // An empty listing also shows that the writer did not create the missing folder.
  EXPECT_TRUE(folder_names(dir.path()).empty());
  EXPECT_EQ(failed_outputs().names(), std::vector<std::string>{dir.file("none/r4.flt")});
  failed_outputs().reset();
}

// A rewrite replaces the older pair in the letter case each file has, so no stale file stays to
// be read by its exact name; GDAL reads the pair written under the usual spelling.
TEST(RasterOutput, RewriteKeepsTheSpellingOfTheOlderFiles) {
  TempDir dir;
  // The older file is longer than the new 24 bytes, so a rewrite that did not drop its tail would
  // show in the size check.
  testing::write_text_file(dir.file("R4.flt"), std::string(100, 'x'));
  testing::write_text_file(dir.file("r4.HDR"), "older header");
  OwnedGrid<float> g;
  testing::grid_of(g.g, kOneToSix, 100.0, 200.0, 10.0);
  WritefltR4(g.g, dir.file("r4"));
  ASSERT_EQ(g.g.status, 0);
  // Each file keeps its own spelling, though the two differ from each other and one from the base
  // name. A writer that used the given name as it stands would leave extra entries here on a
  // case-sensitive file system.
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"R4.flt", "r4.HDR"}));
  EXPECT_EQ(testing::read_binary_file(dir.file("R4.flt")).size(), 24u);
  EXPECT_EQ(testing::read_text_file(dir.file("r4.HDR")).substr(0, 15), " NCOLS        3");
  WritefltR4(g.g, dir.file("plain"));
  // Returns instead of skipping, so the checks above still count as passed where GDAL is missing.
  if (!testing::gdal_available()) return;
  const testing::CommandResult info = testing::gdalinfo_json(dir.file("plain.flt"));
  ASSERT_EQ(info.status, 0) << info.output;
  // Matches the layout of gdalinfo's JSON, line breaks and indentation included, with columns
  // before rows.
  EXPECT_NE(info.output.find("\"size\":[\n    3,\n    2\n  ]"), std::string::npos) << info.output;
}

}  // namespace
}  // namespace kestrand
