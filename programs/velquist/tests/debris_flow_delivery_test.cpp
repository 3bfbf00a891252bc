#include "velquist/debris_flow_delivery.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "inputfile/utilities.h"
#include "platform/fortran_format.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/seeded_dem.h"
#include "tests/support/temp_dir.h"
#include "velquist/landslide_density.h"
#include "velquist/parked_rows.h"

namespace kestrand::velquist {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using Lines = std::vector<std::string>;

constexpr double kEast = 1.5707963267948966;  // flow angles, radians clockwise from north
constexpr double kWest = 4.71238898038469;
constexpr double kSouthEast = 2.356194490192345;

// A DEM of 8 x 3 cells of 10 m held in memory: every cell of the middle row flows east to the
// last column, which has no direction; the other rows have none. Gradient 0.3, plan curvature 0
// (valley width 1000 m) and elevation 100 everywhere but one nodata cell in the corner. Flagged
// channel nodes of 10 m at (5, 2) and (7, 2), without valley data.
class DeliveryTest : public ::testing::Test {
 protected:
  static constexpr int kCols = 8;
  static constexpr int kRows = 3;
  static constexpr double kCell = 10.0;
  TempDir dir;
  DEM_TYPE dem;
  CHANNELNODELIST_TYPE nodes;
  R8GRID_TYPE density, trav, deliv;
  std::vector<double> nodeProb;
  Lines console;

  void SetUp() override {
    landslide_module().reset();
    dem.SetHeader(kCols, kRows, 0.0, 0.0, kCell);
    dem.path = dir.path() + "/";
    dem.DEMID = "t";
    dem.lengthScale = kCell;
    make(dem.elev, 100.0f);
    dem.elev.val(1, 1) = -9999.0f;
    make(dem.grad, 0.3f);
    make(dem.plan, 0.0f);
    make(dem.aspect, -1.0f);
    for (int c = 1; c < kCols; ++c) dem.aspect.val(c, 2) = static_cast<float>(kEast);
    CreateGrid(density, {.templateHeader = &dem, .initialValue = 0.0f});
    nodes.Initialize(2);
    nodes.ncols = kCols;
    nodes.nrows = kRows;
    nodes.cellsize = kCell;
    add_node(1, 5, 2);
    add_node(2, 7, 2);
  }
  void TearDown() override { landslide_module().reset(); }

