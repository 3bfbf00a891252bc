// Brisemont's record loop over the polygon shapefile and its attribute table.
#include "brisemont/record_loop.h"

#include <string_view>

#include "platform/console_stop.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand::brisemont {

namespace {

constexpr std::int64_t kMainHeaderBytes = 100;
constexpr std::int64_t kIndexEntryBytes = 8;
constexpr std::int64_t kRecordHeaderBytes = 8;
constexpr std::int64_t kPolygonHeaderBytes = 52;  // record header, shape type, box, part and point counts
constexpr std::int32_t kNullShape = 0;

// Polygon, PolygonZ and PolygonM share the leading layout the loop reads.
bool is_polygon_type(std::int32_t type) {
  return type == 5 || type == 15 || type == 25;
}

// INT of a cell quotient: truncation toward zero. Quotients beyond +-2^40 cells (and NaN, from a
// damaged box) are held at that bound, so window arithmetic never overflows; such a window lies
// off any grid.
std::int64_t cell_steps(double v) {
  constexpr double kLimit = 1099511627776.0;
  if (!(v > -kLimit)) return -static_cast<std::int64_t>(kLimit);
  if (v > kLimit) return static_cast<std::int64_t>(kLimit);
  return static_cast<std::int64_t>(v);
}

bool is_item_blank(char c) {
  return c == ' ' || c == '\t';
}

// The basin ID of an ID field's text: its first item in free format (leading blanks skipped, the
// number ending at a blank, a comma, a slash or the field's end), as a 32-bit integer.
bool parse_record_id(std::string_view text, std::int32_t& id) {
  size_t pos = 0;
  while (pos < text.size() && is_item_blank(text[pos])) ++pos;
  if (pos == text.size() || text[pos] == ',' || text[pos] == '/' || text[pos] == '\'' || text[pos] == '"')
    return false;
  size_t end = pos;
  while (end < text.size() && !is_item_blank(text[end]) && text[end] != ',' && text[end] != '/') ++end;
  return parse_list_int(text.substr(pos, end - pos), id);
}

void pass_over(Console& console, std::int64_t record, std::string_view why) {
  console.free_line(" Record" + format_i(record, 12) + " passed over: " + std::string(why));
}

}  // namespace

BasinWindow basin_window(const GridGeometry& grid, double xmin, double ymin, double xmax, double ymax) {
  BasinWindow w;
  w.MIN_COL = cell_steps((xmin - grid.xllcorner) / grid.cellsize) - 1;
  w.MAX_COL = cell_steps((xmax - grid.xllcorner) / grid.cellsize) + 3;
  w.MIN_ROW = grid.nrows - cell_steps((ymax - grid.yllcorner) / grid.cellsize) - 2;
  w.MAX_ROW = grid.nrows - cell_steps((ymin - grid.yllcorner) / grid.cellsize) + 2;
  return w;
}

bool window_meets_grid(const BasinWindow& w, const GridGeometry& grid) {
  return w.MAX_COL >= 1 && w.MIN_COL <= grid.ncols && w.MAX_ROW >= 1 && w.MIN_ROW <= grid.nrows;
}

void open_shape_files(const ControlValues& control, ByteFile& shx, ByteFile& shp, Console& console) {
  const std::string shx_name = control.SHAPE_BASE + ".shx";
  if (!shx.open(shx_name)) stop_with_line(console, " Unable to open file " + shx_name);
  const std::string shp_name = control.SHAPE_BASE + ".shp";
  if (!shp.open(shp_name)) stop_with_line(console, " Unable to open file " + shp_name);
}

