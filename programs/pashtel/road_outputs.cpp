// The road-node, drain-point and road-network shapefiles.
#include "pashtel/road_outputs.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "channel/inflow/wings.h"
#include "datatable/table_open.h"
#include "grid/grid_access.h"
#include "inputfile/field_entry.h"
#include "pashtel/road_ids.h"
#include "pashtel/road_links.h"
#include "pashtel/road_segments.h"
#include "platform/console.h"
#include "platform/text.h"

namespace kestrand::pashtel {

namespace {

// Record i holds node i, so the Number column matches the node numbers kept in run.indexNodes. The
// caller passes a trimmed, non-empty name.
void write_node_shapefile(RoadRun& run, const std::string& name) {
  console().free_line("Creating road-node output shapefile");
  POINTVECTORTYPE roadNodes = newPointVectorObject(
      run.nodeCount(),
      std::vector<ATTRIBUTETYPE>{field_entry("Number", "I4", 8, 0), field_entry("Type", "I4", 2, 0),
                                 field_entry("ELEV", "R4", 8, 3), field_entry("FITELEV", "R4", 8, 3)});
  if (roadNodes.status != 0) stop_run(run.errors, "newPointVectorObject failed for roadNodes");
  for (std::int64_t i = 1; i <= run.nodeCount(); ++i) {
    const ROADNODE_TYPE& nd = run.nd(i);
    roadNodes.setPointXY(i, nd.x, nd.y);
    // The first argument is a field's 1-based place in the list given at creation: 1 Number, 2
    // Type, 3 ELEV, 4 FITELEV. Reordering that list means renumbering these calls.
    roadNodes.WriteI8Value(1, i, i);
    roadNodes.WriteR4Value(3, i, nd.elev);
    roadNodes.WriteI4Value(2, i, nd.type);
    roadNodes.WriteR4Value(4, i, nd.fitElev);
  }
  roadNodes.WritePointShapefile(name);
  if (roadNodes.status == 0) {
    console().free_line("Created road-node point shapefile " + name);
  } else {
    ReportError(run.errors, 1000, {.message = "writeShapefile failed for " + name, .print = true});
  }
  roadNodes.DestroyPointVector();
}

// The values of one drain point that the road network copies.
struct DrainValues {
  std::int64_t reach = 0;
  float toStream = 0.0f;
  float gradToStream = 0.0f;
  double roadLength = 0.0;
};

}  // namespace

// The order of the steps matters. The drain loop fills `drain`, the network loop copies reach,
// flow length and gradient from it and adds up road length in it, and the drain file is written
// last because its RoadLength column needs those finished sums.
void WriteRoadOutputs(RoadRun& run) {
  const RoadRunoffSettings& s = run.settings;
  const std::string nodeName(trim(s.nodeOutput));
  if (!nodeName.empty()) write_node_shapefile(run, nodeName);

  console().free_line("Building drain point shapefile");
  POINTVECTORTYPE drains;
  NewDataTable(drains, std::nullopt,
               std::vector<ATTRIBUTETYPE>{
                   field_entry("DRAIN_NUM", "I4", 9, 0), field_entry("REACH_ID", "I4", 9, 0),
                   field_entry("ToStream_m", "R4", 12, 3), field_entry("GradToStrm", "R4", 12, 6),
                   field_entry("RoadLength", "R8", 12, 3)},
               run.drainCount);
  if (drains.status != 0) stop_run(run.errors, "NewDataTable failed for Pashtel");
  if (!drains.make_points()) {
    ReportError(run.errors, 200, {.objectName = "Pashtel%point", .fatal = true});
  }
  // One extra element lets drain d sit at index d; index 0 stays unused.
  std::vector<DrainValues> drain(static_cast<size_t>(run.drainCount) + 1);
  for (const ROADNODE_TYPE& nd : run.node) {
    const std::int64_t d = nd.drainNumber;
    // Nodes whose number is outside 1..drainCount are not drain points. If two nodes carried the
    // same number, the later one would overwrite the point and its values.
    if (d < 1 || d > run.drainCount) continue;
    DrainValues& v = drain[static_cast<size_t>(d)];
    drains.setPointXY(d, nd.x, nd.y);
    drains.WriteI8Value(1, d, d);
    int c = 0, r = 0;
    run.wingGrid.GetColRow(nd.x, nd.y, c, r);
    // The wing value is a node number, negative on the left bank; reach_of_wing drops the sign and
    // gives -1 outside the grid.
    v.reach = reach_of_wing(run, wing_cell(run.wingGrid, c, r));
    drains.WriteI8Value(2, d, v.reach);
    v.toStream = ExtractR4ValueXY(run.flowLengthGrid, nd.x, nd.y, false);
    v.gradToStream = ExtractR4ValueXY(run.meanSlopeGrid, nd.x, nd.y, false);
    drains.WriteR4Value(3, d, v.toStream);
    drains.WriteR4Value(4, d, v.gradToStream);
  }

  console().free_line("Building road network shapefile");
  std::vector<ATTRIBUTETYPE> fields = {
      field_entry("ID", "I4", 9, 0),          field_entry("LENGTH_M", "R4", 9, 3),
      field_entry("SLOPE", "R4", 9, 6),       field_entry("REACH_ID", "I4", 9, 0),
      field_entry("ToStream_M", "R4", 12, 3), field_entry("ToStrm_Slp", "R4", 12, 6)};
  const size_t idCount = s.roadIdFieldGiven ? s.roadIdFields.size() : 0;
  // Index 8 skips the eight fixed fields of the segment table, so BuildRoadSegmentTable must have
  // filled segmentFields first. Without road ID fields the network has just its six fixed columns.
  for (size_t j = 0; j < idCount; ++j) fields.push_back(run.segmentFields[8 + j]);
  LINEVECTORTYPE roadNet;
  NewDataTable(roadNet, std::nullopt, fields, run.sectionCount);
  if (roadNet.status != 0) stop_run(run.errors, "newDataTable failed for roadNet");
  roadNet.initializeSegments();

  std::int64_t record = 0;
  std::vector<double> xs, ys;
  walk_links(run, [&](std::int64_t start, std::int32_t slot) {
    // Rebuilds run.sections for the current link before the loop below reads them.
    LinkSections(run);
    for (const LINKSECTION_TYPE& section : run.sections) {
      const DrainEnds ends = DrainDirection(run, section);
      if (++record > run.sectionCount) return;  // the counting pass made exactly these sections
      // The line is drawn from the drain end to the top end, whichever has the higher position:
      // drainPos 7 and topPos 4 give 7, 6, 5, 4. The exit test comes after the push, so both ends
      // are included.
      const std::int64_t step = ends.drainPos < ends.topPos ? 1 : -1;
      xs.clear();
      ys.clear();
      for (std::int64_t p = ends.drainPos;; p += step) {
        const ROADNODE_TYPE& nd = run.nd(run.indexNodes[static_cast<size_t>(p - 1)]);
        xs.push_back(nd.x);
        ys.push_back(nd.y);
        if (p == ends.topPos) break;
      }
      roadNet.setSegmentXY(record, xs, ys);
      roadNet.WriteI8Value(1, record, record);
      // linkX serves as distance along the link and linkY as height. The drain can be at either
      // end, hence the absolute values: 120 at the drain and 45 at the top give a length of 75.
      const double length = std::fabs(run.linkX[static_cast<size_t>(ends.drainPos - 1)] -
                                      run.linkX[static_cast<size_t>(ends.topPos - 1)]);
      const double rise = std::fabs(run.linkY[static_cast<size_t>(ends.drainPos - 1)] -
                                    run.linkY[static_cast<size_t>(ends.topPos - 1)]);
      roadNet.WriteR8Value(2, record, length);
      roadNet.WriteR4Value(3, record, static_cast<float>(section_gradient(rise, length, run.dem.cellsize)));
      const std::int64_t d = run.nd(run.indexNodes[static_cast<size_t>(ends.drainPos - 1)]).drainNumber;
      // A section whose drain end has no drain number in range adds no road length, and its fields
      // 4 to 6 are not written here.
      if (d >= 1 && d <= run.drainCount) {
        DrainValues& v = drain[static_cast<size_t>(d)];
        // Sections that share a drain add up: 40 m and 25.5 m give 65.5 m.
        v.roadLength += length;
        roadNet.WriteI8Value(4, record, v.reach);
        roadNet.WriteR4Value(5, record, v.toStream);
        roadNet.WriteR4Value(6, record, v.gradToStream);
      }
      for (size_t j = 0; j < idCount; ++j) {
        const ROADNODE_TYPE& first = run.nd(start);
        // The IDs are read from the link's start node, at the 1-based slot by which the link
        // leaves it, so all sections of one link get the same values. Columns start at 7, after
        // the six fixed fields.
        write_road_id(roadNet, static_cast<std::int32_t>(7 + j), record,
                      first.ids[j][static_cast<size_t>(slot - 1)], run.idTextLengths[j]);
      }
    }
  });

  const std::string networkName(trim(s.networkOutput));
  roadNet.WriteShapefile(networkName);
  if (roadNet.status != 0) stop_run(run.errors, "writeShapefile failed for " + networkName);
  console().free_line("Created RoadNetwork shapefile " + networkName);

  // The sums are complete once the walk has ended. A drain that no section drains to gets 0.
  for (std::int64_t d = 1; d <= run.drainCount; ++d)
    drains.WriteR8Value(5, d, drain[static_cast<size_t>(d)].roadLength);
  const std::string drainName(trim(s.drainPointOutput));
  if (drainName.empty()) return;
  drains.WritePointShapefile(drainName);
  if (drains.status == 0) {
    console().free_line("Created drain point shapefile " + drainName);
  } else {
    ReportError(run.errors, 1000, {.message = "writeShapefile failed for " + drainName, .print = true});
  }
}

}  // namespace kestrand::pashtel
