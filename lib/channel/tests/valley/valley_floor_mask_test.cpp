/*
 * These tests run the valley floor mask on a synthetic V-valley network and check the raster, the
 * reach widths and the exact console lines it leaves. Some tests write a small valley file by hand
 * to place heights at a chosen limit or to damage the file; the others let `CalcValWidth` measure
 * the valley first and may then edit its file. In both cases the network is built first, the
 * valley file must be in place before the mask is made, and the mask is read back from disk. The
 * outcome of a call is read from `list.status`, which a later call on the same list sets anew. The
 * module state is shared across tests, so the fixture resets it before and after each one.
 */
#include "channel/valley/valley_floor_mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "channel/valley/calc_val_width.h"
#include "channel/valley/valley_run.h"
#include "grid/raster_reader.h"
#include "platform/endian.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/raster_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/v_valley_network.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::VValleyNetwork;
using Lines = std::vector<std::string>;

// One cell record: the cell lies `dcol` columns and `drow` rows from the cell of `node`, so one
// grid cell can appear under several nodes with different offsets.
struct Cell {
  std::int64_t node;
  std::int16_t dcol, drow;
  float height;
};
struct Channel {
  std::int32_t id;
  std::vector<Cell> cells;
};

// A valley file of the layout `CalcValWidth` writes: record 1 (channels, cell records), one record
// per channel (ID, first record, count), then the cell records.
void write_valley(const std::string& name, const std::vector<Channel>& channels) {
  // The total is needed first, because the buffer is sized once as 16-byte records and the header
  // states the count. Bytes not written below stay zero.
  std::int64_t total = 0;
  for (const Channel& c : channels) total += static_cast<std::int64_t>(c.cells.size());
  std::vector<unsigned char> b(static_cast<size_t>(1 + channels.size() + total) * 16, 0);
  put_le<std::int64_t>(b.data(), static_cast<std::int64_t>(channels.size()));
  put_le<std::int64_t>(b.data() + 8, total);
  // Record numbers start at 1, and the header and channel records come first. With one channel the
  // first cell record is number 3, at byte (3 - 1) * 16 = 32.
  std::int64_t next = static_cast<std::int64_t>(channels.size()) + 2;
  for (size_t k = 0; k < channels.size(); ++k) {
    unsigned char* r = b.data() + (k + 1) * 16;
    put_le<std::int32_t>(r, channels[k].id);
    put_le<std::int64_t>(r + 4, next);
    put_le<std::int32_t>(r + 12, static_cast<std::int32_t>(channels[k].cells.size()));
    for (const Cell& c : channels[k].cells) {
      // `next` runs on across channels, so the cells of one channel form an unbroken block that
      // starts at the record stored in its channel record.
      unsigned char* q = b.data() + (next - 1) * 16;
      put_le<std::int64_t>(q, c.node);
      put_le<std::int16_t>(q + 8, c.dcol);
      put_le<std::int16_t>(q + 10, c.drow);
      put_le<float>(q + 12, c.height);
      ++next;
    }
  }
  testing::write_binary_file(name, b);
}

// The mask raster as our reader gives it.
I4GRID_TYPE read_mask(const std::string& base) {
  // The raster is read as reals, while labels are compared as whole numbers, so the values are
  // copied into an integer grid of the same frame. Equal dimensions let the cells be copied index
  // by index.
  R4GRID_TYPE r;
  ReadGrid(r, base);
  I4GRID_TYPE g;
  CreateGridOptions o;
  o.ncols = r.ncols;
  o.nrows = r.nrows;
  o.xmin = r.xmin;
  o.ymin = r.ymin;
  o.cellsize = r.cellsize;
  o.initialValue = 0.0f;
  CreateGrid(g, o);
  for (size_t k = 0; k < r.cells.size(); ++k) g.cells[k] = static_cast<std::int32_t>(r.cells[k]);
  return g;
}

