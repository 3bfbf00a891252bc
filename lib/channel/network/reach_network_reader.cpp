#include "channel/network/reach_network_reader.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel/network/id_index.h"
#include "channel/network/reach_nodes.h"
#include "channel/nodes/channels.h"
#include "channel/nodes/subnetworks.h"
#include "datatable/data_table.h"
#include "datatable/shapefile_reader.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "GetChannelNetwork in ChannelNetwork_Module";
constexpr const char* kWriteDownID = "WriteDownIDcsvFile in ChannelNetwork_Module";
constexpr std::string_view kDownIDSuffix = "_downID.csv";

void report(const std::string& message) {
  report_message(kRoutine, message);
}

// The first of `names` that the table has; its console line "<label> field matched to <name>".
std::int32_t match_field(const CHANNELNETWORK_TYPE& net, std::string_view label,
                         std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const std::int32_t f = net.fieldNumber(name);
    if (f > 0) {
      console().free_line(std::string(label) + " field matched to " + name);
      return f;
    }
  }
  return 0;
}

// Every record's reach ID, with the least (sought from 2147483647 down) and the greatest (from 0
// up, so never below 0).
struct RecordIds {
  std::vector<std::int32_t> ids;
  std::int64_t least = std::numeric_limits<std::int32_t>::max();
  std::int64_t greatest = 0;
};

RecordIds record_ids(const CHANNELNETWORK_TYPE& net) {
  RecordIds r;
  const std::int64_t n = net.RecordCount();
  r.ids.resize(static_cast<size_t>(std::max<std::int64_t>(n, 0)));
  for (std::int64_t i = 1; i <= n; ++i) {
    const std::int32_t id = net.GetRecordID(i);
    r.ids[static_cast<size_t>(i - 1)] = id;
    r.least = std::min<std::int64_t>(r.least, id);
    r.greatest = std::max<std::int64_t>(r.greatest, id);
  }
  return r;
}

// Down links from the down-ID field. False after a report.
bool links_from_field(CHANNELNETWORK_TYPE& net) {
  const RecordIds rec = record_ids(net);
  const std::int64_t n = net.RecordCount();
  IdIndex index;
  if (!index.reset(rec.least, rec.greatest, n)) {
    report_allocation(kRoutine, "reachIndex");
    return false;
  }
  for (std::int64_t r = 1; r <= n; ++r) index.set(rec.ids[static_cast<size_t>(r - 1)], r);
  // Only the record that holds an ID in the index (the last of repeated IDs) takes its link; the
  // earlier ones keep 0.
  for (std::int64_t r = 1; r <= n; ++r) {
    if (index.get(rec.ids[static_cast<size_t>(r - 1)]) != r) continue;
    std::int32_t d = 0;
    net.ReadI4Value(net.downIDField, r, d);
    std::int64_t link;
    if (d == 0)
      link = 0;
    else if (!index.in_range(d))
      link = -1;
    else
      link = index.get(d);
    net.reach[r].downReach = link;
  }
  return true;
}

// What a walk of reach `i` down from its end node finds.
enum class ReachWalk { Fits, EndOff, OutOfList, OffVertex };

const char* walk_message(ReachWalk w) {
  switch (w) {
    case ReachWalk::EndOff:
      return "Reach does not match node";
    case ReachWalk::OutOfList:
      return "Error routing nodes";
    case ReachWalk::OffVertex:
      return "Node-reach mismatch";
    case ReachWalk::Fits:
      break;
  }
  return "";
}

