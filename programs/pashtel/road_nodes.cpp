// Road nodes from the segment ends, their neighbours, ID values and road changes.
#include "pashtel/road_nodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "pashtel/road_ids.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand::pashtel {

namespace {

// Nodes are found by their exact coordinates: two end points share a node only when x and y are
// equal, so a hash on the coordinates' bits (with -0.0 taken as 0.0) finds the one node of a point
// in constant time, as a walk over the nodes of the point's cell would.
struct PointKey {
  std::uint64_t x;
  std::uint64_t y;
  bool operator==(const PointKey&) const = default;
};
struct PointHash {
  size_t operator()(const PointKey& k) const {
    return std::hash<std::uint64_t>()(k.x * 0x9E3779B97F4A7C15ULL ^ k.y);
  }
};
PointKey key_of(double x, double y) {
  PointKey k{};
  const double nx = x + 0.0;
  const double ny = y + 0.0;
  std::memcpy(&k.x, &nx, sizeof nx);
  std::memcpy(&k.y, &ny, sizeof ny);
  return k;
}

class NodeBuilder {
 public:
  explicit NodeBuilder(RoadRun& run) : run_(run) { index_.reserve(run.cellSegments.size() * 2); }

  // The node at the point, 0 when there is none.
  std::int64_t find(double x, double y) const {
    const auto it = index_.find(key_of(x, y));
    return it == index_.end() ? 0 : it->second;
  }

  // Registers end `end` (1 or 2) of segment `s`; returns the node now holding that point.
  std::int64_t AddRoadNode(std::int64_t s, int end) {
    ROADSEGMENT_TYPE& seg = run_.seg(s);
    const double x = seg.x[end - 1];
    const double y = seg.y[end - 1];
    const std::int64_t existing = find(x, y);
    if (existing != 0) {
      run_.nd(existing).segments.push_back(s);
      set_slot(seg, existing, "error p2");
      return existing;
    }
    ROADNODE_TYPE n;
    run_.dem.GetColRow(x, y, n.column, n.row);
    n.x = x;
    n.y = y;
    n.elev = end == 1 ? seg.elev1 : seg.elev2;
    n.segments.reserve(2);
    n.segments.push_back(s);
    run_.node.push_back(std::move(n));
    const std::int64_t number = run_.nodeCount();
    index_.emplace(key_of(x, y), number);
    // "error p1": the point's cell held no node yet; "error p3": it held others.
    set_slot(seg, number, cell_had_nodes(number) ? "error p3" : "error p1");
    return number;
  }

 private:
  // The first empty slot of node1, node2 gets the node; both set: the console line `error`.
  static void set_slot(ROADSEGMENT_TYPE& seg, std::int64_t node, const char* error) {
    if (seg.node1 == 0) {
      seg.node1 = node;
    } else if (seg.node2 == 0) {
      seg.node2 = node;
    } else {
      console().free_line(error);
    }
  }
  // Only asked on the rare error path: whether an earlier node lies in the cell of node `n`.
  bool cell_had_nodes(std::int64_t n) const {
    const ROADNODE_TYPE& me = run_.nd(n);
    for (std::int64_t k = 1; k < n; ++k) {
      if (run_.nd(k).column == me.column && run_.nd(k).row == me.row) return true;
    }
    return false;
  }

  RoadRun& run_;
  std::unordered_map<PointKey, std::int64_t, PointHash> index_;
};

bool share_segment(const ROADNODE_TYPE& a, const ROADNODE_TYPE& b) {
  for (std::int64_t s : a.segments) {
    if (std::find(b.segments.begin(), b.segments.end(), s) != b.segments.end()) return true;
  }
  return false;
}

// Whether the values differ: numbers when the smallest differs from the largest (a NaN counts as a
// difference), texts when one differs from an earlier one (trailing blanks ignored).
bool values_differ(const std::vector<RoadIdValue>& values) {
  if (values.size() < 2) return false;
  if (std::holds_alternative<std::string>(values.front())) {
    for (size_t k = 1; k < values.size(); ++k) {
      if (!same_text(std::get<std::string>(values[k]), std::get<std::string>(values.front()))) return true;
    }
    return false;
  }
  auto as_double = [](const RoadIdValue& v) {
    return std::visit(
        [](const auto& x) -> double {
          if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::string>) {
            return 0.0;
          } else {
            return static_cast<double>(x);
          }
        },
        v);
  };
  const bool integers = std::holds_alternative<std::int32_t>(values.front()) ||
                        std::holds_alternative<std::int64_t>(values.front());
  if (integers) {
    auto as_int = [](const RoadIdValue& v) {
      if (const auto* i4 = std::get_if<std::int32_t>(&v)) return static_cast<std::int64_t>(*i4);
      return std::get<std::int64_t>(v);
    };
    std::int64_t lo = as_int(values.front()), hi = lo;
    for (const RoadIdValue& v : values) {
      lo = std::min(lo, as_int(v));
      hi = std::max(hi, as_int(v));
    }
    return lo != hi;
  }
  double lo = as_double(values.front()), hi = lo;
  for (const RoadIdValue& v : values) {
    const double d = as_double(v);
    if (std::isnan(d)) return true;
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  return lo != hi;
}

}  // namespace

