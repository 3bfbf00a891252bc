#include "datatable/csv_writer.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <vector>

#include "datatable/csv_lines.h"
#include "datatable/data_table.h"
#include "datatable/record_order.h"
#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/file_units.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "WriteCSV in DataTableModule";
constexpr int kMaxDecimals = 19;  // the most decimals GetRealValue writes

void append_int(std::string& line, std::int64_t v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  line.append(buf, r.ptr);
}

}  // namespace

std::string csv_nodata_real_text(std::int32_t nodata, int significant) {
  int digits = 1;
  for (std::int64_t m = nodata < 0 ? -static_cast<std::int64_t>(nodata) : nodata; m >= 10; m /= 10) ++digits;
  std::string text;
  GetRealValue(static_cast<double>(nodata), std::max(significant - digits, 0), text);
  return std::string(trim_left(text));
}

std::string csv_item(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string q = "\"";
  for (char c : text) {
    if (c == '"') q += '"';
    q += c;
  }
  q += '"';
  return q;
}

void DATATABLETYPE::WriteCSVfile(std::string_view fileName, std::optional<std::int32_t> nodata) {
  status = -1;
  std::vector<std::int32_t> out;
  for (std::int32_t i = 1; i <= nfields; ++i)
    if (field(i).outFlag) out.push_back(i);
  const std::vector<std::string> names = OutputNames();
  // The decimals the .dbf of the same table takes: a non-zero value is never written as 0.
  const std::vector<WrittenFormat> formats = WrittenFormats();

  // Record order: ascending ID, equal IDs in record order; record order without an ID field.
  std::vector<std::int64_t> order;
  if (IDfield >= 1 && nrecords >= 1) {
    try {
      std::vector<std::int64_t> ids(static_cast<size_t>(nrecords));
      order.resize(static_cast<size_t>(nrecords));
      for (std::int64_t r = 1; r <= nrecords; ++r) ReadI8Value(IDfield, r, ids[static_cast<size_t>(r - 1)]);
      RecordOrder(ids, order);
    } catch (const std::bad_alloc&) {
      report_allocation(kRoutine, "ID and recOrder");
      return;
    }
  }

  std::string name(trim_right(fileName));
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".csv") != 0) name += ".csv";
  UnitHold unit(name);
  // A new output file: written under a temporary name and renamed into place only when whole; an
  // uncommitted one is abandoned as this routine returns.
  OutputSet set;
  OutputFile& file = set.add(name);
  if (!file.is_open()) {
    report_now(2, {.routine = kRoutine, .fileName = name});
    return;
  }

  // What was written goes into place at the end, also the lines before a value this writer refuses.
  CsvLines lines(set, file, name, kRoutine);
  auto end_line = [&](const std::string& line) { lines.end_line(line); };
  auto finish = [&]() { return lines.finish(); };

  // Every line begins with one blank, except where its first item is quoted: standard CSV readers
  // take a quote only at the start of an item, so the blank would leave the quotes in the value
  // and split it at its commas.
  auto append_text = [](std::string& line, size_t j, std::string_view text) {
    std::string item = csv_item(text);
    if (j == 0 && !item.empty() && item.front() == '"') line.clear();
    line += item;
  };

  std::string line = " ";
  for (size_t j = 0; j < out.size(); ++j) {
    if (j > 0) line += ',';
    append_text(line, j, trim_right(names[static_cast<size_t>(out[j] - 1)]));
  }
  end_line(line);

  const std::string r4Nodata = nodata ? csv_nodata_real_text(*nodata, 7) : std::string();
  const std::string r8Nodata = nodata ? csv_nodata_real_text(*nodata, 15) : std::string();
  std::string real;
  std::string text;
  for (std::int64_t n = 1; n <= nrecords && lines.ok(); ++n) {
    const std::int64_t r = order.empty() ? n : order[static_cast<size_t>(n - 1)];
    line.assign(1, ' ');
    for (size_t j = 0; j < out.size(); ++j) {
      if (j > 0) line += ',';
      const std::int32_t i = out[j];
      const std::string_view c = trim_right(field(i).type);
      const int dec = std::clamp(formats[static_cast<size_t>(i - 1)].decCnt, 0, kMaxDecimals);
      if (is_text_type(c)) {
        text.clear();
        ReadCharValue(i, r, text);
        append_text(line, j, trim_right(text));
      } else if (c == "R8") {
        double v;
        ReadR8Value(i, r, v);
        if (nodata && is_nines_nodata(v)) {
          line += r8Nodata;
        } else {
          GetRealValue(formats[static_cast<size_t>(i - 1)].shown(v), dec, real);
          line += trim_left(real);
        }
      } else if (c == "R4") {
        float v;
        ReadR4Value(i, r, v);
        if (nodata && is_nines_nodata(static_cast<double>(v))) {
          line += r4Nodata;
        } else {
          GetRealValue_sp(static_cast<float>(formats[static_cast<size_t>(i - 1)].shown(v)), dec, real);
          line += trim_left(real);
        }
      } else if (c == "I8" || c == "I4") {
        std::int64_t v;
        if (c == "I8") {
          ReadI8Value(i, r, v);
        } else {
          std::int32_t v4;
          ReadI4Value(i, r, v4);
          v = v4;
        }
        append_int(line, nodata && is_nines_nodata(v) ? static_cast<std::int64_t>(*nodata) : v);
      } else {
        report_message(kRoutine, "Unknown type " + std::string(c));
        finish();
        return;
      }
    }
    end_line(line);
  }
  if (!finish()) return;
  status = 0;
}

}  // namespace kestrand
