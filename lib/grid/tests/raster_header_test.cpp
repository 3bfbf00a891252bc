/*
 * Pins down the text of grid headers, how they are read back, and the reports made when either
 * fails. The writer tests fill a grid, call writeHeader and compare the .hdr file line by line;
 * the reader tests write header text, call ReadHeader and compare the members; read_checked_header
 * is then tested on top of ReadHeader with the frame, data length and memory checks. Outcomes
 * arrive on two channels, the status member (0 or -1) and the console, so a ConsoleCapture has to
 * exist before the call whose report is compared. Reports begin with an empty line, followed by
 * the ERROR line and the reason.
 */
#include "grid/raster_header.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "platform/cell_budget.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::TempDir;

// A grid of type G with the frame of the header examples (cells not needed by the writer).
template <typename G>
G example_grid(float nodata = -9999.0f) {
  // The nodata argument is assigned after SetHeader, so it is the value the writer sees. It is a
  // float for each grid type, also for the integer and 8-byte real grids.
  G g;
  g.SetHeader(1234, 567, 250.5, 400.25, 10.0);
  g.nodata = nodata;
  return g;
}

// Splits at '\n' only, so leading blanks and any '\r' stay in the lines and can be compared. A
// final newline adds no empty element: "a\n\nb\n" gives "a", "" and "b". The line counts expected
// below rely on this.
std::vector<std::string> raw_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(WriteGridHeader, R4ExampleIsWrittenByteForByte) {
  TempDir dir;
  R4GRID_TYPE g = example_grid<R4GRID_TYPE>();
  // writeHeader takes the name without extension and adds .hdr itself. The two separator lines it
  // writes are a single blank, not empty.
  g.writeHeader(dir.file("dem"));
  EXPECT_EQ(g.status, 0);
  EXPECT_EQ(testing::read_text_file(dir.file("dem.hdr")),
            " NCOLS     1234\n"
            " NROWS      567\n"
            " XLLCORNER       250.50000\n"
            " YLLCORNER       400.25000\n"
            " CELLSIZE        10.00000\n"
            " NODATA_VALUE  -9999.0\n"
            " BYTEORDER     LSBFIRST\n"
            " \n"
            " # FILE TYPE R4\n"
            " # BIT DEPTH 32\n"
            " \n");
}

TEST(WriteGridHeader, NodataLineFollowsTheGridType) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string line;
  };
  auto nodata_line = [&](GRID_HEADER& g, const char* stem) {
    g.writeHeader(dir.file(stem));
    EXPECT_EQ(g.status, 0) << stem;
    std::vector<std::string> lines = raw_lines(testing::read_text_file(dir.file(std::string(stem) + ".hdr")));
    EXPECT_EQ(lines.size(), 11u) << stem;
    EXPECT_EQ(lines.at(8), " # FILE TYPE R4") << stem;
    EXPECT_EQ(lines.at(9), " # BIT DEPTH 32") << stem;
    return lines.at(5);
  };
  I4GRID_TYPE i4 = example_grid<I4GRID_TYPE>();
  I8GRID_TYPE i8 = example_grid<I8GRID_TYPE>();
  // The default -9999 lies outside the one-byte range of -128 to 127, so this grid gets -9; the
  // test after this one covers the default.
  I1GRID_TYPE i1 = example_grid<I1GRID_TYPE>(-9.0f);
  I2GRID_TYPE i2 = example_grid<I2GRID_TYPE>();
  R8GRID_TYPE r8 = example_grid<R8GRID_TYPE>(-1.5f);
  // The width of the value depends on the type: 9 characters for I4 and R8, 7 for I8 and I2, 5 for
  // I1, counted from the end of the label.
  EXPECT_EQ(nodata_line(i4, "i4"), " NODATA_VALUE    -9999");
  EXPECT_EQ(nodata_line(i8, "i8"), " NODATA_VALUE  -9999");
  EXPECT_EQ(nodata_line(i1, "i1"), " NODATA_VALUE   -9");
  EXPECT_EQ(nodata_line(i2, "i2"), " NODATA_VALUE  -9999");
  EXPECT_EQ(nodata_line(r8, "r8"), " NODATA_VALUE     -1.5");
}

// An I1 grid whose nodata does not fit one byte: the nodata operation reports it and gives 0, which
// line 6 carries; the header is completed.
TEST(WriteGridHeader, OneByteGridWithTheDefaultNodataWritesWhatItsNodataGives) {
  TempDir dir;
  I1GRID_TYPE g = example_grid<I1GRID_TYPE>();
  ConsoleCapture cap;
  g.writeHeader(dir.file("i1"));
  // The range error is reported on the console only; it does not turn the write into a failure, so
  // callers that look at status alone will not notice it.
  EXPECT_EQ(g.status, 0);
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"", " ERROR: nodataI1 in Grid_module",
                                                   " nodata value exceeds 1-byte integer range"}));
  std::vector<std::string> lines = raw_lines(testing::read_text_file(dir.file("i1.hdr")));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[5], " NODATA_VALUE    0");
  EXPECT_EQ(lines[10], " ");
}

