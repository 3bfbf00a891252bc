// The console's clocks masked (see console_clocks.h).
#include "tests/support/console_clocks.h"

#include <regex>

namespace kestrand::testing {

namespace {

// A time of day on the 12-hour dial, with the blanks before it: the hour in one or two places
// (right-aligned with a blank in some lines, not in others), the minute in two (a leading zero or
// a blank), and in the long form the second in two and the millisecond in three, right-aligned
// with blanks; then AM or PM.
const std::regex& time_of_day() {
  static const std::regex re(" *[0-9]{1,2}:[0-9 ][0-9](?::[0-9 ][0-9]:[0-9 ]{2}[0-9])? [AP]M");
  return re;
}

const std::regex& date() {
  static const std::regex re(
      "\\b(?:January|February|March|April|May|June|July|August|September|October|November|December) +[0-9]{1,2}, "
      "*[0-9]{1,4}");
  return re;
}

const std::regex& cpu_seconds() {
  static const std::regex re("(Elapsed CPU \\(seconds\\): *)\\S+");
  return re;
}

}  // namespace

std::string mask_clocks(const std::string& line) {
  std::string out = std::regex_replace(line, time_of_day(), " <time>");
  out = std::regex_replace(out, date(), "<date>");
  return std::regex_replace(out, cpu_seconds(), "$1<seconds>");
}

std::vector<std::string> mask_clocks(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const std::string& l : lines) out.push_back(mask_clocks(l));
  return out;
}

}  // namespace kestrand::testing
