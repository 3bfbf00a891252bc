// Ulvenar on the channel kit of a DEM whose two valleys meet in the outlet cell on its southern
// edge: a long main valley from the north and a short tributary from the north-east. The outlet is
// then a junction. The reach walk starts an outlet reach at its vertex 1 and steps up the node
// list's first upstream links, which from the junction lead up the main valley: a tributary reach
// drawn from the junction node would never meet its own end node, and the walk stops with
// "Exceeded reachlength" once it has passed 1.5 times the tributary's length. The kit starts such
// a tributary on its own first node, and the run goes through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datatable/shapefile_reader.h"
#include "datatable/table_open.h"
#include "datatable/vector_tables.h"
#include "inputfile/field_entry.h"
#include "platform/console.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/synthetic_dem.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"
#include "tools/channel_kit/channel_kit.h"
#include "ulvenar/ulvenar.h"

namespace kestrand::ulvenar {
namespace {

using kestrand::channel_kit::ChannelKit;
using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using kestrand::testing::write_text_file;

constexpr int kCols = 31;
constexpr int kRows = 100;
constexpr int kOutletCol = 11;  // the outlet: this column of the southern row
constexpr double kCell = 10.0;

// The lower of two V-shaped valleys that both fall to the outlet cell: one runs north up column
// kOutletCol (0.02 m/m along, 0.2 m/m across), the other north-east along the diagonal (0.03 along,
// 0.2 across) until it leaves the DEM on its eastern edge after 20 cells.
kestrand::testing::SyntheticDem two_valleys() {
  kestrand::testing::SyntheticDem d;
  d.ncols = kCols;
  d.nrows = kRows;
  d.cellsize = kCell;
  d.xll = 500000.0;
  d.yll = 4000000.0;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) {
      const double east = (c - kOutletCol) * kCell, north = (kRows - r) * kCell;
      const double main = 100.0 + 0.02 * north + 0.2 * std::fabs(east);
      const double along = (east + north) / std::sqrt(2.0), across = std::fabs(east - north) / std::sqrt(2.0);
      const double tributary = 100.0 + 0.03 * along + 0.2 * across;
      d.elev.push_back(static_cast<float>(std::min(main, tributary)));
    }
  return d;
}

// A reach as the shapefile holds it.
struct Reach {
  std::int32_t id = 0, down = 0;
  double length = 0.0;
  std::vector<double> xs, ys;
};

std::vector<Reach> read_reaches(const std::string& base) {
  LINEVECTORTYPE t;
  ConsoleCapture quiet;
  ReadPolylineShapefile(t, base);
  EXPECT_EQ(t.status, 0) << quiet.text();
  std::vector<Reach> out;
  for (std::int64_t r = 1; r <= t.RecordCount(); ++r) {
    Reach reach;
    t.ReadI4Value(t.fieldNumber("ID"), r, reach.id);
    t.ReadI4Value(t.fieldNumber("DOWN_ID"), r, reach.down);
    t.ReadR8Value(t.fieldNumber("LENGTH_M"), r, reach.length);
    t.Vertices(r, reach.xs, reach.ys);
    out.push_back(reach);
  }
  return out;
}

void write_reaches(const std::vector<Reach>& reaches, const std::string& base) {
  LINEVECTORTYPE t;
  const std::vector<ATTRIBUTETYPE> fields{field_entry("ID", "I4", 10, 0), field_entry("DOWN_ID", "I4", 10, 0),
                                          field_entry("LENGTH_M", "R8", 14, 3)};
  NewDataTable(t, std::nullopt, fields, static_cast<std::int64_t>(reaches.size()));
  t.initializeSegments();
  for (size_t k = 0; k < reaches.size(); ++k) {
    const auto rec = static_cast<std::int64_t>(k + 1);
    t.WriteI4Value(1, rec, reaches[k].id);
    t.WriteI4Value(2, rec, reaches[k].down);
    t.WriteR8Value(3, rec, reaches[k].length);
    t.setSegmentXY(rec, reaches[k].xs, reaches[k].ys);
  }
  ConsoleCapture quiet;
  t.WriteShapefile(base);
  ASSERT_EQ(t.status, 0) << quiet.text();
}

class OutletJunctionKit : public ::testing::Test {
 protected:
  void SetUp() override {
    const kestrand::testing::SyntheticDem d = two_valleys();
    kestrand::testing::write_layer_flt(dir.file("source"), d, d.elev);
    kestrand::channel_kit::ChannelKitOptions o;
    o.dataID = "oj";
    o.demBase = dir.file("source");
    o.slopeExponent = 1.0;
    o.areaSlopeLowGradient = 400.0;
    o.areaSlopeHighGradient = 400.0;
    // The scale the thresholds above were chosen with: the two valleys then meet in one outlet node.
    o.lengthScale = 180.0;
    o.polygonShapefiles = false;
    {
      ConsoleCapture quiet;
      kit = kestrand::channel_kit::build_channel_kit(dir.file("kit"), o);
    }
    // The gradient raster from Dorvique; one cover and one soil class everywhere.
    write_text_file(kit.file("slope.txt"), "DATA DIRECTORY: " + kit.folder +
                                               "\nDEM ID: oj\nLENGTH SCALE: 30\n" +
                                               "GRID: SLOPE, OUTPUT FILE = " + kit.file("slope_oj") + "\n");
    {
      ConsoleCapture quiet;
      const std::vector<std::string> args{kit.file("slope.txt")};
      const kestrand::testing::CommandResult slope = kestrand::testing::run_command(
          kestrand::testing::shell_quote(DORVIQUE_EXE) + " " + kestrand::testing::shell_quote(args[0]));
      ASSERT_EQ(slope.status, 0) << slope.output;
    }
    for (const auto& [name, value] : {std::pair<const char*, float>{"cover_oj", 1.0f}, {"soil_oj", 3.0f}})
      kestrand::testing::write_tiny_flt(
          kit.file(name), std::vector<std::vector<float>>(kRows, std::vector<float>(kCols, value)), kit.xmin,
          kit.ymin, kit.cellsize);
    write_text_file(kit.file("ulvenar.txt"),
                    "PATH: " + kit.folder + "\nDEM ID: oj\nINPUT SHAPEFILE: " + kit.reachShapefile() +
                        "\nPARAMETER FILE DIRECTORY: " + kit.folder +
                        "\nPARAMETER FILE EXTENSION: txt\nCOVER RASTER: " + kit.file("cover_oj") +
                        "\nSOIL RASTER: " + kit.file("soil_oj") + "\nSLOPE RASTER: " + kit.file("slope_oj") +
                        "\nTARGET DRAINAGE WING WIDTH: 50\n");
  }

