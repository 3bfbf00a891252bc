// The channel fixture kit: every input the network builder would leave for the channel programs,
// made by our own chain in a folder from a .flt/.hdr DEM (examples/jacksboro by default): the
// conditioned layers, flow angles ("ang_"), contributing area ("accum_"), base-node file, node list
// ("NodeNet_"), reaches laid on the nodes, the builder's and valley parameter files, index curves,
// precipitation and tiny barrier, lake and basin shapefiles (the suite's own writers), each with
// the DEM's .prj or none. Metres; node and reach numbers 1-based; failures throw runtime_error.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kestrand {
struct CHANNELNODELIST_TYPE;
}

namespace kestrand::channel_kit {

// What the chain is run with.
struct ChannelKitOptions {
  std::string dataID = "jb";
  // The DEM to copy in: base name (no extension) of a .flt/.hdr pair (a .prj beside it is copied
  // too). Blank: the Jacksboro sample of examples/.
  std::string demBase;
  // The length scale of the surface metrics (slope and curvature windows), metres. Unset: the
  // chain keyword file's LENGTH SCALE line, else two cell sizes of the DEM (in metres: a feet DEM's
  // cell size converted), 180 m on the Jacksboro sample's 90 m cells. Given: it wins over the line.
  std::optional<double> lengthScale;
  double areaSlopeLowGradient = 2000.0;  // channel-start thresholds of the flow accumulation
  double areaSlopeHighGradient = 1000.0;
  double slopeExponent = 0.0;     // 0: the chain's default (2)
  bool polygonShapefiles = true;  // barrier, lake and basin shapefiles
  // A keyword file of the DEM chain to run in place of the one the kit writes from the thresholds
  // above (its PATH must name the kit's folder, else the build throws before writing anything; its
  // DEM ID be `dataID`; a relative name is taken from the current folder); the kit keeps a copy as
  // chain_<ID>.txt. Blank: the kit writes chain_<ID>.txt itself.
  std::string chainInput;
  // Where the console lines of the DEM chain and of the node-list construction go once each has
  // succeeded (make-channel-kit passes standard output); null: kept quiet. A failed stage's lines
  // are in the exception's text either way.
  std::ostream* echo = nullptr;
  // Called after each stage of the build with the stage's name ("set-up", "flow directions",
  // "accumulation", "layers released", "precipitation", "node list", "NodeNet read", "reaches"),
  // for the memory bench's per-stage figures; empty: not called.
  std::function<void(const char*)> stageDone;
};

// The kit in one folder: its names, frame and counts.
struct ChannelKit {
  std::string folder;  // Linux path with its trailing '/'
  std::string dataID;
  int ncols = 0;
  int nrows = 0;
  double xmin = 0.0;  // lower-left corner of the DEM frame
  double ymin = 0.0;
  double cellsize = 0.0;
  double lengthScale = 0.0;     // of the surface metrics, metres; their file names carry it rounded
  std::int64_t nodes = 0;       // nodes of the node list as NodeNet holds it
  std::int64_t reaches = 0;     // records of the reach shapefile
  std::int64_t nodesMoved = 0;  // nodes whose smoothed position was moved to their cell's centre
  double reachLength = 0.0;     // sum of LENGTH_M over the reaches
  bool polygons = false;        // barrier, lake and basin shapefiles were made

