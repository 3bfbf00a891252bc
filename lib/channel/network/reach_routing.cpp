// Routing reaches by their end vertices (`RouteArbitraryReaches`): a reach flows into the other
// reach on whose line its vertex 1 lies. Every vertex but vertex 1 of every reach is recorded under
// its DEM cell; each reach's vertex 1 is then looked up among the vertices recorded in its own
// cell only. In place of a grid of the DEM's size, the cells that some reach's vertex 1 lies in
// are kept in a hash table, and only the vertices in those cells are recorded (the others could
// never be found), each cell's vertices in a chain in recording order (reach by reach, vertex by
// vertex), as a per-cell list filled in that order would give them. Memory: at most 64 bytes per
// reach and 12 bytes per recorded vertex, whatever the DEM's size.
#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "channel/network/channel_network.h"
#include "datatable/data_table.h"
#include "grid/grid_access.h"
#include "grid/raster_header.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/fortran_format.h"

namespace kestrand {

namespace {

constexpr const char* kRoute = "RouteArbitraryReaches in ChannelNetwork_Module";
// The unmatched-end report names the module without its suffix.
constexpr const char* kRouteShort = "RouteArbitraryReaches in ChannelNetwork";

// The cells that reaches end in, each with the chain of vertices recorded in it: open addressing
// on the flat cell index, a power-of-two table at most half full.
class EndCells {
 public:
  struct Vertex {
    std::int32_t reach;
    std::int32_t vertex;  // vertex number (2..n)
    std::int32_t next;    // the next vertex of the cell (0-based), -1 at the chain's end
  };

  explicit EndCells(std::int64_t cells) {
    size_t size = 16;
    int bits = 4;
    while (size < 2 * static_cast<size_t>(cells)) {
      size *= 2;
      ++bits;
    }
    shift_ = 64 - bits;
    mask_ = size - 1;
    slots_.assign(size, Slot{-1, -1, -1});
  }
  // Adds a cell that a reach ends in.
  void add_cell(std::int64_t cell) { slots_[slot(cell)].key = cell; }
  // Records a vertex in its cell when that cell is one that a reach ends in.
  void record(std::int64_t cell, std::int32_t reach, std::int32_t vertex) {
    Slot& s = slots_[slot(cell)];
    if (s.key != cell) return;
    const auto k = static_cast<std::int32_t>(vertices_.size());
    vertices_.push_back({reach, vertex, -1});
    if (s.tail < 0)
      s.head = k;
    else
      vertices_[static_cast<size_t>(s.tail)].next = k;
    s.tail = k;
  }
  // The first vertex recorded in the cell, -1 when none.
  std::int32_t first(std::int64_t cell) const {
    const Slot& s = slots_[slot(cell)];
    return s.key == cell ? s.head : -1;
  }
  const Vertex& vertex(std::int32_t k) const { return vertices_[static_cast<size_t>(k)]; }

