#include "solvaire/qt/station_dialog_widget.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "solvaire/qt/qt_services.h"

namespace kestrand::solvaire::qt {

namespace {

// Dialog units to pixels by the dialog font: a horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its height. They give the controls their least
// sizes, so the dialog keeps its proportions; the layouts then grow every control to its text.
class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font) {
    const QFontMetrics fm(font);
    baseX_ =
        (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 +
         1) /
        2;
    baseY_ = fm.height();
  }
  int px(int x) const { return x * baseX_ / 4; }
  int py(int y) const { return y * baseY_ / 8; }

 private:
  int baseX_ = 6;
  int baseY_ = 13;
};

}  // namespace

ClimateStationDialog::ClimateStationDialog(CClimateStationDialog& model, std::string outFile, QWidget* parent)
    : QDialog(parent), model_(model), outFile_(std::move(outFile)) {
  setObjectName("132");
  setWindowTitle(QStringLiteral("Climate Station"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  const DialogUnits du(font());

  // The controls in the template's order, which is also the tab order; the layouts below place
  // them as the template does (top to bottom: the point, the list, the note, the choices, the
  // buttons) and size them by the platform font, so that every text shows whole.
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName("2");
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName("1");
  ok_->setDefault(true);
  auto* group = new QGroupBox(QStringLiteral("Output Choice"), this);
  nearest_ = new QRadioButton(QStringLiteral("Use Nearest Station"), group);
  nearest_->setObjectName("1006");
  interpolate_ = new QRadioButton(QStringLiteral("Interpolate data from surrounding stations"), group);
  interpolate_->setObjectName("1007");
  auto* choices = new QButtonGroup(this);
  choices->addButton(nearest_, 0);
  choices->addButton(interpolate_, 1);
  auto* note = new QLabel(
      QStringLiteral("Note: The first number in parentheses is mileage and the second number is weight."),
      this);
  note->setWordWrap(true);
  auto* latLabel = new QLabel(QStringLiteral("Latitude:"), this);
  auto* lonLabel = new QLabel(QStringLiteral("Longitute:"), this);
  latitude_ = new QLineEdit(this);
  latitude_->setObjectName("1002");
  latitude_->setEnabled(false);
  latitude_->setMinimumWidth(du.px(56));
  longitude_ = new QLineEdit(this);
  longitude_->setObjectName("1003");
  longitude_->setEnabled(false);
  longitude_->setMinimumWidth(du.px(56));
  auto* around = new QLabel(QStringLiteral("Climate Stations around this point:"), this);
  list_ = new QListWidget(this);
  list_->setObjectName("1005");
  list_->setMinimumSize(du.px(174), du.py(60));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSortingEnabled(false);
  for (QWidget* w : {static_cast<QWidget*>(cancel), static_cast<QWidget*>(ok_)})
    w->setMinimumWidth(du.px(50));

  auto* point = new QHBoxLayout;
  point->addWidget(latLabel);
  point->addWidget(latitude_, 1);
  point->addSpacing(du.px(7));
  point->addWidget(lonLabel);
  point->addWidget(longitude_, 1);
  auto* choiceRows = new QVBoxLayout(group);
  choiceRows->addWidget(nearest_);
  choiceRows->addWidget(interpolate_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addStretch(2);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  auto* rows = new QVBoxLayout(this);
  rows->addLayout(point);
  rows->addSpacing(du.py(6));
  rows->addWidget(around);
  rows->addWidget(list_, 1);
  rows->addWidget(note);
  rows->addWidget(group);
  rows->addLayout(buttons);
  // The least width of the template, wider where the texts need it; the dialog is not resizable.
  setMinimumWidth(du.px(213));
  rows->setSizeConstraint(QLayout::SetFixedSize);

  // The set-up: candidates, weights, order, marks on the map.
  model_.OnInitDialog();
  latitude_->setText(to_qstring(model_.latitude_text()));
  longitude_->setText(to_qstring(model_.longitude_text()));
  for (const std::string& line : model_.list_lines()) list_->addItem(to_qstring(line));
  nearest_->setChecked(model_.m_outputChoice == 0);
  interpolate_->setChecked(model_.m_outputChoice == 1);
  ok_->setEnabled(model_.ok_enabled());
  interpolate_->setEnabled(model_.interpolation_enabled());

  QObject::connect(list_, &QListWidget::currentRowChanged, this,
                   [this](int row) { model_.OnSelchangeStationList(row); });
  QObject::connect(ok_, &QPushButton::clicked, this, [this]() { OnOK(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this]() { reject(); });
  move(10, 10);
}

void ClimateStationDialog::OnOK() {
  if (!ok_->isEnabled()) return;
  model_.m_outputChoice = interpolate_->isChecked() ? 1 : 0;
  if (model_.OnOK(outFile_)) accept();
}

}  // namespace kestrand::solvaire::qt
