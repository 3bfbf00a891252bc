#include "mirrabel/channel_edges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/endian.h"
#include "platform/run_stop.h"
#include "programs/mirrabel/tests/edge_fixtures.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand::mirrabel {
namespace {

using testfix::Record;
using testfix::Ring;
using testing::ConsoleCapture;
using testing::TempDir;
using Lines = std::vector<std::string>;

// A closed ring through the given points (the first point repeated at the end).
Ring ring(std::vector<std::pair<double, double>> pts) {
  Ring r;
  pts.push_back(pts.front());
  for (auto [x, y] : pts) {
    r.x.push_back(x);
    r.y.push_back(y);
  }
  return r;
}

class ChannelEdges : public ::testing::Test {
 protected:
  // 10 x 10 cells of 2 from (100, 200): x 100..120, y 200..220.
  EdgeMapFrame frame(const std::string& id = "t1") const {
    return testfix::frame_of(dir_.path() + "/", id, 10, 10, 100.0, 200.0, 2.0f);
  }
  std::string base(const std::string& id = "t1") const { return dir_.file("cw_" + id); }

  // Runs the mapper expecting it to stop: the console lines, and that it read exactly one line.
  Lines stop_lines(const EdgeMapFrame& f) {
    ConsoleCapture cap("first answer\nsecond answer\n");
    EXPECT_THROW(MAP_EDGES(f), RunStopped);
    EXPECT_EQ(console().read_line(), "second answer");
    return cap.lines();
  }

  TempDir dir_;
};

TEST_F(ChannelEdges, VerticesWithinToleranceOfAnEdgeAreSnappedOntoItOnEverySide) {
  // Just beyond each edge: east and north, west and south alike.
  ASSERT_TRUE(testfix::write_edges(
      base(), {{ring({{99.995, 199.995}, {99.995, 220.005}, {120.005, 220.005}, {120.005, 199.995}})}}));
  ConsoleCapture cap;
  const CrossingLists lists = record_channel_edges(frame());
  EXPECT_EQ(cap.text(), "");
  // The ring runs along the grid's outer edges: west edge in column 1, north edge in row 0 (the
  // border ring), east edge in column 11, south edge in row 10.
  EXPECT_GT(lists.IGRID.val(1, 5), 0);
  EXPECT_GT(lists.IGRID.val(5, 0), 0);
  EXPECT_GT(lists.IGRID.val(11, 5), 0);
  EXPECT_GT(lists.IGRID.val(5, 10), 0);
  EXPECT_EQ(lists.IGRID.val(5, 5), 0);
  const FramedGrid<float> TA = MAP_EDGES(frame());
  EXPECT_EQ(cap.text(), "");
  EXPECT_EQ(TA.ncols(), 10);
  EXPECT_EQ(TA.cells().size(), 12u * 12u);
}

TEST_F(ChannelEdges, VerticesOutsideTheGridStopTheRunNamingTheFileTheRecordAndThePoint) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> pts;
    const char* field;  // the table's field
    const char* line;
    const char* where;  // the record, its ID and the point
  };
  const Case cases[] = {
      {"first vertex beyond east",
       {{120.02, 210.0}, {110.0, 210.0}, {110.0, 205.0}},
       "NUM",
       " First shapefile point outside of grid domain",
       ", record 2, part 1, point 1: x = 120.02, y = 210.0"},
      {"later vertex beyond north, an ID field",
       {{110.0, 210.0}, {110.0, 220.02}, {115.0, 210.0}},
       "ID",
       " Shapefile point outside of grid domain",
       ", record 2 (ID 2), part 1, point 2: x = 110.0, y = 220.02"},
      {"later vertex a cell west, a field ending in ID",
       {{110.0, 210.0}, {98.0, 210.0}, {110.0, 205.0}},
       "reach_id",
       " Shapefile point outside of grid domain",
       ", record 2 (reach_id 2), part 1, point 2: x = 98.0, y = 210.0"},
      {"first vertex a cell south",
       {{110.0, 198.0}, {110.0, 210.0}, {115.0, 205.0}},
       "NUM",
       " First shapefile point outside of grid domain",
       ", record 2, part 1, point 1: x = 110.0, y = 198.0"},
      // Half a cell beyond any edge is outside, whichever side it lies on.
      {"first vertex half a cell west",
       {{99.0, 210.0}, {110.0, 210.0}, {110.0, 205.0}},
       "NUM",
       " First shapefile point outside of grid domain",
       ", record 2, part 1, point 1: x = 99.0, y = 210.0"},
      {"later vertex half a cell south",
       {{110.0, 210.0}, {110.0, 199.0}, {115.0, 205.0}},
       "NUM",
       " Shapefile point outside of grid domain",
       ", record 2, part 1, point 2: x = 110.0, y = 199.0"},
      {"later vertex half a cell east",
       {{110.0, 210.0}, {121.0, 210.0}, {115.0, 205.0}},
       "NUM",
       " Shapefile point outside of grid domain",
       ", record 2, part 1, point 2: x = 121.0, y = 210.0"},
      {"first vertex 0.02 south",
       {{110.0, 199.98}, {110.0, 210.0}, {115.0, 205.0}},
       "NUM",
       " First shapefile point outside of grid domain",
       ", record 2, part 1, point 1: x = 110.0, y = 199.98"},
      {"later vertex not a number",
       {{110.0, 210.0}, {std::nan(""), 210.0}, {115.0, 205.0}},
       "NUM",
       " Shapefile point outside of grid domain",
       ", record 2, part 1, point 2: x = NaN, y = 210.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Record 1 lies inside the grid; record 2 holds the case's ring.
    ASSERT_TRUE(testfix::write_edges(
        base(), {{ring({{104.0, 204.0}, {104.0, 206.0}, {106.0, 204.0}})}, {ring(c.pts)}}, c.field));
    EXPECT_EQ(
        stop_lines(frame()),
        (Lines{c.line, " " + base() + ".shp" + c.where,
               " Channel outlines must lie inside the grid: x from 100.0 to 120.0, y from 200.0 to 220.0",
               " Return to stop"}));
  }
  ConsoleCapture cap;
  EXPECT_EQ(run_main([&] {
              MAP_EDGES(frame());
              return 0;
            }),
            1);
}

