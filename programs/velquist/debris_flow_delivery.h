// The debris-flow delivery of a Velquist run (`DebrisFlowDelivery`): every cell of positive landslide
// density starts a flow that follows the D8 path and the channel nodes; the results are, per node,
// the probability that a flow reaches it (`nodeProb`, element i for node i, element 0 unused), per
// cell the probability of being traversed by a delivered flow (`trav`) and, per source cell, the
// probability that its flow reaches a flagged node (`deliv`). Columns and rows 1-based, lengths
// metres, densities per square kilometre. Failures: the DEM's and the node list's `status` -1 after
// a printed report ("DebrisFlowDelivery in landslideModule"); 0 after success.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"
#include "grid/grid.h"

namespace kestrand::velquist {

inline constexpr const char* kDebrisFlowRoutine = "DebrisFlowDelivery in landslideModule";

// The length of one D8 step by code (0 for a cell without a direction, and 1..8): the cell size
// along the axes and for code 0, the cell size times 1.4142135623730951 along the diagonals.
std::array<double, 9> d8_step_lengths(double cellsize);

// The delivery of the delivered sources of one routing: a bit for each such cell and their values
// in scan order (the sources are routed in scan order and each is delivered at most once), a bit a
// cell and 8 bytes a delivered source instead of a grid of 8-byte cells. The values are held in
// memory, or (`keep_values_in_file`) in a temporary file beside a given name, written in blocks as
// they come and read back in blocks, so that only the marks take memory; the file goes with the
// object (and when it is made anew or `reset` without a file).
class DeliveredSources {
 public:
  DeliveredSources();
  explicit DeliveredSources(std::int64_t cells);
  DeliveredSources(DeliveredSources&&) noexcept;
  DeliveredSources& operator=(DeliveredSources&&) noexcept;
  ~DeliveredSources();
  // From now on the values go to a new temporary file beside the user path `besideName` (hidden in
  // its folder, locked while open, removed by `reset`, by a later call and with the object); false,
  // the values kept in memory, when the file cannot be made. Recorded values move there.
  bool keep_values_in_file(const std::string& besideName);
  // No deliveries on a frame of `cells` cells; a file the values go to is kept (emptied).
  void reset(std::int64_t cells);
  // Records the delivery `y` of the source `flat` (0-based, scan order), after every earlier one.
  void add(std::int64_t flat, double y);
  // Writes each value into its cell of `deliv`, in memory or in its scratch file; every other cell
  // keeps its value.
  void store(R8GRID_TYPE& deliv) const;
  // Row r (1-based) of a frame of `ncols` columns as the deliv grid holds it: the recorded values
  // and 0 in every other cell. Rows asked for in increasing order cost their cells; any other
  // order counts the marks from the start.
  void row(int r, int ncols, double* out) const;
  // True once a block of the values' file could not be read back (reported with code 3 and the
  // file's name); the values read since are 0. A block the file does not take (a full disk) brings
  // the values back to memory, where they stay.
  bool failed() const { return failed_; }
  // The Linux path of the values' file ("" when they are held in memory).
  std::string file_path() const;

 private:
  double value(std::int64_t i) const;
  void flush_tail();

  struct ValueFile;
  std::vector<std::uint64_t> marked_;
  std::deque<double> values_;  // no reallocation as it grows (values held in memory)
  std::unique_ptr<ValueFile> file_;
  std::int64_t count_ = 0;  // values recorded
  mutable bool failed_ = false;
  // Where the next row in order starts: its row number and the index of its first value.
  mutable int nextRow_ = 1;
  mutable std::int64_t next_ = 0;
};

// Makes `deliv` on `frame` (0 in every cell) with the recorded deliveries, and lets `delivered`
// go; false after the report "CreateGrid failed for deliv".
bool MakeDeliveryGrid(const GRID_HEADER& frame, DeliveredSources& delivered, R8GRID_TYPE& deliv);

// Loads the DEM's elevation, gradient and plan-curvature layers when absent, computes its D8 layer,
// routes every flow, writes "chanNodes_" + DEM ID (field "DebrisFlow") in the data path and frees
// the gradient, plan-curvature and D8 layers again. A flow that comes back round a loop of D8
// directions ends the routine with status -1 and a report naming a cell of the loop.
// A layer of elevations read here (absent on entry) goes while the flows are routed and is read
// again for the mask. The terms a cell gives every flow through it (its next cell, slope ratio,
// scour and deposition probabilities and their products with its step length) are kept for
// recently met cells; a flow takes its loss factor only on the nodes and where its stop test
// could pass, and each cube root once per scour sum; a flow ends where its path can meet no node
// and no loop (same results as taking every term at every step of the whole path).
// The delivery of the delivered sources is kept in scan order while the flows are routed and the
// deliv grid made from it afterwards.
// Peak memory per cell while routing: trav (8 bytes), D8 codes (1), gradient and plan curvature
// (8), the elevations (4) when the caller holds them, 3 bits (4 while the dead ends are found),
// and 8 bytes per delivered source unless their values are kept in a file, besides the density
// grid (8) when it is given as a grid;
// after it, trav and deliv (16 bytes; 8 and the recorded deliveries when they are kept as
// recorded); per node about 40 bytes; 8 MB of kept terms.
void DebrisFlowDelivery(DEM_TYPE& dem, const R8GRID_TYPE& density, CHANNELNODELIST_TYPE& nodeList,
                        std::vector<double>& nodeProb, R8GRID_TYPE& trav, R8GRID_TYPE& deliv);
// The same routing, the deliveries kept as recorded (MakeDeliveryGrid makes the deliv grid of them).
// With `releaseValleyProfiles` the nodes' valley-floor areas and widths by step height go once the
// routing's node tables are made (for a caller that reads them no more).
void DebrisFlowDelivery(DEM_TYPE& dem, const R8GRID_TYPE& density, CHANNELNODELIST_TYPE& nodeList,
                        std::vector<double>& nodeProb, R8GRID_TYPE& trav, DeliveredSources& delivered,
                        bool releaseValleyProfiles = false);

// The landslide density on the DEM's frame a row at a time: `row(r, cells)` fills the DEM's ncols
// cells of row r (1-based; the rows are asked for once each, in increasing order) with the values
// the density grid holds there, its nodata outside it, and returns false, after its own report,
// when the row cannot be had.
using DensityRows = std::function<bool(int, double*)>;
// The density of `density` as rows on `frame` (a grid of another frame gives its cells inside it,
// its nodata elsewhere).
DensityRows density_rows_of(const R8GRID_TYPE& density, const GRID_HEADER& frame);
// The same routing, the sources' densities read a row at a time (no density grid held).
void DebrisFlowDelivery(DEM_TYPE& dem, const DensityRows& density, CHANNELNODELIST_TYPE& nodeList,
                        std::vector<double>& nodeProb, R8GRID_TYPE& trav, DeliveredSources& delivered,
                        bool releaseValleyProfiles = false);

// The plain form: every term computed afresh at every step of every flow (for comparisons and
// benchmarks; same results).
void debris_flow_delivery_plain_form(DEM_TYPE& dem, const R8GRID_TYPE& density,
                                     CHANNELNODELIST_TYPE& nodeList, std::vector<double>& nodeProb,
                                     R8GRID_TYPE& trav, R8GRID_TYPE& deliv);

}  // namespace kestrand::velquist
