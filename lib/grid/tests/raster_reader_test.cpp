#include "grid/raster_reader.h"
#include "grid/raster_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "grid/raster_writer.h"
#include "platform/cell_budget.h"
#include "platform/endian.h"
#include "platform/paths.h"
#include "tests/support/access_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/limited_run.h"
#include "tests/support/raster_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::OwnedGrid;
using testing::TempDir;

constexpr const char* kRoutine = "ReadGrid in Grid_Module";

// The 4 x 3 raster of the clipping cases: lower-left (0, 0), cell size 10, cell (c, r) = 10 r + c.
const std::vector<std::vector<float>> kRaster = {{11, 12, 13, 14}, {21, 22, 23, 24}, {31, 32, 33, 34}};

template <typename T>
void write_raw(const std::string& path, const std::vector<T>& values) {
  std::vector<unsigned char> bytes(values.size() * sizeof(T));
  for (size_t i = 0; i < values.size(); ++i) put_le<T>(bytes.data() + i * sizeof(T), values[i]);
  testing::write_binary_file(path, bytes);
}

// A header with the frame of `ncols` x `nrows` cells of 10 at (0, 0) and `extra` lines.
void write_header(const std::string& path, int ncols, int nrows, const std::string& extra = "") {
  testing::write_text_file(path, "NCOLS " + std::to_string(ncols) + "\nNROWS " + std::to_string(nrows) +
                                     "\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 10\n" + extra);
}

template <typename T>
void expect_frame(const GridT<T>& g, int ncols, int nrows, double xmin, double ymin, double cs) {
  EXPECT_EQ(g.ncols, ncols);
  EXPECT_EQ(g.nrows, nrows);
  EXPECT_DOUBLE_EQ(g.xmin, xmin);
  EXPECT_DOUBLE_EQ(g.ymin, ymin);
  EXPECT_DOUBLE_EQ(g.cellsize, cs);
  EXPECT_DOUBLE_EQ(g.xmax, xmin + (ncols - 1) * cs);
  EXPECT_DOUBLE_EQ(g.ymax, ymin + (nrows - 1) * cs);
}

// Every writer's file read back, in memory and in a scratch file.
class ReadGridRoundTrip : public ::testing::TestWithParam<testing::Storage> {
 protected:
  testing::ScratchDir scratch_;
  TempDir dir_;
  bool disk() const { return GetParam() == testing::Storage::Disk; }
};

TEST_P(ReadGridRoundTrip, EveryWriterReadsBack) {
  const std::vector<std::vector<float>> r4rows = {{1.5f, -2.25f, 3}, {4, -9999, 6e10f}};
  OwnedGrid<float> r4, r4in;
  testing::grid_of(r4.g, r4rows, 100.0, 200.0, 2.5);
  WritefltR4(r4.g, dir_.file("r4"));
  ReadGrid(r4in.g, dir_.file("r4"), nullptr, disk());
  ASSERT_EQ(r4in.g.status, 0);
  EXPECT_EQ(r4in.g.onDisk, disk());
  if (disk()) {
    EXPECT_TRUE(r4in.g.rowAccess);
  }
  expect_frame(r4in.g, 3, 2, 100.0, 200.0, 2.5);
  EXPECT_EQ(testing::all_cells(r4in.g), testing::flat(r4rows));

  OwnedGrid<double> r8, r8in;
  testing::grid_of(r8.g, std::vector<std::vector<double>>{{0.5, 1e300}, {-3.0, 0.1}});
  WritefltR8(r8.g, dir_.file("r8"));
  {
    // The real32 file holds 1e300 as an infinity, which is no value: read as missing, with a WARNING.
    ConsoleCapture cap;
    ReadGrid(r8in.g, dir_.file("r8"), nullptr, disk());
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{" " + no_number_warning(1, dir_.file("r8.flt"))}));
  }
  ASSERT_EQ(r8in.g.status, 0);
  EXPECT_EQ(testing::all_cells(r8in.g), (std::vector<double>{0.5, -9999.0, -3.0, static_cast<double>(0.1f)}));

  const std::vector<std::vector<std::int32_t>> i4rows = {{7, -8, 16777216}, {-9999, 0, 2147483647}};
  OwnedGrid<std::int32_t> i4, fromFlt, fromInt;
  testing::grid_of(i4.g, i4rows);
  WritefltI4(i4.g, dir_.file("i4f"));
  WriteIntI4(i4.g, dir_.file("i4i"));
  ReadGrid(fromFlt.g, dir_.file("i4f"), nullptr, disk());
  ReadGrid(fromInt.g, dir_.file("i4i"), nullptr, disk());
  ASSERT_EQ(fromFlt.g.status, 0);
  ASSERT_EQ(fromInt.g.status, 0);
  EXPECT_EQ(testing::all_cells(fromInt.g), testing::flat(i4rows));
  // 2147483647 becomes the real32 2^31, beyond the 4-byte range: the type's minimum.
  EXPECT_EQ(testing::all_cells(fromFlt.g),
            (std::vector<std::int32_t>{7, -8, 16777216, -9999, 0, -2147483647 - 1}));

  const std::vector<std::vector<std::int64_t>> i8rows = {{(std::int64_t{1} << 40) + 1, -5}};
  OwnedGrid<std::int64_t> i8, i8in, i8flt;
  testing::grid_of(i8.g, i8rows);
  WriteIntI8(i8.g, dir_.file("i8i"));
  WritefltI8(i8.g, dir_.file("i8f"));
  ReadGrid(i8in.g, dir_.file("i8i"), nullptr, disk());
  ReadGrid(i8flt.g, dir_.file("i8f"), nullptr, disk());
  EXPECT_EQ(testing::all_cells(i8in.g), testing::flat(i8rows));
  EXPECT_EQ(testing::all_cells(i8flt.g), (std::vector<std::int64_t>{std::int64_t{1} << 40, -5}));

  OwnedGrid<std::int8_t> i1;
  i1.g.nodata = -9.0f;
  testing::grid_of(i1.g, std::vector<std::vector<std::int8_t>>{{-128, 5, 127}});
  WritefltI1(i1.g, dir_.file("i1"));
  OwnedGrid<float> i1in;
  ReadGrid(i1in.g, dir_.file("i1"), nullptr, disk());
  EXPECT_EQ(testing::all_cells(i1in.g), (std::vector<float>{-128, 5, 127}));
}

INSTANTIATE_TEST_SUITE_P(Storage, ReadGridRoundTrip,
                         ::testing::Values(testing::Storage::Memory, testing::Storage::Disk),
                         testing::storage_name);

TEST(ReadGrid, BaseNameAndBothExtensionsLoadTheSameRaster) {
  TempDir dir;
  testing::write_tiny_flt(dir.file("dem"), kRaster, 0.0, 0.0, 10.0);
  for (const char* name : {"dem", "dem.flt", "dem.FLT", "dem.flt   "}) {
    OwnedGrid<float> g;
    ReadGrid(g.g, dir.file(name));
    ASSERT_EQ(g.g.status, 0) << name;
    expect_frame(g.g, 4, 3, 0.0, 0.0, 10.0);
    EXPECT_EQ(g.g.cells, testing::flat(kRaster)) << name;
  }
}

