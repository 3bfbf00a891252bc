// A table field entry made in one call, for code that declares the fields of a data table or
// shapefile it builds itself. Header-only; nothing here fails or reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "inputfile/attribute_list.h"

namespace kestrand {

// A table field as a data table or shapefile declares it: its name, type ("I4", "R4", "R8", "C "
// for text, ...), width and decimal count; the other components at their defaults.
inline ATTRIBUTETYPE field_entry(std::string_view name, std::string_view type, std::int32_t length,
                                 std::int32_t decCnt) {
  ATTRIBUTETYPE e;
  e.name = std::string(name);
  e.type = std::string(type);
  e.length = length;
  e.decCnt = decCnt;
  return e;
}

}  // namespace kestrand
