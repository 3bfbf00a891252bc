// make-demo-surface-inputs: makes the inputs of the demo's raster and vector steps that no program
// of the suite writes and that an analyst brings from a GIS: the road lines, the fire-severity and
// cover-class rasters, the basins as polygons and the reach data sets of the length-weighted
// distributions. It works in the demo's drive c: folder after the DEM chain, watershed, Dorvique
// and Sarnuvo have run there, and uses their outputs the way an analyst would.
//   make-demo-surface-inputs FOLDER ID
// Reads FOLDER/data/elev_<ID> (the frame and elevations), FOLDER/grids/slope_<ID> (Dorvique),
// FOLDER/grids/watersheds_<ID> (watershed) and FOLDER/tables/reach_attributes_<ID> (Sarnuvo: the
// reaches with LENGTH_M and GRADIENT). Writes
//   data/roads_<ID>.shp        three road lines (field RoadID) across the DEM, crossing streams
//   grids/severity_<ID>.flt    fire-severity classes: 0 unburned, 1 low, 2 moderate, 3 high
//   grids/cover_<ID>.flt       cover classes: 1 forest, 2 grass on gentle low ground, 3 rock on steep slopes
//   grids/basins_<ID>.shp      one polygon per basin of the watershed grid (field BASIN_ID), its
//                              rings along cell borders, outer rings clockwise and holes counter-clockwise
//   cdf/reaches/{burned,unburned}_{ID,length,var}.bin  the reaches split by the fire severity at
//                              their middle vertex: reach ID (int32), length in m and channel
//                              gradient (float64), little-endian; reaches without a gradient left out
// Every grid is written on the DEM's frame through the suite's own raster and shapefile writers;
// the shapefiles get a copy of the DEM's .prj where it has one.
// Exit status 0 when every file was written, 1 with a message otherwise.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "datatable/data_table.h"
#include "datatable/shapefile_reader.h"
#include "datatable/table_open.h"
#include "datatable/vector_tables.h"
#include "grid/grid.h"
#include "grid/raster_reader.h"
#include "grid/raster_writer.h"
#include "inputfile/field_entry.h"
#include "platform/console.h"
#include "platform/endian.h"

namespace {

using namespace kestrand;
namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("make-demo-surface-inputs: " + what);
}

// The DEM's frame: column and row (1-based, row 1 northern) to map coordinates of cell corners.
struct Frame {
  int ncols = 0;
  int nrows = 0;
  double xmin = 0.0;
  double ymin = 0.0;
  double cellsize = 0.0;
  double top() const { return ymin + nrows * cellsize; }
  double width() const { return ncols * cellsize; }
  double height() const { return nrows * cellsize; }
  // The cell holding a point; false off the frame.
  bool cell_of(double x, double y, int& col, int& row) const {
    col = static_cast<int>(std::floor((x - xmin) / cellsize)) + 1;
    row = static_cast<int>(std::floor((top() - y) / cellsize)) + 1;
    return col >= 1 && col <= ncols && row >= 1 && row <= nrows;
  }
};

template <typename Grid>
void read_grid(Grid& g, const std::string& base) {
  ReadGrid(g, base);
  if (g.status != 0) fail("cannot read the raster " + base + " (run the earlier steps of the demo first)");
}

void write_grid(R4GRID_TYPE& g, const std::string& base) {
  WritefltR4(g, base);
  if (g.status != 0) fail("cannot write " + base);
}

R4GRID_TYPE new_grid(const Frame& f) {
  R4GRID_TYPE g;
  CreateGridOptions o;
  o.ncols = f.ncols;
  o.nrows = f.nrows;
  o.xmin = f.xmin;
  o.ymin = f.ymin;
  o.cellsize = f.cellsize;
  o.nodata = -9999.0f;
  o.initialValue = 0.0f;
  CreateGrid(g, o);
  if (g.status != 0) fail("cannot make a grid of the DEM's size");
  return g;
}

