// How many cells a grid may hold in memory: a cell-count budget (normal runs have none; tests set
// one to make the fall-back from memory to a scratch file happen on small grids) and the memory the
// system can still give. Failures are results: an unknown figure never refuses a grid.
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

// Bytes the process can still take without pushing the system into swap or its memory limit: the
// kernel's MemAvailable, bounded by the control group's limit less its use; nullopt when unknown.
std::optional<std::int64_t> available_memory();

// True when `cells` cells of `bytesPerCell` bytes each may be allocated in memory: within the
// budget and, above 64 MiB, within the available memory. A grid that passes may still fail to be
// allocated; one that fails is never asked of the allocator (which may abort or overcommit).
bool cells_fit_in_memory(std::int64_t cells, std::int64_t bytesPerCell);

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
