// Wing cells for the OFE tests: the cells of a list of runs (each run's cells carry its classes,
// weight 1 and a gradient the test gives), held in trace order opposite to the wing order so that
// the view's `order` is what puts them top first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ulvenar/wing_records.h"

namespace kestrand::ulvenar::testing {

struct WingCells {
  std::vector<std::int32_t> order;
  std::vector<std::int32_t> cover;
  std::vector<std::int32_t> soil;
  std::vector<float> weight;
  std::vector<float> grad;

  // Adds a cell at the bottom of the wing.
  void add(std::int32_t c, std::int32_t s, float g, float w = 1.0f) {
    cover.insert(cover.begin(), c);
    soil.insert(soil.begin(), s);
    grad.insert(grad.begin(), g);
    weight.insert(weight.begin(), w);
    const std::int32_t n = static_cast<std::int32_t>(cover.size());
    order.clear();
    for (std::int32_t k = n; k >= 1; --k) order.push_back(k);
  }

  WingCellsView view() const {
    WingCellsView v;
    v.order = order;
    v.weight = weight;
    v.grad = grad;
    v.cover = cover;
    v.soil = soil;
    if (!cover.empty()) {
      v.coverMin = *std::min_element(cover.begin(), cover.end());
      v.coverMax = *std::max_element(cover.begin(), cover.end());
      v.soilMin = *std::min_element(soil.begin(), soil.end());
      v.soilMax = *std::max_element(soil.begin(), soil.end());
    }
    return v;
  }
};

// The cells of `runs` in wing order (weight 1, gradient 0.1).
inline WingCells cells_of(const std::vector<WINGRUNTYPE>& runs) {
  WingCells cells;
  for (const WINGRUNTYPE& r : runs)
    for (std::int32_t k = 0; k < r.count; ++k) cells.add(r.cover, r.soil, 0.1f);
  return cells;
}

// A run of `count` cells of weight 1.
inline WINGRUNTYPE run_of(std::int32_t cover, std::int32_t soil, std::int32_t count) {
  return {cover, soil, static_cast<float>(count), count};
}

}  // namespace kestrand::ulvenar::testing
