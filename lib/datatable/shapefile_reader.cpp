/*
 * Loads a shapefile into a table object: the .dbf supplies the attributes and the record count,
 * then the whole .shp is read into memory and decoded record by record into one element per table
 * row. The polyline, point and polygon readers share this path: open_dbf, open_shp,
 * table_matches_shapes, then a RecordWalker that steps through the image, with decode_poly
 * unpacking parts and points for lines and polygons. The table's status is held at -1 throughout
 * and becomes 0 at the end of a full read, so an early return leaves a failing status beside
 * whatever was already filled in. Feet flags and offsets live in a shared state that outlasts a
 * call until the run state is reset.
 */
#include "datatable/shapefile_reader.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "datatable/shapefile_format.h"
#include "datatable/shapefile_records.h"
#include "datatable/table_open.h"
#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/memory_hint.h"
#include "platform/run_state.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kPolylineRoutine = "ReadPolylineShapefile in DataTableModule";
constexpr const char* kPointRoutine = "ReadPointShapefile in DataTableModule";
constexpr const char* kPolygonRoutine = "ReadPolygonShapefile in DataTableModule";
constexpr const char* kRecordsError = "Error reading shapefile records";

// The Z and M variants are accepted beside the plain types because X and Y lie at the same offsets
// in them; the extra values that follow are ignored.
constexpr std::int32_t kPolylineTypes[] = {kShapePolyLine, kShapePolyLineZ, kShapePolyLineM};
constexpr std::int32_t kPointTypes[] = {kShapePoint, kShapeMultiPoint, kShapePointZ, kShapePointM};
constexpr std::int32_t kPolygonTypes[] = {kShapePolygon, kShapePolygonZ, kShapePolygonM};

bool accepted(std::int32_t type, std::span<const std::int32_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// A record number as the readers' messages write it: in eight characters, then stripped of blanks,
// or left-adjusted in the eight characters.
std::string record_number_text(std::int64_t v, bool padded) {
  // Text longer than eight characters keeps its full length, since the padded width is the larger
  // of the text's size and 8.
  const std::string s(trim(format_i(v, 8)));
  return padded ? fixed_width(s, std::max<size_t>(s.size(), 8)) : s;
}

// The first part of opening a shapefile: its .dbf read through NewDataTable.
bool open_dbf(DATATABLETYPE& t, const std::string& base, const char* routine) {
  // A failing status is set first, so that a 0 afterwards can only come from NewDataTable itself.
  t.status = -1;
  NewDataTable(t, base + ".dbf");
  if (t.status != 0) {
    report_message(routine, "NewDataTable failed for " + base);
    t.status = -1;
    return false;
  }
  // The table alone is not a finished read, so the status goes back to -1 until the geometry is in
  // as well; later error returns rely on this and do not set it.
  t.status = -1;
  return true;
}

// The common opening of the three readers, after the table: the geometry array of `nrecords`
// default elements, then the whole .shp into `shp` (an empty file counts as one that cannot be
// opened, a file shorter than its header as unreadable), whose shape type must be one the reader
// accepts (`lead` opens the message otherwise). False after a report.
template <typename Element>
bool open_shp(std::vector<Element>& elements, bool& allocated, std::int64_t nrecords, const char* object,
              const std::string& base, const char* routine, std::span<const std::int32_t> types,
              const char* lead, ShpImage& shp) {
  // An array that is already allocated is refused instead of replaced, so a table object takes one
  // read. The flag is set below before the .shp is opened, which means a read that fails later
  // also blocks a second try on the same object.
  if (allocated) {
    report_allocation(routine, object);
    return false;
  }
  try {
    // A negative record count is taken as 0, since the cast to size_t would otherwise ask for an
    // enormous array.
    elements.assign(static_cast<size_t>(std::max<std::int64_t>(nrecords, 0)), Element{});
  } catch (const std::exception&) {
    elements.clear();
    report_allocation(routine, object);
    return false;
  }
  allocated = true;

  const std::string name = base + ".shp";
  (void)fsize(name);  // reports a missing or empty file first
  UnitHold hold(name);
  BinaryFile file;
  if (!file.open_existing(name)) {
    report_now(1, {.routine = routine, .fileName = name});
    return false;
  }
  const std::int64_t size = file.size();
  if (size <= 0) {  // an empty file cannot be opened as a main file of its size
    file.close();
    report_now(1, {.routine = routine, .fileName = name});
    return false;
  }
  // A file of 1 to 99 bytes skips the allocation and ends in the unreadable report below, so the
  // header fields can later be fetched without further bounds checks.
  bool ok = size >= kShpHeaderBytes;
  if (ok) {
    try {
      // The buffer is left uninitialised because the read fills all of it; a failed read discards
      // it below before anything looks at its bytes.
      shp.bytes = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(size));
    } catch (const std::exception&) {
      report_allocation(routine, "shapefile component files");
      return false;
    }
    shp.size = size;
    // The hint is given before the read, which is the first thing to touch the buffer's pages.
    advise_huge_pages(shp.bytes.get(), static_cast<size_t>(size));
    ok = file.read_at(0, shp.bytes.get(), static_cast<size_t>(size));
  }
  file.close();
  if (!ok) {
    shp = ShpImage();
    report_now(3, {.routine = routine, .fileName = name});
    return false;
  }
  const auto type = get_le<std::int32_t>(shp.data() + kShpOffShapeType);
  if (accepted(type, types)) return true;
  report_message(routine, std::string(lead) + std::string(trim_left(format_i(type, 2))));
  return false;
}

