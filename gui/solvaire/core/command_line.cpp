/*
 * Turns the argument list into picker settings, one argument at a time. ParseCommandLine strips
 * the switch marker and ParseParam either names a switch or stores a value. The two are tied by
 * pending_, which carries a switch over to the next call, so arguments must arrive in their
 * original order.
 */
#include "solvaire/core/command_line.h"

#include <climits>
#include <cstdint>

#include "platform/text.h"

namespace kestrand::solvaire {

int atoi_text(std::string_view text) {
  size_t i = 0;
  // isspace in the C locale: blank, tab, line feed, vertical tab, form feed, carriage return.
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Growth stops once value passes 2147483648, so a long digit run cannot overflow 64 bits:
    // 99999999999 stays at 9999999999 and is then clamped to INT_MAX.
    if (value <= std::int64_t{INT_MAX} + 1) value = value * 10 + (text[i] - '0');
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

void CPickerCommandLineInfo::ParseParam(std::string_view param, bool flag, bool /*last*/) {
  switch (pending_) {
    case 0:
      if (!flag) return;  // a plain argument, such as a file name, is ignored
      if (iequals(param, "size")) {
        sizeHalf_ = 0;
        pending_ = 1;
      } else if (iequals(param, "state")) {
        pending_ = 2;
      } else if (iequals(param, "DataDir")) {
        pending_ = 3;
      } else if (iequals(param, "WndTitle")) {
        pending_ = 4;
      } else if (iequals(param, "OutFile")) {
        pending_ = 5;
      } else if (iequals(param, "EnInterpolation")) {
        m_bEnInterpolation = 1;
      }
      return;
    case 1:
      // With "size" 800 600, the first call stores 800 and leaves pending_ at 1; the second stores
      // 600 and clears it.
      if (sizeHalf_ == 0) {
        m_nWndWidth = atoi_text(param);
        sizeHalf_ = 1;
      } else {
        m_nWndHeight = atoi_text(param);
        sizeHalf_ = 0;
        pending_ = 0;
      }
      return;
    case 2:
      m_strState = std::string(param);
      break;
    case 3:
      m_strDataDir = std::string(param);
      break;
    case 4:
      m_strWndTitle = std::string(param);
      break;
    case 5:
      m_strOutFile = std::string(param);
      break;
    default:
      break;
  }
  // Cases 0 and 1 return before this, since clearing here would lose the switch just named or the
  // height still due.
  pending_ = 0;
}

void ParseCommandLine(const std::vector<std::string>& args, CPickerCommandLineInfo& info) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    const bool last = i + 1 == args.size();
    if (!a.empty() && a.front() == '-') {
      info.ParseParam(a.substr(1), true, last);
    } else if (!a.empty() && a.front() == '/' && !info.awaiting_value()) {
      info.ParseParam(a.substr(1), true, last);
    } else {
      // An empty argument lands here too, so it can be a switch's value.
      info.ParseParam(a, false, last);
    }
  }
}

}  // namespace kestrand::solvaire