TEST(WriteGridHeader, ConvertedGridIsWrittenInFeetWithoutChangingTheHeader) {
  TempDir dir;
  R4GRID_TYPE g;
  g.SetHeader(10, 10, 100.0, 200.0, 30.0);
  // The flag makes the writer divide lengths by 0.3048: 100 / 0.3048 = 328.08399 and 30 / 0.3048 =
  // 98.42520. The members must stay in metres, or a second write would convert them again.
  g.convertedToMeters = true;
  g.writeHeader(dir.file("feet"));
  std::vector<std::string> lines = raw_lines(testing::read_text_file(dir.file("feet.hdr")));
  EXPECT_EQ(lines.at(2), " XLLCORNER       328.08399");
  EXPECT_EQ(lines.at(4), " CELLSIZE        98.42520");
  EXPECT_EQ(g.cellsize, 30.0);
  EXPECT_EQ(g.xmin, 100.0);
}

TEST(WriteGridHeader, TooWideValuesAreAsterisks) {
  TempDir dir;
  R4GRID_TYPE g;
  // Nine digits do not fit the 8-character count field, which is then filled with asterisks.
  // Counts do not get the whole-value form that corners, cell size and nodata get in the next
  // test.
  g.SetHeader(100000000, 1, 0.0, 0.0, 1.0);
  g.writeHeader(dir.file("wide"));
  EXPECT_EQ(raw_lines(testing::read_text_file(dir.file("wide.hdr"))).at(0), " NCOLS ********");
}

// Values the fixed fields cannot hold exactly are written whole and read back exactly; the
// other lines keep their fixed form.
TEST(WriteGridHeader, GeographicFrameAndLowestReal32NodataRoundTrip) {
  TempDir dir;
  R4GRID_TYPE g;
  g.SetHeader(1234, 567, -105.123456789, 39.987654321, 1.0 / 3600.0);
  // This is the lowest finite float. It is written with the digits of its double value,
  // -3.4028234663852886e+38, which gives the same float when read.
  g.nodata = -3.4028235e38f;
  g.writeHeader(dir.file("geo"));
  EXPECT_EQ(g.status, 0);
  EXPECT_EQ(testing::read_text_file(dir.file("geo.hdr")),
            " NCOLS     1234\n"
            " NROWS      567\n"
            " XLLCORNER  -105.123456789\n"
            " YLLCORNER    39.987654321\n"
            " CELLSIZE 0.0002777777777777778\n"
            " NODATA_VALUE -3.4028234663852886e+38\n"
            " BYTEORDER     LSBFIRST\n"
            " \n"
            " # FILE TYPE R4\n"
            " # BIT DEPTH 32\n"
            " \n");
  GRID_HEADER h;
  h.ReadHeader(dir.file("geo"));
  ASSERT_EQ(h.status, 0);
  // Exact comparison is intended: the written digits must give back the identical double, since a
  // shift in the last place would already make the frame differ from the one written.
  EXPECT_EQ(h.xmin, g.xmin);
  EXPECT_EQ(h.ymin, g.ymin);
  EXPECT_EQ(h.cellsize, g.cellsize);
  EXPECT_EQ(h.nodata, std::numeric_limits<float>::lowest());

  // Integer nodata values wider than their field are written whole.
  I4GRID_TYPE i4 = example_grid<I4GRID_TYPE>();
  // -2^31 is exactly representable as a float, so the 11 characters written name the same number
  // that is read back.
  i4.nodata = -2147483648.0f;
  i4.writeHeader(dir.file("i4"));
  EXPECT_EQ(raw_lines(testing::read_text_file(dir.file("i4.hdr"))).at(5), " NODATA_VALUE -2147483648");
  h.ReadHeader(dir.file("i4"));
  EXPECT_EQ(h.nodata, -2147483648.0f);
}