  void make(R4GRID_TYPE& g, float value) {
    if (g.sized) DestroyGrid(g);
    CreateGrid(g, {.templateHeader = &dem, .initialValue = value});
  }
  void add_node(int i, int c, int r) {
    CHANNELNODE_TYPE& n = nodes.node[static_cast<size_t>(i)];
    n.col = c;
    n.row = r;
    n.dem_x = (c - 0.5) * kCell;
    n.dem_y = (kRows - r + 0.5) * kCell;
    n.length = static_cast<float>(kCell);
    n.flag = true;
    n.down = 0;
  }
  void route() {
    // The routine frees the gradient, plan-curvature and D8 layers: keep copies for a second call.
    ConsoleCapture capture;
    DebrisFlowDelivery(dem, density, nodes, nodeProb, trav, deliv);
    console = capture.lines();
  }
  bool all_deliv_zero() const {
    for (double v : deliv.cells)
      if (v != 0.0) return false;
    return true;
  }
};

// One source: deliv holds y of its flow at the first flagged node, trav 1 - s = flowCount * y on
// every cell from the source to that node, and the second flagged node changes only nodeProb.
TEST_F(DeliveryTest, OneSourceDeliversAtTheFirstFlaggedNode) {
  const double D = 50.0;
  density.val(2, 2) = D;
  route();
  ASSERT_EQ(dem.status, 0) << ::testing::PrintToString(console);
  ASSERT_EQ(nodes.status, 0);
  const std::string shapefile = dir.path() + "/chanNodes_t";
  ASSERT_GE(console.size(), 5u);
  EXPECT_EQ(Lines(console.begin(), console.begin() + 4),
            (Lines{" Calculating trav and deliv grids", " Creating channel ID grid",
                   " Calculating channel junction angles", " Routing debris flow runout probabilities"}));
  EXPECT_EQ(console.back(), " Created point shapefile " + shapefile);
  const double flowCount = D * kCell * kCell / 1e6;
  const double y = deliv.val(2, 2);
  ASSERT_GT(y, 0.0);
  ASSERT_LT(y, 1.0);
  EXPECT_NEAR(trav.val(2, 2) / y, flowCount, 1e-15);
  for (int c = 3; c <= 5; ++c) EXPECT_EQ(trav.val(c, 2), trav.val(2, 2)) << c;
  EXPECT_EQ(trav.val(6, 2), 0.0);
  EXPECT_EQ(trav.val(7, 2), 0.0);
  EXPECT_EQ(trav.val(1, 2), 0.0);
  EXPECT_EQ(trav.val(1, 1), -9999.0);  // masked where the elevation is nodata
  EXPECT_EQ(trav.nodata, -9999.0f);
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c)
      if (c != 2 || r != 2) {
        EXPECT_EQ(deliv.val(c, r), 0.0) << c << "," << r;
      }
  ASSERT_EQ(nodeProb.size(), 3u);
  EXPECT_EQ(nodeProb[1], trav.val(5, 2));
  EXPECT_GT(nodeProb[2], 0.0);
  EXPECT_LT(nodeProb[2], nodeProb[1]);  // the flow weakens on its way
  // The elevation stays; the other layers are freed.
  EXPECT_TRUE(dem.elev.sized);
  EXPECT_FALSE(dem.grad.sized);
  EXPECT_FALSE(dem.plan.sized);
  EXPECT_FALSE(dem.D8.sized);

  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL not available";
  const auto summary = kestrand::testing::ogrinfo_summary(shapefile + ".shp");
  EXPECT_NE(summary.output.find("Feature Count: 2"), std::string::npos) << summary.output;
  EXPECT_NE(summary.output.find("DebrisFlow: Real ("), std::string::npos) << summary.output;
  const auto csv = kestrand::testing::ogr_csv(shapefile + ".shp");
  EXPECT_NE(csv.output.find(std::string(trim(format_f(static_cast<float>(nodeProb[1]), 9, 6)))),
            std::string::npos)
      << csv.output;
}

// A source whose slope ratio is at most 0.05 (gradient 0.05 on a 1000 m wide valley) starts no flow.
TEST_F(DeliveryTest, AGentleSourceStartsNoFlow) {
  density.val(2, 2) = 50.0;
  dem.grad.val(2, 2) = 0.05f;
  route();
  ASSERT_EQ(dem.status, 0);
  EXPECT_TRUE(all_deliv_zero());
  for (int c = 2; c <= kCols; ++c) EXPECT_EQ(trav.val(c, 2), 0.0) << c;
  EXPECT_EQ(nodeProb, (std::vector<double>{0.0, 0.0, 0.0}));
}

// No flagged node on the path: nodeProb changes, trav and deliv do not.
TEST_F(DeliveryTest, AFlowMeetingNoFlaggedNodeChangesOnlyNodeProbabilities) {
  density.val(2, 2) = 50.0;
  nodes.node[1].flag = false;
  nodes.node[2].flag = false;
  route();
  ASSERT_EQ(dem.status, 0);
  EXPECT_TRUE(all_deliv_zero());
  for (int c = 2; c <= kCols; ++c) EXPECT_EQ(trav.val(c, 2), 0.0) << c;
  EXPECT_GT(nodeProb[1], nodeProb[2]);
  EXPECT_GT(nodeProb[2], 0.0);
}

// Two cells whose directions point at each other: the routine fails naming a cell of the loop.
TEST_F(DeliveryTest, ALoopOfDirectionsFailsTheRoutine) {
  dem.aspect.val(3, 2) = static_cast<float>(kWest);
  density.val(2, 2) = 50.0;
  route();
  EXPECT_EQ(dem.status, -1);
  EXPECT_EQ(nodes.status, -1);
  EXPECT_EQ(console,
            (Lines{" Calculating trav and deliv grids", " Creating channel ID grid",
                   " Calculating channel junction angles", " Routing debris flow runout probabilities", "",
                   " ERROR: DebrisFlowDelivery in landslideModule",
                   " D8 flow directions loop at column 3, row 2"}));
  EXPECT_FALSE(dem.D8.sized);
}

