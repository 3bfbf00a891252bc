#include "channel/network/reach_nodes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "channel/network/id_index.h"
#include "channel/nodes/channels.h"
#include "datatable/data_table.h"
#include "grid/grid_access.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "platform/endian.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/text.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

constexpr const char* kMatch = "MatchNodesToReaches in ImportChannelNet Module";
constexpr const char* kWriteDataFile = "WriteDataFile in ChannelNetwork_Module";
constexpr const char* kReadDataFile = "ReadDataFile in ChannelNetwork_Module";
constexpr size_t kRecordBytes = 28;

// The node on each occupied DEM cell: (flat cell index, node) sorted by cell, the higher node of a
// shared cell last, as a grid written node by node would keep it.
struct CellNode {
  std::int64_t cell;
  std::int64_t node;
};

// The node in `cell`, 0 when none.
std::int64_t node_in_cell(const std::vector<CellNode>& index, std::int64_t cell) {
  auto it = std::upper_bound(index.begin(), index.end(), cell,
                             [](std::int64_t c, const CellNode& e) { return c < e.cell; });
  if (it == index.begin()) return 0;
  --it;
  return it->cell == cell ? it->node : 0;
}

// Nodes by the cell their smoothed position falls in, over the DEM frame widened by one cell on
// every side (a node within the tolerance of a vertex inside the DEM lies in the vertex's cell or a
// neighbour of it). The key is the flat index in that widened frame; -1 beyond it.
class PositionIndex {
 public:
  explicit PositionIndex(const GRID_HEADER& frame) : frame_(frame) {}

  std::int64_t key(double x, double y) const {
    const double c = std::floor((x - frame_.xmin) / frame_.cellsize) + 1.0;  // 1..ncols inside
    const double r = static_cast<double>(frame_.nrows) - std::floor((y - frame_.ymin) / frame_.cellsize);
    if (!(c >= 0.0 && c <= frame_.ncols + 1.0 && r >= 0.0 && r <= frame_.nrows + 1.0)) return -1;
    return static_cast<std::int64_t>(r) * (frame_.ncols + 2) + static_cast<std::int64_t>(c);
  }
  void reserve(size_t n) { entries_.reserve(n); }
  void add(const CHANNELNODELIST_TYPE& list, std::int64_t n) {
    const std::int64_t k = key(list.GetNodeX(n), list.GetNodeY(n));
    if (k >= 0) entries_.push_back({k, n});
  }
  void sort() {
    std::sort(entries_.begin(), entries_.end(), [](const CellNode& a, const CellNode& b) {
      return a.cell != b.cell ? a.cell < b.cell : a.node < b.node;
    });
  }
  // The node lying on (x, y) as the reach-to-node file's reader checks it; of several, the nearest,
  // then the higher-numbered. 0 when none.
  std::int64_t node_on(const CHANNELNODELIST_TYPE& list, double x, double y) const {
    const std::int64_t centre = key(x, y);
    if (centre < 0) return 0;
    std::int64_t best = 0;
    double bestDistance = 0.0;
    const std::int64_t width = frame_.ncols + 2;
    for (std::int64_t dr = -1; dr <= 1; ++dr) {
      for (std::int64_t dc = -1; dc <= 1; ++dc) {
        const std::int64_t k = centre + dr * width + dc;
        auto it = std::lower_bound(entries_.begin(), entries_.end(), k,
                                   [](const CellNode& e, std::int64_t c) { return e.cell < c; });
        for (; it != entries_.end() && it->cell == k; ++it) {
          if (!node_lies_on(list, it->node, x, y)) continue;
          const double ex = list.GetNodeX(it->node) - x;
          const double ey = list.GetNodeY(it->node) - y;
          const double d = ex * ex + ey * ey;
          if (best == 0 || d < bestDistance || (d == bestDistance && it->node > best)) {
            best = it->node;
            bestDistance = d;
          }
        }
      }
    }
    return best;
  }

 private:
  const GRID_HEADER& frame_;
  std::vector<CellNode> entries_;
};

}  // namespace

bool node_lies_on(const CHANNELNODELIST_TYPE& list, std::int64_t node, double x, double y) {
  return std::fabs(list.GetNodeX(node) - x) < kNodeVertexTolerance &&
         std::fabs(list.GetNodeY(node) - y) < kNodeVertexTolerance;
}

