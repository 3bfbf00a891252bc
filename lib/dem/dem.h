// The DEM of a run (`DEM_TYPE`): its frame (the inherited grid header), its layer grids, the names
// of its files (data path, DEM ID, DEM file, reference DEM, stored layer names) and the getters
// that read layers lazily from their ".flt"/".hdr" files. Columns and rows are 1-based, row 1 the
// northern row; lengths are metres once a feet DEM is converted. Operations set the DEM's `status`
// -1 on entry and 0 on success and print their reports at once through a local error list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dem/dem_settings.h"
#include "grid/grid.h"

namespace kestrand {

// Layer file prefixes: one constant each, shared by the writers and readers of the layer.
inline constexpr std::string_view kElevPrefix = "elev_";
inline constexpr std::string_view kAccumPrefix = "accum_";
inline constexpr std::string_view kAnglePrefix = "ang_";
// The PIN layer is read as path + "pin_" + DEM ID and written as path + "PIN_" + DEM ID; letter
// case is ignored when an existing file is looked for, so both spellings name one file.
inline constexpr std::string_view kPinPrefix = "pin_";
inline constexpr std::string_view kPinWritePrefix = "PIN_";

// Feet to metres for grid lengths and elevations.
inline constexpr double kFeetToMeters = 0.3048;

// Bound operations of the DEM that live in other files of the module are free routines taking the
// DEM first: `CalcD8`, `GetD8` (d8.h) and `delineateBasinD8` (basins.h).
class DEM_TYPE : public GRID_HEADER {
 public:
  float elevShift = 0.0f;
  float baseElev = 0.0f;
  I4GRID_TYPE D8;
  R4GRID_TYPE elev;
  R4GRID_TYPE area;
  R4GRID_TYPE aspect;
  R4GRID_TYPE grad;
  R4GRID_TYPE prof;
  R4GRID_TYPE bcon;
  R4GRID_TYPE plan;
  double lengthScale = 0.0;
  float elevNodata = -9999.0f;
  // The NODATA_VALUE the DEM's header file declares, for the lines that print it; the DEM's own
  // nodata, which its grids take, is a new grid's (-9999.0) whatever the file declares.
  float fileNodata = -9999.0f;
  std::string refPath;
  std::string refID;
  std::string path;
  std::string DEMID;
  std::string DEMfile;
  std::string refFile;
  std::string gradFile;
  std::string planFile;
  std::string bconFile;

  // The reference set is in use when `refFile` is not blank and differs from `DEMfile`: layers
  // are then read from the reference DEM's files and resampled onto the DEM frame.
  bool referenceInUse() const;

  // Completes path, DEM ID, DEM file and the reference set and reads the DEM header. A DEM whose
  // .prj is geographic ends the run there (check_dem_map_units, grid/map_units.h).
  void resolveDEMname();
  // The names alone, without the header (so that a run can set up what the header's checks count,
  // such as a scratch folder in the data directory): false after "DEM FILE unresolved" when no DEM
  // file can be named. Completing them again changes nothing.
  bool completeDEMnames();
  // Reads the DEM header from `DEMfile` + ".hdr" (building `DEMfile` from path and ID when blank),
  // with the same check of its units.
  void ReadDEMHeader();

  // Layer getters. `GetElev` and `GetAspect` always read anew; `GetArea` reads once.
  void GetElev();
  void GetArea();
  void GetAspect();
  // Read from the stored names; a blank name fails silently (status -1, no report).
  void GetGrad();
  void GetPlan();
  void GetBcon();

  // Frees the layer named "elev", "grad", "plan", "aspect", "bcon", "DA"/"area" or "D8" (letter
  // case significant); any other name writes "Unknown DEM grid type: " and the name.
  void DestroyLayer(std::string_view name);

  // Converts the DEM header's lengths to metres and sets the flag (`ConvertHeaderToFeet`, the
  // inherited binding, divides them again).
  void ConvertHeaderToMeters();
  double CellAreaKm2() const;

  // The storage the getters ask for: a scratch file exactly when the DEM's own flag is set.
  bool layersOnDisk() const { return onDisk; }
};

// Frees the header counts and every layer but `prof`, and blanks path, DEM ID and DEM file.
void DestroyDEM(DEM_TYPE& dem);

// Copies every field of a grid header (status, counts, frame, nodata, units, the converted flag,
// file type, stamps and the storage choice) but its scratch file and access state.
void copy_grid_header(GRID_HEADER& to, const GRID_HEADER& from);

// Run-wide state of the DEM module: what outlives one operation. `reset()` returns it to the
// state at program start, so tests can run programs in-process one after another.
struct DEM_ModuleState {
  // The on-disk choice `CalcD8` was last given (false until given).
  bool calcD8OnDisk = false;
  // The depressions `Flood` removed by cutting and by filling since the program started.
  std::int64_t floodCutting = 0;
  std::int64_t floodFilling = 0;
  // The cells the last `Flood` call lowered and raised.
  std::int64_t floodLowered = 0;
  std::int64_t floodRaised = 0;
  // The steps the last call's outlet searches walked.
  std::int64_t floodExamined = 0;
  // The shortest outlet walk `Flood` keeps to mend at the next search (shorter ones are walked
  // again in full); tests lower it to reach kept walks on small grids.
  std::int64_t floodKeptWalkMin = 2048;
  // Whether `Flood` gives its kept walk fresh order labels at every mend instead of only when the
  // labels between two kept runs run short; tests set it to reach that path on small grids.
  bool floodRelabelAlways = false;
  // The flats the last `Flow` call met.
  int flowFlats = 0;
  // Marks for the flow accumulation on the DEM frame: 2 at the water-body centre-line cells that
  // `FlattenWatermask` lowered (1 where a channel mask asks for channel initiation); created by
  // the first routine that marks, freed by the accumulation. `useInitMask` says it holds marks.
  I1GRID_TYPE initMask;
  bool useInitMask = false;
  // What the last `FlattenWatermask` call did: shore rings traced, rings treated as water bodies,
  // centre-line cells lowered.
  std::int64_t waterRings = 0;
  std::int64_t waterBodies = 0;
  std::int64_t waterLowered = 0;
  // The set-up's settings (see dem_settings.h), the channel masks of every set-up of the run (the
  // list only grows), the DEM header as read in feet (a feet DEM only; channel-mask rasters are
  // read onto it) and the second DEM object whose `elev` holds the conditioned elevations before
  // the shift (written by the set-up when it conditions; read anew from the DEM file otherwise)
  // for the node elevations of the flow accumulation.
  DEM_SetupSettings settings;
  std::vector<CHANNELMASK_TYPE> channelMasks;
  GRID_HEADER feetHeader;
  DEM_TYPE DEM0;
  void reset() {
    if (initMask.sized) DestroyGrid(initMask);
    DestroyDEM(DEM0);
    *this = DEM_ModuleState();
  }
};
DEM_ModuleState& dem_module_state();

}  // namespace kestrand