// The number of 8-connected regions of cells holding `label`.
int regions_of(const I4GRID_TYPE& g, std::int32_t label) {
  std::vector<std::uint8_t> seen(g.cells.size(), 0);
  int regions = 0;
  std::vector<std::pair<int, int>> stack;
  for (int r = 1; r <= g.nrows; ++r)
    for (int c = 1; c <= g.ncols; ++c) {
      const auto k = static_cast<size_t>((r - 1) * g.ncols + c - 1);
      if (g.cells[k] != label || seen[k]) continue;
      ++regions;
      // Cells are marked when pushed, not when popped, so no cell enters the stack twice.
      seen[k] = 1;
      stack.assign(1, {c, r});
      while (!stack.empty()) {
        const auto [cc, rr] = stack.back();
        stack.pop_back();
        for (int j = rr - 1; j <= rr + 1; ++j)
          for (int i = cc - 1; i <= cc + 1; ++i) {
            if (i < 1 || j < 1 || i > g.ncols || j > g.nrows) continue;
            const auto q = static_cast<size_t>((j - 1) * g.ncols + i - 1);
            if (g.cells[q] == label && !seen[q]) {
              seen[q] = 1;
              stack.emplace_back(i, j);
            }
          }
      }
    }
  return regions;
}

class ValleyFloorMaskTest : public ::testing::Test {
 protected:
  void SetUp() override { channel_node_module_state().reset(); }
  void TearDown() override { channel_node_module_state().reset(); }
  testing::TempDir t;
  std::string dir() const { return t.path() + "/"; }
  std::string parameters(const std::string& text) {
    const std::string name = t.file("valley_parameters.txt");
    testing::write_text_file(name, text);
    return name;
  }
  // A V-valley of 30 rows whose nodes carry reach 1 (rows 16 to 30) and reach 2 (rows 1 to 15).
  void build(VValleyNetwork& v, int valleys = 1) {
    // With two valleys the reaches are 1 and 2 in the first and 3 and 4 in the second: row 20 of
    // the second (k = 1) gets 2 * 1 + 1 = 3. The lower rows take the odd number.
    testing::VValley o = testing::VValleyNetwork::defaults();
    o.nrows = 30;
    o.ncols = 2 * 12 + 1;
    o.valleys = valleys;
    v.build(dir(), "vv", o);
    for (int k = 0; k < valleys; ++k)
      for (int r = 1; r <= o.nrows; ++r) v.list.node[v.node_of_row(r, k)].reach = 2 * k + (r > 15 ? 1 : 2);
  }
  // The three lines of a fatal error that names no file: a blank line, the heading and the
  // message, the last two indented by one space.
  static Lines error(const std::string& message) {
    return {"", " ERROR: ValleyFloorMask in ChannelNode_Module", " " + message};
  }
};

// 25 m over 10 m cells is 2.5 and gives R = 3, so the kernel square holds offsets that lie beyond
// the radius. These carry the largest float and lose every comparison of distances, while an
// offset exactly at the radius keeps its distance.
TEST(ValleyMaskKernel, RadiusRoundsHalvesAwayAndEntriesBeyondMaxRadiusAreTheLargestReal) {
  int R = 0;
  OffsetSquare<float> dist;
  valley_mask_kernel(25.0f, 10.0, R, dist);
  EXPECT_EQ(R, 3);
  EXPECT_EQ(dist.at(2, 2), std::numeric_limits<float>::max());   // 28.3 m
  EXPECT_EQ(dist.at(-3, 0), std::numeric_limits<float>::max());  // 30 m
  // The root is taken in single precision and scaled in double before the final rounding. The
  // comparison is exact, so the expected value follows the same steps.
  EXPECT_EQ(dist.at(2, -1), static_cast<float>(10.0 * static_cast<double>(std::sqrt(5.0f))));
  EXPECT_EQ(dist.at(0, 2), 20.0f);
  EXPECT_EQ(dist.at(0, 0), 0.0f);
  valley_mask_kernel(2500.0f, 10.0, R, dist);
  EXPECT_EQ(R, 250);
  EXPECT_EQ(dist.at(250, 0), 2500.0f);
  // One row off the axis, the distance is 10 * sqrt(62501), about 2500.02 m, just past the limit.
  EXPECT_EQ(dist.at(250, 1), std::numeric_limits<float>::max());
}

