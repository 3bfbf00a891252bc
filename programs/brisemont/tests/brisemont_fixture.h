// Test helpers of Brisemont: a control folder in a temporary folder that stands for drive c:, the
// control file, grids written from a frame, dBASE tables written byte by byte, polygon shapefiles
// written by the suite's shapefile writer or byte by byte (for damaged and null records), and
// in-process runs with the console captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "brisemont/brisemont.h"
#include "datatable/table_open.h"
#include "datatable/vector_tables.h"
#include "inputfile/field_entry.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand::brisemont::testing {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using kestrand::testing::write_binary_file;
using kestrand::testing::write_text_file;
using Bytes = std::vector<unsigned char>;
using Ring = std::vector<std::pair<double, double>>;

// One polygon of a fixture shapefile: its basin ID and its rings (closed).
struct Basin {
  std::int32_t id = 0;
  std::vector<Ring> rings;
};

// An axis-parallel box as one closed clockwise ring.
inline Ring box_ring(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}

// One field of a dBASE table written byte by byte.
struct DbfField {
  std::string name;
  char type = 'C';
  std::uint8_t width = 10;
};

// A dBASE III table: 32-byte header, one descriptor per field, the 0x0D terminator, then the
// records (a deletion flag and each field's text, cut or blank-padded to its width).
inline Bytes dbf_bytes(const std::vector<DbfField>& fields,
                       const std::vector<std::vector<std::string>>& records) {
  std::uint16_t record_bytes = 1;
  for (const DbfField& f : fields) record_bytes = static_cast<std::uint16_t>(record_bytes + f.width);
  const auto header_bytes = static_cast<std::uint16_t>(33 + 32 * fields.size());
  Bytes b(header_bytes, 0);
  b[0] = 0x03;
  put_le<std::uint32_t>(&b[4], static_cast<std::uint32_t>(records.size()));
  put_le<std::uint16_t>(&b[8], header_bytes);
  put_le<std::uint16_t>(&b[10], record_bytes);
  for (size_t i = 0; i < fields.size(); ++i) {
    unsigned char* d = &b[32 * (i + 1)];
    for (size_t c = 0; c < fields[i].name.size() && c < 10; ++c)
      d[c] = static_cast<unsigned char>(fields[i].name[c]);
    d[11] = static_cast<unsigned char>(fields[i].type);
    d[16] = fields[i].width;
  }
  b[header_bytes - 1] = 0x0D;
  for (const auto& rec : records) {
    b.push_back(' ');
    for (size_t i = 0; i < fields.size(); ++i) {
      std::string text = i < rec.size() ? rec[i] : std::string();
      text.resize(fields[i].width, ' ');
      b.insert(b.end(), text.begin(), text.end());
    }
  }
  b.push_back(0x1A);
  return b;
}

// One record of a main file written byte by byte: a polygon (shape type 5) with its box, part
// starts and points, or a null shape (type 0) when `null_shape`.
struct RawRecord {
  bool null_shape = false;
  double xmin = 0.0, ymin = 0.0, xmax = 0.0, ymax = 0.0;
  std::vector<std::int32_t> parts;
  std::vector<std::pair<double, double>> points;
};

// The main file and index of `records`, in this order. `index_order` (0-based record numbers)
// gives the order of the index entries; by default the file order.
inline std::pair<Bytes, Bytes> shapefile_bytes(const std::vector<RawRecord>& records,
                                               std::vector<size_t> index_order = {}) {
  Bytes shp(100, 0);
  std::vector<std::pair<std::int64_t, std::int64_t>> where;  // offset and content bytes
  for (size_t i = 0; i < records.size(); ++i) {
    const RawRecord& r = records[i];
    Bytes c;
    auto put_i32 = [&c](std::int32_t v) {
      unsigned char t[4];
      put_le(t, v);
      c.insert(c.end(), t, t + 4);
    };
    auto put_f64 = [&c](double v) {
      unsigned char t[8];
      put_le(t, v);
      c.insert(c.end(), t, t + 8);
    };
    if (r.null_shape) {
      put_i32(0);
    } else {
      put_i32(5);
      put_f64(r.xmin);
      put_f64(r.ymin);
      put_f64(r.xmax);
      put_f64(r.ymax);
      put_i32(static_cast<std::int32_t>(r.parts.size()));
      put_i32(static_cast<std::int32_t>(r.points.size()));
      for (std::int32_t p : r.parts) put_i32(p);
      for (const auto& [x, y] : r.points) {
        put_f64(x);
        put_f64(y);
      }
    }
    unsigned char h[8];
    put_be<std::int32_t>(h, static_cast<std::int32_t>(i + 1));
    put_be<std::int32_t>(h + 4, static_cast<std::int32_t>(c.size() / 2));
    where.emplace_back(static_cast<std::int64_t>(shp.size()), static_cast<std::int64_t>(c.size()));
    shp.insert(shp.end(), h, h + 8);
    shp.insert(shp.end(), c.begin(), c.end());
  }
  if (index_order.empty())
    for (size_t i = 0; i < records.size(); ++i) index_order.push_back(i);
  Bytes shx(100, 0);
  for (size_t i : index_order) {
    unsigned char e[8];
    put_be<std::int32_t>(e, static_cast<std::int32_t>(where[i].first / 2));
    put_be<std::int32_t>(e + 4, static_cast<std::int32_t>(where[i].second / 2));
    shx.insert(shx.end(), e, e + 8);
  }
  for (Bytes* f : {&shp, &shx}) {
    put_be<std::int32_t>(f->data(), 9994);
    put_be<std::int32_t>(f->data() + 24, static_cast<std::int32_t>(f->size() / 2));
    put_le<std::int32_t>(f->data() + 28, 1000);
    put_le<std::int32_t>(f->data() + 32, 5);
  }
  return {shp, shx};
}

