// The three class grids of Mirrabel's profiled cells (FIRECLASS, FIRESLOPE, FIREVEG) held as one
// grid: each profiled cell keeps the number of its gradient segment, and each segment its gradient
// and its OFE's fire-severity and vegetation classes, so the three grids take 4 bytes a cell and not
// 12. A cell profiled again takes its latest segment, as each of the three grids takes its latest
// value. Columns 1 to ncols, rows 1 to nrows (row 1 in the north). Nothing fails.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

#include "mirrabel/full_grid.h"

namespace kestrand::mirrabel {

// What the class grids hold on the cells of one gradient segment.
struct SegmentClasses {
  float gradient = 0.0f;        // FIRESLOPE: the segment's area-weighted mean gradient
  std::int32_t severity = 0;    // FIRECLASS: the OFE's fire-severity class
  std::int32_t vegetation = 0;  // FIREVEG: the OFE's vegetation class
};

class SegmentGrid {
 public:
  SegmentGrid() = default;
  SegmentGrid(std::int32_t ncols, std::int32_t nrows) : cells_(ncols, nrows, 0) {}

  bool allocated() const { return cells_.allocated(); }
  std::int32_t ncols() const { return cells_.ncols(); }
  std::int32_t nrows() const { return cells_.nrows(); }

  // A new segment; its number for `mark`.
  std::int32_t add(const SegmentClasses& s) {
    segments_.push_back(s);
    return static_cast<std::int32_t>(segments_.size());
  }
  // Cell (col, row) belongs to segment `segment` (a number `add` gave).
  void mark(std::int32_t col, std::int32_t row, std::int32_t segment) {
    assert(segment >= 1 && static_cast<std::size_t>(segment) <= segments_.size());
    cells_.val(col, row) = segment;
  }

  // The three grids' cells: the segment's values on a profiled cell, else -9999, -1.0 and -9999.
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

  // Frees the grid and the segments.
  void release() {
    cells_.release();
    std::vector<SegmentClasses>().swap(segments_);
  }

 private:
  const SegmentClasses* segment_of(std::int32_t col, std::int32_t row) const {
    const std::int32_t k = cells_.val(col, row);
    return k == 0 ? nullptr : &segments_[static_cast<std::size_t>(k - 1)];
  }

  FullGrid<std::int32_t> cells_;  // 0: not profiled
  std::vector<SegmentClasses> segments_;
};

}  // namespace kestrand::mirrabel
