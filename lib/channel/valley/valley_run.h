// The working state of one valley-width run (`CalcValWidth`), shared by its per-channel steps: the
// valley parameters, the step heights, the kernels and the inflow window, the run's private copy of
// the DEM elevations and of the nodes' fitted elevations (shifted when the DEM reaches down to 0 or
// below), the channel-cell marks, the nearest-node and watershed grids, the valley file and the
// debug grids. DEM columns and rows are 1-based, row 1 the northern row; grids of the DEM frame are
// flat vectors indexed by `flat_index`; offsets from a node's cell are column then row offsets.
// Nothing here fails; the routines that use it report.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channel/nodes/channel_node_list.h"
#include "channel/valley/inflow_window.h"
#include "grid/grid.h"
#include "platform/file_units.h"
#include "platform/output_file.h"

namespace kestrand {

class DEM_TYPE;

// The valley parameters, with their defaults.
struct ValleyParameters {
  std::int32_t smoothingModel = 0;  // 0 none, 1 linear incision, 2 centred window
  std::int32_t windowLength = 40;   // centred window, in channel widths
  std::int32_t cleaningIterations = 10;
  std::int32_t awd = 43;  // exponent of the distance weight
  std::int32_t awe = 3;   // exponent of the height weight
  std::int32_t nw = 250;  // search radius in channel widths
  float maxRadius = 2500.0f;
  float minRadius = 100.0f;
  std::int32_t smoothingIterations = 0;  // read, without effect
  float nwValley = 20.0f;                // valley-width stretch in channel widths
  float minArea = 0.0f;                  // square metres
  std::vector<float> steps = {0.0f, 0.5f, 1.0f,  1.5f,  2.0f,  3.0f,  4.0f,  5.0f,
                              6.0f, 8.0f, 10.0f, 12.0f, 14.0f, 16.0f, 18.0f, 20.0f};
};

// A square of values at offsets -K..K in both directions.
template <typename T>
struct OffsetSquare {
  int K = 0;
  std::vector<T> v;

  void assign(int k, T fill) {
    K = k;
    const size_t n = 2 * static_cast<size_t>(k) + 1;
    v.assign(n * n, fill);
  }
  T& at(int i, int j) { return v[index(i, j)]; }
  const T& at(int i, int j) const { return v[index(i, j)]; }
  size_t index(int i, int j) const {
    assert(i >= -K && i <= K && j >= -K && j <= K);
    return static_cast<size_t>(j + K) * (2 * static_cast<size_t>(K) + 1) + static_cast<size_t>(i + K);
  }
};

// A square of values at offsets -K..K that depend only on |i| and |j| (distances from the centre and
// what is made of them): one quadrant is stored, a quarter of the full square.
template <typename T>
struct SymmetricSquare {
  int K = 0;
  std::vector<T> v;

  void assign(int k, T fill) {
    K = k;
    const size_t n = static_cast<size_t>(k) + 1;
    v.assign(n * n, fill);
  }
  T& at(int i, int j) { return v[index(i, j)]; }
  const T& at(int i, int j) const { return v[index(i, j)]; }
  size_t index(int i, int j) const {
    assert(i >= -K && i <= K && j >= -K && j <= K);
    return static_cast<size_t>(j < 0 ? -j : j) * (static_cast<size_t>(K) + 1) +
           static_cast<size_t>(i < 0 ? -i : i);
  }
};

// A block of DEM cells (1-based, inclusive bounds) kept in square tiles that are made on the first
// write into them: a cell of a tile never written reads as the fill value. A channel's valley
// touches a narrow band of its working window, so the block holds about what the valley needs,
// not the window. Tiles run in rows of tiles; within a tile, columns fastest. A tile that cannot
// be made throws std::bad_alloc.
template <typename T>
struct CellBlock {
  static constexpr int kTile = 64;

  int colMin = 1, colMax = 0, rowMin = 1, rowMax = 0;
  T fill{};
  int tilesAcross = 0, tilesDown = 0;
  std::vector<std::unique_ptr<T[]>> tiles;  // null: every cell of the tile holds `fill`

