// The channel node list (`CHANNELNODELIST_TYPE`) and its node (`CHANNELNODE_TYPE`): a channel
// network held as nodes on DEM cells, each linked to one downstream node and to its upstream nodes.
// Node numbers are 1-based 64-bit integers (`node[i]`, i = 1..`nnodes`); in `down`, 0 marks an
// outlet and -1 a removed or unlinked node. Lengths are in the DEM's units (metres).
// Getters never fail: out of range they return the fixed values listed with them. Operations set
// `status` -1 on entry and 0 on success and print their reports at once (`report_now`).
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "channel/nodes/node_vector.h"
#include "inputfile/attribute_list.h"
#include "inputfile/input_file.h"
#include "platform/file_units.h"

namespace kestrand {

struct LWDPIECETYPE;  // a wood piece lying at a node (wood_piece.h)

// A typed node value (`gradient`, `fit_elev`, `precip`, `flow`, `width`, `depth`, `sinuosity`):
// absent until set; then either tied to the node's element of `att_values` in one attribute
// column, so that a change of either shows through the other, or a value of its own (a width set
// on a node that has none, a value carried into a clipped sub-network). Read and write it through
// `CHANNELNODE_TYPE::value`.
class NodeValueLink {
 public:
  bool associated() const { return column_ != 0; }
  // Ties the value to attribute column `column` (1-based) of the node's `att_values`.
  void tie(std::int32_t column) {
    assert(column >= 1);
    column_ = column;
  }
  // Gives the node a value of its own, not tied to any column.
  void own(float value) {
    column_ = kOwnValue;
    own_ = value;
  }
  // Disassociates the value; a tied column keeps what it holds.
  void release() { column_ = 0; }
  // The tied column (1-based), 0 when the value is absent or of its own.
  std::int32_t column() const { return column_ > 0 ? column_ : 0; }

 private:
  friend struct CHANNELNODE_TYPE;
  static constexpr std::int32_t kOwnValue = -1;
  std::int32_t column_ = 0;  // 0 absent, -1 own value, k >= 1 tied to column k
  float own_ = 0.0f;
};

// One channel node, with the defaults `Initialize` gives every node. Components in declaration
// order; its lists are `NodeVector`s (one pointer each while empty, so that a node of a large
// network holds little beyond its values); arrays that are "not allocated" are empty, "absent"
// scalars are empty optionals. List positions in the text (entry 1 of `up`, column k of
// `att_values`) are 1-based: `up[0]` is entry 1, the main stem once `OrderUpstreamByArea` has run.
struct CHANNELNODE_TYPE {
  double dem_x = 0.0;  // x of the node's DEM cell: its south-western corner, as base-node records give it
  double dem_y = 0.0;
  double dx = 0.0;  // offset of the node's position from its cell's centre (set by smoothing)
  double dy = 0.0;
  std::int32_t col = 0;                 // DEM column (1 = western); 0 or less: computed from dem_x
  std::int32_t row = 0;                 // DEM row (1 = northern); 0 or less: computed from dem_y
  std::int32_t d8 = 0;                  // D8 code 1..8 of the node's cell
  std::int32_t num_up = 0;              // entries of `up` in use; -1 marks a node pruned away
  std::int32_t channel_id = 0;          // channel number; -1 once unlinked or on no channel
  std::int32_t order = -1;              // Strahler order; -1 until computed
  std::int64_t down = -1;               // downstream node; 0 outlet; -1 removed or not linked
  NodeVector<std::int64_t> up;          // upstream nodes, largest area first once ordered; may start with -1
  double to_mouth = 0.0;                // distance along the node's channel from its mouth
  double to_outlet = 0.0;               // distance along the network down to the outlet
  double to_source = 0.0;               // longest distance up to a channel source
  float length = 0.0f;                  // channel length the node stands for
  float spare = -1.0f;                  // a further value with default -1.0, read only by GetData
  float area = 0.0f;                    // contributing area in DEM cells
  float elev = -9999.0f;                // elevation
  bool flag = false;                    // selection flag
  NodeVector<std::int32_t> categories;  // counts by category (GetNodeCategories)
  std::optional<std::int32_t> reach;    // reach index
  std::optional<std::int32_t> lake_id;
  std::optional<std::int32_t> basin_id;
  std::optional<std::int32_t> mark;        // free integer mark
  std::optional<std::int32_t> cell_count;  // valley-floor cells assigned to the node
  std::optional<double> inflow_count;      // raster cells counted into `inflow`
  std::optional<double> inflow;            // inflow value from a raster
  std::vector<float> area_fp;              // valley-floor area at each step height
  std::vector<float> valley_width;         // valley width at each step height
  NodeVector<std::int32_t> snap_ids;       // per barrier set: nearest barrier at or below, 0 none
  NodeVector<float> att_values;            // value in each attribute column (column k at [k-1])
  NodeValueLink gradient;
  NodeValueLink fit_elev;
  NodeValueLink precip;  // mean annual precipitation
  NodeValueLink flow;    // mean annual flow
  NodeValueLink width;   // channel width
  NodeValueLink depth;   // channel depth
  NodeValueLink sinuosity;
  LWDPIECETYPE* pieces = nullptr;          // first wood piece at the node (not owned here)
  std::optional<std::int32_t> span_count;  // wood pieces at the node spanning the channel
  std::optional<float> span_density;       // spanning pieces per unit channel length nearby
  NodeVector<float> inflow_cells;          // cells by flow-length class 0..K, cumulative
  NodeVector<float> inflow_sums;           // inflow values by flow-length class 0..K, cumulative
  std::optional<float> max_inflow_length;  // longest flow path into the node

