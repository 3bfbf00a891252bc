/*
 * Derives the help file's path from the program's path, proves it readable by opening it, then
 * passes it to the viewer or reports it; the window arithmetic stands apart and keeps no state.
 */
#include "solvaire/core/help_request.h"

#include "platform/file_units.h"
#include "platform/paths.h"

namespace kestrand::solvaire {

std::string help_file_path(std::string_view programPath) {
  std::string base = file_part(programPath);
  // Searching the base name alone keeps a dot in a folder name from being cut; "a.b.exe" becomes
  // "a.b".
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos) base.erase(dot);
  return directory_part(programPath) + base + ".chm";
}

std::string help_not_found_text(std::string_view helpPath) {
  return "Could not find Help file: " + std::string(helpPath);
}

void open_help_file(std::string_view programPath, MessageBoxService& boxes, HelpService& help) {
  const std::string path = help_file_path(programPath);
  BinaryFile file;
  if (!file_exists(path) || !file.open_existing(path)) {
    boxes.show_message(help_not_found_text(path), kHelpNotFoundCaption, MessageIcon::Error);
    return;
  }
  // The open was only a test, so the handle is released before the viewer needs the file.
  file.close();
  // A viewer that cannot be started ends the request without a further message.
  help.open_help(resolve_path(path));
}

HelpWindowLayout help_window_layout(int cx, int cy, int buttonWidth, int buttonHeight) {
  // A 350 by 200 area with a 75 by 23 button gives okLeft 137 (halves truncate), okTop 172,
  // editWidth 330 and editHeight 152.
  HelpWindowLayout l;
  l.okLeft = (cx - buttonWidth) / 2;
  l.okTop = cy - buttonHeight - 5;
  l.editWidth = cx - 20;
  l.editHeight = cy - buttonHeight - 25;
  return l;
}

}  // namespace kestrand::solvaire