// A flow that leaves the grid ends at its edge; diagonal steps are the cell size times sqrt(2).
TEST_F(DeliveryTest, DiagonalStepsAndPathsLeavingTheGrid) {
  const std::array<double, 9> step = d8_step_lengths(kCell);
  for (int d = 0; d <= 8; ++d)
    EXPECT_EQ(step[static_cast<size_t>(d)], d % 2 == 0 && d > 0 ? kCell * 1.4142135623730951 : kCell) << d;
  dem.aspect.val(7, 2) = static_cast<float>(kSouthEast);
  dem.aspect.val(8, 3) = static_cast<float>(kSouthEast);
  density.val(7, 2) = 50.0;
  route();
  ASSERT_EQ(dem.status, 0);
  EXPECT_GT(deliv.val(7, 2), 0.0);  // its own cell is a flagged node
}

// Runout classes from the vegetation grid select the coefficient columns: class 3 given by the
// crosswalk routes as without classes, class 1 differently.
TEST_F(DeliveryTest, RunoutClassesOfTheVegetationGrid) {
  density.val(2, 2) = 50.0;
  const auto run_with_class = [&](std::int32_t cls) {
    LandslideModuleState& m = landslide_module();
    m.reset();
    if (cls > 0) {
      m.useRunoutClasses = true;
      m.vegRunoutClass.make(20, 20, 0, 1);
      m.vegRunoutClass.set(20, cls);
      CreateGrid(m.vegGrid, {.templateHeader = &dem, .initialValue = 20.0f});
    }
    make(dem.grad, 0.3f);
    make(dem.plan, 0.0f);
    route();
    EXPECT_EQ(dem.status, 0);
    return deliv.val(2, 2);
  };
  const double plain = run_with_class(0);
  EXPECT_EQ(run_with_class(3), plain);
  EXPECT_NE(run_with_class(1), plain);
}

// Density, gradient and plan-curvature grids held in scratch files give the same results as in
// memory (two sources, so that trav collects two flows).
TEST_F(DeliveryTest, ScratchFileGridsGiveTheSameResults) {
  TempDir scratch;
  int status = -1;
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
  ASSERT_EQ(status, 0);
  density.val(2, 2) = 50.0;
  density.val(4, 2) = 80.0;
  dem.grad.val(3, 2) = 0.5f;
  dem.plan.val(4, 2) = 0.01f;
  R8GRID_TYPE diskDensity;
  density.clone(diskDensity, true);
  R4GRID_TYPE grad, plan;
  dem.grad.clone(grad, true);
  dem.plan.clone(plan, true);
  route();
  ASSERT_EQ(dem.status, 0);
  const std::vector<double> memTrav = trav.cells, memDeliv = deliv.cells, memProb = nodeProb;

  dem.grad = std::move(grad);
  dem.plan = std::move(plan);
  ASSERT_TRUE(dem.grad.onDisk);
  {
    ConsoleCapture capture;
    DebrisFlowDelivery(dem, diskDensity, nodes, nodeProb, trav, deliv);
  }
  ASSERT_EQ(dem.status, 0);
  EXPECT_EQ(trav.cells, memTrav);
  EXPECT_EQ(deliv.cells, memDeliv);
  EXPECT_EQ(nodeProb, memProb);
  EXPECT_GT(deliv.val(4, 2), 0.0);
}

