/*
 * Gathers the right-bank and left-bank samples of one reach at a time by going round its channel
 * cells from the upstream end down and tracing a slope from the off-channel neighbours that drain
 * in. trace_reach_banks drives this: start_reach sets up both banks, sweep_channel_cell circles
 * one cell, and append_trace copies d.trace into a bank after each TRACESLOPE call. The sign of
 * THIS_ID carries the side through all of them. prepare_hillslopes has to run before the first
 * reach, since it clears d.SLOPE and sizes d.trace.
 */
#include "mirrabel/bank_tracing.h"

#include <cstdlib>
#include <vector>

#include "mirrabel/grid_files.h"
#include "mirrabel/interior_paint.h"
#include "mirrabel/trace_slope.h"

namespace kestrand::mirrabel {

namespace {

template <typename T>
void append_range(std::vector<T>& to, const std::vector<T>& from, std::int32_t n) {
  to.insert(to.end(), from.begin(), from.begin() + n);
}

}  // namespace

void paint_channel_interiors(MirrabelData& d) {
  for (std::int32_t row = 1; row <= d.NROWS; ++row) {
    const std::size_t first = d.NGRID.frame_index(1, row);
    // One flat index serves NGRID, TA and INOUTLINE, so the three must share the same frame. TA is
    // tested afresh at each cell, so a cell that earlier painting moved off 1.0 starts no painting
    // of its own.
    for (std::size_t i = first; i < first + static_cast<std::size_t>(d.NCOLS); ++i)
      if (d.NGRID.data()[i] != 0 && d.TA.cells()[i] == 1.0f && d.INOUTLINE.cells()[i] != 0)
        PAINTINTERIOR(d.TA, d.INOUTLINE, static_cast<std::int32_t>(i - first) + 1, row);
  }
}

void keep_hillslope_fractions(MirrabelData& d) {
  d.FRACTION = FractionGrid(d.TA);
}

void read_aspect_and_gradient(MirrabelData& d) {
  FloatRows ang, slope;
  open_float_rows(d, ang, data_file(d, "ang_", ".flt"), true);
  open_float_rows(d, slope, data_file(d, "slope_", ".flt"), true);
  // Memory: 8 bytes per framed cell.
  d.ASPECT = FramedGrid<float>(d.NCOLS, d.NROWS, -9999.0f);
  d.GRADIENT = FramedGrid<float>(d.NCOLS, d.NROWS, -9999.0f);
  const auto ncols = static_cast<std::size_t>(d.NCOLS);
  for (std::int32_t row = 1; row <= d.NROWS; ++row) {
    read_row_or_stop(d, ang, row,
                     std::span<float>(d.ASPECT.cells()).subspan(d.ASPECT.frame_index(1, row), ncols));
    read_row_or_stop(d, slope, row,
                     std::span<float>(d.GRADIENT.cells()).subspan(d.GRADIENT.frame_index(1, row), ncols));
  }
  report_non_finite(d, ang);
  report_non_finite(d, slope);
}

void prepare_hillslopes(MirrabelData& d) {
  d.SLOPE.clear();
  d.trace.resize(kGrowth);
  // Memory: 4 bytes per framed cell (with the class grids).
  d.IDGRID = HillslopeGrid(d.NCOLS, d.NROWS);
}

ReachStart start_reach(MirrabelData& d, const ReachRecord& reach) {
  const std::int32_t size = kGrowth * reach.NPOINTS;
  // Both banks are started before any return, because reaches without a head cell append samples
  // too.
  d.RIGHT.start(size);
  d.LEFT.start(size);
  ReachStart s;
  if (reach.NUP != 0 || reach.NPOINTS < 1) return s;
  s.C = reach.COL.back();
  s.R = reach.ROW.back();
  if (!d.DIR.inside(s.C, s.R)) return s;  // a head cell off the grid has no flow direction to sweep from
  s.head = true;
  s.DOWN = DOWN_CELL(d.DIR.val(s.C, s.R));
  return s;
}

void append_trace(MirrabelData& d, const ReachRecord& reach, std::int32_t THIS_ID, std::int32_t N) {
  BankArrays& bank = THIS_ID < 1 ? d.LEFT : d.RIGHT;
  HillslopeRecord& slope = d.SLOPE[THIS_ID];
  // With NPOINTS 2 and SIZE 1000, a bank of 990 cells that gains 15 gives 1006 > 1000, so SIZE
  // becomes 990 + 15 + 1000 = 2005.
  if (slope.NCELL + N + 1 > bank.SIZE) bank.SIZE = slope.NCELL + N + kGrowth * reach.NPOINTS;
  append_range(bank.DIST, d.trace.DIST, N);
  append_range(bank.GRAD, d.trace.GRAD, N);
  append_range(bank.AREA, d.trace.AREA, N);
  append_range(bank.ASP, d.trace.ASP, N);
  append_range(bank.FIRE, d.trace.FIRE, N);
  append_range(bank.COL, d.trace.FIRECOL, N);
  append_range(bank.ROW, d.trace.FIREROW, N);
  slope.NCELL += N;
}

void sweep_channel_cell(MirrabelData& d, const ReachRecord& reach, std::int32_t C, std::int32_t R,
                        std::int32_t DOWN, bool head, std::int32_t ISWITCH, std::int32_t& THIS_ID) {
  // The side is settled before the early returns, so a channel neighbour can turn the bank
  // although it is never traced itself.
  auto visit = [&](std::int32_t J, bool first_run) {
    const std::int32_t C1 = C + DC[static_cast<std::size_t>(J)];
    const std::int32_t R1 = R + DR[static_cast<std::size_t>(J)];
    const std::int32_t channel = d.NGRID.val(C1, R1);
    if (head) {
      if (J == ISWITCH) THIS_ID = -std::abs(THIS_ID);
    } else if (ISWITCH != 0 && channel == ISWITCH) {
      THIS_ID = first_run ? -std::abs(THIS_ID) : -THIS_ID;
    }
    if (channel != 0 || !d.DIR.inside(C1, R1)) return;
    if (d.DIR.val(C1, R1) != CHKDIR[static_cast<std::size_t>(J)]) return;
    std::int32_t N = 0;
    TRACESLOPE(d, THIS_ID, C1, R1, 0.0f, N);
    append_trace(d, reach, THIS_ID, N);
  };
  // Starting just past the downstream cell keeps each bank in one piece. With DOWN 3 and the
  // upstream cell at 7, neighbours 4 to 6 are traced as +ID, and 8, 1 and 2 as -ID.
  for (std::int32_t J = DOWN + 1; J <= 8; ++J) visit(J, true);
  for (std::int32_t J = 1; J <= DOWN - 1; ++J) visit(J, false);
}

void trace_reach_banks(MirrabelData& d, const ReachRecord& reach) {
  const ReachStart s = start_reach(d, reach);
  const std::int32_t ID = reach.ID;
  std::int32_t THIS_ID = ID;
  std::int32_t ISWITCH = 0;
  std::int32_t IEND = reach.NPOINTS;
  if (reach.NUP == 0) {
    if (s.head) {
      // The neighbour opposite the outflow, wrapped into 1..8: DOWN 3 gives 7, DOWN 7 gives 11 - 8
      // = 3.
      ISWITCH = s.DOWN + 4 > 8 ? s.DOWN + 4 - 8 : s.DOWN + 4;
      THIS_ID = ID;
      sweep_channel_cell(d, reach, s.C, s.R, s.DOWN, true, ISWITCH, THIS_ID);
    }
    // The head cell is the last point and is left out here, so it is not swept twice; a one-point
    // headwater reach skips the loop below.
    IEND = reach.NPOINTS - 1;
    ISWITCH = ID;
  } else {
    // The upstream reach with the largest width, the first on a tie; none when no width is above 0.
    float CWMAX = 0.0f;
    for (std::int32_t up : reach.UPREACH) {
      const auto it = d.reach_position.find(up);
      if (it == d.reach_position.end()) continue;
      const float cw = d.REACH[static_cast<std::size_t>(it->second - 1)].CW;
      if (cw > CWMAX) {
        ISWITCH = up;
        CWMAX = cw;
      }
    }
  }
  for (std::int32_t I = IEND; I >= 1; --I) {
    const std::int32_t C = reach.COL[static_cast<std::size_t>(I - 1)];
    const std::int32_t R = reach.ROW[static_cast<std::size_t>(I - 1)];
    if (d.DIR.inside(C, R) && d.DIR.val(C, R) >= 1) {
      // The previous sweep may have left THIS_ID negative, so each point starts again on the right
      // bank.
      THIS_ID = ID;
      sweep_channel_cell(d, reach, C, R, DOWN_CELL(d.DIR.val(C, R)), false, ISWITCH, THIS_ID);
    }
    // From the second point on, the upstream neighbour belongs to this reach itself. The
    // downstream one does too, but the sweep never visits it.
    ISWITCH = ID;
  }
}

}  // namespace kestrand::mirrabel
