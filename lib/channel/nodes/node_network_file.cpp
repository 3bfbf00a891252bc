#include "channel/nodes/node_network_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "channel/nodes/channels.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

constexpr const char* kReadNodeNetRoutine = "ReadNodeNet in ChannelNode_Module";
constexpr size_t kChunk = size_t{1} << 20;

// Sequential 8-byte records into a buffer written out in 1 MiB pieces.
class RecordWriter {
 public:
  explicit RecordWriter(BinaryFile& f) : file_(f) { buf_.reserve(kChunk + 64); }
  void i64(std::int64_t v) { put(v); }
  void f64(double v) { put(v); }
  template <typename A, typename B>
  void pair(A a, B b) {
    unsigned char r[8];
    put_le<A>(r, a);
    put_le<B>(r + 4, b);
    append(r);
  }
  bool finish() {
    flush();
    return ok_;
  }

 private:
  template <typename T>
  void put(T v) {
    unsigned char r[8];
    put_le<T>(r, v);
    append(r);
  }
  void append(const unsigned char* r) {
    buf_.insert(buf_.end(), r, r + 8);
    if (buf_.size() >= kChunk) flush();
  }
  void flush() {
    if (!buf_.empty() && ok_) ok_ = file_.write(buf_.data(), buf_.size());
    buf_.clear();
  }
  BinaryFile& file_;
  std::vector<unsigned char> buf_;
  bool ok_ = true;
};

// Sequential 8-byte records read through a 1 MiB buffer; `next` is false at the end of the file.
class RecordReader {
 public:
  RecordReader(const BinaryFile& f, std::int64_t start) : file_(f), size_(f.size()), pos_(start) {}
  // Bytes left from the current record on.
  std::int64_t remaining() const { return size_ - pos_; }
  bool next(unsigned char* r) {
    if (pos_ < bufStart_ || pos_ + 8 > bufStart_ + static_cast<std::int64_t>(buf_.size())) {
      if (pos_ + 8 > size_) return false;
      const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(kChunk), size_ - pos_);
      buf_.resize(static_cast<size_t>(n));
      if (!file_.read_at(pos_, buf_.data(), buf_.size())) return false;
      bufStart_ = pos_;
    }
    std::memcpy(r, buf_.data() + (pos_ - bufStart_), 8);
    pos_ += 8;
    return true;
  }

 private:
  const BinaryFile& file_;
  std::int64_t size_;
  std::int64_t pos_;
  std::int64_t bufStart_ = 0;
  std::vector<unsigned char> buf_;
};

// Writes the header and the node blocks of either writer form; `map` null for the plain form.
void write_node_net(CHANNELNODELIST_TYPE& list, const NodeIndexMap* map, std::string_view fileName) {
  list.status = -1;
  const std::string name = node_net_file_name(fileName);
  if (file_exists(name)) console().free_line("Existing " + name + " will be overwritten");
  UnitHold unit(name);
  // Written whole under a temporary name; a failed write leaves no file of this name.
  OutputSet output;
  OutputFile& out = output.add(name);
  if (!out.is_open()) {
    console().free_line("ERROR in WriteNodeNet; cannot open " + name);
    output.abandon();
    return;
  }
  BinaryFile& file = out.file();
  auto link = [&](std::int64_t v) { return map ? map->map(v) : v; };
  RecordWriter w(file);
  w.i64(map ? kNodeNetRecordBytes : 0);  // record 1: not written by the plain form
  w.i64(0);                              // record 2: the count, filled in at the end
  w.i64(0);                              // record 3: never written
  w.f64(list.xmin);
  w.f64(list.xmin + (static_cast<double>(list.ncols) - 1.0) * list.cellsize);
  w.pair<std::int32_t, float>(list.ncols, 0.0f);
  w.f64(list.ymin);
  w.f64(list.ymin + (static_cast<double>(list.nrows) - 1.0) * list.cellsize);
  w.pair<std::int32_t, float>(list.nrows, 0.0f);
  std::int64_t written = 0;
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  for (std::int64_t i = 1; i <= n; ++i) {
    const CHANNELNODE_TYPE& nd = list.node[i];
    if (map && nd.order == 0) continue;
    ++written;
    w.f64(list.GetNodeDEMX(i));
    w.f64(list.GetNodeDEMY(i));
    w.f64(nd.dx);
    w.f64(nd.dy);
    // A count below 1 has no entries (a node pruned away keeps -1 as its count).
    const std::int32_t k = nd.num_up <= 0 ? nd.num_up : nd.up_count();
    w.pair<std::int32_t, std::int32_t>(nd.d8, k);
    for (std::int32_t j = 1; j <= k; ++j) w.i64(link(list.GetUpNode(i, j)));
    w.i64(link(list.GetDownNode(i)));
    w.pair<std::int32_t, float>(list.GetNodeChannelID(i), list.GetNodeLength(i));
    w.f64(list.GetNodeToMouth(i));
    w.f64(list.GetNodeToOutlet(i));
    w.f64(list.GetNodeToSource(i));
    // The elevation with its sign: the node pass takes it from the unshifted DEM, so a value below
    // zero is a true elevation (sea or lake floor), never a mark.
    w.pair<float, float>(list.GetNodeElevation(i), nd.area);
  }
  bool ok = w.finish();
  unsigned char count[8];
  put_le<std::int64_t>(count, written);
  ok = ok && file.write_at(kNodeNetRecordBytes, count, sizeof count);
  if (!ok) output.abandon();
  if (!ok || !output.commit()) {
    report_now(4, {.routine = "WriteNodeNet in ChannelNode_Module", .fileName = name});
    return;
  }
  list.status = 0;
}