// The recorded deliveries land in their cells of a grid in memory and of one in a scratch file,
// every other cell keeping its value, and read back row by row in any order as the grid holds
// them: random sources on frames of up to 200 x 150 cells, the values held in memory, in a file
// from the first, and in a file from halfway (the values recorded before move there). The file is
// hidden in its folder while the values are kept and gone once the delivery grid is made.
TEST(DeliveredSources, StoreAndRowsGiveEachValueInItsCell) {
  TempDir files;
  TempDir scratch;
  int status = -1;
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
  ASSERT_EQ(status, 0);
  for (std::uint32_t run = 0; run < 18; ++run) {
    const std::uint32_t seed = 1 + run / 3;
    const int form = static_cast<int>(run % 3);  // memory, file from the first, file from halfway
    std::mt19937 rng(seed);
    const int ncols = 1 + static_cast<int>(rng() % 200), nrows = 1 + static_cast<int>(rng() % 150);
    R8GRID_TYPE frame;
    CreateGrid(frame, {.ncols = ncols, .nrows = nrows, .xmin = 0.0, .ymin = 0.0, .cellsize = 2.0});
    DeliveredSources delivered(frame.cellCount());
    const std::string beside = files.path() + "/velquist_deliveries_t";
    if (form == 1) {
      ASSERT_TRUE(delivered.keep_values_in_file(beside));
    }
    std::vector<double> want(static_cast<size_t>(frame.cellCount()), 0.0);
    for (std::int64_t flat = 0; flat < frame.cellCount(); ++flat) {
      if (form == 2 && flat == frame.cellCount() / 2) {
        ASSERT_TRUE(delivered.keep_values_in_file(beside));
      }
      if (rng() % 3 == 0) {
        const double y = static_cast<double>(rng()) / 4294967296.0;
        delivered.add(flat, y);
        want[static_cast<size_t>(flat)] = y;
      }
    }
    const std::string kept = delivered.file_path();
    EXPECT_EQ(kept.empty(), form == 0);
    if (!kept.empty()) {
      EXPECT_TRUE(std::filesystem::exists(kept));
      EXPECT_EQ(std::filesystem::path(kept).filename().string()[0], '.');
    }
    R8GRID_TYPE memory, disk;
    CreateGrid(memory, {.templateHeader = &frame, .initialValue = 0.0f});
    CreateGrid(disk, {.templateHeader = &frame, .initialValue = 0.0f, .onDisk = true});
    ASSERT_TRUE(disk.onDisk);
    delivered.store(memory);
    delivered.store(disk);
    EXPECT_EQ(std::vector<double>(memory.cells.begin(), memory.cells.end()), want) << "seed " << seed;
    std::vector<double> row(static_cast<size_t>(ncols));
    for (int r = 1; r <= nrows; ++r) {
      ASSERT_TRUE(disk.readRowRecord(r, row.data()));
      for (int c = 1; c <= ncols; ++c)
        EXPECT_EQ(row[static_cast<size_t>(c - 1)], want[static_cast<size_t>((r - 1) * ncols + c - 1)])
            << "seed " << seed << " cell " << c << "," << r;
    }
    // Rows in order, then every other row from the last down, as the grid holds them.
    std::vector<double> got(static_cast<size_t>(ncols));
    for (int pass = 0; pass < 2; ++pass)
      for (int r = pass == 0 ? 1 : nrows; pass == 0 ? r <= nrows : r >= 1; r += pass == 0 ? 1 : -2) {
        delivered.row(r, ncols, got.data());
        EXPECT_TRUE(
            std::equal(got.begin(), got.end(), want.begin() + static_cast<std::ptrdiff_t>(r - 1) * ncols))
            << "seed " << seed << " row " << r;
      }
    EXPECT_FALSE(delivered.failed());
    R8GRID_TYPE made;
    ASSERT_TRUE(MakeDeliveryGrid(frame, delivered, made));
    EXPECT_EQ(std::vector<double>(made.cells.begin(), made.cells.end()), want) << "seed " << seed;
    EXPECT_TRUE(std::filesystem::is_empty(files.path()));
    DestroyGrid(disk);
  }
}

// A values' file that takes no more (here a file-size limit, as a full disk would) brings the values
// back to memory: every row still holds the recorded values and the file is gone.
TEST(DeliveredSources, AFileThatTakesNoMoreBringsTheValuesBackToMemory) {
  TempDir files;
  const std::int64_t cells = 60000;
  DeliveredSources delivered(cells);
  ASSERT_TRUE(delivered.keep_values_in_file(files.path() + "/velquist_deliveries_t"));
  const std::string path = delivered.file_path();
  std::vector<double> want(static_cast<size_t>(cells), 0.0);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = before;
  limit.rlim_cur = 100000;  // one block of values fits, the second does not
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  for (std::int64_t flat = 0; flat < cells; flat += 2) {
    const double y = 0.25 + static_cast<double>(flat) / 1.0e6;
    delivered.add(flat, y);
    want[static_cast<size_t>(flat)] = y;
  }
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(delivered.failed());
  EXPECT_TRUE(delivered.file_path().empty());
  EXPECT_FALSE(std::filesystem::exists(path));
  std::vector<double> row(300);
  for (int r = 1; r <= 200; ++r) {
    delivered.row(r, 300, row.data());
    EXPECT_TRUE(std::equal(row.begin(), row.end(), want.begin() + static_cast<std::ptrdiff_t>(r - 1) * 300))
        << "row " << r;
  }
}