TEST_F(ChannelEdges, MissingOrShortFilesStopTheRunNamingTheFile) {
  const std::string folder = dir_.path() + "/";
  EXPECT_EQ(stop_lines(frame()), (Lines{" Unable to open file " + folder + "cw_t1.dbf", " Return to stop"}));

  ASSERT_TRUE(testfix::write_edges(base(), {{ring({{102.5, 202.5}, {102.5, 207.5}, {107.5, 207.5}})},
                                            {ring({{110.5, 210.5}, {110.5, 215.5}, {115.5, 215.5}})}}));
  const auto dbf = testing::read_binary_file(base() + ".dbf");
  const auto shp = testing::read_binary_file(base() + ".shp");
  std::remove((base() + ".shp").c_str());
  EXPECT_EQ(stop_lines(frame()), (Lines{" Unable to open file " + folder + "cw_t1.shp", " Return to stop"}));

  // A .dbf under 8 bytes.
  testing::write_binary_file(base() + ".shp", shp);
  testing::write_binary_file(base() + ".dbf", std::vector<unsigned char>(dbf.begin(), dbf.begin() + 7));
  EXPECT_EQ(stop_lines(frame()), (Lines{" Unable to read " + folder + "cw_t1.dbf", " Return to stop"}));

  // A .dbf whose header length falls short of its field descriptors.
  auto short_header = dbf;
  put_le<std::uint16_t>(short_header.data() + 8, 33);
  testing::write_binary_file(base() + ".dbf", short_header);
  const Lines lines = stop_lines(frame());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind(" Unable to read " + folder + "cw_t1.dbf: Header length 33 is below the ", 0), 0u)
      << lines[0];
  EXPECT_EQ(lines[1], " Return to stop");

  // A .shp that ends inside the points of its last record, and one with fewer records than the .dbf.
  testing::write_binary_file(base() + ".dbf", dbf);
  testing::write_binary_file(base() + ".shp", std::vector<unsigned char>(shp.begin(), shp.end() - 20));
  EXPECT_EQ(stop_lines(frame()), (Lines{" Unable to read " + folder + "cw_t1.shp", " Return to stop"}));
  auto more = dbf;
  put_le<std::int32_t>(more.data() + 4, 3);
  testing::write_binary_file(base() + ".dbf", more);
  testing::write_binary_file(base() + ".shp", shp);
  EXPECT_EQ(stop_lines(frame()), (Lines{" Unable to read " + folder + "cw_t1.shp", " Return to stop"}));

  // Parts that do not start at point 0 or are not increasing.
  testing::write_binary_file(base() + ".dbf", dbf);
  auto bad = shp;
  put_le<std::int32_t>(bad.data() + 100 + 52, 1);
  testing::write_binary_file(base() + ".shp", bad);
  EXPECT_EQ(stop_lines(frame()), (Lines{" Unable to read " + folder + "cw_t1.shp", " Return to stop"}));

  // Trailing blanks of the data path and the grid ID are not part of the names.
  testing::write_binary_file(base() + ".shp", shp);
  EdgeMapFrame f = frame();
  f.DATAPATH += "   ";
  f.GRIDID += "  ";
  ConsoleCapture cap;
  EXPECT_EQ(record_channel_edges(f).CNT, 12);
  EXPECT_EQ(cap.text(), "");
}

