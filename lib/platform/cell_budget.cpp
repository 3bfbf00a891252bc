#include "platform/cell_budget.h"

namespace kestrand {

namespace {
std::optional<std::int64_t>& budget() {
  static std::optional<std::int64_t> b;
  return b;
}
}  // namespace

void set_cell_budget(std::optional<std::int64_t> cells) {
  budget() = cells;
}

bool cells_within_budget(std::int64_t cells) {
  return !budget() || cells <= *budget();
}

std::optional<std::int64_t> cell_budget() {
  return budget();
}

}  // namespace kestrand
