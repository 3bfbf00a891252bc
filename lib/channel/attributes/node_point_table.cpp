#include "channel/attributes/node_point_table.h"

#include <algorithm>
#include <numeric>

#include "channel/attributes/get_data.h"
#include "inputfile/error_list.h"

namespace kestrand {

namespace {

constexpr const char* kCreateNodePointsRoutine = "createNodePoints in ChannelNode_Module ";

}  // namespace

void createNodePoints(CHANNELNODELIST_TYPE& list, POINTVECTORTYPE& table,
                      std::vector<ATTRIBUTETYPE>* attributeList, std::vector<RASTERTYPE>* rasterList,
                      DEM_TYPE* dem, std::optional<bool> useExisting) {
  table = POINTVECTORTYPE();
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  if (attributeList != nullptr) {
    if (dem == nullptr) {
      report_now(1000, {.routine = kCreateNodePointsRoutine, .message = "Need DEM as argument"});
      table.status = -1;
      list.status = -1;
      return;
    }
    table = newPointVectorObject(n, *attributeList);
  } else {
    table = newPointVectorObject(n);
  }
  if (table.status != 0) {
    report_now(1000, {.routine = kCreateNodePointsRoutine, .message = "newPointVectorObject failed"});
    return;
  }
  // Each point lies at its node's position (GetNodeX: the position reach vertices and the node
  // CSV's X and Y give; the cell's centre for the kit's nodes), so that it samples its own cell and
  // meets its reach's vertex, never at the cell position (a corner, on the cell to the south for a
  // GIS). The position already holds the offset, so the point's own offsets stay 0.
  for (std::int64_t k = 1; k <= n; ++k) {
    table.setPointXY(k, list.GetNodeX(k), list.GetNodeY(k));
    table.setPointOffset(k, 0.0, 0.0);
    table.setPointID(k, k);
  }
  if (attributeList != nullptr) {
    GetData(list, table, *attributeList, *dem, rasterList, useExisting.value_or(false));
    if (table.status != 0) return;
  }

  ATTRIBUTETYPE nodeNum;
  nodeNum.name = "NodeNum";
  nodeNum.type = "I8";
  nodeNum.length = 12;
  nodeNum.decCnt = 0;
  nodeNum.outFlag = true;
  std::vector<ATTRIBUTETYPE> one{nodeNum};
  table.UpdateList(one);
  const std::int32_t field = table.fieldNumber("NodeNum");
  std::vector<std::int64_t> numbers(static_cast<size_t>(n));
  std::iota(numbers.begin(), numbers.end(), std::int64_t{1});
  table.WriteI8Field(numbers, field);

  for (std::int64_t k = 1; k <= n; ++k) {
    const std::int64_t down = list.GetDownNode(k);
    if (down > 0) table.addDownstreamPoint(k, down);
    const std::int32_t m = list.NumUpNodes(k);
    for (std::int32_t j = 1; j <= m; ++j) {
      const std::int64_t u = list.GetUpNode(k, j);
      if (u > 0) table.addUpstreamPoint(k, u);
    }
  }
}

}  // namespace kestrand
