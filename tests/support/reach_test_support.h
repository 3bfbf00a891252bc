// Builders for reach-network tests: a DEM frame, reach networks made in memory (vertex cells as the
// shapefile reader gives them), reach shapefiles written in any record order through the line
// table's writer (no ID field set while writing, so records keep their order), and node lists laid
// on the reach vertices as the network builder leaves them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/nodes/channel_node_list.h"
#include "datatable/table_open.h"
#include "dem/dem.h"
#include "inputfile/attribute_list.h"
#include "inputfile/field_entry.h"
#include "tests/support/console_capture.h"

namespace kestrand::testing {

using XY = std::pair<double, double>;

struct ReachLine {
  ReachLine(std::int32_t id_, std::vector<XY> xy_, std::optional<std::int32_t> down_ = std::nullopt,
            std::optional<double> area_ = std::nullopt)
      : id(id_), xy(std::move(xy_)), down(down_), area(area_) {}
  std::int32_t id;
  std::vector<XY> xy;                // vertex 1 (downstream end) first
  std::optional<std::int32_t> down;  // the DOWN_ID field value, when the table has one
  std::optional<double> area;        // an area field value, when the table has one
};

// A DEM frame of `ncols` x `nrows` cells of `cs` with the lower-left corner at (0, 0), the data path
// `path` (with its separator) and DEM ID "t".
inline void set_dem(DEM_TYPE& dem, const std::string& path, int ncols = 100, int nrows = 100,
                    double cs = 10.0) {
  dem.path = path;
  dem.DEMID = "t";
  dem.SetHeader(ncols, nrows, 0.0, 0.0, cs);
}

// Which fields a reach table carries besides "ID" (I4): "DOWN_ID" (I4) and an area field.
struct ReachFields {
  std::string idName = "ID";  // blank: no ID field
  bool down = false;
  std::string areaName;  // blank: no area field
  std::string areaType = "R4";
  std::vector<std::string> extra;  // further R4 fields, each filled with 1.0

