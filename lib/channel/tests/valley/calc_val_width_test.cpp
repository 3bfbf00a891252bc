/*
 * Runs CalcValWidth on synthetic valley networks and checks what it returns, prints and writes. A
 * test builds its network in the fixture's temporary directory, may write a parameter file there,
 * captures the console during the run, then looks at the status, the printed lines, the per-node
 * widths and floor areas, and the valley file. That binary file is either decoded by a small
 * reader or compared as raw bytes between runs. The debug switch lives in module state that
 * outlasts a run, so the state is reset around the tests and before each run of the debug cases.
 */
#include "channel/valley/calc_val_width.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "channel/valley/step_list.h"
#include "channel/valley/valley_run.h"
#include "channel/valley/valley_width.h"
#include "dem/d8.h"
#include "platform/endian.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/v_valley_network.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::VValleyNetwork;
using Lines = std::vector<std::string>;

// The records of a valley file.
struct ValleyFile {
  // The counts as record one states them; the vectors below hold the records actually found, so
  // the two can differ for a truncated file.
  std::int64_t channels = 0, cells = 0;
  struct Channel {
    std::int32_t id;
    std::int64_t first;
    std::int32_t count;
  };
  struct Cell {
    std::int64_t node;
    std::int16_t dcol, drow;
    float height;
  };
  std::vector<Channel> channel;
  std::vector<Cell> cell;  // record k + 2 onward
  // Length of the file as read, filled in even when it is too short to hold record one.
  size_t bytes = 0;
};

// Decodes a file of 16-byte little-endian records: one with the two counts, then one per channel,
// then one per cell. A file under 16 bytes gives zero counts and empty lists.
ValleyFile read_valley(const std::string& name) {
  const std::vector<unsigned char> b = testing::read_binary_file(name);
  ValleyFile v;
  v.bytes = b.size();
  if (b.size() < 16) return v;
  v.channels = get_le<std::int64_t>(b.data());
  v.cells = get_le<std::int64_t>(b.data() + 8);
  // Channel k (from 0) fills bytes (k + 1) * 16 up to (k + 2) * 16, so the first needs a file of
  // at least 32 bytes. The size test keeps a count larger than the file from reading past the
  // buffer.
  for (std::int64_t k = 0; k < v.channels && (k + 2) * 16 <= static_cast<std::int64_t>(b.size()); ++k) {
    const unsigned char* r = b.data() + (k + 1) * 16;
    // The fields are packed at offsets 0, 4 and 12, so the 8-byte value is not aligned as in the
    // struct; they must be read one by one, not by copying the record over it.
    v.channel.push_back({get_le<std::int32_t>(r), get_le<std::int64_t>(r + 4), get_le<std::int32_t>(r + 12)});
  }
  // Cells start after record one and the channel records, at byte 32 for one channel. The loop
  // runs to the end of the file, not to the stated cell count, and drops an incomplete last
  // record.
  for (size_t off = static_cast<size_t>(v.channels + 1) * 16; off + 16 <= b.size(); off += 16) {
    const unsigned char* r = b.data() + off;
    v.cell.push_back({get_le<std::int64_t>(r), get_le<std::int16_t>(r + 8), get_le<std::int16_t>(r + 10),
                      get_le<float>(r + 12)});
  }
  return v;
}

// Lines of `all` from the first equal to `first`, `count` of them.
Lines lines_from(const Lines& all, const std::string& first, size_t count) {
  // A block cut short by the end of the output comes back shorter, and a missing first line gives
  // an empty list, so a comparison with the full expected block fails in both cases.
  for (size_t k = 0; k < all.size(); ++k)
    if (all[k] == first)
      return Lines(all.begin() + static_cast<std::ptrdiff_t>(k),
                   all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), k + count)));
  return {};
}

class CalcValWidthTest : public ::testing::Test {
 protected:
  // Reset on both sides of a test, so that neither a debug switch left on earlier nor one set here
  // reaches another test.
  void SetUp() override { channel_node_module_state().reset(); }
  void TearDown() override { channel_node_module_state().reset(); }
  testing::TempDir t;
  std::string dir() const { return t.path() + "/"; }
  // The name is the same on each call, so a loop over cases replaces the text of the case before;
  // networks given the same returned path share one file.
  std::string parameters(const std::string& text) {
    const std::string name = t.file("valley_parameters.txt");
    testing::write_text_file(name, text);
    return name;
  }
  // A small search radius keeps the runs short.
  static constexpr const char* kSmall = "MAX RADIUS: 200\nMIN RADIUS: 50\nNW: 40\n";
};

