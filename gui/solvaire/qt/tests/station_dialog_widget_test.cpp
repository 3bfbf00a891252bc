/*
 * Drives the Climate Station dialog through its widgets and checks what the user sees, which marks
 * reach the map stations and what lands in the output file. A test first builds a model over the
 * fixture's station list, then a dialog on that model and an output path. Recording message boxes
 * and a recording repainter stand in for the screen, so their counts can be asserted. The station
 * objects belong to the fixture and carry the listed and selected flags, which lets a test read
 * them after the dialog and model are gone.
 */
#include "solvaire/qt/station_dialog_widget.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <memory>

#include "solvaire/core/map_view.h"
#include "solvaire/core/recording_services.h"
#include "tests/support/temp_dir.h"

namespace kestrand::solvaire::qt {
namespace {

using Box = RecordingMessageBox::Box;

// Three stations around 46.5 N 117 W and one beyond a degree, as the document lists them.
class DialogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    add(46.6f, -117.3f, 1, "NORTH FIELD WA");
    add(46.52f, -117.02f, 2, "RIVER WA");
    add(46.9f, -116.5f, 3, "EAST HILL WA");
    add(48.0f, -117.0f, 4, "FAR AWAY WA");
  }
  void add(float lat, float lon, int number, const std::string& name) {
    // Each object has its own heap allocation, so the raw pointers in `list_` stay valid when
    // `owned_` grows.
    owned_.push_back(std::make_unique<CMapObject>(lat, lon, number, name, &view_));
    list_.push_back(owned_.back().get());
  }
  // The model works on the fixture's list, boxes and repainter, so flags and records accumulate
  // across the models of one test. A test declares its model before the dialog, so the dialog is
  // destroyed first.
  std::unique_ptr<CClimateStationDialog> model(int interpolation = 0) {
    return std::make_unique<CClimateStationDialog>(46.5f, -117.0f, "WA", &list_, interpolation, boxes,
                                                   &repaint);
  }

  kestrand::testing::TempDir dir;
  RecordingMessageBox boxes;
  RecordingRepaint repaint;
  // Declared before `owned_`, so it is destroyed after the stations that were given its address.
  CSolvaireView view_;
  std::vector<std::unique_ptr<CMapObject>> owned_;
  std::vector<CMapObject*> list_;
};

TEST_F(DialogFixture, ShowsThePointTheCandidatesAndTheChoices) {
  auto m = model();
  ClimateStationDialog d(*m, dir.file("out.txt"));
  EXPECT_EQ(d.windowTitle(), "Climate Station");
  EXPECT_EQ(d.latitude_edit()->text(), "46.5");
  EXPECT_EQ(d.longitude_edit()->text(), "-117");
  EXPECT_FALSE(d.latitude_edit()->isEnabled());
  EXPECT_FALSE(d.longitude_edit()->isEnabled());
  // FAR AWAY is 1.5 degrees north of the point, so three of the four stations are listed.
  ASSERT_EQ(d.station_list()->count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d.station_list()->item(i)->text().toStdString(), m->list_lines()[i]);
  // Added second but listed first: it lies 0.02 degree from the point each way, against 0.1 and
  // 0.3 for NORTH FIELD.
  EXPECT_TRUE(d.station_list()->item(0)->text().startsWith("RIVER WA ( "));
  EXPECT_TRUE(d.ok_button()->isEnabled());
  EXPECT_TRUE(d.ok_button()->isDefault());
  EXPECT_TRUE(d.nearest_choice()->isChecked());
  EXPECT_FALSE(d.interpolate_choice()->isEnabled());
  EXPECT_EQ(repaint.whole_map(), 1);  // the map shows the listed stations
  // `list_` keeps the order of the `add` calls, so indexes 0 to 2 are the near stations and 3 is
  // the far one.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list_[static_cast<size_t>(i)]->m_bListed, 1);
  EXPECT_EQ(list_[3]->m_bListed, 0);
  // The template's texts, as the picker shows them.
  QStringList texts;
  for (QLabel* l : d.findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("Longitute:"));
  EXPECT_TRUE(texts.contains("Latitude:"));
  EXPECT_TRUE(texts.contains("Climate Stations around this point:"));
  EXPECT_TRUE(
      texts.contains("Note: The first number in parentheses is mileage and the second number is weight."));
  EXPECT_EQ(d.findChild<QGroupBox*>()->title(), "Output Choice");
  EXPECT_EQ(d.interpolate_choice()->text(), "Interpolate data from surrounding stations");
  // The interpolation argument enables the second choice but leaves the nearest station as the
  // default.
  auto withInterpolation = model(1);
  ClimateStationDialog d2(*withInterpolation, std::string());
  EXPECT_TRUE(d2.interpolate_choice()->isEnabled());
  EXPECT_TRUE(d2.nearest_choice()->isChecked());
}

