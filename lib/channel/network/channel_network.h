// The reach network (`CHANNELNETWORK_TYPE`, ChannelNetwork_Module): a polyline table of channel
// reaches read from a reach shapefile, one topology record (`REACHTYPE`) per record, and the numbers
// of the table fields that carry reach attributes. Reach i is record i, line i and `reach[i]`
// (1-based); vertex 1 of a reach line is its downstream end. Lengths in metres, areas in km2.
// Operations that set `status` set it -1 on entry and 0 on success and print their reports at once
// (`report_now`); getters return the missing values listed with them.
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datatable/vector_tables.h"
#include "grid/grid.h"

namespace kestrand {

class DEM_TYPE;
struct RoadDensityResults;
struct LinearFunctionType;

// Options of `SumUpstream` and `SumDownstream`; an absent option takes its default for the call:
// `mean` a length-weighted mean instead of a sum (false); `byChannel` only the reaches of the
// reach's own channel (false); `toOutlet` down to the outlet (true), else to the lower end of the
// reach's channel; `nodata` the input value of a missing value (none); `waterbodyField` an integer
// field whose values of 1 or more mark lakes and `flagField` one that decides which reaches count
// (none; a blank name is none); `flagValue` the flag a counted reach carries (none: 1 or more).
struct SumUpstreamOptions {
  std::optional<bool> mean = std::nullopt;
  std::optional<bool> byChannel = std::nullopt;
  std::optional<float> nodata = std::nullopt;
  std::optional<std::string> waterbodyField = std::nullopt;
  std::optional<std::string> flagField = std::nullopt;
  std::optional<std::int32_t> flagValue = std::nullopt;
};
struct SumDownstreamOptions {
  std::optional<bool> toOutlet = std::nullopt;
  std::optional<bool> mean = std::nullopt;
  std::optional<float> nodata = std::nullopt;
  std::optional<std::string> waterbodyField = std::nullopt;
  std::optional<std::string> flagField = std::nullopt;
  std::optional<std::int32_t> flagValue = std::nullopt;
};

// The running value of a downstream minimum or maximum walk: `value` starts at the walk's start
// value and `valid` says whether a value other than -9999 has been met below.
struct DownstreamExtreme {
  double value = 0.0;
  bool valid = false;
};
// The start values the reach analysis gives the walks: the largest finite real64 for the minimum,
// -9.999E33 (a real32 constant, widened) for the maximum.
inline constexpr double kDownstreamMinStart = 1.7976931348623157e308;
inline constexpr double kDownstreamMaxStart = static_cast<double>(-9.999e33f);

// One reach's topology. Names: `numUp` and `upReach` are also called `nUpReaches` and
// `upReaches`. The links (`lengthLink`, `areaLink`, `upLengthLink`) refer to values held elsewhere
// (not owned); nothing in the suite sets them, and the analyses test whether they are present.
struct REACHTYPE {
  std::int32_t numUp = 0;             // number of upstream reaches: the entries of `upReach`
  std::int64_t downReach = 0;         // downstream reach; 0 outlet; -1 down ID outside the ID range
  std::vector<std::int64_t> upReach;  // upstream reaches; empty ("not allocated") while numUp is 0
  float* lengthLink = nullptr;
  float* areaLink = nullptr;
  std::optional<float> rightWingArea;  // created and filled by the wing areas
  std::optional<float> leftWingArea;
  double* upLengthLink = nullptr;
};

// The reach array, numbered from 1; "allocated" is kept apart from the size (a table of no records
// has an allocated array of no reaches).
class ReachArray {
 public:
  bool allocated() const { return allocated_; }
  // A fresh array of max(n, 0) reaches.
  void allocate(std::int64_t n) {
    reaches_.assign(static_cast<size_t>(n > 0 ? n : 0), REACHTYPE());
    allocated_ = true;
  }
  void release() {
    std::vector<REACHTYPE>().swap(reaches_);
    allocated_ = false;
  }
  std::int64_t size() const { return static_cast<std::int64_t>(reaches_.size()); }
  bool has(std::int64_t i) const { return i >= 1 && i <= size(); }
  REACHTYPE& operator[](std::int64_t i) {
    assert(has(i));
    return reaches_[static_cast<size_t>(i - 1)];
  }
  const REACHTYPE& operator[](std::int64_t i) const {
    assert(has(i));
    return reaches_[static_cast<size_t>(i - 1)];
  }

