// A float raster (".flt" with ".hdr") written row by row while its rows are computed, so that a
// grid that no later step reads never has to be held whole. It writes the bytes the whole-grid
// writer `WritefltR4` writes, to one or more file names at once; each name is its own output
// (written whole under a temporary name and renamed when complete). Rows are 1-based from the north.
// Failures do not print when they happen: each output keeps its reports, which `report` writes at
// the moment the run reaches that output's request, so the console keeps its order.
// Peak memory: a block of about 1 MiB of rows per output, nothing per cell.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "platform/output_file.h"

namespace kestrand::dorvique {

class RowStreamR4 {
 public:
  // `frame` gives the header (frame, nodata and stamps, as a grid created on it would carry);
  // `fileNames` the base names without extension, one output each.
  RowStreamR4(const GRID_HEADER& frame, const std::vector<std::string>& fileNames);
  ~RowStreamR4();
  RowStreamR4(const RowStreamR4&) = delete;
  RowStreamR4& operator=(const RowStreamR4&) = delete;

  // Appends the next row (`ncols` cells) to every output still alive.
  void put_row(const float* cells);
  // Replaces the cell of flat index `index` (row-major from the northern row) of every output still
  // alive with `value`; the cell's row must have been put already.
  void patch(std::int64_t index, float value);
  // Closes the data files and writes the headers; to be called once all rows are in.
  void finish();
  // Writes the reports that output `i` (in the order of `fileNames`) kept, if any, and tells
  // whether it was written whole.
  bool report(size_t i);
  // The number of outputs.
  size_t size() const { return outputs_.size(); }

 private:
  struct Output {
    std::string dataName;
    std::string hdrName;
    std::unique_ptr<OutputSet> set;
    OutputFile* data = nullptr;
    std::vector<unsigned char> buffer;
    bool failed = false;
    std::vector<std::function<void()>> reports;
  };
  void fail(Output& o, std::function<void()> report);
  bool flush(Output& o);

  R4GRID_TYPE frame_;  // the header only: no cells
  int ncols_ = 0;
  std::vector<Output> outputs_;
  bool finished_ = false;
};

}  // namespace kestrand::dorvique
