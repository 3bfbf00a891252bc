/*
 * Runs `GetAttributes` on small channel networks whose results can be worked out by hand, and
 * checks the list's status, the console lines and the node values. Tests of stored columns use
 * `ChainWithFiles`, whose temporary directory outlives the lists rebuilt in it, so a later list
 * can read what an earlier one wrote. Tests of network attributes build a list in memory, add its
 * columns with `add_columns` and only then fill them. A recursive reference walk checks the mouth
 * sums on random trees, and shapefiles written on the spot feed the lake, basin and barrier
 * entries.
 */
#include "channel/attributes/get_attributes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "channel/attributes/network_attributes.h"
#include "channel/nodes/channels.h"
#include "channel/nodes/node_attribute_files.h"
#include "channel/nodes/parameter_files.h"
#include "channel/tests/node_list_test_support.h"
#include "datatable/table_open.h"
#include "datatable/vector_tables.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::TempDir;
using Lines = std::vector<std::string>;

// The channel-node module keeps its state for the whole process, so it is reset before a test
// against what earlier ones left and after it for those that follow.
class GetAttributesTest : public ::testing::Test {
 protected:
  void SetUp() override { channel_node_module_state().reset(); }
  void TearDown() override { channel_node_module_state().reset(); }
};

// Each argument is one string, either `KEY = value` or a bare keyword such as `REPLACE`. With
// `node` false the entry is not a node attribute, and the processing order leaves it out.
ATTRIBUTETYPE entry(const std::string& name, std::vector<std::string> args = {}, bool node = true) {
  ATTRIBUTETYPE a = new_list_entry(name, node);
  a.argument = std::move(args);
  return a;
}

