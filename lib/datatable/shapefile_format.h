// The layout of the shapefile main file (.shp) and index (.shx) shared by the readers and the
// writers: the 100-byte file header, the 8-byte record header and the shape type codes. Offsets
// are 0-based bytes; lengths in the file are 16-bit words. Big-endian fields (file code, file
// length, record number, content length, index entries) and little-endian ones go through the
// lib/platform endian helpers. Nothing here fails or reports.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/endian.h"

namespace kestrand {

inline constexpr std::int32_t kShpFileCode = 9994;
inline constexpr std::int32_t kShpVersion = 1000;
inline constexpr std::int64_t kShpHeaderBytes = 100;
inline constexpr std::int64_t kShpRecordHeaderBytes = 8;
inline constexpr std::int64_t kShxRecordBytes = 8;

// Shape types.
inline constexpr std::int32_t kShapeNull = 0;
inline constexpr std::int32_t kShapePoint = 1;
inline constexpr std::int32_t kShapePolyLine = 3;
inline constexpr std::int32_t kShapePolygon = 5;
inline constexpr std::int32_t kShapeMultiPoint = 8;
inline constexpr std::int32_t kShapePointZ = 11;
inline constexpr std::int32_t kShapePolyLineZ = 13;
inline constexpr std::int32_t kShapePolygonZ = 15;
inline constexpr std::int32_t kShapePointM = 21;
inline constexpr std::int32_t kShapePolyLineM = 23;
inline constexpr std::int32_t kShapePolygonM = 25;

// Header field offsets.
inline constexpr int kShpOffFileCode = 0;
inline constexpr int kShpOffFileLength = 24;
inline constexpr int kShpOffVersion = 28;
inline constexpr int kShpOffShapeType = 32;
inline constexpr int kShpOffBox = 36;  // Xmin, Ymin, Xmax, Ymax, then Zmin, Zmax, Mmin, Mmax

// Offsets inside a poly record, from the first byte of its record header.
inline constexpr int kPolyOffBox = 12;
inline constexpr int kPolyOffNumParts = 44;
inline constexpr int kPolyOffNumPoints = 48;
inline constexpr int kPolyOffParts = 52;
// Bytes of a poly record before its parts (record header, type, box, two counts).
inline constexpr std::int64_t kPolyFixedBytes = 52;
// Bytes of one Point record (record header, type, X, Y) and its content length in words.
inline constexpr std::int64_t kPointRecordBytes = 28;
inline constexpr std::int32_t kPointContentWords = 10;

// A bounding box: Xmin, Ymin, Xmax, Ymax.
struct ShapeBox {
  double xmin = 0.0;
  double ymin = 0.0;
  double xmax = 0.0;
  double ymax = 0.0;
};

// The box of what a writer wrote: the true extent of the records, zeros when there are none.
class ShapeExtent {
 public:
  void add(double xmin, double ymin, double xmax, double ymax) {
    box_.xmin = std::min(box_.xmin, xmin);
    box_.ymin = std::min(box_.ymin, ymin);
    box_.xmax = std::max(box_.xmax, xmax);
    box_.ymax = std::max(box_.ymax, ymax);
    any_ = true;
  }
  ShapeBox box() const { return any_ ? box_ : ShapeBox{}; }

 private:
  static constexpr double kLargest = std::numeric_limits<double>::max();
  ShapeBox box_{kLargest, kLargest, -kLargest, -kLargest};
  bool any_ = false;
};

// The largest .shp the library's writers make: 2^31 - 1 bytes, a size every 32-bit file offset
// reaches, refused with the writers' own size lines.
inline constexpr std::int64_t kMaxShpBytes = 2147483647;
// The largest .shp the header's file length can describe (a signed 32-bit count of 16-bit words).
// The 2013 writers accept files up to it, twice the library's limit: they refuse only what the
// header cannot describe, with their own message.
inline constexpr std::int64_t kMaxShpHeaderBytes =
    2 * static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max());

// Writes the 100-byte header of a .shp or .shx (`p` holds at least 100 zeroed bytes).
inline void put_shape_header(unsigned char* p, std::int64_t fileBytes, std::int32_t shapeType,
                             const ShapeBox& box) {
  put_be<std::int32_t>(p + kShpOffFileCode, kShpFileCode);
  put_be<std::int32_t>(p + kShpOffFileLength, static_cast<std::int32_t>(fileBytes / 2));
  put_le<std::int32_t>(p + kShpOffVersion, kShpVersion);
  put_le<std::int32_t>(p + kShpOffShapeType, shapeType);
  put_le<double>(p + kShpOffBox, box.xmin);
  put_le<double>(p + kShpOffBox + 8, box.ymin);
  put_le<double>(p + kShpOffBox + 16, box.xmax);
  put_le<double>(p + kShpOffBox + 24, box.ymax);
}

// Reads the bounding box Xmin, Ymin, Xmax, Ymax at `p`.
inline ShapeBox get_shape_box(const unsigned char* p) {
  return {get_le<double>(p), get_le<double>(p + 8), get_le<double>(p + 16), get_le<double>(p + 24)};
}

}  // namespace kestrand
