// Brisemont's per-basin stages, the collection of grid values and the CDF and mean tables.
#include "brisemont/basin_values.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>
#include <string_view>

#include "brisemont/interior_fill.h"
#include "grid/raster_header.h"
#include "platform/console_stop.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "variants/sediment/sorts.h"

namespace kestrand::brisemont {

namespace {

// One free-form table line: a blank, then the items with nothing between them, then LF.
void append_line(std::string& text, std::initializer_list<std::string_view> items) {
  text += ' ';
  for (std::string_view item : items) text += item;
  text += '\n';
}

}  // namespace

std::string cdf_table_text(std::vector<float>& values) {
  std::string text = " Value, Cumulative\n";
  const std::int64_t n = static_cast<std::int64_t>(values.size());
  if (n < 1) {
    append_line(text, {list_field_r4(0.0f), ",", list_field_r4(1.0f)});
    return text;
  }
  sediment::QuickSortR4(values);
  auto V = [&values](std::int64_t i) { return values[static_cast<std::size_t>(i - 1)]; };
  // Position of the percentile k n / 100: the product in 64 bits, the quotient in 4-byte reals.
  auto position = [n](std::int64_t k) {
    return static_cast<std::int64_t>(std::trunc(static_cast<float>(k * n) / 100.0f));
  };
  const float fn = static_cast<float>(n);
  for (std::int64_t k = 1; k <= 99; ++k) {
    // From 100 values on 1 <= i1 < i2 <= n; with fewer the lower position is held at 1 and a
    // bracket of one position gives the value there.
    const std::int64_t i1 = std::min(std::max<std::int64_t>(position(k), 1), n);
    const std::int64_t i2 = std::min(std::max(position(k + 1), i1), n);
    const float p = static_cast<float>(k) / 100.0f;
    double value = static_cast<double>(V(i1));
    if (i2 != i1) {
      const float q1 = static_cast<float>(i1) / fn;
      const float q2 = static_cast<float>(i2) / fn;
      const float d = V(i2) - V(i1);
      value = static_cast<double>(V(i1)) + (static_cast<double>(p) - static_cast<double>(q1)) *
                                               static_cast<double>(d) /
                                               (static_cast<double>(q2) - static_cast<double>(q1));
    }
    append_line(text, {list_field_r8(value), ",", list_field_r8(static_cast<double>(p))});
  }
  append_line(text, {list_field_r4(V(n)), ",", list_field_r4(1.0f)});
  return text;
}

std::string mean_table_text(const std::vector<float>& values) {
  double mean = 0.0;
  if (!values.empty()) {
    double sum = 0.0;
    for (float v : values) sum += static_cast<double>(v);
    mean = sum / static_cast<double>(values.size());
  }
  std::string text = " Value\n";
  append_line(text, {list_field_r8(mean)});
  return text;
}

void NonFiniteCells::mark(const GridGeometry& grid, std::int64_t col, std::int64_t row) {
  const auto cells = static_cast<std::size_t>(grid.ncols) * static_cast<std::size_t>(grid.nrows);
  if (seen_.size() != cells) seen_.assign(cells, false);
  const auto index = static_cast<std::size_t>((row - 1) * grid.ncols + (col - 1));
  if (seen_[index]) return;
  seen_[index] = true;
  ++count_;
}

bool CollectBasinValues(const BasinCells& cells, GridFile& gridFile, std::vector<float>& values,
                        std::vector<float>& row, NonFiniteCells& nonFinite) {
  const GridGeometry& g = cells.grid();
  const BasinWindow& w = cells.window();
  const std::int64_t r0 = std::max<std::int64_t>(w.MIN_ROW, 1);
  const std::int64_t r1 = std::min<std::int64_t>(w.MAX_ROW, g.nrows);
  const std::int64_t c0 = std::max<std::int64_t>(w.MIN_COL, 1);
  const std::int64_t c1 = std::min<std::int64_t>(w.MAX_COL, g.ncols);
  // A cell holding the grid's declared nodata value is missing whatever that value is (255, 32767,
  // 3.4028235e38 as well as -9999); so is one holding no finite number, which is counted.
  const bool declared = g.nodata.has_value();
  const float nodata = g.nodata.value_or(0.0f);
  row.resize(static_cast<std::size_t>(std::max(g.ncols, 0)));
  for (std::int64_t r = r0; r <= r1; ++r) {
    if (!gridFile.read_row(static_cast<std::int32_t>(r), row)) return false;
    for (std::int64_t c = c0; c <= c1; ++c) {
      const float v = row[static_cast<std::size_t>(c - 1)];
      if (!(cells.fraction_at(c, r) >= 0.5f) || (declared && v == nodata)) continue;
      if (!std::isfinite(v)) {
        nonFinite.mark(g, c, r);
      } else if (v >= 0.0f) {
        values.push_back(v);
      }
    }
  }
  return true;
}

std::string TableFileName(const ControlValues& control, const std::string& idText) {
  return control.CONTROL_PATH + idText + "_" + control.GRID_PREFIX + "_CDF.csv";
}

std::int64_t DistributionStages::process_basin(const BasinRecord& basin, ByteFile& shp) {
  PolygonPoints points;
  std::int64_t end = basin.SHP_POS;
  if (!read_polygon_points(basin, shp, points, end))
    stop_with_line(console_, " Unable to read " + shp.name());
  const std::string idText = std::to_string(control_.ID_LIST[static_cast<std::size_t>(basin.ID_INDEX - 1)]);
  // A polygon whose window takes far more cells than the whole grid holds does not lie on the grid's
  // ground (a grid whose header says a cell size of 0.9 for 90): the run stops, naming the grid file
  // and both cell counts, before the window's cells are allocated.
  const double windowCells = (static_cast<double>(basin.window.MAX_COL) - basin.window.MIN_COL + 1.0) *
                             (static_cast<double>(basin.window.MAX_ROW) - basin.window.MIN_ROW + 1.0);
  const double gridCells = static_cast<double>(grid_.ncols) * grid_.nrows;
  if (windowCells > kOtherFrameCellFactor * gridCells)
    stop_with_line(console_, " Basin " + idText + " spans " + free_real(windowCells) + " cells of " +
                                 gridFile_.name() + " (cell size " + free_real(grid_.cellsize) + "), over " +
                                 free_int(static_cast<std::int64_t>(kOtherFrameCellFactor)) + " times its " +
                                 free_int(static_cast<std::int64_t>(gridCells)) + "; not the grid's ground");
  try {
    BasinCells cells(grid_, basin.window);
    if (!trace_boundary(points, cells)) stop_with_line(console_, " Unable to read " + shp.name());
    close_boundary_cells(cells, console_);
    // "I" and "IMEAN" pool the records of one basin until its last one is done.
    const bool each = control_.CDF_MODE == kEachCdf || control_.CDF_MODE == kEachMean;
    std::vector<float>& values = each ? pending_[basin.ID_INDEX] : CELL_VALUES_;
    if (!CollectBasinValues(cells, gridFile_, values, GRID_ROW_, nonFinite_))
      stop_with_line(console_, " Unable to read " + gridFile_.name());
  } catch (const std::bad_alloc&) {
    stop_with_line(console_, " Not enough memory for basin " + idText);
  }
  return end;
}

void DistributionStages::basin_complete(std::int32_t ID_INDEX) {
  const auto basin = pending_.find(ID_INDEX);
  if (basin == pending_.end()) return;
  write_basin_table(ID_INDEX, basin->second);
  pending_.erase(basin);
}

void DistributionStages::write_basin_table(std::int32_t ID_INDEX, std::vector<float>& values) {
  const std::string idText = std::to_string(control_.ID_LIST[static_cast<std::size_t>(ID_INDEX - 1)]);
  if (control_.CDF_MODE == kEachCdf) {
    write_table(TableFileName(control_, idText), cdf_table_text(values));
  } else if (control_.CDF_MODE == kEachMean) {
    write_table(TableFileName(control_, idText), mean_table_text(values));
  }
}

void DistributionStages::write_table(const std::string& name, const std::string& text) {
  // A table that cannot be written ends the run after one console line and one console read.
  auto cannot = [&](const std::string& what) {
    console_.free_line(what + name);
    console_.write(" Return to end program ");
    console_.read_line();
    throw RunStopped(std::string(trim(what)) + " " + name);
  };
  // A new output file, renamed into place only when whole.
  OutputSet set;
  OutputFile& out = set.add(name);
  if (!out.is_open()) {
    set.abandon();
    cannot(" Cannot open ");
  }
  const bool written = out.write(text);
  if (!out.close() || !written || !set.commit()) {
    set.abandon();
    cannot(" Cannot write ");
  }
}

void DistributionStages::finish(const RecordLoopResult& loop) {
  gridFile_.close();
  if (nonFinite_.count() > 0)
    console_.free_line(" WARNING: " + non_finite_cells_text(nonFinite_.count(), gridFile_.name()));
  // Basins whose last record the loop did not reach (it ended by the main file's length).
  for (auto& [index, values] : pending_) write_basin_table(index, values);
  pending_.clear();
  if (control_.CDF_MODE == kAllCdf) {
    write_table(control_.CONTROL_PATH + "9999_" + control_.GRID_PREFIX + "_CDF.csv",
                cdf_table_text(CELL_VALUES_));
  } else if (control_.CDF_MODE == kAllMean) {
    // The table is named after the last basin processed: without one there is no name.
    if (loop.ID_INDEX < 1) {
      console_.free_line(" No basin processed: no mean table written");
    } else {
      const std::string idText =
          std::to_string(control_.ID_LIST[static_cast<std::size_t>(loop.ID_INDEX - 1)]);
      write_table(TableFileName(control_, idText), mean_table_text(CELL_VALUES_));
    }
  }
  std::vector<float>().swap(CELL_VALUES_);
}

}  // namespace kestrand::brisemont
