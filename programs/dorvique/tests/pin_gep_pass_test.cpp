// PIN and GEP: neighbour shares by sector and the GEP rule.
#include "dorvique/pin_gep_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dorvique/grid_stream.h"
#include "grid/grid_access.h"
#include "inputfile/utilities.h"
#include "platform/cell_budget.h"
#include "platform/threads.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand::dorvique {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Radians in one degree, for the cases that are easier to read in degrees.
const float kDeg = static_cast<float>(kPi / 180.0);

// A neighbour gives its whole flow when it points straight at the cell, and less in proportion as
// it turns away, down to nothing at 45 degrees: share = 1 - degrees off / 45.
struct ShareCase {
  // Neighbours run counter-clockwise from 1 in the east: 3 is north, 5 west, 7 south and 8
  // south-east.
  int k;
  // The direction the neighbour drains to, in radians clockwise from north. The east neighbour
  // drains in when it points west, at 3 pi / 2.
  float angle;
  float share;
};

class NeighbourShare : public ::testing::TestWithParam<ShareCase> {};

TEST_P(NeighbourShare, FollowsTheSector) {
  const ShareCase c = GetParam();
  EXPECT_NEAR(neighbour_inflow_share(c.k, c.angle), c.share, 1e-6) << "k " << c.k << " angle " << c.angle;
}

// South has its centre at 0, so its sector spans the jump from 360 to 0 degrees: 350 is 10 degrees
// off and gives 1 - 10/45, about 0.78. For neighbour 6, centred on 45, the same angle is 55
// degrees off and gives 0. NaN and nodata have to give 0 too, since one NaN share would spoil the
// sum over the eight neighbours.
INSTANTIATE_TEST_SUITE_P(
    Dorvique, NeighbourShare,
    ::testing::Values(ShareCase{1, static_cast<float>(3 * kPi / 2), 1.0f},            // east, straight in
                      ShareCase{1, static_cast<float>(3 * kPi / 2 + kPi / 8), 0.5f},  // 22.5 degrees off
                      ShareCase{1, static_cast<float>(7 * kPi / 4), 0.0f},            // on the bound
                      ShareCase{1, static_cast<float>(5 * kPi / 4), 0.0f},
                      ShareCase{2, static_cast<float>(5 * kPi / 4), 1.0f},  // north-east
                      ShareCase{3, static_cast<float>(kPi), 1.0f},          // north
                      ShareCase{4, static_cast<float>(3 * kPi / 4), 1.0f},
                      ShareCase{5, static_cast<float>(kPi / 2), 1.0f},                            // west
                      ShareCase{6, static_cast<float>(kPi / 4), 1.0f}, ShareCase{7, 0.0f, 1.0f},  // south
                      ShareCase{7, 350.0f * kDeg, 1.0f - 10.0f / 45.0f},  // past north
                      ShareCase{6, 350.0f * kDeg, 0.0f},
                      ShareCase{8, static_cast<float>(7 * kPi / 4), 1.0f},  // south-east
                      ShareCase{7, -1.0f, 0.0f},                            // no direction
                      ShareCase{5, std::nanf(""), 0.0f}, ShareCase{3, -9999.0f, 0.0f}));

TEST(NeighbourShare, WithinRoundingOfTheCentreCountsWhole) {
  // The comparison is exact: one float step past the centre must not take a sliver off the share,
  // or whole inflows would no longer add up to whole numbers.
  EXPECT_EQ(neighbour_inflow_share(3, std::nextafter(static_cast<float>(kPi), 4.0f)), 1.0f);
  // This is the edge of the sector, 45 degrees from the centre, where the share has to be exactly
  // 0 with no small remainder from rounding.
  EXPECT_EQ(neighbour_inflow_share(3, static_cast<float>(3 * kPi / 4) + 1e-7f), 0.0f);
}