  // The value a typed link refers to; nullptr when it is absent (or tied to a column the node's
  // `att_values` does not reach).
  const float* value(const NodeValueLink& link) const {
    if (link.column_ > 0)
      return static_cast<size_t>(link.column_) <= att_values.size() ? &att_values[link.column_ - 1] : nullptr;
    return link.column_ == NodeValueLink::kOwnValue ? &link.own_ : nullptr;
  }
  float* value(NodeValueLink& link) {
    return const_cast<float*>(static_cast<const CHANNELNODE_TYPE&>(*this).value(link));
  }
  // The upstream entries in use: `num_up` (never more than `up` holds; none when negative).
  std::int32_t up_count() const {
    if (num_up <= 0) return 0;
    return up.size() < static_cast<size_t>(num_up) ? static_cast<std::int32_t>(up.size()) : num_up;
  }
};

// The node array, numbered from 1. "Allocated" is kept apart from the size, as a list may hold an
// allocated array of no nodes; `nnodes` of the list is kept apart from both (see `Initialize`).
class NodeArray {
 public:
  bool allocated() const { return allocated_; }
  // A fresh array of n default nodes (n >= 0).
  void allocate(std::int64_t n) {
    nodes_.assign(static_cast<size_t>(n), CHANNELNODE_TYPE());
    allocated_ = true;
  }
  void release() {
    std::vector<CHANNELNODE_TYPE>().swap(nodes_);
    allocated_ = false;
  }
  // Keeps nodes 1..n (0 <= n <= size()) and drops the others, in place: the storage stays, so no
  // second array of nodes is made.
  void truncate(std::int64_t n) {
    assert(n >= 0 && n <= size());
    nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(n), nodes_.end());
  }
  std::int64_t size() const { return static_cast<std::int64_t>(nodes_.size()); }
  CHANNELNODE_TYPE& operator[](std::int64_t i) {
    assert(i >= 1 && i <= size());
    return nodes_[static_cast<size_t>(i - 1)];
  }
  const CHANNELNODE_TYPE& operator[](std::int64_t i) const {
    assert(i >= 1 && i <= size());
    return nodes_[static_cast<size_t>(i - 1)];
  }
  auto begin() { return nodes_.begin(); }
  auto end() { return nodes_.end(); }
  auto begin() const { return nodes_.begin(); }
  auto end() const { return nodes_.end(); }

