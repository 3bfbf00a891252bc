// Halbrune's outputs: the wing table (CSV, or new fields of the wing polygons, written as a new
// polygon shapefile of the listed wings or appended to the input's ".dbf") and the reach table
// (CSV), one row per wing and one per reach, written at the end. Quantiles are
// fractions; columns are named "P" and the nearest whole percentage. Each CSV is written under a
// temporary name and renamed into place when whole, so an older table stays until then. A CSV that
// cannot be opened stops the run (RunStopped) after its report; one that cannot be written is
// reported, removed and named among the run's failed outputs, and the run goes on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datatable/data_table.h"
#include "datatable/vector_tables.h"
#include "halbrune/wing_arrays.h"
#include "halbrune/yield_input.h"
#include "platform/output_file.h"

namespace kestrand::halbrune {

// "P" and the nearest whole percentage (halves away from zero) left-adjusted in 3 characters
// ("P5  ", "P50 ", "P100"); three asterisks when it needs more.
std::string quantile_name(double q);

// `first` ("WING_ID, REACH_ID," or "REACH_ID,") and the quantile names, trailing blanks removed,
// joined by " ,", after two blanks.
std::string table_header(const std::string& first, const std::vector<double>& outQuant);

// The written form of each yield column of `rows` (one row of yields per wing or reach): F12.5,
// except that a column whose 5 decimals would show a non-zero yield as 0 takes the decimals that
// give its smallest non-zero yield three significant digits, as the suite's dBASE and CSV
// writers do (`written_real_format`).
std::vector<DATATABLETYPE::WrittenFormat> yield_forms(const std::vector<std::vector<double>>& rows);

// A row: the IDs right-aligned in 9 characters, then "," and each yield in its column's form of
// `forms` (F12.5 for a column it does not give), at most 100 yields on a line (further lines
// begin with ","). A value too wide for its column widens it: no digit is lost.
std::string table_row(const std::vector<std::int64_t>& ids, const std::vector<double>& yields,
                      const std::vector<DATATABLETYPE::WrittenFormat>& forms = {});

class YieldOutputs {
 public:
  // `wingTable` holds the wing polygons in the shapefile modes (else it is not used).
  YieldOutputs(const YieldSettings& s, const WingArrays& a, POLYVECTORTYPE& wingTable, ErrorList& errors,
               Console& console);
  // Opens the tables and writes their headers; in the shapefile modes adds the new fields.
  void setup();
  void write_wing(const WINGYIELD_TYPE& wing, const std::vector<double>& outYield);
  // Writes the wing polygons (shapefile modes), the reach rows, and closes the tables.
  void finish();

 private:
  void open(OutputText& out, const std::string& name);
  // Appends a line to a table still being written; a failed write is reported once.
  void write_line(OutputText& out, const std::string& line);
  // Renames a whole table into place; a failure is reported.
  void close(OutputText& out);

  const YieldSettings& s_;
  const WingArrays& a_;
  POLYVECTORTYPE& table_;
  ErrorList& errors_;
  Console& console_;
  bool tableMode_ = false;
  bool newShapefile_ = false;
  bool append_ = false;
  OutputText wingCsv_;
  OutputText reachCsv_;
  // The polygon records of each wing (wing number - 1), in record order; the new fields' numbers.
  std::vector<std::vector<std::int64_t>> wingPolygons_;
  std::int32_t firstNewField_ = 0;
  // The wing table's rows (table mode), written at the end once every column's form is known.
  std::vector<std::vector<std::int64_t>> wingIds_;
  std::vector<std::vector<double>> wingYields_;
};

}  // namespace kestrand::halbrune