bool has_line(const Lines& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// A chain of three nodes on 1 km cells (node 1 the outlet in the west, 1 km apart going east, so
// the channel flows west), areas 1, 4 and 9 km2, with the network builder's files: width model 2,
// width = 3 A^0.5; depth model 2, depth = 0.25 A.
struct ChainWithFiles {
  TempDir dir;
  CHANNELNODELIST_TYPE list;
  DEM_TYPE dem;
  explicit ChainWithFiles(const std::string& id = "c") {
    std::string instr;
    for (int k = 1; k <= 10; ++k) instr += (k == 8 || k == 9 ? "2" : k == 10 ? "1" : "0") + std::string("\n");
    testing::write_text_file(dir.file("Omberlin_instructions.txt"), instr);
    std::string param;
    for (int k = 1; k <= 44; ++k)
      param += std::string(k == 24 ? "3" : k == 25 ? "0.5" : k == 27 ? "0.25" : k == 28 ? "1" : "0") + "\n";
    testing::write_text_file(dir.file("Omberlin_parameters.txt"), param);
    make(id);
    dem.SetHeader(10, 10, 0.0, 0.0, 1000.0);
  }
  // Replaces the list by a new one with the original areas and no node values, but leaves the
  // directory alone. Called with an `id` used before, it gives a list whose columns may already be
  // stored there.
  void make(const std::string& id) {
    list = CHANNELNODELIST_TYPE();
    list.Initialize(3);
    list.SetExtent(0.0, 0.0, std::nullopt, std::nullopt, 10, 10, 1000.0);
    const float areas[] = {1.0f, 4.0f, 9.0f};
    for (std::int64_t i = 1; i <= 3; ++i) {
      CHANNELNODE_TYPE& nd = list.node[i];
      nd.dem_x = 500.0 + 1000.0 * static_cast<double>(i);
      nd.dem_y = 500.0;
      nd.area = areas[i - 1];
      nd.length = 1000.0f;
      nd.down = i - 1;
      if (i < 3) {
        nd.up = {i + 1};
        nd.num_up = 1;
      }
    }
    ConsoleCapture quiet;
    SetParameterFile(list, dir.file("Omberlin_instructions.txt"), dir.file("Omberlin_parameters.txt"));
    list.path = dir.path() + "/";
    list.data_id = id;
  }
  std::vector<float> depths() const {
    return {list.GetNodeDepth(1), list.GetNodeDepth(2), list.GetNodeDepth(3)};
  }
};

// Four groups come first, in a fixed order: width, depth, gradient, then `VALWID`; the rest keep
// their list order. Index 3 beats 0 for width since it stands later. The lower-case `gradient` at
// 7 does not take the slot from `GRADIENT` at 4, so case counts here, and 5 drops out as no node
// attribute.
TEST_F(GetAttributesTest, ProcessingOrderTakesTheLastEntryOfEachGroupFirst) {
  std::vector<ATTRIBUTETYPE> l = {entry("WIDTH"),         entry("X"),        entry("DEPTH"),
                                  entry("CHANNEL WIDTH"), entry("GRADIENT"), entry("MEANANPREC", {}, false),
                                  entry("VALWID"),        entry("gradient")};
  EXPECT_EQ(attribute_processing_order(l), (std::vector<size_t>{3, 2, 4, 6, 0, 1, 7}));
  l[3].calcFlag = false;  // without both flags an entry takes no part; WIDTH takes the width slot
  EXPECT_EQ(attribute_processing_order(l), (std::vector<size_t>{0, 2, 4, 6, 1, 7}));
}

TEST_F(GetAttributesTest, StoredColumnsAreReadAndReplaceRecomputes) {
  ChainWithFiles f;
  std::vector<ATTRIBUTETYPE> l = {entry("WIDTH_Q"), entry("DEPTH"), entry("gradient")};
  {
    ConsoleCapture cap;
    GetAttributes(f.list, l, &f.dem);
    ASSERT_EQ(f.list.status, 0) << cap.text();
    EXPECT_TRUE(has_line(cap.lines(), " GetAttributes: Getting node channel depth"));
    EXPECT_FALSE(has_line(cap.lines(), " GetAttributes: Reading node channel depths"));
  }
  EXPECT_EQ(f.depths(), (std::vector<float>{0.25f, 1.0f, 2.25f}));

  // A second list of the same data set reads the stored column, whatever its areas are now.
  f.make("c");
  // From this area the model would give a depth of 0.25 * 100 = 25. The 2.25 checked below can
  // therefore only come from the stored column.
  f.list.node[3].area = 100.0f;
  {
    ConsoleCapture cap;
    GetAttributes(f.list, l, &f.dem);
    ASSERT_EQ(f.list.status, 0) << cap.text();
    EXPECT_TRUE(has_line(cap.lines(), " GetAttributes: Reading node channel depths"));
    EXPECT_FALSE(has_line(cap.lines(), " GetAttributes: Getting node channel depth"));
  }
  EXPECT_EQ(f.depths(), (std::vector<float>{0.25f, 1.0f, 2.25f}));

  // REPLACE recomputes and overwrites the stored column; the next list reads the new values.
  l[1].argument = {"REPLACE"};
  {
    ConsoleCapture cap;
    GetAttributes(f.list, l, &f.dem);
    ASSERT_EQ(f.list.status, 0) << cap.text();
    EXPECT_TRUE(has_line(cap.lines(), " GetAttributes: Getting node channel depth"));
  }
  EXPECT_EQ(f.depths(), (std::vector<float>{0.25f, 1.0f, 25.0f}));
  // Dropping the argument makes the entry read again. The rebuilt list has area 9 at node 3, which
  // would compute to 2.25, so finding 25 shows that `REPLACE` stored its result.
  l[1].argument.clear();
  f.make("c");
  {
    ConsoleCapture cap;
    GetAttributes(f.list, l, &f.dem);
    ASSERT_EQ(f.list.status, 0);
  }
  EXPECT_EQ(f.depths(), (std::vector<float>{0.25f, 1.0f, 25.0f}));
}

TEST_F(GetAttributesTest, WidthThenChannelWidthEvaluatesTheLaterInTheWidthSlot) {
  // The later "CHANNEL WIDTH" is computed in the width slot, before depth; the earlier "WIDTH"
  // follows in list order and reads the column just written.
  ChainWithFiles f;
  std::vector<ATTRIBUTETYPE> l = {entry("WIDTH"), entry("DEPTH"), entry("CHANNEL WIDTH")};
  ConsoleCapture cap;
  GetAttributes(f.list, l, &f.dem);
  ASSERT_EQ(f.list.status, 0) << cap.text();
  const Lines lines = cap.lines();
  // Gives the position of the first matching line, or the number of lines when there is none. A
  // missing width or depth line thus fails one of the two order checks below, and the check
  // against `lines.size()` catches a missing reread.
  const auto at = [&](const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) - lines.begin();
  };
  const auto width = at(" GetAttributes: Getting node channel width");
  const auto depth = at(" GetAttributes: Getting node channel depth");
  const auto reread = at(" GetAttributes: Reading node channel widths");
  EXPECT_LT(width, depth);
  EXPECT_LT(depth, reread);
  EXPECT_LT(reread, static_cast<std::ptrdiff_t>(lines.size()));
  EXPECT_EQ(f.list.GetNodeWidth(1), 3.0f);
  EXPECT_EQ(f.list.GetNodeWidth(2), 6.0f);
  EXPECT_EQ(f.list.GetNodeWidth(3), 9.0f);
}

