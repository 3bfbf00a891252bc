#include "solvaire/core/sample_data.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/endian.h"
#include "platform/file_units.h"
#include "platform/text.h"
#include "solvaire/core/map_files.h"
#include "solvaire/core/state_entries.h"

namespace kestrand::solvaire {

namespace {

// What the files hold beyond the map itself: how each block and line is written.
struct StationText {
  std::string line;
  bool crlf = false;
};

struct Blueprint {
  SampleMap map;
  std::vector<std::vector<std::string>> outline_codes;  // per state, the header code of each part
  std::vector<std::vector<bool>> outline_crlf;          // per state, CR LF after each header
  std::vector<std::vector<bool>> outline_negative;      // per state, count written negative
  std::vector<std::vector<bool>> county_ring_closed;    // per state, flattened over its rings
  std::vector<StationText> station_lines;
  int dc_index = 6;  // the state whose county code has letters, followed by a wrong-case block
};

std::vector<CoordinateRecord> rectangle(float west, float east, float south, float north, bool clockwise) {
  if (clockwise) return {{west, south}, {west, north}, {east, north}, {east, south}};
  return {{west, south}, {east, south}, {east, north}, {west, north}};
}

std::string format_coord(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
  return buf;
}

Blueprint make_blueprint() {
  Blueprint bp;
  const size_t n = kStateEntries.size();
  bp.outline_codes.resize(n);
  bp.outline_crlf.resize(n);
  bp.outline_negative.resize(n);
  bp.county_ring_closed.resize(n);
  for (size_t i = 0; i < n; ++i) {
    SampleState s;
    s.code = std::string(state_entry_code(kStateEntries[i]));
    s.name = std::string(state_entry_name(kStateEntries[i]));
    char cc[8];
    std::snprintf(cc, sizeof cc, "%02d", static_cast<int>(i + 1));
    s.countyCode = static_cast<int>(i) == bp.dc_index ? "Xa" : cc;
    const int row = static_cast<int>(i) / 7;
    const int col = static_cast<int>(i) % 7;
    s.west = -128.0f + 9.5f * static_cast<float>(col);
    s.east = s.west + 7.0f;
    s.north = 49.0f - 4.0f * static_cast<float>(row);
    s.south = s.north - 3.0f;

    // Outline parts: one rectangle, or its two halves; closed (last record repeats the first) for
    // even states, counter-clockwise for every third, whose rings the loader reverses.
    const bool closed = i % 2 == 0;
    const bool clockwise = i % 3 != 0;
    std::vector<std::vector<CoordinateRecord>> rects;
    if (i == 0 || i % 6 == 1) {
      const float mid = s.west + 3.5f;
      rects.push_back(rectangle(s.west, mid, s.south, s.north, clockwise));
      rects.push_back(rectangle(mid, s.east, s.south, s.north, clockwise));
    } else {
      rects.push_back(rectangle(s.west, s.east, s.south, s.north, clockwise));
    }
    for (size_t p = 0; p < rects.size(); ++p) {
      std::vector<CoordinateRecord> part = rects[p];
      if (closed) part.push_back(part.front());
      s.parts.push_back(part);
      // The second part of the first state is filed under its code in small letters.
      bp.outline_codes[i].push_back(i == 0 && p == 1 ? to_lower(s.code) : s.code);
      bp.outline_crlf[i].push_back(i % 2 == 1);
      bp.outline_negative[i].push_back(i == 2);
    }

    // Counties: 2 to 4 strips from west to east on quarter-degree boundaries; the last strip of every
    // fourth state has two rings (south and north halves); one ring of every fifth state from the
    // third on is left unclosed, the last ring of its last county.
    const int ncounties = 2 + static_cast<int>(i % 3);
    for (int k = 0; k < ncounties; ++k) {
      const float b0 =
          s.west + std::round(7.0f * static_cast<float>(k) / static_cast<float>(ncounties) * 4.0f) / 4.0f;
      const float b1 =
          s.west + std::round(7.0f * static_cast<float>(k + 1) / static_cast<float>(ncounties) * 4.0f) / 4.0f;
      SampleCounty c;
      char code[16];
      std::snprintf(code, sizeof code, "%s%03d", s.countyCode.c_str(), k + 1);
      c.code = code;
      c.name = s.name + " " + static_cast<char>('A' + k) + " County";
      const bool ccw = k % 2 == 1;
      if (k == ncounties - 1 && i % 4 == 0) {
        const float mid = s.south + 1.5f;
        c.rings.push_back(rectangle(b0, b1, s.south, mid, !ccw));
        c.rings.push_back(rectangle(b0, b1, mid, s.north, !ccw));
      } else {
        c.rings.push_back(rectangle(b0, b1, s.south, s.north, !ccw));
      }
      for (size_t r = 0; r < c.rings.size(); ++r)
        bp.county_ring_closed[i].push_back(!(i % 5 == 2 && k == ncounties - 1 && r + 1 == c.rings.size()));
      s.counties.push_back(std::move(c));
    }

    // Stations: 2 to 5 inside the state on a quarter-degree grid, named for the state and ending
    // with its code; the first has trailing blanks.
    const int nstations = 2 + static_cast<int>(i % 4);
    for (int j = 0; j < nstations; ++j) {
      SampleStation st;
      st.latitude = s.south + 0.5f + 0.5f * static_cast<float>(j);
      st.longitude = s.west + 1.0f + 1.25f * static_cast<float>(j);
      st.number = static_cast<int>(i + 1) * 100 + j + 1;
      st.name = to_upper(s.name) + " " + std::to_string(j + 1) + " " + s.code;
      bp.station_lines.push_back({format_coord(st.latitude) + " " + format_coord(st.longitude) + " " +
                                      std::to_string(st.number) + " " + st.name + (j == 0 ? "  " : ""),
                                  (i + static_cast<size_t>(j)) % 2 == 1});
      s.stations.push_back(std::move(st));
    }
    bp.map.states.push_back(std::move(s));
  }

  // Lines that must not load, and one whose name is cut at an apostrophe and still ends in WA.
  bp.station_lines.push_back({"", false});
  bp.station_lines.push_back({"40.50 -105.10 123 SOME PLACE co", false});
  bp.station_lines.push_back({"41.00 -100.00 9002 O'NEIL CO", true});
  bp.station_lines.push_back({"41.00 -100.00", false});
  bp.station_lines.push_back({"12.5 abc 5 NAME AL", false});
  for (SampleState& s : bp.map.states) {
    if (s.code != "WA") continue;
    SampleStation st;
    st.latitude = s.north - 0.75f;
    st.longitude = s.east - 2.25f;
    st.number = 9001;
    st.name = "OLD MILL WA";
    bp.station_lines.push_back(
        {format_coord(st.latitude) + " " + format_coord(st.longitude) + " 9001 OLD MILL WA'S SITE", true});
    s.stations.push_back(std::move(st));
  }
  return bp;
}

void append_records(std::string& out, const std::vector<CoordinateRecord>& records) {
  const size_t at = out.size();
  out.resize(at + records.size() * kCoordinateRecordBytes);
  auto* p = reinterpret_cast<unsigned char*>(out.data() + at);
  for (const CoordinateRecord& r : records) {
    put_le<float>(p, r.lon);
    put_le<float>(p + 4, r.lat);
    p += kCoordinateRecordBytes;
  }
}

bool write_file(const std::string& path, const std::string& content, std::string* error) {
  BinaryFile f;
  if (!f.create(path) || (!content.empty() && !f.write(content.data(), content.size())) || !f.close()) {
    if (error != nullptr) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

SampleMap make_sample_map() {
  return make_blueprint().map;
}

const std::vector<std::string_view>& sample_variant_names() {
  static const std::vector<std::string_view> names = {
      "good",       "blank-lines", "no-index",  "short-index", "bad-index-line",
      "long-index", "short-block", "no-states", "no-counties", "no-stations"};
  return names;
}

bool sample_variant_from_name(std::string_view name, SampleVariant& variant) {
  const auto& names = sample_variant_names();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) {
      variant = static_cast<SampleVariant>(i);
      return true;
    }
  }
  return false;
}

bool write_sample_data(const std::string& folder, SampleVariant variant, std::string* error) {
  const Blueprint bp = make_blueprint();
  const auto& states = bp.map.states;
  const size_t n = states.size();

  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    if (error != nullptr) *error = "cannot create " + folder;
    return false;
  }