TEST_F(ValleyFloorMaskTest, MaxRadiusFromTheParameterFile) {
  struct Case {
    std::optional<std::string> text;
    bool ok;
    float radius;
  };
  // No file and a file without the key both give the default of 2500 m, and the first of two keys
  // wins. An unreadable value returns false but still leaves the default in `radius`.
  for (const Case& c : {Case{std::nullopt, true, 2500.0f}, Case{"NW: 40\n", true, 2500.0f},
                        Case{"NW: 40\nMAX RADIUS: 25\nMAX RADIUS: 30\n", true, 25.0f},
                        Case{"MAX RADIUS: far\n", false, 2500.0f}}) {
    CHANNELNODELIST_TYPE list;
    if (c.text) list.valleyParameterFile = parameters(*c.text);
    // Starting from 0 shows that the 2500 comes from the call and was not there before.
    float radius = 0.0f;
    ConsoleCapture cap;
    EXPECT_EQ(read_mask_max_radius(list, radius), c.ok);
    EXPECT_EQ(radius, c.radius);
    if (!c.ok)
      EXPECT_EQ(cap.lines(), error("Error reading MAX RADIUS in " + t.file("valley_parameters.txt")));
    else
      EXPECT_TRUE(cap.lines().empty());
  }
}

// The blocks below share one list and one valley file, and their order matters: the depth set to 0
// at row 10 stays in force for the later blocks, which therefore run in metres.
TEST_F(ValleyFloorMaskTest, ScreeningByHeightDepthAndChannel) {
  // Channel 1 of the V-valley: every node's own cell at height 0; beside the node of row 10 the
  // cell to the east exactly at 5 channel depths (5 m, depth 1 m), the cell to the west just above.
  VValleyNetwork v;
  build(v);
  const std::int64_t n10 = v.node_of_row(10);
  // The next float above 5, the smallest step that separates "at the limit" from "above it".
  const float above = std::nextafter(5.0f, 6.0f);
  std::vector<Cell> cells;
  for (int r = 1; r <= 30; ++r) cells.push_back({v.node_of_row(r), 0, 0, 0.0f});
  cells.push_back({n10, 1, 0, 5.0f});
  cells.push_back({n10, -1, 0, above});
  write_valley(t.file("valley_vv.dat"), {{1, cells}});
  const int cc = v.channel_col();
  struct Case {
    const char* name;
    bool metres;
    float height;
    bool east, west;
  };
  // The limit is inclusive. With a depth of 1 m, 5 depths and 5 metres select the same cells;
  // raising the limit by one float step also lets the west cell in.
  for (const Case& c : {Case{"depths, at the limit", false, 5.0f, true, false},
                        Case{"depths, above both", false, above, true, true},
                        Case{"metres, at the limit", true, 5.0f, true, false}}) {
    ConsoleCapture cap;
    ValleyFloorMask(v.list, v.dem, 1, c.height, {.outFile = t.file("mask"), .isElevation = c.metres});
    ASSERT_EQ(v.list.status, 0) << c.name << "\n" << cap.text();
    EXPECT_EQ(cap.lines(), (Lines{" Calculating valley floor mask", "   Channel ID: 1",
                                  " Created valley-floor-mask raster file " + t.file("mask")}))
        << c.name;
    const I4GRID_TYPE mask = read_mask(t.file("mask"));
    // The mask's frame reaches 10 cells west of the westernmost accepted cell.
    const int west = c.west ? cc - 1 : cc;
    int mc = 0, mr = 0;
    double x = 0.0, y = 0.0;
    // The mask has its own frame, so DEM columns and rows don't apply to it. Coordinates carry the
    // cell over.
    v.dem.GetXY(west, 10, x, y);
    EXPECT_EQ(mask.xmin, x - 100.0) << c.name;
    mask.GetColRow(x, y, mc, mr);
    EXPECT_EQ(mask.val(mc, mr), 1) << c.name;
    // `mc` is the westernmost accepted cell: the channel itself, or the cell west of it. The east
    // cell is therefore one or two columns further on, and the channel zero or one.
    EXPECT_EQ(mask.val(mc + (c.west ? 2 : 1), mr), c.east ? 1 : 0) << c.name;
    EXPECT_EQ(mask.val(mc + (c.west ? 1 : 0), mr), 1) << c.name;
    if (!c.west) {
      EXPECT_EQ(mask.val(mc - 1, mr), 0) << c.name;
    }
  }

  // Depth 0 in depth mode is fatal; in metre mode depths are not consulted.
  v.list.node[n10].depth.own(0.0f);
  {
    ConsoleCapture cap;
    ValleyFloorMask(v.list, v.dem, 0, 5.0f, {.outFile = t.file("mask")});
    EXPECT_EQ(v.list.status, -1);
    Lines expected{" Calculating valley floor mask", "   All channels"};
    for (const std::string& l : error("Channel depths are not available")) expected.push_back(l);
    // The lines are compared before the second call, since the same capture is still active during
    // it.
    EXPECT_EQ(cap.lines(), expected);
    // The same list recovers from the failed call: status goes from -1 back to 0.
    ValleyFloorMask(v.list, v.dem, 0, 5.0f, {.outFile = t.file("mask"), .isElevation = true});
    EXPECT_EQ(v.list.status, 0);
  }

  // An absent channel ID.
  {
    ConsoleCapture cap;
    ValleyFloorMask(v.list, v.dem, 7, 5.0f, {.isElevation = true});
    EXPECT_EQ(v.list.status, -1);
    Lines expected{" Calculating valley floor mask", "   Channel ID: 7"};
    for (const std::string& l : error("Requested channel ID not found in valley floor data file"))
      expected.push_back(l);
    EXPECT_EQ(cap.lines(), expected);
  }

  // Nothing accepted: the limits are named; the width line only for a width test.
  for (const bool withWidth : {false, true}) {
    ConsoleCapture cap;
    ValleyFloorMaskOptions o{.isElevation = true, .minArea = 1.0e6f};
    if (withWidth) o.minWidth = 7.5f;
    ValleyFloorMask(v.list, v.dem, 0, 5.0f, o);
    EXPECT_EQ(v.list.status, -1);
    // This outcome sets status to -1 as well, but prints the limits without the usual error
    // heading. The area appears as 1e+06, the default stream form of the number.
    Lines expected{" Calculating valley floor mask", "   All channels", "",
                   " No channels met criteria for delineation of valley floor"};
    if (withWidth) expected.push_back(" Minimum width: 7.5");
    expected.push_back(" Minimum drainage area: 1e+06");
    expected.push_back("");
    EXPECT_EQ(cap.lines(), expected) << withWidth;
  }
}