TEST_F(GetAttributesTest, FlowDirectionEntryFillsAndStoresItsOwnColumn) {
  ChainWithFiles f;
  std::vector<ATTRIBUTETYPE> l = {entry("FLOW DIRECTION", {"WINDOW LENGTH = 5000", "NMAX = 4"})};
  {
    ConsoleCapture cap;
    GetAttributes(f.list, l, &f.dem);
    ASSERT_EQ(f.list.status, 0) << cap.text();
    EXPECT_TRUE(has_line(cap.lines(), " GetAttributes: Calculating node FLOW DIRECTION"));
  }
  // Column numbers start at 1 and 0 means not found. The result goes to a column with the entry's
  // own name, so no `FLOW_DIR` column appears.
  const std::int32_t c = FindAttribute(f.list, "FLOW DIRECTION");
  ASSERT_GE(c, 1);
  EXPECT_EQ(FindAttribute(f.list, "FLOW_DIR"), 0);
  for (std::int64_t i = 1; i <= 3; ++i) EXPECT_NEAR(GetAttributeValue(f.list, i, c), 270.0f, 1e-3f) << i;
  EXPECT_TRUE(IsAttributeSet(f.list, "FLOW DIRECTION"));
  // The next list reads it.
  f.make("c");
  ConsoleCapture cap;
  GetAttributes(f.list, l, &f.dem);
  ASSERT_EQ(f.list.status, 0);
  EXPECT_TRUE(has_line(cap.lines(), " GetAttributes: Reading node FLOW DIRECTION"));
  EXPECT_NEAR(GetAttributeValue(f.list, 2, FindAttribute(f.list, "FLOW DIRECTION")), 270.0f, 1e-3f);
}