// Checks reach `i` (vertices `xs`, `ys`, at least one) against the nodes from its end node down
// along the down links, one node per vertex from the last to the first. With `tie`, each node's DEM
// cell becomes its vertex's cell, and the nodes down to the start node take the reach and the flag
// (a failure leaves what was done before it). The reach-to-node file is read this way, and a first
// run checks the ties it is about to write the same way.
ReachWalk walk_reach(CHANNELNETWORK_TYPE& net, CHANNELNODELIST_TYPE& list, std::int64_t i,
                     const std::vector<double>& xs, const std::vector<double>& ys, bool tie) {
  const size_t nv = xs.size();
  const std::int64_t e = net.LineEndNode(i);
  if (e < 1 || e > list.nnodes || !list.in_range(e)) return ReachWalk::EndOff;
  if (std::fabs(list.GetNodeX(e) - xs[nv - 1]) > kNodeVertexTolerance ||
      std::fabs(list.GetNodeY(e) - ys[nv - 1]) > kNodeVertexTolerance)
    return ReachWalk::EndOff;
  const std::int64_t start = net.LineStartNode(i);
  bool passed = false;
  std::int64_t node = e;
  for (size_t k = nv; k >= 1; --k) {
    if (k < nv) node = list.GetDownNode(node);
    if (node < 1) return ReachWalk::OutOfList;
    if (node > list.nnodes || !list.in_range(node)) return ReachWalk::OffVertex;
    if (!node_lies_on(list, node, xs[k - 1], ys[k - 1])) return ReachWalk::OffVertex;
    if (!tie) continue;
    net.setColRow(i, static_cast<std::int32_t>(k), list.GetNodeCol(node), list.GetNodeRow(node));
    if (!passed) {
      list.SetNodeReach(node, i);
      list.SetFlag(node, true);
      passed = node == start;
    }
  }
  return ReachWalk::Fits;
}

// Walks every reach with vertices in record order; false after reporting the first that does not fit.
bool walk_reaches(CHANNELNETWORK_TYPE& net, CHANNELNODELIST_TYPE& list, bool tie) {
  std::vector<double> xs, ys;
  for (std::int64_t i = 1; i <= net.RecordCount(); ++i) {
    net.Vertices(i, xs, ys);
    if (xs.empty()) continue;
    const ReachWalk w = walk_reach(net, list, i, xs, ys, tie);
    if (w != ReachWalk::Fits) {
      report(walk_message(w));
      return false;
    }
  }
  return true;
}

// Ties the nodes to the reaches from the start and end nodes the reach-to-node file gave: each
// reach's vertices are checked against the walk down from its end node, the vertex cells taken
// from the nodes, and the nodes up to the start node given the reach. Then the down links follow
// the nodes, and the upstream lists are rebuilt from them. False after a report.
bool tie_nodes_from_file(CHANNELNETWORK_TYPE& net, CHANNELNODELIST_TYPE& list, std::int64_t matched,
                         std::int64_t count) {
  const std::int64_t n = net.RecordCount();
  if (!walk_reaches(net, list, true)) return false;
  // Down links from the nodes: the reach of the node below each reach's start node.
  for (std::int64_t j = 1; j <= n; ++j) {
    const std::int64_t s = net.LineStartNode(j);
    if (!list.in_range(s)) continue;
    const std::int64_t below = list.GetDownNode(s);
    if (!list.in_range(below)) continue;
    const std::int32_t r = list.GetNodeReach(below);
    if (r > 0 && net.reach.has(j)) net.reach[j].downReach = r;
  }
  net.clear_upstream_links();
  net.LinkUpstreamReaches();
  net.orderReaches();
  if (net.status != 0) {
    report("orderReaches failed");
    return false;
  }
  if (count != matched) {
    PruneToFlaggedNodes(list);
    GetChannels(list, nullptr, std::nullopt, std::nullopt, true);
  }
  return true;
}

enum class DownFile { Failed, Read, Unreadable };

