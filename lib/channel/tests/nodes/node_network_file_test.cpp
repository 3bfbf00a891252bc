/*
 * Checks the node-network file format from both sides. The writer is compared byte for byte with
 * an image that the test assembles itself, so a mistake shared by writer and reader cannot hide.
 * The reader is then given files made by the writer, whole or deliberately damaged. A reading test
 * first sizes a second list with Initialize, because ReadNodeNet fills nodes that already exist,
 * and then compares or inspects that list. The fixture three_nodes and the image three_node_image
 * state the same values twice and have to be changed together.
 */
#include "channel/nodes/node_network_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "channel/tests/node_list_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::up_of;
using Lines = std::vector<std::string>;
using Ids = std::vector<std::int64_t>;

// The byte image of a node-network file, built record by record from the record table (8-byte
// records; two-value records hold the first value in bytes 0-3).
class Image {
 public:
  // Appends one whole 8-byte record. Callers name T explicitly: a plain literal such as 3 would
  // deduce a 4-byte int and stop at the static_assert instead of shifting every later record.
  template <typename T>
  void put(T v) {
    static_assert(sizeof(T) == 8);
    size_t at = bytes.size();
    // The old size is kept as the write offset, and data() is taken only after the resize, which
    // may move the buffer.
    bytes.resize(at + 8);
    std::memcpy(bytes.data() + at, &v, 8);
  }
  // Appends two 4-byte values as one record, so every record stays 8 bytes long and an offset can
  // be computed as 8 times the record number.
  template <typename A, typename B>
  void pair(A a, B b) {
    static_assert(sizeof(A) == 4 && sizeof(B) == 4);
    size_t at = bytes.size();
    bytes.resize(at + 8);
    std::memcpy(bytes.data() + at, &a, 4);
    std::memcpy(bytes.data() + at + 4, &b, 4);
  }
  std::vector<unsigned char> bytes;
};

// Three nodes in a chain (1 the outlet), frame xmin 100, ymin 0, cell 10, 5 columns, 4 rows.
void three_nodes(CHANNELNODELIST_TYPE& list) {
  list.Initialize(3);
  // The open upper bounds follow from the size: xmax = 100 + (5 - 1) * 10 = 140 and ymax = 0 + (4
  // - 1) * 10 = 30, the values the image carries in its header.
  list.SetExtent(100.0, 0.0, std::nullopt, std::nullopt, 5, 4, 10.0);
  const double xs[] = {120.0, 120.0, 130.0};
  const double ys[] = {10.0, 20.0, 30.0};
  for (std::int64_t i = 1; i <= 3; ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    nd.dem_x = xs[i - 1];
    nd.dem_y = ys[i - 1];
    // The fractions here are exact in binary, so the tests can compare bytes and use EXPECT_EQ on
    // floating-point values without a tolerance.
    nd.dx = 0.25 * static_cast<double>(i);
    nd.dy = -0.5;
    nd.d8 = static_cast<std::int32_t>(i + 2);
    nd.channel_id = 4;
    nd.length = 7.5f + static_cast<float>(i);
    nd.to_mouth = 10.0 * static_cast<double>(i - 1);
    // The added 1 keeps to_outlet apart from to_mouth (1, 11, 21 against 0, 10, 20), so swapping
    // the two fields in the writer or the reader would show.
    nd.to_outlet = 10.0 * static_cast<double>(i - 1) + 1.0;
    nd.to_source = 10.0 * static_cast<double>(3 - i);
    nd.elev = i == 2 ? -35.5f : 30.0f + static_cast<float>(i);
    nd.area = static_cast<float>(4 - i);
    // A non-zero order keeps all three nodes in the map form of WriteNodeNet, which leaves out
    // nodes of order 0.
    nd.order = 1;
  }
  list.node[1].down = 0;
  list.node[2].down = 1;
  list.node[3].down = 2;
  // The up lists mirror the down links set above, and num_up has to match each list's length. Node
  // 3 is the source and keeps an empty list.
  list.node[1].up = {2};
  list.node[1].num_up = 1;
  list.node[2].up = {3};
  list.node[2].num_up = 1;
}

