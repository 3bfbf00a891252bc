#include "channel/inflow/node_categories.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/console_capture.h"
#include "tests/support/inflow_test_support.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::GuideFixture;
using Lines = std::vector<std::string>;
using Counts = std::vector<std::vector<std::int32_t>>;  // nodes 1..5

// Categories 5, 3, 7 and 9 in order of first appearance: the first row reads 5, 3, 5, 7.
// Node 1 holds the cells 5 (length 0), 3 (12) and 5 (-12.5); node 2 the cells 7 (5), 9 (0) and
// 9 (11.9); node 3 the cells 3 (-3), 3 (0) and a nodata cell (4); node 4 the cells 5 (-7) and 7 (0).
void fill_categories(I4GRID_TYPE& g) {
  testing::grid_of(g, std::vector<std::vector<std::int32_t>>{{5, 3, 5, 7, 9, 3}, {3, -9999, 5, 7, 9, 9}});
}

struct CategoryCase {
  const char* name;
  std::optional<bool> contributing;
  std::optional<bool> downstream;
  std::optional<float> buffer;
  std::optional<bool> addWidth;
  float width;  // of every node; -1 none
  Counts counts;
};

TEST(GetCategories, CountsByOption) {
  const std::vector<CategoryCase> cases = {
      {"no buffer",
       std::nullopt,
       std::nullopt,
       -1.0f,
       std::nullopt,
       -1.0f,
       {{2, 1, 0, 0}, {0, 0, 1, 2}, {0, 2, 0, 0}, {1, 0, 1, 0}, {0, 0, 0, 0}}},
      // No buffer argument is buffer 0: the node cells only.
      {"node cells only",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       -1.0f,
       {{1, 0, 0, 0}, {0, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}},
      // Buffer 10 and width 4: cells up to 2 from the channel are left out, cells up to 12 counted.
      {"buffer with channel width",
       std::nullopt,
       std::nullopt,
       10.0f,
       true,
       4.0f,
       {{0, 1, 0, 0}, {0, 0, 1, 1}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}}},
      // A node without a width loses only its node cell.
      {"buffer without widths",
       std::nullopt,
       std::nullopt,
       10.0f,
       true,
       -1.0f,
       {{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}}},
      {"contributing",
       true,
       std::nullopt,
       -1.0f,
       std::nullopt,
       -1.0f,
       {{3, 3, 2, 2}, {0, 2, 1, 2}, {0, 2, 0, 0}, {1, 0, 1, 0}, {0, 0, 0, 0}}},
      {"downstream",
       std::nullopt,
       true,
       -1.0f,
       std::nullopt,
       -1.0f,
       {{2, 1, 0, 0}, {2, 1, 1, 2}, {2, 3, 1, 2}, {3, 1, 1, 0}, {0, 0, 0, 0}}},
      // A contributing flag given false hides the downstream flag.
      {"contributing false",
       false,
       true,
       -1.0f,
       std::nullopt,
       -1.0f,
       {{2, 1, 0, 0}, {0, 0, 1, 2}, {0, 2, 0, 0}, {1, 0, 1, 0}, {0, 0, 0, 0}}},
  };
  for (const CategoryCase& t : cases) {
    SCOPED_TRACE(t.name);
    GuideFixture f;
    if (t.width > 0.0f)
      for (std::int64_t n = 1; n <= 5; ++n) f.list.SetNodeWidth(n, t.width);
    I4GRID_TYPE cats;
    fill_categories(cats);
    std::int32_t n = 0, imin = 0, imax = 0;
    CategoryDictionary dict;
    ConsoleCapture console;
    GetCategories(f.list, cats, f.channelID, f.inflowL, n, dict, imin, imax, t.contributing, t.downstream,
                  t.buffer, t.addWidth);
    ASSERT_EQ(f.list.status, 0);
    EXPECT_EQ(console.lines(), (Lines{" Minimum category: 3", " Maximum category: 9"}));
    EXPECT_EQ(n, 4);
    EXPECT_EQ(f.list.ncat, 4);
    EXPECT_EQ((std::vector<std::int32_t>{dict(5), dict(3), dict(7), dict(9), dict(4), dict(-9999)}),
              (std::vector<std::int32_t>{1, 2, 3, 4, 0, 0}));
    Counts got;
    for (std::int64_t k = 1; k <= 5; ++k) got.push_back(GetNodeCategories(f.list, k));
    EXPECT_EQ(got, t.counts);
  }
}

