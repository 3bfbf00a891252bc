#include "channel/attributes/hydraulic_geometry.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "channel/attributes/mean_annual_precip.h"
#include "channel/nodes/node_attribute_files.h"
#include "channel/nodes/parameter_files.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/fortran_format.h"

namespace kestrand {

namespace {

constexpr const char* kMeanAnnFlowRoutine = "MeanAnnFlow in ChannelNode_Module";
constexpr const char* kGetFlowRoutine = "GetMeanAnnualFlow in ChannelNodeList_Module";
constexpr const char* kGetFlowPrecipRoutine = "GetMeanAnnualFlow in ChannelNode_Module";
constexpr const char* kCalcWidthRoutine = "CalcWidth in ChannelNode_Module";
constexpr const char* kGetWidthRoutine = "GetChannelWidth in ChannelNode_Module";
constexpr const char* kCalcDepthRoutine = "CalcDepth in ChannelNode_Module";

std::int32_t flow_column(const CHANNELNODELIST_TYPE& list) {
  return FindAttribute(list, {"MEAN ANNUAL FLOW", "Mean Annual flow"});
}
std::int32_t width_column(const CHANNELNODELIST_TYPE& list) {
  return FindAttribute(list, {"WIDTH", "Width", "width"});
}
std::int32_t depth_column(const CHANNELNODELIST_TYPE& list) {
  return FindAttribute(list, {"DEPTH", "Depth", "depth"});
}

void fail(const char* routine, const std::string& message) {
  report_now(1000, {.routine = routine, .message = message});
}

std::int64_t node_count(const CHANNELNODELIST_TYPE& list) {
  return std::min(list.nnodes, list.node.size());
}

// True when a live node lacks the typed value (or, with `positive`, has one that is not positive).
// The formulas need it on every live node; values come to all nodes together, so in practice the
// first live node decides.
bool live_node_lacks(const CHANNELNODELIST_TYPE& list, NodeValueLink CHANNELNODE_TYPE::*link,
                     bool positive = false) {
  const std::int64_t n = node_count(list);
  for (std::int64_t i = 1; i <= n; ++i) {
    const CHANNELNODE_TYPE& nd = list.node[i];
    if (nd.down < 0) continue;
    const float* v = nd.value(nd.*link);
    if (v == nullptr || (positive && !(*v > 0.0f))) return true;
  }
  return false;
}

// Ties the typed value of node i to `column` and returns the column value. The caller has checked
// that the node's values reach the column.
float& tie(CHANNELNODE_TYPE& nd, NodeValueLink CHANNELNODE_TYPE::*link, std::int32_t column) {
  (nd.*link).tie(column);
  return nd.att_values[static_cast<size_t>(column - 1)];
}

// The column `c` (0 when the list has none), checked against the nodes' values; 0 after a report.
std::int32_t checked_column(const CHANNELNODELIST_TYPE& list, std::int32_t c, const char* routine,
                            const char* missing) {
  if (c < 1) {
    fail(routine, missing);
    return 0;
  }
  if (!nodes_reach_column(list, c)) {
    fail(routine, "Node values do not reach the attribute column");
    return 0;
  }
  return c;
}

// c1 A^c2 P^c3, formed as (c1 A^c2) P^c3; A^c2 c1 when c3 is 0.
inline float area_precip_power(const RegressionCoefficients& k, float a, float p) {
  if (k.c3 != 0.0f) return (k.c1 * std::pow(a, k.c2)) * std::pow(p, k.c3);
  return std::pow(a, k.c2) * k.c1;
}

}  // namespace

void MeanAnnFlow(CHANNELNODELIST_TYPE& list, std::optional<std::int32_t> modelType,
                 std::optional<RegressionCoefficients> coefficients) {
  list.status = -1;
  std::int32_t model = 0;
  if (modelType) {
    model = *modelType;
  } else {
    model = FlowMethod(list);
    if (model <= 0) {
      fail(kMeanAnnFlowRoutine, "flow method not specified");
      list.status = -1;
      return;
    }
  }
  RegressionCoefficients k;
  if (coefficients) {
    k = *coefficients;
  } else {
    FlowCoefficients(list, k.c1, k.c2, k.c3);
    if (k.c1 < 0.0f) {
      fail(kMeanAnnFlowRoutine, "flowCoefficients failed");
      list.status = -1;
      return;
    }
  }
  list.status = -1;
  if (model != 1) {
    report_now(1000, {.routine = kMeanAnnFlowRoutine,
                      .message = "Flow method specified: " + format_i(model, 2),
                      .message2 = "Only method 1 (regression to area and precip) currently supported"});
    return;
  }
  if (live_node_lacks(list, &CHANNELNODE_TYPE::precip)) {
    GetMeanAnnualPrecip(list);
    if (list.status != 0) {
      list.status = -1;
      fail(kMeanAnnFlowRoutine, "Mean annual precipitation has not been calculated");
      return;
    }
    list.status = -1;
  }
  const std::int32_t column = checked_column(list, flow_column(list), kMeanAnnFlowRoutine,
                                             "Mean annual flow not included in attribute list");
  if (column == 0) return;
  const std::int64_t n = node_count(list);
  if (k.c3 != 0.0f) {
    for (std::int64_t i = 1; i <= n; ++i) {
      CHANNELNODE_TYPE& nd = list.node[i];
      if (nd.down < 0) continue;
      float a = list.cell_km2 * nd.area;
      if (!(a > 0.0f)) {
        fail(kMeanAnnFlowRoutine, "Zero area for node " + free_int(i));
        a = static_cast<float>(list.cellsize * list.cellsize * static_cast<double>(list.cell_km2));
      }
      const float q = area_precip_power(k, a, list.GetNodeMeanAnnualPrecip(i));
      tie(nd, &CHANNELNODE_TYPE::flow, column) = q;
      if (!(q > 0.0f)) fail(kMeanAnnFlowRoutine, "Zero flow indicated for node " + free_int(i));
    }
  } else {
    // Every node, removed ones included; a flow that is not positive ends the call there.
    for (std::int64_t i = 1; i <= n; ++i) {
      CHANNELNODE_TYPE& nd = list.node[i];
      const float q = area_precip_power(k, list.cell_km2 * nd.area, 0.0f);
      tie(nd, &CHANNELNODE_TYPE::flow, column) = q;
      if (!(q > 0.0f)) {
        fail(kMeanAnnFlowRoutine, "Zero flow indicated for node " + free_int(i));
        return;
      }
    }
  }
  list.status = 0;
}

void GetMeanAnnualFlow(CHANNELNODELIST_TYPE& list, std::optional<bool> recompute, std::optional<bool> force) {
  list.status = -1;
  ChannelNodeModuleState& state = channel_node_module_state();
  if (recompute) state.flowRecompute = true;
  if (force) state.flowForce = true;
  const std::int32_t registered = flow_column(list);
  if (registered < 1) {
    state.flowRecompute = false;
  } else if (list.att_list[static_cast<size_t>(registered - 1)].firstRecord > 0) {
    if (state.flowForce) state.flowRecompute = true;
    if (!state.flowRecompute) {
      console().free_line("Reading mean annual flow");
      ReadAttribute(list, "MEAN ANNUAL FLOW");
      if (list.status == 0) return;
      console().free_line("ERROR reading mean annual flow");
      state.flowRecompute = true;
    }
  }
  list.status = -1;
  console().free_line("Getting mean annual flow");
  if (list.instr_unit <= 0 || list.param_unit <= 0) {
    fail(kGetFlowRoutine, "Instruction and parameter files not set");
    return;
  }
  const std::int32_t model = FlowMethod(list);
  if (model == -1) return;
  if (model == 1 && live_node_lacks(list, &CHANNELNODE_TYPE::precip, true)) {
    GetMeanAnnualPrecip(list);
    if (list.status != 0) {
      list.status = -1;
      fail(kGetFlowPrecipRoutine, "GetMeanAnnualPrecip failed");
      return;
    }
  }
  RegressionCoefficients k;
  FlowCoefficients(list, k.c1, k.c2, k.c3);
  if (list.status != 0) {
    list.status = -1;
    return;
  }
  MeanAnnFlow(list, model, k);
  if (list.status != 0) {
    fail(kGetFlowRoutine, "MeanAnnFlow failed");
    list.status = -1;
    return;
  }
  AddAttribute(list, "MEAN ANNUAL FLOW", std::nullopt, state.flowRecompute);
  // A column that could not be stored still holds the computed flows.
  if (list.status != 0) console().free_line("Unable to add attribute MEAN ANNUAL FLOW");
  list.status = 0;
}

namespace {

// What a regression-based node attribute (channel width or depth) names in its error lines and
// where it finds its column, method and coefficients.
struct RegressionAttribute {
  const char* column_routine;  // identity of the missing-column error
  const char* routine;         // identity of every later error
  const char* missing_column;
  const char* no_method;
  const char* no_coefficients;
  std::int32_t (*column)(const CHANNELNODELIST_TYPE&);
  std::int32_t (*method)(const CHANNELNODELIST_TYPE&);
  void (*coefficients)(CHANNELNODELIST_TYPE&, float&, float&, float&);
};

// The common start of CalcWidth and CalcDepth: checks the attribute's column, takes the method and
// coefficients from the caller or the parameter files, and computes the mean annual flow first
// when the flow formula (method 1) needs it. False (status -1, error reported) when the
// computation cannot go on; true with status -1 still set, for the caller to clear on success.
bool prepare_regression(CHANNELNODELIST_TYPE& list, const RegressionAttribute& attribute,
                        std::optional<std::int32_t> modelType,
                        std::optional<RegressionCoefficients> coefficients, std::int32_t& column,
                        std::int32_t& model, RegressionCoefficients& k) {
  list.status = -1;
  column = checked_column(list, attribute.column(list), attribute.column_routine, attribute.missing_column);
  if (column == 0) return false;
  if (modelType) {
    model = *modelType;
  } else {
    model = attribute.method(list);
    if (model <= 0) {
      fail(attribute.routine, attribute.no_method);
      return false;
    }
  }
  if (model == 1 && live_node_lacks(list, &CHANNELNODE_TYPE::flow)) {
    MeanAnnFlow(list);
    if (list.status != 0) {
      list.status = -1;
      fail(attribute.routine, "MeanAnnFlow failed");
      return false;
    }
    list.status = -1;
  }
  if (coefficients) {
    k = *coefficients;
  } else {
    attribute.coefficients(list, k.c1, k.c2, k.c3);
    if (list.status != 0) {
      list.status = -1;
      fail(attribute.routine, attribute.no_coefficients);
      return false;
    }
    list.status = -1;
  }
  return true;
}

// Method 1 of CalcWidth and CalcDepth: at every node with a link downstream, the mean annual flow
// to the power c2, times c1, into the attribute `link` (column `column`). Method 2 stays in each:
// width and depth take the drainage area and the precipitation from different sources.
void flow_regression(CHANNELNODELIST_TYPE& list, NodeValueLink CHANNELNODE_TYPE::*link, std::int32_t column,
                     const RegressionCoefficients& k) {
  const std::int64_t n = node_count(list);
  for (std::int64_t i = 1; i <= n; ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    float& v = tie(nd, link, column);
    if (nd.down >= 0) v = std::pow(list.GetNodeMeanAnnualFlow(i), k.c2) * k.c1;
  }
}

}  // namespace

void CalcWidth(CHANNELNODELIST_TYPE& list, DEM_TYPE& dem, std::optional<std::int32_t> modelType,
               std::optional<RegressionCoefficients> coefficients) {
  // The column check names the routine with its own historical spelling, which users see.
  static constexpr RegressionAttribute kWidth{
      .column_routine = "CalcWidth in ChannleNode_Module",
      .routine = kCalcWidthRoutine,
      .missing_column = "Width not included in attribute list",
      .no_method = "Width calculation method is not specified",
      .no_coefficients = "Regression coefficients are not specified",
      .column = width_column,
      .method = WidthMethod,
      .coefficients = WidthParameters,
  };
  std::int32_t column = 0;
  std::int32_t model = 0;
  RegressionCoefficients k;
  if (!prepare_regression(list, kWidth, modelType, coefficients, column, model, k)) return;
  const std::int64_t n = node_count(list);
  if (model == 1) {
    flow_regression(list, &CHANNELNODE_TYPE::width, column, k);
  } else if (model == 2 && k.c3 != 0.0f) {
    if (live_node_lacks(list, &CHANNELNODE_TYPE::precip)) {
      MeanAnnPrec(list, dem);
      if (list.status != 0) {
        list.status = -1;
        fail(kCalcWidthRoutine, "MeanAnnPrec failed");
        return;
      }
      list.status = -1;
    }
    for (std::int64_t i = 1; i <= n; ++i) {
      CHANNELNODE_TYPE& nd = list.node[i];
      if (nd.down < 0) continue;
      tie(nd, &CHANNELNODE_TYPE::width, column) =
          area_precip_power(k, list.GetNodeAreaKm2(i), list.GetNodeMeanAnnualPrecip(i));
    }
  } else if (model == 2) {
    for (std::int64_t i = 1; i <= n; ++i) {
      CHANNELNODE_TYPE& nd = list.node[i];
      float& w = tie(nd, &CHANNELNODE_TYPE::width, column);
      if (nd.down >= 0) w = area_precip_power(k, list.GetNodeAreaKm2(i), 0.0f);
    }
  } else {
    fail("SUBROUTINE CalcWidth in ChannelNode_Module", "Specified method not implemented");
    return;
  }
  list.status = 0;
}

void GetChannelWidth(CHANNELNODELIST_TYPE& list, DEM_TYPE& dem, std::optional<bool> replace) {
  list.status = -1;
  ChannelNodeModuleState& state = channel_node_module_state();
  if (replace) state.widthRecompute = *replace;
  const std::int32_t registered = width_column(list);
  if (registered < 1) {
    state.widthRecompute = false;
  } else if (list.att_list[static_cast<size_t>(registered - 1)].firstRecord > 0 && !state.widthRecompute) {
    console().free_line("Reading channel widths");
    ReadAttribute(list, "WIDTH");
    if (list.status == 0) return;
    console().free_line("ERROR reading channel width");
    state.widthRecompute = true;
  }
  list.status = -1;
  console().free_line("Getting channel width");
  if (list.param_unit <= 0 || list.instr_unit <= 0) {
    fail(kGetWidthRoutine, "Parameter files not specified");
    return;
  }
  const std::int32_t model = WidthMethod(list);
  if (model == -1) return;
  if (model == 1) {
    GetMeanAnnualFlow(list);
    if (list.status != 0) {
      list.status = -1;
      return;
    }
  }
  RegressionCoefficients k;
  WidthParameters(list, k.c1, k.c2, k.c3);
  if (list.status != 0) {
    list.status = -1;
    return;
  }
  CalcWidth(list, dem, model, k);
  if (list.status != 0) {
    list.status = -1;
    fail(kGetWidthRoutine, "CalcWidth failed");
    return;
  }
  AddAttribute(list, "WIDTH", std::nullopt, state.widthRecompute);
  if (list.status != 0) {
    list.status = -1;
    fail(kGetWidthRoutine, "AddAttribute failed for WIDTH");
  }
}

void CalcDepth(CHANNELNODELIST_TYPE& list, std::optional<std::int32_t> modelType,
               std::optional<RegressionCoefficients> coefficients) {
  static constexpr RegressionAttribute kDepth{
      .column_routine = kCalcDepthRoutine,
      .routine = kCalcDepthRoutine,
      .missing_column = "Depth not included in attribute list",
      .no_method = "depthMethod failed",
      .no_coefficients = "getDepthParameters failed",
      .column = depth_column,
      .method = DepthMethod,
      .coefficients = DepthParameters,
  };
  std::int32_t column = 0;
  std::int32_t model = 0;
  RegressionCoefficients k;
  if (!prepare_regression(list, kDepth, modelType, coefficients, column, model, k)) return;
  const std::int64_t n = node_count(list);
  if (model == 1) {
    flow_regression(list, &CHANNELNODE_TYPE::depth, column, k);
  } else if (model == 2) {
    // Precipitation is obtained first, as the width does, when the formula uses it.
    if (k.c3 != 0.0f && live_node_lacks(list, &CHANNELNODE_TYPE::precip)) {
      GetMeanAnnualPrecip(list);
      if (list.status != 0) {
        list.status = -1;
        fail(kCalcDepthRoutine, "GetMeanAnnualPrecip failed");
        return;
      }
      list.status = -1;
    }
    for (std::int64_t i = 1; i <= n; ++i) {
      CHANNELNODE_TYPE& nd = list.node[i];
      float& d = tie(nd, &CHANNELNODE_TYPE::depth, column);
      if (nd.down >= 0) d = area_precip_power(k, list.cell_km2 * nd.area, list.GetNodeMeanAnnualPrecip(i));
    }
  } else {
    fail("SUBROUTINE Depth in ChannelNode_Module", "Specified method not implemented");
    return;
  }
  list.status = 0;
}

}  // namespace kestrand
