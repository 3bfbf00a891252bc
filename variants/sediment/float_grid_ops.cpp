/*
 * Marks near-zero cells as missing in place, and checks the arguments of a weighted mean whose
 * answer is fixed. Both report problems at once and carry on without throwing here.
 */
#include "variants/sediment/float_grid_ops.h"

#include <cmath>

#include "variants/sediment/error_report.h"

namespace kestrand::sediment {

namespace {

constexpr float kMissing = -9999.0f;
constexpr float kNearZero = 0.0001f;
constexpr const char* kMeanRoutine = "distanceWeightedMean in Grid_Module";

// Both operations work on cells in memory only; a scratch-file grid has none to work on.
bool cells_in_memory(const R4GRID_TYPE& grid, const char* routine) {
  // The size test also refuses a grid whose cell array does not match its dimensions.
  if (!grid.onDisk && grid.cells.size() == static_cast<size_t>(grid.cellCount())) return true;
  report_now(1000, {.routine = routine, .message1 = "Grid cells are not held in memory"});
  return false;
}

}  // namespace

void NearZeroToNodataR4(R4GRID_TYPE& grid, std::optional<bool> clamp) {
  if (!cells_in_memory(grid, "NearZeroToNodataR4 in Grid_Module")) return;
  for (float& v : grid.cells)
    if (std::fabs(v) < kNearZero) v = kMissing;
  if (!clamp.value_or(false)) return;
  // Runs after the marking, so with `clamp` a cell of 0.00005 goes to -9999 and then to 0, -3
  // becomes 0 and 0.5 stays.
  for (float& v : grid.cells)
    if (v < 0.0f) v = 0.0f;
}

float distanceWeightedMean(const R4GRID_TYPE& grid, std::optional<int> col, std::optional<int> row,
                           std::optional<double> x, std::optional<double> y, std::optional<double> radius,
                           std::optional<bool> initialise, std::optional<bool> release) {
  auto need = [](const char* message) { report_now(1000, {.routine = kMeanRoutine, .message1 = message}); };
  if (initialise.value_or(false)) {
    if (!radius) need("Need radius to initialize");
  } else if (release.value_or(false)) {
  } else if (x) {
    if (!y) need("Need x and y");
  } else if (!(col && row)) {
    need("Need col row or x y arguments");
  }
  // The result is ignored: the call serves only to report, possibly as a second report after an
  // argument one.
  if (grid.onDisk) cells_in_memory(grid, kMeanRoutine);
  return kMissing;
}

}  // namespace kestrand::sediment
