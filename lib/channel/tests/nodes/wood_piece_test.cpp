/*
 * Checks how wood pieces are stored in binary files and how a piece decays and moves. The file
 * tests write through LWDPIECEDATAFILETYPE, close it, then compare raw bytes with records built by
 * hand or read them back through a second object. Piece records go to base_piece.dat and
 * year-tagged locations to base_loc.dat, each with its own record counter. The random draws come
 * from one shared module state, so tests that depend on it reset it first and put it back
 * afterwards.
 */
#include "channel/nodes/wood_piece.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/endian.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::read_binary_file;
using testing::TempDir;
using testing::write_binary_file;
using Bytes = std::vector<unsigned char>;
using Lines = std::vector<std::string>;

// GoogleTest builds a new fixture object for each test, so each gets its own folder, while the
// module state outlives the object and must be reset on both sides.
class PieceFiles : public ::testing::Test {
 protected:
  void SetUp() override { piece_module_state().reset(); }
  void TearDown() override { piece_module_state().reset(); }
  TempDir dir;
};

// Values that share a width differ from each other, so two swapped fields of a record would show.
// Several follow from the id: id 3 gives extra_int 30 and origin_node 43.
LWDPIECETYPE sample_piece(std::int64_t id, std::int32_t year) {
  LWDPIECETYPE p;
  p.piece_id = id;
  p.diam = {0.25f, 0.5f};
  p.piece_length = 12.0f;
  p.in_channel = 0.75f;
  p.decay_class = 2;
  p.extra_int = static_cast<std::int32_t>(10 * id);
  p.recruit_year = year;
  p.extra_r8a = 1.5;
  p.extra_r8b = -2.25;
  p.origin_node = 40 + id;
  p.at_node = p.origin_node;
  p.extra_a = 3.0f;
  p.extra_b = -4.0f;
  p.piece_code = "AB";
  return p;
}

// The piece record written field by field at the offsets of its layout.
Bytes expected_piece_record(const LWDPIECETYPE& p, double x, double y) {
  Bytes b(86, 0);
  // The type of v decides how many bytes are written, so changing a member's type in LWDPIECETYPE
  // changes the bytes expected here.
  auto put = [&](size_t at, auto v) { put_le(&b[at], v); };
  put(0, p.piece_id);
  put(8, p.diam[0]);
  put(12, p.diam[1]);
  put(16, p.piece_length);
  put(20, p.in_channel);
  put(24, p.decay_class);
  put(28, p.extra_int);
  put(32, p.recruit_year);
  // Offset 36 is no multiple of 8: the fields are packed without padding, so the record is not a
  // plain memory image of a struct.
  put(36, p.extra_r8a);
  put(44, p.extra_r8b);
  // Only origin_node is in the record; at_node has no place of its own. A piece read back
  // therefore gets its at_node from origin_node, as the list test expects with 40 + k.
  put(52, p.origin_node);
  put(60, x);
  put(68, y);
  put(76, p.extra_a);
  b[80] = static_cast<unsigned char>(p.piece_code[0]);
  b[81] = static_cast<unsigned char>(p.piece_code[1]);
  put(82, p.extra_b);
  return b;
}

// The two integers hold piece id and node for a location, or -1 and the year for a year header,
// whose coordinates are both -1.
Bytes expected_location(std::int64_t a, std::int64_t b, double x, double y) {
  Bytes r(32, 0);
  put_le(&r[0], a);
  put_le(&r[8], b);
  put_le(&r[16], x);
  put_le(&r[24], y);
  return r;
}

TEST_F(PieceFiles, PieceRecordsAreByteExact) {
  // A slot of 90 leaves four zero bytes after the 86 of data, so the second record starts at byte
  // 90 instead of 86.
  for (std::int32_t slot : {86, 90}) {
    SCOPED_TRACE(slot);
    LWDPIECEDATAFILETYPE file;
    const std::string base = dir.file("wood" + std::to_string(slot));
    file.open_piece_files(base, true, slot);
    ASSERT_EQ(file.status, 0);
    const LWDPIECETYPE a = sample_piece(1, 1990), b = sample_piece(2, 1995);
    file.AppendPiece(a, 500.5, 4200.25);
    EXPECT_EQ(file.status, 0);
    file.AppendPiece(b, -1.0, 7.0);
    EXPECT_EQ(file.piece_rec, 2);
    // The file is closed before its bytes are read, so nothing is still waiting in a buffer.
    file.close_piece_files();
    EXPECT_EQ(file.status, 0);
    Bytes want = expected_piece_record(a, 500.5, 4200.25);
    want.resize(static_cast<size_t>(slot), 0);
    Bytes second = expected_piece_record(b, -1.0, 7.0);
    second.resize(static_cast<size_t>(slot), 0);
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(read_binary_file(base + "_piece.dat"), want);
  }
}

