// The rule families of `GetData` that this library does not hold yet: the network indices, channel
// means, barriers, water masks, landscape position and wood rows (none of their names is taken
// here, so such a name falls to the node-column rule) and the raster summaries, which refuse to run
// rather than leave the table without them unnoticed.
#include "channel/get_data_rules.h"

namespace kestrand {

std::optional<bool> get_data_network_rules(GetDataContext&, std::int32_t, const std::string&) {
  return std::nullopt;
}

bool get_data_raster_phase(GetDataContext& c) {
  return c.fail("Raster summaries cannot be computed: the raster-list rules are not built in");
}

}  // namespace kestrand
