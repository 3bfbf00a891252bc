// make-demo-channel-inputs: the small inputs of the hillslope programs that no program of the suite
// makes and that a user brings from outside (land-cover and soil maps, fire-behaviour runs, channel
// outlines, WEPP hillslope runs), made here from the DEM and from what earlier demo steps wrote, so
// that `make demo` can run Ulvenar, Mirrabel and Halbrune on the sample DEM. The values are
// plausible, not measured: they follow elevation so that the outputs show some pattern.
//   make-demo-channel-inputs classes DATA ID
//       cover_<ID>, soil_<ID>: land-cover classes 1..3 and soil classes 1..2 (.flt/.hdr)
//   make-demo-channel-inputs fire DATA ID REACHES WIDTHFIELD
//       fuel_<ID> (fuel models 1..2), flame_<ID> (flame lengths, m), fuels.txt (severity matrix),
//       reaches_acw_<ID> (the reaches of REACHES with ID, DOWN_ID and the channel width ACW_M from
//       WIDTHFIELD), cw_<ID> (channel outlines: one polygon per reach segment, as wide as the
//       channel; one that would reach past the DEM's frame is left out, as Mirrabel reads only
//       outlines inside its grid), and for the fire-probability weighting annual_<ID> (annual fire
//       probability), fh_low_<ID> and fh_high_<ID> (shares of fires with flame heights up to 2 m and above)
//   make-demo-channel-inputs wepp DATA ID WINGTABLE
//       wepp_0_<ID>.csv .. wepp_2_<ID>.csv: hillslope sediment-yield quantiles (p10, p50, p90; t/yr)
//       per drainage wing of Ulvenar's wing table WINGTABLE for fire-severity levels 0 (unburned),
//       1 (low) and 2 (high), in the layout of a WEPP batch summary
// DATA is the data folder (a Linux path ending in '/'); every file is written there. Exit status 0
// on success, 1 with a line on standard error when an input cannot be read or an output written.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "datatable/shapefile_reader.h"
#include "datatable/table_open.h"
#include "datatable/vector_tables.h"
#include "grid/grid.h"
#include "grid/raster_reader.h"
#include "grid/raster_writer.h"
#include "inputfile/attribute_list.h"
#include "inputfile/field_entry.h"

namespace {

using namespace kestrand;

// The DEM of the data folder, with its lowest and highest elevation.
struct Dem {
  R4GRID_TYPE grid;
  float low = 0.0f;
  float high = 0.0f;
  // The elevation of flat cell i scaled to 0..1 (0 for nodata cells).
  float relative(size_t i) const {
    const float z = grid.cells[i];
    if (z == grid.nodata || high <= low) return 0.0f;
    return (z - low) / (high - low);
  }
};

Dem read_dem(const std::string& data, const std::string& id) {
  Dem d;
  ReadGrid(d.grid, data + "elev_" + id);
  if (d.grid.status != 0 || d.grid.cells.empty())
    throw std::runtime_error("cannot read the DEM " + data + "elev_" + id);
  bool first = true;
  for (float z : d.grid.cells) {
    if (z == d.grid.nodata) continue;
    d.low = first ? z : std::min(d.low, z);
    d.high = first ? z : std::max(d.high, z);
    first = false;
  }
  return d;
}

// The DEM's projection file beside a raster or shapefile `base` made here, when the DEM has one.
void copy_projection(const std::string& data, const std::string& id, const std::string& base) {
  std::ifstream in(data + "elev_" + id + ".prj", std::ios::binary);
  if (!in) return;
  std::ofstream out(base + ".prj", std::ios::binary);
  out << in.rdbuf();
  out.close();
  if (!out) throw std::runtime_error("cannot write " + base + ".prj");
}

// Writes a grid on the DEM's frame whose cell i holds f(i); the DEM's nodata cells stay -9999.
template <typename F>
void write_layer(const std::string& data, const std::string& id, const std::string& stem, F f) {
  Dem d = read_dem(data, id);
  for (size_t i = 0; i < d.grid.cells.size(); ++i)
    if (d.grid.cells[i] != d.grid.nodata) d.grid.cells[i] = f(d, i);
  WritefltR4(d.grid, data + stem + id);
  if (d.grid.status != 0) throw std::runtime_error("cannot write " + data + stem + id);
  copy_projection(data, id, data + stem + id);
  std::cout << "Wrote " << data << stem << id << ".flt\n";
}

void write_text(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary);
  out << text;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + name);
  std::cout << "Wrote " << name << "\n";
}

