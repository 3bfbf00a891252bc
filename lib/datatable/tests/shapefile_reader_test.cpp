/*
 * Makes small shapefiles from CSV text with GDAL, reads them through the polyline, polygon and
 * point readers, and compares geometry, status and console lines with fixed values or with GDAL's
 * own view of the same file. The fixture resets the shared reader state around a test, because a
 * feet conversion switched on by one read stays in force for later ones. The damage tests start
 * from valid files, change or cut their bytes on disk and read them again, expecting a refusal
 * with status -1 or, for random damage, either a refusal or consistent geometry.
 */
#include "datatable/shapefile_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/endian.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/shapefile_fixtures.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using shapefile_test::gdal_features;
using shapefile_test::make_shapefile;
using shapefile_test::wkt_normal;
using testing::ConsoleCapture;
using testing::TempDir;
using Lines = std::vector<std::string>;

// The IDs 7, 3 and 4 differ from the record numbers 1, 2 and 3, so a value taken from the wrong
// record shows up.
const char* kLinesCsv =
    "WKT,ID,NAME\n"
    "\"MULTILINESTRING ((0 0,1 1,2 1),(5 5,6 6))\",7,a\n"
    "\"LINESTRING (10 10,11 12.5)\",3,bb\n"
    "\"LINESTRING (-3 4,-2 4)\",4,c\n";

// Record 1 has an outer ring and a hole of five points each. Record 2 has no geometry but still
// counts as a record, so table and shapes both hold three.
const char* kPolygonsCsv =
    "WKT,ID\n"
    "\"POLYGON ((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,4 4,2 4,2 2))\",1\n"
    "\"\",2\n"
    "\"POLYGON ((20 20,20 21,21 21,20 20))\",3\n";

class ShapefileReader : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, and the test body is then not run.
    if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
    // Without this reset, a feet conversion or offset kept from an earlier test would alter the
    // coordinates read in the next one.
    shapefile_reader_state().reset();
  }
  void TearDown() override { shapefile_reader_state().reset(); }

  // A shapefile made by ogr2ogr; fails the test when it cannot be made.
  std::string make(const std::string& stem, const std::string& csv, const std::string& nlt) {
    std::string log;
    std::string base = make_shapefile(dir_, stem, csv, nlt, &log);
    // A fatal ASSERT needs a function returning void, so the failure is recorded here and the
    // empty name still goes back to the caller.
    EXPECT_FALSE(base.empty()) << log;
    return base;
  }

  // Built anew with the fixture for each test, which lets several tests use the same stems, such
  // as lines and poly.
  TempDir dir_;
};

// A 10 x 10 grid of unit cells with its lower-left corner at the origin.
GRID_HEADER grid10(char units = 'm') {
  GRID_HEADER g;
  g.SetHeader(10, 10, 0.0, 0.0, 1.0);
  g.units = units;
  return g;
}

TEST_F(ShapefileReader, PolylinesMatchWhatGdalShows) {
  const std::string base = make("lines", kLinesCsv, "MULTILINESTRING");
  ConsoleCapture cap;
  LINEVECTORTYPE t;
  // The file on disk has no blanks in its name, so the read succeeds only if the reader drops the
  // trailing ones.
  ReadPolylineShapefile(t, base + "  ");
  ASSERT_EQ(t.status, 0) << cap.text();
  const auto gdal = gdal_features(base + ".shp");
  ASSERT_TRUE(gdal.ok) << gdal.output;
  ASSERT_EQ(t.RecordCount(), static_cast<std::int64_t>(gdal.rows.size()));
  for (std::int64_t i = 1; i <= t.RecordCount(); ++i) {
    // Record numbers count from 1 while the segment vector counts from 0.
    const SEGMENTTYPE& s = t.segment[static_cast<size_t>(i - 1)];
    EXPECT_EQ(shapefile_test::segment_wkt(s), wkt_normal(gdal.rows[static_cast<size_t>(i - 1)][0]))
        << "record " << i;
  }
  // Each entry is the 1-based number of the vertex that starts a part: the first part of record 1
  // has three vertices, so the second starts at 4.
  EXPECT_EQ(t.segment[0].parts, (std::vector<std::int32_t>{1, 4}));
  EXPECT_EQ(t.segment[1].parts, (std::vector<std::int32_t>{1}));
  // Cell numbers need a grid, and this read was given none.
  EXPECT_TRUE(t.segment[0].col.empty());
  EXPECT_EQ(t.fieldNumber("NAME"), 2);
  std::int32_t id = 0;
  // The arguments are field, then record. The WKT column became the geometry, so ID is field 1 and
  // NAME field 2, and the ID of record 2 is 3.
  t.ReadI4Value(1, 2, id);
  EXPECT_EQ(id, 3);
  EXPECT_FALSE(t.convertedToMeters);
}

