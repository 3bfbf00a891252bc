#include "tools/channel_kit/channel_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "channel/nodes/channel_node_list.h"
#include "channel/nodes/channels.h"
#include "channel/nodes/node_list_construction.h"
#include "channel/nodes/node_network_file.h"
#include "datatable/table_open.h"
#include "datatable/vector_tables.h"
#include "dem/dem.h"
#include "dem/dem_setup.h"
#include "dem/flow_accumulation.h"
#include "dem/flow_direction.h"
#include "grid/map_units.h"
#include "grid/raster_reader.h"
#include "grid/raster_writer.h"
#include "inputfile/field_entry.h"
#include "inputfile/input_file.h"
#include "inputfile/utilities.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "tools/channel_kit/kit_file.h"

#ifndef KESTRAND_EXAMPLES
#define KESTRAND_EXAMPLES "examples"
#endif

namespace kestrand::channel_kit {

namespace fs = std::filesystem;

namespace {

// What the kit reads of a DEM-chain keyword file before the set-up: the data directory (the value
// of its last PATH, DATA DIRECTORY or DATA PATH line, as the set-up reads it; "" when it has none),
// its last LENGTH SCALE line (a keyword of the kit's, which the set-up passes over) and the DEM
// units letter of its last DEM UNITS line ('m' without one).
struct ChainKeywords {
  std::string path;
  std::optional<double> lengthScale;
  char units = 'm';
};

ChainKeywords read_chain_keywords(const std::string& keywordFile) {
  ConsoleRedirect quiet;
  INPUTFILETYPE input = NewInputFile(keywordFile);
  if (input.status != 0)
    throw std::runtime_error("channel kit: cannot read the chain keyword file " + keywordFile + "\n" +
                             quiet.text());
  ChainKeywords k;
  std::string keyword, scaleText;
  bool scaleGiven = false;
  std::vector<std::string> args;
  for (;;) {
    input.GetLine(&keyword, &args);
    if (input.status != 0) break;
    const std::string_view key = trim(keyword);
    if (is_one_of(key, {"PATH", "DATA DIRECTORY", "DATA PATH"}) && !args.empty()) {
      k.path = std::string(trim_right(split_argument(args[0]).value));
    } else if (key == "LENGTH SCALE") {
      scaleGiven = true;
      scaleText = args.empty() ? std::string() : std::string(trim(split_argument(args[0]).value));
    } else if (key == "DEM UNITS" && !args.empty()) {
      const std::string_view v = trim(split_argument(args[0]).value);
      if (!v.empty()) k.units = v[0];
    }
  }
  input.CloseInputFile(false);
  if (scaleGiven) {
    char* end = nullptr;
    const double v = std::strtod(scaleText.c_str(), &end);
    if (scaleText.empty() || end != scaleText.c_str() + scaleText.size() || !std::isfinite(v) || !(v > 0.0))
      throw std::runtime_error("channel kit: LENGTH SCALE \"" + scaleText + "\" of the chain keyword file " +
                               keywordFile + " is not a positive number of metres; nothing was written");
    k.lengthScale = v;
  }
  return k;
}

// Keeps the console of the chain; a failed step throws with what it printed.
[[noreturn]] void fail(const std::string& step, const ConsoleRedirect& console) {
  std::string text = console.text();
  if (text.size() > 4000) text = "..." + text.substr(text.size() - 4000);
  throw std::runtime_error("channel kit: " + step + " failed\n" + text);
}

// The western edge of a list's column c and the southern edge of its row r.
double cell_west(const CHANNELNODELIST_TYPE& list, int c) {
  return list.CellX(c);
}
double cell_south(const CHANNELNODELIST_TYPE& list, int r) {
  return list.CellY(r);
}

// A number in a form every reader takes back exactly enough (17 significant digits).
std::string num(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// The instruction file: only lines 8-10 (width, depth and flow model) are read by the suite.
void write_instruction_file(const std::string& name) {
  write_kit_file(name,
                 "Network builder instructions (channel fixture kit)\n"
                 "Lines 1-7 are the builder's own switches; the suite reads lines 8-10 only.\n"
                 "1      channel initiation: area-slope threshold\n"
                 "1      node spacing: one node per DEM cell\n"
                 "1      smoothing of node positions: on\n"
                 "0      debug output: off\n"
                 "0      reserved\n"
                 "2      width model: 2 = c1 A^c2 P^c3\n"
                 "2      depth model: 2 = c1 A^c2 P^c3\n"
                 "1      flow model: 1 = mean annual flow c1 A^c2 P^c3\n");
}

// The parameter file: lines 18-22 the gradient fit, 24-26 width, 27-29 depth, 42-44 flow; the
// other lines hold the builder's own parameters and are documented only.
void write_parameter_file(const std::string& name) {
  const KitCoefficients& k = kKitCoefficients;
  std::vector<std::string> lines(44);
  for (size_t i = 0; i < lines.size(); ++i)
    lines[i] = "0      unused by the suite (line " + std::to_string(i + 1) + ")";
  lines[0] =
      "Network builder parameters (channel fixture kit): values chosen for plausible results, not calibrated";
  lines[16] = "Gradient fit, lines 18-22:";
  lines[17] = num(k.windowMin) + "      shortest gradient-fit window, m";
  lines[18] = num(k.windowMax) + "      longest gradient-fit window, m";
  lines[19] = num(k.gradientMin) + "      gradient at or below which the longest window is used";
  lines[20] = num(k.gradientMax) + "      gradient at or above which the shortest window is used";
  lines[21] = std::to_string(k.order) + "      order of the fitted polynomial";
  lines[22] = "Width c1 A^c2 P^c3 (A km2, P m), lines 24-26; depth likewise, lines 27-29:";
  for (int j = 0; j < 3; ++j) {
    lines[static_cast<size_t>(23 + j)] = num(k.width[j]) + "      width coefficient " + std::to_string(j + 1);
    lines[static_cast<size_t>(26 + j)] = num(k.depth[j]) + "      depth coefficient " + std::to_string(j + 1);
    lines[static_cast<size_t>(41 + j)] =
        num(k.flow[j]) + "      mean annual flow coefficient " + std::to_string(j + 1);
  }
  lines[40] = "Mean annual flow c1 A^c2 P^c3 (m3/s), lines 42-44:";
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  write_kit_file(name, text);
}

// The valley parameter file: keyword syntax; the defaults with a shorter radius for small DEMs.
void write_valley_parameter_file(const std::string& name, double cellsize) {
  std::string steps;
  for (double h : kKitValleySteps) steps += num(h) + "\n";
  const double radius = std::max(200.0, 25.0 * cellsize);
  write_kit_file(name,
                 "# Valley-width parameters of the channel fixture kit\n"
                 "CHANNEL SMOOTHING: NONE\n"
                 "CLEANING ITERATIONS: 10\n"
                 "AWD: 43\n"
                 "AWE: 3\n"
                 "NW: 250\n"
                 "MAX RADIUS: " +
                     num(radius) +
                     "\n"
                     "MIN RADIUS: " +
                     num(std::max(100.0, 2.0 * cellsize)) +
                     "\n"
                     "NW VALLEY: 20\n"
                     "MINIMUM AREA: 0\n"
                     "STEPS: " +
                     std::to_string(kKitValleySteps.size()) + "\n" + steps);
}

// The index-curve file: gradient and width curves, nodes steeper than 0.2 unscored.
void write_index_curve_file(const std::string& name) {
  write_kit_file(name,
                 "# Index curves of the channel fixture kit\n"
                 "MAXIMUM DOWNSTREAM GRADIENT: 0.2\n"
                 "INDEX CURVES: 2\n"
                 "GRADIENT: 3\n"
                 "0.0, 1.0\n"
                 "0.02, 1.0\n"
                 "0.1, 0.0\n"
                 "WIDTH: 3\n"
                 "0.0, 0.0\n"
                 "3.0, 0.5\n"
                 "10.0, 1.0\n");
}

// The precipitation raster (metres a year): 1.3 m at the mid elevation of the DEM's valid cells,
// 0.5 mm more per metre above it, so that the precipitation exponents matter. A cell the chain
// takes for nodata (at or below the DEM's nodata value) holds the raster's nodata value.
void write_precipitation(R4GRID_TYPE& elev, const std::string& name) {
  R4GRID_TYPE p;
  const float nodata = -9999.0f;
  CreateGrid(p, {.templateHeader = &elev, .nodata = nodata, .initialValue = nodata, .onDisk = false});
  const KitCoefficients& k = kKitCoefficients;
  const float demNodata = elev.nodata;
  auto valid = [&](float e) { return e > demNodata; };
  float lo = 0.0f, hi = 0.0f;
  bool any = false;
  for (int r = 1; r <= elev.nrows; ++r)
    for (int c = 1; c <= elev.ncols; ++c) {
      const float e = elev.val(c, r);
      if (!valid(e)) continue;
      if (!any || e < lo) lo = e;
      if (!any || e > hi) hi = e;
      any = true;
    }
  const float mid = 0.5f * (lo + hi);
  for (int r = 1; r <= elev.nrows; ++r)
    for (int c = 1; c <= elev.ncols; ++c) {
      const float e = elev.val(c, r);
      p.val(c, r) = valid(e) ? k.precipitationMetres + 0.0005f * (e - mid) : nodata;
    }
  WritefltR4(p, name);
}

// The coordinate system of a kit file: the DEM's own .prj copied beside it (byte for byte, so that
// every file reads as the DEM does), or no .prj at all when the DEM has none (a stale one of an
// earlier kit is removed): the kit never guesses a system.
void carry_projection(const std::string& prj, const std::string& base) {
  const fs::path to = base + ".prj";
  if (prj.empty()) {
    fs::remove(to);
  } else if (fs::absolute(prj).lexically_normal() != fs::absolute(to).lexically_normal()) {
    fs::copy_file(prj, to, fs::copy_options::overwrite_existing);
  }
}

// A closed ring through the corners (x0, y0), (x0, y1), (x1, y1), (x1, y0): clockwise, as a
// shapefile's outer ring runs, with its first vertex repeated at the end.
POLYGONTYPE box_ring(double x0, double y0, double x1, double y1) {
  POLYGONTYPE p;
  p.ring = {0};
  p.x = {x0, x0, x1, x1, x0};
  p.y = {y0, y1, y1, y0, y0};
  p.xmin = x0;
  p.xmax = x1;
  p.ymin = y0;
  p.ymax = y1;
  return p;
}

// A polygon shapefile of boxes, each with its integer identifier in field `idField` (the
// identifier width OGR gives an integer field: 9 digits), carrying the DEM's coordinate system.
void write_boxes(const std::string& base, const std::string& idField,
                 const std::vector<std::pair<POLYGONTYPE, std::int32_t>>& boxes, const std::string& prj) {
  POLYVECTORTYPE t;
  NewDataTable(t, std::nullopt, std::vector<ATTRIBUTETYPE>{field_entry(idField, "I4", 9, 0)},
               static_cast<std::int64_t>(boxes.size()));
  t.polygon.resize(boxes.size());
  t.polygon_allocated = true;
  for (size_t i = 0; i < boxes.size(); ++i) {
    t.polygon[i] = boxes[i].first;
    t.WriteI4Value(1, static_cast<std::int64_t>(i + 1), boxes[i].second);
  }
  ConsoleRedirect quiet;
  t.WritePolygonShapefile(base);
  if (t.status != 0) fail("writing the polygon shapefile " + base, quiet);
  carry_projection(prj, base);
}

// The frame's columns and rows of the DEM's valid cells, as two halves of about equal cell counts:
// the western half holds every valid cell of columns 1..split, the eastern one the rest; each
// half's bounding box of valid cells (all 0 when the half holds none).
struct DataHalves {
  int split = 0;
  struct Box {
    int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    bool empty() const { return c0 == 0; }
  } west, east;
};

DataHalves split_data(R4GRID_TYPE& elev) {
  const float nodata = elev.nodata;
  std::vector<std::int64_t> perColumn(static_cast<size_t>(elev.ncols) + 1, 0);
  std::int64_t total = 0;
  for (int r = 1; r <= elev.nrows; ++r)
    for (int c = 1; c <= elev.ncols; ++c)
      if (elev.val(c, r) > nodata) {
        ++perColumn[static_cast<size_t>(c)];
        ++total;
      }
  DataHalves h;
  // The most columns whose cells make at most half the data (the frame's western half when every
  // cell is valid).
  std::int64_t sum = 0;
  for (int c = 1; c <= elev.ncols; ++c) {
    sum += perColumn[static_cast<size_t>(c)];
    if (2 * sum > total) break;
    h.split = c;
  }
  auto grow = [](DataHalves::Box& b, int c, int r) {
    if (b.empty()) {
      b = {c, c, r, r};
      return;
    }
    b.c0 = std::min(b.c0, c);
    b.c1 = std::max(b.c1, c);
    b.r0 = std::min(b.r0, r);
    b.r1 = std::max(b.r1, r);
  };
  for (int r = 1; r <= elev.nrows; ++r)
    for (int c = 1; c <= elev.ncols; ++c)
      if (elev.val(c, r) > nodata) grow(c <= h.split ? h.west : h.east, c, r);
  return h;
}

// The barrier points (on the vertex half way up the two longest reaches), one lake (a square of
// five cells round the node half way up the longest reach) and two basins: the boxes round the
// western and the eastern half of the DEM's valid cells.
void write_polygon_shapefiles(const ChannelKit& kit, const CHANNELNODELIST_TYPE& list,
                              const DataHalves& halves, const std::string& prj) {
  std::vector<std::pair<std::int64_t, std::int64_t>>
      heads;  // (nodes down to the outlet, node) of channel heads
  for (std::int64_t i = 1; i <= list.nnodes; ++i) {
    if (list.node[i].down < 0 || list.node[i].up_count() != 0) continue;
    std::int64_t steps = 0;
    for (std::int64_t n = i; n >= 1 && steps <= list.nnodes; n = list.node[n].down) ++steps;
    heads.push_back({steps, i});
  }
  std::sort(heads.begin(), heads.end(), [](auto& a, auto& b) { return a.first > b.first; });
  auto half_way = [&](std::int64_t head) {
    std::vector<std::int64_t> path;
    for (std::int64_t n = head; n >= 1 && path.size() <= static_cast<size_t>(list.nnodes);
         n = list.node[n].down)
      path.push_back(n);
    return path[path.size() / 2];
  };
  std::vector<std::pair<double, double>> barriers;
  for (size_t h = 0; h < heads.size() && h < 2; ++h) {
    const std::int64_t n = half_way(heads[h].second);
    barriers.push_back({list.GetNodeX(n), list.GetNodeY(n)});
  }
  {
    POINTVECTORTYPE t;
    NewDataTable(t, std::nullopt, std::vector<ATTRIBUTETYPE>{field_entry("BARRIER_ID", "I4", 9, 0)},
                 static_cast<std::int64_t>(barriers.size()));
    t.make_points();
    for (size_t i = 0; i < barriers.size(); ++i) {
      const auto rec = static_cast<std::int64_t>(i + 1);
      t.setPointXY(rec, barriers[i].first, barriers[i].second);
      t.WriteI4Value(1, rec, static_cast<std::int32_t>(rec));
    }
    ConsoleRedirect quiet;
    t.WritePointShapefile(kit.barrierShapefile());
    if (t.status != 0) fail("writing the point shapefile " + kit.barrierShapefile(), quiet);
    carry_projection(prj, kit.barrierShapefile());
  }
  std::vector<std::pair<POLYGONTYPE, std::int32_t>> lakes;
  if (!heads.empty()) {
    const std::int64_t n = half_way(heads[0].second);
    const double cx = cell_west(list, list.GetNodeCol(n)) + 0.5 * kit.cellsize;
    const double cy = cell_south(list, list.GetNodeRow(n)) + 0.5 * kit.cellsize;
    const double half = 2.5 * kit.cellsize;
    lakes.push_back({box_ring(cx - half, cy - half, cx + half, cy + half), 7});
  }
  write_boxes(kit.lakeShapefile(), "LAKE_ID", lakes, prj);
  std::vector<std::pair<POLYGONTYPE, std::int32_t>> basins;
  std::int32_t basinID = 0;
  for (const DataHalves::Box* b : {&halves.west, &halves.east}) {
    ++basinID;
    if (b->empty()) continue;
    const double x0 = kit.xmin + (b->c0 - 1) * kit.cellsize, x1 = kit.xmin + b->c1 * kit.cellsize;
    const double y0 = kit.ymin + (kit.nrows - b->r1) * kit.cellsize,
                 y1 = kit.ymin + (kit.nrows - b->r0 + 1) * kit.cellsize;
    basins.push_back({box_ring(x0, y0, x1, y1), basinID});
  }
  write_boxes(kit.basinShapefile(), "BASIN_ID", basins, prj);
}

// The length scale of the kit's surface metrics: the caller's, else the chain file's LENGTH SCALE,
// else two cell sizes of the copied DEM in metres (a DEM whose chain says DEM UNITS f has its cell
// size in feet). The surface metrics measure slope and curvature over this length and the channel
// routing of the accumulation compares plan curvatures at it, so it follows the cell size: a fixed
// length of many cells on a fine DEM smooths every valley into its slopes.
double kit_length_scale(const ChannelKit& kit, const ChannelKitOptions& options, const ChainKeywords& chain) {
  if (options.lengthScale) {
    const double v = *options.lengthScale;
    if (!std::isfinite(v) || !(v > 0.0))
      throw std::runtime_error("channel kit: the length scale " + num(v) +
                               " is not a positive number of metres");
    return v;
  }
  if (chain.lengthScale) return *chain.lengthScale;
  ConsoleRedirect console;
  DEM_TYPE probe;
  probe.DEMfile = kit.elev();
  probe.ReadDEMHeader();
  if (probe.status != 0) fail("reading the DEM header " + kit.elev() + ".hdr", console);
  if (chain.units == 'f') probe.ConvertHeaderToMeters();
  return 2.0 * probe.cellsize;
}

}  // namespace

std::string ChannelKit::metric(const std::string& prefix) const {
  return folder + prefix + length_scale_text(lengthScale) + "_" + dataID;
}

std::optional<double> chain_length_scale(const std::string& keywordFile) {
  return read_chain_keywords(keywordFile).lengthScale;
}

std::string examples_folder() {
  return KESTRAND_EXAMPLES;
}

std::int64_t place_nodes_at_cell_centres(CHANNELNODELIST_TYPE& list) {
  // The centre is the one point of a cell that every reader puts in that cell: the suite's lookup
  // takes a cell's western and southern edges as its own, GDAL and a GIS its western and northern
  // ones, so a point on a southern edge or corner falls in different cells for the two. A node's
  // position is its cell's centre plus its offset (GetNodeX), so the smoothing offset goes; the
  // node's cell position (DEMX, DEMY: the south-western corner the base-node file gives, by which
  // the suite finds the node's cell up to the DEM's northern and eastern edges) stays, and the
  // offset is only the step from it to its cell's corner where the two differ.
  std::int64_t moved = 0;
  for (std::int64_t i = 1; i <= list.nnodes && list.in_range(i); ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    const double x = cell_west(list, list.GetNodeCol(i));
    const double y = cell_south(list, list.GetNodeRow(i));
    const double before_x = list.GetNodeX(i), before_y = list.GetNodeY(i);
    nd.dx = x - nd.dem_x;
    nd.dy = y - nd.dem_y;
    if (list.GetNodeX(i) != before_x || list.GetNodeY(i) != before_y) ++moved;
  }
  return moved;
}

GeneratedReaches write_kit_reaches(const CHANNELNODELIST_TYPE& list, const std::string& base,
                                   bool withDownID) {
  const std::int64_t n = list.nnodes;
  std::vector<std::int32_t> reachOf(static_cast<size_t>(n + 1), 0);  // the reach whose vertex 2+ a node is
  struct Line {
    std::int64_t below = 0;  // the junction node of vertex 1; 0 at an outlet
    std::vector<std::int64_t> nodes;
  };
  std::vector<Line> lines;
  auto live = [&](std::int64_t k) { return list.in_range(k) && list.node[k].down >= 0; };
  // The down link each node has in the reach network: the list's own, except that every branch at
  // an outlet junction but the first (the one a walk up the list's first upstream links follows
  // from the junction) is an outlet of its own: a reach flows into another only through that
  // reach's vertex 2 or above, and an outlet reach starts on its outlet node.
  std::vector<std::int64_t> down(static_cast<size_t>(n + 1), -1);
  std::vector<std::int64_t> pending;
  for (std::int64_t k = 1; k <= n; ++k) {
    if (!live(k)) continue;
    down[static_cast<size_t>(k)] = list.node[k].down;
    if (list.node[k].down == 0) pending.push_back(k);
  }
  std::vector<char> seen(static_cast<size_t>(n + 1), 0);
  while (!pending.empty()) {
    const std::int64_t d = pending.back();
    pending.pop_back();
    if (seen[static_cast<size_t>(d)]) continue;
    seen[static_cast<size_t>(d)] = 1;
    bool first = true;
    for (std::int32_t u = 1; u <= list.NumUpNodes(d); ++u) {
      const std::int64_t up = list.GetUpNode(d, u);
      if (!live(up) || list.node[up].down != d) continue;
      if (down[static_cast<size_t>(d)] == 0 && !first) down[static_cast<size_t>(up)] = 0;
      first = false;
      pending.push_back(up);
    }
  }
  std::vector<char>().swap(seen);
  // The upstream nodes of k in the reach network, in the list's order.
  auto ups_of = [&](std::int64_t k) {
    std::vector<std::int64_t> ups;
    for (std::int32_t u = 1; u <= list.NumUpNodes(k); ++u) {
      const std::int64_t up = list.GetUpNode(k, u);
      if (live(up) && down[static_cast<size_t>(up)] == k) ups.push_back(up);
    }
    return ups;
  };
  // Walks up from `s` through single upstream links; the junction or head that ends the reach is
  // its last vertex.
  auto walk_up = [&](Line& line, std::int64_t s) {
    for (std::int64_t k = s; k >= 1;) {
      line.nodes.push_back(k);
      reachOf[static_cast<size_t>(k)] = static_cast<std::int32_t>(lines.size() + 1);
      if (line.nodes.size() > static_cast<size_t>(n) + 1)
        throw std::runtime_error("channel kit: cycle in node links");
      const std::vector<std::int64_t> ups = ups_of(k);
      if (ups.size() != 1) break;
      k = ups.front();
    }
  };
  for (std::int64_t s = 1; s <= n; ++s) {
    if (!live(s)) continue;
    const std::int64_t d = down[static_cast<size_t>(s)];
    Line line;
    if (d == 0) {
      if (ups_of(s).empty()) continue;  // a lone node: no line
    } else {
      if (ups_of(d).size() < 2) continue;  // s lies inside a reach
      line.below = d;
      line.nodes.push_back(d);
    }
    walk_up(line, s);
    lines.push_back(std::move(line));
  }
  // The walks are done: only the reaches' nodes are read from here on, each line's released once its
  // record is written, so the table's vertices never sit beside a second copy of the network.
  std::vector<std::int64_t>().swap(down);

  LINEVECTORTYPE t;
  std::vector<ATTRIBUTETYPE> fields{field_entry("ID", "I4", 10, 0)};
  if (withDownID) fields.push_back(field_entry("DOWN_ID", "I4", 10, 0));
  fields.push_back(field_entry("LENGTH_M", "R8", 14, 3));
  NewDataTable(t, std::nullopt, fields, static_cast<std::int64_t>(lines.size()));
  t.initializeSegments();
  GeneratedReaches out;
  for (size_t r = 0; r < lines.size(); ++r) {
    const auto rec = static_cast<std::int64_t>(r + 1);
    Line& line = lines[r];
    std::vector<double> xs, ys;
    double length = 0.0;
    for (std::int64_t k : line.nodes) {
      xs.push_back(list.GetNodeX(k));
      ys.push_back(list.GetNodeY(k));
      if (xs.size() > 1) length += std::hypot(xs.back() - xs[xs.size() - 2], ys.back() - ys[ys.size() - 2]);
    }
    const std::int32_t down = line.below > 0 ? reachOf[static_cast<size_t>(line.below)] : 0;
    std::int32_t col = 1;
    t.WriteI4Value(col++, rec, static_cast<std::int32_t>(rec));
    if (withDownID) t.WriteI4Value(col++, rec, down);
    t.WriteR8Value(col, rec, length);
    t.setSegmentXY(rec, xs, ys);
    std::vector<std::int64_t>().swap(line.nodes);
    out.downID.push_back(down);
    out.length += length;
  }
  {
    ConsoleRedirect quiet;
    t.WriteShapefile(base);
    if (t.status != 0) fail("writing the reach shapefile " + base, quiet);
  }
  out.reaches = static_cast<std::int64_t>(lines.size());
  return out;
}

namespace {

// The kit's folder, refused when it lies in the sample data; and the caller's keyword file, if any:
// a relative name is taken from the current folder, and the folder its PATH names must be this
// kit's, since the chain writes its layers there. A DEM in degrees is refused too (the refusal's
// line travels in the exception, which make-channel-kit shows). All before anything is written.
struct KitRequest {
  fs::path target;
  std::string chainInput;  // "" when the kit writes its own
  ChainKeywords chain;
};
KitRequest check_kit_request(const std::string& folderIn, const ChannelKitOptions& options) {
  KitRequest request;
  // The sample data stay as committed: no kit is written among them.
  const fs::path examples = fs::weakly_canonical(fs::absolute(examples_folder()));
  fs::path& target = request.target;
  target = fs::weakly_canonical(fs::absolute(folderIn));
  // A folder named with its final separator ("kit/") is the same folder.
  if (!target.has_filename()) target = target.parent_path();
  const auto [e, t] = std::mismatch(examples.begin(), examples.end(), target.begin(), target.end());
  if (e == examples.end())
    throw std::runtime_error("channel kit: " + target.string() + " lies in the sample data folder " +
                             examples.string());
  if (!options.chainInput.empty()) {
    std::string& chainInput = request.chainInput;
    chainInput = fs::absolute(options.chainInput).lexically_normal().string();
    if (!fs::is_regular_file(chainInput))
      throw std::runtime_error("channel kit: no chain keyword file " + chainInput);
    request.chain = read_chain_keywords(chainInput);
    const std::string pathText = request.chain.path;
    const fs::path writes =
        fs::weakly_canonical(fs::absolute(fs::path(native_path(pathText + "x")).parent_path()));
    if (writes != target)
      throw std::runtime_error("channel kit: the chain keyword file " + chainInput + " has PATH \"" +
                               pathText + "\" (the folder " + writes.string() + "), not the kit's folder " +
                               target.string() + "; nothing was written");
  }
  if (!options.demBase.empty()) {
    ConsoleRedirect quiet;
    check_dem_map_units(options.demBase, MapFrame{});
  }
  return request;
}

// The DEM copied into the kit, with its .prj when it has one (no coordinate system is guessed:
// without one beside the DEM the kit's copy has none either). The kit's .prj, or "".
std::string copy_kit_dem(const ChannelKit& kit, const ChannelKitOptions& options) {
  const std::string source =
      options.demBase.empty() ? examples_folder() + "/jacksboro/elev_jb" : options.demBase;
  std::string prj;
  for (const char* ext : {".flt", ".hdr", ".prj"}) {
    const fs::path from = source + ext, to = kit.elev() + ext;
    if (!fs::exists(from)) {
      if (std::string(ext) == ".prj") continue;
      // A name without a folder is looked for in the current folder: say which folder that was.
      const std::string where = from.is_absolute()
                                    ? std::string()
                                    : " in the current folder " + fs::current_path().string() +
                                          " (give the DEM's folder, or run in the folder that holds it)";
      throw std::runtime_error("channel kit: no DEM file " + from.string() + where);
    }
    if (fs::absolute(from).lexically_normal() != fs::absolute(to).lexically_normal())
      fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    if (std::string(ext) == ".prj") prj = to.string();
  }
  if (prj.empty()) fs::remove(kit.elev() + ".prj");
  return prj;
}

// The keyword file the chain runs from: the caller's when one is given (messages then name it),
// copied in as chain_<ID>.txt, else the one the kit writes there; either way that file holds what
// ran.
std::string kit_chain_input(const ChannelKit& kit, const ChannelKitOptions& options, std::string chainInput) {
  if (!chainInput.empty()) {
    if (fs::path(chainInput) != fs::absolute(kit.chainInput()).lexically_normal())
      fs::copy_file(chainInput, kit.chainInput(), fs::copy_options::overwrite_existing);
    return chainInput;
  }
  write_kit_file(kit.chainInput(),
                 "# The DEM chain of the channel fixture kit\nPATH: " + kit.folder +
                     "\nDEM ID: " + kit.dataID +
                     "\nAREA SLOPE THRESHOLD LOW GRADIENT: " + num(options.areaSlopeLowGradient) +
                     "\nAREA SLOPE THRESHOLD HIGH GRADIENT: " + num(options.areaSlopeHighGradient) + "\n" +
                     (options.slopeExponent > 0.0 ? "SLOPE EXPONENT: " + num(options.slopeExponent) + "\n"
                                                  : std::string()) +
                     (options.lengthScale ? "LENGTH SCALE: " + num(kit.lengthScale) + "\n" : std::string()));
  return kit.chainInput();
}

// Tells the caller a step of the build is done.
void stage_done(const ChannelKitOptions& options, const char* name) {
  if (options.stageDone) options.stageDone(name);
}

// The DEM chain (set-up, flow directions, accumulation) from `chainInput`, the kit's frame taken
// from it, and the precipitation raster from the DEM's own elevations; the DEM's data halves.
DataHalves run_kit_chain(ChannelKit& kit, const ChannelKitOptions& options, const std::string& chainInput) {
  ConsoleRedirect console;
  dem_module_state().reset();
  DEM_TYPE dem;
  dem.lengthScale = kit.lengthScale;
  InitFlowDirection(dem, chainInput);
  if (dem.status != 0) fail("InitFlowDirection", console);
  // Each layer is released once its last reader is done: the gradient and plan curvature the
  // set-up wrote are read again by the accumulation (the flow directions never read them), and
  // the flooded elevations are read by nothing after the flow directions.
  dem.DestroyLayer("grad");
  dem.DestroyLayer("plan");
  stage_done(options, "set-up");
  FlowDirection(dem);
  if (dem.status != 0) fail("FlowDirection", console);
  dem.DestroyLayer("elev");
  // The angles go to their file and are read back by the accumulation once it has computed the
  // thresholds (which do not read them); the accumulation turns some, so they are written again
  // after it.
  WritefltR4(dem.aspect, kit.angles());
  if (dem.aspect.status != 0) fail("writing " + kit.angles(), console);
  dem.DestroyLayer("aspect");
  stage_done(options, "flow directions");
  AccumulateFlow(dem);
  if (dem.status != 0) fail("AccumulateFlow", console);
  stage_done(options, "accumulation");
  // The flow angles as the accumulation leaves them.
  WritefltR4(dem.aspect, kit.angles());
  if (dem.aspect.status != 0) fail("writing " + kit.angles(), console);
  kit.ncols = dem.ncols;
  kit.nrows = dem.nrows;
  kit.xmin = dem.xmin;
  kit.ymin = dem.ymin;
  kit.cellsize = dem.cellsize;
  DestroyDEM(dem);
  dem_module_state().reset();
  stage_done(options, "layers released");
  // The precipitation raster follows the DEM's own elevations.
  R4GRID_TYPE raw;
  ReadGrid(raw, kit.elev());
  if (raw.status != 0) fail("reading " + kit.elev(), console);
  write_precipitation(raw, kit.precipitation());
  DataHalves halves = split_data(raw);
  if (options.echo != nullptr) *options.echo << console.text();
  return halves;
}

// The node list from the base-node file, every node put on its cell's centre and written back as
// NodeNet. The list is released on return, before the NodeNet file is read again, so that only one
// node list is ever held.
void write_kit_node_net(ChannelKit& kit, const ChannelKitOptions& options) {
  CHANNELNODELIST_TYPE first;
  ConsoleRedirect console;
  DEM_TYPE dem;
  dem.path = kit.folder;
  dem.DEMID = kit.dataID;
  dem.ReadDEMHeader();
  if (dem.status != 0) fail("reading the DEM header", console);
  CreateChannelNodeList(first, {.path = kit.folder, .dataID = kit.dataID, .dem = &dem});
  if (first.status != 0) fail("CreateChannelNodeList from the base-node file", console);
  kit.nodesMoved = place_nodes_at_cell_centres(first);
  // The lengths and distances follow the positions.
  GetChannels(first, nullptr, true, true, true, false);
  if (first.status != 0) fail("GetChannels", console);
  fs::remove(kit.nodeNetFile());
  WriteNodeNet(first, kit.nodeNetFile());
  if (first.status != 0) fail("WriteNodeNet", console);
  if (options.echo != nullptr) *options.echo << console.text();
}

// Every node's position lies in its own cell, as the node matching needs; else the build fails
// naming the node.
void check_nodes_in_their_cells(const ChannelKit& kit, CHANNELNODELIST_TYPE& built) {
  GRID_HEADER frame;
  frame.SetHeader(kit.ncols, kit.nrows, kit.xmin, kit.ymin, kit.cellsize);
  for (std::int64_t i = 1; i <= built.nnodes; ++i) {
    int c = 0, r = 0;
    frame.GetColRow(built.GetNodeX(i), built.GetNodeY(i), c, r);
    if (c != built.GetNodeCol(i) || r != built.GetNodeRow(i))
      throw std::runtime_error(
          "channel kit: node " + std::to_string(i) + " at " + num(built.GetNodeX(i)) + ", " +
          num(built.GetNodeY(i)) + " lies in cell " + std::to_string(c) + ", " + std::to_string(r) +
          ", not in its cell " + std::to_string(built.GetNodeCol(i)) + ", " +
          std::to_string(built.GetNodeRow(i)) + " (centre " + num(built.GetNodeDEMX(i)) + ", " +
          num(built.GetNodeDEMY(i)) + "; list xmin " + num(built.xmin) + ", ymin " + num(built.ymin) + ")");
  }
}

// The rasters of the chain and of the kit (every <name>_<ID> raster of the folder but the DEM)
// carry the DEM's coordinate system too.
void carry_projection_to_rasters(const ChannelKit& kit, const std::string& prj) {
  const std::string suffix = "_" + kit.dataID + ".hdr";
  for (const fs::directory_entry& e : fs::directory_iterator(kit.folder)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.size() <= suffix.size() || name == "elev" + suffix ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string base = kit.folder + name.substr(0, name.size() - 4);
    if (fs::exists(base + ".flt")) carry_projection(prj, base);
  }
}

}  // namespace

ChannelKit build_channel_kit(const std::string& folderIn, const ChannelKitOptions& options) {
  ChannelKit kit;
  const KitRequest request = check_kit_request(folderIn, options);
  fs::create_directories(folderIn);
  kit.folder = fs::absolute(folderIn).lexically_normal().string();
  if (kit.folder.back() != '/') kit.folder += '/';
  kit.dataID = options.dataID;

  const std::string prj = copy_kit_dem(kit, options);
  kit.lengthScale = kit_length_scale(kit, options, request.chain);
  // Files a node-list run would prefer to the base-node file, left by an earlier kit.
  fs::remove(kit.nodeNetFile());
  const std::string chainInput = kit_chain_input(kit, options, request.chainInput);
  const DataHalves halves = run_kit_chain(kit, options, chainInput);
  stage_done(options, "precipitation");

  write_kit_node_net(kit, options);
  stage_done(options, "node list");
  // Read again, as every later run reads it.
  CHANNELNODELIST_TYPE built;
  {
    ConsoleRedirect console;
    CreateChannelNodeList(built, {.path = kit.folder, .dataID = kit.dataID});
    if (built.status != 0) fail("CreateChannelNodeList from NodeNet", console);
  }
  kit.nodes = built.nnodes;
  stage_done(options, "NodeNet read");
  check_nodes_in_their_cells(kit, built);

  const GeneratedReaches g = write_kit_reaches(built, kit.reachShapefile());
  kit.reaches = g.reaches;
  kit.reachLength = g.length;
  carry_projection(prj, kit.reachShapefile());
  stage_done(options, "reaches");

  write_instruction_file(kit.instructionFile());
  write_parameter_file(kit.parameterFile());
  write_valley_parameter_file(kit.valleyParameterFile(), kit.cellsize);
  write_index_curve_file(kit.indexCurveFile());
  if (options.polygonShapefiles) {
    write_polygon_shapefiles(kit, built, halves, prj);
    kit.polygons = true;
  }
  carry_projection_to_rasters(kit, prj);
  return kit;
}

ChannelKit copy_channel_kit(const ChannelKit& kit, const std::string& folder) {
  fs::create_directories(folder);
  ChannelKit copy = kit;
  copy.folder = fs::absolute(folder).lexically_normal().string();
  if (copy.folder.back() != '/') copy.folder += '/';
  for (const fs::directory_entry& e : fs::directory_iterator(kit.folder))
    if (e.is_regular_file())
      fs::copy_file(e.path(), copy.folder + e.path().filename().string(),
                    fs::copy_options::overwrite_existing);
  return copy;
}

}  // namespace kestrand::channel_kit