 private:
  std::vector<CHANNELNODE_TYPE> nodes_;
  bool allocated_ = false;
};

// The channel node list.
//
// Names. The node-list routines are described in three places under different names for the same
// components; the code uses the first column. Routine texts shown to users keep each routine's
// own spelling ("Initialize in channelNode_Module", "GetChannels in ChannelNode_Module").
//
//   code (node)         other spellings
//   dem_x, dem_y        DEMX, DEMY; "x and y of the node's DEM cell" (its south-western corner)
//   dx, dy              xOffset, yOffset; "the smoothed offset"
//   d8                  D8
//   down                downNode
//   num_up              nUp
//   up                  upNodes
//   channel_id          channelID, chanID
//   to_mouth, ...       toMouth, toOutlet, toSource
//   elev                elevation
//   flag                flag (an int(4) used as a logical)
//   snap_ids            barrierID
//   att_values          values
//   fit_elev            fitElev, FitElev
//   precip, flow        meanAnnualPrecip, meanAnnualFlow
//   inflow_cells        "the cumulative profile" (by flow-distance band)
//   inflow_sums         "the second profile"
//   max_inflow_length   "the largest flow distance"
//
//   code (list)         other spellings
//   data_id             dataID
//   dem_file            demFile
//   precip_file         precipFile
//   precip_factor       precipFactor
//   cell_km2            cellAreaKm2
//   instr_unit          instructionUnit
//   param_unit          parameterUnit
//   att_unit            attributeUnit
//   att_list            attributes
//   grad_column         gradientColumn
//   step_heights        valleyHeights, valleySteps
//   n_inflow_classes    "the number of flow-distance bands"
//   elev_floor          "the elevation floor" (the unnamed real of default -9999.0)
//   sinuosityMethod,    the two node-attribute counters that `Initialize` zeroes
//   sinuosityLength
//   attributeHeader     the keyword-file component (the node-attribute header)
//   valleyParameterFile the input data file name given to the list builder
//   waterMaskFile       the text whose presence adds the water-mask option to the valley width
//
// Operations. The life cycle, the node accessors, the links and the flags are members (this header,
// channel_node_list.cpp). The other bound operations are free routines taking the list first, in
// the header of their family: `GetChannels`, `GetChannelRoots`, `CalcStrahlerOrder` (channels.h);
// `ClipNet`, `ClipFlaggedNodes`, `PruneToFlaggedNodes` (subnetworks.h); the wood pieces at the nodes
// (node_pieces.h); ...
// Every walk over upstream links uses `walk_upstream` (upstream_walk.h).
//
// Memory: about 470 bytes per node plus its `up` entries and whatever arrays the node carries.
struct CHANNELNODELIST_TYPE {
  std::int32_t status = 0;
  std::int32_t instr_unit = 0;  // unit of the open instruction file; 0 none
  std::int32_t param_unit = 0;  // unit of the open regression-parameter file; 0 none
  std::int32_t att_unit = 0;    // unit of the open node-attribute data file
  std::int32_t ncols = 0;
  std::int32_t nrows = 0;
  std::int32_t grad_column = 0;  // attribute column of the gradient; 0 or less none
  std::int32_t ncat = 0;         // distinct categories of the last categorical raster
  std::optional<std::int32_t> n_inflow_classes;
  std::vector<std::int32_t> dict;  // category value to category number; dict[0] is value `dict_first`
  std::int32_t dict_first = 0;
  std::int64_t nnodes = 0;
  float precip_factor = 0.0f;
  float cell_km2 = 0.0f;  // cellsize squared / 1,000,000
  float elev_floor = -9999.0f;
  std::vector<float> step_heights;  // valley step heights of every node's area_fp and valley_width
  double xmin = 0.0;                // x of the western column, y of the southern row
  double ymin = 0.0;
  double cellsize = 0.0;
  std::string climate = "HUMID";
  // Texts: empty means absent (never set).
  std::string path;
  std::string data_id;
  std::string precip_file;
  std::string valleyParameterFile;
  std::string dem_file;
  std::string waterMaskFile;
  char units = 'm';  // 'f' feet; anything else metres
  std::int32_t sinuosityMethod = 0;
  float sinuosityLength = 0.0f;
  INPUTFILETYPE attributeHeader;
  std::int64_t attributeFileSize = 0;  // bytes of the node-attribute data file
  // The open node-attribute data file (on unit `att_unit`); shared so that copies of the list
  // keep one file.
  std::shared_ptr<BinaryFile> attributeFile;
  // The lines of the attached instruction and parameter files (on `instr_unit`, `param_unit`),
  // read once when they are attached; their readers take items by line position.
  std::vector<std::string> instructionLines;
  std::vector<std::string> parameterLines;
  std::string parameterFileName;  // the parameter file's name as given, for the readers' reports
  NodeArray node;
  std::vector<ATTRIBUTETYPE> att_list;
  // Wood pieces placed at the nodes (`NewPiece`, `AddPieceToNode`): the list shares their
  // ownership, so the nodes' links stay valid; pieces that end stay allocated. Kept by
  // `FreeNodeArray`; a copy of the list links the same pieces.
  std::vector<std::shared_ptr<LWDPIECETYPE>> held_pieces;