TEST_F(GetAttributesTest, ArgumentCases) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string lastLine = {};  // the last console line ("" when not checked)
    std::string alsoLine = {};  // a further line expected ("" none)
    float factor = -1.0f;       // expected precip_factor (< 0 not checked)
    std::int32_t method = -1;   // expected sinuosityMethod (< 0 not checked)
    float length = -1.0f;       // expected sinuosityLength
  };
  // In the precipitation cases the factor is set before the raster read fails, so a failing call
  // still shows it: 0.0254 for inches, 0.001 for millimetres, and an explicit `FACTOR` wins over
  // the units. Unit names are matched by case, so `Mm` is unknown. An unrecognised sinuosity
  // argument keeps method 1 but its number still becomes the length, 10 here against 40 with no
  // argument.
  const Case cases[] = {
      {"MEANANPREC", {"FILE = none.flt", "UNITS = in"}, -1, " MeanAnnPrec failed", "", 0.0254f},
      {"MEANANPREC", {"FILE = none.flt", "UNITS = Mm"}, -1, " Unknown precipitation units: Mm", "", -9999.0f},
      {"MEANANPREC", {"FILE = none.flt", "UNITS = mm", "FACTOR = 2"}, -1, " MeanAnnPrec failed", "", 2.0f},
      {"MEANANPREC",
       {"FILE = none.flt"},
       -1,
       " MeanAnnPrec failed",
       " Precipitation raster units assumed to be millimeters",
       0.001f},
      {"MEAN ANNUAL PRECIP", {"UNITS = mm"}, -1, " Precipitation Grid File not specified"},
      {"MEANANPREC", {"FILE = x", "FACTOR = two"}, -1, " Unable to read precip factor"},
      {"SINUOSITY", {"FIXED LENGTH = 500"}, 0, "", "", -1.0f, 2, 500.0f},
      {"SINUOSITY",
       {"WINDOW = 10"},
       0,
       "",
       " Sinuosity argument WINDOW not recognized, using default",
       -1.0f,
       1,
       10.0f},
      {"SINUOSITY", {"FIXED LENGTH = abc"}, -1, " Sinuosity length scale abc not recognized"},
      {"SINUOSITY", {}, 0, "", "", -1.0f, 1, 40.0f},
      {"IP", {"INDEX FILE = curves.txt"}, -1, " IP input arguments incomplete"},
      {"IP", {"SUFFIX = 2"}, -1, " IP input arguments incomplete"},
      {"FLOW_DIR", {"POLY ORDER = x"}, -1, " Error reading ORDER for FLOW DIRECTION"},
      {"DOWNSTREAM SUM", {}, -1, " No FIELD TO SUM specified for DOWNSTREAM SUM"},
      {"DOWNSTREAM SUM", {"FIELD TO SUM = NOPE"}, -1, " DOWNSTREAM SUM: cannot locate FIELD TO SUM NOPE"},
      {"BARRIER", {"RADIUS = 5"}, -1, " No barrier shapefile specified"},
      {"LAKE", {"ID FIELD = ID"}, -1, " Lake mask file name not specified in input file"},
      {"BASIN", {"FILE = nothing.shp"}, -1, " Cannot find basin file nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.args.empty() ? "" : " " + c.args[0]));
    // Each case starts from a reset module, a new list and a new directory, because settings and
    // stored columns would otherwise carry over into the next case.
    channel_node_module_state().reset();
    ChainWithFiles f;
    std::vector<ATTRIBUTETYPE> columns = {entry("DEPTH"), entry("SINUOSITY"), entry("MEAN ANNUAL PRECIP"),
                                          entry("FLOW_DIR")};
    {
      ConsoleCapture quiet;
      SetAttributeList(f.list, columns);
      ASSERT_EQ(f.list.status, 0) << quiet.text();
    }
    for (std::int64_t i = 1; i <= 3; ++i) f.list.SetNodeWidth(i, 10.0f);
    std::vector<ATTRIBUTETYPE> l = {entry(c.name, c.args)};
    ConsoleCapture cap;
    GetAttributes(f.list, l, &f.dem);
    EXPECT_EQ(f.list.status, c.status) << cap.text();
    const Lines lines = cap.lines();
    if (!c.lastLine.empty()) {
      EXPECT_EQ(lines.back(), c.lastLine) << cap.text();
    }
    if (c.status != 0) {
      EXPECT_TRUE(has_line(lines, " ERROR: GetAttributes in ChannelNode_Module")) << cap.text();
    }
    if (!c.alsoLine.empty()) {
      EXPECT_TRUE(has_line(lines, c.alsoLine)) << cap.text();
    }
    // Only a value of exactly -1 skips the comparison; the -9999 expected after an unknown unit is
    // compared like the others.
    if (c.factor != -1.0f) {
      EXPECT_FLOAT_EQ(f.list.precip_factor, c.factor);
    }
    if (c.method >= 0) {
      EXPECT_EQ(f.list.sinuosityMethod, c.method);
      EXPECT_EQ(f.list.sinuosityLength, c.length);
      EXPECT_TRUE(IsAttributeSet(f.list, "SINUOSITY"));
    }
  }
}

// With no DEM passed in, the header has to come from `dem_file`. Its absence does not set the
// status like the argument errors above but leaves the call as a `RunStopped` exception, with a
// message naming the path.
TEST_F(GetAttributesTest, UnreadableDemHeaderEndsTheRun) {
  ChainWithFiles f;
  f.list.dem_file = f.dir.file("missing_dem");
  std::vector<ATTRIBUTETYPE> l = {entry("MEANANPREC", {"FILE = p"})};
  ConsoleCapture cap;
  EXPECT_THROW(GetAttributes(f.list, l), RunStopped);
  EXPECT_NE(cap.text().find("readheader failed for " + f.dir.file("missing_dem")), std::string::npos);
}

