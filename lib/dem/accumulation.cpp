// Weighted accumulation of a grid along the DEM's flow angles, with the optional scaling of the
// input grid, the infilling of its zero cells and a second grid that accumulates cell counts.
#include "dem/accumulation.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dem/d8.h"
#include "dem/dem.h"
#include "grid/grid_access.h"
#include "grid/grid_scalar_ops.h"
#include "grid/raster_reader.h"
#include "platform/console.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kAccumulatorRoutine = "accumulator in DEM_Module";

void fail(ErrorList& errorList, const std::string& message) {
  ReportError(errorList, 1000, {.routine = kAccumulatorRoutine, .message = message});
}

// Cells of the walk held in memory on the DEM frame: flat indices, no tests of storage.
struct MemoryCells {
  int ncols = 0;
  int nrows = 0;
  const float* angle = nullptr;
  const float* input = nullptr;
  float* acc = nullptr;
  float* da = nullptr;
  std::int8_t* chk = nullptr;

  size_t at(int c, int r) const { return static_cast<size_t>(r - 1) * static_cast<size_t>(ncols) + (c - 1); }
  float angleAt(int c, int r) const { return angle[at(c, r)]; }
  float inputAt(int c, int r) const { return input[at(c, r)]; }
  bool visited(int c, int r) const { return chk[at(c, r)] != 0; }
  void visit(int c, int r) { chk[at(c, r)] = 1; }
  float accAt(int c, int r) const { return acc[at(c, r)]; }
  void setAcc(int c, int r, float v) { acc[at(c, r)] = v; }
  bool hasDA() const { return da != nullptr; }
  float daAt(int c, int r) const { return da[at(c, r)]; }
  void setDA(int c, int r, float v) { da[at(c, r)] = v; }
};

// Cells of the walk in any storage (scratch files in cell access, layers of other frames):
// through the cell getters and setters. `ingrid` covers the DEM frame.
struct GetterCells {
  int ncols = 0;
  int nrows = 0;
  const R4GRID_TYPE* aspect = nullptr;
  const R4GRID_TYPE* ingrid = nullptr;
  R4GRID_TYPE* acc = nullptr;
  R4GRID_TYPE* da = nullptr;
  I1GRID_TYPE* chk = nullptr;

  float angleAt(int c, int r) const { return ExtractR4ValueColRow(*aspect, c, r); }
  float inputAt(int c, int r) const { return ExtractR4ValueColRow(*ingrid, c, r); }
  bool visited(int c, int r) const { return ExtractI1ValueColRow(*chk, c, r) != 0; }
  void visit(int c, int r) { SetI1Cell(*chk, c, r, 1); }
  float accAt(int c, int r) const { return ExtractR4ValueColRow(*acc, c, r); }
  void setAcc(int c, int r, float v) { SetR4CellColRow(*acc, c, r, v); }
  bool hasDA() const { return da != nullptr; }
  float daAt(int c, int r) const { return ExtractR4ValueColRow(*da, c, r); }
  void setDA(int c, int r, float v) { SetR4CellColRow(*da, c, r, v); }
};

// A frame of the walk: the cell's flat index on the DEM frame and the neighbour (1..8) to go on
// with, packed in 8 bytes.
inline std::uint64_t pack(std::int64_t index, int j) {
  return (static_cast<std::uint64_t>(index) << 4) | static_cast<std::uint64_t>(j);
}

// The upslope walk from cell (c0, r0). It visits cells in exactly the order of the recursive form:
// a cell is marked and takes its own positive input on entry; then, neighbour by neighbour in the
// south-first order, an unvisited upslope neighbour is walked first and its result added after.
// The explicit stack keeps one 8-byte frame per cell on the current path.
template <class Cells>
void accumulate_from(Cells& g, int c0, int r0, std::vector<std::uint64_t>& stack) {
  const std::int64_t ncols = g.ncols;
  auto enter = [&g](int c, int r) {
    g.visit(c, r);
    const float v = g.inputAt(c, r);
    if (v > 0.0f) g.setAcc(c, r, v);
  };
  enter(c0, r0);
  stack.push_back(pack((r0 - 1) * ncols + (c0 - 1), 1));
  while (!stack.empty()) {
    const std::uint64_t frame = stack.back();
    const std::int64_t index = static_cast<std::int64_t>(frame >> 4);
    const int c = static_cast<int>(index % ncols) + 1;
    const int r = static_cast<int>(index / ncols) + 1;
    int j = static_cast<int>(frame & 15u);
    bool descended = false;
    for (; j <= 8; ++j) {
      const int nc = c + kSouthFirstColStep[static_cast<size_t>(j)];
      const int nr = r + kSouthFirstRowStep[static_cast<size_t>(j)];
      if (nc < 1 || nc > g.ncols || nr < 1 || nr > g.nrows) continue;
      const float a = g.angleAt(nc, nr);
      if (a < 0.0f) continue;
      if (!(g.inputAt(nc, nr) >= 0.0f)) continue;
      const float u = accumulation_share(j, static_cast<double>(a));
      if (!(u > 0.0f)) continue;
      if (!g.visited(nc, nr)) {
        // Come back to this neighbour once its own walk is done, to add its share.
        stack.back() = pack(index, j);
        enter(nc, nr);
        stack.push_back(pack((nr - 1) * ncols + (nc - 1), 1));
        descended = true;
        break;
      }
      g.setAcc(c, r, g.accAt(nc, nr) * u + g.accAt(c, r));
      if (g.hasDA()) g.setDA(c, r, g.daAt(nc, nr) * u + g.daAt(c, r));
    }
    if (!descended) stack.pop_back();
  }
}

