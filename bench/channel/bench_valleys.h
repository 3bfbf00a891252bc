// The parallel valleys that the reach-network benchmarks run on, made at run time: a channel
// every 32 columns running south, the hillslopes draining east or west into it (every third row
// diagonally, so paths cross rows), each channel cut into reaches of 64 cells, with the D8 layer
// and, when asked for, elevations that rise away from each channel and towards the north.
// One surface is kept at a time (8192² cells take a gigabyte with its elevations).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "channel/network/channel_network.h"
#include "datatable/table_open.h"
#include "dem/dem.h"

namespace kestrand::bench {

inline constexpr int kValley = 32;
inline constexpr int kReachCells = 64;

struct Valleys {
  DEM_TYPE dem;
  CHANNELNETWORK_TYPE net;
};

inline std::unique_ptr<Valleys> make_valleys(int n) {
  auto v = std::make_unique<Valleys>();
  DEM_TYPE& dem = v->dem;
  dem.SetHeader(n, n, 0.0, 0.0, 10.0);
  CreateGrid(dem.D8, {.templateHeader = &dem});
  for (int r = 1; r <= n; ++r) {
    std::int32_t* row = dem.D8.rowData(r);
    const bool diagonal = r % 3 == 0;
    for (int c = 1; c <= n; ++c) {
      const int channel = (c - 1) / kValley * kValley + kValley / 2;
      row[c - 1] = c == channel ? 7 : (c < channel ? (diagonal ? 8 : 1) : (diagonal ? 6 : 5));
    }
  }
  // Reaches: per valley, from the bottom row up, 65 vertices each (the first shared with the
  // reach below).
  std::vector<std::vector<std::int32_t>> rows;
  std::vector<std::int32_t> cols;
  std::vector<std::int64_t> downs;
  for (int channel = kValley / 2; channel <= n; channel += kValley) {
    std::int64_t below = 0;
    for (int bottom = n; bottom > 1; bottom -= kReachCells) {
      std::vector<std::int32_t> rr;
      for (int r = bottom; r >= std::max(1, bottom - kReachCells); --r) rr.push_back(r);
      rows.push_back(rr);
      cols.push_back(channel);
      downs.push_back(below);
      below = static_cast<std::int64_t>(downs.size());
    }
  }
  const auto count = static_cast<std::int64_t>(downs.size());
  ATTRIBUTETYPE id;
  id.name = "ID";
  id.type = "I4";
  id.length = 10;
  id.decCnt = 0;
  CHANNELNETWORK_TYPE& net = v->net;
  NewDataTable(net, std::nullopt, std::vector<ATTRIBUTETYPE>{id}, count);
  net.initializeSegments();
  net.IDfield = 1;
  net.initReaches();
  for (std::int64_t k = 1; k <= count; ++k) {
    net.WriteI4Value(1, k, static_cast<std::int32_t>(k));
    SEGMENTTYPE& s = net.segment[static_cast<size_t>(k - 1)];
    const auto& rr = rows[static_cast<size_t>(k - 1)];
    for (std::int32_t r : rr) {
      s.x.push_back(0.0);
      s.y.push_back(0.0);
      s.col.push_back(cols[static_cast<size_t>(k - 1)]);
      s.row.push_back(r);
    }
    net.reach[k].downReach = downs[static_cast<size_t>(k - 1)];
  }
  net.LinkUpstreamReaches();
  net.SetChannelID();
  return v;
}

// Adds the elevations: 0.5 m per column away from the channel plus 0.1 m per row to the north.
inline void add_valley_elevations(Valleys& v) {
  DEM_TYPE& dem = v.dem;
  if (dem.elev.exists()) return;
  CreateGrid(dem.elev, {.templateHeader = &dem});
  for (int r = 1; r <= dem.nrows; ++r) {
    float* row = dem.elev.rowData(r);
    for (int c = 1; c <= dem.ncols; ++c) {
      const int channel = (c - 1) / kValley * kValley + kValley / 2;
      row[c - 1] =
          0.5f * static_cast<float>(std::abs(c - channel)) + 0.1f * static_cast<float>(dem.nrows - r);
    }
  }
}

inline Valleys& valleys(int n) {
  static std::map<int, std::unique_ptr<Valleys>> made;
  auto& slot = made[n];
  if (!slot) {
    made.clear();  // one surface at a time
    made[n] = make_valleys(n);
    return *made[n];
  }
  return *slot;
}

}  // namespace kestrand::bench