TEST_F(ShapefileReader, ZFilesWithoutMeasuresRead) {
  // A Z record carries elevations after x and y. Checking the second record as well shows that the
  // step from one record to the next allows for these extra bytes.
  const std::string lines =
      make("lz", "WKT,ID\n\"LINESTRING Z (0 0 1,1 1 2,2 1 3)\",5\n\"LINESTRING Z (7 7 0,8 9 1)\",6\n",
           "LINESTRINGZ");
  const std::string points = make("pz", "WKT,ID\n\"POINT Z (1 2 3)\",1\n\"POINT Z (4 5 6)\",2\n", "POINTZ");
  ConsoleCapture cap;
  LINEVECTORTYPE l;
  ReadPolylineShapefile(l, lines);
  ASSERT_EQ(l.status, 0) << cap.text();
  EXPECT_EQ(l.segment[1].x, (std::vector<double>{7, 8}));
  EXPECT_EQ(l.segment[1].y, (std::vector<double>{7, 9}));
  POINTVECTORTYPE p;
  ReadPointShapefile(p, points);
  ASSERT_EQ(p.status, 0) << cap.text();
  ASSERT_EQ(p.point.size(), 2u);
  EXPECT_EQ(p.point[1].x, 4.0);
  EXPECT_EQ(p.point[1].y, 5.0);
}

TEST_F(ShapefileReader, PointsAndTheLastPointOfAMultipoint) {
  const std::string points = make("pts", "WKT,ID\n\"POINT (1.5 2.5)\",1\n\"POINT (-3 4)\",2\n", "POINT");
  const std::string multi = make("mp", "WKT,ID\n\"MULTIPOINT ((1 1),(2 2),(3 5))\",1\n", "MULTIPOINT");
  ConsoleCapture cap;
  POINTVECTORTYPE p;
  ReadPointShapefile(p, points);
  ASSERT_EQ(p.status, 0) << cap.text();
  EXPECT_EQ(p.point[0].x, 1.5);
  EXPECT_EQ(p.point[1].y, 4.0);
  POINTVECTORTYPE m;
  ReadPointShapefile(m, multi);
  ASSERT_EQ(m.status, 0) << cap.text();
  // The multipoint (1 1), (2 2), (3 5) leaves its last coordinates in the first entry, since the
  // array has one entry per record and not per vertex.
  EXPECT_EQ(m.point[0].x, 3.0);
  EXPECT_EQ(m.point[0].y, 5.0);
}

TEST_F(ShapefileReader, PolygonWithAHoleAndANullGeometry) {
  const std::string base = make("poly", kPolygonsCsv, "POLYGON");
  ConsoleCapture cap;
  POLYVECTORTYPE t;
  // The blanks around the name must be ignored for the field to be found; IDfield then receives
  // its 1-based number.
  ReadPolygonShapefile(t, base, std::string(" ID "));
  ASSERT_EQ(t.status, 0) << cap.text();
  EXPECT_EQ(t.IDfield, 1);
  const auto gdal = gdal_features(base + ".shp");
  ASSERT_TRUE(gdal.ok) << gdal.output;
  ASSERT_EQ(t.polygon.size(), gdal.rows.size());
  for (size_t i = 0; i < t.polygon.size(); ++i)
    EXPECT_EQ(shapefile_test::polygon_wkt(t.polygon[i]), wkt_normal(gdal.rows[i][0]));
  // Ring starts count from 0, unlike the polyline parts, which count from 1. The outer ring takes
  // points 0 to 4, closing point included, so the hole starts at 5.
  EXPECT_EQ(t.polygon[0].ring, (std::vector<std::int32_t>{0, 5}));
  // The record without geometry keeps its place, so record 3 stays at index 2 and polygons still
  // line up with table rows.
  EXPECT_TRUE(t.polygon[1].x.empty());
  EXPECT_EQ(t.polygon[2].xmin, 20.0);
  EXPECT_EQ(t.polygon[2].ymax, 21.0);
  EXPECT_EQ(t.xmin, 0.0);  // the layer extent from the header
  EXPECT_EQ(t.xmax, 21.0);
}

