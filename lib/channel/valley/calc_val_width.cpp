#include "channel/valley/calc_val_width.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "channel/nodes/channels.h"
#include "channel/nodes/node_grids.h"
#include "channel/valley/radial_spreading.h"
#include "channel/valley/step_list.h"
#include "channel/valley/valley_by_mean.h"
#include "channel/valley/valley_run.h"
#include "channel/valley/valley_width.h"
#include "grid/grid_access.h"
#include "grid/raster_reader.h"
#include "grid/raster_writer.h"
#include "inputfile/input_file.h"
#include "platform/cell_budget.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/run_stop.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr double kMetresToFeet = 3.280839895013123;

void fail(ErrorList& errors, const std::string& message, int code = 1000) {
  ReportError(errors, code, {.routine = kCalcValWidthRoutine, .message = message});
}

void fail_object(ErrorList& errors, const std::string& object) {
  ReportError(errors, 200, {.routine = kCalcValWidthRoutine, .objectName = object});
}

void fail_file(ErrorList& errors, int code, const std::string& file) {
  ReportError(errors, code, {.routine = kCalcValWidthRoutine, .fileName = file});
}

std::string first_argument(const std::vector<std::string>& args) {
  return args.empty() ? std::string() : std::string(trim(args[0]));
}

template <typename T>
bool read_first(const std::vector<std::string>& args, T& value) {
  const std::string a = first_argument(args);
  if (a.empty()) return false;
  if constexpr (std::is_integral_v<T>)
    return read_list_int(a, value);
  else
    return read_list_real(a, value);
}

// Reads the valley parameter file into `par` (the debug switch into the module state). False after
// the report of an unreadable value. A file that does not load leaves the defaults, with a line.
bool read_parameters(const CHANNELNODELIST_TYPE& list, ValleyParameters& par, ErrorList& errors) {
  if (is_blank(list.valleyParameterFile)) {
    console().free_line("Using default parameter values for calculating valley width");
    return true;
  }
  INPUTFILETYPE in = NewInputFile(list.valleyParameterFile);
  if (in.status != 0) {
    console().free_line("Using default parameter values for calculating valley width");
    return true;
  }
  std::string keyword;
  std::vector<std::string> args;
  for (in.GetLine(&keyword, &args); in.status == 0; in.GetLine(&keyword, &args)) {
    const std::string k = to_upper(trim(keyword));
    if (k == "CHANNEL SMOOTHING") {
      const std::string a = to_upper(first_argument(args));
      if (a == "NONE") {
        par.smoothingModel = 0;
      } else if (a == "LINEAR") {
        par.smoothingModel = 1;
      } else if (a.find("CHANNEL WIDTHS") != std::string::npos) {
        par.smoothingModel = 2;
        const size_t eq = a.find('=');
        if (eq == std::string::npos ||
            !read_list_int(trim(std::string_view(a).substr(eq + 1)), par.windowLength)) {
          fail(errors, "Error reading number of channel widths for channel smoothing");
          return false;
        }
      } else {
        par.smoothingModel = 0;
      }
    } else if (k == "CLEANING ITERATIONS") {
      if (!read_first(args, par.cleaningIterations)) {
        fail(errors, "Error reading number of cleaning iterations");
        return false;
      }
    } else if (k == "DEBUG") {
      const std::string a = args.empty() ? std::string() : args[0];
      if (a.find_first_of("Yy") != std::string::npos) channel_node_module_state().debugMode = true;
    } else if (k == "AWD" || k == "AWE" || k == "NW" || k == "SMOOTHING ITERATIONS") {
      std::int32_t& target = k == "AWD"   ? par.awd
                             : k == "AWE" ? par.awe
                             : k == "NW"  ? par.nw
                                          : par.smoothingIterations;
      if (!read_first(args, target)) {
        fail(errors, "Error reading parameter value " + k);
        return false;
      }
    } else if (k == "MAX RADIUS" || k == "MIN RADIUS" || k == "NW VALLEY") {
      float& target = k == "MAX RADIUS" ? par.maxRadius : k == "MIN RADIUS" ? par.minRadius : par.nwValley;
      if (!read_first(args, target)) {
        fail(errors, "Error reading parameter value " + k);
        return false;
      }
    } else if (k == "MINIMUM AREA") {
      if (!read_first(args, par.minArea)) {
        fail(errors, "Error reading MINIMUM AREA");
        return false;
      }
    } else if (k == "STEPS") {
      std::int32_t n = 0;
      // The operation needs at least one step: its last step is the highest height measured.
      if (!read_first(args, n) || n < 1) {
        fail(errors, "Error reading parameter value STEPS");
        return false;
      }
      std::vector<float> steps;
      for (std::int32_t s = 0; s < n; ++s) {
        std::string stepKeyword;
        std::vector<std::string> stepArgs;
        in.GetLine(&stepKeyword, &stepArgs);
        float v = 0.0f;
        if (in.status != 0 || !read_first(stepArgs, v)) {
          fail(errors, "Error reading step");
          return false;
        }
        steps.push_back(v);
      }
      par.steps = std::move(steps);
    }
  }
  return true;
}

