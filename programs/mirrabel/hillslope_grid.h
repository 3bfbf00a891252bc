// Mirrabel's grid of hillslope cells: IDGRID (the hillslope ID of each traced cell) and the three
// class grids of the profiled cells (FIRECLASS, FIRESLOPE, FIREVEG) held as one framed grid of 4
// bytes a cell instead of four. A cell holds 0 until a trace claims it, then the hillslope it was
// claimed for (a code of the IDs claimed so far) until its bank is profiled, then the number of its
// gradient segment; each segment keeps its gradient, its OFE's two classes and its hillslope. A
// profiled cell's hillslope ID is its segment's, except where a later trace claimed the cell for
// another bank whose profile came first: those few cells keep their ID beside the grid. So a cell
// claimed or profiled again takes its latest ID and its latest segment, as the four grids took their
// latest values. Columns 0 to ncols + 1, rows 0 to nrows + 1 (row 1 in the north), the border ring
// claimed. Nothing fails.
#pragma once

#include <cassert>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "mirrabel/framed_grid.h"

namespace kestrand::mirrabel {

// What the class grids hold on the cells of one gradient segment.
struct SegmentClasses {
  float gradient = 0.0f;        // FIRESLOPE: the segment's area-weighted mean gradient
  std::int32_t severity = 0;    // FIRECLASS: the OFE's fire-severity class
  std::int32_t vegetation = 0;  // FIREVEG: the OFE's vegetation class
};

class HillslopeGrid {
 public:
  // IDGRID's value on the border ring.
  static constexpr std::int32_t kRing = -9999;

  HillslopeGrid() = default;
  HillslopeGrid(std::int32_t ncols, std::int32_t nrows) : cells_(ncols, nrows, kRingCell) {
    for (std::int32_t r = 1; r <= nrows; ++r)
      for (std::int32_t c = 1; c <= ncols; ++c) cells_.val(c, r) = 0;
  }

  bool allocated() const { return cells_.allocated(); }
  std::int32_t ncols() const { return cells_.ncols(); }
  std::int32_t nrows() const { return cells_.nrows(); }
  std::size_t frame_index(std::int32_t col, std::int32_t row) const { return cells_.frame_index(col, row); }

  // Whether the cell at framed index i is claimed (traced, or the border ring): IDGRID is not 0.
  bool claimed(std::size_t i) const { return cells_.cells()[i] != 0; }
  // The cells, for the tracer's claimed test (not 0: claimed).
  const std::int32_t* data() const { return cells_.cells().data(); }

  // A trace claims the cell at framed index i for hillslope `id` (not 0).
  void claim(std::size_t i, std::int32_t id) {
    assert(id != 0);
    if (id != last_id_) {
      auto [it, added] = claim_code_.try_emplace(id, -static_cast<std::int32_t>(claim_ids_.size()) - 1);
      if (added) claim_ids_.push_back(id);
      last_id_ = id;
      last_code_ = it->second;
    }
    std::int32_t& v = cells_.cells()[i];
    if (v > 0 && !kept_id_.empty()) kept_id_.erase(i);  // only a profiled cell keeps an ID beside
    v = last_code_;
  }

  // IDGRID: the hillslope ID of cell (col, row), 0 where no trace claimed it, kRing on the ring.
  std::int32_t hillslope_id(std::int32_t col, std::int32_t row) const {
    return id_at(cells_.frame_index(col, row));
  }

  // A new segment of hillslope `id`; its number for `mark`.
  std::int32_t add(std::int32_t id, const SegmentClasses& s) {
    segments_.push_back(s);
    segment_id_.push_back(id);
    return static_cast<std::int32_t>(segments_.size());
  }
  // Cell (col, row), claimed, is profiled in segment `segment` (a number `add` gave); its hillslope
  // ID stays.
  void mark(std::int32_t col, std::int32_t row, std::int32_t segment) {
    assert(segment >= 1 && static_cast<std::size_t>(segment) <= segments_.size());
    const std::size_t i = cells_.frame_index(col, row);
    std::int32_t& v = cells_.cells()[i];
    assert(v != 0 && v != kRingCell);
    const bool was_profiled = v > 0;
    const std::int32_t id = id_at(i);
    v = segment;
    if (id != segment_id_[static_cast<std::size_t>(segment - 1)])
      kept_id_[i] = id;
    else if (was_profiled && !kept_id_.empty())
      kept_id_.erase(i);
  }

  // The class grids' cells: the segment's values on a profiled cell, else -9999, -1.0 and -9999.
  std::int32_t fire_class(std::int32_t col, std::int32_t row) const {
    const SegmentClasses* s = segment_of(col, row);
    return s ? s->severity : -9999;
  }
  float fire_slope(std::int32_t col, std::int32_t row) const {
    const SegmentClasses* s = segment_of(col, row);
    return s ? s->gradient : -1.0f;
  }
  std::int32_t fire_veg(std::int32_t col, std::int32_t row) const {
    const SegmentClasses* s = segment_of(col, row);
    return s ? s->vegetation : -9999;
  }

  // Frees the grid, the segments and the claims.
  void release() { *this = HillslopeGrid(); }

 private:
  static constexpr std::int32_t kRingCell = std::numeric_limits<std::int32_t>::min();

  std::int32_t id_at(std::size_t i) const {
    const std::int32_t v = cells_.cells()[i];
    if (v == 0) return 0;
    if (v == kRingCell) return kRing;
    if (v < 0) return claim_ids_[static_cast<std::size_t>(-v - 1)];
    if (!kept_id_.empty())
      if (auto it = kept_id_.find(i); it != kept_id_.end()) return it->second;
    return segment_id_[static_cast<std::size_t>(v - 1)];
  }
  const SegmentClasses* segment_of(std::int32_t col, std::int32_t row) const {
    const std::int32_t k = cells_.val(col, row);
    return k > 0 ? &segments_[static_cast<std::size_t>(k - 1)] : nullptr;
  }

  // 0: not claimed; below 0 (not kRingCell): claimed for claim_ids_[-v - 1], not profiled; above 0:
  // profiled in segment v; kRingCell: the border ring.
  FramedGrid<std::int32_t> cells_;
  std::vector<std::int32_t> claim_ids_;
  std::unordered_map<std::int32_t, std::int32_t> claim_code_;
  std::int32_t last_id_ = 0;
  std::int32_t last_code_ = 0;
  std::vector<SegmentClasses> segments_;
  std::vector<std::int32_t> segment_id_;
  std::unordered_map<std::size_t, std::int32_t> kept_id_;  // profiled cells whose ID is not their segment's
};

}  // namespace kestrand::mirrabel
