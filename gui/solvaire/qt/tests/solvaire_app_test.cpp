/*
 * Starts the picker in-process on generated data and checks what a user meets: the frame, toolbar,
 * status bar and lists after a good start, or one message box and no main window after a failed
 * one. Each start-up test builds its own Picker, whose constructor writes the sample folder, runs
 * InitInstance and drains the event loop, so the widgets can be read straight away. Message boxes
 * and help requests go to recording services, and the tests compare what those recorded. The last
 * test shows the help dialog by itself and borrows only the fixture's event loop helper.
 */
#include "solvaire/qt/solvaire_app.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>

#include "picker_fixture.h"
#include "solvaire/core/state_entries.h"
#include "solvaire/core/window_texts.h"

namespace kestrand::solvaire::qt {
namespace {

using testing::Picker;
using Box = RecordingMessageBox::Box;

// Qt lists hidden top-level widgets too, so they are filtered out here. The pointers stay owned by
// Qt and are meant for immediate use.
std::vector<QWidget*> visible_windows() {
  std::vector<QWidget*> r;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) r.push_back(w);
  }
  return r;
}

TEST(PickerStartUp, OffscreenStartOnGeneratedData) {
  Picker p;
  // An assertion rather than an expectation: after a failed start main_window() is null, and the
  // lines below would dereference it.
  ASSERT_TRUE(p.started);
  EXPECT_TRUE(p.boxes.boxes().empty());
  CMainFrame* f = p.frame();
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->windowTitle(), "Solvaire");
  EXPECT_EQ(f->menuWidget(), nullptr);  // no menu bar
  EXPECT_EQ(f->minimumSize(), QSize(500, 500));
  EXPECT_EQ(f->size(), QSize(kDefaultFrameWidth, kDefaultFrameHeight));
  EXPECT_EQ(f->toolBarArea(f->map_toolbar()), Qt::TopToolBarArea);
  EXPECT_EQ(f->map_toolbar()->allowedAreas(), Qt::AllToolBarAreas);
  EXPECT_EQ(p.app->document().m_stateList.size(), 49u);
  // A default-constructed QSettings takes both names from the application object, so this checks
  // that start-up has set them there.
  EXPECT_EQ(QSettings().organizationName(), "Merovane Solvaire");
  EXPECT_EQ(QSettings().applicationName(), "Solvaire");

  // The status bar: the idle text, then the three key panes, blank.
  EXPECT_EQ(f->statusBar()->objectName(), "59393");
  EXPECT_EQ(f->idle_pane()->text(), "Double-click feft mouse button to pick a postion");
  EXPECT_TRUE(f->idle_pane()->isVisible());
  ASSERT_EQ(f->key_panes().size(), 3u);
  EXPECT_EQ(f->key_panes()[0]->objectName(), "CAP");
  EXPECT_EQ(f->key_panes()[1]->objectName(), "NUM");
  EXPECT_EQ(f->key_panes()[2]->objectName(), "SCRL");
  for (QLabel* pane : f->key_panes()) {
    EXPECT_TRUE(pane->text().isEmpty());
    EXPECT_TRUE(pane->isVisible());
  }
}