void classes(const std::string& data, const std::string& id) {
  // Cover: 1 valley floors (lowest third of the relief), 2 mid slopes, 3 ridges.
  write_layer(data, id, "cover_",
              [](const Dem& d, size_t i) { return std::min(3.0f, 1.0f + std::floor(3.0f * d.relative(i))); });
  // Soil: 1 below the middle of the relief, 2 above.
  write_layer(data, id, "soil_", [](const Dem& d, size_t i) { return d.relative(i) < 0.5f ? 1.0f : 2.0f; });
}

// The reaches with their channel widths, and the channel outlines around them.
void reaches_and_outlines(const std::string& data, const std::string& id, const std::string& reaches,
                          const std::string& widthField) {
  LINEVECTORTYPE in;
  ReadPolylineShapefile(in, reaches);
  if (in.status != 0) throw std::runtime_error("cannot read the reach shapefile " + reaches);
  const std::int32_t idField = in.fieldNumber("ID"), downField = in.fieldNumber("DOWN_ID"),
                     widthNumber = in.fieldNumber(widthField);
  if (idField < 1 || downField < 1 || widthNumber < 1)
    throw std::runtime_error(reaches + " needs the fields ID, DOWN_ID and " + widthField);
  const std::int64_t n = in.RecordCount();

  LINEVECTORTYPE out;
  NewDataTable(out, std::nullopt,
               std::vector<ATTRIBUTETYPE>{field_entry("ID", "I4", 10, 0), field_entry("DOWN_ID", "I4", 10, 0),
                                          field_entry("ACW_M", "R4", 7, 2)},
               n);
  out.initializeSegments();
  struct Quad {
    std::vector<double> x, y;
    std::int32_t reach;
  };
  std::vector<Quad> quads;
  // The DEM's frame: an outline must lie strictly inside it (a reach along the DEM's edge would
  // otherwise give outlines half a width past it).
  double left = 0.0, right = 0.0, bottom = 0.0, top = 0.0;
  {
    const Dem d = read_dem(data, id);
    left = d.grid.xmin;
    bottom = d.grid.ymin;
    right = d.grid.xmin + d.grid.ncols * d.grid.cellsize;
    top = d.grid.ymin + d.grid.nrows * d.grid.cellsize;
  }
  const auto inside = [&](double x, double y) { return x > left && x < right && y > bottom && y < top; };
  for (std::int64_t r = 1; r <= n; ++r) {
    std::int32_t reach = 0, down = 0;
    double width = 0.0;
    in.ReadI4Value(idField, r, reach);
    in.ReadI4Value(downField, r, down);
    in.ReadR8Value(widthNumber, r, width);
    if (!(width > 0.0) || width > 1000.0) width = 1.0;  // a reach without a width value
    std::vector<double> xs, ys;
    in.Vertices(r, xs, ys);
    out.WriteI4Value(1, r, reach);
    out.WriteI4Value(2, r, down);
    out.WriteR4Value(3, r, static_cast<float>(width));
    out.setSegmentXY(r, xs, ys);
    // One rectangle per segment, the channel's width across and reaching half a width past each end
    // so that neighbouring rectangles overlap at the bends.
    for (size_t k = 1; k < xs.size(); ++k) {
      const double dx = xs[k] - xs[k - 1], dy = ys[k] - ys[k - 1], len = std::hypot(dx, dy);
      if (len <= 0.0) continue;
      const double h = width / 2.0, ux = dx / len * h, uy = dy / len * h;  // along, half a width
      const double px = -uy, py = ux;                                      // across, half a width
      const double ax = xs[k - 1] - ux, ay = ys[k - 1] - uy, bx = xs[k] + ux, by = ys[k] + uy;
      // Clockwise, as outer rings of a shapefile go.
      // (left of the start, left of the end, right of the end, right of the start).
      if (!inside(ax + px, ay + py) || !inside(bx + px, by + py) || !inside(bx - px, by - py) ||
          !inside(ax - px, ay - py))
        continue;
      quads.push_back({{ax + px, bx + px, bx - px, ax - px, ax + px},
                       {ay + py, by + py, by - py, ay - py, ay + py},
                       reach});
    }
  }
  out.WriteShapefile(data + "reaches_acw_" + id);
  if (out.status != 0) throw std::runtime_error("cannot write " + data + "reaches_acw_" + id);
  copy_projection(data, id, data + "reaches_acw_" + id);
  std::cout << "Wrote " << data << "reaches_acw_" << id << ".shp (" << n << " reaches)\n";

  POLYVECTORTYPE cw;
  NewDataTable(cw, std::nullopt, std::vector<ATTRIBUTETYPE>{field_entry("REACH_ID", "I4", 10, 0)},
               static_cast<std::int64_t>(quads.size()));
  cw.polygon.resize(quads.size());
  cw.polygon_allocated = true;
  for (size_t i = 0; i < quads.size(); ++i) {
    POLYGONTYPE& p = cw.polygon[i];
    p.ring = {0};
    p.x = quads[i].x;
    p.y = quads[i].y;
    p.xmin = *std::min_element(p.x.begin(), p.x.end());
    p.xmax = *std::max_element(p.x.begin(), p.x.end());
    p.ymin = *std::min_element(p.y.begin(), p.y.end());
    p.ymax = *std::max_element(p.y.begin(), p.y.end());
    cw.WriteI4Value(1, static_cast<std::int64_t>(i + 1), quads[i].reach);
  }
  cw.WritePolygonShapefile(data + "cw_" + id);
  if (cw.status != 0) throw std::runtime_error("cannot write " + data + "cw_" + id);
  copy_projection(data, id, data + "cw_" + id);
  std::cout << "Wrote " << data << "cw_" << id << ".shp (" << quads.size() << " outlines)\n";
}