 private:
  std::vector<REACHTYPE> reaches_;
  bool allocated_ = false;
};

// Where the members are defined: the reach array, links, geometry and attribute getters in
// channel_network.cpp; `RouteArbitraryReaches` in reach_routing.cpp; `WriteDataFile` and
// `ReadDataFile` in reach_nodes.cpp (beside `MatchNodesToReaches`); `WriteDownIDcsvFile` in
// reach_network_reader.cpp (beside `GetChannelNetwork`, the constructor). The reach analyses add
// their members in files of their own.
class CHANNELNETWORK_TYPE : public LINEVECTORTYPE {
 public:
  std::int32_t channelCount = 0;      // channels numbered by the channel numbering
  std::int32_t downIDField = 0;       // "DOWN_ID" or "DOWNID"
  std::int32_t channelIDField = 0;    // "ChannelID"
  std::int32_t lengthField = 0;       // "LENGTH_M", "LENGTH_M__"; "REACHLEN_M" after CalcToOutlet
  std::int32_t toOutletField = 0;     // "ToOutlet_m", "ToOutlet_M"
  std::int32_t areaField = 0;         // "AREA_SQKM", "AREA_KM2"
  std::int32_t widthField = 0;        // "ACW_M", "CHANWDTH_M", "WIDTH_M", "WIDTH"
  std::int32_t valleyWidthField = 0;  // "VALWID_5"
  std::int32_t gradientField = 0;     // read by Gradient; set by nothing in the suite
  std::int32_t upLengthField = 0;     // upstream channel length; set by nothing in the suite
  std::string demPath;                // data path and DEM ID of the DEM the reaches were read against
  std::string demID;
  std::string reachNodeFile;  // reach-to-node file without ".dat"; blank: defaulted when read
  ReachArray reach;

  // --- reach array and links --------------------------------------------------------------------
  // A fresh reach array of `count` (default RecordCount) reaches.
  void initReaches(std::optional<std::int64_t> count = std::nullopt);
  // downReach of reach i; -1 out of range (silent) and, with a report, while `reach` is not
  // allocated.
  std::int64_t DownReach(std::int64_t i) const;
  // Sets downReach of reach i (nothing out of range). No status.
  void SetDownReach(std::int32_t i, std::int32_t d);
  // count = numUp of reach i and `list` a copy of its upstream reaches (empty for none).
  void UpstreamReaches(std::int64_t i, std::int32_t& count, std::vector<std::int64_t>& list);
  // Appends every reach i with downReach d >= 1 to d's upstream list, in record order (adds to what
  // is there). No status change, no report.
  void LinkUpstreamReaches();
  // Empties every upstream list, so that LinkUpstreamReaches can build them afresh.
  void clear_upstream_links();
  // Orders every upstream list: reaches that begin in the cell of the reach's last vertex first,
  // each group by decreasing drainage area (`area_km2`), equal areas in their previous order.
  // Status -1 (after one report) when the contributing-area grid the order needs cannot be read.
  void orderReaches();
  // True when this network's contributing-area grid ("accum_") could not be read in this run.
  bool areaGridFailed() const;

