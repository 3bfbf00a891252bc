// The inflow grids are built (or reused) once for all entries; each raster is read once onto the
// DEM's frame and summed onto the nodes, and record values are gathered from node values without
// touching the raster again. One body serves line and point tables.
#include "channel/attributes/raster_summaries.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "channel/inflow/inflow_grids.h"
#include "channel/inflow/node_categories.h"
#include "channel/inflow/node_inflow.h"
#include "grid/grid_op_support.h"
#include "grid/raster_resample.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "GetData in ChannelNode_Module";

void report(const std::string& message) {
  report_now(1000, {.routine = kRoutine, .message = message});
}

// Destroys a grid (its scratch file too) on every way out of a scope.
template <typename T>
struct GridRelease {
  GridT<T>& grid;
  ~GridRelease() {
    if (grid.sized) DestroyGrid(grid);
  }
};

// Gives a raster read onto the DEM's frame the nodata value of its entry. The read left the cells
// its file declares missing at the grid's own nodata; they take the entry's value, so they stay
// missing beside the cells that hold the entry's value. False after a report.
// Grids in scratch files are read a row at a time by the node sums and category counts: row
// access is set on them here (a grid in memory needs none). False after a report.
bool give_row_access(GRID_HEADER& grid, const std::string& name) {
  if (!grid.onDisk || grid.rowAccess) return true;
  grid.setRowAccess();
  if (grid.status == 0) return true;
  report(name + "%setRowAccess failed");
  return false;
}

template <typename T>
bool take_entry_nodata(GridT<T>& grid, float entryNodata) {
  const T read = grid.typedNodata();
  grid.nodata = entryNodata;
  const T entry = grid.typedNodata();
  if (read == entry) return true;
  std::vector<T> row(grid.onDisk ? static_cast<size_t>(grid.ncols) : 0);
  for (int r = 1; r <= grid.nrows; ++r) {
    T* cells = grid_ops::edit_row(grid, r, row);
    if (cells == nullptr) {
      report("Unable to read a row of the raster's scratch file");
      return false;
    }
    bool changed = false;
    for (int c = 0; c < grid.ncols; ++c) {
      if (cells[c] != read) continue;
      cells[c] = entry;
      changed = true;
    }
    if (changed && !grid_ops::store_row(grid, r, row)) {
      report("Unable to write a row of the raster's scratch file");
      return false;
    }
  }
  return true;
}

// The node of a record: a point's ID, a reach's downstream node.
template <typename Table>
std::int64_t record_node(const Table& table, std::int64_t r) {
  if constexpr (std::is_same_v<Table, LINEVECTORTYPE>)
    return table.LineStartNode(r);
  else
    return table.PointID(r);
}

// The upstream end of a reach; points have none.
template <typename Table>
std::int64_t reach_top(const Table& table, std::int64_t r) {
  if constexpr (std::is_same_v<Table, LINEVECTORTYPE>)
    return table.LineEndNode(r);
  else
    return 0;
}

// Calls `visit(n)` for each node of a reach from its upstream end down to and including `last`.
// False when the walk leaves the network (or runs longer than the list, a cycle) before `last`.
template <typename Visit>
bool walk_reach(const CHANNELNODELIST_TYPE& list, std::int64_t first, std::int64_t last, Visit&& visit) {
  std::int64_t n = first;
  for (std::int64_t steps = 0; steps <= list.nnodes; ++steps) {
    visit(n);
    if (n == last) return true;
    n = list.GetDownNode(n);
    if (n < 1) return false;
  }
  return false;
}

