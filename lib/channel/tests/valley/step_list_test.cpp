/*
 * Checks how a list of step heights is saved to a text file, read back and searched. The file
 * holds a header line and then one step a line, and STEP_TYPE keeps the steps in an optional
 * vector, so a list that was never read differs from one read as empty. Tests that touch files
 * work in a temporary directory, and a ConsoleCapture around a call catches its messages for exact
 * comparison. Passing an ErrorList changes the messages and, for a list already filled, whether
 * the old steps survive.
 */
#include "channel/valley/step_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/valley/valley_run.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;

TEST(StepList, DefaultStepsSaveAndReadBackEqual) {
  testing::TempDir t;
  const std::string name = t.file("steplist_10_m.csv");
  STEP_TYPE out;
  out.steps = ValleyParameters().steps;
  ASSERT_EQ(out.NumSteps(), 16);
  {
    ConsoleCapture cap;
    out.SaveToDisk(name + "   ");  // trailing blanks are not part of the name
    EXPECT_TRUE(cap.lines().empty());
  }
  const Lines lines = testing::split_lines(testing::read_text_file(name));
  // Sixteen steps below the header make 17 lines, so step k stands at lines[k]: lines[2] is the
  // second step, 0.5.
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0], " Channel depth increments for delineating floodplain inundation");
  EXPECT_EQ(lines[2], " 0.5");
  STEP_TYPE in;
  in.ReadFromDisk(name);
  ASSERT_TRUE(in.steps.has_value());
  EXPECT_EQ(*in.steps, *out.steps);
  EXPECT_EQ(in.FirstStep(), 0.0f);
  EXPECT_EQ(in.LastStep(), 20.0f);
  EXPECT_EQ(in.StepValue(6), 3.0f);
  // Saving again over the file replaces it.
  STEP_TYPE two;
  two.steps = std::vector<float>{1.0f, 2.0f};
  // The file holds 17 lines by now and this save leaves three, so any step left over from the
  // longer list would show in the read below.
  two.SaveToDisk(name);
  STEP_TYPE back;
  back.ReadFromDisk(name);
  EXPECT_EQ(*back.steps, (std::vector<float>{1.0f, 2.0f}));
}

TEST(StepList, HeaderOnlyFileGivesNoSteps) {
  testing::TempDir t;
  const std::string name = t.file("steps.csv");
  testing::write_text_file(name, " Channel depth increments for delineating floodplain inundation\r\n");
  STEP_TYPE s;
  s.ReadFromDisk(name);
  ASSERT_TRUE(s.steps.has_value());
  EXPECT_EQ(s.NumSteps(), 0);
  // Without steps the scan ends at once and gives NumSteps() + 1 = 1.
  EXPECT_EQ(s.StepIndex(5.0f), 1);
  EXPECT_EQ(s.StepIndex(-5.0f), 1);
}

// The index counts from 1 and names the first step at or above the height: 0.25 passes 0.0 and
// stops at 0.5, giving 2. Above the last step it is one past the end, as 2.01 gives 5 for four
// steps, so compare it with NumSteps() before using it to pick a step.
TEST(StepList, StepIndexScansFromTheFirstStep) {
  STEP_TYPE s;
  s.steps = std::vector<float>{0.0f, 0.5f, 1.0f, 2.0f};
  struct Case {
    float h;
    std::int32_t index;
  };
  for (const Case& c : {Case{-1.0f, 1}, Case{0.0f, 1}, Case{0.25f, 2}, Case{0.5f, 2}, Case{1.0f, 3},
                        Case{1.5f, 4}, Case{2.0f, 4}, Case{2.01f, 5}})
    EXPECT_EQ(s.StepIndex(c.h), c.index) << c.h;
}

TEST(StepList, ANonNumberEndsTheList) {
  testing::TempDir t;
  const std::string name = t.file("steps.csv");
  // The blank line is passed over and the text after 2.5 is ignored. The word stops the read, so
  // 4.0 is left out although it is a number.
  testing::write_text_file(name, " header\n 1.5\n\n 2.5 extra\nthree\n 4.0\n");
  STEP_TYPE s;
  s.ReadFromDisk(name);
  EXPECT_EQ(*s.steps, (std::vector<float>{1.5f, 2.5f}));
}

TEST(StepList, ReadingIntoAFilledList) {
  testing::TempDir t;
  const std::string name = t.file("steps.csv");
  testing::write_text_file(name, " header\n 7\n");
  {
    // With an error list the old steps stay and the file is not read.
    STEP_TYPE s;
    s.steps = std::vector<float>{1.0f};
    ErrorList errors;
    ConsoleCapture cap;
    s.ReadFromDisk(name, &errors);
    EXPECT_EQ(*s.steps, std::vector<float>{1.0f});
    EXPECT_FALSE(ErrorsPresent(errors));
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: SUBROUTINE ReadFromDisk in MODULE ValleyElevation_Modul",
                                  " Step list already allocated"}));
  }
  {
    // Without one the old steps are replaced, with two console lines.
    STEP_TYPE s;
    s.steps = std::vector<float>{1.0f};
    ConsoleCapture cap;
    s.ReadFromDisk(name);
    EXPECT_EQ(*s.steps, std::vector<float>{7.0f});
    EXPECT_EQ(cap.lines(),
              (Lines{" SUBROUTINE ReadFromDisk in MODULE ValleyElevation_Modul",
                     " Step list has already been allocated; will be deallocated and reassigned"}));
  }
}

TEST(StepList, FilesThatCannotBeOpened) {
  testing::TempDir t;
  // The directory is missing too, so opening fails for writing as well as for reading.
  const std::string missing = t.file("no/such/steps.csv");
  STEP_TYPE s;
  s.steps = std::vector<float>{1.0f};
  {
    ConsoleCapture cap;
    s.SaveToDisk(missing);
    EXPECT_EQ(cap.lines(), Lines{" Error opening file " + missing +
                                 "in Subroutine SaveToDisk, Module ValleyElevation_Module"});
  }
  {
    ErrorList errors;
    ConsoleCapture cap;
    s.SaveToDisk(missing, &errors);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: SUBROUTINE SaveToDisk in MODULE ValleyElevation_Module",
                                  " File could not be opened for write-access", " FILE: " + missing}));
  }
  STEP_TYPE r;
  {
    ConsoleCapture cap;
    r.ReadFromDisk(missing);
    EXPECT_EQ(cap.lines(), Lines{" Error opening file " + missing});
  }
  // A failed open leaves the optional without a value, so test it before reading the steps.
  EXPECT_FALSE(r.steps.has_value());
  {
    ErrorList errors;
    ConsoleCapture cap;
    r.ReadFromDisk(missing, &errors);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: SUBROUTINE ReadFromDisk in MODULE ValleyElevation_Modul",
                                  " File could not be opened for read-access", " FILE: " + missing}));
  }
  EXPECT_FALSE(r.steps.has_value());
}

}  // namespace
}  // namespace kestrand