// Two runs met the same cells with the same records.
void expect_same_lists(const CrossingLists& a, const CrossingLists& b) {
  ASSERT_EQ(a.CNT, b.CNT);
  EXPECT_EQ(a.IGRID.cells(), b.IGRID.cells());
  for (std::int32_t k = 1; k <= a.CNT; ++k) {
    const EDGECELL_TYPE& ea = a.GRID[static_cast<size_t>(k)];
    const EDGECELL_TYPE& eb = b.GRID[static_cast<size_t>(k)];
    ASSERT_EQ(ea.NCROSS, eb.NCROSS) << k;
    for (std::int32_t j = 1; j <= ea.NCROSS; ++j) {
      EXPECT_EQ(ea.SIDE(j), eb.SIDE(j));
      EXPECT_DOUBLE_EQ(ea.X(j), eb.X(j));
      EXPECT_DOUBLE_EQ(ea.Y(j), eb.Y(j));
    }
  }
}

TEST_F(ChannelEdges, NullRecordsGiveNoSegmentAndZPolygonsReadAsTheirOutline) {
  const std::vector<Record> records = {{ring({{102.5, 202.5}, {102.5, 207.5}, {107.5, 207.5}})},
                                       {ring({{110.5, 210.5}, {110.5, 215.5}, {115.5, 215.5}})}};
  ASSERT_TRUE(testfix::write_edges(base(), records));
  const CrossingLists plain = record_channel_edges(frame());
  EXPECT_EQ(plain.CNT, 12);

  // The same file with a null record between the two polygons.
  auto shp = testing::read_binary_file(base() + ".shp");
  auto dbf = testing::read_binary_file(base() + ".dbf");
  const std::int32_t first_len = 8 + 2 * get_be<std::int32_t>(shp.data() + 100 + 4);
  std::vector<unsigned char> null_rec(12, 0);
  put_be<std::int32_t>(null_rec.data(), 2);
  put_be<std::int32_t>(null_rec.data() + 4, 2);
  shp.insert(shp.begin() + 100 + first_len, null_rec.begin(), null_rec.end());
  put_le<std::int32_t>(dbf.data() + 4, 3);
  testing::write_binary_file(base("n1") + ".shp", shp);
  testing::write_binary_file(base("n1") + ".dbf", dbf);
  ConsoleCapture cap;
  expect_same_lists(record_channel_edges(frame("n1")), plain);

  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  const auto r = testing::run_command("ogr2ogr -f 'ESRI Shapefile' -dim XYZ " +
                                      testing::shell_quote(base("z1") + ".shp") + " " +
                                      testing::shell_quote(base() + ".shp"));
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_EQ(get_le<std::int32_t>(testing::read_binary_file(base("z1") + ".shp").data() + 32),
            15);  // PolygonZ
  expect_same_lists(record_channel_edges(frame("z1")), plain);
  EXPECT_EQ(cap.text(), "");
}

