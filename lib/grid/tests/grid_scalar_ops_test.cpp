/*
 * Runs the scalar grid operations on small grids and compares the cells they leave with expected
 * values. A table pairs R4 operations with per-cell rules, and one test applies it to the same
 * inputs in memory and in a scratch file, so both kinds of storage must give the same bits. The
 * other tests pin NaN cells, the header's nodata value, double grids, windows of columns and rows,
 * and the access mode left behind. In tests with disk grids the ScratchScope comes first, so that
 * it is destroyed after the grids whose files lie in its folder.
 */
#include "grid/grid_scalar_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "lib/grid/tests/grid_ops_test_support.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using gridops_test::cells_of;
using gridops_test::make_grid;
using gridops_test::Owned;
using gridops_test::same_bits;
using gridops_test::ScratchScope;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// One row of inputs that every rule meets: nodata, values just beside nodata, NaN, -0.0, 0,
// positive and negative values and a huge negative.
const std::vector<float> kInputs = {-9999.0f, -9998.999f, 2.5f, kNaN, -0.0f, 0.0f, -4.0f, -3.4e38f};

// An operation with its arguments already bound, next to the rule that predicts its result cell by
// cell.
struct ScalarCase {
  const char* name;
  std::function<void(R4GRID_TYPE&)> op;
  std::function<float(float)> rule;  // expected cell from input cell (nodata -9999)
};

// The SetToMinR4 and SetNegativeR4 rules do not exempt nodata: with the limit -20000 a -9999 cell
// becomes -20000. The resetNodataValueR4 rule takes in whatever lies at or below nodata, so
// -3.4e38 becomes -1 as well.
std::vector<ScalarCase> scalar_cases() {
  return {
      {"scalarMultiplyR4", [](R4GRID_TYPE& g) { scalarMultiplyR4(g, 2.0f); },
       [](float v) { return v == -9999.0f ? v : v * 2.0f; }},
      {"scalarAddR4", [](R4GRID_TYPE& g) { scalarAddR4(g, 1.5f); },
       [](float v) { return v == -9999.0f ? v : v + 1.5f; }},
      {"ValueMinusR4Grid", [](R4GRID_TYPE& g) { ValueMinusR4Grid(g, 10.0f); },
       [](float v) { return v == -9999.0f ? v : 10.0f - v; }},
      {"SetToMinR4 above nodata", [](R4GRID_TYPE& g) { SetToMinR4(g, 1.0f); },
       [](float v) { return v < 1.0f ? v : 1.0f; }},
      {"SetToMinR4 below nodata", [](R4GRID_TYPE& g) { SetToMinR4(g, -20000.0f); },
       [](float v) { return v < -20000.0f ? v : -20000.0f; }},
      {"SetNegativeR4", [](R4GRID_TYPE& g) { SetNegativeR4(g); }, [](float v) { return -std::fabs(v); }},
      {"SetPositiveR4", [](R4GRID_TYPE& g) { SetPositiveR4(g); },
       [](float v) { return v == -9999.0f ? v : std::fabs(v); }},
      {"resetNodataValueR4", [](R4GRID_TYPE& g) { resetNodataValueR4(g, -1.0f); },
       [](float v) { return v <= -9999.0f ? -1.0f : v; }},
  };
}

TEST(ScalarOps, CellRulesAgreeInMemoryAndScratchFile) {
  ScratchScope scratch;
  for (const ScalarCase& c : scalar_cases()) {
    SCOPED_TRACE(c.name);
    std::vector<float> expected;
    for (float v : kInputs) expected.push_back(c.rule(v));
    // The grid holds the input row twice, so an operation that stopped after the first row record
    // would be caught.
    std::vector<float> both = expected;
    both.insert(both.end(), expected.begin(), expected.end());
    for (bool disk : {false, true}) {
      SCOPED_TRACE(gridops_test::storage_label(disk));
      Owned<float> g;
      make_grid(g.g, disk, {kInputs, kInputs});
      if (disk) g->setCellAccess();  // operations switch a scratch-file grid themselves
      c.op(g.g);
      EXPECT_TRUE(same_bits(cells_of(g.g), both));
      EXPECT_EQ(g->status, 0);
      if (disk) {
        EXPECT_TRUE(g->rowAccess);
      }
    }
  }
}

