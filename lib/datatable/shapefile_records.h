// The record walk of the shapefile readers: the main file (.shp) held whole in memory, its records
// located one after the other by their content lengths, and a PolyLine or Polygon record decoded,
// every offset, count and part index checked against the file. Records are numbered from 1;
// part starts and point indices are 0-based as the file stores them. A damaged file is reported at
// once under the reader's routine line ("Error reading shapefile records") and gives false.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datatable/shapefile_format.h"

namespace kestrand {

// The whole main file in memory. The buffer is not cleared before the read fills it: clearing a
// fresh buffer of tens of megabytes first costs more than decoding the records.
struct ShpImage {
  std::unique_ptr<unsigned char[]> bytes;
  std::int64_t size = 0;
  const unsigned char* data() const { return bytes.get(); }
};

// One main-file record located and checked against the file.
struct ShpRecord {
  const unsigned char* rec = nullptr;  // first byte of the record header
  std::int64_t contentBytes = 0;       // bytes after the record header
  std::int32_t shapeType = 0;
};

// Walks the main file's records from byte 100 by their content lengths. Every record header and
// content must lie inside the file, and record n must carry the number n.
class RecordWalker {
 public:
  // `paddedNumbers`: the record-number mismatch line writes its numbers left-adjusted in eight
  // characters (otherwise without blanks).
  RecordWalker(const ShpImage& shp, const std::string& base, const char* routine, bool paddedNumbers = false)
      : data_(shp.data()), size_(shp.size), base_(base), routine_(routine), padded_(paddedNumbers) {}

  // The record numbered n (the next one); false after a report.
  bool next(std::int64_t n, ShpRecord& r);
  // Reports a damaged record: the read error, the file and what is wrong; false.
  bool damaged(std::int64_t n, const std::string& what);

 private:
  const unsigned char* data_;
  std::int64_t size_;
  std::int64_t pos_ = kShpHeaderBytes;
  std::string base_;
  const char* routine_;
  bool padded_;
};

// The table of a shapefile against its main file: the .dbf (base + ".dbf", read with `tableRecords`
// records) must hold as many records as the .shp holds shapes, and every record its header gives
// (a cut .dbf loses the shapes' attributes). False after a report under `routine` (code 1000):
// the .dbf's name, the counts, and the .shp's name. A main file whose records run past its end
// before `tableRecords` is left to the record walk, which names the damaged record.
bool table_matches_shapes(std::int64_t tableRecords, const std::string& base, const ShpImage& shp,
                          const char* routine);

// The parts and points of a PolyLine or Polygon record (any Z or M data after them is skipped).
// `starts` holds each non-empty part's first point (0-based, strictly increasing, the first 0).
struct PolyShape {
  ShapeBox box;
  std::int32_t numPoints = 0;
  const unsigned char* points = nullptr;
  std::vector<std::int32_t> starts;
};

// Decodes and checks one poly record: counts not negative, parts and points inside the record,
// part starts non-decreasing from 0 and not beyond the point count. A record without parts but
// with points is one part. False after a report through `walker`.
bool decode_poly(const ShpRecord& r, std::int64_t n, RecordWalker& walker, PolyShape& s);

}  // namespace kestrand