TEST(WriteGridHeader, StampLinesComeFromTheHeaderOrTheRecord) {
  TempDir dir;
  R4GRID_TYPE own = example_grid<R4GRID_TYPE>();
  own.createdBy = "builder";
  // The stamps are given in the order author, version, compile date, creation date, as the full
  // case below shows by its output. Here the grid has an author of its own, so the record is
  // dropped as a whole: its version 9.9 does not appear either, and 11 fixed lines plus one make
  // 12.
  GridStamps ignored{"other", "9.9", "", ""};
  own.writeHeader(dir.file("own"), &ignored);
  std::vector<std::string> lines = raw_lines(testing::read_text_file(dir.file("own.hdr")));
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[11], " #  Created by: builder");

  R4GRID_TYPE blank = example_grid<R4GRID_TYPE>();
  // With no stamps in the grid the record is used. Its empty author still gives a "Created by"
  // line, while its empty dates give none, so 11 + 2 = 13 lines are expected.
  GridStamps record{"", "2.1", "", ""};
  blank.writeHeader(dir.file("record"), &record);
  lines = raw_lines(testing::read_text_file(dir.file("record.hdr")));
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[11], " #  Created by: ");
  EXPECT_EQ(lines[12], " #     Version: 2.1");

  R4GRID_TYPE full = example_grid<R4GRID_TYPE>();
  // Trailing blanks of the author are trimmed on output. The file lists creation date, author,
  // version and compile date, which is not the order of the arguments.
  full.setStamps({"me   ", "3.0", "2024-01-02", "2024-05-06"});
  full.writeHeader(dir.file("full"));
  lines = raw_lines(testing::read_text_file(dir.file("full.hdr")));
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[11], " #  Created on: 2024-05-06");
  EXPECT_EQ(lines[12], " #  Created by: me");
  EXPECT_EQ(lines[13], " #     Version: 3.0");
  EXPECT_EQ(lines[14], " # Compiled on: 2024-01-02");
}

TEST(WriteGridHeader, BareHeaderReportsUnknownTypeAndStillWrites) {
  TempDir dir;
  // A plain GRID_HEADER has no cell type. The writer reports that but goes on with status 0 and
  // uses the same nodata form as an R4 grid.
  GRID_HEADER h;
  h.SetHeader(3, 2, 0.0, 0.0, 1.0);
  ConsoleCapture cap;
  h.writeHeader(dir.file("bare"));
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(cap.lines(),
            (std::vector<std::string>{"", " ERROR: WriteGridHeader in Grid_Module", " Unknown grid type"}));
  std::vector<std::string> lines = raw_lines(testing::read_text_file(dir.file("bare.hdr")));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[5], " NODATA_VALUE  -9999.0");
}

TEST(WriteGridHeader, UnwritableFileIsReported) {
  TempDir dir;
  R4GRID_TYPE g = example_grid<R4GRID_TYPE>();
  // The parent folder does not exist and the writer does not create it, so opening fails. The
  // report shows the name with the added .hdr, the path that was really tried.
  const std::string name = dir.file("missing/dem");
  ConsoleCapture cap;
  g.writeHeader(name);
  EXPECT_EQ(g.status, -1);
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"", " ERROR: WriteGridHeader in Grid_Module",
                                                   " File could not be opened for write-access",
                                                   " FILE: " + name + ".hdr"}));
}

TEST(ReadHeader, ReadsBackEveryValueTheWriterWrote) {
  TempDir dir;
  R4GRID_TYPE g = example_grid<R4GRID_TYPE>(-123.5f);
  g.writeHeader(dir.file("dem"));
  // A name with and without the extension leads to the same file; .hdr is not added twice.
  for (const char* name : {"dem", "dem.hdr"}) {
    GRID_HEADER h;
    // These values contradict the file on purpose. The writer's "# FILE TYPE R4" and "# BIT DEPTH
    // 32" lines are unquoted, so the reader passes over them and both members must keep what was
    // set here.
    h.fileType = "I4";
    h.bitDepth = 64;
    h.ReadHeader(dir.file(name));
    EXPECT_EQ(h.status, 0) << name;
    EXPECT_EQ(h.ncols, 1234);
    EXPECT_EQ(h.nrows, 567);
    EXPECT_EQ(h.xmin, 250.5);
    EXPECT_EQ(h.ymin, 400.25);
    EXPECT_EQ(h.cellsize, 10.0);
    EXPECT_EQ(h.nodata, -123.5f);
    // xmax and ymax are the lower-left corner of the last cell and not the outer edge: 250.5 +
    // (1234 - 1) * 10 = 12580.5.
    EXPECT_EQ(h.xmax, 250.5 + 1233 * 10.0);
    EXPECT_EQ(h.ymax, 400.25 + 566 * 10.0);
    EXPECT_EQ(h.fileType, "I4");
    EXPECT_EQ(h.bitDepth, 64);
  }
}

// One header line (or two) and what it gives, or the report it makes.
struct LineCase {
  // Becomes the last part of the test's name, so it must be unique within the suite and consist of
  // letters and digits.
  const char* name;
  const char* text;
  int status;
  // This and the next three values are compared only when error is nullptr; rows that expect a
  // failure fill them with zeros and an empty string.
  int ncols;
  double xmin;
  float nodata;
  const char* fileType;
  const char* error;  // the report's last line without the file name, or nullptr
};

class ReadHeaderLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadHeaderLines, LabelsValuesAndErrors) {
  const LineCase& c = GetParam();
  TempDir dir;
  // A header must give both corners; each case's lines follow corners at the reset value, so that
  // the case shows what its own lines set.
  testing::write_text_file(dir.file("h.hdr"), std::string("XLLCORNER -9999\nYLLCORNER -9999\n") + c.text);
  GRID_HEADER h;
  // Created before the read, so that a row without an error can also prove that nothing was
  // printed.
  ConsoleCapture cap;
  h.ReadHeader(dir.file("h"));
  EXPECT_EQ(h.status, c.status);
  if (c.error != nullptr) {
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"", " ERROR: ReadHeader in Grid_Module",
                                                     std::string(" ") + c.error + dir.file("h.hdr")}));
  } else {
    EXPECT_TRUE(cap.lines().empty());
    EXPECT_EQ(h.ncols, c.ncols);
    EXPECT_EQ(h.xmin, c.xmin);
    EXPECT_EQ(h.nodata, c.nodata);
    EXPECT_EQ(h.fileType, c.fileType);
  }
}

// The rows fix how lines are split. Labels match in all upper or all lower case, with NODATA_value
// as an accepted extra; other spellings such as Ncols are passed over without a report. A comma or
// blanks end a word, and a value may stand on a later line. A label with blanks counts only in
// quotes: '# FILE TYPE' I4 sets the type, while in NODATA VALUE -9999 the label is NODATA and the
// word VALUE fails as its number. XMIN stands for XLLCORNER, and its error names the latter.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadHeaderLines,
    ::testing::Values(
        LineCase{"LowerCaseLabel", "ncols 100\n", 0, 100, -9999.0, -9999.0f, "", nullptr},
        LineCase{"MixedCaseLabelIsPassedOver", "Ncols 100\n", 0, -9999, -9999.0, -9999.0f, "", nullptr},
        LineCase{"IntegerWithPoint", "NCOLS 100.0\n", -1, 0, 0, 0, "", "Error reading NCOLS in "},
        LineCase{"XminLabel", "XMIN 2.5\n", 0, -9999, 2.5, -9999.0f, "", nullptr},
        LineCase{"XminNotANumber", "XMIN abc\n", -1, 0, 0, 0, "", "Error reading XLLCORNER in "},
        LineCase{"ValueOnTheNextLine", "NCOLS\n\n100 ignored\n", 0, 100, -9999.0, -9999.0f, "", nullptr},
        LineCase{"CommaAndCrLf", "NCOLS,7\r\nxllcorner   5E5\r\n", 0, 7, 500000.0, -9999.0f, "", nullptr},
        LineCase{"NodataValue", "NODATA_VALUE -3.4028235e38\n", 0, -9999, -9999.0, -3.4028235e38f, "",
                 nullptr},
        LineCase{"EsriNodataLabel", "NODATA_value -3.4028235e38\n", 0, -9999, -9999.0, -3.4028235e38f, "",
                 nullptr},
        LineCase{"LowerCaseNodataValue", "nodata_value 32767\n", 0, -9999, -9999.0, 32767.0f, "", nullptr},
        // Words longer than 25 characters are read whole: cut to 25, the lowest real32 in fixed
        // point would read as -3.4e23 and leave the missing cells as data.
        LineCase{"LowestReal32InFixedPoint", "NODATA_VALUE -340282346638528859811704183484516925440.000000\n",
                 0, -9999, -9999.0, -3.4028235e38f, "", nullptr},
        LineCase{"LongCornerWord", "XLLCORNER 0.0000000000000000000000000625\n", 0, -9999, 6.25e-26, -9999.0f,
                 "", nullptr},
        LineCase{"UnquotedNodataValue", "NODATA VALUE -9999\n", -1, 0, 0, 0, "", "Error reading NODATA in "},
        LineCase{"QuotedFileType", "'# FILE TYPE' I4\n# FILE TYPE R8\n", 0, -9999, -9999.0, -9999.0f, "I4",
                 nullptr},
        LineCase{"QuotedBitDepth", "'# BIT DEPTH' x\n", -1, 0, 0, 0, "", "Error reading BITDEPTH in "}),
    [](const ::testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

TEST(ReadHeader, MissingCellSizeKeepsDefaults) {
  TempDir dir;
  // Without CELLSIZE the plain reader still succeeds and computes with the default: xmax = 2 *
  // -9999 + 10 = -19988. The refusal of such a frame comes from read_checked_header, in its
  // noCellsize row.
  testing::write_text_file(dir.file("h.hdr"), "NCOLS 3\nNROWS 2\nXLLCORNER 10\nYLLCORNER 20\n");
  GRID_HEADER h;
  h.ReadHeader(dir.file("h"));
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.cellsize, -9999.0);
  EXPECT_EQ(h.xmax, 2 * -9999.0 + 10.0);
}

