// A synthetic data set for the station picker, made from nothing but arithmetic: 49 rectangular
// states 7 degrees wide and 3 high, laid out 7 by 7 over the map and coded as the toolbar's
// entries, 2 to 4 counties each (some with two rings, one ring left unclosed), 2 to 5 stations each,
// and the traps the loader must pass (a negative count, a lower-case continuation header, a
// county block under the wrong letter case, station lines that must not load). Broken variants
// exercise each failure of the loader. `make_sample_map` describes what a correct loader builds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "solvaire/core/map_outline.h"

namespace kestrand::solvaire {

struct SampleCounty {
  std::string code;
  std::string name;
  std::vector<std::vector<CoordinateRecord>> rings;  // each ring's vertices, without a closing record
};

struct SampleStation {
  float latitude = 0.0f;
  float longitude = 0.0f;
  int number = 0;
  std::string name;  // as loaded: trailing white space removed, cut at an apostrophe
};

struct SampleState {
  std::string code;
  std::string countyCode;
  std::string name;
  float west = 0.0f;
  float east = 0.0f;
  float south = 0.0f;
  float north = 0.0f;
  std::vector<std::vector<CoordinateRecord>> parts;  // each outline block's records as written
  std::vector<SampleCounty> counties;                // the counties that load
  std::vector<SampleStation> stations;               // the stations that load, in file order
};

struct SampleMap {
  std::vector<SampleState> states;  // in mapdata.idx order
};

// The good data set's contents.
SampleMap make_sample_map();

enum class SampleVariant {
  Good,          // loads
  BlankLines,    // blank lines in mapdata.idx, which are ignored: loads
  NoIndex,       // no mapdata.idx: "Can't open file mapdata.idx"
  ShortIndex,    // 48 index lines: "bad data"
  BadIndexLine,  // one of 49 index lines does not scan: "bad data"
  LongIndex,     // a 50th index line: "too many states"
  ShortBlock,    // an outline block with fewer records than its count: "bad data"
  NoStates,      // no states.bin: "Can't open file states.bin"
  NoCounties,    // no counties_n.bin: "Can't open file counties_n.bin"
  NoStations,    // no cli_stat.txt: "Can't open file: '<path>'"
};

// Names of the variants as the command line takes them ("good", "blank-lines", ...), in the
// order of the enumeration.
const std::vector<std::string_view>& sample_variant_names();
bool sample_variant_from_name(std::string_view name, SampleVariant& variant);

// Writes the four files of `variant` into `folder` (a Linux path, created when missing), replacing
// files of those names. False, with the reason in `error`, when a file cannot be written.
bool write_sample_data(const std::string& folder, SampleVariant variant, std::string* error);

}  // namespace kestrand::solvaire
