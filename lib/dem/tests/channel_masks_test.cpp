/*
 * Checks the depths dug around channel cells, from the kernel up to the stage that reads mask
 * files. The kernel tests build small grids through Frame and Grids, call add_channel_mask_depths
 * and compare the result either with hand-worked numbers or with gather_depths, a cell-by-cell
 * form of the same rule. The digging test takes one row of elevations through dig_it and then
 * unDig_it. The stage tests queue masks in dem_module_state(), which channel_mask_stage works
 * from, so they reset that shared state before filling it and again at the end.
 */
#include "dem/channel_masks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dem/dem.h"
#include "grid/grid_access.h"
#include "grid/grid_statistics.h"
#include "inputfile/utilities.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<float>>;

struct Frame : GRID_HEADER {
  Frame(int nc, int nr, double cs) { SetHeader(nc, nr, 0.0, 0.0, cs); }
};

// The depth pass as the steps give it: for every cell, the window test with MaxI1, then every
// candidate of the (2n + 1)^2 window in order, the running maximum kept in `chan`.
void gather_depths(I1GRID_TYPE& ichan, const R4GRID_TYPE& grad, R4GRID_TYPE& chan, int n, float cellsize,
                   float dig, float maxSlope) {
  const int ncols = chan.ncols, nrows = chan.nrows;
  for (int i = 1; i <= nrows; ++i)
    for (int j = 1; j <= ncols; ++j) {
      const CellRange w{std::max(1, j - n), std::min(ncols, j + n), std::max(1, i - n),
                        std::min(nrows, i + n)};
      // With no channel cell in the clipped window nothing can raise this cell, so any depth it
      // already held stays as it was.
      if (MaxI1(ichan, w) == 0) continue;
      for (int di = -n; di <= n; ++di) {
        const int r = i + di;
        if (r < 1 || r > nrows) continue;
        for (int dj = -n; dj <= n; ++dj) {
          const int c = j + dj;
          if (c < 1 || c > ncols) continue;
          if (ichan.val(c, r) <= 0) continue;
          const int d2 = dj * dj + di * di;
          // The circle is open: with n = 4 a cell 4 away has d2 = 16 and is left out. With n = 0
          // even the cell itself fails the test, so the division by n below is not reached with
          // zero.
          if (!(static_cast<float>(d2) < static_cast<float>(n * n))) continue;
          const float g = grad.val(c, r);
          // The gradient tested is the channel cell's, not that of the cell being dug. The negated
          // range also skips a NaN gradient, which would slip through a plain "g < 0 or g >
          // maxSlope".
          if (!(g >= 0.0f && g <= maxSlope)) continue;
          const float wgt = std::max(0.0f, 1.0f - std::sqrt(static_cast<float>(d2)) / static_cast<float>(n));
          // Callers compare these depths for exact equality, so regrouping the float operations
          // can break them in the last bit. The channel bonus is added after weighting: a channel
          // cell gets the full 0.25 x dig however far away the contributing cell is.
          float depth = wgt * (cellsize * g + dig);
          if (ichan.val(j, i) > 0) depth = depth + 0.25f * dig;
          chan.val(j, i) = std::max(chan.val(j, i), depth);
        }
      }
    }
}

// The three grids one kernel call needs, on a common frame: no channel cells, one uniform gradient
// and no depth yet. A test then sets just the cells it is about.
struct Grids {
  I1GRID_TYPE ichan;
  R4GRID_TYPE grad;
  R4GRID_TYPE chan;
  explicit Grids(const Frame& f, float g = 0.05f) {
    CreateGrid(ichan, {.templateHeader = &f, .initialValue = 0.0f});
    CreateGrid(grad, {.templateHeader = &f, .initialValue = g});
    CreateGrid(chan, {.templateHeader = &f, .initialValue = 0.0f});
  }
};

