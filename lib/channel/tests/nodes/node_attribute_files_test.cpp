/*
 * Runs the node attribute store through real files in a temporary folder: columns of per-node
 * values go into a binary .dat file, and a text .hdr file records where each column starts and
 * ends. Most tests follow the same path: SetAttributeList registers the requested columns on a
 * list, the test fills the node values, AddAttribute writes them, and a second list with the same
 * path and data ID stands for the next program run. Registration has to come first, because it
 * gives the nodes their value slots and compares the request with what the files hold. Outcomes
 * are checked through list.status, the exact console lines and the file contents.
 */
#include "channel/nodes/node_attribute_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "channel/tests/node_list_test_support.h"
#include "platform/clock.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;

// A fixed run date: the fifth of January 2027.
struct FixedDate {
  FixedDate() {
    // The clock source is shared by the whole program, so the lambda stays in force until the
    // destructor below clears it. Without a fixed date the CREATED and REPLACED notes in the
    // header could not be compared as text.
    set_clock_source([] {
      LocalDateTime t;
      t.year = 2027;
      t.month = 1;
      t.day = 5;
      return t;
    });
  }
  ~FixedDate() { set_clock_source({}); }
};

// Owns the folder and the fixed date for one test. The suffix in base() and the data_id set in
// make() must agree, since base() is how the tests find the files the list writes. Several lists
// made from one object share the same pair of files, which is how a later run is imitated.
struct AttributeFiles {
  testing::TempDir t;
  FixedDate date;
  std::string base() const { return t.path() + "/NodeAttributes_t"; }
  // A list of n nodes on the folder's path with data ID "t".
  void make(CHANNELNODELIST_TYPE& list, std::int64_t n) const {
    testing::build_chain(list, n);
    list.path = t.path() + "/";
    list.data_id = "t";
  }
};

// Keeps the order of the names. A name may also be an alias, such as VALWID, which registration
// turns into VALLEY WIDTH.
std::vector<ATTRIBUTETYPE> requests(std::initializer_list<const char*> names) {
  std::vector<ATTRIBUTETYPE> r;
  for (const char* n : names) r.push_back(new_list_entry(n, true));
  return r;
}

// The header's lines with their trailing blanks removed.
Lines header_lines(const std::string& name) {
  return testing::split_lines(testing::read_text_file(name));
}

// Column and node numbers both start at 1, while att_values starts at 0. With scale 0.5, node 1
// gets 0.5 and node 100 gets 50. The list must have been through SetAttributeList, or att_values
// has no slot to write to.
void fill(CHANNELNODELIST_TYPE& list, std::int32_t column, float scale) {
  for (std::int64_t i = 1; i <= list.nnodes; ++i)
    list.node[i].att_values[static_cast<size_t>(column - 1)] = scale * static_cast<float>(i);
}

