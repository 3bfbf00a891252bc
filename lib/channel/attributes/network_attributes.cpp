#include "channel/attributes/network_attributes.h"

#include <algorithm>
#include <utility>

#include "channel/nodes/node_attribute_files.h"
#include "channel/nodes/snap_points.h"
#include "channel/nodes/upstream_walk.h"
#include "datatable/rasterize_polygons.h"
#include "datatable/shapefile_reader.h"
#include "grid/grid_access.h"
#include "grid/raster_resample.h"
#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand {

namespace {

bool fail(const std::string& message) {
  report_now(1000, {.routine = kGetAttributesRoutine, .message = message});
  return false;
}

bool contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// The left-adjusted text after the first "=", without trailing blanks (the whole text without one).
std::string after_equals(std::string_view arg) {
  const size_t e = arg.find('=');
  return std::string(trim(e == std::string_view::npos ? arg : arg.substr(e + 1)));
}

void store(CHANNELNODE_TYPE& nd, std::int32_t column, float v) {
  if (column >= 1 && static_cast<size_t>(column) <= nd.att_values.size())
    nd.att_values[static_cast<size_t>(column - 1)] = v;
}

// Visits every node of each outlet's tree (outlets in ascending node order), each node after the
// node below it, carrying a value up: `start(outlet)` gives the outlet's incoming value and
// `step(node, incoming)` the value its upstream nodes receive. Each node is reached once, so the
// order among branches does not matter. False after the cycle report when links loop.
template <typename T, typename Start, typename Step>
bool carry_from_outlets(const CHANNELNODELIST_TYPE& list, Start start, Step step) {
  std::vector<std::pair<std::int64_t, T>> stack;
  std::int64_t visits = 0;
  for (std::int64_t o = 1; o <= list.nnodes && o <= list.node.size(); ++o) {
    if (list.node[o].down != 0) continue;
    stack.emplace_back(o, start(o));
    while (!stack.empty()) {
      auto [n, incoming] = std::move(stack.back());
      stack.pop_back();
      if (++visits > list.nnodes) {
        report_upstream_cycle(kGetAttributesRoutine, o);
        return false;
      }
      const T carried = step(n, incoming);
      const CHANNELNODE_TYPE& nd = list.node[n];
      for (std::int32_t k = nd.up_count(); k >= 1; --k) {
        const std::int64_t u = nd.up[static_cast<size_t>(k - 1)];
        if (list.in_range(u)) stack.emplace_back(u, carried);
      }
    }
  }
  return true;
}

struct Running {
  double sum = 0.0;
  double length = 0.0;
};

// One visit step of the downstream sums: adds node n to `r` and stores the output value.
void add_node(CHANNELNODELIST_TYPE& list, std::int64_t n, std::int32_t in, std::int32_t out, bool mean,
              Running& r) {
  const float v = GetAttributeValue(list, n, in);
  if (!mean) {
    r.sum += v;
    store(list.node[n], out, static_cast<float>(r.sum));
    return;
  }
  const float l = list.GetNodeLength(n);
  r.length += l;
  r.sum += static_cast<float>(v * l);  // the product in single precision
  if (r.length > 0.0) store(list.node[n], out, static_cast<float>(r.sum / r.length));
}

bool is_mouth(const CHANNELNODELIST_TYPE& list, std::int64_t n) {
  const std::int64_t d = list.GetDownNode(n);
  return d == 0 || (d >= 1 && list.GetNodeChannelID(d) != list.GetNodeChannelID(n));
}

// Reads an integer grid of identifiers for the lake and basin steps: a polygon shapefile rasterised
// on the DEM's frame, or an integer grid. `what` names the texts of the reports.
struct IdGridTexts {
  const char* noFile;
  const char* rasterizeFailed;
  const char* gridFailed;
  const char* notFound;
  bool idRequired;
};

bool read_id_grid(const std::vector<std::string>& arguments, const DEM_TYPE& dem, const IdGridTexts& t,
                  I4GRID_TYPE& grid) {
  std::string file, idField;
  for (const std::string& a : arguments) {
    const ArgumentParts p = split_argument(a);
    if (p.name == "FILE" || p.name == "File")
      file = std::string(trim(ArgumentFileName(p.value)));
    else if (p.name == "ID FIELD")
      idField = p.value;
  }
  if (is_blank(file)) return fail(t.noFile);
  if (ShapefileExists(file)) {
    POLYVECTORTYPE poly;
    ReadPolygonShapefile(poly, file, idField);
    if (poly.status != 0) return fail("readPolygonShapefile failed for " + file);
    const bool hasId = poly.IDfield > 0;
    if (!hasId && t.idRequired) {
      poly.DestroyPolyVector();
      return fail("Basin Polygon ID field not specified");
    }
    if (hasId)
      RasterizePoly(poly, grid, std::nullopt, true, std::nullopt, &dem);
    else
      RasterizePoly(poly, grid, 1, std::nullopt, std::nullopt, &dem);
    poly.DestroyPolyVector();
    if (grid.status != 0) return fail(t.rasterizeFailed);
    return true;
  }
  if (FltFileExists(file)) {
    ReadI4GridFile(grid, file, &dem);
    if (grid.status != 0) return fail(t.gridFailed + file);
    return true;
  }
  return fail(t.notFound + file);
}

}  // namespace