  ReachFields& id(std::string name) {
    idName = std::move(name);
    return *this;
  }
  ReachFields& with_down() {
    down = true;
    return *this;
  }
  ReachFields& area(std::string name, std::string type = "R4") {
    areaName = std::move(name);
    areaType = std::move(type);
    return *this;
  }
  ReachFields& with(std::vector<std::string> names) {
    extra = std::move(names);
    return *this;
  }
};

// A line table of the reaches, fields filled, IDfield left 0.
inline void fill_reach_table(LINEVECTORTYPE& t, const std::vector<ReachLine>& reaches, const ReachFields& f) {
  std::vector<ATTRIBUTETYPE> fields;
  if (!f.idName.empty()) fields.push_back(field_entry(f.idName, "I4", 11, 0));
  if (f.down) fields.push_back(field_entry("DOWN_ID", "I4", 11, 0));
  if (!f.areaName.empty())
    fields.push_back(field_entry(f.areaName, f.areaType, 12, f.areaType[0] == 'R' ? 4 : 0));
  for (const std::string& e : f.extra) fields.push_back(field_entry(e, "R4", 12, 2));
  if (fields.empty()) fields.push_back(field_entry("NAME", "I4", 8, 0));  // a table needs one field
  NewDataTable(t, std::nullopt, fields, static_cast<std::int64_t>(reaches.size()));
  t.initializeSegments();
  for (size_t k = 0; k < reaches.size(); ++k) {
    const auto r = static_cast<std::int64_t>(k + 1);
    const ReachLine& line = reaches[k];
    std::int32_t col = 1;
    if (!f.idName.empty()) t.WriteI4Value(col++, r, line.id);
    if (f.down) t.WriteI4Value(col++, r, line.down.value_or(0));
    if (!f.areaName.empty()) {
      if (f.areaType == "I4")
        t.WriteI4Value(col, r, static_cast<std::int32_t>(line.area.value_or(0.0)));
      else
        t.WriteR8Value(col, r, line.area.value_or(-9999.0));
      ++col;
    }
    for (size_t e = 0; e < f.extra.size(); ++e) t.WriteR4Value(col++, r, 1.0f);
    std::vector<double> xs, ys;
    for (const XY& p : line.xy) {
      xs.push_back(p.first);
      ys.push_back(p.second);
    }
    if (!xs.empty()) t.setSegmentXY(r, xs, ys);
  }
}

// Writes base.shp/.shx/.dbf with the records in the given order.
inline void write_reach_shapefile(const std::string& base, const std::vector<ReachLine>& reaches,
                                  const ReachFields& f = {}) {
  LINEVECTORTYPE t;
  fill_reach_table(t, reaches, f);
  ConsoleCapture quiet;  // the writer's progress lines
  t.WriteShapefile(base);
}

// The network of the reaches in memory, as GetChannelNetwork leaves it after its read: vertex cells
// on `frame`, the ID field set, a fresh reach array, `downReach` from each reach's `down` (when
// given: -1 and 0 kept, other IDs turned into record numbers).
inline void make_network(CHANNELNETWORK_TYPE& net, const GRID_HEADER& frame,
                         const std::vector<ReachLine>& reaches, const ReachFields& f = {}) {
  fill_reach_table(net, reaches, f);
  if (!f.idName.empty()) net.IDfield = 1;
  for (size_t k = 0; k < reaches.size(); ++k) {
    SEGMENTTYPE& s = net.segment[k];
    for (size_t v = 0; v < s.x.size(); ++v) {
      int c = 0, r = 0;
      frame.GetColRow(s.x[v], s.y[v], c, r);
      s.col.push_back(c);
      s.row.push_back(r);
    }
  }
  net.initReaches();
  for (size_t k = 0; k < reaches.size(); ++k) {
    if (!reaches[k].down) continue;
    const std::int32_t d = *reaches[k].down;
    std::int64_t link = d;
    if (d > 0) {
      link = 0;
      for (size_t j = 0; j < reaches.size(); ++j)
        if (reaches[j].id == d) link = static_cast<std::int64_t>(j + 1);
    }
    net.reach[static_cast<std::int64_t>(k + 1)].downReach = link;
  }
}

// A node list with one node on every vertex of every reach, as the network builder numbers them:
// each reach's nodes from its upstream end down, reaches in the given order, the junction vertex of
// a reach that flows into another taken by the node the other reach has there (found by position).
// Node cells follow `frame`; the list's frame is the same. Returns the nodes of each reach, vertex 1
// first.
inline std::vector<std::vector<std::int64_t>> nodes_on_reaches(CHANNELNODELIST_TYPE& list,
                                                               const GRID_HEADER& frame,
                                                               const std::vector<ReachLine>& reaches) {
  std::vector<XY> pos;
  std::vector<std::vector<std::int64_t>> byReach(reaches.size());
  auto find = [&](const XY& p) -> std::int64_t {
    for (size_t k = 0; k < pos.size(); ++k)
      if (pos[k] == p) return static_cast<std::int64_t>(k + 1);
    return 0;
  };
  // Positions: every reach's vertices 2..n, then vertex 1 of reaches whose vertex 1 is no other node.
  for (size_t r = 0; r < reaches.size(); ++r)
    for (size_t v = reaches[r].xy.size(); v >= 2; --v) pos.push_back(reaches[r].xy[v - 1]);
  for (size_t r = 0; r < reaches.size(); ++r)
    if (!reaches[r].xy.empty() && find(reaches[r].xy[0]) == 0) pos.push_back(reaches[r].xy[0]);
  const auto n = static_cast<std::int64_t>(pos.size());
  list.Initialize(n);
  list.SetExtent(frame.xmin, frame.ymin, std::nullopt, std::nullopt, frame.ncols, frame.nrows,
                 frame.cellsize);
  // Each node at its vertex: the cell position of the vertex's cell and the offset to the vertex.
  for (std::int64_t i = 1; i <= n; ++i) {
    const XY& p = pos[static_cast<size_t>(i - 1)];
    int c = 0, r = 0;
    frame.GetColRow(p.first, p.second, c, r);
    list.SetNodePosition(i, p.first, p.second, c, r);
    list.node[i].area = 1.0f;
  }
  for (size_t r = 0; r < reaches.size(); ++r) {
    for (const XY& p : reaches[r].xy) byReach[r].push_back(find(p));
    const auto& ids = byReach[r];
    for (size_t v = ids.size(); v >= 2; --v) list.SetDownNode(ids[v - 1], ids[v - 2]);
  }
  for (std::int64_t i = 1; i <= n; ++i)
    if (list.node[i].down < 0) list.node[i].down = 0;  // the network outlets
  return byReach;
}

}  // namespace kestrand::testing