TEST_F(ShapefileReader, ClippingDropsVerticesAndRecomputesParts) {
  // The four records cover a shape partly inside the 10 by 10 grid, one wholly outside, one in the
  // last column and one in the top row.
  const std::string base =
      make("clip",
           "WKT,ID\n"
           "\"MULTILINESTRING ((-5 5,0.5 0.5,1.5 1.5),(20 20,21 21),(5.5 5.5,6.5 6.5))\",1\n"
           "\"LINESTRING (30 30,31 31)\",2\n"
           "\"LINESTRING (9.2 5,9.8 5.5)\",3\n"
           "\"LINESTRING (3 9.5,4 9.9)\",4\n",
           "MULTILINESTRING");
  ConsoleCapture cap;
  LINEVECTORTYPE t;
  const GRID_HEADER g = grid10();
  ReadPolylineShapefile(t, base, &g);
  ASSERT_EQ(t.status, 0) << cap.text();
  EXPECT_EQ(t.ncols, 10);
  // xmax is the left edge of the last column, 0 + (10 - 1) * 1 = 9, and not the right edge of the
  // grid at 10. Clipping must allow for that last cell, or the shape from 9.2 to 9.8 would be
  // lost.
  EXPECT_EQ(t.xmax, 9.0);
  const SEGMENTTYPE& s = t.segment[0];
  // The vertex (-5 5) and both vertices of the second part are outside, which leaves two vertices
  // from part one and two from part three.
  EXPECT_EQ(s.x, (std::vector<double>{0.5, 1.5, 5.5, 6.5}));
  // A part that loses all its vertices gets no entry, so the former third part becomes the second
  // and starts at vertex 3.
  EXPECT_EQ(s.parts, (std::vector<std::int32_t>{1, 3}));
  ASSERT_EQ(s.col.size(), 4u);
  // The stored cells must agree with the grid's own lookup; the fixed lists further down would
  // still catch an error that both had in common.
  for (size_t k = 0; k < 4; ++k) {
    int c = 0, r = 0;
    g.GetColRow(s.x[k], s.y[k], c, r);
    EXPECT_EQ(s.col[k], c);
    EXPECT_EQ(s.row[k], r);
  }
  // Columns count from 1 at the left, so x = 6.5 is in column 7.
  EXPECT_EQ(s.col, (std::vector<std::int32_t>{1, 2, 6, 7}));
  // Rows count from 1 at the top, so y = 0.5 is in row 10 and y = 6.5 in row 4.
  EXPECT_EQ(s.row, (std::vector<std::int32_t>{10, 9, 5, 4}));
  EXPECT_TRUE(t.segment[1].x.empty());  // wholly outside: empty, later records keep their numbers
  // Shapes in the last column and the top row are kept.
  EXPECT_EQ(t.segment[2].col, (std::vector<std::int32_t>{10, 10}));
  EXPECT_EQ(t.segment[3].row, (std::vector<std::int32_t>{1, 1}));

  // The clipped shapes written back open in GDAL.
  t.WriteShapefile(dir_.file("clipped"));
  ASSERT_EQ(t.status, 0) << cap.text();
  const auto gdal = gdal_features(dir_.file("clipped.shp"));
  ASSERT_TRUE(gdal.ok) << gdal.output;
  // The record emptied by clipping is not written, so three of the four remain and the old record
  // 3 is found at index 1.
  ASSERT_EQ(gdal.rows.size(), 3u);
  EXPECT_EQ(wkt_normal(gdal.rows[0][0]), "MULTILINESTRING ((0.5 0.5,1.5 1.5),(5.5 5.5,6.5 6.5))");
  EXPECT_EQ(wkt_normal(gdal.rows[1][0]), "LINESTRING (9.2 5,9.8 5.5)");
}

