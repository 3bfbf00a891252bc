/*
 * Checks two operations on four-byte real grids: turning near-zero cells into nodata, and the
 * argument checks of the distance-weighted mean. A small in-memory grid with values on both sides
 * of the near-zero limit serves the first two tests. The last test builds the same grid in a
 * scratch file and expects both functions to refuse it with a report.
 */
#include "variants/sediment/float_grid_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inputfile/utilities.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand::sediment {
namespace {

using kestrand::testing::ConsoleCapture;
using Lines = std::vector<std::string>;

R4GRID_TYPE six_cells(bool onDisk = false) {
  R4GRID_TYPE g;
  CreateGridOptions o;
  o.ncols = 3;
  o.nrows = 2;
  o.xmin = 0.0;
  o.ymin = 0.0;
  o.cellsize = 1.0;
  o.onDisk = onDisk;
  CreateGrid(g, o);
  // Values are set only in memory, as an on-disk grid does not keep its cells in this vector.
  if (!onDisk) g.cells = {0.0f, 0.00005f, -0.00009f, 0.0001f, -0.5f, 3.0f};
  return g;
}

// Near zero means closer than 0.0001, with the limit itself outside: 0.00005 and -0.00009 are
// changed, 0.0001 stays. With the clamp these cells become 0 instead of nodata, and negative
// values such as -0.5 become 0 too.
TEST(SedimentNearZeroToNodataR4, WithAndWithoutTheClamp) {
  const float m = -9999.0f;
  struct Case {
    std::optional<bool> clamp;
    std::vector<float> want;
  } cases[] = {
      {std::nullopt, {m, m, m, 0.0001f, -0.5f, 3.0f}},
      {false, {m, m, m, 0.0001f, -0.5f, 3.0f}},
      {true, {0.0f, 0.0f, 0.0f, 0.0001f, 0.0f, 3.0f}},
  };
  for (const Case& c : cases) {
    R4GRID_TYPE g = six_cells();
    NearZeroToNodataR4(g, c.clamp);
    EXPECT_EQ(g.cells, c.want);
  }
}

TEST(SedimentDistanceWeightedMean, ArgumentChecks) {
  R4GRID_TYPE g = six_cells();
  const std::string routine = " ERROR: distanceWeightedMean in Grid_Module";
  struct Case {
    const char* what;
    float got;
    std::string message;  // "" for none
  };
  // Wraps each call in its own capture, so a report can be matched to the call that made it.
  auto run = [&](auto call) {
    ConsoleCapture cap;
    const float v = call();
    return std::make_pair(v, cap.lines());
  };
  // Elements of a braced list are evaluated in written order, so the calls run from top to bottom
  // and pair with the messages by index.
  const std::pair<float, Lines> results[] = {
      run([&] { return distanceWeightedMean(g, {}, {}, {}, {}, {}, true); }),
      run([&] { return distanceWeightedMean(g, {}, {}, {}, {}, 50.0, true, true); }),
      run([&] { return distanceWeightedMean(g, {}, {}, {}, {}, {}, {}, true); }),
      run([&] { return distanceWeightedMean(g, 2, 1, 10.0); }),
      run([&] { return distanceWeightedMean(g, 2, 1); }),
      run([&] { return distanceWeightedMean(g, 2); }),
      run([&] { return distanceWeightedMean(g); }),
  };
  const char* messages[] = {"Need radius to initialize",
                            nullptr,
                            nullptr,
                            "Need x and y",
                            nullptr,
                            "Need col row or x y arguments",
                            "Need col row or x y arguments"};
  for (size_t i = 0; i < 7; ++i) {
    // The result is -9999 with and without a report, so the return value alone does not tell a
    // refused call from a silent one.
    EXPECT_EQ(results[i].first, -9999.0f) << i;
    const Lines want = messages[i] ? Lines{"", routine, std::string(" ") + messages[i]} : Lines{};
    EXPECT_EQ(results[i].second, want) << i;
  }
}

TEST(SedimentFloatGridOps, ScratchFileGridsAreRefused) {
  kestrand::testing::TempDir dir;
  ConsoleCapture cap;
  int status = -1;
  // The scratch file must be open before a grid is created on disk, and the assertions confirm
  // both before the refusals are tested.
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, dir.path() + "/");
  ASSERT_EQ(status, 0);
  R4GRID_TYPE g = six_cells(true);
  ASSERT_TRUE(g.onDisk);
  cap.clear();
  NearZeroToNodataR4(g, true);
  EXPECT_EQ(distanceWeightedMean(g, 1, 1), -9999.0f);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: NearZeroToNodataR4 in Grid_Module", " Grid cells are not held in memory", "",
                   " ERROR: distanceWeightedMean in Grid_Module", " Grid cells are not held in memory"}));
  DestroyGrid(g);
}

}  // namespace
}  // namespace kestrand::sediment
