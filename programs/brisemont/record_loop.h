// Brisemont's record loop: the polygon shapefile's records in index order, in step with the
// attribute table's records; each record's basin ID, polygon header and window of grid cells; the
// selection of the requested basins and their hand-over to the per-basin stages. Byte positions
// count from 0; columns and rows from 1 (row 1 in the north). Failures of the input files write
// one console line and throw RunStopped; damaged single records are passed over with one line.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "brisemont/basin_table.h"
#include "brisemont/byte_file.h"
#include "brisemont/control_file.h"
#include "brisemont/grid_input.h"
#include "platform/console.h"

namespace kestrand::brisemont {

// The block of grid cells a polygon's bounding box touches, widened by two cells on every side;
// not clipped to the grid.
struct BasinWindow {
  std::int64_t MIN_COL = 0;
  std::int64_t MAX_COL = 0;
  std::int64_t MIN_ROW = 0;
  std::int64_t MAX_ROW = 0;
};

// The window of a bounding box: INT((XMIN - xllcorner) / cellsize) - 1 ... + 3 in columns and
// nrows - INT((YMAX - yllcorner) / cellsize) - 2 ... + 2 in rows, INT truncating toward zero.
BasinWindow basin_window(const GridGeometry& grid, double xmin, double ymin, double xmax, double ymax);

// True when the window shares at least one cell with the grid.
bool window_meets_grid(const BasinWindow& window, const GridGeometry& grid);

// What the loop hands to the per-basin stages for one selected polygon whose window meets the grid.
struct BasinRecord {
  std::int64_t record = 0;    // the record's number in index order, from 1
  std::string REC_ID_TEXT;    // the ID field's text as stored
  std::int32_t REC_ID = 0;    // the basin ID
  std::int32_t ID_INDEX = 0;  // index (from 1) of the first equal entry of ID_LIST
  BasinWindow window;
  double XMIN = 0.0;
  double YMIN = 0.0;
  double XMAX = 0.0;
  double YMAX = 0.0;
  std::int32_t N_PARTS = 0;
  std::int32_t N_POINTS = 0;
  std::int64_t REC_OFFSET = 0;  // the record's offset in the main file
  std::int64_t record_end = 0;  // REC_OFFSET + 8 + 2 x the record's content length in words
  std::int64_t SHP_POS = 0;     // REC_OFFSET + 52: the first part start
};

// The per-basin stages. `process_basin` runs them for one polygon (reading its part starts and
// points from the main file at SHP_POS on) and returns the main-file position after its last
// point; the loop's end test uses it. A basin may be stored as several records (map-sheet pieces,
// a multipart polygon split into single parts, an island in a hole): `basin_complete` tells that
// the last record carrying the basin's ID (ID_INDEX) has been visited.
class BasinStages {
 public:
  virtual ~BasinStages() = default;
  virtual std::int64_t process_basin(const BasinRecord& basin, ByteFile& shp) = 0;
  virtual void basin_complete(std::int32_t /*ID_INDEX*/) {}
};

// How the loop ended.
struct RecordLoopResult {
  std::int32_t N_DONE = 0;        // basins processed
  std::int32_t ID_INDEX = 0;      // that of the last basin processed; 0 when none was
  std::int64_t records_read = 0;  // index entries consumed
  // The requested IDs that no record read carried, in the order of ID_LIST, each once.
  std::vector<std::int32_t> not_found;
};

// Opens the index (SHAPE_BASE + ".shx") and then the main file (+ ".shp"); stops with
// " Unable to open file <name>" at the first that fails.
void open_shape_files(const ControlValues& control, ByteFile& shx, ByteFile& shp, Console& console);

// The record loop. It ends when N_DONE reaches N_IDS, every requested ID has been met and no
// further record of a met ID is left in the table (a basin of two records counts twice, and does
// not end the loop before a later requested basin nor before its own last record), when a
// record's end reaches the main file's length from its header, or after the index's last entry (by
// the index's own length); a main file of no record ends it before the first. A record whose ID
// field holds no integer, whose index entry points outside the main file or whose shape is null is
// passed over with one console line (the first kind leaves the end test to the next entry), and so
// is a record of a shape type other than polygon in a polygon file; a main file whose header gives
// no polygon type stops with " Not a polygon shapefile: <name> (shape type <n>)"; a
// selected polygon off the grid gets the line " Polygon ", its ID in 12 columns and " outside of
// raster file boundary". Stops with " Unable to read <name>" when the table, the index or the main
// file ends before a value the loop needs. The requested IDs that no record read carried are handed
// back in `not_found`.
RecordLoopResult run_record_loop(const ControlValues& control, const GridGeometry& grid, ByteFile& table,
                                 TableLayout& layout, ByteFile& shx, ByteFile& shp, BasinStages& stages,
                                 Console& console);

}  // namespace kestrand::brisemont