TEST_F(ShapefileReader, BoxEastOfTheGridDoesNotOverlap) {
  const std::string base = make("east", "WKT,ID\n\"LINESTRING (20 1,25 2)\",1\n", "LINESTRING");
  // This line begins at x = 10, exactly where the grid ends: touching the edge does not count as
  // overlap. Its y range lies within the grid, so x alone decides.
  const std::string edge = make("edge", "WKT,ID\n\"LINESTRING (10 1,12 2)\",1\n", "LINESTRING");
  const GRID_HEADER g = grid10();
  for (const std::string& b : {base, edge}) {
    ConsoleCapture cap;
    LINEVECTORTYPE t;
    ReadPolylineShapefile(t, b, &g);
    EXPECT_EQ(t.status, -1);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: ReadPolylineShapefile in DataTableModule",
                                  " Grid and shapefile do not overlap"}));
  }
}

TEST_F(ShapefileReader, FeetGridConvertsForTheRestOfTheRun) {
  const std::string base = make("feet", "WKT,ID\n\"LINESTRING (1 2,3 4)\",1\n", "LINESTRING");
  GRID_HEADER g;
  // The offset of 100 moves x to 101 and 103, so the grid has to reach further than 10 for the
  // line to survive clipping.
  g.SetHeader(200, 200, 0.0, 0.0, 1.0);
  g.units = 'f';
  ConsoleCapture cap;
  LINEVECTORTYPE t;
  ReadPolylineShapefile(t, base, &g, 100.0, 0.0);
  ASSERT_EQ(t.status, 0) << cap.text();
  EXPECT_EQ(cap.lines(), (Lines{"   Shapefile is converted to meters internally"}));
  EXPECT_TRUE(t.convertedToMeters);
  // The units letter still says feet although the coordinates are now in meters; convertedToMeters
  // is what tells the two states apart.
  EXPECT_EQ(t.units, 'f');
  // The offset is in feet and is added before scaling: (1 + 100) * 0.3048. Scaling first would
  // give 100.3048 instead of 30.7848.
  EXPECT_EQ(t.segment[0].x, (std::vector<double>{101 * 0.3048, 103 * 0.3048}));
  EXPECT_EQ(t.segment[0].y, (std::vector<double>{2 * 0.3048, 4 * 0.3048}));
  t.ConvertLinesToMeters();  // already converted: nothing changes
  EXPECT_EQ(t.segment[0].x[0], 101 * 0.3048);

  // A later read without a grid converts too, with the kept offset; the point reader does not.
  cap.clear();
  LINEVECTORTYPE u;
  ReadPolylineShapefile(u, base);
  ASSERT_EQ(u.status, 0);
  // The notice belongs to the read that switches the conversion on and is not repeated by later
  // reads.
  EXPECT_TRUE(cap.lines().empty());
  EXPECT_EQ(u.segment[0].x[1], 103 * 0.3048);
  EXPECT_TRUE(u.convertedToMeters);
  const std::string pts = make("fp", "WKT,ID\n\"POINT (10 20)\",1\n", "POINT");
  POINTVECTORTYPE p;
  ReadPointShapefile(p, pts);
  EXPECT_EQ(p.point[0].x, 10.0);
  ReadPointShapefile(p, pts, 'f');  // the array exists already: refused
  EXPECT_EQ(p.status, -1);
  // A fresh array, read without a units argument, comes out scaled as 20 * 0.3048. The refused
  // call therefore set the flag before it failed.
  POINTVECTORTYPE q;
  ReadPointShapefile(q, pts);
  EXPECT_EQ(q.point[0].y, 20.0 * 0.3048);  // the point reader's own flag stays set
}