TEST_F(PieceFiles, YearHeadersPrecedeEachChangeOfYear) {
  LWDPIECEDATAFILETYPE file;
  const std::string base = dir.file("loc");
  file.open_piece_files(base, true);
  LWDPIECETYPE p = sample_piece(3, 2000);
  // Year 0 matches the start value: no header.
  file.WritePieceLocation(p, 0, 1.0, 2.0);
  // Each change writes a header, also on the return to year 5: headers for 5, 6 and 5 plus four
  // locations make seven records. With the first location before them and the one after, loc_rec
  // ends at 9.
  for (std::int32_t year : {5, 5, 6, 5}) file.WritePieceLocation(p, year, 10.0, 20.0);
  p.at_node = 0;
  // Without coordinates the location is stored at 0, 0, which stays distinct from a header's
  // negative x.
  file.WritePieceLocation(p, 5);
  EXPECT_EQ(file.status, 0);
  EXPECT_EQ(file.loc_rec, 9);
  file.close_piece_files();
  Bytes want;
  auto add = [&](const Bytes& r) { want.insert(want.end(), r.begin(), r.end()); };
  add(expected_location(3, 43, 1.0, 2.0));
  add(expected_location(-1, 5, -1.0, -1.0));
  add(expected_location(3, 43, 10.0, 20.0));
  add(expected_location(3, 43, 10.0, 20.0));
  add(expected_location(-1, 6, -1.0, -1.0));
  add(expected_location(3, 43, 10.0, 20.0));
  add(expected_location(-1, 5, -1.0, -1.0));
  add(expected_location(3, 43, 10.0, 20.0));
  add(expected_location(3, 0, 0.0, 0.0));
  EXPECT_EQ(read_binary_file(base + "_loc.dat"), want);

  // Read back: headers by their negative x.
  LWDPIECEDATAFILETYPE in;
  in.open_piece_files(base, false);
  ASSERT_EQ(in.status, 0);
  std::int64_t id = 0, node = 0;
  std::int32_t year = 0;
  double x = 0, y = 0;
  in.ReadPieceLocation(id, year, node, x, y);
  // A location record carries no year, so year comes back as -1; for a header it is id and node
  // that are -1.
  EXPECT_EQ(std::vector<std::int64_t>({id, year, node}), std::vector<std::int64_t>({3, -1, 43}));
  in.ReadPieceLocation(id, year, node, x, y);
  EXPECT_EQ(std::vector<std::int64_t>({id, year, node}), std::vector<std::int64_t>({-1, 5, -1}));
  EXPECT_EQ(x, -1.0);
  // loc_rec numbers the last record handled, so the next read goes for record 10 of a file that
  // holds 9.
  in.loc_rec = 9;
  in.ReadPieceLocation(id, year, node, x, y);
  EXPECT_EQ(in.status, -1);  // past the end
  in.close_piece_files();
}

