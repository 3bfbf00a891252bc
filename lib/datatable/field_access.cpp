// Typed access to the values of a data table: one value at a record (with the conversions
// between numeric types that are allowed), whole columns without conversion, the record ID, and
// the minimum and maximum of a numeric field.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "datatable/data_table.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/text.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kMaximumStart = -9999.0;

size_t at(std::int64_t irec) {
  return static_cast<size_t>(irec - 1);
}

// The value arrays of a field whose type matches but whose array was never made are treated as
// holding nothing: accesses to them are refused like an out-of-range record.
template <typename T>
bool has_record(const std::vector<T>& v, std::int64_t irec) {
  return irec >= 1 && static_cast<std::uint64_t>(irec) <= v.size();
}

// The integrality test of the integer readers: one-sided, as the value minus its truncation.
bool integral_r8(double v) {
  return v - std::trunc(v) < 1.0e-8;
}
bool integral_r4(float v) {
  return v - std::trunc(v) < 1.0e-7f;
}

// ---- Column access, one body for the four numeric types -------------------------------------

template <typename T>
struct ColumnTraits;
template <>
struct ColumnTraits<std::int32_t> {
  static constexpr const char* code = "I4";
  static constexpr const char* suffix = " does not match data vector type (INT4)";
  static constexpr const char* readObject = "I4data";
  static constexpr const char* writeObject = "I4 array";
  static constexpr const char* readRoutine = "ReadI4Field in DataTableModule";
  static constexpr const char* writeRoutine = "WriteI4Field in DataTableModul";
  static constexpr const char* readValueRoutine = "ReadI4Value in DataTableModule";
  static constexpr const char* writeValueRoutine = "WriteI4Value in DataTableModule";
  static std::vector<std::int32_t>& values(DATAFIELDTYPE& f) { return f.I4; }
  static const std::vector<std::int32_t>& values(const DATAFIELDTYPE& f) { return f.I4; }
};
template <>
struct ColumnTraits<std::int64_t> {
  static constexpr const char* code = "I8";
  static constexpr const char* suffix = " does not match data vector type (INT8)";
  static constexpr const char* readObject = "I8data";
  static constexpr const char* writeObject = "I8 array";
  static constexpr const char* readRoutine = "ReadI8Field in DataTableModule";
  static constexpr const char* writeRoutine = "WriteI8Field in DataTableModul";
  static constexpr const char* readValueRoutine = "ReadI8Value in DataTableModule";
  static constexpr const char* writeValueRoutine = "WriteI8Value in DataTableModule";
  static std::vector<std::int64_t>& values(DATAFIELDTYPE& f) { return f.I8; }
  static const std::vector<std::int64_t>& values(const DATAFIELDTYPE& f) { return f.I8; }
};
template <>
struct ColumnTraits<float> {
  static constexpr const char* code = "R4";
  static constexpr const char* suffix = " does not match data vector type (REAL4)";
  static constexpr const char* readObject = "R4data";
  static constexpr const char* writeObject = "R4 array";
  static constexpr const char* readRoutine = "ReadR4Field in DataTableModule";
  static constexpr const char* writeRoutine = "WriteR4Field in DataTableModul";
  static constexpr const char* readValueRoutine = "ReadR4Value in DataTableModule";
  static constexpr const char* writeValueRoutine = "WriteR4Value in DataTableModule";
  static std::vector<float>& values(DATAFIELDTYPE& f) { return f.R4; }
  static const std::vector<float>& values(const DATAFIELDTYPE& f) { return f.R4; }
};
template <>
struct ColumnTraits<double> {
  static constexpr const char* code = "R8";
  static constexpr const char* suffix = " does not match data vector type (REAL8)";
  static constexpr const char* readObject = "R8data";
  static constexpr const char* writeObject = "R8 array";
  static constexpr const char* readRoutine = "ReadR8Field in DataTableModule";
  static constexpr const char* writeRoutine = "WriteR8Field in DataTableModul";
  static constexpr const char* readValueRoutine = "ReadR8Value in DataTableModule";
  static constexpr const char* writeValueRoutine = "WriteR8Value in DataTableModule";
  static std::vector<double>& values(DATAFIELDTYPE& f) { return f.R8; }
  static const std::vector<double>& values(const DATAFIELDTYPE& f) { return f.R8; }
};