// Range and numbering of unusual rasters, each with its own nodata value.
TEST(GetCategories, RangesAndDictionaries) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::int32_t>> cells;
    float nodata;
    std::int32_t imin, imax, n;
    std::vector<std::pair<std::int32_t, std::int32_t>> indices;  // value, index
    std::vector<std::int32_t> node1;
    bool dense;
  };
  const std::vector<Case> cases = {
      // A nodata of 0.5 truncates to 0: category 0 is not counted.
      {"nodata 0.5",
       {{0, 1, 2, 0, 1, 2}, {2, 2, 2, 2, 2, 2}},
       0.5f,
       1,
       2,
       2,
       {{1, 1}, {2, 2}, {0, 0}},
       {1, 1},
       true},
      // Only negative categories: imax is never below 0, so the dictionary spans -3..0.
      {"negative",
       {{-3, -1, -9999, -3, -1, -3}, {-9999, -9999, -9999, -9999, -9999, -9999}},
       -9999.0f,
       -3,
       0,
       2,
       {{-3, 1}, {-1, 2}, {0, 0}, {-2, 0}},
       {1, 1},
       true},
      // A range far beyond the raster's size is hashed; the indices are the same.
      {"hashed",
       {{2000000000, 1, 2000000000, 7, 1, 1}, {1, 1, 1, 1, 1, 1}},
       -9999.0f,
       1,
       2000000000,
       3,
       {{2000000000, 1}, {1, 2}, {7, 3}, {5, 0}},
       {2, 1, 0},
       false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    GuideFixture f;
    I4GRID_TYPE cats;
    testing::grid_of(cats, t.cells);
    cats.nodata = t.nodata;
    std::int32_t n = 0, imin = 0, imax = 0;
    CategoryDictionary dict;
    ConsoleCapture console;
    GetCategories(f.list, cats, f.channelID, f.inflowL, n, dict, imin, imax, std::nullopt, std::nullopt,
                  -1.0f);
    ASSERT_EQ(f.list.status, 0);
    EXPECT_EQ(imin, t.imin);
    EXPECT_EQ(imax, t.imax);
    EXPECT_EQ(n, t.n);
    EXPECT_EQ(dict.imin(), t.imin);
    EXPECT_EQ(dict.imax(), t.imax);
    EXPECT_EQ(dict.dense(), t.dense);
    for (const auto& [value, index] : t.indices) EXPECT_EQ(dict(value), index) << value;
    EXPECT_EQ(GetNodeCategories(f.list, 1), t.node1);
  }
}

// Only nodata cells: imin stays 2147483647, imax 0; no categories; node arrays empty.
TEST(GetCategories, NodataOnlyRasterHasNoCategories) {
  GuideFixture f;
  I4GRID_TYPE cats;
  testing::grid_of(cats, std::vector<std::vector<std::int32_t>>(2, std::vector<std::int32_t>(6, -9999)));
  std::int32_t n = 7, imin = 0, imax = 0;
  CategoryDictionary dict;
  ConsoleCapture console;
  GetCategories(f.list, cats, f.channelID, f.inflowL, n, dict, imin, imax);
  ASSERT_EQ(f.list.status, 0);
  EXPECT_EQ(console.lines(), (Lines{" Minimum category: 2147483647", " Maximum category: 0"}));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(f.list.ncat, 0);
  EXPECT_TRUE(f.list.node[1].categories.empty());
  EXPECT_TRUE(GetNodeCategories(f.list, 1).empty());
}

TEST(GetNodeCategories, OutOfRangeNodesGiveMinusOnes) {
  GuideFixture f;
  I4GRID_TYPE cats;
  fill_categories(cats);
  std::int32_t n = 0, imin = 0, imax = 0;
  CategoryDictionary dict;
  ConsoleCapture console;
  GetCategories(f.list, cats, f.channelID, f.inflowL, n, dict, imin, imax);
  EXPECT_EQ(GetNodeCategories(f.list, 0), (std::vector<std::int32_t>{-1, -1, -1, -1}));
  EXPECT_EQ(GetNodeCategories(f.list, 6), (std::vector<std::int32_t>{-1, -1, -1, -1}));
}

// Grids of another list stop the count with a report.
TEST(GetCategories, NodeBeyondTheListIsReported) {
  GuideFixture f;
  f.channelID.val(6, 2) = -8;
  I4GRID_TYPE cats;
  fill_categories(cats);
  std::int32_t n = 0, imin = 0, imax = 0;
  CategoryDictionary dict;
  ConsoleCapture console;
  GetCategories(f.list, cats, f.channelID, f.inflowL, n, dict, imin, imax);
  EXPECT_EQ(f.list.status, -1);
  const Lines lines = console.lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], " ERROR: GetCategories in ChannelNode_Module");
  EXPECT_EQ(lines[4], " channelID grid names node 8, beyond the node list of 5 nodes");
}

}  // namespace
}  // namespace kestrand
