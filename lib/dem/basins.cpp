// D8 basin delineation: upstream painting from a pour point by an explicit stack (no recursion,
// so a flow path as long as the grid cannot overflow the call stack).
#include "dem/basins.h"

#include <climits>
#include <string>
#include <vector>

#include "dem/d8.h"
#include "dem/dem.h"
#include "grid/grid_access.h"
#include "inputfile/error_list.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "delineateBasinD8 in DEM_module";

// Cells of in-memory grids, read and written straight in their arrays.
struct MemoryCells {
  const std::int32_t* d8;
  std::int32_t* basin;
  std::int32_t code(std::int64_t i, int, int) const { return d8[i]; }
  void paint(std::int64_t i, int, int, std::int32_t v) { basin[i] = v; }
  bool ok() const { return true; }
};

// Cells of grids of which one at least lives in a scratch file: through the grid services, which
// report their own read and write failures.
struct ServiceCells {
  const I4GRID_TYPE& d8;
  I4GRID_TYPE& basin;
  bool failed = false;
  std::int32_t code(std::int64_t, int c, int r) const { return ExtractI4ValueColRow(d8, c, r); }
  void paint(std::int64_t, int c, int r, std::int32_t v) {
    SetI4Cell(basin, c, r, v);
    if (basin.status != 0) failed = true;
  }
  bool ok() const { return !failed; }
};

void widen(BasinExtent* extent, int c, int r) {
  if (extent == nullptr) return;
  if (c > extent->colMax) extent->colMax = c;
  if (c < extent->colMin) extent->colMin = c;
  if (r > extent->rowMax) extent->rowMax = r;
  if (r < extent->rowMin) extent->rowMin = r;
}

// True when the D8 path leaving the pour point comes back to it. The walk stops where a path
// leaves the grid or meets an undefined code, and after as many steps as the grid has cells, so a
// cycle elsewhere on the path cannot hold it. Painting can meet a cycle only through the pour
// point: every other cell is reached once, from the one cell it drains to.
template <typename Cells>
bool path_cycles_through(const GRID_HEADER& frame, const Cells& cells, int pc, int pr) {
  if (!frame.inside(pc, pr)) return false;
  int c = pc;
  int r = pr;
  const std::int64_t steps = frame.cellCount();
  for (std::int64_t s = 0; s < steps; ++s) {
    const std::int32_t k = cells.code(flat_index(frame, c, r), c, r);
    if (k < 1 || k > 8) return false;
    c += kD8ColStep[static_cast<size_t>(k)];
    r += kD8RowStep[static_cast<size_t>(k)];
    if (!frame.inside(c, r)) return false;
    if (c == pc && r == pr) return true;
  }
  return false;
}

// Paints every cell upstream of (pc, pr) (which may lie outside the grid) with `value`. Each
// visited cell widens the extent and pushes the neighbours that drain into it; the interior uses
// the grid's flat offsets, the border ring checks every neighbour. Cells still to visit wait in a
// list per row, and a row's list is emptied before the next row is taken, so the walk moves along
// rows through contiguous memory instead of following a flow path from row to row (a basin of
// diagonal paths was several times slower that way). The painted set and the extent do not
// depend on the visit order: each basin cell is reached once, from the one cell it drains to.
// Peak memory: 4 bytes per waiting cell plus 25 bytes per grid row for the lists.
template <typename Cells>
void paint_upstream(const GRID_HEADER& frame, Cells& cells, int pc, int pr, std::int32_t value,
                    BasinExtent* extent) {
  const D8Offsets offsets = d8_offsets(frame);
  // waiting[r] holds the columns of row r still to visit; `rows` the rows listed for a visit
  // (`listed` set), each once until its list has been emptied.
  std::vector<std::vector<std::int32_t>> waiting(static_cast<size_t>(frame.nrows) + 1);
  std::vector<std::uint8_t> listed(static_cast<size_t>(frame.nrows) + 1, 0);
  std::vector<int> rows;
  // Storage of emptied lists, handed to the next row that needs a list: memory stays bounded by
  // the cells waiting at one time.
  std::vector<std::vector<std::int32_t>> spare;
  // The one rule for a neighbour: it joins the basin when its code points back at the centre.
  auto take = [&](int k, std::int64_t j, int nc, int nr) {
    if (cells.code(j, nc, nr) == kD8Opposite[static_cast<size_t>(k)]) {
      cells.paint(j, nc, nr, value);
      std::vector<std::int32_t>& list = waiting[static_cast<size_t>(nr)];
      if (listed[static_cast<size_t>(nr)] == 0) {
        listed[static_cast<size_t>(nr)] = 1;
        rows.push_back(nr);
        if (list.capacity() == 0 && !spare.empty()) {
          list.swap(spare.back());
          spare.pop_back();
        }
      }
      list.push_back(nc);
    }
  };
  auto visit = [&](int c, int r) {
    widen(extent, c, r);
    if (d8_interior(frame, c, r)) {
      const std::int64_t i = flat_index(frame, c, r);
      for (int k = 1; k <= 8; ++k) {
        take(k, i + offsets.offset[static_cast<size_t>(k)], c + kD8ColStep[static_cast<size_t>(k)],
             r + kD8RowStep[static_cast<size_t>(k)]);
      }
    } else {
      for (int k = 1; k <= 8; ++k) {
        const int nc = c + kD8ColStep[static_cast<size_t>(k)];
        const int nr = r + kD8RowStep[static_cast<size_t>(k)];
        if (frame.inside(nc, nr)) take(k, flat_index(frame, nc, nr), nc, nr);
      }
    }
  };
  visit(pc, pr);
  while (!rows.empty() && cells.ok()) {
    const int r = rows.back();
    rows.pop_back();
    std::vector<std::int32_t>& list = waiting[static_cast<size_t>(r)];
    while (!list.empty() && cells.ok()) {
      const int c = list.back();
      list.pop_back();
      visit(c, r);
    }
    listed[static_cast<size_t>(r)] = 0;
    spare.emplace_back();
    spare.back().swap(list);
  }
}

}  // namespace

