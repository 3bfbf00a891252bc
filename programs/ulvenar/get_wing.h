// Wing delineation (`GetWing`): the cells on one side of a channel segment whose flow enters the
// channel at its nodes, grown by a depth-first fill from the cells next to each node, summarised
// (classes, gradient, flow direction, width, length), cut into OFEs with slope profiles and marked
// in the wing-ID grid. Columns, rows and nodes 1-based (row 1 northern), lengths in cell lengths.
// Failures print their report at once under "GetWing in DrainageWing_Module" and leave
// `wing.status` -1.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"
#include "grid/grid.h"
#include "grid/raster_header.h"
#include "ulvenar/wing_records.h"

namespace kestrand::ulvenar {

inline constexpr const char* kGetWingRoutine = "GetWing in DrainageWing_Module";

// The number written into the wing-ID grid for a cell that a wing's fill excluded for a cover or
// soil class of 0 or less; such a cell is never taken by a later wing. It is the nodata value of a
// grid of IDs, which the wing-ID grid declares, so the written raster shows the cell as missing.
inline constexpr std::int32_t kExcludedCell = static_cast<std::int32_t>(kIdGridNodata);

// The summed sine and cosine of the wing's flow angles as an azimuth in degrees clockwise from
// north, 0 <= azimuth < 360 (single precision).
float wing_aspect(float sumSin, float sumCos);

// One cell of a wing (DEM column and row).
struct WingCellRef {
  std::int32_t col = 0;
  std::int32_t row = 0;
  bool operator==(const WingCellRef&) const = default;
};

// Where GetWing reads the values of each cell it enters: the flow angle and gradient, and the cover
// and soil classes when a class source is present (without one every cell has class 1).
class WingCellValues {
 public:
  virtual ~WingCellValues() = default;
  virtual float flowAngle(int col, int row) = 0;
  virtual float gradient(int col, int row) = 0;
  virtual bool hasCover() const = 0;
  virtual bool hasSoil() const = 0;
  virtual std::int32_t cover(int col, int row) = 0;
  virtual std::int32_t soil(int col, int row) = 0;
};

// The tracing step of GetWing on its own: the cells that join the wing on side `sideSign` (+1
// right, -1 left), in the order the fill takes them, marked in `wingIdGrid` as GetWing marks them.
// False after "Incorrect node routing" (reported), with the cells traced until then.
bool TraceWingCells(const CHANNELNODELIST_TYPE& nodeList, std::int64_t firstNode, std::int64_t lastNode,
                    const DEM_TYPE& dem, const I8GRID_TYPE& channelID, const R4GRID_TYPE& inflowL,
                    I4GRID_TYPE& wingIdGrid, float sideSign, std::int32_t wingID,
                    const I4GRID_TYPE* coverGrid, const I4GRID_TYPE* soilGrid,
                    std::vector<WingCellRef>& cells);

// Fills `wing` (which must hold no arrays: the caller empties it with DestroyWing) with the wing of
// the segment from `firstNode` (upstream end) down to `lastNode` on `side` ("R"/"r" right, "L"/"l"
// left, looking downstream). `dem` gives the frame and its `aspect` and `grad` layers; `channelID`
// and `inflowL` are the inflow grids of the DEM's node list. The wing's cells are marked `wingID`
// in `wingIdGrid`. `maxOFE` (3 when absent) bounds the OFE count; `coverGrid` and `soilGrid` may be
// null (every cell then has class 1); `withProfileSlope`, when given with any value, builds the
// wing's `profileSlope`. The fill visits cells depth first with an explicit stack, in the order a
// recursive fill would; a cell without a flow direction (negative angle) is looked at at most once
// per seed and never marked.
void GetWing(DRAINAGEWINGTYPE& wing, std::int32_t wingID, const CHANNELNODELIST_TYPE& nodeList,
             std::int64_t firstNode, std::int64_t lastNode, const DEM_TYPE& dem, const I8GRID_TYPE& channelID,
             const R4GRID_TYPE& inflowL, I4GRID_TYPE& wingIdGrid, std::string_view side,
             std::optional<std::int32_t> maxOFE = std::nullopt, const I4GRID_TYPE* coverGrid = nullptr,
             const I4GRID_TYPE* soilGrid = nullptr, std::optional<bool> withProfileSlope = std::nullopt);

// The same, with the entered cells' values read from `values` in place of the DEM's `aspect` and
// `grad` layers and the class grids (`dem` gives the frame and cell size only).
void GetWing(DRAINAGEWINGTYPE& wing, std::int32_t wingID, const CHANNELNODELIST_TYPE& nodeList,
             std::int64_t firstNode, std::int64_t lastNode, const DEM_TYPE& dem, WingCellValues& values,
             const I8GRID_TYPE& channelID, const R4GRID_TYPE& inflowL, I4GRID_TYPE& wingIdGrid,
             std::string_view side, std::optional<std::int32_t> maxOFE = std::nullopt,
             std::optional<bool> withProfileSlope = std::nullopt);
// The same with the channel-node IDs in 4 bytes a cell (see narrow_channel_ids).
void GetWing(DRAINAGEWINGTYPE& wing, std::int32_t wingID, const CHANNELNODELIST_TYPE& nodeList,
             std::int64_t firstNode, std::int64_t lastNode, const DEM_TYPE& dem, WingCellValues& values,
             const I4GRID_TYPE& channelID, const R4GRID_TYPE& inflowL, I4GRID_TYPE& wingIdGrid,
             std::string_view side, std::optional<std::int32_t> maxOFE = std::nullopt,
             std::optional<bool> withProfileSlope = std::nullopt);

// The channel-node IDs of `wide` in 4 bytes a cell for the walk: true when `wide` is in memory
// and every cell's ID fits 32 bits; `narrow` then holds them and `wide` keeps its header but gives
// its cells back (no cell of it may be read until widen_channel_ids). False, with `narrow` empty and
// `wide` as it was, otherwise.
bool narrow_channel_ids(I8GRID_TYPE& wide, I4GRID_TYPE& narrow);
// Gives `wide` its cells again from `narrow`, which is then released. False (both kept as they are)
// when the two do not belong together or the cells cannot be had.
bool widen_channel_ids(I4GRID_TYPE& narrow, I8GRID_TYPE& wide);

}  // namespace kestrand::ulvenar
