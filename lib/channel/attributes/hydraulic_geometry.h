// Mean annual flow, channel width and channel depth of the channel nodes from power-law regressions
// on contributing area (km2), mean annual precipitation and flow, with the model types and
// coefficients of the network builder's instruction and parameter files. The calculators fill the
// attribute columns and tie the nodes' typed values to them; `GetMeanAnnualFlow` and
// `GetChannelWidth` read a stored column or compute and store it. Nodes are 1-based. `status` -1 on
// entry, 0 on success; reports are printed at once. All arithmetic is single precision.
#pragma once

#include <cstdint>
#include <optional>

#include "channel/nodes/channel_node_list.h"
#include "dem/dem.h"

namespace kestrand {

// The three coefficients of one regression, in the parameter file's order: the multiplier, the area
// (or flow) exponent and the precipitation exponent.
struct RegressionCoefficients {
  float c1 = 0.0f;
  float c2 = 0.0f;
  float c3 = 0.0f;
};

// Flow Q = c1 A^c2 P^c3 (A^c2 c1 with c3 = 0) into the "MEAN ANNUAL FLOW" column. Without a model
// type or coefficients they are read from the files; only model 1 exists. Precipitation is obtained
// first (`GetMeanAnnualPrecip`) when a live node lacks it.
void MeanAnnFlow(CHANNELNODELIST_TYPE& list, std::optional<std::int32_t> modelType = std::nullopt,
                 std::optional<RegressionCoefficients> coefficients = std::nullopt);

// Reads the stored flow column or computes and stores it. `recompute` and `force`, when given (their
// values do not matter), turn the run's recompute and force switches on.
void GetMeanAnnualFlow(CHANNELNODELIST_TYPE& list, std::optional<bool> recompute = std::nullopt,
                       std::optional<bool> force = std::nullopt);

// Width into the "WIDTH" column: model 1 Q^c2 c1, model 2 c1 A^c2 P^c3 (A^c2 c1 with c3 = 0). The
// DEM serves only to compute missing precipitation.
void CalcWidth(CHANNELNODELIST_TYPE& list, DEM_TYPE& dem,
               std::optional<std::int32_t> modelType = std::nullopt,
               std::optional<RegressionCoefficients> coefficients = std::nullopt);

// Reads the stored width column or computes and stores it; `replace`, when given, sets the run's
// recompute switch to its value.
void GetChannelWidth(CHANNELNODELIST_TYPE& list, DEM_TYPE& dem, std::optional<bool> replace = std::nullopt);

// Depth into the "DEPTH" column, with the width's two models. Model 2 with c3 not 0 obtains missing
// precipitation first (`GetMeanAnnualPrecip`).
void CalcDepth(CHANNELNODELIST_TYPE& list, std::optional<std::int32_t> modelType = std::nullopt,
               std::optional<RegressionCoefficients> coefficients = std::nullopt);

}  // namespace kestrand
