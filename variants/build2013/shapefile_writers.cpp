// The 2013 shapefile writers over the shared main-file and index layout (shapefile_format.h), the
// shared record ranking (RecordOrder), and the library writers' part-start rule, record writers
// and checked whole-file writes (shapefile_writer.h); which records are written, how their IDs are
// read and the dBASE part (dbase_image.h) are this build's own. All sizes and limits are known before any
// image is made. Peak memory: the three file images (the .shp and .shx released before the .dbf is built) and
// one entry per written record.
#include "variants/build2013/shapefile_writers.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "datatable/record_order.h"
#include "datatable/shapefile_format.h"
#include "datatable/shapefile_writer.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/text.h"
#include "variants/build2013/dbase_image.h"

namespace kestrand::build2013 {

namespace {

constexpr const char* kLineRoutine = "WriteShapefile in DataTableModule";
constexpr const char* kPointRoutine = "WritePointShapefile in DataTableModule";
constexpr const char* kPolygonRoutine = "WritePolygonShapefile in DataTableModule";

using Extent = ShapeExtent;

// Adds `fileName` to the shapefile's output set (the .shp as its header, renamed last) and writes
// `bytes` in one write, then closes it; every step is checked. False after a report: code 2 (open),
// 4 (write) or 6 (close), or, for a failed write given `writeFailure`, that message alone.
// Unlike the library's writers, no "Error code: " or size line follows a failed open.
bool write_file(OutputSet& set, const std::string& fileName, const std::vector<unsigned char>& bytes,
                const char* routine, const std::string* writeFailure = nullptr) {
  const bool header = fileName.size() >= 4 && fileName.compare(fileName.size() - 4, 4, ".shp") == 0;
  int err = 0;
  switch (write_whole(set, fileName, header, bytes, err)) {
    case FileResult::Ok:
      return true;
    case FileResult::OpenFailed:
      report_now(2, {.routine = routine, .fileName = fileName});
      return false;
    case FileResult::WriteFailed:
      if (writeFailure != nullptr)
        report_message(routine, *writeFailure);
      else
        report_now(4, {.routine = routine, .fileName = fileName});
      return false;
    case FileResult::CloseFailed:
      report_now(6, {.routine = routine, .fileName = fileName});
      return false;
  }
  return false;
}

// Refuses a .shp whose length in words would not fit the header.
bool shp_fits(std::int64_t shpBytes, const char* routine) {
  if (shpBytes <= kMaxShpHeaderBytes) return true;
  report_message(routine, "shpFileSize exceeds maximum size", "shpFileSize: " + free_int(shpBytes),
                 "Max size   : " + free_int(kMaxShpHeaderBytes));
  return false;
}

// Makes the three file images' working arrays and reports a failure to have them.
template <typename F>
bool allocated(F&& make, const char* routine, const char* object) {
  try {
    make();
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  report_allocation(routine, object);
  return false;
}

// How the line and polygon writers differ.
struct PolyKind {
  const char* routine;
  const char* warningName;
  std::int32_t shapeType;
  const char* idObject;     // allocation report of the ID list
  const char* orderObject;  // allocation report of the order
};

// One record to write: its number, vertex count and its part starts in `starts`.
struct PolyRecord {
  std::int64_t record = 0;
  std::int32_t vertices = 0;
  std::int64_t firstStart = 0;  // index of its first part start in the flat list
  std::int32_t parts = 0;
};

// The record's 0-based part starts as the table holds them: a line's 1-based starts less 1, a
// polygon's rings as they are.
inline void stored_starts(const SEGMENTTYPE& s, std::vector<std::int32_t>& out) {
  out.clear();
  for (std::int32_t p : s.parts) out.push_back(p - 1);
}
inline void stored_starts(const POLYGONTYPE& p, std::vector<std::int32_t>& out) {
  out = p.ring;
}

// The body of WriteShapefile and WritePolygonShapefile.
template <typename Table, typename Element>
void write_poly(Table& t, const std::vector<Element>& elements, const PolyKind& kind, std::string_view name,
                std::optional<std::int32_t> nodata, IdRule idRule) {
  t.status = -1;
  const std::string base(trim_right(name));
  const std::int64_t nelem = std::min<std::int64_t>(t.nrecords, static_cast<std::int64_t>(elements.size()));
  const bool hasID = t.IDfield >= 1 && t.IDfield <= t.nfields;

  // The records with vertices, their IDs and part starts. A start that would make an empty or
  // reversed part, or lie past the last vertex, is left out, so every part written holds vertices;
  // a record without starts is one part. This choice differs on purpose from the library's writers
  // (which take flagged records when asked, pass over IDs below 1, need a polygon's ring and set the
  // flags of what they wrote): these write every record with vertices, read IDs by their ID rule,
  // refuse a checked ID below 1 before any file is made, and build their own .dbf image. Only the
  // record layout and the checked file writes are shared with the library.
  std::vector<PolyRecord> chosen;
  std::vector<std::int32_t> starts;
  std::vector<std::int64_t> ids;
  std::vector<std::int32_t> stored;
  std::int64_t shpBytes = kShpHeaderBytes;
  bool badId = false;
  const bool listsMade = allocated(
      [&] {
        for (std::int64_t r = 1; r <= nelem; ++r) {
          const Element& e = elements[static_cast<size_t>(r - 1)];
          const size_t v = std::min(e.x.size(), e.y.size());
          if (v == 0 || v > static_cast<size_t>(std::numeric_limits<std::int32_t>::max())) continue;
          if (hasID) {
            std::int64_t id = DATATABLETYPE::kMissing;
            if (idRule == IdRule::I4) {
              std::int32_t id4 = DATATABLETYPE::kMissing;
              t.ReadI4Value(t.IDfield, r, id4);
              id = id4;
            } else {
              t.ReadI8Value(t.IDfield, r, id);
            }
            if (idRule == IdRule::Checked && id < 1) {
              report_message(kind.routine, "Negative or zero ID");
              badId = true;
              return;
            }
            ids.push_back(id);
          }
          stored_starts(e, stored);
          const std::vector<std::int32_t> kept = written_part_starts(stored, static_cast<std::int32_t>(v));
          PolyRecord o;
          o.record = r;
          o.vertices = static_cast<std::int32_t>(v);
          o.firstStart = static_cast<std::int64_t>(starts.size());
          o.parts = static_cast<std::int32_t>(kept.size());
          starts.insert(starts.end(), kept.begin(), kept.end());
          chosen.push_back(o);
          shpBytes += poly_record_bytes(o.parts, o.vertices);
        }
      },
      kind.routine, kind.idObject);
  if (!listsMade || badId) return;

  // Every limit before anything is written.
  const auto n = static_cast<std::int64_t>(chosen.size());
  const std::int64_t shxBytes = kShpHeaderBytes + kShxRecordBytes * n;
  if (!shp_fits(shpBytes, kind.routine)) return;
  DbfLayout layout;
  if (!plan_dbf(t, kind.routine, layout)) return;

  // Writing order: ascending ID (equal IDs in record order) with an ID field, else record order.
  std::vector<std::int64_t> order;
  if (!allocated([&] { order.assign(static_cast<size_t>(n), 0); }, kind.routine, kind.orderObject)) return;
  if (hasID) {
    RecordOrder(ids, order);
  } else {
    for (std::int64_t k = 0; k < n; ++k) order[static_cast<size_t>(k)] = k + 1;
  }
  std::vector<std::int64_t>().swap(ids);

  std::vector<unsigned char> shp, shx;
  if (!allocated(
          [&] {
            assign_zero_bytes(shp, shpBytes);
            assign_zero_bytes(shx, shxBytes);
          },
          kind.routine, "shapefile component files"))
    return;

  const double factor = t.convertedToMeters ? kMetresToFeetR4 : 1.0;
  Extent extent;
  std::vector<std::int64_t> written(static_cast<size_t>(n));
  std::int64_t pos = kShpHeaderBytes;
  for (std::int64_t k = 0; k < n; ++k) {
    const PolyRecord& o = chosen[static_cast<size_t>(order[static_cast<size_t>(k)] - 1)];
    const Element& e = elements[static_cast<size_t>(o.record - 1)];
    const std::span<const std::int32_t> parts(starts.data() + o.firstStart, static_cast<size_t>(o.parts));
    const ShapeBox box =
        put_poly_record(shp.data(), shx.data(), k, pos, kind.shapeType, parts, e.x, e.y, o.vertices, factor);
    extent.add(box.xmin, box.ymin, box.xmax, box.ymax);
    written[static_cast<size_t>(k)] = o.record;
    pos += poly_record_bytes(o.parts, o.vertices);
  }
  put_shape_header(shp.data(), shpBytes, kind.shapeType, extent.box());
  put_shape_header(shx.data(), shxBytes, kind.shapeType, extent.box());
  std::vector<PolyRecord>().swap(chosen);
  std::vector<std::int32_t>().swap(starts);

  // The three files are one output, renamed into place together (.shx and .dbf, then .shp).
  OutputSet set(base + ".shp");
  for (const char* ext : {".shx", ".dbf"}) set.covers(base + ext);
  if (!write_file(set, base + ".shp", shp, kind.routine)) return;
  std::vector<unsigned char>().swap(shp);
  if (!write_file(set, base + ".shx", shx, kind.routine)) return;
  std::vector<unsigned char>().swap(shx);

  std::vector<unsigned char> dbf;
  const DbfStyle style{kind.routine, kind.warningName, true, 127, nodata};
  if (!allocated([&] { build_dbf(t, layout, written, style, dbf); }, kind.routine, "dbf")) return;
  if (!write_file(set, base + ".dbf", dbf, kind.routine) || !commit_shapefile(set, kind.routine)) return;
  t.status = 0;
}

}  // namespace

void WriteShapefile(LINEVECTORTYPE& table, std::string_view name, std::optional<std::int32_t> nodata,
                    IdRule ids) {
  const bool checked = ids == IdRule::Checked;
  const PolyKind kind{kLineRoutine, "WriteShapefile", kShapePolyLine,
                      checked ? "ID array" : "ID and recOrder",
                      checked ? "recOrder array" : "ID and recOrder"};
  write_poly(table, table.segment, kind, name, nodata, ids);
}

void WritePolygonShapefile(POLYVECTORTYPE& table, std::string_view name, std::optional<std::int32_t> nodata,
                           IdRule ids) {
  static constexpr PolyKind kKind{kPolygonRoutine, "WritePolygonShapefile", kShapePolygon, "ID and recOrder",
                                  "ID and recOrder"};
  write_poly(table, table.polygon, kKind, name, nodata, ids);
}

void WritePointShapefile(POINTVECTORTYPE& table, std::string_view name, std::optional<bool> addOffsets) {
  table.status = -1;
  const std::string base(trim_right(name));
  const bool offsets = addOffsets.value_or(false);
  // Every record that has a point; a table whose point array is shorter writes the records it covers.
  const std::int64_t n = std::max<std::int64_t>(
      0, std::min<std::int64_t>(table.nrecords, static_cast<std::int64_t>(table.point.size())));
  const std::int64_t shpBytes = kShpHeaderBytes + kPointRecordBytes * n;
  const std::int64_t shxBytes = kShpHeaderBytes + kShxRecordBytes * n;
  if (!shp_fits(shpBytes, kPointRoutine)) return;
  DbfLayout layout;
  if (!plan_dbf(table, kPointRoutine, layout)) return;

  std::vector<unsigned char> shp, shx;
  if (!allocated(
          [&] {
            assign_zero_bytes(shp, shpBytes);
            assign_zero_bytes(shx, shxBytes);
          },
          kPointRoutine, "shapefile component files"))
    return;

  // Every record in record order: unlike the library's point writer, no flagged choice and no
  // count limit beyond what the header can describe.
  Extent extent;
  for (std::int64_t k = 0; k < n; ++k) {
    const POINTTYPE& p = table.point[static_cast<size_t>(k)];
    const double x = offsets ? p.x + p.xOffset : p.x;
    const double y = offsets ? p.y + p.yOffset : p.y;
    put_point_record(shp.data(), shx.data(), k, x, y);
    extent.add(x, y, x, y);
  }
  put_shape_header(shp.data(), shpBytes, kShapePoint, extent.box());
  put_shape_header(shx.data(), shxBytes, kShapePoint, extent.box());

  const std::string writeFailure = "Failed to write file " + base;
  OutputSet set(base + ".shp");
  for (const char* ext : {".shx", ".dbf"}) set.covers(base + ext);
  if (!write_file(set, base + ".shp", shp, kPointRoutine, &writeFailure)) return;
  std::vector<unsigned char>().swap(shp);
  if (!write_file(set, base + ".shx", shx, kPointRoutine)) return;
  std::vector<unsigned char>().swap(shx);

  std::vector<std::int64_t> records;
  std::vector<unsigned char> dbf;
  const DbfStyle style{kPointRoutine, "WritePointShapefile", false, 25, std::nullopt};
  if (!allocated(
          [&] {
            records.resize(static_cast<size_t>(n));
            for (std::int64_t k = 0; k < n; ++k) records[static_cast<size_t>(k)] = k + 1;
            build_dbf(table, layout, records, style, dbf);
          },
          kPointRoutine, "dbf"))
    return;
  if (!write_file(set, base + ".dbf", dbf, kPointRoutine) || !commit_shapefile(set, kPointRoutine)) return;
  table.status = 0;
}

}  // namespace kestrand::build2013