  // states.bin: the states' blocks in reverse order, so the loader must seek to each offset.
  std::string states_bin;
  std::vector<size_t> outline_offset(n);
  size_t short_block_header = 0;
  for (size_t k = n; k-- > 0;) {
    outline_offset[k] = states_bin.size();
    for (size_t p = 0; p < states[k].parts.size(); ++p) {
      const auto& part = states[k].parts[p];
      long long count = static_cast<long long>(part.size());
      if (bp.outline_negative[k][p]) count = -count;
      if (k == 0 && p + 1 == states[k].parts.size()) short_block_header = states_bin.size();
      states_bin += "\"" + bp.outline_codes[k][p] + "\",\"" + states[k].countyCode + "\"," +
                    std::to_string(count) + (bp.outline_crlf[k][p] ? "\r\n" : "\n");
      append_records(states_bin, part);
    }
  }
  if (variant == SampleVariant::ShortBlock) {
    // The last block of the file (the first state's second part) claims three more records than it holds.
    const auto& part = states[0].parts.back();
    std::string header = "\"" + bp.outline_codes[0].back() + "\",\"" + states[0].countyCode + "\"," +
                         std::to_string(part.size() + 3) + "\n";
    states_bin.resize(short_block_header);
    states_bin += header;
    append_records(states_bin, part);
  }