bool max_downstream_gradient(CHANNELNODELIST_TYPE& list) {
  const std::int32_t column = FindAttribute(list, "MAXDWNGRAD");
  if (column < 1) return fail("Cannot find field number for MAXDWNGRAD");
  return carry_from_outlets<float>(
      list, [&](std::int64_t o) { return list.GetNodeGradient(o); },
      [&](std::int64_t n, float carried) {
        const float v = std::max(carried, list.GetNodeGradient(n));
        store(list.node[n], column, v);
        return v;
      });
}

bool downstream_sum(CHANNELNODELIST_TYPE& list, std::string_view name,
                    const std::vector<std::string>& arguments) {
  const std::string entry(trim(name));
  const bool mean = contains(entry, "MEAN");
  bool fromMouth = true;
  std::string input;
  std::int32_t in = 0;
  for (const std::string& a : arguments) {
    if (contains(a, "FIELD TO SUM") || contains(a, "INPUT FIELD")) {
      input = after_equals(a);
      in = FindAttribute(list, input);
      if (in < 1) return fail(entry + ": cannot locate FIELD TO SUM " + input);
    } else if (contains(a, "SUMFROM")) {
      const std::string rule = after_equals(a);
      if (rule == "MOUTH")
        fromMouth = true;
      else if (rule == "OUTLET")
        fromMouth = false;
      else
        return fail(entry + ": SUMFROM argument not recognized " + rule);
    }
  }
  if (arguments.empty() || input.empty()) return fail("No FIELD TO SUM specified for " + entry);
  const std::int32_t out = FindAttribute(list, entry);
  if (out == 0) return fail("No OUTFIELD specified for " + entry);
  if (fromMouth) return downstream_sum_from_mouths(list, in, out, mean);
  return carry_from_outlets<Running>(
      list, [](std::int64_t) { return Running{}; },
      [&](std::int64_t n, Running r) {
        add_node(list, n, in, out, mean, r);
        return r;
      });
}

bool downstream_sum_from_mouths(CHANNELNODELIST_TYPE& list, std::int32_t in, std::int32_t out, bool mean) {
  // A node x is reached by the visit of mouth m when x is m, or when the path up from m to x leaves
  // m through its first upstream node. Of the visits that reach x, the last one that writes (the
  // highest mouth number; in mean mode one whose length sum is positive) decides its value. Each
  // node carries the running sums of every mouth whose visit reaches it, in ascending mouth order.
  struct Cover {
    std::int64_t mouth;
    Running r;
  };
  struct Frame {
    std::int64_t node;
    std::vector<Cover> covers;  // the visits reaching the node, before its own value is added
  };
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  std::vector<Frame> stack;
  std::int64_t visits = 0;
  for (std::int64_t root = 1; root <= n; ++root) {
    // Roots: nodes with no node below them; removed nodes (down < 0) are no mouths but may carry
    // mouths above them.
    if (list.in_range(list.node[root].down)) continue;
    stack.push_back({root, {}});
    while (!stack.empty()) {
      Frame f = std::move(stack.back());
      stack.pop_back();
      if (++visits > n) {
        report_upstream_cycle(kGetAttributesRoutine, root);
        return false;
      }
      const std::int64_t x = f.node;
      const bool mouth = list.node[x].down >= 0 && is_mouth(list, x);
      if (mouth) {
        const auto at = std::lower_bound(f.covers.begin(), f.covers.end(), x,
                                         [](const Cover& c, std::int64_t m) { return c.mouth < m; });
        f.covers.insert(at, Cover{x, Running{}});
      }
      // Every visit adds x; the value of the last visit that writes stays.
      const float v = GetAttributeValue(list, x, in);
      const float l = mean ? list.GetNodeLength(x) : 0.0f;
      const Cover* writer = nullptr;
      for (Cover& c : f.covers) {
        if (!mean) {
          c.r.sum += v;
          writer = &c;
        } else {
          c.r.length += l;
          c.r.sum += static_cast<float>(v * l);
          if (c.r.length > 0.0) writer = &c;
        }
      }
      if (writer != nullptr)
        store(list.node[x], out, static_cast<float>(mean ? writer->r.sum / writer->r.length : writer->r.sum));
      const CHANNELNODE_TYPE& nd = list.node[x];
      for (std::int32_t k = nd.up_count(); k >= 1; --k) {
        const std::int64_t u = nd.up[static_cast<size_t>(k - 1)];
        if (!list.in_range(u)) continue;
        Frame child{u, f.covers};
        // The visit of mouth x goes on only through its first upstream node.
        if (mouth && k != 1)
          child.covers.erase(std::find_if(child.covers.begin(), child.covers.end(),
                                          [x](const Cover& c) { return c.mouth == x; }));
        stack.push_back(std::move(child));
      }
    }
  }
  return true;
}