TEST_F(CalcValWidthTest, DefaultsWithoutAParameterFile) {
  VValleyNetwork v;
  v.build(dir(), "vv");
  ErrorList errors;
  ConsoleCapture cap;
  CalcValWidth(v.list, v.dem, errors);
  ASSERT_EQ(v.list.status, 0) << cap.text();
  const Lines lines = cap.lines();
  // Only the 18 lines from the subroutine's heading are compared; what is printed after the first
  // channel's line is left open.
  EXPECT_EQ(lines_from(lines, " Subroutine CalcValWidth", 18),
            (Lines{" Subroutine CalcValWidth", " Using default parameter values for calculating valley width",
                   " Channel smoothing model: centered window", " Window length (in channel widths): 40",
                   " Cleaning iterations: 10", " Debug: FALSE", " awd: 43", " awe: 3", " nw: 250",
                   " max radius: 2500.0", " min radius: 100.0", " vh: 20.0", " Min Area: 0.0",
                   " rbuf: 2500.0", " ibuf: 251", "", " Calculating elevations", " Channel 1 0.306"}));
  // The step heights are checked twice: as read back from the list written to disk, and as left in
  // the node list.
  STEP_TYPE steps;
  steps.ReadFromDisk(t.file("steplist_vv.csv"));
  ASSERT_TRUE(steps.steps.has_value());
  EXPECT_EQ(*steps.steps, ValleyParameters().steps);
  EXPECT_EQ(v.list.step_heights, ValleyParameters().steps);
  // Every node was measured.
  for (std::int64_t n = 1; n <= v.list.nnodes; ++n) EXPECT_EQ(v.list.node[n].area_fp.size(), 16u) << n;
  const ValleyFile f = read_valley(t.file("valley_vv.dat"));
  EXPECT_EQ(f.channels, 1);
  EXPECT_GT(f.cells, 0);
}

TEST_F(CalcValWidthTest, MinimumAreaAboveEveryRootWritesRecordOneOnly) {
  VValleyNetwork v;
  v.build(dir(), "vv");
  v.list.valleyParameterFile = parameters(std::string(kSmall) + "MINIMUM AREA: 1.0E12\n");
  ErrorList errors;
  ConsoleCapture cap;
  CalcValWidth(v.list, v.dem, errors);
  ASSERT_EQ(v.list.status, 0) << cap.text();
  const ValleyFile f = read_valley(t.file("valley_vv.dat"));
  // The size matters beside the counts, because the reader also reports zero counts for a file too
  // short to hold record one.
  EXPECT_EQ(f.bytes, 16u);
  EXPECT_EQ(f.channels, 0);
  EXPECT_EQ(f.cells, 0);
  for (std::int64_t n = 1; n <= v.list.nnodes; ++n) EXPECT_TRUE(v.list.node[n].area_fp.empty());
}

TEST_F(CalcValWidthTest, UnreadableParametersEndTheRun) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Each text spoils a single entry. The third promises three steps but lists two, so the failure
  // comes from running out of lines and not from a bad number.
  for (const Case& c : {Case{"AWE: x\n", "Error reading parameter value AWE"},
                        Case{"STEPS: 0\n", "Error reading parameter value STEPS"},
                        Case{"STEPS: 3\n1.0\n2.0\n", "Error reading step"},
                        Case{"MINIMUM AREA: big\n", "Error reading MINIMUM AREA"},
                        Case{"MAX RADIUS:\n", "Error reading parameter value MAX RADIUS"},
                        Case{"CHANNEL SMOOTHING: CHANNEL WIDTHS = many\n",
                             "Error reading number of channel widths for channel smoothing"},
                        Case{"CLEANING ITERATIONS: 2.5\n", "Error reading number of cleaning iterations"}}) {
    VValleyNetwork v;
    v.build(dir(), "vv");
    v.list.valleyParameterFile = parameters(c.text);
    ErrorList errors;
    ConsoleCapture cap;
    CalcValWidth(v.list, v.dem, errors);
    EXPECT_EQ(v.list.status, -1);
    // The whole output is compared, so the run must stop before it prints any parameter values.
    EXPECT_EQ(cap.lines(),
              (Lines{" Subroutine CalcValWidth", "", " ERROR: SUBROUTINE CalcValWidth in ChannelNode_Module",
                     std::string(" ") + c.message}))
        << c.text;
    // The cases share one directory and ID, so a valley file left by an earlier case would show up
    // here too.
    EXPECT_FALSE(file_exists(t.file("valley_vv.dat"))) << c.text;
  }
}

