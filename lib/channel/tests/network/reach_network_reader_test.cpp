/*
 * Checks GetChannelNetwork, which reads a reach shapefile and links each reach to the one below
 * it. The links can come from a down-ID field, from a down-ID file beside the shapefile, from the
 * reach geometry or, when a node list is passed, from the nodes through a reach-to-node file. The
 * tests write small shapefiles to a temporary folder, run the reader and compare the links, the
 * files left behind and the console, whose lines show which of these routes was taken. Several
 * tests run the reader twice, because the first run writes the file that a later run reads, so the
 * order of runs and of file removals matters.
 */
#include "channel/network/reach_network_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "channel/network/reach_nodes.h"
#include "datatable/shapefile_reader.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/reach_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::nodes_on_reaches;
using testing::ReachFields;
using testing::ReachLine;
using testing::TempDir;
using Lines = std::vector<std::string>;
using Ids = std::vector<std::int64_t>;

// Reach ID 10 is the outlet reach; 20 and 30 join it at its last vertex (55, 85).
std::vector<ReachLine> y_reaches() {
  // The vertices run upstream: the first is the lower end of a reach and the last its head, where
  // the reaches above begin. The last member is the down ID, which reaches the table only when the
  // shapefile is written with a down-ID field.
  return {{10, {{55, 55}, {55, 65}, {55, 75}, {55, 85}}, 0},
          {20, {{55, 85}, {55, 95}, {55, 105}}, 10},
          {30, {{55, 85}, {65, 95}, {75, 105}}, 10}};
}

// Console lines of a run that finds the down links from the geometry. The second to fourth lines
// appear only on this route, which is how the tests tell it from the next one.
const Lines kRouted = {" Routing reaches",  " Filling nGrid",    " Setting down reach", " Cleaning up",
                       " Setting up reach", " Ordering reaches", " Reaches are routed"};
// Console lines of a run whose down links are already known, so that just the upstream lists and
// the order of the reaches remain to be worked out.
const Lines kLinkedOnly = {" Routing reaches", " Setting up reach", " Ordering reaches",
                           " Reaches are routed"};

Lines join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::string text(const Lines& lines) {
  std::string t;
  for (const std::string& l : lines) t += l + "\n";
  return t;
}

// The report block of GetChannelNetwork itself. Routines it calls print blocks of the same shape
// under their own names, so a nested failure shows several in a row.
Lines error(const std::string& message) {
  return {"", " ERROR: GetChannelNetwork in ChannelNetwork_Module", " " + message};
}

// Shared ground for the tests: a folder with the area grid, a DEM rebuilt on request, and helpers
// that write shapefiles and check links.
class GetChannelNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both states are held outside the network object and so outlive a call. They are reset before
    // a test, so that it starts from a known state, and again after it.
    shapefile_reader_state().reset();
    channel_network_module_state().reset();
    // The contributing-area grid that orders upstream lists (drainage areas by reach).
    testing::write_tiny_flt(dir_.file("accum_t"),
                            std::vector<std::vector<float>>(100, std::vector<float>(100, 1.0f)), 0.0, 0.0,
                            10.0);
  }
  void TearDown() override {
    shapefile_reader_state().reset();
    channel_network_module_state().reset();
  }

 public:
  // These two are public because the setup functions of FailureCase call them through a reference
  // to the base fixture, which protected access from a derived test would not allow.
  std::string shp() const { return dir_.file("reaches"); }
  std::string down_file() const { return dir_.file("reaches_downID.csv"); }

 protected:
  // A fresh DEM of the data folder (the frame in memory, as a read header leaves it).
  DEM_TYPE& dem() {
    // One member is rebuilt on each call, so a reference from an earlier call sees the new frame
    // too. The trailing slash matters: the network is expected to hold the same path, slash
    // included.
    dem_ = DEM_TYPE();
    testing::set_dem(dem_, dir_.path() + "/");
    return dem_;
  }
  // The links are record numbers counted from 1, not reach IDs. 0 stands for no reach below, and
  // -1 for a down ID outside the range of the IDs.
  Ids down_links(const CHANNELNETWORK_TYPE& net) const {
    Ids d;
    for (std::int64_t i = 1; i <= net.reach.size(); ++i) d.push_back(net.reach[i].downReach);
    return d;
  }
  // Every upstream list holds exactly the reaches whose down link names its reach.
  void expect_lists_agree(const CHANNELNETWORK_TYPE& net) const {
    for (std::int64_t j = 1; j <= net.reach.size(); ++j) {
      // `numUp` says how many entries of `upReach` count, so the copy stops there rather than at
      // the end of the list.
      Ids want, got(net.reach[j].upReach.begin(), net.reach[j].upReach.begin() + net.reach[j].numUp);
      for (std::int64_t i = 1; i <= net.reach.size(); ++i)
        if (net.reach[i].downReach == j) want.push_back(i);
      // The upstream lists are ordered by drainage area while `want` is built in record order, so
      // one side has to be sorted before they can be compared.
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want) << "reach " << j;
    }
  }
  // The reaches written by ogr2ogr from WKT (records in the given order, one Integer field "ID").
  bool ogr_shapefile(const std::vector<ReachLine>& reaches) {
    // The geometry is quoted in each row because the commas between its vertices would otherwise
    // split the column.
    std::string csv = "WKT,ID\n";
    for (const ReachLine& r : reaches) {
      csv += "\"LINESTRING (";
      for (size_t k = 0; k < r.xy.size(); ++k)
        csv += (k ? "," : "") + std::to_string(r.xy[k].first) + " " + std::to_string(r.xy[k].second);
      csv += ")\"," + std::to_string(r.id) + "\n";
    }
    testing::write_text_file(dir_.file("wkt.csv"), csv);
    // The .csvt file gives GDAL the column types; without it the IDs would come through as text by
    // default.
    testing::write_text_file(dir_.file("wkt.csvt"), "\"WKT\",\"Integer\"\n");
    // ogr2ogr does not replace an existing layer unless told to, so the parts of an earlier
    // shapefile go first.
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"}) std::remove((shp() + ext).c_str());
    // KEEP_GEOM_COLUMNS=NO keeps the WKT text out of the attribute table, which leaves ID as the
    // field to match.
    const auto r =
        testing::run_command("ogr2ogr -f 'ESRI Shapefile' " + testing::shell_quote(shp() + ".shp") + " " +
                             testing::shell_quote(dir_.file("wkt.csv")) + " -oo KEEP_GEOM_COLUMNS=NO");
    return r.status == 0;
  }
  TempDir dir_;
  DEM_TYPE dem_;
};