void delineateBasinD8(DEM_TYPE& dem, I4GRID_TYPE& basin, std::int32_t value, std::optional<double> x,
                      std::optional<double> y, std::optional<int> col, std::optional<int> row,
                      BasinExtent* extent) {
  dem.status = -1;
  int pc = 0;
  int pr = 0;
  if (x) {
    if (!y) {
      report_now(1000, {.routine = kRoutine, .message = "Need both x and y arguments"});
      return;
    }
    dem.GetColRow(*x, *y, pc, pr);
  } else {
    if (!col) {
      report_now(1000, {.routine = kRoutine, .message = "Pour point not specified"});
      return;
    }
    if (!row) {
      report_now(1000, {.routine = kRoutine, .message = "Need both column and row arguments"});
      return;
    }
    pc = *col;
    pr = *row;
  }

  // The extent starts empty once the pour point is known, before the D8 layer is obtained: a caller
  // whose GetD8 fails gets it back empty too.
  if (extent != nullptr) {
    extent->colMax = 0;
    extent->rowMax = 0;
    extent->colMin = INT_MAX;
    extent->rowMin = INT_MAX;
  }
  if (!dem.D8.exists()) {
    GetD8(dem);
    if (dem.D8.status != 0) {
      dem.status = -1;
      report_now(1000, {.routine = kRoutine, .message = "GetD8 failed"});
      return;
    }
  }
  I4GRID_TYPE& d8 = dem.D8;
  // The basin grid must share the D8 layer's frame: anything else would paint outside it.
  if (!basin.exists() || basin.ncols != d8.ncols || basin.nrows != d8.nrows) {
    report_now(1000, {.routine = kRoutine, .message = "Basin grid does not match the DEM frame"});
    return;
  }

  const bool inMemory = !d8.onDisk && !basin.onDisk;
  if (d8.onDisk && !d8.cellAccess) {
    d8.setCellAccess();
    if (d8.status != 0) {
      report_now(1000, {.routine = kRoutine, .message = "D8 setCellAccess failed"});
      return;
    }
  }
  MemoryCells memory{inMemory ? d8.cells.data() : nullptr, inMemory ? basin.cells.data() : nullptr};
  ServiceCells service{d8, basin};

  const bool cycle =
      inMemory ? path_cycles_through(d8, memory, pc, pr) : path_cycles_through(d8, service, pc, pr);
  if (cycle) {
    report_now(1000, {.routine = kRoutine, .message = "D8 directions form a cycle through the pour point"});
    return;
  }

  // The pour point's own cell, whatever its code; outside the grid the setter refuses it and the
  // cells draining towards that position are still painted.
  SetI4Cell(basin, pc, pr, value);
  if (inMemory) {
    paint_upstream(d8, memory, pc, pr, value, extent);
  } else {
    paint_upstream(d8, service, pc, pr, value, extent);
    if (!service.ok()) {
      report_now(1000, {.routine = kRoutine, .message = "Painting the basin grid failed"});
      return;
    }
  }
  dem.status = 0;
}

}  // namespace kestrand