TEST_F(PieceFiles, PieceListReadsTheFileTwice) {
  const std::string base = dir.file("list");
  {
    LWDPIECEDATAFILETYPE file;
    file.open_piece_files(base, true);
    // Written out of order on purpose of the check below: the list puts a piece at index piece_id
    // - 1, not in file order. The years are 1996, 1993 and 1999, so neither the first nor the last
    // year can be taken from the first record.
    for (std::int64_t id : {2, 1, 3})
      file.AppendPiece(sample_piece(id, static_cast<std::int32_t>(1990 + 3 * id)), 0, 0);
    file.close_piece_files();
  }
  LWDPIECEDATAFILETYPE file;
  file.open_piece_files(base, false);
  const LWDPIECELISTTYPE list = file.PieceList();
  EXPECT_EQ(file.status, 0);
  // Three records are read and a fourth attempt meets the end, which at a record boundary is no
  // error: status stays 0.
  EXPECT_EQ(file.piece_rec, 4);  // one past the last record
  EXPECT_EQ(list.npieces, 3);
  EXPECT_EQ(list.max_extra_int, 30);
  EXPECT_EQ(list.first_year, 1993);
  EXPECT_EQ(list.last_year, 1999);
  ASSERT_EQ(list.list.size(), 3u);
  for (std::int64_t k = 1; k <= 3; ++k) {
    ASSERT_TRUE(list.list[static_cast<size_t>(k - 1)]);
    const LWDPIECETYPE& p = *list.list[static_cast<size_t>(k - 1)];
    EXPECT_EQ(p.piece_id, k);
    EXPECT_EQ(p.at_node, 40 + k);
    EXPECT_EQ(p.piece_code, "AB");
    EXPECT_EQ(p.extra_r8b, -2.25);
    EXPECT_EQ(p.diam[1], 0.5f);
  }
  file.close_piece_files();
}

TEST_F(PieceFiles, AnEmptyPieceFile) {
  const std::string base = dir.file("empty");
  LWDPIECEDATAFILETYPE file;
  file.open_piece_files(base, true);
  const LWDPIECELISTTYPE list = file.PieceList();
  EXPECT_EQ(file.status, 0);
  EXPECT_EQ(list.npieces, 0);
  // The smallest year starts at the largest 32-bit integer and the largest at 0; with no records
  // both keep these start values.
  EXPECT_EQ(list.first_year, 2147483647);
  EXPECT_EQ(list.last_year, 0);
  EXPECT_TRUE(list.list.empty());
  file.close_piece_files();
}

TEST_F(PieceFiles, AShortFileIsReported) {
  const std::string base = dir.file("short");
  {
    LWDPIECEDATAFILETYPE file;
    file.open_piece_files(base, true);
    file.AppendPiece(sample_piece(1, 2001), 0, 0);
    file.AppendPiece(sample_piece(2, 2002), 0, 0);
    file.close_piece_files();
  }
  Bytes bytes = read_binary_file(base + "_piece.dat");
  // Keeps the whole first record and 40 of the 86 bytes of the second, so the end falls inside a
  // record and must be reported, unlike an end between records.
  bytes.resize(86 + 40);
  write_binary_file(base + "_piece.dat", bytes);
  LWDPIECEDATAFILETYPE file;
  file.open_piece_files(base, false);
  ConsoleCapture cap;
  std::shared_ptr<LWDPIECETYPE> p = file.ReadNextPiece();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->piece_id, 1);
  p = file.ReadNextPiece();
  EXPECT_FALSE(p);
  EXPECT_EQ(file.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: ReadNextPiece in Piece_Module",
                                " Error in reading file: EOR or EOF encountered",
                                " FILE: " + base + "_piece.dat", " Record 2 is incomplete"}));
  file.close_piece_files();
}

TEST_F(PieceFiles, MissingFilesAreReported) {
  LWDPIECEDATAFILETYPE file;
  ConsoleCapture cap;
  file.open_piece_files(dir.file("none"), false);
  EXPECT_EQ(file.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: open_piece_files in Piece_Module",
                                " File could not be opened for read-access",
                                " FILE: " + dir.file("none") + "_piece.dat"}));
  // Writes to files that are not open fail with a report and status -1.
  cap.clear();
  // The failed open still left the file name in the object, since the report of this write names
  // it.
  file.AppendPiece(sample_piece(1, 1), 0, 0);
  EXPECT_EQ(file.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: AppendPiece in Piece_Module", " Error in writing to file",
                                " FILE: " + dir.file("none") + "_piece.dat"}));
}

