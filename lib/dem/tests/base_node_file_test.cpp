/*
 * Pins down the on-disk byte layout of base node files from two sides. One test builds the
 * expected bytes by hand with le_at and compares them with what write_base_node_file produced, so
 * an error shared by encoder and decoder would still show. Another sends values through each
 * encode and decode pair, and the last writes a file with no nodes.
 */
#include "dem/base_node_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

// Little-endian bytes of a value, written out byte by byte (independent of the codec).
template <typename T>
void le_at(std::vector<unsigned char>& b, size_t at, T v) {
  unsigned char raw[sizeof(T)];
  std::memcpy(raw, &v, sizeof(T));  // the test host is little-endian
  for (size_t i = 0; i < sizeof(T); ++i) b[at + i] = raw[i];
}

TEST(BaseNodeFile, WholeFileMatchesTheByteLayout) {
  testing::TempDir t;
  const BaseNodeFrame frame{100.0, 130.0, 4, 0.0, 20.0, 3};
  const std::vector<BaseNodeRecord> nodes{{100.0, 20.0, 1, -12.5f, 3.0f}, {110.0, 20.0, 7, 11.25f, -7.0f}};
  const std::string path = t.file("basenode_x.dat");
  ASSERT_TRUE(write_base_node_file(path, frame, nodes.data(), 2));

  // Zero fill makes the gaps part of the check: bytes 16 to 83, 104 to 111 and 132 to 139 are
  // never set below, so the written file must hold zeros there. The total is 140 + 56 = 196 bytes.
  std::vector<unsigned char> want(140 + 2 * 28, 0);
  le_at<std::int64_t>(want, 0, 28);
  le_at<std::int64_t>(want, 8, 2);
  le_at<double>(want, 84, 100.0);
  le_at<double>(want, 92, 130.0);
  le_at<std::int32_t>(want, 100, 4);
  le_at<double>(want, 112, 0.0);
  le_at<double>(want, 120, 20.0);
  le_at<std::int32_t>(want, 128, 3);
  for (size_t k = 0; k < 2; ++k) {
    const size_t at = 140 + 28 * k;
    le_at<double>(want, at, nodes[k].x);
    le_at<double>(want, at + 8, nodes[k].y);
    le_at<std::int32_t>(want, at + 16, nodes[k].d8);
    le_at<float>(want, at + 20, nodes[k].elevation);
    le_at<float>(want, at + 24, nodes[k].area);
  }
  EXPECT_EQ(testing::read_binary_file(path), want);
}

TEST(BaseNodeFile, CodecRoundTrips) {
  unsigned char b[56];
  const BaseNodeFrame f{-5.5, 94.5, 11, 1e6, 1e6 + 60.0, 7};
  encode_base_node_frame(b, f);
  const BaseNodeFrame g = decode_base_node_frame(b);
  EXPECT_EQ(g.xmin, f.xmin);
  EXPECT_EQ(g.xmax, f.xmax);
  EXPECT_EQ(g.ncols, f.ncols);
  EXPECT_EQ(g.ymin, f.ymin);
  EXPECT_EQ(g.ymax, f.ymax);
  EXPECT_EQ(g.nrows, f.nrows);

  const BaseNodeRecord r{1.25, -2.5, 8, -3.75f, 1e7f};
  encode_base_node_record(b, r);
  const BaseNodeRecord s = decode_base_node_record(b);
  EXPECT_EQ(s.x, r.x);
  EXPECT_EQ(s.y, r.y);
  EXPECT_EQ(s.d8, r.d8);
  EXPECT_EQ(s.elevation, r.elevation);
  EXPECT_EQ(s.area, r.area);

  // This count needs more than 32 bits, so a codec that narrowed it would fail here.
  encode_base_node_counts(b, {28, 123456789012});
  EXPECT_EQ(decode_base_node_counts(b).recordLength, 28);
  EXPECT_EQ(decode_base_node_counts(b).nodeCount, 123456789012);
  // Record numbers start at 1: the frame begins at 3 * 28 = 84 and takes 56 bytes, which puts
  // record 1 at 140.
  EXPECT_EQ(base_node_record_offset(28, 1), 140);
  EXPECT_EQ(base_node_frame_offset(28), 84);
}

TEST(BaseNodeFile, NoNodesGives140Bytes) {
  testing::TempDir t;
  const std::string path = t.file("basenode_e.dat");
  ASSERT_TRUE(write_base_node_file(path, {0.0, 10.0, 2, 0.0, 10.0, 2}, nullptr, 0));
  const std::vector<unsigned char> bytes = testing::read_binary_file(path);
  // Must stop the test on a short file, because the decoder below reads straight from the buffer.
  ASSERT_EQ(bytes.size(), 140u);
  EXPECT_EQ(decode_base_node_counts(bytes.data()).nodeCount, 0);
}

}  // namespace
}  // namespace kestrand