// The image of three_nodes with links through `m` (identity without one), `record1` 8 or 0.
std::vector<unsigned char> three_node_image(std::int64_t record1, const std::vector<std::int64_t>& m) {
  // The header is nine records, 72 bytes: the node count sits at byte 8, the column count at byte
  // 40 and the row count at byte 64. The tests that patch or cut files rely on these offsets.
  Image im;
  im.put<std::int64_t>(record1);
  im.put<std::int64_t>(3);
  im.put<std::int64_t>(0);
  im.put<double>(100.0);
  im.put<double>(140.0);
  im.pair<std::int32_t, float>(5, 0.0f);
  im.put<double>(0.0);
  im.put<double>(30.0);
  im.pair<std::int32_t, float>(4, 0.0f);
  // Links are 1-based while m is 0-based, hence v - 1. Values of 0 or less mark the absence of a
  // node and pass through unmapped; with m = {3, 2, 1}, link(3) gives 1 and link(0) stays 0.
  auto link = [&](std::int64_t v) { return v <= 0 ? v : m[static_cast<size_t>(v - 1)]; };
  const double xs[] = {120.0, 120.0, 130.0};
  const double ys[] = {10.0, 20.0, 30.0};
  const std::int64_t downs[] = {0, 1, 2};
  // A node block has 11 fixed records plus one per upstream entry, placed between the count and
  // the down link. Nodes 1 and 2 take 12 records and node 3 takes 11, so the file has 9 + 35 = 44
  // records, 352 bytes.
  for (int i = 1; i <= 3; ++i) {
    im.put<double>(xs[i - 1]);
    im.put<double>(ys[i - 1]);
    im.put<double>(0.25 * i);
    im.put<double>(-0.5);
    im.pair<std::int32_t, std::int32_t>(i + 2, i < 3 ? 1 : 0);
    if (i < 3) im.put<std::int64_t>(link(i + 1));
    im.put<std::int64_t>(link(downs[i - 1]));
    im.pair<std::int32_t, float>(4, 7.5f + static_cast<float>(i));
    im.put<double>(10.0 * (i - 1));
    im.put<double>(10.0 * (i - 1) + 1.0);
    im.put<double>(10.0 * (3 - i));
    // Node 2 lies below zero: its elevation is written with its sign.
    im.pair<float, float>(i == 2 ? -35.5f : 30.0f + static_cast<float>(i), static_cast<float>(4 - i));
  }
  return im.bytes;
}

TEST(WriteNodeNet, BothFormsMatchTheRecordTable) {
  testing::TempDir t;
  CHANNELNODELIST_TYPE list;
  three_nodes(list);
  WriteNodeNet(list, t.file("NodeNet_a.dat"));
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(testing::read_binary_file(t.file("NodeNet_a.dat")), three_node_image(0, {1, 2, 3}));

  // The map form, renumbering 1, 2, 3 as 3, 2, 1: every link goes through the map.
  NodeIndexMap map(3);
  map[1] = 3;
  map[2] = 2;
  map[3] = 1;
  // The map changes the links but not the order of the blocks: node 1 is still written first,
  // although it is now called 3. The name is given without an extension, and the file appears as
  // NodeNet_b.dat.
  WriteNodeNet(list, map, t.file("NodeNet_b"));
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(testing::read_binary_file(t.file("NodeNet_b.dat")), three_node_image(8, {3, 2, 1}));
}

