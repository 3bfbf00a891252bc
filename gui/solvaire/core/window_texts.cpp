/*
 * Turns an entry of the zoom-scale list into a factor, so that "400%" becomes 400 and then 4.0.
 */
#include "solvaire/core/window_texts.h"

#include <charconv>

namespace kestrand::solvaire {

float zoom_entry_factor(std::string_view entry) {
  if (!entry.empty()) entry.remove_suffix(1);  // the per-cent sign
  // std::from_chars accepts neither leading white space nor a plus sign, so both are removed
  // first.
  size_t i = 0;
  while (i < entry.size() && (entry[i] == ' ' || (entry[i] >= '\t' && entry[i] <= '\r'))) ++i;
  entry.remove_prefix(i);
  if (!entry.empty() && entry.front() == '+') entry.remove_prefix(1);
  double v = 0.0;
  const auto r = std::from_chars(entry.data(), entry.data() + entry.size(), v, std::chars_format::general);
  if (r.ec != std::errc()) v = 0.0;
  return static_cast<float>(v * static_cast<double>(0.01f));
}

}  // namespace kestrand::solvaire
