#include "datatable/shapefile_writer.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "datatable/record_order.h"
#include "datatable/shapefile_format.h"
#include "datatable/vector_tables.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/error_code_text.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kPointRoutine = "WritePointShapefile in DataTableModule";
constexpr const char* kLineRoutine = "WriteShapefile in DataTableModule";
constexpr const char* kPolygonRoutine = "WritePolygonShapefile in DataTableModule";

using Extent = ShapeExtent;

// Writes the index entry of the `k`-th record (0-based) starting at byte `pos` of the .shp, and its
// record header and shape type there; returns the record's first byte.
unsigned char* put_record_start(unsigned char* shp, unsigned char* shx, std::int64_t k, std::int64_t pos,
                                std::int32_t contentWords, std::int32_t shapeType) {
  unsigned char* shxRec = shx + kShpHeaderBytes + kShxRecordBytes * k;
  put_be<std::int32_t>(shxRec, static_cast<std::int32_t>(pos / 2));
  put_be<std::int32_t>(shxRec + 4, contentWords);
  unsigned char* rec = shp + pos;
  put_be<std::int32_t>(rec, static_cast<std::int32_t>(k + 1));
  put_be<std::int32_t>(rec + 4, contentWords);
  put_le<std::int32_t>(rec + 8, shapeType);
  return rec;
}

// Reports a failed write (code 4) or close (code 6) of `fileName`.
void report_write(FileResult r, const char* routine, const std::string& fileName) {
  report_now(r == FileResult::WriteFailed ? 4 : 6, {.routine = routine, .fileName = fileName});
}

// How a writer reports a failed open or write of its main file and index.
struct FileReports {
  const char* routine;
  bool errorCodeLine;     // "Error code: " after a failed open
  bool sizeLine;          // "shpFileSize: " after a failed open of the main file
  bool writeFailMessage;  // "Failed to write file " for a failed write of the main file
};

// Writes name.shp, releases its image, then writes name.shx, both into `set`; false after a report.
// The .shp is the set's header: renamed last, after the .shx and the .dbf, so a reader that finds
// a new .shp finds its own index and table beside it.
bool write_main_and_index(OutputSet& set, const std::string& base, std::vector<unsigned char>& shp,
                          const std::vector<unsigned char>& shx, const FileReports& how) {
  int err = 0;
  const std::string shpName = base + ".shp";
  FileResult r = write_whole(set, shpName, /*header=*/true, shp, err);
  if (r == FileResult::OpenFailed) {
    report_now(2, {.routine = how.routine, .fileName = shpName});
    if (how.errorCodeLine) console().free_line(error_code_line(err, shpName));
    if (how.sizeLine) console().free_line("shpFileSize: " + free_int(static_cast<std::int64_t>(shp.size())));
    return false;
  }
  if (r == FileResult::WriteFailed && how.writeFailMessage) {
    report_message(how.routine, "Failed to write file " + base);
    return false;
  }
  if (r != FileResult::Ok) {
    report_write(r, how.routine, shpName);
    return false;
  }
  std::vector<unsigned char>().swap(shp);
  const std::string shxName = base + ".shx";
  r = write_whole(set, shxName, /*header=*/false, shx, err);
  if (r == FileResult::OpenFailed) {
    report_now(2, {.routine = how.routine, .fileName = shxName});
    if (how.errorCodeLine) console().free_line(error_code_line(err, shxName));
    return false;
  }
  if (r != FileResult::Ok) {
    report_write(r, how.routine, shxName);
    return false;
  }
  return true;
}

// One line or polygon record to write: its vertices and 0-based part starts.
struct PolyOut {
  std::int64_t record = 0;
  const std::vector<double>* x = nullptr;
  const std::vector<double>* y = nullptr;
  std::int32_t vertices = 0;
  std::vector<std::int32_t> starts;
};

// How the line and polygon writers differ.
struct PolyWriterKind {
  const char* routine;
  std::int32_t shapeType;
  const char* idObject;     // object line when the ID lists cannot be made
  const char* orderObject;  // object line when the order list cannot be made
  bool consoleOnOpenFailure;
};

