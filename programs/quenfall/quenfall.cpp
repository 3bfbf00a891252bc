// Quenfall's main procedure: banner, input file, keyword reading, the DEM's frame, the road table,
// one new field per grid filled from the grid read onto the DEM's frame (one grid in memory at a
// time, each segment's cell looked up directly by its Column and Row), then the CSV table and the
// shapefile. Peak memory: the road table, one grid on the DEM's frame and two columns of cell numbers.
#include "quenfall/quenfall.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "datatable/shapefile_reader.h"
#include "datatable/vector_tables.h"
#include "grid/grid_access.h"
#include "grid/map_units.h"
#include "grid/raster_header.h"
#include "grid/raster_resample.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "inputfile/utilities.h"
#include "platform/file_units.h"
#include "platform/output_file.h"
#include "platform/run_state.h"
#include "platform/run_stop.h"
#include "platform/text.h"
#include "quenfall/csv_writer.h"
#include "quenfall/keywords.h"
#include "quenfall/polyline_reader.h"
#include "variants/build2013/shapefile_writers.h"
#include "variants/oldclass/grid_header_reader.h"

namespace kestrand::quenfall {

namespace {

void printed(ErrorList& errors, const std::string& message) {
  ReportError(errors, 1000, {.message = message, .print = true});
}

// The first field whose name without trailing blanks is `name` (case matters); 0 when none.
std::int32_t field_named(const DATATABLETYPE& t, std::string_view name) {
  for (std::int32_t i = 1; i <= t.nfields; ++i)
    if (trim_right(t.field(i).name) == name) return i;
  return 0;
}

// The road table's cells: the Column and Row of every record.
struct SegmentCells {
  std::vector<std::int32_t> col;
  std::vector<std::int32_t> row;
};

// The grid's value at each segment's cell, `outside` where the cell lies off the grid. A grid that
// went to a scratch file for lack of memory is read by cells.
template <typename T>
std::vector<T> sample(GridT<T>& grid, const SegmentCells& cells, T outside) {
  if (grid.onDisk) grid.setCellAccess();
  std::vector<T> values(cells.col.size(), outside);
  for (size_t r = 0; r < values.size(); ++r) {
    const int c = cells.col[r];
    const int w = cells.row[r];
    if (!grid.inside(c, w)) continue;
    if (!grid.onDisk) {
      values[r] = grid.val(c, w);
    } else {
      T v{};
      if (grid.readCellRecord(c, w, v)) values[r] = v;
    }
  }
  return values;
}

// Steps of a run after the keyword input: frame, road table, fields, grids, outputs.
void sample_road_grids(const QuenfallSettings& s, ErrorList& errors, Console& console) {
  // The DEM's frame, from its elevation header.
  oldclass::GRID_HEADER frame;
  const std::string headerName =
      std::string(trim_right(s.dataPath)) + "elev_" + std::string(trim_right(s.demID));
  oldclass::GetGridHeader(frame, headerName);
  if (frame.status != 0) stop_run(errors, "GetDEMheader failed for " + headerName);
  // A header without a usable frame (a count or the cell size missing), or whose elevation file is
  // shorter than the frame, cannot frame the grids: its name and the reason are reported first.
  if (const std::string fault = raster_header_fault(frame, headerName, HeaderChecks::FrameAndData);
      !fault.empty()) {
    report_header_fault(nullptr, headerName, fault);
    stop_run(errors, "GetDEMheader failed for " + headerName);
  }
  check_dem_map_units(headerName, frame);

  const std::string roadName(trim_right(s.roadShapefile));
  console.free_line("Reading road shapefile " + roadName);
  LINEVECTORTYPE road;
  ReadPolylineShapefile(road, roadName, &frame, s.idField);
  if (road.status != 0) stop_run(errors, "readPolylineShapefile failed for " + roadName);

  // Only the ID field and the new fields reach the outputs.
  for (std::int32_t i = 1; i <= road.nfields; ++i) road.field(i).outFlag = false;
  road.field(road.IDfield).outFlag = true;
  const std::int32_t colField = field_named(road, "Column");
  if (colField == 0) stop_run(errors, "Cannot find Column field in road shapefile");
  const std::int32_t rowField = field_named(road, "Row");
  if (rowField == 0) stop_run(errors, "Cannot find Row field in road shapefile");

  // One new field per grid, in grid order; grid i fills the field appended for it. The fields
  // are added without their output flag, so that the duplicate-name check of AddField (which looks
  // at output fields only) keeps two grids' equal names as given; the flags are set right after.
  const std::int32_t firstNew = road.nfields + 1;
  if (!s.grids.empty()) {
    std::vector<ATTRIBUTETYPE> list;
    for (const GridEntry& g : s.grids) {
      ATTRIBUTETYPE a;
      a.name = g.field;
      a.type = g.type.substr(0, 2);
      a.length = g.length;
      // An integer grid's samples are written as integers: a field declaring decimals would make
      // them reals to every dBASE reader (1.000 for 1), so its decimal count is 0.
      a.decCnt = a.type.starts_with('I') ? 0 : g.decCnt;
      a.outFlag = false;
      list.push_back(a);
    }
    road.AddField(list);
    for (std::int32_t i = firstNew; i <= road.nfields; ++i) road.field(i).outFlag = true;
  }

  SegmentCells cells;
  const auto n = static_cast<size_t>(std::max<std::int64_t>(road.nrecords, 0));
  cells.col.resize(n);
  cells.row.resize(n);
  for (size_t r = 0; r < n; ++r) {
    road.ReadI4Value(colField, static_cast<std::int64_t>(r) + 1, cells.col[r]);
    road.ReadI4Value(rowField, static_cast<std::int64_t>(r) + 1, cells.row[r]);
  }

  for (size_t i = 0; i < s.grids.size(); ++i) {
    const GridEntry& g = s.grids[i];
    const std::int32_t target = firstNew + static_cast<std::int32_t>(i);
    const std::string file(trim_right(g.file));
    console.free_line("Grid " + file);
    const std::string_view type = trim_right(g.type);
    if (type == "I4") {
      I4GRID_TYPE grid;
      ReadI4GridFile(grid, file, &frame);
      if (grid.status != 0) stop_run(errors, "ReadGridFile failed for " + file);
      road.WriteI4Field(sample<std::int32_t>(grid, cells, -9999), target);
      DestroyGrid(grid);
    } else if (type == "R4") {
      R4GRID_TYPE grid;
      ReadR4GridFile(grid, file, &frame);
      if (grid.status != 0) stop_run(errors, "ReadGridFile failed for " + file);
      road.WriteR4Field(sample<float>(grid, cells, grid.nodata), target);
      DestroyGrid(grid);
    }
    // Any other type: the field keeps the values AddField gave it.
  }

  if (!is_blank(s.csvName)) {
    const std::string csv(trim_right(s.csvName));
    WriteCSVfile(road, csv);
    if (road.status != 0) {
      printed(errors, "writeCSV failed for " + csv);
    } else {
      console.free_line("Created csv file " + csv);
    }
  }
  if (!is_blank(s.shapefileName)) {
    const std::string shp(trim_right(s.shapefileName));
    build2013::WriteShapefile(road, shp, std::nullopt, build2013::IdRule::I4);
    if (road.status != 0) {
      printed(errors, "writeShapefile failed for " + shp);
    } else {
      console.free_line("Created shapefile " + shp);
    }
  }
}

}  // namespace

int run(const std::vector<std::string>& args, Console& console) {
  // Run-wide state starts afresh, so runs in one process do not see each other.
  reset_run_state();

  ErrorList errors;
  console.free_line(std::string(49, '='));
  console.free_line("               Program Quenfall");
  console.free_line(std::string("               ") + kReleaseDate);
  console.free_line(std::string(49, '-'));

  // The path as given, however long; without one, one line from the console.
  const std::string path = input_file_path(args, std::string::npos, "Input file: ");
  INPUTFILETYPE inputFile = NewInputFile(trim_right(path));
  if (inputFile.status != 0) stop_run(errors, "NewInputFile failed for " + path);

  QuenfallSettings settings;
  ReadQuenfallKeywords(inputFile, settings, errors);
  // The outputs' folders are locked before the grids are sampled.
  output_folder_locks().lock_folders_of({settings.csvName, settings.shapefileName});
  sample_road_grids(settings, errors, console);
  return 0;
}

}  // namespace kestrand::quenfall
