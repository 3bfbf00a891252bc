// The watershed keyword reader: one pass over the input file's lines, the pour-point list read as
// a nested pass after its DELINEATE WATERSHED line, then the checks, the DEM and the summary.
#include "watershed/watershed_input.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "inputfile/input_file.h"
#include "inputfile/utilities.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "platform/text.h"
#include "watershed/pour_points.h"

namespace kestrand::watershed {

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The reader's working state besides the program's.
struct ReaderState {
  std::string reachShapefile;
  std::string referenceDataFile;
  std::vector<std::int64_t> reachID;
  bool listRead = false;
};

// The mode forms of a DELINEATE WATERSHED line or its list head; with `outputName` also the output
// raster's name.
void apply_mode_arguments(const std::vector<std::string>& arguments, WatershedState& s, bool outputName) {
  for (const std::string& argument : arguments) {
    const ArgumentParts a = split_argument(argument);
    if (a.name.empty()) {
      if (a.value == "BY REACH")
        s.pourPointsByReach = true;
      else if (a.value == "BY X-Y" || a.value == "BY XY")
        s.pourPointsByReach = false;
    } else if (is_one_of(a.name, {"OUTPUT FLT FILE", "OUTPUT FLT RASTER", "OUTPUT FILE"})) {
      if (outputName) s.basinGridFile = ArgumentFileName(a.value);
    } else if (a.name == "BY REACH") {
      s.pourPointsByReach = StringIsTrue(a.value);
    } else if (a.name == "BY X-Y" || a.name == "BY XY") {
      s.pourPointsByReach = !StringIsTrue(a.value);
    }
  }
}

// Appends a value to one of the pour-point arrays; a list that cannot grow ends the run with the
// array's name.
template <typename T>
void append(ErrorList& errors, std::vector<T>& array, T value, const char* name) {
  try {
    array.push_back(value);
  } catch (const std::bad_alloc&) {
    stop_allocation(errors, name);
  }
}

// Reads one pour-point line into the next entry of the list.
void read_pour_point(const std::vector<std::string>& arguments, WatershedState& s, ReaderState& r) {
  const size_t needed = s.pourPointsByReach ? 2 : 3;
  // A line with fewer values than its mode reads is refused, never read past its last argument.
  if (arguments.size() < needed) stop_run(s.errors, "Input File, error reading POUR POINT LIST");
  std::int32_t basin = 0;
  if (s.pourPointsByReach) {
    std::int64_t reach = 0;
    if (!read_list_int(arguments[0], reach))
      stop_run(s.errors, "Input File, POUR POINT LIST, error reading reach ID");
    if (!read_list_int(arguments[1], basin))
      stop_run(s.errors, "Input File, POUR POINT LIST, error reading basin ID");
    append(s.errors, r.reachID, reach, "reachID");
  } else {
    double x = 0.0;
    double y = 0.0;
    if (!read_list_real(arguments[0], x))
      stop_run(s.errors, "Input File, POUR POINT LIST, error reading X value");
    if (!read_list_real(arguments[1], y))
      stop_run(s.errors, "Input File, POUR POINT LIST, error reading Y value");
    if (!read_list_int(arguments[2], basin))
      stop_run(s.errors, "Input File, POUR POINT LIST, error reading basin ID");
    append(s.errors, s.X, x, "X and Y arrays");
    append(s.errors, s.Y, y, "X and Y arrays");
  }
  append(s.errors, s.basinID, basin, "basinID");
  ++s.pourPointCount;
}

// The DELINEATE WATERSHED block: its arguments, the list head and the pour points up to the line
// whose keyword holds "END".
void read_pour_point_list(INPUTFILETYPE& file, const std::vector<std::string>& arguments, WatershedState& s,
                          ReaderState& r) {
  // A second block would mix its pour points, mode and output into the first one's.
  if (r.listRead) stop_run(s.errors, "Input File, only one DELINEATE WATERSHED block is allowed");
  r.listRead = true;
  apply_mode_arguments(arguments, s, true);

  std::string keyword;
  std::vector<std::string> args;
  file.GetLine(&keyword, &args);
  if (file.status != 0 || !contains(keyword, "LIST"))
    stop_run(s.errors, "Input File, POUR POINT LIST must follow DELINEATE WATERSHED");
  apply_mode_arguments(args, s, false);

  for (;;) {
    file.GetLine(&keyword, &args);
    if (file.status != 0) stop_run(s.errors, "Input File, error reading POUR POINT LIST (hit end of file)");
    if (contains(keyword, "END")) break;
    if (args.empty()) stop_run(s.errors, "Input File, error reading POUR POINT LIST");
    read_pour_point(args, s, r);
  }
}

// The first argument's value, or the run stops with `missing` and the keyword.
std::string first_value(const std::vector<std::string>& arguments, const std::string& keyword,
                        const char* missing, WatershedState& s) {
  if (arguments.empty()) stop_run(s.errors, missing + keyword);
  return split_argument(arguments.front()).value;
}

}  // namespace