TEST(ChannelMaskDepths, ChannelCellAndItsNeighboursGetTheirDepths) {
  const Frame f(11, 5, 10.0);
  Grids g(f);
  g.ichan.val(4, 3) = 1;
  add_channel_mask_depths(g.ichan, g.grad, g.chan, 4, 10.0f, 1.0f, 0.1f);
  // At the channel cell itself the weight is 1: 10 x 0.05 + 1 = 1.5, plus the 0.25 bonus.
  EXPECT_FLOAT_EQ(g.chan.val(4, 3), 1.75f);
  // Two cells away with n = 4 the weight is 1 - 2/4, so this is half of 1.5, without a bonus.
  EXPECT_FLOAT_EQ(g.chan.val(6, 3), 0.75f);
  EXPECT_EQ(g.chan.val(8, 3), 0.0f);  // d2 = 16 is not below n^2
  // A cell two east that is itself a channel cell, with a gradient above the maximum: it adds
  // nothing of its own but gets 0.25 x dig more from its neighbour.
  Grids h(f);
  h.ichan.val(4, 3) = 1;
  h.ichan.val(6, 3) = 1;
  h.grad.val(6, 3) = 0.5f;
  add_channel_mask_depths(h.ichan, h.grad, h.chan, 4, 10.0f, 1.0f, 0.1f);
  // 0.5 x 1.5 from the channel cell two west, plus 0.25. Its own gradient of 0.5 is above 0.1,
  // which rules out the 6.25 it would otherwise give itself.
  EXPECT_FLOAT_EQ(h.chan.val(6, 3), 1.0f);
  EXPECT_FLOAT_EQ(h.chan.val(4, 3), 1.75f);
  // A gradient above the maximum, or negative (nodata), adds nothing anywhere.
  for (float bad : {0.5f, -9999.0f}) {
    Grids b(f, bad);
    b.ichan.val(4, 3) = 1;
    add_channel_mask_depths(b.ichan, b.grad, b.chan, 4, 10.0f, 1.0f, 0.1f);
    EXPECT_EQ(MaxR4(b.chan), 0.0f);
  }
  // n = 0 digs nothing.
  Grids z(f);
  z.ichan.val(4, 3) = 1;
  add_channel_mask_depths(z.ichan, z.grad, z.chan, 0, 10.0f, 1.0f, 0.1f);
  EXPECT_EQ(MaxR4(z.chan), 0.0f);
  // The radius becomes whole cells by rounding with halves going up: 0.49 gives 0, 0.5 gives 1,
  // and 2.5 gives 3 rather than the even 2.
  EXPECT_EQ(channel_mask_window(4.9f, 10.0), 0);
  EXPECT_EQ(channel_mask_window(5.0f, 10.0), 1);
  EXPECT_EQ(channel_mask_window(25.0f, 10.0), 3);
}

TEST(ChannelMaskDepths, ScatterEqualsTheWindowFormOnRandomGrids) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> size(1, 40), radius(0, 9);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const Frame f(size(rng), size(rng), 1.0 + 20.0 * u(rng));
    Grids a(f), b(f);
    const float density = 0.02f + 0.3f * u(rng);
    for (int r = 1; r <= f.nrows; ++r)
      for (int c = 1; c <= f.ncols; ++c) {
        const std::int8_t v = u(rng) < density ? 1 : 0;
        // About a tenth of the cells are nodata. The others reach up to 0.3 while maxSlope stays
        // below 0.2, so gradients on both sides of the limit can occur.
        const float g = u(rng) < 0.1f ? -9999.0f : 0.3f * u(rng);
        a.ichan.val(c, r) = b.ichan.val(c, r) = v;
        a.grad.val(c, r) = b.grad.val(c, r) = g;
        // Overlapping masks: earlier depths already in `chan`.
        const float prev = u(rng) < 0.2f ? 2.0f * u(rng) : 0.0f;
        a.chan.val(c, r) = b.chan.val(c, r) = prev;
      }
    const int n = radius(rng);
    const float dig = 3.0f * u(rng), maxSlope = 0.2f * u(rng);
    const float cs = static_cast<float>(f.cellsize);
    add_channel_mask_depths(a.ichan, a.grad, a.chan, n, cs, dig, maxSlope);
    gather_depths(b.ichan, b.grad, b.chan, n, cs, dig, maxSlope);
    // Exact comparison of whole grids, which also covers the earlier depths that neither form may
    // lower.
    ASSERT_EQ(a.chan.cells, b.chan.cells) << "seed " << seed;
  }
}