void report_parameters(const ValleyWidthRun& run) {
  const ValleyParameters& p = run.par;
  Console& out = console();
  if (p.smoothingModel == 1) {
    out.free_line("Channel smoothing model: linear incision");
  } else {
    out.free_line("Channel smoothing model: centered window");
    out.free_line("Window length (in channel widths): " + free_int(p.windowLength));
  }
  out.free_line("Cleaning iterations: " + free_int(p.cleaningIterations));
  out.free_line(run.debug ? "Debug: TRUE" : "Debug: FALSE");
  out.free_line("awd: " + free_int(p.awd));
  out.free_line("awe: " + free_int(p.awe));
  out.free_line("nw: " + free_int(p.nw));
  out.free_line("max radius: " + free_real(p.maxRadius));
  out.free_line("min radius: " + free_real(p.minRadius));
  out.free_line("vh: " + free_real(run.vh));
  out.free_line("Min Area: " + free_real(p.minArea));
  out.free_line("rbuf: " + free_real(run.rbuf));
  out.free_line("ibuf: " + free_int(run.ibuf));
  out.empty_line();
}

// The kernels at offsets -K..K: distances (metres, the root in single precision) and the distance
// weights max(0, 1 - distance / rbuf)^awd.
void build_kernels(ValleyWidthRun& run, int K) {
  run.distKernel.assign(K, 0.0f);
  run.weight.assign(K, 0.0f);
  run.nodeWeight.assign(K, 0.0f);
  for (int j = -K; j <= K; ++j) {
    for (int i = -K; i <= K; ++i) {
      const float root = std::sqrt(static_cast<float>(i * i + j * j));
      const auto d = static_cast<float>(run.cellsize * static_cast<double>(root));
      run.distKernel.at(i, j) = d;
      const float w = std::max(0.0f, 1.0f - d / run.rbuf);
      run.weight.at(i, j) = integer_power(w, run.par.awd);
    }
  }
}

// Copies the elevation layer into the run's private cells (row by row for a scratch-file layer).
bool copy_elevations(ValleyWidthRun& run, R4GRID_TYPE& elev, bool owned) {
  const std::int64_t n = static_cast<std::int64_t>(run.ncols) * run.nrows;
  if (!elev.onDisk && owned) {
    run.elev = std::move(elev.cells);
    return static_cast<std::int64_t>(run.elev.size()) == n;
  }
  run.elev.resize(static_cast<size_t>(n));
  if (!elev.onDisk) {
    std::copy(elev.cells.begin(), elev.cells.end(), run.elev.begin());
    return true;
  }
  std::vector<float> row;
  for (int r = 1; r <= run.nrows; ++r) {
    ExtractR4Row(elev, r, row);
    if (static_cast<int>(row.size()) != run.ncols) return false;
    std::copy(row.begin(), row.end(), run.elev.begin() + static_cast<std::ptrdiff_t>(run.flat(1, r)));
  }
  return true;
}

// A debug table: written under a temporary name, it takes its own name when `write_tables`
// completes it.
struct DebugTable {
  OutputSet set;
  OutputFile* file = nullptr;
};

// Begins a debug table and writes its header line; false after the report.
bool open_table(DebugTable& table, const std::string& name, const char* header, ErrorList& errors) {
  table.file = &table.set.add(name);
  if (!table.file->is_open()) {
    fail_file(errors, 2, name);
    table.set.abandon();
    return false;
  }
  const std::string line = std::string(" ") + header + "\n";
  if (!table.file->write(line)) table.set.abandon();
  return true;
}

std::string table_int(std::int64_t v) {
  return format_i(v, 9);
}
std::string table_real(double v) {
  return format_f(v, 15, 3);
}

