// The attribute rules of `GetData` selected by a name prefix (valley widths at a level above the
// channel, "VALWID"; the valley-floor mask, "POLYWID") and the elevation differences to the
// source, outlet or mouth of each record's channel.
#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

#include "channel/attributes/get_data_rules.h"
#include "channel/valley/valley_floor_mask.h"
#include "channel/valley/valley_width.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand {

namespace {

bool contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// The value of an argument: the text after its first "=" up to its last non-blank character, read as
// one number in free format; an argument without "=" is read whole (and so fails on its words).
template <typename T>
bool argument_number(std::string_view arg, T& value) {
  const size_t e = arg.find('=');
  const std::string_view text = trim(e == std::string_view::npos ? arg : arg.substr(e + 1));
  if constexpr (std::is_integral_v<T>)
    return read_list_int(text, value);
  else
    return read_list_real(text, value);
}

// Reads the arguments; false after the report of the first that cannot be read.
}  // namespace

bool read_valley_arguments(const GetDataContext& c, const std::vector<std::string>& args,
                           ValleyAttributeSettings& s) {
  for (const std::string& a : args) {
    if (contains(a, "NUMDEPTHS") || contains(a, "CHANNEL DEPTHS") || contains(a, "CHAN DEPTHS") ||
        contains(a, "CHANDEPTHS")) {
      if (!argument_number(a, s.channelDepths))
        return c.fail("Error reading number of channel depths for valley width");
      s.level = s.channelDepths;
      s.levelIsHeight = false;
    } else if (contains(a, "ELEVATION") || contains(a, "ELEV")) {
      if (!argument_number(a, s.height))
        return c.fail("Error reading elevation above channel for valley width");
      s.level = s.height;
      s.levelIsHeight = true;
    } else if (contains(a, "CHANNEL ID")) {
      if (!argument_number(a, s.channelID)) return c.fail("Error reading channel ID for valley floor mask");
    } else if (contains(a, "OUTPUT=") || contains(a, "OUTPUT =")) {
      if (contains(a, "CHANNEL")) s.byReach = false;
    } else if (contains(a, "OUTFILE") || contains(a, "OUTPUT FILE")) {
      const size_t e = a.find('=');
      s.outFile = std::string(
          trim_right(e == std::string::npos ? std::string_view(a) : std::string_view(a).substr(e + 1)));
      s.outFile = std::string(trim_left(s.outFile));
      s.outFileGiven = true;
    } else if (contains(a, "FIELD")) {
      s.fieldOption = true;
    } else if (contains(a, "BY AREA")) {
      s.byArea = contains(a, "TRUE") || contains(a, "YES");
    } else if (contains(a, "MINIMUM")) {
      if (contains(a, "AREA")) {
        if (!argument_number(a, s.minArea)) return c.fail("Error reading minimum area cutoff");
      } else if (contains(a, "WIDTH")) {
        if (!argument_number(a, s.minWidth)) return c.fail("Error reading minimum width cutoff");
      }
    } else if (contains(a, "MAKE RASTERS")) {
      const size_t e = a.find('=');
      const std::string_view v =
          e == std::string::npos ? std::string_view() : trim_left(std::string_view(a).substr(e + 1));
      s.makeRasters = !v.empty() && (v[0] == 'Y' || v[0] == 'y' || v[0] == 'T' || v[0] == 't');
    } else if (contains(a, "MAX SEARCH RADIUS")) {
      if (!argument_number(a, s.maxSearchRadius)) return c.fail("Error reading MAX SEARCH RADIUS");
    }
  }
  return true;
}

