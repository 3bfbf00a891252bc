// Node category counts from an integer raster (`GetCategories`): a dictionary numbers the category
// values present in the raster by first appearance (rows from the north, columns from the west),
// and every channel node receives the count of cells of each category that drain to it, found
// through the `channelID` and `inflowL` grids of `BuildInflowGrids`; `GetNodeCategories` reads one
// node's counts. Dictionary indices and node numbers are 1-based. The list's `status` is -1 on entry
// and 0 on success; reports are printed at once.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "grid/grid.h"

namespace kestrand {

// Category value to dictionary index (1..n; 0 for a value absent from the raster) over the values
// imin..imax. Held densely when that range is small against the raster, hashed otherwise; the
// indices are the same either way.
class CategoryDictionary {
 public:
  std::int32_t imin() const { return imin_; }
  std::int32_t imax() const { return imax_; }
  // The index of `value`; 0 outside imin..imax or for a value not present.
  std::int32_t operator()(std::int32_t value) const {
    if (value < imin_ || value > imax_) return 0;
    if (dense_) return dense_values_[static_cast<size_t>(static_cast<std::int64_t>(value) - imin_)];
    const auto it = hashed_.find(value);
    return it == hashed_.end() ? 0 : it->second;
  }
  bool dense() const { return dense_; }

  // An empty dictionary over imin..imax (none when imax < imin), dense or hashed as `dense` says.
  // Throws std::bad_alloc when the dense array cannot be had.
  void reset(std::int32_t imin, std::int32_t imax, bool dense);
  // Gives `value` (within imin..imax) the next index when it has none; returns its index.
  std::int32_t number(std::int32_t value, std::int32_t& n);
  void clear();

 private:
  std::int32_t imin_ = 0;
  std::int32_t imax_ = -1;
  bool dense_ = true;
  std::vector<std::int32_t> dense_values_;
  std::unordered_map<std::int32_t, std::int32_t> hashed_;
};

// Counts the categories of `cat_grid` (on the frame of the two guide grids) onto every node's
// `categories` (1..n, one count per dictionary index), replacing what they held, and sets the list's
// `ncat`. `n`: indices assigned; `dict`: the dictionary; `imin`: the smallest category present
// (2147483647 when none); `imax`: the largest cell value of the raster, never below 0. A category
// value is any cell value other than the raster's nodata truncated to an integer.
// `contributing` true carries counts down the network; otherwise, when `contributing` is absent,
// `downstream` true carries them from the outlets up. `buffer` (absent 0; negative: no length test)
// limits the cells to |inflowL| <= buffer; with `add_width` and a buffer above 0 the band starts
// beyond half the node's channel width and ends that much further out.
// A `channelID` cell naming a node beyond the list stops the call with a report.
// Peak memory: 4 bytes per node and category, and the dictionary (4 bytes per value of its range
// when dense, about 40 bytes per category present when hashed).
void GetCategories(CHANNELNODELIST_TYPE& list, const I4GRID_TYPE& cat_grid, const I8GRID_TYPE& channelID,
                   const R4GRID_TYPE& inflowL, std::int32_t& n, CategoryDictionary& dict, std::int32_t& imin,
                   std::int32_t& imax, std::optional<bool> contributing = std::nullopt,
                   std::optional<bool> downstream = std::nullopt, std::optional<float> buffer = std::nullopt,
                   std::optional<bool> add_width = std::nullopt);

// The node's first `ncat` counts; `ncat` entries of -1 for a number outside 1..nnodes or when `ncat`
// is 0 (entries the node does not hold are -1 too).
std::vector<std::int32_t> GetNodeCategories(const CHANNELNODELIST_TYPE& list, std::int64_t n);

}  // namespace kestrand
