#include "channel/nodes/node_data_file.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "dem/base_node_file.h"
#include "dem/d8.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kReadDataRoutine = "ReadData in ChannelNode_Module";

// The node number of each cell that holds a node: open addressing over flat cell indices, with a
// power-of-two capacity of at least twice the node count. Looked up only; 0 means no node.
class CellIndex {
 public:
  // Room for n nodes; false when it cannot be allocated.
  bool make(std::int64_t n) {
    size_t cap = 16;
    while (cap < static_cast<size_t>(n) * 2) cap <<= 1;
    try {
      keys_.assign(cap, kEmpty);
      values_.assign(cap, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    mask_ = cap - 1;
    return true;
  }
  void release() {
    std::vector<std::int64_t>().swap(keys_);
    std::vector<std::int64_t>().swap(values_);
  }
  std::int64_t find(std::int64_t cell) const { return values_[slot(cell)]; }
  // Stores `node` at `cell` unless the cell holds a node already; returns what the cell holds then.
  std::int64_t insert(std::int64_t cell, std::int64_t node) {
    const size_t s = slot(cell);
    if (keys_[s] == kEmpty) {
      keys_[s] = cell;
      values_[s] = node;
    }
    return values_[s];
  }

 private:
  static constexpr std::int64_t kEmpty = -1;
  size_t slot(std::int64_t cell) const {
    size_t h = static_cast<size_t>(static_cast<std::uint64_t>(cell) * 0x9E3779B97F4A7C15ull >> 17) & mask_;
    while (keys_[h] != kEmpty && keys_[h] != cell) h = (h + 1) & mask_;
    return h;
  }
  std::vector<std::int64_t> keys_;
  std::vector<std::int64_t> values_;
  size_t mask_ = 0;
};

}  // namespace

void ReadData(CHANNELNODELIST_TYPE& list, std::string_view fileName, const GRID_HEADER* header) {
  list.status = -1;
  const std::string name(trim_right(fileName));
  UnitHold unit(name);
  BinaryFile file;
  unsigned char countBytes[kBaseNodeCountBytes];
  if (!file.open_existing(name) || !file.read_at(0, countBytes, sizeof countBytes)) {
    report_now(1, {.routine = kReadDataRoutine, .fileName = name});
    return;
  }
  const BaseNodeCounts counts = decode_base_node_counts(countBytes);
  const std::int64_t L = counts.recordLength;

  // The frame: the header given, else records 4 and 5.
  GRID_HEADER frame;
  if (header != nullptr) {
    frame.SetHeader(header->ncols, header->nrows, header->xmin, header->ymin, header->cellsize);
  } else {
    unsigned char f[2 * kBaseNodeRecordLength];
    if (L < kBaseNodeRecordLength || !file.read_at(3 * L, f, kBaseNodeRecordLength) ||
        !file.read_at(4 * L, f + kBaseNodeRecordLength, kBaseNodeRecordLength)) {
      report_now(1, {.routine = kReadDataRoutine, .fileName = name});
      return;
    }
    const BaseNodeFrame g = decode_base_node_frame(f);
    const double cellsize = (g.xmax - g.xmin) / (static_cast<double>(g.ncols) - 1.0);
    if (g.ncols < 2 || !(cellsize > 0.0) || !std::isfinite(cellsize)) {
      report_now(1000,
                 {.routine = kReadDataRoutine,
                  .fileName = name,
                  .message = "Header gives " + free_int(g.ncols) + " columns from x " + free_real(g.xmin) +
                             " to " + free_real(g.xmax) + ": no cell size can be computed"});
      return;
    }
    const double ysize = (g.ymax - g.ymin) / (static_cast<double>(g.nrows) - 1.0);
    if (std::fabs(ysize - cellsize) / cellsize > 0.00001) {
      report_now(
          1000,
          {.routine = kReadDataRoutine, .fileName = name, .message = "x-y cellsize dimensions do not match"});
      return;
    }
    frame.SetHeader(g.ncols, g.nrows, g.xmin, g.ymin, cellsize);
  }
  list.ncols = frame.ncols;
  list.nrows = frame.nrows;
  list.xmin = frame.xmin;
  list.ymin = frame.ymin;
  list.cellsize = frame.cellsize;
  list.cell_km2 = static_cast<float>(frame.cellsize * frame.cellsize / 1000000.0);

  // The records that the file holds whole; a record cut by the end of the file ends the reading.
  const std::int64_t wanted =
      std::max<std::int64_t>(0, std::min({counts.nodeCount, list.nnodes, list.node.size()}));
  std::int64_t readable = 0;
  if (L >= kBaseNodeRecordLength) {
    const std::int64_t size = file.size();
    const std::int64_t firstEnd = base_node_record_offset(L, 1) + kBaseNodeRecordLength;
    if (size >= firstEnd) readable = std::min(wanted, (size - firstEnd) / L + 1);
  }

  std::vector<unsigned char> buf;
  CellIndex index;
  if (!index.make(readable)) {
    report_now(1000, {.routine = kReadDataRoutine, .message = "CreateGrid failed for nodeNum"});
    return;
  }

  // Nodes in blocks of up to 64 Ki records.
  constexpr std::int64_t kBlock = 65536;
  bool storeFailed = false;
  std::int64_t nread = 0;
  for (std::int64_t first = 1; first <= readable;) {
    const std::int64_t m = std::min(kBlock, readable - first + 1);
    const std::int64_t bytes = (m - 1) * L + kBaseNodeRecordLength;
    buf.resize(static_cast<size_t>(bytes));
    if (!file.read_at(base_node_record_offset(L, first), buf.data(), buf.size())) break;
    for (std::int64_t i = 0; i < m; ++i) {
      const std::int64_t k = first + i;
      const BaseNodeRecord r = decode_base_node_record(buf.data() + i * L);
      CHANNELNODE_TYPE& nd = list.node[k];
      nd.dem_x = r.x;
      nd.dem_y = r.y;
      // The elevation keeps its sign (a node below zero lies below sea or lake level); the area is
      // a count of cells and is taken without sign.
      nd.elev = r.elevation;
      nd.area = std::fabs(r.area);
      if (storeFailed) {
        report_now(1000, {.routine = kReadDataRoutine, .message = "GetColRow failed"});
        return;
      }
      int col = 0;
      int row = 0;
      frame.GetColRow(r.x, r.y, col, row);
      nd.col = col;
      nd.row = row;
      if (frame.inside(col, row)) {
        const std::int64_t m0 = index.insert(flat_index(frame, col, row), k);
        if (m0 != k)
          console().free_line(free_int(col) + " " + free_int(row) + " " + free_int(m0) + " " + free_int(k));
      } else {
        report_now(1000,
                   {.routine = "SetI8CellColRow in Grid_Module", .message = "Location outside grid extent"});
        storeFailed = true;
      }
      nd.d8 = r.d8;
      nread = k;
    }
    first += m;
  }
  file.close();

  // Links, in file order: each node drains to the node of the cell its D8 code points to.
  for (std::int64_t k = 1; k <= nread; ++k) {
    CHANNELNODE_TYPE& nd = list.node[k];
    if (nd.d8 < 1 || nd.d8 > 8) {
      nd.down = 0;
      continue;
    }
    const int c = nd.col + kD8ColStep[static_cast<size_t>(nd.d8)];
    const int r = nd.row + kD8RowStep[static_cast<size_t>(nd.d8)];
    if (!frame.inside(c, r)) {
      nd.down = 0;
      continue;
    }
    const std::int64_t h = index.find(flat_index(frame, c, r));
    nd.down = h;
    if (h != 0) {
      CHANNELNODE_TYPE& hd = list.node[h];
      hd.up.resize(static_cast<size_t>(hd.up_count()));
      hd.up.push_back(k);
      hd.num_up = static_cast<std::int32_t>(hd.up.size());
    }
  }
  index.release();
  list.OrderUpstreamByArea();
  list.status = 0;
}

}  // namespace kestrand
