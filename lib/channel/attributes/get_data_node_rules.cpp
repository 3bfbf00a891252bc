// The attribute rules of `GetData` that copy node identifiers, positions, orders, areas,
// elevations and distances into the table, and those that average hydraulic values and node
// attribute columns over each reach.
#include <cmath>

#include "channel/attributes/get_data_rules.h"
#include "channel/nodes/channels.h"
#include "channel/nodes/node_attribute_files.h"
#include "channel/valley/valley_width.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand {

namespace {

// The comparison is exact and case-sensitive, so a rule accepts another spelling only where its
// list holds it: "MIDPOINT", "Midpoint" and "midpoint" are separate entries in distance_to_source.
bool named(const std::string& name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (name == n) return true;
  return false;
}

// Distances held in metres are written in kilometres; a getter's negative value stays as it is.
double km(double v) {
  // The test keeps a getter's negative marker recognizable: 2500.0 becomes 2.5, but -1.0 stays
  // -1.0 instead of turning into -0.001.
  return v >= 0.0 ? v * 0.001 : v;
}

// The left-adjusted text after the first "=", without trailing blanks (the whole text without one).
std::string after_equals(std::string_view arg) {
  // Only the first "=" splits, so "SUFFIX = A=B" gives "A=B".
  const size_t e = arg.find('=');
  return std::string(trim(e == std::string_view::npos ? arg : arg.substr(e + 1)));
}

// Field m of every record takes the start-node value `get(node)` through `write(record, value)`.
template <typename Get, typename Write>
void start_node_values(GetDataContext& c, Get get, Write write) {
  // A record for which value_node returns nothing is skipped and its field keeps what it held. The
  // node is handed to the getter without a range check here, so `get` has to cope with whatever
  // number value_node delivers.
  for (std::int64_t r = 1; r <= c.n; ++r)
    if (const std::optional<std::int64_t> node = c.value_node(r)) write(r, get(*node));
}

// The getter is passed as a member pointer, so one loop serves all integer node properties. It
// only reads: anything the property depends on must be computed on the list beforehand, as the
// stream order rule does.
void write_i4(GetDataContext& c, std::int32_t m,
              std::int32_t (CHANNELNODELIST_TYPE::*getter)(std::int64_t) const) {
  start_node_values(
      c, [&](std::int64_t node) { return (c.list.*getter)(node); },
      [&](std::int64_t r, std::int32_t v) { c.table.WriteI4Value(m, r, v); });
}

void write_r4(GetDataContext& c, std::int32_t m, float (CHANNELNODELIST_TYPE::*getter)(std::int64_t) const) {
  start_node_values(
      c, [&](std::int64_t node) { return (c.list.*getter)(node); },
      [&](std::int64_t r, float v) { c.table.WriteR4Value(m, r, v); });
}

// The table's own ID column has priority over the node list. Without one (IDfield 0 or negative)
// each record takes the reach number stored at its value node.
void reach_ids(GetDataContext& c, std::int32_t m) {
  c.progress("GetData: Assigning Reach ID");
  const std::int32_t idField = c.table.IDfield;
  if (idField <= 0) {
    write_i4(c, m, &CHANNELNODELIST_TYPE::GetNodeReach);
    return;
  }
  // Field m is itself the ID column here, so its values are already in place.
  if (idField == m) return;
  for (std::int64_t r = 1; r <= c.n; ++r) {
    std::int32_t id = 0;
    c.table.ReadI4Value(idField, r, id);
    c.table.WriteI4Value(m, r, id);
  }
}

// The node path length of each reach, from E to the node below S (or S at an outlet).
void reach_lengths(GetDataContext& c, std::int32_t m) {
  const std::vector<std::string>& args = c.attributes[static_cast<size_t>(m - 1)].argument;
  // Only the first argument is looked at, and it must be exactly "SNAP" apart from trailing
  // blanks. The switch changes which coordinates are measured, not which nodes are walked.
  const bool snap = !args.empty() && trim_right(args[0]) == "SNAP";
  c.progress(snap ? "GetData: Calculating reach lengths, snapped to DEM corners"
                  : "GetData: Calculating reach lengths");
  // A point record has no extent, so its field is left untouched.
  if (!c.reach_mode()) return;
  const CHANNELNODELIST_TYPE& l = c.list;
  const auto x = [&](std::int64_t k) { return snap ? l.GetNodeDEMX(k) : l.GetNodeX(k); };
  const auto y = [&](std::int64_t k) { return snap ? l.GetNodeDEMY(k) : l.GetNodeY(k); };
  for (std::int64_t r = 1; r <= c.n; ++r) {
    const std::int64_t e = c.end_node(r);
    const std::int64_t s = c.start_node(r);
    if (e < 1 || s < 1) continue;
    const std::int64_t below = l.GetDownNode(s);
    // The segment leaving S belongs to this reach. With E = 10, S = 8 and links 10-9-8-7, the stop
    // is node 7 and the sum covers 10-9, 9-8 and 8-7. If 8 is an outlet, the sum ends with 9-8.
    const std::int64_t stop = below >= 1 ? below : s;
    double sum = 0.0;
    std::int64_t node = e;
    // The step limit ends the walk even if the down links loop or never meet the stop node; a path
    // without repeats has fewer links than the list has nodes.
    for (std::int64_t steps = 0; steps <= l.nnodes; ++steps) {
      const std::int64_t next = l.GetDownNode(node);
      // Running out of downstream nodes ends the walk with the sum so far. A reach of one node at
      // an outlet (E equal to S) therefore gets length 0.
      if (next < 1) break;
      sum += std::hypot(x(next) - x(node), y(next) - y(node));
      node = next;
      if (node == stop) break;
    }
    c.table.WriteR4Value(m, r, static_cast<float>(sum));
  }
}

// In a reach table the upper end is E and the lower end is the node below S, the same end points
// that reach_lengths measures between. In a point table `down` has no effect, so DOWN_X and UP_X
// give the same value.
void coordinates(GetDataContext& c, std::int32_t m, bool down, bool isX) {
  c.progress(isX ? "GetData: writing x coordinate" : "GetData: writing y coordinate");
  for (std::int64_t r = 1; r <= c.n; ++r) {
    std::int64_t node = 0;
    if (!c.reach_mode()) {
      node = c.point_node(r);
    } else if (down) {
      const std::int64_t s = c.start_node(r);
      if (s < 1) continue;
      node = c.list.GetDownNode(s);  // 0 at an outlet: the getter's -1.0 is written
    } else {
      node = c.end_node(r);
      if (node < 1) continue;
    }
    c.table.WriteR8Value(m, r, isX ? c.list.GetNodeX(node) : c.list.GetNodeY(node));
  }
}

void distance_to_mouth(GetDataContext& c, std::int32_t m) {
  c.progress("GetData: Getting flow distance to mouth for reaches");
  const CHANNELNODELIST_TYPE& l = c.list;
  for (std::int64_t r = 1; r <= c.n; ++r) {
    if (!c.reach_mode()) {
      c.table.WriteR8Value(m, r, km(l.GetNodeToMouth(c.point_node(r))));
      continue;
    }
    const std::int64_t s = c.start_node(r);
    if (s < 1) continue;
    const std::int64_t d = l.GetDownNode(s);
    double v = 0.0;
    // A reach whose next node lies on another channel, or that has no next node, ends at its
    // channel's mouth and gets 0. Otherwise the distance is taken at S: 1500 m gives 1.5.
    if (d >= 1 && l.GetNodeChannelID(d) == l.GetNodeChannelID(s)) v = l.GetNodeToMouth(s) * 0.001;
    c.table.WriteR8Value(m, r, v);
  }
}

void distance_to_source(GetDataContext& c, std::int32_t m) {
  c.progress("GetData: Calculating distance to channel source for reaches");
  // slk_index reads this field back and fails while the number is 0, so the distance entry has to
  // come before the SLK entry. It also multiplies the value by 1000, which relies on kilometres
  // being written here.
  c.toSourceField = m;
  const std::vector<std::string>& args = c.attributes[static_cast<size_t>(m - 1)].argument;
  // Downstream is the default and also what an unrecognized option falls back to. Point tables
  // ignore the option, since they have a single node per record.
  enum class Position { Downstream, Upstream, Midpoint } position = Position::Downstream;
  if (c.reach_mode() && !args.empty()) {
    const std::string option(trim_right(args[0]));
    if (named(option, {"FROM UPSTREAM", "FROM UPSTREAM END", "UPSTREAM", "Upstream", "upstream", "UP", "up"}))
      position = Position::Upstream;
    else if (named(option, {"FROM MIDPOINT", "MIDPOINT", "Midpoint", "midpoint", "MID", "mid"}))
      position = Position::Midpoint;
  }
  const CHANNELNODELIST_TYPE& l = c.list;
  for (std::int64_t r = 1; r <= c.n; ++r) {
    double v = 0.0;
    if (!c.reach_mode()) {
      v = l.GetNodeToSource(c.point_node(r));
    } else {
      const std::int64_t e = c.end_node(r);
      const std::int64_t s = c.start_node(r);
      // Distance to the source grows downstream, so E has the smaller value. With 3000 m at E and
      // 5000 m at S, the field gets 3.0 for upstream, 4.0 for midpoint and 5.0 for downstream.
      // Only the ends a choice needs must exist; otherwise the record is skipped.
      if (position == Position::Upstream) {
        if (e < 1) continue;
        v = l.GetNodeToSource(e);
      } else if (position == Position::Midpoint) {
        if (e < 1 || s < 1) continue;
        v = (l.GetNodeToSource(e) + l.GetNodeToSource(s)) / 2.0;
      } else {
        if (s < 1) continue;
        v = l.GetNodeToSource(s);
      }
    }
    c.table.WriteR8Value(m, r, km(v));
  }
}

// "VALWID_" and the nearest integer of `level` (halves away from zero) in four characters,
// left-adjusted; the number itself in one decimal in four characters ("****" when too wide).
std::string level_text(float level) {
  return std::string(trim(format_f(level, 4, 1)));
}

}  // namespace