TEST(PickerStartUp, ToolbarItemsInTheirOrder) {
  Picker p;
  ASSERT_TRUE(p.started);
  const QList<QAction*> items = p.frame()->map_toolbar()->actions();
  ASSERT_EQ(items.size(), 15);
  // The three arrays run in parallel with the toolbar's actions. A 0 marks a separator, whose tip
  // and prompt are left empty and are not compared.
  const int numbers[] = {102, 103, 105, 106, 0, 110, 111, 0, 32774, 104, 61216, 0, 32789, 57665, 61217};
  const char* tips[] = {
      "Zoom In", "Zoom Out",        "Select a scale",    "Select a state",       "", "Undo",           "Redo",
      "",        "Show State Line", "Show County Lines", "Show Climate Station", "", "Refresh Window", "Exit",
      "Help"};
  const char* prompts[] = {"Zoom In",
                           "Zoom Out",
                           "Select a scale for Zooming",
                           "Select a state for zooming",
                           "",
                           "Undo",
                           "Redo",
                           "",
                           "Show State Line",
                           "Show County Lines",
                           "Show Climate Station",
                           "",
                           "Refresh Window",
                           "Quit the application; prompts to save documents",
                           "Help"};
  for (int i = 0; i < 15; ++i) {
    SCOPED_TRACE(i);
    QAction* a = items[i];
    if (numbers[i] == 0) {
      EXPECT_TRUE(a->isSeparator());
      continue;
    }
    EXPECT_EQ(a->data().toInt(), numbers[i]);
    QWidget* w = p.frame()->map_toolbar()->widgetForAction(a);
    ASSERT_NE(w, nullptr);
    // The texts may sit on the widget or on its action: the widget's own text counts first, and
    // the action's is used only when that is empty. The prompts below follow the same rule.
    EXPECT_EQ(w->toolTip().isEmpty() ? a->toolTip() : w->toolTip(), tips[i]);
    EXPECT_EQ(w->statusTip().isEmpty() ? a->statusTip() : w->statusTip(), prompts[i]);
  }
  // The layer buttons show pressed while their layer is shown; undo and redo start disabled.
  CMapToolBar* tb = p.frame()->map_toolbar();
  EXPECT_TRUE(tb->command(kCmdShowStateLine)->isChecked());
  EXPECT_FALSE(tb->command(kCmdShowCountyLine)->isChecked());
  EXPECT_FALSE(tb->command(kCmdShowClimateStation)->isChecked());
  EXPECT_FALSE(tb->command(kCmdUndoZoom)->isEnabled());
  EXPECT_FALSE(tb->command(kCmdRedoZoom)->isEnabled());

  // The lists: six scales, the 49 states in their order; the scale field shows 100.0%.
  QComboBox* scales = tb->zoom_scale_list();
  EXPECT_EQ(scales->objectName(), "105");
  EXPECT_EQ(scales->width(), 80);
  EXPECT_TRUE(scales->isEditable());
  ASSERT_EQ(scales->count(), 6);
  const char* entries[] = {"100%", "200%", "400%", "600%", "800%", "1000%"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(scales->itemText(i), entries[i]);
  EXPECT_EQ(scales->lineEdit()->text(), "100.0%");
  // No entry is selected although the field has text: "100.0%" is the current scale written into
  // the edit line, not the list entry "100%".
  EXPECT_EQ(scales->currentIndex(), -1);
  QComboBox* states = tb->state_list();
  EXPECT_EQ(states->objectName(), "106");
  // At least the item's 150 pixels, wider where the longest name needs it (the widget tests of the
  // toolbar check that every name fits).
  EXPECT_GE(states->width(), 150);
  EXPECT_FALSE(states->isEditable());
  ASSERT_EQ(states->count(), 49);
  for (int i = 0; i < 49; ++i)
    EXPECT_EQ(states->itemText(i).toStdString(), kStateEntries[static_cast<size_t>(i)]);
  // The loop compares the list only with the shared table, so these two literals pin the table's
  // own spelling and order. Indexes count from 0, so 16 is the 17th entry.
  EXPECT_EQ(states->itemText(16), "LA ( Louisisana )");
  EXPECT_EQ(states->itemText(47), "WV ( West Verginia )");
  EXPECT_EQ(states->currentIndex(), -1);
}

TEST(PickerStartUp, StatusBarShowsAPromptAndThenTheIdleTextAgain) {
  Picker p;
  ASSERT_TRUE(p.started);
  QStatusTipEvent tip(QStringLiteral("Zoom In"));
  // The main window turns a status tip event into a temporary status bar message, which hides the
  // bar's normal widgets. An empty tip clears the message and brings them back.
  QApplication::sendEvent(p.frame(), &tip);
  EXPECT_EQ(p.frame()->statusBar()->currentMessage(), "Zoom In");
  EXPECT_FALSE(p.frame()->idle_pane()->isVisible());
  QStatusTipEvent none{QString()};
  QApplication::sendEvent(p.frame(), &none);
  EXPECT_TRUE(p.frame()->statusBar()->currentMessage().isEmpty());
  EXPECT_TRUE(p.frame()->idle_pane()->isVisible());
}

TEST(PickerStartUp, SizeSwitchPlacesTheFrameAtTheOrigin) {
  Picker p({"-size", "800", "600"});
  ASSERT_TRUE(p.started);
  EXPECT_EQ(p.frame()->pos(), QPoint(0, 0));
  EXPECT_EQ(p.frame()->size(), QSize(800, 600));
  // A lone width leaves the frame as it was made.
  Picker q({"-size", "800"});
  EXPECT_EQ(q.frame()->size(), QSize(kDefaultFrameWidth, kDefaultFrameHeight));
}

TEST(PickerStartUp, TitleFromTheSwitch) {
  Picker p({"-WndTitle", "Pick for run 7"});
  EXPECT_EQ(p.frame()->windowTitle(), "Pick for run 7");
  // An empty title counts as no title, so the default stays.
  Picker q({"-WndTitle", ""});
  EXPECT_EQ(q.frame()->windowTitle(), "Solvaire");
}

TEST(PickerStartUp, MissingIndexEndsBeforeAnyWindowShows) {
  // Counted beforehand and compared afterwards, so a window left visible by something else in the
  // process does not fail the test.
  const size_t before = visible_windows().size();
  Picker p({}, SampleVariant::NoIndex);
  EXPECT_FALSE(p.started);
  EXPECT_EQ(p.app->main_window(), nullptr);
  // Comparing the whole list checks the text, caption and icon, and also that no second box
  // followed.
  EXPECT_EQ(p.boxes.boxes(),
            std::vector<Box>{(Box{"Can't open file mapdata.idx\nin the folder " + p.dir.path(), "Error",
                                  MessageIcon::None})});
  EXPECT_EQ(visible_windows().size(), before);
  EXPECT_TRUE(p.app->document().m_stateList.empty());
}

TEST(PickerStartUp, OtherDamagedDataEndsTheSameWay) {
  const struct {
    SampleVariant variant;
    const char* text;
  } cases[] = {{SampleVariant::LongIndex, "too many states\n{dir}\\mapdata.idx, line 50"},
               {SampleVariant::BadIndexLine, "bad data\n{dir}\\mapdata.idx, line 10"},
               {SampleVariant::ShortBlock, "bad data\n{dir}\\states.bin, block at byte "},
               {SampleVariant::NoCounties, "Can't open file counties_n.bin\nin the folder {dir}"}};
  for (const auto& c : cases) {
    Picker p({}, c.variant);
    EXPECT_FALSE(p.started);
    ASSERT_EQ(p.boxes.boxes().size(), 1u);
    std::string text = c.text;
    text.replace(text.find("{dir}"), 5, p.dir.path());
    // This message has a byte position in the middle, so only its start and its end are compared.
    if (c.variant == SampleVariant::ShortBlock) {
      // The byte position itself is checked by the loader's own tests.
      EXPECT_TRUE(p.boxes.boxes()[0].text.starts_with(text)) << p.boxes.boxes()[0].text;
      EXPECT_TRUE(p.boxes.boxes()[0].text.ends_with(" (state AL)")) << p.boxes.boxes()[0].text;
    } else {
      EXPECT_EQ(p.boxes.boxes()[0].text, text);
    }
    EXPECT_EQ(p.app->main_window(), nullptr);
  }
}

TEST(PickerStartUp, DataFolderDefaultsToTheCurrentFolder) {
  // Without DataDir the files are read from "."; the test's folder holds none of them.
  Picker p({}, SampleVariant::Good, false);
  EXPECT_FALSE(p.started);
  EXPECT_EQ(
      p.boxes.boxes(),
      std::vector<Box>{(Box{"Can't open file mapdata.idx\nin the folder .", "Error", MessageIcon::None})});
}

TEST(PickerStartUp, MissingDataFolderIsNamedInTheBox) {
  // The false keeps the fixture from adding its own -DataDir, so this is the only one given. The
  // fixture expands "{dir}" in it.
  Picker p({"-DataDir", "{dir}/no-such-folder"}, SampleVariant::Good, false);
  EXPECT_FALSE(p.started);
  EXPECT_EQ(p.app->main_window(), nullptr);
  // The ending "(no such folder)" tells a missing folder from an existing one that merely lacks
  // the index.
  EXPECT_EQ(p.boxes.boxes(), std::vector<Box>{(Box{"Can't open file mapdata.idx\nin the folder " +
                                                       p.dir.path() + "/no-such-folder (no such folder)",
                                                   "Error", MessageIcon::None})});
}

TEST(PickerStartUp, HelpCommandShowsTheMissingFileBox) {
  Picker p;
  ASSERT_TRUE(p.started);
  // The same command runs twice, before and after the file exists, which shows that the file is
  // looked for on each request and not just at start-up. The expected path is the one the fixture
  // hands to the application, with ".chm" added.
  p.frame()->map_toolbar()->command(kCmdHelp)->trigger();
  EXPECT_EQ(p.boxes.boxes(), std::vector<Box>{(Box{"Could not find Help file: " + p.dir.file("solvaire.chm"),
                                                   "Error: Help not found", MessageIcon::Error})});
  EXPECT_TRUE(p.help.opened().empty());
  kestrand::testing::write_text_file(p.dir.file("solvaire.chm"), "help");
  p.frame()->map_toolbar()->command(kCmdHelp)->trigger();
  EXPECT_EQ(p.help.opened(), std::vector<std::string>{p.dir.file("solvaire.chm")});
}

TEST(PickerStartUp, NoKeyIsBound) {
  // Ctrl+N and Ctrl+O (and the other keys of the old menu's table) are bound to nothing.
  Picker p;
  ASSERT_TRUE(p.started);
  // The search covers all descendants of the frame. QShortcut objects are checked separately
  // because they can bind a key without any action.
  for (QAction* a : p.frame()->findChildren<QAction*>())
    EXPECT_TRUE(a->shortcuts().isEmpty()) << a->text().toStdString();
  EXPECT_TRUE(p.frame()->findChildren<QShortcut*>().isEmpty());
}

TEST(PickerStartUp, ExitClosesTheFrame) {
  Picker p;
  ASSERT_TRUE(p.started);
  p.frame()->map_toolbar()->command(kCmdExit)->trigger();
  // The frame is still reached through the application here, so closing must hide it without
  // destroying it.
  EXPECT_FALSE(p.frame()->isVisible());
}

TEST(HelpWindow, OkStaysCentredAndTheWindowKeepsItsMinimum) {
  CHelpDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "Help Window for Solvaire");
  EXPECT_EQ(dialog.minimumSize(), QSize(350, 200));
  dialog.show();
  dialog.resize(300, 150);  // cannot be made smaller than its minimum
  // The resize reaches the layout through events, so the sizes are read only after the loop has
  // run.
  Picker::settle();
  EXPECT_EQ(dialog.size(), QSize(350, 200));
  dialog.resize(500, 300);
  Picker::settle();
  const int w = dialog.ok_button()->width();
  const int h = dialog.ok_button()->height();
  // The button's size depends on style and font, so it is measured. For a button of 80 by 25, the
  // position is (210, 270), 5 pixels above the bottom edge, and the text area is 480 by 250.
  EXPECT_EQ(dialog.ok_button()->pos(), QPoint((500 - w) / 2, 300 - h - 5));
  EXPECT_EQ(dialog.text()->size(), QSize(480, 300 - h - 25));
  EXPECT_TRUE(dialog.text()->isReadOnly());
}

}  // namespace
}  // namespace kestrand::solvaire::qt