TEST(PieceModuleState, FirstTenDrawsOfTheGenerator) {
  piece_module_state().reset();
  // Recorded once from the generator's formulas, worked in exact 64-bit arithmetic.
  const std::vector<std::uint64_t> want = {
      10261202258639350007ULL, 8366172536234475340ULL, 17514043017406500277ULL, 11942613172326912140ULL,
      6752602466662418650ULL,  4017339883122961215ULL, 2533031951721924818ULL,  13959821105518033678ULL,
      3167884203338684274ULL,  6517689794679685103ULL};
  for (std::uint64_t w : want) EXPECT_EQ(piece_module_state().next_kiss(), w);
  piece_module_state().reset();
  // Each value is the size of the matching draw above read as a signed 64-bit integer, divided by
  // 2^63. The first draw is -8185541815070201609 when signed, which gives 0.8875.
  const std::vector<float> uniform = {0.887478232383728f,  0.9070622324943542f, 0.10112365335226059f,
                                      0.7051792740821838f, 0.7321186065673828f, 0.43556085228919983f,
                                      0.27463188767433167f};
  for (float u : uniform) EXPECT_EQ(piece_module_state().uniform(), u);
  piece_module_state().reset();
}

TEST(LWDPIECETYPE, VolumeAndDecay) {
  LWDPIECETYPE p;
  p.diam = {0.2f, 0.2f};
  p.piece_length = 10.0f;
  p.in_channel = 1.0f;
  p.decay_class = 1;
  p.recruit_year = 2000;
  // Both ends have radius 0.1, so the volume is pi times 0.1 squared times 10, about 0.314.
  EXPECT_FLOAT_EQ(p.PieceVolume(), 3.1415927f * 10.0f * 0.01f);
  EXPECT_FLOAT_EQ(p.InChannelVolume(), p.PieceVolume());
  // 0.2 exp(-0.02 age) falls below 0.1 after ln 2 / 0.02 = 34.7 years.
  EXPECT_FALSE(p.IsDecayed(2034));
  // At age 34 the diameter is 0.2 exp(-0.68) = 0.1013, at age 35 it is 0.2 exp(-0.70) = 0.0993.
  EXPECT_TRUE(p.IsDecayed(2035));
  // Out of the channel, class 2 decays at 0.06: after 11.6 years.
  p.in_channel = 0.0f;
  p.decay_class = 2;
  EXPECT_FALSE(p.IsDecayed(2011));
  EXPECT_TRUE(p.IsDecayed(2012));
  // No age, no decay, whatever the size; a class without rates never decays.
  p.diam = {0.01f, 0.01f};
  EXPECT_FALSE(p.IsDecayed(2000));
  EXPECT_FALSE(p.IsDecayed(1990));
  p.decay_class = 3;
  EXPECT_FALSE(p.IsDecayed(2100));
}

TEST(LWDPIECETYPE, TransportDistanceDrawsOnlyForPiecesThatMayMove) {
  piece_module_state().reset();
  LWDPIECETYPE p;
  p.piece_length = 16.0f;
  p.in_channel = 0.5f;
  // 16 / 10 = 1.6 widths: stays, and the generator is not touched.
  EXPECT_EQ(p.TransportDistance(0.0f, 10.0f, 100.0f), 0.0f);
  // Equal x and y with a freshly built state show that no draw was taken; the draws named below
  // count on this.
  EXPECT_EQ(piece_module_state().x, PieceModuleState().x);
  EXPECT_EQ(piece_module_state().y, PieceModuleState().y);
  // A short piece under a strong flow: p = 1 / (e^L + 1) is near 1, so the first draw (0.887) moves
  // it and the second (0.907) gives the distance.
  p.piece_length = 1.0f;
  const float d = p.TransportDistance(0.0f, 10.0f, 100.0f);
  // A distance of -312.5 ln(u) is exponentially distributed with mean 312.5; u = 0.907 gives about
  // 30.5.
  EXPECT_FLOAT_EQ(d, -312.5f * std::log(0.9070622324943542f));
  EXPECT_EQ(p.in_channel, 1.0f);
  // Under no flow, in a jam, the probability is about 0.003: the third draw (0.101) keeps it.
  EXPECT_EQ(p.TransportDistance(35.0f, 10.0f, 0.0f), 0.0f);
  // The fourth value of the sequence comes next, so the three calls took zero, two and one draws:
  // a piece that stays draws no distance.
  EXPECT_EQ(piece_module_state().uniform(), 0.7051792740821838f);
  piece_module_state().reset();
}

}  // namespace
}  // namespace kestrand
