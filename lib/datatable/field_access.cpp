// Typed access to the values of a data table: one value at a record (with the conversions
// between numeric types that are allowed), whole columns without conversion, the record ID, and
// the minimum and maximum of a numeric field.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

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

// ---- Value readers ------------------------------------------------------------------------------

void DATATABLETYPE::ReadI4Value(std::int32_t ifield, std::int64_t irec, std::int32_t& value) const {
  constexpr const char* kRoutine = "ReadI4Value in DataTableModule";
  value = kMissing;
  if (ifield < 1 || ifield > nfields) {
    report_message(kRoutine, "Field number out of range");
    return;
  }
  if (irec < 1 || irec > nrecords) {
    report_message(kRoutine, "Record number out of range");
    return;
  }
  const DATAFIELDTYPE& f = field(ifield);
  const std::string& c = f.type;
  if (c == "I4" && has_record(f.I4, irec)) {
    value = f.I4[at(irec)];
  } else if (c == "I8" && has_record(f.I8, irec)) {
    value = wrap_narrow<std::int32_t>(f.I8[at(irec)]);
  } else if (same_type(c, "C") && has_record(f.chars, irec)) {
    std::int32_t v = 0;
    if (read_list_int(f.chars[at(irec)], v))
      value = v;
    else
      report_message(kRoutine, "Incorrect data type");
  } else if (c == "R8" && has_record(f.R8, irec)) {
    double v = f.R8[at(irec)];
    if (integral_r8(v))
      value = real_to_int<std::int32_t>(v);
    else
      report_message(kRoutine, "Incorrect data type");
  } else if (c == "R4" && has_record(f.R4, irec)) {
    float v = f.R4[at(irec)];
    if (integral_r4(v))
      value = real_to_int<std::int32_t>(static_cast<double>(v));
    else
      report_message(kRoutine, "Incorrect data type");
  } else {
    report_message(kRoutine, "Incorrect data type");
  }
}

void DATATABLETYPE::ReadI8Value(std::int32_t ifield, std::int64_t irec, std::int64_t& value) const {
  constexpr const char* kRoutine = "ReadI8Value in DataTableModule";
  value = kMissing;
  if (ifield < 1 || ifield > nfields) {
    report_message(kRoutine, "Field number out of range");
    return;
  }
  if (irec < 1 || irec > nrecords) {
    report_message(kRoutine, "Record number out of range");
    return;
  }
  const DATAFIELDTYPE& f = field(ifield);
  const std::string& c = f.type;
  if (c == "I8" && has_record(f.I8, irec)) {
    value = f.I8[at(irec)];
  } else if (c == "I4" && has_record(f.I4, irec)) {
    value = f.I4[at(irec)];
  } else if (c == "R8" && has_record(f.R8, irec)) {
    double v = f.R8[at(irec)];
    if (integral_r8(v))
      value = real_to_int<std::int64_t>(v);
    else
      report_message(kRoutine, "Incorrect data type");
  } else if (c == "R4" && has_record(f.R4, irec)) {
    float v = f.R4[at(irec)];
    if (integral_r4(v))
      value = real_to_int<std::int64_t>(static_cast<double>(v));
    else
      report_message(kRoutine, "Incorrect data type");
  } else {
    report_message(kRoutine, "Incorrect data type");
  }
}

void DATATABLETYPE::ReadR4Value(std::int32_t ifield, std::int64_t irec, float& value) const {
  constexpr const char* kRoutine = "ReadR4Value in DataTableModule";
  value = static_cast<float>(kMissing);
  if (ifield < 1 || ifield > nfields) {
    report_message(kRoutine, "Field number out of range");
    console().free_line("ifield =  " + std::to_string(ifield));
    console().free_line("nfields = " + std::to_string(nfields));
    return;
  }
  if (irec < 1 || irec > nrecords) {
    report_message(kRoutine, "Record number out of range");
    console().free_line("irec =       " + std::to_string(irec));
    console().free_line("numRecords = " + std::to_string(nrecords));
    return;
  }
  const DATAFIELDTYPE& f = field(ifield);
  const std::string& c = f.type;
  if (c == "R4" && has_record(f.R4, irec))
    value = f.R4[at(irec)];
  else if (c == "R8" && has_record(f.R8, irec))
    value = static_cast<float>(f.R8[at(irec)]);
  else if (c == "I4" && has_record(f.I4, irec))
    value = static_cast<float>(f.I4[at(irec)]);
  else if (c == "I8" && has_record(f.I8, irec))
    value = static_cast<float>(f.I8[at(irec)]);
  else
    report_message(kRoutine, "Incorrect data type " + std::string(trim_right(c)));
}

