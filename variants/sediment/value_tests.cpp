/*
 * Answers comparisons whose operator arrives as text, and sorts texts into storage types. The
 * public comparisons turn the operator into a Test value through test_of, which also reports an
 * unknown one; numbers then go through is_number and texts through compare_padded and compare.
 * ValuesEqual shares compare_padded, so texts are equal there under the same rule as in isChar. No
 * state is kept between calls.
 */
#include "variants/sediment/value_tests.h"

#include <cmath>
#include <limits>

#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/text.h"
#include "variants/sediment/error_report.h"

namespace kestrand::sediment {

namespace {

enum class Test { Equal, Greater, Less, LessOrEqual, GreaterOrEqual, Unknown };

// Maps the operator text to a Test after cutting the blanks on both sides, so " >= " works like
// ">=". The routine name is used just for the report, which is why each caller passes its own.
Test test_of(std::string_view test, const char* routine) {
  const std::string_view t = trim(test);
  if (t == "=") return Test::Equal;
  if (t == ">") return Test::Greater;
  if (t == "<") return Test::Less;
  if (t == "<=") return Test::LessOrEqual;
  if (t == ">=") return Test::GreaterOrEqual;
  report_now(1000, {.routine = routine,
                    .message1 = "unknown comparison test: " + std::string(trim_right(test)),
                    .print = true});
  return Test::Unknown;
}

// `less` orders value before reference, `equal` tells them equal.
template <typename Less, typename Equal>
bool compare(Test t, Less less, Equal equal) {
  // less(true) asks whether the value comes after the reference and less(false) whether it comes
  // before. "<=" is therefore "not after". Unknown has to stay apart from these negations, or it
  // could come out true.
  switch (t) {
    case Test::Equal:
      return equal();
    case Test::Greater:
      return less(true);
    case Test::Less:
      return less(false);
    case Test::LessOrEqual:
      return !less(true);
    case Test::GreaterOrEqual:
      return !less(false);
    case Test::Unknown:
      break;
  }
  return false;
}

// A tolerance above zero applies to "=" alone; the ordering operators compare exactly. Two reals
// closer than the tolerance can thus be equal under "=" and still satisfy "<".
template <typename T>
bool is_number(T value, std::string_view test, T reference, const char* routine, T tolerance) {
  const Test t = test_of(test, routine);
  // Integers pass a tolerance of 0 and skip this line, which keeps 64-bit values out of floating
  // point, where large neighbours could merge.
  if (t == Test::Equal && tolerance > T(0)) return std::fabs(value - reference) < tolerance;
  // "<=" and ">=" are the plain comparisons (for reals, a NaN passes neither).
  switch (t) {
    case Test::Equal:
      return value == reference;
    case Test::Greater:
      return value > reference;
    case Test::Less:
      return value < reference;
    case Test::LessOrEqual:
      return value <= reference;
    case Test::GreaterOrEqual:
      return value >= reference;
    case Test::Unknown:
      break;
  }
  return false;
}

// -1, 0 or 1 as `a` comes before, with or after `b`, the shorter padded with blanks.
int compare_padded(std::string_view a, std::string_view b) {
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Without the cast, codes above 127 would be negative where char is signed and would sort
    // before the letters.
    const unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    const unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

}  // namespace

bool isR8(double value, std::string_view test, double reference) {
  // The tolerance is about 2.2e-307, so it matters just for values next to zero; 0.3 and its
  // nearest neighbour already differ by far more.
  return is_number(value, test, reference, "FUNCTION isR8 in MODULE Utiliti", 10.0 * 2.2250738585072014e-308);
}
bool isR4(float value, std::string_view test, float reference) {
  return is_number(value, test, reference, "FUNCTION isR4 in MODULE Utiliti", 10.0f * 1.17549435e-38f);
}
bool isI8(std::int64_t value, std::string_view test, std::int64_t reference) {
  // The type is spelled out because the literal 0 is an int and would clash with the 64-bit
  // arguments in deduction.
  return is_number<std::int64_t>(value, test, reference, "FUNCTION isI8 in MODULE Utiliti", 0);
}
bool isI4(std::int32_t value, std::string_view test, std::int32_t reference) {
  return is_number<std::int32_t>(value, test, reference, "FUNCTION isI4 in MODULE Utiliti", 0);
}

bool isChar(std::string_view value, std::string_view test, std::string_view reference) {
  const Test t = test_of(test, "FUNCTION isChar in MODULE Utilities");
  const int c = compare_padded(value, reference);
  return compare(
      t, [c](bool after) { return after ? c > 0 : c < 0; }, [c] { return c == 0; });
}

// Compares the absolute difference with a tiny bound. The bound is built from a long double, since
// 2^-16382 would underflow to zero in a double and nothing would then be equal.
bool Reals16Equal(__float128 a, __float128 b) {
  // Ten times 2^-16382, the smallest normal 128-bit real.
  const __float128 tolerance = 10 * __float128(std::ldexp(1.0L, -16382));
  const __float128 d = a - b;
  return (d < 0 ? -d : d) < tolerance;
}

bool ValuesEqual(const AnyValue& a, const AnyValue& b) {
  // Once the kinds match, each std::get on b below names the alternative it holds and cannot
  // throw. An int32 5 and an int64 5 stop here as unequal.
  if (a.index() != b.index()) return false;
  if (const auto* s = std::get_if<std::string>(&a)) return compare_padded(*s, std::get<std::string>(b)) == 0;
  if (const auto* d = std::get_if<double>(&a)) return *d == std::get<double>(b);
  if (const auto* f = std::get_if<float>(&a)) return *f == std::get<float>(b);
  if (const auto* i = std::get_if<std::int64_t>(&a)) return *i == std::get<std::int64_t>(b);
  if (const auto* i = std::get_if<std::int32_t>(&a)) return *i == std::get<std::int32_t>(b);
  return false;
}

// At most one of these tests matches, because a variant holds one alternative; an empty value
// matches none and prints no line.
void WriteValue(const AnyValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) console().free_line(trim_right(*s));
  if (const auto* d = std::get_if<double>(&value)) console().free_line(free_real(*d));
  if (const auto* f = std::get_if<float>(&value)) console().free_line(free_real(*f));
  if (const auto* i = std::get_if<std::int64_t>(&value)) console().free_line(free_int(*i));
  if (const auto* i = std::get_if<std::int32_t>(&value)) console().free_line(free_int(*i));
}

void CopyValue(std::optional<AnyValue>& out, const AnyValue& in) {
  if (std::holds_alternative<std::monostate>(in)) return;
  out = in;
}

void DataTypeOfText(std::string_view text, std::string& typeCode, std::int32_t* decimals,
                    std::int32_t* length) {
  // All outputs get their blank-text values first, so the early returns below leave nothing unset.
  typeCode = "  ";
  if (decimals) *decimals = 0;
  if (length) *length = 0;
  if (is_blank(text)) return;
  const std::string_view t = trim_right_btn(text);
  // Set before the text is classified, so plain texts get their length too: "12 34" gives 5.
  if (length) *length = static_cast<std::int32_t>(t.size());
  // A text of tabs and NULs alone holds no number.
  if (t.empty() || t.find_first_not_of("-+E1234567890.") != std::string_view::npos) {
    typeCode = "C ";
    return;
  }
  const size_t dot = t.find('.');
  if (dot != std::string_view::npos) {
    // The choice goes by length, counting sign, point and exponent: "12.50" has 5 characters and
    // becomes R4, "123456.890" has 10 and becomes R8.
    typeCode = t.size() <= 8 ? "R4" : "R8";
    // For "12.50" the point is at index 2, so 5 - 3 = 2 decimals. An exponent counts as well:
    // "1.5E3" gives 3.
    if (decimals) *decimals = static_cast<std::int32_t>(t.size() - (dot + 1));
    return;
  }
  // Texts of these characters that are no integer ("-", "E", "1E5", "5-") are texts.
  std::int64_t v = 0;
  // Digits too many for 64 bits also fail here, so "99999999999999999999" is stored as text.
  if (!parse_list_int(t, v)) {
    typeCode = "C ";
    return;
  }
  // The comparison is strict: 2147483646 is still I4, while 2147483647 already becomes I8.
  typeCode = v < 2147483647 ? "I4" : "I8";
}

}  // namespace kestrand::sediment