// Rounding makes names coincide: 4.6 and 5.0 both give "VALWID_5", and 2.5 gives "VALWID_3".
std::string valley_width_field_name(float level) {
  return "VALWID_" + std::string(trim(format_i(std::lround(level), 4)));
}
std::string valley_level_text(float level) {
  return level_text(level);
}

// An empty result means that the name belongs to no rule of this group, which differs from false,
// the result of a rule that failed. No branch here returns false.
std::optional<bool> get_data_identifier_rules(GetDataContext& c, std::int32_t m, const std::string& name) {
  using L = CHANNELNODELIST_TYPE;
  if (named(name, {"ID", "REACH_ID", "REACH ID"})) {
    reach_ids(c, m);
  } else if (named(name, {"LAKE ID", "LAKE"})) {
    write_i4(c, m, &L::GetNodeLakeID);
  } else if (named(name, {"BASIN ID", "POLYGON ID", "BASIN", "BASINID"})) {
    write_i4(c, m, &L::GetNodeBasinID);
  } else if (named(name, {"CLASS", "TYPE N", "TYPEN", "CHANNEL CLASS", "ChanType"})) {
    write_i4(c, m, &L::GetNodeMark);
  } else if (named(name, {"LENGTH", "LENGTH_M"})) {
    reach_lengths(c, m);
  } else if (named(name, {"CHANNEL", "CHANNEL_ID"})) {
    c.progress("GetData: Assigning channel ID to reaches");
    write_i4(c, m, &L::GetNodeChannelID);
  } else if (named(name, {"DOWN_X", "DOWN_Y", "UP_X", "UP_Y"})) {
    // Reading the end and the axis from the first and last letters works only because the list
    // above admits just these four names; "UP_Y" gives the upper end and y.
    coordinates(c, m, name[0] == 'D', name.back() == 'X');
  } else if (named(name, {"STREAMORDER", "STREAM ORDER", "STRAHLER ORDER", "STRM_ORDER"})) {
    c.progress("GetData: Assigning stream order to reaches");
    // The orders must be computed on the list before GetStrahlerOrder reads them.
    CalcStrahlerOrder(c.list);
    write_i4(c, m, &L::GetStrahlerOrder);
  } else if (name == "AREA_KM2") {
    c.progress("GetData: Assigning contributing area to reaches");
    write_r4(c, m, &L::GetNodeAreaKm2);
  } else if (name == "ELEV_M") {
    c.progress("GetData: Assigning elevation to reaches");
    write_r4(c, m, &L::GetNodeElevation);
  } else if (named(name, {"ToOutletKm", "DISTANCE TO OUTLET"})) {
    c.progress("GetData: Gettting flow distance to outlet for reaches");
    start_node_values(
        c, [&](std::int64_t node) { return km(c.list.GetNodeToOutlet(node)); },
        [&](std::int64_t r, double v) { c.table.WriteR8Value(m, r, v); });
  } else if (named(name, {"ToMouth_km", "DISTANCE TO MOUTH"})) {
    distance_to_mouth(c, m);
  } else if (named(name, {"ToSource", "ToSourceKm", "DISTANCE TO SOURCE"})) {
    distance_to_source(c, m);
  } else {
    return std::nullopt;
  }
  return true;
}

