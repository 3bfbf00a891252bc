// The attribute rules of `GetData` that follow the elevation differences: network indices (SLK
// index, downstream transfer, upstream channel length and density, confluence density), channel
// means, barrier IDs, water masks, landscape position, the valley width index and the valley
// constraint. The wood accumulation types are in get_data_wood_rules.cpp.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "channel/attributes/get_data_rules.h"
#include "channel/attributes/junction_effects.h"
#include "channel/attributes/water_mask.h"
#include "channel/nodes/channels.h"
#include "channel/nodes/node_attribute_files.h"
#include "channel/valley/valley_width.h"
#include "grid/grid_access.h"
#include "grid/raster_reader.h"
#include "inputfile/utilities.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand {

namespace {

bool named(const std::string& name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (name == n) return true;
  return false;
}

bool contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

const std::vector<std::string>& arguments(const GetDataContext& c, std::int32_t m) {
  return c.attributes[static_cast<size_t>(m - 1)].argument;
}

// The left-adjusted text after the first "=", without trailing blanks (the whole text without one).
std::string after_equals(std::string_view arg) {
  const size_t e = arg.find('=');
  return std::string(trim(e == std::string_view::npos ? arg : arg.substr(e + 1)));
}

bool in_list(const GetDataContext& c, std::int64_t n) {
  return n >= 1 && n <= c.list.nnodes;
}

// Node n's value in attribute column k (1-based); -9999 when the node holds no such column.
float column_value(const CHANNELNODELIST_TYPE& list, std::int64_t n, std::int32_t k) {
  const auto& v = list.node[n].att_values;
  return k >= 1 && static_cast<size_t>(k) <= v.size() ? v[static_cast<size_t>(k - 1)] : -9999.0f;
}

// Field m of every record whose node (S in reach mode, the point's node) is a node of the list
// takes `value(node)`.
template <typename Value>
void write_node_values(GetDataContext& c, std::int32_t m, Value value) {
  for (std::int64_t r = 1; r <= c.n; ++r) {
    const std::optional<std::int64_t> n = c.value_node(r);
    if (n && in_list(c, *n)) c.table.WriteR4Value(m, r, value(*n));
  }
}

// ---- network indices --------------------------------------------------------------------------

bool slk_index(GetDataContext& c, std::int32_t m) {
  c.progress("GetData: Calculating SLK Index for reaches");
  if (c.toSourceField == 0) return c.fail("SLK INDEX requires that distance-to-source be calculated first");
  if (c.elevToSourceField == 0)
    return c.fail("SLK INDEX requires that elevation-to-source be calculated first");
  if (c.gradientField == 0) return c.fail("SLK INDEX requires that gradient be calculated first");
  for (std::int64_t r = 1; r <= c.n; ++r) {
    float h = 0.0f;
    double d = 0.0;
    c.table.ReadR4Value(c.elevToSourceField, r, h);
    c.table.ReadR8Value(c.toSourceField, r, d);
    if (!(d > 0.0)) continue;
    const double length = 1000.0 * d;
    const float lnL = static_cast<float>(std::log(length));
    float v = lnL;
    if (h > 0.0f) {
      float g = 0.0f;
      c.table.ReadR4Value(c.gradientField, r, g);
      v = static_cast<float>(static_cast<double>(g) * length * static_cast<double>(lnL) /
                             static_cast<double>(h));
    }
    c.table.WriteR4Value(m, r, v);
  }
  return true;
}

bool downstream_transfer(GetDataContext& c, std::int32_t m, const std::string& name) {
  const std::int32_t k = FindAttribute(c.list, name);
  if (k < 1) return c.fail("Cannot locate field for " + name);
  write_node_values(c, m, [&](std::int64_t n) { return column_value(c.list, n, k); });
  return true;
}

bool upstream_length(GetDataContext& c, std::int32_t m, const std::string& name) {
  const std::int32_t u = FindAttribute(c.list, "UPCHANLEN");
  if (u < 1) return c.fail("Cannot locate field for UPCHANLEN to calculate CHAN_DEN");
  const bool density = contains(name, "CHAN_DEN");
  float minArea = 0.0f;
  if (density) {
    if (FindAttribute(c.list, "CHAN_DEN") < 1) return c.fail("Cannot locate field for CHAN_DEN");
    for (const std::string& a : arguments(c, m)) {
      const ArgumentParts p = split_argument(a);
      if (named(p.name, {"MINIMUM AREA", "MIN AREA", "MINAREA"}) && !read_list_real(trim(p.value), minArea))
        return c.fail("Error reading minimum area for channel density");
    }
  }
  write_node_values(c, m, [&](std::int64_t n) {
    float v = column_value(c.list, n, u);
    if (!density) return v;
    const float area = c.list.GetNodeAreaKm2(n);
    return area > minArea ? v / (area * 1000.0f) : -9999.0f;
  });
  return true;
}

struct ConfluenceOptions {
  bool byNumber = false;
  bool byProbability = true;
  float threshold = 0.0f;
};

// The confluences a junction node adds to the count of its subtree.
double junction_count(const CHANNELNODELIST_TYPE& list, std::int64_t n, std::int32_t numUp,
                      const ConfluenceOptions& o, std::vector<float>& prob) {
  if (o.byNumber && o.threshold == 0.0f) return numUp - 1;
  if (o.byNumber && !o.byProbability) {
    const float a = list.GetNodeAreaKm2(n);
    double count = 0.0;
    for (std::int32_t i = 2; i <= numUp; ++i)
      if (list.GetNodeAreaKm2(list.GetUpNode(n, i)) / a > o.threshold) count += 1.0;
    return count;
  }
  prob.clear();
  JunctionEffectsProb(list, n, prob);
  double sum = 0.0;
  for (float p : prob)
    if (p > o.threshold) sum += o.byNumber ? 1.0 : p;
  return sum;
}

// Every node of the network above `outlet` gets count / (length x 0.001) in column k, count and
// length summed over the node's subtree: its first upstream node's sums (the main stem continues
// them), then each further tributary's, then its own length and confluences, in the order of the
// recursive form. An explicit stack keeps long channels off the call stack; a node met twice (links
// that loop) is not entered again.
void sum_confluences(CHANNELNODELIST_TYPE& list, std::int64_t outlet, std::int32_t k,
                     const ConfluenceOptions& o, std::vector<double>& count, std::vector<double>& length,
                     std::vector<char>& seen) {
  struct Frame {
    std::int64_t node;
    std::int32_t next;  // next upstream entry to visit
  };
  std::vector<Frame> stack{{outlet, 1}};
  std::vector<float> prob;
  seen[static_cast<size_t>(outlet)] = 1;
  while (!stack.empty()) {
    Frame& f = stack.back();
    const std::int64_t n = f.node;
    const std::int32_t numUp = std::max(list.NumUpNodes(n), 0);
    if (f.next <= numUp) {
      const std::int64_t u = list.GetUpNode(n, f.next++);
      if (u >= 1 && u <= list.nnodes && !seen[static_cast<size_t>(u)]) {
        seen[static_cast<size_t>(u)] = 1;
        count[static_cast<size_t>(u)] = 0.0;
        length[static_cast<size_t>(u)] = 0.0;
        stack.push_back({u, 1});
      }
      continue;
    }
    // All upstream subtrees are summed: the first continues into n's sums, the others are added.
    double cn = 0.0;
    double ln = 0.0;
    for (std::int32_t i = 1; i <= numUp; ++i) {
      const std::int64_t u = list.GetUpNode(n, i);
      if (u < 1 || u > list.nnodes) continue;
      cn += count[static_cast<size_t>(u)];
      ln += length[static_cast<size_t>(u)];
    }
    ln += list.node[n].length;
    if (numUp >= 2) cn += junction_count(list, n, numUp, o, prob);
    count[static_cast<size_t>(n)] = cn;
    length[static_cast<size_t>(n)] = ln;
    auto& v = list.node[n].att_values;
    if (ln > 0.0 && static_cast<size_t>(k) <= v.size())
      v[static_cast<size_t>(k - 1)] = static_cast<float>(cn / (ln * 0.001));
    stack.pop_back();
  }
}

bool confluence_density(GetDataContext& c, std::int32_t m, const std::string& name) {
  const std::int32_t k = FindAttribute(c.list, name);
  if (k < 1) return c.fail("Cannot locate field " + name);
  ConfluenceOptions o;
  for (const std::string& a : arguments(c, m)) {
    ArgumentParts p = split_argument(a);
    if (p.name.empty()) p.name = p.value;
    if (p.name == "HUMID") {
      c.list.climate = "HUMID";
    } else if (p.name == "SEMIARID") {
      c.list.climate = "SEMIARID";
    } else if (p.name == "BY NUMBER") {
      o.byNumber = true;
    } else if (p.name == "BY PROBABILITY") {
      o.byProbability = true;
    } else if (p.name == "BY RATIO") {
      o.byProbability = false;
    } else if (p.name == "PROBABILITY THRESHOLD") {
      if (!read_list_real(trim(p.value), o.threshold)) return c.fail("Error reading PROBABILITY THRESHOLD");
      o.byProbability = true;
    } else if (p.name == "RATIO THRESHOLD") {
      o.byProbability = false;
      if (!read_list_real(trim(p.value), o.threshold)) return c.fail("Error reading RATIO THRESHOLD");
    }
  }
  // The pair is chosen from the climate whenever probabilities are summed (also by ratio without
  // "BY NUMBER"), so the result never depends on an earlier entry's or call's setting.
  if (o.byProbability || !o.byNumber) {
    ChannelNodeModuleState& s = channel_node_module_state();
    const bool humid = contains(c.list.climate, "HUMID");
    s.junctionCoefA = humid ? 3.79f : 0.96f;
    s.junctionCoefB = humid ? 1.96f : 1.47f;
  }
  const size_t size = static_cast<size_t>(std::max<std::int64_t>(c.list.nnodes, 0)) + 1;
  std::vector<double> count(size, 0.0);
  std::vector<double> length(size, 0.0);
  std::vector<char> seen(size, 0);
  for (std::int64_t n = 1; n <= c.list.nnodes; ++n)
    if (c.list.node[n].down == 0 && !seen[static_cast<size_t>(n)])
      sum_confluences(c.list, n, k, o, count, length, seen);
  write_node_values(c, m, [&](std::int64_t n) { return column_value(c.list, n, k); });
  return true;
}

// ---- channel means, barriers, water masks, landscape position --------------------------------

bool channel_mean(GetDataContext& c, std::int32_t m) {
  const std::vector<std::string>& args = arguments(c, m);
  const auto input =
      std::find_if(args.begin(), args.end(), [](const std::string& a) { return contains(a, "INPUT FIELD"); });
  if (input == args.end()) return c.fail("CHANNEL MEAN: INPUT FIELD not specified");
  const std::string column = after_equals(*input);
  const std::int32_t k = FindAttribute(c.list, column);
  if (k < 1) return c.fail("CHANNEL MEAN: Cannot locate Output Field Name " + column);
  std::vector<std::int64_t> roots;
  GetChannelRoots(c.list, roots);
  if (roots.empty()) return c.fail("ChannelRoots returned zero nodes");
  // Along each channel's main stem from its root to its source; nodata column values (-9999) take
  // no part, and a channel without any valid value has the mean -9999.
  std::vector<float> means(roots.size(), 0.0f);
  for (size_t j = 0; j < roots.size(); ++j) {
    double values = 0.0;
    double lengths = 0.0;
    bool any = false;
    std::int64_t n = roots[j];
    for (std::int64_t steps = 0; n >= 1 && steps < c.list.nnodes; ++steps) {
      const float v = column_value(c.list, n, k);
      if (v != -9999.0f) {
        const float w = c.list.GetNodeLength(n);
        values += static_cast<double>(w) * v;
        lengths += w;
        any = true;
      }
      n = c.list.GetUpNode(n, 1);
    }
    if (!any)
      means[j] = -9999.0f;
    else if (lengths > 0.0)
      means[j] = static_cast<float>(values / lengths);
  }
  for (std::int64_t r = 1; r <= c.n; ++r) {
    const std::int64_t n = c.reach_mode() ? c.end_node(r) : c.point_node(r);
    if (c.reach_mode() && n < 1) continue;
    const std::int32_t ch = c.list.GetNodeChannelID(n);
    if (ch >= 1 && static_cast<size_t>(ch) <= means.size())
      c.table.WriteR4Value(m, r, means[static_cast<size_t>(ch - 1)]);
  }
  return true;
}

bool barrier(GetDataContext& c, std::int32_t m) {
  const std::int32_t k = ++c.barrierCount;
  // The barrier ID of set k at node n; 0 for a node without one (or outside the list).
  const auto id = [&](std::int64_t n) -> std::int32_t {
    if (!in_list(c, n)) return 0;
    const auto& ids = c.list.node[n].snap_ids;
    return static_cast<size_t>(k) <= ids.size() ? ids[static_cast<size_t>(k - 1)] : 0;
  };
  for (std::int64_t r = 1; r <= c.n; ++r) {
    if (!c.reach_mode()) {
      const std::int64_t n = c.point_node(r);
      if (in_list(c, n)) c.table.WriteI4Value(m, r, id(n));
      continue;
    }
    const std::int64_t s = c.start_node(r);
    if (s < 1) continue;
    if (id(s) >= 1) {
      c.table.WriteI4Value(m, r, id(s));
      continue;
    }
    const std::int64_t e = c.end_node(r);
    if (e < 1) continue;
    if (id(e) < 1) {
      c.table.WriteI4Value(m, r, 0);
      continue;
    }
    std::int64_t n = c.list.GetUpNode(s, 1);
    for (std::int64_t steps = 0; n >= 1 && steps < c.list.nnodes; ++steps) {
      if (id(n) >= 1 || n == e) break;
      n = c.list.GetUpNode(n, 1);
    }
    if (n >= 1 && id(n) >= 1) c.table.WriteI4Value(m, r, id(n));
  }
  return true;
}

bool water_mask(GetDataContext& c, std::int32_t m, const std::string& name) {
  if (!c.wArea || !c.wEdge) {
    // Filled with nodata first: a failed `WaterMask` leaves nothing undefined behind.
    c.wArea.emplace(static_cast<size_t>(c.n), -9999.0f);
    c.wEdge.emplace(static_cast<size_t>(c.n), -9999.0f);
    std::int32_t channel = 0;
    std::string& file = channel_node_module_state().waterMaskFile;
    for (const std::string& a : arguments(c, m)) {
      if (contains(a, "FILE")) {
        file = after_equals(a);
      } else if (contains(a, "CHANNEL")) {
        const size_t e = a.find('=');
        if (e == std::string::npos || !read_list_int(trim(std::string_view(a).substr(e + 1)), channel))
          return c.fail("Watermask: unable to read channelID");
      }
    }
    WaterMask(c.list, file, 500.0f, *c.wArea, *c.wEdge, channel, c.points);
    c.list.status = -1;
    const std::vector<float>& v = contains(name, "WM_AREA") ? *c.wArea : *c.wEdge;
    for (std::int64_t r = 1; r <= c.n; ++r) c.table.WriteR4Value(m, r, v[static_cast<size_t>(r - 1)]);
    if (!(c.wmAreaRequested && c.wmEdgeRequested)) {
      c.wArea.reset();
      c.wEdge.reset();
    }
    return true;
  }
  const std::vector<float>& v = contains(name, "WM_AREA") ? *c.wArea : *c.wEdge;
  for (std::int64_t r = 1; r <= c.n; ++r) c.table.WriteR4Value(m, r, v[static_cast<size_t>(r - 1)]);
  c.wArea.reset();
  c.wEdge.reset();
  return true;
}

bool landscape_position(GetDataContext& c, std::int32_t m) {
  const std::vector<std::string>& args = arguments(c, m);
  std::string file = args.empty() ? std::string() : std::string(trim(args[0]));
  if (!args.empty()) {
    const size_t e = args[0].find('=');
    if (e != std::string::npos && e >= 1) file = after_equals(args[0]);
  }
  R4GRID_TYPE grid;
  ReadGrid(grid, file);
  if (grid.status != 0) {
    // Reported; the field stays as it is and the next entries go on.
    c.fail("ReadGrid failed for " + file);
    DestroyGrid(grid);
    return true;
  }
  const auto value = [&](std::int64_t n) {
    const int col = c.list.GetNodeCol(n);
    const int row = c.list.GetNodeRow(n);
    if (col < 1 || row < 1 || col > grid.ncols || row > grid.nrows) return -9999.0f;
    return ExtractR4ValueColRow(grid, col, row);
  };
  write_node_means(c, m, NodeTest::NonNegative, NodeTest::NonNegative, value);
  DestroyGrid(grid);
  return true;
}

// ---- valley width index and valley constraint --------------------------------------------------

struct ValleyIndexSettings {
  float channelDepths = 5.0f;
  float elevation = 0.0f;
  float constrained = 0.0f;
  float unconstrained = 0.0f;
};

bool read_valley_index_arguments(const GetDataContext& c, std::int32_t m, ValleyIndexSettings& s,
                                 bool thresholds) {
  for (const std::string& a : arguments(c, m)) {
    const ArgumentParts p = split_argument(a);
    const std::string_view v = trim(p.value);
    if (named(p.name, {"CHANNEL DEPTHS", "CHAN DEPTHS"})) {
      if (!read_list_real(v, s.channelDepths)) return c.fail("Error reading CHANNEL DEPTHS for VWI");
    } else if (p.name == "ELEVATION") {
      if (!read_list_real(v, s.elevation)) return c.fail("Error reading ELEVATION for VWI");
    } else if (thresholds && named(p.name, {"CONSTRAINED", "CONSTRAINED VWI", "VWI CONSTRAINED"})) {
      if (!read_list_real(v, s.constrained))
        return c.fail("Error reading VWI value for CONSTRAINED channels");
    } else if (thresholds && named(p.name, {"UNCONSTRAINED", "UNCONSTRAINED VWI", "VWI UNCONSTRAINED"})) {
      if (!read_list_real(v, s.unconstrained))
        return c.fail("Error reading VWI value for UNCONSTRAINED channels");
    }
  }
  return true;
}

// The node's valley width index at the settings' level (at least 1); -1 for a node without a
// channel width or a valley width there.
float node_valley_index(const CHANNELNODELIST_TYPE& list, std::int64_t n, const ValleyIndexSettings& s) {
  const float cw = list.GetNodeWidth(n);
  if (!(cw > 0.0f)) return -1.0f;
  ValleyLevel level;
  if (s.elevation > 0.0f)
    level.height = s.elevation;
  else
    level.channelDepths = s.channelDepths;
  const float vw = ValleyWidth(list, n, level);
  if (!(vw > 0.0f)) return -1.0f;
  return std::max(vw / cw, 1.0f);
}

// The record's index: the reach mean over its valid nodes, or the point node's index when valid.
std::optional<float> record_valley_index(const GetDataContext& c, std::int64_t r,
                                         const ValleyIndexSettings& s) {
  const auto value = [&](std::int64_t n) { return node_valley_index(c.list, n, s); };
  if (c.reach_mode()) return reach_mean(c, r, NodeTest::Positive, value);
  const float v = value(c.point_node(r));
  if (v > 0.0f) return v;
  return std::nullopt;
}

bool valley_width_index(GetDataContext& c, std::int32_t m) {
  c.progress("GetData: Calculating VWI for reaches");
  ValleyIndexSettings s;
  if (!read_valley_index_arguments(c, m, s, false)) return false;
  for (std::int64_t r = 1; r <= c.n; ++r)
    if (const std::optional<float> v = record_valley_index(c, r, s)) c.table.WriteR4Value(m, r, *v);
  return true;
}

bool valley_constraint(GetDataContext& c, std::int32_t m) {
  c.progress("GetData: Calculating VALLEY CONSTRAINT for reaches");
  ValleyIndexSettings s;
  if (!read_valley_index_arguments(c, m, s, true)) return false;
  if (s.constrained == 0.0f) s.constrained = 6.0f;
  if (s.unconstrained == 0.0f) s.unconstrained = 8.0f;
  if (s.constrained > s.unconstrained) return c.fail("Unconstrained VWI must be larger than constrained VWI");
  for (std::int64_t r = 1; r <= c.n; ++r) {
    const std::optional<float> v = record_valley_index(c, r, s);
    if (!v) continue;
    const float index = std::max(*v, 1.0f);
    const char* cls = index <= s.constrained     ? "CONSTRAINED"
                      : index >= s.unconstrained ? "UNCONSTRAINED"
                                                 : "INDETERMINATE";
    c.table.WriteCharValue(m, r, cls);
  }
  return true;
}

}  // namespace

