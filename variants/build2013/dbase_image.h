// The dBASE III part (.dbf, no memo) of the 2013 shapefile writers: the output-field layout with
// its format limits, and the whole file built in memory for a list of records. Field and record
// numbers are 1-based. Limit failures are printed reports under the writer's routine line; nothing
// here writes a file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "datatable/data_table.h"

namespace kestrand::build2013 {

// How one writer's dBASE part differs from the others'.
struct DbfStyle {
  const char* routine;                 // the writer's routine line ("WriteShapefile in DataTableModule")
  const char* warningName;             // the writer's name in the WARNING of a value too wide for its field
  bool underscoreNames;                // blanks inside a field name become "_" (else they stay 0 bytes)
  std::int32_t twoByteWidthAbove;      // a wider field stores its width in 2 bytes over the decimal count
  std::optional<std::int32_t> nodata;  // replaces all-nines negative values when given
};

// One output field: its number, its 0-based start within a record (the deletion flag is byte 0),
// its width and decimal count.
struct DbfField {
  std::int32_t number = 0;
  std::int32_t start = 0;
  std::int32_t width = 0;
  std::int32_t decCnt = 0;
};

// The output fields of a table (output flag set, in field order) and the lengths they give.
struct DbfLayout {
  std::vector<DbfField> fields;
  std::int32_t headerLength = 0;  // 32 + 32 F + 1
  std::int32_t recordLength = 0;  // 1 + the sum of the widths
};

// Lays out the output fields of `table`. False, after a report under `routine`, when the header
// or record length does not fit the signed 2-byte numbers of the dBASE header.
bool plan_dbf(const DATATABLETYPE& table, const char* routine, DbfLayout& layout);

// The file's size in bytes for `records` records.
std::int64_t dbf_bytes(const DbfLayout& layout, std::int64_t records);

// Builds the whole .dbf in `image` (its exact size): the header with today's date, the
// descriptors, 0x0D, the records `records` (1-based record numbers, in that order) and 0x1A.
// Numbers are left-aligned; a number wider than its field fills it with asterisks and prints one
// WARNING per field. Throws std::bad_alloc when the image cannot be had.
void build_dbf(const DATATABLETYPE& table, const DbfLayout& layout, std::span<const std::int64_t> records,
               const DbfStyle& style, std::vector<unsigned char>& image);

}  // namespace kestrand::build2013
