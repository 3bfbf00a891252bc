// The vegetation class of Mirrabel's overland-flow elements (OFEs), the fuel model of the largest
// weight over the OFE's cells (each cell weighing its hillslope fraction TA), and the class grids:
// every cell of an OFE gets the OFE's fire-severity class in FIRECLASS, its vegetation class in
// FIREVEG and its gradient segment's gradient in FIRESLOPE (the three held as one grid of segments,
// segment_grid.h). Columns and rows are 1-based, row 1 in the north. Nothing fails or reports.
#pragma once

#include <cstdint>
#include <span>

#include "mirrabel/gradient_segments.h"
#include "mirrabel/hillslope_profile.h"
#include "mirrabel/program_data.h"

namespace kestrand::mirrabel {

// The class of weights VEGCNT(-1..NFUEL) (held at [0..NFUEL + 1]): the fuel model 0..NFUEL of the
// largest weight, the lowest on ties; weights of cells without a model (-1) count for none; 0 when
// every weight is 0.
std::int32_t vegetation_class(std::span<const float> VEGCNT);

// For each OFE of the profiled bank of THIS_ID: its OVEG.
void class_grids(MirrabelData& d, const BankArrays& bank, const BankProfile& p, std::int32_t THIS_ID);

// For each OFE of the profiled bank of THIS_ID (OVEG, OSEV's PSEV and the segment gradients set;
// `ends[k]` the sorted segment ends of OFE k + 1): each of its cells' FIRECLASS, FIREVEG and
// FIRESLOPE, in profile order, so a cell the profile holds twice keeps the later one's values.
void mark_class_grids(MirrabelData& d, const BankArrays& bank, const BankProfile& p, std::int32_t THIS_ID,
                      std::span<const SegmentEnds> ends);

}  // namespace kestrand::mirrabel
