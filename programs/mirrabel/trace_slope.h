// The hillslope flow-path trace `TRACESLOPE` of Mirrabel: from a start cell beside a channel, every
// cell that drains into a traced cell, recorded as samples in the tracer's work arrays (flow
// distance, gradient, hillslope fraction, aspect, fire class, column, row) and claimed in IDGRID.
// Columns and rows are 1-based, row 1 in the north; distances are in cell sizes. An explicit stack
// replaces the recursion and keeps its depth-first pre-order. Nothing fails or reports.
#pragma once

#include <cstdint>

#include "mirrabel/program_data.h"

namespace kestrand::mirrabel {

// The flow length of one cell: TA / max(|sin ASPECT|, |cos ASPECT|), stretched by
// min(1 / cos(atan GRADIENT), 2) when GRADIENT is above 0, in single precision.
float cell_flow_length(float ta, float aspect, float gradient);

// Traces from (C, R), a cell of columns 1..NCOLS and rows 1..NROWS, with the incoming distance S,
// adding its samples to the work arrays after entry N (N advances by one per sample). A cell with TA
// above 0 is recorded (DIST = S + its flow length) and claimed with THIS_ID; a cell with TA of 0 or
// less is passed without a sample and hands its incoming S on unchanged. Then, for neighbours 1 to 8
// in D8 index order (E, SE, S, SW, W, NW, N, NE), each neighbour whose IDGRID and NGRID are 0, whose
// GRADIENT and ASPECT are 0 or more and whose DIR drains into the cell is traced in turn, its whole
// upslope tree before the next neighbour; a passed cell already on the current chain is not entered
// again (a loop of such cells ends). The seven work arrays grow by 500 entries whenever N exceeds
// their length. Peak memory: one stack entry per cell of the longest flow path.
void TRACESLOPE(MirrabelData& d, std::int32_t THIS_ID, std::int32_t C, std::int32_t R, float S,
                std::int32_t& N);

}  // namespace kestrand::mirrabel