TEST_F(DialogFixture, SelectingALineRingsItsStation) {
  auto m = model();
  ClimateStationDialog d(*m, std::string());
  // Building the dialog may already have recorded repaints; clearing makes the counts below start
  // at zero.
  repaint.clear();
  d.station_list()->setCurrentRow(1);
  const CMapObject* second = m->entries()[1]->m_pStation;
  EXPECT_EQ(second->m_bSelected, 1);
  EXPECT_EQ(repaint.marks().size(), 1u);
  d.station_list()->setCurrentRow(2);
  EXPECT_EQ(second->m_bSelected, 0);
  EXPECT_EQ(m->entries()[2]->m_pStation->m_bSelected, 1);
  // The count is cumulative: one mark for the first selection, then two for the move, 1 + 2 = 3.
  EXPECT_EQ(repaint.marks().size(), 3u);
}

TEST_F(DialogFixture, OkWritesEveryStationWithInterpolation) {
  auto m = model(1);
  ClimateStationDialog d(*m, dir.file("out.txt"));
  // Without this the dialog would be hidden from the start and the visibility check after OK would
  // prove nothing.
  d.show();
  d.interpolate_choice()->setChecked(true);
  d.ok_button()->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_FALSE(d.isVisible());
  const std::vector<std::string> lines =
      kestrand::testing::split_lines(kestrand::testing::read_text_file(dir.file("out.txt")));
  // One header line plus three stations; the header ends with that count.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "46.500, -117.000, WA, 3");
  EXPECT_EQ(lines[1].substr(0, 7), "WA, 2, ");
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(DialogFixture, AFileThatCannotBeWrittenKeepsTheDialogOpen) {
  auto m = model();
  // Opening a file for writing does not create its parent folders, so this path fails.
  const std::string path = dir.file("no/such/folder/out.txt");
  ClimateStationDialog d(*m, path);
  d.show();
  d.ok_button()->click();
  EXPECT_NE(d.result(), QDialog::Accepted);
  EXPECT_TRUE(d.isVisible());
  // Comparing the whole record also proves that exactly one box appeared.
  EXPECT_EQ(boxes.boxes(), std::vector<Box>{(Box{"Can't open file " + path, "Error", MessageIcon::None})});
  d.reject();
}

TEST_F(DialogFixture, NoCandidateLeavesOkDisabled) {
  // More than 16 degrees of latitude south of every station, so the list comes out empty.
  CClimateStationDialog m(30.0f, -100.0f, "TX", &list_, 0, boxes, &repaint);
  ClimateStationDialog d(m, dir.file("out.txt"));
  d.show();
  EXPECT_EQ(d.station_list()->count(), 0);
  EXPECT_FALSE(d.ok_button()->isEnabled());
  // Called directly because a disabled button ignores `click()`; the handler itself must also
  // refuse an empty list.
  d.OnOK();
  EXPECT_TRUE(d.isVisible());
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.txt")));
  d.reject();
  EXPECT_EQ(d.result(), QDialog::Rejected);
}

// Whether a text-bearing widget shows its whole text in the place the layout gave it: its size
// hint (a word-wrapped label: its height at its width) fits its geometry, and it lies inside the
// dialog.
void expect_whole_text(QWidget* w, const QDialog& d) {
  SCOPED_TRACE(w->metaObject()->className() + std::string(" ") + w->objectName().toStdString());
  auto* label = qobject_cast<QLabel*>(w);
  // A wrapped label's size hint assumes a width of its own choosing, so the height is asked for at
  // the width it really got.
  if (label != nullptr && label->wordWrap()) {
    EXPECT_LE(label->heightForWidth(label->width()), label->height()) << label->text().toStdString();
  } else {
    EXPECT_LE(w->sizeHint().width(), w->width());
    EXPECT_LE(w->sizeHint().height(), w->height());
  }
  // A widget's own position is relative to its parent; mapping to the dialog makes nested widgets
  // comparable.
  const QRect inDialog(w->mapTo(&d, QPoint(0, 0)), w->size());
  EXPECT_TRUE(d.rect().contains(inDialog))
      << inDialog.x() << "," << inDialog.y() << " " << inDialog.width() << "x" << inDialog.height();
}

TEST_F(DialogFixture, EveryTextShowsWholeAtTheDefaultFont) {
  auto m = model(1);
  ClimateStationDialog d(*m, dir.file("out.txt"));
  EXPECT_EQ(d.font(), QApplication::font());
  d.show();
  // Lets pending layout work finish before any geometry is measured.
  QApplication::processEvents();
  const QList<QLabel*> labels = d.findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 4);
  for (QLabel* l : labels) expect_whole_text(l, d);
  const QList<QAbstractButton*> buttons = d.findChildren<QAbstractButton*>();
  // Two push buttons and two radio buttons, all reached through their common base class.
  ASSERT_EQ(buttons.size(), 4);
  for (QAbstractButton* b : buttons) expect_whole_text(b, d);
  auto* group = d.findChild<QGroupBox*>();
  expect_whole_text(group, d);
  EXPECT_LT(group->fontMetrics().horizontalAdvance(group->title()), group->width());
  // The template's order from top to bottom: the point, the list's caption and the list, the
  // note, the choices and the buttons side by side, OK on the left.
  auto top = [&d](QWidget* w) { return w->mapTo(&d, QPoint(0, 0)).y(); };
  QLabel* around = nullptr;
  QLabel* note = nullptr;
  for (QLabel* l : labels) {
    if (l->text().startsWith("Climate")) around = l;
    if (l->text().startsWith("Note")) note = l;
  }
  ASSERT_NE(around, nullptr);
  ASSERT_NE(note, nullptr);
  EXPECT_LT(top(d.latitude_edit()), top(around));
  EXPECT_LT(top(around), top(d.station_list()));
  EXPECT_LT(top(d.station_list()), top(note));
  EXPECT_LT(top(note), top(group));
  EXPECT_LT(top(d.nearest_choice()), top(d.interpolate_choice()));
  EXPECT_LT(top(group), top(d.ok_button()));
  // `x()` is relative to the parent, so this comparison needs both buttons to share one.
  EXPECT_LT(d.ok_button()->x(), d.findChild<QPushButton*>("2")->x());
  d.reject();
}

