// `CMapToolBar`, the main window's toolbar: ten command buttons (zoom in and out, undo and redo of
// zooms, the three layer switches, refresh, exit, help) and two lists on separator places, the
// zoom-scale list (105, editable text field showing the view's scale) and the state list (106,
// the 49 state entries). Buttons pass their command numbers on; a choice in a list goes straight
// to the map view, which the toolbar looks up each time and never keeps.
#pragma once

#include <QComboBox>
#include <QFont>
#include <QToolBar>
#include <functional>
#include <string>

namespace kestrand::solvaire {
class CSolvaireView;
}

namespace kestrand::solvaire::qt {

class CMapToolBar : public QToolBar {
 public:
  explicit CMapToolBar(QWidget* parent = nullptr);

  // Builds the fifteen items in their order, the lists with their entries and font, and lets the
  // toolbar dock on any edge; 1 when made.
  int CreateToolBarCombos(QWidget* parent);

  // Shows a scale in the zoom-scale list's text field ("125.0%"); the entries and the selected
  // entry stay.
  void SetZoomScaleText(float scale);
  // Selects the first state entry whose first two characters equal the code ignoring case; no
  // zoom follows, and nothing changes when none matches.
  void SelectState(std::string code);

  // A choice in one of the lists (the entry's index; negative: none).
  void OnSelchangeZoomScale(int index);
  void OnSelchangeState(int index);

  // The button of a command number, or null.
  QAction* command(int number) const;
  QComboBox* zoom_scale_list() const { return zoomScale_; }
  QComboBox* state_list() const { return stateList_; }

  // Where the buttons' command numbers go.
  void set_command_handler(std::function<void(int)> handler) { commandHandler_ = std::move(handler); }
  // How a list finds the map view: the application's first document's first view, or null.
  void set_view_lookup(std::function<CSolvaireView*()> lookup) { viewLookup_ = std::move(lookup); }
  // Called after a list's choice changed the view.
  void set_after_choice(std::function<void()> after) { afterChoice_ = std::move(after); }

 private:
  QFont listFont_;
  QComboBox* zoomScale_ = nullptr;
  QComboBox* stateList_ = nullptr;
  std::function<void(int)> commandHandler_;
  std::function<CSolvaireView*()> viewLookup_;
  std::function<void()> afterChoice_;
};

}  // namespace kestrand::solvaire::qt
