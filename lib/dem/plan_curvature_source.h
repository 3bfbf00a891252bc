// Where the contributing-area stage reads the plan curvature: the loaded layer, or that layer's
// raster file read a row at a time through a small cache when the file holds the layer's cells bit
// for bit. Columns and rows 1-based, row 1 northern; a row that cannot be read again is reported
// once (code 3, naming the file) and reads as 0.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "platform/file_units.h"

namespace kestrand::flow_accumulation {

// The plan curvature of the contributing-area stage, which reads it only where a channel cell's
// flow is split between two receivers (a few cells of each channel): the loaded layer, or, when
// the layer's raster file holds its cells bit for bit, that file read a row at a time through a
// small cache, so that the layer need not stay loaded beside the area grid.
class PlanSource {
 public:
  explicit PlanSource(const R4GRID_TYPE& grid) : grid_(&grid) {}

  // Switches to the data file of `storedName` when it holds exactly the cells of the in-memory
  // layer `grid` (compared bit for bit, row by row). True when switched; the caller may then
  // release the layer.
  bool use_file_if_equal(const std::string& storedName, const R4GRID_TYPE& grid);

  // The plan curvature of cell (c, r).
  float get(int c, int r);
  // True when a row of the file could not be read again (reported).
  bool failed() const { return failed_; }

 private:
  bool close() {
    file_.close();
    return false;
  }
  struct Cached {
    int row = 0;
    std::vector<float> values;
  };
  const R4GRID_TYPE* grid_;
  BinaryFile file_;
  std::string name_;
  int ncols_ = 0;
  int nrows_ = 0;
  std::array<Cached, 8> cache_;
  std::vector<unsigned char> bytes_;
  bool failed_ = false;
};

}  // namespace kestrand::flow_accumulation