  // --- geometry (forwarded to the line table) ---------------------------------------------------
  // x and y (and, when both are given, columns and rows) of reach i's vertices; status -1 and
  // empty arrays out of range.
  void ReachVertices(std::int64_t i, std::vector<double>& x, std::vector<double>& y,
                     std::vector<std::int32_t>* cols = nullptr, std::vector<std::int32_t>* rows = nullptr);
  std::int32_t ReachPointCount(std::int64_t i) const { return SegmentPointCount(i); }  // -9999 none
  std::int64_t ReachStartNode(std::int64_t i) const;  // -1 out of range; -9999 none recorded
  std::int64_t ReachEndNode(std::int64_t i) const;    // -1 out of range; -9999 none recorded
  // Records the end node, then (when that succeeded) the start node of reach i.
  void SetReachNodes(std::int64_t i, std::int64_t start, std::int64_t end);
  // Channel nodes the reaches yield: each reach's vertices, less the junction vertex of reaches
  // that have a downstream reach.
  std::int32_t NetworkNodeCount() const;

  // --- reach attributes -------------------------------------------------------------------------
  // Through widthField / lengthField / gradientField, else by looking up "Width" / "LENGTH_M" /
  // "GRADIENT" on each call; -1.0 out of range or (with a report) when neither exists.
  float Width(std::int64_t i) const;
  float Length_m(std::int64_t i) const;
  float Gradient(std::int64_t i) const;
  // Through toOutletField; -9999.0 out of range or (with a report) when it is not set.
  double DistanceToOutlet(std::int64_t i) const;
  // Drainage area in km2: from the area field (or a field "AREA_KM2"), else from the
  // contributing-area grid "accum_" (cells at vertex 2 times the cell area); -1.0 out of range or
  // after a report.
  float area_km2(std::int64_t i) const;
  // Adds "REACHLEN_M" and "ToOutlet_M", fills them and points lengthField and toOutletField at
  // them. Reaches below which lies no outlet keep -9999.0.
  void CalcToOutlet();

  // --- routing, reach-to-node file, down-ID file (in their own files) ---------------------------
  // Finds every reach's downstream reach by its vertex 1 when no reach has one yet, then builds
  // and orders the upstream lists. `grid`: the frame the vertex columns and rows refer to.
  void RouteArbitraryReaches(const GRID_HEADER& grid);
  // The reach-to-node file: 28-byte records of each reach's ID, down reach, end and start node.
  void WriteDataFile(std::string_view fileName);
  // Restores start and end nodes by reach ID; `matched` records found a reach, `count` the file's
  // record count. Then links and orders the upstream lists.
  void ReadDataFile(std::string_view fileName, std::int64_t& matched, std::int64_t& count);
  // The down-ID file shapefile + "_downID.csv": "ID,DOWNID", then one line per reach of positive ID.
  void WriteDownIDcsvFile(std::string_view shapefile);

  // --- channel numbers and the channel mask (channel_ids.cpp) -----------------------------------
  // Finds or adds the field "ChannelID" (I4, not written to output) and, when it adds it, numbers
  // every channel: outlets and side branches in record order, each channel painted up its first
  // upstream reaches. Numbers are unique per channel but not consecutive. Once the field is known,
  // returns at once (status 0).
  void SetChannelID();
  // Channel number of reach i; -1 out of range (silent) or after a failed numbering (reported).
  std::int32_t ChannelID(std::int64_t i);
  // A new I4 grid on `header`'s frame: 0, and at each reach vertex the reach's record number (by
  // reach) or channel number (by channel); vertex 1 of reaches with a downstream reach is left to
  // that reach; later reaches win shared cells. Both options true, or both false: a report and an
  // unsized grid. Vertices outside the grid are counted in one WARNING line; the grid's status is 0
  // unless its creation failed.
  I4GRID_TYPE ChannelMaskGrid(const GRID_HEADER& header, std::optional<bool> byReachID = std::nullopt,
                              std::optional<bool> byChannelID = std::nullopt);