// Cuts single-node side channels: a node without upstream entries that drains into a node of
// another channel with more than one upstream entry is unlinked and leaves that node's list.
void cut_side_channels(CHANNELNODELIST_TYPE& list) {
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  for (std::int64_t i = 1; i <= n; ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    if (nd.up_count() != 0) continue;
    const std::int64_t d = nd.down;
    if (d <= 0 || !list.in_range(d)) continue;
    CHANNELNODE_TYPE& dn = list.node[d];
    if (dn.channel_id == nd.channel_id || dn.up_count() <= 1) continue;
    nd.down = -1;
    nd.channel_id = -1;
    dn.up.resize(static_cast<size_t>(dn.up_count()));
    dn.up.erase(std::remove(dn.up.begin(), dn.up.end(), i), dn.up.end());
    dn.num_up = static_cast<std::int32_t>(dn.up.size());
  }
}

// Marks channel tops: a node whose first upstream neighbour lies farther from its mouth than the
// neighbour (the neighbour starts a channel of its own) gets -1 as a new first entry.
void mark_channel_tops(CHANNELNODELIST_TYPE& list) {
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  for (std::int64_t i = 1; i <= n; ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    if (nd.up_count() < 1) continue;
    const std::int64_t u = nd.up[0];
    if (u <= 0 || !list.in_range(u) || !(nd.to_mouth > list.node[u].to_mouth)) continue;
    nd.up.resize(static_cast<size_t>(nd.up_count()));
    nd.up.insert(nd.up.begin(), -1);
    nd.num_up = static_cast<std::int32_t>(nd.up.size());
  }
}

}  // namespace

std::string node_net_file_name(std::string_view fileName) {
  std::string name(trim_right(fileName));
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".dat") != 0) name += ".dat";
  return name;
}

void WriteNodeNet(CHANNELNODELIST_TYPE& list, const NodeIndexMap& map, std::string_view fileName) {
  write_node_net(list, &map, fileName);
}

void WriteNodeNet(CHANNELNODELIST_TYPE& list, std::string_view fileName) {
  write_node_net(list, nullptr, fileName);
}

std::int64_t node_net_capacity(std::int64_t fileBytes) {
  constexpr std::int64_t kHeaderBytes = (kNodeNetFirstBlockRecord - 1) * kNodeNetRecordBytes;
  constexpr std::int64_t kLeastBlockBytes = 11 * kNodeNetRecordBytes;
  return fileBytes > kHeaderBytes ? (fileBytes - kHeaderBytes) / kLeastBlockBytes : 0;
}

bool read_node_file_count(std::string_view fileName, std::int64_t& count, bool* opened) {
  BinaryFile file;
  const bool open = file.open_existing(fileName);
  if (opened) *opened = open;
  if (!open) return false;
  unsigned char b[8];
  if (!file.read_at(8, b, sizeof b)) return false;
  count = get_le<std::int64_t>(b);
  return true;
}