// Fire severity: a burn scar of irregular outline (an ellipse whose radius varies with the
// direction) west of the DEM's middle, high severity at its core and on the upper slopes; cells
// outside the DEM's data are missing.
void make_severity(const Frame& f, const R4GRID_TYPE& elev, R4GRID_TYPE& sev) {
  const double cx = f.xmin + 0.38 * f.width(), cy = f.ymin + 0.55 * f.height();
  const double ax = 0.22 * f.width(), ay = 0.17 * f.height();
  for (int r = 1; r <= f.nrows; ++r)
    for (int c = 1; c <= f.ncols; ++c) {
      const double x = f.xmin + (c - 0.5) * f.cellsize, y = f.top() - (r - 0.5) * f.cellsize;
      const double dx = (x - cx) / ax, dy = (y - cy) / ay;
      const double angle = std::atan2(dy, dx);
      const double reach = 1.0 + 0.18 * std::sin(3.0 * angle) + 0.08 * std::cos(5.0 * angle);
      const double d = std::hypot(dx, dy) / reach;
      float cls = 0.0f;
      if (d < 1.0) cls = d < 0.45 ? 3.0f : d < 0.75 ? 2.0f : 1.0f;
      // Fire runs upslope: the upper ground of the scar burns one class hotter.
      if (cls > 0.0f && cls < 3.0f && elev.val(c, r) > 600.0f) cls += 1.0f;
      // Ground outside the DEM's data has no severity.
      sev.val(c, r) = elev.val(c, r) == elev.nodata ? sev.nodata : cls;
    }
}

// Cover classes from the terrain: grass on gentle low ground, rock on the steepest slopes,
// forest elsewhere; cells outside the DEM's data are missing.
void make_cover(const Frame& f, const R4GRID_TYPE& elev, const R4GRID_TYPE& slope, R4GRID_TYPE& cover) {
  for (int r = 1; r <= f.nrows; ++r)
    for (int c = 1; c <= f.ncols; ++c) {
      const float s = slope.val(c, r), z = elev.val(c, r);
      float cls = 1.0f;
      if (s != slope.nodata && s < 0.08f && z < 420.0f) cls = 2.0f;
      if (s != slope.nodata && s > 0.55f) cls = 3.0f;
      // Ground outside the DEM's data has no cover class.
      cover.val(c, r) = z == elev.nodata ? cover.nodata : cls;
    }
}

// Three roads given as points in fractions of the frame (from its lower-left corner): a road up
// the length of the DEM, a cross road and a spur into the burn scar.
void make_roads(const Frame& f, const std::string& base) {
  const std::vector<std::vector<std::pair<double, double>>> roads{
      {{0.08, 0.10},
       {0.20, 0.22},
       {0.27, 0.31},
       {0.36, 0.38},
       {0.44, 0.49},
       {0.55, 0.56},
       {0.63, 0.66},
       {0.74, 0.74},
       {0.86, 0.86}},
      {{0.05, 0.62},
       {0.16, 0.60},
       {0.28, 0.66},
       {0.40, 0.63},
       {0.52, 0.68},
       {0.66, 0.64},
       {0.80, 0.70},
       {0.93, 0.67}},
      {{0.44, 0.49}, {0.40, 0.42}, {0.33, 0.45}, {0.27, 0.50}}};
  LINEVECTORTYPE t;
  NewDataTable(t, std::nullopt, std::vector<ATTRIBUTETYPE>{field_entry("RoadID", "I4", 6, 0)},
               static_cast<std::int64_t>(roads.size()));
  t.initializeSegments();
  for (size_t i = 0; i < roads.size(); ++i) {
    std::vector<double> xs, ys;
    for (const auto& [u, v] : roads[i]) {
      xs.push_back(f.xmin + u * f.width());
      ys.push_back(f.ymin + v * f.height());
    }
    const auto rec = static_cast<std::int64_t>(i + 1);
    t.setSegmentXY(rec, xs, ys);
    t.WriteI4Value(1, rec, static_cast<std::int32_t>(100 + i + 1));
  }
  t.WriteShapefile(base);
  if (t.status != 0) fail("cannot write " + base);
}