// Categorical entry: class counts per node, gathered into areas or proportions per record.
template <typename Table>
bool categorical_entry(CHANNELNODELIST_TYPE& list, Table& table, const RASTERTYPE& entry,
                       const I4GRID_TYPE& grid, const I8GRID_TYPE& channelID, const R4GRID_TYPE& inflowL) {
  constexpr bool lines = std::is_same_v<Table, LINEVECTORTYPE>;
  console().free_line("Categorical data");
  std::int32_t n = 0, imin = 0, imax = 0;
  CategoryDictionary dict;
  std::optional<bool> contributing, downstream;
  if (entry.contrib)
    contributing = true;
  else if (entry.downstream)
    downstream = true;
  GetCategories(list, grid, channelID, inflowL, n, dict, imin, imax, contributing, downstream, entry.buffer,
                entry.addChannelWidth);
  if (list.status != 0) {
    report("GetCategories failed");
    return false;
  }
  const float cellArea = static_cast<float>(grid.cellsize) * static_cast<float>(grid.cellsize);
  // Output field of each dictionary index: the first "CAT LIST" entry naming its class.
  std::vector<std::int32_t> fieldOf(static_cast<size_t>(n) + 1, 0);
  for (size_t k = 0; k < entry.catValue.size() && k < entry.fieldIndex.size(); ++k) {
    const std::int32_t j = dict(entry.catValue[k]);
    if (j >= 1 && fieldOf[static_cast<size_t>(j)] == 0) fieldOf[static_cast<size_t>(j)] = entry.fieldIndex[k];
  }
  dict.clear();

  std::vector<float> values(static_cast<size_t>(n), 0.0f);
  const bool carried = entry.contrib || entry.downstream;
  for (std::int64_t r = 1; r <= table.RecordCount(); ++r) {
    const std::int64_t node = record_node(table, r);
    if (node < 1) continue;
    if (!lines || carried) {
      const std::vector<std::int32_t> counts = GetNodeCategories(list, node);
      for (size_t j = 0; j < values.size(); ++j)
        values[j] = j < counts.size() ? static_cast<float>(counts[j]) : 0.0f;
    } else {
      const std::int64_t first = reach_top(table, r);
      if (first < 1) continue;
      std::fill(values.begin(), values.end(), 0.0f);
      const bool reached = walk_reach(list, first, node, [&](std::int64_t m) {
        const std::vector<std::int32_t> counts = GetNodeCategories(list, m);
        for (size_t j = 0; j < values.size() && j < counts.size(); ++j)
          values[j] += static_cast<float>(counts[j]);
      });
      if (!reached) report("error routing unit nodes");
    }
    float total = 0.0f;
    for (float v : values) total += v;
    for (float& v : values) {
      if (entry.mean) {
        if (total > 0.0f) v /= total;
      } else {
        v *= cellArea;
      }
    }
    for (size_t j = 0; j < values.size(); ++j) {
      const std::int32_t field = fieldOf[j + 1];
      if (field >= 1) table.WriteR4Value(field, r, values[j]);
    }
    if (entry.areaIndex >= 1) table.WriteR4Value(entry.areaIndex, r, total * cellArea);
  }
  for (CHANNELNODE_TYPE& nd : list.node) nd.categories.release();
  list.ncat = 0;
  return true;
}

// Continuous entry: node sums (or means), gathered per record.
template <typename Table>
bool continuous_entry(CHANNELNODELIST_TYPE& list, Table& table, const RASTERTYPE& entry,
                      const R4GRID_TYPE& grid, const I8GRID_TYPE& channelID, const R4GRID_TYPE& inflowL) {
  constexpr bool lines = std::is_same_v<Table, LINEVECTORTYPE>;
  Console& out = console();
  out.free_line("  Continuous data");
  bool counting = false;
  if (entry.mean || entry.downstreamMean) {
    out.free_line("  Calculating mean value");
    counting = true;
  } else {
    out.free_line("  Summing values");
  }
  if (entry.areaIndex >= 1) counting = true;
  const float cellArea = static_cast<float>(grid.cellsize) * static_cast<float>(grid.cellsize);
  GetInflow(list, grid, channelID, inflowL,
            {.contributing = entry.contrib,
             .buffer = entry.buffer,
             .lake_reset = entry.lakeReset,
             .add_width = entry.addChannelWidth,
             .left_side = entry.left,
             .right_side = entry.right,
             .count_cells = counting});
  if (list.status != 0) {
    report("GetInflow failed");
    return false;
  }
  const std::int32_t field = entry.fieldIndex.empty() ? 0 : entry.fieldIndex[0];
  // The node's cell count; 0 for a number outside the list or a node without one.
  auto count_of = [&](std::int64_t n) {
    return list.in_range(n) && list.node[n].inflow_count ? *list.node[n].inflow_count : 0.0;
  };
  for (std::int64_t r = 1; r <= table.RecordCount(); ++r) {
    const std::int64_t node = record_node(table, r);
    if (!lines) {
      double v = GetNodeInflow(list, node);
      const double count = count_of(node);
      if ((entry.mean || entry.downstreamMean) && count > 0.0) v /= count;
      table.WriteR8Value(field, r, v);
      if (entry.areaIndex >= 1) table.WriteR4Value(entry.areaIndex, r, cellArea * static_cast<float>(count));
    } else if (entry.contrib) {
      if (node < 1) continue;
      double v = GetNodeInflow(list, node);
      if (RealsEqual(v, -9999.0)) continue;
      const double count = count_of(node);
      if (entry.mean && count > 0.0) v /= count;
      table.WriteR8Value(field, r, v);
      if (entry.areaIndex >= 1) table.WriteR4Value(entry.areaIndex, r, cellArea * static_cast<float>(count));
    } else {
      const std::int64_t first = reach_top(table, r);
      if (first < 1 || node < 1) continue;
      double sum = 0.0;
      double cells = 0.0;
      walk_reach(list, first, node, [&](std::int64_t m) {
        const double v = GetNodeInflow(list, m);
        if (RealsEqual(v, -9999.0)) return;
        sum += v;
        if (counting) cells += count_of(m);
      });
      if (entry.mean && cells > 0.0) sum /= cells;
      table.WriteR8Value(field, r, sum);
      if (entry.areaIndex >= 1) table.WriteR4Value(entry.areaIndex, r, static_cast<float>(cells) * cellArea);
    }
  }
  return true;
}

