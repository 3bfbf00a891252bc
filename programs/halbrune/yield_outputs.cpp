/*
 * Writes the wing yields in one of three ways: a CSV table, a new polygon shapefile, or fields
 * added to the input shapefile's attribute table; a reach CSV can go beside any of them. The
 * constructor picks the way, setup opens the tables and adds the fields, write_wing takes one wing
 * at a time, and finish writes what was held back. They have to be called in that order.
 */
#include "halbrune/yield_outputs.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "datatable/data_table.h"
#include "inputfile/attribute_list.h"
#include "inputfile/field_entry.h"
#include "platform/fortran_format.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "platform/text.h"

namespace kestrand::halbrune {

namespace {

constexpr size_t kYieldsPerLine = 100;
// A yield's own form, F12.5; a column whose decimals would show a non-zero yield as 0 takes more.
constexpr std::int32_t kYieldWidth = 12;
constexpr std::int32_t kYieldDecimals = 5;

// The form of a yield (its column's written width and decimals), widened to the value's own fixed
// form when the width cannot hold it.
std::string yield_field(double v, const DATATABLETYPE::WrittenFormat& form) {
  // A value too wide for the form comes back as asterisks, which the first character reveals. In
  // the 12.5 form 123456.5 fills the 12 places exactly, while 1234567.5 needs 13 and goes to
  // fixed_minimal.
  std::string text = format_f(v, form.width, form.decCnt);
  if (!text.empty() && text.front() == '*') text = fixed_minimal(v, form.decCnt);
  return text;
}

ATTRIBUTETYPE new_field(const std::string& name, const char* type, int decCnt) {
  ATTRIBUTETYPE e = field_entry(name, type, 12, decCnt);
  e.outputName = name;
  // setup clears the flags of the old fields before it adds these, so in a new shapefile the added
  // fields are the ones marked for output.
  e.outFlag = true;
  return e;
}

}  // namespace

std::string quantile_name(double q) {
  // Rounded to a whole percentage: 0.05 gives P5 and 0.124 gives P12. A value too large to cast,
  // or not a number, becomes asterisks, as does a percentage of more than three digits.
  const double percent = std::round(100.0 * q);
  std::string digits = std::fabs(percent) < 1e15 ? free_int(static_cast<std::int64_t>(percent)) : "****";
  if (digits.size() > 3) digits = "***";
  return "P" + fixed_width(digits, 3);
}

// `first` brings its own trailing comma: "REACH_ID," with quantiles 0.05 and 0.5 gives "
// REACH_ID,P5 ,P50".
std::string table_header(const std::string& first, const std::vector<double>& outQuant) {
  std::string text = "  " + first;
  for (size_t k = 0; k < outQuant.size(); ++k) {
    text += trim_right(quantile_name(outQuant[k]));
    if (k + 1 < outQuant.size()) text += " ,";
  }
  return text;
}

std::vector<DATATABLETYPE::WrittenFormat> yield_forms(const std::vector<std::vector<double>>& rows) {
  size_t columns = 0;
  for (const std::vector<double>& row : rows) columns = std::max(columns, row.size());
  std::vector<DATATABLETYPE::WrittenFormat> forms(columns);
  std::vector<double> column;
  for (size_t k = 0; k < columns; ++k) {
    // Gathers one column across the rows, skipping rows too short to reach it, so that a column's
    // values share one form.
    column.clear();
    for (const std::vector<double>& row : rows)
      if (k < row.size()) column.push_back(row[k]);
    forms[k] = written_real_format(kYieldWidth, kYieldDecimals, column);
  }
  return forms;
}

std::string table_row(const std::vector<std::int64_t>& ids, const std::vector<double>& yields,
                      const std::vector<DATATABLETYPE::WrittenFormat>& forms) {
  std::string text;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) text += ",";
    text += format_i_whole(ids[i], 9);
  }
  const DATATABLETYPE::WrittenFormat plain{kYieldWidth, kYieldDecimals};
  for (size_t k = 0; k < yields.size(); ++k) {
    // The break goes before the comma: 150 yields give a first line with the IDs and 100 yields,
    // and a second that starts with a comma and holds 50.
    if (k > 0 && k % kYieldsPerLine == 0) text += "\n";
    text += "," + yield_field(yields[k], k < forms.size() ? forms[k] : plain);
  }
  return text;
}

YieldOutputs::YieldOutputs(const YieldSettings& s, const WingArrays& a, POLYVECTORTYPE& wingTable,
                           ErrorList& errors, Console& console)
    : s_(s), a_(a), table_(wingTable), errors_(errors), console_(console) {
  // Exactly one of the three flags comes out true; a new shapefile wins over appending when both
  // are set.
  newShapefile_ = s.writeWingShapefile;
  append_ = s.appendFlag && !s.writeWingShapefile;
  tableMode_ = !newShapefile_ && !append_;
}

void YieldOutputs::open(OutputText& out, const std::string& name) {
  if (!out.open(name)) {
    sediment::ReportError(errors_, 2, {.fileName = name, .stop = true});
    throw RunStopped("File could not be opened for write-access");  // not reached
  }
}

void YieldOutputs::write_line(OutputText& out, const std::string& line) {
  // A table that is not open is passed over silently, so setup can write both header lines without
  // asking which tables exist.
  if (!out.is_open() || out.append(line + '\n')) return;
  // The table is abandoned (no cut table stays under its name) and named when the run ends.
  sediment::ReportError(errors_, 4, {.fileName = out.name(), .print = true});
}

