/*
 * Builds the toolbar from the item table and turns the user's actions into command numbers or
 * direct calls on the map view. CreateToolBarCombos makes a separator, a list or a painted button
 * for each table row, and has to run before the display methods have any effect. Buttons only
 * report their number through the command handler; the lists look up the view at each choice,
 * change its zoom and then call the after-choice callback. In the other direction the owner pushes
 * the scale and state into the lists, which does not come back as a choice.
 */
#include "solvaire/qt/map_toolbar.h"

#include <QAbstractItemView>
#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "platform/text.h"
#include "solvaire/core/map_view.h"
#include "solvaire/core/state_entries.h"
#include "solvaire/core/window_texts.h"
#include "solvaire/qt/qt_services.h"

namespace kestrand::solvaire::qt {

namespace {

// The ten button images, 16 x 15 pixels each, in the order of the buttons.
QIcon button_image(int index) {
  QPixmap pm(16, 15);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  // The horizontal stroke is drawn for either sign and reads as a minus; a positive sign adds the
  // vertical stroke that makes it a plus.
  auto magnifier = [&p](int sign) {
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(220, 235, 255));
    p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    p.setPen(QPen(QColor(120, 80, 30), 2.5));
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 13.5));
    p.setPen(QPen(Qt::black, 1.2));
    p.drawLine(QPointF(3.5, 6), QPointF(8.5, 6));
    if (sign > 0) p.drawLine(QPointF(6, 3.5), QPointF(6, 8.5));
  };
  auto states = [&p](const QColor& c) {
    QPolygonF outline;
    outline << QPointF(1, 4) << QPointF(6, 2) << QPointF(12, 3) << QPointF(15, 6) << QPointF(12, 12)
            << QPointF(6, 13) << QPointF(2, 10);
    p.setPen(QPen(c, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(outline);
    p.drawLine(QPointF(7, 2.5), QPointF(7, 12.5));
  };
  // The right arrow is the left one mirrored by x -> 16 - x: the start 13 becomes 3 and the head's
  // tip 1 becomes 15. A change to one branch needs the same change in the other.
  auto arrow = [&p](bool left) {
    QPainterPath path;
    if (left) {
      path.moveTo(13, 12);
      path.cubicTo(14, 4, 6, 2, 4, 7);
    } else {
      path.moveTo(3, 12);
      path.cubicTo(2, 4, 10, 2, 12, 7);
    }
    p.setPen(QPen(QColor(0, 90, 170), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    QPolygonF head;
    if (left) {
      head << QPointF(1, 5) << QPointF(6, 4) << QPointF(4, 10);
    } else {
      head << QPointF(15, 5) << QPointF(10, 4) << QPointF(12, 10);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 90, 170));
    p.drawPolygon(head);
  };
  switch (index) {
    case 0:
      magnifier(1);
      break;
    case 1:
      magnifier(-1);
      break;
    case 2:
      arrow(true);
      break;
    case 3:
      arrow(false);
      break;
    case 4:
      states(Qt::red);
      break;
    case 5:
      states(Qt::red);
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(8, 7, 5, 5));
      p.drawLine(QPointF(12.5, 11.5), QPointF(15, 14));
      break;
    case 6:
      p.setPen(QPen(Qt::red, 1));
      for (int a = 0; a < 8; ++a) {
        // Each ray is turned about the origin first and then moved to the centre (5, 5). For a =
        // 2, a turn of 90 degrees, the ray from (3, 0) to (5, 0) lands on (5, 8) to (5, 10).
        // Starting at radius 3 keeps the rays clear of the disc of radius 2.5 drawn next.
        QTransform t;
        t.translate(5, 5);
        t.rotate(45.0 * a);
        p.drawLine(t.map(QPointF(3, 0)), t.map(QPointF(5, 0)));
      }
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::yellow);
      p.drawEllipse(QPointF(5, 5), 2.5, 2.5);
      p.setPen(QPen(Qt::black, 1));
      p.drawLine(QPointF(12, 3), QPointF(12, 14));
      p.drawLine(QPointF(9, 14), QPointF(15, 14));
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::blue);
      p.drawRect(QRectF(12, 3, 4, 4));
      break;
    case 7:
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(QColor(255, 240, 120));
      p.drawEllipse(QRectF(4, 1, 8, 8));
      p.setBrush(QColor(150, 150, 150));
      p.drawRect(QRectF(6, 9, 4, 4));
      break;
    case 8:
      p.setPen(QPen(QColor(150, 0, 0), 3));
      p.drawLine(QPointF(3, 2), QPointF(13, 12));
      p.drawLine(QPointF(13, 2), QPointF(3, 12));
      break;
    // Takes index 9, the tenth button, and would also take any index beyond it.
    default: {
      QFont f = p.font();
      f.setPixelSize(14);
      f.setBold(true);
      p.setFont(f);
      p.setPen(QColor(200, 160, 0));
      p.drawText(QRect(0, 0, 16, 15), Qt::AlignCenter, "?");
      break;
    }
  }
  return QIcon(pm);
}

