#include "channel/valley/channel_profile_smoothing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dem/dem.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;

TEST(LinearIncision, CutsThroughTheRiseThatDamsALowPoint) {
  ChannelProfile p;
  p.node = {1, 2, 3, 4, 5};
  p.ce = {10.0f, 12.0f, 15.0f, 11.0f, 16.0f};
  p.alongDist = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f};
  std::vector<float> stored;
  std::vector<std::uint8_t> changed;
  linear_incision(p, stored, changed);
  EXPECT_EQ(changed, (std::vector<std::uint8_t>{0, 1, 1, 0, 0}));
  EXPECT_NEAR(stored[1], 10.333f, 0.0005f);
  EXPECT_NEAR(stored[2], 10.667f, 0.0005f);
  EXPECT_EQ(p.ce[1], stored[1]);
  EXPECT_EQ(p.ce[2], stored[2]);
  EXPECT_EQ(stored[0], 10.0f);
}

TEST(LinearIncision, ProfilesThatOnlyFallAreUnchanged) {
  ChannelProfile p;
  p.node = {1, 2, 3, 4};
  p.ce = {1.0f, 2.0f, 2.0f, 5.0f};
  p.alongDist = {0.0f, 1.0f, 2.0f, 3.0f};
  std::vector<float> stored;
  std::vector<std::uint8_t> changed;
  linear_incision(p, stored, changed);
  EXPECT_EQ(changed, std::vector<std::uint8_t>(4, 0));
  EXPECT_EQ(stored, (std::vector<float>{1.0f, 2.0f, 2.0f, 5.0f}));
}

TEST(LinearIncision, AFirstNodeAboveTheSecondIsLowered) {
  ChannelProfile p;
  p.node = {1, 2, 3, 4};
  p.ce = {5.0f, 3.0f, 4.0f, 6.0f};
  p.alongDist = {0.0f, 1.0f, 2.0f, 3.0f};
  std::vector<float> stored;
  std::vector<std::uint8_t> changed;
  linear_incision(p, stored, changed);
  EXPECT_EQ(stored[0], 3.0f);
  EXPECT_EQ(changed[0], 1);
  // A low point whose cut reaches node 1 lowers only node 1's working value.
  ChannelProfile q;
  q.node = {1, 2, 3, 4};
  q.ce = {4.0f, 5.0f, 3.0f, 6.0f};
  q.alongDist = {0.0f, 1.0f, 2.0f, 3.0f};
  linear_incision(q, stored, changed);
  EXPECT_EQ(q.ce[0], 3.0f);
  EXPECT_EQ(stored[0], 4.0f);
  EXPECT_EQ(changed[0], 0);
  EXPECT_EQ(stored[1], 3.0f);  // the line from node 1's working 3 to node 3's 3
}

TEST(LinearIncision, NodesAtOnePlaceAreNotCut) {
  ChannelProfile p;
  p.node = {1, 2, 3, 4};
  p.ce = {1.0f, 3.0f, 2.0f, 4.0f};
  p.alongDist = {0.0f, 0.0f, 0.0f, 1.0f};
  std::vector<float> stored;
  std::vector<std::uint8_t> changed;
  linear_incision(p, stored, changed);
  EXPECT_EQ(changed, std::vector<std::uint8_t>(4, 0));
}

// A straight path of n nodes `spacing` metres apart going north on 1 m cells, with the given fitted
// elevations and a channel width of 1 m.
struct PathSetUp {
  CHANNELNODELIST_TYPE list;
  DEM_TYPE dem;
  std::unique_ptr<ValleyWidthRun> run;
  std::vector<std::int64_t> path;

  PathSetUp(const std::vector<float>& fits, int model, double spacing = 1.0) {
    const auto n = static_cast<std::int64_t>(fits.size());
    dem.SetHeader(20, 20, 0.0, 0.0, 1.0);
    list.Initialize(n);
    list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 20, 20, 1.0);
    run = std::make_unique<ValleyWidthRun>(list, dem);
    run->ncols = run->nrows = 20;
    run->cellsize = 1.0;
    run->marked.assign(400, 0);
    run->fit.assign(static_cast<size_t>(n) + 1, 0.0f);
    run->hasFit.assign(static_cast<size_t>(n) + 1, 1);
    run->fitChanged.assign(static_cast<size_t>(n) + 1, 0);
    run->par.smoothingModel = model;
    run->par.windowLength = 1;
    for (std::int64_t i = 1; i <= n; ++i) {
      CHANNELNODE_TYPE& nd = list.node[i];
      nd.col = 10;
      nd.row = 18 - static_cast<int>(i);
      nd.dem_x = 9.5;
      nd.dem_y = 0.5 + spacing * static_cast<double>(i);
      nd.width.own(1.0f);
      run->fit[static_cast<size_t>(i)] = fits[static_cast<size_t>(i - 1)];
      path.push_back(i);
    }
  }
  std::vector<float> fits() const { return std::vector<float>(run->fit.begin() + 1, run->fit.end()); }
};

