/*
 * Writes small in-memory tables of lines, points and polygons as shapefile sets and checks what
 * lands on disk. A test builds a table, gives its records values and geometry, calls a writer on a
 * temporary folder, then checks the table's status, the console text and the bytes at fixed
 * offsets. Several tests then let GDAL read the same files as a second opinion; those checks come
 * last, because a missing tool skips the rest of the test. The clock is fixed for the whole run of
 * a test, since the dBASE header carries the date of writing.
 */
#include "variants/build2013/shapefile_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "datatable/shapefile_reader.h"
#include "datatable/table_open.h"
#include "inputfile/field_entry.h"
#include "platform/clock.h"
#include "platform/endian.h"
#include "platform/paths.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/shapefile_fixtures.h"
#include "tests/support/temp_dir.h"

namespace kestrand::build2013 {
namespace {

using shapefile_test::gdal_features;
using testing::ConsoleCapture;
using testing::TempDir;
using Lines = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

// Creates a table of n records with its console output captured, so that a test's own capture sees
// writer messages only. The status check is an EXPECT because an ASSERT returns without a value
// and cannot be used in a function that returns the table.
template <typename Table>
Table make_table(const std::vector<ATTRIBUTETYPE>& fields, std::int64_t n) {
  ConsoleCapture quiet;
  Table t;
  NewDataTable(t, std::nullopt, fields, n);
  EXPECT_EQ(t.status, 0);
  return t;
}

// Adds the segment storage that setSegmentXY and the parts list need. A record whose segment is
// never filled keeps no vertices, which the tests use to get records that must be left out.
LINEVECTORTYPE line_table(const std::vector<ATTRIBUTETYPE>& fields, std::int64_t n) {
  LINEVECTORTYPE t = make_table<LINEVECTORTYPE>(fields, n);
  t.initializeSegments();
  return t;
}

// Shapefiles mix byte orders: the file code, file lengths, record numbers and record lengths are
// big-endian, while shape types, boxes, counts and coordinates are little-endian. Reading with the
// wrong helper gives a wrong number, not an error.
std::int32_t be32(const Bytes& b, size_t at) {
  return get_be<std::int32_t>(b.data() + at);
}
std::int32_t le32(const Bytes& b, size_t at) {
  return get_le<std::int32_t>(b.data() + at);
}
double le64(const Bytes& b, size_t at) {
  return get_le<double>(b.data() + at);
}
std::int16_t le16(const Bytes& b, size_t at) {
  return get_le<std::int16_t>(b.data() + at);
}

// The text of field `j` (0-based, of the output fields) in dBASE record `k` (0-based).
std::string dbf_value(const Bytes& dbf, int k, size_t start, size_t width) {
  // The dBASE header holds its own length at byte 8 and the record length at byte 10. Byte 0 of a
  // record is the deletion flag, so the first field starts at 1, and a field after one of width 5
  // starts at 6.
  const size_t header = static_cast<size_t>(le16(dbf, 8));
  const size_t record = static_cast<size_t>(le16(dbf, 10));
  return std::string(dbf.begin() + static_cast<std::ptrdiff_t>(header + record * k + start),
                     dbf.begin() + static_cast<std::ptrdiff_t>(header + record * k + start + width));
}

// The three files of `base` that exist.
int files_present(const std::string& base) {
  // Counting the three extensions separately lets a test that expects 0 also catch a writer that
  // stopped halfway and left one file behind.
  int n = 0;
  for (const char* ext : {".shp", ".shx", ".dbf"}) n += file_exists(base + ext) ? 1 : 0;
  return n;
}

class Build2013Writers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dBASE header stores the year less 1900, then month and day, so this date must appear as
    // 124, 3, 9.
    set_clock_source([] { return LocalDateTime{2024, 3, 9, 12, 0, 0, 0}; });
  }
  // The clock source lives outside the fixture, so it is cleared after each test; otherwise the
  // fixed date would carry over into later tests of the same program.
  void TearDown() override { set_clock_source(nullptr); }
  TempDir dir_;
};