// The faults come in the order in which reading meets them. A file that is absent or has no cell
// records fails before the line naming the channels is printed; a bad channel record fails after
// it.
TEST_F(ValleyFloorMaskTest, FileFaultsAreReported) {
  VValleyNetwork v;
  build(v);
  {
    ConsoleCapture cap;
    ValleyFloorMask(v.list, v.dem, 0, 5.0f);
    EXPECT_EQ(v.list.status, -1);
    EXPECT_EQ(cap.lines(),
              (Lines{" Calculating valley floor mask", "", " ERROR: ValleyFloorMask in ChannelNode_Module",
                     " File could not be opened for read-access", " FILE: " + t.file("valley_vv.dat")}));
  }
  {
    write_valley(t.file("valley_vv.dat"), {{1, {}}});
    ConsoleCapture cap;
    ValleyFloorMask(v.list, v.dem, 0, 5.0f);
    EXPECT_EQ(v.list.status, -1);
    Lines expected{" Calculating valley floor mask"};
    for (const std::string& l : error("Valley_ID.dat file indicates zero records")) expected.push_back(l);
    EXPECT_EQ(cap.lines(), expected);
  }
  {
    // A channel's first record far beyond the file (2^62): refused before any offset is computed.
    write_valley(t.file("valley_vv.dat"), {{1, {{1, 0, 1, 1.0f}}}});
    std::vector<unsigned char> b = testing::read_binary_file(t.file("valley_vv.dat"));
    // Byte 4 of the second record holds the channel's first record number. At 16 bytes a record,
    // 2^62 would need an offset near 2^66, beyond what 64 bits hold.
    put_le<std::int64_t>(b.data() + 16 + 4, std::int64_t{1} << 62);
    testing::write_binary_file(t.file("valley_vv.dat"), b);
    ConsoleCapture cap;
    ValleyFloorMask(v.list, v.dem, 0, 5.0f);
    EXPECT_EQ(v.list.status, -1);
    EXPECT_EQ(cap.lines(), (Lines{" Calculating valley floor mask", "   All channels", "",
                                  " ERROR: ValleyFloorMask in ChannelNode_Module", " Error in reading file",
                                  " FILE: " + t.file("valley_vv.dat")}));
  }
}