// The three debug tables' lines for the nodes of the root's channel, in node order.
void write_tables(ValleyWidthRun& run, std::int32_t channel, DebugTable& demchan, DebugTable& reachpnt,
                  DebugTable& valwidth) {
  const CHANNELNODELIST_TYPE& list = run.list;
  const double xy = run.dem.units == 'f' ? kMetresToFeet : 1.0;
  std::string a, b, c;
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  for (std::int64_t i = 1; i <= n; ++i) {
    if (list.GetNodeChannelID(i) != channel) continue;
    const std::string head = table_int(i) + "," + table_int(channel) + ",";
    const double fitted = run.fit_of(i);
    const double elevation = list.GetNodeElevation(i) + run.shift;
    const std::string tail = table_real(list.GetNodeGradient(i)) + "," + table_real(list.GetNodeWidth(i)) +
                             "," + table_real(list.GetNodeDepth(i)) + "," +
                             table_real(list.GetNodeAreaKm2(i)) + "," +
                             table_real(list.GetNodeMeanAnnualPrecip(i)) + "\n";
    a += head + table_real(list.GetNodeDEMX(i) * xy) + "," + table_real(list.GetNodeDEMY(i) * xy) + "," +
         table_real(fitted * xy) + "," + tail;
    b += head + table_real(list.GetNodeX(i) * xy) + "," + table_real(list.GetNodeY(i) * xy) + "," +
         table_real(elevation * xy) + "," + table_real(fitted * xy) + "," + tail;
    c += head + table_real(list.GetNodeX(i) * xy) + "," + table_real(list.GetNodeY(i) * xy);
    for (int depths = 0; depths <= 5; ++depths)
      c.append(",").append(table_real(ValleyWidth(list, i, {.channelDepths = static_cast<float>(depths)})));
    c += "\n";
  }
  // A table that cannot be written whole is left out (and counted as not written); the run goes on.
  for (auto [table, text] : {std::pair{&demchan, &a}, std::pair{&reachpnt, &b}, std::pair{&valwidth, &c}}) {
    if (!table->file->write(*text)) table->set.abandon();
    table->set.commit();
  }
}

bool create_debug_grids(ValleyWidthRun& run, ErrorList& errors) {
  CreateGridOptions o;
  o.templateHeader = &run.dem;
  o.initialValue = -9999.0f;
  o.units = run.dem.units;
  const auto make = [&](auto& grid, const char* name) {
    DestroyGrid(grid);
    CreateGrid(grid, o);
    if (grid.status != 0) {
      fail(errors, std::string("CreateGrid failed for ") + name);
      return false;
    }
    return true;
  };
  return make(run.vmask, "vmask") && make(run.delev, "delev") && make(run.dcd, "dcd") &&
         make(run.toChan, "toChan") && make(run.nearNode, "nearNode");
}

// The run's nearest-node grids as rasters on the DEM frame (debug).
void write_nearest_grids(ValleyWidthRun& run) {
  const std::string path(trim(run.dem.path));
  CreateGridOptions o;
  o.templateHeader = &run.dem;
  o.units = run.dem.units;
  R4GRID_TYPE dist;
  CreateGrid(dist, o);
  if (dist.status == 0 && !dist.onDisk) {
    std::copy(run.distTochan.begin(), run.distTochan.end(), dist.cells.begin());
    WritefltR4(dist, path + "distToChan");
  }
  DestroyGrid(dist);
  I8GRID_TYPE closest;
  CreateGrid(closest, o);
  if (closest.status == 0 && !closest.onDisk) {
    std::copy(run.closestNode.begin(), run.closestNode.end(), closest.cells.begin());
    WritefltI8(closest, path + "closestNode");
  }
  DestroyGrid(closest);
  WritefltI4(run.vmask, path + "vmaskchk");
  WritefltR4(run.delev, path + "delevchk");
  WritefltR4(run.dcd, path + "dcdchk");
  WritefltR4(run.toChan, path + "toChan");
  WritefltI4(run.nearNode, path + "closeNode");
}

bool write_record1(ValleyWidthRun& run, std::int64_t channels, std::int64_t records) {
  unsigned char rec[16];
  put_le<std::int64_t>(rec, channels);
  put_le<std::int64_t>(rec + 8, records);
  return run.valleyFile->write_at(0, rec, sizeof rec);
}