// --- down links ---------------------------------------------------------------------------------

TEST_F(GetChannelNetworkTest, RoutesAShapefileWithoutDownIdsAndReadsTheDownIdFileNextTime) {
  // This test needs the GDAL command-line tools twice, to write the shapefile and to read the
  // down-ID file back.
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  ASSERT_TRUE(ogr_shapefile(y_reaches()));
  {
    CHANNELNETWORK_TYPE net;
    ConsoleCapture cap;
    // The blanks after the name must not end up in file names: the down-ID file is expected at the
    // path without them.
    GetChannelNetwork(net, shp() + "  ", dem());
    ASSERT_EQ(net.status, 0) << cap.text();
    EXPECT_EQ(down_links(net), (Ids{0, 1, 1}));
    EXPECT_EQ(net.demPath, dir_.path() + "/");
    EXPECT_EQ(net.demID, "t");
    EXPECT_EQ(cap.lines(), join({{" ID field matched to ID"}, kRouted, {" Created file " + down_file()}}));
    // The file holds IDs, not record numbers: the link 1 of records 2 and 3 is written as 10, and
    // an outlet keeps 0.
    EXPECT_EQ(testing::read_text_file(down_file()), "ID,DOWNID\n10,0\n20,10\n30,10\n");
    const auto csv = testing::ogr_csv(down_file());
    EXPECT_EQ(testing::split_lines(csv.output),
              (Lines{"ID,DOWNID", "\"10\",\"0\"", "\"20\",\"10\"", "\"30\",\"10\""}))
        << csv.output;
  }
  // The file from the first run has a line for each of the three reaches, so this run takes its
  // links from there, skips the geometry and does not write the file again.
  CHANNELNETWORK_TYPE net;
  ConsoleCapture cap;
  GetChannelNetwork(net, shp(), dem());
  ASSERT_EQ(net.status, 0) << cap.text();
  EXPECT_EQ(down_links(net), (Ids{0, 1, 1}));
  expect_lists_agree(net);
  EXPECT_EQ(cap.lines(),
            join({{" ID field matched to ID", " Getting downReachID from " + down_file()}, kLinkedOnly}));
}

