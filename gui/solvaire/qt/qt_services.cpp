/*
 * Passes the picker's message, help and busy-cursor requests straight to Qt, reading their texts
 * and paths as UTF-8.
 */
#include "solvaire/qt/qt_services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace kestrand::solvaire::qt {

QString to_qstring(std::string_view s) {
  // The explicit length matters: a string_view need not end in a null character.
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string to_std(const QString& s) {
  return s.toStdString();
}

void QtMessageBox::show_message(std::string_view text, std::string_view caption, MessageIcon icon) {
  QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                  to_qstring(caption), to_qstring(text), QMessageBox::Ok);
  box.exec();
}

bool DesktopHelp::open_help(const std::string& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(to_qstring(path)));
}

void QtWaitCursor::begin_wait() {
  // Qt keeps override cursors on a stack, so each begin_wait needs its own end_wait.
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtWaitCursor::end_wait() {
  QApplication::restoreOverrideCursor();
}

}  // namespace kestrand::solvaire::qt