 private:
  struct Slot {
    std::int64_t key;   // flat cell index; -1 empty
    std::int32_t head;  // first and last vertex of the cell's chain; -1 none
    std::int32_t tail;
  };
  // The slot holding `cell`, or the empty slot where it would go.
  size_t slot(std::int64_t cell) const {
    size_t s = static_cast<size_t>((static_cast<std::uint64_t>(cell) * 0x9E3779B97F4A7C15ULL) >> shift_);
    while (slots_[s].key != -1 && slots_[s].key != cell) s = (s + 1) & mask_;
    return s;
  }
  std::vector<Slot> slots_;
  std::vector<Vertex> vertices_;
  size_t mask_ = 0;
  int shift_ = 60;
};

}  // namespace

void CHANNELNETWORK_TYPE::RouteArbitraryReaches(const GRID_HEADER& grid) {
  status = -1;
  Console& con = console();
  con.free_line("Routing reaches");
  if (!reach.allocated()) {
    try {
      reach.allocate(RecordCount());
    } catch (const std::exception&) {
      reach.release();
      report_allocation(kRoute, "reach");
      return;
    }
  }
  const std::int64_t n = RecordCount();
  bool linked = false;
  for (std::int64_t i = 1; i <= n && !linked; ++i) linked = reach.has(i) && reach[i].downReach > 0;

  if (!linked) {
    // Record every vertex k >= 2 under its cell. A vertex outside the grid is reported as the cell
    // store would report it and is never found.
    con.free_line("Filling nGrid");
    auto end_cell = [&](std::int64_t i, std::int64_t& cell) {
      if (!has_segment(i) || !reach.has(i)) return false;
      const SEGMENTTYPE& s = segment[static_cast<size_t>(i - 1)];
      if (s.x.empty() || s.col.empty() || s.row.empty() || !grid.inside(s.col[0], s.row[0])) return false;
      cell = flat_index(grid, s.col[0], s.row[0]);
      return true;
    };
    std::optional<EndCells> cells;
    try {
      cells.emplace(n);
      std::int64_t cell = 0;
      for (std::int64_t i = 1; i <= n; ++i)
        if (end_cell(i, cell)) cells->add_cell(cell);
      for (std::int64_t i = 1; i <= n; ++i) {
        if (!has_segment(i)) continue;
        const SEGMENTTYPE& s = segment[static_cast<size_t>(i - 1)];
        const size_t nv = s.x.size();
        if (nv < 2 || s.col.size() < nv || s.row.size() < nv) continue;
        for (size_t k = 1; k < nv; ++k) {
          if (!grid.inside(s.col[k], s.row[k])) {
            report_message(AccessTraits<std::int32_t>::colRowSetter.routine,
                           AccessTraits<std::int32_t>::colRowSetter.outsideMessage);
            continue;
          }
          cells->record(flat_index(grid, s.col[k], s.row[k]), static_cast<std::int32_t>(i),
                        static_cast<std::int32_t>(k + 1));
        }
      }
    } catch (const std::bad_alloc&) {
      report_allocation(kRoute, "NodeIndex");
      return;
    }

    con.free_line("Setting down reach");
    const double tolerance = 0.001 * grid.cellsize;
    for (std::int64_t i = 1; i <= n; ++i) {
      std::int64_t cell = 0;
      if (!end_cell(i, cell)) continue;  // a reach without vertices (or off the grid) stays as it is
      const SEGMENTTYPE& s = segment[static_cast<size_t>(i - 1)];
      const double x1 = s.x[0];
      const double y1 = s.y[0];
      bool other = false;
      bool matched = false;
      for (std::int32_t k = cells->first(cell); k >= 0; k = cells->vertex(k).next) {
        const EndCells::Vertex& v = cells->vertex(k);
        if (v.reach == i) continue;
        other = true;
        const SEGMENTTYPE& sa = segment[static_cast<size_t>(v.reach - 1)];
        const size_t at = static_cast<size_t>(v.vertex - 1);
        if (std::fabs(sa.x[at] - x1) < tolerance && std::fabs(sa.y[at] - y1) < tolerance) {
          reach[i].downReach = v.reach;
          matched = true;
          break;
        }
      }
      if (!matched && other) {
        // The position in the units of the input: feet for a grid converted from feet.
        const double f = grid.convertedToMeters ? kMetresToFeet : 1.0;
        report_message(kRouteShort, "Cannot match to downstream reach",
                       "X,Y: " + format_f(x1 * f, 12, 3) + ", " + format_f(y1 * f, 12, 3));
      }
    }
    cells.reset();
    con.free_line("Cleaning up");
  }

  con.free_line("Setting up reach");
  LinkUpstreamReaches();
  con.free_line("Ordering reaches");
  orderReaches();
  if (status != 0) {
    report_message(kRoute, "orderReaches failed");
    return;
  }
  con.free_line("Reaches are routed");
  status = 0;
}

}  // namespace kestrand