TEST_F(GetChannelNetworkTest, DownIdFieldLinksAndLeavesTheDownIdFileAlone) {
  // Records: ID 10 outlet; 20 (twice: the earlier keeps 0) to 10; 30 to an ID beyond the range
  // (-1); 40 to 15, inside the range but no reach's (0).
  std::vector<ReachLine> reaches = y_reaches();
  // The second reach with ID 20 goes in ahead of the first one, which moves the original 20 to
  // record 3 and 30 to record 4, index 3 below.
  reaches.insert(reaches.begin() + 1, ReachLine{20, {{305, 305}, {305, 405}}, 10});
  reaches[3].down = 999;
  reaches.push_back(ReachLine{40, {{505, 505}, {505, 605}}, 15});
  testing::write_reach_shapefile(
      shp(), reaches,
      ReachFields().with_down().with({"LENGTH_M__", "AREA_KM2", "WIDTH", "VALWID_5", "ToOutlet_m"}));
  // With a down-ID field in the table this file must be neither read nor rewritten; its contents
  // fit none of the reaches, so using it would show.
  testing::write_text_file(down_file(), "ID,DOWNID\n1,2\n");
  CHANNELNETWORK_TYPE net;
  ConsoleCapture cap;
  GetChannelNetwork(net, shp(), dem());
  ASSERT_EQ(net.status, 0) << cap.text();
  // The IDs span 10 to 40. Of the two records with ID 20, the later one, record 3, gets the link
  // to record 1. 999 lies outside the span and gives -1, while 15 lies inside it but belongs to no
  // reach and gives 0.
  EXPECT_EQ(down_links(net), (Ids{0, 0, 1, -1, 0}));
  EXPECT_EQ(cap.lines(), join({{" ID field matched to ID", " DownReach ID field matched to DOWN_ID",
                                " Length field matched to LENGTH_M__", " Area field matched to AREA_KM2",
                                " Width field matched to WIDTH", " Valley width field matched to VALWID_5",
                                " ToOutlet field matched to ToOutlet_m"},
                               kLinkedOnly}));
  // Field numbers count from 1, with ID as field 1, so the added fields follow in the order they
  // were written.
  EXPECT_EQ(net.downIDField, 2);
  EXPECT_EQ(net.lengthField, 3);
  EXPECT_EQ(net.areaField, 4);
  EXPECT_EQ(net.widthField, 5);
  EXPECT_EQ(net.valleyWidthField, 6);
  EXPECT_EQ(net.toOutletField, 7);
  EXPECT_EQ(testing::read_text_file(down_file()), "ID,DOWNID\n1,2\n");
}

// A down-ID field holding nothing but 0 names no link, so the reader falls back on the geometry.
// The field is still reported as matched, and no down-ID file is created.
TEST_F(GetChannelNetworkTest, DownIdFieldOfOutletsOnlyStillRoutes) {
  std::vector<ReachLine> reaches = y_reaches();
  for (ReachLine& r : reaches) r.down = 0;
  testing::write_reach_shapefile(shp(), reaches, ReachFields().with_down());
  CHANNELNETWORK_TYPE net;
  ConsoleCapture cap;
  GetChannelNetwork(net, shp(), dem());
  ASSERT_EQ(net.status, 0) << cap.text();
  EXPECT_EQ(down_links(net), (Ids{0, 1, 1}));
  EXPECT_EQ(cap.lines(),
            join({{" ID field matched to ID", " DownReach ID field matched to DOWN_ID"}, kRouted}));
  EXPECT_FALSE(std::filesystem::exists(down_file()));
}

TEST_F(GetChannelNetworkTest, ShortDownIdFileKeepsItsLinksAndIsRewritten) {
  testing::write_reach_shapefile(shp(), y_reaches(), ReachFields().id("REACH_ID"));
  // One data line for three reaches, with blanks around both numbers that the reader has to skip.
  testing::write_text_file(down_file(), "ID,DOWNID\n 20 , 10\n");
  CHANNELNETWORK_TYPE net;
  ConsoleCapture cap;
  GetChannelNetwork(net, shp(), dem());
  ASSERT_EQ(net.status, 0) << cap.text();
  // Reach 30's link is not in the file and no routing by geometry takes place.
  EXPECT_EQ(down_links(net), (Ids{0, 1, 0}));
  EXPECT_EQ(cap.lines(), join({{" ID field matched to REACH_ID", " Getting downReachID from " + down_file()},
                               kLinkedOnly,
                               {" Created file " + down_file()}}));
  // The rewritten file has a line for each reach, so the link that reach 30 lacked is now on
  // record as 0.
  EXPECT_EQ(testing::read_text_file(down_file()), "ID,DOWNID\n10,0\n20,10\n30,0\n");
}

// IDs spread over the whole positive range are looked up through a hash map: same links.
TEST_F(GetChannelNetworkTest, SparseIdsLinkAsCompactOnes) {
  std::vector<ReachLine> reaches = y_reaches();
  // The values fit a signed 32-bit integer, whose largest value is 2147483647. The outlet has the
  // largest ID, so the order of the IDs differs from the order of the records.
  const std::int32_t ids[] = {2000000000, 1000000000, 1500000000};
  for (size_t k = 0; k < 3; ++k) reaches[k].id = ids[k];
  reaches[1].down = reaches[2].down = ids[0];
  for (bool field : {true, false}) {
    SCOPED_TRACE(field ? "DOWN_ID field" : "routed, then the down-ID file");
    // A down-ID file left over would be read in place of routing, so it is removed before each
    // variant.
    std::remove(down_file().c_str());
    testing::write_reach_shapefile(shp(), reaches, field ? ReachFields().with_down() : ReachFields());
    // With the field one run is enough. Without it the first run routes by geometry and writes the
    // down-ID file, and the second run reads that file.
    for (int run = 0; run < (field ? 1 : 2); ++run) {
      shapefile_reader_state().reset();
      CHANNELNETWORK_TYPE net;
      ConsoleCapture cap;
      GetChannelNetwork(net, shp(), dem());
      ASSERT_EQ(net.status, 0) << cap.text();
      EXPECT_EQ(down_links(net), (Ids{0, 1, 1}));
    }
  }
  EXPECT_EQ(testing::read_text_file(down_file()),
            "ID,DOWNID\n2000000000,0\n1000000000,2000000000\n1500000000,2000000000\n");
}

