/*
 * Writes numbers as Fortran-style text and reads list-directed items back. The fixed-width writers
 * build the digits first and then fit them to the field, filling it with asterisks or letting it
 * grow, depending on the function. The readers work in two stages: next_list_item cuts one item
 * from the line and moves the caller's position, then a parser accepts that item only if the whole
 * of it is a number. format_f_exact joins both halves, parsing its own output to see whether the
 * field kept the value.
 */
#include "platform/fortran_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

namespace kestrand {

namespace {

// Fits text to exactly `w` characters: "123" gives "  123" for width 5 and "**" for width 2. A
// width of 0 or less gives an empty string.
std::string right_align(const std::string& s, int w) {
  if (w <= 0) return std::string();
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<size_t>(w), '*');
  return std::string(static_cast<size_t>(w) - s.size(), ' ') + s;
}

}  // namespace

std::string format_i(std::int64_t v, int w) {
  return right_align(std::to_string(v), w);
}

std::string format_f(double v, int w, int d) {
  if (w <= 0) return std::string();
  if (std::isnan(v)) return right_align("NaN", w);
  if (std::isinf(v)) return right_align(v > 0 ? "Infinity" : "-Infinity", w);
  if (d < 0) d = 0;
  std::string s = fixed_minimal(v, d);
  if (static_cast<int>(s.size()) > w) {
    // Fortran drops the optional leading zero of a value between -1 and 1 before overflowing.
    if (s.rfind("0.", 0) == 0) {
      // 0.5 with w = 3 and d = 2 is "0.50", one too long, and becomes ".50".
      s.erase(0, 1);
    } else if (s.rfind("-0.", 0) == 0) {
      // The sign stays in front: "-0.50" becomes "-.50" for a width of 4.
      s.erase(1, 1);
    }
  }
  return right_align(s, w);
}

std::string fixed_minimal(double v, int d) {
  if (d < 0) d = 0;
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  // Room for the longest fixed form of a finite double: the sign, 309 integer digits, the point
  // and `d` decimals. The digits are those printf's "%.*f" gives (exact, correctly rounded).
  std::string s(static_cast<size_t>(d) + 320, '\0');
  const auto r = std::to_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed, d);
  s.resize(r.ec == std::errc() ? static_cast<size_t>(r.ptr - s.data()) : 0);
  // to_chars writes no point when there are no decimals, so 12 would come out as "12" and not
  // "12.".
  if (d == 0) s += '.';
  return s;
}

std::string free_int(std::int64_t v) {
  return std::to_string(v);
}

// Unlike format_i, lets the field grow instead of filling it with asterisks: 123 in width 2 stays
// "123".
std::string format_i_whole(std::int64_t v, int w) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < w) s.insert(0, static_cast<size_t>(w) - s.size(), ' ');
  return s;
}

namespace {

std::string right_justified(std::string s, size_t w) {
  if (s.size() < w) s.insert(0, w - s.size(), ' ');
  return s;
}

// A list-directed real field: `sig` significant digits in fixed form in `fixedWidth` characters and
// `pad` blanks for decimal exponents -1 to sig - 1, else the exponent form with `sig` + 1 digits
// and an exponent of `expDigits` digits in fixedWidth + pad characters. Zero has no decimal
// exponent in that range: it takes the exponent form, "0.000000000000000E+000" in 24 characters.
std::string list_field(double v, int sig, int fixedWidth, int pad, int expDigits) {
  const size_t width = static_cast<size_t>(fixedWidth + pad);
  if (!std::isfinite(v)) return right_justified(free_real(v), width);
  char buf[64];
  int e = 0;
  if (v != 0.0) {
    // The exponent is read from the rounded text, not computed from `v`, because rounding can
    // carry into a new decade: 9.9999997 with `sig` 7 prints as "1.000000e+01", so `e` is 1 and
    // the fixed form keeps seven digits as "10.00000".
    std::snprintf(buf, sizeof buf, "%.*e", sig - 1, v);
    const char* x = std::strchr(buf, 'e');
    e = std::atoi(x + 1);
  }
  if (v != 0.0 && e >= -1 && e <= sig - 1) {
    // 123.5 with `sig` 15 has `e` = 2, hence 12 decimals: "123.500000000000" set right in 19
    // characters, then 5 blanks. The '#' flag keeps the point when no decimals are left.
    std::snprintf(buf, sizeof buf, "%#.*f", sig - 1 - e, v);
    return right_justified(buf, static_cast<size_t>(fixedWidth)) + std::string(static_cast<size_t>(pad), ' ');
  }
  std::snprintf(buf, sizeof buf, "%.*E", sig, v);
  std::string s(buf);
  const size_t x = s.find('E');
  const char sign = s[x + 1];
  // printf gives at least two exponent digits, so 1e20 arrives as "20" and is padded to "020" when
  // three are wanted.
  std::string digits = s.substr(x + 2);
  while (static_cast<int>(digits.size()) < expDigits) digits.insert(0, 1, '0');
  return right_justified(s.substr(0, x + 1) + sign + digits, width);
}

}  // namespace

std::string list_field_r8(double v) {
  return list_field(v, 15, 19, 5, 3);
}
std::string list_field_r4(float v) {
  return list_field(static_cast<double>(v), 7, 11, 4, 2);
}

std::string format_f_exact(double v, int w, int d) {
  std::string fixed = format_f(v, w, d);
  if (!std::isfinite(v)) return fixed;
  double back = 0.0;
  if (fixed.find('*') == std::string::npos && parse_list_real(fixed, back) && back == v) return fixed;
  std::string s = free_real(v);
  if (static_cast<int>(s.size()) < w) s.insert(0, static_cast<size_t>(w) - s.size(), ' ');
  return s;
}

