// The road graph of a Pashtel run: road segments (pieces of road polylines inside one DEM cell),
// road nodes (distinct segment end points with their segments and neighbours), the road ID values
// a node carries, and the sections of a traced link. Segment, node, section and link-position
// numbers are 1-based; coordinates and lengths are metres; elevations are the DEM's.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kestrand::pashtel {

// One piece of a road polyline inside the DEM cell (`column`, `row`); point 1 is the one met first
// along the polyline.
struct ROADSEGMENT_TYPE {
  std::int32_t column = 0;
  std::int32_t row = 0;
  std::int64_t roadRecord = 0;
  std::int32_t visited = 0;
  std::int64_t reachId = 0;
  std::int64_t node1 = 0;
  std::int64_t node2 = 0;
  float length = 0.0f;
  float elev1 = -9999.0f;
  float elev2 = -9999.0f;
  double x[2] = {-9999.0, -9999.0};
  double y[2] = {-9999.0, -9999.0};
};

// A road ID value as read from the road table: by the field's type code "I4", "R4", "I8", "R8" or
// text "C".
using RoadIdValue = std::variant<std::int32_t, float, std::int64_t, double, std::string>;

// Node type codes.
inline constexpr std::int32_t kFlatNode = -1;
inline constexpr std::int32_t kOrdinaryNode = 0;
inline constexpr std::int32_t kRisingNode = 1;
inline constexpr std::int32_t kFallingNode = 2;
inline constexpr std::int32_t kCrestNode = 3;
inline constexpr std::int32_t kSagNode = 4;
inline constexpr std::int32_t kDrainNode = 5;
inline constexpr std::int32_t kCrossingNode = 6;
inline constexpr std::int32_t kRoadChangeNode = 7;
inline constexpr std::int32_t kEndOrJunctionNode = 8;

// One road node. `segments` and `neighbor` run in step: entry k is a segment ending here and the
// node at its other end (negative where the road descends from here toward that neighbour).
struct ROADNODE_TYPE {
  std::int32_t drainNumber = 0;
  std::int32_t visited = 0;
  std::int32_t type = 0;
  std::int32_t column = 0;  // DEM column; the x-bin while drain points are snapped
  std::int32_t row = 0;     // DEM row; the y-bin while drain points are snapped
  std::vector<std::int64_t> segments;
  std::vector<std::int64_t> neighbor;
  float elev = 0.0f;
  float fitElev = 0.0f;
  double x = 0.0;
  double y = 0.0;
  // One list per road ID field: the field's values for the node's segments, in `segments` order.
  std::vector<std::vector<RoadIdValue>> ids;

  std::int32_t segmentCount() const { return static_cast<std::int32_t>(segments.size()); }
};

// One section of a traced link: link positions `startPos` to `endPos`, chained by `next` and
// `prev` (0: none); `direction` 1 rising (or level) from the first node, 2 falling.
struct LINKSECTION_TYPE {
  std::int64_t startPos = 0;
  std::int64_t endPos = 0;
  std::int32_t next = 0;
  std::int32_t prev = 0;
  std::int32_t direction = 0;
  double length = 0.0;
  float relief = 0.0f;
};

}  // namespace kestrand::pashtel