TEST_F(ChannelEdges, AnEmptyShapefileLeavesEveryCellUncovered) {
  ASSERT_TRUE(testfix::write_edges(base(), {}));
  ConsoleCapture cap;
  EXPECT_EQ(record_channel_edges(frame()).CNT, 0);
  const FramedGrid<float> TA = MAP_EDGES(frame());
  ASSERT_EQ(TA.cells().size(), 144u);
  for (float v : TA.cells()) ASSERT_EQ(v, 1.0f);
  // A part of one vertex has no segment and numbers no cell.
  ASSERT_TRUE(testfix::write_edges(base(), {{Ring{{105.0}, {205.0}}}}));
  EXPECT_EQ(record_channel_edges(frame()).CNT, 0);
  EXPECT_EQ(cap.text(), "");
}

// ---- Seeded random rings against a reference walk by line parameters ----

constexpr std::int32_t kGrid = 20;
constexpr double kXll = 1000.0, kYll = 2000.0, kCs = 2.0;

struct RefRecord {
  double u, v;  // position in cell units from the grid's south-west corner
  std::int32_t code;
};
using CellKey = std::pair<std::int32_t, std::int32_t>;

// The cell (col, row) holding cell-unit point (u, v).
CellKey cell_at(double u, double v) {
  return {static_cast<std::int32_t>(std::floor(u)) + 1, kGrid - static_cast<std::int32_t>(std::floor(v))};
}

// Reference records of closed rings whose vertices lie off the grid lines: the first vertex, at each
// grid line the line crosses a leave record in the cell before and an enter record in the cell
// after (vertical lines first at a tie), and each later vertex. Also the order in which cells are
// first met.
void reference_walk(const std::vector<std::vector<std::pair<double, double>>>& rings,
                    std::map<CellKey, std::vector<RefRecord>>& cells, std::vector<CellKey>& order) {
  auto touch = [&](CellKey c, RefRecord r) {
    if (cells.find(c) == cells.end()) order.push_back(c);
    cells[c].push_back(r);
  };
  for (const auto& pts : rings) {
    touch(cell_at(pts[0].first, pts[0].second), {pts[0].first, pts[0].second, 0});
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      const auto [u1, v1] = pts[i];
      const auto [u2, v2] = pts[i + 1];
      struct Cross {
        double t;
        bool vertical;
        double line;
      };
      std::vector<Cross> xs;
      for (double k = std::ceil(std::min(u1, u2)); k <= std::floor(std::max(u1, u2)); k += 1.0)
        xs.push_back({(k - u1) / (u2 - u1), true, k});
      for (double k = std::ceil(std::min(v1, v2)); k <= std::floor(std::max(v1, v2)); k += 1.0)
        xs.push_back({(k - v1) / (v2 - v1), false, k});
      std::sort(xs.begin(), xs.end(), [](const Cross& a, const Cross& b) {
        return a.t < b.t || (a.t == b.t && a.vertical && !b.vertical);
      });
      CellKey cur = cell_at(u1, v1);
      for (const Cross& c : xs) {
        const double u = c.vertical ? c.line : u1 + c.t * (u2 - u1);
        const double v = c.vertical ? v1 + c.t * (v2 - v1) : c.line;
        CellKey next = cur;
        std::int32_t leave, enter;
        if (c.vertical) {
          const bool east = u2 > u1;
          next.first += east ? 1 : -1;
          leave = east ? -1 : -3;
          enter = east ? 3 : 1;
        } else {
          const bool north = v2 > v1;
          next.second += north ? -1 : 1;
          leave = north ? -2 : -4;
          enter = north ? 4 : 2;
        }
        touch(cur, {u, v, leave});
        touch(next, {u, v, enter});
        cur = next;
      }
      touch(cur, {u2, v2, 0});
    }
  }
}

