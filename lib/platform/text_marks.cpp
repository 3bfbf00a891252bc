/*
 * Compares the leading bytes with each mark in turn, with the vector form passing its first line
 * to the string form.
 */
#include "platform/text_marks.h"

namespace kestrand {

std::string drop_byte_order_mark(std::string& text, std::string_view file_name) {
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text.erase(0, 3);
    return {};
  }
  const char* encoding = nullptr;
  // Both sides are plain char, so the bytes match whether char is signed or not.
  if (text.size() >= 2 && text[0] == '\xFF' && text[1] == '\xFE') encoding = "UTF-16 little-endian";
  if (text.size() >= 2 && text[0] == '\xFE' && text[1] == '\xFF') encoding = "UTF-16 big-endian";
  if (encoding == nullptr) return {};
  return std::string(file_name) + " is " + encoding +
         " text (byte-order mark at its start); save it as UTF-8 or ASCII text";
}

std::string drop_byte_order_mark(std::vector<std::string>& lines, std::string_view file_name) {
  // front() on an empty vector is undefined, so no lines counts as readable.
  if (lines.empty()) return {};
  return drop_byte_order_mark(lines.front(), file_name);
}

}  // namespace kestrand