// Written as positive tests, so a cell size that is NaN is rejected too.
bool usable_frame(const GRID_HEADER& g) {
  return g.ncols >= 1 && g.nrows >= 1 && g.cellsize > 0.0;
}

}  // namespace

// ---- The record walk ----------------------------------------------------------------------------

namespace {

// The records of a main file walked by their content lengths from byte 100, up to the last whole
// record header; `damaged` is the number of the first record that runs past the end (0: none).
struct ShapeCount {
  // Counts whole records ahead of any damaged one; when damaged is not 0 it equals records + 1.
  std::int64_t records = 0;
  std::int64_t damaged = 0;
};

// Relies on the actual size of the image, not on the length stored in the file header. Fewer than
// 8 bytes left after the last record are ignored.
ShapeCount count_shapes(const ShpImage& shp) {
  ShapeCount c;
  std::int64_t pos = kShpHeaderBytes;
  while (pos + kShpRecordHeaderBytes <= shp.size) {
    const std::int64_t words = get_be<std::int32_t>(shp.data() + pos + 4);
    const std::int64_t content = 2 * words;
    // Two words are the 4 bytes of the shape type, the least a record can hold. The test also
    // stops negative lengths: -4 words would give -8 bytes of content, cancel the 8-byte header
    // and leave the walk on the same record for good.
    if (words < 2 || pos + kShpRecordHeaderBytes + content > shp.size) {
      c.damaged = c.records + 1;
      return c;
    }
    pos += kShpRecordHeaderBytes + content;
    ++c.records;
  }
  return c;
}

// The record count a dBASE file's header gives (bytes 4 to 7), or -1 when it cannot be read.
std::int64_t dbf_header_records(const std::string& name) {
  UnitHold hold(name);
  BinaryFile file;
  unsigned char head[8] = {};
  // Eight bytes are enough, as the count ends at byte 7. It is read as unsigned and returned in 64
  // bits, so -1 cannot be mistaken for a count.
  if (!file.open_existing(name) || file.size() < 8 || !file.read_at(0, head, sizeof head)) return -1;
  return get_le<std::uint32_t>(head + 4);
}

}  // namespace

// Compares three counts: the rows the table holds, the rows the .dbf header promises and the
// shapes found by walking the .shp. It runs before any geometry is stored, so rows and shapes that
// do not pair up by number are refused as a whole.
bool table_matches_shapes(std::int64_t tableRecords, const std::string& base, const ShpImage& shp,
                          const char* routine) {
  const std::string dbfName = base + ".dbf";
  const ShapeCount shapes = count_shapes(shp);
  const std::int64_t promised = dbf_header_records(dbfName);
  const std::string held = std::to_string(tableRecords);
  std::string counts;
  // A table shorter than its own header says is reported first, whatever the shapes hold. An
  // unreadable header gives -1, which is never above the held count, and so skips this case.
  if (promised > tableRecords) {
    counts = "The table holds " + held + " of the " + std::to_string(promised) + " records its header gives";
  } else if (shapes.damaged == 0 && shapes.records != tableRecords) {
    // With no damage the shape count is exact, and a difference either way is an error.
    counts = "The table holds " + held + " records, its shapes " + std::to_string(shapes.records);
  } else if (shapes.damaged > tableRecords + 1) {
    // Damage beyond row count + 1 means there are more whole shapes than rows: with 5 rows and
    // damage at record 8, seven shapes are whole.
    counts = "The table holds " + held + " records, its shapes more; record " +
             std::to_string(shapes.damaged) + " runs past the end";
  } else if (shapes.damaged == tableRecords + 1) {
    counts = "The table holds " + held + " records; shape record " + std::to_string(shapes.damaged) +
             " runs past the end";
  }
  // Damage at or before the last row also arrives here without a message. With 5 rows and damage
  // at record 3 the check passes, and RecordWalker::next then reports record 3 when the reader
  // reaches it.
  if (counts.empty()) return true;
  report_now(
      1000,
      {.routine = routine, .fileName = dbfName, .message = counts, .message2 = "Shapes: " + base + ".shp"});
  return false;
}

