// The channel kit of a synthetic V-valley (tools/channel_kit/v_valley_kit.h) under the tests' names.
#pragma once

#include "tests/support/synthetic_dem.h"
#include "tools/channel_kit/v_valley_kit.h"

namespace kestrand::testing {

using channel_kit::build_v_valley_kit;
using channel_kit::v_valley_kit_options;

}  // namespace kestrand::testing
