/*
 * Pins the text of error reports and the rules for when they are printed, kept or end the run.
 * ReportError adds lines to an ErrorList, and by default prints and empties it; with print off,
 * the lines wait for a later call. Stop and fatal reports, like StopOnErrors itself, write the
 * waiting lines as one joined text and throw RunStopped. The tests catch that throw and compare
 * the captured console text.
 */
#include "variants/sediment/error_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/run_stop.h"
#include "tests/support/console_capture.h"

namespace kestrand::sediment {
namespace {

using kestrand::testing::ConsoleCapture;
using Lines = std::vector<std::string>;

TEST(SedimentReportError, ReportTable) {
  // Code 1000 adds no text of its own, while 999 is reported as unknown. A warning shows only
  // through its routine line, so without a routine it reads like a plain message. Blanks at the
  // end of the file name are dropped.
  struct Case {
    const char* what;
    int code;
    ErrorReport report;
    Lines want;
  } cases[] = {
      {"allocation",
       200,
       {.routine = "CopyFile in Utilities", .objectName = "thisdbf"},
       {"", " ERROR: CopyFile in Utilities", " Unable to allocate memory for object", " thisdbf"}},
      {"code 0", 0, {.message1 = "m"}, {"", " No errors", " m"}},
      {"code 1000", 1000, {.message1 = "m"}, {"", " m"}},
      {"code 999", 999, {.message1 = "m"}, {"", " Unknown error code.", " m"}},
      {"warning without routine", 1000, {.warning = true, .message1 = "m"}, {"", " m"}},
      {"warning", 1000, {.routine = "R", .warning = true}, {"", " WARNING: R"}},
      {"warning false", 1000, {.routine = "R", .warning = false}, {"", " ERROR: R"}},
      {"line 7", 1000, {.lineNumber = 7}, {"", " LINE: 7"}},
      {"line -15", 1000, {.lineNumber = -15}, {"", " LINE: -15"}},
      // The object name comes last, after the file, the messages and the line number.
      {"order",
       3,
       {.routine = "R",
        .fileName = "in.txt  ",
        .lineNumber = 42,
        .objectName = "obj",
        .message1 = "one",
        .message2 = "two",
        .message3 = "three"},
       {"", " ERROR: R", " Error in reading file", " FILE: in.txt", " one", " two", " three", " LINE: 42",
        " obj"}},
  };
  for (const Case& c : cases) {
    ConsoleCapture cap;
    // A new list for each case keeps lines of one report out of the next.
    ErrorList e;
    sediment::ReportError(e, c.code, c.report);
    EXPECT_EQ(cap.lines(), c.want) << c.what;
    EXPECT_FALSE(ErrorsPresent(e)) << c.what;
  }
}

TEST(SedimentReportError, LongRoutineCutTo80WithPrefix) {
  ConsoleCapture cap;
  ErrorList e;
  sediment::ReportError(e, 1000, {.routine = std::string(100, 'r'), .print = false});
  ASSERT_EQ(e.lines.size(), 1u);
  // The limit counts the prefix: 7 characters of "ERROR: " plus 73 of the routine make 80.
  EXPECT_EQ(e.lines[0], "ERROR: " + std::string(73, 'r'));
}

// A given print flag decides first: false keeps the lines, true prints and empties. Without it, a
// given clear flag decides: false keeps the lines and true drops them unprinted. So "a" and "b"
// pile up, "c" wipes them out, and "d" waits until "e" prints both.
TEST(SedimentReportError, PrintAndClearRule) {
  ConsoleCapture cap;
  ErrorList e;
  sediment::ReportError(
      e, 1000, {.message1 = "a", .print = false, .clear = true});  // clear looked at only without print
  sediment::ReportError(e, 1000, {.message1 = "b", .clear = false});
  EXPECT_TRUE(cap.lines().empty());
  EXPECT_EQ(e.lines.size(), 2u);
  sediment::ReportError(e, 1000, {.message1 = "c", .clear = true});
  EXPECT_FALSE(ErrorsPresent(e));
  EXPECT_TRUE(cap.lines().empty());
  sediment::ReportError(e, 1000, {.message1 = "d", .print = false});
  sediment::ReportError(e, 1000, {.message1 = "e", .print = true});
  EXPECT_EQ(cap.lines(), (Lines{"", " d", " e"}));
  EXPECT_FALSE(ErrorsPresent(e));
}

TEST(SedimentReportError, StopAndFatalJoinEarlierLinesWithCrLf) {
  for (const ErrorReport& flags :
       {ErrorReport{.message1 = "B", .stop = true}, ErrorReport{.message1 = "B", .fatal = true},
        ErrorReport{.message1 = "B", .stop = true, .fatal = true}}) {
    ConsoleCapture cap;
    ErrorList e;
    // The waiting line "A" must come out with "B", since nothing could print it after the throw.
    sediment::ReportError(e, 1000, {.message1 = "A", .print = false});
    EXPECT_THROW(sediment::ReportError(e, 1000, flags), RunStopped);
    EXPECT_EQ(cap.text(), " \nA\r\nB\n");
  }
}

// Upper-case UNIX and MAC change the line end; other names and no name give CR LF. UNIXES still
// counts as UNIX, but lower-case unix does not.
TEST(SedimentStopOnErrors, LineEndOfTheSystem) {
  struct Case {
    const char* system;
    std::string joined;
  } cases[] = {
      {"UNIX", "A\nB\nC"},      {"MAC", "A\rB\rC"},    {"pc", "A\r\nB\r\nC"},   {"PC", "A\r\nB\r\nC"},
      {nullptr, "A\r\nB\r\nC"}, {"UNIXES", "A\nB\nC"}, {"unix", "A\r\nB\r\nC"},
  };
  for (const Case& c : cases) {
    ConsoleCapture cap;
    ErrorList e;
    for (const char* s : {"A", "B", "C"}) AddErrorLine(s, e);
    if (c.system != nullptr) {
      EXPECT_THROW(StopOnErrors(e, c.system), RunStopped);
    } else {
      EXPECT_THROW(StopOnErrors(e), RunStopped);
    }
    EXPECT_EQ(cap.text(), " \n" + c.joined + "\n") << (c.system ? c.system : "(none)");
    EXPECT_TRUE(ErrorsPresent(e));  // not emptied: the run ends
  }
}

TEST(SedimentStopOnErrors, FourLongLinesCutAt256AndEmptyList) {
  ConsoleCapture cap;
  ErrorList e;
  for (char ch : {'a', 'b', 'c', 'd', 'e'}) AddErrorLine(std::string(80, ch), e);
  EXPECT_THROW(StopOnErrors(e, "PC"), RunStopped);
  // Three lines with their CR LF take 3 * 82 = 246 characters, which leaves 10 of the fourth and
  // none of the fifth.
  const std::string want = std::string(80, 'a') + "\r\n" + std::string(80, 'b') + "\r\n" +
                           std::string(80, 'c') + "\r\n" + std::string(10, 'd');
  EXPECT_EQ(cap.text(), " \n" + want + "\n");

  ConsoleCapture cap2;
  ErrorList empty;
  // An empty list still ends the run, with nothing but blank output.
  EXPECT_THROW(StopOnErrors(empty), RunStopped);
  EXPECT_EQ(cap2.lines(), (Lines{"", ""}));
}

}  // namespace
}  // namespace kestrand::sediment
