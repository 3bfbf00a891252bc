/*
 * Splits text into lines and folds or compares letter case byte by byte, returning new strings and
 * leaving the input as it was.
 */
#include "platform/text.h"

#include <algorithm>
#include <cctype>

namespace kestrand {

std::vector<std::string> split_text_lines(std::string_view text, size_t max_width) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  size_t start = 0;
  // A final line end moves start to the text's size, so "a\n" gives one line and no empty one
  // after it.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    out.emplace_back(text.substr(start, std::min(stop - start, max_width)));
    // Continues from the line end, not from the cut, so characters beyond max_width are dropped.
    start = end + 1;
  }
  return out;
}

std::string to_upper(std::string_view s) {
  std::string r(s);
  // The cast to unsigned char matters: toupper is undefined for negative values other than EOF.
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

std::string to_lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace kestrand