// A 3 x 3 DEM whose work grids are set by hand; the PIN and GEP of the centre cell.
class PinPass : public ::testing::Test {
 protected:
  void SetUp() override {
    // The header comes first because CreateGrid takes the size of each grid from it.
    dem.SetHeader(3, 3, 0.0, 0.0, 10.0);
    for (R4GRID_TYPE* g : {&dem.elev, &dem.grad, &dem.bcon, &grids.Ainf, &grids.PIN, &grids.GEP})
      CreateGrid(*g, {.templateHeader = &dem});
    // Any value other than nodata will do; it only makes the cells valid.
    for (float& v : dem.elev.cells) v = 1.0f;
    // -1 means no direction, so at the start no cell drains anywhere and a test sets only the
    // neighbours it wants to drain.
    for (float& v : grids.Ainf.cells) v = -1.0f;
    settings.pin = settings.gep = true;
  }
  void pass() {
    kestrand::testing::ConsoleCapture cap;
    // PinPhase reads elevation, gradient, Bcontour and flow angles and fills PIN and GEP. The
    // capture keeps its progress line out of the test output.
    PinPhase(dem, settings, grids);
  }
  DEM_TYPE dem;
  DorviqueGrids grids;
  DorviqueSettings settings;
};

TEST_F(PinPass, AllNeighboursOnTheirCentreAnglesGiveEight) {
  // Laid out like the map, with north on top: each outer cell points at the centre, so the north
  // cell holds pi, which is south.
  const float toward[3][3] = {
      {static_cast<float>(3 * kPi / 4), static_cast<float>(kPi), static_cast<float>(5 * kPi / 4)},
      {static_cast<float>(kPi / 2), -1.0f, static_cast<float>(3 * kPi / 2)},
      {static_cast<float>(kPi / 4), 0.0f, static_cast<float>(7 * kPi / 4)}};
  // val() takes the column first and counts from 1, while the table takes the row first and counts
  // from 0.
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) grids.Ainf.val(c, r) = toward[r - 1][c - 1];
  dem.grad.val(2, 2) = 0.5f;
  dem.bcon.val(2, 2) = 2.0f;
  pass();
  EXPECT_EQ(grids.PIN.val(2, 2), 8.0f);
  EXPECT_EQ(grids.GEP.val(2, 2), 2.0f);  // 8 x 0.5 / 2
  // A corner cell: its neighbours outside the grid read nodata and add nothing.
  EXPECT_EQ(grids.PIN.val(1, 1), 0.0f);
}

// Inputs for the centre cell and the GEP expected from them; PIN is 2 in each case.
struct GepCase {
  float gradient, bcon, minSlope, maxValue;
  float gep;
};

// Takes the 3 x 3 grids and pass() from PinPass and adds the case as a parameter.
class GepRule : public PinPass, public ::testing::WithParamInterface<GepCase> {};

TEST_P(GepRule, CentreCell) {
  const GepCase g = GetParam();
  grids.Ainf.val(3, 2) = static_cast<float>(3 * kPi / 2);  // the east neighbour drains in: PIN 1
  grids.Ainf.val(2, 1) = static_cast<float>(kPi);          // the north neighbour too: PIN 2
  dem.grad.val(2, 2) = g.gradient;
  dem.bcon.val(2, 2) = g.bcon;
  settings.minSlope = g.minSlope;
  settings.maxValue = g.maxValue;
  pass();
  EXPECT_EQ(grids.PIN.val(2, 2), 2.0f);
  // The rule is PIN x gradient / Bcontour, then the limits.
  EXPECT_FLOAT_EQ(grids.GEP.val(2, 2), g.gep);
}

// With PIN 2, the first case is 2 x 0.3 / 1.5 = 0.4. A Bcontour of zero or less is replaced by 1,
// giving 2 x 0.3 = 0.6 and no division by zero. A gradient equal to the minimum slope already
// gives 0, not only one below it. In the last case 2 x 6 / 1 = 12 is cut to 10; the others use the
// largest float, which leaves GEP uncapped.
INSTANTIATE_TEST_SUITE_P(Dorvique, GepRule,
                         ::testing::Values(GepCase{0.3f, 1.5f, 0.0f, 3.4028235e38f, 0.4f},
                                           GepCase{0.0f, 1.0f, 0.0f, 3.4028235e38f, 0.0f},  // at MIN SLOPE
                                           GepCase{0.1f, 1.0f, 0.2f, 3.4028235e38f, 0.0f},  // below MIN SLOPE
                                           GepCase{0.3f, -0.5f, 0.0f, 3.4028235e38f,
                                                   0.6f},  // Bcontour taken as 1
                                           GepCase{0.3f, 0.0f, 0.0f, 3.4028235e38f, 0.6f},
                                           GepCase{6.0f, 1.0f, 0.0f, 10.0f, 10.0f}));  // capped at 12