// --- failures -----------------------------------------------------------------------------------

struct FailureCase {
  // One row of the table below: what to write to disk, which ID field to ask for, and the console
  // and status expected. Rows that leave out the last two members expect a status of -1 and a
  // match of the whole console.
  const char* name;
  std::function<void(GetChannelNetworkTest&)> setup;  // writes the files
  std::optional<std::string> idField;
  Lines lines;  // the whole console, or its end for `tailOnly`
  std::int32_t status = -1;
  bool tailOnly = false;
};

TEST_F(GetChannelNetworkTest, FailuresAndWhatGoesOn) {
  const std::string name = shp();
  const std::string down = down_file();
  // The text and the reaches are captured by value because the returned function runs later, in
  // the loop, when the parameters here are gone.
  auto with_down_file = [](const std::string& text, std::vector<ReachLine> reaches = y_reaches()) {
    return [text, reaches](GetChannelNetworkTest& t) {
      testing::write_reach_shapefile(t.shp(), reaches);
      testing::write_text_file(t.down_file(), text);
    };
  };
  // The IDs become 10, 20 and 10: a repeat that shows only when the IDs are looked at one by one,
  // since the range 10 to 20 has room for three.
  std::vector<ReachLine> repeated = y_reaches();
  repeated[2].id = 10;
  // The IDs become 1, 1 and 2. The range 1 to 2 holds two values for three reaches, so its width
  // alone proves a repeat.
  std::vector<ReachLine> narrow = y_reaches();
  narrow[0].id = 1;
  narrow[1].id = 1;
  narrow[2].id = 2;
  const std::vector<FailureCase> cases = {
      {"no shapefile", [](GetChannelNetworkTest&) {}, std::nullopt, error("ReadShapefile failed for " + name),
       -1, true},
      {"given ID field not in the table",
       [](GetChannelNetworkTest& t) { testing::write_reach_shapefile(t.shp(), y_reaches()); }, "RID",
       error("Field name RID not found")},
      {"no ID field: IDs read as -9999 and the down-ID file holds its header only",
       [](GetChannelNetworkTest& t) {
         testing::write_reach_shapefile(t.shp(), y_reaches(), ReachFields().id(""));
       },
       std::nullopt, join({error("Reach ID field not identified"), kRouted, {" Created file " + down}}), 0},
      {"repeated IDs while a down-ID file is read", with_down_file("ID,DOWNID\n10,0\n", repeated),
       std::nullopt,
       join({{" ID field matched to ID", " Getting downReachID from " + down},
             error("Repeat ID values found in " + name)})},
      {"fewer IDs in the range than reaches", with_down_file("ID,DOWNID\n", narrow), std::nullopt,
       join({{" ID field matched to ID", " Getting downReachID from " + down},
             error("Repeat ID values found in " + name)})},
      {"down-ID line outside the ID range", with_down_file("ID,DOWNID\n10,0\n20,99\n"), std::nullopt,
       join({{" ID field matched to ID", " Getting downReachID from " + down},
             error(name + "_downID.csv contains erroneous values")})},
      {"empty down-ID file: no data lines", with_down_file(""), std::nullopt,
       join({{" ID field matched to ID", " Getting downReachID from " + down},
             kRouted,
             {" Created file " + down}}),
       0},
      {"a line for an ID no reach has is skipped",
       with_down_file("ID,DOWNID\n10,0\n15,10\n20,10\n30 10\nend\n"), std::nullopt,
       join({{" ID field matched to ID", " Getting downReachID from " + down,
              " WARNING: " + down + " line 3: no reach has the ID 15; line skipped"},
             kLinkedOnly}),
       0},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the files of the one before. A down-ID file left behind would
    // change the route taken, and the first case needs the shapefile to be absent.
    for (const char* ext : {".shp", ".shx", ".dbf", "_downID.csv"}) std::remove((name + ext).c_str());
    shapefile_reader_state().reset();
    c.setup(*this);
    CHANNELNETWORK_TYPE net;
    ConsoleCapture cap;
    GetChannelNetwork(net, name, dem(), c.idField);
    EXPECT_EQ(net.status, c.status);
    const Lines got = cap.lines();
    // The shapefile reader prints lines of its own before the final report; they are not pinned
    // here, only the end of the console is.
    if (c.tailOnly) {
      // Without this check the iterator below could start before the beginning of a shorter
      // console.
      ASSERT_GE(got.size(), c.lines.size()) << cap.text();
      EXPECT_EQ(Lines(got.end() - static_cast<std::ptrdiff_t>(c.lines.size()), got.end()), c.lines);
    } else {
      EXPECT_EQ(got, c.lines);
    }
  }
}

// --- nodes ----------------------------------------------------------------------------------------

