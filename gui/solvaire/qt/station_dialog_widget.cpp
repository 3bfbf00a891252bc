#include "solvaire/qt/station_dialog_widget.h"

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

// Dialog units to pixels by the dialog font, as dialog templates are laid out: a horizontal unit is
// a quarter of the font's average character width, a vertical unit an eighth of its height.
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
  QRect rect(int x, int y, int w, int h) const { return QRect(px(x), py(y), px(w), py(h)); }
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
  setFixedSize(du.px(213), du.py(215));

  // Template order, which is also the tab order.
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName("2");
  cancel->setGeometry(du.rect(123, 194, 50, 14));
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName("1");
  ok_->setGeometry(du.rect(34, 194, 50, 14));
  ok_->setDefault(true);
  auto* group = new QGroupBox(QStringLiteral("Output Choice"), this);
  group->setGeometry(du.rect(11, 139, 185, 48));
  nearest_ = new QRadioButton(QStringLiteral("Use Nearest Station"), this);
  nearest_->setObjectName("1006");
  nearest_->setGeometry(du.rect(18, 150, 152, 15));
  interpolate_ = new QRadioButton(QStringLiteral("Interpolate data from surrounding stations"), this);
  interpolate_->setObjectName("1007");
  interpolate_->setGeometry(du.rect(18, 166, 152, 15));
  auto* choices = new QButtonGroup(this);
  choices->addButton(nearest_, 0);
  choices->addButton(interpolate_, 1);
  auto* note = new QLabel(
      QStringLiteral("Note: The first number in parentheses is mileage and the second number is weight."),
      this);
  note->setWordWrap(true);
  note->setGeometry(du.rect(7, 115, 199, 16));
  auto* latLabel = new QLabel(QStringLiteral("Latitude:"), this);
  latLabel->setGeometry(du.rect(11, 15, 29, 8));
  auto* lonLabel = new QLabel(QStringLiteral("Longitute:"), this);
  lonLabel->setGeometry(du.rect(106, 15, 31, 8));
  latitude_ = new QLineEdit(this);
  latitude_->setObjectName("1002");
  latitude_->setGeometry(du.rect(43, 14, 56, 12));
  latitude_->setEnabled(false);
  longitude_ = new QLineEdit(this);
  longitude_->setObjectName("1003");
  longitude_->setGeometry(du.rect(144, 14, 56, 12));
  longitude_->setEnabled(false);
  auto* around = new QLabel(QStringLiteral("Climate Stations around this point:"), this);
  around->setGeometry(du.rect(11, 34, 108, 10));
  list_ = new QListWidget(this);
  list_->setObjectName("1005");
  list_->setGeometry(du.rect(11, 48, 174, 60));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSortingEnabled(false);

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
