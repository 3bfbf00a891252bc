// The synthetic V-shaped valley of the channel kit (tools/channel_kit/synthetic_dem.h) under the
// tests' names: its shape, its exact elevations and flow angles, and the writer of its layers.
#pragma once

#include "tools/channel_kit/synthetic_dem.h"

namespace kestrand::testing {

using channel_kit::kDefaultValleySteps;
using channel_kit::make_v_valley;
using channel_kit::SyntheticDem;
using channel_kit::VValley;
using channel_kit::write_layer_flt;

}  // namespace kestrand::testing