class GetChannelNetworkNodes : public GetChannelNetworkTest {
 protected:
  // The name is built from the DEM's ID, "t"; the network keeps it without the extension.
  std::string data_file() const { return dir_.file("reach_t.dat"); }
  // The first run: no reach-to-node file yet; the nodes are matched and the file written.
  void first_run() {
    // This leaves both a reach-to-node file and a down-ID file in the folder, and later runs can
    // pick up either one. An ASSERT that fails in here ends this helper, not the test that called
    // it.
    testing::write_reach_shapefile(shp(), y_reaches());
    CHANNELNODELIST_TYPE list;
    nodes_on_reaches(list, dem(), y_reaches());
    CHANNELNETWORK_TYPE net;
    ConsoleCapture cap;
    GetChannelNetwork(net, shp(), dem(), std::nullopt, &list);
    ASSERT_EQ(net.status, 0) << cap.text();
    EXPECT_EQ(net.reachNodeFile, dir_.path() + "/reach_t");
    // Failing to open the file is the normal start of a first run: the error is printed, the nodes
    // are matched instead, and the status stays 0.
    EXPECT_EQ(
        cap.lines(),
        join({{" ID field matched to ID", "", " ERROR: ReadDataFile in ChannelNetwork_Module",
               " Failed to open reachToNode file", " Error reading reach .dat file, will try something else",
               " Created reach-to-node dat file " + data_file()},
              kRouted,
              {" Created file " + down_file()}}));
    EXPECT_EQ(down_links(net), (Ids{0, 1, 1}));
  }
};

TEST_F(GetChannelNetworkNodes, SecondRunReadsTheFileAndTakesTheLinksFromTheNodes) {
  first_run();
  // The second run: the shapefile's records reordered; the file ties them by reach ID.
  const std::vector<ReachLine> y = y_reaches();
  // The records are now 30, 10, 20, so the outlet reach is record 2 and the links become 2, 0, 2.
  // Links tied by record number rather than by ID would come out wrong.
  testing::write_reach_shapefile(shp(), {y[2], y[0], y[1]});
  std::remove(down_file().c_str());  // the links must come from the nodes
  CHANNELNODELIST_TYPE list;
  nodes_on_reaches(list, dem(), y);
  CHANNELNETWORK_TYPE net;
  ConsoleCapture cap;
  GetChannelNetwork(net, shp(), dem(), std::nullopt, &list);
  ASSERT_EQ(net.status, 0) << cap.text();
  // None of the routing lines and no "Created file" line: neither the geometry nor a down-ID file
  // had a part in the links.
  EXPECT_EQ(cap.lines(), (Lines{" ID field matched to ID"}));
  EXPECT_EQ(down_links(net), (Ids{2, 0, 2}));
  expect_lists_agree(net);
  EXPECT_EQ(net.reach[2].numUp, 2);
  // Nodes: reach (record) of each, all flagged; the vertex cells taken from the nodes.
  for (std::int64_t n = 1; n <= list.nnodes; ++n) EXPECT_TRUE(list.IsFlagged(n)) << n;
  // Nodes are numbered reach by reach from the head down, with the outlet last. Node 8 is
  // therefore the outlet on ID 10, node 5 lies on ID 20 and node 7 on ID 30, in records 2, 3 and
  // 1.
  EXPECT_EQ(list.GetNodeReach(8), 2);
  EXPECT_EQ(list.GetNodeReach(5), 3);
  EXPECT_EQ(list.GetNodeReach(7), 1);
  // Segments count from 0 while reaches count from 1, so this is record 1, ID 30. With 10 m cells
  // and columns counted from 1, x = 55, 65, 75 fall in columns 6, 7 and 8.
  EXPECT_EQ(net.segment[0].col, (std::vector<std::int32_t>{6, 7, 8}));
  EXPECT_FALSE(std::filesystem::exists(down_file()));  // not written on this path
}

TEST_F(GetChannelNetworkNodes, ADamagedFileIsMadeAnewWithAWarningInPlaceOfTheReadersError) {
  first_run();
  // Kept for two uses: to cut the damaged copies from, and to show that the rebuilt file matches
  // it byte for byte.
  const std::vector<unsigned char> whole = testing::read_binary_file(data_file());
  // Cut inside its records, and cut to nothing: the run matches the nodes again, says so in one
  // warning naming the file and why, and writes the file as the first run did.
  const struct {
    const char* name;
    size_t keep;
    std::string why;
  } cases[] = {
      {"cut inside the records", whole.size() - 5,
       "Error in reading file; The file gives 3 reach records; it holds 2"},
      {"empty", 0, "Error in reading file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::write_binary_file(data_file(),
                               std::vector<unsigned char>(whole.begin(), whole.begin() + c.keep));
    CHANNELNODELIST_TYPE list;
    nodes_on_reaches(list, dem(), y_reaches());
    CHANNELNETWORK_TYPE net;
    ConsoleCapture cap;
    GetChannelNetwork(net, shp(), dem(), std::nullopt, &list);
    ASSERT_EQ(net.status, 0) << cap.text();
    const Lines lines = cap.lines();
    ASSERT_GE(lines.size(), 4u);
    // Just the first four lines are compared. The down-ID file of the first run is still in the
    // folder, and what the run prints about the links after that is left open.
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4),
              (Lines{" ID field matched to ID",
                     " WARNING: reach-to-node file " + data_file() + " cannot be read (" + c.why +
                         "); the nodes are matched to the reaches anew and the file is written again",
                     " Error reading reach .dat file, will try something else",
                     " Created reach-to-node dat file " + data_file()}));
    for (const std::string& l : lines) EXPECT_EQ(l.find("ERROR"), std::string::npos) << l;
    EXPECT_EQ(testing::read_binary_file(data_file()), whole);
    EXPECT_EQ(down_links(net), (Ids{0, 1, 1}));
  }
}

