#include "channel/valley/inflow_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "dem/d8.h"

namespace kestrand {
namespace {

GRID_HEADER frame(double cellsize) {
  GRID_HEADER h;
  h.SetHeader(10, 10, 0.0, 0.0, cellsize);
  return h;
}

TEST(InflowWindow, TwoKilometreCellsGiveTheSevenBySevenWindow) {
  InflowWindow w;
  int status = 0;
  GetInflowGrid(frame(2000.0), w, status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(w.C, 3);
  ASSERT_EQ(w.built, 3);
  // Rows from north (row offset -3) to south, columns from west to east.
  const std::vector<std::vector<int>> expected = {
      {8, 8, 7, 7, 7, 6, 6}, {8, 8, 8, 7, 6, 6, 6}, {1, 8, 8, 7, 6, 6, 5}, {1, 1, 1, 0, 5, 5, 5},
      {1, 2, 2, 3, 4, 4, 5}, {2, 2, 2, 3, 4, 4, 4}, {2, 2, 3, 3, 3, 4, 4}};
  for (int j = -3; j <= 3; ++j)
    for (int i = -3; i <= 3; ++i) EXPECT_EQ(w.at(i, j), expected[j + 3][i + 3]) << i << "," << j;
}

TEST(InflowWindow, TenMetreCellsReachFiveKilometres) {
  EXPECT_EQ(inflow_window_half_size(10.0), 501);
  EXPECT_EQ(inflow_window_half_size(2000.0), 3);
  EXPECT_EQ(inflow_window_half_size(3.0), 1667);
}

TEST(InflowWindow, APartWindowHoldsTheWholeWindowsValues) {
  // The values depend only on the offset, away from the window's own edge.
  InflowWindow whole, part;
  int status = 0;
  GetInflowGrid(frame(100.0), whole, status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(whole.C, 51);
  GetInflowGrid(frame(100.0), part, status, 20);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(part.C, 51);
  EXPECT_EQ(part.built, 20);
  for (int j = -20; j <= 20; ++j)
    for (int i = -20; i <= 20; ++i) ASSERT_EQ(part.at(i, j), whole.at(i, j)) << i << "," << j;
  // Every code leads one step nearer the centre, so that every cell has one path to it.
  for (int j = -51; j <= 51; ++j)
    for (int i = -51; i <= 51; ++i) {
      if (i == 0 && j == 0) continue;
      const int code = whole.at(i, j);
      ASSERT_GE(code, 1);
      const int ni = i + kD8ColStep[static_cast<size_t>(code)],
                nj = j + kD8RowStep[static_cast<size_t>(code)];
      ASSERT_LT(ni * ni + nj * nj, i * i + j * j) << i << "," << j;
    }
}

// The window's codes, built with each row's distances computed once, equal the codes of its cells
// computed on their own: whole windows (their edges included) and windows built to a radius on
// lidar cell sizes.
TEST(InflowWindow, TheBuiltWindowHoldsTheCodesOfItsCellsComputedOnTheirOwn) {
  struct Case {
    double cellsize;
    std::optional<int> radius;
  };
  for (const Case& k : {Case{2000.0, std::nullopt}, Case{100.0, std::nullopt}, Case{25.0, std::nullopt},
                        Case{2.625, 30}, Case{1.0, 12}}) {
    SCOPED_TRACE(k.cellsize);
    InflowWindow w;
    int status = -1;
    GetInflowGrid(frame(k.cellsize), w, status, k.radius);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(w.built, k.radius.value_or(w.C));
    for (int j = -w.built; j <= w.built; ++j)
      for (int i = -w.built; i <= w.built; ++i)
        ASSERT_EQ(w.at(i, j), inflow_window_code(i, j, w.C)) << i << "," << j;
  }
}

}  // namespace
}  // namespace kestrand
