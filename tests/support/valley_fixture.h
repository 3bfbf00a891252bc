// Channel data on the shared synthetic V-valley, for Dorvique's, Pashtel's and watershed's tests
// (tests/support/synthetic_dem): elev_t and ang_t of a 15 x 20 valley of 10 m cells, the contributing area
// accum_t and the base-node file of its floor cells, the node list built from them (which leaves
// NodeNet_t.dat), reach shapefiles laid on the nodes, and reference wing grids traced from ang_t.
//
// The one-cell floor (the channel) is column 8 and runs south, leaving the grid at (8, 20); the
// side cells flow east (west side) or west (east side) into the floor cell of their own row.
// Two reaches cover the channel: the lower one from the outlet up to row 10, the upper one from
// row 10 up to the head.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "channel/nodes/node_list_construction.h"
#include "channel/nodes/node_network_file.h"
#include "dem/base_node_file.h"
#include "dem/d8.h"
#include "tests/support/console_capture.h"
#include "tests/support/reach_test_support.h"
#include "tests/support/synthetic_dem.h"

namespace kestrand::testing::valley {

constexpr int kCols = 15;
constexpr int kRows = 20;
constexpr int kMain = 8;    // column of the floor: (kCols - 1) / 2 + 1
constexpr int kSplit = 10;  // the row where the upper reach meets the lower one
constexpr double kCell = 10.0;
constexpr double kPi = 3.14159265358979323846;

// Reach IDs: the channel from the outlet up to row kSplit, and above it.
constexpr std::int32_t kLowerMain = 101;
constexpr std::int32_t kUpperMain = 102;

// The valley's layers, from the shared generator.
inline const kestrand::testing::SyntheticDem& dem() {
  static const kestrand::testing::SyntheticDem d = [] {
    kestrand::testing::VValley v;
    v.ncols = kCols;
    v.nrows = kRows;
    v.cellsize = kCell;
    return kestrand::testing::make_v_valley(v);
  }();
  return d;
}

inline bool is_channel(int c, int) {
  return c >= dem().floorFirst && c <= dem().floorLast;
}

// The reach a channel cell lies on; 0 for other cells.
inline std::int32_t reach_of(int c, int r) {
  if (!is_channel(c, r)) return 0;
  return r >= kSplit ? kLowerMain : kUpperMain;
}

// The D8 code of a flow angle, as a reader of the flow-angle layer takes it: the nearest of the
// eight directions (1 east, 2 north-east, 3 north, 4 north-west, 5 west, 6 south-west, 7 south,
// 8 south-east); -1 for a negative angle.
inline int code_from_angle(float angle) {
  if (angle < 0.0f) return -1;
  static constexpr int kCodes[8] = {3, 2, 1, 8, 7, 6, 5, 4};  // north, then clockwise
  const int eighth = static_cast<int>(std::lround(static_cast<double>(angle) / (kPi / 4.0))) % 8;
  return kCodes[eighth];
}

// Cells of the grid, northern row first.
inline size_t at(int c, int r) {
  return static_cast<size_t>(r - 1) * kCols + static_cast<size_t>(c - 1);
}

// The D8 code of a cell of the valley.
inline int code_of(int c, int r) {
  return code_from_angle(dem().ang[at(c, r)]);
}

// The cell a D8 code leads to; false when it leaves the grid or the code is not 1..8.
inline bool step(int code, int& c, int& r) {
  if (code < 1 || code > 8) return false;
  c += kD8ColStep[static_cast<size_t>(code)];
  r += kD8RowStep[static_cast<size_t>(code)];
  return c >= 1 && c <= kCols && r >= 1 && r <= kRows;
}

// Writes elev_t, ang_t, accum_t and the base-node file (lower-case prefix, as the flow
// accumulation writes it) into `folder` (a Linux path without trailing separator).
inline void write_valley(const std::string& folder) {
  const kestrand::testing::SyntheticDem& d = dem();
  // Contributing area in cells: every cell adds one to itself and to each cell below it.
  std::vector<float> area(static_cast<size_t>(kCols) * kRows, 0.0f);
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      int cc = c, rr = r;
      area[at(cc, rr)] += 1.0f;
      while (step(code_of(cc, rr), cc, rr)) area[at(cc, rr)] += 1.0f;
    }
  }
  kestrand::testing::write_layer_flt(folder + "/elev_t", d, d.elev);
  kestrand::testing::write_layer_flt(folder + "/ang_t", d, d.ang);
  kestrand::testing::write_layer_flt(folder + "/accum_t", d, area);
  std::vector<BaseNodeRecord> records;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c)
      if (is_channel(c, r))
        records.push_back(
            {kCell * (c - 1), kCell * (kRows - r), code_of(c, r), d.elev[at(c, r)], area[at(c, r)]});
  const BaseNodeFrame frame{0.0, kCell * (kCols - 1), kCols, 0.0, kCell * (kRows - 1), kRows};
  write_base_node_file(folder + "/basenode_t.dat", frame, records.data(),
                       static_cast<std::int64_t>(records.size()));
}

