// The attribute rules of `GetData` are not part of this library yet: every call reports that and
// fails, so that no caller mistakes an untouched table for evaluated attributes.
#include "channel/get_data.h"

#include "inputfile/error_list.h"

namespace kestrand {

namespace {

void attribute_rules_missing(CHANNELNODELIST_TYPE& list, DATATABLETYPE& table) {
  list.status = -1;
  table.status = -1;
  report_now(1000, {.routine = "GetData in ChannelNode_Module",
                    .message = "Node attributes cannot be evaluated: the attribute rules are not built in"});
}

}  // namespace

void GetData(CHANNELNODELIST_TYPE& list, LINEVECTORTYPE& table, std::vector<ATTRIBUTETYPE>&, DEM_TYPE&,
             std::vector<RASTERTYPE>*, std::optional<bool>) {
  attribute_rules_missing(list, table);
}

void GetData(CHANNELNODELIST_TYPE& list, POINTVECTORTYPE& table, std::vector<ATTRIBUTETYPE>&, DEM_TYPE&,
             std::vector<RASTERTYPE>*, std::optional<bool>) {
  attribute_rules_missing(list, table);
}

}  // namespace kestrand
