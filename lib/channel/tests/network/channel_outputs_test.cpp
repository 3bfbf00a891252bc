// The channel and node files the libraries write anew (node network, node points, base-node file,
// reach-to-node records, the down-ID table, the step list): each is written whole or not at all.
// A folder that does not exist, or a disk that fills in the middle of the write (a file-size limit
// on a forked child), leaves no file of that name, no temporary, and the output named as not
// written; a whole write replaces an older file in the letter case that file has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/network/reach_nodes.h"
#include "channel/nodes/node_network_file.h"
#include "channel/nodes/node_points.h"
#include "channel/tests/node_list_test_support.h"
#include "channel/valley/step_list.h"
#include "dem/base_node_file.h"
#include "platform/output_file.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/limited_run.h"
#include "tests/support/reach_test_support.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::folder_listing;
using testing::ReachLine;
using testing::read_binary_file;

// One writer: the name of its file in a folder, and the call that writes it there (true when the
// writer reports success).
struct Writer {
  const char* what;
  std::string file;
  std::function<bool(const std::string& folder)> write;
};

std::vector<ReachLine> reaches() {
  return {{10, {{55, 55}, {55, 65}, {55, 75}, {55, 85}}, 0},
          {20, {{55, 85}, {55, 95}, {55, 105}}, 10},
          {30, {{55, 85}, {65, 95}, {75, 105}}, 10}};
}

std::vector<Writer> writers() {
  std::vector<Writer> w;
  w.push_back({"node network", "NodeNet_t.dat", [](const std::string& folder) {
                 CHANNELNODELIST_TYPE list;
                 testing::build_chain(list, 30);
                 WriteNodeNet(list, folder + "/NodeNet_t.dat");
                 return list.status == 0;
               }});
  w.push_back({"node points", "nodes_t.csv", [](const std::string& folder) {
                 CHANNELNODELIST_TYPE list;
                 testing::build_chain(list, 30);
                 WriteNodeCsvFile(list, folder + "/nodes_t");
                 return list.status == 0;
               }});
  w.push_back({"base-node file", "basenode_t.dat", [](const std::string& folder) {
                 std::vector<BaseNodeRecord> recs(40);
                 for (size_t k = 0; k < recs.size(); ++k)
                   recs[k] = {5.0 + 10.0 * k, 15.0, 3, 100.0f - k, 1.0f + k};
                 return write_base_node_file(folder + "/basenode_t.dat", {0.0, 390.0, 40, 0.0, 20.0, 3},
                                             recs.data(), static_cast<std::int64_t>(recs.size()));
               }});
  w.push_back({"reach-to-node records", "reach_t.dat", [](const std::string& folder) {
                 DEM_TYPE dem;
                 testing::set_dem(dem, folder + "/");
                 CHANNELNETWORK_TYPE net;
                 testing::make_network(net, dem, reaches());
                 net.SetReachNodes(1, 8, 1);
                 net.SetReachNodes(2, 5, 4);
                 net.SetReachNodes(3, 7, 6);
                 net.WriteDataFile(folder + "/reach_t.dat");
                 return net.status == 0;
               }});
  w.push_back({"down-ID table", "reaches_downID.csv", [](const std::string& folder) {
                 DEM_TYPE dem;
                 testing::set_dem(dem, folder + "/");
                 CHANNELNETWORK_TYPE net;
                 testing::make_network(net, dem, reaches());
                 ConsoleCapture cap;
                 net.WriteDownIDcsvFile(folder + "/reaches");
                 return cap.lines() ==
                        std::vector<std::string>{" Created file " + folder + "/reaches_downID.csv"};
               }});
  w.push_back({"step list", "steps_t.csv", [](const std::string& folder) {
                 STEP_TYPE s;
                 s.steps = std::vector<float>{0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f, 5.0f};
                 ConsoleCapture cap;  // a failure is a console line, no status
                 s.SaveToDisk(folder + "/steps_t.csv");
                 return cap.lines().empty();
               }});
  return w;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class ChannelOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    failed_outputs().reset();
    channel_network_module_state().reset();
  }
  void TearDown() override {
    failed_outputs().reset();
    channel_network_module_state().reset();
  }
  // The bytes the writer gives in a fresh folder.
  std::vector<unsigned char> whole(const Writer& w) {
    testing::TempDir fresh;
    ConsoleCapture quiet;
    EXPECT_TRUE(w.write(fresh.path())) << w.what;
    EXPECT_EQ(folder_listing(fresh.path()), std::set<std::string>{w.file}) << w.what;
    return read_binary_file(fresh.file(w.file));
  }
};

TEST_F(ChannelOutputs, MissingFolderLeavesNothingAndNamesTheOutput) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.what);
    failed_outputs().reset();
    testing::TempDir dir;
    ConsoleCapture cap;
    EXPECT_FALSE(w.write(dir.file("none")));
    EXPECT_EQ(failed_outputs().names(), std::vector<std::string>{dir.file("none/" + w.file)});
    EXPECT_TRUE(folder_listing(dir.path()).empty());
  }
}

// The limit lets half of the file be written: the write fails in the middle, as on a full disk.
// The older file of that name goes too, so nothing of this name is read as the new output.
TEST_F(ChannelOutputs, WriteCutByAFullDiskLeavesNoFileOfThatName) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.what);
    const std::vector<unsigned char> bytes = whole(w);
    ASSERT_GT(bytes.size(), 16u);
    testing::TempDir dir;
    testing::write_binary_file(dir.file(w.file), bytes);
    const std::string final_name = dir.file(w.file);
    ConsoleCapture cap;
    const int status = testing::call_with_file_limit(
        [&]() {
          failed_outputs().reset();
          if (w.write(dir.path())) return 2;
          return failed_outputs().names() == std::vector<std::string>{final_name} ? 0 : 3;
        },
        static_cast<std::int64_t>(bytes.size() / 2));
    EXPECT_EQ(status, 0) << "2: the writer reported success; 3: the output was not named";
    EXPECT_TRUE(folder_listing(dir.path()).empty());
  }
}

TEST_F(ChannelOutputs, WholeWriteReplacesAnOlderFileInItsLetterCase) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.what);
    const std::vector<unsigned char> bytes = whole(w);
    testing::TempDir dir;
    const std::string older = upper(w.file);
    testing::write_binary_file(dir.file(older), std::vector<unsigned char>(7, 'x'));
    {
      ConsoleCapture quiet;
      EXPECT_TRUE(w.write(dir.path()));
    }
    EXPECT_EQ(folder_listing(dir.path()), std::set<std::string>{older});
    EXPECT_EQ(read_binary_file(dir.file(older)), bytes);
    EXPECT_TRUE(failed_outputs().empty());
  }
}

}  // namespace
}  // namespace kestrand