TEST_F(CalcValWidthTest, ChannelDepthsAreNeeded) {
  VValleyNetwork v;
  v.build(dir(), "vv");
  // One node without a depth is enough to end the run, and the expected output shows that this
  // happens before the parameters are reported.
  v.list.node[1].depth.release();
  ErrorList errors;
  ConsoleCapture cap;
  CalcValWidth(v.list, v.dem, errors);
  EXPECT_EQ(v.list.status, -1);
  EXPECT_EQ(cap.lines(),
            (Lines{" Subroutine CalcValWidth", "", " ERROR: SUBROUTINE CalcValWidth in ChannelNode_Module",
                   " Channel depths have not been determined"}));
}

// The DEM's elevations and the nodes' elevations and fitted elevations.
struct Inputs {
  std::vector<float> cells, elev, fit;
};
// Snapshot for comparing before and after a run. Nodes count from 1 but the vectors from 0, so
// node 29 is at index 28.
Inputs inputs_of(const VValleyNetwork& v) {
  Inputs in;
  in.cells = v.dem.elev.cells;
  for (std::int64_t n = 1; n <= v.list.nnodes; ++n) {
    in.elev.push_back(v.list.node[n].elev);
    in.fit.push_back(v.list.GetNodeFitElev(n));
  }
  return in;
}
// Stricter than ==, which takes 0.0 and -0.0 as equal and a NaN as unequal to itself. Two empty
// lists count as the same, so a caller that needs values must test for them separately.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST_F(CalcValWidthTest, ADemBelowSeaLevelMeasuresAsTheSameDemRaised) {
  // The lowest cell lies at -3.5, so the run works 4.5 higher; the same DEM and nodes raised by
  // 4.5 beforehand give exactly the same widths, floor areas and valley file.
  testing::VValley o = testing::VValleyNetwork::defaults();
  // With the shift of 4.5 the lowest cell comes to -3.5 + 4.5 = 1.0.
  o.floorElevation = -3.5;
  const std::string param = parameters(std::string(kSmall) + "CHANNEL SMOOTHING: LINEAR\n");
  VValleyNetwork low;
  low.build(dir(), "low", o);
  // A bump in the fitted profile, which the linear incision cuts.
  *low.list.node[29].value(low.list.node[29].fit_elev) += 1.0f;
  low.list.valleyParameterFile = param;
  VValleyNetwork raised;
  raised.build(dir(), "raised", o);
  *raised.list.node[29].value(raised.list.node[29].fit_elev) += 1.0f;
  raised.list.valleyParameterFile = param;
  // Cells, node elevations and fitted elevations are all raised by the same amount; raising only
  // some of them would change the heights between them, and with those the widths.
  for (float& z : raised.dem.elev.cells) z += 4.5f;
  for (CHANNELNODE_TYPE& nd : raised.list.node) {
    nd.elev += 4.5f;
    *nd.value(nd.fit_elev) += 4.5f;
  }
  // Taken after the bump is added, so the bump is part of the profile that the run is compared
  // with.
  const Inputs before = inputs_of(low);
  ErrorList errors;
  {
    ConsoleCapture cap;
    CalcValWidth(low.list, low.dem, errors);
    ASSERT_EQ(low.list.status, 0) << cap.text();
    CalcValWidth(raised.list, raised.dem, errors);
    ASSERT_EQ(raised.list.status, 0) << cap.text();
  }
  for (std::int64_t n = 1; n <= low.list.nnodes; ++n) {
    EXPECT_TRUE(same_bits(low.list.node[n].valley_width, raised.list.node[n].valley_width)) << n;
    EXPECT_TRUE(same_bits(low.list.node[n].area_fp, raised.list.node[n].area_fp)) << n;
  }
  EXPECT_EQ(testing::read_binary_file(t.file("valley_low.dat")),
            testing::read_binary_file(t.file("valley_raised.dat")));
  // The caller's cells and node elevations are as they were; the cut node's smoothed fitted
  // elevation comes back without the shift.
  const Inputs after = inputs_of(low);
  // Adding 4.5 to a float and subtracting it again can lose low bits, so a bitwise match asks for
  // more than nearly equal elevations.
  EXPECT_TRUE(same_bits(after.cells, before.cells));
  EXPECT_TRUE(same_bits(after.elev, before.elev));
  for (std::int64_t n = 1; n <= low.list.nnodes; ++n) {
    // Linear smoothing changes the bumped node alone; its neighbours must keep their fitted
    // elevations.
    if (n == 29) {
      EXPECT_NE(after.fit[28], before.fit[28]);
      EXPECT_EQ(after.fit[28], raised.list.GetNodeFitElev(29) - 4.5f);
    } else {
      EXPECT_EQ(after.fit[static_cast<size_t>(n - 1)], before.fit[static_cast<size_t>(n - 1)]) << n;
    }
  }
}

