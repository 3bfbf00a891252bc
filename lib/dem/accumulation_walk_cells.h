// What the channel runs and the area walks share: the place of a cell in a frame held in memory,
// the flat offsets of its eight neighbours in the south-first order (S, SW, W, NW, N, NE, E, SE,
// 1..8), the wrap of a south-first index past 8, and the tag that keeps a walk's in-memory branches
// unchecked until a cell type has them. Columns and rows 1-based, row 1 northern.
#pragma once

#include <array>
#include <cstddef>

#include "dem/d8.h"

namespace kestrand::flow_accumulation {

// `value`, as an expression that depends on `Tag`. The walks' lambdas take a tag telling whether
// a cell's neighbours all lie in a frame in memory, and only their tagged branches use the
// in-memory members; reaching the cells through this keeps those branches unchecked until a
// cell type that has the members calls them (some compilers check a generic lambda's
// non-dependent branches when the enclosing walk is made).
template <typename Tag, typename T>
T& dependent_on(T& value) {
  return value;
}

// The index of a south-first neighbour given as k + 3, k + 4 or k + 5 (1..13): the same neighbour
// as k - 8 when above 8.
inline int wrap8(int k) {
  return k > 8 ? k - 8 : k;
}

// The place of cell (c, r) of a frame held in memory: whether it lies inside, and its flat index.
struct InFrame {
  unsigned ncols;
  unsigned nrows;
  bool inside(int c, int r) const {
    return static_cast<unsigned>(c - 1) < ncols && static_cast<unsigned>(r - 1) < nrows;
  }
  size_t at(int c, int r) const { return static_cast<size_t>(r - 1) * ncols + static_cast<size_t>(c - 1); }
};

// The flat offset of neighbour k (south first) in a frame in memory; none for the other cells.
template <typename Cells>
std::array<std::ptrdiff_t, 9> neighbour_steps(const Cells& cells) {
  std::array<std::ptrdiff_t, 9> s{};
  if constexpr (Cells::kStraight) {
    for (size_t k = 1; k <= 8; ++k)
      s[k] = kSouthFirstRowStep[k] * static_cast<std::ptrdiff_t>(cells.ncols) + kSouthFirstColStep[k];
  }
  return s;
}

}  // namespace kestrand::flow_accumulation
