// Dorvique's main procedure: banner, input file, keyword reading, DEM resolution, the build
// phases once each, the output stage in request order and the closing lines.
#include "dorvique/dorvique.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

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
#include "platform/output_file.h"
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
  // The grids written while their pass computes them, and for each request the output of its
  // grid's stream that it owns (-1: written at the output stage).
  DorviqueStreams streams;
  std::vector<int> streamSlot;
  // The grids the input file asked for under a name the program does not know, as given.
  std::vector<std::string> notMade;
};

// The stream member that writes the grid of stored name `grid` while a pass computes it; null
// for the grids built or held whole.
std::unique_ptr<RowStreamR4> DorviqueStreams::*stream_member(std::string_view grid) {
  if (grid == kSlope) return &DorviqueStreams::grad;
  if (grid == kPlanCurv) return &DorviqueStreams::plan;
  if (grid == kProfCurv) return &DorviqueStreams::prof;
  if (grid == kBcontour) return &DorviqueStreams::bcon;
  if (grid == kPIN) return &DorviqueStreams::pin;
  if (grid == kGEP) return &DorviqueStreams::gep;
  return nullptr;
}

// Opens the streams of the grids in `grids` for the requests that name them: every request of a
// surface grid (all write the one grid), only the first of PIN and of GEP (the grid is released
// after its first write, so a second request finds none, as its write reports).
void open_streams(DorviqueRun& r, std::initializer_list<std::string_view> grids) {
  r.streamSlot.resize(r.requests.size(), -1);
  for (std::string_view grid : grids) {
    const auto member = stream_member(grid);
    const bool firstOnly = grid == kPIN || grid == kGEP;
    std::vector<std::string> names;
    for (size_t i = 0; i < r.requests.size(); ++i) {
      if (trim_right(r.requests[i].name) != grid) continue;
      r.streamSlot[i] = static_cast<int>(names.size());
      names.emplace_back(trim_right(r.requests[i].outputFile));
      if (firstOnly) break;
    }
    if (!names.empty()) r.streams.*member = std::make_unique<RowStreamR4>(r.dem, names);
  }
}

// True when a request from number `first` (0-based) on has the stored name `grid`.
bool requested_from(const DorviqueRun& r, size_t first, std::string_view grid) {
  for (size_t i = first; i < r.requests.size(); ++i)
    if (trim_right(r.requests[i].name) == grid) return true;
  return false;
}

// True when a request after number `index` reads the DEM's D8 grid as it stands: a drainage-wing
// request (a D8 request computes it anew).
bool d8_read_later(const DorviqueRun& r, size_t index) {
  return requested_from(r, index + 1, kWings);
}

// Reports a failed write (not fatal) through the run's error list.
void report_write_failure(ErrorList& errors, std::string_view prefix, const std::string& name) {
  ReportError(errors, 1000, {.message = std::string(prefix) + name});
}

// Writes an R4 grid of a request and its success or failure line; `release` frees it afterwards.
void write_r4(R4GRID_TYPE& grid, const std::string& name, const char* created, ErrorList& errors,
              Console& console, bool release = false) {
  WritefltR4(grid, name);
  if (grid.status == 0) {
    console.free_line(std::string(created) + name);
  } else {
    report_write_failure(errors, "writeflt failed for ", name);
  }
  if (release && grid.sized) DestroyGrid(grid);
}

// A request whose grid went to its file while a pass computed it: the write's reports, if it
// failed, and then its line, at this request's turn.
void report_streamed(DorviqueRun& r, RowStreamR4& stream, int slot, const std::string& name,
                     const char* created, Console& console) {
  if (stream.report(static_cast<size_t>(slot))) {
    console.free_line(std::string(created) + name);
  } else {
    report_write_failure(r.errors, "writeflt failed for ", name);
  }
}