TEST(ChannelMaskDepths, RadiiBeyondTheWeightTableGiveTheSameDepths) {
  // A radius of 1050 cells: the weights are computed as needed instead of tabled.
  const Frame f(1100, 3, 1.0);
  Grids a(f), b(f);
  // Twelve channel cells, at columns 1, 98, 195 up to 1068. Their gradients are 0.001 x (c % 50),
  // so columns 98, 195 and 292 (0.048, 0.045, 0.042) exceed the maximum of 0.04 and must add
  // nothing.
  for (int c = 1; c <= 1100; c += 97) {
    a.ichan.val(c, 2) = b.ichan.val(c, 2) = 1;
    a.grad.val(c, 2) = b.grad.val(c, 2) = 0.001f * static_cast<float>(c % 50);
  }
  add_channel_mask_depths(a.ichan, a.grad, a.chan, 1050, 1.0f, 2.0f, 0.04f);
  gather_depths(b.ichan, b.grad, b.chan, 1050, 1.0f, 2.0f, 0.04f);
  EXPECT_EQ(a.chan.cells, b.chan.cells);
  // The corner is 32 columns from the last channel cell, so its weight is about 0.97 and it has to
  // be dug.
  EXPECT_GT(a.chan.val(1100, 1), 0.0f);
}

TEST(ChannelMaskDigging, DigsToTheBaseElevationAndUndigsTheFullDepth) {
  DEM_TYPE dem;
  dem.SetHeader(4, 1, 0.0, 0.0, 10.0);
  CreateGrid(dem.elev, {.templateHeader = &dem, .nodata = 0.0f});
  R4GRID_TYPE chan;
  CreateGrid(chan, {.templateHeader = &dem, .initialValue = 0.0f});
  dem.baseElev = 2.5f;
  const float e[4] = {3.0f, 10.0f, 0.0f, 2.0f};
  const float h[4] = {1.75f, 1.75f, 1.75f, 0.5f};
  for (int c = 1; c <= 4; ++c) {
    dem.elev.val(c, 1) = e[c - 1];
    chan.val(c, 1) = h[c - 1];
  }
  dig_it(dem, chan);
  EXPECT_EQ(dem.status, 0);
  // Limited by the base; fully dug; nodata untouched; below the base: raised to it.
  EXPECT_EQ(dem.elev.cells, (std::vector<float>{2.5f, 8.25f, 0.0f, 2.5f}));
  unDig_it(dem, chan);
  EXPECT_EQ(dem.status, 0);
  // Adding the full depth back restores a cell only where the base did not limit the digging: 8.25
  // + 1.75 is 10 again, but 2.5 + 1.75 ends at 4.25 instead of 3, and the raised cell ends at 3
  // instead of 2.
  EXPECT_EQ(dem.elev.cells, (std::vector<float>{4.25f, 10.0f, 0.0f, 3.0f}));
}

// A DEM frame for the stage, with `grad` of 0.05 everywhere.
void stage_dem(DEM_TYPE& dem, int nc, int nr, double cs, bool onDisk = false) {
  dem.SetHeader(nc, nr, 1000.0, 2000.0, cs);
  dem.onDisk = onDisk;
  CreateGrid(dem.grad, {.templateHeader = &dem, .initialValue = 0.05f, .onDisk = onDisk});
}