// The V-valley measured by `CalcValWidth`, its valley file with every record of one floor cell
// next to the channel screened out (a one-cell hole) when `hole` is set.
struct Measured {
  // The widths of the default length mode and of area mode, taken from the same valley file so
  // that the two can be compared.
  ReachValleyWidths byLength, byArea;
  I4GRID_TYPE mask;
};

class ValleyFloorMaskOnVValley : public ValleyFloorMaskTest {
 protected:
  static constexpr float kHeight = 10.0f;  // channel depths
  // Results come back through `m` because the ASSERT macros need a function that returns void.
  void measure(VValleyNetwork& v, bool hole, Measured& m) {
    ErrorList errors;
    {
      ConsoleCapture cap;
      v.list.valleyParameterFile = parameters("MAX RADIUS: 200\nMIN RADIUS: 50\nNW: 40\n");
      CalcValWidth(v.list, v.dem, errors);
      ASSERT_EQ(v.list.status, 0) << cap.text();
    }
    if (hole) {
      // Every record of the cell next to the channel, east of valley 1's channel on row 15.
      std::vector<unsigned char> b = testing::read_binary_file(t.file("valley_vv.dat"));
      const std::int64_t channels = get_le<std::int64_t>(b.data());
      int changed = 0;
      // The cell records start after the header and one record per channel, and run to the end of
      // the file.
      for (size_t off = static_cast<size_t>(channels + 1) * 16; off + 16 <= b.size(); off += 16) {
        const auto node = get_le<std::int64_t>(b.data() + off);
        const int c = v.list.GetNodeCol(node) + get_le<std::int16_t>(b.data() + off + 8);
        const int r = v.list.GetNodeRow(node) + get_le<std::int16_t>(b.data() + off + 10);
        if (c == v.channel_col() + 1 && r == 15) {
          // A NaN height fails every ordered comparison, so no limit can accept the record. All
          // records of the cell must be changed, since one left intact would still put the cell on
          // the floor.
          put_le<float>(b.data() + off + 12, std::nanf(""));
          ++changed;
        }
      }
      ASSERT_GT(changed, 0);
      testing::write_binary_file(t.file("valley_vv.dat"), b);
    }
    ConsoleCapture cap;
    ValleyFloorMask(v.list, v.dem, 0, kHeight, {.outFile = t.file("mask"), .valWidth = &m.byLength});
    ASSERT_EQ(v.list.status, 0) << cap.text();
    m.mask = read_mask(t.file("mask"));
    ValleyFloorMask(v.list, v.dem, 0, kHeight, {.valWidth = &m.byArea, .byArea = true});
    ASSERT_EQ(v.list.status, 0) << cap.text();
  }
};

TEST_F(ValleyFloorMaskOnVValley, OneRegionPerChannelAndReachWidthsNearTheAnalyticWidth) {
  VValleyNetwork v;
  build(v, 2);
  Measured m;
  measure(v, false, m);
  // The sloping sides make the true width at this height known in closed form. A raster can't
  // resolve it better than its cells, so one cell size is the tolerance.
  const double analytic = v.floor_width(kHeight);
  for (std::int32_t reach = 1; reach <= 4; ++reach) {
    EXPECT_NEAR(m.byLength.at(reach), analytic, v.o.cellsize) << "reach " << reach;
    EXPECT_NEAR(m.byArea.at(reach), analytic, v.o.cellsize) << "reach " << reach;
  }
  for (std::int64_t n : {v.node_of_row(1, 0), v.node_of_row(1, 1)}) {
    const std::int32_t id = v.list.GetNodeChannelID(n);
    EXPECT_EQ(regions_of(m.mask, id), 1) << "channel " << id;
  }
  // Each valley holds only its own label; together the labels cover the floors.
  std::int64_t labelled = 0;
  for (std::int32_t x : m.mask.cells) labelled += x >= 1 ? 1 : 0;
  // A loose lower bound: two valleys of 30 rows with at least five floor cells a row, 300 in all.
  EXPECT_GE(labelled, 2 * 30 * 5);

  // GDAL reads the mask on the overall extent of the floors, at the DEM's cell size.
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  const testing::AaiGrid a = testing::read_with_gdal(t.file("mask.flt"));
  EXPECT_EQ(a.ncols, m.mask.ncols);
  EXPECT_EQ(a.nrows, m.mask.nrows);
  EXPECT_EQ(a.cellsize, 10.0);
  EXPECT_DOUBLE_EQ(a.xll, m.mask.xmin);
  EXPECT_DOUBLE_EQ(a.yll, v.dem.ymin);
  // The floors run the full length of the DEM, so the mask has no margin to the north or south and
  // keeps the 30 rows.
  EXPECT_EQ(a.nrows, 30);
  ASSERT_EQ(a.values.size(), m.mask.cells.size());
  for (size_t k = 0; k < a.values.size(); ++k) ASSERT_EQ(a.values[k], m.mask.cells[k]) << k;
}