TEST_F(ShapefileReader, RefusalsOfTypeFieldAndExtent) {
  const std::string poly = make("poly", kPolygonsCsv, "POLYGON");
  const std::string lines = make("lines", kLinesCsv, "MULTILINESTRING");
  // A header line without rows gives a shapefile with no records.
  const std::string empty = make("none", "WKT,ID\n", "LINESTRING");
  struct Case {
    // Each callable creates its own object and returns its status, so nothing read in one case
    // carries over to the next.
    std::function<std::int32_t()> read;
    Lines expected;
  };
  const std::vector<Case> cases = {
      {[&] {
         LINEVECTORTYPE t;
         ReadPolylineShapefile(t, poly);
         return t.status;
       },
       {"", " ERROR: ReadPolylineShapefile in DataTableModule", " unknown shapefile type 5"}},
      {[&] {
         POLYVECTORTYPE t;
         ReadPolygonShapefile(t, lines);
         return t.status;
       },
       {"", " ERROR: ReadPolygonShapefile in DataTableModule", " Unknown shapefile type 3"}},
      {[&] {
         POINTVECTORTYPE t;
         ReadPointShapefile(t, lines);
         return t.status;
       },
       {"", " ERROR: ReadPointShapefile in DataTableModule", " unknown shapefile type 3"}},
      {[&] {
         POLYVECTORTYPE t;
         // The trailing blanks are cut before the lookup, and the message shows the trimmed name.
         ReadPolygonShapefile(t, poly, std::string("BASIN  "));
         return t.status;
       },
       {"", " ERROR: ReadPolygonShapefile in DataTableModule", " ID field name not found: BASIN"}},
      {[&] {
         LINEVECTORTYPE t;
         ReadPolylineShapefile(t, empty);
         return t.status;
       },
       {"", " ERROR: ReadPolylineShapefile in DataTableModule", " No records within specified extent"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    ConsoleCapture cap;
    EXPECT_EQ(cases[i].read(), -1) << "case " << i;
    Lines got = cap.lines();
    // Lines of the .dbf reader (an empty table warns) come before the report.
    if (got.size() > cases[i].expected.size())
      got.erase(got.begin(), got.end() - static_cast<long>(cases[i].expected.size()));
    EXPECT_EQ(got, cases[i].expected) << "case " << i << "\n" << cap.text();
  }
  ConsoleCapture cap;
  POINTVECTORTYPE p;
  ReadPointShapefile(p, make("nopts", "WKT,ID\n", "POINT"));
  // A point file without records is a success with an empty array, whereas the polyline reader
  // refuses such a file.
  EXPECT_EQ(p.status, 0);
  EXPECT_TRUE(p.point.empty());
}

// A missing or empty main file: the size probe reports first, then the failed open.
TEST_F(ShapefileReader, MissingOrEmptyMainFileFailsToOpen) {
  // The companion files stay in place throughout, so the failure comes from the .shp alone.
  const std::string lines = make("lines", kLinesCsv, "MULTILINESTRING");
  const std::string shp = lines + ".shp";
  struct Case {
    bool empty;
    std::string probe;
  };
  for (const Case& c :
       {Case{false, " Error opening file " + shp}, Case{true, " Error reading file " + shp}}) {
    // On the second pass the file is already gone, so this call fails and its result is ignored;
    // the empty file is written next.
    std::remove(shp.c_str());
    if (c.empty) testing::write_binary_file(shp, {});
    ConsoleCapture cap;
    LINEVECTORTYPE t;
    ReadPolylineShapefile(t, lines);
    EXPECT_EQ(t.status, -1);
    const Lines got = cap.lines();
    // The comparison steps back seven lines from the end, which needs at least that many. Lines
    // printed earlier are left out of it.
    ASSERT_GE(got.size(), 7u) << cap.text();
    EXPECT_EQ(Lines(got.end() - 7, got.end()),
              (Lines{"", " ERROR: fsize in Utilities", c.probe, "",
                     " ERROR: ReadPolylineShapefile in DataTableModule",
                     " File could not be opened for read-access", " FILE: " + shp}))
        << (c.empty ? "empty file" : "missing file");
  }
}

// ---- Damaged files -----------------------------------------------------------------------------

class DamagedShapefile : public ShapefileReader {
 protected:
  void SetUp() override {
    ShapefileReader::SetUp();
    // The skip in the base SetUp returns only to this function, so without this test the code
    // would go on to make a shapefile without the GDAL tools.
    if (IsSkipped()) return;
    base_ = make("lines", kLinesCsv, "MULTILINESTRING");
    bytes_ = testing::read_binary_file(base_ + ".shp");
    // The tests edit bytes up to offset 151 and cut 20 from the end, so a shorter file would make
    // those edits meaningless or out of range.
    ASSERT_GT(bytes_.size(), 200u);
  }
  // Path without an extension, as the readers expect it; tests append .shp or .dbf to reach a
  // single file.
  std::string base_;
  // Content of the undamaged .shp, which a test copies or edits before writing it back.
  std::vector<unsigned char> bytes_;
};

TEST_F(DamagedShapefile, TruncatedFileFailsWithTheReadError) {
  // The last record ends with two points of 16 bytes each, so losing 20 bytes cuts into record 3
  // and leaves records 1 and 2 whole.
  std::vector<unsigned char> cut(bytes_.begin(), bytes_.end() - 20);
  testing::write_binary_file(base_ + ".shp", cut);
  ConsoleCapture cap;
  LINEVECTORTYPE t;
  ReadPolylineShapefile(t, base_);
  EXPECT_EQ(t.status, -1);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: ReadPolylineShapefile in DataTableModule", " FILE: " + base_ + ".shp",
                   " Error reading shapefile records", " Record 3 runs past the end of the file"}));
}