TEST(ReadGrid, DataFileIsChosenByTheGridType) {
  TempDir dir;
  // Only an .int: a real grid does not find it, an integer grid reads it.
  write_raw<std::int32_t>(dir.file("ints.int"), {1, 2, 3, 4});
  write_header(dir.file("ints.hdr"), 2, 2);
  OwnedGrid<float> real;
  {
    ConsoleCapture cap;
    ReadGrid(real.g, dir.file("ints"));
    EXPECT_EQ(real.g.status, -1);
    EXPECT_EQ(cap.lines(), testing::report_lines(kRoutine, {"Cannot find raster file " + dir.file("ints")}));
  }
  OwnedGrid<std::int32_t> integer;
  ReadGrid(integer.g, dir.file("ints"));
  ASSERT_EQ(integer.g.status, 0);
  EXPECT_EQ(integer.g.cells, (std::vector<std::int32_t>{1, 2, 3, 4}));

  // An integer grid keeps a name ending in ".flt" whole.
  testing::write_tiny_flt(dir.file("reals"), {{-2.7f, 2.7f}, {-0.5f, 1e12f}}, 0.0, 0.0, 10.0);
  {
    OwnedGrid<std::int32_t> g;
    ConsoleCapture cap;
    ReadGrid(g.g, dir.file("reals.flt"));
    EXPECT_EQ(g.g.status, -1);
    EXPECT_EQ(cap.lines(),
              testing::report_lines(kRoutine, {"Cannot find raster file " + dir.file("reals.flt")}));
  }
  // Reals read into an I4 grid are truncated toward zero; beyond the range: the type's minimum.
  OwnedGrid<std::int32_t> truncated;
  ReadGrid(truncated.g, dir.file("reals"));
  ASSERT_EQ(truncated.g.status, 0);
  EXPECT_EQ(truncated.g.cells, (std::vector<std::int32_t>{-2, 2, 0, -2147483647 - 1}));

  // With both an .int and a .flt the integer grid reads the .int.
  write_raw<std::int32_t>(dir.file("reals.int"), {9, 8, 7, 6});
  OwnedGrid<std::int32_t> both;
  ReadGrid(both.g, dir.file("reals"));
  EXPECT_EQ(both.g.cells, (std::vector<std::int32_t>{9, 8, 7, 6}));
}

TEST(ReadGrid, IntegerFilesOfOtherWidthsAreConverted) {
  TempDir dir;
  write_raw<std::int64_t>(dir.file("wide.int"), {(std::int64_t{1} << 32) + 5, -1});
  write_header(dir.file("wide.hdr"), 2, 1);
  OwnedGrid<std::int32_t> narrow;
  ReadGrid(narrow.g, dir.file("wide"));
  ASSERT_EQ(narrow.g.status, 0);
  EXPECT_EQ(narrow.g.cells, (std::vector<std::int32_t>{5, -1}));

  write_raw<std::int16_t>(dir.file("short.int"), {-3, 32767});
  write_header(dir.file("short.hdr"), 2, 1, "'# FILE TYPE' IN\n'# BIT DEPTH' 16\n");
  OwnedGrid<std::int64_t> wide;
  ReadGrid(wide.g, dir.file("short"));
  ASSERT_EQ(wide.g.status, 0);
  EXPECT_EQ(wide.g.cells, (std::vector<std::int64_t>{-3, 32767}));

  // An R4 grid converts a real64 or integer file by its type instead of reinterpreting bytes.
  write_raw<double>(dir.file("r8.flt"), {0.1, -1e6});
  write_header(dir.file("r8.hdr"), 2, 1, "'# FILE TYPE' R8\n");
  OwnedGrid<float> r4;
  ReadGrid(r4.g, dir.file("r8"));
  ASSERT_EQ(r4.g.status, 0);
  EXPECT_EQ(r4.g.cells, (std::vector<float>{0.1f, -1e6f}));
}

struct TypeCase {
  const char* name;
  const char* headerLines;
  size_t bytesPerCell;
  const char* extension;
  const char* message;
};

class ReadGridFileType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ReadGridFileType, HeaderTypeAndBitDepthAreChecked) {
  const TypeCase& c = GetParam();
  TempDir dir;
  testing::write_binary_file(dir.file(std::string("t") + c.extension),
                             std::vector<unsigned char>(4 * c.bytesPerCell, 1));
  write_header(dir.file("t.hdr"), 2, 2, c.headerLines);
  OwnedGrid<std::int32_t> g;
  testing::grid_of(g.g, std::vector<std::vector<std::int32_t>>{{1}});
  ConsoleCapture cap;
  ReadGrid(g.g, dir.file("t"));
  EXPECT_EQ(g.g.status, -1);
  EXPECT_EQ(cap.lines(), testing::report_lines(kRoutine, {c.message}));
  // A refused raster leaves the grid as it was.
  EXPECT_EQ(g.g.ncols, 1);
  EXPECT_EQ(g.g.cells, (std::vector<std::int32_t>{1}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadGridFileType,
    ::testing::Values(TypeCase{"TwoByteIntWithoutDepth", "", 2, ".int", "Unknown bit depth"},
                      TypeCase{"I4WithDepth64", "'# FILE TYPE' I4\n'# BIT DEPTH' 64\n", 8, ".int",
                               "grid header file type and bit depth do not match"},
                      TypeCase{"UnknownType", "'# FILE TYPE' RE\n", 4, ".flt",
                               "Unrecognized raster file type: RE"},
                      // A named type over cells of the other width is not read as the named type.
                      TypeCase{"R4OverEightByteCells", "'# FILE TYPE' R4\n", 8, ".flt",
                               "grid header file type and bit depth do not match"},
                      TypeCase{"IntegerOfThreeBytes", "'# FILE TYPE' I\n'# BIT DEPTH' 24\n", 3, ".int",
                               "Unrecognized raster file type"},
                      TypeCase{"OneByteCells", "'# FILE TYPE' I1\n", 1, ".int",
                               "Unsupported grid type for this operation"}),
    [](const ::testing::TestParamInfo<TypeCase>& i) { return std::string(i.param.name); });

TEST(ReadGrid, HeaderWithoutAUsableFrameIsRefusedBeforeAnyChange) {
  TempDir dir;
  testing::write_binary_file(dir.file("a.flt"), std::vector<unsigned char>(16, 0));
  // Like the BIL-style header of GDAL's EHdr writer without its ULXMAP: no corner west.
  testing::write_text_file(dir.file("a.hdr"),
                           "BYTEORDER      I\nLAYOUT         BIL\nNROWS          2\nNCOLS          2\n"
                           "NBANDS         1\nNBITS          32\nULYMAP 15\nXDIM 10\n");
  testing::write_binary_file(dir.file("b.flt"), std::vector<unsigned char>(16, 0));
  testing::write_text_file(dir.file("b.hdr"), "NROWS 2\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 10\n");
  testing::write_binary_file(dir.file("e.flt"), std::vector<unsigned char>(16, 0));
  testing::write_text_file(dir.file("e.hdr"), "NCOLS 2\nNROWS 2\nXLLCORNER 0\nYLLCORNER 0\n");
  // A header without its corners is refused by the header reader, naming the key it lacks.
  testing::write_binary_file(dir.file("f.flt"), std::vector<unsigned char>(16, 0));
  testing::write_text_file(dir.file("f.hdr"), "NCOLS 2\nNROWS 2\nXLLCORNER 0\nCELLSIZE 10\n");
  // The refusal names the header file and the reason.
  testing::write_binary_file(dir.file("c.flt"), std::vector<unsigned char>(16, 0));
  testing::write_text_file(dir.file("c.hdr"), "NCOLS 0\nNROWS 2\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 10\n");
  testing::write_binary_file(dir.file("d.flt"), std::vector<unsigned char>(16, 0));
  testing::write_text_file(dir.file("d.hdr"), "NCOLS 2\nNROWS -2\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 10\n");
  // The header reader's own refusal, then the reader's line.
  auto corner_refusal = [&dir](const char* name, const char* key) {
    std::vector<std::string> lines = testing::report_lines(
        "ReadHeader in Grid_Module", {"ReadHeader failed for " + dir.file(name) + ".hdr", key});
    for (const std::string& l : testing::report_lines(kRoutine, {"ReadHeader failed for " + dir.file(name)}))
      lines.push_back(l);
    return lines;
  };
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"a", corner_refusal("a", kMissingXCorner)},
      {"f", corner_refusal("f", kMissingYCorner)},
      {"b", testing::report_lines(kRoutine,
                                  {"ReadHeader failed for " + dir.file("b.hdr"), "NCOLS must be positive"})},
      {"c", testing::report_lines(kRoutine,
                                  {"ReadHeader failed for " + dir.file("c.hdr"), "NCOLS must be positive"})},
      {"d", testing::report_lines(kRoutine,
                                  {"ReadHeader failed for " + dir.file("d.hdr"), "NROWS must be positive"})},
      {"e", testing::report_lines(
                kRoutine, {"ReadHeader failed for " + dir.file("e.hdr"), "CELLSIZE must be positive"})}};
  for (const auto& [name, lines] : cases) {
    OwnedGrid<float> g;
    testing::grid_of(g.g, std::vector<std::vector<float>>{{42}});
    ConsoleCapture cap;
    ReadGrid(g.g, dir.file(name));
    EXPECT_EQ(g.g.status, -1);
    EXPECT_EQ(cap.lines(), lines) << name;
    EXPECT_EQ(g.g.cells, (std::vector<float>{42}));
  }
}

