// A cell-count budget for grid allocations. Normal runs have none; tests set one to make the
// fall-back from memory to a scratch file happen on small grids.
#pragma once

#include <cstdint>
#include <optional>

namespace kestrand {

// Sets (or, with nullopt, removes) the largest number of cells one grid may allocate in memory.
void set_cell_budget(std::optional<std::int64_t> cells);

// True when a grid of `cells` cells may be allocated in memory.
bool cells_within_budget(std::int64_t cells);

// The budget in force (nullopt: none).
std::optional<std::int64_t> cell_budget();

// Sets a budget for the life of a scope and restores the previous one afterwards (tests).
class CellBudgetScope {
 public:
  explicit CellBudgetScope(std::optional<std::int64_t> cells) : saved_(cell_budget()) {
    set_cell_budget(cells);
  }
  ~CellBudgetScope() { set_cell_budget(saved_); }
  CellBudgetScope(const CellBudgetScope&) = delete;
  CellBudgetScope& operator=(const CellBudgetScope&) = delete;

 private:
  std::optional<std::int64_t> saved_;
};

}  // namespace kestrand