TEST(WriteNodeNet, MapFormLeavesOrderZeroNodesOut) {
  testing::TempDir t;
  CHANNELNODELIST_TYPE list;
  three_nodes(list);
  list.node[3].order = 0;
  NodeIndexMap map(3);
  map[1] = 1;
  map[2] = 2;  // node 3 keeps map 0
  WriteNodeNet(list, map, t.file("n.dat"));
  const std::vector<unsigned char> bytes = testing::read_binary_file(t.file("n.dat"));
  std::int64_t count = 0;
  std::memcpy(&count, bytes.data() + 8, 8);
  EXPECT_EQ(count, 2);
  // Node 2's one upstream entry (node 3) is written as map(3) = 0; 9 + 12 + 12 records.
  ASSERT_EQ(bytes.size(), 8u * (9 + 12 + 12));
  std::int64_t up = 0;
  // Skips the header (9 records), node 1's block (12) and node 2's four coordinates and count pair
  // (5), which lands on node 2's upstream entry at byte 208.
  std::memcpy(&up, bytes.data() + 8 * (9 + 12 + 5), 8);
  EXPECT_EQ(up, 0);
}

TEST(WriteNodeNet, NamesGetDatAppendedAndOverwritesAreAnnounced) {
  testing::TempDir t;
  CHANNELNODELIST_TYPE list;
  three_nodes(list);
  // The extension test is case-sensitive: .DAT does not count as .dat, so the file becomes
  // X.DAT.dat. The first write prints nothing because no such file exists yet.
  const std::string base = t.file("X.DAT");
  {
    ConsoleCapture cap;
    WriteNodeNet(list, base);
    EXPECT_TRUE(cap.lines().empty());
  }
  EXPECT_TRUE(testing::read_binary_file(base + ".dat").size() > 0);
  ConsoleCapture cap;
  WriteNodeNet(list, base + ".dat");
  EXPECT_EQ(cap.lines(), (Lines{" Existing " + base + ".dat will be overwritten"}));
  // Trailing blanks are dropped before the extension is looked for, and the dot is part of it, so
  // a bare "dat" still gets .dat appended.
  EXPECT_EQ(node_net_file_name("a.dat   "), "a.dat");
  EXPECT_EQ(node_net_file_name("dat"), "dat.dat");
}

TEST(WriteNodeNet, OpenFailureWritesOneLine) {
  testing::TempDir t;
  CHANNELNODELIST_TYPE list;
  three_nodes(list);
  // The folder "missing" does not exist and the writer does not create it, so opening fails and
  // the list's status becomes -1.
  const std::string name = t.file("missing/NodeNet_x.dat");
  ConsoleCapture cap;
  WriteNodeNet(list, name);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{" ERROR in WriteNodeNet; cannot open " + name}));
}

TEST(ReadNodeNet, RoundTripGivesTheNodesBack) {
  testing::TempDir t;
  CHANNELNODELIST_TYPE list;
  three_nodes(list);
  WriteNodeNet(list, t.file("NodeNet_a.dat"));
  CHANNELNODELIST_TYPE back;
  std::int64_t count = 0;
  ASSERT_TRUE(read_node_file_count(t.file("NodeNet_a.dat"), count));
  ASSERT_EQ(count, 3);
  back.Initialize(count);
  ReadNodeNet(back, t.file("NodeNet_a.dat"));
  ASSERT_EQ(back.status, 0);
  EXPECT_EQ(back.xmin, 100.0);
  EXPECT_EQ(back.ymin, 0.0);
  EXPECT_EQ(back.ncols, 5);
  EXPECT_EQ(back.nrows, 4);
  // The cell size is not stored in the file; it is derived from the header as (140 - 100) / (5 -
  // 1) = 10.
  EXPECT_EQ(back.cellsize, 10.0);
  EXPECT_FLOAT_EQ(back.cell_km2, 0.0001f);
  for (std::int64_t i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    const CHANNELNODE_TYPE& a = list.node[i];
    const CHANNELNODE_TYPE& b = back.node[i];
    EXPECT_EQ(b.dem_x, a.dem_x);
    EXPECT_EQ(b.dem_y, a.dem_y);
    EXPECT_EQ(b.dx, a.dx);
    EXPECT_EQ(b.dy, a.dy);
    EXPECT_EQ(b.d8, a.d8);
    EXPECT_EQ(up_of(back, i), up_of(list, i));
    EXPECT_EQ(b.down, a.down);
    EXPECT_EQ(b.length, a.length);
    EXPECT_EQ(b.to_mouth, a.to_mouth);
    EXPECT_EQ(b.to_outlet, a.to_outlet);
    EXPECT_EQ(b.to_source, a.to_source);
    EXPECT_EQ(b.elev, a.elev);  // node 2 lies below zero and keeps its sign
    EXPECT_EQ(b.area, a.area);
    EXPECT_EQ(b.channel_id, 1);  // renumbered by GetChannels
  }
  // Columns and rows from the positions: (120, 10) is column 3, row 3.
  EXPECT_EQ(back.node[1].col, 3);
  EXPECT_EQ(back.node[1].row, 3);
  // Node 3 at (130, 30): column (130 - 100) / 10 + 1 = 4, and row 4 - 30 / 10 = 1, since rows
  // count down from the north.
  EXPECT_EQ(back.node[3].col, 4);
  EXPECT_EQ(back.node[3].row, 1);
}

