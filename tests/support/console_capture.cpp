#include "tests/support/console_capture.h"

#include "platform/console.h"
#include "tests/support/temp_dir.h"

namespace kestrand::testing {

ConsoleCapture::ConsoleCapture(const std::string& input)
    : in_(input), old_out_(console().output()), old_in_(console().input()) {
  console().set_output(&out_);
  console().set_input(&in_);
}

ConsoleCapture::~ConsoleCapture() {
  console().set_output(old_out_);
  console().set_input(old_in_);
}

std::vector<std::string> ConsoleCapture::lines() const {
  std::string t = text();
  if (!t.empty() && t.back() == '\n') t.pop_back();
  if (t.empty()) return {};
  return split_lines(t);
}

}  // namespace kestrand::testing