TEST_F(CalcValWidthTest, AMadeD8LayerGoesOnlyWhenAskedAndTheResultsStay) {
  // Without a D8 layer on entry the watershed tracing makes one: kept by default, gone with
  // `releaseMadeD8`, the widths, floor areas and valley file the same. A layer the DEM had on
  // entry stays, cell for cell, with the option too.
  const std::string param = parameters(kSmall);
  struct Case {
    const char* id;
    bool hadD8;
    bool release;
    bool keptAfter;
  };
  const Case cases[] = {
      {"kept", false, false, true}, {"gone", false, true, false}, {"own", true, true, true}};
  // The networks outlive the loop so that their node results can be compared afterwards; the last
  // one, "own", is the reference.
  std::vector<VValleyNetwork> runs(std::size(cases));
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    VValleyNetwork& v = runs[k];
    v.build(dir(), c.id);
    v.list.valleyParameterFile = param;
    if (!c.hadD8) {
      // An aspect layer whose directions are the D8 layer's, which the tracing makes it again from.
      CreateGrid(v.dem.aspect, {.templateHeader = &v.dem, .initialValue = -1.0f, .onDisk = false});
      ASSERT_EQ(v.dem.aspect.status, 0);
      // Turns each D8 code into its octant's angle in radians, in steps of a quarter of pi: octant
      // 2 gives 1.5707964. A cell whose code matches no octant keeps the initial -1.
      for (int r = 1; r <= v.dem.nrows; ++r)
        for (int col = 1; col <= v.dem.ncols; ++col)
          for (size_t octant = 0; octant < kD8OctantCode.size(); ++octant)
            if (kD8OctantCode[octant] == v.dem.D8.val(col, r))
              v.dem.aspect.val(col, r) = static_cast<float>(octant) * 0.7853982f;
      // Must follow the loop above, which still reads the D8 codes.
      DestroyGrid(v.dem.D8);
    }
    ASSERT_EQ(v.dem.D8.sized, c.hadD8) << c.id;
    // Used only for the case that had a layer on entry.
    const std::vector<std::int32_t> entry(v.dem.D8.cells.begin(), v.dem.D8.cells.end());
    ErrorList errors;
    ConsoleCapture cap;
    CalcValWidth(v.list, v.dem, errors, std::nullopt, {.releaseMadeD8 = c.release});
    ASSERT_EQ(v.list.status, 0) << c.id << cap.text();
    EXPECT_EQ(v.dem.D8.sized, c.keptAfter) << c.id;
    if (c.hadD8) {
      EXPECT_EQ(std::vector<std::int32_t>(v.dem.D8.cells.begin(), v.dem.D8.cells.end()), entry) << c.id;
    }
  }
  // The three runs trace over the same directions and measure alike.
  const std::vector<unsigned char> own = testing::read_binary_file(t.file("valley_own.dat"));
  // More than 16 bytes means there are records after the first, so the equalities below do not
  // merely compare empty results.
  EXPECT_GT(own.size(), 16u);
  EXPECT_EQ(testing::read_binary_file(t.file("valley_kept.dat")), own);
  EXPECT_EQ(testing::read_binary_file(t.file("valley_gone.dat")), own);
  for (size_t k = 0; k < 2; ++k)
    for (std::int64_t n = 1; n <= runs[2].list.nnodes; ++n) {
      // Needed because same_bits also accepts two empty lists.
      EXPECT_FALSE(runs[k].list.node[n].valley_width.empty()) << cases[k].id << " " << n;
      EXPECT_TRUE(same_bits(runs[k].list.node[n].valley_width, runs[2].list.node[n].valley_width))
          << cases[k].id << " " << n;
      EXPECT_TRUE(same_bits(runs[k].list.node[n].area_fp, runs[2].list.node[n].area_fp))
          << cases[k].id << " " << n;
    }
}