TEST_F(PinPass, MaskedChannelCellsGetZeroGepAndUnitBcontour) {
  settings.channelNodeMask = true;
  settings.maskValue = 0;
  // SetUp does not create the mask. It is filled with 1 here, so that only the centre, set to 0
  // below, matches maskValue.
  CreateGrid(grids.mask, {.templateHeader = &dem, .initialValue = 1.0f});
  grids.mask.val(2, 2) = 0;
  // The centre has inflow, so without the mask its GEP would be 1 x 0.5 / 3, about 0.17; the zero
  // below can only come from the mask.
  grids.Ainf.val(3, 2) = static_cast<float>(3 * kPi / 2);
  dem.grad.val(2, 2) = 0.5f;
  dem.bcon.val(2, 2) = 3.0f;
  dem.grad.val(1, 2) = 0.5f;
  dem.bcon.val(1, 2) = 3.0f;
  pass();
  EXPECT_EQ(grids.GEP.val(2, 2), 0.0f);
  // The pass writes into dem.bcon itself, so its input grid is changed for whatever reads it
  // afterwards.
  EXPECT_EQ(dem.bcon.val(2, 2), 1.0f);
  EXPECT_EQ(dem.bcon.val(1, 2), 3.0f);  // not a channel cell
}

TEST_F(PinPass, InvalidCellsKeepNodata) {
  // Elevation decides whether a cell is valid. The east neighbour still drains in, so the nodata
  // below is not merely a lack of inflow.
  dem.elev.val(2, 2) = dem.elev.nodata;
  grids.Ainf.val(3, 2) = static_cast<float>(3 * kPi / 2);
  pass();
  EXPECT_EQ(grids.PIN.val(2, 2), grids.PIN.nodata);
  EXPECT_EQ(grids.GEP.val(2, 2), grids.GEP.nodata);
}

