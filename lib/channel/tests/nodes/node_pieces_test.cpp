#include "channel/nodes/node_pieces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "channel/nodes/channels.h"
#include "channel/tests/node_list_test_support.h"
#include "platform/endian.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::build_chain;
using testing::ConsoleCapture;
using testing::read_binary_file;
using testing::TempDir;
using Lines = std::vector<std::string>;

// A chain of 21 nodes 10 m apart (node 1 the outlet, to_outlet 10 (i - 1)), every node 5 m wide.
class NodePieces : public ::testing::Test {
 protected:
  void SetUp() override {
    piece_module_state().reset();
    build_chain(list, 21);
    GetChannels(list, nullptr, true, true, true);
    for (std::int64_t i = 1; i <= 21; ++i) list.SetNodeWidth(i, 5.0f);
    file.open_piece_files(dir.file("wood"), true);
  }
  void TearDown() override {
    file.close_piece_files();
    piece_module_state().reset();
  }
  // A piece of the given length and mean diameter, wholly in the channel.
  void add(std::int64_t node, float length, float diameter = 0.4f, std::int32_t year = 2000,
           std::int32_t decayClass = 1) {
    NewPiece(list, node, 0.0, 0.0, 0.0f, 1.0f, "LW", decayClass, {diameter, diameter}, length, 1.0f, 0, year,
             1.0f, file);
  }
  std::vector<std::int64_t> ids_at(std::int64_t node) const {
    std::vector<std::int64_t> ids;
    for (const LWDPIECETYPE* p = list.node[node].pieces; p; p = p->next_piece) ids.push_back(p->piece_id);
    return ids;
  }
  std::vector<std::int64_t> location_fields() {
    file.close_piece_files();
    const std::vector<unsigned char> b = read_binary_file(dir.file("wood") + "_loc.dat");
    std::vector<std::int64_t> out;
    for (size_t at = 0; at + 32 <= b.size(); at += 32) {
      out.push_back(get_le<std::int64_t>(&b[at]));
      out.push_back(get_le<std::int64_t>(&b[at + 8]));
      out.push_back(static_cast<std::int64_t>(get_le<double>(&b[at + 16])));
      out.push_back(static_cast<std::int64_t>(get_le<double>(&b[at + 24])));
    }
    return out;
  }

  TempDir dir;
  CHANNELNODELIST_TYPE list;
  LWDPIECEDATAFILETYPE file;
};

