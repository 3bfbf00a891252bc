/*
 * Writes small instruction and parameter files, attaches them to a node list with SetParameterFile
 * and checks that the readers find their values by line position. Coefficients come from the
 * parameter file and method numbers from the instruction file. A reader that fails sets the list's
 * status to -1, hands back -1 and prints a message, which ConsoleCapture compares line by line.
 */
#include "channel/nodes/parameter_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;

// A parameter file of `n` lines: line k holds "k.5 x" unless set below.
std::string parameter_text(int n, const std::vector<std::pair<int, std::string>>& set) {
  std::string text;
  for (int k = 1; k <= n; ++k) {
    std::string line = std::to_string(k) + ".5 label";
    for (const auto& [at, s] : set)
      if (at == k) line = s;
    text += line + "\r\n";
  }
  return text;
}

// t must stay the first member: members are initialised in declaration order, and both paths are
// made from it.
struct Files {
  testing::TempDir t;
  std::string instr = t.file("Omberlin_instructions.txt");
  std::string param = t.file("Omberlin_parameters.txt");
  Files(const std::string& paramText) {
    testing::write_text_file(instr, "1\n2\n3\n4\n5\n6\n7\n  3   width\n\n-2\n");
    testing::write_text_file(param, paramText);
  }
};

TEST(ParameterFiles, ReadersBeforeAttachingReportTheUnit) {
  CHANNELNODELIST_TYPE list;
  float a = 0, b = 0, c = 0;
  ConsoleCapture cap;
  // The variables start at 0, so a -1 afterwards shows that the reader itself set them.
  WidthParameters(list, a, b, c);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(a, -1.0f);
  EXPECT_EQ(c, -1.0f);
  EXPECT_EQ(WidthMethod(list), -1);
  double x0 = 0, x1 = 0;
  float s0 = 0, s1 = 0;
  std::int32_t order = 0;
  GetGradientParameters(list, x0, x1, s0, s1, order);
  EXPECT_EQ(order, -1);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: WidthParameters in ChannelNode_Module", " Parameter file unit number not set",
                   "", " ERROR: WidthMethod in ChannelNode_Module", " Instruction file unit number not set",
                   "", " ERROR: GetGradientParameters in ChannelNode_Module",
                   " Parameter file unit number is not set"}));
}

TEST(ParameterFiles, ItemsByLinePosition) {
  Files f(parameter_text(44, {{18, "100.25"}, {22, "2"}, {27, "0.5 0.3 0.2"}}));
  CHANNELNODELIST_TYPE list;
  SetParameterFile(list, f.instr, f.param);
  ASSERT_EQ(list.status, 0);
  // Unit numbers start at 11, and 0 means no file is attached. The instruction file is opened
  // first and so has the lower number.
  EXPECT_GE(list.instr_unit, 11);
  EXPECT_GT(list.param_unit, list.instr_unit);
  float a = 0, b = 0, c = 0;
  ConsoleCapture cap;
  DepthParameters(list, a, b, c);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(a, 0.5f);  // line 27's first number; the next two from lines 28 and 29
  EXPECT_EQ(b, 28.5f);
  EXPECT_EQ(c, 29.5f);
  WidthParameters(list, a, b, c);
  EXPECT_EQ(a, 24.5f);
  EXPECT_EQ(c, 26.5f);
  FlowCoefficients(list, a, b, c);
  EXPECT_EQ(a, 42.5f);
  EXPECT_EQ(c, 44.5f);
  double x0 = 0, x1 = 0;
  float s0 = 0, s1 = 0;
  std::int32_t order = 0;
  GetGradientParameters(list, x0, x1, s0, s1, order);
  EXPECT_EQ(x0, 100.25);
  EXPECT_EQ(x1, 19.5);
  EXPECT_EQ(s0, 20.5f);
  EXPECT_EQ(s1, 21.5f);
  EXPECT_EQ(order, 2);
  EXPECT_EQ(cap.lines(),
            (Lines{" Depth coefficients: 0.5 28.5 29.5", " Width coefficients: 24.5 25.5 26.5",
                   " Flow coefficients: 42.5 43.5 44.5", " Gradient coefficients:", " XgradMin: 100.25",
                   " XgradMax: 19.5", " SgradMin: 20.5", " SgradMax: 21.5", " Polyfit order: 2"}));
  // Each call rewinds.
  DepthParameters(list, a, b, c);
  EXPECT_EQ(a, 0.5f);
  // Model types: line 8 as read, line 9 blank (the read crosses it to line 10), line 10.
  EXPECT_EQ(WidthMethod(list), 3);
  EXPECT_EQ(DepthMethod(list), -2);
  EXPECT_EQ(FlowMethod(list), -2);
}

