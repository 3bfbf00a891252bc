#include "channel/nodes/node_points.h"

#include <numeric>

#include "channel/attributes/get_data.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kWriteNodeCsvRoutine = "WriteNodeCsvFile in ChannelNodeList_Module";
constexpr const char* kCreateNodePointsRoutine = "createNodePoints in ChannelNode_Module ";
constexpr double kMetresToFeet = 3.280839895013123;

// F15.5, or the whole value with its five decimals where 15 characters cannot hold it.
std::string coordinate(double v) {
  std::string s = format_f(v, 15, 5);
  if (!s.empty() && s.front() == '*') s = fixed_minimal(v, 5);
  return s;
}

}  // namespace

std::string node_csv_file_name(std::string_view fileName) {
  std::string name(trim(fileName));
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".csv") != 0) name += ".csv";
  return name;
}

void WriteNodeCsvFile(CHANNELNODELIST_TYPE& list, std::string_view fileName,
                      std::optional<bool> flaggedOnly) {
  list.status = -1;
  const std::string name = node_csv_file_name(fileName);
  const bool flagged = flaggedOnly.value_or(false);
  UnitHold unit(name);
  // Written whole under a temporary name; a failed write leaves no file of this name.
  OutputSet output;
  OutputFile& file = output.add(name);
  if (!file.is_open()) {
    report_now(2, {.routine = kWriteNodeCsvRoutine, .fileName = name});
    output.abandon();
    return;
  }
  const double factor = list.units == 'f' ? kMetresToFeet : 1.0;
  std::string out = " ID,TONODE,X,Y,DEMX,DEMY,CHANNEL\n";
  bool ok = true;
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  for (std::int64_t i = 1; i <= n; ++i) {
    const std::int64_t down = list.GetDownNode(i);
    if (down < 0 || (flagged && !list.IsFlagged(i))) continue;
    out += format_i_whole(i, 12);
    out += ',';
    out += format_i_whole(down, 12);
    out += ',';
    out += coordinate(list.GetNodeX(i) * factor);
    out += ',';
    out += coordinate(list.GetNodeY(i) * factor);
    out += ',';
    out += coordinate(list.GetNodeDEMX(i) * factor);
    out += ',';
    out += coordinate(list.GetNodeDEMY(i) * factor);
    out += ',';
    // Two characters as the table has it; a channel number of 100 or more widens the column.
    out += format_i_whole(list.GetNodeChannelID(i), 2);
    out += '\n';
    if (out.size() >= (size_t{1} << 20)) {
      ok = ok && file.write(out.data(), out.size());
      out.clear();
    }
  }
  ok = ok && file.write(out.data(), out.size());
  if (!ok) output.abandon();
  if (!ok || !output.commit()) {
    report_now(4, {.routine = kWriteNodeCsvRoutine, .fileName = name});
    return;
  }
  console().free_line("Created file " + name);
  list.status = 0;
}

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
  for (std::int64_t k = 1; k <= n; ++k) {
    const CHANNELNODE_TYPE& nd = list.node[k];
    table.setPointXY(k, nd.dem_x, nd.dem_y);
    table.setPointOffset(k, nd.dx, nd.dy);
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