TEST_F(CalcValWidthTest, AFailedChannelEndsTheRunAndLeavesTheCallerUnchanged) {
  struct Case {
    const char* message;
    // A plain function pointer suffices because the lambdas below capture nothing.
    void (*spoil)(VValleyNetwork&);
  };
  const Case cases[] = {
      {" Channel width is unavailable", [](VValleyNetwork& v) { v.list.node[1].width.own(0.0f); }},
      {" Smoothed channel node elevations are not available",
       [](VValleyNetwork& v) { v.list.node[1].fit_elev.release(); }},
  };
  for (const Case& c : cases) {
    testing::VValley o = testing::VValleyNetwork::defaults();
    // A floor below sea level makes the run shift the elevations, so the failure comes while there
    // is a shift to undo.
    o.floorElevation = -3.5;
    VValleyNetwork v;
    v.build(dir(), "vv", o);
    v.list.valleyParameterFile = parameters(kSmall);
    c.spoil(v);
    // Taken after the spoiling, so that the spoiled network is the state to be restored.
    const Inputs before = inputs_of(v);
    ErrorList errors;
    ConsoleCapture cap;
    CalcValWidth(v.list, v.dem, errors);
    EXPECT_EQ(v.list.status, -1);
    const Lines lines = cap.lines();
    // The error is reported twice, first where it arises and then by the caller, with a blank line
    // between. The search skips the output printed before the failure.
    EXPECT_EQ(lines_from(lines, " ERROR: SUBROUTINE ByMean in ChannelNode_Module", 5),
              (Lines{" ERROR: SUBROUTINE ByMean in ChannelNode_Module", c.message, "",
                     " ERROR: SUBROUTINE CalcValWidth in ChannelNode_Module", " Bymean failed"}))
        << cap.text();
    const Inputs after = inputs_of(v);
    EXPECT_TRUE(same_bits(after.cells, before.cells));
    EXPECT_TRUE(same_bits(after.elev, before.elev));
    EXPECT_TRUE(same_bits(after.fit, before.fit));
  }
}

TEST_F(CalcValWidthTest, DebugPromptGoesOnOnlyForALowerCaseC) {
  struct Case {
    const char* debug;
    const char* answer;
    bool prompts;
    bool stops;
  };
  // "TRUE" leaves debugging off, while "yes" and "Y" turn it on. At the prompt, "continue" goes on
  // by its first letter; a capital C or an empty input stops the run.
  for (const Case& c : {Case{"TRUE", "", false, false}, Case{"yes", "continue\n", true, false},
                        Case{"yes", "C\n", true, true}, Case{"Y", "", true, true}}) {
    // The fixture resets only around the whole test, so without this a switch turned on by one
    // case would carry over to the next.
    channel_node_module_state().reset();
    VValleyNetwork v;
    v.build(dir(), "vv");
    v.list.valleyParameterFile = parameters(std::string(kSmall) + "DEBUG: " + c.debug + "\n");
    ErrorList errors;
    ConsoleCapture cap(c.answer);
    bool stopped = false;
    // Stopping at the prompt arrives as an exception, caught here so that the checks below still
    // run for that case.
    try {
      CalcValWidth(v.list, v.dem, errors);
    } catch (const RunStopped&) {
      stopped = true;
    }
    EXPECT_EQ(stopped, c.stops) << c.debug << " " << c.answer;
    EXPECT_EQ(cap.text().find("  Hit c to continue, anything else to stop ...") != std::string::npos,
              c.prompts);
    EXPECT_EQ(channel_node_module_state().debugMode, c.prompts);
    if (c.prompts) {
      EXPECT_TRUE(file_exists(t.file("distToChan.flt")));
      EXPECT_TRUE(file_exists(t.file("whichID.flt")));
      const Lines table = testing::split_lines(testing::read_text_file(t.file("valwidth_vv.csv")));
      // The heading and 60 rows.
      ASSERT_EQ(table.size(), 61u);
      EXPECT_EQ(table[0], " ID,CHAN,X,Y,V0,V1,V2,V3,V4,V5");
    }
    // The status is checked only for runs that reach their normal end.
    if (!c.stops) {
      EXPECT_EQ(v.list.status, 0);
    }
  }
}

}  // namespace
}  // namespace kestrand
