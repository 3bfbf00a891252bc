// The flow direction of the channel at a node (a compass azimuth fitted through the node and its
// neighbours up and down the channel) and the junction angle of every tributary node. Node numbers
// are 1-based; azimuths are degrees clockwise from north, 0 <= a < 360; lengths are map units.
// `CalcFlowDirection` and `GetJunctionAngles` set the list's `status` -1 on entry and 0 on success;
// their failures are reported at once. `FlowDirection` leaves the status alone.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "channel/nodes/channel_node_list.h"

namespace kestrand {

// The azimuth of the channel through `node`, in the direction of flow, fitted through a window of
// nodes: the node, the first upstream nodes walked up and the downstream nodes walked down, each
// side until it holds the nodes per side or has walked the half window (the node that reaches it is
// kept); a walk down from a tributary ends with the junction node. Options: `windowLength` (half
// window 0.5 x it; 50.0 when absent), `nmax` (nodes per side max(1, nearest integer of 0.5 x nmax,
// halves away from zero); 5 when absent), `polyOrder` (2 when absent; below 1 fitted as 1),
// `useDEMxy` (true: the nodes' DEM cell positions; else the smoothed positions). A window of one
// node (also a node out of range) gives 180.
float FlowDirection(const CHANNELNODELIST_TYPE& list, std::int64_t node,
                    std::optional<float> windowLength = std::nullopt,
                    std::optional<std::int32_t> nmax = std::nullopt,
                    std::optional<std::int32_t> polyOrder = std::nullopt,
                    std::optional<bool> useDEMxy = std::nullopt);

// Fills the "FLOW_DIR" attribute column of every node with its flow direction (options as above),
// or column `targetColumn` when one is given (an entry registered under another name, such as
// "FLOW DIRECTION"). Without the column: "Cannot locate field FLOW_DIR", status -1 and no node
// changed.
void CalcFlowDirection(CHANNELNODELIST_TYPE& list, std::optional<float> windowLength = std::nullopt,
                       std::optional<std::int32_t> nmax = std::nullopt,
                       std::optional<std::int32_t> polyOrder = std::nullopt,
                       std::optional<bool> useDEMxy = std::nullopt,
                       std::optional<std::int32_t> targetColumn = std::nullopt);

// `junctions` becomes one angle per node (element i - 1 for node i): for a node that enters its
// downstream node as a tributary (not entry 1 of that node's upstream list), |FlowDirection of the
// node - FlowDirection of the main-stem node| with default options, less 180 when above 180; 0 for
// every other node. Status 0 on success, -1 when the array cannot be had ("junctions").
void GetJunctionAngles(CHANNELNODELIST_TYPE& list, std::vector<float>& junctions);

}  // namespace kestrand
