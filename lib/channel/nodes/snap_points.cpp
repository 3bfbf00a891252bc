#include "channel/nodes/snap_points.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "datatable/shapefile_reader.h"
#include "datatable/vector_tables.h"
#include "grid/grid_access.h"
#include "grid/grid_header.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/text.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "SnapPointToChannel in ChannelNode_Module";
constexpr std::string_view kSnappedPointsFile = "snappedPoints";

void report(const std::string& message) {
  report_now(1000, {.routine = kRoutine, .message = message});
}

// A node entered at its cell: the cell's flat index on the list's frame (row-major, row 1 first).
struct CellNode {
  std::int64_t cell;
  std::int64_t node;
};

// The largest-channel search keeps, for every channel met in the window, in order of first meeting:
// the largest area of its candidates and its nearest candidate.
struct ChannelCandidate {
  std::int32_t channel;
  float area = 0.0f;
  double distance = 1.0e20;
  std::int64_t node = 0;
};

// The barrier column must exist once every node's array has grown by one. False after a report.
bool check_barrier_column(const CHANNELNODELIST_TYPE& list, std::int32_t column) {
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  size_t shortest = 0;
  for (std::int64_t i = 1; i <= n; ++i) {
    const size_t len = list.node[i].snap_ids.size();
    shortest = i == 1 ? len : std::min(shortest, len);
  }
  if (column < 1 || static_cast<size_t>(column) > shortest + 1) {
    report("Barrier column " + free_int(column) + " is outside 1 to " +
           free_int(static_cast<std::int64_t>(shortest) + 1));
    return false;
  }
  return true;
}

// The point shapefile read into `table`, with the ID field's number and type handed back (a
// field that is not integer is reported and read all the same). False after a report.
bool read_point_ids(const CHANNELNODELIST_TYPE& list, const std::string& shapeName,
                    const std::string& fieldName, POINTVECTORTYPE& table, std::int32_t& field,
                    std::string& type) {
  ReadPointShapefile(table, shapeName, list.units);
  if (table.status != 0) {
    report("ReadPointShapefile failed for " + shapeName);
    return false;
  }
  field = table.fieldNumber(fieldName);
  if (field < 1) {
    report("Cannot find field " + fieldName + " in " + shapeName);
    return false;
  }
  type = std::string(trim_right(table.FieldType(field)));
  const bool realIDs = type == "R4" || type == "R8";
  if (!realIDs && type != "I4") report("ID field is not integer");
  return true;
}

// The node index: every node's cell (nodes below the smallest area left out), sorted by cell, the
// highest-numbered node of a cell kept. False after a report when it does not fit in memory.
bool build_node_index(const CHANNELNODELIST_TYPE& list, const GRID_HEADER& frame, float smallest,
                      std::vector<CellNode>& index) {
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  try {
    index.reserve(static_cast<size_t>(std::max<std::int64_t>(n, 0)));
    for (std::int64_t i = 1; i <= n; ++i) {
      if (smallest > 0.0f && list.GetNodeAreaKm2(i) < smallest) continue;
      const int c = list.GetNodeCol(i);
      const int r = list.GetNodeRow(i);
      if (!frame.inside(c, r)) {
        using Tr = AccessTraits<std::int64_t>;
        access_detail::report(Tr::colRowSetter.routine, Tr::colRowSetter.outsideMessage);
        continue;
      }
      index.push_back({flat_index(frame, c, r), i});
    }
    std::stable_sort(index.begin(), index.end(),
                     [](const CellNode& a, const CellNode& b) { return a.cell < b.cell; });
    // Keep the last (highest-numbered) node of each cell.
    std::vector<CellNode> kept;
    kept.reserve(index.size());
    for (size_t k = 0; k < index.size(); ++k) {
      if (k + 1 < index.size() && index[k + 1].cell == index[k].cell) continue;
      kept.push_back(index[k]);
    }
    index.swap(kept);
  } catch (const std::bad_alloc&) {
    report("CreateGrid failed for nodeID");
    return false;
  }
  return true;
}