// The main pass: every cell with a flow angle that no walk has reached yet starts one.
template <class Cells>
void accumulate_all(Cells& g) {
  std::vector<std::uint64_t> stack;
  for (int r = 1; r <= g.nrows; ++r) {
    for (int c = 1; c <= g.ncols; ++c) {
      if (g.angleAt(c, r) >= 0.0f && !g.visited(c, r)) accumulate_from(g, c, r, stack);
    }
  }
}

// Row or cell access for a grid kept in a scratch file (nothing for one in memory); false when
// the access cannot be set.
bool row_access(GRID_HEADER& g) {
  if (!g.onDisk || g.rowAccess) return true;
  g.setRowAccess();
  return g.status == 0;
}
bool cell_access(GRID_HEADER& g) {
  if (!g.onDisk || g.cellAccess) return true;
  g.setCellAccess();
  return g.status == 0;
}

// The passes of the infilling (see infill_zero_cells) through a cell getter and setter of flat
// indices, for grids in memory and in scratch files alike.
template <class Get, class Set>
int infill_passes(int ncols, int nrows, Get get, Set set) {
  const std::int64_t cells = static_cast<std::int64_t>(ncols) * nrows;
  // Each pass reads the values the last pass left and fills afterwards, as whole-grid passes
  // into a copy do. A zero cell's block can only change when a neighbour was filled in the last
  // pass, so after the first pass only such cells are looked at again.
  std::vector<std::int64_t> candidates;
  for (std::int64_t i = 0; i < cells; ++i)
    if (get(i) == 0.0f) candidates.push_back(i);
  std::vector<std::uint8_t> queued(static_cast<size_t>(cells), 0);
  std::vector<std::pair<std::int64_t, float>> fills;
  std::vector<std::int64_t> next;
  int passes = 0;
  while (!candidates.empty()) {
    fills.clear();
    for (const std::int64_t i : candidates) {
      queued[static_cast<size_t>(i)] = 0;
      if (get(i) != 0.0f) continue;
      const int c = static_cast<int>(i % ncols) + 1;
      const int r = static_cast<int>(i / ncols) + 1;
      // The block in its storage order (north-west to south-east, rows outer), in-grid cells only.
      float s = 0.0f;
      int n = 0;
      for (int dr = -1; dr <= 1; ++dr) {
        const int rr = r + dr;
        if (rr < 1 || rr > nrows) continue;
        for (int dc = -1; dc <= 1; ++dc) {
          const int cc = c + dc;
          if (cc < 1 || cc > ncols) continue;
          const float x = get(static_cast<std::int64_t>(rr - 1) * ncols + (cc - 1));
          if (x > 0.0f) {
            s += x;
            ++n;
          }
        }
      }
      // A mean that underflows to 0 fills nothing (counting it as a change would never end).
      if (n > 0) {
        const float mean = s / static_cast<float>(n);
        if (mean != 0.0f) fills.emplace_back(i, mean);
      }
    }
    if (fills.empty()) break;
    ++passes;
    for (const auto& [i, mean] : fills) set(i, mean);
    next.clear();
    for (const auto& [i, mean] : fills) {
      const int c = static_cast<int>(i % ncols) + 1;
      const int r = static_cast<int>(i / ncols) + 1;
      for (int dr = -1; dr <= 1; ++dr) {
        const int rr = r + dr;
        if (rr < 1 || rr > nrows) continue;
        for (int dc = -1; dc <= 1; ++dc) {
          const int cc = c + dc;
          if (cc < 1 || cc > ncols) continue;
          const std::int64_t k = static_cast<std::int64_t>(rr - 1) * ncols + (cc - 1);
          if (get(k) == 0.0f && queued[static_cast<size_t>(k)] == 0) {
            queued[static_cast<size_t>(k)] = 1;
            next.push_back(k);
          }
        }
      }
    }
    candidates.swap(next);
  }
  return passes;
}

