// Dorvique writes each requested grid as soon as it is complete and releases each grid after its
// last reader. Over a table of request mixes, every file a run writes equals, byte for byte, the
// file the whole-grid form writes (every grid of every phase held to the end of the run and written
// by the grid writers), and the lines of the output stage keep the order of the requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "channel/network/channel_network.h"
#include "datatable/data_table.h"
#include "dem/d8.h"
#include "dem/dem.h"
#include "dorvique/channel_grids.h"
#include "dorvique/derived_grids.h"
#include "dorvique/grid_requests.h"
#include "dorvique/pin_gep_pass.h"
#include "dorvique_fixture.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "inputfile/utilities.h"
#include "platform/clock.h"
#include "platform/file_units.h"
#include "platform/text.h"
#include "tests/support/valley_fixture.h"

namespace kestrand::dorvique::testing {

namespace valley = kestrand::testing::valley;
namespace {

namespace v = valley;
using kestrand::testing::read_binary_file;

class RequestMix : public DorviqueRunTest {
 protected:
  // Writes every request of the keyword file `input` through the whole-grid form, each to its
  // OUTPUT FILE followed by "_ref"; a second PIN or GEP request writes nothing (its grid is gone).
  void write_reference(const std::string& input) {
    utilities_state().reset();
    dem_module_state().reset();
    channel_node_module_state().reset();
    datatable_state().reset();
    file_units().reset();
    DEM_TYPE dem;
    DorviqueGrids grids;
    DorviqueChannels channels;
    DorviqueSettings settings;
    std::vector<GRIDREQUEST_TYPE> requests;
    ErrorList errors;
    const LocalDateTime today = now_local();
    dem.createdBy = kProgramName;
    dem.version.clear();
    dem.compiledOn = kReleaseDate;
    dem.createdOn = stamp_date(today.year, today.month, today.day);
    INPUTFILETYPE inputFile = NewInputFile(input);
    ASSERT_EQ(inputFile.status, 0);
    ReadDorviqueKeywords(inputFile, dem, requests, settings, errors);
    inputFile.CloseInputFile(false);
    dem.resolveDEMname();
    ASSERT_EQ(dem.status, 0);
    if (settings.needsSurfaceMetrics()) SurfaceMetricPhase(dem, settings, grids, errors);
    if (settings.channelNodeMask) ChannelNodeMaskPhase(dem, settings, grids, channels, errors);
    if (settings.pin) PinPhase(dem, settings, grids);
    bool pinWritten = false;
    bool gepWritten = false;
    for (GRIDREQUEST_TYPE& request : requests) {
      const std::string_view grid = trim_right(request.name);
      const std::string ref = std::string(trim_right(request.outputFile)) + "_ref";
      if (grid == kSlope) WritefltR4(dem.grad, ref);
      if (grid == kPlanCurv) WritefltR4(dem.plan, ref);
      if (grid == kProfCurv) WritefltR4(dem.prof, ref);
      if (grid == kBcontour) WritefltR4(dem.bcon, ref);
      if (grid == kPIN && !std::exchange(pinWritten, true)) WritefltR4(grids.PIN, ref);
      if (grid == kGEP && !std::exchange(gepWritten, true)) WritefltR4(grids.GEP, ref);
      if (grid == kMask) WritefltI4(grids.mask, ref);
      if (grid == kD8) {
        BuildD8(dem);
        WritefltI4(dem.D8, ref);
      }
      if (grid == kWings) {
        GRIDREQUEST_TYPE copy = request;
        copy.outputFile = ref;
        WingRequest(dem, settings, copy, grids, channels, errors, console());
      }
    }
  }

  // The lines of the output stage: those that name a request's output, in their order.
  static std::vector<std::string> output_lines(const std::vector<std::string>& lines) {
    std::vector<std::string> picked;
    for (const std::string& l : lines)
      if (l.rfind(" Created ", 0) == 0 || l.rfind(" writeflt failed for ", 0) == 0) picked.push_back(l);
    return picked;
  }

  struct Mix {
    const char* label;
    std::string body;                   // the request lines
    std::vector<std::string> expected;  // the output-stage lines, in order
    std::vector<std::string> compared;  // the outputs compared with the whole-grid form
  };

  void check(const Mix& mix) {
    SCOPED_TRACE(mix.label);
    const std::string input = write_input("LENGTH SCALE: 20\n" + mix.body, std::string(mix.label) + ".txt");
    std::vector<std::string> lines;
    {
      ConsoleCapture cap;
      // A request whose grid was released before it fails its write; the run still ends normally.
      ASSERT_EQ(run_with({input}), 0);
      lines = cap.lines();
    }
    EXPECT_EQ(output_lines(lines), mix.expected);
    {
      ConsoleCapture quiet;
      write_reference(input);
    }
    for (const std::string& name : mix.compared) {
      for (const char* ext : {".flt", ".hdr"}) {
        SCOPED_TRACE(name + ext);
        ASSERT_TRUE(std::filesystem::exists(out(name) + ext));
        ASSERT_TRUE(std::filesystem::exists(out(name) + "_ref" + ext));
        EXPECT_EQ(read_binary_file(out(name) + ext), read_binary_file(out(name) + "_ref" + ext));
      }
    }
  }

