// Elevations below zero through the whole chain: a valley whose floor falls from about +200 m to
// about -300 m (sea or lake floor kept in the DEM) is run through the channel kit (DEM set-up, flow
// direction, flow accumulation, base-node file, node list, NodeNet, reaches) and Sarnuvo's reach
// table, and so is the same DEM raised by 1000 m. Every elevation is a multiple of 1/64 m, so that
// the raised DEM holds exactly the same values plus 1000, and no cell lies at exactly 0 m. The
// two runs must build the same network, give every node and reach an elevation 1000 m apart and
// agree on every other attribute.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "channel/nodes/node_data_file.h"
#include "channel/nodes/node_network_file.h"
#include "dem/base_node_file.h"
#include "sarnuvo_fixture.h"
#include "tests/support/synthetic_dem.h"
#include "tools/channel_kit/channel_kit.h"

namespace kestrand::sarnuvo::testing {
namespace {

namespace fs = std::filesystem;
using kestrand::channel_kit::ChannelKit;
using kestrand::testing::SyntheticDem;

constexpr float kRaise = 1000.0f;

// The DEM: a main valley down the middle column whose floor falls 5 m a row (20 m cells) from
// -300 + 1/64 m in the southern row to +200 + 1/64 m in the northern one, sides rising 8 m a
// column, and side gullies every 20 rows (rows 10, 30, ..., 90) that run down the sides into the
// main valley, with ridges between them (12 m higher for each row away from a gully). Every cell
// is -300 + 1/64 plus whole metres, so none is 0 and each stays exact in single precision after
// adding 1000 m.
constexpr int kCols = 61;
constexpr int kRows = 101;
constexpr int kMainCol = 31;
constexpr double kCell = 20.0;

float elevation(int c, int r, float raise) {
  int toGully = kRows;
  for (int g = 10; g <= 90; g += 20) toGully = std::min(toGully, std::abs(r - g));
  if (r > 90) toGully = 0;  // the sides south of the last gully fall straight to the main valley
  const double z = -300.0 + 1.0 / 64.0 + 5.0 * (kRows - r) + 8.0 * std::abs(c - kMainCol) + 12.0 * toGully;
  return static_cast<float>(z) + raise;
}

SyntheticDem make_dem(float raise) {
  SyntheticDem d;
  d.ncols = kCols;
  d.nrows = kRows;
  d.cellsize = kCell;
  d.xll = 500000.0;
  d.yll = 4000000.0;
  d.elev.resize(static_cast<size_t>(kCols) * kRows);
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) d.elev[d.index(c, r)] = elevation(c, r, raise);
  return d;
}

// One kit, built on the DEM raised by `raise` metres: channels start where contributing area
// (m2) x gradient passes 8000, so the gullies carry tributaries of the main channel.
ChannelKit build_kit(const std::string& folder, float raise) {
  fs::create_directories(folder);
  const std::string base = (fs::path(folder) / "source_vz").string();
  const SyntheticDem d = make_dem(raise);
  kestrand::testing::write_layer_flt(base, d, d.elev);
  kestrand::channel_kit::ChannelKitOptions o;
  o.dataID = "vz";
  o.demBase = base;
  o.lengthScale = 2.0 * kCell;
  o.slopeExponent = 1.0;
  o.areaSlopeLowGradient = 8000.0;
  o.areaSlopeHighGradient = 8000.0;
  o.polygonShapefiles = false;
  return kestrand::channel_kit::build_channel_kit(folder, o);
}

// Sarnuvo's reach table of a kit: the reaches' own fields, then elevation, area, gradient,
// distances, upstream length, stream order and the elevation difference to the outlet.
std::string keywords(const ChannelKit& kit) {
  return "PATH: " + kit.folder + "\nDEM ID: " + kit.dataID +
         "\nINPUT SHAPEFILE: FILE = " + kit.reachShapefile() +
         ".shp, ID FIELD = ID\nPARAMETER FILE PATH: " + kit.folder +
         "\nPARAMETER FILE EXTENSION: txt\nVALLEY PARAMETER FILE: " + kit.valleyParameterFile() +
         "\nOUTPUT CSV FILE: " + kit.file("reach_table.csv") +
         "\nAPPEND NEW FIELDS: yes\nATTRIBUTE LIST:\nDOWNID:\nELEVATION:\nCONTRIBUTING AREA:\nGRADIENT:\n"
         "DISTANCE TO OUTLET:\nCUMULATIVE UPSTREAM CHANNEL LENGTH:\nREACH STREAM ORDER:\n"
         "ELEVATION DIFFERENCE: TO OUTLET\nFLOW DIRECTION:\nEND LIST:\n";
}

// A node's upstream entries.
std::vector<std::int64_t> ups(const CHANNELNODE_TYPE& nd) {
  return {nd.up.begin(), nd.up.begin() + std::max(nd.up_count(), 0)};
}

// The node list as NodeNet holds it.
void read_node_net(const ChannelKit& kit, CHANNELNODELIST_TYPE& list) {
  std::int64_t count = 0;
  ASSERT_TRUE(read_node_file_count(kit.nodeNetFile(), count));
  list.Initialize(count);
  ConsoleCapture quiet;
  ReadNodeNet(list, kit.nodeNetFile());
  ASSERT_EQ(list.status, 0) << quiet.text();
}

// The node list as the base-node file holds it.
void read_base_nodes(const ChannelKit& kit, CHANNELNODELIST_TYPE& list) {
  std::int64_t count = 0;
  ASSERT_TRUE(read_node_file_count(kit.baseNodeFile(), count));
  list.Initialize(count);
  ConsoleCapture quiet;
  ReadData(list, kit.baseNodeFile());
  ASSERT_EQ(list.status, 0) << quiet.text();
}

// The two kits, built once for the binary; each test reads them or runs Sarnuvo on them.
class BelowZero : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<TempDir>();
    ConsoleCapture quiet;
    plain_ = std::make_unique<ChannelKit>(build_kit(home_->file("plain"), 0.0f));
    raised_ = std::make_unique<ChannelKit>(build_kit(home_->file("raised"), kRaise));
  }
  static void TearDownTestSuite() {
    plain_.reset();
    raised_.reset();
    home_.reset();
  }

  static RunResult run_table(const ChannelKit& kit) {
    kestrand::testing::write_text_file(kit.file("in.txt"), keywords(kit));
    return run_sarnuvo(kit.file("in.txt"));
  }

  static std::unique_ptr<TempDir> home_;
  static std::unique_ptr<ChannelKit> plain_;
  static std::unique_ptr<ChannelKit> raised_;
};
std::unique_ptr<TempDir> BelowZero::home_;
std::unique_ptr<ChannelKit> BelowZero::plain_;
std::unique_ptr<ChannelKit> BelowZero::raised_;