// The infilling of a grid kept in a scratch file, through its cell access.
int infill_zero_cells_on_disk(R4GRID_TYPE& grid) {
  if (!cell_access(grid)) return 0;
  const int ncols = grid.ncols;
  auto col_row = [ncols](std::int64_t i, int& c, int& r) {
    c = static_cast<int>(i % ncols) + 1;
    r = static_cast<int>(i / ncols) + 1;
  };
  return infill_passes(
      grid.ncols, grid.nrows,
      [&grid, &col_row](std::int64_t i) {
        int c = 0, r = 0;
        col_row(i, c, r);
        return ExtractR4ValueColRow(grid, c, r);
      },
      [&grid, &col_row](std::int64_t i, float v) {
        int c = 0, r = 0;
        col_row(i, c, r);
        SetR4CellColRow(grid, c, r, v);
      });
}

// Destroys the visit marks on every way out.
struct CheckGrid {
  I1GRID_TYPE grid;
  ~CheckGrid() {
    if (grid.sized) DestroyGrid(grid);
  }
};

// The infilling of the input's zero cells where the DEM has a direction (cells without one are
// set to -9999 first): in memory over the cells, in a scratch file row by row and then through its
// cells. False, with the report made, where the scratch grid's row access fails.
template <class AngleAt>
bool infill_input_zeros(const DEM_TYPE& dem, R4GRID_TYPE& ingrid, const AngleAt& angle_at,
                        ErrorList& errorList) {
  if (!ingrid.onDisk) {
    bool anyZero = false;
    for (int r = 1; r <= dem.nrows && !anyZero; ++r)
      for (int c = 1; c <= dem.ncols && !anyZero; ++c)
        anyZero = angle_at(c, r) >= 0.0f && ingrid.val(c, r) == 0.0f;
    if (anyZero) {
      console().free_line("Infilling zero values of ingrid");
      for (int r = 1; r <= dem.nrows; ++r)
        for (int c = 1; c <= dem.ncols; ++c)
          if (angle_at(c, r) < 0.0f) ingrid.val(c, r) = -9999.0f;
      infill_zero_cells(ingrid);
      console().free_line("Done infilling");
    }
  } else {
    // A grid in a scratch file: the same steps row by row, then the passes through its cells.
    if (!row_access(ingrid)) {
      fail(errorList, "ingrid%setRowAccess failed");
      return false;
    }
    std::vector<float> row;
    bool anyZero = false;
    for (int r = 1; r <= dem.nrows && !anyZero; ++r) {
      ExtractR4Row(ingrid, r, row);
      for (int c = 1; c <= dem.ncols && !anyZero; ++c)
        anyZero = angle_at(c, r) >= 0.0f && row[static_cast<size_t>(c - 1)] == 0.0f;
    }
    if (anyZero) {
      console().free_line("Infilling zero values of ingrid");
      for (int r = 1; r <= dem.nrows; ++r) {
        ExtractR4Row(ingrid, r, row);
        for (int c = 1; c <= dem.ncols; ++c)
          if (angle_at(c, r) < 0.0f) row[static_cast<size_t>(c - 1)] = -9999.0f;
        SetR4row(ingrid, r, row);
      }
      infill_zero_cells_on_disk(ingrid);
      console().free_line("Done infilling");
    }
  }
  return true;
}

}  // namespace

