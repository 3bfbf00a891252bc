// Captures the console for the life of a scope (and feeds it input), restoring it afterwards.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace kestrand::testing {

class ConsoleCapture {
 public:
  explicit ConsoleCapture(const std::string& input = std::string());
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  // Everything written so far.
  std::string text() const { return out_.str(); }
  // The lines written so far, trailing blanks stripped (an empty line is "").
  std::vector<std::string> lines() const;
  void clear() { out_.str(std::string()); }

 private:
  std::ostringstream out_;
  std::istringstream in_;
  std::ostream* old_out_;
  std::istream* old_in_;
};

}  // namespace kestrand::testing