// Down links from the down-ID file. Sets `linksSet` when its data lines number the reaches.
DownFile links_from_file(CHANNELNETWORK_TYPE& net, const std::string& shapefile, const std::string& fileName,
                         bool& linksSet) {
  std::string text;
  {
    UnitHold unit(fileName);
    BinaryFile file;
    if (!file.open_existing(fileName)) return DownFile::Unreadable;
    const std::int64_t size = file.size();
    if (size > 0) {
      text.resize(static_cast<size_t>(size));
      if (!file.read_at(0, text.data(), text.size())) {
        file.close();
        return DownFile::Unreadable;
      }
    }
    file.close();
  }
  console().free_line("Getting downReachID from " + fileName);
  const std::int64_t n = net.RecordCount();
  const RecordIds rec = record_ids(net);
  const std::string repeated = "Repeat ID values found in " + shapefile;
  if (rec.greatest - rec.least + 1 < n) {
    report(repeated);
    return DownFile::Failed;
  }
  IdIndex index;
  if (!index.reset(rec.least, rec.greatest, n)) {
    report_allocation(kRoutine, "reachIndex");
    return DownFile::Failed;
  }
  for (std::int64_t r = 1; r <= n; ++r) {
    const std::int32_t id = rec.ids[static_cast<size_t>(r - 1)];
    if (index.get(id) != 0) {
      report(repeated);
      return DownFile::Failed;
    }
    index.set(id, r);
  }

  const std::vector<std::string> lines = split_text_lines(text);
  std::int64_t counted = 0;
  std::string a, b;
  for (size_t k = 1; k < lines.size(); ++k) {  // line 1 is the header
    const std::string& line = lines[k];
    if (is_blank(line)) continue;
    size_t pos = 0;
    std::int64_t id = 0, down = 0;
    if (!next_list_item(line, pos, a) || !next_list_item(line, pos, b) || !parse_list_int(a, id) ||
        !parse_list_int(b, down))
      break;  // a line that is not two integers ends the reading
    if (!index.in_range(id) || (down != 0 && !index.in_range(down))) {
      report(shapefile + "_downID.csv contains erroneous values");
      return DownFile::Failed;
    }
    const std::int64_t r = index.get(id);
    if (r == 0) {
      console().free_line("WARNING: " + fileName + " line " + free_int(static_cast<std::int64_t>(k + 1)) +
                          ": no reach has the ID " + free_int(id) + "; line skipped");
      continue;
    }
    ++counted;
    if (down > 0) net.reach[r].downReach = index.get(down);
  }
  if (counted == n) linksSet = true;
  return DownFile::Read;
}

// The reach ID field: the one named (false after the report when there is none of that name), else
// the first of the usual names (none: reported, and every reach ID reads as -9999).
bool choose_id_field(CHANNELNETWORK_TYPE& net, const std::optional<std::string>& idField) {
  const std::string given = idField ? std::string(trim(*idField)) : std::string();
  if (!given.empty()) {
    const std::int32_t f = net.fieldNumber(given);
    if (f <= 0) {
      report("Field name " + given + " not found");
      return false;
    }
    console().free_line("ID field matched to " + given);
    net.IDfield = f;
  } else {
    const std::int32_t f = match_field(net, "ID", {"ID", "REACH_ID", "REACH ID", "REACHID"});
    if (f > 0) {
      net.IDfield = f;
    } else {
      report("Reach ID field not identified");
      net.IDfield = 0;  // every reach ID reads as -9999
    }
  }
  return true;
}

}  // namespace

