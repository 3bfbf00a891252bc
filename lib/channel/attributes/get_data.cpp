#include "channel/attributes/get_data.h"

#include "channel/attributes/get_data_rules.h"
#include "channel/nodes/upstream_walk.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/text.h"

namespace kestrand {

std::optional<std::int64_t> GetDataContext::value_node(std::int64_t r) const {
  if (!reach_mode()) return point_node(r);
  const std::int64_t s = start_node(r);
  if (s < 1) return std::nullopt;
  return s;
}

bool GetDataContext::fail(const std::string& message, int code) const {
  if (code == 1000)
    report_now(code, {.routine = kGetDataRoutine, .message = message});
  else
    report_now(code, {.routine = kGetDataRoutine, .objectName = message});
  return false;
}

void GetDataContext::progress(std::string_view text) const {
  console().free_line(text);
}

namespace {

bool begins_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

// Gives every node of each reach the reach's number (its ID field value, else its record number),
// from the end node down to the start node, the start node included. False after a report when the
// links below a reach's end node form a cycle.
bool number_reaches(GetDataContext& c) {
  const LINEVECTORTYPE& t = *c.lines;
  for (std::int64_t r = 1; r <= c.n; ++r) {
    const std::int64_t e = t.LineEndNode(r);
    const std::int64_t s = t.LineStartNode(r);
    if (e < 1 || s < 1) continue;
    std::int64_t id = r;
    if (t.IDfield > 0) t.ReadI8Value(t.IDfield, r, id);
    std::int64_t node = e;
    std::int64_t steps = 0;
    while (node >= 1) {
      if (++steps > c.list.nnodes) {
        report_downstream_cycle(kGetDataRoutine, e);
        return false;
      }
      c.list.SetNodeReach(node, id);
      if (node == s) break;
      node = c.list.GetDownNode(node);
    }
  }
  return true;
}

// The reach numbers, the attribute rules in list order and the raster phase; false at the first
// failure (after its report). The steps set the list's status as they go (the reach numbers through
// `SetNodeReach`, which sets it 0), so the caller settles it from this result alone.
bool get_data_steps(CHANNELNODELIST_TYPE& list, DATATABLETYPE& table, const LINEVECTORTYPE* lines,
                    const POINTVECTORTYPE* points, std::vector<ATTRIBUTETYPE>& attributeList, DEM_TYPE& dem,
                    std::vector<RASTERTYPE>* rasterList, std::optional<bool> useExisting) {
  GetDataContext c{.list = list,
                   .table = table,
                   .lines = lines,
                   .points = points,
                   .attributes = attributeList,
                   .dem = dem,
                   .rasterList = rasterList,
                   .useExisting = useExisting.value_or(false),
                   .n = table.RecordCount()};
  if (c.reach_mode() && list.nnodes >= 1 && list.node.size() >= 1 && !list.node[1].reach) {
    if (!number_reaches(c)) return false;
  }
  const auto processed = [](const ATTRIBUTETYPE& a) { return a.calcFlag && a.nodeFlag; };
  for (const ATTRIBUTETYPE& a : attributeList) {
    if (!processed(a)) continue;
    if (a.name.find("WM_AREA") != std::string::npos) c.wmAreaRequested = true;
    if (a.name.find("WM_EDGE") != std::string::npos) c.wmEdgeRequested = true;
  }
  for (size_t k = 0; k < attributeList.size(); ++k) {
    if (!processed(attributeList[k])) continue;
    const auto m = static_cast<std::int32_t>(k + 1);
    const std::string name(trim_right(attributeList[k].name));
    bool ok = true;
    if (begins_with(name, "VALWID") || begins_with(name, "POLYWID")) {
      ok = get_data_valley_rules(c, m, name);
    } else if (const auto r = get_data_identifier_rules(c, m, name)) {
      ok = *r;
    } else if (const auto h = get_data_hydraulic_rules(c, m, name)) {
      ok = *h;
    } else if (const auto e = get_data_elevation_difference(c, m, name)) {
      ok = *e;
    } else if (const auto w = get_data_network_rules(c, m, name)) {
      ok = *w;
    } else {
      ok = get_data_node_column(c, m, name);
    }
    if (!ok) return false;
  }
  return rasterList == nullptr || rasterList->empty() || get_data_raster_phase(c);
}

void get_data(CHANNELNODELIST_TYPE& list, DATATABLETYPE& table, const LINEVECTORTYPE* lines,
              const POINTVECTORTYPE* points, std::vector<ATTRIBUTETYPE>& attributeList, DEM_TYPE& dem,
              std::vector<RASTERTYPE>* rasterList, std::optional<bool> useExisting) {
  list.status = -1;
  const bool done = get_data_steps(list, table, lines, points, attributeList, dem, rasterList, useExisting);
  list.status = -1;
  if (!done) return;
  console().free_line("GetData done");
  list.status = 0;
}

}  // namespace

void GetData(CHANNELNODELIST_TYPE& list, LINEVECTORTYPE& table, std::vector<ATTRIBUTETYPE>& attributeList,
             DEM_TYPE& dem, std::vector<RASTERTYPE>* rasterList, std::optional<bool> useExisting) {
  get_data(list, table, &table, nullptr, attributeList, dem, rasterList, useExisting);
}

void GetData(CHANNELNODELIST_TYPE& list, POINTVECTORTYPE& table, std::vector<ATTRIBUTETYPE>& attributeList,
             DEM_TYPE& dem, std::vector<RASTERTYPE>* rasterList, std::optional<bool> useExisting) {
  get_data(list, table, nullptr, &table, attributeList, dem, rasterList, useExisting);
}

}  // namespace kestrand
