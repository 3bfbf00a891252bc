// The landslide-density grid of a Velquist run (`LSDENSITYTYPE`, `NewLandslideDensityGrid`) and the
// state of the landslide module it leaves for the debris-flow delivery (the vegetation grid and its
// runout classes). Grids lie on the DEM's frame, 1-based columns and rows, -9999 in cells without a
// density. Failures: `status` -1 after a printed report ("NewLandslideDensityGrid in
// LandslideModule"); a failed slope grid ends the run (RunStopped).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"
#include "grid/grid.h"
#include "velquist/landslide_weights.h"

namespace kestrand::velquist {

inline constexpr const char* kLandslideDensityRoutine = "NewLandslideDensityGrid in LandslideModule";
// The value of a cell without a result, whatever nodata value a grid's header holds.
inline constexpr double kNoResult = -9999.0;
// The prefix of the GEP grid in the data directory (found in any letter case, so "gep_" too).
inline constexpr std::string_view kGepPrefix = "GEP_";

struct LSDENSITYTYPE {
  std::int32_t status = 0;
  double meanDensity = 1.0;  // "MEAN LANDSLIDE DENSITY", the factor of every valid cell
  R8GRID_TYPE grid;          // the density: the DEM's frame, nodata -9999.0
};

// The keywords of the density builder, reset at every call.
struct LandslideSettings {
  std::string bconFile;
  std::string geoCrosswalkFile;
  std::string geoGridFile;
  std::string pinFile;
  std::string roadShapefile;
  std::string slopeFile;
  std::string topoIndexFile;
  std::string topoIndexOutput;
  std::string topoIndexType = "GEP";
  std::string vegCrosswalkFile;
  std::string vegGridFile;
  std::string WeightFile;
  float MinLandslideSlope = 0.0f;
  float maxValue = -9999.0f;
  bool geoStage = false;  // a GEO crosswalk was named
  bool vegStage = false;  // a VEG crosswalk was named
};

// The run-wide state of the landslide module: the settings and tables of the last build, and what
// the debris-flow delivery reads afterwards (`vegGrid` kept only with `useRunoutClasses`).
struct LandslideModuleState {
  LandslideSettings settings;
  TopoTable topo;
  ThemeTables geo;
  ThemeTables veg;
  float RoadFactor = 0.0f;
  float RoadBuffer = 0.0f;
  bool useRunoutClasses = false;
  CodeRangeTable<std::int32_t> vegRunoutClass;
  I4GRID_TYPE vegGrid;

  LandslideModuleState() = default;
  LandslideModuleState(const LandslideModuleState&) = delete;
  LandslideModuleState& operator=(const LandslideModuleState&) = delete;
  ~LandslideModuleState() { DestroyGrid(vegGrid); }
  // Back to the state at program start (the vegetation grid destroyed).
  void reset();
};
LandslideModuleState& landslide_module();

// The topographic weight of index value `v` from the module's TOPO table.
double TopoWeight(double v);

// Builds `lsd.grid` from the GEP (read from its file, or computed from the DEM and written), the
// weight file, the GEO and VEG crosswalks and grids, the mean density and the minimum slope that
// the keyword file `inputFile` names (loaded again here). With `nodeList`, a computed GEP is 0 at
// every channel-node cell. Peak memory: 12 bytes per cell (16 while a slope grid is computed).
// `gepUsed`, when given, is called once with the GEP grid of the build as its file holds it (the
// grid read, or the grid written, cut at MAX VALUE when it was) and that file's name, for the
// products of the same GEP; the grid is released after the call.
using GepUsed = std::function<void(const R4GRID_TYPE& gep, const std::string& file)>;
void NewLandslideDensityGrid(LSDENSITYTYPE& lsd, DEM_TYPE& dem, std::optional<std::string_view> inputFile,
                             const CHANNELNODELIST_TYPE* nodeList = nullptr, const GepUsed& gepUsed = {});

// For a run that reads an existing density grid and so builds none: reads the keyword file
// `inputFile` once more and counts the builder's keyword lines as known without applying them, so
// that the file's unknown keywords can be judged (`ReportUnknownKeywords`). A file that cannot be
// loaded is passed over.
void PassOverDensityKeywords(std::string_view inputFile);

}  // namespace kestrand::velquist