TEST(NodeAttributeFiles, ThreeColumnsAppendedAndReadInTheNextRun) {
  AttributeFiles f;
  CHANNELNODELIST_TYPE list;
  f.make(list, 100);
  std::vector<ATTRIBUTETYPE> req = requests({"WIDTH", "DEPTH", "CHAN_DEN"});
  {
    ConsoleCapture cap;
    SetAttributeList(list, req);
    ASSERT_EQ(list.status, 0);
    EXPECT_EQ(cap.lines(), (Lines{" Setting Attributes"}));
  }
  ASSERT_EQ(list.att_list.size(), 3u);
  // Registration alone gives every column the value -1, so a requested column does not count as
  // set until it is written.
  EXPECT_EQ(list.node[7].att_values, std::vector<float>(3, -1.0f));
  EXPECT_FALSE(IsAttributeSet(list, "WIDTH"));
  fill(list, 1, 0.5f);
  fill(list, 2, 0.25f);
  fill(list, 3, 2.0f);
  {
    ConsoleCapture cap;
    AddAttribute(list, "WIDTH");
    AddAttribute(list, "DEPTH");
    AddAttribute(list, "CHAN_DEN");
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(cap.lines(),
              (Lines{" Adding WIDTH to NodeAttribute file", " Adding DEPTH to NodeAttribute file",
                     " Adding CHAN_DEN to NodeAttribute file"}));
  }
  // Columns follow one another in a single record sequence counted from 1. With 100 nodes they
  // take records 1-100, 101-200 and 201-300; at 4 bytes a record that makes the 1200 bytes checked
  // below.
  EXPECT_EQ(list.att_list[0].firstRecord, 1);
  EXPECT_EQ(list.att_list[1].firstRecord, 101);
  EXPECT_EQ(list.att_list[2].firstRecord, 201);
  EXPECT_EQ(list.att_list[2].lastRecord, 300);
  EXPECT_TRUE(IsAttributeSet(list, "DEPTH"));
  EXPECT_EQ(testing::read_binary_file(f.base() + ".dat").size(), 1200u);
  const Lines hdr = header_lines(f.base() + ".hdr");
  // Four heading lines and then one line per column.
  ASSERT_EQ(hdr.size(), 7u);
  EXPECT_EQ(hdr[0], " # NodeAttribute_t.hdr, initiated on January  5, 2027");
  EXPECT_EQ(hdr[1], " # " + std::string(67, '='));
  EXPECT_EQ(hdr[2], " # Attribute name:, first record location in binary file, # comment");
  EXPECT_EQ(hdr[3], " # " + std::string(67, '-'));
  EXPECT_EQ(hdr[4],
            "WIDTH: FirstRecord=1, FirstType=REAL4, FirstValue=0.5, LastRecord=100, LastType=REAL4, "
            "LastValue=50.0 # "
            "CREATED on January  5, 2027");
  EXPECT_EQ(hdr[6].substr(0, 31), "CHAN_DEN: FirstRecord=201, Firs");

  // The next run registers the stored columns and loads them onto the same nodes.
  CHANNELNODELIST_TYPE next;
  f.make(next, 100);
  // The order is reversed and CHAN_DEN is left out, to show that the list follows the header and
  // takes in just the requested columns.
  std::vector<ATTRIBUTETYPE> again = requests({"DEPTH", "WIDTH"});
  SetAttributeList(next, again);
  ASSERT_EQ(next.status, 0);
  ASSERT_EQ(next.att_list.size(), 2u);
  EXPECT_EQ(next.att_list[0].name, "WIDTH");  // header order
  EXPECT_EQ(next.att_list[1].name, "DEPTH");
  ReadAttribute(next, "WIDTH");
  ASSERT_EQ(next.status, 0);
  ReadAttribute(next, "DEPTH");
  ASSERT_EQ(next.status, 0);
  for (std::int64_t i = 1; i <= 100; ++i) {
    // The data file holds the floats in binary, so they come back without decimal rounding and
    // exact comparison is right.
    EXPECT_EQ(next.GetNodeWidth(i), 0.5f * static_cast<float>(i));
    EXPECT_EQ(next.GetNodeDepth(i), 0.25f * static_cast<float>(i));
  }
}

TEST(NodeAttributeFiles, ReplaceRewritesInPlace) {
  AttributeFiles f;
  CHANNELNODELIST_TYPE list;
  f.make(list, 10);
  std::vector<ATTRIBUTETYPE> req = requests({"WIDTH", "DEPTH"});
  SetAttributeList(list, req);
  fill(list, 1, 1.0f);
  fill(list, 2, 2.0f);
  AddAttribute(list, "WIDTH");
  AddAttribute(list, "DEPTH");
  ConsoleCapture cap;
  // Writing an existing column without the replace flag is refused. The capture starts after the
  // first two writes, so it holds the refusal alone.
  AddAttribute(list, "WIDTH");
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: AddAttribute in ChannelNode_Module", " attribute already exists WIDTH"}));
  fill(list, 1, 3.0f);
  AddAttribute(list, "WIDTH", std::nullopt, true);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.att_list[0].firstRecord, 1);
  const std::vector<unsigned char> bytes = testing::read_binary_file(f.base() + ".dat");
  // Still 2 columns x 10 nodes x 4 bytes: the replacement reused records 1-10 and appended
  // nothing.
  ASSERT_EQ(bytes.size(), 80u);
  float v = 0;
  // Byte offset 36 is record 10, the last WIDTH value, 3 x 10 = 30. Offset 40 is record 11, the
  // first DEPTH value, which must keep its old 2.0.
  std::memcpy(&v, bytes.data() + 4 * 9, 4);
  EXPECT_EQ(v, 30.0f);
  std::memcpy(&v, bytes.data() + 4 * 10, 4);
  EXPECT_EQ(v, 2.0f);
  const Lines hdr = header_lines(f.base() + ".hdr");
  ASSERT_EQ(hdr.size(), 6u);
  EXPECT_EQ(hdr[4],
            "WIDTH: FirstRecord=1, FirstType=REAL4, FirstValue=3.0, LastRecord=10, LastType=REAL4, "
            "LastValue=30.0 # "
            "REPLACED on January  5, 2027");
}