void YieldOutputs::close(OutputText& out) {
  if (!out.is_open() || out.commit()) return;
  sediment::ReportError(errors_, 4, {.fileName = out.name(), .print = true});
}

void YieldOutputs::setup() {
  if (tableMode_) {
    if (is_blank(s_.outWingCsvFile)) {
      console_.free_line("No OUTPUT WING CSV FILE given: the wing table is not written");
    } else {
      open(wingCsv_, s_.outWingCsvFile);
    }
  } else {
    if (newShapefile_) table_.SetOutFlags(false);
    // The wings' records, read before fields are added (an overwritten field may be the ID field).
    wingPolygons_.assign(a_.wings.size(), {});
    for (std::int64_t rec = 1; rec <= table_.RecordCount(); ++rec) {
      std::int64_t id = 0;
      table_.ReadI8Value(table_.IDfield, rec, id);
      // A wing may have several polygons: if records 2 and 5 carry the ID of wing number 3,
      // wingPolygons_[2] becomes {2, 5}. IDs that are not listed wings give 0 and are left out.
      const std::int64_t i = a_.wingIndex.get(id);
      if (i > 0) wingPolygons_[static_cast<size_t>(i - 1)].push_back(rec);
    }
    // write_wing finds these fields by position, so their order has to match its offsets.
    std::vector<ATTRIBUTETYPE> fields = {new_field("WingID", "I8", 0), new_field("ReachID", "I8", 0)};
    for (double q : s_.outQuant)
      fields.push_back(new_field(std::string(trim_right(quantile_name(q))), "R8", 3));
    if (append_) {
      table_.AddField(fields, std::nullopt, std::nullopt, s_.overwriteFlag);
    } else {
      table_.AddField(fields);
    }
    // The new fields follow the fields kept, whether or not some were dropped.
    firstNewField_ = table_.FieldCount() - static_cast<std::int32_t>(fields.size()) + 1;
    if (newShapefile_)
      for (std::int64_t rec = 1; rec <= table_.RecordCount(); ++rec) table_.setRecordFlag(rec, false);
  }
  if (is_blank(s_.outReachCsvFile)) {
    console_.free_line("No OUTPUT REACH CSV FILE given: the reach table is not written");
  } else {
    open(reachCsv_, s_.outReachCsvFile);
  }
  write_line(wingCsv_, table_header("WING_ID, REACH_ID,", s_.outQuant));
  write_line(reachCsv_, table_header("REACH_ID,", s_.outQuant));
}

void YieldOutputs::write_wing(const WINGYIELD_TYPE& wing, const std::vector<double>& outYield) {
  if (tableMode_) {
    // Kept until the end: each column's decimals depend on all of its yields.
    if (wingCsv_.is_open()) {
      wingIds_.push_back({wing.wingID, wing.reachID});
      wingYields_.push_back(outYield);
    }
    return;
  }
  const std::int64_t i = a_.wingIndex.get(wing.wingID);
  if (i <= 0) return;
  for (std::int64_t rec : wingPolygons_[static_cast<size_t>(i - 1)]) {
    if (newShapefile_) table_.setRecordFlag(rec, true);
    // With 9 fields in all and 2 quantiles, 4 are new and firstNewField_ is 6: the wing ID goes to
    // 6, the reach ID to 7 and the yields to 8 and 9.
    table_.WriteI8Value(firstNewField_, rec, wing.wingID);
    table_.WriteI8Value(firstNewField_ + 1, rec, wing.reachID);
    for (size_t k = 0; k < outYield.size(); ++k)
      table_.WriteR8Value(firstNewField_ + 2 + static_cast<std::int32_t>(k), rec, outYield[k]);
  }
}

void YieldOutputs::finish() {
  if (newShapefile_) {
    const std::string name(trim_right(s_.outWingShapefile));
    table_.WritePolygonShapefile(name, true);
    if (table_.status == 0) {
      console_.free_line("Created polygon shapefile " + name);
    } else {
      // Reported without a stop, so the reach table below still gets its turn.
      sediment::ReportError(errors_, 1000,
                            {.message1 = "WritePolygonShapefile failed for " + name, .print = true});
    }
    table_.DestroyPolyVector();
  } else if (append_) {
    const std::string name(trim_right(s_.wingPolygonFile));
    table_.writeDBFfile(name);
    if (table_.status == 0) {
      console_.free_line("Added the yield fields to " + name + ".dbf");
    } else {
      sediment::ReportError(errors_, 1000, {.message1 = "writeDBFfile failed for " + name, .print = true});
    }
    table_.DestroyPolyVector();
  } else if (wingCsv_.is_open()) {
    const std::vector<DATATABLETYPE::WrittenFormat> forms = yield_forms(wingYields_);
    for (size_t w = 0; w < wingYields_.size(); ++w)
      write_line(wingCsv_, table_row(wingIds_[w], wingYields_[w], forms));
    close(wingCsv_);
  }
  if (reachCsv_.is_open()) {
    // The reach yields are taken from a_.reach only now, so they must be complete before finish is
    // called.
    std::vector<std::vector<double>> yields;
    yields.reserve(a_.reach.size());
    for (const REACHYIELD_TYPE& r : a_.reach) yields.push_back(r.yield);
    const std::vector<DATATABLETYPE::WrittenFormat> forms = yield_forms(yields);
    for (size_t i = 0; i < a_.reach.size(); ++i)
      write_line(reachCsv_, table_row({a_.reach[i].reachID}, yields[i], forms));
    close(reachCsv_);
  }
}

}  // namespace kestrand::halbrune