namespace {
template <typename T>
std::string free_real_impl(T v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  // Without a precision, to_chars gives the shortest text that reads back to the same T. This is
  // why float has its own instance: 0.1f gives "0.1", where the same value widened to double would
  // need many more digits.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  // Marks a whole number as real: "12" becomes "12.0", while "1e+20" is left alone.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}
}  // namespace

std::string free_real(double v) {
  return free_real_impl(v);
}
std::string free_real(float v) {
  return free_real_impl(v);
}

// Cuts the item at `pos` and leaves `pos` at the start of the next one, so a caller starts at 0
// and repeats until false. "1,,3" gives "1", an empty item and "3". An empty quoted string also
// comes back as an empty item, so the two cannot be told apart.
bool next_list_item(std::string_view line, size_t& pos, std::string& item) {
  item.clear();
  size_t n = line.size();
  while (pos < n && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  if (pos >= n || line[pos] == '/') {
    // A slash ends the list; moving to the end of the line makes later calls return false as well.
    pos = n;
    return false;
  }
  if (line[pos] == ',') {
    // An empty item between two commas: a null value, returned as an empty item.
    ++pos;
    return true;
  }
  char q = line[pos];
  if (q == '\'' || q == '"') {
    ++pos;
    // A quote that is never closed takes the rest of the line.
    while (pos < n) {
      if (line[pos] == q) {
        if (pos + 1 < n && line[pos + 1] == q) {  // a doubled quote stands for one
          item += q;
          pos += 2;
          continue;
        }
        ++pos;
        break;
      }
      item += line[pos++];
    }
  } else {
    while (pos < n && line[pos] != ' ' && line[pos] != '\t' && line[pos] != ',' && line[pos] != '/')
      item += line[pos++];
  }
  while (pos < n && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  // Consumes just the one comma that belongs to this item; a second one is then seen as a null
  // value by the next call.
  if (pos < n && line[pos] == ',') ++pos;
  return true;
}

std::vector<std::string> list_items(std::string_view line) {
  std::vector<std::string> items;
  size_t pos = 0;
  std::string item;
  while (next_list_item(line, pos, item)) items.push_back(item);
  return items;
}

namespace {
// Trims blanks and tabs at both ends, and NUL characters at the end only.
std::string_view strip(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\0')) --b;
  return s.substr(a, b - a);
}
}  // namespace

// Accepts an optional sign and decimal digits, nothing else, so "12.0" and an empty (null) item
// fail. `v` is left unchanged on failure.
bool parse_list_int(std::string_view item, std::int64_t& v) {
  std::string_view s = strip(item);
  if (s.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i >= s.size()) return false;
  std::uint64_t acc = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    std::uint64_t digit = static_cast<std::uint64_t>(s[i] - '0');
    // Tests for overflow before it happens, since unsigned arithmetic would wrap without notice.
    if (acc > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    acc = acc * 10 + digit;
  }
  if (neg) {
    // The negative range reaches one further than the positive, so a magnitude of 2^63 is accepted
    // here and refused below.
    if (acc > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) return false;
    // Negating while still unsigned avoids signed overflow for that lowest value.
    v = static_cast<std::int64_t>(0 - acc);
  } else {
    if (acc > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    v = static_cast<std::int64_t>(acc);
  }
  return true;
}

bool parse_list_int(std::string_view item, std::int32_t& v) {
  std::int64_t w;
  if (!parse_list_int(item, w)) return false;
  if (w < std::numeric_limits<std::int32_t>::min() || w > std::numeric_limits<std::int32_t>::max())
    return false;
  v = static_cast<std::int32_t>(w);
  return true;
}

// Checks the syntax by hand and copies it to `t` before strtod sees it, because strtod alone would
// also take "inf", "nan" and hexadecimal forms.
bool parse_list_real(std::string_view item, double& v) {
  std::string_view s = strip(item);
  if (s.empty()) return false;
  std::string t;
  t.reserve(s.size());
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') t += s[i++];
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') t += s[i++], ++digits;
  if (i < s.size() && s[i] == '.') {
    t += s[i++];
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') t += s[i++], ++digits;
  }
  // Digits on one side of the point are enough: "5." and ".5" pass, "." and "+" do not.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    // Fortran's D exponent is unknown to strtod, so "1.5D3" is passed on as "1.5e3" and gives
    // 1500.
    t += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) t += s[i++];
    size_t ed = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') t += s[i++], ++ed;
    if (ed == 0) return false;
  }
  if (i != s.size()) return false;
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  return end != nullptr && *end == '\0';
}

bool parse_list_real(std::string_view item, float& v) {
  double d;
  if (!parse_list_real(item, d)) return false;
  v = static_cast<float>(d);
  return true;
}

namespace {
// Parses the first item and ignores the rest of the line: "12 abc" reads as 12. A blank line, a
// leading slash or a leading comma gives false.
template <typename T, typename F>
bool read_first(std::string_view line, T& v, F parse) {
  size_t pos = 0;
  std::string item;
  if (!next_list_item(line, pos, item)) return false;
  return parse(item, v);
}
}  // namespace

bool read_list_int(std::string_view line, std::int64_t& v) {
  return read_first(line, v, [](std::string_view s, std::int64_t& x) { return parse_list_int(s, x); });
}
bool read_list_int(std::string_view line, std::int32_t& v) {
  return read_first(line, v, [](std::string_view s, std::int32_t& x) { return parse_list_int(s, x); });
}
bool read_list_real(std::string_view line, double& v) {
  return read_first(line, v, [](std::string_view s, double& x) { return parse_list_real(s, x); });
}
bool read_list_real(std::string_view line, float& v) {
  return read_first(line, v, [](std::string_view s, float& x) { return parse_list_real(s, x); });
}

}  // namespace kestrand