TEST_F(DialogFixture, TabOrderIsTheTemplateOrder) {
  auto m = model(1);
  ClimateStationDialog d(*m, dir.file("out.txt"));
  d.latitude_edit()->setEnabled(true);  // the edits take focus only when enabled
  d.longitude_edit()->setEnabled(true);
  std::vector<std::string> order;
  // The focus chain is a ring, so the walk may start at any widget; starting elsewhere only
  // rotates the expected names.
  QWidget* w = d.findChild<QPushButton*>("2");
  for (int i = 0; i < 7; ++i) {
    order.push_back(w->objectName().toStdString());
    // The chain also holds the dialog and widgets that take no focus, such as labels; the loop
    // below steps over them.
    w = w->nextInFocusChain();
    while (w->focusPolicy() == Qt::NoFocus || w == &d) w = w->nextInFocusChain();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"2", "1", "1006", "1007", "1002", "1003", "1005"}));
}

TEST_F(DialogFixture, ClosingTheDialogTakesTheMarksAway) {
  {
    // The inner scope destroys the dialog and then the model with neither OK nor cancel pressed,
    // so destruction alone must clear the flags.
    auto m = model();
    ClimateStationDialog d(*m, std::string());
    d.station_list()->setCurrentRow(0);
  }
  for (const CMapObject* s : list_) {
    EXPECT_EQ(s->m_bListed, 0);
    EXPECT_EQ(s->m_bSelected, 0);
  }
}

}  // namespace
}  // namespace kestrand::solvaire::qt
