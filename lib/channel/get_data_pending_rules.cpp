// The rule families of `GetData` that this library does not hold yet: the network indices, channel
// means, barriers, water masks, landscape position and wood rows (none of their names is taken
// here, so such a name falls to the node-column rule); and the hook of the raster summaries
// (raster_summaries.h).
#include "channel/get_data_rules.h"
#include "channel/raster_summaries.h"

namespace kestrand {

std::optional<bool> get_data_network_rules(GetDataContext&, std::int32_t, const std::string&) {
  return std::nullopt;
}

bool get_data_raster_phase(GetDataContext& c) {
  // The context's table is the line or point table itself.
  if (c.reach_mode())
    RasterListSummaries(c.list, static_cast<LINEVECTORTYPE&>(c.table), *c.rasterList, c.dem, c.useExisting);
  else
    RasterListSummaries(c.list, static_cast<POINTVECTORTYPE&>(c.table), *c.rasterList, c.dem, c.useExisting);
  return c.list.status == 0;
}

}  // namespace kestrand