// Depth check on the first node still in the network: without channel depths no valley can be
// measured. False after a report.
bool check_depths(const CHANNELNODELIST_TYPE& list, std::int64_t nnodes, ErrorList& errors) {
  for (std::int64_t i = 1; i <= nnodes; ++i) {
    if (list.node[i].down < 0) continue;
    if (list.node[i].value(list.node[i].depth) == nullptr) {
      fail(errors, "Channel depths have not been determined");
      return false;
    }
    break;
  }
  return true;
}

// Water mask: read into the run's grid when asked for and the list names one. False after a
// report.
bool read_water_mask(ValleyWidthRun& run, DEM_TYPE& dem, ErrorList& errors,
                     std::optional<bool> useWaterMask) {
  const CHANNELNODELIST_TYPE& list = run.list;
  run.useWaterMask = false;
  if (!useWaterMask.value_or(false) || is_blank(list.waterMaskFile)) return true;
  const std::string name(trim(list.waterMaskFile));
  // The mask's cells are read as integers from its ".int" or ".flt" file, named with or without
  // the extension.
  std::string base = name;
  if (base.size() > 4 && iequals(std::string_view(base).substr(base.size() - 4), ".flt"))
    base.resize(base.size() - 4);
  ReadGrid(run.watermaskGrid, base, &dem);
  if (run.watermaskGrid.status != 0) {
    fail(errors, "ReadGrid failed for watermask " + name);
    return false;
  }
  if (run.watermaskGrid.onDisk) {
    run.watermaskGrid.setCellAccess();
    if (run.watermaskGrid.status != 0) {
      fail(errors, "watermaskGrid%setCellAccess failed");
      return false;
    }
  }
  run.useWaterMask = true;
  return true;
}

// Parameters and steps: the run's parameters read from the list's parameter file, the step
// heights kept on the list and saved beside the DEM. False after a report.
bool read_parameters_and_steps(ValleyWidthRun& run, const DEM_TYPE& dem, ErrorList& errors) {
  CHANNELNODELIST_TYPE& list = run.list;
  run.cleaning = true;
  if (!read_parameters(list, run.par, errors)) return false;
  run.debug = channel_node_module_state().debugMode;
  run.vh = run.par.steps.back();
  list.step_heights = run.par.steps;
  STEP_TYPE steps;
  steps.steps = run.par.steps;
  steps.SaveToDisk(std::string(trim(dem.path)) + std::string(kStepListPrefix) + std::string(trim(dem.DEMID)) +
                   ".csv");
  return true;
}

// Derived values and kernels: the run's frame and search radius from the DEM, reported, and the
// distance kernels of half size `K`, handed back. False after a report when the kernels do not
// fit in memory.
bool derive_kernels(ValleyWidthRun& run, const DEM_TYPE& dem, ErrorList& errors, int& K) {
  run.ncols = dem.ncols;
  run.nrows = dem.nrows;
  run.cellsize = dem.cellsize;
  run.cellArea = static_cast<float>(dem.cellsize * dem.cellsize);
  run.rbuf = run.par.maxRadius;
  run.ibuf = static_cast<std::int32_t>(std::lround(static_cast<double>(run.rbuf) / run.cellsize)) + 1;
  report_parameters(run);
  // The kernels reach every radius the channels use: at most the larger of the two radius limits,
  // and never beyond the inflow window.
  const int C = inflow_window_half_size(run.cellsize);
  const double largest =
      std::min(static_cast<double>(std::max(run.par.maxRadius, run.par.minRadius)), C * run.cellsize);
  K = std::min(C, static_cast<int>(std::lround(largest / run.cellsize)) + 1);
  try {
    // Two quadrants of 4-byte values (the node weights take tiles as the spreading reaches them).
    if (!cells_fit_in_memory(2 * static_cast<std::int64_t>(K + 1) * (K + 1), 4)) throw std::bad_alloc();
    build_kernels(run, K);
  } catch (const std::bad_alloc&) {
    fail_object(errors, "weight");
    return false;
  }
  return true;
}

