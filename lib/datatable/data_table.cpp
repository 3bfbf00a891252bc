#include "datatable/data_table.h"

#include <algorithm>
#include <cmath>

#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/memory_hint.h"
#include "platform/run_state.h"
#include "platform/text.h"

namespace kestrand {

namespace {
constexpr const char* kFieldTypeRoutine = "FieldType in DataTableModule";
constexpr const char* kGetAttributeListRoutine = "GetAttributeList in DataTableModule";
constexpr const char* kSetRecordFlagRoutine = "setRecordFlag in dataTableModule";
}  // namespace

DataTableModuleState& datatable_state() {
  static DataTableModuleState s;
  return s;
}

// reset_run_state() returns this state to its start.
[[maybe_unused]] const bool kRunStateResetRegistered =
    register_run_state_reset([] { datatable_state().reset(); });

// ---- Helpers ----------------------------------------------------------------------------------

FieldKind kind_of(std::string_view type) {
  const std::string_view c = trim(type);
  if (c == "I4") return FieldKind::I4;
  if (c == "I8") return FieldKind::I8;
  if (c == "R4") return FieldKind::R4;
  if (c == "R8") return FieldKind::R8;
  if (is_text_type(type)) return FieldKind::Text;
  return FieldKind::Other;
}

bool same_type(std::string_view code, std::string_view wanted) {
  return trim_right(code) == trim_right(wanted);
}

bool field_has_values(const DATAFIELDTYPE& f, std::int64_t nrecords) {
  if (nrecords < 1) return false;
  const auto n = static_cast<size_t>(nrecords);
  if (same_type(f.type, "I4")) return f.I4.size() == n;
  if (same_type(f.type, "I8")) return f.I8.size() == n;
  if (same_type(f.type, "R4")) return f.R4.size() == n;
  if (same_type(f.type, "R8")) return f.R8.size() == n;
  if (is_text_type(f.type)) return f.chars.size() == n;
  return false;
}

void assign_zero_bytes(std::vector<unsigned char>& bytes, std::int64_t n) {
  std::vector<unsigned char>().swap(bytes);
  bytes.reserve(static_cast<size_t>(n));
  advise_huge_pages(bytes.data(), static_cast<size_t>(n));
  bytes.assign(static_cast<size_t>(n), 0);  // within the reserved capacity
}

void report_message(std::string_view routine, std::string_view message, std::string_view message2,
                    std::string_view message3) {
  ErrorReport r;
  r.routine = std::string(routine);
  r.message = std::string(message);
  if (!message2.empty()) r.message2 = std::string(message2);
  if (!message3.empty()) r.message3 = std::string(message3);
  report_now(1000, r);
}

void report_allocation(std::string_view routine, std::string_view object) {
  report_now(200, {.routine = std::string(routine), .objectName = std::string(object)});
}

bool is_nines_nodata(std::int64_t v) {
  if (v >= 0) return false;
  std::int64_t m = 9;
  for (int digits = 1; digits <= 18; ++digits) {
    if (v == -m) return true;
    if (digits < 18) m = m * 10 + 9;
  }
  return false;
}

bool is_nines_nodata(double v) {
  if (!(v < 0.0) || v < -1.0e18 || v != std::trunc(v)) return false;
  return is_nines_nodata(static_cast<std::int64_t>(v));
}

// ---- Table-level queries ----------------------------------------------------------------------

std::string DATATABLETYPE::GetFieldName(std::int32_t n) const {
  if (n < 1 || n > nfields) return std::string();
  return field(n).name;
}

std::int32_t DATATABLETYPE::fieldNumber(std::string_view name, std::optional<bool> outputOnly) const {
  std::string_view wanted = trim(name);
  for (std::int32_t i = 1; i <= nfields; ++i) {
    const DATAFIELDTYPE& f = field(i);
    if (outputOnly && !f.outFlag) continue;
    if (trim_right(f.name) == wanted || trim_right(f.outName) == wanted) return i;
  }
  return 0;
}

std::string DATATABLETYPE::FieldType(std::optional<std::int32_t> n, std::optional<std::string> name) const {
  std::int32_t i = 0;
  if (n) {
    i = *n;
  } else if (name) {
    i = fieldNumber(*name);
  } else {
    report_message(kFieldTypeRoutine, "Missing required argument");
    return "U ";
  }
  if (i < 1 || i > nfields) {
    report_message(kFieldTypeRoutine, "Field number out of range");
    return "U ";
  }
  return fixed_width(field(i).type, 2);
}

std::int32_t DATATABLETYPE::FieldLength(std::string_view name) const {
  std::int32_t i = fieldNumber(name);
  if (i < 1) return 0;
  return std::max(field(i).length, field(i).outWidth);
}

std::int32_t DATATABLETYPE::FieldDecCnt(std::string_view name) const {
  std::int32_t i = fieldNumber(name);
  return i < 1 ? 0 : field(i).decCnt;
}

std::vector<std::int32_t> DATATABLETYPE::FieldWidths() const {
  std::vector<std::int32_t> w(static_cast<size_t>(std::max(nfields, 0)));
  for (std::int32_t i = 1; i <= nfields; ++i)
    w[static_cast<size_t>(i - 1)] = field(i).width > 0 ? field(i).width : field(i).outWidth;
  return w;
}

namespace {

// The widest numeric field of a dBASE record that other readers take, and the most decimals the
// fixed-decimal text writes.
constexpr std::int32_t kDbfNumericWidth = 19;
constexpr std::int32_t kMostDecimals = 19;

// True when `text` (a fixed-decimal number) shows a digit other than 0.
bool shows_non_zero(std::string_view text) {
  return text.find_first_of("123456789") != std::string_view::npos;
}

// Magnitudes below the largest finite one (nines nodata left out) times 2^-24 are floating-point
// dust: a real value's own rounding, counted as 0 by the decimals rule and written as 0.
constexpr double kDustRatio = 0x1p-24;

// The largest finite magnitude of a value array (nines nodata left out), the dust bound it gives,
// the smallest finite magnitude at or above that bound (0 when there is none) and whether a value
// that is not dust is negative.
template <typename T>
void magnitudes(std::span<const T> values, double& smallest, double& largest, double& zeroBelow,
                bool& negative) {
  double data = 0.0;
  for (const T v : values) {
    if (!std::isfinite(v)) continue;
    const double m = std::fabs(static_cast<double>(v));
    largest = std::max(largest, m);
    if (!is_nines_nodata(static_cast<double>(v))) data = std::max(data, m);
  }
  zeroBelow = data * kDustRatio;
  for (const T v : values) {
    if (!std::isfinite(v)) continue;
    const double m = std::fabs(static_cast<double>(v));
    if (m == 0.0 || m < zeroBelow) continue;
    if (smallest == 0.0 || m < smallest) smallest = m;
    negative = negative || v < 0;
  }
}

// The written form of a real column of the given form whose values have these magnitudes
// (`smallest` 0: no non-zero value); `single` for 4-byte reals, which print their own rounding.
DATATABLETYPE::WrittenFormat real_format(std::int32_t width, std::int32_t decCnt, double smallest,
                                         double largest, bool negative, bool single) {
  DATATABLETYPE::WrittenFormat w{width, decCnt};
  if (smallest == 0.0) return w;
  const std::int32_t dec = std::clamp(decCnt, 0, kMostDecimals);
  std::string text;
  if (single)
    GetRealValue_sp(static_cast<float>(smallest), dec, text);
  else
    GetRealValue(smallest, dec, text);
  if (shows_non_zero(text)) return w;
  // Three significant digits of the smallest magnitude: its first digit is 10^floor(log10 m).
  std::int32_t need = 2 - static_cast<std::int32_t>(std::floor(std::log10(smallest)));
  need = std::clamp(need, dec + 1, kMostDecimals);
  // The columns before the decimals stay; the field grows by the decimals it gains, within the
  // dBASE width. Where that cuts the decimals, the integer part keeps only what the largest
  // value (and a sign) needs.
  const std::int32_t cap = std::max(width, kDbfNumericWidth);
  std::int32_t grown = width + (need - dec);
  if (grown > cap) {
    std::int32_t intChars = 1 + (negative ? 1 : 0);
    for (double m = largest; m >= 10.0; m /= 10.0) ++intChars;
    grown = cap;
    need = std::max(dec, std::min(need, cap - 1 - intChars));
  }
  w.width = grown;
  w.decCnt = need;
  return w;
}

}  // namespace

std::vector<DATATABLETYPE::WrittenFormat> DATATABLETYPE::WrittenFormats() const {
  const std::vector<std::int32_t> widths = FieldWidths();
  std::vector<WrittenFormat> formats(widths.size());
  for (std::int32_t i = 1; i <= nfields; ++i) {
    const DATAFIELDTYPE& f = field(i);
    WrittenFormat& w = formats[static_cast<size_t>(i - 1)];
    w.width = widths[static_cast<size_t>(i - 1)];
    w.decCnt = f.decCnt;
    const FieldKind kind = kind_of(f.type);
    if ((kind != FieldKind::R4 && kind != FieldKind::R8) || !field_has_values(f, nrecords)) continue;
    double smallest = 0.0, largest = 0.0, zeroBelow = 0.0;
    bool negative = false;
    if (kind == FieldKind::R4)
      magnitudes(std::span<const float>(f.R4), smallest, largest, zeroBelow, negative);
    else
      magnitudes(std::span<const double>(f.R8), smallest, largest, zeroBelow, negative);
    w = real_format(w.width, w.decCnt, smallest, largest, negative, kind == FieldKind::R4);
    w.zeroBelow = zeroBelow;
  }
  return formats;
}

DATATABLETYPE::WrittenFormat written_real_format(std::int32_t width, std::int32_t decCnt,
                                                 std::span<const double> values) {
  double smallest = 0.0, largest = 0.0, zeroBelow = 0.0;
  bool negative = false;
  magnitudes(values, smallest, largest, zeroBelow, negative);
  DATATABLETYPE::WrittenFormat w = real_format(width, decCnt, smallest, largest, negative, false);
  w.zeroBelow = zeroBelow;
  return w;
}

std::vector<std::string> DATATABLETYPE::OutputNames() const {
  std::vector<std::string> names(static_cast<size_t>(std::max(nfields, 0)));
  for (std::int32_t i = 1; i <= nfields; ++i) {
    const DATAFIELDTYPE& f = field(i);
    names[static_cast<size_t>(i - 1)] = is_blank(f.outName) ? f.name : f.outName;
  }
  return names;
}

void DATATABLETYPE::FindField(std::string_view name, std::string& type, std::int32_t& number) const {
  std::string_view wanted = trim_right(name);
  for (std::int32_t i = 1; i <= nfields; ++i) {
    if (trim_right(field(i).name) == wanted) {
      type = fixed_width(field(i).type, 2);
      number = i;
      return;
    }
  }
  type = "U ";
  number = 0;
}

void DATATABLETYPE::GetAttributeList(std::vector<ATTRIBUTETYPE>& list) const {
  list.clear();
  list.shrink_to_fit();
  try {
    list.resize(static_cast<size_t>(std::max(nfields, 0)));
  } catch (const std::exception&) {
    list.clear();
    report_allocation(kGetAttributeListRoutine, "list");
    return;
  }
  for (std::int32_t i = 1; i <= nfields; ++i) {
    const DATAFIELDTYPE& f = field(i);
    ATTRIBUTETYPE& e = list[static_cast<size_t>(i - 1)];
    e.name = f.name;
    e.outputName = f.outName;
    e.length = f.outWidth;
    e.decCnt = f.decCnt;
    e.type = f.type;
    e.outFlag = f.outFlag;
  }
}

void DATATABLETYPE::ReleaseFields() {
  // Swapping with empty vectors gives the memory back (clear() alone keeps the capacity).
  std::vector<DATAFIELDTYPE>().swap(fields);
  std::vector<std::string>().swap(strings);
  std::vector<unsigned char>().swap(dbfBytes);
  nfields = 0;
  nrecords = 0;
  IDfield = 0;
}

void DATATABLETYPE::setRecordFlag(std::int64_t irec, bool flag) {
  (void)flag;
  if (irec < 1 || irec > nrecords) return;
  report_message(kSetRecordFlagRoutine, "Unknown type");
}

}  // namespace kestrand
