// Fixtures of the Jessamor tests: a temporary data folder with the sample DEM (elev_jb) and a
// synthetic slope grid on its frame, rectangle polygon shapefiles written with the suite's writer,
// in-process runs, and the cells of a rectangle read back from the raster files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datatable/table_open.h"
#include "datatable/vector_tables.h"
#include "inputfile/field_entry.h"
#include "jessamor/jessamor.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"
#include "variants/build2013/shapefile_writers.h"

namespace kestrand::jessamor::test {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using Lines = std::vector<std::string>;

// The sample DEM's frame.
inline constexpr int kCols = 323;
inline constexpr int kRows = 343;
inline constexpr double kXll = 195120.0;
inline constexpr double kYll = 4038840.0;
inline constexpr double kCell = 90.0;

// A rectangle of whole cells: columns c0..c1 and rows r0..r1 (1-based, row 1 northern); its
// outline runs through the centres of its border cells, so it covers exactly these cells.
struct CellBox {
  int c0, c1, r0, r1;
  std::int32_t id;
  bool holds(int c, int r) const { return c >= c0 && c <= c1 && r >= r0 && r <= r1; }
};

inline double centre_x(int c) {
  return kXll + (c - 0.5) * kCell;
}
inline double centre_y(int r) {
  return kYll + (kRows - r + 0.5) * kCell;
}

// Writes base.shp/.shx/.dbf: one clockwise ring per box, the field ID (I4) and NAME (text).
inline void write_boxes(const std::string& base, const std::vector<CellBox>& boxes) {
  ConsoleCapture quiet;
  POLYVECTORTYPE t;
  ATTRIBUTETYPE id = field_entry("ID", "I4", 8, 0);
  ATTRIBUTETYPE name = field_entry("NAME", "C", 12, 0);
  NewDataTable(t, std::nullopt, std::vector<ATTRIBUTETYPE>{id, name},
               static_cast<std::int64_t>(boxes.size()));
  t.polygon.resize(boxes.size());
  t.polygon_allocated = true;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const CellBox& b = boxes[i];
    const double x0 = centre_x(b.c0), x1 = centre_x(b.c1), y0 = centre_y(b.r1), y1 = centre_y(b.r0);
    POLYGONTYPE& p = t.polygon[i];
    p.ring = {0};
    p.x = {x0, x0, x1, x1, x0};
    p.y = {y0, y1, y1, y0, y0};
    p.xmin = x0;
    p.xmax = x1;
    p.ymin = y0;
    p.ymax = y1;
    t.WriteI4Value(1, static_cast<std::int64_t>(i + 1), b.id);
    t.WriteCharValue(2, static_cast<std::int64_t>(i + 1), "box " + std::to_string(b.id));
  }
  build2013::WritePolygonShapefile(t, base, std::nullopt, build2013::IdRule::I4);
  ASSERT_EQ(t.status, 0) << quiet.text();
}

inline std::vector<float> read_flt(const std::string& base) {
  const std::vector<unsigned char> bytes = kestrand::testing::read_binary_file(base + ".flt");
  std::vector<float> cells(bytes.size() / 4);
  if (!cells.empty()) std::memcpy(cells.data(), bytes.data(), cells.size() * 4);
  return cells;
}

// The valid cells of `cells` (kCols x kRows, northern row first) inside `box`, in scan order.
inline std::vector<float> box_values(const std::vector<float>& cells, const CellBox& box) {
  std::vector<float> v;
  for (int r = box.r0; r <= box.r1; ++r)
    for (int c = box.c0; c <= box.c1; ++c) {
      const float x = cells[static_cast<size_t>(r - 1) * kCols + static_cast<size_t>(c - 1)];
      if (x != -9999.0f) v.push_back(x);
    }
  return v;
}

inline double mean_of(const std::vector<float>& v) {
  double s = 0.0;
  for (float x : v) s += x;
  return v.empty() ? -9999.0 : s / static_cast<double>(v.size());
}

// The value at proportion p of the sorted values: rank nint(n p), at least 1.
inline float value_at(std::vector<float> v, float p) {
  std::sort(v.begin(), v.end());
  const auto n = static_cast<std::int64_t>(v.size());
  std::int64_t k = std::lround(static_cast<float>(n) * p);
  k = std::clamp<std::int64_t>(k, 1, n);
  return v[static_cast<size_t>(k - 1)];
}

// A folder with elev_jb and a slope grid (every 37th cell nodata) on the DEM frame.
class JessamorRun : public ::testing::Test {
 protected:
  TempDir dir;
  std::vector<float> elev;
  std::vector<float> slope;

  void SetUp() override {
    for (const char* ext : {".flt", ".hdr"})
      std::filesystem::copy_file(std::string(KESTRAND_EXAMPLES) + "/jacksboro/elev_jb" + ext,
                                 f(std::string("elev_jb") + ext));
    elev = read_flt(f("elev_jb"));
    ASSERT_EQ(elev.size(), static_cast<size_t>(kCols) * kRows);
    std::vector<std::vector<float>> rows(kRows, std::vector<float>(kCols));
    slope.resize(elev.size());
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const size_t i = static_cast<size_t>(r) * kCols + static_cast<size_t>(c);
        slope[i] = i % 37 == 5 ? -9999.0f : static_cast<float>((r * 13 + c * 7) % 101) / 200.0f;
        rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = slope[i];
      }
    kestrand::testing::write_tiny_flt(f("slope_jb"), rows, kXll, kYll, kCell);
    set_clock_source([] { return LocalDateTime{2024, 3, 5, 14, 7, 9, 0}; });
  }
  void TearDown() override { set_clock_source({}); }

  std::string f(const std::string& name) const { return dir.file(name); }
  std::string input(const std::string& body) {
    kestrand::testing::write_text_file(f("in.txt"), body);
    return f("in.txt");
  }
  // The top of an input file: the DEM and the opening of a summary block over `shapefile`.
  std::string head(const std::string& shapefile = "polys") const {
    return "DEM FILE: " + f("elev_jb") +
           "\nPOLYGON SUMMARY:\nINPUT POLYGON SHAPEFILE: FILE = " + f(shapefile) + ".shp, ID FIELD = ID\n";
  }
  int run_with(const std::string& body, ConsoleCapture& cap) {
    (void)cap;
    return run_main([&] { return run({input(body)}, console()); });
  }
};

}  // namespace kestrand::jessamor::test