// ---- network attributes ---------------------------------------------------------------------

// A hand-built list with columns of the given names (all values -1) and no attribute files.
void add_columns(CHANNELNODELIST_TYPE& list, const std::vector<std::string>& names) {
  // The new names go after the columns already there, but `assign` then sets the whole row of
  // every node to -1, so columns must be added before any of them is filled.
  for (const std::string& n : names) list.att_list.push_back(new_list_entry(n, true));
  for (CHANNELNODE_TYPE& nd : list.node) nd.att_values.assign(list.att_list.size(), -1.0f);
}
void set_column(CHANNELNODELIST_TYPE& list, const std::string& name, const std::vector<float>& v) {
  // Column numbers count from 1 and `att_values` from 0, hence `c - 1`. The name has to be
  // registered already: a missing one gives 0 and would index outside the row.
  const std::int32_t c = FindAttribute(list, name);
  for (size_t k = 0; k < v.size(); ++k) list.node[static_cast<std::int64_t>(k + 1)].att_values[c - 1] = v[k];
}
std::vector<float> column(const CHANNELNODELIST_TYPE& list, const std::string& name) {
  std::vector<float> v;
  const std::int32_t c = FindAttribute(list, name);
  for (std::int64_t i = 1; i <= list.nnodes; ++i) v.push_back(GetAttributeValue(list, i, c));
  return v;
}

TEST_F(GetAttributesTest, DownstreamSumsMeansAndMaximumGradient) {
  CHANNELNODELIST_TYPE list;
  testing::build_chain(list, 3);
  add_columns(list, {"V", "DOWNSTREAM SUM", "DOWNSTREAM MEAN", "MAXDWNGRAD", "GRADIENT"});
  set_column(list, "V", {1.0f, 2.0f, 3.0f});
  set_column(list, "GRADIENT", {0.01f, 0.05f, 0.02f});
  list.grad_column = FindAttribute(list, "GRADIENT");
  const float lengths[] = {10.0f, 20.0f, 30.0f};
  for (std::int64_t i = 1; i <= 3; ++i) list.node[i].length = lengths[i - 1];
  std::vector<ATTRIBUTETYPE> l = {entry("DOWNSTREAM SUM", {"FIELD TO SUM = V", "SUMFROM = OUTLET"}),
                                  entry("DOWNSTREAM MEAN", {"INPUT FIELD = V"}), entry("MAXDWNGRAD")};
  ConsoleCapture cap;
  GetAttributes(list, l);
  ASSERT_EQ(list.status, 0) << cap.text();
  EXPECT_EQ(column(list, "DOWNSTREAM SUM"), (std::vector<float>{1.0f, 3.0f, 6.0f}));
  // Means are weighted by channel length: node 2 has (1 * 10 + 2 * 20) / 30, and node 3 adds 3 *
  // 30 to reach 140 / 60.
  const std::vector<float> mean = column(list, "DOWNSTREAM MEAN");
  EXPECT_FLOAT_EQ(mean[0], 1.0f);
  EXPECT_NEAR(mean[1], 50.0f / 30.0f, 1e-6f);
  EXPECT_NEAR(mean[2], 140.0f / 60.0f, 1e-6f);
  // The largest gradient between the outlet and the node, so node 3 with 0.02 of its own reports
  // the 0.05 of node 2 below it.
  EXPECT_EQ(column(list, "MAXDWNGRAD"), (std::vector<float>{0.01f, 0.05f, 0.05f}));
  EXPECT_EQ(cap.lines(), (Lines{"", " Getting Attributes:"}));

  // An unknown start rule ends the call.
  l = {entry("DOWNSTREAM SUM", {"FIELD TO SUM = V", "SUMFROM = SOURCE"})};
  ConsoleCapture cap2;
  GetAttributes(list, l);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(cap2.lines().back(), " DOWNSTREAM SUM: SUMFROM argument not recognized SOURCE");
}