// Elevations: the loaded layer, or the layer read for this call (and released again), copied into
// the run's private cells; the cell marks are cleared. False after a report.
bool load_elevations(ValleyWidthRun& run, DEM_TYPE& dem, ErrorList& errors) {
  bool owned = false;
  if (!dem.elev.exists()) {
    if (is_blank(dem.DEMfile) && (is_blank(dem.path) || is_blank(dem.DEMID))) {
      fail(errors, "DEM path and ID not set");
      return false;
    }
    dem.GetElev();
    if (dem.elev.status != 0 || !dem.elev.exists()) {
      fail(errors, "ReadGrid failed for " + std::string(trim(dem.DEMfile)));
      if (dem.elev.sized) DestroyGrid(dem.elev);
      return false;
    }
    owned = true;
  }
  run.ncols = dem.elev.ncols;
  run.nrows = dem.elev.nrows;
  run.nodata = dem.elev.nodata;
  const std::int64_t cells = static_cast<std::int64_t>(run.ncols) * run.nrows;
  bool copied = false;
  try {
    if (!cells_fit_in_memory(cells, owned && !dem.elev.onDisk ? 1 : 5)) throw std::bad_alloc();
    if (dem.elev.onDisk && !dem.elev.rowAccess) dem.elev.setRowAccess();
    copied = copy_elevations(run, dem.elev, owned);
    run.marked.assign(static_cast<size_t>(cells), 0);
  } catch (const std::bad_alloc&) {
    if (owned) DestroyGrid(dem.elev);
    fail_object(errors, "elev");
    return false;
  }
  if (owned) DestroyGrid(dem.elev);
  if (!copied) {
    fail(errors, "DEM%elev%setCellAccess failed");
    return false;
  }
  return true;
}

// Elevation floor and lowest elevation; the shift keeps every elevation above 0. The nodes' fitted
// elevations are taken into the run, shifted alike.
void shift_elevations(ValleyWidthRun& run, std::int64_t nnodes) {
  const CHANNELNODELIST_TYPE& list = run.list;
  float lowest = FLT_MAX;
  const float floor = list.elev_floor;
  for (float& v : run.elev) {
    if (std::isnan(v)) continue;
    const float read = v;
    if (read <= floor) v = run.nodata;
    if (read > run.nodata && read < lowest) lowest = read;
  }
  run.shift = 0.0f;
  if (lowest <= 0.0f && run.nodata < 0.0f) {
    run.shift = std::fabs(lowest) + 1.0f;
    for (float& v : run.elev)
      if (v != run.nodata) v += run.shift;
  }
  run.fit.assign(static_cast<size_t>(nnodes) + 1, 0.0f);
  run.hasFit.assign(static_cast<size_t>(nnodes) + 1, 0);
  run.fitChanged.assign(static_cast<size_t>(nnodes) + 1, 0);
  run.profiled.assign(static_cast<size_t>(nnodes) + 1, 0);
  for (std::int64_t i = 1; i <= nnodes; ++i) {
    const float* f = list.node[i].value(list.node[i].fit_elev);
    if (f == nullptr) continue;
    run.fit[static_cast<size_t>(i)] = run.shift != 0.0f ? *f + run.shift : *f;
    run.hasFit[static_cast<size_t>(i)] = 1;
  }
}

// Channels: the channel roots in `roots`, and in `kept` how many lead them down to the minimum
// area. False after a report. Leaves the list's status at -1.
bool leading_roots(ValleyWidthRun& run, ErrorList& errors, std::vector<std::int64_t>& roots,
                   std::int64_t& kept) {
  CHANNELNODELIST_TYPE& list = run.list;
  GetChannelRoots(list, roots);
  if (list.status != 0) {
    fail(errors, "CalcValWidth in ChannelNodeList_Type, GetChannelRoots failed");
    return false;
  }
  list.status = -1;
  kept = 0;
  for (std::int64_t r : roots) {
    if (list.node[r].area * run.cellArea < run.par.minArea) break;
    ++kept;
  }
  return true;
}

// The valley file, with record 1 as two zeros until the end; channel records follow from record
// 2 and cell records after the `kept` channel records. False after a report.
bool open_valley_file(ValleyWidthRun& run, std::int64_t kept, ErrorList& errors) {
  run.valleyName = valley_file_name(run.list);
  {
    UnitHold unit(run.valleyName);
    OutputFile& out = run.valleyOutput.add(run.valleyName);
    run.valleyFile = &out.file();
    if (!out.is_open() || !write_record1(run, 0, 0)) {
      fail_file(errors, 2, run.valleyName);
      run.valleyOutput.abandon();
      return false;
    }
  }
  run.channelRecord = 1;
  run.lastCellRecord = kept + 1;
  run.cellRecords = 0;
  return true;
}

