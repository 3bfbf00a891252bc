// Test helpers of Mirrabel's run: a temporary folder standing for drive c: with the control folder
// \work\Kestrand\WEPP\ and the data folder c:\data\, writers of every input file (control file,
// fuels.txt, headers, float grids, the flow-direction raster, the channel-edge and reach shapefiles
// through the suite's writers), and in-process runs with the console captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datatable/table_open.h"
#include "datatable/vector_tables.h"
#include "edge_fixtures.h"
#include "grid/raster_header.h"
#include "inputfile/field_entry.h"
#include "mirrabel/mirrabel.h"
#include "platform/endian.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand::mirrabel::testfix {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using Bytes = std::vector<unsigned char>;

// A grid's frame.
struct Frame {
  std::int32_t ncols = 0;
  std::int32_t nrows = 0;
  double xll = 0.0;
  double yll = 0.0;
  double cs = 1.0;
};

// One reach of a fixture shapefile: ID, width value and points (x, y), the downstream end first.
struct Reach {
  std::int32_t id = 0;
  float cw = 0.0f;
  std::vector<std::pair<double, double>> points;
  std::int32_t lake = 0;
};

// The little-endian bytes of 4-byte floats.
inline Bytes float_bytes(const std::vector<float>& values) {
  Bytes b(4 * values.size());
  for (size_t i = 0; i < values.size(); ++i) put_le<float>(&b[4 * i], values[i]);
  return b;
}

inline std::vector<float> floats_of(const Bytes& b) {
  std::vector<float> v(b.size() / 4);
  for (size_t i = 0; i < v.size(); ++i) v[i] = get_le<float>(&b[4 * i]);
  return v;
}

// Writes base + ".shp", ".shx" and ".dbf" of polylines, in file order, with the table fields
// `fields`: "ID" takes the reach's ID (8 digits), a name holding "ACW" its width (7 characters, 2
// decimals), a name holding "LAKE" or "Lake" its lake ID, any other name the record number. False
// when the writer failed. Every reach needs at least one point.
inline bool write_reaches(const std::string& base, const std::vector<Reach>& reaches,
                          const std::vector<std::string>& fields = {"ID", "ACW_M"}) {
  LINEVECTORTYPE t;
  enum Kind { id, cw, lake, number };
  std::vector<Kind> kinds;
  std::vector<ATTRIBUTETYPE> attributes;
  for (const std::string& name : fields) {
    ATTRIBUTETYPE a = field_entry(name, "I4", 8, 0);
    Kind k = number;
    if (name == "ID") k = id;
    if (name.find("LAKE") != std::string::npos || name.find("Lake") != std::string::npos) k = lake;
    if (name.find("ACW") != std::string::npos) {
      k = cw;
      a.type = "R4";
      a.length = 7;
      a.decCnt = 2;
    }
    kinds.push_back(k);
    attributes.push_back(a);
  }
  NewDataTable(t, std::nullopt, attributes, static_cast<std::int64_t>(reaches.size()));
  t.initializeSegments();
  for (size_t i = 0; i < reaches.size(); ++i) {
    const auto rec = static_cast<std::int64_t>(i + 1);
    for (size_t f = 0; f < kinds.size(); ++f) {
      const auto field = static_cast<std::int32_t>(f + 1);
      switch (kinds[f]) {
        case id:
          t.WriteI4Value(field, rec, reaches[i].id);
          break;
        case cw:
          t.WriteR4Value(field, rec, reaches[i].cw);
          break;
        case lake:
          t.WriteI4Value(field, rec, reaches[i].lake);
          break;
        case number:
          t.WriteI4Value(field, rec, static_cast<std::int32_t>(rec));
          break;
      }
    }
    std::vector<double> xs, ys;
    for (const auto& p : reaches[i].points) {
      xs.push_back(p.first);
      ys.push_back(p.second);
    }
    t.setSegmentXY(rec, xs, ys);
  }
  ConsoleCapture quiet;  // the writer's size report
  t.WriteShapefile(base);
  return t.status == 0;
}

// A temporary drive c: with Mirrabel's folders; file helpers take names relative to c:\data\.
class MirrabelFiles {
 public:
  MirrabelFiles() {
    dir.map_drive('c');
    kestrand::testing::make_dirs(dir.file("work/Kestrand/WEPP"));
    kestrand::testing::make_dirs(dir.file("data"));
  }

  // The Linux path of a data file.
  std::string data(const std::string& name) const { return dir.file("data/" + name); }

  void write_control(const std::string& text) const {
    kestrand::testing::write_text_file(dir.file("work/Kestrand/WEPP/input.txt"), text);
  }
  // The five values with data folder c:\data\, grid ID `id`, reaches "reaches", fuel and flame grids.
  void write_standard_control(const std::string& id = "v1") const {
    write_control("c:\\data\\\r\n" + id + "\r\nreaches\r\nfuel\r\nflame\r\n");
  }
  void write_fuels(const std::string& text) const {
    kestrand::testing::write_text_file(data("fuels.txt"), text);
  }

  // A header of the five keys (lower case) named `name` (".hdr" included).
  void write_header(const std::string& name, const Frame& f) const {
    ASSERT_TRUE(write_nine_line_header(data(name), f.ncols, f.nrows, f.xll, f.yll, f.cs));
  }
  // base + ".hdr" and base + ".flt" with `values` (northern row first).
  void write_grid(const std::string& base, const Frame& f, const std::vector<float>& values) const {
    write_header(base + ".hdr", f);
    kestrand::testing::write_binary_file(data(base + ".flt"), float_bytes(values));
  }
  // "dir_" + id + ".rst" with 16-bit `codes`.
  void write_directions(const std::string& id, const std::vector<std::int32_t>& codes) const {
    Bytes b(2 * codes.size());
    for (size_t i = 0; i < codes.size(); ++i)
      put_le<std::uint16_t>(&b[2 * i], static_cast<std::uint16_t>(codes[i]));
    kestrand::testing::write_binary_file(data("dir_" + id + ".rst"), b);
  }
  // "cw_" + id with the given polygon records (none: an empty shapefile).
  void write_edges(const std::string& id, const std::vector<Record>& records) const {
    ASSERT_TRUE(testfix::write_edges(data("cw_" + id), records));
  }

  // Runs Mirrabel in-process with `args`; fills `lines` (the console) and `next_input` (the console
  // line the run left unread: "second" after one read of the input "first", "second").
  int run_with(const std::vector<std::string>& args, std::vector<std::string>& lines, MirrabelData& d,
               std::string* next_input = nullptr) const {
    ConsoleCapture cap("first\nsecond\n");
    d.reset();
    d.console = &kestrand::console();
    const int status = kestrand::run_main([&] { return run(args, d); });
    lines = cap.lines();
    if (next_input != nullptr) *next_input = kestrand::console().read_line();
    return status;
  }
  std::vector<std::string> run_lines(const std::vector<std::string>& args, int& status,
                                     std::string* next_input = nullptr) const {
    MirrabelData d;
    std::vector<std::string> lines;
    status = run_with(args, lines, d, next_input);
    return lines;
  }

  TempDir dir;
};

}  // namespace kestrand::mirrabel::testfix