TEST(NodeAttributeFiles, StaleFilesRestartTheHeader) {
  AttributeFiles f;
  {
    CHANNELNODELIST_TYPE list;
    f.make(list, 10);
    std::vector<ATTRIBUTETYPE> req = requests({"WIDTH"});
    SetAttributeList(list, req);
    fill(list, 1, 1.0f);
    AddAttribute(list, "WIDTH");
  }
  {  // a list of other length: the column is stale
    CHANNELNODELIST_TYPE list;
    f.make(list, 9);
    std::vector<ATTRIBUTETYPE> req = requests({"WIDTH"});
    ConsoleCapture cap;
    SetAttributeList(list, req);
    // A column of the wrong length is a warning and not an error: the data file is emptied, the
    // header is cut back to its four heading lines and the column waits to be written again.
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(cap.lines(),
              (Lines{" Setting Attributes",
                     " WARNING: SetAttributeList; column WIDTH holds 10 records for 9 nodes; rebuild it"}));
    EXPECT_EQ(list.att_list[0].firstRecord, 0);
    EXPECT_EQ(testing::read_binary_file(f.base() + ".dat").size(), 0u);
    EXPECT_EQ(header_lines(f.base() + ".hdr").size(), 4u);
    // Leaves a valid nine-record column behind for the next block.
    fill(list, 1, 1.0f);
    AddAttribute(list, "WIDTH");
  }
  {  // a data file one record short
    std::vector<unsigned char> bytes = testing::read_binary_file(f.base() + ".dat");
    // Cuts 36 bytes to 32, so the file ends before the header's last record, 9. The list again has
    // nine nodes, which leaves the file length as the one thing that disagrees.
    bytes.resize(bytes.size() - 4);
    testing::write_binary_file(f.base() + ".dat", bytes);
    CHANNELNODELIST_TYPE list;
    f.make(list, 9);
    std::vector<ATTRIBUTETYPE> req = requests({"WIDTH"});
    ConsoleCapture cap;
    SetAttributeList(list, req);
    EXPECT_EQ(cap.lines(),
              (Lines{" Setting Attributes", " " + f.base() + " is incorrect length; rebuild it"}));
    EXPECT_EQ(list.att_list[0].firstRecord, 0);
    EXPECT_EQ(header_lines(f.base() + ".hdr").size(), 4u);
  }
}

TEST(NodeAttributeFiles, RecordChecksUseTheirTolerances) {
  AttributeFiles f;
  CHANNELNODELIST_TYPE list;
  f.make(list, 4);
  std::vector<ATTRIBUTETYPE> req = requests({"WIDTH"});
  SetAttributeList(list, req);
  fill(list, 1, 1.0f);
  // Makes the header record a first value of 0, so the checks below compare against zero, where a
  // purely relative tolerance would accept nothing else.
  list.node[1].att_values[0] = 0.0f;  // first value 0
  AddAttribute(list, "WIDTH");
  const std::string dat = f.base() + ".dat";
  // Changes record 1 in the data file and leaves the header as it was, so the two disagree by a
  // chosen amount.
  auto patch_first = [&](float v) {
    std::vector<unsigned char> bytes = testing::read_binary_file(dat);
    std::memcpy(bytes.data(), &v, 4);
    testing::write_binary_file(dat, bytes);
  };
  // Registration: a header value 0 accepts a stored 5e-8 and rejects 2e-7.
  patch_first(5e-8f);
  {
    CHANNELNODELIST_TYPE l;
    f.make(l, 4);
    std::vector<ATTRIBUTETYPE> r = requests({"WIDTH"});
    SetAttributeList(l, r);
    EXPECT_EQ(l.status, 0);
  }
  patch_first(2e-7f);
  {
    CHANNELNODELIST_TYPE l;
    f.make(l, 4);
    std::vector<ATTRIBUTETYPE> r = requests({"WIDTH"});
    ConsoleCapture cap;
    SetAttributeList(l, r);
    // Unlike a wrong length, a first value that differs is an error, and the files stay in place
    // for the user to delete.
    EXPECT_EQ(l.status, -1);
    EXPECT_EQ(cap.lines(), (Lines{" Setting Attributes", "", " ERROR: SetAttributeList in ChannelNodeModule",
                                  " First record does not match for WIDTH",
                                  " May need to delete and regenerate the nodeAttribute_ID.dat file"}));
  }
  // Reading: a stored 0 accepts a header value of 5e-7 and rejects 2e-6.
  patch_first(0.0f);
  CHANNELNODELIST_TYPE l;
  f.make(l, 4);
  std::vector<ATTRIBUTETYPE> r = requests({"WIDTH"});
  SetAttributeList(l, r);
  ASSERT_EQ(l.status, 0);
  // The header value is changed in memory after registration has passed, so the difference is met
  // by ReadAttribute's own check. That check is looser: 5e-7 passes here, though registration
  // already refused 2e-7.
  float h = 5e-7f;
  std::memcpy(l.att_list[0].firstValue.data(), &h, 4);
  ReadAttribute(l, "WIDTH");
  EXPECT_EQ(l.status, 0);
  h = 2e-6f;
  std::memcpy(l.att_list[0].firstValue.data(), &h, 4);
  ConsoleCapture cap;
  ReadAttribute(l, "WIDTH");
  EXPECT_EQ(l.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{" ERROR ReadAttributes; first data record does not match for WIDTH"}));
}

