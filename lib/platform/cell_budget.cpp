/*
 * Answers whether a grid may be held in memory, with the cheap tests first: the cell budget, then
 * the byte count, and the kernel's files only for a large grid. The budget is one process-wide
 * value without a lock. Memory figures are read afresh at each query and nothing is reserved, so
 * two grids checked before either is allocated are measured against the same free bytes.
 */
#include "platform/cell_budget.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace kestrand {

namespace {

std::optional<std::int64_t>& budget() {
  static std::optional<std::int64_t> b;
  return b;
}

// Grids below this size are never refused for want of memory (no file is read for them).
constexpr std::int64_t kCheckedBytes = std::int64_t{64} << 20;

// A number of bytes read from the first line of a control-group file; nullopt for "max" or none.
std::optional<std::int64_t> cgroup_value(const char* path) {
  std::ifstream in(path);
  std::string text;
  // A file that cannot be opened fails this read too, so a system without control groups reports
  // no limit.
  if (!(in >> text) || text == "max") return std::nullopt;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || v < 0) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

}  // namespace

void set_cell_budget(std::optional<std::int64_t> cells) {
  budget() = cells;
}

bool cells_within_budget(std::int64_t cells) {
  // The limit is inclusive: a budget of 100 admits 100 cells and refuses 101.
  return !budget() || cells <= *budget();
}

std::optional<std::int64_t> cell_budget() {
  return budget();
}

std::optional<std::int64_t> available_memory() {
  std::optional<std::int64_t> avail;
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    std::istringstream fields(line.substr(13));
    long long kib = -1;
    if (fields >> kib && kib >= 0) avail = static_cast<std::int64_t>(kib) * 1024;
    break;
  }
  const std::optional<std::int64_t> limit = cgroup_value("/sys/fs/cgroup/memory.max");
  if (limit) {
    // When the use cannot be read it counts as 0, which leaves the whole limit.
    const std::int64_t used = cgroup_value("/sys/fs/cgroup/memory.current").value_or(0);
    // Use can exceed the limit, so the difference stops at 0.
    const std::int64_t left = std::max<std::int64_t>(0, *limit - used);
    // The tighter bound wins: 6 GiB available with an 8 GiB limit and 3 GiB used gives 5 GiB.
    avail = avail ? std::min(*avail, left) : left;
  }
  return avail;
}

bool cells_fit_in_memory(std::int64_t cells, std::int64_t bytesPerCell) {
  if (!cells_within_budget(cells)) return false;
  // Also keeps a zero divisor out of the next line.
  if (cells <= 0 || bytesPerCell <= 0) return true;
  // Dividing first keeps the product below from overflowing.
  if (cells > INT64_MAX / bytesPerCell) return false;
  const std::int64_t bytes = cells * bytesPerCell;
  // 8388608 cells of 8 bytes are exactly 64 MiB and go on to the memory check; one cell fewer
  // passes here.
  if (bytes < kCheckedBytes) return true;
  const std::optional<std::int64_t> avail = available_memory();
  return !avail || bytes <= *avail;
}

}  // namespace kestrand