bool upstream_channel_length(CHANNELNODELIST_TYPE& list, std::string_view name) {
  const std::string entry(trim(name));
  const std::int32_t column = FindAttribute(list, entry);
  if (column == 0) return fail("Cannot locate field for " + entry);
  // A node's total: its first upstream node's total, plus each further upstream total, plus its own
  // length, summed in that order in double precision.
  struct Totals : UpstreamVisitor {
    CHANNELNODELIST_TYPE* list;
    std::int32_t column;
    std::vector<double> running;
    void enter(std::int64_t) { running.push_back(0.0); }
    void leave(std::int64_t n) {
      const double total = running.back() + list->GetNodeLength(n);
      running.pop_back();
      store(list->node[n], column, static_cast<float>(total));
      if (!running.empty()) running.back() += total;
    }
  } totals;
  totals.list = &list;
  totals.column = column;
  for (std::int64_t o = 1; o <= list.nnodes && o <= list.node.size(); ++o) {
    if (list.node[o].down != 0) continue;
    if (!walk_upstream(list, o, totals)) {
      report_upstream_cycle(kGetAttributesRoutine, o);
      return false;
    }
  }
  return true;
}

bool barriers(CHANNELNODELIST_TYPE& list, const std::vector<std::string>& arguments,
              std::int32_t barrierNumber) {
  std::string shapefile, idField;
  float radius = 100.0f;
  float minArea = 0.0f;
  bool largest = false;
  for (const std::string& a : arguments) {
    const ArgumentParts p = split_argument(a);
    if (is_one_of(p.name, {"FILE NAME", "FILE", "SHAPEFILE NAME"})) {
      shapefile = std::string(trim(p.value));
      if (!ShapefileExists(shapefile)) return fail("Error reading shapefile name for BARRIERS");
    } else if (p.name == "RADIUS") {
      if (!read_list_real(p.value, radius)) return fail("Error reading RADIUS for BARRIERs");
    } else if (p.name == "MINIMUM AREA") {
      if (!read_list_real(p.value, minArea)) return fail("Error reading MINIMUM AREA for BARRIERs");
    } else if (is_one_of(p.name, {"ID FIELD NAME", "ID FIELD"})) {
      idField = p.value;
    } else if (is_one_of(p.name, {"SNAP TO LARGEST CHANNEL", "SNAP TO LARGEST"})) {
      largest = StringIsTrue(p.value);
    } else if (p.name.empty() && is_one_of(trim(p.value), {"SNAP TO LARGEST CHANNEL", "SNAP TO LARGEST"})) {
      largest = true;
    }
  }
  if (shapefile.empty()) return fail("No barrier shapefile specified");
  SnapPointToChannel(list, shapefile, trim(idField), barrierNumber, radius, largest, minArea);
  if (list.status != 0) return fail("SnapToPoint failed for " + shapefile);
  const auto element = static_cast<size_t>(barrierNumber - 1);
  return carry_from_outlets<std::int32_t>(
      list, [](std::int64_t) { return 0; },
      [&](std::int64_t n, std::int32_t carried) {
        auto& ids = list.node[n].snap_ids;
        if (ids.size() <= element) return carried;
        if (ids[element] < 1) {
          ids[element] = carried;
          return carried;
        }
        return ids[element];
      });
}

bool lake_ids(CHANNELNODELIST_TYPE& list, const std::vector<std::string>& arguments, const DEM_TYPE& dem) {
  console().free_line("GetAttributes: Assigning Lake IDs");
  I4GRID_TYPE grid;
  if (!read_id_grid(arguments, dem,
                    {"Lake mask file name not specified in input file", "rasterizePoly failed for lake mask",
                     "ReadGridFile failed for lake mask file ", "Cannot find lake mask file ", false},
                    grid))
    return false;
  for (std::int64_t n = 1; n <= list.nnodes && n <= list.node.size(); ++n) {
    CHANNELNODE_TYPE& nd = list.node[n];
    if (!nd.lake_id) nd.lake_id = 0;
    const std::int32_t s = ExtractI4ValueXY(grid, list.GetNodeX(n), list.GetNodeY(n));
    if (s >= 0) nd.lake_id = s;
  }
  DestroyGrid(grid);
  return true;
}

bool basin_ids(CHANNELNODELIST_TYPE& list, const std::vector<std::string>& arguments, const DEM_TYPE& dem) {
  console().free_line("GetAttributes: Getting Basin ID");
  I4GRID_TYPE grid;
  if (!read_id_grid(
          arguments, dem,
          {"Basin ID file name not specified in input file", "rasterizePoly failed for basin polygons",
           "ReadGridFile failed for basin ID file ", "Cannot find basin file ", true},
          grid))
    return false;
  for (std::int64_t n = 1; n <= list.nnodes && n <= list.node.size(); ++n) {
    CHANNELNODE_TYPE& nd = list.node[n];
    nd.basin_id = -9999;
    const std::int32_t s = ExtractI4ValueXY(grid, list.GetNodeX(n), list.GetNodeY(n));
    if (s >= 0) nd.basin_id = s;
  }
  DestroyGrid(grid);
  return true;
}

}  // namespace kestrand
