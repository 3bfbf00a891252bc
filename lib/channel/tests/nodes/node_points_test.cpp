/*
 * Writes small node lists to CSV through WriteNodeCsvFile and compares the whole file text, so
 * column widths, decimals and row order all count. three_nodes supplies the list, pad builds the
 * expected columns, and ConsoleCapture checks the messages. Each test works in its own temporary
 * directory.
 */
#include "channel/nodes/node_points.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/tests/node_list_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::NodeRow;
using Lines = std::vector<std::string>;

// Right-aligns s in w columns. s must not be longer than w, because the subtraction is unsigned
// and would wrap to a huge count.
std::string pad(const std::string& s, size_t w) {
  return std::string(w - s.size(), ' ') + s;
}

// Node 1 an outlet of channel 100, node 2 draining to it (channel -1), node 3 removed.
void three_nodes(CHANNELNODELIST_TYPE& list) {
  // The first field of each row is the node below: 0 marks an outlet and -1 a removed node, which
  // gets no row in the CSV.
  testing::build_list(list, {{0, 100.0, 200.0, 3.0f}, {1, 110.0, 0.5, 2.0f}, {-1, 5.0, 5.0, 1.0f}});
  list.node[1].dx = 0.5;
  list.node[1].dy = 0.25;
  list.node[1].channel_id = 100;
  list.node[2].channel_id = -1;
  list.node[2].dx = -0.25;
}

TEST(WriteNodeCsvFile, WritesTheColumnsAndWidensChannelNumbers) {
  testing::TempDir t;
  CHANNELNODELIST_TYPE list;
  three_nodes(list);
  const std::string name = t.file("nodes");
  ConsoleCapture cap;
  WriteNodeCsvFile(list, name);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(cap.lines(), (Lines{" Created file " + name + ".csv"}));
  // X and Y: the node's position, its cell's centre (half of the 10 m cell from the cell position
  // DEMX, DEMY) plus the offset.
  const std::string want = " ID,TONODE,X,Y,DEMX,DEMY,CHANNEL\n" + pad("1", 12) + "," + pad("0", 12) + "," +
                           pad("105.50000", 15) + "," + pad("205.25000", 15) + "," + pad("100.00000", 15) +
                           "," + pad("200.00000", 15) + ",100\n" + pad("2", 12) + "," + pad("1", 12) + "," +
                           pad("114.75000", 15) + "," + pad("5.50000", 15) + "," + pad("110.00000", 15) +
                           "," + pad("0.50000", 15) + ",-1\n";
  EXPECT_EQ(testing::read_text_file(name + ".csv"), want);
}

TEST(WriteNodeCsvFile, FeetFlaggedOnlyAndNames) {
  testing::TempDir t;
  CHANNELNODELIST_TYPE list;
  three_nodes(list);
  // Node 1 carries no flag, so this 7 must not turn up in the output.
  list.node[1].channel_id = 7;
  list.units = 'f';
  list.SetFlag(2, true);
  // The name already ends in .csv and is used as it stands. X is converted after the offset is
  // added: 110 + 5 - 0.25 = 114.75 m, or 376.47638 ft.
  WriteNodeCsvFile(list, t.file("f.csv"), true);
  // Only node 2, its coordinates in feet; ID, TONODE and CHANNEL as they are.
  const std::string want = " ID,TONODE,X,Y,DEMX,DEMY,CHANNEL\n" + pad("2", 12) + "," + pad("1", 12) + "," +
                           pad("376.47638", 15) + "," + pad("18.04462", 15) + "," + pad("360.89239", 15) +
                           "," + pad("1.64042", 15) + ",-1\n";
  EXPECT_EQ(testing::read_text_file(t.file("f.csv")), want);

  // With no node flagged the file is still created, holding just the header.
  list.SetAllFlags(false);
  WriteNodeCsvFile(list, t.file("none.csv"), true);
  EXPECT_EQ(testing::read_text_file(t.file("none.csv")), " ID,TONODE,X,Y,DEMX,DEMY,CHANNEL\n");

  // Outer blanks are dropped, but the extension test is case-sensitive, so .CSV gets a second
  // extension. A bare "csv" has no dot and is extended too.
  EXPECT_EQ(node_csv_file_name("  X.CSV "), "X.CSV.csv");
  EXPECT_EQ(node_csv_file_name("ab"), "ab.csv");
  EXPECT_EQ(node_csv_file_name("csv"), "csv.csv");
  EXPECT_EQ(node_csv_file_name("a.csv"), "a.csv");
}

TEST(WriteNodeCsvFile, OpenFailureReportsCodeTwo) {
  testing::TempDir t;
  CHANNELNODELIST_TYPE list;
  three_nodes(list);
  // The parent directories do not exist and the writer does not create them, so the open fails.
  const std::string name = t.file("no/such/dir/n.csv");
  ConsoleCapture cap;
  WriteNodeCsvFile(list, name);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: WriteNodeCsvFile in ChannelNodeList_Module",
                                " File could not be opened for write-access", " FILE: " + name}));
}

}  // namespace
}  // namespace kestrand