  // --- life cycle -------------------------------------------------------------------------------
  // Allocates `node` with max(n, 0) default nodes and sets `nnodes` = n (negative n kept as given).
  // Fails (code 200, "node array") when the array already exists: call `FreeNodeArray` first.
  void Initialize(std::int64_t n);
  // Releases the nodes, the attribute columns, the arrays and texts of the list and closes an open
  // parameter file; `nnodes` is left as it was. Wood pieces at the nodes are not freed.
  void FreeNodeArray();
  bool HasNodes() const { return nnodes > 0; }
  std::int64_t GetNNodes() const { return nnodes; }
  void SetUnits(char c) { units = c; }
  void SetNodeListPath(std::string_view text);
  // Sets the DEM geometry: xmin to xmax is the full width of `ncols` cells. Without xmax, both
  // `ncols` and `cellsize` are needed; without `nrows`, ymax is. "Insufficient arguments" else.
  void SetExtent(double xmin, double ymin, std::optional<double> xmax = std::nullopt,
                 std::optional<double> ymax = std::nullopt, std::optional<std::int32_t> ncols = std::nullopt,
                 std::optional<std::int32_t> nrows = std::nullopt,
                 std::optional<double> cellsize = std::nullopt);
  // First and last column and row positions, (ncols - 1) and (nrows - 1) cells apart.
  void GetListExtent(double& xminOut, double& xmaxOut, double& yminOut, double& ymaxOut,
                     double& cellsizeOut) const;

  // A node number of this list: 1..nnodes (and within the node array).
  bool in_range(std::int64_t n) const { return n >= 1 && n <= nnodes && n <= node.size(); }

