// The wood accumulation rows of `GetData`: the probabilities of the margin, partial, spanning and
// single accumulation types from the predictor 0.36796215 log10(h / w) - 0.92984074 log10(A)
// (tree height h and channel width w in metres, area A in km2), per node and averaged over each
// reach by node length, and the name of the most probable type.
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "channel/attributes/get_data_rules.h"
#include "datatable/rasterize_polygons.h"
#include "datatable/shapefile_reader.h"
#include "grid/grid.h"
#include "grid/grid_access.h"
#include "grid/raster_reader.h"
#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand {

namespace {

enum WoodType { Margin = 0, Partial = 1, Spanning = 2, Single = 3 };

// A piecewise-linear curve: the first y up to the first breakpoint, the last y beyond the last,
// straight lines (x times slope plus intercept, in single precision) between.
class WoodCurve {
 public:
  explicit WoodCurve(std::vector<std::array<float, 2>> points) : p_(std::move(points)) {}
  float operator()(float x) const {
    if (x <= p_.front()[0]) return p_.front()[1];
    for (size_t i = 1; i < p_.size(); ++i) {
      if (x <= p_[i][0]) {
        const float slope = (p_[i][1] - p_[i - 1][1]) / (p_[i][0] - p_[i - 1][0]);
        const float intercept = p_[i][1] - slope * p_[i][0];
        return x * slope + intercept;
      }
    }
    return p_.back()[1];
  }

