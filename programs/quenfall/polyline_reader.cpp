// Quenfall's ReadPolylineShapefile over the shared record walk (shapefile_records.h): the .shp is
// read whole after its size is known, records are stepped by their content lengths and every count
// and offset is checked against the file. Peak memory: the .shp image and one record's vertices.
#include "quenfall/polyline_reader.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "datatable/shapefile_records.h"
#include "datatable/table_open.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/file_units.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrand::quenfall {

namespace {

// Opens the error reports that ReadPolylineShapefile prints; the tests compare its text literally.
constexpr const char* kRoutine = "ReadPolylineShapefile in DataTableModule";
// Tolerance in map units, added before truncation so that rounding just west or south of a cell
// edge does not move a vertex out of its cell: x = -0.5e-5 on a frame starting at 0 still gives
// column 1.
constexpr double kEdge = 1e-5;
constexpr double kFeetToMetres = 0.3048;

void report(const std::string& message) {
  report_message(kRoutine, message);
}

// The cell of a vertex on the frame; false when it lies off the frame.
bool frame_cell(const GRID_HEADER& f, double x, double y, std::int32_t& col, std::int32_t& row) {
  // xmax and ymax are the lower-left corner of the last cell, hence the added cell size. This is a
  // coarse test: with xmax 20 and cells of 10, x = 30 passes here and is refused below as column 4
  // of 3.
  if (f.xmin > x + kEdge || x > f.xmax + f.cellsize || f.ymin > y + kEdge || y > f.ymax + f.cellsize)
    return false;
  const double c = std::trunc((x + kEdge - f.xmin) / f.cellsize) + 1.0;
  // Rows count down from the north while y grows upward: with 2 rows of 10 from y = 0, y = 5 gives
  // row 2 and y = 15 gives row 1.
  const double r = f.nrows - std::trunc((y + kEdge - f.ymin) / f.cellsize);
  // Written as a negated range so that a NaN, which passes the comparisons above, is refused here
  // before the casts to integer.
  if (!(c >= 1.0 && c <= f.ncols && r >= 1.0 && r <= f.nrows)) return false;
  col = static_cast<std::int32_t>(c);
  row = static_cast<std::int32_t>(r);
  return true;
}

}  // namespace

std::int64_t fsize(std::string_view fileName) {
  constexpr const char* routine = "fsize in Utilities";
  const std::string name(trim_right(fileName));
  UnitHold unit(name);
  BinaryFile file;
  if (!file_exists(name) || !file.open_existing(name)) {
    report_now(1, {.routine = routine, .fileName = name});
    return -1;
  }
  const std::int64_t size = file.size();
  unsigned char first = 0;
  // One byte is read as proof that the content can be reached; an empty file and an unreadable one
  // both end in code 3.
  if (size < 1 || !file.read_at(0, &first, 1)) {
    file.close();
    report_now(3, {.routine = routine, .fileName = name});
    return -1;
  }
  return size;
}

