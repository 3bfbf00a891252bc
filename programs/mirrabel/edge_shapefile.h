// Mirrabel's own byte-level readers of the channel-edge shapefile: the record count of the ".dbf"
// header and the line and polygon records of the ".shp", read strictly forward from offset 100.
// Every field is decoded from a bounds-checked buffer: a file that ends early, a record whose parts
// or points do not fit its content length, or a shape type that is neither null, line nor polygon
// is unreadable (false results); nothing is read out of bounds. Vertex and part numbers are 1-based.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_units.h"

namespace kestrand::mirrabel {

enum class DbfCount { ok, cannot_open, cannot_read };

// The record count of a dBASE III header (bytes 4 to 7, little-endian) of `user_path`. A header
// whose length falls short of its field descriptors is damaged: cannot_read, with the reason in
// `fault` when given.
DbfCount read_dbf_record_count(const std::string& user_path, std::int32_t& NPOLY,
                               std::string* fault = nullptr);

// The ID of record `record` (1-based) of a dBASE III table, for messages: the field named "ID" (any
// letter case), else the first field whose name ends in "ID"; its name and its text without blanks.
// False when the table cannot be read, has no such field or not that record.
bool read_dbf_feature_id(const std::string& user_path, std::int32_t record, std::string& field,
                         std::string& value);

// One record of the ".shp", as the mapper reads it.
struct EdgeShape {
  std::int32_t NUMPARTS = 0;  // below 1: the record has no parts (also every null record)
  std::int32_t NUMPNTS = 0;
  // PARTS(p) for p = 1..NUMPARTS + 1 (held at [p - 1]): first vertex of part p, counted from 1;
  // PARTS(NUMPARTS + 1) = NUMPNTS + 1.
  std::vector<std::int32_t> PARTS;

  std::int32_t part_start(std::int32_t p) const { return PARTS[static_cast<std::size_t>(p - 1)]; }
  // Vertex i (1..NUMPNTS) of the record.
  void vertex(std::int32_t i, double& x, double& y) const;

  std::vector<unsigned char> bytes;  // the record's content
  std::size_t points_at = 0;         // offset of the first point in `bytes`
};

class EdgeShapeReader {
 public:
  // Opens an existing ".shp" (letter-case rule); false when it cannot be opened.
  bool open(const std::string& user_path);
  // Back to the first record (offset 100).
  void rewind() { IREC = 100; }
  // Reads the record at the current offset and moves past it; false when it cannot be read.
  bool next(EdgeShape& shape);

  std::int64_t IREC = 100;  // offset of the next record

 private:
  BinaryFile file_;
  std::int64_t size_ = 0;
};

}  // namespace kestrand::mirrabel