// An integer grid takes an ".int" without looking for its header; the missing header is reported
// by the header reader first, then by ReadGrid with the name it was given.
TEST(ReadGrid, MissingHeaderIsReportedTwice) {
  TempDir dir;
  write_raw<std::int32_t>(dir.file("lone.int"), {1, 2});
  OwnedGrid<std::int32_t> g;
  ConsoleCapture cap;
  ReadGrid(g.g, dir.file("lone.int"));
  EXPECT_EQ(g.g.status, -1);
  EXPECT_FALSE(g.g.sized);
  EXPECT_EQ(
      cap.lines(),
      testing::concat(
          {testing::report_lines("ReadHeader in Grid_Module", {"File could not be opened for read-access",
                                                               "FILE: " + dir.file("lone.hdr")}),
           testing::report_lines(kRoutine, {"ReadHeader failed for " + dir.file("lone.int")})}));
}

TEST(ReadGrid, DataFileShorterThanTheFrameFailsWithCode5) {
  TempDir dir;
  // 5 x 4 cells announced, one row missing; once with the library's own header, once with a typed one.
  write_raw<float>(dir.file("short.flt"), std::vector<float>(15, 1.0f));
  write_header(dir.file("short.hdr"), 5, 4);
  write_raw<float>(dir.file("typed.flt"), std::vector<float>(15, 1.0f));
  write_header(dir.file("typed.hdr"), 5, 4, "'# FILE TYPE' R4\n");
  for (const char* name : {"short", "typed"}) {
    OwnedGrid<float> g;
    ConsoleCapture cap;
    ReadGrid(g.g, dir.file(name));
    EXPECT_EQ(g.g.status, -1);
    EXPECT_EQ(cap.lines(), testing::report_lines(kRoutine, {"Error in reading file: EOR or EOF encountered",
                                                            "FILE: " + dir.file(name) + ".flt"}));
    EXPECT_FALSE(g.g.sized);
  }
}

// A clipped read needing only the rows that a cut-off file still holds fails all the same.
TEST(ReadGrid, ClippedReadOfACutOffDataFileFailsWithCode5) {
  TempDir dir;
  write_raw<float>(dir.file("cut.flt"), {11, 12, 13, 14, 21, 22, 23, 24});
  write_header(dir.file("cut.hdr"), 4, 3);
  GRID_HEADER clip;
  clip.SetHeader(2, 1, 10.0, 20.0, 10.0);  // the raster's top row, columns 2 and 3
  OwnedGrid<float> g;
  ConsoleCapture cap;
  ReadGrid(g.g, dir.file("cut"), &clip);
  EXPECT_EQ(g.g.status, -1);
  EXPECT_EQ(cap.lines(), testing::report_lines(kRoutine, {"Error in reading file: EOR or EOF encountered",
                                                          "FILE: " + dir.file("cut") + ".flt"}));
  EXPECT_FALSE(g.g.sized);
}

TEST(ReadGrid, NamesAndGridTypesThatCannotBeRead) {
  TempDir dir;
  testing::write_tiny_flt(dir.file("dem"), kRaster, 0.0, 0.0, 10.0);
  OwnedGrid<float> r4;
  OwnedGrid<std::int8_t> i1;
  OwnedGrid<std::int16_t> i2;
  ConsoleCapture cap;
  ReadGrid(r4.g, "   ");
  ReadGrid(i1.g, dir.file("dem"));
  ReadGrid(i2.g, dir.file("dem"));
  EXPECT_EQ(r4.g.status, -1);
  EXPECT_EQ(i1.g.status, -1);
  EXPECT_FALSE(i1.g.sized);
  EXPECT_EQ(i2.g.status, -1);
  EXPECT_EQ(cap.lines(),
            testing::concat({testing::report_lines(kRoutine, {"No file name provided"}),
                             testing::report_lines(kRoutine, {"Not implemented for this grid type"}),
                             testing::report_lines(kRoutine, {"Not implemented for this grid type"})}));
}

TEST(ReadGrid, FileNodataCellsBecomeTheGridNodata) {
  TempDir dir;
  const float big = -3.4028235e38f;
  write_raw<float>(dir.file("dem.flt"), {big, 250.5f, 300.0f, big});
  write_header(dir.file("dem.hdr"), 2, 2, "NODATA_VALUE -3.4028235e38\n");
  OwnedGrid<float> g;
  ReadGrid(g.g, dir.file("dem"));
  ASSERT_EQ(g.g.status, 0);
  EXPECT_EQ(g.g.nodata, -9999.0f);
  EXPECT_EQ(g.g.cells, (std::vector<float>{-9999.0f, 250.5f, 300.0f, -9999.0f}));

  // The same through a scratch file and into an integer grid with its own nodata.
  write_raw<std::int32_t>(dir.file("ids.int"), {32767, 4, 32767, 5});
  write_header(dir.file("ids.hdr"), 2, 2, "NODATA_VALUE 32767\n");
  OwnedGrid<std::int32_t> ids;
  ids.g.nodata = -1.0f;
  ReadGrid(ids.g, dir.file("ids"));
  EXPECT_EQ(ids.g.cells, (std::vector<std::int32_t>{-1, 4, -1, 5}));
}