void ReadPolylineShapefile(LINEVECTORTYPE& t, std::string_view name, const GRID_HEADER* frame,
                           std::optional<std::string> idFieldName) {
  // Failure is the starting state, so an early return needs no status of its own.
  t.status = -1;
  const std::string base(trim_right(name));
  bool feet = false;
  if (frame != nullptr) {
    t.units = frame->units;
    if (frame->units == 'f') {
      console().free_line("  Shapefile is converted to meters internally");
      t.convertedToMeters = true;
      feet = true;
    }
    // The frame's extent and cell size are copied unscaled even for feet; the factor below applies
    // to the vertices alone.
    t.ncols = frame->ncols;
    t.nrows = frame->nrows;
    t.xmin = frame->xmin;
    t.xmax = frame->xmax;
    t.ymin = frame->ymin;
    t.ymax = frame->ymax;
    t.cellsize = frame->cellsize;
  }
  const double factor = feet ? kFeetToMetres : 1.0;

  NewDataTable(t, base + ".dbf");
  if (t.status != 0) {
    t.status = -1;
    return report("NewDataTable failed for " + base);
  }
  // NewDataTable has just set 0, so the failure state must be restored until the shapes are read.
  t.status = -1;
  if (idFieldName) {
    const std::int32_t id = t.fieldNumber(*idFieldName);
    if (id == 0) return report("IDfieldName not found: " + *idFieldName);
    t.IDfield = id;
  }
  try {
    // The table's record count sizes the segments, and a negative count becomes 0 instead of a
    // huge size_t. Elements start empty, which is how null and off-frame records remain.
    t.segment.assign(static_cast<size_t>(std::max<std::int64_t>(t.nrecords, 0)), SEGMENTTYPE{});
    t.segment_allocated = true;
  } catch (const std::exception&) {
    return report_allocation(kRoutine, "segment");
  }

  // The whole .shp, its size known first.
  const std::string shpName = base + ".shp";
  const std::int64_t size = fsize(shpName);
  if (size < 0) {
    // fsize has already printed its own report, so a file that cannot be sized gives two.
    report_now(1, {.routine = kRoutine, .fileName = shpName});
    return;
  }
  ShpImage shp;
  try {
    shp.bytes = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(size));
    shp.size = size;
  } catch (const std::exception&) {
    return report_allocation(kRoutine, "shapefile component files");
  }
  {
    UnitHold unit(shpName);
    BinaryFile file;
    if (!file.open_existing(shpName)) {
      report_now(1, {.routine = kRoutine, .fileName = shpName});
      return;
    }
    if (!file.read_at(0, shp.bytes.get(), static_cast<size_t>(size))) {
      report_now(3, {.routine = kRoutine, .fileName = shpName});
      return;
    }
  }
  // Must come before the shape type is fetched, which lies inside the header.
  if (size < kShpHeaderBytes) {
    report_now(3, {.routine = kRoutine, .fileName = shpName});
    return;
  }
  const auto type = get_le<std::int32_t>(shp.data() + kShpOffShapeType);
  if (type != kShapePolyLine && type != kShapePolyLineZ && type != kShapePolyLineM)
    return report("unknown shapefile type " + std::to_string(type));
  if (!table_matches_shapes(t.nrecords, base, shp, kRoutine)) return;

  RecordWalker walker(shp, base, kRoutine, true);
  PolyShape shape;
  std::vector<double> xs, ys;
  std::vector<std::int32_t> cols, rows, parts;
  for (std::int64_t k = 1; k <= t.nrecords; ++k) {
    ShpRecord r;
    if (!walker.next(k, r)) return;
    if (r.shapeType == kShapeNull) continue;
    if (r.shapeType != kShapePolyLine && r.shapeType != kShapePolyLineZ && r.shapeType != kShapePolyLineM) {
      walker.damaged(k, "Record " + std::to_string(k) + " has shape type " + std::to_string(r.shapeType));
      return;
    }
    if (!decode_poly(r, k, walker, shape)) return;
    xs.clear();
    ys.clear();
    cols.clear();
    rows.clear();
    parts.clear();
    // Vertices off the frame are dropped from their parts too and a part left empty is removed, so
    // that the clipped shape stays valid.
    for (size_t p = 0; p < shape.starts.size(); ++p) {
      // Starts are 0-based and a part ends where the next begins: starts 0 and 2 with 4 points
      // give 0-1 and 2-3.
      const std::int32_t first = shape.starts[p];
      const std::int32_t last = p + 1 < shape.starts.size() ? shape.starts[p + 1] : shape.numPoints;
      const size_t keptBefore = xs.size();
      for (std::int32_t j = first; j < last; ++j) {
        const unsigned char* pt = shape.points + 16 * static_cast<std::int64_t>(j);
        const double x = get_le<double>(pt) * factor;
        const double y = get_le<double>(pt + 8) * factor;
        if (frame != nullptr) {
          std::int32_t c = 0, w = 0;
          // Skipping before any push keeps x, y, column and row parallel. Without a frame the two
          // cell lists stay empty.
          if (!frame_cell(*frame, x, y, c, w)) continue;
          cols.push_back(c);
          rows.push_back(w);
        }
        xs.push_back(x);
        ys.push_back(y);
      }
      // Part starts are stored 1-based and count kept vertices: if the first of two parts is
      // dropped whole, the second starts at 1.
      if (xs.size() > keptBefore) parts.push_back(static_cast<std::int32_t>(keptBefore) + 1);
    }
    if (xs.empty()) continue;
    SEGMENTTYPE& s = t.segment[static_cast<size_t>(k - 1)];
    try {
      // Copied, not moved, so the working vectors keep their capacity for the next record.
      s.x = xs;
      s.y = ys;
      s.col = cols;
      s.row = rows;
    } catch (const std::exception&) {
      return report_allocation(kRoutine, "Segment%x,y");
    }
    try {
      s.parts = parts;
    } catch (const std::exception&) {
      return report_allocation(kRoutine, "Segment%parts");
    }
  }
  // Reached after the last record; a failure midway leaves the earlier segments filled but the
  // status at -1.
  t.status = 0;
}

}  // namespace kestrand::quenfall
