#include "mirrabel/trace_slope.h"

#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>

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
  assert(d.IDGRID.ncols() == d.NCOLS && d.FRACTION.ncols() == d.NCOLS && d.NGRID.ncols() == d.NCOLS);
  auto& chain = d.trace_chain;
  auto& passed_cells = d.trace_passed_cells;
  chain.clear();
  passed_cells.clear();
  // The framed grids share one frame and the full grids one layout: each neighbour is one step of
  // the flat index in each.
  const std::ptrdiff_t frame_width = d.NCOLS + 2;
  std::array<std::ptrdiff_t, 9> frame_step{}, full_step{};
  for (std::size_t I = 1; I <= 8; ++I) {
    frame_step[I] = DR[I] * frame_width + DC[I];
    full_step[I] = DR[I] * static_cast<std::ptrdiff_t>(d.NCOLS) + DC[I];
  }
  const FractionGrid& TA = d.FRACTION;
  const float* ASPECT = d.ASPECT.cells().data();
  const float* GRADIENT = d.GRADIENT.cells().data();
  const std::uint8_t* NGRID = d.NGRID.data();    // not 0: channel or ring
  const std::int32_t* IDGRID = d.IDGRID.data();  // not 0: claimed
  const std::int16_t* DIR = d.DIR.cells().data();
  const CodeGrid& FIREGRID = d.FIREGRID;

  // Records (or passes) one cell and puts it on the chain: the entry work of one visit of the trace.
  auto enter = [&](std::int32_t c, std::int32_t r, float s) {
    TraceFrame f;
    f.col = c;
    f.row = r;
    f.framed = d.IDGRID.frame_index(c, r);
    f.full = d.DIR.flat_index(c, r);
    const float ta = TA.at(f.framed);
    if (ta > 0.0f) {
      const float aspect = ASPECT[f.framed];
      const float gradient = GRADIENT[f.framed];
      f.L = s + cell_flow_length(ta, aspect, gradient);
      ++N;
      if (N > d.trace.size()) d.trace.resize(d.trace.size() + kGrowth);
      const auto k = static_cast<std::size_t>(N - 1);
      d.trace.DIST[k] = f.L;
      d.trace.GRAD[k] = gradient;
      d.trace.AREA[k] = ta;
      d.trace.ASP[k] = aspect;
      d.trace.FIRE[k] = FIREGRID.get(f.full);
      d.trace.FIRECOL[k] = c;
      d.trace.FIREROW[k] = r;
      d.IDGRID.claim(f.framed, THIS_ID);
    } else {
      f.L = s;
      f.passed = true;
      passed_cells.insert(f.framed);
    }
    chain.push_back(f);
  };

  enter(C, R, S);
  while (!chain.empty()) {
    TraceFrame& f = chain.back();
    bool entered = false;
    while (f.next <= 8) {
      const auto I = static_cast<std::size_t>(f.next++);
      const std::int32_t c2 = f.col + DC[I], r2 = f.row + DR[I];
      const auto f2 = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(f.framed) + frame_step[I]);
      // The tests of the neighbour in the order of the definition: claimed, channel, gradient, aspect,
      // direction; only the cells of the data grid have a direction.
      if (IDGRID[f2] != 0 || NGRID[f2] != 0) continue;
      if (!(GRADIENT[f2] >= 0.0f) || !(ASPECT[f2] >= 0.0f)) continue;
      if (c2 < 1 || c2 > d.NCOLS || r2 < 1 || r2 > d.NROWS) continue;
      if (DIR[static_cast<std::ptrdiff_t>(f.full) + full_step[I]] != CHKDIR[I]) continue;
      if (!(TA.at(f2) > 0.0f) && passed_cells.count(f2) != 0) continue;
      enter(c2, r2, f.L);  // `f` may move with the stack: not used again in this turn
      entered = true;
      break;
    }
    if (entered) continue;
    if (chain.back().passed) passed_cells.erase(chain.back().framed);
    chain.pop_back();
  }
}

}  // namespace kestrand::mirrabel
