// Dorvique keyword-file harness: the keyword reader, then the passes its settings ask for on a small
// fixed DEM in memory (no file of the keyword file is read or written), so that a length scale or
// a combination of requests that would hang or exhaust the machine is found too.
#include <cmath>
#include <string>
#include <vector>

#include "dem/dem.h"
#include "dorvique/derived_grids.h"
#include "dorvique/grid_requests.h"
#include "dorvique/pin_gep_pass.h"
#include "fuzz_support.h"
#include "harnesses.h"
#include "inputfile/input_file.h"
#include "platform/run_stop.h"

namespace kestrand::fuzz {

namespace {

using namespace kestrand::dorvique;

// A 9 x 7 DEM of 10 m cells: a tilted, wavy surface with one nodata cell.
void make_dem(DEM_TYPE& dem) {
  dem.SetHeader(9, 7, 0.0, 0.0, 10.0);
  CreateGrid(dem.elev, {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = 0.0f});
  for (int r = 1; r <= dem.nrows; ++r)
    for (int c = 1; c <= dem.ncols; ++c)
      dem.elev.val(c, r) = static_cast<float>(100.0 + 2.0 * c + 3.0 * r + 5.0 * std::sin(c * r));
  dem.elev.val(4, 3) = -9999.0f;
}

void run_passes(const DorviqueSettings& s) {
  DEM_TYPE dem;
  make_dem(dem);
  DorviqueGrids grids;
  const CreateGridOptions onDem{.templateHeader = &dem};
  if (s.gradient || s.gep) CreateGrid(dem.grad, onDem);
  if (s.planCurvature) CreateGrid(dem.plan, onDem);
  if (s.profileCurvature) CreateGrid(dem.prof, onDem);
  if (s.bcontour || s.gep) CreateGrid(dem.bcon, onDem);
  if (s.flowAngle || s.pin) CreateGrid(grids.Ainf, onDem);
  if (s.pin) CreateGrid(grids.PIN, onDem);
  if (s.gep) CreateGrid(grids.GEP, onDem);
  if (s.channelNodeMask) CreateGrid(grids.mask, {.templateHeader = &dem, .initialValue = 1.0f});
  DorviqueSettings passes = s;
  passes.gradient = s.gradient || s.gep;
  passes.bcontour = s.bcontour || s.gep;
  passes.flowAngle = s.flowAngle || s.pin;
  FillSurfaceMetrics(dem, passes, grids);
  if (s.pin) PinPhase(dem, passes, grids);
}

}  // namespace

int fuzz_dorvique_keywords(const std::uint8_t* data, std::size_t size) {
  FuzzScope scope;
  put_file("in.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    INPUTFILETYPE f = NewInputFile(work_file("in.txt"));
    if (f.status != 0) return 0;
    DEM_TYPE dem;
    std::vector<GRIDREQUEST_TYPE> requests;
    DorviqueSettings settings;
    ErrorList errors;
    ReadDorviqueKeywords(f, dem, requests, settings, errors);
    f.CloseInputFile();
    if (settings.needsSurfaceMetrics() && settings.lengthScale > 0.0f) run_passes(settings);
  } catch (const RunStopped&) {
  }
  return 0;
}

}  // namespace kestrand::fuzz