TEST_F(BelowZero, TheDemCrossesZeroWithoutACellAtZero) {
  const SyntheticDem d = make_dem(0.0f);
  const auto [lo, hi] = std::minmax_element(d.elev.begin(), d.elev.end());
  EXPECT_EQ(*lo, -300.0f + 1.0f / 64.0f);
  EXPECT_GT(*hi, 200.0f);
  for (float e : d.elev) {
    ASSERT_NE(e, 0.0f);
    ASSERT_EQ(e + kRaise - kRaise, e) << "not exact after raising";
    ASSERT_EQ(std::ldexp(e, 6), std::trunc(std::ldexp(e, 6))) << e << " is not a multiple of 1/64";
  }
}

TEST_F(BelowZero, NodeFilesKeepTheSignAndDifferByTheRaise) {
  ASSERT_EQ(plain_->nodes, raised_->nodes);
  ASSERT_EQ(plain_->reaches, raised_->reaches);
  // The base-node file, as the flow accumulation wrote it and as the node list reads it.
  for (const bool base : {true, false}) {
    SCOPED_TRACE(base ? "base-node file" : "NodeNet");
    CHANNELNODELIST_TYPE a, b;
    if (base) {
      read_base_nodes(*plain_, a);
      read_base_nodes(*raised_, b);
    } else {
      read_node_net(*plain_, a);
      read_node_net(*raised_, b);
    }
    ASSERT_EQ(a.nnodes, b.nnodes);
    ASSERT_GT(a.nnodes, 20);
    std::int64_t below = 0, above = 0;
    for (std::int64_t i = 1; i <= a.nnodes; ++i) {
      SCOPED_TRACE(i);
      const CHANNELNODE_TYPE& p = a.node[i];
      const CHANNELNODE_TYPE& q = b.node[i];
      ASSERT_EQ(p.dem_x, q.dem_x);
      ASSERT_EQ(p.dem_y, q.dem_y);
      ASSERT_EQ(p.d8, q.d8);
      ASSERT_EQ(p.down, q.down);
      ASSERT_EQ(ups(p), ups(q));
      EXPECT_EQ(p.area, q.area);
      EXPECT_EQ(p.dx, q.dx);
      EXPECT_EQ(p.dy, q.dy);
      EXPECT_EQ(p.to_outlet, q.to_outlet);
      // Exact: both elevations are multiples of 1/64 below 1300 m.
      EXPECT_EQ(q.elev - p.elev, kRaise) << p.elev << " and " << q.elev;
      EXPECT_NE(p.elev, 0.0f);
      (p.elev < 0.0f ? below : above) += 1;
    }
    EXPECT_GT(below, 10) << "nodes below zero";
    EXPECT_GT(above, 10) << "nodes above zero";
  }
}