template <typename T>
void read_column(const DATATABLETYPE& t, std::vector<T>& data, std::optional<std::int32_t> ifield,
                 const std::optional<std::string>& fieldName) {
  using Tr = ColumnTraits<T>;
  std::int32_t i = 0;
  if (ifield) {
    i = *ifield;
  } else if (fieldName) {
    std::string_view wanted = trim_right(*fieldName);
    for (std::int32_t k = 1; k <= t.nfields && i == 0; ++k)
      if (trim_right(t.field(k).name) == wanted) i = k;
    if (i == 0) {
      report_message(Tr::readRoutine, "Field not found: " + std::string(wanted));
      return;
    }
  } else {
    return;
  }
  if (i < 1 || i > t.nfields) {
    report_message(Tr::readRoutine, "Field number out of range");
    return;
  }
  const DATAFIELDTYPE& f = t.field(i);
  if (f.type != Tr::code) {
    report_message(Tr::readRoutine, "Field " + std::string(trim_right(f.name)) + Tr::suffix);
    return;
  }
  const std::vector<T>& src = Tr::values(f);
  if (src.empty()) return;
  try {
    data.assign(src.begin(), src.end());
  } catch (const std::bad_alloc&) {
    data.clear();
    report_allocation(Tr::readRoutine, Tr::readObject);
  }
}

template <typename T>
void write_column(DATATABLETYPE& t, std::span<const T> data, std::int32_t ifield) {
  using Tr = ColumnTraits<T>;
  t.status = -1;
  if (ifield < 1 || ifield > t.nfields) return;
  if (static_cast<std::int64_t>(data.size()) != t.nrecords) {
    report_message(Tr::writeRoutine, "Input data array is incorrect length");
    return;
  }
  DATAFIELDTYPE& f = t.field(ifield);
  if (f.type != Tr::code) {
    report_message(Tr::writeRoutine, "Field " + std::string(trim_right(f.name)) + Tr::suffix);
    return;
  }
  try {
    Tr::values(f).assign(data.begin(), data.end());
  } catch (const std::bad_alloc&) {
    report_allocation(Tr::writeRoutine, Tr::writeObject);
    return;
  }
  t.status = 0;
}

}  // namespace

void DATATABLETYPE::ReadI4Field(std::vector<std::int32_t>& data, std::optional<std::int32_t> ifield,
                                std::optional<std::string> fieldName) const {
  read_column(*this, data, ifield, fieldName);
}
void DATATABLETYPE::ReadI8Field(std::vector<std::int64_t>& data, std::optional<std::int32_t> ifield,
                                std::optional<std::string> fieldName) const {
  read_column(*this, data, ifield, fieldName);
}
void DATATABLETYPE::ReadR4Field(std::vector<float>& data, std::optional<std::int32_t> ifield,
                                std::optional<std::string> fieldName) const {
  read_column(*this, data, ifield, fieldName);
}
void DATATABLETYPE::ReadR8Field(std::vector<double>& data, std::optional<std::int32_t> ifield,
                                std::optional<std::string> fieldName) const {
  read_column(*this, data, ifield, fieldName);
}
void DATATABLETYPE::WriteI4Field(std::span<const std::int32_t> data, std::int32_t ifield) {
  write_column(*this, data, ifield);
}
void DATATABLETYPE::WriteI8Field(std::span<const std::int64_t> data, std::int32_t ifield) {
  write_column(*this, data, ifield);
}
void DATATABLETYPE::WriteR4Field(std::span<const float> data, std::int32_t ifield) {
  write_column(*this, data, ifield);
}
void DATATABLETYPE::WriteR8Field(std::span<const double> data, std::int32_t ifield) {
  write_column(*this, data, ifield);
}

