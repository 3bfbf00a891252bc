// The DEM set-up: the keyword reader of `InitFlowDirection` and the set-up sequence that follows it
// (header, units, thresholds, conditioning, the conditioned DEM, the shift and the surface metrics).
#include "dem/dem_setup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "datatable/rasterize_polygons.h"
#include "datatable/shapefile_reader.h"
#include "datatable/vector_tables.h"
#include "dem/dem.h"
#include "dem/excavate_line.h"
#include "dem/fill_holes.h"
#include "dem/surface_metrics.h"
#include "grid/grid_access.h"
#include "grid/grid_statistics.h"
#include "grid/map_units.h"
#include "grid/raster_header.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "inputfile/utilities.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/text.h"
#include "platform/trimmed.h"

namespace kestrand {

namespace {

constexpr std::string_view kInitRoutine = kInitFlowDirectionRoutine;

// A keyword line's failure: reported at once under the routine line; the set-up then stops.
struct SetupFailure {};

[[noreturn]] void fail(const std::string& message) {
  report_now(1000, {.routine = std::string(kInitRoutine), .message = message});
  throw SetupFailure{};
}

// The name (trailing blanks ignored) and left-adjusted value of one argument.
struct SubKey {
  std::string name;
  std::string value;
};
SubKey sub_key(std::string_view argument) {
  ArgumentParts p = split_argument(argument);
  return {std::string(trim_right(p.name)), std::string(trim_right(p.value))};
}

// A number read free-format from a value; a value that holds none fails with `message`.
float number(std::string_view value, const std::string& message) {
  float v = 0.0f;
  if (!read_list_real(value, v)) fail(message);
  return v;
}

// One line to excavate and its buffer radius.
struct ExcavateEntry {
  std::string file;
  float radius = 0.0f;
};

// The call's own settings (those that end with the call).
struct CallSettings {
  bool zeroIsNodata = false;
  bool fillHoles = false;
  float holeNodata = kHoleNodataDefault;
  float holeMinElev = kHoleMinElevDefault;
  float holeMaxSize = kHoleMaxSizeDefault;
  std::vector<NODATAMASK_TYPE> nodataMask;
  std::vector<ExcavateEntry> excavateLines;
  bool lineDebug = false;
  bool calibrate = false;
  bool useExisting = false;
  std::string condDEMFile;
  std::string drainPointFile;
};

// The sub-keys of FILL DEM HOLES (NODATA, MINELEV, MAXSIZE; a bare "no" turns the fill off).
void read_fill_holes(CallSettings& call, const std::vector<std::string>& args) {
  call.fillHoles = true;
  call.holeNodata = kHoleNodataDefault;
  call.holeMinElev = kHoleMinElevDefault;
  call.holeMaxSize = kHoleMaxSizeDefault;
  for (const std::string& a : args) {
    const SubKey k = sub_key(a);
    if (is_one_of(k.name, {"NODATA", "NODATA VALUE", "NO_DATA", "NO_DATA VALUE"})) {
      call.holeNodata = number(k.value, "Input file FILL DEM HOLES: cannot read NODATA value");
    } else if (is_one_of(k.name, {"MINELEV", "MIN ELEV", "MINIMUM ELEVATION"})) {
      call.holeMinElev = number(k.value, "Input file FILL DEM HOLES: cannot read MINELEV value");
    } else if (k.name == "MAXSIZE") {
      call.holeMaxSize = number(k.value, "Input file FILL DEM HOLES: cannot read maxSize value");
    } else if (k.name.empty() && is_one_of(k.value, {"NO", "No", "no", "FALSE", "False", "false"})) {
      call.fillHoles = false;
    }
  }
}

// One NODATA MASK entry from its sub-keys (FILE, INSIDE, OUTSIDE, ELEVATION CUTOFF).
void read_nodata_mask(CallSettings& call, const std::vector<std::string>& args) {
  NODATAMASK_TYPE& m = call.nodataMask.emplace_back();
  for (const std::string& a : args) {
    const SubKey k = sub_key(a);
    if (is_one_of(k.name, {"FILE", "File", "file"})) {
      m.file = ArgumentFileName(k.value);
      if (!ShapefileExists(m.file)) fail("Cannot find nodata mask " + k.value);
    } else if (is_one_of(k.name, {"INSIDE", "Inside", "inside"})) {
      if (!StringIsTrue(k.value)) m.inside = false;
    } else if (is_one_of(k.name, {"OUTSIDE", "Outside", "outside"})) {
      if (StringIsTrue(k.value)) m.inside = false;
    } else if (is_one_of(k.name, {"ELEVATION CUTOFF", "Elevation Cutoff"})) {
      m.cutoff = number(k.value, "Input file, Error reading ELEVATION CUTOFF for NODATA MASK");
    }
  }
}

// A LINE EXCAVATE entry from its sub-keys (FILE, RADIUS, DEBUG).
void read_excavate_line(CallSettings& call, const std::vector<std::string>& args,
                        const SetupDialect& dialect) {
  // One entry per line in a list dialect; else one entry whose file a later line may keep.
  if (dialect.excavateLineList || call.excavateLines.empty()) call.excavateLines.emplace_back();
  ExcavateEntry& line = call.excavateLines.back();
  line.radius = 0.0f;
  for (const std::string& a : args) {
    const SubKey k = sub_key(a);
    if (is_one_of(k.name, {"FILE", "File", "file"})) {
      line.file = ArgumentFileName(k.value);
      if (!ShapefileExists(line.file)) fail("Cannot find LINE EXCAVATE shapefile " + line.file);
    } else if (is_one_of(k.name, {"BUFFER", "RADIUS", "Buffer", "Radius"})) {
      line.radius = number(k.value, "Input file, Error reading RADIUS for LINE EXCAVATE");
    } else if (k.name == "DEBUG") {
      if (StringIsTrue(k.value)) call.lineDebug = true;
    }
  }
  if (is_blank(line.file)) fail("LINE EXCAVATE file not specified");
}

// One CHANNEL MASK entry from its sub-keys (FILE, DIG, RADIUS, MAXIMUM SLOPE, INIT).
void read_channel_mask(DEM_ModuleState& st, const std::vector<std::string>& args) {
  CHANNELMASK_TYPE& m = st.channelMasks.emplace_back();
  for (const std::string& a : args) {
    const SubKey k = sub_key(a);
    if (is_one_of(k.name, {"FILE", "File", "file"})) {
      m.file = ArgumentFileName(k.value);
      if (!ShapefileExists(m.file) && !FltFileExists(m.file)) fail("Cannot find channel mask file " + m.file);
    } else if (is_one_of(k.name, {"DIG", "Dig", "dig"})) {
      m.dig = number(k.value, "Input file; Error reading dig value for channel mask");
    } else if (is_one_of(k.name, {"RADIUS", "BUFFER", "Radius", "Buffer", "radius", "buffer"})) {
      m.radius = number(k.value, "Input file; Error reading RADIUS value for channel mask");
    } else if (is_one_of(k.name, {"MAXSLOPE", "MAXIMUM SLOPE", "MaxSlope", "Maximum Slope"})) {
      m.maxSlope = number(k.value, "Input file; Error reading MAXIMUM SLOPE for channel mask");
    } else if (is_one_of(k.name, {"INIT", "Init"})) {
      m.init = k.value.empty() ? true : StringIsTrue(k.value);
    }
  }
}

// Reads every line of the keyword file into the DEM's names, the module settings and `call`.
void read_keywords(DEM_TYPE& dem, INPUTFILETYPE& input, CallSettings& call, const SetupDialect& dialect,
                   DEM_ModuleState& st) {
  DEM_SetupSettings& s = st.settings;
  std::string keyword;
  std::vector<std::string> args;
  for (;;) {
    input.GetLine(&keyword, &args);
    if (input.status != 0) break;
    const std::string key = trimmed(keyword);
    auto require = [&]() {
      if (args.empty()) fail("Input file, missing argument for keyword " + key);
    };
    // The value of the first argument (the text after "=", or the whole argument).
    auto value = [&]() {
      require();
      return sub_key(args[0]).value;
    };
    // An optional yes/no: no argument is yes, else the first argument (whole or its value).
    auto yes_no = [&](bool whole) {
      if (args.empty()) return true;
      return StringIsTrue(whole ? std::string_view(args[0]) : std::string_view(sub_key(args[0]).value));
    };

    if (is_one_of(key, {"PATH", "DATA DIRECTORY", "DATA PATH"})) {
      dem.path = value();
    } else if (is_one_of(key, {"DEM ID", "DATA ID"})) {
      dem.DEMID = value();
    } else if (key == "DEM UNITS") {
      const std::string v = value();
      if (!v.empty()) dem.units = v[0];
    } else if (key == "ZERO IS NODATA") {
      call.zeroIsNodata = yes_no(false);
    } else if (is_one_of(key, {"FILL DEM HOLES", "FILL HOLES"})) {
      read_fill_holes(call, args);
    } else if (key == "NODATA MASK") {
      require();
      read_nodata_mask(call, args);
    } else if (is_one_of(key, {"EXCAVATE LINE", "LINE EXCAVATE"})) {
      require();
      read_excavate_line(call, args, dialect);
    } else if (is_one_of(key, {"CHANNEL MASK", "CHANNEL MASK GRID", "CHANNEL MASK FILE",
                               "CHANNEL MASK SHAPEFILE"})) {
      require();
      read_channel_mask(st, args);
    } else if (key == "USE SPECIFIC DRAINAGE AREA") {
      s.useSpecificArea = yes_no(true);
    } else if (is_one_of(key, {"AREA SLOPE THRESHOLD - LOW GRADIENT", "AREA SLOPE THRESHOLD LOW GRADIENT"})) {
      s.areaSlopeLow = number(value(), "Input file, Error reading AREA SLOPE THRESHOLD for LOW GRADIENT");
    } else if (is_one_of(key,
                         {"AREA SLOPE THRESHOLD - HIGH GRADIENT", "AREA SLOPE THRESHOLD HIGH GRADIENT"})) {
      s.areaSlopeHigh = number(value(), "Input file; Error reading AREA SLOPE THRESHOLD for HIGH GRADIENT");
    } else if (key == "SLOPE EXPONENT") {
      s.slopeExponent = number(value(), "Input file; Error reading SLOPE EXPONENT");
    } else if (key == "LOW GRADIENT UPPER LIMIT") {
      s.lowGradLimit = number(value(), "Input file; Error reading LOW GRADIENT UPPER LIMIT");
    } else if (key == "HIGH GRADIENT LOWER LIMIT") {
      s.highGradLimit = number(value(), "Input file; Error reading HIGH GRADIENT LOWER LIMIT");
    } else if (key == "PLAN CURVATURE THRESHOLD LOW GRADIENT") {
      s.planCurvLow = number(value(), "Input file; Error reading PLAN CURVATURE THRESHOLD LOW GRADIENT");
    } else if (key == "PLAN CURVATURE THRESHOLD HIGH GRADIENT") {
      s.planCurvHigh = number(value(), "Input file; Error reading PLAN CURVATURE THRESHOLD HIGH GRADIENT");
    } else if (key == "MINIMUM THRESHOLD FLOW LENGTH") {
      s.minFlowLength = number(value(), "Input file; Error reading MINIMUM THRESHOLD FLOW LENGTH");
    } else if (key == "CALIBRATE") {
      call.calibrate = yes_no(true);
    } else if (dialect.existingFilesKeyword && key == "USE EXISTING FILES") {
      call.useExisting = yes_no(true);
    } else if (key == dialect.cutKeyword) {
      require();
      for (const std::string& a : args) {
        const SubKey k = sub_key(a);
        if (is_one_of(k.name, {"LENGTH", "Length"})) {
          s.cutLength = number(k.value, "Input file; Error reading CUT LENGTH for keyword EXCAVATE");
        } else if (is_one_of(k.name, {"DEPTH", "Depth"})) {
          s.cutDepth = number(k.value, "Input file; Error reading CUT DEPTH for keyword EXCAVATE");
        }
      }
    } else if (is_one_of(key, {"CONDITIONED DEM", "CONDITIONED DEM FILE NAME", "OUTPUT CONDITIONED DEM"})) {
      call.condDEMFile = ArgumentFileName(value());
    } else if (key == "CLOSED DEPRESSION DRAIN POINT FILE") {
      if (args.empty()) {
        // This keyword's message carries no routine line.
        report_now(1000, {.message = "Input file; missing argument for keyword " + key});
        throw SetupFailure{};
      }
      call.drainPointFile = ArgumentFileName(sub_key(args[0]).value);
    } else if (dialect.extraKeyword) {
      bool taken = false;
      if (!dialect.extraKeyword(dem, key, args, taken)) throw SetupFailure{};
      if (!taken) input.PassOverLine();
    } else {
      input.PassOverLine();
    }
  }
}

// Writes a label and a value on one free-format line.
void label_line(std::string_view label, double v) {
  console().free_line(std::string(label) + free_real(v));
}
void label_line(std::string_view label, float v) {
  console().free_line(std::string(label) + free_real(v));
}

// The nodata masks, each streamed row by row over `elev`.
void apply_nodata_masks(DEM_TYPE& dem, const std::vector<NODATAMASK_TYPE>& masks) {
  R4GRID_TYPE& elev = dem.elev;
  for (const NODATAMASK_TYPE& m : masks) {
    POLYVECTORTYPE poly;
    ReadPolygonShapefile(poly, m.file);
    if (poly.status != 0) {
      poly.DestroyPolyVector();
      fail("ReadPolygonShapefile failed for " + m.file);
    }
    I4GRID_TYPE mask;
    RasterizePoly(poly, mask, 1, std::nullopt, std::nullopt, &elev);
    poly.DestroyPolyVector();
    if (mask.status != 0) {
      DestroyGrid(mask);
      fail("rasterize failed for nodataPoly");
    }
    const std::int32_t side = m.inside ? 1 : 0;
    const float nodata = elev.nodata;
    const bool useCutoff = m.cutoff > nodata;
    std::vector<std::int32_t> mrow;
    std::vector<float> erow;
    if (elev.onDisk && !elev.rowAccess) elev.setRowAccess();
    for (int r = 1; r <= elev.nrows; ++r) {
      ExtractI4Row(mask, r, mrow);
      ExtractR4Row(elev, r, erow);
      for (size_t c = 0; c < erow.size(); ++c) {
        if (mrow[c] != side) continue;
        if (!useCutoff || erow[c] < m.cutoff) erow[c] = nodata;
      }
      SetR4row(elev, r, erow);
    }
    DestroyGrid(mask);
    console().free_line("Using nodataMask " + trimmed(m.file));
  }
}

void apply_drain_points(DEM_TYPE& dem, const std::string& file) {
  POINTVECTORTYPE points;
  ReadPointShapefile(points, file);
  if (points.status != 0) {
    points.DestroyPointVector();
    fail("readPointShapefile failed for " + trimmed(file));
  }
  R4GRID_TYPE& elev = dem.elev;
  if (elev.onDisk && !elev.cellAccess) elev.setCellAccess();
  const std::int64_t n = points.RecordCount();
  for (std::int64_t i = 1; i <= n; ++i) {
    double x = 0.0, y = 0.0;
    points.PointXY(i, x, y);
    SetR4CellXY(elev, x, y, elev.nodata);
  }
  points.DestroyPointVector();
  console().free_line("Using closed depression drain points from " + trimmed(file));
}

// Loads the keyword file and reads its lines into the DEM's names, the module settings and `call`.
void read_input_file(DEM_TYPE& dem, std::string_view inputFile, CallSettings& call,
                     const SetupDialect& dialect, DEM_ModuleState& st) {
  INPUTFILETYPE input = NewInputFile(inputFile);
  if (input.status != 0) fail("NewInputFile failed for " + std::string(inputFile));
  // The set-up's record of the lines it takes joins the run's tally of the keyword file.
  KeywordReading reading(input);
  // Its own keywords (a dialect's cut and extra keywords aside), so that one without its colon is named.
  reading.knows({"PATH",
                 "DATA DIRECTORY",
                 "DATA PATH",
                 "DEM ID",
                 "DATA ID",
                 "DEM UNITS",
                 "ZERO IS NODATA",
                 "FILL DEM HOLES",
                 "FILL HOLES",
                 "NODATA MASK",
                 "EXCAVATE LINE",
                 "LINE EXCAVATE",
                 "CHANNEL MASK",
                 "CHANNEL MASK GRID",
                 "CHANNEL MASK FILE",
                 "CHANNEL MASK SHAPEFILE",
                 "USE SPECIFIC DRAINAGE AREA",
                 "AREA SLOPE THRESHOLD - LOW GRADIENT",
                 "AREA SLOPE THRESHOLD LOW GRADIENT",
                 "AREA SLOPE THRESHOLD - HIGH GRADIENT",
                 "AREA SLOPE THRESHOLD HIGH GRADIENT",
                 "SLOPE EXPONENT",
                 "LOW GRADIENT UPPER LIMIT",
                 "HIGH GRADIENT LOWER LIMIT",
                 "PLAN CURVATURE THRESHOLD LOW GRADIENT",
                 "PLAN CURVATURE THRESHOLD HIGH GRADIENT",
                 "MINIMUM THRESHOLD FLOW LENGTH",
                 "CALIBRATE",
                 "CONDITIONED DEM",
                 "CONDITIONED DEM FILE NAME",
                 "OUTPUT CONDITIONED DEM",
                 "CLOSED DEPRESSION DRAIN POINT FILE"});
  try {
    read_keywords(dem, input, call, dialect, st);
  } catch (const SetupFailure&) {
    input.CloseInputFile();
    throw;
  }
  input.CloseInputFile();
}

// The header, read unless one is loaded (a blank DEM file is named from path and DEM ID, as the
// elevation reader names it); then the stamps, and a feet DEM's header kept as it was read.
void load_header(DEM_TYPE& dem, const GridStamps* stamps, DEM_ModuleState& st) {
  if (!(dem.sized && dem.ncols > 0)) {
    console().free_line("Loading DEM header information");
    if (is_blank(dem.DEMfile) && !is_blank(dem.path) && !is_blank(dem.DEMID))
      dem.DEMfile = trimmed(dem.path) + std::string(kElevPrefix) + trimmed(dem.DEMID);
    if (!read_checked_header(dem, trim_right(dem.DEMfile), nullptr, &dem.fileNodata)) {
      dem.status = -1;
      fail("readheader failed");
    }
    dem.status = -1;
    check_dem_map_units(dem.DEMfile, dem);
  }
  if (stamps != nullptr) dem.setStamps(*stamps);
  if (dem.units == 'f') copy_grid_header(st.feetHeader, dem);
}

// The lines on the DEM's frame, units and nodata; a feet DEM's header is converted to metres here.
void report_frame(DEM_TYPE& dem, const CallSettings& call) {
  console().empty_line();
  console().free_line("DEM file: " + trimmed(dem.DEMfile));
  console().free_line(free_int(dem.ncols) + " columns");
  console().free_line(free_int(dem.nrows) + " rows");
  label_line("Cellsize = ", dem.cellsize);
  if (dem.units == 'm') {
    console().free_line("DEM units = meters");
  } else if (dem.units == 'f') {
    const std::string stars(55, '*');
    console().free_line("DEM units = feet");
    console().free_line(stars);
    console().free_line("All values in Omberlin_parameters file are metric units");
    console().free_line(" DEM unit conversions are done internally");
    console().free_line(" Output grids are converted back to english units");
    console().free_line(stars);
    dem.ConvertHeaderToMeters();
  } else {
    console().free_line(std::string("Unknown DEM units: ") + dem.units);
    console().free_line("Assuming metric");
    dem.units = 'm';
  }
  // The value the DEM's file declares; its grids hold a new grid's nodata.
  label_line("  nodata = ", dem.fileNodata);
  console().free_line(call.zeroIsNodata ? " Zero elevation values interpreted as nodata"
                                        : " Zero elevation values included");
}

// What sets the base elevation: the deepest dig and steepest slope over the channel masks, and
// the cell size in metres.
struct ShiftBasis {
  float maxDig = 0.0f;
  float maxMaxSlope = 0.0f;
  float cellsize = 0.0f;
};

// Settles the thresholds: the channel-mask extremes, the calibration values, the defaults of the
// lengths and limits the file left out, the required thresholds and the gradient range.
ShiftBasis settle_thresholds(const DEM_TYPE& dem, const CallSettings& call, DEM_ModuleState& st) {
  DEM_SetupSettings& s = st.settings;
  ShiftBasis x;
  for (const CHANNELMASK_TYPE& m : st.channelMasks) {
    x.maxDig = std::max(x.maxDig, m.dig);
    x.maxMaxSlope = std::max(x.maxMaxSlope, m.maxSlope);
  }
  if (call.calibrate) {
    s.planCurvLow = 100.0f;
    s.planCurvHigh = 100.0f;
  }
  const float cellsize = static_cast<float>(dem.cellsize);
  x.cellsize = cellsize;
  if (s.minFlowLength == 0.0f) s.minFlowLength = 3.0f * cellsize;
  if (s.lowGradLimit == 0.0f) s.lowGradLimit = 0.25f;
  if (s.highGradLimit == 0.0f) s.highGradLimit = 0.4f;
  if (s.cutLength == 0.0f) s.cutLength = std::max(50.0f, 5.0f * cellsize);
  if (s.cutDepth == 0.0f) s.cutDepth = 5.0f;
  if (s.slopeExponent == 0.0f) s.slopeExponent = 2.0f;
  if (s.areaSlopeLow == 0.0f || s.areaSlopeHigh == 0.0f || s.planCurvLow == -9999.0f ||
      s.planCurvHigh == -9999.0f)
    fail("Required threshold parameter missing");
  if (s.lowGradLimit > s.highGradLimit) std::swap(s.lowGradLimit, s.highGradLimit);
  s.gradRange = s.highGradLimit - s.lowGradLimit;
  // Equal cutoffs leave no range to interpolate over: the least plan curvature then steps from the
  // low to the high threshold at the one cutoff, and its slope is 0 (no division by zero).
  s.planCurvSlope = s.gradRange > 0.0f ? (s.planCurvHigh - s.planCurvLow) / s.gradRange : 0.0f;
  return x;
}

// The settings report.
void report_settings(const DEM_TYPE& dem, const DEM_SetupSettings& s) {
  label_line(" Length scale for slope calculation (m) : ", dem.lengthScale);
  label_line(" Low-gradient cutoff                    : ", s.lowGradLimit);
  label_line(" High-gradient cutoff                   : ", s.highGradLimit);
  label_line(" Lower area-slope threshold             : ", s.areaSlopeLow);
  label_line(" Upper area-slope threshold             : ", s.areaSlopeHigh);
  label_line(" Lower plan curvature threshold         : ", s.planCurvLow);
  label_line(" Upper plan curvature threshold         : ", s.planCurvHigh);
  label_line(" Minimum curvature length (m)           : ", s.minFlowLength);
  console().empty_line();
}

// Reads the elevations and conditions them: holes filled, nodata masks, drain points and the
// lines excavated, in that order.
void condition_elevations(DEM_TYPE& dem, const CallSettings& call) {
  dem.GetElev();
  if (dem.status != 0) {
    dem.status = -1;
    fail("ReadElev failed");
  }
  dem.status = -1;
  if (call.fillHoles) {
    FillHoles(dem, call.holeMaxSize, call.holeNodata, call.holeMinElev);
    if (dem.status != 0) {
      dem.status = -1;
      fail("FillHoles failed");
    }
    dem.status = -1;
  }
  apply_nodata_masks(dem, call.nodataMask);
  if (!is_blank(call.drainPointFile)) apply_drain_points(dem, call.drainPointFile);
  for (const ExcavateEntry& line : call.excavateLines) {
    console().free_line("Excavating based on " + trimmed(line.file));
    ExcavateLine(dem, trimmed(line.file), line.radius, call.lineDebug);
    if (dem.status != 0) {
      dem.status = -1;
      fail("excavateLine failed");
    }
    dem.status = -1;
  }
}

// The conditioned DEM, kept as DEM0's elevations (in memory unless memory runs short) and written
// when the elevations were conditioned at all. True when that write failed.
bool keep_conditioned_dem(DEM_TYPE& dem, CallSettings& call, DEM_ModuleState& st) {
  if (!(call.fillHoles || !call.excavateLines.empty() || !call.nodataMask.empty())) return false;
  R4GRID_TYPE& elev = dem.elev;
  DEM_TYPE& dem0 = st.DEM0;
  if (dem0.elev.sized) DestroyGrid(dem0.elev);
  cloneR4(elev, dem0.elev, false);
  if (dem0.elev.status != 0) fail("DEM%clone failed");
  copy_grid_header(dem0, dem);
  dem0.onDisk = false;
  dem0.elev.setStamps(dem.stamps());
  if (is_blank(call.condDEMFile))
    call.condDEMFile = trimmed(dem.path) + std::string(kConditionedDEMPrefix) + trimmed(dem.DEMID);
  const std::string name = trimmed(call.condDEMFile);
  const GridStamps st4 = dem.stamps();
  WritefltR4(dem0.elev, name, &st4);
  if (dem0.elev.status == 0) {
    console().free_line("Created flt raster for Conditioned DEM " + name);
    console().free_line("  Use this DEM for all subsequent programs (Omberlin, Sarnuvo, Pellanor, etc.)");
    console().empty_line();
    return false;
  }
  console().free_line("WriteFlt failed for conditioned DEM");
  dem0.elev.status = 0;
  return true;
}

// Reports the elevation range, then shifts the elevations: the lowest valid cell to `baseElev`,
// nodata and cells at or below the threshold to 0.0, streamed a row at a time.
void shift_elevations(DEM_TYPE& dem, const CallSettings& call, const SetupDialect& dialect,
                      const ShiftBasis& x) {
  R4GRID_TYPE& elev = dem.elev;
  const float minimum = MinR4(elev, std::nullopt, call.zeroIsNodata);
  if (dialect.requireMinimum && minimum == kMinR4Start)
    fail(call.zeroIsNodata ? "No elevation above 0 in the DEM" : "No valid elevation in the DEM");
  const float maximum = MaxR4(elev);
  label_line(" Minimum elevation = ", minimum);
  label_line(" Maximum elevation = ", maximum);
  console().empty_line();

  dem.baseElev = 1.25f * x.maxDig + 1.0f + std::min(x.maxMaxSlope, 1.0f) * x.cellsize;
  dem.elevShift = minimum - dem.baseElev;
  const float threshold = call.zeroIsNodata ? 0.0f : elev.nodata;
  const float shift = dem.elevShift;
  if (!elev.onDisk) {
    for (float& v : elev.cells) v = v <= threshold ? 0.0f : v - shift;
  } else {
    if (!elev.rowAccess) elev.setRowAccess();
    std::vector<float> row;
    for (int r = 1; r <= elev.nrows; ++r) {
      ExtractR4Row(elev, r, row);
      for (float& v : row) v = v <= threshold ? 0.0f : v - shift;
      SetR4row(elev, r, row);
    }
  }
  elev.nodata = 0.0f;
}

// Computes the surface metrics, writes the layers computed and stores their names.
void write_surface_metrics(DEM_TYPE& dem, const CallSettings& call) {
  bool doGrad = true, doPlan = true, doBcon = true;
  CalcSurfaceMetrics(dem, doGrad, doPlan, doBcon, call.useExisting);
  if (dem.status != 0) {
    dem.status = -1;
    fail("CalcSurfaceMetrics failed");
  }
  dem.status = -1;
  struct Written {
    bool computed;
    R4GRID_TYPE* grid;
    std::string* stored;
    std::string_view prefix;
    const char* created;
    const char* failed;
  };
  const std::array<Written, 3> layers = {{
      {doGrad, &dem.grad, &dem.gradFile, kGradPrefix, "Created gradient flt raster ", "grad%writeflt failed"},
      {doPlan, &dem.plan, &dem.planFile, kPlanPrefix, "Created plan curvature flt raster ",
       "plan%writeflt failed"},
      {doBcon, &dem.bcon, &dem.bconFile, kBcontPrefix, "Created bcont flt raster ", "bcon%writeFlt failed"},
  }};
  for (const Written& w : layers) {
    if (!w.computed) continue;
    const std::string name = surface_metric_name(*w.stored, dem, w.prefix);
    WritefltR4(*w.grid, name);
    if (w.grid->status != 0) fail(w.failed);
    console().free_line(w.created + name);
  }
}

// The whole set-up, phase by phase; a phase that fails reports and throws SetupFailure.
void run_setup(DEM_TYPE& dem, std::string_view inputFile, const GridStamps* stamps,
               const SetupDialect& dialect) {
  DEM_ModuleState& st = dialect.state != nullptr ? *dialect.state : dem_module_state();
  st.settings = DEM_SetupSettings();

  CallSettings call;
  read_input_file(dem, inputFile, call, dialect, st);
  load_header(dem, stamps, st);
  report_frame(dem, call);
  const ShiftBasis basis = settle_thresholds(dem, call, st);
  report_settings(dem, st.settings);
  condition_elevations(dem, call);
  const bool conditionedWriteFailed = keep_conditioned_dem(dem, call, st);
  shift_elevations(dem, call, dialect, basis);

  if (dialect.loadLayers) {
    if (!dialect.loadLayers(dem)) throw SetupFailure{};
    dem.status = conditionedWriteFailed ? -1 : 0;
    return;
  }
  write_surface_metrics(dem, call);

  // A conditioned DEM that could not be written fails the set-up once the work is done.
  dem.status = conditionedWriteFailed ? -1 : 0;
}

}  // namespace

std::string surface_metric_name(std::string& stored, const DEM_TYPE& dem, std::string_view prefix) {
  if (!is_blank(stored)) {
    std::string name = trimmed(stored);
    if (name.size() > 4 && iequals(std::string_view(name).substr(name.size() - 4), ".flt"))
      name.resize(name.size() - 4);
    return name;
  }
  stored =
      trimmed(dem.path) + std::string(prefix) + length_scale_text(dem.lengthScale) + "_" + trimmed(dem.DEMID);
  return stored;
}

std::string length_scale_text(double lengthScale) {
  const double r = std::round(lengthScale);
  const std::int64_t v = std::fabs(r) < 1.0e15 ? static_cast<std::int64_t>(r) : 100000;
  return std::string(trim(format_i(v, 4)));
}

void InitFlowDirection(DEM_TYPE& dem, std::string_view inputFile, const SetupDialect& dialect,
                       const GridStamps* stamps) {
  dem.status = -1;
  try {
    run_setup(dem, inputFile, stamps, dialect);
  } catch (const SetupFailure&) {
    dem.status = -1;
  }
}

void InitFlowDirection(DEM_TYPE& dem, std::string_view inputFile, int unused, const GridStamps* stamps) {
  (void)unused;
  InitFlowDirection(dem, inputFile, SetupDialect{}, stamps);
}

}  // namespace kestrand
