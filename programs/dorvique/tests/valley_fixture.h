// A V-valley data folder for Dorvique's channel requests, made by the test: elev_t (15 x 20 cells
// of 10 m, lower-left corner (0, 0)), ang_t (the flow angles of a drawn D8 pattern), accum_t (the
// contributing area of that pattern, in cells), the base-node file of the channel cells, the node list built from it (which leaves NodeNet_t.dat), reach
// shapefiles laid on the nodes, and reference wing grids traced from ang_t.
//
// The main channel runs south down column 8 and leaves the grid at (8, 20); a tributary runs east
// along row 6 from column 2 and joins it at (8, 6). West of the main channel the cells of rows 1-5
// drain south into the tributary (column 1 of row 6 east into its top), those of rows 7-20 east
// into the main channel; east of it the cells drain west or south-west into it.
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

#include "channel/channel_node_list.h"
#include "channel/node_list_construction.h"
#include "channel/node_network_file.h"
#include "channel/tests/reach_test_support.h"
#include "dem/base_node_file.h"
#include "tests/support/console_capture.h"
#include "tests/support/tiny_grid.h"

namespace kestrand::dorvique::testing {

namespace valley {

constexpr int kCols = 15;
constexpr int kRows = 20;
constexpr int kMain = 8;      // column of the main channel
constexpr int kTribRow = 6;   // row of the tributary and the junction
constexpr double kCell = 10.0;
constexpr double kPi = 3.14159265358979323846;

// Reach IDs: the main channel from the outlet up to the junction, above the junction, the tributary.
constexpr std::int32_t kLowerMain = 101;
constexpr std::int32_t kUpperMain = 102;
constexpr std::int32_t kTributary = 103;

inline bool is_channel(int c, int r) {
  return c == kMain || (r == kTribRow && c >= 2 && c < kMain);
}

// The reach a channel cell lies on; 0 for other cells.
inline std::int32_t reach_of(int c, int r) {
  if (c == kMain) return r >= kTribRow ? kLowerMain : kUpperMain;
  return is_channel(c, r) ? kTributary : 0;
}

// The drawn D8 code of a cell (1 east, 2 north-east, 3 north, 4 north-west, 5 west, 6 south-west,
// 7 south, 8 south-east).
inline int code_of(int c, int r) {
  if (c == kMain) return 7;
  if (c < kMain) {
    if (r == kTribRow) return 1;
    return r < kTribRow ? 7 : 1;
  }
  if (r == kRows) return 5;
  return (c + r) % 2 == 0 ? 5 : 6;
}

// The flow angle of a D8 code, radians clockwise from north.
inline float angle_of(int code) {
  static constexpr double kTurns[9] = {0, 2, 1, 0, 7, 6, 5, 4, 3};  // eighths of a turn
  return static_cast<float>(kTurns[code] * kPi / 4.0);
}

// The D8 code of a flow angle, as a reader of the flow-angle layer takes it: the nearest of the
// eight directions; -1 for a negative angle.
inline int code_from_angle(float angle) {
  if (angle < 0.0f) return -1;
  static constexpr int kCodes[8] = {3, 2, 1, 8, 7, 6, 5, 4};  // north, then clockwise
  const int eighth = static_cast<int>(std::lround(static_cast<double>(angle) / (kPi / 4.0))) % 8;
  return kCodes[eighth];
}

inline float elevation_of(int c, int r) {
  return 100.0f + 2.0f * static_cast<float>(std::abs(c - kMain)) + 0.5f * static_cast<float>(kRows - r);
}

// The cell a D8 code leads to; false when it leaves the grid or the code is not 1..8.
inline bool step(int code, int& c, int& r) {
  static constexpr int kDc[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};
  static constexpr int kDr[9] = {0, 0, -1, -1, -1, 0, 1, 1, 1};
  if (code < 1 || code > 8) return false;
  c += kDc[code];
  r += kDr[code];
  return c >= 1 && c <= kCols && r >= 1 && r <= kRows;
}

// Cells of the grid, northern row first.
inline size_t at(int c, int r) { return static_cast<size_t>(r - 1) * kCols + static_cast<size_t>(c - 1); }

// Writes elev_t, ang_t, accum_t and the base-node file (lower-case prefix, as the flow accumulation writes
// it) into `folder` (a Linux path without trailing separator).
inline void write_valley(const std::string& folder) {
  std::vector<std::vector<float>> elev(kRows, std::vector<float>(kCols));
  std::vector<std::vector<float>> ang(kRows, std::vector<float>(kCols));
  std::vector<float> area(static_cast<size_t>(kCols) * kRows, 0.0f);
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      elev[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = elevation_of(c, r);
      ang[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = angle_of(code_of(c, r));
      // Contributing area in cells: every cell adds one to itself and to each cell below it.
      int cc = c, rr = r;
      area[at(cc, rr)] += 1.0f;
      while (step(code_of(cc, rr), cc, rr)) area[at(cc, rr)] += 1.0f;
    }
  }
  kestrand::testing::write_tiny_flt(folder + "/elev_t", elev, 0.0, 0.0, kCell);
  kestrand::testing::write_tiny_flt(folder + "/ang_t", ang, 0.0, 0.0, kCell);
  std::vector<std::vector<float>> accum(kRows, std::vector<float>(kCols));
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) accum[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = area[at(c, r)];
  kestrand::testing::write_tiny_flt(folder + "/accum_t", accum, 0.0, 0.0, kCell);
  std::vector<BaseNodeRecord> records;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c)
      if (is_channel(c, r))
        records.push_back({kCell * (c - 1), kCell * (kRows - r), code_of(c, r), elevation_of(c, r), area[at(c, r)]});
  const BaseNodeFrame frame{0.0, kCell * (kCols - 1), kCols, 0.0, kCell * (kRows - 1), kRows};
  write_base_node_file(folder + "/basenode_t.dat", frame, records.data(), static_cast<std::int64_t>(records.size()));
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
// lower main channel from the outlet up to the junction, the upper main channel and the tributary
// each from the junction up. With `down` each line carries its DOWN_ID.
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
      for (int r = kRows; r >= kTribRow; --r) v.push_back(xy(kMain, r));
      lines.emplace_back(id, v, 0);
    } else if (id == kUpperMain) {
      for (int r = kTribRow; r >= 1; --r) v.push_back(xy(kMain, r));
      lines.emplace_back(id, v, kLowerMain);
    } else {
      for (int c = kMain; c >= 2; --c) v.push_back(xy(c, kTribRow));
      lines.emplace_back(id, v, kLowerMain);
    }
  }
  return lines;
}

// Writes the reach shapefile `base` (a Linux path without extension) of the given reaches, with
// the ID and DOWN_ID fields, or (idName blank) without an ID field.
inline void write_reaches(const std::string& base, const CHANNELNODELIST_TYPE& list,
                          const std::vector<std::int32_t>& ids = {kLowerMain, kUpperMain, kTributary},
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
inline std::vector<std::int64_t> traced_grid(const std::vector<int>& codes,
                                             const std::function<std::optional<std::int64_t>(int, int)>& stop) {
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

}  // namespace valley

}  // namespace kestrand::dorvique::testing