  // --- getters (out of range: the value after the colon) ----------------------------------------
  double GetNodeDEMX(std::int64_t n) const;  // dem_x: -1
  double GetNodeDEMY(std::int64_t n) const;  // dem_y: -1
  // The node's position: its cell's centre plus its offset, dem_x + cellsize / 2 + dx (the one
  // place where the half cell between a cell's corner-based position and its centre is added,
  // whatever made the node). Node points, the node CSV's X and Y, reach vertices, samples of other
  // grids and link distances use it.
  double GetNodeX(std::int64_t n) const;  // dem_x + cellsize / 2 + dx: -1
  double GetNodeY(std::int64_t n) const;  // dem_y + cellsize / 2 + dy: -1
  // The south-western corner of column c and of row r of the list's geometry: the cell position
  // (dem_x, dem_y) a node in that cell has.
  double CellX(std::int32_t c) const { return xmin + cellsize * static_cast<double>(c - 1); }
  double CellY(std::int32_t r) const { return ymin + cellsize * static_cast<double>(nrows - r); }
  std::int32_t GetNodeCol(std::int64_t n) const;        // col, or computed from dem_x: -1
  std::int32_t GetNodeRow(std::int64_t n) const;        // row, or computed from dem_y: -1
  std::int32_t GetNodeChannelID(std::int64_t n) const;  // -1
  std::int32_t GetStrahlerOrder(std::int64_t n) const;  // -1
  std::int64_t GetDownNode(std::int64_t n) const;       // -1
  std::int32_t NumUpNodes(std::int64_t n) const;        // num_up: -1
  // Entry i (1-based) of `up` when num_up is not 0; 0 when it is 0 (or i is outside the list);
  // -1 out of range.
  std::int64_t GetUpNode(std::int64_t n, std::int32_t i) const;
  double GetNodeToMouth(std::int64_t n) const;          // -1
  double GetNodeToOutlet(std::int64_t n) const;         // -1
  double GetNodeToSource(std::int64_t n) const;         // -1
  float GetNodeLength(std::int64_t n) const;            // -1
  float GetNodeAreaKm2(std::int64_t n) const;           // area x cell_km2: -9999
  float GetNodeElevation(std::int64_t n) const;         // -9999
  float GetNodeFitElev(std::int64_t n) const;           // -9999, also when absent
  float GetNodeMeanAnnualPrecip(std::int64_t n) const;  // -1, also when absent
  float GetNodeMeanAnnualFlow(std::int64_t n) const;    // -1, also when absent
  float GetNodeDepth(std::int64_t n) const;             // -1, also when absent
  float GetNodeSinuosity(std::int64_t n) const;         // -1, also when absent
  // att_values(grad_column) when grad_column > 0, else `gradient`: -1, also when absent.
  float GetNodeGradient(std::int64_t n) const;
  std::int32_t GetNodeReach(std::int64_t n) const;    // -1, also when absent
  std::int32_t GetNodeLakeID(std::int64_t n) const;   // -9999, also when absent
  std::int32_t GetNodeBasinID(std::int64_t n) const;  // -9999, also when absent
  std::int32_t GetNodeMark(std::int64_t n) const;     // -9999, also when absent
  float GetNodeCellCount(std::int64_t n) const;       // -1, also when absent
  bool GetFlag(std::int64_t n) const;                 // false
  bool IsFlagged(std::int64_t n) const { return GetFlag(n); }
  // The channel width: `width` when set, else the node's value in the width column ("WIDTH",
  // "Width" or "width") when the list has one, else -1.0 (also out of range).
  float GetNodeWidth(std::int64_t n) const;

  // --- setters (status -1 and nothing changed out of range, else 0) -----------------------------
  void SetNodeLocation(std::int64_t n, double x, double y, std::int32_t c, std::int32_t r);
  // A node at position (x, y) in cell (c, r): the cell's position (CellX, CellY) and the offset
  // from the cell's centre to (x, y), so that GetNodeX and GetNodeY give (x, y) back.
  void SetNodePosition(std::int64_t n, double x, double y, std::int32_t c, std::int32_t r);
  void SetNodeElevation(std::int64_t n, float value);
  void SetNodeArea(std::int64_t n, float value);  // in cells
  void SetNodeD8(std::int64_t n, std::int32_t value);
  // A negative value makes `reach` absent; otherwise it is stored (in 32 bits).
  void SetNodeReach(std::int64_t n, std::int64_t value);
  void SetNodeMark(std::int64_t n, std::int32_t value);
  // A node without a width gets a value of its own; a tied width changes its column.
  void SetNodeWidth(std::int64_t n, float w);
  // No status; a node out of range is left alone.
  void SetFlag(std::int64_t n, bool value);
  void SetAllFlags(bool value);

  // --- links ------------------------------------------------------------------------------------
  // Links node n to newDown: unlinking (newDown <= 0) takes n out of its downstream node's list
  // (dropping placeholder entries there too) and sets channel_id -1; linking appends n to
  // newDown's list. Relink only after unlinking. Status -1 when n or newDown is out of range.
  void SetDownNode(std::int64_t n, std::int64_t newDown);
  // Removes n and everything upstream of it (down -1), taking upstream entries last to first.
  void RemoveUpstream(std::int64_t n);
  // Orders every node's `up` by the contributing area of the entries, largest first, equal areas in
  // their previous order.
  void OrderUpstreamByArea();