TEST(ReadNodeNet, ColumnsAndRowsFromPositions) {
  // xmin 100, cell 10, 5 columns; ymin 0, 4 rows.
  struct Case {
    double x, y;
    std::int32_t col, row;
  };
  // A position exactly one cell beyond the last column or the top row is drawn back onto the grid:
  // x = 150 would give column 6 and becomes 5, y = 40 would give row 0 and becomes 1. Positions
  // farther out keep their off-grid numbers, as column 7 and row -1 show.
  const std::vector<Case> cases{{140.0, 0.0, 5, 4},
                                {145.0, 10.0, 5, 3},
                                {150.0, 30.0, 5, 1},
                                {160.0, 40.0, 7, 1},
                                {100.0, 50.0, 1, -1}};
  testing::TempDir t;
  CHANNELNODELIST_TYPE list;
  list.Initialize(static_cast<std::int64_t>(cases.size()));
  list.SetExtent(100.0, 0.0, std::nullopt, std::nullopt, 5, 4, 10.0);
  for (size_t k = 0; k < cases.size(); ++k) {
    list.node[static_cast<std::int64_t>(k + 1)].dem_x = cases[k].x;
    list.node[static_cast<std::int64_t>(k + 1)].dem_y = cases[k].y;
  }
  WriteNodeNet(list, t.file("cr.dat"));
  CHANNELNODELIST_TYPE back;
  back.Initialize(static_cast<std::int64_t>(cases.size()));
  ReadNodeNet(back, t.file("cr.dat"), false);
  ASSERT_EQ(back.status, 0);
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(back.node[static_cast<std::int64_t>(k + 1)].col, cases[k].col);
    EXPECT_EQ(back.node[static_cast<std::int64_t>(k + 1)].row, cases[k].row);
  }
}

// Node 1 outlet (channel 3) with upstream 2 and 4; 2 above 1 with 3 above it; 4 a one-node side
// channel (channel 7); 5 a one-node channel above 6 (channel 8), whose only upstream node it is.
void side_channel_network(CHANNELNODELIST_TYPE& list) {
  list.Initialize(6);
  list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 10, 10, 10.0);
  // Entry i - 1 belongs to node i. Nodes 1 and 6 have down 0 and are the two outlets; node 6 is
  // alone in channel 9.
  const std::int64_t downs[] = {0, 1, 2, 1, 6, 0};
  const std::int32_t chans[] = {3, 3, 3, 7, 8, 9};
  const double mouths[] = {0.0, 10.0, 20.0, 5.0, 30.0, 0.0};
  for (std::int64_t i = 1; i <= 6; ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    nd.down = downs[i - 1];
    nd.channel_id = chans[i - 1];
    nd.to_mouth = mouths[i - 1];
    nd.dem_x = 10.0 * static_cast<double>(i);
  }
  list.node[1].up = {2, 4};
  list.node[1].num_up = 2;
  list.node[2].up = {3};
  list.node[2].num_up = 1;
  list.node[6].up = {5};
  list.node[6].num_up = 1;
}

