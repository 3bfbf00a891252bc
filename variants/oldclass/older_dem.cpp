// The older DEM class: its header reader, the per-cell layer accessors (grid or file record), the
// layer loaders and the layer release. A layer file is opened on the first access that needs it
// (the lowest free unit from 11 upward) and kept open until `DestroyLayer` or the DEM's end.
#include "variants/oldclass/older_dem.h"

#include <cmath>
#include <string>

#include "grid/grid_scalar_ops.h"
#include "grid/raster_reader.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trimmed.h"
#include "variants/oldclass/grid_header_reader.h"

namespace kestrand::oldclass {

namespace {

constexpr const char* kReadHeaderRoutine = "ReadHeader in DEM_Module";

// Leaves out the file name or the message when its pointer is null, so the report carries only
// what the caller supplied.
void report(int code, const char* routine, const std::string* file = nullptr, const char* message = nullptr) {
  ErrorReport r{.routine = routine};
  if (file != nullptr) r.fileName = *file;
  if (message != nullptr) r.message = message;
  report_now(code, r);
}

}  // namespace

DEM_TYPE::~DEM_TYPE() {
  for (Layer l : {Layer::elev, Layer::area, Layer::aspect, Layer::bcon, Layer::grad, Layer::plan}) {
    close_layer_file(l);
    R4GRID_TYPE& g = grid_of(l);
    if (g.sized) DestroyGrid(g);
  }
  // `D8` is an integer grid outside the `Layer` list and has no layer file, so the loop above does
  // not reach it.
  if (D8.sized) DestroyGrid(D8);
}

// ---- Header ------------------------------------------------------------------------------------

void DEM_TYPE::ReadHeader() {
  status = -1;
  if (is_blank(DEMfile)) {
    if (is_blank(path) || is_blank(ID)) {
      report(1000, kReadHeaderRoutine, nullptr, "Path and/or DEM ID not set");
      return;
    }
    // The name is built once and then kept: path "data/" and ID "x1" give "data/elev_x1". Later
    // changes to `path` or `ID` do not alter it until `DEMfile` is blank again.
    DEMfile = trimmed_right(path) + std::string(kOlderElevPrefix) + trimmed_right(ID);
  }
  const std::string hdrName = trimmed_right(DEMfile) + ".hdr";
  // Tested here so that an absent header is reported as "not found" with its name, before the
  // reader would report it as a file that cannot be opened.
  if (!file_exists(hdrName)) {
    const std::string message = hdrName + " not found";
    report(1000, kReadHeaderRoutine, nullptr, message.c_str());
    return;
  }
  // Everything is read before anything is stored, so a failed read leaves the header as it was.
  HeaderValues v;
  if (!read_header_frame(trimmed_right(DEMfile), kReadHeaderRoutine, v)) return;
  store_frame(*this, v);
  nodata = -9999.0f;
  status = 0;
}

void DEM_TYPE::ConvertHeaderToMeters() {
  frame_feet_to_metres(*this);
}

// ---- Names ---------------------------------------------------------------------------------------

std::string DEM_TYPE::lengthLabel() const {
  const float twice = 2.0f * radius;
  // The limits are where rounding would need a fifth character: 9999.5 would become 10000 and
  // -999.5 would become -1000. Written as a negated test so that a not-a-number radius also gives
  // "****". A radius of 6.25 gives 12.5 and so "13".
  if (!(twice > -999.5f && twice < 9999.5f)) return "****";
  return std::to_string(std::lround(twice));
}

std::string DEM_TYPE::areaName() const {
  return trimmed_right(path) + std::string(kOlderAccumPrefix) + trimmed_right(ID);
}
std::string DEM_TYPE::aspectName() const {
  return trimmed_right(path) + std::string(kOlderAnglePrefix) + trimmed_right(ID);
}
std::string DEM_TYPE::bconName() const {
  return trimmed_right(path) + std::string(kOlderBconPrefix) + trimmed_right(ID);
}
std::string DEM_TYPE::gradName() const {
  // The name follows the current `radius`: 15 with ID "x1" gives "grad_30_x1". A file already open
  // stays the one chosen by the radius at its opening.
  return trimmed_right(path) + std::string(kOlderGradPrefix) + lengthLabel() + "_" + trimmed_right(ID);
}
std::string DEM_TYPE::planName() const {
  return trimmed_right(path) + std::string(kOlderPlanPrefix) + lengthLabel() + "_" + trimmed_right(ID);
}

std::string DEM_TYPE::file_name(Layer layer) const {
  switch (layer) {
    case Layer::elev:
      // Elevation alone depends on `DEMfile` rather than on `path` and `ID`, which is why
      // `open_layer_file` checks different fields for it.
      return trimmed_right(DEMfile) + ".flt";
    case Layer::area:
      return areaName() + ".flt";
    case Layer::aspect:
      return aspectName() + ".flt";
    case Layer::bcon:
      return bconName() + ".flt";
    case Layer::grad:
      return gradName() + ".flt";
    case Layer::plan:
      return planName() + ".flt";
  }
  return std::string();
}

// ---- Layer files ---------------------------------------------------------------------------------

int& DEM_TYPE::unit_of(Layer layer) {
  switch (layer) {
    case Layer::elev:
      return elevUnit;
    case Layer::area:
      return areaUnit;
    case Layer::aspect:
      return aspectUnit;
    case Layer::bcon:
      return bconUnit;
    case Layer::grad:
      return gradUnit;
    case Layer::plan:
      break;
  }
  return planUnit;
}

R4GRID_TYPE& DEM_TYPE::grid_of(Layer layer) {
  switch (layer) {
    case Layer::elev:
      return elev;
    case Layer::area:
      return area;
    case Layer::aspect:
      return aspect;
    case Layer::bcon:
      return bcon;
    case Layer::grad:
      return grad;
    case Layer::plan:
      break;
  }
  return plan;
}

// May be called for a layer that was never opened: a unit is released only when one is held. The
// destructor and the failure path of `open_layer_file` rely on this.
void DEM_TYPE::close_layer_file(Layer layer) {
  int& unit = unit_of(layer);
  file_of(layer).close();
  if (unit > 0) file_units().release(unit);
  unit = 0;
}

bool DEM_TYPE::open_layer_file(Layer layer, bool forWrite, const char* routine) {
  int& unit = unit_of(layer);
  if (unit > 0 && file_of(layer).is_open()) return true;
  // Reached when the unit and the file do not both count as open; clearing whatever is left keeps
  // an old unit from being overwritten below without its release.
  close_layer_file(layer);
  if (layer == Layer::elev) {
    if (is_blank(DEMfile)) {
      report(1000, routine, nullptr, "DEMfile not set");
      return false;
    }
  } else if (is_blank(path) || is_blank(ID)) {
    report(1000, routine, nullptr, "DEM path and ID not set");
    return false;
  }
  const std::string name = file_name(layer);
  // The unit is taken before the file is tried, so a failure after this point must go through
  // `close_layer_file`.
  unit = file_units().acquire(name);
  switch (layer) {
    case Layer::aspect:
      aspectFile = name;
      break;
    case Layer::bcon:
      bconFile = name;
      break;
    case Layer::grad:
      gradFile = gradName();
      break;
    case Layer::plan:
      if (forWrite) planFile = planName();
      break;
    default:
      break;
  }
  // The getters of the gradient and plan layers open their file whether or not it exists (an empty
  // one is made); every other access needs the file. Opened for reading and writing where allowed,
  // so that getters and setters share the unit.
  BinaryFile& f = file_of(layer);
  const bool createIfMissing = !forWrite && (layer == Layer::grad || layer == Layer::plan);
  bool opened = false;
  if (file_exists(name)) {
    opened = f.open_existing(name, true) || (!forWrite && f.open_existing(name, false));
  } else if (createIfMissing) {
    opened = f.create(name, true);
  }
  if (!opened) {
    // The unit is given back, so the next access tries the file afresh.
    close_layer_file(layer);
    report(forWrite ? 2 : 1, routine, &name);
    return false;
  }
  // Cleared only after a successful opening, so after a failure the flag still stands for the next
  // access.
  if (layer == Layer::grad) gradReopen = false;
  if (layer == Layer::plan) planReopen = false;
  if (layer == Layer::aspect) aspectReopen = false;
  if (layer == Layer::bcon) bconReopen = false;
  return true;
}

// A grid in memory wins over the file, and `status` is then 0 whatever value the grid returns,
// even for a cell outside it. From the file, `rangeChecked` decides how an outside cell fails:
// true returns `failure` silently, false goes on to print report 3. Both leave `status` at -1.
float DEM_TYPE::read_cell(Layer layer, int col, int row, const char* routine, bool rangeChecked,
                          float failure) {
  status = -1;
  R4GRID_TYPE& g = grid_of(layer);
  if (g.sized) {
    const float v = g.ExtractR4ValueColRow(col, row);
    status = 0;
    return v;
  }
  if (rangeChecked && !inside(col, row)) return failure;
  if (!open_layer_file(layer, false, routine)) return failure;
  const std::string name = file_name(layer);
  // A cell outside the grid has no record of its own (it would read another row's cell).
  unsigned char b[4];
  if (!inside(col, row) || !file_of(layer).read_at(flat_index(*this, col, row) * 4, b, 4)) {
    report(3, routine, &name);
    return failure;
  }
  status = 0;
  // Records are little-endian whatever the machine, matching `put_le` in `write_cell`.
  return get_le<float>(b);
}

// The counterpart of `read_cell`, with no silent range check: without a grid, a cell outside the
// DEM ends in report 4 once the file is open, and nothing is written.
void DEM_TYPE::write_cell(Layer layer, int col, int row, float value, const char* routine) {
  status = -1;
  R4GRID_TYPE& g = grid_of(layer);
  if (g.sized) {
    g.SetR4Cell(col, row, value);
    status = 0;
    return;
  }
  if (!open_layer_file(layer, true, routine)) return;
  const std::string name = file_name(layer);
  unsigned char b[4];
  put_le<float>(b, value);
  if (!inside(col, row) || !file_of(layer).write_at(flat_index(*this, col, row) * 4, b, 4)) {
    report(4, routine, &name);
    return;
  }
  status = 0;
}

// ---- Accessors -------------------------------------------------------------------------------------

float DEM_TYPE::elevationColRow(int col, int row) {
  return read_cell(Layer::elev, col, row, "elevationColRow in DEM_Module", false, -9999.0f);
}

float DEM_TYPE::elevationXY(double x, double y) {
  constexpr const char* routine = "elevationXY in DEM_Module";
  status = -1;
  // With a grid in memory the point is located by the grid's own frame; from the file it is
  // located by the DEM's frame, so that header must have been read first.
  if (elev.sized) {
    const float v = elev.ExtractR4Value(x, y);
    status = 0;
    return v;
  }
  // Opened before the cell is worked out, so a file that cannot be opened is reported whatever the
  // point; `read_cell` then finds it open.
  if (!open_layer_file(Layer::elev, false, routine)) return -9999.0f;
  int col = 0;
  int row = 0;
  GetColRow(x, y, col, row);
  return read_cell(Layer::elev, col, row, routine, false, -9999.0f);
}

float DEM_TYPE::AreaColRow(int col, int row) {
  return read_cell(Layer::area, col, row, "AreaColRow in DEM_Module", true, -9999.0f);
}

float DEM_TYPE::AreaXY(double x, double y) {
  constexpr const char* routine = "AreaXY in DEM_Module";
  int col = 0;
  int row = 0;
  GetColRow(x, y, col, row);
  status = -1;
  // Only positions at or below zero are refused here. A point beyond the last column or row goes
  // on to `read_cell`, which answers from the grid or, for a file, prints report 3 and returns -1.
  if (col <= 0 || row <= 0) {
    report(1000, routine, nullptr, "Location unknown");
    return -1.0f;
  }
  return read_cell(Layer::area, col, row, routine, false, -1.0f);
}

float DEM_TYPE::Aspect_(int col, int row) {
  return read_cell(Layer::aspect, col, row, "Aspect_ in DEM_Module", true, -9999.0f);
}

float DEM_TYPE::bcon_(int col, int row) {
  return read_cell(Layer::bcon, col, row, "bcon_ in DEM_Module", true, -9999.0f);
}

float DEM_TYPE::grad_(int col, int row) {
  // Closing first makes `read_cell` open the file named by the present `radius`, which is how a
  // changed radius takes effect. With a grid in memory the file is not needed and the flag is left
  // as it is.
  if (!grad.sized && gradReopen) close_layer_file(Layer::grad);
  return read_cell(Layer::grad, col, row, "grad_ in DEM_Module", false, -9999.0f);
}

float DEM_TYPE::plan_(int col, int row) {
  if (!plan.sized && planReopen) close_layer_file(Layer::plan);
  return read_cell(Layer::plan, col, row, "plan_ in DEM_Module", false, -9999.0f);
}

// The setters do not create a layer file: with neither a grid nor a file, report 2 is printed, the
// value is dropped and `status` stays -1. Callers learn of it only through `status`.
void DEM_TYPE::setArea(int col, int row, float value) {
  write_cell(Layer::area, col, row, value, "setArea in DEM_Module");
}
void DEM_TYPE::setAspect(int col, int row, float value) {
  write_cell(Layer::aspect, col, row, value, "setAspect in DEM_Module");
}
void DEM_TYPE::setBcon(int col, int row, float value) {
  write_cell(Layer::bcon, col, row, value, "setBcon in DEM_Module");
}
void DEM_TYPE::setGrad(int col, int row, float value) {
  write_cell(Layer::grad, col, row, value, "setGrad in DEM_Module");
}
void DEM_TYPE::setPlan(int col, int row, float value) {
  write_cell(Layer::plan, col, row, value, "setPlan in DEM_Module");
}

// ---- Loaders -------------------------------------------------------------------------------------

namespace {

// Reads `name` into `layer` (replacing a present grid); false after "ReadGridFile failed for ".
bool load_layer(R4GRID_TYPE& layer, const std::string& name, const char* routine) {
  // The present grid goes before the new one is read, so a failed load does not bring the earlier
  // cells back.
  if (layer.sized) DestroyGrid(layer);
  ReadGrid(layer, name);
  if (layer.status == 0) return true;
  const std::string message = "ReadGridFile failed for " + name;
  report(1000, routine, nullptr, message.c_str());
  return false;
}

}  // namespace

void DEM_TYPE::GetElev() {
  constexpr const char* routine = "GetElev in DEM_Module";
  status = -1;
  if (is_blank(DEMfile)) {
    if (is_blank(path) || is_blank(ID)) {
      report(1000, routine, nullptr, "Path and/or DEM ID not set");
      return;
    }
    DEMfile = trimmed_right(path) + std::string(kOlderElevPrefix) + trimmed_right(ID);
  }
  // A failed read returns before the scaling below. Because each call reads the cells afresh, the
  // factor is applied once: 1000 feet gives 304.8 however often the layer is loaded. The file
  // itself is not changed, and `elevationColRow` reading from it returns the stored values
  // unscaled.
  if (!load_layer(elev, trimmed_right(DEMfile), routine)) return;
  // Elevations of a feet DEM become metres; the layer's frame stays as read.
  if (units == 'f' || units == 'F') kestrand::scalarMultiplyR4(elev, 0.3048f);
  status = 0;
}

void DEM_TYPE::GetArea() {
  status = -1;
  if (load_layer(area, areaName(), "GetArea in DEM_Module")) status = 0;
}

void DEM_TYPE::GetAspect() {
  status = -1;
  if (load_layer(aspect, aspectName(), "GetAspect in DEM_Module")) status = 0;
}

void DEM_TYPE::GetGrad() {
  status = -1;
  // Settled before `gradName` is called, because the radius is part of the file name: a cell size
  // of 10 gives the label "20". The cell size must therefore be known by now. The default stays in
  // `radius` for later calls.
  if (radius <= 0.0f) {
    console().free_line("  Length scale for calculating gradient not set");
    console().free_line("    Using default of DEM%cellsize");
    radius = static_cast<float>(cellsize);
  }
  if (load_layer(grad, gradName(), "GetGrad in DEM_Module")) status = 0;
}

void DEM_TYPE::GetPlan() {
  status = -1;
  // Uses `radius` as it stands, without the default of `GetGrad`: a radius of 0 looks for a name
  // with the label "0". Set the radius or call `GetGrad` first.
  if (load_layer(plan, planName(), "GetPlan in DEM_Module")) status = 0;
}

void DEM_TYPE::GetBcon() {
  status = -1;
  if (load_layer(bcon, bconName(), "GetBcon in DEM_Module")) status = 0;
}

// Names are matched exactly, including case, with only trailing blanks ignored. `status` is not
// touched, not even for an unknown name.
void DEM_TYPE::DestroyLayer(std::string_view name) {
  const std::string_view n = trim_right(name);
  Layer layer;
  if (n == "elev") {
    layer = Layer::elev;
  } else if (n == "grad") {
    layer = Layer::grad;
  } else if (n == "plan") {
    layer = Layer::plan;
  } else if (n == "aspect") {
    layer = Layer::aspect;
  } else if (n == "bcon") {
    layer = Layer::bcon;
  } else if (n == "area" || n == "DA") {
    layer = Layer::area;
  } else if (n == "D8") {
    if (D8.sized) DestroyGrid(D8);
    return;
  } else {
    console().free_line("Unknown DEM grid type: " + std::string(n));
    return;
  }
  R4GRID_TYPE& g = grid_of(layer);
  if (g.sized) DestroyGrid(g);
  // Closed as well as destroyed, so the next access opens the file afresh under its current name.
  close_layer_file(layer);
}

}  // namespace kestrand::oldclass
