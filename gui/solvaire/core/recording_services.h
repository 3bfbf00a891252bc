// Recording forms of the picker's services for tests: each keeps what it was asked, in order, and
// answers as the test set it up (help found or not, stored settings).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "solvaire/core/services.h"

namespace kestrand::solvaire {

// `show_message` returns at once instead of waiting for a user, so the calling code runs on.
class RecordingMessageBox : public MessageBoxService {
 public:
  struct Box {
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::None;
    // Compares text, caption and icon, so a test can check `boxes()` against a whole expected
    // list.
    friend bool operator==(const Box&, const Box&) = default;
  };
  void show_message(std::string_view text, std::string_view caption, MessageIcon icon) override {
    boxes_.push_back(Box{std::string(text), std::string(caption), icon});
  }
  const std::vector<Box>& boxes() const { return boxes_; }
  void clear() { boxes_.clear(); }

 private:
  std::vector<Box> boxes_;
};

// The path is stored whatever the answer, so `opened()` lists failed attempts too.
class RecordingHelp : public HelpService {
 public:
  explicit RecordingHelp(bool succeed = true) : succeed_(succeed) {}
  bool open_help(const std::string& path) override {
    opened_.push_back(path);
    return succeed_;
  }
  const std::vector<std::string>& opened() const { return opened_; }

 private:
  bool succeed_;
  std::vector<std::string> opened_;
};

// Keeps just the latest value of each key, with no record of the order of writes.
class MemorySettings : public SettingsService {
 public:
  std::optional<std::string> value(std::string_view key) const override {
    auto it = values_.find(std::string(key));
    // A key never set gives `nullopt`, which differs from a key set to an empty string.
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  void set_value(std::string_view key, std::string_view value) override {
    values_[std::string(key)] = std::string(value);
  }

 private:
  std::map<std::string, std::string> values_;
};

// Both calls share one list, so a test can check order and pairing: two nested waits give begin,
// begin, end, end.
class RecordingWaitCursor : public WaitCursorService {
 public:
  void begin_wait() override { events_.push_back("begin"); }
  void end_wait() override { events_.push_back("end"); }
  const std::vector<std::string>& events() const { return events_; }

 private:
  std::vector<std::string> events_;
};

// Whole-map repaints are only counted while marks keep their points, so the order between the two
// kinds is not recorded.
class RecordingRepaint : public MapRepaintService {
 public:
  void repaint_map() override { ++whole_map_; }
  void repaint_mark(POINT logical) override { marks_.push_back(logical); }
  int whole_map() const { return whole_map_; }
  const std::vector<POINT>& marks() const { return marks_; }
  // Resets both records together, so a test can check one step without the repaints before it.
  void clear() {
    whole_map_ = 0;
    marks_.clear();
  }

 private:
  int whole_map_ = 0;
  std::vector<POINT> marks_;
};

}  // namespace kestrand::solvaire
