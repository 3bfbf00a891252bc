/*
 * Answers valley and inflow queries for one node by linear interpolation in profiles already
 * stored on the list's nodes, changing nothing in the list. Width and area requests share one
 * path: the level is turned into channel depths, checked against the step heights, then looked up
 * between two steps. Inflow requests take a separate path over equal distance bands.
 */
#include "channel/valley/valley_width.h"

#include <algorithm>
#include <cmath>

#include "inputfile/error_list.h"

namespace kestrand {

namespace {

constexpr const char* kValleyWidthRoutine = "ValleyWidth in ChannelNode_Module";

enum class Profile { Width, Area };

// The query shared by ValleyWidth and FloodplainArea: the interpolated value, or a code (-1, -2,
// -3, or 0.0 after a report) with `coded` set.
float query(const CHANNELNODELIST_TYPE& list, std::int64_t node, const ValleyLevel& level, Profile which,
            bool& coded) {
  // Stays set through every early return, so a caller can tell a code from an interpolated value.
  coded = true;
  const std::vector<float>& steps = list.step_heights;
  if (steps.empty()) return -1.0f;
  float c = 0.0f;
  if (level.channelDepths) {
    c = *level.channelDepths;
  } else if (level.height) {
    const float depth = list.GetNodeDepth(node);
    if (depth <= 0.0f) {
      report_now(1000, {.routine = kValleyWidthRoutine, .message = "Nodata returned for channel depth"});
      return 0.0f;
    }
    c = *level.height / depth;
  } else {
    report_now(1000, {.routine = kValleyWidthRoutine, .message = "Missing required argument"});
    return 0.0f;
  }
  // NaN needs its own test because both comparisons are false for it.
  if (c > steps.back() || c < 0.0f || std::isnan(c)) return -2.0f;
  if (!list.in_range(node)) return -3.0f;
  const CHANNELNODE_TYPE& nd = list.node[node];
  const std::vector<float>& profile = which == Profile::Width ? nd.valley_width : nd.area_fp;
  // The interpolation indexes the profile by step number, so a shorter profile would be read past
  // its end.
  if (profile.empty() || profile.size() < steps.size()) return -3.0f;
  coded = false;
  return interpolate_step_profile(steps, profile, c);
}

}  // namespace

float interpolate_step_profile(const std::vector<float>& steps, const std::vector<float>& profile,
                               float level) {
  const size_t n = steps.size();
  if (n == 1) return profile[0];
  size_t k = n;  // 1-based index of the interval's upper step
  // The strict comparison puts a level equal to a step at the lower end of the next interval. With
  // steps 0, 0.5, 1 and level 0.75, k becomes 3 and the result lies halfway between the second and
  // third values.
  for (size_t i = 2; i <= n; ++i) {
    if (level < steps[i - 1]) {
      k = i;
      break;
    }
  }
  const float lo = steps[k - 2];
  const float hi = steps[k - 1];
  const float v0 = profile[k - 2];
  const float v1 = profile[k - 1];
  return v0 + (level - lo) * (v1 - v0) / (hi - lo);
}

float ValleyWidth(const CHANNELNODELIST_TYPE& list, std::int64_t node, const ValleyLevel& level) {
  bool coded = true;
  const float w = query(list, node, level, Profile::Width, coded);
  // Codes bypass the lower bound; otherwise the channel width would replace a negative code and
  // hide it.
  return coded ? w : std::max(w, list.GetNodeWidth(node));
}

float FloodplainArea(const CHANNELNODELIST_TYPE& list, std::int64_t node, const ValleyLevel& level) {
  bool coded = true;
  return query(list, node, level, Profile::Area, coded);
}

void InterpolateInflowProfile(const CHANNELNODELIST_TYPE& list, std::int64_t node, float x, float& cumulative,
                              float* second) {
  cumulative = -9999.0f;
  if (second != nullptr) *second = -9999.0f;
  if (!list.in_range(node) || !list.n_inflow_classes || *list.n_inflow_classes < 1) return;
  const CHANNELNODE_TYPE& nd = list.node[node];
  const std::int32_t L = *list.n_inflow_classes;
  // L bands have L + 1 bounds, so both profiles need that many values.
  const auto count = static_cast<size_t>(L) + 1;
  if (!nd.max_inflow_length || nd.inflow_cells.size() < count || nd.inflow_sums.size() < count) return;
  const auto& P = nd.inflow_cells;
  const auto& Q = nd.inflow_sums;
  const float xmax = *nd.max_inflow_length;
  const float d = xmax / static_cast<float>(L);
  float p = 0.0f, q = 0.0f;
  if (x == 0.0f) {
    p = P[0];
    q = 1.0f;
  } else if (x >= xmax) {
    p = P[static_cast<size_t>(L)];
    q = Q[static_cast<size_t>(L)];
  } else {
    // Walks the band bounds down from the far end. With xmax 100, L 4 and x 60, b goes 75, 50 and
    // stops at i = 2 with f = 0.4.
    float b = xmax;
    std::int32_t found = 0;
    for (std::int32_t i = L - 1; i >= 1; --i) {
      b -= d;
      if (b <= x) {
        found = i;
        break;
      }
    }
    if (found >= 1) {
      const auto i = static_cast<size_t>(found);
      const float f = (x - b) / d;
      p = P[i] + f * (P[i + 1] - P[i]);
      q = Q[i] + f * (Q[i + 1] - Q[i]);
    } else {
      // Below the first inner bound, or with a single band, both values rise in proportion from
      // zero; P[0] is used only at x = 0.
      p = (x / d) * P[1];
      q = x * Q[1] / d;
    }
  }
  cumulative = p;
  if (second != nullptr) *second = q;
}

}  // namespace kestrand