void MatchNodesToReaches(CHANNELNODELIST_TYPE& list, CHANNELNETWORK_TYPE& net, const DEM_TYPE& dem,
                         std::optional<bool> writeGrid) {
  list.status = -1;
  net.status = -1;
  const bool gridWanted = writeGrid.value_or(false);
  I8GRID_TYPE nodeID;
  if (gridWanted) {
    CreateGrid(nodeID, {.templateHeader = &dem, .initialValue = 0.0f});
    if (nodeID.status != 0) {
      report_message(kMatch, "CreateGrid failed for nodeID");
      return;
    }
  }

  std::vector<CellNode> index;
  PositionIndex onVertex(dem);
  try {
    index.reserve(static_cast<size_t>(std::max<std::int64_t>(list.nnodes, 0)));
    onVertex.reserve(index.capacity());
  } catch (const std::exception&) {
    report_allocation(kMatch, "nodeID");
    return;
  }
  const auto& setter = AccessTraits<std::int64_t>::colRowSetter;
  for (std::int64_t n = 1; n <= list.nnodes && list.in_range(n); ++n) {
    const std::int32_t c = list.GetNodeCol(n);
    const std::int32_t r = list.GetNodeRow(n);
    if (c < 1 || r < 1) continue;
    if (c > dem.ncols || r > dem.nrows) {
      report_message(setter.routine, setter.outsideMessage);
      continue;
    }
    index.push_back({flat_index(dem, c, r), n});
    onVertex.add(list, n);
    if (gridWanted) SetI8CellColRow(nodeID, c, r, n);
  }
  std::stable_sort(index.begin(), index.end(),
                   [](const CellNode& a, const CellNode& b) { return a.cell < b.cell; });
  onVertex.sort();
  if (gridWanted) {
    WritefltI8(nodeID, std::string(trim(dem.path)) + "nodeID_" + std::string(trim(dem.DEMID)));
  }

  // The node of vertex k: the node lying on the vertex when there is one, so that the nodes matched
  // here are the ones a later run walks from the reach-to-node file (a node's smoothed position may
  // lie in a neighbouring cell, and a cell may hold several nodes); else the node of its cell.
  auto node_at = [&](const SEGMENTTYPE& s, size_t k) -> std::int64_t {
    const std::int64_t on = onVertex.node_on(list, s.x[k], s.y[k]);
    return on > 0 ? on : node_in_cell(index, flat_index(dem, s.col[k], s.row[k]));
  };
  for (std::int64_t i = 1; i <= net.RecordCount(); ++i) {
    if (!net.has_segment(i)) continue;
    const SEGMENTTYPE& s = net.segment[static_cast<size_t>(i - 1)];
    const size_t nv = s.x.size();
    if (nv == 0) continue;  // no vertices: neither start nor end node
    const bool cells = s.col.size() >= nv && s.row.size() >= nv;
    const size_t first = net.DownReach(i) >= 1 ? 1 : 0;  // vertex 2 when the reach has a downstream reach
    bool startSet = false;
    for (size_t k = first; k < nv && cells; ++k) {
      const std::int32_t c = s.col[k];
      const std::int32_t r = s.row[k];
      if (!dem.inside(c, r)) continue;
      const std::int64_t m = node_at(s, k);
      if (m <= 0) continue;
      list.SetNodeReach(m, i);
      if (!startSet) {
        net.SetLineStartNode(i, m);
        startSet = true;
      }
    }
    std::int64_t e = -9999;
    if (cells && dem.inside(s.col[nv - 1], s.row[nv - 1])) e = node_at(s, nv - 1);
    net.SetLineEndNode(i, e);
  }
  if (gridWanted) DestroyGrid(nodeID);

  // Nodes on no reach leave the network.
  bool anyChannel = false;
  for (std::int64_t n = 1; n <= list.nnodes && list.in_range(n); ++n) {
    const CHANNELNODE_TYPE& nd = list.node[n];
    if (!nd.reach.has_value() || *nd.reach <= 0) list.SetDownNode(n, -1);
  }
  for (std::int64_t n = 1; n <= list.nnodes && list.in_range(n) && !anyChannel; ++n)
    anyChannel = list.node[n].channel_id > 0;
  // With distances, so that each outlet's length is measured and it stays an outlet (without them
  // every outlet of a list fresh from Initialize would be taken for an isolated one and removed).
  if (!anyChannel) {
    GetChannels(list, nullptr, true, true, true);
    if (list.status != 0) {
      report_message(kMatch, "GetChannels failed");
      list.status = -1;
      net.status = -1;
      return;
    }
  }
  list.status = 0;
  net.status = 0;
}

// ---- the reach-to-node file --------------------------------------------------------------------
// Record 1: the reach count (int32) and 24 zero bytes; record i + 1: i, the reach ID, the down reach
// (int32 each), the end node and the start node (int64 each); little-endian, 28 bytes a record.