// Text typed into the zoom-scale list's field is never read: Return does not choose an entry.
class IgnoreReturn : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // True for the key press stops it here, so the combo box cannot match the typed text to an
      // entry and emit activated. The shortcut override returns false and travels on, without
      // reaching the base filter.
      if (key == Qt::Key_Return || key == Qt::Key_Enter) return event->type() == QEvent::KeyPress;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

CMapToolBar::CMapToolBar(QWidget* parent) : QToolBar(parent) {
  setObjectName("CMapToolBar");
}

int CMapToolBar::CreateToolBarCombos(QWidget* parent) {
  if (parent != nullptr && parentWidget() != parent) setParent(parent);
  setWindowTitle(QStringLiteral("Map"));
  setIconSize(QSize(16, 15));
  setMovable(true);
  setFloatable(true);
  setAllowedAreas(Qt::AllToolBarAreas);

  // The lists' font: bold "MS Sans Serif" 12 pixels high, or whatever the system has in its place.
  listFont_ = QFont(QStringLiteral("MS Sans Serif"));
  listFont_.setPixelSize(12);
  listFont_.setBold(true);

  // Counts buttons only: separators and lists continue before it advances. The order of the
  // buttons in the item table must therefore match the cases of button_image; a button inserted in
  // the middle shifts the images of those after it.
  int image = 0;
  for (const ToolbarItem& item : kToolbarItems) {
    const QString prompt = to_qstring(item_prompt(item.text));
    const QString tip = to_qstring(item_tooltip(item.text));
    if (item.number == 0) {
      addSeparator();
      continue;
    }
    if (item.number == kCmdZoomScaleList || item.number == kCmdStateList) {
      auto* list = new QComboBox(this);
      list->setObjectName(QString::number(item.number));
      list->setMaxVisibleItems(item.number == kCmdZoomScaleList ? 6 : 12);
      list->setToolTip(tip);
      list->setStatusTip(prompt);
      list->setFont(listFont_);
      if (item.number == kCmdZoomScaleList) {
        list->setEditable(true);
        list->setInsertPolicy(QComboBox::NoInsert);
        // The combo box and its line edit each handle keys, so both get a filter. The list is the
        // filters' parent and deletes them with itself.
        list->lineEdit()->installEventFilter(new IgnoreReturn(list));
        list->installEventFilter(new IgnoreReturn(list));
        for (std::string_view e : kZoomScaleEntries) list->addItem(to_qstring(e));
        // The first item added to an empty combo box becomes current; this undoes it, so that no
        // entry looks chosen before the view reports its scale.
        list->setCurrentIndex(-1);
        list->lineEdit()->clear();
        zoomScale_ = list;
        QObject::connect(list, &QComboBox::activated, this,
                         [this](int index) { OnSelchangeZoomScale(index); });
      } else {
        for (std::string_view e : kStateEntries) list->addItem(to_qstring(e));
        list->setCurrentIndex(-1);
        stateList_ = list;
        // activated comes from a user's choice and not from setCurrentIndex, which is why
        // SelectState can set the entry without causing a zoom. It also comes when the current
        // entry is chosen again, so that zooms to the state once more.
        QObject::connect(list, &QComboBox::activated, this, [this](int index) { OnSelchangeState(index); });
      }
      // The item's width, except that the state list widens to its longest entry in its own
      // font, so that every state's name shows whole; its drop-down is as wide as the list.
      list->setFixedWidth(item.number == kCmdStateList ? std::max(item.width, list->sizeHint().width())
                                                       : item.width);
      list->view()->setMinimumWidth(list->width());
      QAction* a = addWidget(list);
      // The widget's action carries the number too, so command() finds the lists as well as the
      // buttons.
      a->setData(item.number);
      continue;
    }
    QAction* a = addAction(button_image(image++), tip);
    a->setData(item.number);
    a->setToolTip(tip);
    a->setStatusTip(prompt);
    if (item.number == kCmdShowStateLine || item.number == kCmdShowCountyLine ||
        item.number == kCmdShowClimateStation)
      a->setCheckable(true);
    // A copy for the lambda, which runs long after the loop's reference has gone.
    const int number = item.number;
    QObject::connect(a, &QAction::triggered, this, [this, number]() {
      if (commandHandler_) commandHandler_(number);
    });
  }
  // Succeeds only when the item table held both list numbers; otherwise one of the pointers is
  // still null.
  return zoomScale_ != nullptr && stateList_ != nullptr ? 1 : 0;
}

