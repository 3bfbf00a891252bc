#include "solvaire/qt/solvaire_app.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSizeGrip>
#include <QStyle>

#include "solvaire/core/help_request.h"
#include "solvaire/core/window_texts.h"
#include "solvaire/qt/qt_services.h"

namespace kestrand::solvaire::qt {

CSolvaireApp::CSolvaireApp(MessageBoxService& boxes, HelpService& help, std::string programPath)
    : boxes_(boxes), help_(help), programPath_(std::move(programPath)) {}

CSolvaireApp::~CSolvaireApp() {
  // The frame and its view go before the document whose stations they point to.
  frame_.reset();
}

bool CSolvaireApp::InitInstance(const std::vector<std::string>& args) {
  // Stored settings live under "Merovane Solvaire" / "Solvaire" (QSettings' default place).
  QCoreApplication::setOrganizationName(to_qstring(kSettingsOrganization));
  QCoreApplication::setApplicationName(to_qstring(kAppTitle));
  ParseCommandLine(args, m_cmdInfo);

  // The frame with its view, status bar and toolbar; nothing is shown yet.
  auto frame = std::make_unique<CMainFrame>(doc_);
  if (frame->OnCreate() != 0) return false;
  frame->set_help_handler([this]() { WinHelp(0x21000, 1); });
  frame->map_view()->set_application(&m_cmdInfo, &boxes_);

  // The new document reads the data files; when it fails the frame goes again.
  QtWaitCursor wait;
  if (!doc_.OnNewDocument(m_cmdInfo.m_strDataDir, &frame->map_view()->view(), boxes_, &wait)) return false;
  frame_ = std::move(frame);

  // Lay the frame out at its first size, so that the view's first update sees its client area.
  frame_->resize(kDefaultFrameWidth, kDefaultFrameHeight);
  frame_->ensurePolished();
  if (frame_->layout() != nullptr) frame_->layout()->activate();
  frame_->map_view()->OnInitialUpdate(m_cmdInfo);
  if (frame_->layout() != nullptr) frame_->layout()->activate();

  frame_->setWindowTitle(to_qstring(m_cmdInfo.m_strWndTitle.empty() ? kAppTitle : m_cmdInfo.m_strWndTitle));
  frame_->show();
  return true;
}

void CSolvaireApp::WinHelp(unsigned long /*data*/, unsigned int /*command*/) {
  open_help_file(programPath_, boxes_, help_);
}

void CSolvaireApp::OnAbout() {
  CAboutDialog about(frame_.get());
  about.exec();
}

CAboutDialog::CAboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("100");
  setWindowTitle(QStringLiteral("About Solvaire"));
  auto* layout = new QGridLayout(this);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  layout->addWidget(new QLabel(QStringLiteral("Solvaire Version 1.0"), this), 0, 1);
  layout->addWidget(new QLabel(QStringLiteral("Kestrand climate-station picker"), this), 1, 1);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  layout->addWidget(ok, 0, 2, Qt::AlignTop);
  QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

CHelpDialog::CHelpDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("133");
  setWindowTitle(QStringLiteral("Help Window for Solvaire"));
  setMinimumSize(kHelpWindowMinWidth, kHelpWindowMinHeight);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("1008");
  text_->setReadOnly(true);
  text_->move(10, 10);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setDefault(true);
  ok_->resize(ok_->sizeHint());
  QObject::connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  setSizeGripEnabled(true);
  resize(384, 200);
}

void CHelpDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const HelpWindowLayout l =
      help_window_layout(event->size().width(), event->size().height(), ok_->width(), ok_->height());
  ok_->move(l.okLeft, l.okTop);
  ok_->raise();
  text_->resize(l.editWidth, l.editHeight);
}

}  // namespace kestrand::solvaire::qt
