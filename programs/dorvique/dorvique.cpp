// Dorvique's main procedure: banner, input file, keyword reading, DEM resolution, the build
// phases once each, the output stage in request order and the closing lines.
#include "dorvique/dorvique.h"

#include <string>
#include <string_view>

#include "datatable/data_table.h"
#include "dem/d8.h"
#include "dem/dem.h"
#include "dorvique/channel_grids.h"
#include "dorvique/derived_grids.h"
#include "dorvique/grid_requests.h"
#include "dorvique/pin_gep_pass.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "inputfile/utilities.h"
#include "platform/clock.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/run_state.h"
#include "platform/run_stop.h"
#include "platform/text.h"

namespace kestrand::dorvique {

namespace {

constexpr size_t kMaxPathArgument = 120;

// The state one run owns from start to end.
struct DorviqueRun {
  DEM_TYPE dem;
  DorviqueGrids grids;
  DorviqueChannels channels;
  DorviqueSettings settings;
  std::vector<GRIDREQUEST_TYPE> requests;
  ErrorList errors;
};

// Reports a failed write (not fatal) through the run's error list.
void report_write_failure(ErrorList& errors, std::string_view prefix, const std::string& name) {
  ReportError(errors, 1000, {.message = std::string(prefix) + name});
}

// Writes an R4 grid of a request and its success or failure line; `release` frees it afterwards.
void write_r4(R4GRID_TYPE& grid, const std::string& name, const char* created, ErrorList& errors, Console& console,
              bool release = false) {
  WritefltR4(grid, name);
  if (grid.status == 0) {
    console.free_line(std::string(created) + name);
  } else {
    report_write_failure(errors, "writeflt failed for ", name);
  }
  if (release && grid.sized) DestroyGrid(grid);
}

void write_request(DorviqueRun& r, GRIDREQUEST_TYPE& request, Console& console) {
  const std::string name(trim_right(request.outputFile));
  const std::string_view grid = trim_right(request.name);
  if (grid == kSlope) {
    write_r4(r.dem.grad, name, "Created GRADIENT file ", r.errors, console);
  } else if (grid == kBcontour) {
    write_r4(r.dem.bcon, name, "Created BCONTOUR file ", r.errors, console);
  } else if (grid == kPIN) {
    write_r4(r.grids.PIN, name, "Created PIN file ", r.errors, console, true);
  } else if (grid == kGEP) {
    write_r4(r.grids.GEP, name, "Created GEP file ", r.errors, console, true);
  } else if (grid == kPlanCurv) {
    write_r4(r.dem.plan, name, "Created PLAN CURVATURE file ", r.errors, console);
  } else if (grid == kProfCurv) {
    write_r4(r.dem.prof, name, "Created PROFILE CURVATURE file ", r.errors, console);
  } else if (grid == kD8) {
    BuildD8(r.dem);
    WritefltI4(r.dem.D8, name);
    if (r.dem.D8.status == 0) {
      console.free_line("Created D8 flow direction grid " + name);
    } else {
      report_write_failure(r.errors, "writeFlt failed for ", name);
    }
  } else if (grid == kMask) {
    WritefltI4(r.grids.mask, name);
    if (r.grids.mask.status == 0) {
      console.free_line("Created channel node mask grid " + name);
    } else {
      report_write_failure(r.errors, "writeFlt failed for ", name);
    }
  } else if (grid == kWings) {
    WingRequest(r.dem, r.settings, request, r.grids, r.channels, r.errors, console);
  } else {
    console.free_line("Make Grid has not been implemented for " + std::string(grid));
  }
}

}  // namespace

std::string stamp_date(int year, int month, int day) {
  static constexpr const char* kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
  const std::string month_name = (month >= 1 && month <= 12) ? kMonths[month - 1] : "";
  return month_name + " " + format_i(day, 2) + ", " + format_i(year, 4);
}

int run(const std::vector<std::string>& args, Console& console) {
  // Run-wide state starts afresh, so runs in one process do not see each other.
  reset_run_state();

  DorviqueRun r;
  console.free_line(std::string(48, '='));
  console.free_line("              PROGRAM Dorvique");
  console.free_line(std::string("               ") + kReleaseDate);
  console.free_line(std::string(48, '-'));
  console.empty_line();

  Timer(true);
  const LocalDateTime today = now_local();
  const std::string path = input_file_path(args, kMaxPathArgument);
  const double cpuStart = cpu_seconds();

  r.dem.createdBy = kProgramName;
  r.dem.version.clear();
  r.dem.compiledOn = kReleaseDate;
  r.dem.createdOn = stamp_date(today.year, today.month, today.day);

  INPUTFILETYPE inputFile = NewInputFile(path);
  if (inputFile.status != 0) {
    ReportError(r.errors, 1000, {.message = "NewInputFile failed for " + path, .fatal = true});
  }
  ReadDorviqueKeywords(inputFile, r.dem, r.requests, r.settings, r.errors);
  inputFile.CloseInputFile(false);

  console.empty_line();
  console.free_line("Grids to construct: ");
  for (const GRIDREQUEST_TYPE& request : r.requests) console.free_line(trim_right(request.name));
  console.empty_line();

  r.dem.resolveDEMname();
  if (r.dem.status != 0) ReportError(r.errors, 1000, {.message = "resolveDEMname failed", .fatal = true});

  if (r.settings.needsSurfaceMetrics()) SurfaceMetricPhase(r.dem, r.settings, r.grids, r.errors);
  if (r.settings.channelNodeMask) ChannelNodeMaskPhase(r.dem, r.settings, r.grids, r.channels, r.errors);
  if (r.settings.pin) PinPhase(r.dem, r.settings, r.grids);
  if (r.dem.elev.sized) DestroyGrid(r.dem.elev);

  for (GRIDREQUEST_TYPE& request : r.requests) write_request(r, request, console);

  console.empty_line();
  console.free_line(std::string(45, '='));
  console.free_line("             Dorvique Done");
  console.free_line(std::string(45, '-'));
  Timer(false, true);
  console.free_line("Elapsed CPU (seconds): " + fixed_minimal(cpu_seconds() - cpuStart, 3));
  console.empty_line();
  return 0;
}

}  // namespace kestrand::dorvique