// Must be called with n rising by one from 1, because the position moves on by one record per
// successful call and the stored number has to equal n. After a failure the position has not
// moved. The record handed out points into the file image, so it is valid only while that image
// lives.
bool RecordWalker::next(std::int64_t n, ShpRecord& r) {
  if (pos_ + kShpRecordHeaderBytes > size_)
    return damaged(n, "Record " + std::to_string(n) + " lies beyond the end of the file");
  const unsigned char* p = data_ + pos_;
  const std::int64_t number = get_be<std::int32_t>(p);
  if (number != n) {
    report_message(routine_, kRecordsError,
                   "Record number mismatch: thisRecNum = " + record_number_text(number, padded_) +
                       ", recNum = " + record_number_text(n, padded_));
    return false;
  }
  const std::int64_t words = get_be<std::int32_t>(p + 4);
  const std::int64_t content = 2 * words;
  // The minimum of two words guarantees that the shape type read below lies inside the record.
  if (words < 2 || pos_ + kShpRecordHeaderBytes + content > size_)
    return damaged(n, "Record " + std::to_string(n) + " runs past the end of the file");
  // The pointer is to the record header, not the content, so offsets into the record count the 8
  // header bytes while contentBytes does not.
  r.rec = p;
  r.contentBytes = content;
  r.shapeType = get_le<std::int32_t>(p + 8);
  pos_ += kShpRecordHeaderBytes + content;
  return true;
}

// Returns false in all cases, so that a caller can report and fail in one return statement.
bool RecordWalker::damaged(std::int64_t n, const std::string& what) {
  (void)n;
  report_now(1000,
             {.routine = routine_, .fileName = base_ + ".shp", .message = kRecordsError, .message2 = what});
  return false;
}

// Checks the counts and part starts against the record's length before any point is read. The
// points are not copied: the shape keeps a pointer into the file image, and callers decode each
// coordinate pair from its 16 bytes.
bool decode_poly(const ShpRecord& r, std::int64_t n, RecordWalker& walker, PolyShape& s) {
  const std::string rn = "Record " + std::to_string(n);
  // The fixed fields take 52 bytes from the record header on, so the content must be at least 44
  // bytes.
  if (r.contentBytes < kPolyFixedBytes - kShpRecordHeaderBytes)
    return walker.damaged(n, rn + " is too short for its shape type");
  s.box = get_shape_box(r.rec + kPolyOffBox);
  const std::int64_t numParts = get_le<std::int32_t>(r.rec + kPolyOffNumParts);
  const std::int64_t numPoints = get_le<std::int32_t>(r.rec + kPolyOffNumPoints);
  // The sum is formed in 64 bits, so huge counts cannot wrap round. One part with 5 points needs
  // 52 + 4 + 80 = 136 bytes, which is a content length of 128. A longer record is accepted, as Z
  // and M values follow the points.
  if (numParts < 0 || numPoints < 0 ||
      kPolyFixedBytes + 4 * numParts + 16 * numPoints > kShpRecordHeaderBytes + r.contentBytes)
    return walker.damaged(n, rn + " holds more parts or points than its length");
  s.numPoints = static_cast<std::int32_t>(numPoints);
  s.points = r.rec + kPolyOffParts + 4 * numParts;
  // The same shape object serves many records, so the starts of the previous one must go, even
  // when this record has no points.
  s.starts.clear();
  if (numPoints == 0) return true;
  std::int32_t previous = 0;
  for (std::int64_t k = 0; k < numParts; ++k) {
    const std::int32_t start = get_le<std::int32_t>(r.rec + kPolyOffParts + 4 * k);
    // The first part has to start at point 0 and later starts may not go back, so the parts cover
    // all points without gaps or overlap. A start equal to the point count is allowed and marks an
    // empty part.
    if ((k == 0 && start != 0) || start < previous || start > numPoints)
      return walker.damaged(n, rn + " has a part index out of range");
    // Empty parts are dropped. With 9 points, the starts 0, 4, 4, 9 become 0, 4: the repeated 4
    // adds nothing and 9 lies past the last point.
    if (start < numPoints && (s.starts.empty() || start != s.starts.back())) s.starts.push_back(start);
    previous = start;
  }
  // Reached with no starts only when the record has points but a part count of 0; the points are
  // then taken as a single part.
  if (s.starts.empty()) s.starts.push_back(0);
  return true;
}

