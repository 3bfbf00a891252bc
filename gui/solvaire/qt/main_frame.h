// `CMainFrame`, the picker's one top-level window: the map view in its client area, the map
// toolbar docked at the top (movable to any edge or floating) and a status bar whose first pane
// shows the idle text or the prompt of the item under the pointer, followed by the CAP, NUM and
// SCRL panes (blank: the lock keys' state is not readable here). It relays the view's scale and
// start-up state to the toolbar and routes the toolbar's commands. It has no menu bar.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <functional>
#include <string>

#include "solvaire/qt/map_toolbar.h"
#include "solvaire/qt/map_view_widget.h"

namespace kestrand::solvaire::qt {

class CMainFrame : public QMainWindow {
 public:
  // Makes the frame with the map view of `document` (no window is shown).
  explicit CMainFrame(CSolvaireDoc& document);

  // The status bar with its panes and the toolbar with its lists; 0, or -1 when the toolbar
  // could not be made.
  int OnCreate();

  void ShowZoomScale(float scale);
  void ShowState(std::string code);

  // Brings the toolbar's check marks and enabled buttons up to date with the view.
  void update_command_ui();
  // Runs a command number as the toolbar's buttons send it.
  void OnCommand(int number);
  // Where the Help command goes.
  void set_help_handler(std::function<void()> help) { help_ = std::move(help); }

  MapViewWidget* map_view() const { return view_; }
  CMapToolBar* map_toolbar() const { return toolbar_; }
  QLabel* idle_pane() const { return idle_; }
  const std::vector<QLabel*>& key_panes() const { return keyPanes_; }

 private:
  MapViewWidget* view_ = nullptr;
  CMapToolBar* toolbar_ = nullptr;
  QLabel* idle_ = nullptr;
  std::vector<QLabel*> keyPanes_;
  std::function<void()> help_;
};

}  // namespace kestrand::solvaire::qt
