// The gradient segments of one overland-flow element (OFE): where its area-weighted mean gradient
// jumps or drifts by at least DMEANMIN (0.02), at most 20 segments (`gradient_breaks`), and each
// segment's mean gradient, area and relative position (`segment_values`). Positions count the OFE's
// cells from its top (position 1, the cell farthest from the channel) down; areas are in cells.
// Nothing fails or reports.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "mirrabel/program_data.h"

namespace kestrand::mirrabel {

// The segment end points of one OFE: SPOINT(0) = 0, SPOINT(1) = N, SPOINT(2..NPOINT) the breaks
// in the order found (a break at P ends a segment with the cell at P), later entries 0.
struct SegmentEnds {
  std::array<std::int32_t, 21> SPOINT{};
  std::int32_t NPOINT = 1;
};

// The breaks of an OFE whose cells (positions 1..N at [0..N)) have gradients THETA and areas AREA,
// of area PAREA, on a hillslope of width PWIDTH (cell sizes, at least 1). An OFE of area up to 1.5 x
// LAMIN (LAMIN = 1.5 x PWIDTH) or with fewer than 2 x DN cells (DN = LAMIN rounded) keeps one
// segment. Otherwise windows of at least DN cells and LAMIN area on either side of each candidate
// give its change of mean gradient: the largest changes become breaks first (each barring its two
// windows), then runs of unbarred candidates whose mean drifts by DMEANMIN or more are split where
// the mean passes the middle of the run's range.
SegmentEnds gradient_breaks(std::span<const float> THETA, std::span<const float> AREA, float PAREA,
                            float PWIDTH);

// The values of one OFE from its segment ends, which it returns sorted (SORTI): NSEGS, SLOPE(i) the
// area-weighted mean gradient of segment i (cells SPOINT(i - 1) + 1 to SPOINT(i)), ASEG(i) its area
// and LSUM(i) the area of segments 1..i as a fraction of the OFE's area (LSUM(0) = 0). THETA and AREA
// as for gradient_breaks.
SegmentEnds segment_values(const SegmentEnds& ends, std::span<const float> THETA, std::span<const float> AREA,
                           OfeRecord& ofe);

}  // namespace kestrand::mirrabel
