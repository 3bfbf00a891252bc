// Mirrabel's hillslope set-up and bank tracing: the painting of channel interiors, the aspect and
// gradient grids, the hillslope grids and records, and per reach the sweeps of its channel points
// that start `TRACESLOPE` on every neighbour draining into the channel, gathering the right-bank
// (+ID) and left-bank (-ID) samples into the bank arrays. Columns and rows are 1-based, row 1 in the
// north; D8 indices are this program's (1..8 clockwise from east). Failures of the grid reads write
// their message and " RETURN TO STOP", read one console line and throw RunStopped.
#pragma once

#include <cstdint>

#include "mirrabel/program_data.h"

namespace kestrand::mirrabel {

// Paints the interior of every channel outline: PAINTINTERIOR, kept to the cells of INOUTLINE, from
// each reach cell (NGRID not 0) whose TA is exactly 1.0 and whose centre lies inside an outline, row
// by row from the north-west. A reach cell outside every outline paints nothing.
void paint_channel_interiors(MirrabelData& d);

// TA, mapped and painted, into FRACTION, the form the hillslope stages read (TA itself is kept).
void keep_hillslope_fractions(MirrabelData& d);

// Reads "ang_" + ID + ".flt" into ASPECT and "slope_" + ID + ".flt" into GRADIENT (framed, -9999.0 on
// the ring), both opened before either is read, a row of each in turn. Stops with " Error opening
// <file>" (the flow-angle file is tested first) or " Unable to read <file>".
void read_aspect_and_gradient(MirrabelData& d);

// The hillslope grids and records: no hillslope records yet, the tracer's work arrays of 500
// entries, IDGRID (0 inside, -9999 on the ring).
void prepare_hillslopes(MirrabelData& d);

// Where the bank tracing of a reach starts.
struct ReachStart {
  bool head = false;   // a headwater reach whose head cell is swept
  std::int32_t C = 0;  // its head cell (its last point)
  std::int32_t R = 0;
  std::int32_t DOWN = 0;  // D8 index of the head cell's flow direction, 0 when none
  std::int32_t ISWITCH = 0;
};

// The per-reach set-up: both banks' arrays start with 500 entries per reach point; a headwater reach
// (no upstream reach) with its head cell on the grid gets its head cell and DOWN.
ReachStart start_reach(MirrabelData& d, const ReachRecord& reach);

// Sweeps the neighbours of channel cell (C, R) whose flow index is DOWN: first DOWN + 1 .. 8, then
// 1 .. DOWN - 1 (the downstream neighbour never). At the head cell (`head`) the bank switches to the
// left one at neighbour ISWITCH; along the reach it switches at a channel cell of reach ISWITCH (to
// the left in the first run, turning over in the second). Every neighbour off the channel that
// drains into (C, R) is traced with the current THIS_ID and its samples appended to that bank.
void sweep_channel_cell(MirrabelData& d, const ReachRecord& reach, std::int32_t C, std::int32_t R,
                        std::int32_t DOWN, bool head, std::int32_t ISWITCH, std::int32_t& THIS_ID);

// Appends the N samples of the last trace to the bank of THIS_ID (left below 1, else right) and
// raises its NCELL; a bank that the samples would fill grows to NCELL + N + 500 x NPOINTS.
void append_trace(MirrabelData& d, const ReachRecord& reach, std::int32_t THIS_ID, std::int32_t N);

// Both banks of one reach: the set-up, the head cell of a headwater reach, then its points from the
// upstream end down. Points off the grid (on or beyond the border ring) and points whose DIR is below
// 1 are not swept.
void trace_reach_banks(MirrabelData& d, const ReachRecord& reach);

}  // namespace kestrand::mirrabel
