#include "solvaire/core/command_line.h"

#include <gtest/gtest.h>

#include <climits>

namespace kestrand::solvaire {
namespace {

CPickerCommandLineInfo parse(const std::vector<std::string>& args) {
  CPickerCommandLineInfo info;
  ParseCommandLine(args, info);
  return info;
}

struct Expected {
  std::string title;
  std::string dataDir;
  std::string state;
  std::string outFile;
  int width = -1;
  int height = -1;
  int interpolation = 0;
};

void expect_fields(const CPickerCommandLineInfo& info, const Expected& e) {
  EXPECT_EQ(info.m_strWndTitle, e.title);
  EXPECT_EQ(info.m_strDataDir, e.dataDir);
  EXPECT_EQ(info.m_strState, e.state);
  EXPECT_EQ(info.m_strOutFile, e.outFile);
  EXPECT_EQ(info.m_nWndWidth, e.width);
  EXPECT_EQ(info.m_nWndHeight, e.height);
  EXPECT_EQ(info.m_bEnInterpolation, e.interpolation);
}

TEST(PickerSwitches, TableOfCommandLines) {
  struct Case {
    std::vector<std::string> args;
    Expected expected;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{"-state", "WA"}, {"", "", "WA", "", -1, -1, 0}},
      // The switch mark may be '/', and switch names ignore case; values keep theirs.
      {{"/STATE", "wa"}, {"", "", "wa", "", -1, -1, 0}},
      {{"-size", "800", "600"}, {"", "", "", "", 800, 600, 0}},
      // A lone width at the end leaves the height at -1, so no size is applied.
      {{"-size", "800"}, {"", "", "", "", 800, -1, 0}},
      // Each value loses its '-' on the way in.
      {{"-size", "-1", "-1"}, {"", "", "", "", 1, 1, 0}},
      {{"-OutFile", "-x.txt"}, {"", "", "", "x.txt", -1, -1, 0}},
      // A value beginning with '/' is kept whole: an absolute path.
      {{"-DataDir", "/data"}, {"", "/data", "", "", -1, -1, 0}},
      {{"-DataDir", "C:\\Data"}, {"", "C:\\Data", "", "", -1, -1, 0}},
      // The values after a switch are taken whatever they look like.
      {{"-size", "-state", "WA"}, {"", "", "", "", 0, 0, 0}},
      {{"-EnInterpolation", "1"}, {"", "", "", "", -1, -1, 1}},
      {{"-zoom", "3"}, {}},
      {{"input.txt"}, {}},
      {{"-WndTitle", ""}, {}},
      {{"-WndTitle", "My picker"}, {"My picker", "", "", "", -1, -1, 0}},
      // The last of a switch given twice wins.
      {{"-state", "WA", "-state", "CO", "-size", "1", "2", "-size", "3", "4"}, {"", "", "CO", "", 3, 4, 0}},
      {{"-size", "12abc", "x"}, {"", "", "", "", 12, 0, 0}},
      {{"-size", "  +640", "99999999999"}, {"", "", "", "", 640, INT_MAX, 0}},
      {{"-state"}, {}},
      {{"-size", "800", "600", "-state", "WA", "-DataDir", "C:\\Data", "-OutFile", "C:\\Run\\stations.txt",
        "-EnInterpolation", "/wndtitle", "Picker"},
       {"Picker", "C:\\Data", "WA", "C:\\Run\\stations.txt", 800, 600, 1}},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    expect_fields(parse(c.args), c.expected);
  }
}

TEST(PickerSwitches, ParseParamTakesTheSplitArgument) {
  CPickerCommandLineInfo info;
  info.ParseParam("SIZE", true, false);
  EXPECT_TRUE(info.awaiting_value());
  info.ParseParam("640", true, false);  // a flag argument is still a value here
  EXPECT_TRUE(info.awaiting_value());
  info.ParseParam("480", false, true);
  EXPECT_FALSE(info.awaiting_value());
  EXPECT_EQ(info.m_nWndWidth, 640);
  EXPECT_EQ(info.m_nWndHeight, 480);
  info.ParseParam("WA", false, true);  // a plain argument without a pending switch
  EXPECT_EQ(info.m_strState, "");
}

TEST(PickerSwitches, AtoiAsC) {
  EXPECT_EQ(atoi_text(""), 0);
  EXPECT_EQ(atoi_text("abc"), 0);
  EXPECT_EQ(atoi_text(" \t-42x"), -42);
  EXPECT_EQ(atoi_text("+7"), 7);
  EXPECT_EQ(atoi_text("- 7"), 0);
  EXPECT_EQ(atoi_text("-99999999999"), INT_MIN);
  EXPECT_EQ(atoi_text("2147483647"), INT_MAX);
}

}  // namespace
}  // namespace kestrand::solvaire
