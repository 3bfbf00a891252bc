// Brisemont's basin attribute table (".dbf", dBASE III): the header length, the field names and
// widths, the basin ID field (the first whose name holds "BASIN_ID" or "Basin_ID") and where it
// lies in every record, so that the record loop reads only that field's bytes. Field numbers
// count from 1, byte positions from 0. Failures write one console line and throw RunStopped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "brisemont/byte_file.h"
#include "brisemont/control_file.h"
#include "platform/console.h"

namespace kestrand::brisemont {

struct TableLayout {
  std::int32_t HEADER_LENGTH = 0;         // bytes of the table's header
  std::int32_t N_FIELDS = 0;              // (HEADER_LENGTH - 33) / 32
  std::vector<std::string> FIELD_NAME;    // 10 bytes each, as stored (NULs included)
  std::vector<std::uint8_t> FIELD_WIDTH;  // bytes of each field
  std::int32_t ID_FIELD = 0;              // the basin ID field; 0 while none is found
  std::int64_t WIDTH_BEFORE = 0;          // bytes of the fields before it
  std::int64_t WIDTH_AFTER = 0;           // bytes of the fields after it
  std::vector<unsigned char> ID_BYTES;    // the ID field of the record read last
  std::int64_t DBF_POS = 0;               // offset of the next byte to read

  // Width of the basin ID field (0 without one).
  std::int32_t id_width() const { return ID_FIELD >= 1 ? FIELD_WIDTH[static_cast<size_t>(ID_FIELD - 1)] : 0; }
  // Bytes of one record: the deletion flag and every field.
  std::int64_t record_bytes() const { return 1 + WIDTH_BEFORE + id_width() + WIDTH_AFTER; }
};

// The table's name: SHAPE_BASE and ".dbf".
std::string table_file_name(const ControlValues& control);

// Opens the table into `table` and fills `layout`, leaving DBF_POS at the first field byte of
// record 1. Stops with " Unable to open file <name>", " Unable to read <name>" (a header or field
// descriptor beyond the file's end; with the reason after ": " for a header length short of the
// field descriptors) or " No basin ID field in <name>"; a second matching field
// is named in a WARNING line and the first counts.
void ReadTableLayout(const ControlValues& control, ByteFile& table, TableLayout& layout, Console& console);

// Reads the basin ID field of the next record into ID_BYTES and moves DBF_POS to the first field
// byte of the record after it; false when the record lies beyond the file's end.
bool read_record_id_field(ByteFile& table, TableLayout& layout);

}  // namespace kestrand::brisemont
