// The debris-flow routing: set-up of the DEM layers and node tables, the routing of one flow per
// source cell along its D8 path (the router in debris_flow_router.h), and the finishing of the three
// results and the node point shapefile.
#include "velquist/debris_flow_delivery.h"

#include <optional>
#include <string>

#include "channel/attributes/flow_direction.h"
#include "channel/attributes/node_point_table.h"
#include "channel/valley/valley_width.h"
#include "datatable/vector_tables.h"
#include "dem/d8.h"
#include "dem/surface_metrics.h"
#include "grid/grid_access.h"
#include "grid/grid_masks.h"
#include "grid/grid_scalar_ops.h"
#include "inputfile/attribute_list.h"
#include "inputfile/error_list.h"
#include "inputfile/field_entry.h"
#include "platform/console.h"
#include "platform/output_file.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "velquist/debris_flow_router.h"
#include "velquist/landslide_density.h"
#include "velquist/runout_probability.h"

namespace kestrand::velquist {

using debris_flow::CellReader;
using debris_flow::NodeTables;
using debris_flow::report;
using debris_flow::Router;

namespace {

// The node tables; junction angles from GetJunctionAngles (false after its failure).
bool make_node_tables(CHANNELNODELIST_TYPE& list, const GRID_HEADER& frame, NodeTables& t) {
  const std::int64_t n = list.GetNNodes();
  t.width.assign(static_cast<size_t>(n + 1), 0.0f);
  t.length.assign(static_cast<size_t>(n + 1), 0.0);
  t.flagged.assign(static_cast<size_t>(n + 1), 0);
  t.junction.assign(static_cast<size_t>(n + 1), 0.0f);
  t.marked.assign(static_cast<size_t>((frame.cellCount() + 63) / 64), 0u);
  t.nodeAt.reserve(static_cast<size_t>(n));
  for (std::int64_t i = 1; i <= n; ++i) {
    const int c = list.GetNodeCol(i);
    const int r = list.GetNodeRow(i);
    if (frame.inside(c, r)) {
      const std::int64_t flat = static_cast<std::int64_t>(r - 1) * frame.ncols + (c - 1);
      t.marked[static_cast<size_t>(flat >> 6)] |= std::uint64_t{1} << (flat & 63);
      t.nodeAt[flat] = i;
    }
    t.width[static_cast<size_t>(i)] = ValleyWidth(list, i, {.channelDepths = 5.0f});
    t.length[static_cast<size_t>(i)] = static_cast<double>(list.GetNodeLength(i));
    t.flagged[static_cast<size_t>(i)] = list.IsFlagged(i) ? 1 : 0;
  }
  std::vector<float> angles;
  GetJunctionAngles(list, angles);
  if (list.status != 0) return false;
  for (std::int64_t i = 1; i <= n && static_cast<size_t>(i) <= angles.size(); ++i)
    t.junction[static_cast<size_t>(i)] = angles[static_cast<size_t>(i - 1)];
  return true;
}

// The D8 codes of the layer in one byte a cell, 0 for a cell without a direction (any value
// outside 1..8). False when a row of a scratch-file layer cannot be read (the row reader reports).
bool d8_codes(const I4GRID_TYPE& d8, std::vector<std::int8_t>& codes) {
  codes.assign(static_cast<size_t>(d8.cellCount()), 0);
  std::vector<std::int32_t> row;
  for (int r = 1; r <= d8.nrows; ++r) {
    const std::int32_t* v = nullptr;
    if (d8.onDisk) {
      ExtractI4Row(d8, r, row);
      if (static_cast<int>(row.size()) != d8.ncols) return false;
      v = row.data();
    } else {
      v = d8.cells.data() + static_cast<std::ptrdiff_t>(r - 1) * d8.ncols;
    }
    std::int8_t* out = codes.data() + static_cast<std::ptrdiff_t>(r - 1) * d8.ncols;
    for (int c = 0; c < d8.ncols; ++c) out[c] = v[c] >= 1 && v[c] <= 8 ? static_cast<std::int8_t>(v[c]) : 0;
  }
  return true;
}

void free_layers(DEM_TYPE& dem) {
  if (dem.plan.sized) DestroyGrid(dem.plan);
  if (dem.grad.sized) DestroyGrid(dem.grad);
  if (dem.D8.sized) DestroyGrid(dem.D8);
}

// The node point shapefile "chanNodes_" + DEM ID with the node probabilities in "DebrisFlow".
enum class PointsOutcome { written, tableFailed, fieldMissing };
PointsOutcome write_node_points(DEM_TYPE& dem, CHANNELNODELIST_TYPE& list,
                                const std::vector<double>& nodeProb) {
  ATTRIBUTETYPE field = field_entry("DebrisFlow", "R4", 9, 6);
  field.calcFlag = true;
  std::vector<ATTRIBUTETYPE> attributes{field};
  POINTVECTORTYPE chanNodes;
  createNodePoints(list, chanNodes, &attributes, nullptr, &dem);
  if (chanNodes.status != 0) {
    report("CreateNodePoints failed");
    return PointsOutcome::tableFailed;
  }
  const std::int32_t k = chanNodes.fieldNumber("DebrisFlow");
  if (k < 1) {
    report_now(1000, {.message = "Cannot find DebrisFlow field in chanNodes"});
    return PointsOutcome::fieldMissing;
  }
  for (std::int64_t i = 1; i <= list.GetNNodes(); ++i)
    chanNodes.WriteR4Value(k, i, static_cast<float>(nodeProb[static_cast<size_t>(i)]));
  const std::string name =
      std::string(trim_right(dem.path)) + "chanNodes_" + std::string(trim_right(dem.DEMID));
  chanNodes.WritePointShapefile(name);
  if (chanNodes.status != 0) {
    report("chanNodes%writeShapefile failed");
  } else {
    console().free_line("Created point shapefile " + name);
  }
  chanNodes.DestroyPointVector();
  return PointsOutcome::written;
}

}  // namespace

std::array<double, 9> d8_step_lengths(double cellsize) {
  std::array<double, 9> step{};
  for (size_t d = 0; d <= 8; ++d) step[d] = d % 2 == 0 && d > 0 ? cellsize * 1.4142135623730951 : cellsize;
  return step;
}

namespace {

// Routes the flows. The plain form (`delivered` none) writes the delivery grid as it routes;
// the other keeps the delivered sources in `delivered` and leaves `deliv` unmade.
void debris_flow_delivery(DEM_TYPE& dem, const DensityRows& density, CHANNELNODELIST_TYPE& nodeList,
                          std::vector<double>& nodeProb, R8GRID_TYPE& trav, R8GRID_TYPE& deliv,
                          DeliveredSources* delivered, bool plainForm, bool releaseValleyProfiles = false) {
  const auto fail = [&](const std::string& message, int code = 1000) {
    if (!message.empty()) report(message, code);
    free_layers(dem);
    dem.status = -1;
    nodeList.status = -1;
  };
  nodeProb.clear();
  if (trav.sized) DestroyGrid(trav);
  if (deliv.sized) DestroyGrid(deliv);

  console().free_line("Calculating trav and deliv grids");
  // An elevation layer this call reads from the DEM file is all the file holds, so it can go
  // while the flows are routed and be read again for the mask of the traversal grid; a layer the
  // caller holds stays as it is.
  const bool elevFromFile = !dem.elev.sized;
  if (!dem.elev.sized) dem.GetElev();
  if (!dem.elev.sized || dem.elev.status != 0) return fail("getElev failed");
  if (!dem.grad.sized && !is_blank(dem.gradFile)) dem.GetGrad();
  if (!dem.plan.sized && !is_blank(dem.planFile)) dem.GetPlan();
  if (!dem.grad.sized || !dem.plan.sized) {
    bool doGrad = !dem.grad.sized, doPlan = !dem.plan.sized, doBcon = false;
    CalcSurfaceMetrics(dem, doGrad, doPlan, doBcon, true);
  }
  // The routing reads no elevation, nor do the D8 codes (made from the flow angles): a layer read
  // here goes before them, so that it, the angles and the D8 layer never take memory at once, and
  // it and the two result grids neither.
  if (elevFromFile) DestroyGrid(dem.elev);
  CalcD8(dem, dem.D8);
  if (dem.D8.status != 0 || !dem.D8.sized) return fail("CalcD8 failed");
  // Layers the surface metrics could not give leave the routing nothing to read.
  if (!dem.grad.sized) return fail("Gradient grid not available");
  if (!dem.plan.sized) return fail("Plan curvature grid not available");
  // The result grids are made once the layers they are routed over are in place.
  // The routing reads the D8 codes in one byte a cell; the layer's 4-byte cells go.
  std::vector<std::int8_t> d8;
  if (!d8_codes(dem.D8, d8)) return fail("CalcD8 failed");
  DestroyGrid(dem.D8);
  CreateGrid(trav, {.templateHeader = &dem, .initialValue = 1.0f});
  if (trav.status != 0) return fail("CreateGrid failed for trav");
  if (delivered == nullptr) {
    CreateGrid(deliv, {.templateHeader = &dem, .initialValue = 0.0f});
    if (deliv.status != 0) return fail("CreateGrid failed for deliv");
  } else {
    delivered->reset(dem.cellCount());
  }

  console().free_line("Creating channel ID grid");
  NodeTables nodes;
  console().free_line("Calculating channel junction angles");
  if (!make_node_tables(nodeList, dem, nodes)) return fail("getJunctionAngles failed");
  if (releaseValleyProfiles) {
    for (std::int64_t i = 1; i <= nodeList.GetNNodes(); ++i) {
      std::vector<float>().swap(nodeList.node[i].area_fp);
      std::vector<float>().swap(nodeList.node[i].valley_width);
    }
  }

  console().free_line("Routing debris flow runout probabilities");
  nodeProb.assign(static_cast<size_t>(nodeList.GetNNodes() + 1), 1.0);
  {
    Router router(dem, density, nodes, nodeProb, trav, deliv, delivered, d8, plainForm);
    if (!router.route_all()) return fail("");
  }
  std::vector<std::int8_t>().swap(d8);

  free_layers(dem);
  ValueMinusR8Grid(trav, 1.0);
  trav.nodata = -9999.0f;
  if (!dem.elev.sized) {
    dem.GetElev();
    if (!dem.elev.sized || dem.elev.status != 0) return fail("getElev failed");
  }
  R8MaskByRow(trav, dem.elev);
  nodeProb[0] = 0.0;
  for (size_t i = 1; i < nodeProb.size(); ++i) nodeProb[i] = 1.0 - nodeProb[i];

  // A failed write of the shapefile is reported and the routine still succeeds; a missing field
  // leaves the statuses of the last operations (0).
  if (write_node_points(dem, nodeList, nodeProb) == PointsOutcome::tableFailed) return fail("");
  dem.status = 0;
  nodeList.status = 0;
}

}  // namespace

DensityRows density_rows_of(const R8GRID_TYPE& density, const GRID_HEADER& frame) {
  return [&density, ncols = frame.ncols, cells = CellReader<double>(density)](int r, double* out) {
    for (int c = 1; c <= ncols; ++c)
      out[c - 1] = density.inside(c, r)
                       ? cells.at(static_cast<std::int64_t>(r - 1) * density.ncols + (c - 1), c, r)
                       : static_cast<double>(density.nodata);
    return true;
  };
}

void DebrisFlowDelivery(DEM_TYPE& dem, const DensityRows& density, CHANNELNODELIST_TYPE& nodeList,
                        std::vector<double>& nodeProb, R8GRID_TYPE& trav, DeliveredSources& delivered,
                        bool releaseValleyProfiles) {
  R8GRID_TYPE unmade;
  debris_flow_delivery(dem, density, nodeList, nodeProb, trav, unmade, &delivered, false,
                       releaseValleyProfiles);
}

void DebrisFlowDelivery(DEM_TYPE& dem, const R8GRID_TYPE& density, CHANNELNODELIST_TYPE& nodeList,
                        std::vector<double>& nodeProb, R8GRID_TYPE& trav, DeliveredSources& delivered,
                        bool releaseValleyProfiles) {
  DebrisFlowDelivery(dem, density_rows_of(density, dem), nodeList, nodeProb, trav, delivered,
                     releaseValleyProfiles);
}

void DebrisFlowDelivery(DEM_TYPE& dem, const R8GRID_TYPE& density, CHANNELNODELIST_TYPE& nodeList,
                        std::vector<double>& nodeProb, R8GRID_TYPE& trav, R8GRID_TYPE& deliv) {
  DeliveredSources delivered;
  debris_flow_delivery(dem, density_rows_of(density, dem), nodeList, nodeProb, trav, deliv, &delivered,
                       false);
  if (dem.status != 0) return;
  if (!MakeDeliveryGrid(dem, delivered, deliv)) {
    free_layers(dem);
    dem.status = -1;
    nodeList.status = -1;
  }
}

void debris_flow_delivery_plain_form(DEM_TYPE& dem, const R8GRID_TYPE& density,
                                     CHANNELNODELIST_TYPE& nodeList, std::vector<double>& nodeProb,
                                     R8GRID_TYPE& trav, R8GRID_TYPE& deliv) {
  debris_flow_delivery(dem, density_rows_of(density, dem), nodeList, nodeProb, trav, deliv, nullptr, true);
}

}  // namespace kestrand::velquist