// A routing case of seeded random layers: a DEM of `ncols` x `nrows` cells of size `cell`,
// gradients, plan curvatures, flow angles east, east-north-east and south-east (none in the last
// column), densities up to `maxDensity` on two cells in three, up to 20 nodes (half flagged, half
// with valley profiles) and, for even seeds, runout classes from a vegetation grid.
struct RoutingCase {
  TempDir dir;
  DEM_TYPE dem;
  CHANNELNODELIST_TYPE nodes;
  R8GRID_TYPE density, trav, deliv;
  std::vector<double> nodeProb;
};

void make_routing_case(RoutingCase& k, std::uint32_t s, int ncols, int nrows, double cell,
                       double maxDensity) {
  std::mt19937 cellRng(s);
  const auto draw = [&](double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(cellRng()) / static_cast<double>(std::mt19937::max());
  };
  DEM_TYPE& dem = k.dem;
  dem.SetHeader(ncols, nrows, 0.0, 0.0, cell);
  dem.path = k.dir.path() + "/";
  dem.DEMID = "t";
  dem.lengthScale = cell;
  for (R4GRID_TYPE* g : {&dem.elev, &dem.grad, &dem.plan, &dem.aspect})
    CreateGrid(*g, {.templateHeader = &dem, .initialValue = 0.0f});
  CreateGrid(k.density, {.templateHeader = &dem, .initialValue = 0.0f});
  const float angles[3] = {static_cast<float>(kEast) / 2.0f, static_cast<float>(kEast),
                           static_cast<float>(kSouthEast)};
  for (int r = 1; r <= nrows; ++r)
    for (int c = 1; c <= ncols; ++c) {
      dem.elev.val(c, r) = static_cast<float>(draw(50.0, 150.0));
      dem.grad.val(c, r) = static_cast<float>(draw(0.0, 1.2));
      dem.plan.val(c, r) = static_cast<float>(draw(-0.05, 0.2));
      dem.aspect.val(c, r) = c < ncols ? angles[cellRng() % 3] : -1.0f;
      k.density.val(c, r) = cellRng() % 3 == 0 ? 0.0 : draw(0.0, maxDensity);
    }
  const int n = 1 + static_cast<int>(cellRng() % 20);
  k.nodes.Initialize(n);
  k.nodes.ncols = ncols;
  k.nodes.nrows = nrows;
  k.nodes.cellsize = cell;
  for (int i = 1; i <= n; ++i) {
    CHANNELNODE_TYPE& nd = k.nodes.node[static_cast<size_t>(i)];
    nd.col = 1 + static_cast<int>(cellRng() % static_cast<unsigned>(ncols));
    nd.row = 1 + static_cast<int>(cellRng() % static_cast<unsigned>(nrows));
    nd.dem_x = (nd.col - 0.5) * cell;
    nd.dem_y = (nrows - nd.row + 0.5) * cell;
    nd.length = static_cast<float>(draw(cell, 2.0 * cell));
    nd.flag = cellRng() % 2 == 0;
    nd.down = 0;
    // Valley profiles by step height on every other node (the others take the plan-curvature
    // width).
    if (cellRng() % 2 == 0) {
      nd.valley_width = {static_cast<float>(draw(1.0, 20.0)), static_cast<float>(draw(20.0, 60.0)),
                         static_cast<float>(draw(60.0, 200.0))};
      nd.area_fp = {1.0f, 2.0f, 3.0f};
    }
  }
  k.nodes.step_heights = {1.0f, 3.0f, 6.0f};
  LandslideModuleState& m = landslide_module();
  m.reset();
  if (s % 2 == 0) {
    m.useRunoutClasses = true;
    m.vegRunoutClass.make(1, 2, 0, 1);
    m.vegRunoutClass.set(1, 1);
    m.vegRunoutClass.set(2, 4);
    CreateGrid(m.vegGrid, {.templateHeader = &dem, .initialValue = 1.0f});
    for (int r = 1; r <= nrows; ++r)
      for (int c = 1; c <= ncols; ++c) m.vegGrid.val(c, r) = 1 + static_cast<std::int32_t>(cellRng() % 2);
  }
}

