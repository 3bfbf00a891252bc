// The cells of an 8-byte grid parked in a temporary file of a run's own while a phase that reads
// them only a row at a time runs (`ParkedRows`): the grid keeps its header, its cells go to the
// file and come back unchanged (the same bytes). The file is hidden in the folder of the name it
// is made beside, locked while it is open, and removed when the cells come back, by `remove` and
// when the object goes, so a run that stops or fails leaves none; a killed run's file is removed
// by the next run that parks beside the same name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "platform/output_file.h"

namespace kestrand::velquist {

class ParkedRows {
 public:
  ParkedRows() = default;
  ParkedRows(const ParkedRows&) = delete;
  ParkedRows& operator=(const ParkedRows&) = delete;
  ~ParkedRows() { remove(); }

  // Writes the cells of `grid` (held in memory) into a new temporary file beside the user path
  // `besideName` and lets them go (`grid.cells` empty, the header kept). False, with the grid
  // and its cells as they were and no file left, when the grid has no cells in memory or the
  // file cannot be made or written whole.
  bool park(R8GRID_TYPE& grid, const std::string& besideName);
  bool parked() const { return parked_; }
  // Row r (1-based) of the parked grid: its ncols cells into `out`. False when the file could
  // not be read.
  bool row(int r, double* out) const;
  // Gives the grid its cells again from the file, then removes the file. False (the file removed,
  // the cells not all back) when the memory or a read failed.
  bool restore(R8GRID_TYPE& grid);
  // Removes the file (the parked cells are lost).
  void remove();
  // The Linux path of the file ("" when none).
  const std::string& file_path() const { return file_.temp_path(); }

 private:
  OutputFile file_;
  int ncols_ = 0;
  int nrows_ = 0;
  bool parked_ = false;
};

}  // namespace kestrand::velquist