TEST_F(GetAttributesTest, JunctionBranchesAndUpstreamChannelLength) {
  // Node 1 (outlet, length 10) with two branches: 2 -> 3 (lengths 40, 60) and 4 (50).
  CHANNELNODELIST_TYPE list;
  testing::build_list(list, {{0}, {1}, {2}, {1}});
  const float lengths[] = {10.0f, 40.0f, 60.0f, 50.0f};
  for (std::int64_t i = 1; i <= 4; ++i) list.node[i].length = lengths[i - 1];
  add_columns(list, {"V", "UPCHANLEN", "DOWNSTREAM SUM"});
  set_column(list, "V", {1.0f, 10.0f, 100.0f, 1000.0f});
  std::vector<ATTRIBUTETYPE> l = {entry("UPCHANLEN"),
                                  entry("DOWNSTREAM SUM", {"FIELD TO SUM = V", "SUMFROM = OUTLET"})};
  ConsoleCapture cap;
  GetAttributes(list, l);
  ASSERT_EQ(list.status, 0);
  // Each node counts its own length and everything above it: node 2 has 40 + 60 = 100, and the
  // outlet adds both branches, 10 + 100 + 50 = 160.
  EXPECT_EQ(column(list, "UPCHANLEN"), (std::vector<float>{160.0f, 100.0f, 60.0f, 50.0f}));
  // Each branch continues from the junction's sum and sees nothing of the other.
  EXPECT_EQ(column(list, "DOWNSTREAM SUM"), (std::vector<float>{1.0f, 11.0f, 111.0f, 1001.0f}));
  // A missing output column ends the call.
  CHANNELNODELIST_TYPE bare;
  testing::build_chain(bare, 2);
  add_columns(bare, {"V"});
  ConsoleCapture cap2;
  l = {entry("UPCHANLEN")};
  GetAttributes(bare, l);
  EXPECT_EQ(bare.status, -1);
  EXPECT_EQ(cap2.lines().back(), " Cannot locate field for UPCHANLEN");
}

// The downstream sums from channel mouths as the plain visits do them: mouths in ascending order,
// each followed by the whole tree above its first upstream node, later visits overwriting.
void plain_visit(CHANNELNODELIST_TYPE& list, std::int64_t n, std::int32_t in, std::int32_t out, bool mean,
                 double s, double w, bool firstOnly) {
  // `s` and `w` are passed by value, so the branches of a junction all continue from the
  // junction's totals and none sees what another added.
  const float v = GetAttributeValue(list, n, in);
  if (!mean) {
    s += v;
    list.node[n].att_values[out - 1] = static_cast<float>(s);
  } else {
    const float l = list.GetNodeLength(n);
    w += l;
    // The product is cut to float before it joins the double total. The test compares results
    // exactly, so this reference must round to the same values as the pass it checks.
    s += static_cast<float>(v * l);
    // While the length gathered so far is zero there is no mean, and the node keeps what it held,
    // -1 or the value of an earlier visit.
    if (w > 0.0) list.node[n].att_values[out - 1] = static_cast<float>(s / w);
  }
  // Only the mouth itself is limited to its first upstream node; the calls below pass `false`, so
  // above that node every branch is followed, across channel boundaries too.
  const std::int32_t count = firstOnly ? std::min(1, list.NumUpNodes(n)) : list.NumUpNodes(n);
  for (std::int32_t k = 1; k <= count; ++k) {
    const std::int64_t u = list.GetUpNode(n, k);
    if (u >= 1) plain_visit(list, u, in, out, mean, s, w, false);
  }
}