  // --- counts and measures ----------------------------------------------------------------------
  // Adds n and every node upstream of it to `count`; with onlyFlagged true only flagged upstream
  // nodes are followed (n itself always counts). Nothing for a node out of range.
  void CountUpstream(std::int64_t n, std::int64_t& count,
                     std::optional<bool> onlyFlagged = std::nullopt) const;
  // Adds n, and the whole trees above its flagged upstream neighbours, to `count`.
  void CountFlaggedUpstream(std::int64_t n, std::int64_t& count) const;
  // Distinct positive reach indices; -9999 when no node has one.
  std::int32_t CountReaches() const;
  // Nodes of one channel, from its mouth (roots(channel) when given) up the main stem.
  std::int32_t CountChannelNodes(std::int32_t channel,
                                 const std::vector<std::int64_t>* roots = nullptr) const;
  // Two points one channel width either side of the node, across the line from its downstream to
  // its upstream neighbour: [0] = point 1 (right, facing upstream), [1] = point 2; each {x, y}.
  // All -1 for a single isolated node (or a node out of range).
  std::array<std::array<double, 2>, 2> GetBankPoints(
      std::int64_t n, std::optional<std::int32_t> channel = std::nullopt) const;
  // Contributing area gained per unit channel length within `window` either side of the node (the
  // downstream side kept on the node's channel); -9999 when the window has no length.
  float LocalAreaPerLength(std::int64_t n, double window) const;
};

// Run-wide settings of the channel-node module: what outlives one operation and one list.
// `reset()` returns them to the start of a run, so tests can run programs in-process one after
// another.
struct ChannelNodeModuleState {
  // Debug switch: set by the valley width from its parameter file's DEBUG line and never cleared in
  // a run; the inflow set-up and the raster summaries write check rasters while it is on.
  bool debugMode = false;
  // Active coefficients of the junction-effect probability (set from `climate` before each use).
  float junctionCoefA = 3.79f;
  float junctionCoefB = 1.96f;
  // Recompute switches of the hydraulic attributes: on once a stored column could not be read (or a
  // caller asked for it), they make later calls in the run compute and replace the column instead of
  // reading it; each goes off again only in a call whose list has no such column.
  bool precipRecompute = false;  // GetMeanAnnualPrecip
  bool flowRecompute = false;    // GetMeanAnnualFlow
  bool flowForce = false;        // GetMeanAnnualFlow: stays on once set
  bool widthRecompute = false;   // GetChannelWidth
  // Sinuosity window of the last CalcSinuosity call that chose one: true a fixed length in metres,
  // false a number of channel widths.
  bool sinuosityFixedLength = false;
  // The on-disk choice of the inflow grids (`BuildInflowGrids`): kept from the last call that gave one.
  bool inflowGridsOnDisk = false;
  // Modes of the class-based inflow totals: mean until a call asks for sums, for the rest of the run;
  // the per-reach operation also keeps its last file-set ID and file switch.
  bool totalInflowMean = true;
  bool reachInflowMean = true;
  std::optional<std::string> reachInflowFileID;
  bool reachInflowFromFiles = true;
  // GetData: the water-mask file of the last water-mask entry that named one, and the two field
  // names of the tree-height shapefile of the wood accumulation types; kept across entries and calls.
  std::string waterMaskFile;
  std::string treeHeightIdField;
  std::string treeHeightField;
  // Swapped with a fresh state rather than assigned from a temporary: GCC 12 at -O2 and above
  // takes the moved-from optional text of a temporary for uninitialised and warns in every caller.
  void reset() {
    ChannelNodeModuleState fresh;
    std::swap(*this, fresh);
  }
};
ChannelNodeModuleState& channel_node_module_state();

}  // namespace kestrand
