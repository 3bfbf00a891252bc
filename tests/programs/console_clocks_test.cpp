// The console comparison's clock masks (tests/support/console_clocks.h) against the clock lines the
// run timer writes in both of its forms: two runs at different times, in any minute and second,
// compare equal once masked, and no other text of a line is masked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inputfile/utilities.h"
#include "platform/clock.h"
#include "tests/support/console_capture.h"
#include "tests/support/console_clocks.h"

namespace kestrand::testing {
namespace {

// The console of a timer started and finished at `at` in `form`.
std::vector<std::string> timer_lines(const LocalDateTime& at, TimerForm form) {
  ConsoleCapture capture;
  set_clock_source([at] { return at; });
  utilities_state().reset();
  Timer(true, std::nullopt, form);
  Timer(std::nullopt, true, form);
  set_clock_source({});
  utilities_state().reset();
  return capture.lines();
}

struct ClockPair {
  const char* name;
  LocalDateTime first;
  LocalDateTime second;
};

// Times the masks must not tell apart: a one-digit minute and second on both sides of a second (the
// first ten minutes of an hour), noon against the morning, a day against the next.
const ClockPair kPairs[] = {
    {"SecondStraddled", {2026, 12, 29, 7, 2, 9, 54}, {2026, 12, 29, 7, 2, 10, 0}},
    {"MorningAndNoon", {2026, 12, 29, 7, 2, 9, 0}, {2026, 12, 29, 12, 0, 0, 0}},
    {"NoonAndAfternoon", {2026, 12, 29, 12, 0, 0, 0}, {2026, 12, 29, 23, 59, 59, 999}},
    {"MidnightStraddled", {2026, 12, 31, 23, 59, 59, 999}, {2027, 1, 1, 0, 0, 0, 0}},
};

TEST(ConsoleClocks, TimerLinesOfTwoRunsCompareEqualOnceMaskedInBothForms) {
  for (const TimerForm form : {TimerForm::Standard, TimerForm::NoonAM}) {
    for (const ClockPair& p : kPairs) {
      SCOPED_TRACE(std::string(p.name) +
                   (form == TimerForm::NoonAM ? " (Jessamor's form)" : " (standard form)"));
      const std::vector<std::string> a = timer_lines(p.first, form);
      const std::vector<std::string> b = timer_lines(p.second, form);
      ASSERT_EQ(a.size(), 4u);
      ASSERT_NE(a, b);  // the masks have something to do
      EXPECT_EQ(mask_clocks(a), mask_clocks(b));
      for (const std::string& l : mask_clocks(a)) {
        if (l.empty()) continue;
        EXPECT_TRUE(l == " Started <date> at <time>" || l == " Done    <date> at <time>") << l;
      }
    }
  }
}

TEST(ConsoleClocks, EachClockFormIsMaskedWhole) {
  struct Case {
    const char* line;
    const char* masked;
  };
  const Case cases[] = {
      // Jessamor's form: minutes, seconds and milliseconds right-aligned with blanks.
      {" Started December 29, 2026 at 7: 2 AM", " Started <date> at <time>"},
      {" Started December 29, 2026 at 7: 2: 9: 54 AM", " Started <date> at <time>"},
      {" Done    December 29, 2026 at 12: 0: 0:  0 AM", " Done    <date> at <time>"},
      // The standard form: minutes with two digits, the "Done" line's hour with its leading blank.
      {" Started December 29, 2026 at 7:02 AM", " Started <date> at <time>"},
      {" Started December 29, 2026 at 7:02: 9: 54 AM", " Started <date> at <time>"},
      {" Done    December 29, 2026 at  7:02: 9: 54 AM", " Done    <date> at <time>"},
      {" Done    December 29, 2026 at 12:00: 0:  0 PM", " Done    <date> at <time>"},
      {" Elapsed CPU (seconds): 0.125", " Elapsed CPU (seconds): <seconds>"},
      {" Elapsed CPU (seconds):    12.5", " Elapsed CPU (seconds):    <seconds>"},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_clocks(std::string(c.line)), c.masked) << c.line;
}

TEST(ConsoleClocks, OtherTextIsKept) {
  const std::vector<std::string> lines = {
      " Number of reaches:       12",
      " ratio 3:45",
      " 10:30 of 12",
      " Maytime 5, 2024",
      "",
      " WARNING: c:\\in.txt line 3: unknown keyword SUMMARY STATS; line skipped"};
  EXPECT_EQ(mask_clocks(lines), lines);
}

}  // namespace
}  // namespace kestrand::testing
