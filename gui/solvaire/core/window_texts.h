// The picker window's fixed texts and command numbers: the map toolbar's fifteen items in their
// order with the prompt and tooltip of each (the two parts of one text, split at its line feed),
// the zoom-scale list's entries, and the status bar's idle text and key panes. Texts stand as the
// picker shows them, misspellings included.
#pragma once

#include <array>
#include <string_view>

namespace kestrand::solvaire {

// Command numbers of the toolbar's buttons and lists.
inline constexpr int kCmdZoomIn = 102;
inline constexpr int kCmdZoomOut = 103;
inline constexpr int kCmdShowCountyLine = 104;
inline constexpr int kCmdZoomScaleList = 105;
inline constexpr int kCmdStateList = 106;
inline constexpr int kCmdUndoZoom = 110;
inline constexpr int kCmdRedoZoom = 111;
inline constexpr int kCmdShowStateLine = 32774;
inline constexpr int kCmdRefresh = 32789;
inline constexpr int kCmdExit = 57665;
inline constexpr int kCmdShowClimateStation = 61216;
inline constexpr int kCmdHelp = 61217;

// One toolbar item: a button, a list (on a separator's place) or a separator (number 0).
struct ToolbarItem {
  int number;
  std::string_view text;  // "prompt\ntooltip"; empty for a separator
  int width;              // of a separator or list in pixels; 0 for a button
};

inline constexpr std::array<ToolbarItem, 15> kToolbarItems = {{
    {kCmdZoomIn, "Zoom In\nZoom In", 0},
    {kCmdZoomOut, "Zoom Out\nZoom Out", 0},
    {kCmdZoomScaleList, "Select a scale for Zooming\nSelect a scale", 80},
    {kCmdStateList, "Select a state for zooming\nSelect a state", 150},
    {0, "", 12},
    {kCmdUndoZoom, "Undo\nUndo", 0},
    {kCmdRedoZoom, "Redo\nRedo", 0},
    {0, "", 12},
    {kCmdShowStateLine, "Show State Line\nShow State Line", 0},
    {kCmdShowCountyLine, "Show County Lines\nShow County Lines", 0},
    {kCmdShowClimateStation, "Show Climate Station\nShow Climate Station", 0},
    {0, "", 12},
    {kCmdRefresh, "Refresh Window\nRefresh Window", 0},
    {kCmdExit, "Quit the application; prompts to save documents\nExit", 0},
    {kCmdHelp, "Help\r\nHelp", 0},
}};

// The status-bar prompt of an item: the text before the line feed, without a carriage return
// that ends it (a carriage return shows as nothing in a status bar).
constexpr std::string_view item_prompt(std::string_view text) {
  std::string_view p = text.substr(0, text.find('\n'));
  if (!p.empty() && p.back() == '\r') p.remove_suffix(1);
  return p;
}

// The tooltip of an item: the text after the line feed.
constexpr std::string_view item_tooltip(std::string_view text) {
  const size_t lf = text.find('\n');
  return lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
}

// The zoom-scale list: whole per cents; each stands for its number times 0.01.
inline constexpr std::array<std::string_view, 6> kZoomScaleEntries = {"100%", "200%", "400%",
                                                                      "600%", "800%", "1000%"};

// The factor of a zoom-scale entry: the text without its last character read as a decimal number
// (leading white space skipped, reading stops where a number cannot go on, no number gives 0),
// times the single-precision 0.01.
float zoom_entry_factor(std::string_view entry);

inline constexpr std::string_view kIdleMessage = "Double-click feft mouse button to pick a postion";
inline constexpr std::array<std::string_view, 3> kKeyPanes = {"CAP", "NUM", "SCRL"};
inline constexpr std::string_view kAppTitle = "Solvaire";
// The settings key of the program's stored settings: organisation, then the application title.
inline constexpr std::string_view kSettingsOrganization = "Merovane Solvaire";
// The main window cannot be dragged smaller than this.
inline constexpr int kFrameMinWidth = 500;
inline constexpr int kFrameMinHeight = 500;

}  // namespace kestrand::solvaire
