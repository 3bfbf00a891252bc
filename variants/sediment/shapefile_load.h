// Whole-shapefile loading of the sediment build: `Load_shapefile` reads the ".dbf", ".shp" and
// ".shx" components asked for, in that order, whole into byte arrays; `NumRecordsInShapefile` gives
// the record count from the file length in the ".shx" header. The base name carries no extension.
// Failures are reported at once (the caller's list for Load_shapefile) and end the routine.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "variants/sediment/error_report.h"

namespace kestrand::sediment {

// Each non-null array is replaced by its component's bytes, in file order. A failing component
// ends the call: the later ones are not read.
void Load_shapefile(std::string_view baseName, ErrorList& errors, std::vector<std::uint8_t>* shp = nullptr,
                    std::vector<std::uint8_t>* dbf = nullptr, std::vector<std::uint8_t>* shx = nullptr);

// (file length in 16-bit words - 50) / 4 from bytes 25-28 of base.shx (big-endian); 0 after a
// report when the index file cannot be opened or is shorter than 28 bytes.
std::int32_t NumRecordsInShapefile(std::string_view baseName);

}  // namespace kestrand::sediment