TEST_F(GetAttributesTest, MouthSumsInOnePassEqualThePlainVisitsOnRandomTrees) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    for (const bool mean : {false, true}) {
      CHANNELNODELIST_TYPE list;
      testing::build_random_forest(list, 60, seed);
      {
        ConsoleCapture quiet;
        GetChannels(list, nullptr, true, true, true);
      }
      std::mt19937 rng(seed * 7u + (mean ? 1u : 0u));
      std::uniform_int_distribution<int> value(0, 9);
      std::uniform_int_distribution<int> length(0, 3);  // zero lengths leave means unwritten
      add_columns(list, {"V", "OUT"});
      for (std::int64_t i = 1; i <= list.nnodes; ++i) {
        list.node[i].att_values[0] = static_cast<float>(value(rng));
        list.node[i].length = static_cast<float>(length(rng)) * 0.5f;
        // An identifier that differs from the downstream node's makes a node a mouth, for example
        // 911 at node 11, so the visits from such mouths can overlap those from further down.
        if (i % 11 == 0) list.node[i].channel_id = 900 + static_cast<std::int32_t>(i);  // extra mouths
      }
      CHANNELNODELIST_TYPE plain = list;
      ASSERT_TRUE(downstream_sum_from_mouths(list, 1, 2, mean));
      // Ascending order is part of the expected result, since a later mouth overwrites nodes an
      // earlier one reached. A negative downstream number does not make a mouth, so a node with
      // one starts no visit.
      for (std::int64_t m = 1; m <= plain.nnodes; ++m) {
        const std::int64_t d = plain.GetDownNode(m);
        if (d == 0 || (d >= 1 && plain.GetNodeChannelID(d) != plain.GetNodeChannelID(m)))
          plain_visit(plain, m, 1, 2, mean, 0.0, 0.0, true);
      }
      for (std::int64_t i = 1; i <= list.nnodes; ++i)
        ASSERT_EQ(list.node[i].att_values[1], plain.node[i].att_values[1])
            << "seed " << seed << " mean " << mean << " node " << i;
    }
  }
}

TEST_F(GetAttributesTest, BarrierIsCarriedUpstreamFromItsNode) {
  TempDir dir;
  CHANNELNODELIST_TYPE list;
  testing::build_chain(list, 9);  // node i at (10, 10 i + 5): cell position (5, 10 i) on 10 m cells
  list.path = dir.path() + "/";
  for (CHANNELNODE_TYPE& nd : list.node) nd.channel_id = 1;
  add_columns(list, {"V"});
  ATTRIBUTETYPE id = new_list_entry("ID");
  id.type = "I4";
  id.length = 6;
  id.decCnt = 0;
  POINTVECTORTYPE pts = newPointVectorObject(1, std::vector<ATTRIBUTETYPE>{id});
  // About 1.4 from node 5 at (10, 55) and so within the radius of 5; node 6 at (10, 65) is about 9
  // away. The identifier 77 therefore starts at node 5 and goes up to node 9, while nodes 1 to 4
  // get 0.
  pts.setPointXY(1, 11.0, 56.0);
  pts.WriteI4Value(1, 1, 77);
  {
    ConsoleCapture quiet;
    pts.WritePointShapefile(dir.file("barriers"));
    ASSERT_EQ(pts.status, 0);
  }
  std::vector<ATTRIBUTETYPE> l = {
      entry("BARRIER", {"FILE = " + dir.file("barriers"), "ID FIELD = ID", "RADIUS = 5"}),
      entry("BARRIER", {"FILE = " + dir.file("barriers"), "ID FIELD = ID", "RADIUS = 5"})};
  ConsoleCapture cap;
  GetAttributes(list, l);
  ASSERT_EQ(list.status, 0) << cap.text();
  for (std::int64_t i = 1; i <= 9; ++i) {
    // One slot per `BARRIER` entry, in spite of both naming the same file and field.
    ASSERT_EQ(list.node[i].snap_ids.size(), 2u);
    const std::int32_t expected = i >= 5 ? 77 : 0;
    EXPECT_EQ(list.node[i].snap_ids[0], expected) << i;
    EXPECT_EQ(list.node[i].snap_ids[1], expected) << i;
  }
}