// A box record of one ring.
inline RawRecord box_record(double x0, double y0, double x1, double y1) {
  RawRecord r;
  r.xmin = x0;
  r.ymin = y0;
  r.xmax = x1;
  r.ymax = y1;
  r.parts = {0};
  r.points = box_ring(x0, y0, x1, y1);
  return r;
}

// Writes `base`.shp/.shx/.dbf with the suite's polygon shapefile writer: the fields AREA (R4, 12
// bytes) and BASIN_ID (I4, 10 bytes), one record per basin in order.
inline void write_basin_shapefile(const std::string& base, const std::vector<Basin>& basins) {
  ConsoleCapture quiet;
  POLYVECTORTYPE t;
  ATTRIBUTETYPE area = field_entry("AREA", "R4", 12, 3);
  ATTRIBUTETYPE id = field_entry("BASIN_ID", "I4", 10, 0);
  const auto n = static_cast<std::int64_t>(basins.size());
  NewDataTable(t, std::nullopt, std::vector<ATTRIBUTETYPE>{area, id}, n);
  t.polygon.resize(basins.size());
  t.polygon_allocated = true;
  for (size_t i = 0; i < basins.size(); ++i) {
    POLYGONTYPE& p = t.polygon[i];
    for (const Ring& ring : basins[i].rings) {
      p.ring.push_back(static_cast<std::int32_t>(p.x.size()));
      for (const auto& [x, y] : ring) {
        p.x.push_back(x);
        p.y.push_back(y);
      }
    }
    t.WriteR4Value(1, static_cast<std::int64_t>(i + 1), 1.5f);
    t.WriteI4Value(2, static_cast<std::int64_t>(i + 1), basins[i].id);
  }
  t.WritePolygonShapefile(base);
  ASSERT_EQ(t.status, 0) << quiet.text();
}

// The header of a grid, with lower-case keywords.
inline std::string grid_header_text(int ncols, int nrows, double xll, double yll, double cellsize) {
  return "ncols " + std::to_string(ncols) + "\nnrows " + std::to_string(nrows) + "\nxllcorner " +
         std::to_string(xll) + "\nyllcorner " + std::to_string(yll) + "\ncellsize " +
         std::to_string(cellsize) + "\nNODATA_value -9999\nbyteorder LSBFIRST\n";
}

// Writes `base`.hdr and `base`.flt: cell (c, r) holds 100 r + c.
inline void write_grid(const std::string& base, int ncols, int nrows, double xll, double yll,
                       double cellsize) {
  write_text_file(base + ".hdr", grid_header_text(ncols, nrows, xll, yll, cellsize));
  Bytes flt(static_cast<size_t>(4 * ncols * nrows));
  for (int r = 1; r <= nrows; ++r)
    for (int c = 1; c <= ncols; ++c)
      put_le<float>(&flt[static_cast<size_t>(4 * ((r - 1) * ncols + (c - 1)))],
                    static_cast<float>(100 * r + c));
  write_binary_file(base + ".flt", flt);
}

// Runs Brisemont in-process with `args`; the exit status main would give.
inline int run_brisemont(const std::vector<std::string>& args) {
  return run_main([&] { return run(args, console()); });
}

// A control folder `cdf/` in a temporary folder, a grid elev_1 of 10 x 10 cells of 10 map units
// with its lower-left corner at (1000, 2000), and basins written into the folder `data/`.
class BrisemontTest : public ::testing::Test {
 protected:
  TempDir dir;

  void SetUp() override {
    kestrand::testing::make_dirs(dir.file("cdf"));
    kestrand::testing::make_dirs(dir.file("data"));
  }
  std::string control_path() const { return dir.file("cdf") + "/"; }
  std::string data(const std::string& name) const { return dir.file("data/" + name); }
  void write_control(const std::string& text) const { write_text_file(dir.file("cdf/id_list.txt"), text); }
  // A control file naming data/basins_1.shp, the prefix elev, `type` and the IDs.
  void write_control(const std::string& type, const std::vector<std::string>& ids) const {
    std::string text = data("basins_1.shp") + "\nelev\n" + type + "\n";
    for (const std::string& id : ids) text += id + "\n";
    write_control(text);
  }
  void write_standard_grid() const { write_grid(data("elev_1"), 10, 10, 1000.0, 2000.0, 10.0); }
};

}  // namespace kestrand::brisemont::testing