  void assign(int c1, int c2, int r1, int r2, T value) {
    release();
    colMin = c1;
    colMax = c2;
    rowMin = r1;
    rowMax = r2;
    fill = value;
    if (c2 < c1 || r2 < r1) {
      colMax = colMin - 1;
      return;
    }
    tilesAcross = (c2 - c1) / kTile + 1;
    tilesDown = (r2 - r1) / kTile + 1;
    tiles.resize(static_cast<size_t>(tilesAcross) * static_cast<size_t>(tilesDown));
  }
  void release() {
    std::vector<std::unique_ptr<T[]>>().swap(tiles);
    tilesAcross = tilesDown = 0;
    colMax = colMin - 1;
  }
  int width() const { return colMax >= colMin ? colMax - colMin + 1 : 0; }
  bool contains(int c, int r) const { return c >= colMin && c <= colMax && r >= rowMin && r <= rowMax; }
  // The cell, its tile made when it has none.
  T& at(int c, int r) {
    assert(contains(c, r));
    std::unique_ptr<T[]>& t = tiles[tile_of(c, r)];
    if (!t) {
      t = std::make_unique<T[]>(static_cast<size_t>(kTile) * kTile);
      std::fill(t.get(), t.get() + static_cast<size_t>(kTile) * kTile, fill);
    }
    return t[within(c, r)];
  }
  // The cell's value (`fill` in a tile never written).
  T get(int c, int r) const {
    assert(contains(c, r));
    const std::unique_ptr<T[]>& t = tiles[tile_of(c, r)];
    return t ? t[within(c, r)] : fill;
  }
  // Row r's cells of tile column tc (the columns from first_col(tc) to last_col(tc)), null when the
  // tile was never written.
  T* row_of_tile(int tc, int r) {
    std::unique_ptr<T[]>& t =
        tiles[static_cast<size_t>((r - rowMin) / kTile) * static_cast<size_t>(tilesAcross) +
              static_cast<size_t>(tc)];
    return t ? t.get() + static_cast<size_t>((r - rowMin) % kTile) * kTile : nullptr;
  }
  const T* row_of_tile(int tc, int r) const { return const_cast<CellBlock*>(this)->row_of_tile(tc, r); }
  int first_col(int tc) const { return colMin + tc * kTile; }
  int last_col(int tc) const { return std::min(colMax, colMin + tc * kTile + kTile - 1); }
  // Calls f(cells, count) for every tile made, over all its cells (also those beyond the block's
  // bounds, which hold `fill` and are never read).
  template <typename F>
  void for_each_tile(F f) {
    for (std::unique_ptr<T[]>& t : tiles)
      if (t) f(t.get(), static_cast<size_t>(kTile) * kTile);
  }

 private:
  size_t tile_of(int c, int r) const {
    return static_cast<size_t>((r - rowMin) / kTile) * static_cast<size_t>(tilesAcross) +
           static_cast<size_t>((c - colMin) / kTile);
  }
  size_t within(int c, int r) const {
    return static_cast<size_t>((r - rowMin) % kTile) * kTile + static_cast<size_t>((c - colMin) % kTile);
  }
};

// A square of values at offsets -K..K in both directions kept in tiles made on the first write
// (`CellBlock` over the offsets): a node's spreading writes a small part of the square.
template <typename T>
struct TiledOffsetSquare {
  int K = 0;
  CellBlock<T> cells;

  void assign(int k, T fill) {
    K = k;
    cells.assign(-k, k, -k, k, fill);
  }
  T& at(int i, int j) { return cells.at(i, j); }
  T get(int i, int j) const { return cells.get(i, j); }
  // Every cell back to the fill value (the tiles made stay).
  void clear() {
    const T fill = cells.fill;
    cells.for_each_tile([fill](T* v, size_t n) { std::fill(v, v + n, fill); });
  }
};

// One cell still to enter in the radial spreading: its offset and the height measure of its path.
struct SpreadStep {
  int di, dj;
  float t;
};

// The largest node number the run's node grids hold (4-byte cells).
inline constexpr std::int64_t kMaxValleyNode = 2147483647;

struct ValleyWidthRun {
  explicit ValleyWidthRun(CHANNELNODELIST_TYPE& l, const DEM_TYPE& d) : list(l), dem(d) {}
  ~ValleyWidthRun() {
    // Grids kept in scratch files lose their files with them.
    if (wsGrid.sized) DestroyGrid(wsGrid);
    if (watermaskGrid.sized) DestroyGrid(watermaskGrid);
    if (vmask.sized) DestroyGrid(vmask);
    if (nearNode.sized) DestroyGrid(nearNode);
    if (delev.sized) DestroyGrid(delev);
    if (dcd.sized) DestroyGrid(dcd);
    if (toChan.sized) DestroyGrid(toChan);
  }
  ValleyWidthRun(const ValleyWidthRun&) = delete;
  ValleyWidthRun& operator=(const ValleyWidthRun&) = delete;

  CHANNELNODELIST_TYPE& list;
  const DEM_TYPE& dem;  // frame, units, data path and DEM ID (its cells are never changed)
  int ncols = 0;
  int nrows = 0;
  double cellsize = 0.0;
  float nodata = -9999.0f;

  ValleyParameters par;
  bool debug = false;
  bool cleaning = true;
  bool useWaterMask = false;
  // The per-cell reference forms: nearest-node claims square by square, the whole weight window
  // cleared and summed for every node (for comparisons and benchmarks; same results).
  bool plainForm = false;
  float vh = 20.0f;       // the last step height
  float cellArea = 0.0f;  // square metres
  float rbuf = 0.0f;      // metres
  std::int32_t ibuf = 0;  // cells