// A real64 raster whose nodata lies beyond the real32 range (the lowest real64, a common nodata of
// 64-bit rasters): its nodata cells become the grid's nodata in R4 and R8 grids, not infinities.
TEST(ReadGrid, Real64NodataBeyondTheReal32RangeIsMatched) {
  TempDir dir;
  const double lowest = std::numeric_limits<double>::lowest();
  write_raw<double>(dir.file("r8.flt"), {lowest, 250.5, -1e39, lowest});
  write_header(dir.file("r8.hdr"), 2, 2, "'# FILE TYPE' R8\nNODATA_VALUE -1.7976931348623157e+308\n");
  OwnedGrid<float> r4;
  ReadGrid(r4.g, dir.file("r8"));
  ASSERT_EQ(r4.g.status, 0);
  // -1e39 is no real32 either and rounds to the same infinity: matched at real32 precision.
  EXPECT_EQ(r4.g.cells, (std::vector<float>{-9999.0f, 250.5f, -9999.0f, -9999.0f}));
  OwnedGrid<double> r8;
  ReadGrid(r8.g, dir.file("r8"));
  ASSERT_EQ(r8.g.status, 0);
  EXPECT_EQ(r8.g.cells, (std::vector<double>{-9999.0, 250.5, -9999.0, -9999.0}));
}

// NaN and infinite cells of a file are no values: every read (each grid type, in memory or in a
// scratch file, whole or clipped) makes them missing and says so once, naming the data file.
TEST(ReadGrid, NonFiniteCellsAreMissingWithOneWarning) {
  testing::ScratchDir scratch;
  TempDir dir;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  write_raw<float>(dir.file("r4.flt"), {nan, 250.5f, inf, -inf, 7.0f, -9999.0f});
  write_header(dir.file("r4.hdr"), 3, 2);
  write_raw<double>(dir.file("r8.flt"),
                    {static_cast<double>(nan), 250.5, 1e300, -static_cast<double>(inf), 7.0, -9999.0});
  write_header(dir.file("r8.hdr"), 3, 2, "'# FILE TYPE' R8\n");
  // A file whose nodata is beyond the real32 range (an infinity here): its infinite cells are its
  // missing ones, without a word.
  write_raw<float>(dir.file("infNodata.flt"), {nan, 250.5f, inf, inf, 7.0f, -9999.0f});
  write_header(dir.file("infNodata.hdr"), 3, 2, "NODATA_VALUE 1e39\n");
  GRID_HEADER clip;
  clip.SetHeader(3, 2, 0.0, 0.0, 10.0);
  for (const bool disk : {false, true}) {
    for (const bool clipped : {false, true}) {
      const std::string how = std::string(disk ? "disk" : "memory") + (clipped ? " clipped" : "");
      const GRID_HEADER* c = clipped ? &clip : nullptr;
      {
        OwnedGrid<float> g;
        ConsoleCapture cap;
        ReadGrid(g.g, dir.file("r4"), c, disk);
        ASSERT_EQ(g.g.status, 0) << how;
        EXPECT_EQ(testing::all_cells(g.g), (std::vector<float>{-9999, 250.5f, -9999, -9999, 7, -9999}))
            << how;
        EXPECT_EQ(cap.lines(),
                  (std::vector<std::string>{" WARNING: 3 cells of " + dir.file("r4.flt") +
                                            " hold no finite number (NaN or infinity); read as missing"}))
            << how;
      }
      {
        // 1e300 is a real64 number no real32 holds: missing in a real32 grid, kept in a real64 one.
        OwnedGrid<float> g4;
        OwnedGrid<double> g8;
        ConsoleCapture cap;
        ReadGrid(g4.g, dir.file("r8"), c, disk);
        ReadGrid(g8.g, dir.file("r8"), c, disk);
        ASSERT_EQ(g4.g.status, 0) << how;
        ASSERT_EQ(g8.g.status, 0) << how;
        EXPECT_EQ(testing::all_cells(g4.g), (std::vector<float>{-9999, 250.5f, -9999, -9999, 7, -9999}))
            << how;
        EXPECT_EQ(testing::all_cells(g8.g), (std::vector<double>{-9999, 250.5, 1e300, -9999, 7, -9999}))
            << how;
        EXPECT_EQ(cap.lines(), (std::vector<std::string>{" " + no_number_warning(3, dir.file("r8.flt")),
                                                         " " + no_number_warning(2, dir.file("r8.flt"))}))
            << how;
      }
      {
        // An integer grid takes the grid's nodata for them, not the integer type's minimum.
        OwnedGrid<std::int32_t> g;
        ConsoleCapture cap;
        ReadGrid(g.g, dir.file("r4"), c, disk);
        ASSERT_EQ(g.g.status, 0) << how;
        EXPECT_EQ(testing::all_cells(g.g), (std::vector<std::int32_t>{-9999, 250, -9999, -9999, 7, -9999}))
            << how;
        EXPECT_EQ(cap.lines(), (std::vector<std::string>{" " + no_number_warning(3, dir.file("r4.flt"))}))
            << how;
      }
      {
        OwnedGrid<float> g;
        ConsoleCapture cap;
        ReadGrid(g.g, dir.file("infNodata"), c, disk);
        ASSERT_EQ(g.g.status, 0) << how;
        EXPECT_EQ(testing::all_cells(g.g), (std::vector<float>{-9999, 250.5f, -9999, -9999, 7, -9999}))
            << how;
        EXPECT_EQ(cap.lines(),
                  (std::vector<std::string>{" " + no_number_warning(1, dir.file("infNodata.flt"))}))
            << how;
      }
    }
  }
  EXPECT_EQ(no_number_warning(1, "a.flt"),
            "WARNING: 1 cell of a.flt holds no finite number (NaN or infinity); read as missing");
}

// The whole-raster read of a real32 file into memory, with its NaN, infinite and nodata cells at
// the ends of the spans it looks at together and at seeded places: each becomes the grid's nodata
// (the file's nodata replaced only where it differs from the grid's), the others stay, and the
// warning counts the cells that held no finite number.
TEST(ReadGrid, CellsToReplaceAnywhereInALargeRasterAreFound) {
  TempDir dir;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  constexpr int kCols = 700;
  constexpr int kRows = 3;
  const size_t n = static_cast<size_t>(kCols) * kRows;
  std::mt19937 rng(64);
  std::uniform_real_distribution<float> height(-50.0f, 3000.0f);
  for (const auto& [fileNodata, text] :
       {std::pair{-3.4028235e38f, "-3.4028235e38"}, std::pair{-9999.0f, "-9999"}}) {
    std::vector<float> cells(n);
    for (float& v : cells) v = height(rng);
    // Each kind at the ends of the first spans, with seeded others among them; further on, one
    // special cell alone in its span (the file's nodata, a NaN, the nodata again in the last cell).
    const float specials[] = {nan, inf, -inf, fileNodata};
    const size_t ends[] = {0, 255, 256, 511, 512, 767, 768, 1023};
    for (size_t k = 0; k < 8; ++k) cells[ends[k]] = specials[k % 4];
    for (int k = 0; k < 12; ++k) cells[rng() % 1024] = specials[k % 4];
    cells[1300] = fileNodata;
    cells[1800] = nan;
    cells[n - 1] = fileNodata;
    std::vector<float> expected(n);
    int noNumber = 0;
    for (size_t i = 0; i < n; ++i) {
      const float v = cells[i];
      const bool missing = !std::isfinite(v) || v == fileNodata;
      if (!std::isfinite(v)) ++noNumber;
      expected[i] = missing ? -9999.0f : v;
    }
    write_raw<float>(dir.file("big.flt"), cells);
    write_header(dir.file("big.hdr"), kCols, kRows, std::string("NODATA_VALUE ") + text + "\n");
    OwnedGrid<float> g;
    ConsoleCapture cap;
    ReadGrid(g.g, dir.file("big"));
    ASSERT_EQ(g.g.status, 0);
    ASSERT_EQ(g.g.cells.size(), n);
    for (size_t i = 0; i < n; ++i)
      ASSERT_EQ(g.g.cells[i], expected[i]) << "cell " << i << ", nodata " << fileNodata;
    EXPECT_EQ(cap.lines(),
              (std::vector<std::string>{" " + no_number_warning(noNumber, dir.file("big.flt"))}));
  }
}

