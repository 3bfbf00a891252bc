/*
 * Checks the exact text the console writes and reads, and the exit status and console lines that
 * run_main makes of a body's end. The tests and run_main write through the same console(), so a
 * ConsoleCapture made before the call under test collects what either writes, and its text or
 * lines are then compared whole. Two further tests cover the grid writer of the test support, one
 * of them by reading its file back through GDAL.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand {
namespace {

TEST(Console, FreeLinesBeginWithOneBlankAndInputEndsEmpty) {
  // One line ends in CR LF and the other in LF alone; both must come back without their ending.
  testing::ConsoleCapture cap("first\r\nsecond\n");
  console().free_line("Started");
  console().empty_line();
  console().write("Input file: ");
  console().write_line("x");
  EXPECT_EQ(cap.text(), " Started\n \nInput file: x\n");
  EXPECT_EQ(console().read_line(), "first");
  EXPECT_EQ(console().read_line(), "second");
  EXPECT_EQ(console().read_line(), "");
  EXPECT_EQ(console().read_line(), "");
}

TEST(ConsoleCapture, LinesKeepAnEmptyLineWrittenLast) {
  using Lines = std::vector<std::string>;
  testing::ConsoleCapture cap;
  console().free_line("a");
  console().write_line("");
  EXPECT_EQ(cap.lines(), (Lines{" a", ""}));
  cap.clear();
  EXPECT_TRUE(cap.lines().empty());
  console().write("Continue (y/n)? ");
  // A prompt with no line end still counts as a line, and its trailing blank is dropped.
  EXPECT_EQ(cap.lines(), (Lines{"Continue (y/n)?"}));
}

TEST(ConsoleHold, HoldsBackLinesUntilReleasedOrDropsThem) {
  using Lines = std::vector<std::string>;
  testing::ConsoleCapture cap;
  console().free_line("before");
  {
    ConsoleHold hold;
    console().free_line("ERROR: held");
    console().write_line("as written");
    // The hold gives the text without the leading blank that free_line adds on the console.
    EXPECT_EQ(hold.lines(), (Lines{"ERROR: held", "as written"}));
    EXPECT_EQ(cap.lines(), Lines{" before"});
  }
  {
    ConsoleHold hold;
    console().free_line("kept");
    // Releasing passes on only what is held so far: the hold goes on, so the next line is lost
    // when the scope ends.
    hold.release();
    console().free_line("dropped");
  }
  console().free_line("after");
  EXPECT_EQ(cap.lines(), (Lines{" before", " kept", " after"}));
}

TEST(TinyGrid, RowsOfDifferentLengthsAreRefused) {
  testing::TempDir t;
  EXPECT_THROW(testing::write_tiny_flt(t.file("ragged"), {{1, 2}, {3, 4, 5}}, 0.0, 0.0, 1.0),
               std::invalid_argument);
}

TEST(RunMain, StoppedRunExitsWithOne) {
  EXPECT_EQ(run_main([] { return 0; }), 0);
  // The return type is spelled out because a lambda that only throws would deduce void, which
  // std::function<int()> does not accept.
  EXPECT_EQ(run_main([]() -> int { throw RunStopped(); }), 1);
}

// A stop message that names a file on a drive no KESTRAND_DRIVE_ variable maps is followed by the
// folder that drive stood for ("/"), so that a user can tell where the program looked; a mapped
// drive, which the user set, and a message that names no drive leave the stop message last.
TEST(RunMain, StopMessageNamingAnUnmappedDriveIsFollowedByItsFolder) {
  using Lines = std::vector<std::string>;
  testing::TempDir c;
  c.map_drive('c');
  // A value inherited from the environment would map d: and the expected line would not appear.
  unsetenv("KESTRAND_DRIVE_D");
  for (const char* message :
       {"Unable to open file c:\\data\\elev_jb.flt", "Unable to open file elev_jb.flt"}) {
    testing::ConsoleCapture cap;
    EXPECT_EQ(run_main([&]() -> int { throw RunStopped(message); }), 1);
    // Nothing is expected because run_main does not print the stop message itself, only the
    // folders of unmapped drives.
    EXPECT_EQ(cap.lines(), Lines{}) << message;
  }
  testing::ConsoleCapture cap;
  EXPECT_EQ(run_main([]() -> int { throw RunStopped("Cannot read d:\\data\\elev_jb.flt"); }), 1);
  EXPECT_EQ(cap.lines(), (Lines{" Drive d: is the folder / (KESTRAND_DRIVE_D is not set)"}));
}

TEST(RunMain, FailedAllocationExitsWithOneAndSaysSo) {
  using Lines = std::vector<std::string>;
  const struct {
    std::function<int()> body;
    const char* line;
  } cases[] = {
      {[]() -> int { throw std::bad_alloc(); }, " ERROR: not enough memory for this run; it ends here"},
      {[]() -> int {
         std::vector<double> v;
         // For 8-byte elements max_size() lies far below the largest size_t, so adding 1 does not
         // wrap to 0.
         v.resize(v.max_size() + std::size_t{1});  // throws std::length_error
         return 0;
       },
       " ERROR: an array larger than memory can hold was asked for; the run ends here"},
  };
  for (const auto& c : cases) {
    testing::ConsoleCapture cap;
    EXPECT_EQ(run_main(c.body), 1);
    EXPECT_EQ(cap.lines(), (Lines{c.line}));
  }
}

TEST(GdalProbe, TinyFloatRasterOpensWithItsSize) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  testing::TempDir t;
  testing::write_tiny_flt(t.file("tiny"), {{1, 2, 3}, {4, 5, 6}}, 100.0, 200.0, 10.0);
  auto r = testing::gdalinfo_json(t.file("tiny.flt"));
  ASSERT_EQ(r.status, 0) << r.output;
  // GDAL gives columns before rows; 2 rows of 3 values keep a swap from going unnoticed.
  EXPECT_NE(r.output.find("\"size\":[\n    3,\n    2\n  ]"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace kestrand
