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

// The line end of the last line ends it and starts no further line; an empty line written last
// is kept.
std::vector<std::string> ConsoleCapture::lines() const {
  return split_lines(text());
}

}  // namespace kestrand::testing