void fire(const std::string& data, const std::string& id, const std::string& reaches,
          const std::string& widthField) {
  // Fuel model 1 (grass and litter) in the lower half of the relief, 2 (timber with shrubs) above.
  write_layer(data, id, "fuel_", [](const Dem& d, size_t i) { return d.relative(i) < 0.5f ? 1.0f : 2.0f; });
  // Flame lengths from 0.5 m on the valley floors to 3.5 m on the ridges.
  write_layer(data, id, "flame_", [](const Dem& d, size_t i) { return 0.5f + 3.0f * d.relative(i); });
  // Two flame-length limits (1.2 and 2.4 m) give three flame classes; per fuel model the severity
  // class of each: grass burns low, moderate, moderate; timber low, moderate, high.
  write_text(data + "fuels.txt", "2\n1.2\n2.4\n2\n1 2 2\n1 2 3\n");
  // The yearly chance of a fire, from 1 % on the floors to 3 % on the ridges, and the share of fires
  // burning with flame heights up to 2 m (most on the floors) and above 2 m (the rest).
  write_layer(data, id, "annual_", [](const Dem& d, size_t i) { return 0.01f + 0.02f * d.relative(i); });
  write_layer(data, id, "fh_low_", [](const Dem& d, size_t i) { return 0.9f - 0.6f * d.relative(i); });
  write_layer(data, id, "fh_high_", [](const Dem& d, size_t i) { return 0.1f + 0.6f * d.relative(i); });
  reaches_and_outlines(data, id, reaches, widthField);
}

