#include "dem/flat_cell_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace kestrand {
namespace {

using Cell = std::pair<int, int>;  // column, row

// Fills the index with `cells` (numbered from 1) and checks every position of the grid and of its
// border ring against a plain map; returns whether the dense table was chosen.
bool check_index(FlatCellIndex& index, const std::vector<Cell>& cells, int ncols, int nrows) {
  int minCol = ncols, maxCol = 1, minRow = nrows, maxRow = 1;
  std::map<Cell, std::int32_t> plain;
  for (size_t k = 0; k < cells.size(); ++k) {
    plain[cells[k]] = static_cast<std::int32_t>(k + 1);
    minCol = std::min(minCol, cells[k].first);
    maxCol = std::max(maxCol, cells[k].first);
    minRow = std::min(minRow, cells[k].second);
    maxRow = std::max(maxRow, cells[k].second);
  }
  index.reset(cells.size(), ncols, minCol, maxCol, minRow, maxRow);
  for (size_t k = 0; k < cells.size(); ++k)
    index.insert(cells[k].first, cells[k].second, static_cast<std::int32_t>(k + 1));
  for (int r = 0; r <= nrows + 1; ++r)
    for (int c = 0; c <= ncols + 1; ++c) {
      const auto it = plain.find({c, r});
      EXPECT_EQ(index.find(c, r), it == plain.end() ? 0 : it->second) << c << "," << r;
    }
  return index.dense();
}

std::vector<Cell> line_of(int n) {
  std::vector<Cell> line;
  for (int i = 1; i <= n; ++i) line.push_back({i, i});
  return line;
}

TEST(FlatCellIndex, DenseTableAndHashGiveTheSameCellNumbers) {
  FlatCellIndex index;
  std::mt19937 rng(11);
  // A compact blob (dense table), a diagonal line across the grid (hash: its box is far larger
  // than its cells), then the blob again in the same index, so that each form follows the other.
  for (int round = 0; round < 3; ++round) {
    std::vector<Cell> blob;
    for (int r = 10; r <= 25; ++r)
      for (int c = 5; c <= 30; ++c)
        if (rng() % 4 != 0) blob.push_back({c, r});
    EXPECT_TRUE(check_index(index, blob, 60, 50)) << round;
    std::vector<Cell> line = line_of(50);
    line.push_back({60, 1});
    EXPECT_FALSE(check_index(index, line, 60, 50)) << round;
  }
  // Cells on the grid's edges, with the border ring looked up around them.
  const std::vector<Cell> edge = {{1, 1}, {2, 1}, {60, 50}, {59, 50}, {1, 50}};
  check_index(index, edge, 60, 50);
  // Tables given back, the index works again from nothing.
  index.release_above(0);
  check_index(index, {{3, 3}, {4, 4}}, 60, 50);
  check_index(index, line_of(40), 60, 50);
}

}  // namespace
}  // namespace kestrand
