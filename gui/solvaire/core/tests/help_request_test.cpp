/*
 * Checks how the help file's path follows from the program's path, how a request ends either in
 * the viewer or in an error box, and how the help window is laid out. Recorders take the place of
 * the message box and the viewer, so a request is judged by what they hold afterwards.
 */
#include "solvaire/core/help_request.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "solvaire/core/recording_services.h"
#include "tests/support/temp_dir.h"

namespace kestrand::solvaire {
namespace {

using Box = RecordingMessageBox::Box;

TEST(PickerHelp, HelpFileBesideTheProgram) {
  EXPECT_EQ(help_file_path("C:\\Tools\\Solvaire.exe"), "C:\\Tools\\Solvaire.chm");
  EXPECT_EQ(help_file_path("/opt/kestrand/bin/solvaire"), "/opt/kestrand/bin/solvaire.chm");
  // The dot of v1.2 belongs to a folder, not to an extension, so the path keeps it and .chm is
  // appended.
  EXPECT_EQ(help_file_path("/opt/v1.2/solvaire"), "/opt/v1.2/solvaire.chm");
  EXPECT_EQ(help_file_path("solvaire.x.exe"), "solvaire.x.chm");
}

TEST(PickerHelp, MissingHelpFileShowsTheBoxAndOpensNothing) {
  kestrand::testing::TempDir dir;
  // Read before the call, so that a change of folder made during the search would show in the last
  // comparison.
  const std::string cwd = std::filesystem::current_path().string();
  RecordingMessageBox boxes;
  RecordingHelp help;
  open_help_file(dir.file("solvaire"), boxes, help);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0], (Box{"Could not find Help file: " + dir.file("solvaire.chm"),
                                   "Error: Help not found", MessageIcon::Error}));
  EXPECT_TRUE(help.opened().empty());
  // The current folder never changes (a later default station file is written where the user is).
  EXPECT_EQ(std::filesystem::current_path().string(), cwd);
}

TEST(PickerHelp, PresentHelpFileGoesToTheViewer) {
  kestrand::testing::TempDir dir;
  kestrand::testing::write_text_file(dir.file("Solvaire.chm"), "help");
  RecordingMessageBox boxes;
  RecordingHelp help;
  open_help_file(dir.file("Solvaire"), boxes, help);
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(help.opened(), std::vector<std::string>{dir.file("Solvaire.chm")});
  // The file is found in another letter case too, as on Windows.
  RecordingHelp help2;
  open_help_file(dir.file("solvaire"), boxes, help2);
  EXPECT_TRUE(boxes.boxes().empty());
  // The viewer gets the name as it is spelled on disk, with its capital S, although the request
  // was in small letters.
  EXPECT_EQ(help2.opened(), std::vector<std::string>{dir.file("Solvaire.chm")});
}

TEST(PickerHelp, UnreadableHelpFileCountsAsMissing) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  kestrand::testing::TempDir dir;
  kestrand::testing::write_text_file(dir.file("solvaire.chm"), "help");
  // The file still exists after this, so a check for existence alone would send it to the viewer.
  std::filesystem::permissions(dir.file("solvaire.chm"), std::filesystem::perms::none);
  RecordingMessageBox boxes;
  RecordingHelp help;
  open_help_file(dir.file("solvaire"), boxes, help);
  EXPECT_EQ(boxes.boxes().size(), 1u);
  EXPECT_TRUE(help.opened().empty());
}

TEST(PickerHelp, HelpWindowLayout) {
  // Client width 300 and an OK button 75 wide: the button's left edge goes to 112.
  const HelpWindowLayout l = help_window_layout(300, 200, 75, 23);
  EXPECT_EQ(l.okLeft, 112);
  // The button stands 5 units above the bottom, at 172. The edit field gives up 25 units besides
  // the button's height and is 152 high.
  EXPECT_EQ(l.okTop, 200 - 23 - 5);
  EXPECT_EQ(l.editWidth, 280);
  EXPECT_EQ(l.editHeight, 200 - 23 - 25);
  // (75 - 100) / 2 is -12.5, and rounding down would give -13. A button wider than its window gets
  // a negative left edge instead of 0.
  EXPECT_EQ(help_window_layout(75, 50, 100, 23).okLeft, -12);  // halves truncate toward zero
}

}  // namespace
}  // namespace kestrand::solvaire
