#include "channel/attributes/flow_direction.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <span>

#include "channel/nodes/node_attribute_files.h"
#include "inputfile/attribute_entries.h"
#include "inputfile/azimuth.h"
#include "inputfile/error_list.h"
#include "platform/least_squares.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

constexpr const char* kFlowDirectionRoutine = "FlowDirection in ChannelNode_Module";
constexpr const char* kCalcFlowDirectionRoutine = "CalcFlowDirection in ChannelNode_Module";
constexpr const char* kJunctionAnglesRoutine = "GetJunctionAngles in ChannelNode_Module";

// The window settings derived from the optional arguments.
struct WindowSettings {
  double half = 50.0;  // half window length
  int perSide = 5;     // most nodes on each side of the node
  int order = 2;       // polynomial order of the fit
  bool demXY = false;  // DEM cell positions instead of smoothed positions
};

WindowSettings window_settings(std::optional<float> windowLength, std::optional<std::int32_t> nmax,
                               std::optional<std::int32_t> polyOrder, std::optional<bool> useDEMxy) {
  WindowSettings s;
  if (windowLength) s.half = 0.5 * static_cast<double>(*windowLength);
  if (nmax) s.perSide = std::max(1, real_to_int<int>(std::round(0.5 * static_cast<double>(*nmax))));
  if (polyOrder) s.order = *polyOrder;
  s.demXY = useDEMxy.value_or(false);
  return s;
}

// The points of one window and the solver of its fit, kept from node to node so that a pass over
// the whole list allocates only while its windows still grow. Upstream points are gathered in
// walking order (index -1, -2, ...) and downstream points likewise (1, 2, ...); the fit takes them
// as one run from the lowest index to the highest.
class FlowWindow {
 public:
  // Throws std::bad_alloc when the point arrays cannot grow.
  float azimuth(const CHANNELNODELIST_TYPE& list, std::int64_t node, const WindowSettings& s) {
    upX_.clear();
    upY_.clear();
    downX_.clear();
    downY_.clear();
    double x0 = 0.0, y0 = 0.0;
    position(list, node, s, x0, y0);

    // Upstream: always the first upstream node, through junctions too.
    std::int64_t current = node;
    double walked = 0.0;
    double px = x0, py = y0;
    while (list.NumUpNodes(current) != 0) {
      const std::int64_t next = list.GetUpNode(current, 1);
      if (next <= 0 || !list.in_range(next)) break;
      double x = 0.0, y = 0.0;
      position(list, next, s, x, y);
      upX_.push_back(x);
      upY_.push_back(y);
      walked += std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
      if (walked >= s.half || static_cast<int>(upX_.size()) == s.perSide) break;
      px = x;
      py = y;
      current = next;
    }

    // Downstream, measured again from the node; a walk that enters a junction from a tributary
    // ends with the junction node.
    current = node;
    walked = 0.0;
    px = x0;
    py = y0;
    for (;;) {
      const std::int64_t next = list.GetDownNode(current);
      if (next < 1 || !list.in_range(next)) break;
      const bool fromTributary = list.NumUpNodes(next) > 1 && list.GetUpNode(next, 1) != current;
      double x = 0.0, y = 0.0;
      position(list, next, s, x, y);
      downX_.push_back(x);
      downY_.push_back(y);
      walked += std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
      if (walked >= s.half || static_cast<int>(downX_.size()) == s.perSide || fromTributary) break;
      px = x;
      py = y;
      current = next;
    }

    // One run from the most upstream point (the lowest index) to the most downstream one.
    const int nUp = static_cast<int>(upX_.size());
    const int nDown = static_cast<int>(downX_.size());
    x_.assign(upX_.rbegin(), upX_.rend());
    y_.assign(upY_.rbegin(), upY_.rend());
    x_.push_back(x0);
    y_.push_back(y0);
    x_.insert(x_.end(), downX_.begin(), downX_.end());
    y_.insert(y_.end(), downY_.begin(), downY_.end());
    return AzimuthDeg(-nUp, nDown, std::span<const double>(x_), std::span<const double>(y_), s.order,
                      &solver_);
  }

 private:
  static void position(const CHANNELNODELIST_TYPE& list, std::int64_t n, const WindowSettings& s, double& x,
                       double& y) {
    x = s.demXY ? list.GetNodeDEMX(n) : list.GetNodeX(n);
    y = s.demXY ? list.GetNodeDEMY(n) : list.GetNodeY(n);
  }

  std::vector<double> upX_, upY_, downX_, downY_, x_, y_;
  LeastSquaresD solver_;
};

}  // namespace

float FlowDirection(const CHANNELNODELIST_TYPE& list, std::int64_t node, std::optional<float> windowLength,
                    std::optional<std::int32_t> nmax, std::optional<std::int32_t> polyOrder,
                    std::optional<bool> useDEMxy) {
  try {
    FlowWindow window;
    return window.azimuth(list, node, window_settings(windowLength, nmax, polyOrder, useDEMxy));
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kFlowDirectionRoutine, .message = "x, y arrays"});
    return 0.0f;
  }
}

void CalcFlowDirection(CHANNELNODELIST_TYPE& list, std::optional<float> windowLength,
                       std::optional<std::int32_t> nmax, std::optional<std::int32_t> polyOrder,
                       std::optional<bool> useDEMxy, std::optional<std::int32_t> targetColumn) {
  list.status = -1;
  const std::int32_t column =
      targetColumn ? *targetColumn : FindAttribute(list, attribute_name::kFlowDirection);
  if (column < 1) {
    report_now(1000, {.routine = kCalcFlowDirectionRoutine, .message = "Cannot locate field FLOW_DIR"});
    return;
  }
  const WindowSettings s = window_settings(windowLength, nmax, polyOrder, useDEMxy);
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  try {
    FlowWindow window;
    for (std::int64_t i = 1; i <= n; ++i) {
      const float a = window.azimuth(list, i, s);
      auto& values = list.node[i].att_values;
      if (values.size() >= static_cast<size_t>(column)) values[static_cast<size_t>(column - 1)] = a;
    }
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kCalcFlowDirectionRoutine, .message = "x, y arrays"});
    return;
  }
  list.status = 0;
}

void GetJunctionAngles(CHANNELNODELIST_TYPE& list, std::vector<float>& junctions) {
  list.status = -1;
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  try {
    std::vector<float>().swap(junctions);
    junctions.assign(static_cast<size_t>(std::max<std::int64_t>(list.nnodes, 0)), 0.0f);
    const WindowSettings defaults;
    FlowWindow window;
    for (std::int64_t i = 1; i <= n; ++i) {
      const std::int64_t d = list.GetDownNode(i);
      if (d < 1) continue;
      const std::int64_t h = list.GetUpNode(d, 1);
      if (h <= 0 || h == i) continue;
      // Tributary i enters the junction d beside the main stem h.
      float angle = std::fabs(window.azimuth(list, i, defaults) - window.azimuth(list, h, defaults));
      if (angle > 180.0f) angle -= 180.0f;
      junctions[static_cast<size_t>(i - 1)] = angle;
    }
  } catch (const std::bad_alloc&) {
    std::vector<float>().swap(junctions);
    report_now(200, {.routine = kJunctionAnglesRoutine, .message = "junctions"});
    return;
  }
  list.status = 0;
}

}  // namespace kestrand