namespace {

bool valley_widths(GetDataContext& c, std::int32_t m, const ValleyAttributeSettings& s) {
  std::string field;
  if (s.levelIsHeight) {
    c.progress("GetData: Calculating reach valley width at " + valley_level_text(s.height) +
               " meters above channel");
    field = valley_width_field_name(s.height);
  } else {
    c.progress("GetData: Calculating reach valley width at " + valley_level_text(s.channelDepths) +
               " channel depths");
    field = valley_width_field_name(s.channelDepths);
  }
  c.table.Rename(m, field, field);
  ValleyLevel level;
  if (s.levelIsHeight)
    level.height = s.height;
  else
    level.channelDepths = s.channelDepths;
  write_node_means(c, m, NodeTest::Positive, NodeTest::Positive,
                   [&](std::int64_t node) { return ValleyWidth(c.list, node, level); });
  return true;
}

bool valley_floor_mask(GetDataContext& c, std::int32_t m, const ValleyAttributeSettings& s) {
  ValleyFloorMaskOptions o{.isElevation = s.levelIsHeight,
                           .byReach = s.byReach,
                           .minArea = s.minArea,
                           .minWidth = s.minWidth,
                           .maxSearchRadius = s.maxSearchRadius,
                           .makeRasters = s.makeRasters};
  ReachValleyWidths widths;
  if (s.fieldOption) {
    o.valWidth = &widths;
    o.byArea = s.byArea;
    if (s.outFileGiven) o.outFile = s.outFile;
  } else {
    o.outFile = s.outFile;
  }
  ValleyFloorMask(c.list, c.dem, s.channelID, s.level, o);
  if (c.list.status != 0) {
    c.list.status = -1;
    return c.fail("valleyFloorMask failed");
  }
  c.list.status = -1;
  if (!s.fieldOption) return true;
  // The widths are indexed by reach number and read by record number; a record outside their
  // range has none.
  for (std::int64_t r = 1; r <= c.n; ++r) {
    float w = widths.at(static_cast<std::int32_t>(r));
    if (!(w > 0.0f)) continue;
    if (c.widthField >= 1) {
      float channel = 0.0f;
      c.table.ReadR4Value(c.widthField, r, channel);
      w = std::max(w, channel);
    }
    c.table.WriteR4Value(m, r, w);
  }
  return true;
}

}  // namespace

bool get_data_valley_rules(GetDataContext& c, std::int32_t m, const std::string& name) {
  ValleyAttributeSettings s;
  if (!c.reach_mode()) s.byReach = false;
  if (!read_valley_arguments(c, c.attributes[static_cast<size_t>(m - 1)].argument, s)) return false;
  if (name.substr(0, 6) == "VALWID") return valley_widths(c, m, s);
  return valley_floor_mask(c, m, s);
}

// ---- elevation differences ------------------------------------------------------------------

namespace {

bool named(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (name == n) return true;
  return false;
}

// The reference elevations of the walks, one per node (entry i - 1 for node i).
class ReferenceElevations {
 public:
  explicit ReferenceElevations(const CHANNELNODELIST_TYPE& list) : list_(list), e_(size(list), 0.0f) {}
  static size_t size(const CHANNELNODELIST_TYPE& list) {
    return static_cast<size_t>(std::max<std::int64_t>(std::min(list.nnodes, list.node.size()), 0));
  }
  // The value of node i; none for a node outside the list.
  std::optional<float> at(std::int64_t i) const {
    if (i < 1 || static_cast<size_t>(i) > e_.size()) return std::nullopt;
    return e_[static_cast<size_t>(i - 1)];
  }
  // The node's first upstream entry when it is a node of the list, else 0.
  std::int64_t first_up(std::int64_t i) const {
    const CHANNELNODE_TYPE& nd = list_.node[i];
    if (nd.up_count() < 1) return 0;
    const std::int64_t u = nd.up[0];
    return u >= 1 && static_cast<size_t>(u) <= e_.size() ? u : 0;
  }
  bool source(std::int64_t start);
  bool outlet(std::int64_t start, float v);
  bool mouth(std::int64_t start, float v);

 private:
  const CHANNELNODELIST_TYPE& list_;
  std::vector<float> e_;
  std::vector<std::int64_t> chain_;
  std::vector<std::int64_t> stack_;
};

// Every node of the chain of first upstream entries from `start` gets the elevation of the chain's
// head (the node without upstream nodes), or 0 when the chain ends at a node whose first entry is
// no node.
bool ReferenceElevations::source(std::int64_t start) {
  chain_.clear();
  std::int64_t i = start;
  float v = 0.0f;
  while (true) {
    chain_.push_back(i);
    if (chain_.size() > e_.size()) return false;
    if (list_.node[i].up_count() == 0) {
      v = list_.GetNodeElevation(i);
      break;
    }
    const std::int64_t u = first_up(i);
    if (u == 0) break;
    i = u;
  }
  for (const std::int64_t k : chain_) e_[static_cast<size_t>(k - 1)] = v;
  return true;
}

// `v` to `start` and every node above it.
bool ReferenceElevations::outlet(std::int64_t start, float v) {
  stack_.assign(1, start);
  size_t visits = 0;
  while (!stack_.empty()) {
    const std::int64_t i = stack_.back();
    stack_.pop_back();
    if (++visits > e_.size()) return false;
    e_[static_cast<size_t>(i - 1)] = v;
    const CHANNELNODE_TYPE& nd = list_.node[i];
    for (std::int32_t k = 0; k < nd.up_count(); ++k) {
      const std::int64_t u = nd.up[static_cast<size_t>(k)];
      if (u >= 1 && static_cast<size_t>(u) <= e_.size()) stack_.push_back(u);
    }
  }
  return true;
}

// `v` to `start` and the chain of first upstream entries above it.
bool ReferenceElevations::mouth(std::int64_t start, float v) {
  size_t steps = 0;
  for (std::int64_t i = start; i != 0; i = first_up(i)) {
    if (++steps > e_.size()) return false;
    e_[static_cast<size_t>(i - 1)] = v;
  }
  return true;
}

}  // namespace

