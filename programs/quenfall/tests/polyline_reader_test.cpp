/*
 * Checks the polyline reader and fsize against shapefiles assembled byte by byte, so that record
 * numbers, lengths and counts can be made wrong on purpose. Helpers turn a list of records into a
 * .shp image and write a matching .dbf beside it in a temporary folder. The tests then compare
 * vertices, cells, part starts, status and the exact console lines. One further test reads a
 * shapefile made by the GDAL tools, which does not depend on the byte builder, and is skipped
 * where they are not installed.
 */
#include "quenfall/polyline_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "datatable/table_open.h"
#include "inputfile/field_entry.h"
#include "platform/endian.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/shapefile_fixtures.h"
#include "tests/support/temp_dir.h"

namespace kestrand::quenfall {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using Lines = std::vector<std::string>;
using Points = std::vector<std::pair<double, double>>;

// One main-file record written byte by byte: PolyLine (3), PolyLineZ (13, with or without M),
// PolyLineM (23), or a null record (0).
struct Rec {
  // Written as given, not derived from the position, so a test can break the numbering.
  int number = 0;
  int type = 3;
  // 0-based point indexes as stored in the file; the reader hands them back 1-based.
  std::vector<int> parts{0};
  Points points;
  bool withM = true;  // PolyLineZ only
};

// Appends each record after a blank 100-byte header and fills the header last, when the total size
// is known. Record numbers and lengths are big-endian, the shape data little-endian.
std::vector<unsigned char> shp_bytes(int fileType, const std::vector<Rec>& recs) {
  std::vector<unsigned char> b(100, 0);
  auto be32 = [&](std::int32_t v) {
    unsigned char x[4];
    put_be<std::int32_t>(x, v);
    b.insert(b.end(), x, x + 4);
  };
  auto le32 = [&](std::int32_t v) {
    unsigned char x[4];
    put_le<std::int32_t>(x, v);
    b.insert(b.end(), x, x + 4);
  };
  auto le64 = [&](double v) {
    unsigned char x[8];
    put_le<double>(x, v);
    b.insert(b.end(), x, x + 8);
  };
  for (const Rec& r : recs) {
    const auto n = static_cast<std::int32_t>(r.points.size());
    // A null record holds nothing but its 4-byte shape type.
    std::int32_t content = 4;
    if (r.type != 0) {
      // 44 bytes are the type (4), the box (32) and the two counts (8). One part with two points
      // gives 44 + 4 + 32 = 80.
      content = 44 + 4 * static_cast<std::int32_t>(r.parts.size()) + 16 * n;
      // Z and M blocks each take a 16-byte range and 8 bytes per point: the same two points with
      // both blocks give 80 + 32 + 32 = 144.
      if (r.type == 13) content += 16 + 8 * n + (r.withM ? 16 + 8 * n : 0);
      if (r.type == 23) content += 16 + 8 * n;
    }
    be32(r.number);
    // Lengths are stored in 16-bit words, so 80 bytes are written as 40.
    be32(content / 2);
    le32(r.type);
    if (r.type == 0) continue;
    // The box is four zeros, so the expected vertices can come only from the points.
    for (int k = 0; k < 4; ++k) le64(0.0);
    le32(static_cast<std::int32_t>(r.parts.size()));
    le32(n);
    for (int p : r.parts) le32(p);
    for (const auto& [x, y] : r.points) {
      le64(x);
      le64(y);
    }
    // Must agree with the content length computed above, or the next record would not start where
    // the length says.
    const int extra = r.type == 13 ? (r.withM ? 2 : 1) : r.type == 23 ? 1 : 0;
    for (int e = 0; e < extra; ++e) {
      le64(-1.0);
      le64(1.0);
      for (int k = 0; k < n; ++k) le64(0.5);
    }
  }
  put_be<std::int32_t>(b.data(), 9994);
  put_be<std::int32_t>(b.data() + 24, static_cast<std::int32_t>(b.size() / 2));
  put_le<std::int32_t>(b.data() + 28, 1000);
  put_le<std::int32_t>(b.data() + 32, fileType);
  return b;
}

// base.dbf with an I4 field SegID holding 10, 20, 30, ... for `n` records.
void write_dbf(const std::string& base, int n) {
  // Keeps the table's console output out of the captures that the tests compare.
  ConsoleCapture quiet;
  DATATABLETYPE t;
  ATTRIBUTETYPE a = field_entry("SegID", "I4", 6, 0);
  NewDataTable(t, std::nullopt, std::vector<ATTRIBUTETYPE>{a}, n);
  for (int r = 1; r <= n; ++r) t.WriteI4Value(1, r, 10 * r);
  t.writeDBFfile(base);
  // A fatal assertion returns from this helper alone, not from the calling test, and it requires
  // the helper to return void.
  ASSERT_EQ(t.status, 0);
}

// Writes stem.shp and stem.dbf and returns the path without extension, as the reader expects it. A
// negative dbfRecords means one table record per shape; another number makes the two files
// disagree.
std::string write_shapefile(const TempDir& dir, const std::string& stem, int fileType,
                            const std::vector<Rec>& recs, int dbfRecords = -1) {
  const std::string base = dir.file(stem);
  testing::write_binary_file(base + ".shp", shp_bytes(fileType, recs));
  write_dbf(base, dbfRecords < 0 ? static_cast<int>(recs.size()) : dbfRecords);
  return base;
}

GRID_HEADER frame(char units = 'm') {
  GRID_HEADER f;
  f.SetHeader(3, 2, 0.0, 0.0, 10.0);  // xmax 20, ymax 10: the frame reaches to x 30 and y 20
  f.units = units;
  return f;
}

TEST(QuenfallReadPolylineShapefile, VerticesOnTheFrameAndTheirCells) {
  TempDir dir;
  // (30, 5) passes the coarse extent test but falls in column 4 of 3 and is dropped. Record 4's
  // first part lies off the frame, its second on it.
  const std::string base = write_shapefile(dir, "roads", 3,
                                           {{1, 3, {0}, {{0, 5}, {30, 5}, {-0.5e-5, 15}, {0, 0}}},
                                            {2, 3, {0}, {{100, 100}, {200, 200}}},
                                            {3, 3, {0}, {{5, 5}, {15, 5}}},
                                            {4, 3, {0, 2}, {{100, 100}, {110, 100}, {5, 5}, {6, 6}}}});
  const GRID_HEADER f = frame();
  LINEVECTORTYPE t;
  ConsoleCapture cap;
  // The blanks after the name check that it is trimmed before the extensions are added.
  ReadPolylineShapefile(t, base + "  ", &f, std::string("SegID"));
  ASSERT_EQ(t.status, 0) << cap.text();
  EXPECT_EQ(cap.text(), "");
  EXPECT_EQ(t.IDfield, 1);
  EXPECT_EQ(t.ncols, 3);
  EXPECT_EQ(t.xmax, 20.0);
  ASSERT_EQ(t.segment.size(), 4u);
  // West edge: column 1; the east edge is off the frame; 0.5e-5 west still column 1; the lower-left
  // corner is in the bottom row.
  EXPECT_EQ(t.segment[0].x, (std::vector<double>{0, -0.5e-5, 0}));
  // The three vertices kept have y = 5, 15 and 0, which give rows 2, 1 and 2.
  EXPECT_EQ(t.segment[0].col, (std::vector<std::int32_t>{1, 1, 1}));
  EXPECT_EQ(t.segment[0].row, (std::vector<std::int32_t>{2, 1, 2}));
  EXPECT_EQ(t.segment[0].parts, (std::vector<std::int32_t>{1}));
  // A record wholly off the frame leaves its element empty; the next keeps its own place.
  EXPECT_TRUE(t.segment[1].x.empty());
  EXPECT_TRUE(t.segment[1].parts.empty());
  EXPECT_EQ(t.segment[2].x, (std::vector<double>{5, 15}));
  EXPECT_EQ(t.segment[2].col, (std::vector<std::int32_t>{1, 2}));
  // A part emptied by the frame is removed.
  EXPECT_EQ(t.segment[3].x, (std::vector<double>{5, 6}));
  // The surviving part began at point index 2 in the file; it now starts at 1, since starts count
  // the kept vertices.
  EXPECT_EQ(t.segment[3].parts, (std::vector<std::int32_t>{1}));
  EXPECT_FALSE(t.convertedToMeters);
}

TEST(QuenfallReadPolylineShapefile, FeetFramesZMAndNullRecords) {
  TempDir dir;
  // Records with M, without M and null differ in length, so record 4 is found only if each one is
  // stepped over by its own length.
  const std::string zBase = write_shapefile(dir, "z", 13,
                                            {{1, 13, {0}, {{10, 10}, {20, 20}}, true},
                                             {2, 0, {}, {}},
                                             {3, 13, {0, 1}, {{30, 30}, {40, 40}, {50, 50}}, false},
                                             {4, 13, {0}, {{60, 60}}, true}});
  LINEVECTORTYPE z;
  ConsoleCapture cap;
  // No frame: no cell test and no conversion, so the coordinates come back as written.
  ReadPolylineShapefile(z, zBase);
  ASSERT_EQ(z.status, 0) << cap.text();
  ASSERT_EQ(z.segment.size(), 4u);
  EXPECT_EQ(z.segment[0].y, (std::vector<double>{10, 20}));
  EXPECT_TRUE(z.segment[1].x.empty());
  EXPECT_EQ(z.segment[2].x, (std::vector<double>{30, 40, 50}));
  EXPECT_EQ(z.segment[2].parts, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(z.segment[3].x, (std::vector<double>{60}));

  const std::string mBase =
      write_shapefile(dir, "m", 23, {{1, 23, {0}, {{1, 2}, {3, 4}}}, {2, 23, {0}, {{5, 6}}}});
  LINEVECTORTYPE m;
  ReadPolylineShapefile(m, mBase);
  ASSERT_EQ(m.status, 0) << cap.text();
  EXPECT_EQ(m.segment[1].x, (std::vector<double>{5}));

  // A frame in feet: the vertices are taken to metres before the cell test.
  const std::string fBase = write_shapefile(dir, "feet", 3, {{1, 3, {0}, {{10, 10}, {90, 10}}}});
  const GRID_HEADER f = frame('f');
  LINEVECTORTYPE t;
  cap.clear();
  ReadPolylineShapefile(t, fBase, &f);
  ASSERT_EQ(t.status, 0);
  // The captured line has one blank more than the text passed to free_line.
  EXPECT_EQ(cap.lines(), (Lines{"   Shapefile is converted to meters internally"}));
  EXPECT_TRUE(t.convertedToMeters);
  EXPECT_EQ(t.units, 'f');
  // Exact comparison works because the expected values are made by the same multiplication as the
  // reader's.
  EXPECT_EQ(t.segment[0].x, (std::vector<double>{10 * 0.3048, 90 * 0.3048}));
  EXPECT_EQ(t.segment[0].col, (std::vector<std::int32_t>{1, 3}));
}

TEST(QuenfallReadPolylineShapefile, DamagedAndForeignFiles) {
  TempDir dir;
  const std::string r = " ERROR: ReadPolylineShapefile in DataTableModule";
  // Reads with a fresh table and no frame, checks the status of -1 and returns the printed lines
  // for comparison.
  auto read = [&](const std::string& base, std::optional<std::string> id = std::nullopt) {
    LINEVECTORTYPE t;
    ConsoleCapture cap;
    ReadPolylineShapefile(t, base, nullptr, id);
    EXPECT_EQ(t.status, -1) << base;
    return cap.lines();
  };
  const Points two = {{1, 1}, {2, 2}};
  EXPECT_EQ(read(write_shapefile(dir, "renum", 3, {{1, 3, {0}, two}, {2, 3, {0}, two}, {4, 3, {0}, two}})),
            (Lines{"", r, " Error reading shapefile records",
                   " Record number mismatch: thisRecNum = 4       , recNum = 3"}));
  // The table has 1 record and the file no shapes, yet the type is what gets reported, because it
  // is checked before the counts are compared.
  EXPECT_EQ(read(write_shapefile(dir, "points", 1, {}, 1)), (Lines{"", r, " unknown shapefile type 1"}));
  // The table's field is SegID, so the lookup fails before the .shp is opened.
  EXPECT_EQ(read(write_shapefile(dir, "noid", 3, {{1, 3, {0}, two}}), std::string("SegmentID")),
            (Lines{"", r, " IDfieldName not found: SegmentID"}));

  // Fewer shapes than the table's records: both files named with their counts, nothing read past
  // the end; a record cut short: the records error.
  const std::string fewer = write_shapefile(dir, "fewer", 3, {{1, 3, {0}, two}, {2, 3, {0}, two}}, 3);
  EXPECT_EQ(read(fewer), (Lines{"", r, " FILE: " + fewer + ".dbf", " The table holds 3 records, its shapes 2",
                                " Shapes: " + fewer + ".shp"}));
  const std::string cut = dir.file("cut");
  auto bytes = shp_bytes(3, {{1, 3, {0}, two}, {2, 3, {0}, {{1, 1}, {2, 2}, {3, 3}}}});
  // The image shrinks from 292 to 272 bytes; record 2 starts at 188 and needs 104, so it runs 20
  // bytes past the end.
  bytes.resize(bytes.size() - 20);
  testing::write_binary_file(cut + ".shp", bytes);
  write_dbf(cut, 2);
  EXPECT_EQ(read(cut), (Lines{"", r, " FILE: " + cut + ".shp", " Error reading shapefile records",
                              " Record 2 runs past the end of the file"}));
  // A record whose counts promise more points than it holds.
  const std::string lying = dir.file("lying");
  auto lie = shp_bytes(3, {{1, 3, {0}, two}});
  // Offset 48 in the first record is its point count: 8 bytes of record header, 4 of type, 32 of
  // box and 4 of part count. A claim of 1000 points needs 16000 bytes where 32 are held.
  put_le<std::int32_t>(lie.data() + 100 + 48, 1000);
  testing::write_binary_file(lying + ".shp", lie);
  write_dbf(lying, 1);
  EXPECT_EQ(read(lying).back(), " Record 1 holds more parts or points than its length");

  // No .shp at all: fsize's report, then the reader's.
  const std::string none = dir.file("none");
  // With a .dbf alone the table opens and the failure comes at the size query.
  write_dbf(none, 1);
  EXPECT_EQ(read(none), (Lines{"", " ERROR: fsize in Utilities", " File could not be opened for read-access",
                               " FILE: " + none + ".shp", "", r, " File could not be opened for read-access",
                               " FILE: " + none + ".shp"}));
  // Neither file exists here; just the last line is compared, the reader's own report that follows
  // the table's failure.
  EXPECT_EQ(read(dir.file("nodbf")).back(), " NewDataTable failed for " + dir.file("nodbf"));
}

TEST(QuenfallFsize, SizesAndFailures) {
  TempDir dir;
  // One byte is the smallest size that fsize accepts.
  testing::write_binary_file(dir.file("one"), {7});
  testing::write_binary_file(dir.file("empty"), {});
  ConsoleCapture cap;
  EXPECT_EQ(fsize(dir.file("one")), 1);
  EXPECT_EQ(cap.text(), "");
  EXPECT_EQ(fsize(dir.file("empty")), -1);
  // An existing but empty file is reported as a reading error, unlike the absent one below, which
  // cannot be opened.
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: fsize in Utilities", " Error in reading file",
                                " FILE: " + dir.file("empty")}));
  cap.clear();
  EXPECT_EQ(fsize(dir.file("missing")), -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: fsize in Utilities", " File could not be opened for read-access",
                                " FILE: " + dir.file("missing")}));
}

