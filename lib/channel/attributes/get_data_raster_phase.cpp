// The raster summaries of the raster list, run by `GetData` after its attributes
// (raster_summaries.h).
#include "channel/attributes/get_data_rules.h"
#include "channel/attributes/raster_summaries.h"

namespace kestrand {

bool get_data_raster_phase(GetDataContext& c) {
  // The context's table is the line or point table itself.
  if (c.reach_mode())
    RasterListSummaries(c.list, static_cast<LINEVECTORTYPE&>(c.table), *c.rasterList, c.dem, c.useExisting);
  else
    RasterListSummaries(c.list, static_cast<POINTVECTORTYPE&>(c.table), *c.rasterList, c.dem, c.useExisting);
  return c.list.status == 0;
}

}  // namespace kestrand