// Two equal networks are measured, one with the hole, so that any difference in the results comes
// from that one cell.
TEST_F(ValleyFloorMaskOnVValley, AOneCellHoleCountsForTheLengthModeWidthButNotForTheMask) {
  Measured whole, holed;
  {
    VValleyNetwork v;
    build(v);
    measure(v, false, whole);
  }
  VValleyNetwork v;
  build(v);
  measure(v, true, holed);
  int mc = 0, mr = 0;
  double x = 0.0, y = 0.0;
  v.dem.GetXY(v.channel_col() + 1, 15, x, y);
  holed.mask.GetColRow(x, y, mc, mr);
  EXPECT_EQ(holed.mask.val(mc, mr), 0);
  // The column and row found in the holed mask serve for the whole one too: the hole lies inside
  // the floor and leaves the extent of the mask unchanged.
  EXPECT_EQ(whole.mask.val(mc, mr), 1);
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i)
      if (i != 0 || j != 0) {
        EXPECT_EQ(holed.mask.val(mc + i, mr + j), 1) << i << " " << j;
      }
  EXPECT_EQ(holed.byLength.width, whole.byLength.width);
  // The zones of area mode take only labelled cells, so there the hole (in reach 2) is one cell of
  // floor area less.
  EXPECT_EQ(holed.byArea.at(1), whole.byArea.at(1));
  // The hole takes 100 m^2 from a reach about 150 m long (15 rows of 10 m), which lowers the width
  // by about 0.67 m: a real drop, yet under 1 m. Reach 1 has no part in it.
  EXPECT_LT(holed.byArea.at(2), whole.byArea.at(2));
  EXPECT_GT(holed.byArea.at(2), whole.byArea.at(2) - 1.0f);
}

TEST_F(ValleyFloorMaskTest, DebugPromptGoesOnOnlyForALowerCaseY) {
  VValleyNetwork v;
  build(v);
  std::vector<Cell> cells;
  for (int r = 1; r <= 30; ++r)
    for (int d = -1; d <= 1; ++d) cells.push_back({v.node_of_row(r), static_cast<std::int16_t>(d), 0, 0.0f});
  write_valley(t.file("valley_vv.dat"), {{1, cells}});
  // The empty string stands for input that ends before an answer is given. It counts as a refusal,
  // like the capital letter.
  for (const char* answer : {"y\n", "Y\n", ""}) {
    channel_node_module_state().debugMode = true;
    ConsoleCapture cap(answer);
    bool stopped = false;
    try {
      ValleyFloorMask(v.list, v.dem, 0, 5.0f);
    } catch (const RunStopped&) {
      stopped = true;
    }
    // For the empty answer `answer[0]` is the terminating zero, which differs from 'y', so a stop
    // is expected there too.
    EXPECT_EQ(stopped, answer[0] != 'y') << answer;
    EXPECT_NE(cap.text().find("Continue (y/n)? "), std::string::npos);
    EXPECT_TRUE(file_exists(t.file("valleymask_vv.flt")));
    if (!stopped) {
      EXPECT_EQ(v.list.status, 0);
    }
  }
}

}  // namespace
}  // namespace kestrand