TEST(ReadGrid, GdalMadeRasterReadsWithGdalsFrameAndValues) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  TempDir dir;
  testing::write_text_file(
      dir.file("src.asc"),
      "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 5000\ncellsize 30\nNODATA_value -9999\n"
      "1.5 2 3 4\n5 -9999 7 8.25\n9 10 11 12\n");
  testing::CommandResult r = testing::run_command("gdal_translate -q -of EHdr -ot Float32 " +
                                                  testing::shell_quote(dir.file("src.asc")) + " " +
                                                  testing::shell_quote(dir.file("gdal.bil")));
  ASSERT_EQ(r.status, 0) << r.output;
  // GDAL's own header (ULXMAP, ULYMAP, XDIM, YDIM; no corner keys, no CELLSIZE) gives GDAL's frame.
  std::filesystem::copy_file(dir.file("gdal.bil"), dir.file("gdal.flt"));
  {
    OwnedGrid<float> g;
    ConsoleCapture cap;
    ReadGrid(g.g, dir.file("gdal"));
    ASSERT_EQ(g.g.status, 0);
    EXPECT_TRUE(cap.lines().empty());
    expect_frame(g.g, 4, 3, 1000.0, 5000.0, 30.0);
    EXPECT_EQ(g.g.cells, (std::vector<float>{1.5f, 2, 3, 4, 5, -9999, 7, 8.25f, 9, 10, 11, 12}));
  }
  // Cells of GDAL's width and height that differ are refused, naming the header.
  const std::string gdalHeader = testing::read_text_file(dir.file("gdal.hdr"));
  {
    std::string text = gdalHeader;
    text.replace(text.find("YDIM"), std::string::npos, "YDIM 20\n");
    testing::write_text_file(dir.file("gdal.hdr"), text);
    OwnedGrid<float> g;
    ConsoleCapture cap;
    ReadGrid(g.g, dir.file("gdal"));
    EXPECT_EQ(g.g.status, -1);
    std::vector<std::string> lines = testing::report_lines(
        "ReadHeader in Grid_Module", {"ReadHeader failed for " + dir.file("gdal.hdr"),
                                      "XDIM 30.0 and YDIM 20.0 differ: cells must be square"});
    for (const std::string& l :
         testing::report_lines(kRoutine, {"ReadHeader failed for " + dir.file("gdal")}))
      lines.push_back(l);
    EXPECT_EQ(cap.lines(), lines);
  }
  testing::write_text_file(dir.file("gdal.hdr"), gdalHeader);
  // GDAL's cells with an ESRI-style header written here from GDAL's own frame.
  testing::AaiGrid a = testing::read_with_gdal(dir.file("gdal.bil"));
  std::filesystem::copy_file(dir.file("gdal.bil"), dir.file("esri.flt"));
  testing::write_text_file(dir.file("esri.hdr"), "ncols " + std::to_string(a.ncols) + "\nnrows " +
                                                     std::to_string(a.nrows) + "\nxllcorner " +
                                                     std::to_string(a.xll) + "\nyllcorner " +
                                                     std::to_string(a.yll) + "\ncellsize " +
                                                     std::to_string(a.cellsize) + "\nNODATA_VALUE -9999\n");
  OwnedGrid<float> g;
  ReadGrid(g.g, dir.file("esri"));
  ASSERT_EQ(g.g.status, 0);
  expect_frame(g.g, 4, 3, 1000.0, 5000.0, 30.0);
  ASSERT_EQ(a.values.size(), 12u);
  std::vector<float> expected(a.values.begin(), a.values.end());
  EXPECT_EQ(g.g.cells, expected);
  EXPECT_EQ(g.g.cells[5], -9999.0f);
}

// ---- Clipping ----

class ReadGridClip : public ::testing::Test {
 protected:
  void SetUp() override { testing::write_tiny_flt(dir_.file("r"), kRaster, 0.0, 0.0, 10.0); }
  // A clip grid (a bare frame) of ncols x nrows at (xmin, ymin).
  static GRID_HEADER clip(int ncols, int nrows, double xmin, double ymin, double cs = 10.0) {
    GRID_HEADER h;
    h.SetHeader(ncols, nrows, xmin, ymin, cs);
    return h;
  }
  TempDir dir_;
};

TEST_F(ReadGridClip, ClipInsideTakesItsFrameSnappedToTheRasterCells) {
  GRID_HEADER c = clip(2, 1, 12.0, 11.0);
  OwnedGrid<float> g;
  ReadGrid(g.g, dir_.file("r"), &c);
  ASSERT_EQ(g.g.status, 0);
  expect_frame(g.g, 2, 1, 10.0, 10.0, 10.0);
  EXPECT_EQ(g.g.cells, (std::vector<float>{22, 23}));
}

TEST_F(ReadGridClip, ClipBeyondEverySideGetsARingOfMinus9999) {
  GRID_HEADER c = clip(8, 7, -20.0, -20.0);
  for (bool disk : {false, true}) {
    testing::ScratchDir scratch;
    OwnedGrid<std::int32_t> g;
    ReadGrid(g.g, dir_.file("r"), &c, disk);
    ASSERT_EQ(g.g.status, 0);
    expect_frame(g.g, 8, 7, -20.0, -20.0, 10.0);
    std::vector<std::int32_t> expected(56, -9999);
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 4; ++col)
        expected[static_cast<size_t>((r + 2) * 8 + col + 2)] = 10 * (r + 1) + col + 1;
    EXPECT_EQ(testing::all_cells(g.g), expected) << (disk ? "scratch file" : "memory");
  }
}

TEST_F(ReadGridClip, ClipSharingTheUpperLeftCornerCutsEachRow) {
  GRID_HEADER c = clip(2, 3, 0.0, 0.0);
  OwnedGrid<float> g;
  ReadGrid(g.g, dir_.file("r"), &c);
  ASSERT_EQ(g.g.status, 0);
  expect_frame(g.g, 2, 3, 0.0, 0.0, 10.0);
  EXPECT_EQ(g.g.cells, (std::vector<float>{11, 12, 21, 22, 31, 32}));
}

