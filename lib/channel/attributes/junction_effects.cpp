/*
 * Works out how strongly tributary junctions affect the nodes around them. CalcJunctionEffects
 * first sets the two module coefficients that JunctionEffectsProb reads, so calling that function
 * alone uses whatever values were set last. Then, junction by junction, it takes half of
 * JunctionPatchLength as the reach, walks up and down from the junction, and lets apply_patch
 * multiply one factor per tributary into the attribute column. Meanwhile the column holds the
 * chance of no effect, starting at 1; only the final pass turns it into the effect.
 */
#include "channel/attributes/junction_effects.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "channel/nodes/node_attribute_files.h"
#include "channel/nodes/upstream_walk.h"
#include "inputfile/attribute_entries.h"
#include "inputfile/error_list.h"

namespace kestrand {

namespace {

constexpr const char* kCalcRoutine = "CalcJunctionEffects in ChannelNode_Module";
constexpr const char* kPatchRoutine = "JunctionPatchLength in ChannelNode_Module";
constexpr const char* kProbRoutine = "JunctionEffectsProb in ChannelNode_Module";

// The two coefficient sets: humid and semi-arid landscapes.
constexpr float kHumidIntercept = 3.79f;
constexpr float kHumidSlope = 1.96f;
constexpr float kSemiAridIntercept = 0.96f;
constexpr float kSemiAridSlope = 1.47f;

// A node's value in the column, or nullptr where its values do not reach the column.
float* column_value(CHANNELNODE_TYPE& nd, std::int32_t column) {
  return nd.att_values.size() >= static_cast<size_t>(column) ? &nd.att_values[static_cast<size_t>(column - 1)]
                                                             : nullptr;
}

// One factor of a patch: the value times max(0, 1 - p x max(0, 1 - d / half)), formed in double
// precision and stored as a 4-byte real.
void apply_patch(float* value, double p, double d, double half) {
  if (value == nullptr) return;
  // p = 0.6 at d = 25 with half = 100 has weight 0.75 and multiplies the value by 1 - 0.45 = 0.55.
  const double weight = std::max(0.0, 1.0 - d / half);
  *value = static_cast<float>(std::max(0.0, 1.0 - p * weight) * static_cast<double>(*value));
}

}  // namespace

// An area of 10 km2 gives 87.359 * 10^0.3867, about 213, so such a junction reaches about 106 each
// way.
float JunctionPatchLength(const CHANNELNODELIST_TYPE& list, std::int64_t node) {
  const float area = list.GetNodeAreaKm2(node);
  if (area <= 0.0f) {
    report_now(1000, {.routine = kPatchRoutine, .message = "Area_km2 returned nodata for mainstem area"});
    return 0.0f;
  }
  return 87.359f * std::pow(area, 0.3867f);
}

void JunctionEffectsProb(const CHANNELNODELIST_TYPE& list, std::int64_t node, std::vector<float>& prob) {
  // Upstream entry 1 is the main stem, so the tributaries number one fewer. A node with no
  // upstream node has m = -1, which passes the test below and leaves prob empty.
  const std::int32_t m = list.NumUpNodes(node) - 1;
  if (m == 0) return;
  try {
    std::vector<float>().swap(prob);
    prob.assign(static_cast<size_t>(std::max(0, m)), 0.0f);
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kProbRoutine, .message = "prob"});
    return;
  }
  const float junctionArea = list.GetNodeAreaKm2(node);
  if (junctionArea <= 0.0f) {
    report_now(1000, {.routine = kProbRoutine, .message = "Area_km2 returned nodata for mainstem area"});
    return;
  }
  const ChannelNodeModuleState& state = channel_node_module_state();
  for (std::int32_t t = 1; t <= m; ++t) {
    const std::int64_t tributary = list.GetUpNode(node, t + 1);
    if (tributary < 1) {
      report_now(1000, {.routine = kProbRoutine, .message = "Error reading tributary node"});
      return;
    }
    const float area = list.GetNodeAreaKm2(tributary);
    if (area <= 0.0f) {
      report_now(1000, {.routine = kProbRoutine, .message = "Area_km2 returned nodata for tributary area"});
      return;
    }
    // Equal areas make the logarithm 0, so z is the intercept: 3.79 gives a probability of about
    // 0.98. In the humid set a tributary with 1/100 of the junction's area has z = 3.79 - 3.92 =
    // -0.13 and a probability of about 0.47.
    const float z = state.junctionCoefA + state.junctionCoefB * std::log10(area / junctionArea);
    const float ez = std::exp(z);
    prob[static_cast<size_t>(t - 1)] = ez / (1.0f + ez);
  }
}

