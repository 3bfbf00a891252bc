// The synthetic valley of Mirrabel's whole-run tests and benchmark, all made by code: two planar
// hillslopes (the northern one flowing south, the southern one flowing north, each of one gradient)
// draining to a straight channel along the middle row, which flows east (or, mirrored east-west,
// west). Its inputs: the reference header, "fuels.txt", fuel-model and flame-length grids with two
// severity zones (cells farther than `upper_rows` from the channel in the upper zone), the
// flow-direction raster (16-bit ESRI codes), the flow-angle and gradient grids, the strip of channel
// outline along the channel and the reach points (one reach, or three in a row). Shapefiles are left
// to the caller (the tests use the suite's writers, the benchmark its own byte writer).
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "grid/raster_header.h"
#include "platform/endian.h"

namespace kestrand::mirrabel::valley {

struct ValleySpec {
  std::int32_t ncols = 41;
  std::int32_t nrows = 21;  // odd: the channel takes the middle row
  double xll = 500000.0;
  double yll = 4100000.0;
  float cs = 10.0f;
  float north_gradient = 0.2f;
  float south_gradient = 0.3f;
  std::int32_t upper_rows = 4;
  bool mirrored = false;     // the valley reflected east-west: the channel flows west
  std::int32_t reaches = 1;  // 1, or 3 in a row (the first downstream)

  std::int32_t channel_row() const { return (nrows + 1) / 2; }
  double x_of(std::int32_t col) const {
    const double x = xll + (static_cast<double>(col) - 0.5) * cs;
    return mirrored ? 2.0 * xll + static_cast<double>(ncols) * cs - x : x;
  }
  double y_of(std::int32_t row) const { return yll + (static_cast<double>(nrows - row) + 0.5) * cs; }
  // The column of the cell that valley column `col` (counted from the channel's head end) is.
  std::int32_t col_of(std::int32_t col) const { return mirrored ? ncols + 1 - col : col; }
};

// One reach: its ID, width value and points (map x, y), the downstream end first.
struct ValleyReach {
  std::int32_t id = 0;
  float cw = 0.0f;
  std::vector<std::pair<double, double>> points;
};

// The reaches: one from the downstream end (column ncols) to the head (column 1), or three whose
// junction cells are shared (IDs 1 downstream, 2, 3 at the head).
inline std::vector<ValleyReach> valley_reaches(const ValleySpec& s) {
  std::vector<std::int32_t> cuts = {s.ncols, 1};
  if (s.reaches == 3) cuts = {s.ncols, 2 * s.ncols / 3, s.ncols / 3, 1};
  std::vector<ValleyReach> out;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    ValleyReach r;
    r.id = static_cast<std::int32_t>(k + 1);
    r.cw = 2.0f + static_cast<float>(k);
    for (std::int32_t c = cuts[k]; c >= cuts[k + 1]; --c)
      r.points.emplace_back(s.x_of(c), s.y_of(s.channel_row()));
    out.push_back(r);
  }
  return out;
}

// The channel outline: a clockwise ring around the channel row, half a cell in from the grid's west
// and east edges and a quarter of a cell into the rows beside it.
inline std::pair<std::vector<double>, std::vector<double>> valley_strip(const ValleySpec& s) {
  const double x0 = s.xll + 0.5 * s.cs, x1 = s.xll + (static_cast<double>(s.ncols) - 0.5) * s.cs;
  const double ymid = s.y_of(s.channel_row());
  const double y0 = ymid - 0.75 * s.cs, y1 = ymid + 0.75 * s.cs;
  return {{x0, x0, x1, x1, x0}, {y0, y1, y1, y0, y0}};
}

namespace detail {

inline bool write_bytes(const std::string& path, const std::vector<unsigned char>& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(out);
}

inline bool write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace detail

// Writes every input but the shapefiles into `folder` (a Linux path with its closing "/"), grid ID
// `id`, fuel and flame grids named "fuel" and "flame". Fuel model 2 in the upper zone, 1 below (and
// in the channel row); flame length 2.0; with "fuels.txt" (one limit, 1.0; rows "1 2" and "2 3") the
// upper zone is class 3 and the lower class 2. False when a file could not be written.
inline bool write_valley_grids(const std::string& folder, const std::string& id, const ValleySpec& s) {
  const std::int32_t ch = s.channel_row();
  const auto cells = static_cast<std::size_t>(s.ncols) * static_cast<std::size_t>(s.nrows);
  std::vector<unsigned char> fuel(4 * cells), flame(4 * cells), ang(4 * cells), slope(4 * cells),
      dir(2 * cells);
  const float pi = 3.14159265f;
  for (std::int32_t r = 1; r <= s.nrows; ++r)
    for (std::int32_t c = 1; c <= s.ncols; ++c) {
      const std::size_t i = static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(s.ncols) +
                            static_cast<std::size_t>(c - 1);
      const std::int32_t away = std::abs(r - ch);
      put_le<float>(&fuel[4 * i], away > s.upper_rows ? 2.0f : 1.0f);
      put_le<float>(&flame[4 * i], 2.0f);
      float angle = 0.0f, gradient = 0.01f;
      std::int16_t code = 0;
      if (r < ch) {
        angle = pi;  // flow to the south
        gradient = s.north_gradient;
        code = 4;
      } else if (r > ch) {
        angle = 0.0f;  // flow to the north
        gradient = s.south_gradient;
        code = 64;
      } else {
        angle = s.mirrored ? 1.5f * pi : 0.5f * pi;
        code = s.mirrored ? 16 : 1;
      }
      put_le<float>(&ang[4 * i], angle);
      put_le<float>(&slope[4 * i], gradient);
      put_le<std::int16_t>(&dir[2 * i], code);
    }
  auto header = [&](const std::string& name) {
    return write_nine_line_header(folder + name, s.ncols, s.nrows, s.xll, s.yll, static_cast<double>(s.cs));
  };
  bool ok = header("elev_" + id + ".hdr") && header("fuel.hdr") && header("flame.hdr");
  ok = ok && detail::write_text(folder + "fuels.txt", "1\r\n1.0\r\n2\r\n1 2\r\n2 3\r\n");
  ok = ok && detail::write_bytes(folder + "fuel.flt", fuel) &&
       detail::write_bytes(folder + "flame.flt", flame);
  ok = ok && detail::write_bytes(folder + "ang_" + id + ".flt", ang) &&
       detail::write_bytes(folder + "slope_" + id + ".flt", slope);
  return ok && detail::write_bytes(folder + "dir_" + id + ".rst", dir);
}

}  // namespace kestrand::mirrabel::valley
