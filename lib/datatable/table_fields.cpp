// Adding, merging and renaming fields of a data table: AddField, UpdateList, duplicateCheck,
// RenameForDbf, Rename, SetOutputName, SetOutFlag and SetOutFlags.
#include <algorithm>
#include <new>
#include <stdexcept>

#include "datatable/data_table.h"
#include "platform/console.h"
#include "platform/text.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

constexpr const char* kAddFieldRoutine = "AddField in DataTableModule";
constexpr const char* kDuplicateCheckRoutine = "duplicateCheck in DataTableModule";
constexpr const char* kRenameRoutine = "Rename in DataTableModule";
constexpr const char* kSetOutFlagRoutine = "SetOutFlag in DataTableModule";

// A name as a field keeps it: NUL characters become blanks, at most 120 characters, no trailing blanks.
std::string field_text(std::string_view text) {
  // The text is cut before NULs are replaced and trimmed last, so NUL padding goes as well: "AREA"
  // followed by two NULs is kept as "AREA".
  std::string s(text.substr(0, DATAFIELDTYPE::kTextWidth));
  std::replace(s.begin(), s.end(), '\0', ' ');
  return std::string(trim_right(s));
}

// Fills the value array of a new field by its type code; false for an unknown code (no array).
// Throws std::bad_alloc or std::length_error when the array cannot be made.
bool make_values(DATAFIELDTYPE& f, std::int64_t nrecords, std::int32_t nodata, const char*& arrayName) {
  // arrayName is set before each assignment so that, if the assignment throws, the caller's report
  // names the array that could not be made.
  std::string_view code = trim(f.type);
  const auto n = static_cast<size_t>(nrecords);
  if (code == "I4") {
    arrayName = "newField%I4";
    f.I4.assign(n, nodata);
  } else if (code == "I8") {
    arrayName = "newField%I8";
    f.I8.assign(n, static_cast<std::int64_t>(nodata));
  } else if (code == "R4") {
    arrayName = "newField%R4";
    // A 4-byte real holds whole numbers exactly only up to 16777216, so a nodata of 16777217 is
    // stored as 16777216.
    f.R4.assign(n, static_cast<float>(nodata));
  } else if (code == "R8") {
    arrayName = "newField%R8";
    f.R8.assign(n, static_cast<double>(nodata));
  } else if (code.find('C') != std::string_view::npos) {
    // Any type code containing a C is taken as text; its values start empty and nodata is not
    // used.
    arrayName = "newField%char";
    f.chars.assign(n, std::string());
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Status stays -1 on every early return and becomes 0 only at the end. Attributes are appended one
// by one, so when an array cannot be made, the fields added before it remain in the table.
void DATATABLETYPE::AddField(const std::vector<ATTRIBUTETYPE>& attributes, std::optional<std::int32_t> tag,
                             std::optional<std::int32_t> nodata, std::optional<bool> replace) {
  status = -1;
  // The tag is kept in the shared state, so later calls without a tag give their new fields this
  // one too.
  if (tag) datatable_state().savedTag = *tag;
  const std::int32_t n = std::max(nfields, 0);
  // Entries beyond nfields are cut off first, otherwise the new fields would be appended behind
  // them and the numbering would no longer match nfields.
  if (fields.size() > static_cast<size_t>(n)) fields.resize(static_cast<size_t>(n));
  const bool replacing = replace.value_or(false);

  if (replacing && n >= 1) {
    // Existing fields whose names equal the first 10 characters of a new field's name are dropped.
    std::vector<bool> drop(static_cast<size_t>(n), false);
    // This pass only marks fields, so an attribute without a name ends the call before any field
    // is dropped, and several attributes may mark the same field.
    for (const ATTRIBUTETYPE& e : attributes) {
      std::string text = is_blank(e.outputName) ? e.name : e.outputName;
      if (is_blank(text)) {
        report_message(kAddFieldRoutine, "Data field has no name");
        return;
      }
      std::replace(text.begin(), text.end(), '\0', ' ');
      std::string_view key = trim_right(std::string_view(text).substr(0, 10));
      for (std::int32_t i = 1; i <= n; ++i)
        if (trim_right(field(i).name) == key) drop[static_cast<size_t>(i - 1)] = true;
    }
    std::vector<DATAFIELDTYPE> kept;
    kept.reserve(fields.size() + attributes.size());
    // The remaining fields keep their order but close up: if field 2 of 3 is dropped, the old
    // field 3 becomes field 2.
    for (std::int32_t i = 1; i <= n; ++i)
      if (!drop[static_cast<size_t>(i - 1)]) kept.push_back(std::move(field(i)));
    fields = std::move(kept);
    nfields = static_cast<std::int32_t>(fields.size());
  }

  for (const ATTRIBUTETYPE& e : attributes) {
    DATAFIELDTYPE f;
    f.type = fixed_width(e.type, 2);
    f.outName = field_text(e.outputName);
    f.name = field_text(e.name);
    if (f.name.empty()) f.name = f.outName;
    f.length = e.length;
    f.decCnt = e.decCnt;
    // The width leaves at least five characters beyond the decimals: length 8 with 6 decimals
    // gives 11, while length 12 with 3 decimals stays 12.
    f.width = std::max(e.length, e.decCnt + 5);
    f.outWidth = f.width;
    f.outFlag = e.outFlag;
    f.tag = datatable_state().savedTag;
    // In a table without records the value arrays stay empty, and neither the type code nor nodata
    // is looked at.
    if (nrecords >= 1) {
      // A nodata argument applies to all the new fields; without it each attribute's own value is
      // converted to an integer.
      const std::int32_t nd = nodata ? *nodata : real_to_int<std::int32_t>(static_cast<double>(e.nodata));
      const char* arrayName = "newField";
      try {
        if (!make_values(f, nrecords, nd, arrayName))
          report_message(kAddFieldRoutine, "Unknown data type " + std::string(trim_right(e.type)));
      } catch (const std::bad_alloc&) {
        // The unfinished field is a local that is discarded here, so nfields counts just the
        // fields already stored.
        nfields = static_cast<std::int32_t>(fields.size());
        report_allocation(kAddFieldRoutine, arrayName);
        return;
      } catch (const std::length_error&) {
        nfields = static_cast<std::int32_t>(fields.size());
        report_allocation(kAddFieldRoutine, arrayName);
        return;
      }
    }
    fields.push_back(std::move(f));
    nfields = static_cast<std::int32_t>(fields.size());
  }

  if (!replacing) duplicateCheck();
  status = 0;
}

// Turns a list of requested attributes into one describing the whole table: the h existing fields
// first, then the requested entries in their given order. Existing fields that clash by name give
// way by being renamed before the new ones are added.
void DATATABLETYPE::UpdateList(std::vector<ATTRIBUTETYPE>& attributeList, std::vector<RASTERTYPE>* rasterList,
                               std::optional<bool> flag) {
  status = -1;
  const std::int32_t h = std::max(nfields, 0);
  std::vector<ATTRIBUTETYPE> requested = std::move(attributeList);
  attributeList.clear();
  const auto o = static_cast<std::int32_t>(requested.size());

  // A requested attribute whose name equals an existing field's name renames that field.
  for (const ATTRIBUTETYPE& e : requested) {
    std::string_view wanted = trim_right(e.name);
    for (std::int32_t i = 1; i <= h; ++i) {
      DATAFIELDTYPE& f = field(i);
      if (trim_right(f.name) != wanted) continue;
      std::string_view base = trim_right(f.name);
      // At most nine characters are kept before the digit, so the result never exceeds ten: "AREA"
      // becomes "AREA1" and "ELEVATION_" becomes "ELEVATION1". The rename happens whatever the
      // output flags are; they decide only whether it is printed.
      f.name = std::string(base.substr(0, std::min<size_t>(base.size(), 9))) + "1";
      if (e.outFlag && f.outFlag) {
        console().empty_line();
        console().free_line("DUPLICATE field names: " + std::string(wanted));
        console().free_line(" Setting first-loaded field to " + f.name);
      }
    }
  }

  if (o >= 1) AddField(requested);

  const bool entryFlag = flag.value_or(true);
  attributeList.reserve(static_cast<size_t>(h + o));
  // These entries are built after AddField, so they carry names changed above or by its duplicate
  // check. Their length is the field's width, which can exceed the length first requested.
  for (std::int32_t i = 1; i <= h; ++i) {
    const DATAFIELDTYPE& f = field(i);
    ATTRIBUTETYPE e;
    e.name = f.name;
    e.outputName = f.outName;
    e.length = f.width;
    e.decCnt = f.decCnt;
    e.type = f.type;
    e.outFlag = f.outFlag;
    e.calcFlag = entryFlag;
    e.nodeFlag = entryFlag;
    attributeList.push_back(std::move(e));
  }
  for (ATTRIBUTETYPE& e : requested) attributeList.push_back(std::move(e));

  // The raster list's positions number the requested entries, which now follow the h fields.
  if (rasterList && o >= 1) {
    for (RASTERTYPE& r : *rasterList) {
      // With h = 5 a position of 2 becomes 7; zero and negative values are left as they are.
      if (r.areaIndex > 0) r.areaIndex += h;
      for (std::int32_t& k : r.fieldIndex)
        if (k > 0) k += h;
    }
  }
  status = 0;
}

// Compares each pair of fields flagged for output and renames both on a match. Of three fields
// named "AREA", the first two become "AREA1" and "AREA2", and the third then matches neither and
// keeps its name.
void DATATABLETYPE::duplicateCheck() {
  status = -1;
  for (std::int32_t i = 1; i < nfields; ++i) {
    if (!field(i).outFlag) continue;
    for (std::int32_t j = i + 1; j <= nfields; ++j) {
      DATAFIELDTYPE& fi = field(i);
      DATAFIELDTYPE& fj = field(j);
      if (!fj.outFlag || trim_right(fi.name) != trim_right(fj.name)) continue;
      std::string t(trim_left(fi.name));
      const size_t p = std::min<size_t>(trim_right(t).size(), 9);
      console().free_line("Duplicate field name: " + std::string(trim_right(t)));
      // The character tested is the last one that would be kept, so two fields "FLOW1" are refused
      // and status stays -1. The test on p keeps the index valid for empty names, which become "1"
      // and "2".
      if (p >= 1 && (t[p - 1] == '1' || t[p - 1] == '2')) {
        report_message(kDuplicateCheckRoutine, "Cannot unambiguously rename this field");
        return;
      }
      fi.name = t.substr(0, p) + "1";
      fj.name = t.substr(0, p) + "2";
      console().free_line("  Renamed to " + fi.name + " and " + fj.name);
      console().empty_line();
    }
  }
  status = 0;
}

// Gives two long field names fixed output names of ten characters, replacing any output name
// already set; the field names themselves do not change.
void DATATABLETYPE::RenameForDbf() {
  struct ShortName {
    const char* name;
    const char* outName;
  };
  static constexpr ShortName kShortNames[] = {{"MEAN ANNUAL PRECIP", "MEANPREC_M"},
                                              {"MEAN ANNUAL FLOW", "MEANFLWCMS"}};
  for (std::int32_t i = 1; i <= nfields; ++i) {
    DATAFIELDTYPE& f = field(i);
    for (const ShortName& s : kShortNames)
      if (trim_right(f.name) == s.name) f.outName = s.outName;
  }
}

void DATATABLETYPE::Rename(std::int32_t ifield, std::string_view newName,
                           std::optional<std::string> newOutName) {
  if (ifield < 1 || ifield > nfields) {
    report_message(kRenameRoutine, "Field number out of range");
    return;
  }
  DATAFIELDTYPE& f = field(ifield);
  f.name = std::string(trim_right(newName.substr(0, DATAFIELDTYPE::kTextWidth)));
  // An output name that is already set is kept; the new one only fills a blank.
  if (newOutName && is_blank(f.outName))
    f.outName = std::string(trim_right(std::string_view(*newOutName).substr(0, DATAFIELDTYPE::kTextWidth)));
}

void DATATABLETYPE::SetOutputName(std::int32_t ifield, std::string_view name) {
  if (ifield < 1 || ifield > nfields) return;
  // Unlike Rename, this replaces an existing output name. Leading blanks are removed before the
  // cut, so they do not count towards the width.
  field(ifield).outName = std::string(trim_right(trim_left(name).substr(0, DATAFIELDTYPE::kTextWidth)));
}

void DATATABLETYPE::SetOutFlag(bool flag, std::optional<std::string> fieldName,
                               std::optional<std::int32_t> fieldNum) {
  status = -1;
  std::int32_t i = 0;
  // The name takes precedence when both arguments are given; the range check below also covers the
  // number found by name.
  if (fieldName) {
    i = fieldNumber(*fieldName);
  } else if (fieldNum) {
    i = *fieldNum;
  } else {
    report_message(kSetOutFlagRoutine, "Missing argument (fieldName or fieldNumber)");
    return;
  }
  if (i < 1 || i > nfields) {
    report_message(kSetOutFlagRoutine, "Field number outside range");
    return;
  }
  field(i).outFlag = flag;
  status = 0;
}

void DATATABLETYPE::SetOutFlags(std::optional<bool> allFields, std::optional<bool> idField) {
  // The ID field is set last so that its flag overrides the general one: allFields false with
  // idField true leaves only the ID field flagged.
  if (allFields)
    for (std::int32_t i = 1; i <= nfields; ++i) field(i).outFlag = *allFields;
  if (idField && IDfield > 0 && IDfield <= nfields) field(IDfield).outFlag = *idField;
}

}  // namespace kestrand