void GetChannelNetwork(CHANNELNETWORK_TYPE& net, std::string_view shapefile, DEM_TYPE& dem,
                       std::optional<std::string> idField, CHANNELNODELIST_TYPE* list) {
  net.status = -1;
  bool linksSet = false;
  net.demPath = dem.path;
  net.demID = dem.DEMID;
  if (!dem.sized) {
    // The reaches are clipped to the DEM's frame: a DEM header that cannot be read (its own report
    // names it and why) ends the call before the reaches are blamed for it.
    dem.ReadDEMHeader();
    if (dem.status != 0) {
      report("ReadDEMHeader failed");
      return;
    }
  }

  // The reaches, clipped to the DEM.
  const std::string name(trim_right(shapefile));
  ReadPolylineShapefile(net, name, &dem, 0.0, 0.0);
  if (net.status != 0 || net.RecordCount() == 0) {
    report("ReadShapefile failed for " + name);
    net.status = -1;
    return;
  }

  // Reach records.
  net.initReaches();
  if (net.status != 0) {
    report("InitReaches failed");
    net.status = -1;
    return;
  }

  // The reach ID field.
  if (!choose_id_field(net, idField)) {
    net.status = -1;
    return;
  }

  // Attribute fields.
  net.downIDField = match_field(net, "DownReach ID", {"DOWN_ID", "DOWNID"});
  net.lengthField = match_field(net, "Length", {"LENGTH_M", "LENGTH_M__"});
  net.areaField = match_field(net, "Area", {"AREA_SQKM", "AREA_KM2"});
  net.widthField = match_field(net, "Width", {"ACW_M", "CHANWDTH_M", "WIDTH_M", "WIDTH"});
  net.valleyWidthField = match_field(net, "Valley width", {"VALWID_5"});
  net.toOutletField = match_field(net, "ToOutlet", {"ToOutlet_m", "ToOutlet_M"});

  // Down links from the field.
  if (net.downIDField > 0) {
    if (!links_from_field(net)) {
      net.status = -1;
      return;
    }
    linksSet = true;
  }

  // Nodes tied to the reaches.
  if (list != nullptr) {
    if (is_blank(net.reachNodeFile))
      net.reachNodeFile = std::string(trim_right(dem.path)) + "reach_" + std::string(trim_right(dem.DEMID));
    const std::string dataFile = std::string(trim_right(net.reachNodeFile)) + ".dat";
    std::int64_t matched = 0, count = 0;
    // A file that exists and cannot be read is made anew below: the reader's report becomes one
    // warning that says so (a first run, which finds no file, keeps the reader's lines).
    std::optional<ConsoleHold> held;
    if (file_exists(dataFile)) held.emplace();
    net.ReadDataFile(dataFile, matched, count);
    if (held && (net.status == 0 || net.areaGridFailed())) {
      held->release();
      held.reset();
    }
    if (held) {
      std::string reason;
      for (const std::string& l : held->lines()) {
        const std::string_view t = trim(l);
        if (t.empty() || t.rfind("ERROR:", 0) == 0 || t.rfind("FILE:", 0) == 0) continue;
        reason += (reason.empty() ? "" : "; ") + std::string(t);
      }
      held.reset();
      console().free_line("WARNING: reach-to-node file " + dataFile + " cannot be read" +
                          (reason.empty() ? std::string() : " (" + reason + ")") +
                          "; the nodes are matched to the reaches anew and the file is written again");
    }
    if (net.status == 0) {
      if (!tie_nodes_from_file(net, *list, matched, count)) {
        net.status = -1;
        return;
      }
      net.status = 0;
      return;
    }
    // The file was read, but the reaches could not be ordered: no other way gets further.
    if (net.areaGridFailed()) {
      report("orderReaches failed");
      net.status = -1;
      return;
    }
    console().free_line("Error reading reach .dat file, will try something else");
    MatchNodesToReaches(*list, net, dem, false);
    if (list->status != 0 || net.status != 0) {
      report("matchNodesToReaches failed");
      net.status = -1;
      return;
    }
    // A file that a later run would reject is not written: the reach that does not fit its nodes
    // is reported now, as every later run would report it.
    if (!walk_reaches(net, *list, false)) {
      net.status = -1;
      return;
    }
    net.WriteDataFile(dataFile);
    if (net.status == 0) console().free_line("Created reach-to-node dat file " + dataFile);
  }

  // Down links from the down-ID file.
  net.status = -1;
  const std::string downFile = name + std::string(kDownIDSuffix);
  if (!linksSet && file_exists(downFile)) {
    if (links_from_file(net, name, downFile, linksSet) == DownFile::Failed) {
      net.status = -1;
      return;
    }
  }

  // Routing (only when no reach has a down link yet), linking and ordering.
  net.RouteArbitraryReaches(dem);
  if (net.status != 0) {
    const std::int32_t st = net.status;
    report("RouteArbitraryReaches failed");
    net.status = st;
    return;
  }

  // The down-ID file for the next run.
  if (!linksSet) net.WriteDownIDcsvFile(name);
  net.status = 0;
}

void CHANNELNETWORK_TYPE::WriteDownIDcsvFile(std::string_view shapefile) {
  const std::string name = std::string(trim_right(shapefile)) + std::string(kDownIDSuffix);
  UnitHold unit(name);
  // Written whole under a temporary name; a failed write leaves no file of this name.
  OutputSet output;
  OutputFile& file = output.add(name);
  if (!file.is_open()) {
    report_now(2, {.routine = kWriteDownID, .fileName = name});
    output.abandon();
    return;
  }
  std::string text = "ID,DOWNID\n";
  const std::int64_t n = RecordCount();
  for (std::int64_t i = 1; i <= n; ++i) {
    const std::int32_t id = GetRecordID(i);
    if (id <= 0) continue;
    const std::int64_t d = DownReach(i);
    const std::int32_t down = d >= 1 ? GetRecordID(d) : 0;
    text += free_int(id);
    text += ',';
    text += free_int(down);
    text += '\n';
  }
  const bool written = file.write(text.data(), text.size());
  if (!written) output.abandon();
  if (!written || !output.commit()) {
    report_now(1000, {.routine = kWriteDownID, .fileName = name, .message = "Failed to write the file"});
    return;
  }
  console().free_line("Created file " + name);
}

}  // namespace kestrand