// The IDs 3, 1, 2, 7 are out of order and record 4 has no vertices, so the output must be records
// 2, 3, 1. Attributes have to move with their geometry, which the row texts at the end confirm.
TEST_F(Build2013Writers, LinesComeOutByAscendingIdWithoutLinesWithoutVertices) {
  LINEVECTORTYPE t = line_table({field_entry("ID", "I4", 6, 0), field_entry("ELEV", "R4", 10, 2),
                                 field_entry("HIDDEN", "I4", 5, 0), field_entry("NAME", "C ", 12, 0)},
                                4);
  // Field numbers count from 1; this makes column 1 the one whose values decide the output order.
  t.IDfield = 1;
  // A field with its flag off takes no part in the output: neither its descriptor nor its value 99
  // may reach the .dbf.
  t.field(3).outFlag = false;
  const std::int32_t ids[] = {3, 1, 2, 7};
  for (int r = 1; r <= 4; ++r) {
    t.WriteI4Value(1, r, ids[r - 1]);
    t.WriteR4Value(2, r, 1.5f * static_cast<float>(r));
    t.WriteI4Value(3, r, 99);
    t.WriteCharValue(4, r, "road " + std::to_string(r));
  }
  t.setSegmentXY(1, {0.0, 10.0, 20.0, 30.0}, {0.0, 5.0, 0.0, 5.0});
  t.segment[0].parts = {1, 3};  // two parts: vertices 1-2 and 3-4
  t.setSegmentXY(2, {100.0, 110.0}, {50.0, 60.0});
  t.setSegmentXY(3, {-5.0, -15.0}, {-1.0, -2.0});
  // Record 4 (ID 7) has no vertices.

  ConsoleCapture cap;
  // The trailing blanks are deliberate: the files are read back below as roads.shp, roads.shx and
  // roads.dbf, so the writer has to trim the name.
  WriteShapefile(t, dir_.file("roads") + "  ");
  ASSERT_EQ(t.status, 0) << cap.text();
  EXPECT_EQ(cap.text(), "");
  const Bytes shp = testing::read_binary_file(dir_.file("roads.shp"));
  const Bytes shx = testing::read_binary_file(dir_.file("roads.shx"));
  const Bytes dbf = testing::read_binary_file(dir_.file("roads.dbf"));
  // Records: ID 1 (2 vertices), ID 2 (2 vertices), ID 3 (4 vertices, 2 parts).
  ASSERT_EQ(shp.size(), 100u + (52 + 4 + 32) * 2 + (52 + 8 + 64));
  // The index is a 100-byte header plus 8 bytes per record, here 124 bytes. Header lengths count
  // 16-bit words, which gives the 62 expected at byte 24.
  ASSERT_EQ(shx.size(), 100u + 8 * 3);
  EXPECT_EQ(be32(shp, 24), static_cast<std::int32_t>(shp.size() / 2));
  EXPECT_EQ(be32(shx, 24), 62);
  EXPECT_EQ(le32(shp, 32), 3);
  EXPECT_EQ(le64(shp, 36), -15.0);  // the true box of what was written
  EXPECT_EQ(le64(shp, 44), -2.0);
  EXPECT_EQ(le64(shp, 52), 110.0);
  EXPECT_EQ(le64(shp, 60), 60.0);
  // Walks the records by their own lengths and compares each with its index entry. The first
  // record has 80 bytes of content, stored as 40 words, so the walk goes from byte 100 to 188 and
  // the index offsets run 50, 94, 138. Ending exactly at the file size shows there are no gaps or
  // spare bytes.
  size_t at = 100;
  for (int j = 1; j <= 3; ++j) {
    EXPECT_EQ(be32(shp, at), j);
    EXPECT_EQ(be32(shx, 100 + 8 * (j - 1)), static_cast<std::int32_t>(at / 2));
    EXPECT_EQ(be32(shx, 104 + 8 * (j - 1)), be32(shp, at + 4));
    at += 8 + 2 * static_cast<size_t>(be32(shp, at + 4));
  }
  EXPECT_EQ(at, shp.size());
  // The third record (ID 3) keeps its two parts, 0 and 2.
  const size_t third = 100 + 2 * (52 + 4 + 32);
  // Within a record the part count follows 8 bytes of record header, 4 of shape type and 32 of
  // box, hence 44. The part starts begin at 52. The table counts first vertices from 1, the file
  // from 0, so {1, 3} becomes 0 and 2.
  EXPECT_EQ(le32(shp, third + 44), 2);
  EXPECT_EQ(le32(shp, third + 52), 0);
  EXPECT_EQ(le32(shp, third + 56), 2);
  EXPECT_EQ(get_le<std::uint32_t>(dbf.data() + 4), 3u);
  EXPECT_EQ(dbf[1], 124);  // 2024
  EXPECT_EQ(dbf[2], 3);
  EXPECT_EQ(dbf[3], 9);

  // The byte checks above have already run at this point; without the tools the test is reported
  // as skipped, but a failure above still counts.
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  const auto info = testing::ogrinfo_summary(dir_.file("roads.shp"));
  EXPECT_NE(info.output.find("Geometry: Line String"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Feature Count: 3"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("ID: Integer (6.0)"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("ELEV: Real (10.2)"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("NAME: String (12.0)"), std::string::npos) << info.output;
  EXPECT_EQ(info.output.find("HIDDEN"), std::string::npos) << info.output;
  const auto gdal = gdal_features(dir_.file("roads.shp"));
  ASSERT_EQ(gdal.rows.size(), 3u) << gdal.output;
  EXPECT_EQ(gdal.header, (Lines{"WKT", "ID", "ELEV", "NAME"}));
  // Table record 2 comes first because its ID is 1; its ELEV is 1.5 times 2, written with two
  // decimals.
  EXPECT_EQ(gdal.rows[0], (Lines{"LINESTRING (100 50,110 60)", "1", "3.00", "road 2"}));
  EXPECT_EQ(gdal.rows[1], (Lines{"LINESTRING (-5 -1,-15 -2)", "2", "4.50", "road 3"}));
  EXPECT_EQ(gdal.rows[2], (Lines{"MULTILINESTRING ((0 0,10 5),(20 0,30 5))", "3", "1.50", "road 1"}));
}

// Both records have vertices, so the ID of 0 is the sole reason for refusal. The valid ID 4 stands
// first, which shows that IDs are checked before anything is created, not while records are being
// written.
TEST_F(Build2013Writers, IdOfZeroStopsTheLineWriterBeforeAnyFile) {
  LINEVECTORTYPE t = line_table({field_entry("ID", "I4", 6, 0)}, 2);
  t.IDfield = 1;
  t.WriteI4Value(1, 1, 4);
  t.WriteI4Value(1, 2, 0);
  t.setSegmentXY(1, {0.0, 1.0}, {0.0, 1.0});
  t.setSegmentXY(2, {0.0, 1.0}, {0.0, 1.0});
  ConsoleCapture cap;
  WriteShapefile(t, dir_.file("bad"));
  EXPECT_EQ(t.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: WriteShapefile in DataTableModule", " Negative or zero ID"}));
  EXPECT_EQ(files_present(dir_.file("bad")), 0);

  // The writers Quenfall and Jessamor link take any ID, in ascending order.
  cap.clear();
  // The same table is written again under the other ID rule, so the status of -1 left by the
  // refused call must be set back to 0 by the writer.
  WriteShapefile(t, dir_.file("any"), std::nullopt, IdRule::I4);
  ASSERT_EQ(t.status, 0) << cap.text();
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  const auto lines = gdal_features(dir_.file("any.shp"));
  ASSERT_EQ(lines.rows.size(), 2u) << lines.output;
  // Table order is 4, 0; output order is 0, 4.
  EXPECT_EQ(lines.rows[0][1], "0");
  EXPECT_EQ(lines.rows[1][1], "4");
}

// Two ways of having nothing to write: a line table with two records but no vertices, and a
// polygon table with no records. Both must still give complete, readable files.
TEST_F(Build2013Writers, EmptyTableGivesHeadersWithAZeroBox) {
  LINEVECTORTYPE t = line_table({field_entry("ID", "I4", 6, 0), field_entry("V", "R8", 12, 3)}, 2);
  t.IDfield = 1;
  ConsoleCapture cap;
  WriteShapefile(t, dir_.file("empty"));
  ASSERT_EQ(t.status, 0) << cap.text();
  for (const char* ext : {".shp", ".shx"}) {
    const Bytes b = testing::read_binary_file(dir_.file(std::string("empty") + ext));
    ASSERT_EQ(b.size(), 100u) << ext;
    EXPECT_EQ(be32(b, 0), 9994);
    EXPECT_EQ(be32(b, 24), 50);
    EXPECT_EQ(le32(b, 28), 1000);
    EXPECT_EQ(le32(b, 32), 3);
    // Bytes 36 to 99 are the eight box values. With no vertex to set them they must be plain
    // zeros, not the starting values of a minimum and maximum search.
    for (size_t i = 36; i < 100; ++i) EXPECT_EQ(b[i], 0) << ext << " byte " << i;
  }
  const Bytes dbf = testing::read_binary_file(dir_.file("empty.dbf"));
  // A 32-byte header, two 32-byte descriptors, the 0x0D that ends the descriptors and the 0x1A
  // that ends the file. The header length of 97 leaves out that last byte.
  ASSERT_EQ(dbf.size(), 32u + 64 + 1 + 1);
  EXPECT_EQ(dbf[0], 3);
  EXPECT_EQ(get_le<std::uint32_t>(dbf.data() + 4), 0u);
  EXPECT_EQ(le16(dbf, 8), 97);
  // One deletion flag plus the widths 6 and 12; the record length is stored even when there are no
  // records.
  EXPECT_EQ(le16(dbf, 10), 1 + 6 + 12);
  EXPECT_EQ(dbf[96], 0x0D);
  EXPECT_EQ(dbf[97], 0x1A);

  POLYVECTORTYPE p =
      make_table<POLYVECTORTYPE>({field_entry("ID", "I4", 6, 0), field_entry("V", "R8", 12, 3)}, 0);
  WritePolygonShapefile(p, dir_.file("emptypoly"));
  ASSERT_EQ(p.status, 0) << cap.text();
  Bytes poly = testing::read_binary_file(dir_.file("emptypoly.shp"));
  ASSERT_EQ(poly.size(), 100u);
  EXPECT_EQ(le32(poly, 32), 5);
  Bytes line = testing::read_binary_file(dir_.file("empty.shp"));
  // The shape type, 5 for polygons and 3 for lines, is the one permitted difference. Once it is
  // patched, the two headers must agree byte for byte.
  put_le<std::int32_t>(poly.data() + 32, 3);
  EXPECT_EQ(poly, line);
  EXPECT_EQ(testing::read_binary_file(dir_.file("emptypoly.dbf")), dbf);
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  const auto info = testing::ogrinfo_summary(dir_.file("empty.shp"));
  EXPECT_NE(info.output.find("Feature Count: 0"), std::string::npos) << info.output;
}

TEST_F(Build2013Writers, FeetTablesAreWrittenInFeet) {
  LINEVECTORTYPE t = line_table({field_entry("ID", "I4", 6, 0)}, 1);
  // The flag says the coordinates were changed from feet to metres in memory, so the writer has to
  // convert them back for the vertices and for both boxes.
  t.convertedToMeters = true;
  t.setSegmentXY(1, {10.0, 20.0}, {-10.0, 0.0});
  ConsoleCapture cap;
  WriteShapefile(t, dir_.file("feet"));
  ASSERT_EQ(t.status, 0) << cap.text();
  const Bytes shp = testing::read_binary_file(dir_.file("feet.shp"));
  // The first vertex of a one-part line lies 56 bytes into the record, after the single part
  // start. The expected number is ten times 3.280839920043945, a factor of single precision; 10 /
  // 0.3048 in double precision gives 32.8083989..., which would fail these exact comparisons.
  EXPECT_EQ(le64(shp, 100 + 56), 32.80839920043945);
  EXPECT_EQ(le64(shp, 100 + 64), -32.80839920043945);
  EXPECT_EQ(le64(shp, 36), 32.80839920043945);        // file box in feet
  EXPECT_EQ(le64(shp, 100 + 12), 32.80839920043945);  // record box in feet
}

// One field per special case of descriptor or text: an overflowing integer, widths above 255 and
// above 127, a blank in the name, a long text, and a type other than number or character.
TEST_F(Build2013Writers, FieldDescriptorsAndFieldTexts) {
  LINEVECTORTYPE t = line_table({field_entry("COUNT", "I4", 5, 0), field_entry("NARROW", "I4", 4, 0),
                                 field_entry("TEXT300", "C ", 300, 0), field_entry("WIDE", "R8", 200, 2),
                                 field_entry("MEAN PREC", "R4", 8, 0), field_entry("NOTE", "C ", 150, 0),
                                 field_entry("ODD", "L ", 3, 0)},
                                3);
  // NARROW must be 4 wide when written, so that 123456 overflows in two records while 12 fits in
  // the third.
  t.field(2).width = 4;
  t.field(7).width = 3;
  const std::string longText(130, 'x');
  const std::int32_t counts[] = {7, -18, -9};
  for (int r = 1; r <= 3; ++r) {
    t.WriteI4Value(1, r, counts[r - 1]);
    t.WriteI4Value(2, r, r == 3 ? 12 : 123456);
    t.WriteCharValue(3, r, "t");
    t.WriteR8Value(4, r, -9999.0);
    t.WriteR4Value(5, r, 12.25f);
    t.WriteCharValue(6, r, longText);
    t.setSegmentXY(r, {0.0, 1.0}, {0.0, static_cast<double>(r)});
  }
  ConsoleCapture cap;
  WriteShapefile(t, dir_.file("fields"), -9999);
  ASSERT_EQ(t.status, 0) << cap.text();
  // One WARNING for the field whose values do not fit, whatever the number of such values.
  EXPECT_EQ(cap.lines(),
            (Lines{" WARNING: WriteShapefile: values too wide for field NARROW are written as asterisks"}));
  const Bytes dbf = testing::read_binary_file(dir_.file("fields.dbf"));
  const size_t nfields = 7;
  EXPECT_EQ(le16(dbf, 8), static_cast<std::int16_t>(33 + 32 * nfields));
  // The widths also give the field starts used below: 1, 6, 10, 310, 510, 518 and 668, for a
  // record of 671 bytes.
  EXPECT_EQ(le16(dbf, 10), 1 + 5 + 4 + 300 + 200 + 8 + 150 + 3);
  auto descriptor = [&](size_t j) { return dbf.data() + 32 + 32 * j; };
  EXPECT_EQ(descriptor(2)[11], 'C');
  // The width takes the byte that normally holds the decimal count as its high byte: 44 + 1 * 256
  // = 300.
  EXPECT_EQ(descriptor(2)[16], 44);  // 300 in two bytes
  EXPECT_EQ(descriptor(2)[17], 1);
  EXPECT_EQ(descriptor(3)[11], 'N');
  EXPECT_EQ(descriptor(3)[16], 200);
  // WIDE was declared with two decimals, yet this byte is 0, because at this width it belongs to
  // the width. The decimals still show in the text, -9999.00.
  EXPECT_EQ(descriptor(3)[17], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(descriptor(4)), 10), std::string("MEAN_PREC\0", 10));
  // A field of the unhandled type is described as numeric and its values come out blank, so it
  // still fills its 3 bytes and the record length holds.
  EXPECT_EQ(descriptor(6)[11], 'N');
  EXPECT_EQ(dbf[32 + 32 * nfields], 0x0D);
  EXPECT_EQ(dbf.back(), 0x1A);

  // Record texts: numbers left-aligned; -9 and -9999 replaced by the nodata value, -18 kept.
  EXPECT_EQ(dbf_value(dbf, 0, 1, 5), "7    ");
  EXPECT_EQ(dbf_value(dbf, 1, 1, 5), "-18  ");
  EXPECT_EQ(dbf_value(dbf, 2, 1, 5), "-9999");
  EXPECT_EQ(dbf_value(dbf, 0, 6, 4), "****");
  EXPECT_EQ(dbf_value(dbf, 2, 6, 4), "12  ");
  EXPECT_EQ(dbf_value(dbf, 0, 10, 300), "t" + std::string(299, ' '));
  EXPECT_EQ(dbf_value(dbf, 0, 310, 200), "-9999.00" + std::string(192, ' '));
  // With no decimals asked for, a real value still keeps its decimal point.
  EXPECT_EQ(dbf_value(dbf, 0, 510, 8), "12.     ");
  // Of the 130 characters given, 120 arrive, and the rest of the 150 are blanks.
  EXPECT_EQ(dbf_value(dbf, 0, 518, 150), std::string(120, 'x') + std::string(30, ' '));
  EXPECT_EQ(dbf_value(dbf, 0, 668, 3), "   ");

  // Without the nodata argument -9 is written as it is.
  cap.clear();
  WriteShapefile(t, dir_.file("plain"));
  ASSERT_EQ(t.status, 0) << cap.text();
  EXPECT_EQ(dbf_value(testing::read_binary_file(dir_.file("plain.dbf")), 2, 1, 5), "-9   ");

  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  const auto info = testing::ogrinfo_summary(dir_.file("fields.shp"));
  // Widths up to 255 read back; GDAL takes only the low byte of a wider field's width.
  EXPECT_NE(info.output.find("NOTE: String (150.0)"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("COUNT: Integer (5.0)"), std::string::npos) << info.output;
}

// Both header lengths are signed 16-bit numbers, at most 32767. The header needs 33 + 32 * n
// bytes: 1022 fields give 32737, 1023 give 32769. The record needs one byte beyond the widths, so
// 20000 + 12767 gives 32768, just one too many.
TEST_F(Build2013Writers, FormatLimitsAreRefusedBeforeAnyFile) {
  struct Case {
    const char* name;
    std::vector<ATTRIBUTETYPE> fields;
    Lines console;
  };
  std::vector<ATTRIBUTETYPE> many(1023, field_entry("F", "I4", 1, 0));
  const std::vector<Case> cases = {
      {"many",
       many,
       {"", " ERROR: WriteShapefile in DataTableModule", " Too many output fields for a dBASE file: 1023",
        " At most 1022 fields can be written"}},
      {"long",
       {field_entry("A", "C ", 20000, 0), field_entry("B", "C ", 12767, 0)},
       {"", " ERROR: WriteShapefile in DataTableModule", " Record too long for a dBASE file: 32768 bytes",
        " The output field widths may add up to at most 32766"}},
  };
  for (const Case& c : cases) {
    LINEVECTORTYPE t = line_table(c.fields, 1);
    t.setSegmentXY(1, {0.0, 1.0}, {0.0, 1.0});
    ConsoleCapture cap;
    WriteShapefile(t, dir_.file(c.name));
    EXPECT_EQ(t.status, -1) << c.name;
    EXPECT_EQ(cap.lines(), c.console) << c.name;
    EXPECT_EQ(files_present(dir_.file(c.name)), 0) << c.name;
  }
  // 1022 fields and a record of 32767 bytes are the largest that fit.
  LINEVECTORTYPE t = line_table(std::vector<ATTRIBUTETYPE>(1022, field_entry("F", "I4", 1, 0)), 1);
  t.setSegmentXY(1, {0.0, 1.0}, {0.0, 1.0});
  ConsoleCapture cap;
  WriteShapefile(t, dir_.file("most"));
  EXPECT_EQ(t.status, 0) << cap.text();
  // Reading the length as a signed number would show a negative value if it had overflowed.
  EXPECT_EQ(le16(testing::read_binary_file(dir_.file("most.dbf")), 8), 32 + 32 * 1022 + 1);
}

// The point writer differs from the line writer in three ways checked here: it can add a per-point
// offset, it replaces no values such as -18 or -9999, and it treats blanks in field names
// differently.
TEST_F(Build2013Writers, PointWriterAddsOffsetsAndKeepsValuesAsTheyAre) {
  POINTVECTORTYPE t = make_table<POINTVECTORTYPE>(
      {field_entry("PT ID", "I4", 6, 0), field_entry("WIDE", "R4", 30, 2), field_entry("Z", "R8", 10, 1)}, 2);
  t.make_points();
  t.setPointXY(1, 100.0, 200.0);
  t.setPointOffset(1, 5.0, -5.0);
  t.setPointXY(2, -1.0, 7.0);
  t.WriteI4Value(1, 1, -18);
  t.WriteI4Value(1, 2, -9999);
  t.WriteR4Value(2, 1, 2.5f);
  t.WriteR4Value(2, 2, 3.25f);
  t.WriteR8Value(3, 1, 1.0);
  t.WriteR8Value(3, 2, 2.0);

  struct Case {
    const char* name;
    // An absent argument and false must give the same result; only true moves the points.
    std::optional<bool> offsets;
    double x1, y1;
  };
  for (const Case& c : {Case{"plain", std::nullopt, 100.0, 200.0}, Case{"off", false, 100.0, 200.0},
                        Case{"on", true, 105.0, 195.0}}) {
    // Starting from a failed status proves that the writer sets success itself and does not merely
    // leave an old 0 in place.
    t.status = -1;
    ConsoleCapture cap;
    WritePointShapefile(t, dir_.file(c.name), c.offsets);
    ASSERT_EQ(t.status, 0) << c.name << cap.text();
    const Bytes shp = testing::read_binary_file(dir_.file(std::string(c.name) + ".shp"));
    // A point record is 28 bytes: 8 of header, 4 of shape type and two coordinates of 8. So the
    // first x is at 112, the first y at 120 and the second record at 128.
    ASSERT_EQ(shp.size(), 100u + 28 * 2) << c.name;
    EXPECT_EQ(le64(shp, 112), c.x1) << c.name;
    EXPECT_EQ(le64(shp, 120), c.y1) << c.name;
    EXPECT_EQ(be32(shp, 128), 2);
    EXPECT_EQ(le64(shp, 36), -1.0) << c.name;
    // The box must follow the offset too: its top is 200 without it and 195 with it, both from
    // point 1, as point 2 lies at 7.
    EXPECT_EQ(le64(shp, 60), c.y1) << c.name;
  }
  const Bytes dbf = testing::read_binary_file(dir_.file("on.dbf"));
  // The blank becomes a zero byte, which ends the name at PT for a reader, though ID stays in the
  // bytes behind it. The other two writers put an underscore there.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dbf.data() + 32), 10),
            std::string("PT\0ID\0\0\0\0\0", 10));
  EXPECT_EQ(dbf[32 + 32 + 16], 30);  // width above 25: two bytes, no decimal count
  EXPECT_EQ(dbf[32 + 32 + 17], 0);
  // Z is narrow enough for the usual layout, one byte of width and one of decimals, in contrast to
  // the 30-wide field before it.
  EXPECT_EQ(dbf[32 + 64 + 16], 10);
  EXPECT_EQ(dbf[32 + 64 + 17], 1);
  EXPECT_EQ(dbf_value(dbf, 0, 1, 6), "-18   ");
  EXPECT_EQ(dbf_value(dbf, 1, 1, 6), "-9999 ");
  EXPECT_EQ(dbf_value(dbf, 1, 7, 30), "3.25" + std::string(26, ' '));

  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  const auto info = testing::ogrinfo_summary(dir_.file("on.shp"));
  EXPECT_NE(info.output.find("Geometry: Point"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Feature Count: 2"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Z: Real (10.1)"), std::string::npos) << info.output;
  const auto gdal = gdal_features(dir_.file("on.shp"));
  ASSERT_EQ(gdal.rows.size(), 2u) << gdal.output;
  EXPECT_EQ(gdal.rows[0][0], "POINT (105 195)");
  EXPECT_EQ(gdal.rows[1][0], "POINT (-1 7)");
}

// Record 2 has no vertices and must be left out, so the IDs 5, 1, -2 come out as -2, 5. Reading
// the files back then shows that rings and coordinates survive unchanged.
TEST_F(Build2013Writers, PolygonRingsRoundTripByAscendingId) {
  POLYVECTORTYPE t =
      make_table<POLYVECTORTYPE>({field_entry("ID", "I4", 6, 0), field_entry("MEAN PREC", "R4", 30, 2)}, 3);
  t.IDfield = 1;
  // The polygon storage is set up by hand here, so the list and the flag that declares it present
  // have to be set together.
  t.polygon.resize(3);
  t.polygon_allocated = true;
  // Record 1: an outer ring of 120 vertices and a hole of 5; record 2 no vertices; record 3 a triangle.
  POLYGONTYPE& big = t.polygon[0];
  for (int k = 0; k < 119; ++k) {
    // Integer division picks the side of the square and the remainder the place on it, 30 steps a
    // side: k = 45 gives side 1 and f = 0.5, the point (100, 50). The loop stops at 119 vertices
    // because the closing one is added after it.
    const double side = k / 30, f = (k % 30) / 30.0;
    const double xs[] = {0.0 + 100.0 * f, 100.0, 100.0 - 100.0 * f, 0.0};
    const double ys[] = {0.0, 100.0 * f, 100.0, 100.0 - 100.0 * f};
    big.x.push_back(xs[static_cast<int>(side)]);
    big.y.push_back(ys[static_cast<int>(side)]);
  }
  // A ring must end on its first vertex; this is the 120th, so the hole starts at index 120.
  big.x.push_back(0.0);
  big.y.push_back(0.0);
  for (auto [x, y] : std::initializer_list<std::pair<double, double>>{
           {40.0, 40.0}, {40.0, 60.0}, {60.0, 60.0}, {60.0, 40.0}, {40.0, 40.0}}) {
    big.x.push_back(x);
    big.y.push_back(y);
  }
  // The outer ring runs counter-clockwise here; shapefiles want it clockwise.
  std::reverse(big.x.begin(), big.x.begin() + 120);
  // x and y are separate lists and must be reversed over the same range, or the vertices would be
  // paired wrongly. The rings are reversed one at a time, so the outer one stays first; being
  // closed, each still starts at the same corner.
  std::reverse(big.y.begin(), big.y.begin() + 120);
  std::reverse(big.x.begin() + 120, big.x.end());
  std::reverse(big.y.begin() + 120, big.y.end());
  // Ring starts count from 0, as in the file, unlike the parts of a line segment, which count from
  // 1.
  big.ring = {0, 120};
  t.polygon[2].x = {200.0, 200.0, 210.0, 200.0};
  t.polygon[2].y = {0.0, 10.0, 0.0, 0.0};
  t.WriteI4Value(1, 1, 5);
  t.WriteI4Value(1, 2, 1);
  t.WriteI4Value(1, 3, -2);  // the polygon writer takes IDs of 0 and below
  t.WriteR4Value(2, 1, 1.5f);
  t.WriteR4Value(2, 3, -99.0f);

  ConsoleCapture cap;
  WritePolygonShapefile(t, dir_.file("poly"), -1);
  ASSERT_EQ(t.status, 0) << cap.text();
  const Bytes shp = testing::read_binary_file(dir_.file("poly.shp"));
  const Bytes dbf = testing::read_binary_file(dir_.file("poly.dbf"));
  // First the triangle (ID -2), one part; then the ringed polygon (ID 5).
  EXPECT_EQ(le32(shp, 100 + 44), 1);
  // The triangle's record takes 52 bytes up to its part list, 4 for one part and 16 for each of 4
  // vertices, so the second record starts at byte 220.
  const size_t second = 100 + 52 + 4 + 16 * 4;
  EXPECT_EQ(be32(shp, second), 2);
  EXPECT_EQ(le32(shp, second + 44), 2);
  EXPECT_EQ(le32(shp, second + 52), 0);
  EXPECT_EQ(le32(shp, second + 56), 120);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dbf.data() + 64), 10), std::string("MEAN_PREC\0", 10));
  EXPECT_EQ(dbf[64 + 16], 30);  // the polygon writer keeps its decimal count up to width 127
  EXPECT_EQ(dbf[64 + 17], 2);
  EXPECT_EQ(dbf_value(dbf, 0, 7, 6), "-1.00 ");  // -99 replaced by the nodata value -1

  POLYVECTORTYPE back;
  {
    ConsoleCapture quiet;
    ReadPolygonShapefile(back, dir_.file("poly"));
  }
  ASSERT_EQ(back.status, 0);
  ASSERT_EQ(back.polygon.size(), 2u);
  EXPECT_EQ(back.polygon[1].ring, (std::vector<std::int32_t>{0, 120}));
  // Exact equality is right here: coordinates are stored as 8-byte reals, so no digit may be lost
  // on the way out and back.
  EXPECT_EQ(back.polygon[1].x, big.x);
  EXPECT_EQ(back.polygon[1].y, big.y);

  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  const auto info = testing::ogrinfo_summary(dir_.file("poly.shp"));
  EXPECT_NE(info.output.find("Geometry: Polygon"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Feature Count: 2"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("MEAN_PREC: Real (30.2)"), std::string::npos) << info.output;
  const auto gdal = gdal_features(dir_.file("poly.shp"));
  ASSERT_EQ(gdal.rows.size(), 2u) << gdal.output;
  EXPECT_EQ(gdal.rows[0][0], "POLYGON ((200 0,200 10,210 0,200 0))");
  EXPECT_EQ(gdal.rows[1][0].rfind("POLYGON ((0 0,", 0), 0u) << gdal.rows[1][0];
  // GDAL must show the second ring as a hole inside the same polygon, which depends on the ring
  // starts and on the opposite directions of the two rings.
  EXPECT_NE(gdal.rows[1][0].find("),(40 40,"), std::string::npos) << gdal.rows[1][0];
}

}  // namespace
}  // namespace kestrand::build2013