std::optional<bool> get_data_elevation_difference(GetDataContext& c, std::int32_t m,
                                                  const std::string& name) {
  if (!named(name, {"ELEVDIF_M", "ELEVATION DIFFERENCE", "ELEVtoSRCm", "ELEVtoOUTm", "ELEVtoMTHm"}))
    return std::nullopt;
  const CHANNELNODELIST_TYPE& l = c.list;
  ReferenceElevations ref(l);
  const auto nodes = static_cast<std::int64_t>(ReferenceElevations::size(l));
  bool upstream = false;
  bool midpoint = false;
  ATTRIBUTETYPE& entry = c.attributes[static_cast<size_t>(m - 1)];
  const std::vector<std::string> args = entry.argument;
  for (const std::string& a : args) {
    const std::string_view option = trim_right(a);
    enum class Walk { None, Source, Outlet, Mouth } walk = Walk::None;
    if (named(option, {"TO SOURCE", "SOURCE", "Source", "source", "CHANNEL HEAD"})) {
      walk = Walk::Source;
      entry.name = "ELEVtoSRCm";
      c.progress("GetData: Calculating elevation difference to Source for reaches");
      c.elevToSourceField = m;
    } else if (named(option, {"TO OUTLET", "OUTLET", "Outlet", "outlet"})) {
      walk = Walk::Outlet;
      entry.name = "ELEVtoOUTm";
      c.progress("GetData: Calculating elevation difference to outlet for reaches");
    } else if (named(option, {"TO MOUTH", "MOUTH", "Mouth", "mouth"})) {
      walk = Walk::Mouth;
      entry.name = "ELEVtoMTHm";
      c.progress("GetData: Calculating elevation difference to Mouth for reaches");
    } else if (named(option, {"FROM UPSTREAM END", "UPSTREAM", "Upstream", "upstream", "UP", "up"})) {
      upstream = c.reach_mode();
    } else if (named(option, {"FROM MIDPOINT", "MIDPOINT", "Midpoint", "midpoint", "MID", "mid"})) {
      midpoint = c.reach_mode();
    }
    if (walk == Walk::None) continue;
    c.table.Rename(m, entry.name);
    // Starts in node order: a later walk overwrites what an earlier one wrote.
    for (std::int64_t i = 1; i <= nodes; ++i) {
      const std::int64_t d = l.GetDownNode(i);
      const bool channelEnd = d != 0 && l.GetNodeChannelID(d) != l.GetNodeChannelID(i);
      bool ok = true;
      if (walk == Walk::Source && (d == 0 || channelEnd))
        ok = ref.source(i);
      else if (walk == Walk::Outlet && d == 0)
        ok = ref.outlet(i, l.GetNodeElevation(i));
      else if (walk == Walk::Mouth && channelEnd)
        ok = ref.mouth(i, l.GetNodeElevation(d));
      else if (walk == Walk::Mouth && d == 0)
        ok = ref.mouth(i, l.GetNodeElevation(i));
      if (!ok) return c.fail("Upstream links above node " + std::to_string(i) + " form a cycle");
    }
  }
  for (std::int64_t r = 1; r <= c.n; ++r) {
    float h = 0.0f;
    std::optional<float> e;
    if (!c.reach_mode()) {
      const std::int64_t p = c.point_node(r);
      h = l.GetNodeElevation(p);
      e = ref.at(p);
    } else if (upstream) {
      const std::int64_t en = c.end_node(r);
      if (en < 1) continue;
      h = l.GetNodeElevation(en);
      e = ref.at(en);
    } else if (midpoint) {
      const std::int64_t en = c.end_node(r);
      const std::int64_t s = c.start_node(r);
      if (en < 1 || s < 1) continue;
      h = (l.GetNodeElevation(en) + l.GetNodeElevation(s)) / 2.0f;
      e = ref.at(s);
    } else {
      const std::int64_t s = c.start_node(r);
      if (s < 1) continue;
      h = l.GetNodeElevation(s);
      e = ref.at(s);
    }
    // A node outside the list has no reference elevation: the record gets no value.
    if (e) c.table.WriteR4Value(m, r, std::fabs(*e - h));
  }
  return true;
}

}  // namespace kestrand