TEST_F(ReadGridClip, ClipBesideOrWithoutFrameIsRefused) {
  GRID_HEADER beside = clip(2, 2, 100.0, 0.0);
  GRID_HEADER none;
  OwnedGrid<float> g;
  ConsoleCapture cap;
  ReadGrid(g.g, dir_.file("r"), &beside);
  EXPECT_EQ(g.g.status, -1);
  ReadGrid(g.g, dir_.file("r"), &none);
  EXPECT_EQ(g.g.status, -1);
  EXPECT_EQ(cap.lines(), testing::concat({testing::report_lines(kRoutine, {"Clipgrid does not overlap"}),
                                          testing::report_lines(kRoutine, {"Clipgrid not assigned"})}));
}

// A raster whose header's cell size spreads the clip frame over far more cells than both the raster
// and the clip frame hold (a cell size of 0.9 written for 90, millimetre cells) is not on the clip's
// ground: refused with the data file and both cell sizes before any grid is made, also where that
// frame would hold more cells than any memory or more columns than a grid can count; within the
// factor (a raster of a finer cell size than the clip's) it reads.
TEST_F(ReadGridClip, RasterOfAnotherGroundIsRefusedBeforeAnyGrid) {
  testing::write_tiny_flt(dir_.file("tiny"), {{5.0f}}, 0.0, 0.0, 0.002);
  testing::write_tiny_flt(dir_.file("dust"), {{5.0f}}, 0.0, 0.0, 1e-4);
  testing::write_tiny_flt(dir_.file("atom"), {{5.0f}}, 0.0, 0.0, 1e-9);
  const struct {
    const char* raster;
    GRID_HEADER clip;
    std::vector<std::string> lines;
  } refused[] = {
      {"r",
       clip(4, 3, 0.0, 0.0, 900.0),
       {"Cell size 10.0 does not lie on the frame of cell size 900.0",
        "49051 cells, over 64 times its 12 and the frame's 12"}},
      {"tiny",
       clip(4, 3, 0.0, 0.0, 10.0),
       {"Cell size 0.002 does not lie on the frame of cell size 10.0",
        "150025001 cells, over 64 times its 1 and the frame's 12"}},
      // Some 240 GB of cells.
      {"dust",
       clip(4, 3, 0.0, 0.0, 10.0),
       {"Cell size 1e-04 does not lie on the frame of cell size 10.0",
        "60000500001 cells, over 64 times its 1 and the frame's 12"}},
      // More than 2^31 columns.
      {"atom",
       clip(4, 3, 0.0, 0.0, 10.0),
       {"Cell size 1e-09 does not lie on the frame of cell size 10.0",
        "6.000005000301e+20 cells, over 64 times its 1 and the frame's 12"}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.raster);
    OwnedGrid<float> g;
    ConsoleCapture cap;
    ReadGrid(g.g, dir_.file(c.raster), &c.clip);
    EXPECT_EQ(g.g.status, -1);
    EXPECT_FALSE(g.g.sized);
    EXPECT_TRUE(g.g.cells.empty());
    EXPECT_EQ(cap.lines(), testing::report_lines(
                               kRoutine, {"FILE: " + dir_.file(c.raster) + ".flt", c.lines[0], c.lines[1]}));
  }
  // A one-cell raster eight times finer than the clip frame: 25 x 17 cells, within the bound.
  GRID_HEADER frame = clip(4, 3, 0.0, 0.0, 10.0);
  testing::write_tiny_flt(dir_.file("fine"), {{1.0f}}, 0.0, 0.0, 1.25);
  OwnedGrid<float> g;
  ReadGrid(g.g, dir_.file("fine"), &frame);
  ASSERT_EQ(g.g.status, 0);
  EXPECT_EQ(g.g.ncols, 25);
  EXPECT_EQ(g.g.nrows, 17);
}

TEST_F(ReadGridClip, ClipConvertedToMetresScalesARasterInFeet) {
  GRID_HEADER c = clip(4, 3, 0.0, 0.0, 3.048);
  c.convertedToMeters = true;
  OwnedGrid<float> g;
  ReadGrid(g.g, dir_.file("r"), &c);
  ASSERT_EQ(g.g.status, 0);
  expect_frame(g.g, 4, 3, 0.0, 0.0, 3.048);
  EXPECT_EQ(g.g.cells, testing::flat(kRaster));
}

// Clipped reads of seeded random rasters and clip frames (other cell sizes, corners off the raster's
// cells, frames reaching beyond any side or beside the raster), in memory and in a scratch file:
// each cell of the snapped frame holds the raster cell at its lower-left corner, or -9999 where the
// raster does not reach; a frame that covers no raster cell is refused.
TEST(ReadGrid, ClippedReadsEqualACellByCellLookup) {
  testing::ScratchDir scratch;
  TempDir dir;
  std::mt19937 rng(20240611);
  static constexpr double kSizes[] = {1.0, 10.0, 0.3, 30.0, 2.5};
  static constexpr double kClipScale[] = {0.5, 1.0, 1.7, 3.0};
  int overlapping = 0;
  for (int iter = 0; iter < 150; ++iter) {
    SCOPED_TRACE("iteration " + std::to_string(iter) + " of seed 20240611");
    const int nc = std::uniform_int_distribution<int>(1, 9)(rng);
    const int nr = std::uniform_int_distribution<int>(1, 9)(rng);
    const double cs = kSizes[std::uniform_int_distribution<int>(0, 4)(rng)];
    const double x0 = std::round(std::uniform_real_distribution<double>(-1e4, 1e4)(rng));
    const double y0 = std::round(std::uniform_real_distribution<double>(-1e4, 1e4)(rng));
    std::vector<std::vector<float>> rows(static_cast<size_t>(nr),
                                         std::vector<float>(static_cast<size_t>(nc)));
    for (int r = 0; r < nr; ++r)
      for (int c = 0; c < nc; ++c)
        rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = static_cast<float>(100 * r + c);
    testing::write_tiny_flt(dir.file("rnd"), rows, x0, y0, cs);
    OwnedGrid<float> raster;
    ReadGrid(raster.g, dir.file("rnd"));
    ASSERT_EQ(raster.g.status, 0);

    GRID_HEADER clip;
    const double ccs = cs * kClipScale[std::uniform_int_distribution<int>(0, 3)(rng)];
    const int cnc = std::uniform_int_distribution<int>(1, 8)(rng);
    const int cnr = std::uniform_int_distribution<int>(1, 8)(rng);
    const double xoff = std::uniform_real_distribution<double>(-4.0, nc + 1.0)(rng);
    const double yoff = std::uniform_real_distribution<double>(-4.0, nr + 1.0)(rng);
    clip.SetHeader(cnc, cnr, x0 + xoff * cs, y0 + yoff * cs, ccs);
    const bool disk = iter % 3 == 0;

    OwnedGrid<float> g;
    ConsoleCapture cap;
    ReadGrid(g.g, dir.file("rnd"), &clip, disk);
    // The frame snapped outward to the raster's cells: from the cell of the clip's upper-left
    // corner point to the cell of its lower-right corner point.
    int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
    raster.g.GetColRow(clip.xmin, clip.ymax, col1, row1);
    raster.g.GetColRow(clip.xmax, clip.ymin, col2, row2);
    const bool overlaps = std::max(col1, 1) <= std::min(col2, nc) && std::max(row1, 1) <= std::min(row2, nr);
    if (!overlaps) {
      EXPECT_EQ(g.g.status, -1);
      EXPECT_EQ(cap.lines(), testing::report_lines(kRoutine, {"Clipgrid does not overlap"}));
      continue;
    }
    ++overlapping;
    ASSERT_EQ(g.g.status, 0);
    EXPECT_EQ(g.g.onDisk, disk);
    EXPECT_EQ(g.g.cellsize, cs);
    double x1 = 0, y1 = 0;
    raster.g.GetXY(col1, row1, x1, y1);
    EXPECT_EQ(g.g.xmin, x1);
    EXPECT_EQ(g.g.ymax, y1);
    const int skipCol = (col1 < 0 && col2 > 0) ? 1 : 0;  // column numbers skip 0
    const int skipRow = (row1 < 0 && row2 > 0) ? 1 : 0;
    EXPECT_EQ(g.g.ncols, col2 - col1 + 1 - skipCol);
    EXPECT_EQ(g.g.nrows, row2 - row1 + 1 - skipRow);
    std::vector<float> expected;
    for (int r = 1; r <= g.g.nrows; ++r)
      for (int c = 1; c <= g.g.ncols; ++c) {
        double x = 0, y = 0;
        g.g.GetXY(c, r, x, y);
        int rc = 0, rr = 0;
        raster.g.GetColRow(x, y, rc, rr);
        expected.push_back(raster.g.inside(rc, rr) ? raster.g.val(rc, rr) : -9999.0f);
      }
    EXPECT_EQ(testing::all_cells(g.g), expected);
  }
  EXPECT_GT(overlapping, 75) << overlapping;
  EXPECT_LT(overlapping, 150) << overlapping;  // the refusals are covered too
}

