// The reach analysis `Analyses` (bound to the network as `analysis`): the attribute-adding
// program's last step before writing, which computes every requested reach attribute that depends
// on a reach's own line or on the reaches up- or downstream of it, into the reach table's fields.
// Entry i of the attribute list describes field i (after `UpdateList`); records are reaches 1..N.
// Result: the network's status, -1 from entry and after a failure (reported at once under
// "Analyses in ChannelNetwork_Module"; values written before it stay), 0 when every entry is done.
// The sum names that carry from one request to the next live in
// `channel_network_module_state().sumNames` (reset with the module state at program start).
#pragma once

#include <cstdint>
#include <vector>

#include "channel/network/channel_network.h"
#include "inputfile/attribute_list.h"

namespace kestrand {

class DEM_TYPE;

// The identity under which the reach analysis reports.
inline constexpr const char* kAnalysesRoutine = "Analyses in ChannelNetwork_Module";

// Computes, for each entry whose written-to-output flag is set and whose name (exact, case
// sensitive, trailing blanks ignored) names a reach analysis, that analysis into the reach table.
// `dem` (optional) serves the road densities and the adjacent contributing area.
void Analyses(CHANNELNETWORK_TYPE& network, std::vector<ATTRIBUTETYPE>& attributeList,
              DEM_TYPE* dem = nullptr);

// The reference lengths of a distance-weighted downstream sum by basin: maxDist[r - 1] is the
// largest distance to the outlet (0 at least) among the reaches whose basin ID (field `basinField`,
// read as int32) equals reach r's, and -9999.0 for a reach whose basin ID is below 1. False after
// the allocation report naming "RMmax" or "maxDist".
bool basin_reference_lengths(const CHANNELNETWORK_TYPE& network, std::int32_t basinField,
                             std::vector<double>& maxDist);

}  // namespace kestrand
