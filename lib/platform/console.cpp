/*
 * Routes console text through one shared object whose stream pointers can be swapped for a scope.
 * The streams are looked up at each call, so a redirect takes effect at once, even for callers
 * that keep a reference to the console. Redirects nest only if they end in reverse order, because
 * each one puts back the pointers it found when it began.
 */
#include "platform/console.h"

#include <iostream>

namespace kestrand {

Console& console() {
  static Console c;
  return c;
}

std::ostream& Console::out() {
  return out_ != nullptr ? *out_ : std::cout;
}
std::istream& Console::in() {
  return in_ != nullptr ? *in_ : std::cin;
}

void Console::write_line(std::string_view text) {
  std::ostream& o = out();
  o << text << '\n';
  o.flush();
}

void Console::free_line(std::string_view text) {
  std::ostream& o = out();
  o << ' ' << text << '\n';
  o.flush();
}

void Console::write(std::string_view text) {
  std::ostream& o = out();
  o << text;
  o.flush();
}

std::string Console::read_line() {
  std::string line;
  std::istream& i = in();
  if (!std::getline(i, line)) {
    // Clears the end-of-file state so that a later call tries the stream again.
    i.clear();
    return std::string();
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

ConsoleRedirect::ConsoleRedirect(const std::string& input)
    : in_(input), old_out_(console().output()), old_in_(console().input()) {
  console().set_output(&out_);
  console().set_input(&in_);
}

ConsoleRedirect::~ConsoleRedirect() {
  console().set_output(old_out_);
  console().set_input(old_in_);
}

// The input pointer is saved though not replaced, because the shared destructor puts both back.
ConsoleRedirect::ConsoleRedirect(OutputOnly) : old_out_(console().output()), old_in_(console().input()) {
  console().set_output(&out_);
}

std::vector<std::string> ConsoleHold::lines() const {
  std::vector<std::string> out;
  std::istringstream in(text());
  std::string line;
  while (std::getline(in, line)) {
    // Takes off one blank only, so further indentation in the message stays.
    if (!line.empty() && line.front() == ' ') line.erase(0, 1);
    out.push_back(line);
  }
  return out;
}

void ConsoleHold::release() {
  // The text must go to the earlier stream, or it would land in the buffer being emptied.
  // Afterwards the hold resumes, and a second release writes only what came since.
  console().set_output(previous_output());
  console().write(text());
  clear();
  console().set_output(redirected_output());
}

}  // namespace kestrand