TEST_F(DamagedShapefile, RenumberedRecordFailsWithTheMismatch) {
  // Records start after the 100-byte file header, and a record begins with its number in
  // big-endian order. Record 1 now claims to be number 3.
  put_be<std::int32_t>(bytes_.data() + 100, 3);
  testing::write_binary_file(base_ + ".shp", bytes_);
  ConsoleCapture cap;
  LINEVECTORTYPE t;
  ReadPolylineShapefile(t, base_);
  EXPECT_EQ(t.status, -1);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: ReadPolylineShapefile in DataTableModule", " Error reading shapefile records",
                   " Record number mismatch: thisRecNum = 3, recNum = 1"}));
}

TEST_F(DamagedShapefile, CountsBeyondTheRecordAreRefused) {
  // The count follows the 8-byte record header, the 4-byte shape type, the 32-byte box and the
  // 4-byte part count: 8 + 4 + 32 + 4 = 48. It is little-endian, unlike the record header.
  put_le<std::int32_t>(bytes_.data() + 100 + 48, 1000000);  // NumPoints of record 1
  testing::write_binary_file(base_ + ".shp", bytes_);
  ConsoleCapture cap;
  LINEVECTORTYPE t;
  ReadPolylineShapefile(t, base_);
  EXPECT_EQ(t.status, -1);
  const Lines got = cap.lines();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), " Record 1 holds more parts or points than its length");
}

