#include "mirrabel/crossing_lists.h"

#include <gtest/gtest.h>

namespace kestrand::mirrabel {
namespace {

TEST(CrossingLists, ListsGrowByTwoKeepingRecordsAndZeroCodes) {
  CrossingLists lists(4, 3);
  lists.number_cell(2, 3);
  lists.number_cell(0, 4);  // a border cell
  lists.number_cell(2, 3);  // keeps its number
  ASSERT_EQ(lists.CNT, 2);
  EXPECT_EQ(lists.IGRID.val(2, 3), 1);
  EXPECT_EQ(lists.IGRID.val(0, 4), 2);
  lists.allocate_lists();
  ASSERT_EQ(lists.GRID.size(), 3u);
  EXPECT_EQ(lists.IC[1], 0);
  EXPECT_FALSE(lists.GRID[1].allocated());
  EXPECT_EQ(lists.GRID[1].NSIZE, 2);

  // Capacity after each of eight appends: no growth for records 1-2, then 4, 6, 8 at 3, 5, 7.
  const std::int32_t expected_size[] = {2, 2, 4, 4, 6, 6, 8, 8};
  for (std::int32_t n = 1; n <= 8; ++n) {
    lists.AddCellCrossing(2, 3, 0.1 * n, 0.01 * n, n % 2 == 0 ? -n : n);
    const EDGECELL_TYPE& e = lists.GRID[1];
    ASSERT_EQ(e.NCROSS, n);
    ASSERT_EQ(e.NSIZE, expected_size[n - 1]) << "after record " << n;
    ASSERT_EQ(static_cast<std::int32_t>(e.rec.size()), e.NSIZE);
    for (std::int32_t k = 1; k <= n; ++k) {  // old records unchanged
      EXPECT_DOUBLE_EQ(e.X(k), 0.1 * k);
      EXPECT_DOUBLE_EQ(e.Y(k), 0.01 * k);
      EXPECT_EQ(e.SIDE(k), k % 2 == 0 ? -k : k);
    }
    for (std::int32_t k = n + 1; k <= e.NSIZE; ++k) EXPECT_EQ(e.SIDE(k), 0) << "above NCROSS";
  }
  EXPECT_EQ(lists.IC[1], 2);
  EXPECT_EQ(lists.IR[1], 3);
  lists.AddCellCrossing(0, 4, 1.0, 0.0, -1);
  EXPECT_EQ(lists.IC[2], 0);
  EXPECT_EQ(lists.IR[2], 4);
  // Element 0 belongs to no cell and never gets a record.
  EXPECT_EQ(lists.GRID[0].NCROSS, 0);
  EXPECT_FALSE(lists.GRID[0].allocated());
}

TEST(CrossingLists, SetUpAloneAllocatesOnceAndAnAppendAfterItStartsAfresh) {
  CrossingLists lists(2, 2);
  lists.number_cell(1, 1);
  lists.allocate_lists();
  lists.set_up(1, 1);
  const EDGECELL_TYPE& e = lists.GRID[1];
  EXPECT_TRUE(e.allocated());
  EXPECT_EQ(e.NCROSS, 0);
  EXPECT_EQ(e.SIDE(1), 0);
  EXPECT_EQ(e.SIDE(2), 0);
  EXPECT_EQ(lists.IC[1], 1);
  EXPECT_EQ(lists.IR[1], 1);
  lists.AddCellCrossing(1, 1, 0.5, 0.5, 0);
  lists.set_up(1, 1);  // a list with records is not set up again
  EXPECT_EQ(e.NCROSS, 1);
  EXPECT_DOUBLE_EQ(e.X(1), 0.5);
  lists.release();
  EXPECT_FALSE(lists.IGRID.allocated());
  EXPECT_TRUE(lists.GRID.empty());
}

}  // namespace
}  // namespace kestrand::mirrabel