TEST(NodeAttributeFiles, FindAttributeAliases) {
  CHANNELNODELIST_TYPE list;
  // The result is a position counted from 1, so 0 can mean that nothing was found, as in this
  // empty list.
  EXPECT_EQ(FindAttribute(list, "WIDTH"), 0);
  for (const char* n : {"MEAN ANNUAL PRECIP", "VALLEY WIDTH", "MEAN ANNUAL FLOW", "VALWID_5"}) {
    ATTRIBUTETYPE a;
    a.name = n;
    list.att_list.push_back(a);
  }
  ATTRIBUTETYPE ip;
  ip.name = "IP";
  ip.argument = {"FILE = x", "S2"};
  list.att_list.push_back(ip);
  EXPECT_EQ(FindAttribute(list, "PRECIP_M"), 1);
  EXPECT_EQ(FindAttribute(list, "MEAN ANNUAL PREC"), 1);
  EXPECT_EQ(FindAttribute(list, "POLYWID"), 2);
  EXPECT_EQ(FindAttribute(list, "VALWIDTH_M"), 2);
  EXPECT_EQ(FindAttribute(list, "MEANFLOWCMS"), 0);
  EXPECT_EQ(FindAttribute(list, "MEANFLWCMS"), 3);
  EXPECT_EQ(FindAttribute(list, "  VALLEY WIDTH  "), 2);
  // An IP entry is found by its name joined to one of its arguments: IP and S2 give IPS2. No
  // argument is S3, so the next lookup finds nothing.
  EXPECT_EQ(FindAttribute(list, "IPS2"), 5);
  EXPECT_EQ(FindAttribute(list, "IPS3"), 0);
  EXPECT_EQ(FindAttribute(list, "VAL_WIDTH"), 0);
}

TEST(NodeAttributeFiles, ValleyWidthWithoutValleyDataStaysUnset) {
  AttributeFiles f;
  CHANNELNODELIST_TYPE list;
  f.make(list, 3);
  std::vector<ATTRIBUTETYPE> req = requests({"VALWID"});
  SetAttributeList(list, req);
  ASSERT_EQ(list.att_list[0].name, "VALLEY WIDTH");
  ConsoleCapture cap;
  // The list has no step heights yet, so the write stops before any record reaches the data file.
  AddAttribute(list, "VALLEY WIDTH");
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{" Adding Valley Width to NodeAttribute file",
                                " ERROR in AddAttribute; valley width not yet calculated"}));
  EXPECT_FALSE(IsAttributeSet(list, "VALLEY WIDTH"));
  EXPECT_EQ(testing::read_binary_file(f.base() + ".dat").size(), 0u);

  // With valley data: 1 + 2 + 2 x 2 x 3 records, read back in the next run.
  list.step_heights = {1.0f, 2.0f};
  // Node 3 is left without valley data on purpose; its records are read back as -1 at the end of
  // the test.
  for (std::int64_t i = 1; i <= 2; ++i) {
    list.node[i].valley_width = {10.0f * i, 20.0f * i};
    list.node[i].area_fp = {1.0f * i, 2.0f * i};
  }
  AddAttribute(list, "VALLEY WIDTH");
  EXPECT_EQ(list.status, 0);
  // One record for the step count, two for the step heights, then widths and areas for 2 steps at
  // 3 nodes: 1 + 2 + 12 = 15.
  EXPECT_EQ(list.att_list[0].lastRecord, 15);
  CHANNELNODELIST_TYPE next;
  f.make(next, 3);
  std::vector<ATTRIBUTETYPE> again = requests({"VALWID"});
  SetAttributeList(next, again);
  ASSERT_EQ(next.status, 0);
  ReadAttribute(next, "VALLEY WIDTH");
  ASSERT_EQ(next.status, 0);
  EXPECT_EQ(next.step_heights, (std::vector<float>{1.0f, 2.0f}));
  EXPECT_EQ(next.node[2].valley_width, (std::vector<float>{20.0f, 40.0f}));
  EXPECT_EQ(next.node[3].area_fp, (std::vector<float>{-1.0f, -1.0f}));
}

