// Inflow by flow-length class: `InitInFlow` gives every node cell counts by class of flow-path
// length (class 0 its own cell, classes 1..K equal slices of its longest path), `SumInFlow` sums an
// inflow grid onto the same classes from the channel and length files, `TotalInflow` carries the
// node totals down the network and `ReachInFlow` sums them per reach at one flow-path length.
// Node numbers, reach indices, columns and rows are 1-based; lengths in the DEM's units. Outcomes
// are the list's `status` (0 done, -1 failed); messages are printed at once.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"
#include "grid/grid.h"

namespace kestrand {

// The class (1..K) of a positive flow-path length `length` for a node whose longest path is
// `maxLength`: slices of maxLength / K, a length on a slice boundary in the upper slice, at most K;
// 1 when the slice width is not above 0.
int inflow_length_class(float length, float maxLength, int K);

// Makes every entry k >= 1 the sum of entries 0..k.
void make_cumulative(std::span<float> classes);

// The proportion (0..1) of a neighbour's flow that enters the centre cell: neighbour i (1..8:
// south, south-west, west, north-west, north, north-east, east, south-east) with flow angle `angle`
// (radians clockwise from north); 0 outside its window.
float entry_proportion(int i, float angle);

// Sets up the classes (K = `nClasses`, at least 1, 3 when absent) and the list's frame. With `useD8`
// true the inflow grids are built anew and every node's cumulative cell counts taken from them.
// Otherwise every node's upstream cells are traced over the flow-angle layer with proportions, the
// proportions summed over all nodes are written as "sumPtotal" and the run ends (RunStopped).
void InitInFlow(CHANNELNODELIST_TYPE& list, const std::string& fileID, DEM_TYPE& dem,
                std::optional<int> nClasses = std::nullopt, std::optional<bool> useD8 = std::nullopt);

// Sums `inflowGrid` onto the nodes' classes (cumulative) from the channel and length files under
// `fileID` in the list's path. Cells at the grid's nodata value add nothing. `fromFiles` absent or
// false only clears the sums and fails.
void SumInFlow(CHANNELNODELIST_TYPE& list, const std::string& fileID, const R4GRID_TYPE& inflowGrid,
               std::optional<bool> fromFiles = std::nullopt);

// The optional inputs of `TotalInflow` and `ReachInFlow`. An absent `fileID` means the list's DEM
// ID (`data_id`).
struct InflowInput {
  const R4GRID_TYPE* inflowGrid = nullptr;
  std::optional<std::string> fileID = std::nullopt;
  std::optional<std::string> inflowFile = std::nullopt;
  std::optional<bool> fromFiles = std::nullopt;
};

// Per node the inflow of itself and everything upstream (sum, or mean over the cells in mean mode).
// Mean mode is on until a call passes `mean` false (kept in the module state for the run). `total` must come
// in empty.
void TotalInflow(CHANNELNODELIST_TYPE& list, std::vector<float>& total,
                 std::optional<bool> mean = std::nullopt, std::optional<bool> sum = std::nullopt,
                 const InflowInput& input = {});

// Per reach index r (entry r-1 of `val`, sized by the largest index) the inflow of its nodes at flow
// length `length` (sum, or mean over the cells until a call passes `sum` true). Nodes without a
// reach index add nothing.
void ReachInFlow(CHANNELNODELIST_TYPE& list, std::vector<float>& val, float length,
                 std::optional<bool> sum = std::nullopt, const InflowInput& input = {});

}  // namespace kestrand