void stop_allocation(ErrorList& errors, const std::string& object) {
  ReportError(errors, 200, {.objectName = object, .fatal = true});
  throw RunStopped(object);  // not reached
}

void GetInput(const std::string& path, WatershedState& s) {
  INPUTFILETYPE file = NewInputFile(path);
  if (file.status != 0) stop_run(s.errors, "NewInputFile failed for " + std::string(trim_right(path)));

  constexpr const char* kMissing = "Input file, missing argument for ";
  ReaderState r;
  KeywordReading reading(file);
  // The keywords this reader takes, so that one written without its colon is named.
  reading.knows({"DEM FILE", "PATH", "DATA DIRECTORY", "DEM ID", "DATA ID", "INPUT REACH SHAPEFILE",
                 "INPUT SHAPEFILE", "REFERENCE SHAPEFILE", "DELINEATE WATERSHED"});
  std::string keyword;
  std::vector<std::string> arguments;
  while (reading.next(keyword, arguments)) {
    if (keyword == "DEM FILE") {
      s.dem.DEMfile = ArgumentFileName(first_value(arguments, keyword, kMissing, s));
    } else if (keyword == "PATH" || keyword == "DATA DIRECTORY") {
      s.dem.path = first_value(arguments, keyword, kMissing, s);
    } else if (keyword == "DEM ID" || keyword == "DATA ID") {
      s.dem.DEMID = first_value(arguments, keyword, kMissing, s);
    } else if (keyword == "INPUT REACH SHAPEFILE" || keyword == "INPUT SHAPEFILE") {
      r.reachShapefile =
          ArgumentFileName(first_value(arguments, keyword, "Input File, missing argument for ", s));
      if (!ShapefileExists(r.reachShapefile))
        stop_run(s.errors, "Cannot find INPUT REACH SHAPEIFILE", "File: " + r.reachShapefile);
    } else if (keyword == "REFERENCE SHAPEFILE") {
      if (arguments.empty()) stop_run(s.errors, "Input file, missing argument for keyword " + keyword);
      for (const std::string& argument : arguments) {
        const ArgumentParts a = split_argument(argument);
        if (a.name.empty())
          r.referenceDataFile = a.value;
        else if (a.name == "FILE")
          r.referenceDataFile = ArgumentFileName(a.value);
      }
      const std::string dat = std::string(trim_right(r.referenceDataFile)) + ".dat";
      if (!file_exists(dat)) stop_run(s.errors, "Cannot find reference shapefile data file " + dat);
    } else if (keyword == "DELINEATE WATERSHED") {
      if (arguments.empty()) stop_run(s.errors, kMissing + keyword);
      read_pour_point_list(file, arguments, s, r);
    } else {
      file.PassOverLine();
    }
  }
  file.CloseInputFile(false);
  ReportUnknownKeywords(path);

  if (s.pourPointCount == 0) stop_run(s.errors, "No pour points specified");
  // A blank output name would write the bare ".flt" and ".hdr": refused before any work.
  if (is_blank(s.basinGridFile)) stop_run(s.errors, "Input file, OUTPUT FLT FILE not specified");
  s.dem.resolveDEMname();
  if (s.dem.status != 0) stop_run(s.errors, "resolveDEMname failed");
  if (is_blank(r.reachShapefile)) stop_run(s.errors, "INPUT REACH SHAPEFILE not specified");

  Console& out = console();
  out.free_line("Reference DEM: " + std::string(trim_right(s.dem.DEMfile)));
  if (s.pourPointsByReach) out.free_line("Input reach shapefile: " + r.reachShapefile);
  out.free_line("Output flt raster: " + s.basinGridFile);
  out.free_line("Pour points: " + free_int(s.pourPointCount));
  if (s.pourPointsByReach) out.free_line("Using reach IDs");
  out.empty_line();

  // The basin grid's folder is locked before the pour points are placed, with the folders where the
  // channel network keeps its files for later runs (beside the reaches, in the data folder).
  output_folder_locks().lock_folders_of({s.basinGridFile},
                                        {s.pourPointsByReach ? r.reachShapefile : std::string(), s.dem.path});
  PreparePourPoints(s, r.reachShapefile, r.reachID);
}

}  // namespace kestrand::watershed