  // --- upstream and downstream sums (reach_sums.cpp) --------------------------------------------
  // For every reach, the sum (or length-weighted mean) of `inField` over the reach and the reaches
  // upstream of it (all, or with `byChannel` those of its own channel), written into `outField`
  // (integer fields truncate toward zero). Waterbody reaches receive 0 and cut off what lies above.
  void SumUpstream(std::string_view inField, std::string_view outField,
                   const SumUpstreamOptions& options = {});
  // The same over the reach and the reaches below it, down to the outlet (`toOutlet`, default) or
  // to the lower end of its own channel.
  void SumDownstream(std::string_view inField, std::string_view outField,
                     const SumDownstreamOptions& options = {});
  // For every reach, its own value plus each downstream reach's value weighted by
  // 1 - (D(i) - D(j)) / R (limited to 0..1; D the distance to the outlet, R `referenceLength`(i)
  // or the largest distance in the network), or the length-weighted mean of the same. A reach whose
  // downstream links form a cycle ends the call with a report and status -1 (reaches before it in
  // record order are written).
  void distanceWeightedSumDownStream(std::string_view inField, std::string_view outField,
                                     std::optional<float> nodata = std::nullopt,
                                     std::optional<std::span<const double>> referenceLength = std::nullopt,
                                     std::optional<bool> lengthWeighted = std::nullopt);
  // Raises every reach's width (width field) to the largest of 0, its own and any upstream width.
  void MaxUpstream();

  // --- reach tree walks (reach_tree_walks.cpp) --------------------------------------------------
  // Stream order of reach r and every reach above it, written into `field` (I4); `order` is r's.
  // Upstream lists of three or more are taken one reach at a time in list order. False (status -1)
  // after the report of upstream lists that form a cycle; so for the two walks below.
  bool SetStreamOrder(std::int64_t r, std::int32_t field, std::int32_t& order);
  // For reach r and every reach above it, the minimum (maximum) of `inField` over the reach and
  // the reaches below it, with `running` the value carried in from below; written as R8 into
  // `outField`. Values of -9999 take no part; a reach with no other value below it gets -9999.
  bool SetDownstreamMin(std::int64_t r, std::int32_t inField, std::int32_t outField,
                        DownstreamExtreme& running);
  bool SetDownstreamMax(std::int64_t r, std::int32_t inField, std::int32_t outField,
                        DownstreamExtreme& running);
  // The two passes over the valley-constraint classes of text field `field`: pass 1 decides
  // "INDETERMINATE" reaches from their channel neighbours, pass 2 marks "EXPANDING" and
  // "CONTRACTING" reaches between a constrained and an unconstrained neighbour.
  void decide_indeterminate_reaches(std::int32_t field);
  void mark_valley_transitions(std::int32_t field);

  // --- drainage wings of reaches (reach_wings.cpp) ----------------------------------------------
  // Paints into `wing` (made anew on the DEM frame) every hillslope cell whose D8 path enters a
  // channel cell of a reach: -v from the left, +v from the right looking downstream, 0 on channel
  // cells; v the record ID (`byID`, default) or record number (`byNum`). Status in `wing.status`.
  void delineateWings(I4GRID_TYPE& wing, DEM_TYPE& dem, std::optional<bool> byID = std::nullopt,
                      std::optional<bool> byNum = std::nullopt);
  // Fills every reach's `rightWingArea` and `leftWingArea` (m2: wing cells plus half of each channel
  // cell the reach owns) from `delineateWings` by record number; `wing`, when given, keeps the grid.
  void WingArea(DEM_TYPE& dem, I4GRID_TYPE* wing = nullptr);

  // --- road density by reach (road_density.cpp) -------------------------------------------------
  // Road lengths on each reach's wings from the road-segment shapefile and their densities (road
  // km per km2), locally and summed up- and downstream, as the reach analysis asks with
  // `arguments`. `byReach` and `flagValue` are the analysis's own settings, which this sets.
  void CalcRoadDensity(DEM_TYPE& dem, const std::vector<std::string>& arguments, RoadDensityResults& results,
                       bool& byReach, std::int32_t& flagValue);