// A function-local static is built on first use, so it is ready whenever another static
// initialiser or the registered reset calls this.
ShapefileReaderState& shapefile_reader_state() {
  static ShapefileReaderState s;
  return s;
}

// reset_run_state() returns this state to its start.
[[maybe_unused]] const bool kRunStateResetRegistered =
    register_run_state_reset([] { shapefile_reader_state().reset(); });

// ---- Polylines ---------------------------------------------------------------------------------

void ReadPolylineShapefile(LINEVECTORTYPE& t, std::string_view name, const GRID_HEADER* grid,
                           std::optional<double> xOffset, std::optional<double> yOffset) {
  ShapefileReaderState& state = shapefile_reader_state();
  const std::string base(trim_right(name));
  t.status = -1;
  // A grid does three things here: it gives the table its frame, its units may switch on the feet
  // conversion, and vertices outside it are dropped. Without one, every vertex is kept and no
  // columns or rows are stored.
  if (grid != nullptr) {
    if (!usable_frame(*grid)) {
      report_message(kPolylineRoutine, "Grid has no usable frame (columns, rows or cell size)");
      return;
    }
    t.ncols = grid->ncols;
    t.nrows = grid->nrows;
    t.xmin = grid->xmin;
    t.xmax = grid->xmax;
    t.ymin = grid->ymin;
    t.ymax = grid->ymax;
    t.cellsize = grid->cellsize;
    t.units = grid->units;
    if (grid->units == 'f') {
      state.polylineFeet = true;
      console().free_line("  Shapefile is converted to meters internally");
    }
  }
  // An offset that is not passed keeps the value an earlier call left in the shared state; the
  // feet flag carries over in the same way.
  if (xOffset) state.xOffset = *xOffset;
  if (yOffset) state.yOffset = *yOffset;
  const bool feet = state.polylineFeet;
  const double factor = feet ? kFeetToMetres : 1.0;
  const double xoff = state.xOffset;
  const double yoff = state.yOffset;

  if (!open_dbf(t, base, kPolylineRoutine)) return;
  ShpImage shp;
  if (!open_shp(t.segment, t.segment_allocated, t.nrecords, "segment", base, kPolylineRoutine, kPolylineTypes,
                "unknown shapefile type ", shp))
    return;
  if (!table_matches_shapes(t.nrecords, base, shp, kPolylineRoutine)) return;

  if (grid != nullptr) {
    // The header box gets the same offset and factor as the vertices, so that it is compared with
    // the grid in the same units. The offset is added before scaling and is therefore in the
    // file's own units.
    ShapeBox box = get_shape_box(shp.data() + kShpOffBox);
    box.xmin = (box.xmin + xoff) * factor;
    box.xmax = (box.xmax + xoff) * factor;
    box.ymin = (box.ymin + yoff) * factor;
    box.ymax = (box.ymax + yoff) * factor;
    // The grid reaches to the outer edges of its last column and top row.
    const double east = grid->xmax + grid->cellsize;
    const double north = grid->ymax + grid->cellsize;
    // Boxes that merely touch along an edge count as not overlapping.
    if (box.xmin >= east || box.ymin >= north || grid->xmin >= box.xmax || grid->ymin >= box.ymax) {
      report_message(kPolylineRoutine, "Grid and shapefile do not overlap");
      return;
    }
  }
  // A table holding metres converted from feet says so, so that its writer converts back.
  if (feet) t.convertedToMeters = true;

  RecordWalker walker(shp, base, kPolylineRoutine);
  // Declared outside the loop so that their storage is reused from record to record.
  PolyShape shape;
  std::vector<double> xs, ys;
  std::vector<std::int32_t> cols, rows, parts;
  bool anyKept = false;
  for (std::int64_t n = 1; n <= t.nrecords; ++n) {
    ShpRecord r;
    if (!walker.next(n, r)) return;
    // A null shape still uses up its number and leaves a default element, which keeps element n -
    // 1 paired with table row n.
    if (r.shapeType == kShapeNull) continue;
    if (!accepted(r.shapeType, kPolylineTypes)) {
      walker.damaged(n, "Record " + std::to_string(n) + " has shape type " + std::to_string(r.shapeType));
      return;
    }
    if (!decode_poly(r, n, walker, shape)) return;
    xs.clear();
    ys.clear();
    cols.clear();
    rows.clear();
    parts.clear();
    for (size_t k = 0; k < shape.starts.size(); ++k) {
      const std::int32_t first = shape.starts[k];
      // A part ends where the next one starts, and the last part ends at the point count.
      const std::int32_t last = k + 1 < shape.starts.size() ? shape.starts[k + 1] : shape.numPoints;
      const size_t keptBefore = xs.size();
      for (std::int32_t j = first; j < last; ++j) {
        const unsigned char* pt = shape.points + 16 * static_cast<std::int64_t>(j);
        const double x = (get_le<double>(pt) + xoff) * factor;
        const double y = (get_le<double>(pt + 8) + yoff) * factor;
        if (grid != nullptr) {
          int c = 0, rr = 0;
          grid->GetColRow(x, y, c, rr);
          // Vertices outside the grid are skipped one by one, before anything is stored, so the
          // coordinate and cell lists stay equally long. A part that leaves the grid and comes
          // back remains one part.
          if (c < 1 || c > grid->ncols || rr < 1 || rr > grid->nrows) continue;
          cols.push_back(c);
          rows.push_back(rr);
        }
        xs.push_back(x);
        ys.push_back(y);
      }
      // Starts are 1-based and count kept vertices, not those in the file. Three parts keeping 3,
      // 0 and 4 vertices give the starts 1 and 4; the part that lost all its vertices gets none.
      if (xs.size() > keptBefore) parts.push_back(static_cast<std::int32_t>(keptBefore) + 1);
    }
    if (xs.empty()) continue;
    SEGMENTTYPE& s = t.segment[static_cast<size_t>(n - 1)];
    try {
      s.x.assign(xs.begin(), xs.end());
      s.y.assign(ys.begin(), ys.end());
      if (grid != nullptr) {
        s.col.assign(cols.begin(), cols.end());
        s.row.assign(rows.begin(), rows.end());
      }
    } catch (const std::exception&) {
      report_allocation(kPolylineRoutine, "Segment%x,y");
      return;
    }
    try {
      s.parts.assign(parts.begin(), parts.end());
    } catch (const std::exception&) {
      report_allocation(kPolylineRoutine, "Segment%parts");
      return;
    }
    anyKept = true;
  }
  // Also reached without a grid, when the table has no records or none of them holds a point.
  if (!anyKept) {
    report_message(kPolylineRoutine, "No records within specified extent");
    return;
  }
  t.status = 0;
}