// A header without a corner line is refused, naming the file and the key it lacks; a centre line
// gives the corner half a cell to the south-west, whichever line comes first.
TEST(ReadHeader, CornerKeysAreRequiredAndCentreKeysGiveTheCorner) {
  struct Case {
    const char* text;
    const char* missing;  // the reason, or nullptr when read
    double xmin, ymin;
  };
  const std::string counts = "NCOLS 3\nNROWS 2\nCELLSIZE 10\n";
  // With cells of 10, a centre at 15 gives the corner 15 - 5 = 10. When an axis has both a corner
  // and a centre line, the later one decides: in the last row x takes the corner 12, and y takes
  // the centre 25 and becomes 20. When both axes lack a line, the x reason is the one reported.
  const Case cases[] = {
      {"YLLCORNER 20\n", kMissingXCorner, 0, 0},
      {"XLLCORNER 10\n", kMissingYCorner, 0, 0},
      {"", kMissingXCorner, 0, 0},
      {"xllcenter 15\nXMIN 20\n", kMissingYCorner, 0, 0},
      {"XLLCENTER 15\nYLLCENTER 25\n", nullptr, 10.0, 20.0},
      {"xllcenter 15\nyllcorner 20\n", nullptr, 10.0, 20.0},
      {"XLLCENTER 15\nXLLCORNER 12\nYLLCORNER 25\nYLLCENTER 25\n", nullptr, 12.0, 20.0},
  };
  for (const Case& c : cases) {
    // With the counts last, CELLSIZE is read after the centre lines. Half a cell can therefore be
    // subtracted only once the whole file has been read; doing it line by line would use the
    // default cell size.
    for (const bool countsFirst : {true, false}) {
      TempDir dir;
      testing::write_text_file(dir.file("h.hdr"), countsFirst ? counts + c.text : c.text + counts);
      GRID_HEADER h;
      ConsoleCapture cap;
      h.ReadHeader(dir.file("h"));
      if (c.missing != nullptr) {
        EXPECT_EQ(h.status, -1) << c.text;
        EXPECT_EQ(cap.lines(), (std::vector<std::string>{"", " ERROR: ReadHeader in Grid_Module",
                                                         " ReadHeader failed for " + dir.file("h.hdr"),
                                                         std::string(" ") + c.missing}))
            << c.text;
      } else {
        EXPECT_EQ(h.status, 0) << c.text;
        EXPECT_TRUE(cap.lines().empty()) << c.text;
        EXPECT_EQ(h.xmin, c.xmin) << c.text;
        EXPECT_EQ(h.ymin, c.ymin) << c.text;
        // Three columns and two rows of 10 put the last cell 2 * 10 and 1 * 10 away from the
        // corner.
        EXPECT_EQ(h.xmax, c.xmin + 20.0) << c.text;
        EXPECT_EQ(h.ymax, c.ymin + 10.0) << c.text;
      }
    }
  }
}

