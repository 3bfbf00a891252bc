// Road ID values: read from a field of the road table by its type code and written to a field of an
// output table by the value's own type. Record and field numbers are 1-based. A type code other
// than "I4", "R4", "I8", "R8" and "C" is refused (false).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "datatable/data_table.h"
#include "pashtel/road_graph.h"

namespace kestrand::pashtel {

// True when `code` (trailing blanks ignored) is one of the five carried types.
bool is_road_id_type(std::string_view code);

// Reads field `field` of record `record` as `code` says; text is cut to `textLength` characters.
// False (value unchanged) for another type code.
bool read_road_id(const DATATABLETYPE& table, std::int32_t field, std::int64_t record, std::string_view code,
                  std::int32_t textLength, RoadIdValue& value);

// Writes `value` to field `field` of record `record` with the writer of its type.
void write_road_id(DATATABLETYPE& table, std::int32_t field, std::int64_t record, const RoadIdValue& value,
                   std::int32_t textLength);

// "Cannot identify road ID type: " and the two-character type code.
std::string unknown_id_type_message(std::string_view code);

}  // namespace kestrand::pashtel