// The whole-DEM working state of the channel passes: the debug grids, the distance to the nearest
// channel node and that node, and the watershed of every channel. False after a report.
bool prepare_channel_grids(ValleyWidthRun& run, DEM_TYPE& dem, ErrorList& errors, ValleyWidthOptions options,
                           const std::vector<std::int64_t>& roots, std::int64_t kept) {
  if (run.debug && !create_debug_grids(run, errors)) return false;
  // The watersheds are traced first, so that the D8 layer and the aspect it is made from never
  // take memory beside the nearest-node grids.
  const bool hadD8 = dem.D8.sized;
  delineateWatersheds(run.list, run.wsGrid, dem);
  // Nothing after the tracing reads the D8 layer.
  if (options.releaseMadeD8 && !hadD8 && dem.D8.sized) DestroyGrid(dem.D8);
  if (run.wsGrid.status != 0) {
    fail(errors, "delineateWatersheds failed");
    return false;
  }
  if (run.wsGrid.onDisk) run.wsGrid.setCellAccess();
  // The watershed IDs are read cell by cell for every channel: in 2 bytes a cell where they fit.
  run.compact_watersheds(roots, kept);
  const std::int64_t cells = static_cast<std::int64_t>(run.ncols) * run.nrows;
  try {
    if (!cells_fit_in_memory(cells, 8)) throw std::bad_alloc();
    run.distTochan.assign(static_cast<size_t>(cells), 1.0e20f);
  } catch (const std::bad_alloc&) {
    fail(errors, "CreateGrid failed for distTochan");
    return false;
  }
  try {
    // Node numbers are held in 4 bytes a cell.
    if (run.list.nnodes > kMaxValleyNode) throw std::bad_alloc();
    run.closestNode.assign(static_cast<size_t>(cells), 0);
  } catch (const std::bad_alloc&) {
    fail(errors, "CreateGrid failed for closestNode");
    return false;
  }
  return true;
}

// Each of the first `kept` channels whose root lies in a watershed measured by `ByMean`, with the
// debug grids, tables and the prompt to go on after each. False after a report.
bool measure_channels(ValleyWidthRun& run, const DEM_TYPE& dem, const std::vector<std::int64_t>& roots,
                      std::int64_t kept, ErrorList& errors) {
  CHANNELNODELIST_TYPE& list = run.list;
  const std::string path(trim(dem.path));
  const std::string id(trim(dem.DEMID));
  for (std::int64_t c = 1; c <= kept; ++c) {
    const std::int64_t root = roots[static_cast<size_t>(c - 1)];
    const double km2 = static_cast<double>(list.node[root].area * run.cellArea * 0.000001f);
    console().free_line("Channel " + free_int(c) + " " + free_real(static_cast<float>(km2)));
    const std::int32_t ws = run.wsCells.empty()
                                ? ExtractI4ValueXY(run.wsGrid, list.GetNodeDEMX(root), list.GetNodeDEMY(root))
                                : run.rootWatershed[static_cast<size_t>(c - 1)];
    if (ws <= 0) continue;
    run.watershed = ws;
    DebugTable demchan, reachpnt, valwidth;
    if (run.debug) {
      if (!create_debug_grids(run, errors)) return false;
      if (!open_table(demchan, path + "DEMchan_" + id + ".csv",
                      "ID,CHANNEL,X,Y,ELEV,GRAD,WIDTH,DEPTH,AREA,PRECIP", errors) ||
          !open_table(reachpnt, path + "reachpnt_" + id + ".csv",
                      "ID,CHANNEL,X,Y,ELEV,FIT,GRAD,WIDTH,DEPTH,AREA,PRECIP", errors) ||
          !open_table(valwidth, path + "valwidth_" + id + ".csv", "ID,CHAN,X,Y,V0,V1,V2,V3,V4,V5", errors))
        return false;
    }
    const std::int32_t channel = list.GetNodeChannelID(root);
    if (ByMean(run, channel, root) != 0) {
      fail(errors, "Bymean failed");
      return false;
    }
    if (run.debug) {
      write_nearest_grids(run);
      console().free_line("Created output grids");
      DestroyGrid(run.vmask);
      DestroyGrid(run.delev);
      DestroyGrid(run.dcd);
      DestroyGrid(run.toChan);
      DestroyGrid(run.nearNode);
      write_tables(run, channel, demchan, reachpnt, valwidth);
      console().write("  Hit c to continue, anything else to stop ...");
      const std::string answer = console().read_line();
      const std::string_view word = trim_left(answer);
      if (word.empty() || word.front() != 'c') throw RunStopped("valley width stopped at the prompt");
    }
  }
  return true;
}