// Writes a line or polygon table (the body of WriteShapefile and WritePolygonShapefile).
template <typename Table, typename Element>
void write_poly_table(Table& t, std::vector<Element>& elements, const PolyWriterKind& kind,
                      std::string_view name, std::optional<std::int32_t> nodata, bool flaggedOnly,
                      bool needsRing) {
  t.status = -1;
  const std::string base(trim_right(name));
  const std::int64_t nelem = std::min<std::int64_t>(t.nrecords, static_cast<std::int64_t>(elements.size()));
  const bool hasID = t.IDfield >= 1 && t.IDfield <= t.nfields;

  // Selection: geometry present, flagged when asked, an ID of at least 1 when there is an ID field.
  // The 2013 build's writers choose on purpose in their own way (every record with vertices, no
  // flags, IDs below 1 written or refused as their ID rule says, a .dbf image of their own), so the
  // selection, the flags and the .dbf stay here; the record layout and the file writes are shared.
  std::vector<PolyOut> chosen;
  std::vector<std::int64_t> ids;
  try {
    for (std::int64_t r = 1; r <= nelem; ++r) {
      Element& e = elements[static_cast<size_t>(r - 1)];
      const bool candidate = !flaggedOnly || e.flag;
      if (!candidate) continue;
      const size_t v = std::min(e.x.size(), e.y.size());
      if (v == 0 || v > static_cast<size_t>(std::numeric_limits<std::int32_t>::max())) continue;
      std::vector<std::int32_t> starts;
      if constexpr (std::is_same_v<Element, SEGMENTTYPE>) {
        for (std::int32_t p : e.parts) starts.push_back(p - 1);
      } else {
        if (needsRing && e.ring.empty()) continue;
        starts = e.ring;
      }
      std::int64_t id = 0;
      if (hasID) {
        t.ReadI8Value(t.IDfield, r, id);
        if (id < 1) continue;
        ids.push_back(id);
      }
      PolyOut o;
      o.record = r;
      o.x = &e.x;
      o.y = &e.y;
      o.vertices = static_cast<std::int32_t>(v);
      o.starts = written_part_starts(starts, o.vertices);
      chosen.push_back(std::move(o));
    }
  } catch (const std::exception&) {
    report_allocation(kind.routine, kind.idObject);
    return;
  }

  // Size: 100 + sum(52 + 4 p + 16 v) bytes must fit the header's 32-bit length.
  std::int64_t shpBytes = kShpHeaderBytes;
  for (const PolyOut& o : chosen)
    shpBytes += poly_record_bytes(static_cast<std::int64_t>(o.starts.size()), o.vertices);
  if (shpBytes > kMaxShpBytes) {
    report_now(1000, {.message = "shpFileSize exceeds maximum size"});
    console().free_line("shpFileSize: " + free_int(shpBytes));
    console().free_line("Max size   : " + free_int(kMaxShpBytes));
    return;
  }

  // Writing order: ascending ID (equal IDs in table order) with an ID field, else table order.
  std::vector<size_t> order(chosen.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  if (hasID && !chosen.empty()) {
    std::vector<std::int64_t> rank;
    try {
      rank.assign(chosen.size(), 0);
    } catch (const std::exception&) {
      report_allocation(kind.routine, kind.orderObject);
      return;
    }
    RecordOrder(ids, rank);
    for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<size_t>(rank[k] - 1);
  }

  const std::int64_t n = static_cast<std::int64_t>(chosen.size());
  const std::int64_t shxBytes = kShpHeaderBytes + kShxRecordBytes * n;
  std::vector<unsigned char> shp, shx;
  try {
    assign_zero_bytes(shp, shpBytes);
    assign_zero_bytes(shx, shxBytes);
  } catch (const std::exception&) {
    report_allocation(kind.routine, "shapefile component files");
    return;
  }

  const double factor = t.convertedToMeters ? kMetresToFeetR4 : 1.0;
  Extent extent;
  std::vector<std::int64_t> written;
  written.reserve(static_cast<size_t>(n));
  std::int64_t pos = kShpHeaderBytes;
  // Afterwards the flag is set exactly on the records written.
  for (std::int64_t r = 0; r < nelem; ++r) elements[static_cast<size_t>(r)].flag = false;
  for (std::int64_t k = 0; k < n; ++k) {
    const PolyOut& o = chosen[order[static_cast<size_t>(k)]];
    const ShapeBox box = put_poly_record(shp.data(), shx.data(), k, pos, kind.shapeType, o.starts, *o.x, *o.y,
                                         o.vertices, factor);
    extent.add(box.xmin, box.ymin, box.xmax, box.ymax);
    pos += poly_record_bytes(static_cast<std::int64_t>(o.starts.size()), o.vertices);
    elements[static_cast<size_t>(o.record - 1)].flag = true;
    written.push_back(o.record);
  }
  put_shape_header(shp.data(), shpBytes, kind.shapeType, extent.box());
  put_shape_header(shx.data(), shxBytes, kind.shapeType, extent.box());

  OutputSet set(base + ".shp");
  for (const char* ext : {".shx", ".dbf"}) set.covers(base + ext);
  if (!write_main_and_index(set, base, shp, shx,
                            {kind.routine, kind.consoleOnOpenFailure, kind.consoleOnOpenFailure, false}))
    return;

  // The .dbf of exactly the records written, in writing order; its outcome is the status.
  t.writeDBFfile(base, std::nullopt, nodata, std::span<const std::int64_t>(written), &set);
  if (t.status == 0 && !commit_shapefile(set, kind.routine)) t.status = -1;
}

}  // namespace

