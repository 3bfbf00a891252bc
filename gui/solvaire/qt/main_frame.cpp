/*
 * Hosts the map view as the central widget and ties it to the toolbar and status bar through
 * callbacks. Construction makes the view alone; OnCreate has to follow to make the bars, and until
 * then scale, state and button updates return without effect. A button's number arrives in
 * OnCommand, which calls the view and then copies the view's layer flags and undo/redo
 * availability back to the toolbar. Choices in the lists bypass OnCommand and report back through
 * the after-choice callback.
 */
#include "solvaire/qt/main_frame.h"

#include <QAction>
#include <QFontMetrics>
#include <QStatusBar>

#include "solvaire/core/window_texts.h"
#include "solvaire/qt/qt_services.h"

namespace kestrand::solvaire::qt {

CMainFrame::CMainFrame(CSolvaireDoc& document) {
  setObjectName("CMainFrame");
  setMinimumSize(kFrameMinWidth, kFrameMinHeight);
  view_ = new MapViewWidget(document, this, this);
  setCentralWidget(view_);
  // A zoom made by dragging in the map does not pass through OnCommand, so this callback is what
  // brings the undo and redo buttons up to date after it.
  view_->set_state_changed([this]() { update_command_ui(); });
}

int CMainFrame::OnCreate() {
  // The status bar: the message pane, then the three key panes, each as wide as its text.
  QStatusBar* bar = statusBar();
  bar->setObjectName("59393");
  idle_ = new QLabel(to_qstring(kIdleMessage), bar);
  bar->addWidget(idle_, 1);
  for (std::string_view key : kKeyPanes) {
    auto* pane = new QLabel(bar);
    pane->setObjectName(to_qstring(key));
    pane->setMinimumWidth(QFontMetrics(pane->font()).horizontalAdvance(to_qstring(key)) + 6);
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    bar->addPermanentWidget(pane);
    keyPanes_.push_back(pane);
  }

  toolbar_ = new CMapToolBar(this);
  if (toolbar_->CreateToolBarCombos(this) == 0) return -1;
  toolbar_->set_command_handler([this](int number) { OnCommand(number); });
  toolbar_->set_view_lookup([this]() { return view_ != nullptr ? &view_->view() : nullptr; });
  toolbar_->set_after_choice([this]() { update_command_ui(); });
  addToolBar(Qt::TopToolBarArea, toolbar_);
  update_command_ui();
  return 0;
}

void CMainFrame::ShowZoomScale(float scale) {
  if (toolbar_ != nullptr) toolbar_->SetZoomScaleText(scale);
}

void CMainFrame::ShowState(std::string code) {
  if (toolbar_ != nullptr) toolbar_->SelectState(std::move(code));
}

void CMainFrame::update_command_ui() {
  if (toolbar_ == nullptr || view_ == nullptr) return;
  const CSolvaireView& v = view_->view();
  auto check = [this](int number, int flag) {
    // setChecked does not emit triggered, the signal the toolbar forwards, so setting a mark here
    // cannot run its command again.
    if (QAction* a = toolbar_->command(number)) a->setChecked(flag != 0);
  };
  check(kCmdShowStateLine, v.m_bShowStateLine);
  check(kCmdShowCountyLine, v.m_bShowCountyLine);
  check(kCmdShowClimateStation, v.m_bShowClimateStation);
  if (QAction* a = toolbar_->command(kCmdUndoZoom)) a->setEnabled(v.CanUndoZoom());
  if (QAction* a = toolbar_->command(kCmdRedoZoom)) a->setEnabled(v.CanRedoZoom());
}

void CMainFrame::OnCommand(int number) {
  CSolvaireView& v = view_->view();
  switch (number) {
    case kCmdZoomIn:
      v.OnZoomIn();
      break;
    case kCmdZoomOut:
      v.OnZoomOut();
      break;
    case kCmdUndoZoom:
      v.OnUndoZoom();
      break;
    case kCmdRedoZoom:
      v.OnRedoZoom();
      break;
    case kCmdShowStateLine:
      v.OnShowStateLine();
      break;
    case kCmdShowCountyLine:
      v.OnShowCountyLine();
      break;
    case kCmdShowClimateStation:
      v.OnShowClimateStation();
      break;
    case kCmdRefresh:
      v.OnRefresh();
      break;
    case kCmdExit:
      close();
      return;
    case kCmdHelp:
      if (help_) help_();
      return;
    default:
      return;
  }
  // A click has already flipped a checkable button by itself; setting it again from the view's
  // flag keeps the mark equal to what the map shows.
  update_command_ui();
}

}  // namespace kestrand::solvaire::qt