void DATATABLETYPE::ReadR8Value(std::int32_t ifield, std::int64_t irec, double& value) const {
  constexpr const char* kRoutine = "ReadR8Value in DataTableModule";
  value = static_cast<double>(kMissing);
  if (ifield < 1 || ifield > nfields) {
    report_message(kRoutine, "Field number out of range");
    return;
  }
  if (irec < 1 || irec > nrecords) {
    report_message(kRoutine, "Record number out of range");
    return;
  }
  const DATAFIELDTYPE& f = field(ifield);
  const std::string& c = f.type;
  if (c == "R8" && has_record(f.R8, irec))
    value = f.R8[at(irec)];
  else if (c == "R4" && has_record(f.R4, irec))
    value = static_cast<double>(f.R4[at(irec)]);
  else if (c == "I8" && has_record(f.I8, irec))
    value = static_cast<double>(f.I8[at(irec)]);
  else if (c == "I4" && has_record(f.I4, irec))
    value = static_cast<double>(f.I4[at(irec)]);
  else
    report_message(kRoutine, "Incorrect data type " + std::string(trim_right(c)));
}

void DATATABLETYPE::ReadCharValue(std::int32_t ifield, std::int64_t irec, std::string& value) const {
  constexpr const char* kRoutine = "ReadCharValue in DataTableModule";
  if (ifield < 1 || ifield > nfields) {
    report_message(kRoutine, "Field number out of range");
    return;
  }
  if (irec < 1 || irec > nrecords) {
    report_message(kRoutine, "Record number out of range");
    return;
  }
  const DATAFIELDTYPE& f = field(ifield);
  if (is_text_type(f.type) && has_record(f.chars, irec))
    value = f.chars[at(irec)];
  else
    report_message(kRoutine, "Incorrect data type");
}

// ---- Value writers ------------------------------------------------------------------------------

namespace {

// The checks common to the value writers; false after a report.
bool writable(const DATATABLETYPE& t, std::int32_t ifield, std::int64_t irec, const char* routine) {
  if (ifield < 1 || ifield > t.nfields) {
    report_message(routine, "Field number out of range");
    return false;
  }
  if (irec < 1 || irec > t.nrecords) {
    report_message(routine, "Record number out of range");
    return false;
  }
  return true;
}

}  // namespace

void DATATABLETYPE::WriteI4Value(std::int32_t ifield, std::int64_t irec, std::int32_t value) {
  constexpr const char* kRoutine = "WriteI4Value in DataTableModule";
  status = -1;
  if (!writable(*this, ifield, irec, kRoutine)) return;
  DATAFIELDTYPE& f = field(ifield);
  const std::string& c = f.type;
  if (c == "I4" && has_record(f.I4, irec))
    f.I4[at(irec)] = value;
  else if (c == "I8" && has_record(f.I8, irec))
    f.I8[at(irec)] = value;
  else if (c == "R4" && has_record(f.R4, irec))
    f.R4[at(irec)] = static_cast<float>(value);
  else if (c == "R8" && has_record(f.R8, irec))
    f.R8[at(irec)] = static_cast<double>(value);
  else {
    report_message(kRoutine, "Incorrect data type");
    return;
  }
  status = 0;
}

void DATATABLETYPE::WriteI8Value(std::int32_t ifield, std::int64_t irec, std::int64_t value) {
  constexpr const char* kRoutine = "WriteI8Value in DataTableModule";
  status = -1;
  if (!writable(*this, ifield, irec, kRoutine)) return;
  DATAFIELDTYPE& f = field(ifield);
  const std::string& c = f.type;
  if (c == "I8" && has_record(f.I8, irec))
    f.I8[at(irec)] = value;
  else if (c == "I4" && has_record(f.I4, irec))
    f.I4[at(irec)] = wrap_narrow<std::int32_t>(value);
  else if (c == "R4" && has_record(f.R4, irec))
    f.R4[at(irec)] = static_cast<float>(value);
  else if (c == "R8" && has_record(f.R8, irec))
    f.R8[at(irec)] = static_cast<double>(value);
  else {
    report_message(kRoutine, "Incorrect data type " + fixed_width(c, 2));
    return;
  }
  status = 0;
}

