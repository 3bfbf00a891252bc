#include "ulvenar/ofe_profiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ulvenar/tests/ofe_test_support.h"

namespace kestrand::ulvenar {
namespace {

using testing::run_of;
using testing::WingCells;
using Points = std::vector<std::pair<float, float>>;

// Cells whose gradients are k / 8 for cell k of the wing order (exact in single precision, so the
// window means below are exact too).
WingCells ramp(int n) {
  WingCells cells;
  for (int k = 1; k <= n; ++k) cells.add(1, 1, static_cast<float>(k) * 0.125f);
  return cells;
}

// The mean of the ramp's gradients over cells a..b.
float mean(int a, int b) {
  return static_cast<float>(a + b) * 0.5f * 0.125f;
}

std::vector<Points> profiles_of(const std::vector<WINGRUNTYPE>& runs, const WingCells& cells, float w) {
  std::vector<OFETYPE> ofe(runs.size());
  BuildOfeProfiles(ofe, runs, cells.view(), w, 3);
  std::vector<Points> out;
  for (const OFETYPE& o : ofe) {
    Points p;
    for (const OFEPOINT& q : o.profile) p.push_back({q.x, q.gradient});
    out.push_back(p);
  }
  return out;
}

struct Case {
  const char* name;
  std::vector<WINGRUNTYPE> runs;
  int cells;
  float w;
  std::vector<Points> expected;
};

TEST(BuildOfeProfiles, SegmentsPointsAndWindows) {
  const std::vector<Case> cases = {
      // 7 / 5 = 1.4: one segment of 7 cells, h = 4; the windows are cut at the wing's ends.
      {"7 cells, W = 1", {run_of(1, 1, 7)}, 7, 1.0f, {{{0.0f, mean(1, 4)}, {1.0f, mean(4, 7)}}}},
      // 8 / 5 = 1.6: two segments of Q = 4 cells, h = 2; the middle point at 4 of 8 cells.
      {"8 cells, W = 1",
       {run_of(1, 1, 8)},
       8,
       1.0f,
       {{{0.0f, mean(1, 2)}, {0.5f, mean(3, 6)}, {1.0f, mean(7, 8)}}}},
      // An area of 10 over 3 cells: S = 2, Q = 1 gives R = 3, so Q = 2, R = 1 and h = 1.
      {"S = 2 with 3 cells", {{1, 1, 10.0f, 3}}, 3, 1.0f, {{{0.0f, mean(1, 1)}, {1.0f, mean(3, 3)}}}},
      // A wider wing: 8 cells at W = 2 make 0.8 of a segment, so one.
      {"8 cells, W = 2", {run_of(1, 1, 8)}, 8, 2.0f, {{{0.0f, mean(1, 4)}, {1.0f, mean(5, 8)}}}},
      // Two OFEs: the second starts with the first's last gradient, whose window (cells 7 to 10)
      // reaches into it; the second's own last window runs to the bottom of the wing.
      {"two OFEs",
       {run_of(1, 1, 8), run_of(2, 1, 7)},
       15,
       1.0f,
       {{{0.0f, mean(1, 2)}, {0.5f, mean(3, 6)}, {1.0f, mean(7, 10)}},
        {{0.0f, mean(7, 10)}, {1.0f, mean(12, 15)}}}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(profiles_of(t.runs, ramp(t.cells), t.w), t.expected);
  }
}

// A wing whose gradients are all zero: the flat two-point profile on every OFE, whatever its size.
TEST(BuildOfeProfiles, FlatWingGetsFlatProfiles) {
  WingCells cells;
  for (int k = 0; k < 20; ++k) cells.add(1, 1, 0.0f);
  const std::vector<Points> got = profiles_of({run_of(1, 1, 12), run_of(2, 1, 8)}, cells, 1.0f);
  const Points flat = {{0.0f, 0.0f}, {1.0f, 0.0f}};
  EXPECT_EQ(got, (std::vector<Points>{flat, flat}));
}

// With at most three points, every profile of a long wing has two or three points, ascending x from
// 0 to 1, and each OFE after the first starts where the one above ended.
TEST(BuildOfeProfiles, ProfilesJoinAndStayWithinThreePoints) {
  WingCells cells;
  for (int k = 1; k <= 400; ++k) cells.add(1, 1, static_cast<float>((k * 37) % 11) * 0.01f);
  const std::vector<WINGRUNTYPE> runs = {run_of(1, 1, 3), run_of(1, 1, 60), run_of(1, 1, 9),
                                         run_of(1, 1, 300), run_of(1, 1, 28)};
  const std::vector<Points> got = profiles_of(runs, cells, 1.5f);
  ASSERT_EQ(got.size(), runs.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("OFE " + std::to_string(i + 1));
    ASSERT_GE(got[i].size(), 2u);
    ASSERT_LE(got[i].size(), 3u);
    EXPECT_EQ(got[i].front().first, 0.0f);
    EXPECT_EQ(got[i].back().first, 1.0f);
    for (size_t j = 1; j < got[i].size(); ++j) EXPECT_LT(got[i][j - 1].first, got[i][j].first);
    if (i > 0) {
      EXPECT_EQ(got[i].front().second, got[i - 1].back().second);
    }
  }
}

}  // namespace
}  // namespace kestrand::ulvenar