// What the search for each point's node works with: the list, its frame, the node index, the
// search radius, the half-width of the search window in cells and the rule.
struct SnapSearch {
  const CHANNELNODELIST_TYPE& list;
  const GRID_HEADER& frame;
  const std::vector<CellNode>& index;
  double radius;
  std::int64_t halfWidth;
  bool toLargest;
};

// Half-width of the search window in cells (no wider than the grid).
std::int64_t search_half_width(const CHANNELNODELIST_TYPE& list, double searchRadius) {
  const double cells = std::trunc(searchRadius / list.cellsize);
  const std::int64_t limit = std::max(list.ncols, list.nrows);
  return !(cells < static_cast<double>(limit)) ? limit : static_cast<std::int64_t>(cells) + 1;
}

// The node point (x, y) snaps to, or 0: among the indexed nodes of the window within the radius,
// the nearest one, or with the largest-channel rule the nearest node of the channel of largest
// area met. `channels` is working space.
std::int64_t snap_target(const SnapSearch& s, double x, double y, std::vector<ChannelCandidate>& channels) {
  const CHANNELNODELIST_TYPE& list = s.list;
  const std::int64_t h = s.halfWidth;
  int pc = 0, pr = 0;
  s.frame.GetColRow(x, y, pc, pr);
  const std::int64_t c1 = std::max<std::int64_t>(1, pc - h);
  const std::int64_t c2 = std::min<std::int64_t>(list.ncols, pc + h);
  const std::int64_t r1 = std::max<std::int64_t>(1, pr - h);
  const std::int64_t r2 = std::min<std::int64_t>(list.nrows, pr + h);

  std::int64_t chosen = 0;
  double nearest = std::numeric_limits<double>::infinity();
  channels.clear();
  for (std::int64_t r = r1; r <= r2 && c1 <= c2; ++r) {
    const std::int64_t first = flat_index(s.frame, static_cast<int>(c1), static_cast<int>(r));
    const std::int64_t last = flat_index(s.frame, static_cast<int>(c2), static_cast<int>(r));
    auto it = std::lower_bound(s.index.begin(), s.index.end(), first,
                               [](const CellNode& a, std::int64_t key) { return a.cell < key; });
    for (; it != s.index.end() && it->cell <= last; ++it) {
      const std::int64_t node = it->node;
      const double dx = x - list.GetNodeX(node);
      const double dy = y - list.GetNodeY(node);
      const double dist = std::sqrt(dx * dx + dy * dy);
      if (!(dist <= s.radius)) continue;
      if (!s.toLargest) {
        if (dist < nearest) {
          nearest = dist;
          chosen = node;
        }
        continue;
      }
      const std::int32_t ch = list.GetNodeChannelID(node);
      if (ch < 1) continue;
      auto entry = std::find_if(channels.begin(), channels.end(),
                                [&](const ChannelCandidate& e) { return e.channel == ch; });
      if (entry == channels.end()) {
        channels.push_back({ch});
        entry = channels.end() - 1;
      }
      const float area = list.GetNodeAreaKm2(node);
      if (area <= 0.0f) continue;
      if (area > entry->area) entry->area = area;
      if (dist < entry->distance) {
        entry->distance = dist;
        entry->node = node;
      }
    }
  }
  if (s.toLargest) {
    float best = 0.0f;
    for (const ChannelCandidate& e : channels) {
      if (e.area > best) {
        best = e.area;
        chosen = e.node;
      }
    }
  }
  return chosen;
}

// Point `p`'s ID, real IDs rounded to integers.
std::int32_t point_id(POINTVECTORTYPE& table, std::int32_t field, const std::string& type, std::int64_t p) {
  std::int32_t id = 0;
  if (type == "R4") {
    float v = 0.0f;
    table.ReadR4Value(field, p, v);
    id = real_to_int<std::int32_t>(static_cast<double>(v));
  } else if (type == "R8") {
    double v = 0.0;
    table.ReadR8Value(field, p, v);
    id = real_to_int<std::int32_t>(v);
  } else {
    table.ReadI4Value(field, p, id);
  }
  return id;
}

}  // namespace

