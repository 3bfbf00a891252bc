// The landslide-density builder: its keyword pass over the run's input file, the GEP (read, or
// computed and written), and the whole-grid passes of the topographic, geology, vegetation, mean
// density and slope factors.
#include "velquist/landslide_density.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dem/pin_gep.h"
#include "grid/grid_access.h"
#include "grid/grid_op_support.h"
#include "grid/grid_scalar_ops.h"
#include "grid/raster_reader.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "inputfile/utilities.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trimmed.h"

namespace kestrand::velquist {

void LandslideModuleState::reset() {
  settings = LandslideSettings();
  topo = TopoTable();
  geo = ThemeTables();
  veg = ThemeTables();
  RoadFactor = 0.0f;
  RoadBuffer = 0.0f;
  useRunoutClasses = false;
  vegRunoutClass = CodeRangeTable<std::int32_t>();
  DestroyGrid(vegGrid);
}

LandslideModuleState& landslide_module() {
  static LandslideModuleState state;
  return state;
}

double TopoWeight(double v) {
  return landslide_module().topo.TopoWeight(v);
}

namespace {

// One report of the builder: the routine line, an optional "FILE: " line and the message lines.
void fail(const std::string& message, const std::string& fileName = "",
          std::optional<std::string> message2 = std::nullopt) {
  ErrorReport r{.routine = kLandslideDensityRoutine, .message = message, .message2 = message2};
  if (!is_blank(fileName)) r.fileName = fileName;
  report_now(1000, r);
}

// The same, for routines that answer false after a report.
bool refuse(const std::string& message) {
  fail(message);
  return false;
}

// The value part of an argument (after "=", the whole argument without one), as SplitArgument gives it.
std::string value_of(const std::string& argument) {
  return split_argument(argument).value;
}

// The text after the first "=" of an argument, the whole argument when it has none.
std::string after_equals(const std::string& argument) {
  const std::size_t eq = argument.find('=');
  return eq == std::string::npos ? argument : argument.substr(eq + 1);
}

// The density builder's keywords, each with its other spellings.
enum class DensityKey {
  GeoMatrix,
  GeoGrid,
  VegMatrix,
  VegGrid,
  Slope,
  RoadShapefile,
  TopoIndexInput,
  Pin,
  Bcon,
  Weight,
  TopoIndexOutput,
  TopoIndex,
  MeanDensity,
  MinimumSlope
};

struct DensityKeyword {
  std::string_view name;
  DensityKey key;
};

constexpr DensityKeyword kDensityKeywords[] = {
    {"INPUT GEOMATRIX FILE", DensityKey::GeoMatrix},
    {"INTPUT GEO CROSSWALK FILE", DensityKey::GeoMatrix},
    {"INPUT GEO GRID FILE", DensityKey::GeoGrid},
    {"INPUT GEO RASTER", DensityKey::GeoGrid},
    {"INPUT VEGMATRIX FILE", DensityKey::VegMatrix},
    {"INPUT VEG CROSSWALK FILE", DensityKey::VegMatrix},
    {"INPUT VEG GRID FILE", DensityKey::VegGrid},
    {"INPUT VEG RASTER", DensityKey::VegGrid},
    {"INPUT SLOPE FILE", DensityKey::Slope},
    {"INPUT ROAD SHAPEFILE", DensityKey::RoadShapefile},
    {"INPUT TOPO INDEX FILE", DensityKey::TopoIndexInput},
    {"INPUT TOPO INDEX GRID", DensityKey::TopoIndexInput},
    {"INPUT GEP FILE", DensityKey::TopoIndexInput},
    {"INPUT GEP GRID", DensityKey::TopoIndexInput},
    {"INPUT PIN FILE", DensityKey::Pin},
    {"INPUT BCON FILE", DensityKey::Bcon},
    {"INPUT WEIGHT FILE", DensityKey::Weight},
    {"LANDSLIDE INPUT FILE", DensityKey::Weight},
    {"OUTPUT TOPO INDEX FILE", DensityKey::TopoIndexOutput},
    {"OUTPUT TOPO INDEX GRID", DensityKey::TopoIndexOutput},
    {"OUTPUT GEP FILE", DensityKey::TopoIndexOutput},
    {"OUTPUT GEP GRID", DensityKey::TopoIndexOutput},
    {"TOPO INDEX", DensityKey::TopoIndex},
    {"MEAN LANDSLIDE DENSITY", DensityKey::MeanDensity},
    {"MINIMUM LANDSLIDE SLOPE", DensityKey::MinimumSlope},
};

// The builder's key of a keyword (compared as the keyword readers compare), if it is one.
std::optional<DensityKey> density_key(std::string_view keyword) {
  for (const DensityKeyword& k : kDensityKeywords)
    if (is_one_of(keyword, {k.name})) return k.key;
  return std::nullopt;
}

// The builder's keywords, told to the reading from the table it matches them with.
void know_density_keywords(KeywordReading& reading) {
  for (const DensityKeyword& k : kDensityKeywords) reading.knows({std::string_view(k.name)});
}

// The keyword pass; false after the report of the first failure.
bool read_density_keywords(INPUTFILETYPE& f, LandslideSettings& s, LSDENSITYTYPE& lsd) {
  KeywordReading reading(f);
  know_density_keywords(reading);
  std::string keyword;
  std::vector<std::string> args;
  for (;;) {
    f.GetLine(&keyword, &args);
    if (f.status != 0) return true;
    // The first argument's value, or the report of a missing argument.
    auto first_value = [&](const char* missing, std::string& out) {
      if (args.empty()) return refuse(missing);
      out = trimmed(value_of(args.front()));
      return true;
    };
    auto first_file = [&](const char* missing, std::string& out) {
      if (!first_value(missing, out)) return false;
      out = ArgumentFileName(out);
      return true;
    };
    const std::optional<DensityKey> key = density_key(keyword);
    if (!key) {
      f.PassOverLine();
      continue;
    }
    switch (*key) {
      case DensityKey::GeoMatrix:
        if (!first_value("GEOMATRIX FILE required argument (filename) missing", s.geoCrosswalkFile))
          return false;
        s.geoStage = true;
        if (!file_exists(s.geoCrosswalkFile))
          return refuse("Cannot find GEOMATRIX FILE " + s.geoCrosswalkFile);
        break;
      case DensityKey::GeoGrid:
        if (!first_file("GEO GRID FILE required argument (filename) missing", s.geoGridFile)) return false;
        if (!FltFileExists(s.geoGridFile)) return refuse("Cannot find GEO GRID FILE " + s.geoGridFile);
        break;
      case DensityKey::VegMatrix:
        if (!first_value("VEGMATRIX FILE required argument (filename) missing", s.vegCrosswalkFile))
          return false;
        s.vegStage = true;
        if (!file_exists(s.vegCrosswalkFile))
          return refuse("Cannot find VEGMATRIX FILE " + s.vegCrosswalkFile);
        break;
      case DensityKey::VegGrid:
        if (!first_file("VEG GRID FILE missing required argument (filename)", s.vegGridFile)) return false;
        if (!FltFileExists(s.vegGridFile)) return refuse("Cannot find VEG GRID FILE " + s.vegGridFile);
        break;
      case DensityKey::Slope:
        if (!first_file("SLOPE FILE required argument (filename) missing", s.slopeFile)) return false;
        if (!FltFileExists(s.slopeFile)) return refuse("Cannot find SLOPE FILE " + s.slopeFile);
        break;
      case DensityKey::RoadShapefile:
        if (!first_file("ROAD SHAPEFILE required argument (filename) missing", s.roadShapefile)) return false;
        if (!ShapefileExists(s.roadShapefile)) return refuse("Cannot find ROAD SHAPEFLE " + s.roadShapefile);
        break;
      case DensityKey::TopoIndexInput:
        if (!first_file("INPUT TOPO INDEX FILE required argument (filename) missing", s.topoIndexFile))
          return false;
        break;
      case DensityKey::Pin:
        if (!first_file("PIN FILE require argument (filename) missing", s.pinFile)) return false;
        break;
      case DensityKey::Bcon:
        if (!first_file("BCON FILE required argument (filename) missing", s.bconFile)) return false;
        break;
      case DensityKey::Weight:
        if (!first_value("WEIGHT FILE require argument (filename) missing", s.WeightFile)) return false;
        if (!file_exists(s.WeightFile)) return refuse("Cannot find weight file " + s.WeightFile);
        break;
      case DensityKey::TopoIndexOutput:
        if (!first_file("OUTPUT TOPO INDEX FILE required argument (filename) missing", s.topoIndexOutput))
          return false;
        break;
      case DensityKey::TopoIndex:
        if (args.empty()) return refuse("TOPO INDEX required argument (index type) missing");
        for (const std::string& a : args) {
          const ArgumentParts parts = split_argument(a);
          if (is_blank(parts.name)) {
            s.topoIndexType = trimmed(parts.value);
          } else if (parts.name.find("MAX VALUE") != std::string::npos) {
            if (!read_list_real(parts.value, s.maxValue))
              return refuse("Error reading TOPO INDEX: MAX VALUE");
          }
        }
        break;
      case DensityKey::MeanDensity:
        if (args.empty()) return refuse("MEAN LANDSLIDE DENSITY required argument (density value) missing");
        if (!read_list_real(after_equals(args.front()), lsd.meanDensity))
          return refuse("Error reading MEAN LANDSLIDE DENSITY");
        break;
      case DensityKey::MinimumSlope:
        if (args.empty()) return refuse("MINIMUM LANDSLIDE SLOPE required argument (slope value) missing");
        if (!read_list_real(after_equals(args.front()), s.MinLandslideSlope))
          return refuse("Error reading MinLandslideSlope");
        break;
    }
  }
}

// Row buffers of one grid for a whole-grid pass in either storage: in memory the row itself, in a
// scratch file its row record (read whatever the access mode). Null from `row` when a read failed.
template <typename T>
class RowPass {
 public:
  explicit RowPass(GridT<T>& g) : g_(g) {
    if (g.onDisk) buf_.resize(static_cast<std::size_t>(g.ncols));
  }
  const T* read(int r) { return grid_ops::read_row(g_, r, buf_); }
  T* edit(int r) { return grid_ops::edit_row(g_, r, buf_); }
  bool store(int r) { return grid_ops::store_row(g_, r, buf_); }

