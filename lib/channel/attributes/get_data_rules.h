// The working state of one `GetData` call and the record rules its attribute rules share: the
// table (reach or point mode), the attribute list, the field numbers remembered for later
// attributes (reset at each call), the reach start and end nodes or point nodes of the records,
// the length-weighted reach mean and the failure report. Record, field, node and column numbers
// are 1-based. A rule returns false after its report; `GetData` then stops with status -1.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "datatable/vector_tables.h"
#include "dem/dem.h"
#include "inputfile/attribute_list.h"

namespace kestrand {

inline constexpr const char* kGetDataRoutine = "GetData in ChannelNode_Module";

struct GetDataContext {
  CHANNELNODELIST_TYPE& list;
  DATATABLETYPE& table;
  const LINEVECTORTYPE* lines = nullptr;    // reach mode
  const POINTVECTORTYPE* points = nullptr;  // point mode
  std::vector<ATTRIBUTETYPE>& attributes;
  DEM_TYPE& dem;
  std::vector<RASTERTYPE>* rasterList = nullptr;
  bool useExisting = false;
  std::int64_t n = 0;  // records
  // Field numbers of attributes processed earlier in the call (0 none).
  std::int32_t toSourceField = 0;
  std::int32_t widthField = 0;
  std::int32_t gradientField = 0;
  std::int32_t elevToSourceField = 0;
  // Set by the pre-scan of the attribute names.
  bool wmAreaRequested = false;
  bool wmEdgeRequested = false;
  // "BARRIER" entries met so far in this call; entry k reads barrier set k of the nodes.
  std::int32_t barrierCount = 0;
  // Water-mask area and edge per record, kept from a "WM_AREA" entry to a "WM_EDGE" entry (or the
  // reverse) of the same call.
  std::optional<std::vector<float>> wArea = std::nullopt;
  std::optional<std::vector<float>> wEdge = std::nullopt;
  // Wood accumulation probabilities (margin, partial, spanning, single), per node (entry n for node
  // n, entry 0 unused) and per record in reach mode (entry r - 1); from the first probability entry
  // to the type entry.
  struct WoodProbabilities {
    std::vector<std::array<float, 4>> node;
    std::vector<std::array<float, 4>> reach;
  };
  std::optional<WoodProbabilities> wood = std::nullopt;

  bool reach_mode() const { return lines != nullptr; }
  // Reach mode: the record's start node S (downstream end) and end node E (upstream end).
  std::int64_t start_node(std::int64_t r) const { return lines->LineStartNode(r); }
  std::int64_t end_node(std::int64_t r) const { return lines->LineEndNode(r); }
  // Point mode: the node the point stands for (not range-tested).
  std::int64_t point_node(std::int64_t r) const { return points->PointID(r); }
  // The node of a start-node value: S in reach mode (none below 1), the point's node in point mode.
  std::optional<std::int64_t> value_node(std::int64_t r) const;
  // Reports `message` under "GetData in ChannelNode_Module" and returns false.
  bool fail(const std::string& message, int code = 1000) const;
  void progress(std::string_view text) const;
};

enum class NodeTest { Positive, NonNegative };

inline bool passes(NodeTest t, float v) {
  return t == NodeTest::Positive ? v > 0.0f : v >= 0.0f;
}

// The length-weighted mean of `value(node)` over the nodes of reach record r, from E down to S,
// counting the nodes whose value passes `test` (a node length that is not positive counts 0);
// none when E or S is below 1 or the length sum is not positive. A walk that meets a cycle ends at
// the node where it closes.
template <typename Value>
std::optional<float> reach_mean(const GetDataContext& c, std::int64_t r, NodeTest test, Value value) {
  const std::int64_t e = c.end_node(r);
  const std::int64_t s = c.start_node(r);
  if (e < 1 || s < 1) return std::nullopt;
  double weighted = 0.0;
  double lengths = 0.0;
  std::int64_t node = e;
  for (std::int64_t steps = 0; steps <= c.list.nnodes; ++steps) {
    const float v = value(node);
    if (passes(test, v)) {
      float l = c.list.GetNodeLength(node);
      if (!(l > 0.0f)) l = 0.0f;
      weighted += static_cast<double>(v) * l;
      lengths += l;
    }
    if (node == s) break;
    node = c.list.GetDownNode(node);
    if (node < 1) break;
  }
  if (!(lengths > 0.0)) return std::nullopt;
  return static_cast<float>(weighted / lengths);
}

// Writes field m of every record with the reach mean of `value` (reach mode, test `reachTest`)
// or the point's node value when it passes `pointTest` (point mode), as a 4-byte real.
template <typename Value>
void write_node_means(GetDataContext& c, std::int32_t m, NodeTest reachTest, NodeTest pointTest,
                      Value value) {
  for (std::int64_t r = 1; r <= c.n; ++r) {
    if (c.reach_mode()) {
      if (const std::optional<float> v = reach_mean(c, r, reachTest, value)) c.table.WriteR4Value(m, r, *v);
    } else {
      const float v = value(c.point_node(r));
      if (passes(pointTest, v)) c.table.WriteR4Value(m, r, v);
    }
  }
}

// "VALWID_" followed by the nearest integer of `level` (halves away from zero, format I4,
// left-adjusted), and `level` in format F4.1 left-adjusted ("****" when it does not fit).
std::string valley_width_field_name(float level);
std::string valley_level_text(float level);

// The settings of one "VALWID" or "POLYWID" attribute, at their start values.
struct ValleyAttributeSettings {
  float channelDepths = 5.0f;
  float height = 2.0f;  // metres above the channel
  float level = 5.0f;   // handed to the valley-floor mask
  bool levelIsHeight = false;
  std::int32_t channelID = 0;
  std::string outFile;
  bool outFileGiven = false;
  bool byReach = true;
  bool fieldOption = false;
  bool byArea = false;
  float minArea = 0.0f;
  float minWidth = 0.0f;
  float maxSearchRadius = 0.0f;
  bool makeRasters = false;
};
// Reads a valley attribute's arguments into `s`; false after the report of the first argument
// whose number cannot be read.
bool read_valley_arguments(const GetDataContext& c, const std::vector<std::string>& args,
                           ValleyAttributeSettings& s);

// The rule families of `GetData`, each selecting its attributes by name. A family returns
// std::nullopt when the name is none of its own, else whether the rule succeeded.
std::optional<bool> get_data_identifier_rules(GetDataContext& c, std::int32_t m, const std::string& name);
std::optional<bool> get_data_hydraulic_rules(GetDataContext& c, std::int32_t m, const std::string& name);
std::optional<bool> get_data_elevation_difference(GetDataContext& c, std::int32_t m, const std::string& name);
// Names beginning "VALWID" or "POLYWID".
bool get_data_valley_rules(GetDataContext& c, std::int32_t m, const std::string& name);
// The network indices, channel means, barriers, water masks, landscape position and wood rows that
// follow the elevation differences in the name order.
std::optional<bool> get_data_network_rules(GetDataContext& c, std::int32_t m, const std::string& name);
// The wood accumulation rows ("Margin", "Partial", "Span", "Single", "Wd_Type").
std::optional<bool> get_data_wood_rules(GetDataContext& c, std::int32_t m, const std::string& name);
// The last rule: any other name is a node-attribute column, averaged like an index-curve column.
bool get_data_node_column(GetDataContext& c, std::int32_t m, const std::string& name);
// The raster summaries of the raster list, after the attributes.
bool get_data_raster_phase(GetDataContext& c);

}  // namespace kestrand
