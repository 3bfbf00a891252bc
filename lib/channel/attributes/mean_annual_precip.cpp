#include "channel/attributes/mean_annual_precip.h"

#include <algorithm>
#include <string>
#include <vector>

#include "channel/nodes/node_attribute_files.h"
#include "channel/nodes/upstream_walk.h"
#include "dem/accumulation.h"
#include "dem/d8.h"
#include "grid/grid_access.h"
#include "grid/grid_scalar_ops.h"
#include "grid/raster_header.h"
#include "grid/raster_resample.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kMeanAnnPrecRoutine = "MeanAnnPrec in ChannelNode_Module";
constexpr const char* kGetMeanAnnualPrecipRoutine = "GetMeanAnnualPrecip in ChannelNode_Module";
constexpr const char* kSpreadRoutine = "SpreadPrecipitation in ChannelNode_Module";

void fail(const char* routine, const std::string& message) {
  report_now(1000, {.routine = routine, .message = message});
}

// A grid of one routine, released (scratch file included) on every way out.
struct HeldGrid {
  R4GRID_TYPE g;
  HeldGrid() = default;
  HeldGrid(const HeldGrid&) = delete;
  HeldGrid& operator=(const HeldGrid&) = delete;
  ~HeldGrid() { release(); }
  void release() {
    if (g.sized || g.scratchUnit > 0) DestroyGrid(g);
  }
};

// The node's value in column `column` (1-based; the caller has checked that every node reaches it).
inline float& column_value(CHANNELNODE_TYPE& nd, std::int32_t column) {
  return nd.att_values[static_cast<size_t>(column - 1)];
}

bool any_live_not_positive(const CHANNELNODELIST_TYPE& list, std::int64_t n, std::int32_t column) {
  for (std::int64_t i = 1; i <= n; ++i) {
    const CHANNELNODE_TYPE& nd = list.node[i];
    if (nd.down >= 0 && !(nd.att_values[static_cast<size_t>(column - 1)] > 0.0f)) return true;
  }
  return false;
}

}  // namespace

bool SpreadPrecipitation(CHANNELNODELIST_TYPE& list, std::int64_t n, std::int32_t column) {
  // The recursive pass in its visiting order: an upstream node takes n's value just before its own
  // tree is walked (after the trees of the entries before it), and n itself is repaired from its
  // upstream nodes once all of them are done.
  struct Spread : UpstreamVisitor {
    CHANNELNODELIST_TYPE& list;
    std::int32_t column;
    Spread(CHANNELNODELIST_TYPE& l, std::int32_t c) : list(l), column(c) {}
    float& value(std::int64_t m) { return column_value(list.node[m], column); }
    bool descend(std::int64_t m, std::int64_t u, std::int32_t) {
      if (!(value(u) > 0.0f) && value(m) > 0.0f) value(u) = value(m);
      return true;
    }
    void leave(std::int64_t m) {
      if (value(m) > 0.0f) return;
      const CHANNELNODE_TYPE& nd = list.node[m];
      const std::int32_t k = nd.up_count();
      if (k == 1) {
        const std::int64_t u = nd.up[0];
        if (list.in_range(u) && value(u) > 0.0f) value(m) = value(u);
      } else if (k >= 2) {
        float weighted = 0.0f;
        float area = 0.0f;
        for (std::int32_t j = 0; j < k; ++j) {
          const std::int64_t u = nd.up[static_cast<size_t>(j)];
          if (!list.in_range(u) || !(value(u) > 0.0f)) continue;
          weighted += list.node[u].area * value(u);
          area += list.node[u].area;
        }
        if (area > 0.0f) value(m) = weighted / area;
      }
    }
  } visitor(list, column);
  if (walk_upstream(list, n, visitor)) return true;
  report_upstream_cycle(kSpreadRoutine, n);
  return false;
}