 private:
  GridT<T>& g_;
  std::vector<T> buf_;
};

bool report_row_failure(const GRID_HEADER& g) {
  report_now(3, {.routine = kLandslideDensityRoutine, .fileName = g.scratchFile});
  return false;
}

// Writes the GEP: the grid itself, or with `maxValue` > 0 a copy whose cells are cut at it (the
// grid keeps its values for the density). A failed write is reported; the build goes on.
bool write_gep(R4GRID_TYPE& topoIndex, const std::string& name, float maxValue, const GepUsed& gepUsed) {
  R4GRID_TYPE copy;
  R4GRID_TYPE* out = &topoIndex;
  if (maxValue > 0.0f) {
    topoIndex.clone(copy);
    if (copy.status != 0) return refuse("topoIndex%clone failed");
    RowPass<float> rows(copy);
    const float nd = copy.nodata;
    for (int r = 1; r <= copy.nrows; ++r) {
      float* row = rows.edit(r);
      if (row == nullptr) {
        DestroyGrid(copy);
        return report_row_failure(copy);
      }
      for (int c = 0; c < copy.ncols; ++c)
        if (row[c] != nd) row[c] = std::min(row[c], maxValue);
      if (!rows.store(r)) {
        DestroyGrid(copy);
        return report_row_failure(copy);
      }
    }
    out = &copy;
  }
  WritefltR4(*out, name);
  if (out->status == 0) {
    console().free_line("Created GEP file " + name);
    if (maxValue > 0.0f) console().free_line("  Maximum GEP value truncated at " + free_real(maxValue));
  } else {
    fail("Error writing flt raster " + name);
  }
  // The GEP of this run is the grid written (whether or not its file could be).
  if (gepUsed) gepUsed(*out, name);
  DestroyGrid(copy);
  return true;
}

// Multiplies every valid density cell by the class weight of its code in `codes`; cells whose code
// lies outside the crosswalk's range keep their value. False after a report.
bool apply_theme(R8GRID_TYPE& grid, I4GRID_TYPE& codes, const ThemeTables& theme, const char* name) {
  RowPass<double> dRows(grid);
  RowPass<std::int32_t> cRows(codes);
  const double nd = static_cast<double>(grid.nodata);
  // Codes come in runs: the last lookup is kept.
  std::int64_t lastCode = static_cast<std::int64_t>(theme.crosswalk.first()) - 1;
  CodeLookup last = class_weight_of(theme, lastCode);
  for (int r = 1; r <= grid.nrows; ++r) {
    double* d = dRows.edit(r);
    const std::int32_t* code = cRows.read(r);
    if (d == nullptr) return report_row_failure(grid);
    if (code == nullptr) return report_row_failure(codes);
    for (int c = 0; c < grid.ncols; ++c) {
      if (d[c] == nd) continue;
      if (code[c] != lastCode) {
        lastCode = code[c];
        last = class_weight_of(theme, lastCode);
      }
      if (last.kind == CodeWeight::weight) {
        d[c] *= last.weight;
      } else if (last.kind == CodeWeight::unnamedOutOfRange) {
        fail(std::string(name) + " grid code " + std::to_string(lastCode) +
                 " has no crosswalk line; its class 0",
             theme.crosswalkFile,
             "is outside the code range " + std::to_string(theme.crosswalk.first()) + " to " +
                 std::to_string(theme.crosswalk.last()));
        return false;
      }
    }
    if (!dRows.store(r)) return report_row_failure(grid);
  }
  return true;
}

// Reads the builder's keywords from the input file and checks the two it cannot do without.
// False after a report.
bool read_settings(std::string_view inputFile, LandslideSettings& s, LSDENSITYTYPE& lsd) {
  {
    INPUTFILETYPE f = NewInputFile(inputFile);
    if (f.status != 0) return refuse("NewInputFile failed for " + trimmed(inputFile));
    const bool ok = read_density_keywords(f, s, lsd);
    f.CloseInputFile();
    if (!ok) return false;
  }
  if (is_blank(s.WeightFile)) return refuse("WeightFile not specified");
  if (trim_right(s.topoIndexType) != "GEP")
    return refuse("Unknown topoIndexType " + trimmed(s.topoIndexType));
  return true;
}

// The topographic index: the GEP grid read from its file, else computed (0 on the channel nodes)
// and written. False after a report, with `topoIndex` destroyed.
bool topographic_index(DEM_TYPE& dem, LandslideSettings& s, const CHANNELNODELIST_TYPE* nodeList,
                       R4GRID_TYPE& topoIndex, const GepUsed& gepUsed) {
  console().free_line("Using GEP (Generic Erosion Potential) as the topographic index");
  const std::string defaultGep = trimmed(dem.path) + std::string(kGepPrefix) + trimmed(dem.DEMID);
  if (is_blank(s.topoIndexFile)) s.topoIndexFile = defaultGep;
  bool gepRead = false;
  if (FltFileExists(s.topoIndexFile)) {
    // A GEP file that cannot be read is no error of the run: it is computed anew, and the reader's
    // report becomes one warning that says so.
    std::vector<std::string> why;
    {
      ConsoleHold hold;
      ReadGrid(topoIndex, s.topoIndexFile, &dem);
      if (topoIndex.status == 0) hold.release();
      why = hold.lines();
    }
    if (topoIndex.status == 0) {
      console().free_line("Read GEP file " + s.topoIndexFile);
      gepRead = true;
    } else {
      DestroyGrid(topoIndex);
      std::string reason;
      for (const std::string& l : why) {
        const std::string_view t = trim(l);
        if (t.empty() || t.rfind("ERROR:", 0) == 0) continue;
        reason += (reason.empty() ? "" : "; ") + std::string(t);
      }
      console().free_line("WARNING: GEP file " + s.topoIndexFile + " cannot be read" +
                          (reason.empty() ? std::string() : " (" + reason + ")") +
                          "; GEP is computed from the DEM instead");
    }
  }
  if (gepRead) {
    if (gepUsed) gepUsed(topoIndex, s.topoIndexFile);
    return true;
  }
  GetGEP(dem, topoIndex, s.bconFile, s.slopeFile, s.pinFile);
  if (topoIndex.status != 0) {
    DestroyGrid(topoIndex);
    return refuse("GetGep failed");
  }
  if (is_blank(s.topoIndexOutput)) s.topoIndexOutput = defaultGep;
  if (nodeList != nullptr) {
    for (std::int64_t k = 1; k <= nodeList->GetNNodes(); ++k)
      SetR4CellColRow(topoIndex, nodeList->GetNodeCol(k), nodeList->GetNodeRow(k), 0.0f);
  }
  if (!write_gep(topoIndex, s.topoIndexOutput, s.maxValue, gepUsed)) {
    DestroyGrid(topoIndex);
    return false;
  }
  return true;
}

// The tables: the crosswalks of the stages that are on, then the weight file. False after a
// report, with `topoIndex` destroyed first.
bool read_tables(LandslideModuleState& m, R4GRID_TYPE& topoIndex) {
  const LandslideSettings& s = m.settings;
  auto give_up = [&](const WeightFileError& e) {
    DestroyGrid(topoIndex);
    fail(e.message, e.fileName);
    return false;
  };
  if (s.geoStage) {
    if (auto e = ReadCrosswalk(s.geoCrosswalkFile, "GEO", m.geo)) return give_up(*e);
  }
  if (s.vegStage) {
    if (auto e = ReadCrosswalk(s.vegCrosswalkFile, "VEG", m.veg, &m.vegRunoutClass, &m.useRunoutClasses))
      return give_up(*e);
  }
  WeightFileContents contents;
  if (auto e = ReadWeightFile(s.WeightFile, m.geo, m.veg, contents)) return give_up(*e);
  m.topo = std::move(contents.topo);
  m.RoadFactor = contents.RoadFactor;
  m.RoadBuffer = contents.RoadBuffer;
  return true;
}

// Topographic weights over the density grid; cells whose index is nodata keep -9999. False after
// a report.
bool apply_topo_weights(R8GRID_TYPE& grid, R4GRID_TYPE& topoIndex, const TopoTable& topo) {
  RowPass<double> dRows(grid);
  RowPass<float> tRows(topoIndex);
  const float nd = topoIndex.nodata;
  for (int r = 1; r <= grid.nrows; ++r) {
    double* d = dRows.edit(r);
    const float* t = tRows.read(r);
    if (d == nullptr || t == nullptr) {
      report_row_failure(d == nullptr ? static_cast<GRID_HEADER&>(grid) : topoIndex);
      return false;
    }
    for (int c = 0; c < grid.ncols; ++c)
      if (t[c] != nd) d[c] = topo.TopoWeight(static_cast<double>(t[c]));
    if (!dRows.store(r)) {
      report_row_failure(grid);
      return false;
    }
  }
  return true;
}

// Geology, then vegetation class weights, for the stages that are on. False after a report.
bool apply_class_weights(R8GRID_TYPE& grid, DEM_TYPE& dem, LandslideModuleState& m) {
  const LandslideSettings& s = m.settings;
  if (s.geoStage) {
    I4GRID_TYPE geoGrid;
    ReadGrid(geoGrid, s.geoGridFile, &dem);
    if (geoGrid.status != 0) {
      DestroyGrid(geoGrid);
      return refuse("ReadGrid failed for " + trimmed(s.geoGridFile));
    }
    const bool ok = apply_theme(grid, geoGrid, m.geo, "GEO");
    DestroyGrid(geoGrid);
    if (!ok) return false;
  }
  if (s.vegStage) {
    ReadGrid(m.vegGrid, s.vegGridFile, &dem);
    if (m.vegGrid.status != 0) {
      DestroyGrid(m.vegGrid);
      return refuse("ReadGrid failed for " + trimmed(s.vegGridFile));
    }
    const bool ok = apply_theme(grid, m.vegGrid, m.veg, "VEG");
    // The debris-flow delivery reads the vegetation codes when runout classes are given.
    if (!m.useRunoutClasses || !ok) DestroyGrid(m.vegGrid);
    if (!ok) return false;
  }
  return true;
}

// No landslide source where the ground is flatter than the minimum slope. False after a report.
bool clear_flat_sources(R8GRID_TYPE& grid, DEM_TYPE& dem, const LandslideSettings& s) {
  R4GRID_TYPE slope;
  GetSlope(dem, slope, s.slopeFile);
  if (slope.status != 0) {
    DestroyGrid(slope);
    ErrorList errors;
    ReportError(errors, 1000, {.message = "GetSlope failed", .stop = true});
  }
  RowPass<double> dRows(grid);
  RowPass<float> sRows(slope);
  const double nd = static_cast<double>(grid.nodata);
  const float minSlope = s.MinLandslideSlope;
  for (int r = 1; r <= grid.nrows; ++r) {
    double* d = dRows.edit(r);
    const float* sl = sRows.read(r);
    if (d == nullptr || sl == nullptr) {
      report_row_failure(d == nullptr ? static_cast<GRID_HEADER&>(grid) : slope);
      DestroyGrid(slope);
      return false;
    }
    for (int c = 0; c < grid.ncols; ++c)
      if (sl[c] < minSlope && d[c] != nd) d[c] = 0.0;
    if (!dRows.store(r)) {
      report_row_failure(grid);
      DestroyGrid(slope);
      return false;
    }
  }
  DestroyGrid(slope);
  return true;
}

}  // namespace

// The density grid, phase by phase: settings, topographic index, tables, then the factors over
// the grid (topographic, geology and vegetation, mean density, minimum slope).
void NewLandslideDensityGrid(LSDENSITYTYPE& lsd, DEM_TYPE& dem, std::optional<std::string_view> inputFile,
                             const CHANNELNODELIST_TYPE* nodeList, const GepUsed& gepUsed) {
  lsd.status = -1;
  if (!inputFile) return fail("No inputFile specified");
  LandslideModuleState& m = landslide_module();
  m.reset();
  LandslideSettings& s = m.settings;
  if (!read_settings(*inputFile, s, lsd)) return;

  R4GRID_TYPE topoIndex;
  if (!topographic_index(dem, s, nodeList, topoIndex, gepUsed)) return;
  if (!read_tables(m, topoIndex)) return;

  CreateGrid(lsd.grid, {.templateHeader = &dem,
                        .nodata = static_cast<float>(kNoResult),
                        .initialValue = static_cast<float>(kNoResult)});
  if (lsd.grid.status != 0) {
    DestroyGrid(topoIndex);
    return fail("CreateGrid failed for Weight");
  }
  const bool weighted = apply_topo_weights(lsd.grid, topoIndex, m.topo);
  DestroyGrid(topoIndex);
  if (!weighted) return;

  if (!apply_class_weights(lsd.grid, dem, m)) return;
  scalarMultiplyR8(lsd.grid, lsd.meanDensity);
  if (s.MinLandslideSlope > 0.0f && !clear_flat_sources(lsd.grid, dem, s)) return;
  lsd.status = 0;
}

void PassOverDensityKeywords(std::string_view inputFile) {
  INPUTFILETYPE f = NewInputFile(inputFile);
  if (f.status != 0) return;
  {
    KeywordReading reading(f);
    know_density_keywords(reading);
    std::string keyword;
    std::vector<std::string> args;
    while (reading.next(keyword, args)) {
      if (!density_key(keyword)) f.PassOverLine();
    }
  }
  f.CloseInputFile();
}

}  // namespace kestrand::velquist