void ReadNodeNet(CHANNELNODELIST_TYPE& list, std::string_view fileName, std::optional<bool> getChannels) {
  list.status = -1;
  const std::string name(trim_right(fileName));
  if (!file_exists(name)) {
    report_now(1000, {.routine = kReadNodeNetRoutine, .message = "Cannot find input file " + name});
    return;
  }
  UnitHold unit(name);
  BinaryFile file;
  if (!file.open_existing(name)) {
    report_now(1, {.routine = kReadNodeNetRoutine, .fileName = name});
    return;
  }
  auto short_file = [&](const std::string& where) {
    report_now(5, {.routine = kReadNodeNetRoutine, .fileName = name, .message = "The file ends " + where});
  };

  // Records 4 to 9: the frame.
  RecordReader in(file, 3 * kNodeNetRecordBytes);
  unsigned char r[6][8];
  for (auto& rec : r) {
    if (!in.next(rec)) {
      short_file("before its first node block");
      return;
    }
  }
  const double xmin = get_le<double>(r[0]);
  const double xmax = get_le<double>(r[1]);
  const std::int32_t ncols = get_le<std::int32_t>(r[2]);
  const double ymin = get_le<double>(r[3]);
  const std::int32_t nrows = get_le<std::int32_t>(r[5]);
  const double cellsize = (xmax - xmin) / (static_cast<double>(ncols) - 1.0);
  if (ncols < 2 || !(cellsize > 0.0) || !std::isfinite(cellsize)) {
    report_now(1000, {.routine = kReadNodeNetRoutine,
                      .fileName = name,
                      .message = "Header gives " + free_int(ncols) + " columns from x " + free_real(xmin) +
                                 " to " + free_real(xmax) + ": no cell size can be computed"});
    return;
  }
  list.xmin = xmin;
  list.ymin = ymin;
  list.ncols = ncols;
  list.nrows = nrows;
  list.cellsize = cellsize;
  list.cell_km2 = static_cast<float>(cellsize * cellsize / 1000000.0);

  // The node blocks.
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  unsigned char b[8];
  for (std::int64_t k = 1; k <= n; ++k) {
    CHANNELNODE_TYPE& nd = list.node[k];
    auto fail = [&]() { short_file("inside the block of node " + free_int(k)); };
    if (!in.next(b)) return fail();
    nd.dem_x = get_le<double>(b);
    if (!in.next(b)) return fail();
    nd.dem_y = get_le<double>(b);
    if (!in.next(b)) return fail();
    nd.dx = get_le<double>(b);
    if (!in.next(b)) return fail();
    nd.dy = get_le<double>(b);
    if (!in.next(b)) return fail();
    nd.d8 = get_le<std::int32_t>(b);
    const std::int32_t up = get_le<std::int32_t>(b + 4);
    // A count the rest of the file cannot hold is a cut file, refused before anything is allocated.
    if (up > 0 && static_cast<std::int64_t>(up) * kNodeNetRecordBytes > in.remaining()) return fail();
    try {
      nd.up.assign(static_cast<size_t>(std::max(up, 0)), 0);
    } catch (const std::bad_alloc&) {
      report_now(
          200, {.routine = kReadNodeNetRoutine, .message = "node " + free_int(k), .message2 = "from nodes"});
      return;
    }
    nd.num_up = up;
    for (std::int32_t j = 0; j < up; ++j) {
      if (!in.next(b)) return fail();
      nd.up[static_cast<size_t>(j)] = get_le<std::int64_t>(b);
    }
    if (!in.next(b)) return fail();
    nd.down = get_le<std::int64_t>(b);
    if (!in.next(b)) return fail();
    nd.channel_id = get_le<std::int32_t>(b);
    nd.length = get_le<float>(b + 4);
    if (!in.next(b)) return fail();
    nd.to_mouth = get_le<double>(b);
    if (!in.next(b)) return fail();
    nd.to_outlet = get_le<double>(b);
    if (!in.next(b)) return fail();
    nd.to_source = get_le<double>(b);
    if (!in.next(b)) return fail();
    nd.elev = get_le<float>(b);
    nd.area = get_le<float>(b + 4);
    // Column and row from the cell position, with a fixed tolerance of 0.001 coordinate units; a
    // position on the last column's edge or the top row's edge stays in the grid.
    nd.col = wrap_add(real_to_int<std::int32_t>((0.001 - xmin + nd.dem_x) / cellsize), 1);
    if (nd.col == static_cast<std::int64_t>(ncols) + 1) nd.col = ncols;
    nd.row = wrap_sub(nrows, real_to_int<std::int32_t>((0.001 - ymin + nd.dem_y) / cellsize));
    if (nd.row == 0) nd.row = 1;
  }
  file.close();

  cut_side_channels(list);
  mark_channel_tops(list);
  if (getChannels.value_or(true)) {
    GetChannels(list);
    if (list.status != 0) {
      report_now(1000, {.routine = kReadNodeNetRoutine, .message = "GetChannels failed"});
      return;
    }
  }
  list.status = 0;
}

}  // namespace kestrand