TEST(ParameterFiles, BlankLineShiftsAndShortFileFails) {
  {
    Files f(parameter_text(44, {{24, "   "}}));
    CHANNELNODELIST_TYPE list;
    SetParameterFile(list, f.instr, f.param);
    float a = 0, b = 0, c = 0;
    ConsoleCapture cap;
    WidthParameters(list, a, b, c);
    EXPECT_EQ(a, 25.5f);
    EXPECT_EQ(b, 26.5f);
    EXPECT_EQ(c, 27.5f);
  }
  {
    Files f(parameter_text(28, {}));
    CHANNELNODELIST_TYPE list;
    SetParameterFile(list, f.instr, f.param);
    float a = 0, b = 0, c = 0;
    ConsoleCapture cap;
    DepthParameters(list, a, b, c);
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(a, -1.0f);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: DepthParameters in ChannelNode_Module", " FILE: " + f.param,
                                  " Error reading regression equation coefficients"}));
    WidthParameters(list, a, b, c);
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(a, 24.5f);
  }
  {  // a word where a number must stand
    Files f(parameter_text(44, {{43, "none"}}));
    CHANNELNODELIST_TYPE list;
    SetParameterFile(list, f.instr, f.param);
    float a = 0, b = 0, c = 0;
    ConsoleCapture cap;
    FlowCoefficients(list, a, b, c);
    EXPECT_EQ(list.status, -1);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: FlowCoefficients in ChannelNode_Module", " FILE: " + f.param,
                                  " Error reading regression equation coefficients from parameters file"}));
  }
}

TEST(ParameterFiles, MissingFiles) {
  testing::TempDir t;
  const std::string param = t.file("p.txt");
  testing::write_text_file(param, parameter_text(44, {}));
  CHANNELNODELIST_TYPE list;
  ConsoleCapture cap;
  // The parameter file exists, but the missing instruction file ends the call first, so both units
  // stay 0.
  SetParameterFile(list, t.file("none.txt"), param);
  EXPECT_EQ(list.status, -1);
  EXPECT_EQ(list.instr_unit, 0);
  EXPECT_EQ(list.param_unit, 0);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: SetParameterFile in ChannelNode_Module",
                   " File could not be opened for read-access", " FILE: " + t.file("none.txt")}));
  // The instruction file found in another letter case; the parameter file missing.
  testing::write_text_file(t.file("omberlin_instructions.txt"), "1\n2\n3\n4\n5\n6\n7\n8\n9\nx\n");
  // The name on disk starts with a small o, yet the file is found. The instruction file stays
  // attached although the call fails on the parameter file, so the method readers below still
  // work.
  SetParameterFile(list, t.file("Omberlin_instructions.txt"), t.file("none.txt"));
  EXPECT_EQ(list.status, -1);
  EXPECT_GE(list.instr_unit, 11);
  EXPECT_EQ(list.param_unit, 0);
  EXPECT_EQ(DepthMethod(list), 9);
  ConsoleCapture cap2;
  EXPECT_EQ(FlowMethod(list), -1);
  EXPECT_EQ(cap2.lines(), (Lines{"", " ERROR: flowMethod in ChannelNode_Module",
                                 " Error reading flow method in instruction file"}));
}

}  // namespace
}  // namespace kestrand