std::optional<bool> get_data_network_rules(GetDataContext& c, std::int32_t m, const std::string& name) {
  if (named(name, {"SLK_INDEX", "SLK"})) return slk_index(c, m);
  if (named(name, {"DOWNSTREAM SUM", "DOWNSTREAM MEAN"})) return downstream_transfer(c, m, name);
  if (named(name, {"UPCHANLEN", "CHAN_DEN"})) return upstream_length(c, m, name);
  if (named(name, {"CONF_DEN", "JUNCTION DENSITY", "CONFLUENCE DENSITY"}))
    return confluence_density(c, m, name);
  if (named(name, {"CHANNEL MEAN", "CHANNEL AVERAGE"})) return channel_mean(c, m);
  if (name == "BARRIER") return barrier(c, m);
  if (named(name, {"WM_AREA", "WM_EDGE"})) return water_mask(c, m, name);
  if (named(name, {"POSITION", "LAND_POS", "LANDSCAPE POSITION"})) return landscape_position(c, m);
  if (named(name, {"VWI", "VALLEY WIDTH INDEX"})) return valley_width_index(c, m);
  if (named(name, {"VALLEY CONSTRAINT", "VALCON"})) return valley_constraint(c, m);
  return get_data_wood_rules(c, m, name);
}

}  // namespace kestrand