  // Files (base names without extension where the file is a raster or a shapefile).
  std::string file(const std::string& name) const { return folder + name; }
  std::string elev() const { return folder + "elev_" + dataID; }
  std::string angles() const { return folder + "ang_" + dataID; }
  std::string accum() const { return folder + "accum_" + dataID; }
  // The surface metrics the set-up writes: prefix ("grad_", "plan_", "Bcont_") + rounded length
  // scale + "_" + ID.
  std::string metric(const std::string& prefix) const;
  std::string baseNodeFile() const { return folder + "basenode_" + dataID + ".dat"; }
  std::string nodeNetFile() const { return folder + "NodeNet_" + dataID + ".dat"; }
  std::string reachShapefile() const { return folder + "reaches_" + dataID; }
  std::string chainInput() const { return folder + "chain_" + dataID + ".txt"; }
  std::string instructionFile() const { return folder + "Omberlin_instructions.txt"; }
  std::string parameterFile() const { return folder + "Omberlin_parameters.txt"; }
  std::string valleyParameterFile() const { return folder + "valley_parameters.txt"; }
  std::string indexCurveFile() const { return folder + "index_curves.txt"; }
  std::string precipitation() const { return folder + "precip_" + dataID; }
  std::string barrierShapefile() const { return folder + "barriers_" + dataID; }
  std::string lakeShapefile() const { return folder + "lakes_" + dataID; }
  std::string basinShapefile() const { return folder + "basins_" + dataID; }
  // V-valley kits only (v_valley_kit.h): the analytic floor width at each
  // step of the kit's valley parameter file and of the default list (CSV: STEP_DEPTHS,HEIGHT_M,
  // WIDTH_M).
  std::string floorWidthTable() const { return folder + "floor_widths_" + dataID + ".csv"; }
};

// The coefficients written into the parameter file (regressions on contributing area A in km2 and
// mean annual precipitation P in metres): width = c1 A^c2 P^c3 (model 2), depth likewise,
// flow Q = c1 A^c2 P^c3 (model 1, m3/s). Chosen to give plausible values, not calibrated.
struct KitCoefficients {
  float width[3] = {3.0f, 0.4f, 0.2f};
  float depth[3] = {0.3f, 0.25f, 0.1f};
  float flow[3] = {0.02f, 0.95f, 1.5f};
  double windowMin = 30.0;  // gradient-fit window, metres
  double windowMax = 300.0;
  float gradientMin = 0.01f;
  float gradientMax = 0.1f;
  int order = 2;
  float precipitationMetres = 1.3f;  // the precipitation raster's mean
};
inline constexpr KitCoefficients kKitCoefficients{};

// The step heights (channel depths) of the kit's valley parameter file.
inline const std::vector<double> kKitValleySteps{0.0, 1.0, 2.0, 5.0, 10.0, 20.0};

// The length scale a kit's chain uses when the options give none: the value of the last LENGTH
// SCALE line of the chain keyword file (unset without one), read before the set-up, which passes
// over the line. A value that is not a positive number throws std::runtime_error naming the file.
std::optional<double> chain_length_scale(const std::string& keywordFile);

// Builds the whole kit in `folder` (created when missing; files of an earlier kit replaced).
ChannelKit build_channel_kit(const std::string& folder, const ChannelKitOptions& options = {});

// A copy of a built kit's files in another folder (for tests that change what they read): cheaper
// than building again. The chain input still names the folder the kit was built in.
ChannelKit copy_channel_kit(const ChannelKit& kit, const std::string& folder);

// The kit of the Jacksboro sample DEM (data ID "jb").
inline ChannelKit build_jacksboro_kit(const std::string& folder) {
  return build_channel_kit(folder);
}

// The reach generator on its own. Reaches run from junction to junction along the list's down
// links: vertex 1 is the downstream end (the junction node the reach flows into, or the outlet),
// then every node up to the next junction or a channel head; each vertex lies on its node's
// position (GetNodeX, GetNodeY). Fields ID (record number), DOWN_ID (0 at outlets) and LENGTH_M
// (polyline length through the vertices, so from the junction node for a reach that flows into
// another). At an outlet node that is itself a junction, the first branch of the node's upstream
// list (the largest once ordered by area) carries the outlet reach; every other branch becomes an
// outlet of its own (DOWN_ID 0) whose vertex 1 is its own first node, not the junction: a reach
// can only flow into another through that reach's vertex 2 or above, and a walk up from an outlet
// reach's vertex 1 follows the first upstream links, so it would never meet such a branch's end.
struct GeneratedReaches {
  std::int64_t reaches = 0;
  double length = 0.0;
  std::vector<std::int32_t> downID;  // DOWN_ID of each record
};
GeneratedReaches write_kit_reaches(const CHANNELNODELIST_TYPE& list, const std::string& base,
                                   bool withDownID = true);

// Puts every node's position (GetNodeX, GetNodeY: its cell's centre plus its offset) on the centre
// of its own DEM cell by dropping its smoothing offset, so that a vertex laid on the node's position lies in
// the node's cell by every reader's rule, GDAL's as well as the suite's. The node's cell position (DEMX,
// DEMY, the cell's south-western corner) is kept. Returns the nodes whose position changed.
std::int64_t place_nodes_at_cell_centres(CHANNELNODELIST_TYPE& list);

// The folder of the sample data sets (examples/).
std::string examples_folder();

}  // namespace kestrand::channel_kit
