// Line formats of the picker's data files, read as the C scanner reads them but in the C locale
// whatever the process's locale: the mapdata.idx line ("%2s,%2s,%d,%d"), the outline header of
// states.bin ("code","code",count), the county header of counties_n.bin (every comma ends a field;
// quoted code and name; the count's digits) and the cli_stat.txt line ("%f %f %d %[^'\n']").
// Each scanner returns false when the line does not give all its fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrand::solvaire {

inline constexpr const char* kIndexFileName = "mapdata.idx";
inline constexpr const char* kStatesFileName = "states.bin";
inline constexpr const char* kCountiesFileName = "counties_n.bin";
inline constexpr const char* kStationsFileName = "cli_stat.txt";
inline constexpr int kStateCount = 49;

// One line of mapdata.idx.
struct IndexEntry {
  std::string stateCode;           // up to two characters, no white space
  std::string countyCode;          // the same
  std::int64_t outlineOffset = 0;  // byte position in states.bin of the state's first outline header
  std::int64_t countyOffset = 0;   // byte position in counties_n.bin of the state's first county header
};

// "%2s,%2s,%d,%d": false unless all four fields scan and both offsets are not negative.
bool scan_index_line(std::string_view line, IndexEntry& entry);

// An outline header: a quoted code, a comma, a quoted second code, a comma and the point count.
struct OutlineHeader {
  std::string code;
  std::string secondCode;
  std::int32_t count = 0;
};
bool scan_outline_header(std::string_view line, OutlineHeader& header);

// A county header split by its rules: every comma ends a field; the first two fields take only the
// characters between their double quotes; the third only its decimal digits (none give 0).
struct CountyHeader {
  std::string code;
  std::string name;
  std::int64_t count = 0;
  bool countTooLarge = false;  // more digits than any file could hold records for
};
CountyHeader split_county_header(std::string_view line);

// A cli_stat.txt line: latitude, longitude, number and the name up to the line end or the first
// apostrophe, with trailing white space removed. A latitude or longitude that is not finite or
// lies beyond ±90 or ±180 degrees does not scan.
struct StationLine {
  float latitude = 0.0f;
  float longitude = 0.0f;
  std::int32_t number = 0;
  std::string name;
};
bool scan_station_line(std::string_view line, StationLine& station);

// The last two characters of a name (the whole name when it is shorter).
std::string_view last_two(std::string_view name);

// Text without trailing white space (blanks, tabs, line ends, form feeds).
std::string_view trim_trailing_space(std::string_view s);

}  // namespace kestrand::solvaire
