// Quenfall's CSV writer. The lines are built in one text and written in one checked write (also
// the lines before a stop). Texts are quoted where they hold a comma, a quote or a line end.
// Peak memory: the file's text and one ID and one order entry per record.
#include "quenfall/csv_writer.h"

#include <charconv>
#include <cmath>
#include <new>
#include <vector>

#include "datatable/csv_writer.h"
#include "datatable/record_order.h"
#include "inputfile/error_list.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace kestrand::quenfall {

namespace {

constexpr const char* kWriteRoutine = "WriteCSV in DataTableModule";
constexpr int kMaxDecimals = 15;
constexpr size_t kRealWidth = 25;

void report(const char* routine, const std::string& message) {
  report_now(1000, {.routine = routine, .message = message});
}

// The fixed text, or -9999 in the same form when it is longer than 25 characters.
std::string fixed_text(double value, int decimals, bool& tooLong) {
  std::string s = fixed_minimal(value, decimals);
  tooLong = s.size() > kRealWidth;
  if (tooLong) s = fixed_minimal(-9999.0, decimals);
  return s;
}

using Kind = FieldKind;

// A real's text made to fit `width`: trailing zeros after the point removed while it is too long;
// then, for 4-byte reals, its first `width` characters when they read back within 1e-4 of the value.
// False when it cannot be made to fit.
bool fit_real(std::string& text, size_t width, std::optional<float> readBack) {
  const size_t point = text.find('.');
  while (text.size() > width && point != std::string::npos && text.size() - 1 > point && text.back() == '0')
    text.pop_back();
  if (text.size() <= width) return true;
  if (!readBack) return false;
  float cut = 0.0f;
  if (!parse_list_real(std::string_view(text).substr(0, width), cut)) return false;
  const float v = *readBack;
  if (std::fabs(cut - v) > 1e-4f * std::fabs(v)) return false;
  text.resize(width);
  return true;
}

}  // namespace

void GetRealValue(double value, int decimals, std::string& text) {
  if (decimals < 0 || decimals > kMaxDecimals) {
    report("GetRealValue in Utilities", "Currently handles up to 15 decimal places");
    return;
  }
  bool tooLong = false;
  text = fixed_text(value, decimals, tooLong);
}

void GetRealValue_sp(float value, int decimals, std::string& text) {
  constexpr const char* routine = "GetRealValue_sp in Utilities";
  text.clear();
  if (decimals < 0 || decimals > kMaxDecimals) {
    report(routine, "Currently handles up to 15 decimal places");
    return;
  }
  bool tooLong = false;
  text = fixed_text(static_cast<double>(value), decimals, tooLong);
  if (tooLong) report(routine, "rvalue exceeds decimal count");
}