TEST_F(NodePieces, NewPiecesGoToTheHeadAndIntoThePieceFile) {
  add(3, 2.0f);
  add(3, 4.0f);
  add(5, 6.0f);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(ids_at(3), (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(CountPieces(list, 3), 2);
  EXPECT_EQ(CountPieces(list, 5), 1);
  EXPECT_EQ(CountPieces(list, 0), 0);
  EXPECT_EQ(CountPieces(list, 22), 0);
  EXPECT_EQ(list.node[3].pieces->origin_node, 3);
  ConsoleCapture cap;
  add(22, 1.0f);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: NewPiece in ChannelNode_Module", " Node number out of range"}));
  EXPECT_EQ(piece_module_state().piece_count, 3);
  // The pieces read back from the file and linked to their nodes again.
  file.close_piece_files();
  LWDPIECEDATAFILETYPE in;
  in.open_piece_files(dir.file("wood"), false);
  const LWDPIECELISTTYPE pieces = in.PieceList();
  in.close_piece_files();
  ASSERT_EQ(pieces.npieces, 3);
  CHANNELNODELIST_TYPE other;
  build_chain(other, 21);
  for (const auto& p : pieces.list) AddPieceToNode(other, p);
  EXPECT_EQ(CountPieces(other, 3), 2);
  EXPECT_EQ(other.node[5].pieces->piece_length, 6.0f);
  file.open_piece_files(dir.file("wood2"), true);
}

TEST_F(NodePieces, SizeClassesAndVolume) {
  add(4, 2.0f, 0.3f);
  add(4, 3.0f, 0.6f);
  add(4, 5.0f, 0.05f);
  const std::vector<float> bounds = {0.1f, 0.3f, 0.5f};
  std::vector<float> counts(3, 9.0f);
  float volume = -1.0f;
  PieceSizeClasses(list, 4, bounds, counts, volume);
  EXPECT_EQ(counts, (std::vector<float>{0.0f, 1.0f, 1.0f}));
  float want = 0.0f;
  for (const LWDPIECETYPE* p = list.node[4].pieces; p; p = p->next_piece) want += p->PieceVolume();
  EXPECT_FLOAT_EQ(volume, want);
  EXPECT_GT(volume, 3.1415927f * 3.0f * 0.09f);
  PieceSizeClasses(list, 30, bounds, counts, volume);
  EXPECT_EQ(counts, (std::vector<float>{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(volume, 0.0f);
}

TEST_F(NodePieces, SpanningPiecesAndTheirDensity) {
  add(10, 6.0f);  // 1.2 widths: spans
  add(10, 4.0f);  // too short
  add(12, 5.0f);  // exactly one width: spans
  CountSpanningPieces(list);
  EXPECT_EQ(*list.node[10].span_count, 1);
  EXPECT_EQ(*list.node[12].span_count, 1);
  EXPECT_EQ(*list.node[1].span_count, 0);
  // Node 10 (to_outlet 90): up to node 15 (140), down to node 5 (40): 2 pieces over 100.
  EXPECT_FLOAT_EQ(*list.node[10].span_density, 0.02f);
  // At the outlet the window runs up to node 6 only.
  EXPECT_FLOAT_EQ(*list.node[1].span_density, 0.0f);
  EXPECT_FLOAT_EQ(*list.node[7].span_density, 2.0f / 100.0f);
  // A single isolated node: a window of no length.
  CHANNELNODELIST_TYPE one;
  one.Initialize(1);
  one.node[1].down = 0;
  CountSpanningPieces(one);
  EXPECT_EQ(*one.node[1].span_density, 0.0f);
}

TEST_F(NodePieces, DecayedPiecesLeaveTheirNodes) {
  add(6, 3.0f, 0.2f, 2000);  // decays after 35 years
  add(6, 3.0f, 0.8f, 2000);  // lasts far longer
  add(8, 3.0f, 0.2f, 2000);  // at a node without width: never decays here
  list.node[8].width.release();
  DecayPieces(list, 2034, file);
  EXPECT_EQ(ids_at(6), (std::vector<std::int64_t>{2, 1}));
  DecayPieces(list, 2035, file);
  EXPECT_EQ(ids_at(6), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(ids_at(8), (std::vector<std::int64_t>{3}));
  EXPECT_EQ(file.status, 0);
  // The decayed piece: at node 0, recorded after a header for the year.
  EXPECT_EQ(location_fields(), (std::vector<std::int64_t>{-1, 2035, -1, -1, 1, 0, 0, 0}));
}

TEST_F(NodePieces, MobilisedPiecesTravelDownOrLeaveAtTheOutlet) {
  // The first two draws (0.887, 0.907) move a short piece 30.47 m under a strong flow.
  add(11, 1.0f);
  TransportPieces(list, 100.0f, 2001, file);
  EXPECT_TRUE(ids_at(11).empty());
  EXPECT_EQ(ids_at(7), (std::vector<std::int64_t>{1}));  // 100 - 60 >= 30.47, 100 - 70 is not
  EXPECT_EQ(list.node[7].pieces->at_node, 7);
  // Written at node 7's position, the centre of the cell whose corner (5, 70) it holds.
  EXPECT_EQ(location_fields(), (std::vector<std::int64_t>{-1, 2001, -1, -1, 1, 7, 10, 75}));
}

TEST_F(NodePieces, APieceAtTheOutletLeavesTheNetwork) {
  add(1, 1.0f);
  TransportPieces(list, 100.0f, 2001, file);
  EXPECT_TRUE(ids_at(1).empty());
  EXPECT_EQ(list.held_pieces.front()->at_node, 1);
  EXPECT_EQ(location_fields(), (std::vector<std::int64_t>{-1, 2001, -1, -1, 1, 1, 0, 0}));
}

TEST_F(NodePieces, LongPiecesAndNodesWithoutWidthStay) {
  add(9, 8.0f);  // 1.6 widths: never moves and draws nothing
  add(4, 1.0f);
  list.node[4].width.release();
  for (std::int32_t year = 2001; year <= 2010; ++year) TransportPieces(list, 100.0f, year, file);
  EXPECT_EQ(ids_at(9), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(ids_at(4), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(piece_module_state().x, PieceModuleState().x);
  EXPECT_TRUE(location_fields().empty());
}

TEST_F(NodePieces, TheOtherPiecesMoveAsIfTheLongOneWereNotThere) {
  // The long piece's node comes first, yet the short piece still takes the first two draws.
  add(11, 1.0f);
  add(9, 9.0f);
  TransportPieces(list, 100.0f, 2001, file);
  EXPECT_EQ(ids_at(7), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(ids_at(9), (std::vector<std::int64_t>{2}));
}

TEST_F(NodePieces, RunsRepeatExactly) {
  auto run = [&](const std::string& name) {
    piece_module_state().reset();
    CHANNELNODELIST_TYPE net;
    build_chain(net, 21);
    GetChannels(net, nullptr, true, true, true);
    for (std::int64_t i = 1; i <= 21; ++i) net.SetNodeWidth(i, 5.0f);
    LWDPIECEDATAFILETYPE f;
    f.open_piece_files(dir.file(name), true);
    std::mt19937 rng(5);
    for (int k = 0; k < 40; ++k)
      NewPiece(net, 1 + rng() % 21, 0.0, 0.0, 0.0f, 1.0f, "LW", 1, {0.3f, 0.3f}, 1.0f + (rng() % 80) / 10.0f,
               0.5f, 0, 2000, 1.0f, f);
    for (std::int32_t year = 2001; year <= 2005; ++year) TransportPieces(net, 20.0f, year, f);
    std::vector<std::int64_t> where;
    for (const auto& p : net.held_pieces) where.push_back(p->at_node);
    f.close_piece_files();
    return std::make_pair(where, read_binary_file(dir.file(name) + "_loc.dat"));
  };
  const auto first = run("a");
  const auto second = run("b");
  EXPECT_EQ(first.first, second.first);
  EXPECT_EQ(first.second, second.second);
  EXPECT_FALSE(first.second.empty());
}

}  // namespace
}  // namespace kestrand
