#include "ulvenar/ofe_profiles.h"

#include <algorithm>
#include <cmath>

namespace kestrand::ulvenar {

namespace {

// Fortran's NINT of a single-precision value: the nearest whole number, halves away from zero.
std::int32_t nearest(float v) {
  return static_cast<std::int32_t>(std::lround(v));
}

}  // namespace

void BuildOfeProfiles(std::vector<OFETYPE>& ofe, const std::vector<WINGRUNTYPE>& runs,
                      const WingCellsView& cells, float effWidth, std::int32_t maxPoints) {
  // A profile has two points at least, whatever the caller asks for.
  const std::int32_t points = std::max<std::int32_t>(maxPoints, 2);
  const std::int32_t n = cells.nCells();
  const size_t count = std::min(ofe.size(), runs.size());

  // Running weight and weighted gradient over the cells in wing order, 0 .. N.
  std::vector<float> cw(static_cast<size_t>(n) + 1, 0.0f);
  std::vector<float> cg(static_cast<size_t>(n) + 1, 0.0f);
  for (std::int32_t k = 1; k <= n; ++k) {
    const size_t i = cells.at(k);
    cw[static_cast<size_t>(k)] = cw[static_cast<size_t>(k - 1)] + cells.weight[i];
    cg[static_cast<size_t>(k)] = cg[static_cast<size_t>(k - 1)] + cells.grad[i] * cells.weight[i];
  }

  if (n == 0 || cg[static_cast<size_t>(n)] == 0.0f) {
    for (size_t i = 0; i < count; ++i) ofe[i].profile = {{0.0f, 0.0f}, {1.0f, 0.0f}};
    return;
  }

  std::int32_t above = 0;  // B: the cells above the OFE
  float start = 0.0f;      // the first gradient of the OFE: the last of the OFE above
  for (size_t i = 0; i < count; ++i) {
    const float area = runs[i].area;
    const std::int32_t c = runs[i].count;
    const std::int32_t s = std::max(std::min(nearest(area / (5.0f * effWidth)), points - 1), 1);
    std::int32_t q = std::max(c / s, 1);
    std::int32_t r = c / q;
    while (r >= points) {
      ++q;
      r = c / q;
    }
    const std::int32_t h = nearest(static_cast<float>(q) * 0.5f);
    // The weighted mean gradient of the cells lo + 1 .. hi around position k.
    auto window = [&](std::int32_t k) {
      k = std::min(k, n);
      const size_t lo = static_cast<size_t>(std::max(k - h, 0));
      const size_t hi = static_cast<size_t>(std::min(k + h, n));
      return (cg[hi] - cg[lo]) / (cw[hi] - cw[lo]);
    };
    if (i == 0) {
      const size_t top = static_cast<size_t>(std::min(h, n));
      start = cg[top] / cw[top];
    }

    std::vector<OFEPOINT>& profile = ofe[i].profile;
    profile.clear();
    profile.reserve(static_cast<size_t>(r) + 1);
    profile.push_back({0.0f, start});
    for (std::int32_t j = 1; j <= r - 1; ++j) {
      const std::int32_t k = above + j * q;
      profile.push_back({(cw[static_cast<size_t>(k)] - cw[static_cast<size_t>(above)]) / area, window(k)});
    }
    profile.push_back({1.0f, window(above + c)});
    start = profile.back().gradient;
    above += c;
  }
}

}  // namespace kestrand::ulvenar
