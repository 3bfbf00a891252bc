// The attribute calculators are not part of this library yet: every call reports that and fails,
// so that no caller mistakes unevaluated nodes for evaluated ones.
#include "channel/get_attributes.h"

#include "inputfile/error_list.h"

namespace kestrand {

void GetAttributes(CHANNELNODELIST_TYPE& list, std::vector<ATTRIBUTETYPE>&, DEM_TYPE*) {
  list.status = -1;
  report_now(1000, {.routine = "GetAttributes in ChannelNode_Module",
                    .message = "Node attributes cannot be evaluated: the attribute calculators are not built in"});
}

}  // namespace kestrand