// ---- Points ------------------------------------------------------------------------------------

void ReadPointShapefile(POINTVECTORTYPE& t, std::string_view name, std::optional<char> units) {
  ShapefileReaderState& state = shapefile_reader_state();
  const std::string base(trim_right(name));
  // Once set, the flag stays on for later calls, including those that pass no units.
  if (units && *units == 'f') state.pointFeet = true;
  const double factor = state.pointFeet ? kFeetToMetres : 1.0;

  if (!open_dbf(t, base, kPointRoutine)) return;
  ShpImage shp;
  if (!open_shp(t.point, t.point_allocated, t.nrecords, "self%point object array", base, kPointRoutine,
                kPointTypes, "unknown shapefile type ", shp))
    return;
  if (!table_matches_shapes(t.nrecords, base, shp, kPointRoutine)) return;

  RecordWalker walker(shp, base, kPointRoutine);
  for (std::int64_t n = 1; n <= t.nrecords; ++n) {
    ShpRecord r;
    if (!walker.next(n, r)) return;
    if (r.shapeType == kShapeNull) continue;
    POINTTYPE& p = t.point[static_cast<size_t>(n - 1)];
    const std::string rn = "Record " + std::to_string(n);
    if (r.shapeType == kShapeMultiPoint) {
      // A multipoint's content opens with the type (4 bytes), the box (32) and the count (4), so
      // 40 bytes come before the points. Counted from the record header, the count is at 44 and
      // the points start at 48.
      if (r.contentBytes < 40) {
        walker.damaged(n, rn + " is too short for its shape type");
        return;
      }
      const std::int64_t count = get_le<std::int32_t>(r.rec + 44);
      if (count < 0 || 40 + 16 * count > r.contentBytes) {
        walker.damaged(n, rn + " holds more parts or points than its length");
        return;
      }
      // An element holds one coordinate pair, so the earlier points of the record are passed over:
      // with a count of 3 the pair is read at 48 + 32 = 80. A count of 0 leaves the default
      // element.
      if (count > 0) {  // the record's last point
        const unsigned char* pt = r.rec + 48 + 16 * (count - 1);
        p.x = get_le<double>(pt) * factor;
        p.y = get_le<double>(pt + 8) * factor;
      }
    } else if (r.shapeType != kShapeMultiPoint && accepted(r.shapeType, kPointTypes)) {
      // Type, X and Y take 4 + 8 + 8 = 20 bytes; Z and M variants are longer and pass as well.
      if (r.contentBytes < 20) {
        walker.damaged(n, rn + " is too short for its shape type");
        return;
      }
      p.x = get_le<double>(r.rec + 12) * factor;
      p.y = get_le<double>(r.rec + 20) * factor;
    } else {
      walker.damaged(n, rn + " has shape type " + std::to_string(r.shapeType));
      return;
    }
  }
  t.status = 0;
}