namespace {

// The precipitation raster on the DEM's frame: a DEM in feet takes the raster in its own frame,
// converted to metres, and addresses it by the DEM's columns and rows. Written as a check raster
// in debug mode; missing and non-positive precipitation then counts 0 (and is infilled by the
// accumulator where a flow angle passes through it). False after a report.
bool read_precip_raster(const CHANNELNODELIST_TYPE& list, DEM_TYPE& dem, const std::string& precipName,
                        HeldGrid& precip) {
  const bool feet = dem.units == 'f';
  ReadR4GridFile(precip.g, precipName, feet ? nullptr : &dem);
  if (precip.g.status != 0) {
    fail(kMeanAnnPrecRoutine, "ReadGridFile failed for " + precipName);
    return false;
  }
  if (feet) frame_feet_to_metres(precip.g);
  if (channel_node_module_state().debugMode) {
    const std::string name = std::string(trim(list.path)) + "precipChk";
    WritefltR4(precip.g, name);
    if (precip.g.status != 0) {
      fail(kMeanAnnPrecRoutine, "writeGridflt failed for " + name);
      return false;
    }
  }
  auto zero_non_positive = [](float& v) {
    if (!(v > 0.0f)) v = 0.0f;
  };
  if (!precip.g.onDisk) {
    for (float& v : precip.g.cells) zero_non_positive(v);
    return true;
  }
  // A raster in a scratch file (a DEM above the cell budget): row by row.
  if (!precip.g.rowAccess) precip.g.setRowAccess();
  if (precip.g.status != 0) {
    fail(kMeanAnnPrecRoutine, "precip%setRowAccess failed");
    return false;
  }
  std::vector<float> row;
  for (int r = 1; r <= precip.g.nrows; ++r) {
    ExtractR4Row(precip.g, r, row);
    for (float& v : row) zero_non_positive(v);
    SetR4row(precip.g, r, row);
  }
  return true;
}

// The mean over the contributing area: the precipitation accumulated down the flow paths (scaled
// by `factor`), the weighted sum over the weighted cell count, into `sum`; the raster is released.
// False after a report.
bool mean_over_contributing_area(DEM_TYPE& dem, float factor, HeldGrid& precip, HeldGrid& sum) {
  HeldGrid area;
  ErrorList errors;
  accumulator(dem, precip.g, sum.g, errors, factor / static_cast<float>(dem.cellsize), true, &area.g);
  if (sum.g.status != 0 || ErrorsPresent(errors)) {
    if (ErrorsPresent(errors)) PrintErrors(errors);
    fail(kMeanAnnPrecRoutine, "Accumulator failed");
    return false;
  }
  precip.release();
  if (!sum.g.onDisk && !area.g.onDisk) {
    float* s = sum.g.cells.data();
    const float* a = area.g.cells.data();
    const size_t cells = sum.g.cells.size();
    for (size_t k = 0; k < cells; ++k)
      if (a[k] > 0.0f) s[k] /= a[k];
  } else {
    // Grids in scratch files: row by row, through their row access.
    for (R4GRID_TYPE* g : {&sum.g, &area.g}) {
      if (g->onDisk && !g->rowAccess) g->setRowAccess();
      if (g->status != 0) {
        fail(kMeanAnnPrecRoutine, "setRowAccess failed");
        return false;
      }
    }
    std::vector<float> srow, arow;
    for (int r = 1; r <= dem.nrows; ++r) {
      ExtractR4Row(sum.g, r, srow);
      ExtractR4Row(area.g, r, arow);
      for (size_t k = 0; k < srow.size() && k < arow.size(); ++k)
        if (arow[k] > 0.0f) srow[k] /= arow[k];
      SetR4row(sum.g, r, srow);
    }
  }
  return true;
}

// The mean raster written in debug mode (in feet for a DEM in feet) and opened for cell access.
// False after a report.
bool open_mean_raster(const DEM_TYPE& dem, HeldGrid& sum) {
  if (channel_node_module_state().debugMode) {
    const std::string name = std::string(trim(dem.path)) + "sumprec_" + std::string(trim(dem.DEMID));
    if (dem.units == 'f') sum.g.ConvertHeaderToFeet();
    WritefltR4(sum.g, name);
    if (sum.g.status != 0) {
      fail(kMeanAnnPrecRoutine, "writeGridflt failed for " + name);
      return false;
    }
    console().free_line("Created grid " + name);
  }
  if (sum.g.onDisk) {
    sum.g.setCellAccess();
    if (sum.g.status != 0) {
      fail(kMeanAnnPrecRoutine, "sumPrec%setCellAccess failed");
      return false;
    }
  }
  return true;
}

// Each node still in the network takes the mean at its cell (times the cell size) in `column`;
// every node's precipitation is tied to the column. True when a value is not positive.
bool node_means(CHANNELNODELIST_TYPE& list, const DEM_TYPE& dem, const HeldGrid& sum, std::int32_t column,
                std::int64_t n) {
  bool zeros = false;
  for (std::int64_t i = 1; i <= n; ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    if (nd.down >= 0) {
      const float v = static_cast<float>(dem.cellsize *
                                         ExtractR4ValueColRow(sum.g, list.GetNodeCol(i), list.GetNodeRow(i)));
      column_value(nd, column) = v;
      if (!(v > 0.0f)) zeros = true;
    }
    nd.precip.tie(column);
  }
  return zeros;
}

// The mean of the raster's positive cells: each row summed in single precision, the row sums in
// double; `count` gets the number of those cells.
float positive_cell_mean(const R4GRID_TYPE& raster, std::int64_t& count) {
  double total = 0.0;
  count = 0;
  std::vector<float> row;
  for (int r = 1; r <= raster.nrows; ++r) {
    const float* cells = raster.onDisk ? nullptr : raster.rowData(r);
    if (raster.onDisk) {
      ExtractR4Row(raster, r, row);
      cells = row.data();
    }
    float rowSum = 0.0f;
    for (int c = 0; c < raster.ncols; ++c) {
      if (cells[c] > 0.0f) {
        rowSum += cells[c];
        ++count;
      }
    }
    total += rowSum;
  }
  return count > 0 ? static_cast<float>(total / static_cast<double>(count)) : 0.0f;
}

// Zero values that persist are set to the raster's value at the node (scaled by the list's
// factor), and those still zero to the mean of the raster's positive cells. False after a report.
bool fill_from_raster(CHANNELNODELIST_TYPE& list, const DEM_TYPE& dem, const std::string& precipName,
                      std::int32_t column, std::int64_t n) {
  console().free_line("Zero values persist, setting to precipitation grid value");
  HeldGrid raster;
  ReadR4GridFile(raster.g, precipName);
  if (raster.g.status != 0) {
    fail(kMeanAnnPrecRoutine, "ReadGridFile failed for " + precipName);
    return false;
  }
  if (dem.units == 'f') frame_feet_to_metres(raster.g);
  if (list.precip_factor > 0.0f) scalarMultiplyR4(raster.g, list.precip_factor);
  if (raster.g.onDisk) {
    raster.g.setCellAccess();
    if (raster.g.status != 0) {
      fail(kMeanAnnPrecRoutine, "precip%setCellAccess failed");
      return false;
    }
  }
  bool zeros = false;
  for (std::int64_t i = 1; i <= n; ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    if (nd.down < 0 || column_value(nd, column) > 0.0f) continue;
    const float v = ExtractR4ValueXY(raster.g, list.GetNodeDEMX(i), list.GetNodeDEMY(i));
    if (v > 0.0f) {
      column_value(nd, column) = v;
      if (v < 0.01f) console().free_line("WARNING: mean annual precip < 0.01");
    } else {
      zeros = true;
    }
  }
  if (!zeros) return true;

  console().free_line("Setting remaining zero values to mean precip");
  std::int64_t count = 0;
  const float mean = positive_cell_mean(raster.g, count);
  if (count > 0) {
    if (!(mean > 0.0f)) {
      report_now(1000, {.message = "Zero mean annual precipitation"});
      return false;
    }
    for (std::int64_t i = 1; i <= n; ++i) {
      CHANNELNODE_TYPE& nd = list.node[i];
      if (nd.down >= 0 && !(column_value(nd, column) > 0.0f)) column_value(nd, column) = mean;
    }
  }
  return true;
}

}  // namespace