// The comma-separated values of a line, blanks around them removed.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream ss(line);
  for (std::string item; std::getline(ss, item, ',');) {
    const size_t a = item.find_first_not_of(" \r"), b = item.find_last_not_of(" \r");
    out.push_back(a == std::string::npos ? std::string() : item.substr(a, b - a + 1));
  }
  return out;
}

void wepp(const std::string& data, const std::string& id, const std::string& wingTable) {
  // Ulvenar's wing table: per wing one line "reach ID, wing ID, OFE count, covers, soils, width,
  // aspect", then one line per OFE "cover, soil, length, points, profile pairs...".
  std::ifstream in(wingTable);
  if (!in) throw std::runtime_error("cannot read the wing table " + wingTable);
  struct Wing {
    long reach, wing;
    double area;  // m2
    double gradient;
  };
  std::vector<Wing> wings;
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> w = split(line);
    if (w.size() < 7) continue;
    Wing g{std::stol(w[0]), std::stol(w[1]), 0.0, 0.0};
    const int ofes = std::stoi(w[2]);
    const double width = std::stod(w[5]);
    double length = 0.0, rise = 0.0;
    for (int k = 0; k < ofes && std::getline(in, line); ++k) {
      const std::vector<std::string> o = split(line);
      if (o.size() < 4) throw std::runtime_error("short OFE line in " + wingTable + ": " + line);
      const double l = std::stod(o[2]);
      // The mean of the profile's gradients (every second value after the point count).
      double sum = 0.0;
      int count = 0;
      for (size_t j = 5; j < o.size(); j += 2, ++count) sum += std::stod(o[j]);
      length += l;
      rise += l * (count > 0 ? sum / count : 0.0);
    }
    g.area = width * length;
    g.gradient = length > 0.0 ? rise / length : 0.0;
    wings.push_back(g);
  }
  if (wings.empty()) throw std::runtime_error("no wings in " + wingTable);
  // Yields grow with the wing's area and gradient and with the severity: a plausible spread, not a
  // model. Each row: reach, wing, minimum, maximum, mean, then the yields at p10, p50 and p90.
  const double severityFactor[3] = {1.0, 8.0, 40.0};
  for (int level = 0; level < 3; ++level) {
    std::ostringstream t;
    t << "REACH_ID,WING_ID,MIN,MAX,MEAN,p10,p50,p90\n" << std::fixed << std::setprecision(5);
    for (const Wing& g : wings) {
      const double median = 0.5 * g.area / 10000.0 * (0.2 + g.gradient) * severityFactor[level];
      t << g.reach << "," << g.wing << "," << 0.0 << "," << 6.0 * median << "," << 1.4 * median << ","
        << 0.2 * median << "," << median << "," << 3.5 * median << "\n";
    }
    write_text(data + "wepp_" + std::to_string(level) + "_" + id + ".csv", t.str());
  }
  std::cout << wings.size() << " wings\n";
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage =
      "usage: make-demo-channel-inputs classes DATA ID\n"
      "       make-demo-channel-inputs fire DATA ID REACHES WIDTHFIELD\n"
      "       make-demo-channel-inputs wepp DATA ID WINGTABLE\n";
  const std::vector<std::string> a(argv + 1, argv + argc);
  try {
    if (a.size() == 3 && a[0] == "classes") {
      classes(a[1], a[2]);
    } else if (a.size() == 5 && a[0] == "fire") {
      fire(a[1], a[2], a[3], a[4]);
    } else if (a.size() == 4 && a[0] == "wepp") {
      wepp(a[1], a[2], a[3]);
    } else {
      std::cerr << usage;
      return 2;
    }
  } catch (const std::exception& e) {
    std::cerr << "make-demo-channel-inputs: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