// A raster of more than one read block (about 8.8 MB): converted whole, read into a scratch file,
// read whole as it is (with and without nodata cells), and clipped to a window across the blocks'
// boundary; every cell lands in its place.
TEST(ReadGrid, RasterOfSeveralReadBlocksLandsCellForCell) {
  testing::ScratchDir scratch;
  TempDir dir;
  constexpr int nc = 2000, nr = 1100;
  std::vector<float> cells(static_cast<size_t>(nc) * nr);
  for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<float>(i);
  write_raw<float>(dir.file("big.flt"), cells);
  write_header(dir.file("big.hdr"), nc, nr);

  OwnedGrid<std::int32_t> converted;
  ReadGrid(converted.g, dir.file("big"));
  ASSERT_EQ(converted.g.status, 0);
  EXPECT_EQ(converted.g.cells, std::vector<std::int32_t>(cells.begin(), cells.end()));

  OwnedGrid<float> onDisk;
  ReadGrid(onDisk.g, dir.file("big"), nullptr, true);
  ASSERT_EQ(onDisk.g.status, 0);
  EXPECT_EQ(testing::all_cells(onDisk.g), cells);

  // Read as they are into memory, and with the file's nodata (the last cell's value) replaced.
  OwnedGrid<float> same;
  ReadGrid(same.g, dir.file("big"));
  ASSERT_EQ(same.g.status, 0);
  EXPECT_EQ(same.g.cells, cells);
  write_raw<float>(dir.file("marked.flt"), cells);
  write_header(dir.file("marked.hdr"), nc, nr, "NODATA_VALUE " + std::to_string(nc * nr - 1) + "\n");
  ReadGrid(same.g, dir.file("marked"));
  ASSERT_EQ(same.g.status, 0);
  std::vector<float> marked = cells;
  marked.back() = -9999.0f;
  EXPECT_EQ(same.g.cells, marked);

  // Columns 3 to 7 of rows 2 to 1099 (the clip's corner points lie inside those cells).
  GRID_HEADER clip;
  clip.SetHeader(5, 1098, 25.0, 15.0, 10.0);
  OwnedGrid<std::int32_t> window;
  ReadGrid(window.g, dir.file("big"), &clip);
  ASSERT_EQ(window.g.status, 0);
  ASSERT_EQ(window.g.ncols, 5);
  ASSERT_EQ(window.g.nrows, 1098);
  std::vector<std::int32_t> expected;
  for (int r = 2; r <= 1099; ++r)
    for (int c = 3; c <= 7; ++c) expected.push_back((r - 1) * nc + (c - 1));
  EXPECT_EQ(window.g.cells, expected);
}

// ---- Storage ----

TEST(ReadGrid, GridBeyondTheBudgetLandsInAScratchFile) {
  testing::ScratchDir scratch;
  TempDir dir;
  testing::write_tiny_flt(dir.file("r"), kRaster, 0.0, 0.0, 10.0);
  OwnedGrid<float> g;
  {
    CellBudgetScope budget(11);
    ConsoleCapture cap;
    ReadGrid(g.g, dir.file("r"));
    EXPECT_EQ(cap.lines(),
              (std::vector<std::string>{" Unable to allocate memory for grid; using scratch space"}));
  }
  EXPECT_EQ(g.g.status, 0);
  EXPECT_TRUE(g.g.onDisk);
  EXPECT_TRUE(g.g.rowAccess);
  EXPECT_TRUE(g.g.cells.empty());
  EXPECT_EQ(testing::all_cells(g.g), testing::flat(kRaster));
}

TEST(ReadGrid, ScratchFileGridIsRefilledAndCanEndInCellAccess) {
  testing::ScratchDir scratch;
  TempDir dir;
  testing::write_tiny_flt(dir.file("r"), kRaster, 0.0, 0.0, 10.0);
  OwnedGrid<float> g;
  ReadGrid(g.g, dir.file("r"), nullptr, true);
  ASSERT_EQ(g.g.status, 0);
  const std::string oldScratch = g.g.scratchFile;
  ASSERT_TRUE(file_exists(oldScratch));
  testing::write_tiny_flt(dir.file("s"), {{1, 2}}, 5.0, 5.0, 1.0);
  ReadGrid(g.g, dir.file("s"), nullptr, true, std::nullopt, true);
  ASSERT_EQ(g.g.status, 0);
  EXPECT_TRUE(g.g.cellAccess);
  EXPECT_FALSE(g.g.rowAccess);
  expect_frame(g.g, 2, 1, 5.0, 5.0, 1.0);
  EXPECT_EQ(testing::all_cells(g.g), (std::vector<float>{1, 2}));
  // The old scratch file was deleted before the new one was made (which may reuse its name).
  EXPECT_EQ(file_exists(oldScratch), g.g.scratchFile == oldScratch);
}

