#include "platform/cell_budget.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kestrand {
namespace {

// Within the budget small grids always fit; the budget refuses more cells; a grid beyond the
// machine's available memory, or whose byte count overflows, never fits.
TEST(CellsFitInMemory, BudgetAvailableMemoryAndOverflow) {
  EXPECT_TRUE(cells_fit_in_memory(1000, 4));
  {
    CellBudgetScope budget(100);
    EXPECT_TRUE(cells_fit_in_memory(100, 8));
    EXPECT_FALSE(cells_fit_in_memory(101, 1));
  }
  EXPECT_TRUE(cells_fit_in_memory(101, 1));
  const std::optional<std::int64_t> avail = available_memory();
  ASSERT_TRUE(avail.has_value());  // Linux gives MemAvailable
  EXPECT_GT(*avail, 0);
  EXPECT_FALSE(cells_fit_in_memory(*avail / 4 + 1, 8));
  EXPECT_FALSE(cells_fit_in_memory(INT64_MAX / 2, 4));
}

}  // namespace
}  // namespace kestrand