  // counties_n.bin: in index order; after the letter-coded state's counties, a block whose code
  // differs from its county code only in letter case, which belongs to no state.
  std::string counties_bin;
  std::vector<size_t> county_offset(n);
  for (size_t k = 0; k < n; ++k) {
    county_offset[k] = counties_bin.size();
    size_t ring_index = 0;
    for (const SampleCounty& c : states[k].counties) {
      std::vector<CoordinateRecord> records;
      for (const auto& ring : c.rings) {
        records.insert(records.end(), ring.begin(), ring.end());
        if (bp.county_ring_closed[k][ring_index++]) records.push_back(ring.front());
      }
      counties_bin += "\"" + c.code + "\",\"" + c.name + "\"," + std::to_string(records.size()) + "\n";
      append_records(counties_bin, records);
    }
    if (static_cast<int>(k) == bp.dc_index) {
      std::vector<CoordinateRecord> ring =
          rectangle(states[k].west, states[k].east, states[k].south, states[k].north, true);
      counties_bin += "\"" + to_lower(states[k].countyCode) + "003\",\"Stray County\"," +
                      std::to_string(ring.size()) + "\n";
      append_records(counties_bin, ring);
    }
  }

  std::string index;
  for (size_t k = 0; k < n; ++k) {
    if (variant == SampleVariant::ShortIndex && k + 1 == n) break;
    std::string line = states[k].code + "," + states[k].countyCode + "," + std::to_string(outline_offset[k]) +
                       "," + std::to_string(county_offset[k]);
    if (variant == SampleVariant::BadIndexLine && k == 9)
      line = states[k].code + ";" + states[k].countyCode + ";0;0";
    index += line + "\r\n";
    if (variant == SampleVariant::BlankLines && k % 10 == 4) index += "\r\n   \r\n";
  }
  if (variant == SampleVariant::BlankLines) index += "\r\n";
  if (variant == SampleVariant::LongIndex) index += "ZZ,99,0,0\r\n";

  std::string stations;
  for (const StationText& t : bp.station_lines) stations += t.line + (t.crlf ? "\r\n" : "\n");

  const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  // Files of a variant that lacks them are removed, so a folder can be rewritten with any variant.
  auto put = [&](const char* name, const std::string& content, bool present) {
    if (!present) {
      std::filesystem::remove(dir + name, ec);
      return true;
    }
    return write_file(dir + name, content, error);
  };
  return put(kIndexFileName, index, variant != SampleVariant::NoIndex) &&
         put(kStatesFileName, states_bin, variant != SampleVariant::NoStates) &&
         put(kCountiesFileName, counties_bin, variant != SampleVariant::NoCounties) &&
         put(kStationsFileName, stations, variant != SampleVariant::NoStations);
}

}  // namespace kestrand::solvaire
