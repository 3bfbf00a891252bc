/*
 * Resolves field names to field numbers before a record is read, so the loop over the records
 * works with numbers alone and a bad name costs one report. `Rank` fills its result before the
 * first check, which gives each early return a vector of full length. Every record then goes
 * through `passes` filter by filter, and the values of selected records land in lists local to the
 * call, at index r - 1 for record r.
 */
#include "variants/sediment/record_rank.h"

#include "platform/text.h"
#include "variants/sediment/error_report.h"
#include "variants/sediment/value_tests.h"

namespace kestrand::sediment {

namespace {

constexpr const char* kRoutine = "Rank in DataTableModule";

void report(const std::string& message) {
  report_now(1000, {.routine = kRoutine, .message1 = message});
}

// The result of filter `f` on record r; nullopt for a filter type none of the five.
std::optional<bool> passes(const DATATABLETYPE& t, const FILTERTYPE& f, std::int32_t field, std::int64_t r) {
  // Type codes may carry trailing blanks, as "C " does; without the trim that code would match
  // none of the tests below.
  const std::string_view type = trim_right(f.type);
  if (type == "R8") {
    double v = 0.0;
    t.ReadR8Value(field, r, v);
    return isR8(v, f.test, f.r8);
  }
  if (type == "R4") {
    float v = 0.0f;
    t.ReadR4Value(field, r, v);
    return isR4(v, f.test, f.r4);
  }
  if (type == "I8") {
    std::int64_t v = 0;
    t.ReadI8Value(field, r, v);
    return isI8(v, f.test, f.i8);
  }
  if (type == "I4") {
    std::int32_t v = 0;
    t.ReadI4Value(field, r, v);
    return isI4(v, f.test, f.i4);
  }
  if (type == "C") {
    std::string v;
    t.ReadCharValue(field, r, v);
    return isChar(v, f.test, f.text);
  }
  // Kept apart from false: a false deselects one record, while nullopt makes `Rank` report and
  // stop.
  return std::nullopt;
}

}  // namespace

std::vector<float> Rank(const DATATABLETYPE& table, std::string_view fieldName,
                        std::optional<std::span<const FILTERTYPE>> filters, std::optional<float> fill) {
  // A negative record count becomes 0, since cast to size_t it would ask for a huge vector.
  const std::int64_t n = std::max<std::int64_t>(table.RecordCount(), 0);
  std::vector<float> result(static_cast<size_t>(n), fill.value_or(-9999.0f));
  const std::int32_t field = table.fieldNumber(fieldName);
  if (field < 1) {
    report("Field name not found: " + std::string(trim_right(fieldName)));
    return result;
  }
  std::vector<std::int32_t> filterFieldNums;
  if (filters) {
    for (const FILTERTYPE& f : *filters) {
      const std::int32_t k = table.fieldNumber(f.fieldName);
      if (k < 1) {
        report("Filter field name not found: " + std::string(trim_right(f.fieldName)));
        return result;
      }
      // Pushed in filter order, so entry k belongs to filter k in the record loop.
      filterFieldNums.push_back(k);
    }
  }
  const std::string type = table.FieldType(field);
  const std::string_view code = trim_right(type);
  // Checked once here, so the last branch of the read chain below can only mean "C".
  if (code != "R8" && code != "R4" && code != "I8" && code != "I4" && code != "C") {
    report("Unknown data type: " + type);
    return result;
  }
  // The selected records' values, collected in a list of the field's type (unselected records keep
  // the missing value); ranks are not derived from them.
  std::vector<double> values(static_cast<size_t>(n), -9999.0);
  std::vector<std::string> texts(code == "C" ? static_cast<size_t>(n) : 0);
  for (std::int64_t r = 1; r <= n; ++r) {
    bool selected = true;
    if (filters) {
      for (size_t k = 0; k < filters->size(); ++k) {
        const std::optional<bool> p = passes(table, (*filters)[k], filterFieldNums[k], r);
        if (!p) {
          report("Unknown filter type: " + (*filters)[k].type);
          return result;
        }
        selected = *p;
      }
    }
    if (!selected) continue;
    double& v = values[static_cast<size_t>(r - 1)];
    if (code == "R8") {
      table.ReadR8Value(field, r, v);
    } else if (code == "R4") {
      // The typed readers write through a reference of their own type, so narrower values pass
      // through a local before they widen to double.
      float x = 0.0f;
      table.ReadR4Value(field, r, x);
      v = x;
    } else if (code == "I8") {
      std::int64_t x = 0;
      table.ReadI8Value(field, r, x);
      v = static_cast<double>(x);
    } else if (code == "I4") {
      std::int32_t x = 0;
      table.ReadI4Value(field, r, x);
      v = x;
    } else {
      table.ReadCharValue(field, r, texts[static_cast<size_t>(r - 1)]);
    }
  }
  return result;
}

}  // namespace kestrand::sediment