template <typename Table>
void summaries(CHANNELNODELIST_TYPE& list, Table& table, const std::vector<RASTERTYPE>& rasterList,
               DEM_TYPE& dem, std::optional<bool> useExisting) {
  list.status = 0;
  if (rasterList.empty()) return;
  list.status = -1;
  Console& out = console();
  out.free_line("Building inflow grids");
  R4GRID_TYPE inflowL;
  I8GRID_TYPE channelID;
  GridRelease<float> releaseLength{inflowL};
  GridRelease<std::int64_t> releaseChannel{channelID};
  BuildInflowGrids(list, inflowL, channelID, dem, table.diskAccess, useExisting.value_or(false));
  if (list.status != 0) {
    list.status = -1;
    report("BuildInflowGrids failed");
    return;
  }
  list.status = -1;
  if (!give_row_access(channelID, "channelID") || !give_row_access(inflowL, "inflowL")) return;
  if (channel_node_module_state().debugMode) {
    const std::string name =
        std::string(trim(dem.path)) + std::string(kChannelIDDebugPrefix) + std::string(trim(dem.DEMID));
    WritefltI8(channelID, name);
    if (channelID.status == 0) out.free_line("Created flt raster " + name);
  }

  for (const RASTERTYPE& entry : rasterList) {
    const std::string file(trim(entry.file));
    out.empty_line();
    out.free_line("Getting node sums for " + file);
    I4GRID_TYPE classes;
    R4GRID_TYPE values;
    GridRelease<std::int32_t> releaseClasses{classes};
    GridRelease<float> releaseValues{values};
    GRID_HEADER& grid =
        entry.categorical ? static_cast<GRID_HEADER&>(classes) : static_cast<GRID_HEADER&>(values);
    if (entry.categorical)
      ReadI4GridFile(classes, entry.file, &dem);
    else
      ReadR4GridFile(values, entry.file, &dem);
    if (grid.status != 0) {
      report("ReadGrid failed for " + file);
      return;
    }
    if (!(entry.categorical ? take_entry_nodata(classes, entry.nodata)
                            : take_entry_nodata(values, entry.nodata)) ||
        !give_row_access(grid, file)) {
      list.status = -1;
      return;
    }
    out.free_line("Getting inflow for " + file);
    if (entry.contrib)
      out.free_line("  Entire contributing area");
    else if (entry.downstream)
      out.free_line(" Downstream inputs");
    else
      out.free_line("  Local to each channel reach only");
    if (entry.buffer > 0.0f)
      out.free_line("  Buffer = " + free_real(entry.buffer));
    else if (entry.buffer == 0.0f)
      out.free_line("  Channel cells only");
    else
      out.free_line("  No buffer");
    if (entry.lakeReset) out.free_line("  Sums reset at lakes");
    const bool done = entry.categorical ? categorical_entry(list, table, entry, classes, channelID, inflowL)
                                        : continuous_entry(list, table, entry, values, channelID, inflowL);
    if (!done) {
      list.status = -1;
      return;
    }
  }
  list.status = 0;
}

}  // namespace

void RasterListSummaries(CHANNELNODELIST_TYPE& list, LINEVECTORTYPE& table,
                         const std::vector<RASTERTYPE>& rasterList, DEM_TYPE& dem,
                         std::optional<bool> useExisting) {
  summaries(list, table, rasterList, dem, useExisting);
}

void RasterListSummaries(CHANNELNODELIST_TYPE& list, POINTVECTORTYPE& table,
                         const std::vector<RASTERTYPE>& rasterList, DEM_TYPE& dem,
                         std::optional<bool> useExisting) {
  summaries(list, table, rasterList, dem, useExisting);
}

}  // namespace kestrand
