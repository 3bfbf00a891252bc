/*
 * Turns flow angles into direction codes one row at a time. GetDir makes sure the angle layer is
 * present, builds the output grid, then passes each angle through direction_code and stores the
 * row. The status is -1 during the work and becomes 0 only at the end, so an early return reads as
 * failure.
 */
#include "variants/oldclass/direction_grid.h"

#include <array>
#include <cmath>
#include <new>
#include <vector>

#include "grid/grid_access.h"
#include "inputfile/error_list.h"

namespace kestrand::oldclass {

namespace {

constexpr const char* kGetDirRoutine = "GetDir in DEM_module";
// Codes of the octants 0..8 clockwise from north (8 is north again).
constexpr std::array<std::int16_t, 9> kOctantCode = {64, 128, 1, 2, 4, 8, 16, 32, 64};
// pi/4 as the 4-byte real the octant is measured in.
constexpr float kQuarterPi = 0.7853982f;

void report(const char* message) {
  report_now(1000, {.routine = kGetDirRoutine, .message = message});
}

// Releases the flow-angle layer on every way out when this call loaded it.
struct AspectRelease {
  DEM_TYPE& dem;
  bool loadedHere = false;
  ~AspectRelease() {
    if (loadedHere) dem.DestroyLayer("aspect");
  }
};

}  // namespace

std::int16_t direction_code(float angle) {
  if (!(angle >= 0.0f)) return -1;
  const float q = angle / kQuarterPi;
  // Angle 2.0 gives q = 2.55, rounded to 3, code 2. Keeping q below 8.5 holds the index within the
  // nine entries.
  if (!(q < 8.5f)) return -1;
  return kOctantCode[static_cast<size_t>(std::lround(q))];
}

void GetDir(DEM_TYPE& dem, I2GRID_TYPE& dir) {
  dem.status = -1;
  AspectRelease release{dem};
  if (!dem.aspect.sized) {
    dem.GetAspect();
    // Set before the status check, so the destructor also releases a layer whose loading failed.
    release.loadedHere = true;
    dem.status = -1;
    if (dem.aspect.status != 0) {
      report("GetAspect failed");
      return;
    }
  }
  // The old contents of dir are gone from here on, even if a later step fails.
  if (dir.sized) DestroyGrid(dir);
  CreateGridOptions o;
  o.templateHeader = &dem;
  CreateGrid(dir, o);
  if (dir.status != 0) {
    report("CreateGrid failed for dir");
    return;
  }

  const int ncols = dem.ncols;
  std::vector<float> in;
  std::vector<std::int16_t> out;
  try {
    in.resize(static_cast<size_t>(ncols));
  } catch (const std::bad_alloc&) {
    report("ArrayIn");
    return;
  }
  try {
    out.resize(static_cast<size_t>(ncols));
  } catch (const std::bad_alloc&) {
    report("ArrayOut");
    return;
  }

  R4GRID_TYPE& aspect = dem.aspect;
  if (aspect.onDisk) switch_records(aspect, false, false);  // read by rows
  bool anyDirection = false;
  for (int r = 1; r <= dem.nrows; ++r) {
    const float* angles = nullptr;
    // The grid's own row is used only if it is as wide as the DEM; otherwise a copy is brought to
    // that width with -9999, which codes as -1.
    if (!aspect.onDisk && aspect.ncols == ncols && r <= aspect.nrows) {
      angles = aspect.rowData(r);
    } else {
      kestrand::ExtractR4Row(aspect, r, in);
      in.resize(static_cast<size_t>(ncols), -9999.0f);
      angles = in.data();
    }
    for (int c = 0; c < ncols; ++c) {
      const std::int16_t code = direction_code(angles[c]);
      out[static_cast<size_t>(c)] = code;
      anyDirection |= code >= 1;
    }
    dir.SetI2Row(r, out);
  }
  if (!anyDirection) report("Dir is all nodata");
  dem.status = 0;
}

}  // namespace kestrand::oldclass