QAction* CMapToolBar::command(int number) const {
  for (QAction* a : actions()) {
    // Separators carry no data, which toInt would read as 0, so they are passed over explicitly.
    if (!a->isSeparator() && a->data().toInt() == number) return a;
  }
  return nullptr;
}

void CMapToolBar::SetZoomScaleText(float scale) {
  if (zoomScale_ == nullptr) return;
  zoomScale_->lineEdit()->setText(to_qstring(zoom_scale_text(scale)));
  // A text wider than the field shows its beginning: the number's leading digits matter most.
  zoomScale_->lineEdit()->setCursorPosition(0);
}

void CMapToolBar::SelectState(std::string code) {
  if (stateList_ == nullptr) return;
  const int n = stateList_->count();
  for (int i = 0; i < n; ++i) {
    const std::string entry = to_std(stateList_->itemText(i));
    if (iequals(code, state_entry_code(entry))) {
      stateList_->setCurrentIndex(i);
      return;
    }
  }
}

void CMapToolBar::OnSelchangeZoomScale(int index) {
  if (index < 0 || zoomScale_ == nullptr) return;
  // The text comes from the entry at the index, so the scale shown in the field or anything typed
  // there plays no part.
  const float factor = zoom_entry_factor(to_std(zoomScale_->itemText(index)));
  CSolvaireView* view = viewLookup_ ? viewLookup_() : nullptr;
  if (view == nullptr) return;
  view->SetZoomScale(factor);
  if (afterChoice_) afterChoice_();
}

void CMapToolBar::OnSelchangeState(int index) {
  if (index < 0 || stateList_ == nullptr) return;
  const std::string code(state_entry_code(to_std(stateList_->itemText(index))));
  // Without a lookup, or when it finds no view, the choice is dropped and the after-choice
  // callback is not called.
  CSolvaireView* view = viewLookup_ ? viewLookup_() : nullptr;
  if (view == nullptr) return;
  // The zoom has to come before the callback, which reads the view's undo and redo state as the
  // zoom left it.
  view->ZoomToState(code);
  if (afterChoice_) afterChoice_();
}

}  // namespace kestrand::solvaire::qt