// A read that fails after the grid was reset (here the scratch file stops growing after its first
// row, plain and clipped) leaves no grid behind: no frame, no cells, no scratch file, so nothing
// half read can be taken for the raster. The same reads without the limit succeed.
TEST(ReadGrid, ReadFailingAfterTheResetLeavesNoGrid) {
  testing::ScratchDir scratch;
  TempDir dir;
  testing::write_tiny_flt(dir.file("r"), kRaster, 0.0, 0.0, 10.0);
  testing::write_tiny_flt(dir.file("prior"), {{1.0f, 2.0f}}, 0.0, 0.0, 1.0);
  GRID_HEADER wide;
  wide.SetHeader(6, 5, -10.0, -10.0, 10.0);  // one ring of cells beyond the raster
  struct Case {
    const GRID_HEADER* clip;
    std::int64_t fileLimit;  // bytes: one grid row and a part of the next
    std::vector<float> cells;
  };
  std::vector<float> ringed(30, -9999.0f);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      ringed[static_cast<size_t>(r + 1) * 6 + static_cast<size_t>(c) + 1] = kRaster[r][c];
  const Case cases[] = {{nullptr, 20, testing::flat(kRaster)}, {&wide, 30, ringed}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.clip != nullptr ? "clipped" : "plain");
    OwnedGrid<float> g;
    ReadGrid(g.g, dir.file("prior"));
    ASSERT_EQ(g.g.status, 0);
    const std::vector<std::string> expected =
        testing::report_lines(kRoutine, {"Error in writing to file", "FILE: " + scratch.file("Scratch0")});
    const int status = testing::call_with_file_limit(
        [&]() {
          ConsoleCapture cap;
          ReadGrid(g.g, dir.file("r"), k.clip, true);
          if (g.g.status != -1) return 2;
          if (g.g.sized || g.g.exists() || !g.g.cells.empty() || !g.g.scratchFile.empty()) return 3;
          if (cap.lines() != expected) return 4;
          return std::filesystem::is_empty(scratch.file("")) ? 0 : 5;
        },
        k.fileLimit);
    EXPECT_EQ(status, 0)
        << "2: success reported; 3: a grid is left; 4: other console lines; 5: scratch file left";
    ReadGrid(g.g, dir.file("r"), k.clip, true);
    ASSERT_EQ(g.g.status, 0);
    EXPECT_EQ(testing::all_cells(g.g), k.cells);
  }
}

// A clip frame whose cells fit nowhere is refused at once, before anything is allocated or written,
// and the grid keeps what it held: a raster on the clip's ground (a 40 x 40 raster of 2.5 m cells
// under a 120 m x 100 m frame, 1,665 cells) beyond the memory a run may take, with no scratch
// folder. A header whose cell size is far below the clip frame asks for such a grid as well (a 1 x 1
// raster of 0.001 cells is 9,900,200,001 cells, about 40 GB; of 3e-5 cells 44 TB, more than a
// scratch folder holds): it is refused as a raster of another ground, with both cell sizes, however
// much memory and scratch space there are. A frame that fits reads as before.
TEST(ReadGrid, ClipFrameThatFitsNowhereIsRefusedBeforeAnyAllocation) {
  TempDir dir;
  testing::write_tiny_flt(dir.file("dot"), {{7.0f}}, 0.0, 0.0, 0.001);
  testing::write_tiny_flt(dir.file("mesh"), std::vector<std::vector<float>>(40, std::vector<float>(40, 3.0f)),
                          0.0, 0.0, 2.5);
  GRID_HEADER clip;
  clip.SetHeader(12, 10, 0.0, 0.0, 10.0);
  OwnedGrid<float> g;
  testing::write_tiny_flt(dir.file("prior"), {{1.0f, 2.0f}}, 0.0, 0.0, 1.0);
  ReadGrid(g.g, dir.file("prior"));
  ASSERT_EQ(g.g.status, 0);
  {
    utilities_state().reset();  // no scratch folder, as in a run that names none
    CellBudgetScope budget(1000);
    ConsoleCapture cap;
    ReadGrid(g.g, dir.file("mesh"), &clip);
    EXPECT_EQ(g.g.status, -1);
    EXPECT_EQ(cap.lines(),
              testing::report_lines(kRoutine, {"FILE: " + dir.file("mesh.flt"),
                                               "Grid of 1665 cells fits neither in memory nor in "
                                               "scratch space"}));
  }
  expect_frame(g.g, 2, 1, 0.0, 0.0, 1.0);
  EXPECT_EQ(g.g.cells, (std::vector<float>{1.0f, 2.0f}));
  {
    utilities_state().reset();
    CellBudgetScope budget(1000000);
    ConsoleCapture cap;
    ReadGrid(g.g, dir.file("dot"), &clip);
    EXPECT_EQ(g.g.status, -1);
    EXPECT_EQ(cap.lines(), testing::report_lines(kRoutine, {"FILE: " + dir.file("dot.flt"),
                                                            "Cell size 0.001 does not lie on the frame of "
                                                            "cell size 10.0",
                                                            "9900200001 cells, over 64 times its 1 and the "
                                                            "frame's 120"}));
  }
  expect_frame(g.g, 2, 1, 0.0, 0.0, 1.0);
  EXPECT_EQ(g.g.cells, (std::vector<float>{1.0f, 2.0f}));
  {
    testing::ScratchDir scratch;
    testing::write_tiny_flt(dir.file("speck"), {{7.0f}}, 0.0, 0.0, 3e-5);
    ConsoleCapture cap;
    ReadGrid(g.g, dir.file("speck"), &clip);
    EXPECT_EQ(g.g.status, -1);
    EXPECT_EQ(cap.lines(), testing::report_lines(kRoutine, {"FILE: " + dir.file("speck.flt"),
                                                            "Cell size 3e-05 does not lie on the frame of "
                                                            "cell size 10.0",
                                                            "11000007666668 cells, over 64 times its 1 and "
                                                            "the frame's 120"}));
    EXPECT_TRUE(std::filesystem::is_empty(scratch.file("")));
  }
  EXPECT_EQ(g.g.cells, (std::vector<float>{1.0f, 2.0f}));
  // A frame that fits: the raster's cell and -9999.0 around it.
  GRID_HEADER small;
  small.SetHeader(3, 2, -0.001, -0.001, 0.001);
  ReadGrid(g.g, dir.file("dot"), &small);
  ASSERT_EQ(g.g.status, 0);
  EXPECT_EQ(g.g.cells, (std::vector<float>{-9999.0f, 7.0f, -9999.0f, -9999.0f, -9999.0f, -9999.0f}));
}

// ---- The sample DEM ----

TEST(ReadGrid, SampleDemReadsWithItsFrameAndElevations) {
  const std::string base =
      std::filesystem::path(std::string(KESTRAND_TEST_DATA) + "/../../../../examples/jacksboro/elev_jb")
          .lexically_normal()
          .string();
  if (!file_exists(base + ".flt")) GTEST_SKIP() << "sample DEM not present";
  OwnedGrid<float> g;
  ReadGrid(g.g, base);
  ASSERT_EQ(g.g.status, 0);
  expect_frame(g.g, 323, 343, 195120.0, 4038840.0, 90.0);
  const auto [lo, hi] = std::minmax_element(g.g.cells.begin(), g.g.cells.end());
  EXPECT_GE(*lo, 230.0f);
  EXPECT_LE(*hi, 1080.0f);
  if (!testing::gdal_available()) return;
  // GDAL's statistics are computed on a copy, so that no side file lands beside the sample.
  TempDir dir;
  for (const char* ext : {".flt", ".hdr", ".prj"})
    std::filesystem::copy_file(base + ext, dir.file("dem") + ext);
  testing::CommandResult info = testing::gdalinfo_json(dir.file("dem.flt"));
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_EQ(testing::json_array(info.output, "size"), (std::vector<double>{323, 343}));
  EXPECT_EQ(testing::json_array(info.output, "geoTransform"),
            (std::vector<double>{g.g.xmin, 90, 0, g.g.ymin + 343 * 90.0, 0, -90}));
  EXPECT_NEAR(testing::json_number(info.output, "minimum"), *lo, 1e-3);  // GDAL prints 3 decimals
  EXPECT_NEAR(testing::json_number(info.output, "maximum"), *hi, 1e-3);
}

}  // namespace
}  // namespace kestrand
