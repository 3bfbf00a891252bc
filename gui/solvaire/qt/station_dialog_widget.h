// The Climate Station dialog's window over its model `CClimateStationDialog`: the picked point in
// two disabled edits, the candidates in a list by falling weight (selecting a line rings that
// station on the map), the two output choices (interpolation only when allowed) and OK, which
// writes the station file and ends the dialog only when the file was written. Cancel, Esc and the
// close box end it without writing. The controls keep the dialog template's order; Qt layouts size
// them by the platform font, so every text shows whole.
#pragma once

#include <QDialog>
#include <string>

#include "solvaire/core/station_dialog.h"

class QListWidget;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kestrand::solvaire::qt {

class ClimateStationDialog : public QDialog {
 public:
  // Runs the model's set-up (the candidates, their marks and lines) and builds the window, which
  // shows at the screen position (10, 10). `outFile` is the OutFile switch (may be empty).
  ClimateStationDialog(CClimateStationDialog& model, std::string outFile, QWidget* parent = nullptr);

  // OK: the output choice, then the station file; the dialog ends only when it was written.
  void OnOK();

  QListWidget* station_list() const { return list_; }
  QPushButton* ok_button() const { return ok_; }
  QRadioButton* nearest_choice() const { return nearest_; }
  QRadioButton* interpolate_choice() const { return interpolate_; }
  QLineEdit* latitude_edit() const { return latitude_; }
  QLineEdit* longitude_edit() const { return longitude_; }

 private:
  CClimateStationDialog& model_;
  std::string outFile_;
  QListWidget* list_ = nullptr;
  QPushButton* ok_ = nullptr;
  QRadioButton* nearest_ = nullptr;
  QRadioButton* interpolate_ = nullptr;
  QLineEdit* latitude_ = nullptr;
  QLineEdit* longitude_ = nullptr;
};

}  // namespace kestrand::solvaire::qt
