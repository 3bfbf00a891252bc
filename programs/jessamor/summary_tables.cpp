/*
 * Builds each per-raster CSV table as one string in memory and hands it to a shared writer, which
 * puts the file in place and reports it on the console. The writers read counts, offsets, sorted
 * values and proportions prepared by the caller and keep no state between calls. Ranks come from
 * cdf_rank, so the values must already be sorted when they arrive. Header IDs and value columns
 * both run over records 1 to nrecords, which keeps each column under its own polygon.
 */
#include "jessamor/summary_tables.h"

#include <string>

#include "inputfile/utilities.h"
#include "jessamor/polygon_cells.h"
#include "platform/file_units.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace kestrand::jessamor {

namespace {

std::string real_text(double value, std::int32_t decimals) {
  std::string text;
  GetRealValue(value, decimals, text, DecimalRange::UpTo15);
  return std::string(trim(text));
}

std::string real_text_sp(float value, std::int32_t decimals) {
  std::string text;
  GetRealValue_sp(value, decimals, text, DecimalRange::UpTo15);
  return std::string(trim(text));
}

// The header text of record r: its ID from the table's ID field, or the record number when the
// table has no ID field or the ID is below 1.
std::string id_text(const POLYVECTORTYPE& table, std::int64_t r) {
  // The start value lies below 1, so a table without an ID field falls through to the record
  // number; record 3 with ID 0 also gives "3".
  std::int32_t id = -9999;
  if (table.IDfield >= 1) table.ReadI4Value(table.IDfield, r, id);
  return std::to_string(id >= 1 ? static_cast<std::int64_t>(id) : r);
}

// ",ID" and the ID of every record, joined.
std::string id_columns(const POLYVECTORTYPE& table) {
  // Each column brings its own leading comma, so the text put before it becomes the first column:
  // IDs 1 and 2 give ",ID1,ID2".
  std::string line;
  for (std::int64_t r = 1; r <= table.nrecords; ++r) line += ",ID" + id_text(table, r);
  return line;
}

// Writes the lines of one table to the raster's table name + ".csv" and reports it on the console.
void write_table(const SUMMARYRASTER_TYPE& raster, const std::string& content, ErrorList& errors,
                 Console& console) {
  const std::string base(trim_right(raster.tableName));
  const std::string name = base + ".csv";
  UnitHold unit(name);
  OutputSet set;  // a new output file, renamed into place when whole
  OutputFile& file = set.add(name);
  if (!file.is_open()) stop_run(errors, "Cannot open OUTPUT CSV file " + base);
  // The result is held back so that the file is closed even after a failed write; the commit is
  // tried only when both the close and the write succeeded.
  const bool written = file.write(content);
  if (!file.close() || !written || !set.commit()) stop_run(errors, "Error writing record to OUTPUT CSV FILE");
  console.free_line("Created file " + name);
}

}  // namespace

std::string fit_value_text(std::string_view text, std::int32_t length) {
  std::string t(trim(text));
  const size_t want = static_cast<size_t>(std::max(length, 1));
  if (t.size() <= want) return t;
  const size_t point = t.find('.');
  // Without a point every character is a digit of the whole part (or its sign).
  if (point == std::string::npos) return t;
  // The cut truncates and does not round: "1234.56789" held to 6 characters gives "1234.5", held
  // to 3 it gives "1234".
  return t.substr(0, std::max(want, point));
}

void WriteMeanTable(const SUMMARYRASTER_TYPE& raster, const POLYVECTORTYPE& table,
                    std::span<const float> proportions, std::span<const std::int64_t> count,
                    std::span<const double> mean, const float* groupMean, ErrorList& errors,
                    Console& console) {
  std::string content = groupMean ? std::string("GROUP MEAN") : id_columns(table);
  content += '\n';
  std::string values;
  if (groupMean) {
    values = real_text_sp(*groupMean, raster.decimals);
  } else {
    const std::string missing = real_text_sp(-9999.0f, raster.decimals);
    for (std::int64_t r = 1; r <= table.nrecords; ++r) {
      const auto i = static_cast<size_t>(r - 1);
      if (r > 1) values += ',';
      // A polygon without cells gets the missing text, and its mean[i] is not looked at.
      values += count[i] < 1 ? missing : fit_value_text(real_text(mean[i], raster.decimals), raster.length);
    }
  }
  // The means do not depend on the proportion, so one tail serves all rows. Without records there
  // is no tail, not even a comma.
  const std::string row_tail = (groupMean || table.nrecords >= 1) ? "," + values : std::string();
  if (proportions.empty()) content += row_tail + "\n";
  for (float p : proportions) content += proportion_text(p) + row_tail + "\n";
  write_table(raster, content, errors, console);
}

void WriteDistributionTable(const SUMMARYRASTER_TYPE& raster, const POLYVECTORTYPE& table,
                            std::span<const float> proportions, std::span<const std::int64_t> start,
                            std::span<const float> values, ErrorList& errors, Console& console) {
  std::string content = "PROP" + id_columns(table) + "\n";
  const std::string missing = real_text_sp(-9999.0f, raster.decimals);
  for (float p : proportions) {
    content += proportion_text(p);
    for (std::int64_t r = 1; r <= table.nrecords; ++r) {
      const auto i = static_cast<size_t>(r - 1);
      // The offsets need nrecords + 1 entries, since the last record's count uses the one after
      // it.
      const std::int64_t n = start[i + 1] - start[i];
      content += ',';
      if (n < 1) {
        content += missing;
      } else {
        // The rank is 1-based within the record. With start = {0, 3, 7}, record 2 and rank 2 the
        // index is 3 + 2 - 1 = 4, the second of its four values.
        const float v = values[static_cast<size_t>(start[i] + cdf_rank(n, p) - 1)];
        content += fit_value_text(real_text(static_cast<double>(v), raster.decimals), raster.length);
      }
    }
    content += '\n';
  }
  write_table(raster, content, errors, console);
}

void WriteGroupTable(const SUMMARYRASTER_TYPE& raster, std::span<const float> proportions,
                     std::span<const float> groupValues, ErrorList& errors, Console& console) {
  std::string content = "PROP, VALUE\n";
  const auto n = static_cast<std::int64_t>(groupValues.size());
  for (float p : proportions) {
    content += proportion_text(p) + ",";
    // The empty group is caught before indexing, because no rank points at a value in an empty
    // span.
    content += n < 1 ? real_text_sp(-9999.0f, raster.decimals)
                     : real_text(static_cast<double>(groupValues[static_cast<size_t>(cdf_rank(n, p) - 1)]),
                                 raster.decimals);
    content += '\n';
  }
  write_table(raster, content, errors, console);
}

}  // namespace kestrand::jessamor