void write_request(DorviqueRun& r, size_t index, Console& console) {
  GRIDREQUEST_TYPE& request = r.requests[index];
  const std::string name(trim_right(request.outputFile));
  const std::string_view grid = trim_right(request.name);
  const int slot = index < r.streamSlot.size() ? r.streamSlot[index] : -1;
  const auto member = stream_member(grid);
  if (slot >= 0 && member != nullptr && r.streams.*member != nullptr) {
    static constexpr std::pair<const char*, const char*> kCreated[] = {
        {kSlope, "Created GRADIENT file "},
        {kBcontour, "Created BCONTOUR file "},
        {kPIN, "Created PIN file "},
        {kGEP, "Created GEP file "},
        {kPlanCurv, "Created PLAN CURVATURE file "},
        {kProfCurv, "Created PROFILE CURVATURE file "}};
    for (const auto& [stored, created] : kCreated)
      if (grid == stored) report_streamed(r, *(r.streams.*member), slot, name, created, console);
    return;
  }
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
    // A later D8 request computes the grid anew; only a drainage-wing request reads it as it is.
    if (r.dem.D8.sized && !d8_read_later(r, index)) DestroyGrid(r.dem.D8);
  } else if (grid == kMask) {
    WritefltI4(r.grids.mask, name);
    if (r.grids.mask.status == 0) {
      console.free_line("Created channel node mask grid " + name);
    } else {
      report_write_failure(r.errors, "writeFlt failed for ", name);
    }
    // The PIN pass was the mask's only other reader.
    if (r.grids.mask.sized && !requested_from(r, index + 1, kMask)) DestroyGrid(r.grids.mask);
  } else if (grid == kWings) {
    WingRequest(r.dem, r.settings, request, r.grids, r.channels, r.errors, console);
    if (r.dem.D8.sized && !d8_read_later(r, index)) DestroyGrid(r.dem.D8);
  } else {
    console.free_line("Make Grid has not been implemented for " + std::string(grid));
    r.notMade.push_back(request.given);
  }
}

// Takes the locks of the folders the run writes before it computes: every requested grid's (a
// drainage-wing grid without a name goes to the data folder), and the data and reach folders where
// the channel network keeps its files for later runs.
void lock_output_folders(const DorviqueRun& r) {
  std::vector<std::string> outputs;
  for (const GRIDREQUEST_TYPE& request : r.requests)
    outputs.emplace_back(is_blank(request.outputFile) ? r.dem.path : request.outputFile);
  output_folder_locks().lock_folders_of(outputs, {r.dem.path, r.settings.reachShapefile});
}

}  // namespace

std::string stamp_date(int year, int month, int day) {
  static constexpr const char* kMonths[12] = {"January",   "February", "March",    "April",
                                              "May",       "June",     "July",     "August",
                                              "September", "October",  "November", "December"};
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
  ReportUnknownKeywords(inputFile.fileName);
  inputFile.CloseInputFile(false);

  console.empty_line();
  console.free_line("Grids to construct: ");
  for (const GRIDREQUEST_TYPE& request : r.requests) console.free_line(trim_right(request.name));
  console.empty_line();

  r.dem.resolveDEMname();
  if (r.dem.status != 0) ReportError(r.errors, 1000, {.message = "resolveDEMname failed", .fatal = true});
  lock_output_folders(r);

  // Each requested grid goes to its file as soon as it is complete and each grid is released after
  // its last reader: the surface grids, PIN and GEP go to their files row by row while the surface
  // pass computes them (PIN and GEP one row behind), so none is held whole; only the GEP and
  // Bcontour cells of channel nodes wait for the mask. The lines of the output stage keep their
  // order, each written at its request's turn.
  if (r.settings.needsSurfaceMetrics()) {
    // Without a length scale the phase stops the run before any grid is made.
    if (r.settings.lengthScale > 0.0f) open_streams(r, {kSlope, kPlanCurv, kProfCurv, kBcontour, kPIN, kGEP});
    SurfaceMetricPhase(r.dem, r.settings, r.grids, r.errors, &r.streams);
    // Which cells are valid is all the channel-node cells of GEP need of the elevations.
    if (r.settings.gep && r.settings.channelNodeMask) {
      KeepValidCells(r.dem, r.grids);
    } else if (r.dem.elev.sized) {
      DestroyGrid(r.dem.elev);
    }
  }
  if (r.settings.channelNodeMask) ChannelNodeMaskPhase(r.dem, r.settings, r.grids, r.channels, r.errors);
  if (r.settings.pin) {
    PinPhase(r.dem, r.settings, r.grids, &r.streams);
    r.grids.valid.release();
    // The mask waits for its own requests.
    if (r.grids.mask.sized && !requested_from(r, 0, kMask)) DestroyGrid(r.grids.mask);
  }
  if (r.dem.elev.sized) DestroyGrid(r.dem.elev);

  for (size_t i = 0; i < r.requests.size(); ++i) write_request(r, i, console);

  console.empty_line();
  console.free_line(std::string(45, '='));
  console.free_line("             Dorvique Done");
  console.free_line(std::string(45, '-'));
  Timer(false, true);
  console.free_line("Elapsed CPU (seconds): " + fixed_minimal(cpu_seconds() - cpuStart, 3));
  console.empty_line();
  // A requested grid that was not made fails the run, as an output that could not be written does,
  // after every other request is done; each is named as the input file gave it.
  for (const std::string& given : r.notMade) console.free_line("Grid not made: " + given);
  return r.notMade.empty() ? 0 : 1;
}

}  // namespace kestrand::dorvique
