// Sarnuvo's test data: a fresh folder standing for drive C with a flat 10 x 10 DEM of 10 m cells
// ("c:\elev_t") and a three-reach shapefile ("c:\reaches") whose fields are ID, LENGTH_M and
// AREA_KM2: reach 1 runs from the outlet up to a junction, reaches 2 and 3 join it there. Keyword
// files name the folder "c:\". Runs go through `run` in-process with the console captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "datatable/table_open.h"
#include "datatable/vector_tables.h"
#include "inputfile/attribute_list.h"
#include "inputfile/field_entry.h"
#include "platform/console.h"
#include "platform/run_stop.h"
#include "sarnuvo/sarnuvo.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand::sarnuvo::testing {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;

// Reach IDs and their lengths, as the shapefile holds them.
inline const std::vector<std::int32_t> kReachIds = {11, 12, 13};
inline const std::vector<float> kReachLengths = {40.0f, 50.0f, 50.0f};

// A template keyword file for a reach-only run: every keyword Sarnuvo reads, with its usual form.
inline constexpr const char* kTemplateKeywords =
    "# Sarnuvo: add attributes to channel reaches\n"
    "PATH: c:\\\n"
    "DEM ID: t\n"
    "INPUT SHAPEFILE: FILE = c:\\reaches.shp, ID FIELD = ID\n"
    "OUTPUT SHAPEFILE: c:\\out_reaches\n"
    "OUTPUT CSV FILE: c:\\out_reaches.csv\n"
    "ATTRIBUTE LIST:\n"
    "DOWNID:\n"
    "LENGTH_M:\n"
    "END LIST:\n";

class SarnuvoFolder {
 public:
  SarnuvoFolder() {
    dir_.map_drive('C');
    std::vector<std::vector<float>> rows(10, std::vector<float>(10, 0.0f));
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 10; ++c)
        rows[r][c] = 100.0f + 2.0f * (9 - r) + 0.5f * static_cast<float>(c > 5 ? c - 5 : 5 - c);
    kestrand::testing::write_tiny_flt(dir_.file("elev_t"), rows, 0.0, 0.0, 10.0);
    write_reaches(dir_.file("reaches"));
  }

  // The three reaches, vertex 1 downstream: 11 from (55,5) up to the junction (55,45), 12 and 13
  // from the junction up to the north-west and north-east.
  static void write_reaches(const std::string& base) {
    LINEVECTORTYPE t;
    NewDataTable(
        t, std::nullopt,
        std::vector<ATTRIBUTETYPE>{field_entry("ID", "I4", 8, 0), field_entry("LENGTH_M", "R4", 12, 3),
                                   field_entry("AREA_KM2", "R4", 12, 4)},
        3);
    t.initializeSegments();
    const std::vector<std::vector<double>> xs = {{55, 55}, {55, 25}, {55, 85}};
    const std::vector<std::vector<double>> ys = {{5, 45}, {45, 85}, {45, 85}};
    for (std::int64_t i = 1; i <= 3; ++i) {
      t.setSegmentXY(i, xs[i - 1], ys[i - 1]);
      t.WriteI4Value(1, i, kReachIds[i - 1]);
      t.WriteR4Value(2, i, kReachLengths[i - 1]);
      t.WriteR4Value(3, i, 0.01f * static_cast<float>(i));
    }
    ConsoleCapture quiet;
    t.WriteShapefile(base);
  }

  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  // Writes the keyword file `name` and returns its path as the run is given it.
  std::string keywords(const std::string& name, const std::string& text) const {
    kestrand::testing::write_text_file(dir_.file(name), text);
    return dir_.file(name);
  }

 private:
  TempDir dir_;
};

// The outcome of one run: exit status, console lines (trailing blanks stripped) and whole text.
struct RunResult {
  int status = -1;
  std::vector<std::string> lines;
  std::string text;
  bool has_line(const std::string& line) const {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }
  // Position of the first line equal to `line`, or -1.
  int line_index(const std::string& line) const {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == line) return static_cast<int>(i);
    return -1;
  }
};

inline RunResult run_sarnuvo(const std::string& inputFile) {
  RunResult r;
  ConsoleCapture capture;
  const std::vector<std::string> args = {inputFile};
  r.status = run_main([&] { return run(args, console()); });
  r.lines = capture.lines();
  r.text = capture.text();
  return r;
}

// The field names (and OGR types) that ogrinfo lists for a shapefile, in order: "NAME: Type".
inline std::vector<std::string> ogr_fields(const std::string& shp) {
  const kestrand::testing::CommandResult info = kestrand::testing::ogrinfo_summary(shp);
  std::vector<std::string> fields;
  const std::regex field(R"(^(\w+): (Integer|Integer64|Real|String|Date) \()");
  for (const std::string& line : kestrand::testing::split_lines(info.output)) {
    std::smatch m;
    if (std::regex_search(line, m, field)) fields.push_back(m[1].str() + ": " + m[2].str());
  }
  return fields;
}

// The text of a CSV file's lines.
inline std::vector<std::string> csv_lines(const std::string& path) {
  return kestrand::testing::split_lines(kestrand::testing::read_text_file(path));
}

// The comma-separated items of a CSV line, leading and trailing blanks removed.
inline std::vector<std::string> items(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t k = 0; k <= line.size(); ++k) {
    if (k < line.size() && line[k] != ',') continue;
    const std::string item = line.substr(start, k - start);
    const size_t a = item.find_first_not_of(' '), b = item.find_last_not_of(' ');
    out.push_back(a == std::string::npos ? "" : item.substr(a, b - a + 1));
    start = k + 1;
  }
  return out;
}

}  // namespace kestrand::sarnuvo::testing
