#include "mirrabel/trace_slope.h"

#include <cassert>
#include <cmath>

namespace kestrand::mirrabel {

float cell_flow_length(float ta, float aspect, float gradient) {
  const float s = std::fabs(std::sin(aspect));
  const float c = std::fabs(std::cos(aspect));
  float DLH = ta / (s <= c ? c : s);
  if (gradient > 0.0f) {
    const float k = std::cos(std::atan(gradient));
    const float stretch = 1.0f / k;
    DLH = DLH * (stretch < 2.0f ? stretch : 2.0f);
  }
  return DLH;
}

void TRACESLOPE(MirrabelData& d, std::int32_t THIS_ID, std::int32_t C, std::int32_t R, float S,
                std::int32_t& N) {
  assert(d.DIR.inside(C, R));
  auto& chain = d.trace_chain;
  auto& passed_cells = d.trace_passed_cells;
  chain.clear();
  passed_cells.clear();

  // Records (or passes) one cell and puts it on the chain, as one invocation's steps 1 to 6.
  auto enter = [&](std::int32_t c, std::int32_t r, float s) {
    const float ta = d.TA.val(c, r);
    TraceFrame f;
    f.col = c;
    f.row = r;
    if (ta > 0.0f) {
      const float aspect = d.ASPECT.val(c, r);
      const float gradient = d.GRADIENT.val(c, r);
      f.L = s + cell_flow_length(ta, aspect, gradient);
      ++N;
      if (N > d.trace.size()) d.trace.resize(d.trace.size() + kGrowth);
      const auto k = static_cast<std::size_t>(N - 1);
      d.trace.DIST[k] = f.L;
      d.trace.GRAD[k] = gradient;
      d.trace.AREA[k] = ta;
      d.trace.ASP[k] = aspect;
      d.trace.FIRE[k] = d.FIREGRID.val(c, r);
      d.trace.FIRECOL[k] = c;
      d.trace.FIREROW[k] = r;
      d.IDGRID.val(c, r) = THIS_ID;
    } else {
      f.L = s;
      f.passed = true;
      passed_cells.insert(d.TA.frame_index(c, r));
    }
    chain.push_back(f);
  };

  enter(C, R, S);
  while (!chain.empty()) {
    TraceFrame& f = chain.back();
    bool entered = false;
    while (f.next <= 8) {
      const std::int32_t I = f.next++;
      const std::int32_t c2 = f.col + DC[static_cast<std::size_t>(I)];
      const std::int32_t r2 = f.row + DR[static_cast<std::size_t>(I)];
      if (d.IDGRID.val(c2, r2) != 0 || d.NGRID.val(c2, r2) != 0) continue;
      if (!(d.GRADIENT.val(c2, r2) >= 0.0f) || !(d.ASPECT.val(c2, r2) >= 0.0f)) continue;
      if (!d.DIR.inside(c2, r2) || d.DIR.val(c2, r2) != CHKDIR[static_cast<std::size_t>(I)]) continue;
      if (!(d.TA.val(c2, r2) > 0.0f) && passed_cells.count(d.TA.frame_index(c2, r2)) != 0) continue;
      enter(c2, r2, f.L);  // `f` may move with the stack: not used again in this turn
      entered = true;
      break;
    }
    if (entered) continue;
    if (chain.back().passed) passed_cells.erase(d.TA.frame_index(chain.back().col, chain.back().row));
    chain.pop_back();
  }
}

}  // namespace kestrand::mirrabel
