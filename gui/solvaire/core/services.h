// What the station picker's model asks of its surroundings besides drawing: message boxes, the
// help viewer, stored settings, the wait cursor and repainting parts of the map. The widgets
// implement them over the toolkit; tests use the recording forms of recording_services.h.
// Texts are passed verbatim; none of these calls reports a failure except `open_help`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "solvaire/core/geometry.h"

namespace kestrand::solvaire {

// The icon of a message box; every box has one OK button and no owner window.
enum class MessageIcon { None, Error };

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Shows `text` under `caption` and returns when the user has closed the box.
  virtual void show_message(std::string_view text, std::string_view caption, MessageIcon icon) = 0;
};

class HelpService {
 public:
  virtual ~HelpService() = default;
  // Opens the compiled help file at `path` with the desktop's viewer; false when it cannot.
  virtual bool open_help(const std::string& path) = 0;
};

class SettingsService {
 public:
  virtual ~SettingsService() = default;
  virtual std::optional<std::string> value(std::string_view key) const = 0;
  virtual void set_value(std::string_view key, std::string_view value) = 0;
};

// The busy cursor shown while the map data loads.
class WaitCursorService {
 public:
  virtual ~WaitCursorService() = default;
  virtual void begin_wait() = 0;
  virtual void end_wait() = 0;
};

// Repainting the map view while a dialog changes station marks.
class MapRepaintService {
 public:
  virtual ~MapRepaintService() = default;
  // The whole map, background erased.
  virtual void repaint_map() = 0;
  // The mark of the station at `logical` (the map point with y negated, the view's logical
  // point): the view repaints the device rectangle from 30 pixels left and 48 up of it to 30 right
  // and 48 down.
  virtual void repaint_mark(POINT logical) = 0;
};

}  // namespace kestrand::solvaire