// A random clockwise star-shaped ring in cell units, vertices at least 0.02 off every grid line
// and more than 0.05 apart, inside the grid.
std::vector<std::pair<double, double>> random_ring(std::mt19937& rng) {
  std::uniform_real_distribution<double> centre(5.0, 15.0), radius(0.3, 4.5), angle(0.0, 6.283185307179586);
  std::uniform_int_distribution<int> count(3, 12);
  const double cu = centre(rng), cv = centre(rng);
  std::vector<double> angles(static_cast<size_t>(count(rng)));
  for (double& a : angles) a = angle(rng);
  std::sort(angles.rbegin(), angles.rend());  // decreasing angle: clockwise
  auto off_line = [](double w) {
    const double f = w - std::floor(w);
    return f >= 0.02 && f <= 0.98;
  };
  std::vector<std::pair<double, double>> pts;
  for (double a : angles) {
    for (int tries = 0; tries < 1000; ++tries) {
      const double r = radius(rng);
      const double u = cu + r * std::cos(a), v = cv + r * std::sin(a);
      if (!off_line(u) || !off_line(v)) continue;
      if (!pts.empty() && std::hypot(u - pts.back().first, v - pts.back().second) <= 0.05) continue;
      pts.emplace_back(u, v);
      break;
    }
  }
  if (pts.size() > 2 &&
      std::hypot(pts.front().first - pts.back().first, pts.front().second - pts.back().second) <= 0.05)
    pts.pop_back();
  pts.push_back(pts.front());
  return pts;
}

TEST_F(ChannelEdges, RandomRingsNumberAndRecordExactlyTheCellsTheyCross) {
  const EdgeMapFrame f =
      testfix::frame_of(dir_.path() + "/", "r", kGrid, kGrid, kXll, kYll, static_cast<float>(kCs));
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const int nrings = 1 + static_cast<int>(seed % 4);
    std::vector<std::vector<std::pair<double, double>>> rings;
    std::vector<Record> records;
    for (int i = 0; i < nrings; ++i) {
      rings.push_back(random_ring(rng));
      Ring r;
      for (auto [u, v] : rings.back()) {
        r.x.push_back(kXll + u * kCs);
        r.y.push_back(kYll + v * kCs);
      }
      // Every other record holds two rings as two parts.
      if (i % 2 == 1)
        records.back().push_back(r);
      else
        records.push_back({r});
    }
    ASSERT_TRUE(testfix::write_edges(dir_.file("cw_r"), records));
    std::map<CellKey, std::vector<RefRecord>> ref;
    std::vector<CellKey> order;
    reference_walk(rings, ref, order);

    ConsoleCapture cap;
    const CrossingLists lists = record_channel_edges(f);
    EXPECT_EQ(cap.text(), "");
    ASSERT_EQ(lists.CNT, static_cast<std::int32_t>(order.size()));
    std::int32_t numbered = 0;
    for (std::int32_t v : lists.IGRID.cells()) numbered += v > 0 ? 1 : 0;
    EXPECT_EQ(numbered, lists.CNT);
    for (std::int32_t k = 1; k <= lists.CNT; ++k) {
      // Cells are numbered in the order the rings first meet them, and each list is that cell's.
      const CellKey cell = order[static_cast<size_t>(k - 1)];
      ASSERT_EQ(lists.IGRID.val(cell.first, cell.second), k);
      ASSERT_EQ(lists.IC[static_cast<size_t>(k)], cell.first);
      ASSERT_EQ(lists.IR[static_cast<size_t>(k)], cell.second);
      const EDGECELL_TYPE& e = lists.GRID[static_cast<size_t>(k)];
      const std::vector<RefRecord>& want = ref[cell];
      ASSERT_EQ(e.NCROSS, static_cast<std::int32_t>(want.size()))
          << "cell " << cell.first << "," << cell.second;
      std::int32_t balance = 0;
      for (std::int32_t j = 1; j <= e.NCROSS; ++j) {
        const RefRecord& w = want[static_cast<size_t>(j - 1)];
        EXPECT_EQ(e.SIDE(j), w.code) << j;
        EXPECT_NEAR(e.X(j), w.u - (cell.first - 1), 1e-9) << j;
        EXPECT_NEAR(e.Y(j), w.v - (kGrid - cell.second), 1e-9) << j;
        balance += e.SIDE(j) > 0 ? 1 : (e.SIDE(j) < 0 ? -1 : 0);
      }
      EXPECT_EQ(balance, 0) << "entries and exits of cell " << cell.first << "," << cell.second;
    }
  }
}

