// The node-network file ("NodeNet_" + DEM ID + ".dat"): a node list in 8-byte little-endian records,
// the DEM frame in records 4 to 9, then one block of 11 + k records per node (k upstream entries).
// Node numbers are 1-based; 0 marks an outlet, -1 a removed node. `WriteNodeNet` writes all nodes or
// the ordered nodes renumbered through an index map; `ReadNodeNet` reads into a list sized with the
// file's count. Failures leave `status` -1 with a report printed at once ("ReadNodeNet in
// ChannelNode_Module"); a writer that cannot open its file writes one console line.
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel/nodes/channel_node_list.h"

namespace kestrand {

// Record layout constants.
inline constexpr std::int64_t kNodeNetRecordBytes = 8;
inline constexpr std::int64_t kNodeNetFirstBlockRecord = 10;
inline constexpr std::string_view kNodeNetPrefix = "NodeNet_";

// The renumbering of a node list for `WriteNodeNet`: values for the links -1..n, with map(-1) = -1,
// map(0) = 0 and map(k) the new number of node k (0 for a node that is not written).
class NodeIndexMap {
 public:
  explicit NodeIndexMap(std::int64_t n) : v_(static_cast<size_t>(n < 0 ? 2 : n + 2), 0) { v_[0] = -1; }
  // Node numbers covered: 1..size().
  std::int64_t size() const { return static_cast<std::int64_t>(v_.size()) - 2; }
  std::int64_t& operator[](std::int64_t k) {
    assert(k >= -1 && k <= size());
    return v_[static_cast<size_t>(k + 1)];
  }
  // The mapped value of a link; a link outside -1..size() (a damaged list) maps to -1.
  std::int64_t map(std::int64_t v) const {
    return v >= -1 && v <= size() ? v_[static_cast<size_t>(v + 1)] : -1;
  }

 private:
  std::vector<std::int64_t> v_;
};

// The name a writer uses: `fileName` without trailing blanks, with ".dat" appended unless it
// already ends in exactly ".dat" (letter case counts: "X.DAT" becomes "X.DAT.dat").
std::string node_net_file_name(std::string_view fileName);

// Writes the nodes whose `order` is not 0, in node order, with every link mapped through `map`;
// record 1 holds 8 and record 2 the number of nodes written. Elevations keep their sign.
void WriteNodeNet(CHANNELNODELIST_TYPE& list, const NodeIndexMap& map, std::string_view fileName);
// Writes all `nnodes` nodes with their own links; record 1 is not written.
void WriteNodeNet(CHANNELNODELIST_TYPE& list, std::string_view fileName);

// Reads the file into the `nnodes` nodes of `list`, then recomputes `col` and `row`, cuts
// single-node side channels, marks channel tops (a -1 first upstream entry where a node's first
// upstream neighbour starts a channel of its own) and, unless getChannels is false, renumbers the
// channels with `GetChannels`. A file that ends inside a block, or a header whose cell size cannot
// be computed, is refused: status -1, a report, and the nodes read before it left as read.
void ReadNodeNet(CHANNELNODELIST_TYPE& list, std::string_view fileName,
                 std::optional<bool> getChannels = std::nullopt);

// The most node blocks a node-network file of `fileBytes` bytes can hold: every block takes at least
// 11 records after the 9 of the header. What a node count read from the file is checked against
// before a list is sized with it. Never negative.
std::int64_t node_net_capacity(std::int64_t fileBytes);

// The node count held in record 2 of a node-network or base-node file (the 8-byte integer at byte
// 8); false when the file cannot be opened or is shorter than 16 bytes (`opened` tells which).
bool read_node_file_count(std::string_view fileName, std::int64_t& count, bool* opened = nullptr);

}  // namespace kestrand