// The outline of every basin of the watershed grid: the cell borders between a basin's cells and
// the rest, chained into rings with the basin on their right (clockwise outer rings, counter-
// clockwise holes). Where two cells of a basin touch only at a corner the ring turns right, so
// each ring stays simple.
void make_basin_polygons(const Frame& f, const R4GRID_TYPE& basins, const std::string& base) {
  std::map<std::int32_t, int> ids;  // basin ID -> record
  for (int r = 1; r <= f.nrows; ++r)
    for (int c = 1; c <= f.ncols; ++c) {
      const float v = basins.val(c, r);
      if (v != basins.nodata && v > 0.0f) ids.emplace(static_cast<std::int32_t>(v), 0);
    }
  if (ids.empty()) fail("the watershed grid holds no basin");
  int rec = 0;
  for (auto& [id, k] : ids) k = ++rec;

  POLYVECTORTYPE t;
  NewDataTable(
      t, std::nullopt,
      std::vector<ATTRIBUTETYPE>{field_entry("BASIN_ID", "I4", 8, 0), field_entry("AREA_KM2", "R8", 12, 3)},
      static_cast<std::int64_t>(ids.size()));
  t.polygon.resize(ids.size());
  t.polygon_allocated = true;

  // Corners are (i, j): i = 0 .. ncols from west to east, j = 0 .. nrows from north to south.
  // Directions in map terms: 0 east, 1 south, 2 west, 3 north; the right turn of d is (d + 1) % 4.
  const int di[4] = {1, 0, -1, 0}, dj[4] = {0, 1, 0, -1};
  const auto key = [&](int i, int j) { return static_cast<std::int64_t>(j) * (f.ncols + 1) + i; };
  for (const auto& [id, record] : ids) {
    const auto inside = [&, id = id](int c, int r) {
      return c >= 1 && c <= f.ncols && r >= 1 && r <= f.nrows && basins.val(c, r) == static_cast<float>(id);
    };
    // Outgoing border edges per corner, as a bit set of directions.
    std::map<std::int64_t, unsigned> out;
    std::int64_t cells = 0;
    for (int r = 1; r <= f.nrows; ++r)
      for (int c = 1; c <= f.ncols; ++c) {
        if (!inside(c, r)) continue;
        ++cells;
        // Cell (c, r) has the corners (c-1, r-1) north-west .. (c, r) south-east.
        if (!inside(c, r - 1)) out[key(c - 1, r - 1)] |= 1u << 0;  // north side, eastwards
        if (!inside(c + 1, r)) out[key(c, r - 1)] |= 1u << 1;      // east side, southwards
        if (!inside(c, r + 1)) out[key(c, r)] |= 1u << 2;          // south side, westwards
        if (!inside(c - 1, r)) out[key(c - 1, r)] |= 1u << 3;      // west side, northwards
      }
    POLYGONTYPE& p = t.polygon[static_cast<size_t>(record - 1)];
    while (!out.empty()) {
      const std::int64_t start = out.begin()->first;
      int i = static_cast<int>(start % (f.ncols + 1)), j = static_cast<int>(start / (f.ncols + 1));
      int d = -1;
      std::vector<std::pair<int, int>> ring{{i, j}};
      do {
        unsigned& bits = out[key(i, j)];
        int next = -1;
        if (d < 0) {
          for (int k = 0; k < 4 && next < 0; ++k)
            if (bits & (1u << k)) next = k;
        } else {
          for (const int k : {(d + 1) % 4, d, (d + 3) % 4})
            if (next < 0 && (bits & (1u << k))) next = k;
        }
        if (next < 0) fail("basin " + std::to_string(id) + ": an outline does not close");
        bits &= ~(1u << next);
        if (bits == 0) out.erase(key(i, j));
        // A corner where the outline goes straight on is dropped.
        if (next == d) ring.pop_back();
        i += di[next];
        j += dj[next];
        d = next;
        ring.emplace_back(i, j);
      } while (key(i, j) != start);
      p.ring.push_back(static_cast<std::int32_t>(p.x.size()));
      for (const auto& [ci, cj] : ring) {
        p.x.push_back(f.xmin + ci * f.cellsize);
        p.y.push_back(f.top() - cj * f.cellsize);
      }
    }
    p.xmin = *std::min_element(p.x.begin(), p.x.end());
    p.xmax = *std::max_element(p.x.begin(), p.x.end());
    p.ymin = *std::min_element(p.y.begin(), p.y.end());
    p.ymax = *std::max_element(p.y.begin(), p.y.end());
    t.WriteI4Value(1, record, id);
    t.WriteR8Value(2, record, static_cast<double>(cells) * f.cellsize * f.cellsize / 1.0e6);
  }
  t.WritePolygonShapefile(base);
  if (t.status != 0) fail("cannot write " + base);
}

