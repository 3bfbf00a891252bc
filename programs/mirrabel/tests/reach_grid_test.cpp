#include "mirrabel/reach_grid.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>

namespace kestrand::mirrabel {
namespace {

// The grid of one byte a cell and the IDs beside it against a plain map of every framed cell, on
// seeded random sets, overwrites and clears; the byte is not 0 exactly where the ID is not 0.
TEST(ReachGrid, EqualsAPlainGridOnRandomSetsAndClears) {
  std::mt19937 rng(109);
  for (int round = 0; round < 50; ++round) {
    const std::int32_t ncols = 1 + static_cast<std::int32_t>(rng() % 7),
                       nrows = 1 + static_cast<std::int32_t>(rng() % 6);
    ReachGrid g(ncols, nrows);
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> plain;
    for (std::int32_t r = 0; r <= nrows + 1; ++r)
      for (std::int32_t c = 0; c <= ncols + 1; ++c)
        plain[{c, r}] = c == 0 || r == 0 || c == ncols + 1 || r == nrows + 1 ? ReachGrid::kRing : 0;
    for (int k = 0; k < 40; ++k) {
      const std::int32_t c = 1 + static_cast<std::int32_t>(rng() % static_cast<unsigned>(ncols));
      const std::int32_t r = 1 + static_cast<std::int32_t>(rng() % static_cast<unsigned>(nrows));
      const std::int32_t pick = static_cast<std::int32_t>(rng() % 6);
      // 0 clears; IDs of any sign and size, the ring's own value too.
      const std::int32_t id = pick == 0   ? 0
                              : pick == 1 ? -7
                              : pick == 2 ? 2147483647
                              : pick == 3 ? ReachGrid::kRing
                                          : pick;
      g.set(c, r, id);
      plain[{c, r}] = id;
    }
    for (const auto& [cell, id] : plain) {
      ASSERT_EQ(g.val(cell.first, cell.second), id) << round;
      ASSERT_EQ(g.data()[g.frame_index(cell.first, cell.second)] != 0, id != 0) << round;
    }
  }
}

}  // namespace
}  // namespace kestrand::mirrabel
