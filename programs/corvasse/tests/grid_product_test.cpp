/*
 * Tests Threshold on a small grid of fixed cells, held in memory and in a scratch file. The
 * helpers fill a grid from the cell table and read it back in the same order, so a result compares
 * directly with a list of expected values. Captured console output shows that valid operators
 * print nothing and that an unknown one is reported.
 */
#include "corvasse/grid_product.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "grid/grid_access.h"
#include "inputfile/utilities.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand::corvasse {
namespace {

using kestrand::testing::ConsoleCapture;

// Row by row, three to a row. Two values sit within two float steps of the 0.5 threshold, so a
// comparison with a tolerance would fail.
const std::vector<float> kCells = {-1.0f, 0.5f, 0.5000001f, 2.0f, -9999.0f, 0.49999997f};

void make_grid(R4GRID_TYPE& g, bool onDisk) {
  CreateGridOptions o;
  o.ncols = 3;
  o.nrows = 2;
  o.xmin = 0.0;
  o.ymin = 0.0;
  o.cellsize = 1.0;
  o.onDisk = onDisk;
  CreateGrid(g, o);
  ASSERT_EQ(g.status, 0);
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 3; ++c) SetR4CellColRow(g, c, r, kCells[static_cast<size_t>((r - 1) * 3 + c - 1)]);
}

std::vector<float> cells_of(const R4GRID_TYPE& g) {
  std::vector<float> out;
  for (int r = 1; r <= g.nrows; ++r) {
    const std::vector<float> row = ExtractR4Row(g, r);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

TEST(CorvasseThreshold, OperatorsInMemoryAndInAScratchFile) {
  kestrand::testing::TempDir dir;
  ConsoleCapture cap;
  int status = -1;
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, dir.path() + "/");
  ASSERT_EQ(status, 0);
  const float r = 9.0f, nd = -9999.0f;
  // The -9999 cell stays even under "<", since nodata is never compared. The operator with a
  // trailing blank must act as ">".
  struct Case {
    const char* op;
    std::vector<float> want;
  } cases[] = {
      {"=", {-1.0f, r, 0.5000001f, 2.0f, nd, 0.49999997f}},
      {"> ", {-1.0f, 0.5f, r, r, nd, 0.49999997f}},
      {"<", {r, 0.5f, 0.5000001f, 2.0f, nd, r}},
      {">=", {-1.0f, r, r, r, nd, 0.49999997f}},
      {"<=", {r, r, 0.5000001f, 2.0f, nd, r}},
  };
  for (bool onDisk : {false, true}) {
    for (const Case& c : cases) {
      R4GRID_TYPE g;
      make_grid(g, onDisk);
      // Without this check, a grid that stayed in memory would pass as a disk case.
      ASSERT_EQ(g.onDisk, onDisk);
      Threshold(0.5f, r, c.op, g);
      EXPECT_EQ(cells_of(g), c.want) << c.op << (onDisk ? " on disk" : " in memory");
      DestroyGrid(g);
    }
  }
  EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

TEST(CorvasseThreshold, UnknownOperatorLeavesTheGrid) {
  ConsoleCapture cap;
  R4GRID_TYPE g;
  make_grid(g, false);
  Threshold(0.5f, 9.0f, "=>", g);
  EXPECT_EQ(cells_of(g), kCells);
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"", " ERROR: Threshold", " Unknown operation =>"}));
}

}  // namespace
}  // namespace kestrand::corvasse
