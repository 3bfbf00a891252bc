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
    i.clear();
    return std::string();
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace kestrand
