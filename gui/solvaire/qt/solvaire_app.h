// `CSolvaireApp`, the station picker's start-up: it reads the switches, makes the main frame with
// its map view, loads the map data from the data folder (a failure says why in a message box and
// ends the start-up before any window shows), runs the view's first update, sets the title and
// shows the frame. It also answers every help request with the compiled help file beside the
// program. `InitInstance` returning false means the program ends with status 1.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "solvaire/core/command_line.h"
#include "solvaire/core/map_document.h"
#include "solvaire/core/services.h"
#include "solvaire/qt/main_frame.h"

class QPlainTextEdit;
class QPushButton;

namespace kestrand::solvaire::qt {

// The frame's size when the "size" switch gives none: the whole map at scale 1 fits its view.
inline constexpr int kDefaultFrameWidth = 760;
inline constexpr int kDefaultFrameHeight = 560;

class CSolvaireApp {
 public:
  CSolvaireApp(MessageBoxService& boxes, HelpService& help, std::string programPath);
  ~CSolvaireApp();
  CSolvaireApp(const CSolvaireApp&) = delete;
  CSolvaireApp& operator=(const CSolvaireApp&) = delete;

  // The start-up with the arguments after the program name; false when no main window results.
  bool InitInstance(const std::vector<std::string>& args);
  // Every help request opens the same file, whatever its context number and command.
  void WinHelp(unsigned long data, unsigned int command);
  // The About box (nothing in the window asks for it: the menu that did is removed).
  void OnAbout();

  CMainFrame* main_window() const { return frame_.get(); }
  CSolvaireDoc& document() { return doc_; }

  CPickerCommandLineInfo m_cmdInfo;

 private:
  MessageBoxService& boxes_;
  HelpService& help_;
  std::string programPath_;
  CSolvaireDoc doc_;
  std::unique_ptr<CMainFrame> frame_;
};

// The About box: "Solvaire Version 1.0" and a line of its maker, with an OK button.
class CAboutDialog : public QDialog {
 public:
  explicit CAboutDialog(QWidget* parent = nullptr);
};

// The resizable help window: a read-only text and an OK button kept centred at the bottom; it
// cannot be dragged smaller than 350 x 200. Nothing in the window opens it.
class CHelpDialog : public QDialog {
 public:
  explicit CHelpDialog(QWidget* parent = nullptr);
  QPlainTextEdit* text() const { return text_; }
  QPushButton* ok_button() const { return ok_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPlainTextEdit* text_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace kestrand::solvaire::qt
