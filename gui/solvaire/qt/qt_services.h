// The picker's services over Qt: message boxes (one OK button, no owner), the desktop's viewer for
// the help file and the busy cursor. Texts are shown as given.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "solvaire/core/services.h"

namespace kestrand::solvaire::qt {

class QtMessageBox : public MessageBoxService {
 public:
  void show_message(std::string_view text, std::string_view caption, MessageIcon icon) override;
};

class DesktopHelp : public HelpService {
 public:
  bool open_help(const std::string& path) override;
};

class QtWaitCursor : public WaitCursorService {
 public:
  void begin_wait() override;
  void end_wait() override;
};

// std::string and std::string_view to QString and back (UTF-8).
QString to_qstring(std::string_view s);
std::string to_std(const QString& s);

}  // namespace kestrand::solvaire::qt