void BuildRoadNodes(RoadRun& run) {
  console().free_line("Creating nodelist");
  run.node.clear();
  run.node.reserve(run.cellSegments.size() * 2);
  const std::int64_t n = run.segmentCount();
  if (n < 1) return;
  NodeBuilder builder(run);
  builder.AddRoadNode(1, 1);
  std::int64_t lastEnd2 = builder.AddRoadNode(1, 2);
  bool lastRegistered = true;
  for (std::int64_t u = 2; u <= n; ++u) {
    ROADSEGMENT_TYPE& seg = run.seg(u);
    const std::int64_t a = builder.find(seg.x[0], seg.y[0]);
    const std::int64_t b = builder.find(seg.x[1], seg.y[1]);
    if (a != 0 && b != 0 && share_segment(run.nd(a), run.nd(b))) {
      lastRegistered = false;  // a repeat of a registered segment: skipped whole
      continue;
    }
    const ROADSEGMENT_TYPE& before = run.seg(u - 1);
    if (seg.x[0] == before.x[1] && seg.y[0] == before.y[1]) {
      // The same polyline goes on: its first end joins the node of the previous second end.
      if (lastRegistered) {
        seg.node1 = lastEnd2;
        run.nd(lastEnd2).segments.push_back(u);
      } else {
        builder.AddRoadNode(u, 1);
      }
    } else {
      builder.AddRoadNode(u, 1);
    }
    lastEnd2 = builder.AddRoadNode(u, 2);
    lastRegistered = true;
  }
}

void IdentifyNeighbors(RoadRun& run) {
  console().free_line("Routing Network: identifying neighbors");
  for (std::int64_t v = 1; v <= run.nodeCount(); ++v) {
    ROADNODE_TYPE& nd = run.nd(v);
    nd.neighbor.assign(nd.segments.size(), 0);
    for (size_t k = 0; k < nd.segments.size(); ++k) {
      const ROADSEGMENT_TYPE& s = run.seg(nd.segments[k]);
      if (s.node1 == v) {
        nd.neighbor[k] = s.node2;
      } else if (s.node2 == v) {
        nd.neighbor[k] = s.node1;
      } else {
        console().free_line("Mismatch seg-node, seg: " + free_int(nd.segments[k]) + ", node: " + free_int(v));
        console().free_line("RETURN TO CONTINUE");
        (void)console().read_line();
      }
    }
  }
}

void AssignRoadIds(RoadRun& run) {
  console().free_line("Assigning user-specified IDs");
  const size_t nf = run.settings.roadIdFields.size();
  std::vector<std::int32_t> numbers(nf);
  for (size_t j = 0; j < nf; ++j) {
    const std::string& code = run.segmentFields[8 + j].type;
    if (!is_road_id_type(code)) stop_run(run.errors, unknown_id_type_message(code));
    numbers[j] = run.roads.fieldNumber(run.segmentFields[8 + j].name);
  }
  for (ROADNODE_TYPE& nd : run.node) {
    nd.ids.assign(nf, {});
    for (size_t j = 0; j < nf; ++j) {
      const std::string& code = run.segmentFields[8 + j].type;
      nd.ids[j].resize(nd.segments.size());
      for (size_t k = 0; k < nd.segments.size(); ++k) {
        read_road_id(run.roads, numbers[j], run.seg(nd.segments[k]).roadRecord, code, run.idTextLengths[j],
                     nd.ids[j][k]);
      }
    }
  }
}

void MarkRoadChanges(RoadRun& run) {
  for (ROADNODE_TYPE& nd : run.node) nd.type = kOrdinaryNode;
  const RoadRunoffSettings& s = run.settings;
  std::vector<std::int32_t> numbers;
  std::vector<std::string> codes;
  if (s.roadIdFieldGiven) {
    for (const std::string& name : s.roadIdFields) {
      numbers.push_back(run.roads.fieldNumber(name));
      codes.push_back(run.roads.FieldType(numbers.back()));
    }
  }
  // One value per segment of the node; the buffer grows with the node's segment count.
  std::vector<RoadIdValue> values;
  for (ROADNODE_TYPE& nd : run.node) {
    if (nd.type != kOrdinaryNode || nd.segmentCount() < 2) continue;
    if (!s.roadIdFieldGiven) {
      const std::int64_t first = run.seg(nd.segments.front()).roadRecord;
      for (std::int64_t sgm : nd.segments) {
        if (run.seg(sgm).roadRecord != first) {
          nd.type = kRoadChangeNode;
          break;
        }
      }
      continue;
    }
    for (size_t j = 0; j < numbers.size() && nd.type == kOrdinaryNode; ++j) {
      values.assign(nd.segments.size(), RoadIdValue{});
      for (size_t k = 0; k < nd.segments.size(); ++k) {
        read_road_id(run.roads, numbers[j], run.seg(nd.segments[k]).roadRecord, codes[j], 120, values[k]);
      }
      if (values_differ(values)) nd.type = kRoadChangeNode;
    }
  }
}

}  // namespace kestrand::pashtel