TEST(ScalarOps, NaNCellIsChangedExceptByResetNodata) {
  Owned<float> g;
  make_grid(g.g, false, {{kNaN}});
  // NaN < 3 is false, so the limit is taken and the NaN is lost.
  SetToMinR4(g.g, 3.0f);
  EXPECT_EQ(g->cells[0], 3.0f);
  g->cells[0] = kNaN;
  // NaN <= -9999 is false too, but here that leaves the cell as it was.
  resetNodataValueR4(g.g, -1.0f);
  EXPECT_TRUE(std::isnan(g->cells[0]));
}

TEST(ScalarOps, ResetNodataTurnsLowCellsIntoNewNodataAndUpdatesHeader) {
  ScratchScope scratch;
  for (bool disk : {false, true}) {
    Owned<float> g;
    make_grid(g.g, disk, {{-3.4e38f, -9999.0f, 5.0f, kNaN}});
    resetNodataValueR4(g.g, -1.0f);
    std::vector<float> got = cells_of(g.g);
    EXPECT_EQ(got[0], -1.0f);
    EXPECT_EQ(got[1], -1.0f);
    EXPECT_EQ(got[2], 5.0f);
    EXPECT_TRUE(std::isnan(got[3]));
    EXPECT_EQ(g->nodata, -1.0f);
  }
  Owned<float> keep;
  make_grid(keep.g, false, {{-3.4e38f, 2.0f}});
  // With the last argument false the cells are converted but the header keeps -9999, so the new -1
  // cells no longer match the grid's own nodata.
  resetNodataValueR4(keep.g, -1.0f, std::nullopt, false);
  EXPECT_EQ(keep->cells[0], -1.0f);
  EXPECT_EQ(keep->nodata, -9999.0f);
}

TEST(ScalarOps, R8RulesUseWidenedNodata) {
  ScratchScope scratch;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (bool disk : {false, true}) {
    Owned<double> g;
    // The header holds nodata as a float; -9999 is exact in both types, so the widened value
    // equals the double cell.
    make_grid<double>(g.g, disk, {{-9999.0, 2.0, -0.0, nan}});
    scalarMultiplyR8(g.g, 3.0);
    std::vector<double> got = cells_of(g.g);
    EXPECT_EQ(got[0], -9999.0);
    EXPECT_EQ(got[1], 6.0);
    // EXPECT_EQ would accept 0.0 for -0.0, hence the look at the sign bit.
    EXPECT_TRUE(std::signbit(got[2]));
    EXPECT_TRUE(std::isnan(got[3]));
    ValueMinusR8Grid(g.g, 1.0);
    got = cells_of(g.g);
    EXPECT_EQ(got[0], -9999.0);
    EXPECT_EQ(got[1], -5.0);
    resetNodataValueR8(g.g, -1.0f);
    got = cells_of(g.g);
    EXPECT_EQ(got[0], -1.0);
    EXPECT_EQ(g->nodata, -1.0f);
  }
}

TEST(ScalarOps, WindowsOfSetNegativeAndSetPositive) {
  // SetNegativeR4 with only a first column changes that column; SetPositiveR4 with only a first
  // column changes it and every column east of it.
  Owned<float> g;
  make_grid(g.g, false, {{1, 2, 3}, {4, 5, 6}});
  SetNegativeR4(g.g, 2);
  EXPECT_EQ(g->cells, (std::vector<float>{1, -2, 3, 4, -5, 6}));
  // The window is first and last column, then first and last row: columns 1 to 3 of row 2, where
  // -5 stays negative.
  SetNegativeR4(g.g, 1, 3, 2, 2);
  EXPECT_EQ(g->cells, (std::vector<float>{1, -2, 3, -4, -5, -6}));
  // From column 2 eastwards -2, -5 and -6 turn positive, while -4 in column 1 stays.
  SetPositiveR4(g.g, 2);
  EXPECT_EQ(g->cells, (std::vector<float>{1, 2, 3, -4, 5, 6}));
  // A window reaching outside the grid is cut at its edges.
  SetNegativeR4(g.g, 0, 9, 0, 9);
  EXPECT_EQ(g->cells, (std::vector<float>{-1, -2, -3, -4, -5, -6}));
}

TEST(ScalarOps, ScalarAddSwitchesScratchGridToRowAccess) {
  ScratchScope scratch;
  Owned<float> g;
  make_grid(g.g, true, {{1.0f, 2.0f}});
  g->setCellAccess();
  // Without this starting state the row access found at the end would prove nothing.
  ASSERT_FALSE(g->rowAccess);
  scalarAddR4(g.g, 1.0f);
  EXPECT_EQ(g->status, 0);
  EXPECT_TRUE(g->rowAccess);
  EXPECT_EQ(cells_of(g.g), (std::vector<float>{2.0f, 3.0f}));
}

}  // namespace
}  // namespace kestrand