TEST_F(GetChannelNetworkNodes, AFileOfOtherReachesPrunesTheNodesToThoseTied) {
  first_run();
  const std::vector<ReachLine> y = y_reaches();
  // The file is still read and not rejected, though one of its reaches has no record any more.
  testing::write_reach_shapefile(shp(), {y[0], y[1]});  // reach 30 is gone; the file still has it
  CHANNELNODELIST_TYPE list;
  nodes_on_reaches(list, dem(), y);
  CHANNELNETWORK_TYPE net;
  ConsoleCapture cap;
  GetChannelNetwork(net, shp(), dem(), std::nullopt, &list);
  ASSERT_EQ(net.status, 0) << cap.text();
  EXPECT_EQ(down_links(net), (Ids{0, 1}));
  // Nodes 6 and 7 lay on reach 30 only: pruned away.
  EXPECT_EQ(list.GetDownNode(6), -1);
  EXPECT_EQ(list.GetDownNode(7), -1);
  EXPECT_EQ(list.GetDownNode(5), 1);
  // The junction had one node above it on each of the reaches 20 and 30; with 30 pruned the count
  // falls from 2 to 1.
  EXPECT_EQ(list.NumUpNodes(1), 1);
}

// `change` spoils a node list that fits the file, so each row differs from a good run in a single
// respect.
struct NodeFailure {
  const char* name;
  std::function<void(CHANNELNODELIST_TYPE&)> change;
  std::string message;
};

TEST_F(GetChannelNetworkNodes, NodesThatDoNotFitTheFileFail) {
  // The file has to exist first: the checks under test compare the nodes with what it records, and
  // without it the nodes would be matched anew.
  first_run();
  // For reach 10 the walk starts at node 1 on the last vertex (55, 85) and goes down through nodes
  // 2 and 3 to the outlet, node 8. Changes to node 1 or to the list size fail at the start. A down
  // link of 0 on node 3 ends the walk one vertex early, 99 points past the eight nodes, and node 2
  // is caught when it lies 0.01 off its vertex.
  const std::vector<NodeFailure> cases = {
      {"end node away from the last vertex", [](CHANNELNODELIST_TYPE& l) { l.node[1].dx = 0.02; },
       "Reach does not match node"},
      {"end node beyond the list", [](CHANNELNODELIST_TYPE& l) { l.nnodes = 0; },
       "Reach does not match node"},
      {"walk ends at an outlet", [](CHANNELNODELIST_TYPE& l) { l.node[3].down = 0; }, "Error routing nodes"},
      {"walk leaves the list", [](CHANNELNODELIST_TYPE& l) { l.node[3].down = 99; }, "Node-reach mismatch"},
      {"walked node off its vertex", [](CHANNELNODELIST_TYPE& l) { l.node[2].dy = -0.01; },
       "Node-reach mismatch"},
  };
  for (const NodeFailure& c : cases) {
    SCOPED_TRACE(c.name);
    CHANNELNODELIST_TYPE list;
    nodes_on_reaches(list, dem(), y_reaches());
    c.change(list);
    CHANNELNETWORK_TYPE net;
    ConsoleCapture cap;
    GetChannelNetwork(net, shp(), dem(), std::nullopt, &list);
    EXPECT_EQ(net.status, -1);
    EXPECT_EQ(cap.lines(), join({{" ID field matched to ID"}, error(c.message)}));
  }
}

TEST_F(GetChannelNetworkNodes, AFailedMatchStops) {
  testing::write_reach_shapefile(shp(), y_reaches());
  CHANNELNODELIST_TYPE list;
  nodes_on_reaches(list, dem(), y_reaches());
  // Node 1's upstream list leads back to the outlet, node 8: channels cannot be assigned.
  list.node[1].up.push_back(8);
  // The count is stored beside the list and has to follow it; otherwise the added link would not
  // be counted.
  list.node[1].num_up = static_cast<std::int32_t>(list.node[1].up.size());
  CHANNELNETWORK_TYPE net;
  ConsoleCapture cap;
  GetChannelNetwork(net, shp(), dem(), std::nullopt, &list);
  EXPECT_EQ(net.status, -1);
  // The failure passes up through three routines, each adding its own report, innermost first. No
  // routing follows, and the check below shows that no reach-to-node file is written.
  EXPECT_EQ(
      cap.lines(),
      join({{" ID field matched to ID", "", " ERROR: ReadDataFile in ChannelNetwork_Module",
             " Failed to open reachToNode file", " Error reading reach .dat file, will try something else",
             "", " ERROR: GetChannels in ChannelNode_Module", " Upstream links above node 8 form a cycle", "",
             " ERROR: MatchNodesToReaches in ImportChannelNet Module", " GetChannels failed"},
            error("matchNodesToReaches failed")}));
  EXPECT_FALSE(std::filesystem::exists(data_file()));
}

