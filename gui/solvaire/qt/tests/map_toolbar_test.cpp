/*
 * Shows the toolbar in a real main window and measures its two drop-down lists. The helper asks
 * the style for the room left to the text, which is less than the list's width, and the test holds
 * the entries' widths against it.
 */
#include "solvaire/qt/map_toolbar.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QMainWindow>
#include <QStyle>
#include <QStyleOptionComboBox>

#include "solvaire/core/state_entries.h"
#include "solvaire/core/window_texts.h"

namespace kestrand::solvaire::qt {
namespace {

// The text field of a closed list, as the style lays it out at the list's present size.
QRect text_field(const QComboBox& list) {
  QStyleOptionComboBox option;
  // Filled by hand because QComboBox's own initStyleOption is protected.
  option.initFrom(&list);
  option.rect = QRect(QPoint(0, 0), list.size());
  option.editable = list.isEditable();
  option.frame = list.hasFrame();
  return list.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &list);
}

TEST(MapToolbarLists, EveryStateNameShowsWholeInTheStateList) {
  QMainWindow frame;
  auto* toolbar = new CMapToolBar(&frame);
  ASSERT_EQ(toolbar->CreateToolBarCombos(&frame), 1);
  frame.addToolBar(toolbar);
  frame.show();
  // Pending layout events must run first, or the widths below would not be final.
  QApplication::processEvents();
  QComboBox* states = toolbar->state_list();
  ASSERT_NE(states, nullptr);
  // A list with too few entries would otherwise pass, since the loop measures just what is there.
  ASSERT_EQ(states->count(), static_cast<int>(kStateEntries.size()));
  // The toolbar item's width stays the least.
  EXPECT_GE(states->width(), 150);
  EXPECT_LE(states->sizeHint().width(), states->width());
  const QRect field = text_field(*states);
  const QFontMetrics fm(states->font());
  for (int i = 0; i < states->count(); ++i) {
    SCOPED_TRACE(states->itemText(i).toStdString());
    EXPECT_LE(fm.horizontalAdvance(states->itemText(i)), field.width());
  }
  EXPECT_GE(states->view()->width(), states->width());
  QComboBox* scales = toolbar->zoom_scale_list();
  ASSERT_NE(scales, nullptr);
  EXPECT_GE(scales->width(), 80);
  // These texts come from the entry table, so one absent from the list is measured too.
  for (std::string_view e : kZoomScaleEntries)
    EXPECT_LE(fm.horizontalAdvance(QString::fromUtf8(e.data(), static_cast<int>(e.size()))),
              text_field(*scales).width());
}

}  // namespace
}  // namespace kestrand::solvaire::qt