// The phases in order: the barrier column checked, the points read, the node index built, then
// each point on the list's extent snapped to a node, which takes its ID, and listed in the table
// of snapped points.
void SnapPointToChannel(CHANNELNODELIST_TYPE& list, std::string_view shapefile, std::string_view idField,
                        std::int32_t column, std::optional<float> radius, std::optional<bool> largest,
                        std::optional<float> minArea) {
  list.status = -1;
  const double searchRadius = static_cast<double>(radius.value_or(100.0f));
  const bool toLargest = largest.value_or(false);
  const float smallest = std::max(minArea.value_or(0.0f), 0.0f);
  const std::string shapeName(trim(shapefile));
  const std::string fieldName(trim(idField));
  console().free_line("Snap points to DEM-traced channels");
  console().free_line("Input shapefile: " + shapeName);
  if (!check_barrier_column(list, column)) return;

  POINTVECTORTYPE table;
  std::int32_t field = 0;
  std::string type;
  if (!read_point_ids(list, shapeName, fieldName, table, field, type)) return;

  if (list.ncols < 1 || list.nrows < 1 || !(list.cellsize > 0.0)) {
    report("Channel network extent not defined");
    return;
  }
  GRID_HEADER frame;
  frame.SetHeader(list.ncols, list.nrows, list.xmin, list.ymin, list.cellsize);
  std::vector<CellNode> index;
  if (!build_node_index(list, frame, smallest, index)) return;
  const SnapSearch search{list, frame, index, searchRadius, search_half_width(list, searchRadius), toLargest};

  const std::int64_t n = std::min(list.nnodes, list.node.size());
  for (std::int64_t i = 1; i <= n; ++i) list.node[i].snap_ids.push_back(0);

  const std::string tableName = std::string(trim(list.path)) + std::string(kSnappedPointsFile);
  UnitHold unit(tableName);
  // Written whole under a temporary name; a failed write leaves no table of this name.
  OutputSet output;
  OutputFile& file = output.add(tableName);
  bool written = file.is_open();
  if (!written) {
    report_now(2, {.routine = kRoutine, .fileName = tableName});
    output.abandon();
  }
  std::string out = " X,Y,ID\n";
  auto in_table_units = [&](double v) { return list.units == 'f' ? v / kFeetToMetres : v; };

  const double x0 = list.xmin;
  const double y0 = list.ymin;
  const double xEnd = x0 + static_cast<double>(list.ncols) * list.cellsize;
  const double yEnd = y0 + static_cast<double>(list.nrows) * list.cellsize;
  std::vector<ChannelCandidate> channels;
  const std::int64_t npoints = table.RecordCount();
  for (std::int64_t p = 1; p <= npoints; ++p) {
    double x = 0.0, y = 0.0;
    table.PointXY(p, x, y);
    if (!(x >= x0 && x <= xEnd && y >= y0 && y <= yEnd)) continue;
    const std::int64_t chosen = snap_target(search, x, y, channels);
    if (chosen == 0) continue;
    const std::int32_t id = point_id(table, field, type, p);
    list.node[chosen].snap_ids[static_cast<size_t>(column - 1)] = id;
    out += ' ';
    out += free_real(in_table_units(list.GetNodeX(chosen)));
    out += ',';
    out += free_real(in_table_units(list.GetNodeY(chosen)));
    out += ',';
    out += free_int(id);
    out += '\n';
    if (written && out.size() >= (size_t{1} << 20)) {
      written = file.write(out.data(), out.size());
      out.clear();
    }
  }
  if (file.is_open()) {
    if (written) written = file.write(out.data(), out.size());
    if (!written) output.abandon();
    written = written && output.commit();
    if (!written) report_now(4, {.routine = kRoutine, .fileName = tableName});
  }
  if (!written) return;
  list.status = 0;
}

}  // namespace kestrand