// GDAL's EHdr header (ULXMAP, ULYMAP at the centre of the upper-left cell, XDIM, YDIM) gives the frame
// where the corner and cell size keys are absent; keys of the ESRI form win where both are given;
// cells that are not square are refused, naming the file. The missing-corner reason names the keys
// and the import tool.
TEST(ReadHeader, GdalEhdrKeysGiveTheFrameWhereTheCornerKeysAreAbsent) {
  // Wrapped in std::string so that the text is compared and not the address.
  EXPECT_EQ(std::string(kMissingXCorner),
            "XLLCORNER, XLLCENTER or ULXMAP not given (convert with tools/import-dem)");
  EXPECT_EQ(std::string(kMissingYCorner),
            "YLLCORNER, YLLCENTER or ULYMAP not given (convert with tools/import-dem)");
  struct Case {
    const char* name;
    std::string text;
    const char* refusal;  // the reason, or nullptr when read
    double xmin, ymin, cellsize;
  };
  // As gdal_translate -of EHdr writes a Float32 raster of 4 x 3 cells of 10 from (1000, 1970).
  const std::string gdal =
      "BYTEORDER      I\nLAYOUT         BIL\nNROWS          3\nNCOLS          4\nNBANDS         1\n"
      "NBITS          32\nBANDROWBYTES   16\nTOTALROWBYTES  16\nPIXELTYPE      FLOAT\n";
  // In the first row x is 1005 - 5 = 1000 and y is 1995 - (3 - 1) * 10 - 5 = 1970. A given
  // CELLSIZE also replaces XDIM in this arithmetic: with 20 the corner is 1005 - 10 = 995 and 1995
  // - 2 * 20 - 10 = 1945. The choice is made for each axis by itself, so XLLCORNER may be combined
  // with ULYMAP. XDIM and YDIM may differ by rounding, as 10 and 10.000000001 do, and the cell
  // size is then XDIM.
  const Case cases[] = {
      {"gdal",
       gdal + "ULXMAP         1005\nULYMAP         1995\nXDIM           10\nYDIM           10\n"
              "NODATA         -9999\n",
       nullptr, 1000.0, 1970.0, 10.0},
      {"lower case", "ncols 4\nnrows 3\nulxmap -2.5\nulymap 7.5\nxdim 5\nydim 5\n", nullptr, -5.0, -5.0, 5.0},
      {"corner keys win", gdal + "ULXMAP 1005\nULYMAP 1995\nXDIM 10\nYDIM 10\nXLLCORNER 0\nYLLCENTER 5\n",
       nullptr, 0.0, 0.0, 10.0},
      {"cellsize wins", gdal + "ULXMAP 1005\nULYMAP 1995\nXDIM 10\nYDIM 10\nCELLSIZE 20\n", nullptr, 995.0,
       1945.0, 20.0},
      {"one corner from each", gdal + "XLLCORNER 1000\nULYMAP 1995\nCELLSIZE 10\n", nullptr, 1000.0, 1970.0,
       10.0},
      {"rounding of the dims", gdal + "ULXMAP 1005\nULYMAP 1995\nXDIM 10\nYDIM 10.000000001\n", nullptr,
       1000.0, 1970.0, 10.0},
      {"not square", gdal + "ULXMAP 1015\nULYMAP 1995\nXDIM 30\nYDIM 10\n",
       "XDIM 30.0 and YDIM 10.0 differ: cells must be square", 0, 0, 0},
      {"no x corner", gdal + "ULYMAP 1995\nXDIM 10\nYDIM 10\n", kMissingXCorner, 0, 0, 0},
      {"no y corner", gdal + "ULXMAP 1005\nXDIM 10\nYDIM 10\n", kMissingYCorner, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_text_file(dir.file("e.hdr"), c.text);
    GRID_HEADER h;
    ConsoleCapture cap;
    h.ReadHeader(dir.file("e"));
    if (c.refusal != nullptr) {
      EXPECT_EQ(h.status, -1);
      EXPECT_EQ(cap.lines(), (std::vector<std::string>{"", " ERROR: ReadHeader in Grid_Module",
                                                       " ReadHeader failed for " + dir.file("e.hdr"),
                                                       std::string(" ") + c.refusal}));
      // A refused header has no frame to compare; the zeros in those rows are fillers.
      continue;
    }
    EXPECT_EQ(h.status, 0);
    EXPECT_TRUE(cap.lines().empty());
    EXPECT_EQ(h.xmin, c.xmin);
    EXPECT_EQ(h.ymin, c.ymin);
    EXPECT_EQ(h.cellsize, c.cellsize);
    EXPECT_EQ(h.xmax, c.xmin + (h.ncols - 1) * c.cellsize);
    EXPECT_EQ(h.ymax, c.ymin + (h.nrows - 1) * c.cellsize);
  }
}

// Two frames of equal counts agree within a thousandth of a cell at the corners and a millionth of
// the cell size; the first key out of tolerance is named with both headers.
TEST(FrameMismatch, CornersAndCellSizeWithinTheSuitesTolerance) {
  // A cell size of 90 makes the limits 0.09 for the corners and 0.00009 for the cell size. Hence
  // 100.089 and 90.00008 agree, while 100.091 and 90.001 do not.
  const RasterFrame ref{100.0, 200.0, 90.0};
  struct Case {
    RasterFrame frame;
    std::string text;
  } cases[] = {
      {{100.0, 200.0, 90.0}, ""},
      {{100.089, 199.911, 90.00008}, ""},
      {{100.091, 200.0, 90.0}, "xllcorner 100.091 in b.hdr, 100.0 in a.hdr"},
      {{100.0, 199.9, 90.0}, "yllcorner 199.9 in b.hdr, 200.0 in a.hdr"},
      {{100100.0, 200.0, 90.0}, "xllcorner 100100.0 in b.hdr, 100.0 in a.hdr"},
      {{100.0, 200.0, 30.0}, "cellsize 30.0 in b.hdr, 90.0 in a.hdr"},
      {{100100.0, 200.0, 30.0}, "cellsize 30.0 in b.hdr, 90.0 in a.hdr"},
      {{100.0, 200.0, 90.001}, "cellsize 90.001 in b.hdr, 90.0 in a.hdr"},
      {{std::nan(""), 200.0, 90.0}, "xllcorner NaN in b.hdr, 100.0 in a.hdr"},
  };
  // An empty string means agreement. Cell size is judged before the corners, so the frame that
  // differs in both is reported by its cell size. A NaN corner must count as a mismatch; as NaN
  // compares false with any number, a plain "difference > limit" would let it pass.
  for (const Case& c : cases)
    EXPECT_EQ(frame_mismatch(c.frame, "b.hdr", ref, "a.hdr"), c.text)
        << c.frame.xll << " " << c.frame.cellsize;
}

TEST(ReadHeader, MissingFileLeavesTheHeaderUnchanged) {
  TempDir dir;
  GRID_HEADER h;
  // Values other than the defaults, so that a reader which reset the members before opening the
  // file would be caught.
  h.SetHeader(5, 6, 1.0, 2.0, 3.0);
  ConsoleCapture cap;
  h.ReadHeader(dir.file("none"));
  EXPECT_EQ(h.status, -1);
  EXPECT_EQ(h.ncols, 5);
  EXPECT_EQ(h.cellsize, 3.0);
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"", " ERROR: ReadHeader in Grid_Module",
                                                   " File could not be opened for read-access",
                                                   " FILE: " + dir.file("none.hdr")}));
}