std::vector<std::int32_t> written_part_starts(const std::vector<std::int32_t>& starts,
                                              std::int32_t vertexCount) {
  std::vector<std::int32_t> out;
  out.reserve(std::max<size_t>(starts.size(), 1));
  out.push_back(0);
  for (size_t k = 1; k < starts.size(); ++k) {
    const std::int32_t s = starts[k];
    if (s > out.back() && s < vertexCount) out.push_back(s);
  }
  return out;
}

ShapeBox put_poly_record(unsigned char* shp, unsigned char* shx, std::int64_t k, std::int64_t pos,
                         std::int32_t shapeType, std::span<const std::int32_t> starts,
                         const std::vector<double>& x, const std::vector<double>& y, std::int32_t vertices,
                         double factor) {
  const auto p = static_cast<std::int64_t>(starts.size());
  const std::int64_t recordBytes = poly_record_bytes(p, vertices);
  const auto contentWords = static_cast<std::int32_t>((recordBytes - kShpRecordHeaderBytes) / 2);
  unsigned char* rec = put_record_start(shp, shx, k, pos, contentWords, shapeType);
  put_le<std::int32_t>(rec + kPolyOffNumParts, static_cast<std::int32_t>(p));
  put_le<std::int32_t>(rec + kPolyOffNumPoints, vertices);
  for (std::int64_t j = 0; j < p; ++j)
    put_le<std::int32_t>(rec + kPolyOffParts + 4 * j, starts[static_cast<size_t>(j)]);
  unsigned char* pts = rec + kPolyOffParts + 4 * p;
  ShapeBox box{kLargestReal, kLargestReal, -kLargestReal, -kLargestReal};
  for (std::int32_t j = 0; j < vertices; ++j) {
    const double xj = x[static_cast<size_t>(j)] * factor;
    const double yj = y[static_cast<size_t>(j)] * factor;
    put_le<double>(pts + 16 * static_cast<std::int64_t>(j), xj);
    put_le<double>(pts + 16 * static_cast<std::int64_t>(j) + 8, yj);
    box.xmin = std::min(box.xmin, xj);
    box.ymin = std::min(box.ymin, yj);
    box.xmax = std::max(box.xmax, xj);
    box.ymax = std::max(box.ymax, yj);
  }
  put_le<double>(rec + kPolyOffBox, box.xmin);
  put_le<double>(rec + kPolyOffBox + 8, box.ymin);
  put_le<double>(rec + kPolyOffBox + 16, box.xmax);
  put_le<double>(rec + kPolyOffBox + 24, box.ymax);
  return box;
}

void put_point_record(unsigned char* shp, unsigned char* shx, std::int64_t k, double x, double y) {
  const std::int64_t pos = kShpHeaderBytes + kPointRecordBytes * k;
  unsigned char* rec = put_record_start(shp, shx, k, pos, kPointContentWords, kShapePoint);
  put_le<double>(rec + 12, x);
  put_le<double>(rec + 20, y);
}

FileResult write_whole(OutputSet& set, const std::string& fileName, bool header,
                       const std::vector<unsigned char>& bytes, int& err) {
  UnitHold hold(fileName);
  errno = 0;
  OutputFile& file = set.add(fileName, header);
  if (!file.is_open()) {
    err = errno;
    return FileResult::OpenFailed;
  }
  const bool written = file.write_at(0, bytes.data(), bytes.size());
  const bool closed = file.close();
  if (!written) return FileResult::WriteFailed;
  if (!closed) return FileResult::CloseFailed;
  return FileResult::Ok;
}