// The results go back to the nodes: the smoothed fitted elevations without the shift (the others
// are left as they were), and floor areas from cells to square metres for the nodes this call
// measured.
void return_node_results(ValleyWidthRun& run, std::int64_t nnodes) {
  CHANNELNODELIST_TYPE& list = run.list;
  for (std::int64_t i = 1; i <= nnodes; ++i) {
    if (!run.fitChanged[static_cast<size_t>(i)]) continue;
    float* f = list.node[i].value(list.node[i].fit_elev);
    if (f != nullptr)
      *f = run.shift != 0.0f ? run.fit[static_cast<size_t>(i)] - run.shift : run.fit[static_cast<size_t>(i)];
  }
  for (std::int64_t i = 1; i <= nnodes; ++i) {
    if (!run.profiled[static_cast<size_t>(i)] || list.node[i].down < 0) continue;
    for (float& a : list.node[i].area_fp) a *= run.cellArea;
  }
}

// The body of CalcValWidth, its phases in order: the depth check, the water mask, parameters and
// steps, derived values and kernels, elevations and their shift, the inflow grid, the leading
// channels, the valley file, the whole-DEM working grids, each channel measured, the valley file
// closed and the results returned to the nodes; false after a reported failure.
bool calc_val_width(ValleyWidthRun& run, DEM_TYPE& dem, ErrorList& errors, std::optional<bool> useWaterMask,
                    ValleyWidthOptions options) {
  CHANNELNODELIST_TYPE& list = run.list;
  console().free_line("Subroutine CalcValWidth");
  const std::int64_t nnodes = std::min(list.nnodes, list.node.size());
  if (!check_depths(list, nnodes, errors)) return false;
  if (!read_water_mask(run, dem, errors, useWaterMask)) return false;
  if (!read_parameters_and_steps(run, dem, errors)) return false;
  int K = 0;
  if (!derive_kernels(run, dem, errors, K)) return false;
  if (!load_elevations(run, dem, errors)) return false;
  shift_elevations(run, nnodes);

  console().free_line("Calculating elevations");
  int status = -1;
  GetInflowGrid(dem, run.inflow, status, K);
  if (status != 0) {
    fail(errors, "GetInflowGrid Failed");
    return false;
  }

  std::vector<std::int64_t> roots;
  std::int64_t kept = 0;
  if (!leading_roots(run, errors, roots, kept)) return false;
  if (!open_valley_file(run, kept, errors)) return false;
  if (!prepare_channel_grids(run, dem, errors, options, roots, kept)) return false;
  if (!measure_channels(run, dem, roots, kept, errors)) return false;

  if (!write_record1(run, kept, run.cellRecords)) run.valleyOutput.abandon();
  if (!run.valleyOutput.commit()) {
    fail_file(errors, 4, run.valleyName);
    return false;
  }
  return_node_results(run, nnodes);
  return true;
}

}  // namespace

std::string valley_file_name(const CHANNELNODELIST_TYPE& list) {
  return std::string(trim(list.path)) + std::string(kValleyFilePrefix) + std::string(trim(list.data_id)) +
         ".dat";
}

namespace {

void run_calc_val_width(CHANNELNODELIST_TYPE& list, DEM_TYPE& dem, ErrorList& errorList,
                        std::optional<bool> useWaterMask, ValleyWidthOptions options, bool plainForm) {
  list.status = -1;
  bool ok = false;
  {
    // The run's grids and arrays are released when it goes, on every path.
    ValleyWidthRun run(list, dem);
    run.plainForm = plainForm;
    ok = calc_val_width(run, dem, errorList, useWaterMask, options);
  }
  list.status = ok ? 0 : -1;
}

}  // namespace

void CalcValWidth(CHANNELNODELIST_TYPE& list, DEM_TYPE& dem, ErrorList& errorList,
                  std::optional<bool> useWaterMask, ValleyWidthOptions options) {
  run_calc_val_width(list, dem, errorList, useWaterMask, options, false);
}

void calc_val_width_plain_form(CHANNELNODELIST_TYPE& list, DEM_TYPE& dem, ErrorList& errorList,
                               std::optional<bool> useWaterMask, ValleyWidthOptions options) {
  run_calc_val_width(list, dem, errorList, useWaterMask, options, true);
}

}  // namespace kestrand