 private:
  std::vector<std::array<float, 2>> p_;
};

struct TreeHeightSource {
  float constant = 0.0f;
  std::string raster;
  std::string shapefile;
};

// A report of `message` with one or two further lines.
bool fail_with(const std::string& message, const std::string& line2,
               std::optional<std::string> line3 = std::nullopt) {
  report_now(1000, {.routine = kGetDataRoutine, .message = message, .message2 = line2, .message3 = line3});
  return false;
}

bool read_tree_height_arguments(const GetDataContext& c, const std::vector<std::string>& args,
                                TreeHeightSource& s) {
  ChannelNodeModuleState& state = channel_node_module_state();
  for (const std::string& a : args) {
    const ArgumentParts p = split_argument(a);
    if (p.name == "CONSTANT TREE HEIGHT" || p.name == "TREE HEIGHT") {
      if (!read_list_real(trim(p.value), s.constant))
        return c.fail("Error reading TREE HEIGHT for WOOD ACCUMULATION TYPES");
      if (!(s.constant > 0.0f)) return c.fail("WOOD ACCUMULATION TYPES requires TREE HEIGHT > 0");
    } else if (p.name == "TREE HEIGHT RASTER") {
      s.raster = std::string(trim(ArgumentFileName(p.value)));
    } else if (p.name == "TREE HEIGHT SHAPEFILE") {
      s.shapefile = std::string(trim(ArgumentFileName(p.value)));
    } else if (p.name == "TREE HEIGHT SHAPEFILE ID FIELD" || p.name == "SHAPEFILE ID FIELD") {
      state.treeHeightIdField = std::string(trim(p.value));
    } else if (p.name == "SHAPEFILE TREE HEIGHT FIELD") {
      state.treeHeightField = std::string(trim(p.value));
    }
  }
  return true;
}

// The tree-height grid on the DEM's frame from the polygons of the shapefile: each polygon's cells
// take its height (the last record of an ID wins), cells outside every polygon 0.
bool tree_heights_from_shapefile(const GetDataContext& c, const std::string& file, R4GRID_TYPE& heights) {
  const ChannelNodeModuleState& state = channel_node_module_state();
  POLYVECTORTYPE poly;
  ReadPolygonShapefile(poly, file, state.treeHeightIdField);
  if (poly.status != 0)
    return fail_with("readPolygonShapefile failed for TREE HEIGHT SHAPEFILE", "File: " + file);
  const std::int32_t idField = poly.fieldNumber(state.treeHeightIdField);
  if (idField < 1) {
    poly.DestroyPolyVector();
    return fail_with("Cannot find ID field in TREE HEIGHT SHAPEFILE",
                     "Field Name: " + state.treeHeightIdField, "File: " + file);
  }
  const std::int32_t hField = poly.fieldNumber(state.treeHeightField);
  if (hField < 1) {
    poly.DestroyPolyVector();
    return fail_with("Cannof find TREE HEIGHT field in TREE HEIGHT SHAPEFILE",
                     "Field Name:  " + state.treeHeightField, "File: " + file);
  }
  // Polygon IDs may be sparse and large: a hashed table.
  std::unordered_map<std::int32_t, float> table;
  for (std::int64_t r = 1; r <= poly.RecordCount(); ++r) {
    std::int32_t id = 0;
    float h = 0.0f;
    poly.ReadI4Value(idField, r, id);
    if (id < 1) continue;
    poly.ReadR4Value(hField, r, h);
    table[id] = h;
  }
  I4GRID_TYPE ids;
  RasterizePoly(poly, ids, std::nullopt, true, std::nullopt, &c.dem);
  poly.DestroyPolyVector();
  if (ids.status != 0) return c.fail("Rasterize failed for treeHeightPoly");
  CreateGrid(heights, CreateGridOptions{.templateHeader = &c.dem, .initialValue = -9999.0f});
  if (heights.status != 0) {
    DestroyGrid(ids);
    return c.fail("createGrid failed for treeHeightGrid");
  }
  std::vector<std::int32_t> idRow;
  std::vector<float> hRow(static_cast<size_t>(std::max(c.dem.ncols, 0)));
  for (int row = 1; row <= c.dem.nrows; ++row) {
    ExtractI4Row(ids, row, idRow);
    for (size_t k = 0; k < hRow.size(); ++k) {
      hRow[k] = 0.0f;
      if (k < idRow.size() && idRow[k] >= 1) {
        const auto it = table.find(idRow[k]);
        if (it != table.end()) hRow[k] = it->second;
      }
    }
    SetR4row(heights, row, hRow);
  }
  DestroyGrid(ids);
  return true;
}

// The node probabilities (and the reach probabilities in reach mode) of the first probability
// entry of a call, or after a "Wd_Type" entry released the last ones.
bool compute_wood_probabilities(GetDataContext& c, std::int32_t m) {
  c.progress("GetData: Calculating wood accumulation types");
  TreeHeightSource s;
  if (!read_tree_height_arguments(c, c.attributes[static_cast<size_t>(m - 1)].argument, s)) return false;
  R4GRID_TYPE heights;
  bool haveGrid = false;
  if (!s.raster.empty()) {
    ReadGrid(heights, s.raster, &c.dem);
    if (heights.status != 0) return fail_with("ReadGrid failed for treeHeightGrid", "File: " + s.raster);
    haveGrid = true;
  }
  if (!s.shapefile.empty()) {
    if (haveGrid) DestroyGrid(heights);
    heights = R4GRID_TYPE();
    if (!tree_heights_from_shapefile(c, s.shapefile, heights)) return false;
    haveGrid = true;
  }
  if (!(s.constant > 0.0f) && !haveGrid)
    return c.fail("WOOD ACCUMULATION TYPES requires TREE HEIGHT, TREE HEIGHT RASTER or SHAPEFILE");

  const WoodCurve margin({{-2.2f, 1.0f}, {-1.6f, 0.0f}});
  const WoodCurve spanning({{-1.6f, 0.0f}, {-1.32f, 0.604f}, {-0.27f, 0.604f}, {1.32f, 0.0f}});
  const WoodCurve single({{-0.27f, 0.0f}, {1.32f, 1.0f}});
  GetDataContext::WoodProbabilities& w = c.wood.emplace();
  const std::int64_t nn = std::max<std::int64_t>(c.list.nnodes, 0);
  w.node.assign(static_cast<size_t>(nn) + 1, {-9999.0f, -9999.0f, -9999.0f, -9999.0f});
  for (std::int64_t n = 1; n <= nn; ++n) {
    const float h =
        s.constant > 0.0f ? s.constant : ExtractR4ValueXY(heights, c.list.GetNodeX(n), c.list.GetNodeY(n));
    const float width = c.list.GetNodeWidth(n);
    const float area = c.list.GetNodeAreaKm2(n);
    if (!(h > 0.0f) || !(width > 0.0f) || !(area > 0.0f)) continue;
    const float x = 0.36796215f * std::log10(h / width) - 0.92984074f * std::log10(area);
    std::array<float, 4>& p = w.node[static_cast<size_t>(n)];
    p[Margin] = margin(x);
    p[Spanning] = spanning(x);
    p[Single] = single(x);
    p[Partial] = 1.0f - p[Spanning] - (p[Margin] + p[Single]);
  }
  if (haveGrid) DestroyGrid(heights);
  if (!c.reach_mode()) return true;

  w.reach.assign(static_cast<size_t>(c.n), {0.0f, 0.0f, 0.0f, 0.0f});
  for (std::int64_t r = 1; r <= c.n; ++r) {
    const std::int64_t e = c.end_node(r);
    const std::int64_t s0 = c.start_node(r);
    if (e < 1 || s0 < 1) continue;
    std::array<float, 4>& q = w.reach[static_cast<size_t>(r - 1)];
    double weights = 0.0;
    std::int64_t n = e;
    for (std::int64_t steps = 0; steps <= nn && n >= 1 && n <= nn; ++steps) {
      const std::array<float, 4>& p = w.node[static_cast<size_t>(n)];
      if (p[0] >= 0.0f && p[1] >= 0.0f && p[2] >= 0.0f && p[3] >= 0.0f) {
        float len = c.list.GetNodeLength(n);
        if (len < 0.0f) len = 0.0f;
        for (size_t t = 0; t < 4; ++t) q[t] += static_cast<float>(static_cast<double>(len) * p[t]);
        weights += len;
      }
      if (n == s0) break;
      n = c.list.GetDownNode(n);
    }
    if (weights > 0.0) {
      float sum = 0.0f;
      for (float& v : q) {
        v = static_cast<float>(v / weights);
        sum += v;
      }
      if (sum > 0.0f)
        for (float& v : q) v /= sum;
    } else {
      q = {-9999.0f, -9999.0f, -9999.0f, -9999.0f};
    }
  }
  return true;
}

// The four probabilities of record r; none for a point whose node is not a node of the list.
const std::array<float, 4>* record_probabilities(const GetDataContext& c, std::int64_t r) {
  if (c.reach_mode()) return &c.wood->reach[static_cast<size_t>(r - 1)];
  const std::int64_t n = c.point_node(r);
  if (n < 1 || n > c.list.nnodes) return nullptr;
  return &c.wood->node[static_cast<size_t>(n)];
}

bool wood_probability(GetDataContext& c, std::int32_t m, WoodType type) {
  if (!c.wood && !compute_wood_probabilities(c, m)) return false;
  for (std::int64_t r = 1; r <= c.n; ++r)
    if (const std::array<float, 4>* p = record_probabilities(c, r)) c.table.WriteR4Value(m, r, (*p)[type]);
  return true;
}

// The most probable type; ties go to the type tested later (single, spanning, partial, margin).
const char* wood_type_name(const std::array<float, 4>& p) {
  if (p[Single] < 0.0f) return "NODATA";
  const char* name = "SINGLE";
  float best = p[Single];
  if (p[Spanning] >= best) {
    name = "SPANNING";
    best = p[Spanning];
  }
  if (p[Partial] >= best) {
    name = "PARTIAL";
    best = p[Partial];
  }
  if (p[Margin] >= best) name = "MARGIN";
  return name;
}

bool wood_type(GetDataContext& c, std::int32_t m) {
  // Without probabilities of this call (no probability entry before it) the records stay as they are.
  if (!c.wood) return true;
  for (std::int64_t r = 1; r <= c.n; ++r)
    if (const std::array<float, 4>* p = record_probabilities(c, r))
      c.table.WriteCharValue(m, r, wood_type_name(*p));
  c.wood.reset();
  return true;
}

}  // namespace

std::optional<bool> get_data_wood_rules(GetDataContext& c, std::int32_t m, const std::string& name) {
  if (name == "Margin") return wood_probability(c, m, Margin);
  if (name == "Partial") return wood_probability(c, m, Partial);
  if (name == "Span") return wood_probability(c, m, Spanning);
  if (name == "Single") return wood_probability(c, m, Single);
  if (name == "Wd_Type") return wood_type(c, m);
  return std::nullopt;
}

}  // namespace kestrand
