/*
 * Runs `FlagClosedDepressions` on small grids written to disk and loaded through `load`, and reads
 * the outcome from the signs of the elevations: a cell that was reached is negated, a closed pit
 * stays positive. The tests cover a basin behind a rim, a grid with no positive cell and a DEM
 * whose elevation grid was not loaded.
 */
#include "variants/oldclass/closed_depressions.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "variants/oldclass/tests/older_dem_test_support.h"

namespace kestrand::oldclass {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;

// Loads `rows` (northern row first, 7 columns) as the DEM's elevation grid.
void load(DEM_TYPE& dem, const TempDir& dir, const std::vector<float>& cells, int ncols) {
  auto f = test_support::frame(ncols, static_cast<int>(cells.size()) / ncols);
  testing::write_layer_flt(dir.file("elev_t"), f, cells);
  test_support::open_dem(dem, dir);
  dem.GetElev();
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_EQ(dem.status, 0);
}

TEST(OlderFlagClosedDepressions, KeepsTheClosedBasinPositive) {
  TempDir dir;
  // A ring of 0 around a plateau of 10 whose rim (20) encloses a pit (5) and a lower pit cell (4).
  const std::vector<float> cells = {0, 0,  0,  0,  0,  0,  0,  //
                                    0, 10, 10, 10, 10, 10, 0,  //
                                    0, 10, 20, 20, 20, 10, 0,  //
                                    0, 10, 20, 5,  20, 10, 0,  //
                                    0, 10, 20, 4,  20, 10, 0,  //
                                    0, 10, 20, 20, 20, 10, 0,  //
                                    0, 0,  0,  0,  0,  0,  0};
  DEM_TYPE dem;
  load(dem, dir, cells, 7);
  // Capture starts after loading, so the empty text checked at the end covers the flagging alone.
  ConsoleCapture cap;
  FlagClosedDepressions(dem);
  EXPECT_EQ(dem.status, 0);
  ASSERT_TRUE(dem.elev.sized);
  for (int r = 1; r <= 7; ++r) {
    for (int c = 1; c <= 7; ++c) {
      const float before = cells[static_cast<size_t>((r - 1) * 7 + c - 1)];
      const float after = dem.elev.val(c, r);
      // The 10 and 20 cells can be reached from the 0 ring without stepping down, but entering the
      // pit would mean a drop from 20 to 5 or 4.
      const bool pit = c == 4 && (r == 4 || r == 5);
      if (before == 0.0f) {
        EXPECT_EQ(after, 0.0f);
      } else if (pit) {
        EXPECT_EQ(after, before) << c << "," << r;  // closed: no fill reaches it
      } else {
        EXPECT_EQ(after, -before) << c << "," << r;
      }
    }
  }
  EXPECT_EQ(cap.text(), "");
}

TEST(OlderFlagClosedDepressions, NothingPositiveAndNoGrid) {
  TempDir dir;
  DEM_TYPE dem;
  load(dem, dir, std::vector<float>(12, 0.0f), 4);
  ConsoleCapture cap;
  FlagClosedDepressions(dem);
  EXPECT_EQ(dem.status, 0);
  EXPECT_EQ(dem.elev.cells, std::vector<float>(12, 0.0f));
  EXPECT_EQ(cap.text(), "");

  // Without the elevation grid there is nothing to paint into.
  DEM_TYPE bare;
  bare.path = dir.path() + "/";
  bare.ID = "t";
  // Only the header is read, with no `GetElev` after it, which is the state the call must refuse.
  bare.ReadHeader();
  FlagClosedDepressions(bare);
  EXPECT_EQ(bare.status, -1);
  EXPECT_EQ(cap.lines(),
            test_support::report_lines("FlagClosedDepressions in DEM_Module", {"Elevation grid not loaded"}));
}

}  // namespace
}  // namespace kestrand::oldclass
