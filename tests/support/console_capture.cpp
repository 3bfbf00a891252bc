#include "tests/support/console_capture.h"

#include "tests/support/temp_dir.h"

namespace kestrand::testing {

// The line end of the last line ends it and starts no further line; an empty line written last
// is kept.
std::vector<std::string> ConsoleCapture::lines() const {
  return split_lines(text());
}

}  // namespace kestrand::testing
