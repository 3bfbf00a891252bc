#include "datatable/data_table.h"

#include <algorithm>
#include <cmath>

#include "inputfile/error_list.h"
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