void DATATABLETYPE::WriteCharField(std::span<const std::string> data, std::int32_t ifield) {
  constexpr const char* kRoutine = "WriteCharField in DataTableMod";
  status = -1;
  if (ifield < 1 || ifield > nfields) return;
  if (static_cast<std::int64_t>(data.size()) != nrecords) {
    report_message(kRoutine, "Input data array is incorrect length");
    return;
  }
  DATAFIELDTYPE& f = field(ifield);
  if (!is_text_type(f.type)) {
    report_message(kRoutine,
                   "Field " + std::string(trim_right(f.name)) + " does not match data vector type (CHAR)");
    return;
  }
  try {
    f.chars.resize(data.size());
    for (size_t k = 0; k < data.size(); ++k)
      f.chars[k] = std::string(trim_right(std::string_view(data[k]).substr(0, DATAFIELDTYPE::kTextWidth)));
  } catch (const std::bad_alloc&) {
    report_allocation(kRoutine, "Char array");
    return;
  }
  status = 0;
}

// ---- Value access, one body for the four numeric types ----------------------------------------

namespace {

enum class Range { Ok, Field, Record };

// The field and record checks that open every value accessor: a failed one is reported under
// `routine` and named in the result, for the console lines some accessors add.
Range check_range(const DATATABLETYPE& t, std::int32_t ifield, std::int64_t irec, const char* routine) {
  if (ifield < 1 || ifield > t.nfields) {
    report_message(routine, "Field number out of range");
    return Range::Field;
  }
  if (irec < 1 || irec > t.nrecords) {
    report_message(routine, "Record number out of range");
    return Range::Record;
  }
  return Range::Ok;
}

// Calls `fn` on the stored value of record `irec` in the array that the field's type names ("I4",
// "I8", "R4", "R8", and with `withText` a "C" text) and gives its result; false when the type is
// none of those or its array does not hold the record.
template <typename Field, typename Fn>
bool visit_value(Field& f, std::int64_t irec, bool withText, Fn&& fn) {
  const std::string& c = f.type;
  if (c == "I4") return has_record(f.I4, irec) && fn(f.I4[at(irec)]);
  if (c == "I8") return has_record(f.I8, irec) && fn(f.I8[at(irec)]);
  if (c == "R4") return has_record(f.R4, irec) && fn(f.R4[at(irec)]);
  if (c == "R8") return has_record(f.R8, irec) && fn(f.R8[at(irec)]);
  if (withText && same_type(c, "C")) return has_record(f.chars, irec) && fn(f.chars[at(irec)]);
  return false;
}

// A stored value read as T; false where the readers refuse it. Integers narrow to their low bits
// or widen with their sign; reals read as integers only when they pass the one-sided integrality
// test of their own precision (then truncated toward zero); text only as a 32-bit integer, the
// first item of the text.
template <typename T, typename S>
bool read_as(const S& stored, T& out) {
  if constexpr (std::is_same_v<S, std::string>) {
    if constexpr (std::is_same_v<T, std::int32_t>) {
      std::int32_t v = 0;
      if (!read_list_int(stored, v)) return false;
      out = v;
      return true;
    } else {
      return false;
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    out = static_cast<T>(stored);
    return true;
  } else if constexpr (std::is_integral_v<S>) {
    out = wrap_narrow<T>(stored);
    return true;
  } else {
    const bool whole = std::is_same_v<S, float> ? integral_r4(stored) : integral_r8(stored);
    if (!whole) return false;
    out = real_to_int<T>(static_cast<double>(stored));
    return true;
  }
}

// Stores `value` into a stored value of type S; false where the writers refuse it (text fields,
// and reals into integer fields). Integers into integers keep the low bits or widen.
template <typename T, typename S>
bool write_as(T value, S& stored) {
  if constexpr (std::is_same_v<S, std::string> || (std::is_floating_point_v<T> && std::is_integral_v<S>)) {
    (void)value;
    (void)stored;
    return false;
  } else if constexpr (std::is_integral_v<S>) {
    stored = wrap_narrow<S>(value);
    return true;
  } else {
    stored = static_cast<S>(value);
    return true;
  }
}

// ReadI4Value, ReadI8Value, ReadR4Value and ReadR8Value: -9999 on every failure. Only the 32-bit
// integer reader accepts text fields; the real readers name the type in their refusal, and the
// 4-byte real reader adds the given and the valid numbers after a range report.
template <typename T>
void read_value(const DATATABLETYPE& t, std::int32_t ifield, std::int64_t irec, T& value) {
  using Tr = ColumnTraits<T>;
  value = static_cast<T>(DATATABLETYPE::kMissing);
  const Range range = check_range(t, ifield, irec, Tr::readValueRoutine);
  if constexpr (std::is_same_v<T, float>) {
    if (range == Range::Field) {
      console().free_line("ifield =  " + std::to_string(ifield));
      console().free_line("nfields = " + std::to_string(t.nfields));
    } else if (range == Range::Record) {
      console().free_line("irec =       " + std::to_string(irec));
      console().free_line("numRecords = " + std::to_string(t.nrecords));
    }
  }
  if (range != Range::Ok) return;
  const DATAFIELDTYPE& f = t.field(ifield);
  T v{};
  if (visit_value(f, irec, std::is_same_v<T, std::int32_t>, [&](const auto& s) { return read_as(s, v); })) {
    value = v;
    return;
  }
  if constexpr (std::is_floating_point_v<T>)
    report_message(Tr::readValueRoutine, "Incorrect data type " + std::string(trim_right(f.type)));
  else
    report_message(Tr::readValueRoutine, "Incorrect data type");
}

// WriteI4Value, WriteI8Value, WriteR4Value and WriteR8Value: `status` -1 on entry, 0 once stored.
// The 4-byte real writer adds the given field number after a field-range report; the 64-bit
// integer writer names the field's type in its refusal.
template <typename T>
void write_value(DATATABLETYPE& t, std::int32_t ifield, std::int64_t irec, T value) {
  using Tr = ColumnTraits<T>;
  t.status = -1;
  const Range range = check_range(t, ifield, irec, Tr::writeValueRoutine);
  if constexpr (std::is_same_v<T, float>) {
    if (range == Range::Field) console().free_line("Requested field number: " + std::to_string(ifield));
  }
  if (range != Range::Ok) return;
  DATAFIELDTYPE& f = t.field(ifield);
  if (!visit_value(f, irec, false, [&](auto& s) { return write_as(value, s); })) {
    if constexpr (std::is_same_v<T, std::int64_t>)
      report_message(Tr::writeValueRoutine, "Incorrect data type " + fixed_width(f.type, 2));
    else
      report_message(Tr::writeValueRoutine, "Incorrect data type");
    return;
  }
  t.status = 0;
}

}  // namespace

void DATATABLETYPE::ReadI4Value(std::int32_t ifield, std::int64_t irec, std::int32_t& value) const {
  read_value(*this, ifield, irec, value);
}
void DATATABLETYPE::ReadI8Value(std::int32_t ifield, std::int64_t irec, std::int64_t& value) const {
  read_value(*this, ifield, irec, value);
}
void DATATABLETYPE::ReadR4Value(std::int32_t ifield, std::int64_t irec, float& value) const {
  read_value(*this, ifield, irec, value);
}
void DATATABLETYPE::ReadR8Value(std::int32_t ifield, std::int64_t irec, double& value) const {
  read_value(*this, ifield, irec, value);
}
void DATATABLETYPE::WriteI4Value(std::int32_t ifield, std::int64_t irec, std::int32_t value) {
  write_value(*this, ifield, irec, value);
}
void DATATABLETYPE::WriteI8Value(std::int32_t ifield, std::int64_t irec, std::int64_t value) {
  write_value(*this, ifield, irec, value);
}
void DATATABLETYPE::WriteR4Value(std::int32_t ifield, std::int64_t irec, float value) {
  write_value(*this, ifield, irec, value);
}
void DATATABLETYPE::WriteR8Value(std::int32_t ifield, std::int64_t irec, double value) {
  write_value(*this, ifield, irec, value);
}

void DATATABLETYPE::ReadCharValue(std::int32_t ifield, std::int64_t irec, std::string& value) const {
  constexpr const char* kRoutine = "ReadCharValue in DataTableModule";
  if (check_range(*this, ifield, irec, kRoutine) != Range::Ok) return;
  const DATAFIELDTYPE& f = field(ifield);
  if (is_text_type(f.type) && has_record(f.chars, irec))
    value = f.chars[at(irec)];
  else
    report_message(kRoutine, "Incorrect data type");
}

void DATATABLETYPE::WriteCharValue(std::int32_t ifield, std::int64_t irec, std::string_view value) {
  constexpr const char* kRoutine = "WriteCharValue in DataTableModule";
  status = -1;
  if (check_range(*this, ifield, irec, kRoutine) != Range::Ok) return;
  DATAFIELDTYPE& f = field(ifield);
  if (!is_text_type(f.type) || !has_record(f.chars, irec)) {
    report_message(kRoutine, "Incorrect data type");
    return;
  }
  f.chars[at(irec)] = std::string(trim_right(value.substr(0, DATAFIELDTYPE::kTextWidth)));
  status = 0;
}

// ---- Record ID, minimum and maximum -------------------------------------------------------------

std::int32_t DATATABLETYPE::GetRecordID(std::int64_t irec) const {
  if (IDfield <= 0) return kMissing;
  std::int32_t id = kMissing;
  ReadI4Value(IDfield, irec, id);
  return id;
}

namespace {

// The field that Minimum and Maximum work on, after their checks; 0 after a report.
std::int32_t extreme_field(const DATATABLETYPE& t, std::optional<std::int32_t> ifield,
                           const std::optional<std::string>& fieldName, const char* routine) {
  if (ifield && fieldName) {
    report_message(routine, "Cannot have both fieldNum and fieldName arguments");
    return 0;
  }
  std::int32_t i = 0;
  if (fieldName) {
    i = t.fieldNumber(*fieldName);
    if (i == 0) {
      report_message(routine, "Field not found: " + std::string(trim_right(*fieldName)));
      return 0;
    }
  } else if (ifield) {
    i = *ifield;
  } else {
    report_message(routine, "Missing required argument, fieldNum or fieldName");
    return 0;
  }
  if (i < 1 || i > t.nfields) {
    report_message(routine, "Specified field number is out of range");
    return 0;
  }
  const std::string& c = t.field(i).type;
  if (c != "R4" && c != "R8" && c != "I8" && c != "I4") {
    report_message(routine, "Unknown data type " + fixed_width(c, 2));
    return 0;
  }
  return i;
}

// Calls `fn` with a value of the cell type of numeric field `i` (checked by extreme_field).
template <typename Fn>
double by_field_type(const DATATABLETYPE& t, std::int32_t i, Fn&& fn) {
  const std::string& c = t.field(i).type;
  if (c == "R4") return fn(float{});
  if (c == "R8") return fn(double{});
  if (c == "I8") return fn(std::int64_t{});
  return fn(std::int32_t{});
}

}  // namespace

double DATATABLETYPE::Maximum(std::optional<std::int32_t> ifield,
                              std::optional<std::string> fieldName) const {
  const std::int32_t i = extreme_field(*this, ifield, fieldName, "Maximum in DataTableModule");
  if (i == 0) return kMaximumStart;
  return by_field_type(*this, i, [&](auto tag) {
    double result = kMaximumStart;
    for (std::int64_t r = 1; r <= nrecords; ++r) {
      decltype(tag) x;
      read_value(*this, i, r, x);
      result = std::max(result, static_cast<double>(x));
    }
    return result;
  });
}

// Only values above the floor count; the floor is compared in the field's own type (truncated
// toward zero for integer fields).
double DATATABLETYPE::Minimum(std::optional<std::int32_t> ifield, std::optional<std::string> fieldName,
                              std::optional<float> floor) const {
  const std::int32_t i = extreme_field(*this, ifield, fieldName, "Minimum in DataTableModule");
  if (i == 0) return kLargest;
  const float fl = floor.value_or(-9999.0f);
  return by_field_type(*this, i, [&](auto tag) {
    using T = decltype(tag);
    T bound;
    if constexpr (std::is_integral_v<T>)
      bound = real_to_int<T>(fl);
    else
      bound = static_cast<T>(fl);
    double result = kLargest;
    for (std::int64_t r = 1; r <= nrecords; ++r) {
      T x;
      read_value(*this, i, r, x);
      if (x > bound) result = std::min(result, static_cast<double>(x));
    }
    return result;
  });
}

}  // namespace kestrand