// Peak memory per DEM cell: the raster, the sum and the contributing-area grids (4 bytes each),
// plus what the accumulator holds for its walk (1 byte of marks, the flow-angle layer when loaded).
// The phases in order: the precipitation raster, its mean over each cell's contributing area, the
// nodes' means, zero values spread up and downstream, and what still is zero filled from the raster.
void MeanAnnPrec(CHANNELNODELIST_TYPE& list, DEM_TYPE& dem) {
  list.status = -1;
  const std::int32_t column =
      FindAttribute(list, {"MEAN ANNUAL PRECIP", "Mean Annual Precip", "Mean annual precip"});
  if (column < 1) {
    report_now(1000, {.routine = kMeanAnnPrecRoutine,
                      .message = "Mean annual precip not found in NodeAttribute data file",
                      .message2 = "A mean annual precipitation data set is needed to calculate this value"});
    return;
  }
  if (!nodes_reach_column(list, column)) {
    fail(kMeanAnnPrecRoutine, "Node values do not reach the precipitation column");
    return;
  }
  const std::string precipName(trim(list.precip_file));
  // A factor of 0 or less scales nothing, in the accumulation and in the raster repair alike.
  const float factor = list.precip_factor > 0.0f ? list.precip_factor : 1.0f;

  HeldGrid precip, sum;
  if (!read_precip_raster(list, dem, precipName, precip) ||
      !mean_over_contributing_area(dem, factor, precip, sum) || !open_mean_raster(dem, sum))
    return;
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  const bool zeros = node_means(list, dem, sum, column, n);
  sum.release();

  if (zeros) {
    console().free_line("Zero precipitation values: trying to extend up and downstream");
    for (std::int64_t i = 1; i <= n; ++i)
      if (list.node[i].down == 0 && !SpreadPrecipitation(list, i, column)) return;
  }
  if (any_live_not_positive(list, n, column) && !fill_from_raster(list, dem, precipName, column, n)) return;
  console().free_line("Mean Annual Precipitation Successful");
  list.status = 0;
}

