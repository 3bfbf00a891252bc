// The CSV writer with the field-overflow check: record order, file name, header and the per-type
// fitting of each value to its field.
#include "datatable/csv_overflow_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "datatable/csv_lines.h"
#include "datatable/csv_writer.h"
#include "datatable/record_order.h"
#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace kestrand::overflow_csv {

namespace {

constexpr const char* kRoutine = "WriteCSV in DataTableModule";
constexpr int kMaxDecimals = 19;  // the most decimals GetRealValue writes

// Drops zeros that stand after the decimal point from the end of `text` while it is longer than
// `length`; the point itself stays.
void drop_trailing_zeros(std::string& text, std::int32_t length) {
  const size_t point = text.find('.');
  if (point == std::string::npos) return;
  while (static_cast<std::int64_t>(text.size()) > length && text.size() > point + 1 && text.back() == '0')
    text.pop_back();
}

// An 8-byte real's text fitted to its field: zeros after the point dropped while too long and,
// before a comma, a bare final point dropped where the field is one character too narrow for it.
// Digits are never cut: a value wider than its field widens it.
std::string fit_r8_text(std::string text, std::int32_t length, bool last) {
  drop_trailing_zeros(text, length);
  if (!last && static_cast<std::int64_t>(text.size()) == static_cast<std::int64_t>(length) + 1 &&
      text.back() == '.')
    text.pop_back();
  return text;
}

void append_int(std::string& line, std::int64_t v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  line.append(buf, r.ptr);
}

// What one write works with: the table, the output file and the overflow form.
struct CsvWrite {
  DATATABLETYPE& table;
  std::string name;
  std::optional<std::int32_t> nodata;
  OverflowReport report;
};

// Writes the header and the records; false after a reported failure.
bool WriteCSV(CsvWrite& w) {
  DATATABLETYPE& t = w.table;
  std::vector<std::int32_t> out;
  for (std::int32_t i = 1; i <= t.nfields; ++i)
    if (t.field(i).outFlag) out.push_back(i);
  const std::vector<std::string> names = t.OutputNames();

  // Record order: ascending ID, equal IDs in record order; record order without an ID field.
  std::vector<std::int64_t> order;
  if (t.IDfield >= 1 && t.nrecords >= 1) {
    try {
      std::vector<std::int64_t> ids(static_cast<size_t>(t.nrecords));
      order.resize(static_cast<size_t>(t.nrecords));
      for (std::int64_t r = 1; r <= t.nrecords; ++r) {
        std::int32_t id = -9999;
        t.ReadI4Value(t.IDfield, r, id);
        ids[static_cast<size_t>(r - 1)] = id;
      }
      RecordOrder(ids, order);
    } catch (const std::bad_alloc&) {
      report_allocation(kRoutine, "ID and recOrder");
      return false;
    }
  }

  UnitHold unit(w.name);
  // A new output file, written under a temporary name; an uncommitted one is abandoned on return.
  OutputSet set;
  OutputFile& file = set.add(w.name);
  if (!file.is_open()) {
    report_now(2, {.routine = kRoutine, .fileName = w.name});
    return false;
  }

  // Every line begins with one blank, except where its first item is quoted: standard CSV readers
  // take a quote only at the start of an item. At the end what was written goes into place, also the
  // lines written before a refused value; a failed write or close leaves no file.
  CsvLines lines(set, file, w.name, kRoutine);
  auto end_line = [&](const std::string& line) {
    lines.end_line(line, line.empty() || line.front() != '"' ? " " : "");
  };
  auto finish = [&]() { return lines.finish(); };

  std::string line;
  for (size_t j = 0; j < out.size(); ++j) {
    if (j > 0) line += ',';
    line += csv_item(trim_right(names[static_cast<size_t>(out[j] - 1)]));
  }
  end_line(line);

  const std::string r4Nodata = w.nodata ? csv_nodata_real_text(*w.nodata, 7) : std::string();
  const std::string r8Nodata = w.nodata ? csv_nodata_real_text(*w.nodata, 15) : std::string();
  std::string real;
  std::string text;
  for (std::int64_t k = 1; k <= t.nrecords && lines.ok(); ++k) {
    const std::int64_t r = order.empty() ? k : order[static_cast<size_t>(k - 1)];
    line.clear();
    for (size_t j = 0; j < out.size(); ++j) {
      if (j > 0) line += ',';
      const std::int32_t i = out[j];
      const DATAFIELDTYPE& f = t.field(i);
      const std::string_view code = trim_right(f.type);
      const int decimals = std::clamp(f.decCnt, 0, kMaxDecimals);
      if (code == "I4" || code == "I8") {
        std::int64_t v;
        if (code == "I8") {
          t.ReadI8Value(i, r, v);
        } else {
          std::int32_t v4;
          t.ReadI4Value(i, r, v4);
          v = v4;
        }
        append_int(line, w.nodata && is_nines_nodata(v) ? static_cast<std::int64_t>(*w.nodata) : v);
      } else if (code == "R4") {
        float v;
        t.ReadR4Value(i, r, v);
        if (w.nodata && is_nines_nodata(static_cast<double>(v))) {
          real = r4Nodata;
          v = static_cast<float>(*w.nodata);
        } else {
          GetRealValue_sp(v, decimals, real);
        }
        const std::string fitted = fit_r4_text(trim_left(real), v, f.length);
        if (fitted.empty()) {
          if (w.report == OverflowReport::fieldAndAdvice) {
            report_now(1000,
                       {.routine = kRoutine,
                        .message = "Output value exceeds field length for " + std::string(trim_right(f.name)),
                        .message2 = "Try increasing LEN and reducing DECCNT for this OUTPUT FIELD"});
          } else {
            report_now(1000, {.routine = kRoutine, .message = "Output value exceeds field length"});
          }
          finish();
          return false;
        }
        line += fitted;
      } else if (code == "R8") {
        double v;
        t.ReadR8Value(i, r, v);
        if (w.nodata && is_nines_nodata(v)) {
          real = r8Nodata;
        } else {
          GetRealValue(v, decimals, real);
        }
        line += fit_r8_text(std::string(trim_left(real)), f.length, j + 1 == out.size());
      } else if (is_text_type(code)) {
        text.clear();
        t.ReadCharValue(i, r, text);
        line += csv_item(trim_right(text));
      } else {
        report_message(kRoutine, "Unknown type " + std::string(code));
        finish();
        return false;
      }
    }
    end_line(line);
  }
  return finish();
}

}  // namespace

std::string fit_r4_text(std::string_view text, float value, std::int32_t length) {
  std::string s(trim(text));
  drop_trailing_zeros(s, length);
  if (static_cast<std::int64_t>(s.size()) <= length) return s;
  if (length < 1) return std::string();
  s.resize(static_cast<size_t>(length));
  float back = 0.0f;
  if (!parse_list_real(s, back)) return std::string();
  // Single precision, as the value itself.
  if (!(std::fabs(back - value) <= 1.0e-4f * std::fabs(value))) return std::string();
  return s;
}

void WriteCSVfile(DATATABLETYPE& table, std::string_view fileName, std::optional<std::int32_t> nodata,
                  OverflowReport report) {
  table.status = -1;
  std::string name(trim_right(fileName));
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".csv") != 0) name += ".csv";
  CsvWrite w{table, name, nodata, report};
  if (WriteCSV(w)) table.status = 0;
}

}  // namespace kestrand::overflow_csv