  std::string line(const char* kind, const std::string& name) const {
    return std::string(" ") + kind + out(name);
  }
};

// A rough surface with a few nodata cells: the surface grids and PIN and GEP in every arrangement of
// held, streamed and repeated requests.
TEST_F(RequestMix, SurfaceGridsEqualTheWholeGridForm) {
  std::mt19937 rng(20261218u);
  std::uniform_real_distribution<float> noise(-3.0f, 3.0f);
  std::vector<std::vector<float>> rows = plane_rows(23, 10.0, 0.08, -0.05);
  for (auto& row : rows)
    for (float& z : row) z += noise(rng);
  rows[0][0] = rows[5][7] = rows[11][22] = rows[22][3] = -9999.0f;
  write_dem(rows, 10.0);

  const std::vector<Mix> mixes = {
      {"surface",
       "GRID: SLOPE, OUTPUT FILE = " + out("s") + "\nGRID: PLAN CURVATURE, OUTPUT FILE = " + out("pc") +
           "\nGRID: PROFILE CURVATURE, OUTPUT FILE = " + out("fc") +
           "\nGRID: BCONTOUR, OUTPUT FILE = " + out("b") + "\n",
       {line("Created GRADIENT file ", "s"), line("Created PLAN CURVATURE file ", "pc"),
        line("Created PROFILE CURVATURE file ", "fc"), line("Created BCONTOUR file ", "b")},
       {"s", "pc", "fc", "b"}},
      // GEP reads the gradient and Bcontour after the surface pass: both are held and streamed.
      {"gep-held",
       "GRID: BCONTOUR, OUTPUT FILE = " + out("b1") + "\nGRID: GEP, MIN SLOPE = 0.05, OUTPUT FILE = " +
           out("g1") + "\nGRID: SLOPE, OUTPUT FILE = " + out("s1") +
           "\nGRID: PIN, OUTPUT FILE = " + out("p1") + "\nGRID: SLOPE, OUTPUT FILE = " + out("s2") + "\n",
       {line("Created BCONTOUR file ", "b1"), line("Created GEP file ", "g1"),
        line("Created GRADIENT file ", "s1"), line("Created PIN file ", "p1"),
        line("Created GRADIENT file ", "s2")},
       {"b1", "g1", "s1", "p1", "s2"}},
      // GEP alone: its gradient and Bcontour are held but written nowhere; PIN is never a grid.
      {"gep-alone",
       "GRID: GEP, OUTPUT FILE = " + out("g2") + "\n",
       {line("Created GEP file ", "g2")},
       {"g2"}},
      // A second PIN request finds its grid released, as before.
      {"pin-twice",
       "GRID: PIN, OUTPUT FILE = " + out("p2") + "\nGRID: PLAN CURVATURE, OUTPUT FILE = " + out("pc2") +
           "\nGRID: PIN, OUTPUT FILE = " + out("p3") + "\n",
       {line("Created PIN file ", "p2"), line("Created PLAN CURVATURE file ", "pc2"),
        line("writeflt failed for ", "p3")},
       {"p2", "pc2"}},
  };
  for (const Mix& mix : mixes) check(mix);
  EXPECT_FALSE(std::filesystem::exists(out("p3.flt")));
}

// The valley with its channel nodes: GEP with the channel-node mask (Bcontour changed by the PIN
// pass), the mask grid, D8 grids and drainage wings in orders that release the D8 and mask grids
// between requests.
TEST_F(RequestMix, ChannelGridsEqualTheWholeGridForm) {
  v::write_valley(dir.path());
  CHANNELNODELIST_TYPE list;
  v::build_nodes(dir.path(), list);
  ASSERT_EQ(list.status, 0);

  const std::vector<Mix> mixes = {
      {"demo-like",
       "GRID: SLOPE, OUTPUT FILE = " + out("s") + "\nGRID: BCONTOUR, OUTPUT FILE = " + out("b") +
           "\nGRID: PIN, OUTPUT FILE = " + out("p") +
           "\nGRID: GEP, MAX VALUE = 50, MASK CHANNEL NODES = y, OUTPUT FILE = " + out("g") +
           "\nGRID: D8, OUTPUT FILE = " + out("d") +
           "\nGRID: CHANNEL NODE MASK, MASK VALUE = 5, OUTPUT FILE = " + out("m") +
           "\nGRID: WINGS, BY NODE, OUTPUT FILE = " + out("w") + "\n",
       {line("Created GRADIENT file ", "s"), line("Created BCONTOUR file ", "b"),
        line("Created PIN file ", "p"), line("Created GEP file ", "g"),
        line("Created D8 flow direction grid ", "d"), line("Created channel node mask grid ", "m"),
        line("Created Drainage Wing file ", "w")},
       {"s", "b", "p", "g", "d", "m", "w"}},
      // Bcontour after GEP; the mask requested twice, once after the wings; D8 after and between wings.
      {"wings-first",
       "GRID: WINGS, BY NODE, OUTPUT FILE = " + out("w1") + "\nGRID: CHANNEL NODE MASK, OUTPUT FILE = " +
           out("m1") + "\nGRID: GEP, MASK CHANNEL NODES = y, OUTPUT FILE = " + out("g1") +
           "\nGRID: D8, OUTPUT FILE = " + out("d1") + "\nGRID: WINGS, BY NODE, OUTPUT FILE = " + out("w2") +
           "\nGRID: BCONTOUR, OUTPUT FILE = " + out("b1") + "\nGRID: D8, OUTPUT FILE = " + out("d2") +
           "\nGRID: CHANNEL NODE MASK, OUTPUT FILE = " + out("m2") + "\n",
       {line("Created Drainage Wing file ", "w1"), line("Created channel node mask grid ", "m1"),
        line("Created GEP file ", "g1"), line("Created D8 flow direction grid ", "d1"),
        line("Created Drainage Wing file ", "w2"), line("Created BCONTOUR file ", "b1"),
        line("Created D8 flow direction grid ", "d2"), line("Created channel node mask grid ", "m2")},
       {"w1", "m1", "g1", "d1", "w2", "b1", "d2", "m2"}},
  };
  for (const Mix& mix : mixes) check(mix);
}

}  // namespace
}  // namespace kestrand::dorvique::testing
