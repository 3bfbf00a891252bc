// The station picker's help: the compiled help file beside the program (its folder and base name
// with ".chm"), a message box when that file cannot be read, and the layout arithmetic of the
// resizable help window. Paths keep the user's text in messages; the current folder never changes.
// Failures are shown through `MessageBoxService`; nothing is returned.
#pragma once

#include <string>
#include <string_view>

#include "solvaire/core/services.h"

namespace kestrand::solvaire {

inline constexpr const char* kHelpNotFoundCaption = "Error: Help not found";

// The program's folder and base name (the name without its last extension) with ".chm":
// "C:\Tools\Solvaire.exe" gives "C:\Tools\Solvaire.chm", "/opt/bin/solvaire" "/opt/bin/solvaire.chm".
std::string help_file_path(std::string_view programPath);

// The text of the box for a help file that cannot be read.
std::string help_not_found_text(std::string_view helpPath);

// Every help request: when the help file beside `programPath` can be opened for reading it goes to
// the help viewer; otherwise the box "Could not find Help file: <path>" (caption "Error: Help not
// found", error icon) is shown and nothing is opened.
void open_help_file(std::string_view programPath, MessageBoxService& boxes, HelpService& help);

// The help window's controls for a client area of cx x cy pixels and an OK button of the given
// size: the button centred at the bottom, 5 pixels above the edge; the edit keeps its place and
// takes the width less 20 and the height less the button and 25.
struct HelpWindowLayout {
  int okLeft = 0;
  int okTop = 0;
  int editWidth = 0;
  int editHeight = 0;
};
HelpWindowLayout help_window_layout(int cx, int cy, int buttonWidth, int buttonHeight);

// The help window cannot be dragged smaller than this.
inline constexpr int kHelpWindowMinWidth = 350;
inline constexpr int kHelpWindowMinHeight = 200;

}  // namespace kestrand::solvaire
