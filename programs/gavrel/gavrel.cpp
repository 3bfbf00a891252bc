// Gavrel's run: the control file, the data sets one after another, and the length-weighted table of
// each. Memory per data set: its n values and lengths, the order index and the two reordered
// arrays (36 bytes per record).
#include "gavrel/gavrel.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/endian.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/input_identity.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/run_state.h"
#include "platform/run_stop.h"
#include "platform/sorting.h"
#include "platform/text.h"
#include "platform/text_marks.h"
#include "variants/sediment/error_report.h"

namespace kestrand::gavrel {

namespace {

constexpr const char* kCrLf = "\r\n";

// The records of a binary file of fixed-length records, or nothing when it cannot be opened.
struct RecordFile {
  BinaryFile file;
  std::int64_t bytes = 0;
};

bool open_records(RecordFile& f, const std::string& path) {
  if (!f.file.open_existing(path)) return false;
  f.bytes = f.file.size();
  return f.bytes >= 0;
}

// The first n 8-byte little-endian reals of a file; false when it holds fewer.
bool read_reals(const RecordFile& f, std::size_t n, std::vector<double>& out) {
  if (f.bytes < static_cast<std::int64_t>(n * 8)) return false;
  std::vector<unsigned char> bytes(n * 8);
  if (n > 0 && !f.file.read_at(0, bytes.data(), bytes.size())) return false;
  out.resize(n);
  get_le_array(bytes.data(), out.data(), n);
  return true;
}

// The first free-form item of a line, or nothing.
std::optional<std::string> first_item(std::string_view line) {
  size_t pos = 0;
  std::string item;
  if (!next_list_item(line, pos, item) || item.empty()) return std::nullopt;
  return item;
}

}  // namespace

double row_probability(int i) {
  return static_cast<double>(i) * static_cast<double>(0.01f);
}

std::vector<double> length_weighted_rows(std::span<const double> values, std::span<const double> lengths) {
  const std::size_t n = std::min(values.size(), lengths.size());
  if (n == 0) return {};
  // Shares of the total length, each length divided by the total.
  double total = 0.0;
  for (std::size_t k = 0; k < n; ++k) total += lengths[k];
  std::vector<std::int32_t> order(n);
  SortIndexR8(values.first(n), order);
  // Values and cumulative shares in value order (ties in file order), 1-based as V(i) and C(i).
  std::vector<double> V(n + 1), C(n + 1);
  for (std::size_t i = 1; i <= n; ++i) {
    const std::size_t k = static_cast<std::size_t>(order[i - 1] - 1);
    V[i] = values[k];
    C[i] = lengths[k] / total;
  }
  for (std::size_t i = 2; i <= n; ++i) C[i] = C[i - 1] + C[i];

  std::vector<double> rows;
  rows.reserve(100);
  const long last = static_cast<long>(n);
  const bool ascending = C[n] >= C[1];
  for (int row = 1; row <= 99; ++row) {
    const double p = row_probability(row);
    // The bracket: bisection over the cumulative shares, with the two exact ends taken apart.
    long lo = 0, hi = last + 1;
    while (hi - lo > 1) {
      const long mid = (hi + lo) / 2;
      if ((p >= C[static_cast<std::size_t>(mid)]) == ascending) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    long j = lo;
    if (p == C[1]) {
      j = 1;
    } else if (p == C[n]) {
      j = last - 1;
    }
    if (j <= 0) {
      rows.push_back(V[1]);  // no extrapolation below the first record
    } else if (j >= last) {
      rows.push_back(V[n]);  // no record above the bracket: the largest value
    } else {
      const std::size_t a = static_cast<std::size_t>(j);
      rows.push_back(V[a] + (p - C[a]) * (V[a + 1] - V[a]) / (C[a + 1] - C[a]));
    }
  }
  rows.push_back(V[n]);
  return rows;
}

std::string length_weighted_table(std::span<const double> values, std::span<const double> lengths) {
  const std::vector<double> rows = length_weighted_rows(values, lengths);
  std::string text;
  text.reserve(101 * 52);
  text += " Value, Cumulative";
  text += kCrLf;
  if (rows.empty()) return text;
  for (int row = 1; row <= 99; ++row)
    text += list_field_r8(rows[static_cast<std::size_t>(row - 1)]) + "," +
            list_field_r8(row_probability(row)) + kCrLf;
  text += list_field_r8(rows.back()) + "," + list_field_r4(1.0f) + kCrLf;
  return text;
}

int run(const std::vector<std::string>& args, Console& console) {
  // Run-wide state starts afresh, so runs in one process do not see each other.
  reset_run_state();
  std::string controlName;
  if (args.empty()) {
    console.write("Control file: ");
    controlName = console.read_line();
  } else {
    controlName = args.front();
  }
  controlName = std::string(trim(controlName));

  // The control file, or the two lines and one console read.
  std::vector<std::string> lines;
  {
    note_input_file(controlName);
    std::ifstream in(resolve_path(controlName), std::ios::binary);
    if (controlName.empty() || !file_exists(controlName) || !in) {
      console.free_line(" Error opening " + controlName);
      console.free_line(" RETURN TO STOP");
      console.read_line();
      throw RunStopped("Error opening " + controlName);
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string whole = text.str();
    if (const std::string refusal = drop_byte_order_mark(whole, controlName); !refusal.empty()) {
      console.free_line(" " + refusal);
      throw RunStopped(refusal);
    }
    lines = split_text_lines(whole);
  }

  // The input prefix, the output prefix and the label: the first item of each of the first three
  // lines that hold one; then the data-set names, one per non-empty line.
  std::vector<std::string> head;
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    if (head.size() < 3) {
      if (const std::optional<std::string> item = first_item(line)) head.emplace_back(trim(*item));
    } else if (!is_blank(trim_right_btn(line))) {
      names.emplace_back(trim(trim_right_btn(line)));
    }
  }
  if (head.size() < 3) {
    console.free_line(" Error reading " + controlName + ": it needs two prefixes and a label");
    throw RunStopped("Error reading " + controlName);
  }
  const std::string& inPrefix = head[0];
  const std::string& outPrefix = head[1];
  const std::string& label = head[2];
  // Every table's folder is locked before the data sets are read.
  std::vector<std::string> tables;
  for (const std::string& name : names) tables.push_back(outPrefix + name + "_" + label + "_CDF.csv");
  output_folder_locks().lock_folders_of(tables);

  ErrorList errors;
  for (const std::string& name : names) {
    const std::string idPath = inPrefix + name + "_ID.bin";
    const std::string lengthPath = inPrefix + name + "_length.bin";
    const std::string valuePath = inPrefix + name + "_var.bin";
    RecordFile ids, lengthFile, valueFile;
    if (!open_records(ids, idPath)) stop_run(errors, "Error opening " + idPath);
    if (!open_records(lengthFile, lengthPath)) stop_run(errors, "Error opening " + lengthPath);
    if (!open_records(valueFile, valuePath)) stop_run(errors, "Error opening " + valuePath);

    // The records the identifier file holds; an empty one passes the data set over.
    const std::size_t n = static_cast<std::size_t>(ids.bytes / 4);
    if (n == 0) continue;
    std::vector<double> lengths, values;
    if (!read_reals(lengthFile, n, lengths)) stop_run(errors, "Error reading " + lengthPath);
    if (!read_reals(valueFile, n, values)) stop_run(errors, "Error reading " + valuePath);
    ids.file.close();
    lengthFile.file.close();
    valueFile.file.close();

    // Shares need lengths that are not negative and a positive, finite total.
    double total = 0.0;
    bool negative = false;
    for (double l : lengths) {
      negative = negative || l < 0.0 || std::isnan(l);
      total += l;
    }
    if (negative || !(total > 0.0) || !std::isfinite(total)) {
      console.free_line("Data set " + name +
                        " passed over: a negative length or no positive, finite total length");
      continue;
    }

    const std::string table = length_weighted_table(values, lengths);
    const std::string tablePath = outPrefix + name + "_" + label + "_CDF.csv";
    // A new output file, renamed into place only when whole.
    OutputSet set;
    OutputFile& out = set.add(tablePath);
    if (!out.is_open()) {
      set.abandon();
      stop_run(errors, "Error opening " + tablePath);
    }
    const bool written = out.write(table);
    if (!out.close() || !written || !set.commit()) {
      set.abandon();
      stop_run(errors, "Error writing " + tablePath);
    }
  }
  return 0;
}

}  // namespace kestrand::gavrel