// A table that does not hold one record per shape (its header giving fewer, a .dbf cut inside a
// record, a .shp with a record more or less) stops each reader, naming both files; a damaged
// record within the table's count is still named by the record walk.
TEST_F(DamagedShapefile, TableAndShapesOfOtherCountsAreRefusedNamingBothFiles) {
  const std::string poly = make("poly", kPolygonsCsv, "POLYGON");
  const std::string pts =
      make("pts", "WKT,ID\n\"POINT (1 2)\",1\n\"POINT (3 4)\",2\n\"POINT (5 6)\",3\n", "POINT");
  struct Reader {
    const char* routine;
    std::string base;
    // A plain function pointer is enough because the lambdas below capture nothing, and it lets
    // one loop drive three readers with different result types.
    int (*read)(const std::string&);
  };
  const Reader readers[] = {
      {"ReadPolylineShapefile in DataTableModule", base_,
       [](const std::string& b) {
         LINEVECTORTYPE t;
         ReadPolylineShapefile(t, b);
         return t.status;
       }},
      {"ReadPolygonShapefile in DataTableModule", poly,
       [](const std::string& b) {
         POLYVECTORTYPE t;
         ReadPolygonShapefile(t, b);
         return t.status;
       }},
      {"ReadPointShapefile in DataTableModule", pts,
       [](const std::string& b) {
         POINTVECTORTYPE t;
         ReadPointShapefile(t, b);
         return t.status;
       }},
  };
  // The first two kinds of damage change the .dbf, the last two the .shp; the other file of the
  // pair stays whole.
  enum class Damage { FewerInHeader, DbfCut, ShpRecordLess, ShpRecordMore };
  struct Case {
    const char* name;
    Damage damage;
    const char* counts;
  };
  const Case cases[] = {
      {"header gives 2", Damage::FewerInHeader, "The table holds 2 records, its shapes 3"},
      {"dbf cut in record 2", Damage::DbfCut, "The table holds 1 of the 3 records its header gives"},
      {"shp without its last record", Damage::ShpRecordLess, "The table holds 3 records, its shapes 2"},
      {"shp with a record more", Damage::ShpRecordMore, "The table holds 3 records, its shapes 4"},
  };
  for (const Reader& r : readers) {
    const std::vector<unsigned char> dbf = testing::read_binary_file(r.base + ".dbf");
    const std::vector<unsigned char> shp = testing::read_binary_file(r.base + ".shp");
    // The byte where each record of the .shp starts, and its end.
    std::vector<size_t> starts;
    // The length in a record header is big-endian, counts 16-bit words and leaves out the 8-byte
    // header itself. A point record holds 20 bytes, stored as 10, so the step is 8 + 2 * 10 = 28
    // and the starts are 100, 128 and 156.
    for (size_t at = 100; at + 8 <= shp.size();
         at += 8 + 2 * static_cast<size_t>(get_be<std::int32_t>(&shp[at + 4])))
      starts.push_back(at);
    // The damage below uses starts[2], so the walk must have found a third record.
    ASSERT_EQ(starts.size(), 3u) << r.base;
    for (const Case& c : cases) {
      std::vector<unsigned char> d = dbf, m = shp;
      switch (c.damage) {
        case Damage::FewerInHeader:
          // Bytes 4 to 7 of a .dbf hold its record count in little-endian order; the three rows
          // themselves remain.
          put_le<std::uint32_t>(d.data() + 4, 2);
          break;
        case Damage::DbfCut: {
          const size_t header = get_le<std::uint16_t>(d.data() + 8);
          const size_t record = get_le<std::uint16_t>(d.data() + 10);
          // Keeps the header, record 1 and half of record 2, so one whole record is left of the
          // three announced.
          d.resize(header + record + record / 2);
          break;
        }
        case Damage::ShpRecordLess:
          // Cutting exactly where record 3 starts leaves two whole records, so no record is
          // damaged and only the count differs.
          m.resize(starts[2]);
          break;
        case Damage::ShpRecordMore: {
          // The last record again, numbered 4.
          std::vector<unsigned char> last(shp.begin() + static_cast<std::ptrdiff_t>(starts[2]), shp.end());
          // With its old number 3 the copy would break the numbering as well, and the case would
          // no longer test the count alone.
          put_be<std::int32_t>(last.data(), 4);
          m.insert(m.end(), last.begin(), last.end());
          break;
        }
      }
      // Both files are written for each case, which also undoes the damage of the case before.
      testing::write_binary_file(r.base + ".dbf", d);
      testing::write_binary_file(r.base + ".shp", m);
      ConsoleCapture cap;
      EXPECT_EQ(r.read(r.base), -1) << r.base << ": " << c.name;
      const Lines got = cap.lines();
      ASSERT_GE(got.size(), 5u) << cap.text();
      EXPECT_EQ(Lines(got.end() - 5, got.end()),
                (Lines{"", std::string(" ERROR: ") + r.routine, " FILE: " + r.base + ".dbf",
                       std::string(" ") + c.counts, " Shapes: " + r.base + ".shp"}))
          << r.base << ": " << c.name;
      // The cut table's own warning comes first, as for a table read alone.
      if (c.damage == Damage::DbfCut) {
        EXPECT_EQ(got.front(), " WARNING InitDBFfileFromDisk: header gives 3 records, the file holds 1")
            << r.base;
      }
    }
    // With the original bytes back, the same reader must succeed, which ties the refusals above to
    // the damage and not to the files.
    testing::write_binary_file(r.base + ".dbf", dbf);
    testing::write_binary_file(r.base + ".shp", shp);
    ConsoleCapture cap;
    EXPECT_EQ(r.read(r.base), 0) << r.base << cap.text();
  }
}