TEST(QuenfallReadPolylineShapefile, AShapefileWrittenByGdalReadsBackWhole) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  TempDir dir;
  std::string log;
  const std::string base = shapefile_test::make_shapefile(
      dir, "ogr",
      "WKT,SegmentID\n\"LINESTRING (0 0,10 10,20 5)\",7\n\"MULTILINESTRING ((1 1,2 2),(3 3,4 4))\",3\n",
      "MULTILINESTRING", &log);
  // An empty base means that the shapefile was not made; the log is shown with the failure.
  ASSERT_FALSE(base.empty()) << log;
  LINEVECTORTYPE t;
  ConsoleCapture cap;
  ReadPolylineShapefile(t, base, nullptr, std::string("SegmentID"));
  ASSERT_EQ(t.status, 0) << cap.text();
  ASSERT_EQ(t.segment.size(), 2u);
  EXPECT_EQ(t.segment[0].x, (std::vector<double>{0, 10, 20}));
  EXPECT_EQ(t.segment[0].y, (std::vector<double>{0, 10, 5}));
  EXPECT_EQ(t.segment[1].x, (std::vector<double>{1, 2, 3, 4}));
  // The second line's first part has two vertices, so the next part starts at the third.
  EXPECT_EQ(t.segment[1].parts, (std::vector<std::int32_t>{1, 3}));
  // IDs 7 and 3 come back in record order: reading does not sort by ID.
  EXPECT_EQ(t.GetRecordID(1), 7);
  EXPECT_EQ(t.GetRecordID(2), 3);
}

}  // namespace
}  // namespace kestrand::quenfall
