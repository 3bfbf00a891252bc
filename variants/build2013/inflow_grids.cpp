// The 2013 form runs the shared build of the pair (channel/inflow_grids.h) without its reuse step,
// scanning each node from its stored cell and reading a node cell outside the DEM as -9999, as that
// build's cell getter answers. The upslope walk is the shared one: an explicit front list, no
// recursion, and since every cell drains to one cell its result does not depend on the visit order.
#include "variants/build2013/inflow_grids.h"

#include "channel/inflow/inflow_grids.h"

namespace kestrand::build2013 {

InflowGrids2013State& inflow_grids_2013_state() {
  static InflowGrids2013State state;
  return state;
}

void BuildInflowGrids(CHANNELNODELIST_TYPE& list, R4GRID_TYPE& inflowL, I8GRID_TYPE& channelID, DEM_TYPE& dem,
                      std::optional<std::int32_t> storage) {
  list.status = -1;
  InflowGrids2013State& state = inflow_grids_2013_state();
  if (storage) state.storage = *storage;
  kestrand::build_inflow_grids(list, inflowL, channelID, dem,
                               {.onDisk = state.storage != 0,
                                .scanFromStoredCell = true,
                                .d8Outside = -9999,
                                .directionsFirst = true});
}

}  // namespace kestrand::build2013