TEST_F(BelowZero, ReachTableDiffersOnlyInElevation) {
  const RunResult ra = run_table(*plain_);
  ASSERT_EQ(ra.status, 0) << ra.text;
  const RunResult rb = run_table(*raised_);
  ASSERT_EQ(rb.status, 0) << rb.text;
  // The same reach network: the reach shapefiles are the same bytes.
  EXPECT_EQ(kestrand::testing::read_text_file(plain_->reachShapefile() + ".shp"),
            kestrand::testing::read_text_file(raised_->reachShapefile() + ".shp"));
  const std::vector<std::string> a = csv_lines(plain_->file("reach_table.csv"));
  const std::vector<std::string> b = csv_lines(raised_->file("reach_table.csv"));
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(static_cast<std::int64_t>(a.size()), plain_->reaches + 1);
  ASSERT_GE(plain_->reaches, 3) << "no junctions";
  const std::vector<std::string> head = items(a[0]);
  ASSERT_EQ(head, items(b[0]));
  for (const char* name : {"ID", "DOWN_ID", "LENGTH_M", "ELEV_M", "AREA_KM2", "GRADIENT", "ToOutletKm",
                           "UPCHANLEN", "REACH STREAM ORDER", "ELEVtoOUTm"}) {
    bool found = false;
    for (const std::string& h : head) found = found || h.rfind(name, 0) == 0;
    EXPECT_TRUE(found) << name << " missing from " << a[0];
  }
  std::int64_t below = 0, crossing = 0;
  for (size_t k = 1; k < a.size(); ++k) {
    SCOPED_TRACE(a[k]);
    SCOPED_TRACE(b[k]);
    const std::vector<std::string> x = items(a[k]);
    const std::vector<std::string> y = items(b[k]);
    ASSERT_EQ(x.size(), head.size());
    ASSERT_EQ(y.size(), head.size());
    for (size_t j = 0; j < head.size(); ++j) {
      SCOPED_TRACE(head[j]);
      ASSERT_FALSE(x[j].empty());
      const double u = std::strtod(x[j].c_str(), nullptr);
      const double v = std::strtod(y[j].c_str(), nullptr);
      EXPECT_NE(u, -9999.0);
      if (head[j] == "ELEV_M") {
        EXPECT_NEAR(v - u, static_cast<double>(kRaise), 0.002);
        if (u < 0.0) ++below;
      } else {
        EXPECT_NEAR(u, v, 1e-5 * std::max(1.0, std::fabs(u)));
      }
    }
  }
  EXPECT_GT(below, 0) << "no reach below zero";
  // Gradients of reaches whose nodes cross zero are what the sign changes most: make sure some do.
  CHANNELNODELIST_TYPE nodes;
  read_node_net(*plain_, nodes);
  for (std::int64_t i = 1; i <= nodes.nnodes; ++i) {
    const std::int64_t d = nodes.node[i].down;
    if (d >= 1 && (nodes.node[i].elev > 0.0f) != (nodes.node[d].elev > 0.0f)) ++crossing;
  }
  EXPECT_GT(crossing, 0) << "no channel link crosses zero";
}

}  // namespace
}  // namespace kestrand::sarnuvo::testing