RecordLoopResult run_record_loop(const ControlValues& control, const GridGeometry& grid, ByteFile& table,
                                 TableLayout& layout, ByteFile& shx, ByteFile& shp, BasinStages& stages,
                                 Console& console) {
  RecordLoopResult result;
  std::int32_t length_words = 0;
  std::int32_t file_shape_type = 0;
  if (!shp.be_i32(24, length_words) || !shp.le_i32(32, file_shape_type))
    stop_with_line(console, " Unable to read " + shp.name());
  if (file_shape_type != kNullShape && !is_polygon_type(file_shape_type))
    stop_with_line(console, " Not a polygon shapefile: " + shp.name() + " (shape type " +
                                std::to_string(file_shape_type) + ")");
  const std::int64_t SHP_BYTES = 2 * static_cast<std::int64_t>(length_words);

  // The first entry of ID_LIST for each requested ID: selection is one look-up per record.
  std::unordered_map<std::int32_t, std::int32_t> first_index;
  first_index.reserve(control.ID_LIST.size());
  for (size_t i = 0; i < control.ID_LIST.size(); ++i)
    first_index.emplace(control.ID_LIST[i], static_cast<std::int32_t>(i + 1));
  // Which requested IDs a record carried (by their first index), so the loop can name the others,
  // and how many of the distinct IDs that is.
  std::vector<bool> met(control.ID_LIST.size() + 1, false);
  size_t met_count = 0;
  auto ended = [&]() {
    for (size_t i = 0; i < control.ID_LIST.size(); ++i) {
      const std::int32_t first = first_index.at(control.ID_LIST[i]);
      if (first == static_cast<std::int32_t>(i + 1) && !met[static_cast<size_t>(first)])
        result.not_found.push_back(control.ID_LIST[i]);
    }
    return result;
  };

  // The index's own length ends its entries; an index shorter than that is damaged.
  std::int32_t index_words = 0;
  if (!shx.be_i32(24, index_words)) stop_with_line(console, " Unable to read " + shx.name());
  const std::int64_t index_end = 2 * static_cast<std::int64_t>(index_words);

  // A main file of no record has nothing to visit (the end test comes only after a record).
  if (SHP_BYTES <= kMainHeaderBytes) return ended();

  // How many records of the table (one per index entry) carry each requested ID, by its first
  // index: a basin is done when the last of them has been visited. The count stops quietly at a
  // record the table lacks; the loop stops there itself.
  std::vector<std::int64_t> remaining(control.ID_LIST.size() + 1, 0);
  std::int64_t records_remaining = 0;
  {
    TableLayout scan = layout;
    const std::int64_t entries = (index_end - kMainHeaderBytes) / kIndexEntryBytes;
    for (std::int64_t k = 1; k <= entries && read_record_id_field(table, scan); ++k) {
      std::int32_t id = 0;
      if (!parse_record_id(std::string(scan.ID_BYTES.begin(), scan.ID_BYTES.end()), id)) continue;
      if (const auto match = first_index.find(id); match != first_index.end()) {
        ++remaining[static_cast<size_t>(match->second)];
        ++records_remaining;
      }
    }
  }
  // The record of a requested ID has been visited, whatever became of it.
  auto visited = [&](std::int32_t index) {
    if (index < 1 || remaining[static_cast<size_t>(index)] < 1) return;
    --records_remaining;
    if (--remaining[static_cast<size_t>(index)] == 0) stages.basin_complete(index);
  };

  std::int64_t SHX_POS = kMainHeaderBytes;
  for (std::int64_t k = 1;; ++k) {
    // Every record has its index entry: past the last one no record is left to visit.
    if (SHX_POS + kIndexEntryBytes > index_end) break;
    std::int32_t offset_words = 0;
    if (!shx.be_i32(SHX_POS, offset_words)) stop_with_line(console, " Unable to read " + shx.name());

    // The table record's basin ID field.
    if (!read_record_id_field(table, layout)) stop_with_line(console, " Unable to read " + table.name());
    const std::string REC_ID_TEXT(layout.ID_BYTES.begin(), layout.ID_BYTES.end());
    std::int32_t REC_ID = 0;
    const bool id_read = parse_record_id(REC_ID_TEXT, REC_ID);
    const auto requested = id_read ? first_index.find(REC_ID) : first_index.end();
    const std::int32_t match_index = requested != first_index.end() ? requested->second : 0;

    SHX_POS += kIndexEntryBytes;
    ++result.records_read;
    const std::int64_t REC_OFFSET = 2 * static_cast<std::int64_t>(offset_words);

    bool processed = false;
    std::int32_t content_words = 0;
    std::int32_t shape_type = 0;
    if (!shp.be_i32(REC_OFFSET + 4, content_words) || !shp.le_i32(REC_OFFSET + 8, shape_type)) {
      // The record's end is unknown: the next index entry decides.
      pass_over(console, k, "its index entry points outside " + shp.name());
      visited(match_index);
      continue;
    }
    std::int64_t record_end = REC_OFFSET + kRecordHeaderBytes + 2 * static_cast<std::int64_t>(content_words);
    if (shape_type == kNullShape) {
      pass_over(console, k, "null shape");
    } else if (!is_polygon_type(shape_type)) {
      pass_over(console, k, "shape type " + std::to_string(shape_type) + " is no polygon");
    } else if (!id_read) {
      pass_over(console, k,
                "basin ID \"" + std::string(trim_right_btn(trim_left(REC_ID_TEXT))) + "\" is not an integer");
    } else if (match_index > 0) {
      if (!met[static_cast<size_t>(match_index)]) {
        met[static_cast<size_t>(match_index)] = true;
        ++met_count;
      }
      BasinRecord b;
      b.record = k;
      b.REC_ID_TEXT = REC_ID_TEXT;
      b.REC_ID = REC_ID;
      b.ID_INDEX = match_index;
      b.REC_OFFSET = REC_OFFSET;
      b.record_end = record_end;
      b.SHP_POS = REC_OFFSET + kPolygonHeaderBytes;
      if (!shp.le_f64(REC_OFFSET + 12, b.XMIN) || !shp.le_f64(REC_OFFSET + 20, b.YMIN) ||
          !shp.le_f64(REC_OFFSET + 28, b.XMAX) || !shp.le_f64(REC_OFFSET + 36, b.YMAX) ||
          !shp.le_i32(REC_OFFSET + 44, b.N_PARTS) || !shp.le_i32(REC_OFFSET + 48, b.N_POINTS))
        stop_with_line(console, " Unable to read " + shp.name());
      b.window = basin_window(grid, b.XMIN, b.YMIN, b.XMAX, b.YMAX);
      if (!window_meets_grid(b.window, grid)) {
        console.free_line(" Polygon " + format_i(REC_ID, 12) + " outside of raster file boundary");
      } else {
        result.ID_INDEX = b.ID_INDEX;
        record_end = stages.process_basin(b, shp);
        processed = true;
      }
    }

    visited(match_index);

    // End test: the record's end reaches the main file's length, or as many basins are done as
    // were asked for. Two records of one basin count twice, so the count alone does not end the
    // loop while a requested ID has not been met (that basin is made too, not named as missing)
    // or while a met basin has a record still to come (it is made whole).
    if (record_end >= SHP_BYTES) break;
    if (processed && ++result.N_DONE >= control.N_IDS() && met_count == first_index.size() &&
        records_remaining == 0)
      break;
  }
  return ended();
}

}  // namespace kestrand::brisemont