  int run_ulvenar() {
    ConsoleCapture cap;
    const std::vector<std::string> args{kit.file("ulvenar.txt")};
    const int status = run_main([&] { return run(args, console()); });
    lines = cap.lines();
    return status;
  }

  // The reach numbers of the wings in the run's outfile (each wing's heading line has 7 fields).
  std::set<int> reaches_with_wings() const {
    std::set<int> ids;
    for (const std::string& line :
         kestrand::testing::split_lines(kestrand::testing::read_text_file(kit.file("outfile_oj.csv")))) {
      std::vector<std::string> f;
      std::stringstream in(line);
      for (std::string part; std::getline(in, part, ',');) f.push_back(part);
      if (f.size() == 7u) ids.insert(std::stoi(f[0]));
    }
    return ids;
  }

  TempDir dir;
  ChannelKit kit;
  std::vector<std::string> lines;
};

TEST_F(OutletJunctionKit, EveryReachIsWalkedToItsEndAndGetsItsWings) {
  const std::vector<Reach> reaches = read_reaches(kit.reachShapefile());
  ASSERT_EQ(reaches.size(), 2u);
  // Both are outlets; the main valley's reach starts on the outlet cell, the tributary's on its own
  // first node, the outlet's north-eastern neighbour.
  const double outletX = kit.xmin + (kOutletCol - 0.5) * kCell, outletY = kit.ymin + 0.5 * kCell;
  const Reach& tributary = reaches[0].xs.front() != outletX ? reaches[0] : reaches[1];
  const Reach& main = &tributary == &reaches[0] ? reaches[1] : reaches[0];
  EXPECT_EQ(main.down, 0);
  EXPECT_EQ(tributary.down, 0);
  EXPECT_EQ(main.xs.front(), outletX);
  EXPECT_EQ(main.ys.front(), outletY);
  EXPECT_EQ(tributary.xs.front(), outletX + kCell);
  EXPECT_EQ(tributary.ys.front(), outletY + kCell);
  // The main valley's channel is more than 1.5 times as long as the tributary's.
  EXPECT_GT(main.length, 1.5 * (tributary.length + std::sqrt(2.0) * kCell));

  ASSERT_EQ(run_ulvenar(), 0) << ::testing::PrintToString(lines);
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "Exceeded reachlength"), lines.end());
  EXPECT_EQ(reaches_with_wings(), (std::set<int>{1, 2}));
}

// The same network with the tributary drawn from the junction node, as an outlet of its own: the
// walk from its vertex 1 goes up the main valley and stops the run.
TEST_F(OutletJunctionKit, ATributaryDrawnFromTheOutletJunctionStopsTheWalk) {
  std::vector<Reach> reaches = read_reaches(kit.reachShapefile());
  ASSERT_EQ(reaches.size(), 2u);
  const double outletX = kit.xmin + (kOutletCol - 0.5) * kCell, outletY = kit.ymin + 0.5 * kCell;
  Reach& tributary = reaches[0].xs.front() != outletX ? reaches[0] : reaches[1];
  tributary.length += std::hypot(tributary.xs.front() - outletX, tributary.ys.front() - outletY);
  tributary.xs.insert(tributary.xs.begin(), outletX);
  tributary.ys.insert(tributary.ys.begin(), outletY);
  write_reaches(reaches, kit.reachShapefile());

  EXPECT_EQ(run_ulvenar(), 1);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Exceeded reachlength") << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace kestrand::ulvenar