TEST(ChannelMaskStage, RasterMasksDigMarkInitiationAndKeepTheLargestDepth) {
  testing::TempDir dir;
  // Mask a: channel cell (3, 2) (0.7 truncates to no channel cell at (5, 2)); mask b: (4, 2).
  Rows a(4, std::vector<float>(8, 0.0f)), b = a;
  a[1][2] = 1.0f;
  a[1][4] = 0.7f;
  b[1][3] = 2.0f;
  testing::write_tiny_flt(dir.file("a"), a, 1000.0, 2000.0, 10.0);
  testing::write_tiny_flt(dir.file("b"), b, 1000.0, 2000.0, 10.0);
  utilities_state().reset();
  int status = -1;
  // Opened ahead of the loop because the second pass keeps its grids on disk.
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, dir.path() + "/");
  ASSERT_EQ(status, 0);
  for (bool onDisk : {false, true}) {
    // Masks accumulate in the module state, so without this reset the second pass would run four
    // masks instead of two.
    dem_module_state().reset();
    DEM_ModuleState& st = dem_module_state();
    // One mask is named with its keyword and extension, the other by a bare stem, and both must
    // find their raster. With 10 m cells the radii give windows of 4 and 2 cells.
    st.channelMasks.push_back(
        {.file = "FILE=" + dir.file("a.flt"), .dig = 1.0f, .radius = 40.0f, .init = true});
    st.channelMasks.push_back({.file = dir.file("b"), .dig = 2.0f, .radius = 20.0f});
    DEM_TYPE dem;
    stage_dem(dem, 8, 4, 10.0, onDisk);
    R4GRID_TYPE chan;
    ConsoleCapture cap;
    channel_mask_stage(dem, chan);
    ASSERT_EQ(dem.status, 0);
    EXPECT_EQ(cap.lines(), (Lines{" Reading channel mask .flt file", " Reading channel mask .flt file", "",
                                  "  Using channel mask to guide channel locations", ""}));
    // Single cells of an on-disk grid are read below, so cell access is set first.
    if (chan.onDisk) chan.setCellAccess();
    // Mask a at (3, 2): 1.75 there (b gives it only 0.5 x 2.5); mask b at (4, 2): 0.5 + 2.5 + 0.5.
    EXPECT_FLOAT_EQ(ExtractR4ValueColRow(chan, 4, 2), 3.0f);
    EXPECT_FLOAT_EQ(ExtractR4ValueColRow(chan, 3, 2), 1.75f);
    // Column 5 is no channel cell: mask a is 2 of 4 cells away and gives 0.75, mask b is 1 of 2
    // away and gives 1.25, so 1.25 is kept. Had 0.7 counted as a channel cell, mask a would give
    // 1.75.
    EXPECT_FLOAT_EQ(ExtractR4ValueColRow(chan, 5, 2), std::max(0.5f * 1.5f, 0.5f * 2.5f));
    // Only mask a marks initiation.
    EXPECT_TRUE(st.useInitMask);
    I1GRID_TYPE& m = st.initMask;
    if (m.onDisk) m.setCellAccess();
    EXPECT_EQ(ExtractI1ValueColRow(m, 3, 2), 1);
    EXPECT_EQ(ExtractI1ValueColRow(m, 4, 2), 0);
    EXPECT_EQ(ExtractI1ValueColRow(m, 5, 2), 0);
    DestroyGrid(chan);
    DestroyGrid(dem.grad);
  }
  dem_module_state().reset();
  utilities_state().reset();
}

TEST(ChannelMaskStage, FeetDemReadsTheRasterOnTheFeetHeader) {
  testing::TempDir dir;
  Rows a(4, std::vector<float>(8, 0.0f));
  a[2][5] = 1.0f;
  testing::write_tiny_flt(dir.file("a"), a, 1000.0, 2000.0, 10.0);
  dem_module_state().reset();
  DEM_ModuleState& st = dem_module_state();
  // A cell is 10 ft = 3.048 m, so the window is one cell, and with n = 1 only the channel cell
  // itself lies inside the open circle.
  st.channelMasks.push_back({.file = dir.file("a"), .dig = 1.0f, .radius = 3.048f, .init = true});
  DEM_TYPE dem;
  stage_dem(dem, 8, 4, 10.0);
  dem.units = 'f';
  // The copy has to be taken before the conversion: the raster file has 10 ft cells and a corner
  // at 1000, 2000, which the converted header no longer shows.
  copy_grid_header(st.feetHeader, dem);
  dem.ConvertHeaderToMeters();
  R4GRID_TYPE chan;
  ConsoleCapture cap;
  channel_mask_stage(dem, chan);
  ASSERT_EQ(dem.status, 0);
  EXPECT_EQ(st.initMask.val(6, 3), 1);
  EXPECT_FLOAT_EQ(chan.val(6, 3), 3.048f * 0.05f + 1.25f);
  dem_module_state().reset();
}

TEST(ChannelMaskStage, MissingMaskFileIsReported) {
  testing::TempDir dir;
  dem_module_state().reset();
  // The error expected below names the mask without its .shp extension.
  dem_module_state().channelMasks.push_back({.file = dir.file("gone.shp")});
  DEM_TYPE dem;
  stage_dem(dem, 4, 4, 10.0);
  R4GRID_TYPE chan;
  ConsoleCapture cap;
  channel_mask_stage(dem, chan);
  EXPECT_EQ(dem.status, -1);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: FlowDirection in DEM_Module", " File could not be opened for read-access",
                   " FILE: ChannelMask file " + dir.file("gone")}));
  dem_module_state().reset();
}

}  // namespace
}  // namespace kestrand