std::optional<bool> get_data_hydraulic_rules(GetDataContext& c, std::int32_t m, const std::string& name) {
  using L = CHANNELNODELIST_TYPE;
  using NT = NodeTest;
  const CHANNELNODELIST_TYPE& l = c.list;
  // The two tests are separate because a zero may count differently in a reach mean and at a
  // single point. The lambda returns true so that a rule can end with it.
  const auto mean_of = [&](const char* line, float (L::*getter)(std::int64_t) const, NT reachTest,
                           NT pointTest) {
    c.progress(line);
    write_node_means(c, m, reachTest, pointTest, [&](std::int64_t node) { return (l.*getter)(node); });
    return true;
  };
  if (named(name, {"MEAN ANNUAL PRECIP", "MEANANPREC", "MEANPREC_M"}))
    return mean_of("GetData: Calculating mean annual precipitation for reaches", &L::GetNodeMeanAnnualPrecip,
                   NT::Positive, NT::NonNegative);
  if (named(name, {"CHANNEL WIDTH", "WIDTH", "WIDTH_M"})) {
    c.widthField = m;
    return mean_of("GetData: Calculating channel widths for reaches", &L::GetNodeWidth, NT::Positive,
                   NT::Positive);
  }
  if (named(name, {"CHANNEL DEPTH", "DEPTH", "DEPTH_M"}))
    return mean_of("GetData: Calculating channel depths for reaches", &L::GetNodeDepth, NT::Positive,
                   NT::Positive);
  if (named(name, {"MEAN ANNUAL FLOW", "MEANANFLOW", "MEANFLWCMS"}))
    return mean_of("GetData: Calculating mean annual flow for reaches", &L::GetNodeMeanAnnualFlow,
                   NT::Positive, NT::Positive);
  if (name == "GRADIENT") {
    // slk_index needs this field number, so the gradient entry must precede the SLK entry. Zero
    // passes the test because a flat node is a valid part of the mean, unlike a zero width or
    // depth.
    c.gradientField = m;
    return mean_of("GetData: Calculating channel gradient for reaches", &L::GetNodeGradient, NT::NonNegative,
                   NT::NonNegative);
  }
  if (name == "MAXDWNGRAD") {
    c.progress("GetData: Calculating Maximum Downstream Gradient for reaches");
    // This rule takes the value of one node per record, not a mean. FindAttribute counts columns
    // from 1, hence the k - 1 below.
    const std::int32_t k = FindAttribute(l, "MAXDWNGRAD");
    if (k < 1) return c.fail("Attribute MAXDWNGRAD not found");
    for (std::int64_t r = 1; r <= c.n; ++r) {
      const std::optional<std::int64_t> node = c.value_node(r);
      // A node outside the list, or one without values in the column, gives no value.
      if (!node || !l.in_range(*node)) continue;
      const auto& values = l.node[*node].att_values;
      if (static_cast<size_t>(k) > values.size()) continue;
      const float v = values[static_cast<size_t>(k - 1)];
      // Negative values, the nodata value -9999 included, leave the record's field as it was.
      if (v >= 0.0f) c.table.WriteR4Value(m, r, v);
    }
    return true;
  }
  if (name == "SINUOSITY")
    return mean_of("GetData: Calculating sinuosity for reaches", &L::GetNodeSinuosity, NT::Positive,
                   NT::Positive);
  if (named(name, {"VALLEY WIDTH", "VALLEY_WIDTH"})) {
    const std::vector<std::string>& args = c.attributes[static_cast<size_t>(m - 1)].argument;
    float depths = 5.0f;
    // The whole first argument is read as the number, without splitting at "=". With no argument
    // the level stays at 5 channel depths.
    if (!args.empty() && !read_list_real(args[0], depths))
      return c.fail("Error reading number of channel depths for valley width");
    c.progress("GetData: Calculating valley width at " + level_text(depths) + " channel depths for reaches");
    const std::string field = valley_width_field_name(depths);
    // The field is named after its level, so 10 channel depths end up in "VALWID_10" whatever name
    // was requested.
    c.table.Rename(m, field, field);
    const ValleyLevel level{.channelDepths = depths};
    write_node_means(c, m, NT::Positive, NT::Positive,
                     [&](std::int64_t node) { return ValleyWidth(l, node, level); });
    return true;
  }
  if (name == "IP") {
    std::string suffix;
    for (const std::string& a : c.attributes[static_cast<size_t>(m - 1)].argument) {
      if (a.find("SUFFIX") != std::string::npos) {
        suffix = after_equals(a);
        break;
      }
    }
    // A missing suffix stops the rule here; otherwise the lookup would go on with the bare name
    // "IP".
    if (is_blank(suffix)) return c.fail("IP model suffix not resolved");
    const std::string column = cut("IP" + suffix, 20);
    c.progress("GetData: Calculating " + column + " for reaches");
    const std::int32_t k = FindAttribute(l, column);
    if (k < 1) return c.fail(column + " not located");
    // Renaming waits until the node column is found, so a failed lookup leaves the field's name
    // alone. The same cut name serves lookup, messages and field.
    c.table.Rename(m, column, column);
    write_node_means(c, m, NT::NonNegative, NT::Positive,
                     [&](std::int64_t node) { return GetAttributeByName(l, node, k); });
    return true;
  }
  return std::nullopt;
}

// Here the requested name is itself the node column's name. There is no empty result as in the
// rule groups: an unknown name is a failure.
bool get_data_node_column(GetDataContext& c, std::int32_t m, const std::string& name) {
  const std::int32_t k = FindAttribute(c.list, name);
  if (k < 1) return c.fail("Cannot locate field for " + name);
  write_node_means(c, m, NodeTest::NonNegative, NodeTest::Positive,
                   [&](std::int64_t node) { return GetAttributeByName(c.list, node, k); });
  return true;
}

}  // namespace kestrand
