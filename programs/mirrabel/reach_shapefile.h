// Mirrabel's reach shapefile reader: the table (".dbf": the fields "ID", a field whose name holds
// "ACW" and an optional lake field), the index (".shx") and the polylines (".shp") of TRIM(DATAPATH) +
// TRIM(SHAPEFILE), read with byte-level readers of its own from bounds-checked buffers, into REACH
// (one record per shape record, points converted to 1-based grid columns and rows, row 1 in the
// north) while NGRID's channel cells are marked; then the network is linked. Failures write their
// message lines and " RETURN TO STOP", read one console line and throw RunStopped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mirrabel/program_data.h"

namespace kestrand::mirrabel {

// The field scan of the table: which fields hold the ID, the lake ID and the width, and where.
struct ReachTableLayout {
  std::int32_t NUM_FIELDS = 0;
  std::uint16_t HEADER_LENGTH = 0;
  std::uint16_t RECORD_LENGTH = 0;
  std::vector<std::string> FIELD_NAME;  // the 10 name bytes of each field
  std::vector<std::uint8_t> FIELD_LENGTH;
  std::vector<std::uint8_t> DECIMAL_COUNT;
  std::int32_t IDFIELD = 0;  // 1-based field numbers, 0 while none
  std::int32_t ILAKE = 0;
  std::int32_t CWFIELD = 0;
  bool ARELAKES = false;
  std::int64_t stride = 1;  // record length used: 1 + the sum of the field lengths

  // Offset of field i's value from the record's start (after the deletion flag).
  std::int64_t value_offset(std::int32_t field) const;
};

// Integer conversion of an ID or lake value: its first 12 characters, blanks (and NULs) ignored,
// an optional sign and digits; all blank reads 0. False for any other text or a value beyond 32 bits.
bool dbf_integer(std::string_view text, std::int32_t& v);

// Width conversion: the first 7 characters, blanks (and NULs) ignored, read as a fixed-point number
// with one implied decimal (a value without a point has its last digit as tenths; an exponent is
// allowed); all blank reads 0.0. False for any other text.
bool dbf_width(std::string_view text, float& v);

// The grid column and row of a point: INT((x - XLL) / CELLSIZE) + 1 and NROWS - INT((y - YLL) /
// CELLSIZE), quotients in double precision, INT truncating toward zero. Points that far off the grid
// (or not numbers) get a column or row beyond the border ring.
void point_cell(const MirrabelData& d, double x, double y, std::int32_t& col, std::int32_t& row);

// Reads the reach shapefile into REACH, NREACHES, MINID and MAXID, (the class grids
// FIRECLASS, FIRESLOPE and FIREVEG are made with IDGRID, bank_tracing.h), prepares and marks NGRID and links
// the network (reach_network.h). Console lines: "dbf file includes lake ID field" (a lake field), "Number of
// reaches: <n>", and a line of two numbers (the .shp position, then the index offset) for every index entry
// that disagrees. Stops: " Unable to open file <dbf>"; " Error opening <shp>" or " Error opening <shx>"; the
// lines "Shapefile mismatch in <shx> and <dbf>", "shx num_rec = <n>", "dbf nreaches = <n>" when the index
// counts another number of records; " No ID field in <dbf>", " No ACW field in <dbf>", " More than one
// <ID|lake|ACW> field in <dbf>"; " Bad <ID|lake ID|ACW> value in record <k> of <dbf>"; " Unable to read
// <file>" for a file that is short or damaged.
void read_reaches(MirrabelData& d);

}  // namespace kestrand::mirrabel