// A step count in the data file that the file cannot hold is refused, naming the file and the count,
// before anything is sized with it.
TEST(NodeAttributeFiles, ValleyStepCountBeyondTheFileIsRefused) {
  AttributeFiles f;
  CHANNELNODELIST_TYPE list;
  f.make(list, 3);
  std::vector<ATTRIBUTETYPE> req = requests({"VALWID"});
  SetAttributeList(list, req);
  list.step_heights = {1.0f, 2.0f};
  for (std::int64_t i = 1; i <= 3; ++i) {
    list.node[i].valley_width = {10.0f, 20.0f};
    list.node[i].area_fp = {1.0f, 2.0f};
  }
  AddAttribute(list, "VALLEY WIDTH");
  ASSERT_EQ(list.status, 0);
  // The first record (the step count) and the header's note of it both say 2^31 - 1.
  std::vector<unsigned char> dat = testing::read_binary_file(f.base() + ".dat");
  // The bytes FF FF FF 7F are 2147483647 as a little-endian 32-bit integer.
  dat[0] = dat[1] = dat[2] = 0xFF;
  dat[3] = 0x7F;
  testing::write_binary_file(f.base() + ".dat", dat);
  std::string hdr = testing::read_text_file(f.base() + ".hdr");
  // The comma belongs to the search text so that a longer number starting with 2 cannot match; the
  // text is 13 characters long, the length replaced below.
  const size_t at = hdr.find("FirstValue=2,");
  ASSERT_NE(at, std::string::npos) << hdr;
  hdr.replace(at, 13, "FirstValue=2147483647,");
  testing::write_text_file(f.base() + ".hdr", hdr);

  CHANNELNODELIST_TYPE next;
  f.make(next, 3);
  std::vector<ATTRIBUTETYPE> again = requests({"VALWID"});
  SetAttributeList(next, again);
  // Registration passes because record and header agree on the count. The refusal has to come from
  // ReadAttribute.
  ASSERT_EQ(next.status, 0);
  ConsoleCapture cap;
  ReadAttribute(next, "VALLEY WIDTH");
  EXPECT_EQ(next.status, -1);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: ReadAttribute in ChannelNode_Module", " FILE: " + f.base() + ".dat",
                   " The file gives 2147483647 valley-floor steps; it holds fewer records",
                   " ERROR in ReadAttribute; error reading valley widths"}));
  EXPECT_TRUE(next.step_heights.empty());
}

TEST(NodeAttributeFiles, MissingFlowAtALiveNode) {
  AttributeFiles f;
  CHANNELNODELIST_TYPE list;
  f.make(list, 3);
  std::vector<ATTRIBUTETYPE> req = requests({"MEAN ANNUAL FLOW"});
  SetAttributeList(list, req);
  fill(list, 1, 1.0f);
  // One zero flow in the middle of the chain, at a node still in use, is enough to make the read
  // fail.
  list.node[2].att_values[0] = 0.0f;
  AddAttribute(list, "MEAN ANNUAL FLOW");
  ConsoleCapture cap;
  ReadAttribute(list, "MEAN ANNUAL FLOW");
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: ReadAttribute in ChannelNode_Module", " Missing flow value"}));
  EXPECT_EQ(list.GetNodeMeanAnnualFlow(1), 1.0f);
  // At a removed node the same value passes.
  list.node[2].down = -1;
  ReadAttribute(list, "MEAN ANNUAL FLOW");
  EXPECT_EQ(list.status, 0);
}

}  // namespace
}  // namespace kestrand