// The surface-metric and PIN/GEP passes over grids that fell back to scratch files (as grids do
// when memory runs short) give the cells of the same passes in memory. The scratch-file grids are
// left in row access, as CreateGrid and row writes leave them.
TEST(DorviquePasses, ScratchFileGridsGiveTheCellsOfMemoryGrids) {
  const int ncols = 9, nrows = 7;
  // The fixed seed gives the same DEM in each run, so a failure can be repeated.
  std::mt19937 rng(20140319u);
  std::uniform_real_distribution<float> elev(100.0f, 130.0f);
  // About one cell in ten is nodata, so the passes also meet neighbourhoods with holes.
  std::bernoulli_distribution hole(0.1);
  std::vector<std::vector<float>> rows(nrows, std::vector<float>(ncols));
  for (auto& r : rows)
    for (float& v : r) v = hole(rng) ? -9999.0f : elev(rng);

  DorviqueSettings settings;
  settings.lengthScale = 20.0f;
  settings.gradient = settings.planCurvature = settings.profileCurvature = settings.bcontour = true;
  settings.pin = settings.gep = settings.flowAngle = true;
  settings.maxValue = 5.0f;

  struct Run {
    DEM_TYPE dem;
    DorviqueGrids grids;
  };
  // Both runs go through this one function, so where the grids are stored is the only difference.
  // FillSurfaceMetrics has to come before PinPhase, which reads the gradient, Bcontour and flow
  // angles it fills.
  auto passes = [&](Run& run) {
    run.dem.SetHeader(ncols, nrows, 0.0, 0.0, 10.0);
    for (R4GRID_TYPE* g : {&run.dem.elev, &run.dem.grad, &run.dem.plan, &run.dem.prof, &run.dem.bcon,
                           &run.grids.Ainf, &run.grids.PIN, &run.grids.GEP})
      CreateGrid(*g, {.templateHeader = &run.dem});
    for (int r = 1; r <= nrows; ++r) SetR4row(run.dem.elev, r, rows[static_cast<size_t>(r - 1)]);
    FillSurfaceMetrics(run.dem, settings, run.grids);
    PinPhase(run.dem, settings, run.grids);
  };

  kestrand::testing::TempDir dir;
  Run memory;
  Run scratch;
  kestrand::testing::ConsoleCapture cap;
  // The memory run is done before the budget below is in force.
  passes(memory);
  {
    utilities_state().reset();
    int status = -1;
    // Points the scratch files at the temporary folder. The status starts at -1, so a 0 shows that
    // the call set it.
    OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, dir.path() + "/");
    ASSERT_EQ(status, 0);
    // Under this budget the grids do not fit in memory and CreateGrid falls back to scratch files.
    // The scope ends with the block, so later code is not limited.
    CellBudgetScope budget(1);
    passes(scratch);
    utilities_state().reset();
  }
  // Without this check the test could compare two memory runs and pass while proving nothing.
  ASSERT_TRUE(scratch.dem.elev.onDisk && scratch.grids.GEP.onDisk);
  // The only console lines are the passes' own and the scratch-space warnings.
  for (const std::string& line : cap.lines()) {
    // Any other line, such as a read or write error on a scratch file, fails the test.
    EXPECT_TRUE(line.empty() || line == " Calculating PIN grid" ||
                line.rfind(" WARNING: CreateGrid", 0) == 0 || line == "   Using on-disk scratch space")
        << line;
  }
  const std::vector<std::pair<const char*, std::pair<R4GRID_TYPE*, R4GRID_TYPE*>>> grids = {
      {"grad", {&memory.dem.grad, &scratch.dem.grad}},     {"plan", {&memory.dem.plan, &scratch.dem.plan}},
      {"prof", {&memory.dem.prof, &scratch.dem.prof}},     {"bcon", {&memory.dem.bcon, &scratch.dem.bcon}},
      {"Ainf", {&memory.grids.Ainf, &scratch.grids.Ainf}}, {"PIN", {&memory.grids.PIN, &scratch.grids.PIN}},
      {"GEP", {&memory.grids.GEP, &scratch.grids.GEP}}};
  int valid = 0;
  for (const auto& [name, pair] : grids) {
    for (int r = 1; r <= nrows; ++r) {
      for (int c = 1; c <= ncols; ++c) {
        // This call reads a cell from either kind of grid, so both sides are fetched the same way.
        const float m = ExtractR4ValueColRow(*pair.first, c, r);
        // There is no tolerance: storage must not change a single result.
        EXPECT_EQ(ExtractR4ValueColRow(*pair.second, c, r), m) << name << " col " << c << " row " << r;
        if (m != -9999.0f) ++valid;
      }
    }
  }
  // There are 7 grids of 63 cells, 441 in all, and the integer division gives 220, so more than
  // half of the cells have to hold real values.
  EXPECT_GT(valid, 7 * ncols * nrows / 2);  // the comparison is not one of nodata cells only
}

