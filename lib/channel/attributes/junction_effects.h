// Junction effects: the chance that a tributary junction affects the main stem at each node
// ("JunctEff" column). Each junction affects a patch of channel centred on it, of length
// 87.359 x A^0.3867 (A its area in km2, lengths in the units of the mouth distances); each
// tributary has a probability p = e^z / (1 + e^z), z = a + b log10(tributary area / junction area);
// within the patch the effect falls off linearly from the junction. Node numbers are 1-based.
// `CalcJunctionEffects` sets the list's `status` -1 on entry and 0 on success; reports are printed
// at once. The coefficients a and b are the module's `junctionCoefA` and `junctionCoefB`
// (`probIntercept` and `probSlope`): 3.79 and 1.96 for a humid `climate`, else 0.96 and 1.47.
#pragma once

#include <cstdint>
#include <vector>

#include "channel/nodes/channel_node_list.h"

namespace kestrand {

// The node's patch length; 0 after the report "Area_km2 returned nodata for mainstem area" when
// its area is 0 or less (also out of range).
float JunctionPatchLength(const CHANNELNODELIST_TYPE& list, std::int64_t node);

// One probability per tributary of `node` (entries 2, 3, ... of its upstream list), in list order:
// `prob` is left as it was for a node with one upstream node, else replaced by that many zeros and
// filled with the module's active coefficients. A junction area of 0 or less is reported and
// leaves every entry 0; a tributary that is no node or has no area is reported and leaves it and
// the entries after it 0.
void JunctionEffectsProb(const CHANNELNODELIST_TYPE& list, std::int64_t node, std::vector<float>& prob);

// Sets the coefficients from `climate` (humid when it contains "HUMID"), then fills the "JunctEff"
// column: 1 - the product, over every patch that reaches the node, of (1 - p x w), w = 1 - d / half
// the patch length, d the node's distance along the channel from the junction. Patches reach up the
// first upstream nodes (across channel IDs) and down as far as the junction's channel goes; a
// junction does not change its own node. Values lie in 0..1.
// Failures (status -1): no "JunctEff" column ("Cannot locate attribute JunctEff", nothing changed);
// a junction without channel ID ("Nodata returned for mainstem channel", the column keeps the
// products formed so far); links that form a cycle.
void CalcJunctionEffects(CHANNELNODELIST_TYPE& list);

}  // namespace kestrand
