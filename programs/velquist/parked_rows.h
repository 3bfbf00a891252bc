// The cells of an 8-byte grid parked in a temporary file of a run's own while a phase that reads
// them only a row at a time runs (`ParkedRows`): the grid keeps its header, its cells go to the
// file and come back unchanged (the same bytes). The file is hidden in the folder of the name it
// is made beside, locked while it is open, and removed when the cells come back, by `remove` and
// when the object goes, so a run that stops or fails leaves none; a killed run's file is removed
// by the next run that parks beside the same name. Beside it, a copy of a 4-byte grid kept the same
// way while the grid itself goes (`KeptRows`): the GEP a run's density was built of, kept for the
// delivered GEP.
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

// A copy of a 4-byte grid's header and cells, kept from the moment a phase has the grid to a later
// phase that reads it a row at a time, while the grid itself is released in between. The cells go
// into a hidden temporary file beside a given name (as `ParkedRows` does), or stay in memory when no
// such file can be written. The file goes by `remove` and when the object goes.
class KeptRows {
 public:
  KeptRows() = default;
  KeptRows(const KeptRows&) = delete;
  KeptRows& operator=(const KeptRows&) = delete;
  ~KeptRows() { remove(); }

  // Copies `grid` (in memory or on disk), from its file `source` (the user's name, for messages).
  // False, with nothing kept, when its rows cannot be read or neither a file nor memory can hold
  // them.
  bool keep(const R4GRID_TYPE& grid, const std::string& besideName, const std::string& source);
  bool kept() const { return kept_; }
  // A grid with the kept grid's header (frame, nodata, stamps) and no cells.
  R4GRID_TYPE& header() { return header_; }
  // The file the kept grid was read from or written to.
  const std::string& source() const { return source_; }
  // Row r (1-based) of the kept grid: its ncols cells into `out`. False when it could not be read.
  bool row(int r, std::vector<float>& out) const;
  // Lets the copy go (its file removed).
  void remove();

 private:
  OutputFile file_;
  R4GRID_TYPE header_;
  std::vector<float> cells_;  // when no file could hold them
  std::string source_;
  bool inFile_ = false;
  bool kept_ = false;
};

}  // namespace kestrand::velquist