TEST(SmoothChannelProfile, NothingRunsForNoneOrShortPaths) {
  {
    PathSetUp s({1.0f, 3.0f, 2.0f, 4.0f, 5.0f}, 0);
    ASSERT_TRUE(smooth_channel_profile(*s.run, s.path));
    EXPECT_TRUE(s.run->markedCells.empty());
    EXPECT_EQ(s.fits(), (std::vector<float>{1.0f, 3.0f, 2.0f, 4.0f, 5.0f}));
  }
  {
    PathSetUp s({3.0f, 1.0f, 2.0f}, 1);
    ASSERT_TRUE(smooth_channel_profile(*s.run, s.path));
    EXPECT_TRUE(s.run->markedCells.empty());
    EXPECT_EQ(s.fits(), (std::vector<float>{3.0f, 1.0f, 2.0f}));
  }
  {
    // Four nodes in a column: the 3 x 3 blocks around them cover 3 x 6 cells.
    PathSetUp s({3.0f, 1.0f, 2.0f, 4.0f}, 1);
    ASSERT_TRUE(smooth_channel_profile(*s.run, s.path));
    EXPECT_EQ(s.run->markedCells.size(), 18u);
    EXPECT_EQ(s.fits(), (std::vector<float>{1.0f, 1.0f, 2.0f, 4.0f}));
    EXPECT_EQ(s.run->fitChanged[1], 1);
    EXPECT_EQ(s.run->fitChanged[2], 0);
    s.run->clear_marks();
  }
}

TEST(SmoothChannelProfile, ACentredWindowOfSixNodesIsFittedOneOfFiveIsNot) {
  // Windows of at least 10 cells of 1 m: half a window is 5 m, so a path of six nodes 1 m apart
  // gives every node a window of all six; a path of five gives windows of five.
  const std::vector<float> bumpy = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
  PathSetUp six(bumpy, 2);
  ASSERT_TRUE(smooth_channel_profile(*six.run, six.path));
  // The line fitted to all six through (0..5, 0 1 0 1 0 1) is 0.2857 + 0.0857 x.
  const std::vector<float> got = six.fits();
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[static_cast<size_t>(i)], 0.285714f + 0.085714f * i, 2e-5) << i;
  PathSetUp five(std::vector<float>(bumpy.begin(), bumpy.begin() + 5), 2);
  ASSERT_TRUE(smooth_channel_profile(*five.run, five.path));
  EXPECT_EQ(five.fits(), std::vector<float>(bumpy.begin(), bumpy.begin() + 5));
  six.run->clear_marks();
  five.run->clear_marks();
}

TEST(SmoothChannelProfile, ACentredWindowLeavesFlatOrDegenerateProfiles) {
  // Variation of 0.01 or less around a node: unchanged.
  const std::vector<float> level = {5.0f, 5.008f, 5.0f, 5.004f, 5.0f, 5.008f};
  PathSetUp flat(level, 2);
  ASSERT_TRUE(smooth_channel_profile(*flat.run, flat.path));
  EXPECT_EQ(flat.fits(), level);
  flat.run->clear_marks();
  // Nodes at one place: the fit lacks full rank, every node keeps its value, one warning.
  PathSetUp one({1.0f, 2.0f, 1.0f, 2.0f, 1.0f, 2.0f}, 2, 0.0);
  ConsoleCapture cap;
  ASSERT_TRUE(smooth_channel_profile(*one.run, one.path));
  EXPECT_EQ(one.fits(), (std::vector<float>{1.0f, 2.0f, 1.0f, 2.0f, 1.0f, 2.0f}));
  EXPECT_EQ(cap.lines(),
            (std::vector<std::string>{
                " WARNING: ByMean; 6 centred-window fits lacked full rank and kept their previous values"}));
  one.run->clear_marks();
}

}  // namespace
}  // namespace kestrand