bool commit_shapefile(OutputSet& set, const char* routine) {
  if (set.commit()) return true;
  report_now(4, {.routine = routine, .fileName = set.label()});
  return false;
}

// ---- Points ------------------------------------------------------------------------------------

void POINTVECTORTYPE::WritePointShapefile(std::string_view name, std::optional<bool> addOffsets,
                                          std::optional<bool> flaggedOnly) {
  status = -1;
  const std::string base(trim_right(name));
  const bool flagged = flaggedOnly.value_or(false);
  const bool offsets = addOffsets.value_or(false);
  const std::int64_t nelem = std::min<std::int64_t>(nrecords, static_cast<std::int64_t>(point.size()));

  // The flagged records when asked, else all; the 2013 build's point writer writes every record and
  // has no count limit of its own (it refuses only a .shp its header cannot describe).
  std::int64_t n = 0;
  for (std::int64_t r = 0; r < nelem; ++r)
    if (!flagged || point[static_cast<size_t>(r)].flag) ++n;
  if (n > kMaxShpBytes) {
    report_message(kPointRoutine, "Too many points for shapefile");
    console().free_line("Number of records: " + free_int(n));
    console().free_line("Maximum feasible:  " + free_int(kMaxShpBytes));
    return;
  }
  const std::int64_t shpBytes = kShpHeaderBytes + kPointRecordBytes * n;
  if (shpBytes > kMaxShpBytes) {
    report_message(kPointRoutine, "shpFileSize exceeds 4-byte integer limit");
    console().free_line("shpFileSize: " + free_int(shpBytes));
    console().free_line("limit      ::" + free_int(kMaxShpBytes));
    return;
  }
  const std::int64_t shxBytes = kShpHeaderBytes + kShxRecordBytes * n;
  std::vector<unsigned char> shp, shx;
  std::vector<std::int64_t> written;
  try {
    assign_zero_bytes(shp, shpBytes);
    assign_zero_bytes(shx, shxBytes);
    written.reserve(static_cast<size_t>(n));
  } catch (const std::exception&) {
    report_allocation(kPointRoutine, "shapefile component file shp");
    return;
  }

  Extent extent;
  std::int64_t k = 0;
  for (std::int64_t r = 1; r <= nelem; ++r) {
    const POINTTYPE& p = point[static_cast<size_t>(r - 1)];
    if (flagged && !p.flag) continue;
    const double x = offsets ? p.x + p.xOffset : p.x;
    const double y = offsets ? p.y + p.yOffset : p.y;
    put_point_record(shp.data(), shx.data(), k, x, y);
    extent.add(x, y, x, y);
    written.push_back(r);
    ++k;
  }
  put_shape_header(shp.data(), shpBytes, kShapePoint, extent.box());
  put_shape_header(shx.data(), shxBytes, kShapePoint, extent.box());

  OutputSet set(base + ".shp");
  for (const char* ext : {".shx", ".dbf"}) set.covers(base + ext);
  if (!write_main_and_index(set, base, shp, shx, {kPointRoutine, true, false, true})) return;

  writeDBFfile(base, std::nullopt, std::nullopt, std::span<const std::int64_t>(written), &set);
  if (status != 0) {
    report_now(1000, {.message = "writeDBFfile failed"});
    return;
  }
  if (!commit_shapefile(set, kPointRoutine)) status = -1;
}

// ---- Lines and polygons ------------------------------------------------------------------------

void LINEVECTORTYPE::WriteShapefile(std::string_view name, std::optional<std::int32_t> nodata,
                                    std::optional<bool> flaggedOnly) {
  static constexpr PolyWriterKind kKind{kLineRoutine, kShapePolyLine, "ID and recIndex0 arrays",
                                        "recOrder array", true};
  write_poly_table(*this, segment, kKind, name, nodata, flaggedOnly.value_or(false), false);
}

void POLYVECTORTYPE::WritePolygonShapefile(std::string_view name, std::optional<bool> flaggedOnly,
                                           std::optional<std::int32_t> nodata) {
  static constexpr PolyWriterKind kKind{kPolygonRoutine, kShapePolygon, "ID, recIndex0", "recOrder", false};
  write_poly_table(*this, polygon, kKind, name, nodata, flaggedOnly.value_or(false), true);
}

}  // namespace kestrand