TEST(ReadNodeNet, CutsOneNodeSideChannelsAndMarksChannelTops) {
  testing::TempDir t;
  CHANNELNODELIST_TYPE list;
  side_channel_network(list);
  // Node 3 lies nearer its mouth than node 2: node 2 ends its channel there.
  list.node[3].to_mouth = 5.0;
  WriteNodeNet(list, t.file("s.dat"));
  CHANNELNODELIST_TYPE back;
  back.Initialize(6);
  ReadNodeNet(back, t.file("s.dat"), false);
  ASSERT_EQ(back.status, 0);
  // Node 4 is the only node of channel 7 and joins node 1, which has another upstream node, so it
  // is cut. Both ends change: its own down and channel become -1, and node 1 loses the entry and
  // lowers its count.
  EXPECT_EQ(back.node[4].down, -1);
  EXPECT_EQ(back.node[4].channel_id, -1);
  EXPECT_EQ(up_of(back, 1), (Ids{2}));
  EXPECT_EQ(back.node[1].num_up, 1);
  // Node 5's downstream node has one upstream entry: kept.
  EXPECT_EQ(back.node[5].down, 6);
  EXPECT_EQ(up_of(back, 6), (Ids{5}));
  // The channel-top marker.
  EXPECT_EQ(up_of(back, 2), (Ids{-1, 3}));
  // The count includes the -1 marker, so code that walks up has to skip a leading -1 before using
  // entries as node numbers.
  EXPECT_EQ(back.node[2].num_up, 2);
  EXPECT_EQ(back.node[6].channel_id, 9);  // not renumbered without GetChannels
}

TEST(ReadNodeNet, RefusesMissingCutAndOneColumnFiles) {
  testing::TempDir t;
  CHANNELNODELIST_TYPE list;
  three_nodes(list);
  const std::string good = t.file("NodeNet_a.dat");
  WriteNodeNet(list, good);
  const std::vector<unsigned char> bytes = testing::read_binary_file(good);

  {  // missing
    CHANNELNODELIST_TYPE back;
    back.Initialize(3);
    ConsoleCapture cap;
    ReadNodeNet(back, t.file("none.dat"));
    EXPECT_EQ(back.status, -1);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: ReadNodeNet in ChannelNode_Module",
                                  " Cannot find input file " + t.file("none.dat")}));
  }
  {  // cut inside node 2's block: node 1 read, node 2's first records read, nothing linked further
    // The cut leaves the header, node 1's 12 records and three of node 2's. Node 2's down link
    // lies beyond the end, so it keeps the -1 that Initialize gave it, and node 3 is untouched.
    const std::string cut = t.file("cut.dat");
    testing::write_binary_file(cut,
                               std::vector<unsigned char>(bytes.begin(), bytes.begin() + 8 * (9 + 12 + 3)));
    CHANNELNODELIST_TYPE back;
    back.Initialize(3);
    ConsoleCapture cap;
    ReadNodeNet(back, cut);
    EXPECT_EQ(back.status, -1);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: ReadNodeNet in ChannelNode_Module",
                                  " Error in reading file: EOR or EOF encountered", " FILE: " + cut,
                                  " The file ends inside the block of node 2"}));
    EXPECT_EQ(back.node[1].down, 0);
    EXPECT_EQ(back.node[2].down, -1);
    EXPECT_EQ(back.node[3].dem_x, 0.0);
  }
  {  // an upstream count that the rest of the file cannot hold
    std::vector<unsigned char> bad = bytes;
    const std::int32_t huge = 1 << 30;
    // Byte 108 is the second half of node 1's fifth record, its upstream count. 2^30 entries would
    // need 8 GiB, far more than the file holds, and the reader reports this just like a cut block.
    std::memcpy(bad.data() + 8 * (9 + 4) + 4, &huge, 4);
    const std::string name = t.file("huge.dat");
    testing::write_binary_file(name, bad);
    CHANNELNODELIST_TYPE back;
    back.Initialize(3);
    ConsoleCapture cap;
    ReadNodeNet(back, name);
    EXPECT_EQ(back.status, -1);
    EXPECT_EQ(cap.lines().back(), " The file ends inside the block of node 1");
  }
  {  // cut before the node blocks
    const std::string cut = t.file("head.dat");
    // 60 bytes end in the middle of the eighth header record, so the header itself is incomplete.
    testing::write_binary_file(cut, std::vector<unsigned char>(bytes.begin(), bytes.begin() + 60));
    CHANNELNODELIST_TYPE back;
    back.Initialize(3);
    ConsoleCapture cap;
    ReadNodeNet(back, cut);
    EXPECT_EQ(back.status, -1);
    EXPECT_EQ(cap.lines().back(), " The file ends before its first node block");
  }
  {  // one column: no cell size
    std::vector<unsigned char> bad = bytes;
    const std::int32_t one = 1;
    // Overwrites the column count in the sixth header record. With one column the cell size would
    // be 40 / 0, so the reader stops before any node block and the nodes keep their initial
    // values.
    std::memcpy(bad.data() + 8 * 5, &one, 4);
    const std::string name = t.file("one.dat");
    testing::write_binary_file(name, bad);
    CHANNELNODELIST_TYPE back;
    back.Initialize(3);
    ConsoleCapture cap;
    ReadNodeNet(back, name);
    EXPECT_EQ(back.status, -1);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: ReadNodeNet in ChannelNode_Module", " FILE: " + name,
                     " Header gives 1 columns from x 100.0 to 140.0: no cell size can be computed"}));
    EXPECT_EQ(back.node[1].down, -1);
  }
}