// ---- Polygons ----------------------------------------------------------------------------------

void ReadPolygonShapefile(POLYVECTORTYPE& t, std::string_view name, std::optional<std::string> idFieldName) {
  const std::string base(trim_right(name));
  if (!open_dbf(t, base, kPolygonRoutine)) return;
  // A blank name is treated like none and leaves IDfield as it was. The name is looked up before
  // the .shp is opened, so an unknown field ends the read without loading the geometry.
  if (idFieldName && !is_blank(*idFieldName)) {
    const std::int32_t id = t.fieldNumber(trim(*idFieldName));
    if (id == 0) {
      report_message(kPolygonRoutine, "ID field name not found: " + std::string(trim_right(*idFieldName)));
      return;
    }
    t.IDfield = id;
  }
  ShpImage shp;
  if (!open_shp(t.polygon, t.polygon_allocated, t.nrecords, "polygon", base, kPolygonRoutine, kPolygonTypes,
                "Unknown shapefile type ", shp))
    return;
  if (!table_matches_shapes(t.nrecords, base, shp, kPolygonRoutine)) return;

  // Equal west and east limits are taken to mean that the table has no extent yet; one that is
  // already set is kept.
  if (t.xmin == t.xmax) {
    const ShapeBox box = get_shape_box(shp.data() + kShpOffBox);
    t.xmin = box.xmin;
    t.xmax = box.xmax;
    t.ymin = box.ymin;
    t.ymax = box.ymax;
  }

  RecordWalker walker(shp, base, kPolygonRoutine);
  PolyShape shape;
  for (std::int64_t n = 1; n <= t.nrecords; ++n) {
    ShpRecord r;
    if (!walker.next(n, r)) return;
    if (r.shapeType == kShapeNull) continue;
    if (!accepted(r.shapeType, kPolygonTypes)) {
      walker.damaged(n, "Record " + std::to_string(n) + " has shape type " + std::to_string(r.shapeType));
      return;
    }
    if (!decode_poly(r, n, walker, shape)) return;
    // A polygon without points keeps its default element, and its box is not copied either.
    if (shape.numPoints < 1) continue;
    POLYGONTYPE& g = t.polygon[static_cast<size_t>(n - 1)];
    const auto np = static_cast<size_t>(shape.numPoints);
    try {
      g.x.resize(np);
      g.y.resize(np);
    } catch (const std::exception&) {
      // If the second resize fails the first has already succeeded, so both are cleared to keep x
      // and y equally long.
      g.x.clear();
      g.y.clear();
      report_allocation(kPolygonRoutine, "polygon%x,y");
      return;
    }
    for (size_t j = 0; j < np; ++j) {
      g.x[j] = get_le<double>(shape.points + 16 * j);
      g.y[j] = get_le<double>(shape.points + 16 * j + 8);
    }
    try {
      // Ring starts stay 0-based as decode_poly gives them, unlike the 1-based part starts of the
      // polylines.
      g.ring.assign(shape.starts.begin(), shape.starts.end());
    } catch (const std::exception&) {
      report_allocation(kPolygonRoutine, "polygon%ring");
      return;
    }
    // The box is the one stored in the record; it is not recomputed from the points.
    g.xmin = shape.box.xmin;
    g.ymin = shape.box.ymin;
    g.xmax = shape.box.xmax;
    g.ymax = shape.box.ymax;
  }
  t.status = 0;
}

}  // namespace kestrand
