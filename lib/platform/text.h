// Fixed-width text helpers: trailing-blank trimming, cutting and padding to a width, case folding.
// Texts are std::string; a width cut happens only where it shows (messages, files).
// Nothing here fails or reports.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kestrand {

// Text without trailing blanks (spaces only).
inline std::string_view trim_right(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

// Text without leading blanks (spaces only).
inline std::string_view trim_left(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

inline std::string_view trim(std::string_view s) {
  return trim_left(trim_right(s));
}

// True when the character is a blank, a tab or a NUL.
inline bool is_blank_tab_nul(char c) {
  return c == ' ' || c == '\t' || c == '\0';
}

// Text without trailing blanks, tabs and NULs.
inline std::string_view trim_right_btn(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && is_blank_tab_nul(s[n - 1])) --n;
  return s.substr(0, n);
}

// Cut at `width` characters or pad with blanks up to it.
inline std::string fixed_width(std::string_view s, size_t width) {
  std::string r(s.substr(0, width));
  r.resize(width, ' ');
  return r;
}

// Cut at `width` characters (no padding).
inline std::string cut(std::string_view s, size_t width) {
  return std::string(s.substr(0, width));
}

// Equal when they differ only in trailing blanks.
inline bool same_text(std::string_view a, std::string_view b) {
  return trim_right(a) == trim_right(b);
}

inline bool is_blank(std::string_view s) {
  return trim_right(s).empty();
}

// True when `text` without trailing blanks is one of `names`: same letters, case and inner blanks.
inline bool is_one_of(std::string_view text, std::initializer_list<std::string_view> names) {
  const std::string_view t = trim_right(text);
  for (std::string_view n : names) {
    if (t == n) return true;
  }
  return false;
}

// The lines of a text file's contents: LF and CR LF line ends alike, a last line without a line
// end kept (an empty text has no line); each line cut at `max_width` characters.
std::vector<std::string> split_text_lines(std::string_view text, size_t max_width = std::string_view::npos);

std::string to_upper(std::string_view s);
std::string to_lower(std::string_view s);

// Case-insensitive equality (ASCII).
bool iequals(std::string_view a, std::string_view b);

}  // namespace kestrand
