/*
 * Checks how error reports gather in an ErrorList and how they leave it. ReportError can print and
 * empty the list at once or leave its lines for PrintErrors; JoinErrorLines makes one string of
 * them, and StopOnErrors writes such a string and throws RunStopped, which run_main turns into
 * status 1. No test shares a list with another, so no lines carry over.
 */
#include "inputfile/error_list.h"

#include <gtest/gtest.h>

#include "platform/run_stop.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;

TEST(ReportError, FullReportPrintsInOrderAndEmptiesTheList) {
  ConsoleCapture cap;
  ErrorList e;
  ReportError(e, 2,
              {.routine = "WriteGridHeader in Grid_Module", .fileName = "c:\\x.hdr", .objectName = "grid"});
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: WriteGridHeader in Grid_Module",
                                " File could not be opened for write-access", " FILE: c:\\x.hdr", " grid"}));
  EXPECT_FALSE(ErrorsPresent(e));
  EXPECT_TRUE(e.lines.empty());
}

TEST(ReportError, CodeTexts) {
  struct Case {
    int code;
    Lines want;
  } cases[] = {
      {1000, {"", " only"}},
      {42, {"", " Unknown error code.", " only"}},
      {0, {"", " No errors", " only"}},
      {5, {"", " Error in reading file: EOR or EOF encountered", " only"}},
  };
  for (const auto& c : cases) {
    ConsoleCapture cap;
    ErrorList e;
    ReportError(e, c.code, {.message = "only"});
    EXPECT_EQ(cap.lines(), c.want) << c.code;
  }
}

TEST(ReportError, PrintFalseGathersLinesEvenWithClear) {
  ConsoleCapture cap;
  ErrorList e;
  ReportError(e, 1000, {.message = "a", .print = false});
  // With print off, clear has no effect: "a" and "b" both stay for PrintErrors.
  ReportError(e, 1000, {.message = "b", .print = false, .clear = true});
  EXPECT_TRUE(cap.lines().empty());
  ASSERT_EQ(e.lines.size(), 2u);
  // Stored lines are padded to 80 characters, even for a one-letter message.
  EXPECT_EQ(e.lines[0].size(), 80u);
  PrintErrors(e);
  EXPECT_EQ(cap.lines(), (Lines{"", " a", " b"}));
  EXPECT_FALSE(ErrorsPresent(e));

  cap.clear();
  // When clear is given without print, nothing is printed: true drops the lines, false keeps them.
  ReportError(e, 1000, {.message = "c", .clear = true});
  EXPECT_FALSE(ErrorsPresent(e));
  ReportError(e, 1000, {.message = "d", .clear = false});
  EXPECT_TRUE(ErrorsPresent(e));
  EXPECT_TRUE(cap.lines().empty());
}

TEST(ReportError, LongLinesAreCutAt80) {
  ErrorList e;
  AddErrorLine(std::string(100, 'x'), e);
  EXPECT_EQ(e.lines[0], std::string(80, 'x'));
}

TEST(JoinErrorLines, FourFullLinesInto256) {
  ErrorList e;
  for (char c : std::string("abcd")) AddErrorLine(std::string(80, c), e);
  std::string text;
  JoinErrorLines(e, text, 256, "PC");
  // Three full lines with two-character breaks take 3 * 82 = 246 characters, so only 10 of the 256
  // are left for the fourth.
  std::string want = std::string(80, 'a') + "\r\n" + std::string(80, 'b') + "\r\n" + std::string(80, 'c') +
                     "\r\n" + std::string(10, 'd');
  EXPECT_EQ(text, want);
  JoinErrorLines(e, text, 256, "UNIX");
  EXPECT_EQ(text.substr(80, 1), "\n");
  JoinErrorLines(e, text, 256, "MAC");
  // The MAC break is one character, so the next line starts at index 81.
  EXPECT_EQ(text.substr(80, 2), "\rb");
}

TEST(StopOnErrors, PrintsJoinedTextAndEndsTheRun) {
  ConsoleCapture cap;
  int status = run_main([] {
    ErrorList e;
    ReportError(e, 1000, {.routine = "main", .message = "NewInputFile failed", .stop = true});
    return 0;
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(cap.text(), " \nERROR: main\r\nNewInputFile failed\n");
}

TEST(StopOnErrors, EmptyListWritesEmptyLineAndEmptyText) {
  ConsoleCapture cap;
  ErrorList e;
  EXPECT_THROW(StopOnErrors(e), RunStopped);
  EXPECT_EQ(cap.text(), " \n\n");
}

}  // namespace
}  // namespace kestrand