// --- first run and later runs tie the same nodes -------------------------------------------------

// A node list beyond the reach vertices: a node at (x, y) above node `below` (its DEM cell centre
// (cx, cy), the rest a smoothing offset).
struct ExtraNode {
  // The cell centre and the position are given separately because a node stores them as a cell
  // corner and an offset.
  double cx, cy, x, y;
  std::int64_t below;
};

// What one run left: its status and console, every node's reach, every reach's start and end node
// and down link.
struct RunTies {
  std::int32_t status = -1;
  Lines console;
  Ids nodeReaches, starts, ends, downs;
};

// Runs the reader on the same reaches and nodes more than once, so that matching the nodes can be
// compared with reading the file it wrote.
class FirstAndLaterRuns : public GetChannelNetworkNodes {
 protected:
  // One run on a fresh node list: the nodes on the reach vertices, then `extra`, then `adjust`.
  RunTies run(const std::vector<ReachLine>& reaches, const std::vector<ExtraNode>& extra,
              const std::function<void(CHANNELNODELIST_TYPE&)>& adjust) {
    // The helper sizes its list for the nodes on the reaches, so the nodes are copied into a
    // larger list that has room for the extra ones.
    CHANNELNODELIST_TYPE base;
    nodes_on_reaches(base, dem(), reaches);
    CHANNELNODELIST_TYPE list;
    list.Initialize(base.nnodes + static_cast<std::int64_t>(extra.size()));
    // The new list has no frame of its own yet. It gets the 100 by 100 cells of 10 m that the area
    // grid has.
    list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 100, 100, 10.0);
    for (std::int64_t n = 1; n <= base.nnodes; ++n) list.node[n] = base.node[n];
    for (size_t k = 0; k < extra.size(); ++k) {
      // Extra nodes are numbered after the others: with eight nodes on the reaches, the first
      // extra one is node 9.
      const std::int64_t n = base.nnodes + static_cast<std::int64_t>(k) + 1;
      const ExtraNode& e = extra[k];
      // For a cell centred on (55, 115) the stored corner is (50, 110).
      list.node[n].dem_x = e.cx - 0.5 * list.cellsize;
      list.node[n].dem_y = e.cy - 0.5 * list.cellsize;
      list.node[n].dx = e.x - e.cx;
      list.node[n].dy = e.y - e.cy;
      list.node[n].area = 1.0f;
      list.node[n].down = 0;
      list.SetDownNode(n, e.below);
    }
    // Adjusting comes last, so that the function finds the finished list and can change any node
    // in it.
    if (adjust) adjust(list);
    CHANNELNETWORK_TYPE net;
    ConsoleCapture cap;
    GetChannelNetwork(net, shp(), dem(), std::nullopt, &list);
    RunTies r;
    r.status = net.status;
    r.console = cap.lines();
    // The ties are collected whatever the status, so a caller has to check the status before
    // comparing them.
    for (std::int64_t n = 1; n <= list.nnodes; ++n) r.nodeReaches.push_back(list.GetNodeReach(n));
    for (std::int64_t i = 1; i <= net.RecordCount(); ++i) {
      r.starts.push_back(net.ReachStartNode(i));
      r.ends.push_back(net.ReachEndNode(i));
    }
    r.downs = down_links(net);
    return r;
  }
  // Smooths node `n` off its DEM cell centre (cx, cy) onto the reach vertex (x, y) it stands for.
  // The node's cell position is that cell's south-western corner, half a cell from the centre.
  static void smooth(CHANNELNODELIST_TYPE& list, std::int64_t n, double cx, double cy) {
    // The position is read before the cell and the offset are changed, because it is derived from
    // them and must stay the same. For the vertex (55, 111) and the centre (55, 105) the corner
    // becomes (50, 100) and the offset (0, 6).
    const double x = list.GetNodeX(n), y = list.GetNodeY(n);
    const double h = 0.5 * list.cellsize;
    list.node[n].dem_x = cx - h;
    list.node[n].dem_y = cy - h;
    list.node[n].dx = x - cx;
    list.node[n].dy = y - cy;
  }
};

struct TwoRunCase {
  const char* name;
  std::vector<ReachLine> reaches;
  std::vector<ExtraNode> extra;
  std::function<void(CHANNELNODELIST_TYPE&)> adjust;
  std::int64_t node;   // a node whose tie shows the fault
  std::int64_t reach;  // the record it belongs to
};