TEST(ReadNodeNet, PrunedNodesKeepTheirNegativeCount) {
  testing::TempDir t;
  CHANNELNODELIST_TYPE list;
  three_nodes(list);
  // A count of -1 marks a pruned node. It has no upstream entries in the file, so the reader must
  // take a negative count as zero entries and still return it as -1. Node 2 keeps listing node 3
  // upstream.
  list.node[3].num_up = -1;
  list.node[3].down = -1;
  WriteNodeNet(list, t.file("p.dat"));
  CHANNELNODELIST_TYPE back;
  back.Initialize(3);
  ReadNodeNet(back, t.file("p.dat"), false);
  ASSERT_EQ(back.status, 0);
  EXPECT_EQ(back.node[3].num_up, -1);
  EXPECT_TRUE(back.node[3].up.empty());
  EXPECT_EQ(back.node[2].down, 1);
}

TEST(ReadNodeNet, RandomNetworksRoundTrip) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    CHANNELNODELIST_TYPE list;
    testing::build_random_forest(list, 200, seed);
    testing::TempDir t;
    WriteNodeNet(list, t.file("r.dat"));
    CHANNELNODELIST_TYPE back;
    back.Initialize(200);
    ReadNodeNet(back, t.file("r.dat"), false);
    ASSERT_EQ(back.status, 0);
    for (std::int64_t i = 1; i <= 200; ++i) {
      // A one-node side channel cut by the reader would turn its down link into -1 and fail here,
      // so this also shows that no linked node of these forests is cut.
      EXPECT_EQ(back.node[i].down, list.node[i].down);
      // A first entry of -1 may be inserted; the rest is the list as written.
      std::vector<std::int64_t> u = up_of(back, i);
      // Only a leading -1 is removed; the remaining entries must match in order as well as in
      // content.
      if (!u.empty() && u.front() == -1) u.erase(u.begin());
      EXPECT_EQ(u, up_of(list, i));
    }
  }
}

}  // namespace
}  // namespace kestrand