// Peak memory per cell: `ingrid`, `accum` and `DA` (4 bytes each), the visit marks (1 byte), and
// `aspect` (4 bytes) when loaded; the walk's stack holds 8 bytes per cell of the longest path; the
// infilling 1 byte per cell and 8 per zero cell.
void accumulator(DEM_TYPE& dem, R4GRID_TYPE& ingrid, R4GRID_TYPE& accum, ErrorList& errorList,
                 std::optional<float> factor, std::optional<bool> infill, R4GRID_TYPE* DA) {
  accum.status = -1;
  if (!dem.sized || dem.ncols < 1 || dem.nrows < 1) {
    fail(errorList, "Must create DEM prior to calling this subroutine");
    return;
  }
  if (!ingrid.exists() || (!ingrid.onDisk && ingrid.cells.empty())) {
    fail(errorList, "Must create ingrid prior to calling this subroutine");
    return;
  }
  // `ingrid` is addressed with the DEM's columns and rows: a smaller grid would be read beyond
  // its cells.
  if (ingrid.ncols < dem.ncols || ingrid.nrows < dem.nrows) {
    fail(errorList, "ingrid does not cover the DEM frame");
    return;
  }

  R4GRID_TYPE& aspect = dem.aspect;
  if (!aspect.sized) {
    const std::string name =
        std::string(trim_right(dem.path)) + std::string(kAnglePrefix) + std::string(trim_right(dem.DEMID));
    ReadGrid(aspect, name, nullptr, dem.layersOnDisk());
    if (aspect.status != 0) {
      fail(errorList, "ReadGrid failed for " + name);
      return;
    }
  }
  if (aspect.onDisk) {
    aspect.setCellAccess();
    if (aspect.status != 0) {
      fail(errorList, "DEM%aspect%setCellAccess failed");
      return;
    }
  }
  auto angle_at = [&aspect](int c, int r) { return ExtractR4ValueColRow(aspect, c, r); };

  if (factor && !(*factor == 0.0f)) {
    console().free_line("WARNING in Accumulator: ingrid is being altered");
    scalarMultiplyR4(ingrid, *factor);
  }

  if (infill && !infill_input_zeros(dem, ingrid, angle_at, errorList)) return;
  if (!cell_access(ingrid)) {
    fail(errorList, "ingrid%setCellAccess failed");
    return;
  }
  auto input_at = [&ingrid](int c, int r) {
    return ingrid.onDisk ? ExtractR4ValueColRow(ingrid, c, r) : ingrid.val(c, r);
  };

  if (accum.exists() && !accum.onDisk && !accum.cells.empty()) {
    if (std::fabs(accum.cellsize - dem.cellsize) / dem.cellsize > 0.001) {
      fail(errorList, "Provided accum grid has a different cellsize than the DEM");
      return;
    }
    if (accum.ncols != dem.ncols || accum.nrows != dem.nrows) {
      fail(errorList, "Provided accum grid has different dimensions than the DEM");
      return;
    }
  } else {
    CreateGrid(accum, {.templateHeader = &dem, .initialValue = 0.0f, .cellAccess = true});
    if (accum.status != 0) {
      accum.status = -1;
      fail(errorList, "CreateGrid failed for accum");
      return;
    }
  }
  accum.status = -1;

  CheckGrid check;
  CreateGrid(check.grid, {.templateHeader = &dem, .nodata = 0.0f, .initialValue = 0.0f, .cellAccess = true});
  if (check.grid.status != 0) {
    fail(errorList, "CreateGrid failed for chkgrid");
    return;
  }

  if (DA != nullptr) {
    if (DA->sized) DestroyGrid(*DA);
    CreateGrid(*DA, {.templateHeader = &dem, .initialValue = 1.0f, .cellAccess = true});
    if (DA->status != 0) {
      DA->status = -1;
      fail(errorList, "CreateGrid failed for DA");
      return;
    }
    const float inNodata = ingrid.nodata;
    for (int r = 1; r <= dem.nrows; ++r) {
      for (int c = 1; c <= dem.ncols; ++c) {
        if (angle_at(c, r) == -9999.0f || inNodata >= input_at(c, r)) SetR4CellColRow(*DA, c, r, 0.0f);
      }
    }
  }
  const bool inMemory = !aspect.onDisk && aspect.ncols == dem.ncols && aspect.nrows == dem.nrows &&
                        !ingrid.onDisk && ingrid.ncols == dem.ncols && ingrid.nrows == dem.nrows &&
                        !accum.onDisk && !check.grid.onDisk && (DA == nullptr || !DA->onDisk);
  if (inMemory) {
    MemoryCells cells;
    cells.ncols = dem.ncols;
    cells.nrows = dem.nrows;
    cells.angle = aspect.cells.data();
    cells.input = ingrid.cells.data();
    cells.acc = accum.cells.data();
    cells.da = DA != nullptr ? DA->cells.data() : nullptr;
    cells.chk = check.grid.cells.data();
    accumulate_all(cells);
  } else {
    GetterCells cells;
    cells.ncols = dem.ncols;
    cells.nrows = dem.nrows;
    cells.aspect = &aspect;
    cells.ingrid = &ingrid;
    cells.acc = &accum;
    cells.da = DA;
    cells.chk = &check.grid;
    accumulate_all(cells);
  }
  DestroyGrid(check.grid);
  accum.status = 0;
}

// Peak memory: 1 byte per cell for the queue marks and 8 bytes per zero cell for the lists.
int infill_zero_cells(R4GRID_TYPE& grid) {
  if (!grid.exists() || grid.onDisk || grid.cells.empty()) return 0;
  float* v = grid.cells.data();
  return infill_passes(
      grid.ncols, grid.nrows, [v](std::int64_t i) { return v[i]; },
      [v](std::int64_t i, float x) { v[i] = x; });
}

}  // namespace kestrand
