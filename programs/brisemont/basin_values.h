// Brisemont's per-basin stages and output tables: each selected polygon is rasterised onto its
// window (boundary cells, interior fill), the grid values of the cells at least half inside it are
// collected, and the CDF or mean tables are written into the control folder ("I", "IMEAN" per
// basin; "A", "AMEAN" once after the record loop). Table lines are free-form lines ending in LF.
// A damaged polygon or grid stops the run with " Unable to read <file>"; a table that cannot be
// written writes " Cannot open <file>" (or " Cannot write"), waits for one console line and stops.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "brisemont/boundary_cells.h"
#include "brisemont/control_file.h"
#include "brisemont/grid_input.h"
#include "brisemont/record_loop.h"
#include "platform/console.h"

namespace kestrand::brisemont {

// The text of a CDF table of `values` (sorted ascending in place): the header, 99 lines for the
// cumulative fractions 0.01 .. 0.99 (4-byte k / 100 widened) and the largest value with 1.0; with
// no value the header and the line 0.0, 1.0. Positions are k n / 100 in 4-byte reals from 64-bit
// products; with fewer than 100 values the lower one is at least 1 and equal positions give the
// value there.
std::string cdf_table_text(std::vector<float>& values);

// The text of a mean table: "Value" and the mean (0.0 without values), in 8-byte reals.
std::string mean_table_text(const std::vector<float>& values);

// The grid cells met inside basins that held no finite number, each counted once however many
// basins hold it. The marks take one bit per grid cell, allocated at the first such cell.
class NonFiniteCells {
 public:
  // Counts cell (col, row) of `grid` unless it was counted before.
  void mark(const GridGeometry& grid, std::int64_t col, std::int64_t row);
  std::int64_t count() const { return count_; }

 private:
  std::vector<bool> seen_;
  std::int64_t count_ = 0;
};

// `CollectBasinValues`: appends to `values` the grid values of the window's cells (clipped to the
// grid) whose share is at least 0.5 and whose value is not below 0.0 (-0.0 is kept), is not the
// grid's declared nodata value and is a finite number, row by row north to south; `row` is the
// one-row buffer. Cells at least half inside that hold no finite number (NaN, an infinity) are
// marked in `nonFinite`. False when a grid row cannot be read.
bool CollectBasinValues(const BasinCells& cells, GridFile& gridFile, std::vector<float>& values,
                        std::vector<float>& row, NonFiniteCells& nonFinite);

// The per-basin table name: the control folder, the ID text, "_", the grid prefix and "_CDF.csv".
std::string TableFileName(const ControlValues& control, const std::string& idText);

// The stages the record loop runs for each selected basin whose window meets the grid, and the
// closing work after the loop. Collected values live in a growable vector, so basins of "A" and
// "AMEAN" that overlap pool beyond the grid's cell count. For "I" and "IMEAN" the values of every
// record of one basin are pooled, and its table is written once, when its last record is done (or
// after the loop, for a basin whose last record the loop did not reach).
class DistributionStages : public BasinStages {
 public:
  DistributionStages(const ControlValues& control, const GridGeometry& grid, GridFile& gridFile,
                     Console& console)
      : control_(control), grid_(grid), gridFile_(gridFile), console_(console) {}

  std::int64_t process_basin(const BasinRecord& basin, ByteFile& shp) override;
  void basin_complete(std::int32_t ID_INDEX) override;

  // The closing work: the grid file closed, the table of all basins for "A" and "AMEAN".
  void finish(const RecordLoopResult& loop);

  const std::vector<float>& values() const { return CELL_VALUES_; }

 private:
  void write_table(const std::string& name, const std::string& text);
  // Writes the table of one basin of "I" or "IMEAN" from its pooled values.
  void write_basin_table(std::int32_t ID_INDEX, std::vector<float>& values);

  const ControlValues& control_;
  const GridGeometry& grid_;
  GridFile& gridFile_;
  Console& console_;
  std::vector<float> CELL_VALUES_;
  std::vector<float> GRID_ROW_;
  // "I" and "IMEAN": the pooled values of each basin with a record processed and its table not yet
  // written, by ID_INDEX.
  std::map<std::int32_t, std::vector<float>> pending_;
  // Cells inside the basins that held no finite number.
  NonFiniteCells nonFinite_;
};

}  // namespace kestrand::brisemont