// The surface-metric pass on threads: the streamed files (with PIN and GEP computed along) and the
// held grids of 2, 3 and 8 threads are byte for byte those of one thread, on a DEM with flats,
// nodata holes and an edge of nodata, tall enough for several bands of rows.
TEST(DorviquePasses, ThreadsGiveTheOneThreadFilesAndGrids) {
  const int ncols = 23, nrows = 181;
  std::mt19937 rng(20260101u);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::vector<std::vector<float>> rows(nrows, std::vector<float>(ncols));
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c) {
      // A steady slope down the rows, a wave across the columns and a little noise, so that
      // gradients and curvatures vary from cell to cell.
      float z = 100.0f + 0.7f * static_cast<float>(r) + 6.0f * std::sin(0.4f * static_cast<float>(c)) +
                3.0f * u(rng);
      // Blocks of 4 columns by 6 rows, one in five of them level at 140; the block at the first
      // row and column is one.
      if ((c / 4 + r / 6) % 5 == 0) z = 140.0f;  // flats
      // Comes after the flats so that holes fall inside them too. In the first column each fourth
      // row is nodata.
      if (u(rng) < 0.05f || (c == 0 && r % 4 == 0)) z = -9999.0f;
      rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = z;
    }
  DorviqueSettings settings;
  settings.lengthScale = 25.0f;
  settings.gradient = settings.planCurvature = settings.profileCurvature = settings.bcontour = true;
  settings.pin = settings.gep = settings.flowAngle = true;
  settings.maxValue = 5.0f;
  kestrand::testing::TempDir dir;
  kestrand::testing::ConsoleCapture cap;
  const char* names[] = {"grad", "plan", "prof", "bcon", "pin", "gep"};
  // Reads raw bytes. A file that cannot be opened gives an empty string, which the size check
  // further down catches.
  auto read = [](const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  struct Outcome {
    std::vector<std::string> files;
    std::vector<std::vector<float>> grids;
  };
  // Runs the metrics twice under one thread count, first to streams and then to held grids. The
  // count is part of the file names, so runs do not overwrite each other.
  auto run = [&](int threads) {
    ThreadCountScope scope(threads, true);
    Outcome out;
    const std::string prefix = dir.path() + "/t" + std::to_string(threads) + "_";
    {
      DEM_TYPE dem;
      DorviqueGrids grids;
      dem.SetHeader(ncols, nrows, 0.0, 0.0, 10.0);
      // Only the elevation grid is created in this half; the results go to the streams.
      CreateGrid(dem.elev, {.templateHeader = &dem});
      for (int r = 1; r <= nrows; ++r) SetR4row(dem.elev, r, rows[static_cast<size_t>(r - 1)]);
      DorviqueStreams streams;
      // The order has to match names, because the index k ties each stream to its file.
      std::unique_ptr<RowStreamR4>* members[] = {&streams.grad, &streams.plan, &streams.prof,
                                                 &streams.bcon, &streams.pin,  &streams.gep};
      for (int k = 0; k < 6; ++k)
        *members[k] = std::make_unique<RowStreamR4>(dem, std::vector<std::string>{prefix + names[k]});
      // With streams given, PIN and GEP are computed in the same pass, so PinPhase is not called.
      FillSurfaceMetrics(dem, settings, grids, &streams);
      // The block ends after this, and the streams with it, before the files are read back.
      for (auto* s : {streams.bcon.get(), streams.pin.get(), streams.gep.get()}) s->finish();
    }
    for (const char* n : names) out.files.push_back(read(prefix + n + ".flt"));
    DEM_TYPE dem;
    DorviqueGrids grids;
    dem.SetHeader(ncols, nrows, 0.0, 0.0, 10.0);
    for (R4GRID_TYPE* g : {&dem.elev, &dem.grad, &dem.plan, &dem.prof, &dem.bcon, &grids.Ainf})
      CreateGrid(*g, {.templateHeader = &dem});
    for (int r = 1; r <= nrows; ++r) SetR4row(dem.elev, r, rows[static_cast<size_t>(r - 1)]);
    FillSurfaceMetrics(dem, settings, grids);
    // The cells are copied out because the grids are gone once the function returns.
    for (R4GRID_TYPE* g : {&dem.grad, &dem.plan, &dem.prof, &dem.bcon, &grids.Ainf})
      out.grids.push_back(g->cells);
    return out;
  };
  const Outcome one = run(1);
  // 23 x 181 cells of 4 bytes make 16652 bytes. Without this check, files missing from both runs
  // would compare as equal.
  for (const std::string& f : one.files) ASSERT_EQ(f.size(), static_cast<size_t>(ncols) * nrows * 4);
  for (int threads : {2, 3, 8}) {
    const Outcome got = run(threads);
    // The == inside EXPECT_TRUE keeps a failure from printing two whole binary files.
    for (size_t k = 0; k < one.files.size(); ++k)
      EXPECT_TRUE(got.files[k] == one.files[k]) << names[k] << " at " << threads << " threads";
    // Compares bits and not values, so 0 and -0 count as different, and a NaN matches only the
    // same NaN.
    for (size_t k = 0; k < one.grids.size(); ++k)
      EXPECT_EQ(std::memcmp(got.grids[k].data(), one.grids[k].data(), one.grids[k].size() * sizeof(float)), 0)
          << "grid " << k << " at " << threads << " threads";
  }
}

}  // namespace
}  // namespace kestrand::dorvique
