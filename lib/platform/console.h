// The one console writer and reader of the suite. Every console line goes through `console()`;
// `ConsoleRedirect` sends it to a string for a scope (the tests' ConsoleCapture, the fixture kit). Lines end
// with LF; a free-format line begins with one blank. At the end of input `read_line` returns an empty line,
// so no run ever waits.
#pragma once

#include <iosfwd>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrand {

class Console {
 public:
  // Writes `text` and a line end, as it is.
  void write_line(std::string_view text);
  // Writes a free-format line: one blank, then `text` ("" gives a single blank).
  void free_line(std::string_view text);
  // Writes an empty line (a single blank, as free-format output gives it).
  void empty_line() { free_line(""); }
  // Writes `text` without a line end (prompts), and flushes.
  void write(std::string_view text);
  // Reads one line without its line end (CR removed); "" at the end of input.
  std::string read_line();

  // Redirection for tests: nullptr restores the process's standard streams.
  void set_output(std::ostream* out) { out_ = out; }
  void set_input(std::istream* in) { in_ = in; }
  std::ostream* output() const { return out_; }
  std::istream* input() const { return in_; }

 private:
  std::ostream& out();
  std::istream& in();
  std::ostream* out_ = nullptr;
  std::istream* in_ = nullptr;
};

// The run-wide console.
Console& console();

// Redirects the console for the life of a scope: what is written goes into a string (`text`),
// what is read comes from `input` (at its end every read gives an empty line, so no step waits).
// The console's earlier streams are put back at the end of the scope.
class ConsoleRedirect {
 public:
  explicit ConsoleRedirect(const std::string& input = std::string());
  ~ConsoleRedirect();
  ConsoleRedirect(const ConsoleRedirect&) = delete;
  ConsoleRedirect& operator=(const ConsoleRedirect&) = delete;

  // Everything written so far.
  std::string text() const { return out_.str(); }
  void clear() { out_.str(std::string()); }

 protected:
  // Redirects the output only: reads still come from the console's own input.
  struct OutputOnly {};
  explicit ConsoleRedirect(OutputOnly);
  std::ostream* previous_output() const { return old_out_; }
  std::ostream* redirected_output() { return &out_; }

 private:
  std::ostringstream out_;
  std::istringstream in_;
  std::ostream* old_out_;
  std::istream* old_in_;
};

// Holds back the console lines written while it lives (a step whose failure the caller reports in
// its own words, as what it did instead): `lines` gives them without their leading blank,
// `release` writes them as they were; whatever is neither is dropped when it ends.
class ConsoleHold : public ConsoleRedirect {
 public:
  ConsoleHold() : ConsoleRedirect(OutputOnly{}) {}
  std::vector<std::string> lines() const;
  void release();
};

}  // namespace kestrand