// Writes base.shp/.shx/.dbf: one square polygon (x0, y0)-(x1, y1) per record, one I4 field.
void write_squares(const std::string& base, const std::string& field,
                   const std::vector<std::array<double, 4>>& sq, const std::vector<std::int32_t>& values) {
  POLYVECTORTYPE t;
  ATTRIBUTETYPE a = new_list_entry(field);
  a.type = "I4";
  a.length = 6;
  a.decCnt = 0;
  NewDataTable(t, std::nullopt, std::vector<ATTRIBUTETYPE>{a}, static_cast<std::int64_t>(sq.size()));
  t.polygon.assign(sq.size(), POLYGONTYPE());
  t.polygon_allocated = true;
  for (size_t k = 0; k < sq.size(); ++k) {
    POLYGONTYPE& p = t.polygon[k];
    const auto& s = sq[k];
    // One ring, starting at point 0. It has five points for four corners, because a shapefile ring
    // ends on its first point, and runs up the left side first, which is clockwise, the direction
    // of an outer ring.
    p.ring = {0};
    p.x = {s[0], s[0], s[2], s[2], s[0]};
    p.y = {s[1], s[3], s[3], s[1], s[1]};
    // The box is copied from the corners without sorting, so each square must be given with its
    // smaller x and y first.
    p.xmin = s[0];
    p.xmax = s[2];
    p.ymin = s[1];
    p.ymax = s[3];
    t.WriteI4Value(1, static_cast<std::int64_t>(k + 1), values[k]);
  }
  ConsoleCapture quiet;
  t.WritePolygonShapefile(base);
  ASSERT_EQ(t.status, 0) << quiet.text();
}

TEST_F(GetAttributesTest, LakeAndBasinPolygons) {
  TempDir dir;
  CHANNELNODELIST_TYPE list;
  // Nodes at (5, 15), (5, 35), (5, 55), (5, 75): the centres of the cells of these corners.
  testing::build_list(list, {{0, 0.0, 10.0}, {1, 0.0, 30.0}, {2, 0.0, 50.0}, {3, 0.0, 70.0}});
  add_columns(list, {"V"});
  DEM_TYPE dem;
  dem.SetHeader(10, 10, 0.0, 0.0, 10.0);
  // Polygon edges lie well inside the cells between the nodes.
  write_squares(dir.file("lakes"), "NAME", {{0.0, 48.0, 20.0, 85.0}}, {3});
  // Up to y = 22 this covers only node 1 at (5, 15); the lake square from 48 to 85 covers nodes 3
  // and 4 at 55 and 75. The stored lake value 3 does not appear in the results, since no `ID
  // FIELD` is given.
  write_squares(dir.file("basins"), "BID", {{0.0, 0.0, 20.0, 22.0}}, {42});
  {
    // Lake polygons without an ID field mark every lake with 1; nodes outside hold 0.
    std::vector<ATTRIBUTETYPE> l = {entry("LAKE", {"FILE = " + dir.file("lakes.shp")})};
    ConsoleCapture cap;
    GetAttributes(list, l, &dem);
    ASSERT_EQ(list.status, 0) << cap.text();
    std::vector<std::int32_t> lakes;
    for (std::int64_t i = 1; i <= 4; ++i) lakes.push_back(list.GetNodeLakeID(i));
    EXPECT_EQ(lakes, (std::vector<std::int32_t>{0, 0, 1, 1}));
    EXPECT_TRUE(has_line(cap.lines(), " GetAttributes: Assigning Lake IDs"));
  }
  {
    std::vector<ATTRIBUTETYPE> l = {entry("BASIN ID", {"FILE = " + dir.file("basins"), "ID FIELD = BID"})};
    ConsoleCapture cap;
    GetAttributes(list, l, &dem);
    ASSERT_EQ(list.status, 0) << cap.text();
    std::vector<std::int32_t> basins;
    for (std::int64_t i = 1; i <= 4; ++i) basins.push_back(list.GetNodeBasinID(i));
    EXPECT_EQ(basins, (std::vector<std::int32_t>{42, 0, 0, 0}));
  }
  {
    std::vector<ATTRIBUTETYPE> l = {entry("BASIN", {"FILE = " + dir.file("basins")})};
    ConsoleCapture cap;
    GetAttributes(list, l, &dem);
    // Unlike a lake, a basin has no default identifier, so a missing `ID FIELD` is an error.
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(cap.lines().back(), " Basin Polygon ID field not specified");
    EXPECT_EQ(list.GetNodeBasinID(1), 42);  // earlier identifiers stay
  }
}

}  // namespace
}  // namespace kestrand
