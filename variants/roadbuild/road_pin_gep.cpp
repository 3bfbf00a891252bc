// The road-runoff build's PIN and GEP layers from existing files.
#include "variants/roadbuild/road_pin_gep.h"

#include <string>

#include "dem/pin_gep.h"
#include "grid/raster_reader.h"
#include "grid/raster_resample.h"
#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/console.h"
#include "platform/text.h"

namespace kestrand::roadbuild {

namespace {

constexpr const char* kGetPinRoutine = "GetPin in DEM_Modul";
constexpr const char* kGetGEPRoutine = "GetGEP in DEM_Module";

void gep_error(const std::string& message, std::optional<std::string> message2 = std::nullopt) {
  report_now(1000, {.routine = kGetGEPRoutine, .message = message, .message2 = std::move(message2)});
}

bool named(const std::optional<std::string_view>& name) {
  return name && !is_blank(*name);
}

std::string pin_name(const DEM_TYPE& dem) {
  return std::string(trim_right(dem.path)) + std::string(kPinPrefix) + std::string(trim_right(dem.DEMID));
}

// Reads a named layer file into `grid` (with `frame`, resampled onto it); false after a report.
template <typename Read>
bool read_named(std::string_view file, const char* progress, Read read, R4GRID_TYPE& grid) {
  const std::string name(trim(file));
  console().free_line(progress);
  read(grid, name);
  if (grid.status == 0) return true;
  if (grid.sized) DestroyGrid(grid);
  gep_error("ReadGrid failed for " + name);
  return false;
}

// The PIN grid of `GetGEP`, freed however the call ends.
struct PinGuard {
  R4GRID_TYPE pin;
  ~PinGuard() {
    if (pin.sized) DestroyGrid(pin);
  }
};

}  // namespace

void GetPin(DEM_TYPE& dem, R4GRID_TYPE& pin) {
  pin.status = -1;
  const std::string name = pin_name(dem);
  if (!FltFileExists(name)) {
    pin.status = 0;
    return;
  }
  console().free_line("Readin PIN file");
  ReadGrid(pin, name + ".flt");
  if (pin.status == 0) return;
  const int status = pin.status;
  report_now(1000, {.routine = kGetPinRoutine, .message = "ReadGrid failed for " + name + ".flt"});
  pin.status = status;
}

void GetGEP(DEM_TYPE& dem, R4GRID_TYPE& gep, std::optional<std::string_view> bconFile,
            std::optional<std::string_view> slopeFile, std::optional<std::string_view> pinFile,
            std::optional<float> maxValue, std::optional<float> minSlope) {
  if (gep.sized) DestroyGrid(gep);
  gep = R4GRID_TYPE();
  gep.status = -1;

  // Contour curvature into the DEM's `bcon` layer.
  auto read_own = [](R4GRID_TYPE& g, const std::string& name) { ReadGrid(g, name); };
  if (!(named(bconFile) && read_named(*bconFile, "  Reading Bcontour file", read_own, dem.bcon))) {
    dem.GetBcon();
    if (dem.status != 0) return gep_error("Cannot find Bcon file");
  }

  // PIN: a named file on the DEM's frame, else the pin_ file.
  PinGuard guard;
  R4GRID_TYPE& pin = guard.pin;
  auto read_on_dem = [&dem](R4GRID_TYPE& g, const std::string& name) { ReadR4GridFile(g, name, &dem); };
  if (!(named(pinFile) && read_named(*pinFile, "  Reading PIN file", read_on_dem, pin))) {
    roadbuild::GetPin(dem, pin);
    if (pin.status != 0) return gep_error("GetPin failed");
    // No pin_ file: there is no PIN layer to form the GEP from.
    if (!pin.exists()) return gep_error("GetPin failed", "PIN file not found: " + pin_name(dem));
  }

  // Slope into the DEM's `grad` layer.
  if (!(named(slopeFile) && read_named(*slopeFile, "  Reading slope file", read_own, dem.grad))) {
    dem.GetGrad();
    if (dem.status != 0) return gep_error("GetGrad failed");
  }

  console().free_line("  Calculating GEP");
  gep_from_layers(gep, pin, dem.grad, dem.bcon, maxValue, minSlope);
  if (gep.status != 0) return;
  if (dem.bcon.sized) DestroyGrid(dem.bcon);
  dem.DestroyLayer("grad");
}

}  // namespace kestrand::roadbuild