// Randomly damaged copies of valid files of each kind: the readers either succeed with geometry
// that is consistent, or fail with status -1; never a read outside the file (the sanitizers watch).
TEST_F(DamagedShapefile, RandomDamageNeverCrashes) {
  const std::string poly = make("poly", kPolygonsCsv, "POLYGON");
  const std::string pts =
      make("pts", "WKT,ID\n\"POINT (1 2)\",1\n\"POINT (3 4)\",2\n\"POINT (5 6)\",3\n", "POINT");
  const std::vector<std::string> bases{base_, poly, pts};
  std::vector<std::vector<unsigned char>> originals;
  // Only the .shp is damaged in this test; the tables stay as they were made.
  for (const auto& b : bases) originals.push_back(testing::read_binary_file(b + ".shp"));
  // A fixed seed makes a failing round repeatable, and the messages print it with the iteration.
  const unsigned seed = 20240611u;
  std::mt19937 rng(seed);
  ConsoleCapture cap;
  int succeeded = 0, failed = 0;
  for (int iter = 0; iter < 300; ++iter) {
    const size_t kind = static_cast<size_t>(iter) % 3;
    // Starting from the intact bytes keeps damage from piling up over the rounds.
    std::vector<unsigned char> b = originals[kind];
    const int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) {
      // Taken from the current size, because an earlier cut in the same round may have shortened
      // the file.
      const size_t at = rng() % b.size();
      switch (rng() % 4) {
        case 0:
          b[at] = static_cast<unsigned char>(rng());
          break;
        case 1:
          b[at] ^= static_cast<unsigned char>(1u << (rng() % 8));
          break;
        case 2:
          // In the high byte of a count or length this gives a negative or very large number.
          b[at] = 0xFF;
          break;
        default:
          // Cuts the file at the chosen place but keeps one byte, since the next edit takes a
          // remainder by the size and must not divide by zero.
          b.resize(std::max<size_t>(at, 1));
          break;
      }
    }
    testing::write_binary_file(bases[kind] + ".shp", b);
    std::int32_t status = 0;
    if (kind == 0) {
      LINEVECTORTYPE t;
      ReadPolylineShapefile(t, bases[kind]);
      status = t.status;
      if (status == 0) {
        for (const SEGMENTTYPE& s : t.segment) {
          ASSERT_EQ(s.x.size(), s.y.size()) << "seed " << seed << " iteration " << iter;
          // Part starts count from 1, so each must lie between 1 and the number of vertices. A
          // shape without vertices can therefore have no parts at all.
          for (size_t k = 0; k < s.parts.size(); ++k) {
            ASSERT_GE(s.parts[k], 1) << "seed " << seed << " iteration " << iter;
            ASSERT_LE(static_cast<size_t>(s.parts[k]), s.x.size())
                << "seed " << seed << " iteration " << iter;
          }
        }
      }
    } else if (kind == 1) {
      POLYVECTORTYPE t;
      ReadPolygonShapefile(t, bases[kind]);
      status = t.status;
      if (status == 0) {
        for (const POLYGONTYPE& g : t.polygon) {
          for (auto r : g.ring) {
            // Ring starts count from 0, so they must stay below the number of points. A negative
            // start turns into a huge unsigned value and fails the same comparison.
            ASSERT_LT(static_cast<size_t>(r), g.x.size()) << "seed " << seed << " iteration " << iter;
          }
        }
      }
    } else {
      POINTVECTORTYPE t;
      ReadPointShapefile(t, bases[kind]);
      status = t.status;
    }
    ASSERT_TRUE(status == 0 || status == -1) << "seed " << seed << " iteration " << iter;
    (status == 0 ? succeeded : failed) += 1;
    // Drops the messages of this round so that the capture does not grow over 300 reads.
    cap.clear();
  }
  // Both outcomes occur, so the damage reaches the record decoding and not only the header.
  EXPECT_GT(succeeded, 10);
  EXPECT_GT(failed, 10);
}

}  // namespace
}  // namespace kestrand
