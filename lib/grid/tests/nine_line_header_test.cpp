/*
 * Checks the nine-line text header against literal text and against GDAL as an outside reader.
 * frame_of builds a NineLineFrame, nine_line_header_text turns it into text, and
 * write_nine_line_header puts that text in a file and tells by its bool whether this worked. Lines
 * end in CR LF and the last two are empty, so one changed blank or line end fails the byte
 * comparison. The file tests work in a TempDir of their own and need no order among them.
 */
#include "grid/nine_line_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/tests/raster_test_support.h"
#include "platform/endian.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::TempDir;

NineLineFrame frame_of(std::int32_t ncols, std::int32_t nrows, double xll, double yll, double cs) {
  NineLineFrame f;
  f.ncols = ncols;
  f.nrows = nrows;
  f.xllcorner = xll;
  f.yllcorner = yll;
  f.cellsize = cs;
  return f;
}

TEST(NineLineHeader, ExampleFrameIsWrittenByteForByte) {
  const std::string expected =
      "NCOLS      500\r\n"
      "NROWS      420\r\n"
      "XLLCORNER         250.000\r\n"
      "YLLCORNER         410.250\r\n"
      "CELLSIZE     10.000\r\n"
      "NODATA_VALUE  -9999.000\r\n"
      "BYTEORDER     LSBFIRST\r\n"
      "\r\n"
      "\r\n";
  EXPECT_EQ(nine_line_header_text(frame_of(500, 420, 250.0, 410.25, 10.0)), expected);
  // A program holding its cell size in single precision writes the same lines.
  NineLineFrame single = frame_of(500, 420, 250.0, 410.25, 0.0);
  single.cellsize_single = 10.0f;
  EXPECT_EQ(nine_line_header_text(single), expected);

  TempDir dir;
  // The expected header is 160 bytes long, so a writer that did not truncate would leave 240 of
  // these characters behind it.
  testing::write_text_file(dir.file("g.hdr"),
                           std::string(400, 'x'));  // a longer file of that name is replaced
  ASSERT_TRUE(write_nine_line_header(dir.file("g.hdr"), frame_of(500, 420, 250.0, 410.25, 10.0)));
  EXPECT_EQ(testing::read_text_file(dir.file("g.hdr")), expected);
}

// Values the 3-decimal fields hold keep them; others are written whole so the frame reads back.
TEST(NineLineHeader, FrameValuesThatThreeDecimalsLoseAreWrittenWhole) {
  struct Case {
    NineLineFrame frame;
    std::string xll_line, yll_line, cellsize_line;
  };
  NineLineFrame tenth_single = frame_of(3, 2, -0.5, 1.0e12, 0.0);
  tenth_single.cellsize_single = 0.1f;
  // Three decimals would turn this cell size into 0.000, so the exponent form 1e-04 is expected.
  NineLineFrame odd_single = frame_of(3, 2, 0.0, 0.0, 0.0);
  odd_single.cellsize_single = 0.0001f;
  const std::vector<Case> cases = {
      {frame_of(3, 2, -105.123456789, 39.5, 1.0 / 3600.0), "XLLCORNER  -105.123456789",
       "YLLCORNER          39.500", "CELLSIZE 0.0002777777777777778"},
      // A 4-byte 0.1 reads back from "0.100" as a 4-byte value; a corner wider than its field is whole.
      {tenth_single, "XLLCORNER          -0.500", "YLLCORNER           1e+12", "CELLSIZE      0.100"},
      {odd_single, "XLLCORNER           0.000", "YLLCORNER           0.000", "CELLSIZE      1e-04"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = testing::split_lines(nine_line_header_text(c.frame));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[2], c.xll_line);
    EXPECT_EQ(lines[3], c.yll_line);
    EXPECT_EQ(lines[4], c.cellsize_line);
    EXPECT_EQ(lines[5], "NODATA_VALUE  -9999.000");
  }
}

TEST(NineLineHeader, WriteIntoAMissingFolderFails) {
  TempDir dir;
  EXPECT_FALSE(write_nine_line_header(dir.file("no/such/g.hdr"), frame_of(1, 1, 0.0, 0.0, 1.0)));
}

TEST(NineLineHeader, GdalReadsTheFrameAndNodataBesideAFloatRaster) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  TempDir dir;
  std::vector<unsigned char> bytes(4 * 6);
  const float values[6] = {1, 2, -9999, 4, 5, 6};
  // Cells are stored low byte first on any host, to agree with the BYTEORDER LSBFIRST line of the
  // header.
  for (int i = 0; i < 6; ++i) put_le(&bytes[4 * static_cast<size_t>(i)], values[i]);
  testing::write_binary_file(dir.file("g.flt"), bytes);
  ASSERT_TRUE(write_nine_line_header(dir.file("g.hdr"), frame_of(3, 2, 250.0, 410.25, 10.0)));
  testing::CommandResult info = testing::gdalinfo_json(dir.file("g.flt"));
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_EQ(testing::json_array(info.output, "size"), (std::vector<double>{3, 2}));
  // GDAL places the origin at the upper edge: 410.25 + 2 rows * 10 = 430.25, with a negative row
  // step.
  EXPECT_EQ(testing::json_array(info.output, "geoTransform"),
            (std::vector<double>{250, 10, 0, 430.25, 0, -10}));
  EXPECT_EQ(testing::json_number(info.output, "noDataValue"), -9999.0);
  // A minimum of 1 shows that the -9999 cell was left out as nodata.
  EXPECT_EQ(testing::json_number(info.output, "minimum"), 1.0);
}

}  // namespace
}  // namespace kestrand
