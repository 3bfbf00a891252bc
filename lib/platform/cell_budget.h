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

}  // namespace kestrand
