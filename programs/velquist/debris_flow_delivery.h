// The debris-flow delivery of a Velquist run (`DebrisFlowDelivery`): every cell of positive landslide
// density starts a flow that follows the D8 path and the channel nodes; the results are, per node,
// the probability that a flow reaches it (`nodeProb`, element i for node i, element 0 unused), per
// cell the probability of being traversed by a delivered flow (`trav`) and, per source cell, the
// probability that its flow reaches a flagged node (`deliv`). Columns and rows 1-based, lengths
// metres, densities per square kilometre. Failures: the DEM's and the node list's `status` -1 after
// a printed report ("DebrisFlowDelivery in landslideModule"); 0 after success.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"
#include "grid/grid.h"

namespace kestrand::velquist {

inline constexpr const char* kDebrisFlowRoutine = "DebrisFlowDelivery in landslideModule";

// The length of one D8 step by code (0 for a cell without a direction, and 1..8): the cell size
// along the axes and for code 0, the cell size times 1.4142135623730951 along the diagonals.
std::array<double, 9> d8_step_lengths(double cellsize);

// Loads the DEM's elevation, gradient and plan-curvature layers when absent, computes its D8 layer,
// routes every flow, writes "chanNodes_" + DEM ID (field "DebrisFlow") in the data path and frees
// the gradient, plan-curvature and D8 layers again. A flow that comes back round a loop of D8
// directions ends the routine with status -1 and a report naming a cell of the loop.
// A layer of elevations read here (absent on entry) goes while the flows are routed and is read
// again for the mask. The terms a cell gives every flow through it (its slope ratio, scour and
// deposition probabilities) are kept for recently met cells.
// The delivery of the delivered sources is kept in scan order while the flows are routed and the
// deliv grid made from it afterwards.
// Peak memory per cell while routing: trav (8 bytes), D8 codes (1), gradient and plan curvature
// (8), the elevations (4) when the caller holds them, 2 bits, and 8 bytes per delivered source;
// after it, trav and deliv (16 bytes); per node about 40 bytes; 6 MB of kept terms.
void DebrisFlowDelivery(DEM_TYPE& dem, const R8GRID_TYPE& density, CHANNELNODELIST_TYPE& nodeList,
                        std::vector<double>& nodeProb, R8GRID_TYPE& trav, R8GRID_TYPE& deliv);

// The plain form: every term computed afresh at every step of every flow (for comparisons and
// benchmarks; same results).
void debris_flow_delivery_plain_form(DEM_TYPE& dem, const R8GRID_TYPE& density,
                                     CHANNELNODELIST_TYPE& nodeList, std::vector<double>& nodeProb,
                                     R8GRID_TYPE& trav, R8GRID_TYPE& deliv);

}  // namespace kestrand::velquist