// The routing with the kept cell terms and the kept delivered sources, and the same routing reading
// the density a row at a time from its parked cells, equal the plain form, which computes every
// term at every step and writes the delivery grid as it routes, on random DEMs up
// to 64 x 64: gradients, plan curvatures, densities and directions that lead east (north-east,
// east or south-east, so no loop), random channel nodes, and runout classes from a vegetation grid
// on every other seed (two classes among the cells). Densities up to 400 per square kilometre,
// then the same seeds with densities up to 2, so that many flows end at their stop test before
// they leave the grid.
TEST(DeliveryForms, KeptCellTermsGiveThePlainFormsResults) {
  for (std::uint32_t round = 0; round < 24; ++round) {
    const std::uint32_t seed = round % 12 + 1;
    const double maxDensity = round < 12 ? 400.0 : 2.0;
    SCOPED_TRACE("densities up to " + std::to_string(maxDensity));
    std::mt19937 rng(seed);
    const int ncols = 8 + static_cast<int>(rng() % 57), nrows = 8 + static_cast<int>(rng() % 57);
    const double cell = 2.0 + static_cast<double>(rng() % 9);
    const auto uniform = [&](double lo, double hi) {
      return lo + (hi - lo) * static_cast<double>(rng()) / static_cast<double>(std::mt19937::max());
    };
    using Case = RoutingCase;
    const auto make_case = [&](Case& k, std::uint32_t s) {
      make_routing_case(k, s, ncols, nrows, cell, maxDensity);
    };
    Case kept, plain;
    const std::uint32_t cells = static_cast<std::uint32_t>(uniform(1.0, 1000.0));
    make_case(kept, seed * 1000 + cells);
    {
      ConsoleCapture capture;
      DebrisFlowDelivery(kept.dem, kept.density, kept.nodes, kept.nodeProb, kept.trav, kept.deliv);
    }
    make_case(plain, seed * 1000 + cells);
    {
      ConsoleCapture capture;
      debris_flow_delivery_plain_form(plain.dem, plain.density, plain.nodes, plain.nodeProb, plain.trav,
                                      plain.deliv);
    }
    // The density read a row at a time from its parked cells gives the same routing.
    Case rows;
    make_case(rows, seed * 1000 + cells);
    {
      DeliveredSources recorded;
      ParkedRows parked;
      ASSERT_TRUE(parked.park(rows.density, rows.dir.path() + "/velquist_density_t"));
      int asked = 0;
      const DensityRows density = [&](int r, double* out) {
        EXPECT_EQ(r, ++asked);
        return parked.row(r, out);
      };
      ConsoleCapture capture;
      DebrisFlowDelivery(rows.dem, density, rows.nodes, rows.nodeProb, rows.trav, recorded, true);
      ASSERT_EQ(rows.dem.status, 0) << "seed " << seed;
      // The nodes' valley profiles went once the node tables were made.
      for (std::int64_t i = 1; i <= rows.nodes.GetNNodes(); ++i) {
        EXPECT_TRUE(rows.nodes.node[i].valley_width.empty());
        EXPECT_TRUE(rows.nodes.node[i].area_fp.empty());
      }
      EXPECT_EQ(asked, nrows);
      ASSERT_TRUE(MakeDeliveryGrid(rows.dem, recorded, rows.deliv));
    }
    landslide_module().reset();
    EXPECT_EQ(rows.trav.cells, plain.trav.cells) << "seed " << seed;
    EXPECT_EQ(rows.deliv.cells, plain.deliv.cells) << "seed " << seed;
    EXPECT_EQ(rows.nodeProb, plain.nodeProb) << "seed " << seed;
    ASSERT_EQ(kept.dem.status, 0) << "seed " << seed;
    ASSERT_EQ(plain.dem.status, 0) << "seed " << seed;
    EXPECT_EQ(kept.trav.cells, plain.trav.cells) << "seed " << seed;
    EXPECT_EQ(kept.deliv.cells, plain.deliv.cells) << "seed " << seed;
    EXPECT_EQ(kept.nodeProb, plain.nodeProb) << "seed " << seed;
    // Flows were delivered, so the comparison covers the routing's whole state.
    double delivered = 0.0;
    for (double v : kept.deliv.cells) delivered += v;
    EXPECT_GT(delivered, 0.0) << "seed " << seed;
  }
}