void DATATABLETYPE::WriteR4Value(std::int32_t ifield, std::int64_t irec, float value) {
  constexpr const char* kRoutine = "WriteR4Value in DataTableModule";
  status = -1;
  if (ifield < 1 || ifield > nfields) {
    report_message(kRoutine, "Field number out of range");
    console().free_line("Requested field number: " + std::to_string(ifield));
    return;
  }
  if (!writable(*this, ifield, irec, kRoutine)) return;
  DATAFIELDTYPE& f = field(ifield);
  const std::string& c = f.type;
  if (c == "R4" && has_record(f.R4, irec))
    f.R4[at(irec)] = value;
  else if (c == "R8" && has_record(f.R8, irec))
    f.R8[at(irec)] = static_cast<double>(value);
  else {
    report_message(kRoutine, "Incorrect data type");
    return;
  }
  status = 0;
}

void DATATABLETYPE::WriteR8Value(std::int32_t ifield, std::int64_t irec, double value) {
  constexpr const char* kRoutine = "WriteR8Value in DataTableModule";
  status = -1;
  if (!writable(*this, ifield, irec, kRoutine)) return;
  DATAFIELDTYPE& f = field(ifield);
  const std::string& c = f.type;
  if (c == "R8" && has_record(f.R8, irec))
    f.R8[at(irec)] = value;
  else if (c == "R4" && has_record(f.R4, irec))
    f.R4[at(irec)] = static_cast<float>(value);
  else {
    report_message(kRoutine, "Incorrect data type");
    return;
  }
  status = 0;
}

void DATATABLETYPE::WriteCharValue(std::int32_t ifield, std::int64_t irec, std::string_view value) {
  constexpr const char* kRoutine = "WriteCharValue in DataTableModule";
  status = -1;
  if (!writable(*this, ifield, irec, kRoutine)) return;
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

}  // namespace

double DATATABLETYPE::Maximum(std::optional<std::int32_t> ifield,
                              std::optional<std::string> fieldName) const {
  std::int32_t i = extreme_field(*this, ifield, fieldName, "Maximum in DataTableModule");
  double result = kMaximumStart;
  if (i == 0) return result;
  const std::string& c = field(i).type;
  for (std::int64_t r = 1; r <= nrecords; ++r) {
    double v = 0.0;
    if (c == "R4") {
      float x;
      ReadR4Value(i, r, x);
      v = x;
    } else if (c == "R8") {
      ReadR8Value(i, r, v);
    } else if (c == "I8") {
      std::int64_t x;
      ReadI8Value(i, r, x);
      v = static_cast<double>(x);
    } else {
      std::int32_t x;
      ReadI4Value(i, r, x);
      v = x;
    }
    result = std::max(result, v);
  }
  return result;
}

double DATATABLETYPE::Minimum(std::optional<std::int32_t> ifield, std::optional<std::string> fieldName,
                              std::optional<float> floor) const {
  std::int32_t i = extreme_field(*this, ifield, fieldName, "Minimum in DataTableModule");
  double result = kLargest;
  if (i == 0) return result;
  const float fl = floor.value_or(-9999.0f);
  const std::string& c = field(i).type;
  for (std::int64_t r = 1; r <= nrecords; ++r) {
    if (c == "R4") {
      float x;
      ReadR4Value(i, r, x);
      if (x > fl) result = std::min(result, static_cast<double>(x));
    } else if (c == "R8") {
      double x;
      ReadR8Value(i, r, x);
      if (x > static_cast<double>(fl)) result = std::min(result, x);
    } else if (c == "I8") {
      std::int64_t x;
      ReadI8Value(i, r, x);
      if (x > real_to_int<std::int64_t>(fl)) result = std::min(result, static_cast<double>(x));
    } else {
      std::int32_t x;
      ReadI4Value(i, r, x);
      if (x > real_to_int<std::int32_t>(fl)) result = std::min(result, static_cast<double>(x));
    }
  }
  return result;
}

}  // namespace kestrand