void CalcJunctionEffects(CHANNELNODELIST_TYPE& list) {
  list.status = -1;
  const std::int32_t column = FindAttribute(list, attribute_name::kJunctionEffects);
  if (column < 1) {
    report_now(1000, {.routine = kCalcRoutine, .message = "Cannot locate attribute JunctEff"});
    return;
  }
  ChannelNodeModuleState& state = channel_node_module_state();
  const bool humid = list.climate.find("HUMID") != std::string::npos;
  state.junctionCoefA = humid ? kHumidIntercept : kSemiAridIntercept;
  state.junctionCoefB = humid ? kHumidSlope : kSemiAridSlope;

  const std::int64_t n = std::min(list.nnodes, list.node.size());
  for (std::int64_t i = 1; i <= n; ++i) {
    if (float* v = column_value(list.node[i], column)) *v = 1.0f;
  }

  std::vector<float> prob;
  for (std::int64_t j = 1; j <= n; ++j) {
    // This also ensures that JunctionEffectsProb replaces prob: for one upstream node it would
    // leave the previous junction's entries in place.
    if (list.NumUpNodes(j) <= 1) continue;
    const double half = 0.5 * static_cast<double>(JunctionPatchLength(list, j));
    JunctionEffectsProb(list, j, prob);
    const double f = list.GetNodeToMouth(j);
    const std::int32_t c = list.GetNodeChannelID(j);
    if (c < 1) {
      report_now(1000, {.routine = kCalcRoutine, .message = "Nodata returned for mainstem channel"});
      return;
    }
    // A junction without a patch length (its area reported as nodata) reaches no node.
    if (!(half > 0.0)) continue;
    for (const float pr : prob) {
      const double p = static_cast<double>(pr);
      // Up the first upstream nodes, whatever their channel.
      std::int64_t u = j;
      for (std::int64_t steps = 0;; ++steps) {
        u = list.GetUpNode(u, 1);
        if (u < 1 || !list.in_range(u)) break;
        // Distance to the mouth grows upstream, so the downstream walk takes the difference the
        // other way round to keep d positive.
        const double d = list.GetNodeToMouth(u) - f;
        if (d >= half) break;
        // Without a loop in the links, a walk cannot make more than n moves.
        if (steps >= n) {
          report_upstream_cycle(kCalcRoutine, j);
          return;
        }
        apply_patch(column_value(list.node[u], column), p, d, half);
      }
      // Down the junction's own channel.
      std::int64_t w = j;
      for (std::int64_t steps = 0;; ++steps) {
        w = list.GetDownNode(w);
        if (w < 1 || !list.in_range(w)) break;
        if (list.GetNodeChannelID(w) != c) break;
        const double d = f - list.GetNodeToMouth(w);
        if (d >= half) break;
        if (steps >= n) {
          report_downstream_cycle(kCalcRoutine, j);
          return;
        }
        apply_patch(column_value(list.node[w], column), p, d, half);
      }
    }
  }

  for (std::int64_t i = 1; i <= n; ++i) {
    // Factors 0.55 and 0.8 leave 0.44 in the column, which becomes an effect of 0.56; a node that
    // no patch reached goes from 1 to 0.
    if (float* v = column_value(list.node[i], column))
      *v = std::min(1.0f, std::max(0.0f, 1.0f - std::max(0.0f, *v)));
  }
  list.status = 0;
}

}  // namespace kestrand