  // --- the reach analysis (reach_analyses.cpp; `Analyses` in reach_analyses.h) -------------------
  // Computes every reach analysis the attribute list asks for into the reach table (entry i
  // describes field i). `dem` is needed by road densities and adjacent contributing areas.
  void analysis(std::vector<ATTRIBUTETYPE>& attributeList, DEM_TYPE* dem = nullptr);

  // --- linear transforms of reach fields (linear_function.cpp; types in linear_function.h) -------
  // result[r - 1] = the function of reach r's real fields, for every record r (empty after a
  // failure before any value was computed). Failures print one console line; status -1.
  void LinearFunc(const LinearFunctionType& function, std::vector<float>& result);

  // --- upstream channel length and drainage density (upstream_length.cpp) ------------------------
  // For every reach below which an outlet lies, the length (m) of the reach and of every reach
  // above it whose drainage area is at least `minArea` km2 (default 0), stored in the upstream-length
  // field and the upstream-length links where they exist.
  void UpstreamChannelLength(std::optional<float> minArea = std::nullopt);
  // The stored total of reach i (metres, not divided by 1000); -1.0 out of range or unset.
  float UpstreamLengthKM(std::int64_t i) const;
  // UpstreamLengthKM(i) / area_km2(i), raised to 0 when negative; -1.0 when it cannot be computed.
  float DrainageDensity(std::int64_t i) const;

  // --- flow length to the channel (flow_length.cpp) ----------------------------------------------
  // For every cell whose D8 path reaches a channel cell of a reach of positive ID: the path length
  // (DEM units), the mean slope down to the channel cell, and the reach ID signed by bank (- left,
  // + right, looking downstream) in `channelMaskGrid`, whose channel cells hold record numbers.
  // The three grids are made anew on the DEM frame; the DEM's elevations must be loaded.
  void FlowLength(DEM_TYPE& dem, R4GRID_TYPE& flowLengthGrid, I4GRID_TYPE& channelMaskGrid,
                  R4GRID_TYPE& meanslope);

 private:
  // Paints the vertex cells of the channel mask into `grid` (made, 0 everywhere): the number of
  // vertices outside the grid, `failed` set when a cell write fails.
  std::int64_t paint_channel_mask(I4GRID_TYPE& grid, bool byChannel, bool& failed);
  // A new mask grid on `header`'s frame, painted; `outside` receives the vertices outside it.
  I4GRID_TYPE make_channel_mask(const GRID_HEADER& header, bool byChannel, std::int64_t& outside);
  // area_km2 without its report: `message` receives the report's message (empty when none).
  float area_lookup(std::int64_t i, std::string& message) const;
  // A real field's value at record i, narrowed to 4 bytes; `message` set for a field of another type.
  float real_field_value(std::int32_t field, std::int64_t i, std::string& message) const;
};

// Run-wide state of the channel-network module: the contributing-area grid that `area_km2` reads
// once and every network of the run shares, with its cell area, and the reach analysis's sum names. `reset()`
// returns it to the start of a run (releasing the grid and any scratch file it has). The sum settings of the
// reach analysis that live for the whole program (blank at its start): the field to sum, the output name, the
// lake field name and the flag field name of the last sum request that named them.
struct ReachSumNames {
  std::string fieldToSum;
  std::string outputName;
  std::string lakeField;
  std::string flagField;
};

struct ChannelNetworkModuleState {
  ReachSumNames sumNames;  // carried from one reach-analysis sum request to the next
  R4GRID_TYPE accumGrid;
  std::string accumName;     // the grid's file name; another name is read anew
  bool accumFailed = false;  // the read of `accumName` failed: later calls report at once
  float cellAreaKm2 = 0.0f;
  void reset();
};
ChannelNetworkModuleState& channel_network_module_state();

}  // namespace kestrand
