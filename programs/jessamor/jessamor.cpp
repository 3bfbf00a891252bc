// Jessamor's main procedure: banner, timer, input file, keywords, checks and summary lines, the
// per-polygon statistics with their tables, the polygon shapefile, the join CSV and the closing
// lines.
#include "jessamor/jessamor.h"

#include <string>
#include <vector>

#include "datatable/csv_overflow_writer.h"
#include "datatable/data_table.h"
#include "datatable/shapefile_reader.h"
#include "dem/dem.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "inputfile/utilities.h"
#include "jessamor/polygon_statistics.h"
#include "jessamor/summary_keywords.h"
#include "platform/clock.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/run_state.h"
#include "variants/build2013/shapefile_writers.h"

namespace kestrand::jessamor {

namespace {

// The longest input-file path taken from the command line.
constexpr size_t kMaxPathArgument = 240;

void write_rules(Console& console, const std::string& middle, const std::string& last) {
  console.free_line(std::string(45, '='));
  console.free_line(middle);
  if (!last.empty()) console.free_line(last);
  console.free_line(std::string(45, '-'));
}

// A failed writer is reported and the run goes on.
void report_failed_output(ErrorList& errors, const std::string& message) {
  ReportError(errors, 1000, {.message = message, .print = true});
}

void write_outputs(const JessamorSettings& s, PolygonSummary& summary, ErrorList& errors, Console& console) {
  POLYVECTORTYPE& table = summary.table;
  if (s.outputShapefileFlag) {
    build2013::WritePolygonShapefile(table, s.outputShapefile, std::nullopt, build2013::IdRule::I4);
    if (table.status == 0) {
      console.free_line("Created shapefile " + s.outputShapefile);
    } else {
      report_failed_output(errors, "writeshapefile failed");
    }
  }
  if (s.joinCsvFlag) {
    overflow_csv::WriteCSVfile(table, s.joinCsv, std::nullopt, overflow_csv::OverflowReport::plain);
    if (table.status == 0) {
      console.free_line("Created csv file " + s.joinCsv);
    } else {
      report_failed_output(errors, "writeCSV failed");
    }
  }
}

}  // namespace

int run(const std::vector<std::string>& args, Console& console) {
  // Run-wide state starts afresh, so runs in one process do not see each other.
  reset_run_state();

  ErrorList errors;
  write_rules(console, "           PROGRAM Jessamor", std::string("             ") + kReleaseDate);
  Timer(true, std::nullopt, TimerForm::NoonAM);
  const std::string path = input_file_path(args, kMaxPathArgument);
  const double cpuStart = cpu_seconds();

  INPUTFILETYPE inputFile = NewInputFile(path);
  if (inputFile.status != 0) stop_run(errors, "NewInputfile failed for " + path);
  DEM_TYPE dem;
  JessamorSettings settings;
  ReadJessamorKeywords(inputFile, dem, settings, errors);
  ReportUnknownKeywords(inputFile.fileName);
  inputFile.CloseInputFile(false);
  CheckAndSummarise(settings, dem, errors, console);
  // The outputs' folders are locked before the rasters are summarised: the shapefile's, the joined
  // CSV table's and those of the rasters' own tables.
  std::vector<std::string> outputs = {settings.outputShapefileFlag ? settings.outputShapefile : std::string(),
                                      settings.joinCsvFlag ? settings.joinCsv : std::string()};
  for (const SUMMARYRASTER_TYPE& raster : settings.rasters)
    if (settings.rasterTableFlag) outputs.push_back(raster.tableName);
  output_folder_locks().lock_folders_of(outputs);

  PolygonSummary summary;
  PreparePolygons(settings, dem, summary, errors, console);
  SummariseRasters(settings, dem, summary, errors, console);
  write_outputs(settings, summary, errors, console);

  write_rules(console, "             Jessamor Done", "");
  Timer(std::nullopt, true, TimerForm::NoonAM);
  console.free_line("Elapsed CPU (seconds): " + list_field_r4(static_cast<float>(cpu_seconds() - cpuStart)));
  console.empty_line();
  return 0;
}

}  // namespace kestrand::jessamor
