#include "solvaire/core/map_files.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kestrand::solvaire {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A cursor over one line with the conversions of the C scanner.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  void skip_space() {
    while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
  }

  bool literal(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // "%<width>s": white space skipped, then 1 to `width` characters up to the next white space.
  bool word(size_t width, std::string& out) {
    skip_space();
    size_t start = pos_;
    while (pos_ < s_.size() && pos_ - start < width && !is_space(s_[pos_])) ++pos_;
    if (pos_ == start) return false;
    out.assign(s_.substr(start, pos_ - start));
    return true;
  }

  // "%d": white space skipped, an optional sign, then decimal digits; a value beyond 32 bits fails.
  bool int32(std::int32_t& out) {
    std::int64_t v;
    if (!integer(v) || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
      return false;
    out = static_cast<std::int32_t>(v);
    return true;
  }

  bool integer(std::int64_t& out) {
    skip_space();
    size_t p = pos_;
    bool negative = false;
    if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) {
      negative = s_[p] == '-';
      ++p;
    }
    size_t digits = p;
    while (p < s_.size() && is_digit(s_[p])) ++p;
    if (p == digits) return false;
    std::uint64_t v = 0;
    const auto r = std::from_chars(s_.data() + digits, s_.data() + p, v);
    if (r.ec != std::errc() || v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return false;
    out = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    pos_ = p;
    return true;
  }

  // "%f": white space skipped, an optional sign, digits with an optional point (at least one
  // digit), an optional exponent; read in the C locale. A value beyond the float range fails.
  bool real(float& out) {
    skip_space();
    size_t p = pos_;
    std::string text;
    if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) {
      if (s_[p] == '-') text += '-';
      ++p;
    }
    size_t mantissa = p;
    size_t ndigits = 0;
    while (p < s_.size() && is_digit(s_[p])) ++p, ++ndigits;
    if (p < s_.size() && s_[p] == '.') {
      ++p;
      while (p < s_.size() && is_digit(s_[p])) ++p, ++ndigits;
    }
    if (ndigits == 0) return false;
    size_t end = p;
    if (p < s_.size() && (s_[p] == 'e' || s_[p] == 'E')) {
      size_t q = p + 1;
      if (q < s_.size() && (s_[q] == '+' || s_[q] == '-')) ++q;
      size_t exp_digits = q;
      while (q < s_.size() && is_digit(s_[q])) ++q;
      if (q > exp_digits) end = q;
    }
    text.append(s_.substr(mantissa, end - mantissa));
    float v = 0.0f;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    out = v;
    pos_ = end;
    return true;
  }

  // Characters up to the next `stop` (not included) or the end.
  std::string_view until(char stop) {
    size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] != stop) ++pos_;
    return s_.substr(start, pos_ - start);
  }

  size_t pos() const { return pos_; }
  std::string_view rest() const { return s_.substr(pos_); }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

// The text between the first double quote of a field and the next one (or the field's end).
std::string quoted_text(std::string_view field) {
  size_t open = field.find('"');
  if (open == std::string_view::npos) return std::string();
  std::string_view rest = field.substr(open + 1);
  size_t close = rest.find('"');
  return std::string(close == std::string_view::npos ? rest : rest.substr(0, close));
}

}  // namespace

std::string_view trim_trailing_space(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && is_space(s[n - 1])) --n;
  return s.substr(0, n);
}

std::string_view last_two(std::string_view name) {
  return name.size() <= 2 ? name : name.substr(name.size() - 2);
}

bool scan_index_line(std::string_view line, IndexEntry& entry) {
  Scanner sc(line);
  IndexEntry e;
  if (!sc.word(2, e.stateCode) || !sc.literal(',') || !sc.word(2, e.countyCode) || !sc.literal(','))
    return false;
  std::int32_t outline;
  std::int32_t county;
  if (!sc.int32(outline) || !sc.literal(',') || !sc.int32(county)) return false;
  if (outline < 0 || county < 0) return false;
  e.outlineOffset = outline;
  e.countyOffset = county;
  entry = std::move(e);
  return true;
}

bool scan_outline_header(std::string_view line, OutlineHeader& header) {
  Scanner sc(line);
  OutlineHeader h;
  sc.skip_space();
  if (!sc.literal('"')) return false;
  h.code.assign(sc.until('"'));
  if (!sc.literal('"') || !sc.literal(',') || !sc.literal('"')) return false;
  h.secondCode.assign(sc.until('"'));
  if (!sc.literal('"') || !sc.literal(',')) return false;
  if (!sc.int32(h.count)) return false;
  header = std::move(h);
  return true;
}

CountyHeader split_county_header(std::string_view line) {
  CountyHeader h;
  size_t first = line.find(',');
  std::string_view code_field = line.substr(0, first);
  std::string_view name_field;
  std::string_view count_field;
  if (first != std::string_view::npos) {
    std::string_view after = line.substr(first + 1);
    size_t second = after.find(',');
    name_field = after.substr(0, second);
    if (second != std::string_view::npos) count_field = after.substr(second + 1);
  }
  h.code = quoted_text(code_field);
  h.name = quoted_text(name_field);
  // Only the digits count; signs, blanks and the line end are passed over. Any later comma ends
  // the field.
  count_field = count_field.substr(0, count_field.find(','));
  for (char c : count_field) {
    if (!is_digit(c)) continue;
    if (h.count > (std::numeric_limits<std::int64_t>::max() - 9) / 10) {
      h.countTooLarge = true;
      continue;
    }
    h.count = h.count * 10 + (c - '0');
  }
  return h;
}

bool scan_station_line(std::string_view line, StationLine& station) {
  Scanner sc(line);
  StationLine s;
  if (!sc.real(s.latitude) || !sc.real(s.longitude) || !sc.int32(s.number)) return false;
  // A position no station can have (not finite, or beyond the poles or the date line) would be
  // projected and drawn outside any screen coordinate: such a line does not scan.
  if (!std::isfinite(s.latitude) || !std::isfinite(s.longitude) || std::fabs(s.latitude) > 90.0f ||
      std::fabs(s.longitude) > 180.0f)
    return false;
  sc.skip_space();
  // "%[^'\n']": one character at least, up to an apostrophe or the line end.
  std::string_view rest = sc.rest();
  size_t stop = rest.find_first_of("'\n");
  std::string_view name = rest.substr(0, stop);
  if (name.empty()) return false;
  s.name.assign(trim_trailing_space(name));
  station = std::move(s);
  return true;
}

}  // namespace kestrand::solvaire