TEST(ReadHeader, BlankNameIsReportedAsNoNameNotAsAFileNamedHdr) {
  // The extension is taken off before the name is judged, so ".hdr" is as empty as blanks are.
  // Otherwise the reader would look for a file called .hdr in the current folder.
  for (const std::string name : {"", "   ", ".hdr"}) {
    GRID_HEADER h;
    ConsoleCapture cap;
    h.ReadHeader(name);
    EXPECT_EQ(h.status, -1);
    EXPECT_EQ(cap.lines(),
              (std::vector<std::string>{"", " ERROR: ReadHeader in Grid_Module", " No file name provided"}))
        << "'" << name << "'";
  }
}

// The check made before a grid is made from a header: the frame, each data file's length against
// it, and the room for its cells; a refusal names the header and the reason and leaves status -1.
TEST(ReadCheckedHeader, RefusesWithTheHeaderNameAndTheReason) {
  struct Case {
    const char* name;
    const char* header;
    const char* dataExtension;
    size_t dataBytes;
    // Text after "@" is appended to the full path, which is known only once the temporary folder
    // exists.
    std::string reason;  // "" : accepted; a leading "@" stands for the data file's name
  };
  // Both corners are supplied for each row, because ReadHeader would otherwise refuse the header
  // before the check under test is reached.
  const std::string frame = "XLLCORNER 0\nYLLCORNER 0\n";
  // The length needed is columns * rows * bytes per cell: 3 * 2 * 4 = 24, and 5000 * 5000 * 4 =
  // 100000000. The quoted bit depth of 64 doubles the cell, so the 24 bytes that satisfy wholeInt
  // are too few for eightByteDepth, which needs 48. Without a data file the length check is left
  // out and the header alone decides.
  const Case cases[] = {
      {"whole", "NCOLS 3\nNROWS 2\nCELLSIZE 10\n", ".flt", 24, ""},
      {"noData", "NCOLS 3\nNROWS 2\nCELLSIZE 10\n", nullptr, 0, ""},
      {"zeroCols", "NCOLS 0\nNROWS 2\nCELLSIZE 10\n", ".flt", 24, "NCOLS must be positive"},
      {"negativeRows", "NCOLS 3\nNROWS -1\nCELLSIZE 10\n", ".flt", 24, "NROWS must be positive"},
      {"noCellsize", "NCOLS 3\nNROWS 2\n", ".flt", 24, "CELLSIZE must be positive"},
      {"rowShort", "NCOLS 3\nNROWS 2\nCELLSIZE 10\n", ".flt", 12, "@ is too short: 12 of 24 bytes"},
      {"huge", "NCOLS 5000\nNROWS 5000\nCELLSIZE 10\n", ".flt", 16, "@ is too short: 16 of 100000000 bytes"},
      {"eightByteDepth", "NCOLS 3\nNROWS 2\nCELLSIZE 10\n'# BIT DEPTH' 64\n", ".int", 24,
       "@ is too short: 24 of 48 bytes"},
      {"wholeInt", "NCOLS 3\nNROWS 2\nCELLSIZE 10\n", ".int", 24, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testing::write_text_file(dir.file(std::string(c.name) + ".hdr"), frame + c.header);
    const std::string data =
        c.dataExtension == nullptr ? "" : dir.file(c.name + std::string(c.dataExtension));
    // Zeros are enough, as these rows test the length of the file and not its cells.
    if (!data.empty()) testing::write_binary_file(data, std::vector<unsigned char>(c.dataBytes, 0));
    std::string reason = c.reason;
    if (!reason.empty() && reason[0] == '@') reason = data + reason.substr(1);
    GRID_HEADER h;
    ConsoleCapture cap;
    // The third argument is the place named in the ERROR line, so the report points to the caller
    // and not to ReadHeader. The return value is true exactly in the rows without a reason.
    EXPECT_EQ(read_checked_header(h, dir.file(c.name), "Caller in Test_Module"), reason.empty()) << c.name;
    if (reason.empty()) {
      EXPECT_EQ(h.status, 0) << c.name;
      EXPECT_TRUE(cap.lines().empty()) << c.name;
    } else {
      EXPECT_EQ(h.status, -1) << c.name;
      EXPECT_EQ(cap.lines(), (std::vector<std::string>{"", " ERROR: Caller in Test_Module",
                                                       " ReadHeader failed for " + dir.file(c.name) + ".hdr",
                                                       " " + reason}))
          << c.name;
    }
  }
}

// A frame whose cells fit neither in memory nor in a scratch folder is refused with its cell count
// before anything is allocated.
TEST(ReadCheckedHeader, FrameTooLargeForMemoryWithoutScratchFolderIsRefusedWithItsCellCount) {
  TempDir dir;
  testing::write_text_file(dir.file("big.hdr"),
                           "NCOLS 100000\nNROWS 100000\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 1\n");
  // The count is 100000 * 100000 = 10000000000, more than 32 bits can hold, so the message also
  // shows that the product is formed in a wider type.
  GRID_HEADER h;
  ConsoleCapture cap;
  EXPECT_FALSE(read_checked_header(h, dir.file("big.hdr"), nullptr));
  EXPECT_EQ(h.status, -1);
  const std::vector<std::string> lines = cap.lines();
  ASSERT_GE(lines.size(), 2u);
  // Only the last two lines are compared, because no caller name is passed and what comes before
  // the reason is not the subject here.
  EXPECT_EQ(
      std::vector<std::string>(lines.end() - 2, lines.end()),
      (std::vector<std::string>{" ReadHeader failed for " + dir.file("big.hdr"),
                                " Grid of 10000000000 cells fits neither in memory nor in scratch space"}));
  // The same through a budget on a small frame.
  testing::write_text_file(dir.file("small.hdr"), "NCOLS 4\nNROWS 4\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 1\n");
  // Sets a limit of 10, below the 4 * 4 = 16 cells of the frame, so the refusal can be tested
  // without depending on the memory of the machine. It stays in force until the end of the test.
  CellBudgetScope budget(10);
  // A second capture keeps the report of the large frame out of the lines checked below.
  ConsoleCapture cap2;
  EXPECT_FALSE(read_checked_header(h, dir.file("small"), nullptr));
  EXPECT_EQ(cap2.lines().back(), " Grid of 16 cells fits neither in memory nor in scratch space");
}

TEST(RasterFrameFault, OneReasonPerFrameKey) {
  EXPECT_EQ(raster_frame_fault(1, 1, 0.5), "");
  EXPECT_EQ(raster_frame_fault(0, 1, 0.5), "NCOLS must be positive");
  EXPECT_EQ(raster_frame_fault(1, 0, 0.5), "NROWS must be positive");
  EXPECT_EQ(raster_frame_fault(1, 1, 0.0), "CELLSIZE must be positive");
  // Infinity is greater than zero, so a sign test alone would accept it; NaN has to be refused as
  // well.
  EXPECT_EQ(raster_frame_fault(1, 1, std::numeric_limits<double>::infinity()), "CELLSIZE must be positive");
  EXPECT_EQ(raster_frame_fault(1, 1, std::numeric_limits<double>::quiet_NaN()), "CELLSIZE must be positive");
}

// The small tools' header: a grid of 500 x 420 cells byte for byte, and values the 3-decimal fields
// cannot hold written whole instead of rounded.
TEST(NineLineHeader, ExampleByteForByteAndExactWhereThreeDecimalsLose) {
  // This overload takes the five values directly instead of a frame structure and must give the
  // same bytes.
  EXPECT_EQ(nine_line_header_text(500, 420, 250.0, 410.25, 10.0),
            "NCOLS      500\r\nNROWS      420\r\nXLLCORNER         250.000\r\nYLLCORNER         410.250\r\n"
            "CELLSIZE     10.000\r\nNODATA_VALUE  -9999.000\r\nBYTEORDER     LSBFIRST\r\n\r\n\r\n");
  // A row count of 0 is written as it stands; the text function does not judge the frame.
  const std::string geographic = nine_line_header_text(3, 0, -120.5, 45.0, 1.0 / 3600.0);
  EXPECT_NE(geographic.find("NROWS        0\r\n"), std::string::npos);
  EXPECT_NE(geographic.find("CELLSIZE 0.0002777777777777778\r\n"), std::string::npos);
  // Unlike writeHeader, which gives asterisks, this writer lets a count of nine digits run past
  // its field. Searching up to the line end makes sure that no digit was lost or added.
  EXPECT_NE(nine_line_header_text(123456789, 1, 0, 0, 1).find("NCOLS 123456789\r\n"), std::string::npos);
  TempDir dir;
  ASSERT_TRUE(write_nine_line_header(dir.file("a.hdr"), 500, 420, 250.0, 410.25, 10.0));
  EXPECT_EQ(testing::read_text_file(dir.file("a.hdr")), nine_line_header_text(500, 420, 250.0, 410.25, 10.0));
  // A folder that does not exist is not created; the failure shows in the return value.
  EXPECT_FALSE(write_nine_line_header(dir.file("no/such/folder/a.hdr"), 1, 1, 0, 0, 1));
}

}  // namespace
}  // namespace kestrand