TEST_F(FirstAndLaterRuns, TieTheSameNodesToTheSameReaches) {
  std::vector<ReachLine> headUp = y_reaches();
  // At y = 111 the vertex falls in the cell from 110 to 120, while the node keeps the cell from
  // 100 to 110.
  headUp[1].xy.back() = {55, 111};  // the head of reach 2 (ID 20), node 4, smoothed up a cell
  // Reach 20 listed first so that the junction node (55, 85) is numbered 3, above the node of
  // reach 20's vertex 2, node 2 (55, 89), which shares its DEM cell.
  const std::vector<ReachLine> junctionTie = {{20, {{55, 85}, {55, 89}, {55, 99}}},
                                              {10, {{55, 55}, {55, 65}, {55, 75}, {55, 85}}}};
  // In each case the cell under a vertex is a poor guide to its node. In the first that cell holds
  // no node; in the second it holds node 9, which lies on no reach; in the third the junction's
  // cell holds two nodes, 2 and 3. The tie has to follow the smoothed positions instead.
  const std::vector<TwoRunCase> cases = {
      {"head vertex in a cell without a node",
       headUp,
       {},
       [](CHANNELNODELIST_TYPE& l) { smooth(l, 4, 55.0, 105.0); },
       4,
       2},
      {"head vertex in the cell of the node above the head",
       headUp,
       {{55.0, 115.0, 55.0, 115.0, 4}},
       [](CHANNELNODELIST_TYPE& l) { smooth(l, 4, 55.0, 105.0); },
       4,
       2},
      {"node above a junction in the junction's cell, numbered below it",
       junctionTie,
       {},
       [](CHANNELNODELIST_TYPE& l) { smooth(l, 2, 55.0, 85.0); },
       2,
       1},
  };
  for (const TwoRunCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files go, so that the first run really matches the nodes and does not read what the
    // previous case left.
    for (const std::string& f : {data_file(), down_file()}) std::remove(f.c_str());
    testing::write_reach_shapefile(shp(), c.reaches);
    const RunTies first = run(c.reaches, c.extra, c.adjust);
    EXPECT_EQ(first.status, 0) << text(first.console);
    // A failed case moves on to the next one, so a single fault does not hide the results of the
    // others.
    if (first.status != 0 || !std::filesystem::exists(data_file())) continue;
    const RunTies later = run(c.reaches, c.extra, c.adjust);
    EXPECT_EQ(later.status, 0) << text(later.console);
    if (later.status != 0) continue;
    EXPECT_EQ(later.console, (Lines{" ID field matched to ID"}));  // read from the file
    EXPECT_EQ(later.nodeReaches, first.nodeReaches);
    EXPECT_EQ(later.starts, first.starts);
    EXPECT_EQ(later.ends, first.ends);
    EXPECT_EQ(later.downs, first.downs);
    // Two runs could agree on a wrong tie, so the node in question is also checked against the
    // record it belongs to.
    EXPECT_EQ(first.nodeReaches[static_cast<size_t>(c.node - 1)], c.reach);
  }
}

// A reach whose last vertex has no node on it is reported by the first run as by any later one,
// and no reach-to-node file is left for later runs to stumble on.
TEST_F(FirstAndLaterRuns, AReachWithoutANodeOnItsHeadIsReportedOnTheFirstRun) {
  std::vector<ReachLine> reaches = y_reaches();
  reaches[1].xy.back() = {55, 111};
  testing::write_reach_shapefile(shp(), reaches);
  // Node 4 stays on its cell centre (55, 105), a cell below the vertex.
  auto centre = [](CHANNELNODELIST_TYPE& l) {
    // A corner at y = 100 and no offset put the node at y = 105, which is 6 below the vertex at
    // 111.
    l.node[4].dem_y = 100.0;
    l.node[4].dy = 0.0;
  };
  const Lines expected =
      join({{" ID field matched to ID", "", " ERROR: ReadDataFile in ChannelNetwork_Module",
             " Failed to open reachToNode file", " Error reading reach .dat file, will try something else"},
            error("Reach does not match node")});
  // The second pass would read a reach-to-node file if the first had left one, and its console
  // would then differ from `expected`.
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    const RunTies r = run(reaches, {}, centre);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.console, expected);
    EXPECT_FALSE(std::filesystem::exists(data_file()));
  }
}

TEST_F(GetChannelNetworkNodes, AGivenReachNodeFileNameIsUsed) {
  testing::write_reach_shapefile(shp(), y_reaches());
  CHANNELNODELIST_TYPE list;
  nodes_on_reaches(list, dem(), y_reaches());
  CHANNELNETWORK_TYPE net;
  // The name is given without its extension; the reader adds ".dat" and does not put the default
  // name in its place.
  net.reachNodeFile = dir_.file("mine");
  ConsoleCapture cap;
  GetChannelNetwork(net, shp(), dem(), std::nullopt, &list);
  ASSERT_EQ(net.status, 0) << cap.text();
  // Four blocks of 28 bytes, one more than there are reaches, make 112 bytes.
  EXPECT_EQ(testing::read_binary_file(dir_.file("mine.dat")).size(), 4u * 28u);
}

}  // namespace
}  // namespace kestrand
