#include "mirrabel/stage_progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/console_capture.h"

namespace kestrand::mirrabel {
namespace {

using namespace std::chrono_literals;
using Clock = StageProgress::Clock;

// A stage on a clock a test moves: no line before the interval has passed, then one line per
// interval with the count done at that moment, never two within one interval.
TEST(StageProgress, WritesALineOncePerIntervalAndNoneOnAShortStage) {
  Clock::time_point t{};
  testing::ConsoleCapture cap;
  StageProgress p(console(), "Hillslopes profiled for", 40, "reaches", 5s, [&t] { return t; });
  struct Step {
    Clock::duration advance;
    std::int64_t done;
  };
  const Step steps[] = {{1s, 1}, {3s, 2},  {999ms, 3}, {1ms, 4}, {4s, 5},
                        {2s, 6}, {30s, 7}, {0s, 8},    {5s, 40}};
  for (const Step& s : steps) {
    t += s.advance;
    p.done(s.done);
  }
  EXPECT_EQ(cap.lines(),
            (std::vector<std::string>{
                " Hillslopes profiled for 4 of 40 reaches", " Hillslopes profiled for 6 of 40 reaches",
                " Hillslopes profiled for 7 of 40 reaches", " Hillslopes profiled for 40 of 40 reaches"}));
  EXPECT_EQ(p.lines(), 4);
}

TEST(StageProgress, TheSystemClockWritesNothingOnAStageOfMilliseconds) {
  testing::ConsoleCapture cap;
  StageProgress p(console(), "Hillslopes profiled for", 3, "reaches");
  for (int i = 1; i <= 3; ++i) p.done(i);
  EXPECT_TRUE(cap.lines().empty());
  EXPECT_EQ(p.lines(), 0);
}

}  // namespace
}  // namespace kestrand::mirrabel