// The node list of the valley, built from the base-node file, with every node on its cell's
// position (no smoothing offset), written as NodeNet_t.dat for the runs to read: so the reach
// vertices laid on the nodes' positions lie in the nodes' own cells.
inline void build_nodes(const std::string& folder, CHANNELNODELIST_TYPE& list) {
  kestrand::testing::ConsoleCapture quiet;
  CreateChannelNodeList(list, {.path = folder + "/", .dataID = std::string("t")});
  if (list.status != 0) return;
  for (CHANNELNODE_TYPE& node : list.node) node.dx = node.dy = 0.0;
  std::filesystem::remove(folder + "/NodeNet_t.dat");
  WriteNodeNet(list, folder + "/NodeNet_t.dat");
}

// Node number by cell (0: no node).
inline std::vector<std::int64_t> node_cells(const CHANNELNODELIST_TYPE& list) {
  std::vector<std::int64_t> cells(static_cast<size_t>(kCols) * kRows, 0);
  for (std::int64_t i = 1; i <= list.GetNNodes(); ++i) {
    const int c = list.GetNodeCol(i);
    const int r = list.GetNodeRow(i);
    if (c >= 1 && c <= kCols && r >= 1 && r <= kRows) cells[at(c, r)] = i;
  }
  return cells;
}

// The reach lines of the given reach IDs, vertex 1 downstream, through the nodes' positions: the
// lower reach from the outlet up to row kSplit, the upper one from there up to the head; each
// carries its DOWN_ID.
inline std::vector<kestrand::testing::ReachLine> reach_lines(const CHANNELNODELIST_TYPE& list,
                                                             const std::vector<std::int32_t>& ids) {
  const std::vector<std::int64_t> nodes = node_cells(list);
  auto xy = [&](int c, int r) {
    const std::int64_t n = nodes[at(c, r)];
    return kestrand::testing::XY{list.GetNodeX(n), list.GetNodeY(n)};
  };
  std::vector<kestrand::testing::ReachLine> lines;
  for (std::int32_t id : ids) {
    std::vector<kestrand::testing::XY> v;
    if (id == kLowerMain) {
      for (int r = kRows; r >= kSplit; --r) v.push_back(xy(kMain, r));
      lines.emplace_back(id, v, 0);
    } else {
      for (int r = kSplit; r >= 1; --r) v.push_back(xy(kMain, r));
      lines.emplace_back(id, v, kLowerMain);
    }
  }
  return lines;
}

// Writes the reach shapefile `base` (a Linux path without extension) of the given reaches, with
// the ID and DOWN_ID fields, or (idName blank) without an ID field.
inline void write_reaches(const std::string& base, const CHANNELNODELIST_TYPE& list,
                          const std::vector<std::int32_t>& ids = {kLowerMain, kUpperMain},
                          const std::string& idName = "ID") {
  kestrand::testing::ReachFields fields;
  fields.id(idName).with_down();
  kestrand::testing::write_reach_shapefile(base, reach_lines(list, ids), fields);
}

// The cells of the flow-angle layer as D8 codes, read back from the ang_t raster's cells.
inline std::vector<int> codes_from_angles(const std::vector<float>& angles) {
  std::vector<int> codes(angles.size());
  for (size_t k = 0; k < angles.size(); ++k) codes[k] = code_from_angle(angles[k]);
  return codes;
}

// The reference wing grid: each cell follows its D8 codes until it meets a cell for which `stop`
// gives a label (the cell's value) or leaves the grid or meets no direction (0).
inline std::vector<std::int64_t> traced_grid(
    const std::vector<int>& codes, const std::function<std::optional<std::int64_t>(int, int)>& stop) {
  std::vector<std::int64_t> grid(codes.size(), 0);
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      int cc = c, rr = r;
      for (int guard = 0; guard <= kCols * kRows; ++guard) {
        if (const std::optional<std::int64_t> label = stop(cc, rr)) {
          grid[at(c, r)] = *label;
          break;
        }
        if (!step(codes[at(cc, rr)], cc, rr)) break;
      }
    }
  }
  return grid;
}

}  // namespace kestrand::testing::valley