// The reaches as two data sets of (ID, length, gradient) records, by the fire severity under each
// reach's middle vertex.
void make_reach_sets(const Frame& f, const R4GRID_TYPE& sev, const std::string& reachBase,
                     const std::string& folder) {
  LINEVECTORTYPE reaches;
  ReadPolylineShapefile(reaches, reachBase);
  if (reaches.status != 0) fail("cannot read the reach table " + reachBase + " (run Sarnuvo's step first)");
  const std::int32_t idField = reaches.fieldNumber("ID"), lengthField = reaches.fieldNumber("LENGTH_M"),
                     gradientField = reaches.fieldNumber("GRADIENT");
  if (idField == 0 || lengthField == 0 || gradientField == 0)
    fail(reachBase + " lacks one of the fields ID, LENGTH_M and GRADIENT");
  struct Set {
    std::vector<unsigned char> id, length, value;
    void add(std::int32_t i, double len, double v) {
      for (auto [bytes, size] : {std::pair{&id, 4}, std::pair{&length, 8}, std::pair{&value, 8}})
        bytes->resize(bytes->size() + size);
      put_le(id.data() + id.size() - 4, i);
      put_le(length.data() + length.size() - 8, len);
      put_le(value.data() + value.size() - 8, v);
    }
  } burned, unburned;
  for (std::int64_t k = 1; k <= reaches.RecordCount(); ++k) {
    std::int32_t id = 0;
    double length = 0.0, gradient = 0.0;
    reaches.ReadI4Value(idField, k, id);
    reaches.ReadR8Value(lengthField, k, length);
    reaches.ReadR8Value(gradientField, k, gradient);
    if (!(gradient >= 0.0) || !(length > 0.0) || !reaches.has_segment(k)) continue;
    const SEGMENTTYPE& s = reaches.segment[static_cast<size_t>(k - 1)];
    if (s.x.empty()) continue;
    const size_t mid = s.x.size() / 2;
    int c = 0, r = 0;
    const bool burnt = f.cell_of(s.x[mid], s.y[mid], c, r) && sev.val(c, r) > 0.0f;
    (burnt ? burned : unburned).add(id, length, gradient);
  }
  fs::create_directories(folder);
  for (const auto& [name, set] :
       {std::pair<std::string, const Set*>{"burned", &burned}, {"unburned", &unburned}})
    for (const auto& [suffix, bytes] :
         {std::pair<std::string, const std::vector<unsigned char>*>{"_ID.bin", &set->id},
          {"_length.bin", &set->length},
          {"_var.bin", &set->value}}) {
      const std::string file = folder + "/" + name + suffix;
      std::ofstream o(file, std::ios::binary | std::ios::trunc);
      o.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
      if (!o) fail("cannot write " + file);
    }
  std::cout << "Reach data sets: " << burned.id.size() / 4 << " burned and " << unburned.id.size() / 4
            << " unburned reaches\n";
}

// The library's own console lines (a writer's dBASE size lines, its reports) are kept back and
// shown only when the run fails, beside the generator's message.
class HeldConsole {
 public:
  HeldConsole() { console().set_output(&held_); }
  ~HeldConsole() { console().set_output(nullptr); }
  HeldConsole(const HeldConsole&) = delete;
  HeldConsole& operator=(const HeldConsole&) = delete;
  std::string text() const { return held_.str(); }

 private:
  std::ostringstream held_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make-demo-surface-inputs FOLDER ID\n";
    return 2;
  }
  HeldConsole held;
  try {
    const std::string folder = argv[1], id = argv[2];
    R4GRID_TYPE elev, slope, basins;
    read_grid(elev, folder + "/data/elev_" + id);
    read_grid(slope, folder + "/grids/slope_" + id);
    read_grid(basins, folder + "/grids/watersheds_" + id);
    Frame f{elev.ncols, elev.nrows, elev.xmin, elev.ymin, elev.cellsize};
    for (const R4GRID_TYPE* g : {&slope, &basins})
      if (g->ncols != f.ncols || g->nrows != f.nrows)
        fail("the slope and watershed grids must lie on the DEM's frame");

    R4GRID_TYPE sev = new_grid(f), cover = new_grid(f);
    make_severity(f, elev, sev);
    write_grid(sev, folder + "/grids/severity_" + id);
    make_cover(f, elev, slope, cover);
    write_grid(cover, folder + "/grids/cover_" + id);
    make_roads(f, folder + "/data/roads_" + id);
    make_basin_polygons(f, basins, folder + "/grids/basins_" + id);
    // The shapefiles take the DEM's coordinate system where it has one.
    const std::string prj = folder + "/data/elev_" + id + ".prj";
    if (fs::exists(prj))
      for (const std::string& to :
           {folder + "/data/roads_" + id + ".prj", folder + "/grids/basins_" + id + ".prj"})
        fs::copy_file(prj, to, fs::copy_options::overwrite_existing);
    make_reach_sets(f, sev, folder + "/tables/reach_attributes_" + id, folder + "/cdf/reaches");
    std::cout << "Demo inputs in " << folder << ": roads_" << id << ", severity_" << id << ", cover_" << id
              << ", basins_" << id << ", cdf/reaches\n";
  } catch (const std::exception& e) {
    std::cerr << held.text() << e.what() << "\n";
    return 1;
  }
  return 0;
}