bool WriteCSV(const DATATABLETYPE& t, std::string_view fileName, std::optional<std::int32_t> nodata,
              std::int64_t recordLength) {
  (void)recordLength;  // no line is cut or refused for its length
  const std::vector<std::string> names = t.OutputNames();
  const std::vector<std::int32_t> widths = t.FieldWidths();
  std::vector<std::int32_t> out;
  for (std::int32_t i = 1; i <= t.nfields; ++i)
    if (t.field(i).outFlag) out.push_back(i);
  const auto n = static_cast<std::int64_t>(std::max<std::int64_t>(t.nrecords, 0));

  // Row order: ascending ID (4-byte reads), equal IDs in record order; else record order.
  std::vector<std::int64_t> order;
  try {
    order.resize(static_cast<size_t>(n));
    if (t.IDfield >= 1 && n > 0) {
      std::vector<std::int64_t> ids(static_cast<size_t>(n));
      for (std::int64_t r = 1; r <= n; ++r) {
        std::int32_t id = DATATABLETYPE::kMissing;
        t.ReadI4Value(t.IDfield, r, id);
        ids[static_cast<size_t>(r - 1)] = id;
      }
      RecordOrder(ids, order);
    } else {
      for (std::int64_t r = 1; r <= n; ++r) order[static_cast<size_t>(r - 1)] = r;
    }
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kWriteRoutine, .message = "ID and recOrder"});
    return false;
  }

  std::string name(trim_right(fileName));
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".csv") != 0) name += ".csv";
  UnitHold unit(name);
  // A new output file, renamed into place when written (the lines before a refused value too); a
  // failed write leaves no file.
  OutputSet set;
  OutputFile& file = set.add(name);
  if (!file.is_open()) {
    report_now(2, {.routine = kWriteRoutine, .fileName = name});
    return false;
  }

  // A line: one blank, then the items joined by commas; a line whose first item is quoted starts
  // with the quote, so that CSV readers keep that item whole.
  std::string text;
  std::string line;
  auto end_line = [&] {
    text += (!line.empty() && line.front() == '"') ? line : " " + line;
    text += '\n';
    line.clear();
  };
  for (size_t j = 0; j < out.size(); ++j) {
    if (j > 0) line += ',';
    line += csv_item(trim_right(names[static_cast<size_t>(out[j] - 1)]));
  }
  end_line();

  bool completed = true;
  std::string real;
  std::string textValue;
  char buf[32];
  for (std::int64_t k = 0; k < n && completed; ++k) {
    const std::int64_t r = order[static_cast<size_t>(k)];
    for (size_t j = 0; j < out.size() && completed; ++j) {
      const std::int32_t f = out[j];
      const auto width = static_cast<size_t>(std::max(widths[static_cast<size_t>(f - 1)], 0));
      const std::int32_t dec = t.field(f).decCnt;
      std::string item;
      bool exceeds = false;
      switch (kind_of(t.field(f).type)) {
        case Kind::I4:
        case Kind::I8: {
          std::int64_t v = DATATABLETYPE::kMissing;
          if (kind_of(t.field(f).type) == Kind::I4) {
            std::int32_t v4 = DATATABLETYPE::kMissing;
            t.ReadI4Value(f, r, v4);
            v = v4;
          } else {
            t.ReadI8Value(f, r, v);
          }
          if (nodata && is_nines_nodata(v)) v = *nodata;
          const auto c = std::to_chars(buf, buf + sizeof buf, v);
          item.assign(buf, c.ptr);
          exceeds = item.size() > width;
          break;
        }
        case Kind::R4: {
          float v = static_cast<float>(DATATABLETYPE::kMissing);
          t.ReadR4Value(f, r, v);
          if (nodata && is_nines_nodata(static_cast<double>(v))) {
            v = static_cast<float>(*nodata);
            item = free_real(v);
          } else {
            GetRealValue_sp(v, dec, real);
            item = real;
          }
          exceeds = !fit_real(item, width, v);
          break;
        }
        case Kind::R8: {
          double v = DATATABLETYPE::kMissing;
          t.ReadR8Value(f, r, v);
          if (nodata && is_nines_nodata(v)) {
            item = free_real(static_cast<double>(*nodata));
          } else {
            real.clear();
            GetRealValue(v, dec, real);
            item = real;
          }
          exceeds = !fit_real(item, width, std::nullopt);
          break;
        }
        case Kind::Text:
          textValue.clear();
          t.ReadCharValue(f, r, textValue);
          item = csv_item(trim_right(textValue));
          break;
        case Kind::Other:
          continue;  // no text and no comma
      }
      if (exceeds) {
        report(kWriteRoutine, "Output value exceeds field length");
        completed = false;
        break;
      }
      line += item;
      if (j + 1 < out.size()) line += ',';
    }
    if (completed) end_line();
  }

  const bool written = file.write(text);
  const bool closed = file.close();
  if (!written || !closed) {
    report_now(written ? 6 : 4, {.routine = kWriteRoutine, .fileName = name});
    return false;
  }
  if (!set.commit()) {
    report_now(4, {.routine = kWriteRoutine, .fileName = name});
    return false;
  }
  return completed;
}

void WriteCSVfile(DATATABLETYPE& table, std::string_view fileName, std::optional<std::int32_t> nodata) {
  table.status = -1;
  std::int64_t recordLength = 0;
  const std::vector<std::int32_t> widths = table.FieldWidths();
  for (std::int32_t i = 1; i <= table.nfields; ++i)
    if (table.field(i).outFlag) recordLength += widths[static_cast<size_t>(i - 1)] + 1;
  if (WriteCSV(table, fileName, nodata, recordLength)) table.status = 0;
}

}  // namespace kestrand::quenfall
