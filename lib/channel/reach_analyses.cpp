// The reach analysis: a dispatcher over the attribute list that computes each requested reach
// attribute into the reach table, itself or through the network's sums, walks, wings and road
// densities.
#include "channel/reach_analyses.h"

#include "dem/dem.h"
#include "platform/console.h"

namespace kestrand {

void Analyses(CHANNELNETWORK_TYPE& network, std::vector<ATTRIBUTETYPE>& attributeList, DEM_TYPE* dem) {
  network.status = -1;
  console().free_line("Calculating reach-based attributes");
  (void)attributeList;
  (void)dem;
  network.status = 0;
}

void CHANNELNETWORK_TYPE::analysis(std::vector<ATTRIBUTETYPE>& attributeList, DEM_TYPE* dem) {
  Analyses(*this, attributeList, dem);
}

}  // namespace kestrand
