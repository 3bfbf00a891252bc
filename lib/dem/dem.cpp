// The DEM object: naming from path, ID and file, header reading, the file-backed layer getters,
// the release of layers and the header unit conversions.
#include "dem/dem.h"

#include "grid/grid_scalar_ops.h"
#include "grid/map_units.h"
#include "grid/raster_header.h"
#include "grid/raster_reader.h"
#include "grid/raster_resample.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/run_state.h"
#include "platform/text.h"
#include "platform/trimmed.h"

namespace kestrand {

namespace {

constexpr const char* kReadDEMHeaderRoutine = "ReadDEMHeader in DEM_Module";
constexpr const char* kGetElevRoutine = "GetElev in DEM_Module";
constexpr const char* kGetAreaRoutine = "GetArea in DEM_Module";
constexpr const char* kGetAspectRoutine = "GetAspect in DEM_Module";
constexpr const char* kGetGradRoutine = "GetGrad in DEM_Module";
constexpr const char* kGetPlanRoutine = "GetPlan in DEM_Module";
constexpr const char* kGetBconRoutine = "GetBcon in DEM_Module";

// Feet DEMs carry 'f' as their units character; the upper-case letter is taken alike, so a
// "FEET" keyword value is not silently read as metres.
bool units_are_feet(char units) {
  return units == 'f' || units == 'F';
}

// A directory text ending in a separator: "\" is appended unless one ends it already.
void end_with_separator(std::string& dir) {
  if (is_blank(dir)) return;
  dir = trimmed_right(dir);
  const char last = dir.back();
  if (last != '\\' && last != '/') dir += '\\';
}

// The text after the last "_" (the whole trimmed text when it holds none).
std::string id_of_file(std::string_view file) {
  std::string_view t = trim_right(file);
  size_t k = t.find_last_of('_');
  return std::string(k == std::string_view::npos ? t : t.substr(k + 1));
}

// What an unresolved DEM file name lacks, naming as much of the file meant as is known: the data
// directory or the DEM ID (of the DEM, else of the reference) that would have made it.
std::string unresolved_dem_detail(const DEM_TYPE& dem) {
  auto meant = [](const std::string& dir, const std::string& id) -> std::string {
    if (!is_blank(dir))
      return "DEM ID not given for " + trimmed_right(dir) + std::string(kElevPrefix) + "<DEM ID>";
    if (!is_blank(id)) return "Data directory not given for " + std::string(kElevPrefix) + trimmed_right(id);
    return {};
  };
  std::string detail = meant(dem.path, dem.DEMID);
  if (detail.empty()) detail = meant(dem.refPath, dem.refID);
  return detail.empty() ? "No DEM file, data directory or DEM ID given" : detail;
}

}  // namespace

bool DEM_TYPE::referenceInUse() const {
  return !is_blank(refFile) && !same_text(refFile, DEMfile);
}

bool DEM_TYPE::completeDEMnames() {
  end_with_separator(path);
  end_with_separator(refPath);
  if (is_blank(DEMfile) && !is_blank(path) && !is_blank(DEMID)) {
    DEMfile = trimmed_right(path) + std::string(kElevPrefix) + trimmed_right(DEMID);
  }
  if (is_blank(DEMfile)) {
    if (!is_blank(refFile)) {
      DEMfile = trimmed_right(refFile);
    } else if (!is_blank(refPath) && !is_blank(refID)) {
      refFile = trimmed_right(refPath) + std::string(kElevPrefix) + trimmed_right(refID);
      DEMfile = refFile;
    }
  }
  if (is_blank(DEMfile)) {
    report_now(1000, {.message = "DEM FILE unresolved", .message2 = unresolved_dem_detail(*this)});
    return false;
  }
  if (is_blank(path)) path = directory_part(trim_right(DEMfile));
  if (is_blank(DEMID)) DEMID = id_of_file(DEMfile);
  if (is_blank(refPath)) refPath = is_blank(refFile) ? path : directory_part(trim_right(refFile));
  if (is_blank(refID)) refID = is_blank(refFile) ? DEMID : id_of_file(refFile);
  if (is_blank(refFile)) refFile = trimmed_right(refPath) + std::string(kElevPrefix) + trimmed_right(refID);
  return true;
}

void DEM_TYPE::resolveDEMname() {
  status = -1;
  if (!completeDEMnames()) return;

  // A header that cannot frame the DEM's grids is refused here, with its name and the reason; a
  // DEM in degrees ends the run here.
  if (read_checked_header(*this, trim_right(DEMfile), nullptr, &fileNodata)) {
    check_dem_map_units(DEMfile, *this);
    return;
  }
  status = -1;
  report_now(1000, {.message = "readheader failed for " + trimmed_right(DEMfile)});
}

void DEM_TYPE::ReadDEMHeader() {
  status = -1;
  if (is_blank(DEMfile)) {
    if (is_blank(path) || is_blank(DEMID)) {
      report_now(1000, {.routine = kReadDEMHeaderRoutine, .message = "Path and/or DEM ID not set"});
      return;
    }
    DEMfile = trimmed_right(path) + std::string(kElevPrefix) + trimmed_right(DEMID);
  }
  const std::string headerName = trimmed_right(DEMfile) + ".hdr";
  if (!file_exists(headerName)) {
    status = -1;
    report_now(1000, {.routine = kReadDEMHeaderRoutine, .message = headerName + " not found"});
    return;
  }
  if (read_checked_header(*this, headerName, kReadDEMHeaderRoutine, &fileNodata))
    check_dem_map_units(DEMfile, *this);
}

void DEM_TYPE::GetElev() {
  status = -1;
  if (elev.sized) DestroyGrid(elev);
  if (is_blank(DEMfile))
    DEMfile = trimmed_right(path) + std::string(kElevPrefix) + trimmed_right(DEMID) + ".flt";
  if (is_blank(refFile)) refFile = DEMfile;

  const bool reference = !same_text(refFile, DEMfile);
  const std::string name = reference ? trimmed_right(refFile) : trimmed_right(DEMfile);
  ReadR4GridFile(elev, name, reference ? this : nullptr, std::nullopt, layersOnDisk());
  if (elev.status != 0) {
    report_now(1000, {.routine = kGetElevRoutine, .message = "ReadGridFile failed for " + name});
    return;
  }
  // Elevations of a feet DEM become metres; the layer's header stays as read.
  if (units_are_feet(units)) scalarMultiplyR4(elev, static_cast<float>(kFeetToMeters));
  elev.status = 0;
  status = 0;
}

void DEM_TYPE::GetArea() {
  // Read once: a present layer is kept (in memory or in a scratch file alike).
  if (area.exists()) {
    status = 0;
    return;
  }
  status = -1;
  if (area.sized) DestroyGrid(area);
  const bool reference = referenceInUse();
  const std::string name = reference
                               ? trimmed_right(refPath) + std::string(kAccumPrefix) + trimmed_right(refID)
                               : trimmed_right(path) + std::string(kAccumPrefix) + trimmed_right(DEMID);
  ReadR4GridFile(area, name, reference ? this : nullptr, std::nullopt, layersOnDisk());
  if (area.status != 0) {
    report_now(1000, {.routine = kGetAreaRoutine, .message = "ReadGridFile failed for " + name});
    return;
  }
  if (!reference && units_are_feet(units)) frame_feet_to_metres(area);
  status = 0;
}

void DEM_TYPE::GetAspect() {
  status = -1;
  if (aspect.sized) DestroyGrid(aspect);
  const bool reference = referenceInUse();
  const std::string name = reference
                               ? trimmed_right(refPath) + std::string(kAnglePrefix) + trimmed_right(refID)
                               : trimmed_right(path) + std::string(kAnglePrefix) + trimmed_right(DEMID);
  ReadR4GridFile(aspect, name, reference ? this : nullptr, std::nullopt, layersOnDisk());
  if (aspect.status != 0) {
    report_now(1000, {.routine = kGetAspectRoutine, .message = "ReadGridFile failed for " + name});
    return;
  }
  if (!reference && units_are_feet(units)) frame_feet_to_metres(aspect);
  status = 0;
}

namespace {

// The stored-name getters: read `layer` from `storedName` as stored, replacing a loaded layer.
void read_stored_layer(DEM_TYPE& dem, R4GRID_TYPE& layer, const std::string& storedName,
                       const char* routine) {
  dem.status = -1;
  if (is_blank(storedName)) return;
  if (layer.sized) DestroyGrid(layer);
  const std::string name = trimmed_right(storedName);
  ReadGrid(layer, name, nullptr, dem.layersOnDisk());
  if (layer.status != 0) {
    report_now(1000, {.routine = routine, .message = "ReadGrid failed for " + name});
    return;
  }
  if (units_are_feet(dem.units)) frame_feet_to_metres(layer);
  dem.status = 0;
}

}  // namespace

void DEM_TYPE::GetGrad() {
  read_stored_layer(*this, grad, gradFile, kGetGradRoutine);
}
void DEM_TYPE::GetPlan() {
  read_stored_layer(*this, plan, planFile, kGetPlanRoutine);
}
void DEM_TYPE::GetBcon() {
  read_stored_layer(*this, bcon, bconFile, kGetBconRoutine);
}

void DEM_TYPE::DestroyLayer(std::string_view name) {
  const std::string_view n = trim_right(name);
  R4GRID_TYPE* layer = nullptr;
  if (n == "elev") {
    layer = &elev;
  } else if (n == "grad") {
    layer = &grad;
  } else if (n == "plan") {
    layer = &plan;
  } else if (n == "aspect") {
    layer = &aspect;
  } else if (n == "bcon") {
    layer = &bcon;
  } else if (n == "DA" || n == "area") {
    layer = &area;
  } else if (n == "D8") {
    if (D8.sized) DestroyGrid(D8);
    return;
  } else {
    console().free_line("Unknown DEM grid type: " + std::string(n));
    return;
  }
  if (layer->sized) DestroyGrid(*layer);
}

void DEM_TYPE::ConvertHeaderToMeters() {
  frame_feet_to_metres(*this);
}

double DEM_TYPE::CellAreaKm2() const {
  return cellsize * cellsize * 1.0e-6;
}

void DestroyDEM(DEM_TYPE& dem) {
  dem.sized = false;
  dem.ncols = 0;
  dem.nrows = 0;
  dem.xmin = 0.0;
  dem.ymin = 0.0;
  dem.cellsize = 0.0;
  dem.fileNodata = kNewGridNodata;
  dem.path.clear();
  dem.DEMID.clear();
  dem.DEMfile.clear();
  // Order: elev, D8, area, aspect, grad, bcon, plan.
  if (dem.elev.sized) DestroyGrid(dem.elev);
  if (dem.D8.sized) DestroyGrid(dem.D8);
  for (R4GRID_TYPE* layer : {&dem.area, &dem.aspect, &dem.grad, &dem.bcon, &dem.plan}) {
    if (layer->sized) DestroyGrid(*layer);
  }
}

void copy_grid_header(GRID_HEADER& to, const GRID_HEADER& from) {
  to.status = from.status;
  to.bitDepth = from.bitDepth;
  to.sized = from.sized;
  to.ncols = from.ncols;
  to.nrows = from.nrows;
  to.nodata = from.nodata;
  to.xmin = from.xmin;
  to.ymin = from.ymin;
  to.xmax = from.xmax;
  to.ymax = from.ymax;
  to.cellsize = from.cellsize;
  to.convertedToMeters = from.convertedToMeters;
  to.onDisk = from.onDisk;
  to.units = from.units;
  to.fileType = from.fileType;
  to.setStamps(from.stamps());
}

DEM_ModuleState& dem_module_state() {
  static DEM_ModuleState state;
  return state;
}

// reset_run_state() returns this state to its start.
[[maybe_unused]] const bool kRunStateResetRegistered =
    register_run_state_reset([] { dem_module_state().reset(); });

}  // namespace kestrand