// The routing on 2, 3 and 8 threads gives the one-thread results bit for bit (delivery, traversal
// and node probabilities, whose products are formed in the one-thread order), with the densities
// held or read a row at a time; where a loop of directions ends the routing (some seeds point two
// cells at each other), the same report after the same flows.
TEST(DeliveryForms, ThreadedRoutingGivesTheOneThreadResultsAndLines) {
  int loops = 0;
  for (std::uint32_t seed = 1; seed <= 10; ++seed) {
    std::mt19937 rng(seed);
    const int ncols = 20 + static_cast<int>(rng() % 45), nrows = 20 + static_cast<int>(rng() % 45);
    const double cell = 2.0 + static_cast<double>(rng() % 9);
    const double maxDensity = seed % 3 == 0 ? 2.0 : 400.0;
    const bool loop = seed % 4 == 0;
    struct Result {
      std::vector<double> trav, deliv, nodeProb;
      int status = 0;
      Lines lines;
    };
    const auto route = [&](int threads, bool parkedDensity) {
      RoutingCase k;
      make_routing_case(k, seed * 7919, ncols, nrows, cell, maxDensity);
      if (loop) {
        k.dem.aspect.val(ncols / 2, nrows / 2) = static_cast<float>(kEast);
        k.dem.aspect.val(ncols / 2 + 1, nrows / 2) = static_cast<float>(kWest);
      }
      Result out;
      ThreadCountScope scope(threads, true);
      ConsoleCapture capture;
      if (parkedDensity) {
        DeliveredSources recorded;
        ParkedRows parked;
        EXPECT_TRUE(parked.park(k.density, k.dir.path() + "/velquist_density_t"));
        const DensityRows density = [&](int r, double* row) { return parked.row(r, row); };
        DebrisFlowDelivery(k.dem, density, k.nodes, k.nodeProb, k.trav, recorded, true);
        if (k.dem.status == 0) {
          EXPECT_TRUE(MakeDeliveryGrid(k.dem, recorded, k.deliv));
        }
      } else {
        DebrisFlowDelivery(k.dem, k.density, k.nodes, k.nodeProb, k.trav, k.deliv);
      }
      out.status = k.dem.status;
      out.trav = k.trav.cells;
      out.deliv = k.deliv.cells;
      out.nodeProb = k.nodeProb;
      out.lines = capture.lines();
      for (std::string& line : out.lines)
        for (size_t at = line.find(k.dir.path()); at != std::string::npos; at = line.find(k.dir.path()))
          line.replace(at, k.dir.path().size(), "FOLDER");
      landslide_module().reset();
      return out;
    };
    for (const bool parked : {false, true}) {
      const Result one = route(1, parked);
      loops += one.status != 0;
      for (const int threads : testing::kComparedThreadCounts) {
        const Result many = route(threads, parked);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(threads) + " threads" +
                     (parked ? ", parked densities" : ""));
        EXPECT_EQ(many.status, one.status);
        EXPECT_EQ(many.lines, one.lines);
        EXPECT_EQ(many.trav, one.trav);
        EXPECT_EQ(many.deliv, one.deliv);
        EXPECT_EQ(many.nodeProb, one.nodeProb);
      }
    }
  }
  EXPECT_GT(loops, 0);
}