  SymmetricSquare<float> distKernel;  // metres
  SymmetricSquare<float> weight;
  TiledOffsetSquare<float> nodeWeight;
  std::vector<std::pair<int, int>> written;  // offsets of `nodeWeight` the current node wrote
  InflowWindow inflow;

  // Private elevations of the run: the caller's cells (metres), the elevation floor applied, the
  // shift added; path-node cells hold fitted elevations while and after their channel is measured.
  CellVector<float> elev;
  float shift = 0.0f;
  // Channel-cell marks of the channel being measured (1 marked), apart from the elevations.
  std::vector<std::uint8_t> marked;
  std::vector<std::int64_t> markedCells;  // flat indices marked, for clearing
  // Private fitted elevations (shifted), by node number (entry 0 unused); `hasFit` 0 when absent;
  // `fitChanged` 1 where the profile smoothing replaced one.
  std::vector<float> fit;
  std::vector<std::uint8_t> hasFit;
  std::vector<std::uint8_t> fitChanged;
  // 1 for nodes whose valley profiles this run wrote.
  std::vector<std::uint8_t> profiled;

  std::vector<float> distTochan;          // metres; 1.0e20 unset
  std::vector<std::int32_t> closestNode;  // node numbers (at most kMaxValleyNode); 0 none
  I4GRID_TYPE wsGrid;
  // The watershed IDs in 2 bytes a cell (each ID less `wsBase`) when the grid is held in memory
  // and its IDs lie within 65535 of the smallest; the grid's cells then go, its header stays.
  std::vector<std::uint16_t> wsCells;
  std::int32_t wsBase = 0;
  // With `wsCells`, the watershed of each leading channel's root (channel c at c - 1), looked up
  // in the grid before its cells went.
  std::vector<std::int32_t> rootWatershed;
  std::int32_t watershed = 0;  // the current channel's watershed ID
  I4GRID_TYPE watermaskGrid;

  // Debug grids (DEM frame), present only with the debug switch on.
  I4GRID_TYPE vmask, nearNode;
  R4GRID_TYPE delev, dcd, toChan;

  // The valley file and its counters. It is written under a temporary name and takes its own name
  // only when the run completes it; a run that ends early leaves no valley file of that name.
  OutputSet valleyOutput;
  BinaryFile* valleyFile = nullptr;
  std::string valleyName;
  std::int64_t channelRecord = 1;   // the last channel record written
  std::int64_t lastCellRecord = 0;  // the last cell record number
  std::int64_t cellRecords = 0;     // cell records written
  bool valleyWriteFailed = false;

  // Set per node for the spreading.
  float searchRadius = 0.0f;
  float zRef = 0.0f;
  float hMax = 0.0f;
  int nodeColMin = 0, nodeColMax = 0, nodeRowMin = 0, nodeRowMax = 0;
  // The current channel: its path (from its root up first upstream nodes) and the arrays over its
  // working window: weighted sums and then means of fitted elevations (`egrid`) and depths
  // (`dgrid`), the weight sums, the largest single-node weight of each cell and the node that gave
  // it (`whichID`, -1 none).
  std::vector<std::int64_t> path;
  CellBlock<float> egrid, dgrid, wgrid, wmax;
  CellBlock<std::int32_t> whichID;
  std::vector<SpreadStep> stack;

  std::int64_t flat(int c, int r) const { return static_cast<std::int64_t>(r - 1) * ncols + (c - 1); }
  bool inside(int c, int r) const { return c >= 1 && c <= ncols && r >= 1 && r <= nrows; }
  // The fitted elevation of node n, -9999 when it has none (as `GetNodeFitElev`).
  float fit_of(std::int64_t n) const {
    return n >= 1 && static_cast<size_t>(n) < fit.size() && hasFit[static_cast<size_t>(n)]
               ? fit[static_cast<size_t>(n)]
               : -9999.0f;
  }
  // Marks the cell (c, r) as a channel cell of the channel being measured.
  void mark(int c, int r) {
    const std::int64_t k = flat(c, r);
    if (!marked[static_cast<size_t>(k)]) {
      marked[static_cast<size_t>(k)] = 1;
      markedCells.push_back(k);
    }
  }
  void clear_marks() {
    for (std::int64_t k : markedCells) marked[static_cast<size_t>(k)] = 0;
    markedCells.clear();
  }
  std::int32_t watershed_at(int c, int r) const;
  // Makes `wsCells` and `rootWatershed` (the roots of the first `kept` leading channels) and lets
  // the watershed grid's cells go, when the grid is held in memory and its IDs fit; true then.
  bool compact_watersheds(const std::vector<std::int64_t>& roots, std::int64_t kept);
};

}  // namespace kestrand