void GetMeanAnnualPrecip(CHANNELNODELIST_TYPE& list, DEM_TYPE* dem) {
  list.status = -1;
  ChannelNodeModuleState& state = channel_node_module_state();
  const bool registered = FindAttribute(list, "MEAN ANNUAL PRECIP") > 0;
  bool done = false;
  if (!registered) {
    state.precipRecompute = false;
  } else if (IsAttributeSet(list, "MEAN ANNUAL PRECIP") && !state.precipRecompute) {
    console().free_line("Reading mean annual precipitation");
    ReadAttribute(list, "MEAN ANNUAL PRECIP");
    if (list.status == 0)
      done = true;
    else
      state.precipRecompute = true;
  }

  if (!done) {
    list.status = -1;
    console().free_line("Getting mean annual precipitation");
    DEM_TYPE temporary;
    DEM_TYPE* d = dem;
    if (d == nullptr) {
      if (is_blank(list.path) || is_blank(list.data_id)) {
        fail(kGetMeanAnnualPrecipRoutine, "Path and data-file ID not set");
        return;
      }
      if (!read_checked_header(temporary, trim(list.dem_file), nullptr)) {
        fail(kGetMeanAnnualPrecipRoutine, "readheader failed for " + std::string(trim(list.dem_file)));
        return;
      }
      temporary.path = list.path;
      temporary.DEMID = list.data_id;
      d = &temporary;
    }
    const bool loadedD8 = !d->D8.sized || d->D8.ncols <= 0;
    if (loadedD8) {
      GetD8(*d);
      if (d->status != 0 || d->D8.status != 0) {
        if (d->D8.sized) d->DestroyLayer("D8");
        DestroyDEM(temporary);
        fail(kGetMeanAnnualPrecipRoutine, "GetD8 failed");
        return;
      }
    }
    MeanAnnPrec(list, *d);
    const bool computed = list.status == 0;
    if (loadedD8) d->DestroyLayer("D8");
    DestroyDEM(temporary);
    if (!computed) {
      list.status = -1;
      fail(kGetMeanAnnualPrecipRoutine, "MeanAnnPrec failed");
      return;
    }
    AddAttribute(list, "MEAN ANNUAL PRECIP", std::nullopt, state.precipRecompute);
    if (list.status != 0) {
      fail(kGetMeanAnnualPrecipRoutine, "addAttribute failed for MEAN ANNUAL PRECIP");
      return;
    }
  }
  // The routine's own reports are printed as they are made, so the joined text of its error list
  // is always empty: the line stays blank.
  console().empty_line();
  list.status = 0;
}

}  // namespace kestrand
