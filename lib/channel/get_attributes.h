// `GetAttributes`: evaluates an attribute list on the nodes of a list whose node-attribute files are
// registered (`SetAttributeList`), reading stored columns and computing and storing the others.
// The list's `status` is 0 when every entry was handled and -1 when the evaluation stopped.
#pragma once

#include <vector>

#include "channel/channel_node_list.h"
#include "dem/dem.h"
#include "inputfile/attribute_list.h"

namespace kestrand {

void GetAttributes(CHANNELNODELIST_TYPE& list, std::vector<ATTRIBUTETYPE>& attributeList, DEM_TYPE* dem = nullptr);

}  // namespace kestrand
