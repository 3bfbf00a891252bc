/*
 * Runs the flow-direction reader and the earlier length check on small 3 x 2 grids, comparing exit
 * status, console lines and stored cells. Each run writes a direction file for the grid id, points
 * the data record at it and calls the code inside run_main, so that a stop comes back as status 1
 * instead of ending the test program. The codes are 16-bit, which makes a whole file 12 bytes.
 */
#include "mirrabel/flow_directions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirrabel_fixture.h"

namespace kestrand::mirrabel::testfix {
namespace {

class FlowDirections : public ::testing::Test {
 protected:
  // Sets the frame again on each call, so GRIDID is "v1" afterwards whatever a test had put there;
  // d keeps the grid for the caller to inspect.
  int read(const std::vector<std::int32_t>& codes, std::vector<std::string>& lines) {
    files.write_directions("v1", codes);
    d.console = &kestrand::console();
    d.DATAPATH = "c:\\data\\";
    d.GRIDID = "v1";
    d.NCOLS = 3;
    d.NROWS = 2;
    ConsoleCapture cap("\n");
    const int status = kestrand::run_main([&] {
      read_flow_directions(d);
      return 0;
    });
    lines = cap.lines();
    return status;
  }
  MirrabelFiles files;
  MirrabelData d;
};

TEST_F(FlowDirections, ValuesAboveTheLargestCodeBecomeMinusOneAfterOneLine) {
  struct Case {
    std::vector<std::int32_t> file;
    std::vector<std::int16_t> dir;
    std::vector<std::string> lines;
  };
  // The limit lies between 128, which is kept, and 255, which is replaced. In the first case 255
  // and 300 both become -1, yet one line reports only the larger. Only size counts: 3 passes
  // unchanged.
  const std::vector<Case> cases = {
      {{1, 2, 255, 64, 300, 8}, {1, 2, -1, 64, -1, 8}, {"  Max dir: 300"}},
      {{1, 128, 4, 0, -1, 3}, {1, 128, 4, 0, -1, 3}, {}},
      // 65535 is -1 as a signed 16-bit value: no line.
      {{65535, 16, 32, 64, 1, 2}, {-1, 16, 32, 64, 1, 2}, {}},
      // Byte offset 2 x NCOLS is cell (1, 2).
      {{0, 0, 0, 7, 0, 0}, {0, 0, 0, 7, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    ASSERT_EQ(read(c.file, lines), 0);
    EXPECT_EQ(d.DIR.cells(), c.dir);
    EXPECT_EQ(lines, c.lines);
  }
  // d still holds the last case: column 1 of row 2 is index (2 - 1) * 3 + 0 = 3, where the 7
  // stands.
  EXPECT_EQ(d.DIR.val(1, 2), 7);
}

TEST_F(FlowDirections, ShortOrMissingFileStops) {
  std::vector<std::string> lines;
  EXPECT_EQ(read({1, 2, 4, 8, 16}, lines), 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"  Unable to read c:\\data\\dir_v1.rst", "  RETURN TO STOP"}));
  // Calling read() here would put "v1" back, so the reader is run directly.
  d.GRIDID = "none";
  ConsoleCapture cap("\n");
  EXPECT_EQ(kestrand::run_main([&] {
              read_flow_directions(d);
              return 0;
            }),
            1);
  EXPECT_EQ(cap.lines(),
            (std::vector<std::string>{"  Error opening c:\\data\\dir_none.rst", "  RETURN TO STOP"}));
}

// The look before the channel edges are mapped refuses a file shorter than the frame's cells (two
// bytes each) with its name and both lengths; a whole file passes, and the look goes on to the
// reach shapefile.
TEST_F(FlowDirections, ShortFileStopsBeforeTheEdgesAreMapped) {
  d.console = &kestrand::console();
  d.DATAPATH = "c:\\data\\";
  d.GRIDID = "v1";
  d.SHAPEFILE = "reaches";
  d.NCOLS = 3;
  d.NROWS = 2;
  auto check = [&](const std::vector<std::int32_t>& codes, std::vector<std::string>& lines) {
    files.write_directions("v1", codes);
    ConsoleCapture cap("\n");
    const int status = kestrand::run_main([&] {
      check_later_inputs(d);
      return 0;
    });
    lines = cap.lines();
    return status;
  };
  std::vector<std::string> lines;
  EXPECT_EQ(check({1, 2, 4, 8, 16}, lines), 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"  c:\\data\\dir_v1.rst is too short: 10 of 12 bytes",
                                             "  RETURN TO STOP"}));
  // Status is 1 again, so only the message shows that the length check passed.
  EXPECT_EQ(check({1, 2, 4, 8, 16, 32}, lines), 1);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"  Unable to open file c:\\data\\reaches.dbf", "  RETURN TO STOP"}));
}

}  // namespace
}  // namespace kestrand::mirrabel::testfix