void CHANNELNETWORK_TYPE::WriteDataFile(std::string_view fileName) {
  status = -1;
  const std::string name(trim_right(fileName));
  UnitHold unit(name);
  // Written whole under a temporary name; a failed write leaves no file of this name.
  OutputSet output;
  OutputFile& file = output.add(name);
  if (!file.is_open()) {
    report_message(kWriteDataFile, "Failed to open reachToNode .dat file " + name);
    output.abandon();
    return;
  }
  const std::int64_t n = RecordCount();
  // Written in blocks of whole records.
  constexpr std::int64_t kBlockRecords = 1 << 15;
  std::vector<unsigned char> block(kBlockRecords * kRecordBytes);
  bool ok = true;
  {
    std::fill(block.begin(), block.begin() + kRecordBytes, 0);
    put_le<std::int32_t>(block.data(), wrap_narrow<std::int32_t>(n));
    ok = file.write(block.data(), kRecordBytes);
  }
  for (std::int64_t i = 1; i <= n && ok;) {
    size_t used = 0;
    for (; i <= n && used < block.size(); ++i, used += kRecordBytes) {
      unsigned char* p = block.data() + used;
      put_le<std::int32_t>(p, wrap_narrow<std::int32_t>(i));
      put_le<std::int32_t>(p + 4, GetRecordID(i));
      put_le<std::int32_t>(p + 8, wrap_narrow<std::int32_t>(DownReach(i)));
      put_le<std::int64_t>(p + 12, ReachEndNode(i));
      put_le<std::int64_t>(p + 20, ReachStartNode(i));
    }
    ok = file.write(block.data(), used);
  }
  if (!ok) output.abandon();
  if (!ok || !output.commit()) {
    report_message(kWriteDataFile, "Failed to write reachToNode .dat file " + name);
    return;
  }
  status = 0;
}

// The file is read whole and checked before any reach is changed: a file shorter than its record
// count announces is damaged and changes nothing.
void CHANNELNETWORK_TYPE::ReadDataFile(std::string_view fileName, std::int64_t& matched,
                                       std::int64_t& count) {
  status = -1;
  matched = 0;
  count = 0;
  const std::string name(trim_right(fileName));
  UnitHold unit(name);
  BinaryFile file;
  if (!file.open_existing(name)) {
    report_message(kReadDataFile, "Failed to open reachToNode file");
    return;
  }
  if (IDfield < 1) {
    report_message(kReadDataFile, "Reach ID field is unknown");
    file.close();
    return;
  }
  // ID lookup over least..greatest (the greatest never below 0); of repeated IDs the last record.
  const std::int64_t nrec = RecordCount();
  std::vector<std::int32_t> ids(static_cast<size_t>(std::max<std::int64_t>(nrec, 0)));
  std::int64_t least = std::numeric_limits<std::int32_t>::max();
  std::int64_t greatest = 0;
  for (std::int64_t r = 1; r <= nrec; ++r) {
    std::int32_t id = kMissing;
    ReadI4Value(IDfield, r, id);
    ids[static_cast<size_t>(r - 1)] = id;
    least = std::min<std::int64_t>(least, id);
    greatest = std::max<std::int64_t>(greatest, id);
  }
  IdIndex lookup;
  if (!lookup.reset(least, greatest, nrec)) {
    report_allocation(kReadDataFile, "reachIndex");
    file.close();
    return;
  }
  for (std::int64_t r = 1; r <= nrec; ++r) lookup.set(ids[static_cast<size_t>(r - 1)], r);

  const std::int64_t size = file.size();
  std::vector<unsigned char> bytes;
  bool ok = size >= static_cast<std::int64_t>(kRecordBytes);
  std::int32_t n = 0;
  // A record count the file cannot hold is refused (naming the count) before the records are sized.
  std::optional<std::string> countMessage;
  if (ok) {
    unsigned char head[kRecordBytes];
    ok = file.read_at(0, head, kRecordBytes);
    if (ok) n = get_le<std::int32_t>(head);
    const std::int64_t most = size / static_cast<std::int64_t>(kRecordBytes) - 1;
    if (ok && (n < 0 || n > most)) {
      ok = false;
      countMessage = "The file gives " + free_int(n) + " reach records; it holds " + free_int(most);
    }
  }
  if (ok) {
    try {
      bytes.resize(static_cast<size_t>(n) * kRecordBytes);
    } catch (const std::exception&) {
      file.close();
      report_allocation(kReadDataFile, "reachToNode records");
      return;
    }
    ok = file.read_at(static_cast<std::int64_t>(kRecordBytes), bytes.data(), bytes.size());
  }
  file.close();
  if (!ok) {
    report_now(3, {.routine = kReadDataFile, .fileName = name, .message = countMessage});
    return;
  }
  count = n;
  for (std::int32_t j = 0; j < n; ++j) {
    const unsigned char* p = bytes.data() + static_cast<size_t>(j) * kRecordBytes;
    const std::int64_t r = lookup.get(get_le<std::int32_t>(p + 4));
    if (r <= 0) continue;
    SetLineEndNode(r, get_le<std::int64_t>(p + 12));
    SetLineStartNode(r, get_le<std::int64_t>(p + 20));
    ++matched;
  }
  LinkUpstreamReaches();
  // Status 0, or -1 when the contributing-area grid the order needs cannot be read (reported).
  orderReaches();
}

}  // namespace kestrand
