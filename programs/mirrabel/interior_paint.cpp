#include "mirrabel/interior_paint.h"

#include <array>
#include <cassert>
#include <utility>
#include <vector>

namespace kestrand::mirrabel {

namespace {

// The painting steps: east, north, west, south (rows count southward).
constexpr std::array<std::int32_t, 4> kStepCol = {1, 0, -1, 0};
constexpr std::array<std::int32_t, 4> kStepRow = {0, -1, 0, 1};

// The fill of both forms: from (C, R) over the cells of TA exactly 1.0 for which `may_paint(flat
// index)` holds. Each cell is painted when it is put on the stack, so it is put there once; the
// painted set is the one the depth-first recursion paints, only the visiting order differs.
template <typename MayPaint>
void paint_from(FramedGrid<float>& TA, std::int32_t C, std::int32_t R, MayPaint may_paint) {
  assert(C >= 1 && C <= TA.ncols() && R >= 1 && R <= TA.nrows());
  std::vector<std::pair<std::int32_t, std::int32_t>> stack;
  std::vector<float>& cells = TA.cells();
  TA.val(C, R) = 0.0f;
  stack.emplace_back(C, R);
  while (!stack.empty()) {
    const auto [c, r] = stack.back();
    stack.pop_back();
    for (std::size_t i = 0; i < 4; ++i) {
      const std::int32_t c1 = c + kStepCol[i], r1 = r + kStepRow[i];
      if (c1 < 1 || c1 > TA.ncols() || r1 < 1 || r1 > TA.nrows()) continue;
      const std::size_t at = TA.frame_index(c1, r1);
      float& v = cells[at];
      if (v == 1.0f && may_paint(at)) {
        v = 0.0f;
        stack.emplace_back(c1, r1);
      }
    }
  }
}

}  // namespace

void PAINTINTERIOR(FramedGrid<float>& TA, std::int32_t C, std::int32_t R) {
  paint_from(TA, C, R, [](std::size_t) { return true; });
}

void PAINTINTERIOR(FramedGrid<float>& TA, const FramedGrid<std::uint8_t>& INSIDE, std::int32_t C,
                   std::int32_t R) {
  assert(INSIDE.ncols() == TA.ncols() && INSIDE.nrows() == TA.nrows());
  const std::vector<std::uint8_t>& inside = INSIDE.cells();
  paint_from(TA, C, R, [&inside](std::size_t at) { return inside[at] != 0; });
}

void INTERIOR(FramedGrid<std::int32_t>& IGRID, FramedGrid<float>& TA, std::int32_t C, std::int32_t R,
              double& N) {
  std::vector<std::pair<std::int32_t, std::int32_t>> stack;
  auto visit = [&](std::int32_t c, std::int32_t r) {
    IGRID.val(c, r) = -1;
    TA.val(c, r) += 1.0f;
    N += 1.0;
    stack.emplace_back(c, r);
  };
  visit(C, R);
  while (!stack.empty()) {
    const auto [c, r] = stack.back();
    stack.pop_back();
    for (std::size_t i = 0; i < 4; ++i) {
      const std::int32_t c1 = c + kStepCol[i], r1 = r + kStepRow[i];
      if (IGRID.inside_frame(c1, r1) && IGRID.val(c1, r1) == 0) visit(c1, r1);
    }
  }
}

}  // namespace kestrand::mirrabel