// Where a flow ends at its stop test off the channel nodes, the kept form ends it at the same
// cell as the plain form: a row of 60 cells of 10 m without nodes flows east into a loop of two
// cells at its end, and single sources of densities from 0.01 to 1000 per square kilometre (each
// 5 % above the last) end at their stop test at every distance before the loop or reach it. For
// each density both forms report the loop or neither does, with the same results; both outcomes
// occur. (No cell of the row leads to a node, so the loop alone keeps the kept form walking.)
TEST(DeliveryForms, FlowsEndAtTheirStopTestBeforeALoopAsInThePlainForm) {
  constexpr int kCols = 60, kRows = 3;
  constexpr double kCell = 10.0;
  struct Case {
    TempDir dir;
    DEM_TYPE dem;
    CHANNELNODELIST_TYPE nodes;
    R8GRID_TYPE density, trav, deliv;
    std::vector<double> nodeProb;
    Lines console;
  };
  const auto make_case = [&](Case& k, double density) {
    DEM_TYPE& dem = k.dem;
    dem.SetHeader(kCols, kRows, 0.0, 0.0, kCell);
    dem.path = k.dir.path() + "/";
    dem.DEMID = "t";
    dem.lengthScale = kCell;
    CreateGrid(dem.elev, {.templateHeader = &dem, .initialValue = 100.0f});
    CreateGrid(dem.grad, {.templateHeader = &dem, .initialValue = 0.3f});
    CreateGrid(dem.plan, {.templateHeader = &dem, .initialValue = 0.0f});
    CreateGrid(dem.aspect, {.templateHeader = &dem, .initialValue = -1.0f});
    for (int c = 1; c < kCols; ++c) dem.aspect.val(c, 2) = static_cast<float>(kEast);
    dem.aspect.val(kCols, 2) = static_cast<float>(kWest);
    CreateGrid(k.density, {.templateHeader = &dem, .initialValue = 0.0f});
    k.density.val(1, 2) = density;
    // One flagged node off the path.
    k.nodes.Initialize(1);
    k.nodes.ncols = kCols;
    k.nodes.nrows = kRows;
    k.nodes.cellsize = kCell;
    CHANNELNODE_TYPE& n = k.nodes.node[1];
    n.col = 1;
    n.row = 1;
    n.dem_x = 0.5 * kCell;
    n.dem_y = (kRows - 0.5) * kCell;
    n.length = static_cast<float>(kCell);
    n.flag = true;
    n.down = 0;
  };
  // The console names the case's folder.
  const auto without_folder = [](Lines lines, const std::string& folder) {
    for (std::string& line : lines)
      for (size_t at = line.find(folder); at != std::string::npos; at = line.find(folder))
        line.replace(at, folder.size(), "FOLDER");
    return lines;
  };
  int loops = 0, ends = 0;
  for (double density = 0.01; density < 1000.0; density *= 1.05) {
    SCOPED_TRACE("density " + std::to_string(density));
    landslide_module().reset();
    Case kept, plain;
    make_case(kept, density);
    {
      ConsoleCapture capture;
      DebrisFlowDelivery(kept.dem, kept.density, kept.nodes, kept.nodeProb, kept.trav, kept.deliv);
      kept.console = without_folder(capture.lines(), kept.dir.path());
    }
    make_case(plain, density);
    {
      ConsoleCapture capture;
      debris_flow_delivery_plain_form(plain.dem, plain.density, plain.nodes, plain.nodeProb, plain.trav,
                                      plain.deliv);
      plain.console = without_folder(capture.lines(), plain.dir.path());
    }
    ASSERT_EQ(kept.dem.status, plain.dem.status);
    EXPECT_EQ(kept.console, plain.console);
    if (plain.dem.status != 0) {
      ++loops;
      continue;
    }
    ++ends;
    EXPECT_EQ(kept.trav.cells, plain.trav.cells);
    EXPECT_EQ(kept.deliv.cells, plain.deliv.cells);
    EXPECT_EQ(kept.nodeProb, plain.nodeProb);
  }
  landslide_module().reset();
  EXPECT_GT(loops, 0);
  EXPECT_GT(ends, 0);
}

}  // namespace
}  // namespace kestrand::velquist