TEST_F(ChannelEdges, RandomRingsWithVerticesOnGridLinesBalanceTheirEntriesAndExits) {
  const EdgeMapFrame f =
      testfix::frame_of(dir_.path() + "/", "g", kGrid, kGrid, kXll, kYll, static_cast<float>(kCs));
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 3);
    std::uniform_real_distribution<double> jitter(-0.009, 0.009);
    auto pts = random_ring(rng);
    pts.pop_back();
    // Move vertices onto (or within the tolerance of) vertical lines, horizontal lines or corners.
    for (auto& [u, v] : pts) {
      const int how = pick(rng);
      if (how & 1) u = std::round(u) + jitter(rng) / kCs;
      if (how & 2) v = std::round(v) + jitter(rng) / kCs;
    }
    pts.push_back(pts.front());
    Ring r;
    for (auto [u, v] : pts) {
      r.x.push_back(kXll + u * kCs);
      r.y.push_back(kYll + v * kCs);
    }
    ASSERT_TRUE(testfix::write_edges(dir_.file("cw_g"), {{r}}));
    ConsoleCapture cap;
    const CrossingLists lists = record_channel_edges(f);
    std::int32_t entries = 0, exits = 0;
    for (std::int32_t k = 1; k <= lists.CNT; ++k) {
      const EDGECELL_TYPE& e = lists.GRID[static_cast<size_t>(k)];
      ASSERT_GE(e.NCROSS, 1) << k;
      ASSERT_EQ(lists.IGRID.val(lists.IC[static_cast<size_t>(k)], lists.IR[static_cast<size_t>(k)]), k);
      for (std::int32_t j = 1; j <= e.NCROSS; ++j) {
        const std::int32_t s = e.SIDE(j);
        entries += s > 0 ? 1 : 0;
        exits += s < 0 ? 1 : 0;
        // A record on an edge lies on that edge.
        if (s != 0) {
          const bool vertical = std::abs(s) % 2 == 1;
          const double want = std::abs(s) <= 2 ? 1.0 : 0.0;
          EXPECT_NEAR(vertical ? e.X(j) : e.Y(j), want, 1e-9) << "code " << s;
        }
      }
    }
    EXPECT_EQ(entries, exits);
  }
}

}  // namespace
}  // namespace kestrand::mirrabel

namespace kestrand::mirrabel {
namespace {

TEST_F(ChannelEdges, AWobblyRingOfManyVerticesOverALargeGridStaysConsistent) {
  // 200,001 vertices around a circle of radius 900 cells whose radius wobbles by 1.5 cells from
  // vertex to vertex, over 2000 x 2000 cells.
  const std::size_t n = 200001;
  Ring r;
  r.x.resize(n);
  r.y.resize(n);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double a = -6.283185307179586 * static_cast<double>(i) / static_cast<double>(n - 1);
    const double rr = 900.0 + (i % 2 == 0 ? 1.5 : -1.5);
    r.x[i] = 1000.3 + rr * std::cos(a);
    r.y[i] = 1000.7 + rr * std::sin(a);
  }
  r.x[n - 1] = r.x[0];
  r.y[n - 1] = r.y[0];
  ASSERT_TRUE(testfix::write_edges(base("w"), {{r}}));
  const EdgeMapFrame f = testfix::frame_of(dir_.path() + "/", "w", 2000, 2000, 0.0, 0.0, 1.0f);
  const CrossingLists lists = record_channel_edges(f);
  std::int64_t entries = 0, exits = 0;
  for (std::int32_t k = 1; k <= lists.CNT; ++k) {
    const EDGECELL_TYPE& e = lists.GRID[static_cast<size_t>(k)];
    ASSERT_GE(e.NCROSS, 1);
    ASSERT_EQ(lists.IGRID.val(lists.IC[static_cast<size_t>(k)], lists.IR[static_cast<size_t>(k)]), k);
    for (std::int32_t j = 1; j <= e.NCROSS; ++j) {
      entries += e.SIDE(j) > 0 ? 1 : 0;
      exits += e.SIDE(j) < 0 ? 1 : 0;
    }
  }
  EXPECT_GT(lists.CNT, 15000);
  EXPECT_EQ(entries, exits);
}

}  // namespace
}  // namespace kestrand::mirrabel
