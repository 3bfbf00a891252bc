// Link tracing, labelling, sections and drain direction.
#include "pashtel/road_links.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "inputfile/utilities.h"
#include "pashtel/section_merging.h"
#include "platform/console.h"
#include "platform/run_stop.h"

namespace kestrand::pashtel {

namespace {

// LabelLink stores these values as node types and adds 2 to them at a turn, so rising (1) gives 3
// and falling (2) gives 4. All three lie below the types at which LinkSections cuts.
constexpr int kEqual = -1;
constexpr int kRising = 1;
constexpr int kFalling = 2;

// Trend of the step from position p to p + 1 (1-based).
int trend(const RoadRun& run, std::int64_t p) {
  // linkY is 0-based, so p - 1 is position p. The caller keeps p below the last position, since
  // the step needs a node after it.
  const double a = run.linkY[static_cast<size_t>(p - 1)];
  const double b = run.linkY[static_cast<size_t>(p)];
  if (RealsEqual(a, b)) return kEqual;
  return a < b ? kRising : kFalling;
}

std::int64_t node_at(const RoadRun& run, std::int64_t p) {
  return run.indexNodes[static_cast<size_t>(p - 1)];
}

// The first of a node's neighbour entries that holds `other` (by absolute value); -1 when none.
std::int64_t neighbor_slot(const ROADNODE_TYPE& nd, std::int64_t other) {
  for (size_t k = 0; k < nd.neighbor.size(); ++k) {
    if (std::llabs(nd.neighbor[k]) == other) return static_cast<std::int64_t>(k);
  }
  return -1;
}

// Taking the absolute value first makes a second call harmless: an entry already negative stays
// negative. A slot of -1, meaning no such neighbour, is ignored.
void make_descending(ROADNODE_TYPE& nd, std::int64_t slot) {
  if (slot >= 0) nd.neighbor[static_cast<size_t>(slot)] = -std::llabs(nd.neighbor[static_cast<size_t>(slot)]);
}

// Direction from the node at position p toward the next one: 2 where its neighbour entry is
// negative (the road descends), else 1.
std::int32_t section_direction(RoadRun& run, std::int64_t p) {
  const ROADNODE_TYPE& nd = run.nd(node_at(run, p));
  const std::int64_t slot = neighbor_slot(nd, node_at(run, p + 1));
  if (slot < 0) {
    ReportError(run.errors, 1000,
                {.routine = "whichNeighbor", .message = "Cannot find neighbor", .fatal = true});
    throw RunStopped("Cannot find neighbor");  // not reached: the fatal report ends the run
  }
  return nd.neighbor[static_cast<size_t>(slot)] < 1 ? 2 : 1;
}

}  // namespace

void FlagIntersections(RoadRun& run) {
  console().free_line("Flagging intersections");
  for (ROADNODE_TYPE& nd : run.node) {
    // Only ordinary nodes are changed, so a node already marked as a road change keeps its type.
    if (nd.type == kOrdinaryNode && (nd.segmentCount() == 1 || nd.segmentCount() >= 3))
      nd.type = kEndOrJunctionNode;
  }
}

std::int32_t TraceLink(RoadRun& run, std::int64_t startNode, std::int64_t firstStep, std::int32_t slot) {
  run.linkSlot = slot;
  run.indexNodes.clear();
  run.linkX.clear();
  run.linkY.clear();
  run.indexNodes.push_back(startNode);
  std::int64_t previous = startNode;
  std::int64_t current = firstStep;
  for (;;) {
    run.indexNodes.push_back(current);
    ROADNODE_TYPE& nd = run.nd(current);
    nd.visited = 1;
    // The link end is already recorded when the walk stops here, so it becomes the last position.
    // A first step that lands on a link end gives two positions.
    if (nd.type >= kCrossingNode) break;
    // An inner node has two neighbours: the next one is the one not just left. A walk longer than
    // the node table could only go round a ring without a link end.
    std::int64_t next = 0;
    for (size_t k = 0; k < nd.neighbor.size() && k < 2; ++k) {
      if (std::llabs(nd.neighbor[k]) != previous) {
        next = std::llabs(nd.neighbor[k]);
        break;
      }
    }
    // The limit is one above the node count because a link that returns to its own start holds
    // that node twice. next stays 0 when neither of the first two entries leads to a node other
    // than the one just left.
    if (next == 0 || static_cast<std::int64_t>(run.indexNodes.size()) > run.nodeCount() + 1) {
      stop_run(run.errors, "Routing error");
    }
    previous = current;
    current = next;
  }
  const float startElev = run.nd(startNode).elev;
  double x = 0.0;
  for (size_t p = 0; p < run.indexNodes.size(); ++p) {
    const ROADNODE_TYPE& nd = run.nd(run.indexNodes[p]);
    if (p > 0) {
      const ROADNODE_TYPE& before = run.nd(run.indexNodes[p - 1]);
      x += std::hypot(nd.x - before.x, nd.y - before.y);
    }
    run.linkX.push_back(x);
    run.linkY.push_back(static_cast<double>(nd.elev - startElev));
  }
  return static_cast<std::int32_t>(run.indexNodes.size());
}

void LabelLink(RoadRun& run) {
  const std::int64_t m = static_cast<std::int64_t>(run.indexNodes.size());
  if (m < 2) return;
  ROADNODE_TYPE& start = run.nd(node_at(run, 1));
  // linkSlot is 1-based, the neighbour vector 0-based. The slot is taken from the trace rather
  // than searched for, so the entry marked is the one the link left by.
  const std::int64_t startSlot = run.linkSlot - 1;
  int current = trend(run, 1);
  if (current == kFalling) make_descending(start, startSlot);
  bool flatOpen = current == kEqual;
  std::int64_t flatStart = 1;
  // The loop stops before the last position, so both link ends keep their types; only inner nodes
  // are labelled.
  for (std::int64_t p = 2; p <= m - 1; ++p) {
    const int t = trend(run, p);
    if (t == current) {
      run.nd(node_at(run, p)).type = t;
    } else if (current == kEqual) {
      // A link that opens level has no slope to name until here, so the nodes passed so far take
      // the first real trend, and the start's entry is marked if that trend falls. On a link level
      // throughout, the inner nodes keep -1.
      for (std::int64_t q = 2; q <= p; ++q) run.nd(node_at(run, q)).type = t;
      current = t;
      if (t == kFalling) make_descending(start, startSlot);
      flatOpen = false;
    } else if (t == kEqual) {
      // A level step after a slope carries that slope's label for now; a later turn may relabel
      // part of the stretch.
      run.nd(node_at(run, p)).type = current;
      if (!flatOpen) {
        flatOpen = true;
        flatStart = p;
      }
    } else {
      // The trend turns: a crest after rising, a sag after falling, in the middle of a level run.
      std::int64_t q = p;
      if (flatOpen) {
        // With steps 1 to 3 rising, 4 to 7 level and 8 falling, flatStart is 4 and p is 8, so q is
        // 6. Nodes 6 to 8 become falling, and then node 6 is overwritten as the crest, which is
        // why the turning type is set after this loop.
        q = flatStart + (p - flatStart) / 2;
        for (std::int64_t k = q; k <= p; ++k) run.nd(node_at(run, k)).type = t;
      }
      ROADNODE_TYPE& turning = run.nd(node_at(run, q));
      turning.type = current + 2;
      // Only a crest gets a negative entry toward the next node. A sag's entry is left alone,
      // since the road climbs away from it.
      if (t == kFalling) make_descending(turning, neighbor_slot(turning, node_at(run, q + 1)));
      flatOpen = false;
      current = t;
    }
  }
}

std::int32_t LinkSections(RoadRun& run) {
  run.sections.clear();
  run.sections.reserve(100);
  const std::int64_t m = static_cast<std::int64_t>(run.indexNodes.size());
  LINKSECTION_TYPE first;
  first.startPos = 1;
  first.direction = section_direction(run, 1);
  run.sections.push_back(first);
  for (std::int64_t p = 2; p <= m; ++p) {
    // Rising, falling and level nodes lie inside a section. The link's last node has a type of 6
    // or more, so the final section is closed at p = m.
    if (run.nd(node_at(run, p)).type <= kFallingNode) continue;
    const std::int32_t number = static_cast<std::int32_t>(run.sections.size());
    LINKSECTION_TYPE& s = run.sections.back();
    s.endPos = p;
    s.length = run.linkX[static_cast<size_t>(p - 1)] - run.linkX[static_cast<size_t>(s.startPos - 1)];
    s.relief = static_cast<float>(run.linkY[static_cast<size_t>(p - 1)] -
                                  run.linkY[static_cast<size_t>(s.startPos - 1)]);
    s.prev = number - 1;
    // Neighbouring sections share the cut node: with seven positions and a crest at 4, they run 1
    // to 4 and 4 to 7. The last position opens no section, as section_direction needs a node after
    // it. The reference s must not be used after the push_back, which may move the vector.
    if (p < m) {
      s.next = number + 1;
      LINKSECTION_TYPE next;
      next.startPos = p;
      next.direction = section_direction(run, p);
      run.sections.push_back(next);
    }
  }
  return static_cast<std::int32_t>(run.sections.size());
}

// The tests run in order of precedence: a drain at just one end, then crests and sags, then fitted
// elevation, then node types. With drains at both ends or at neither, the later tests decide. For
// example, between two plain ends with fitted elevations 12 and 10, the section drains to j.
DrainEnds DrainDirection(const RoadRun& run, const LINKSECTION_TYPE& section) {
  const std::int64_t i = section.startPos;
  const std::int64_t j = section.endPos;
  const ROADNODE_TYPE& a = run.nd(node_at(run, i));
  const ROADNODE_TYPE& b = run.nd(node_at(run, j));
  const DrainEnds atI{i, j};
  const DrainEnds atJ{j, i};
  const bool aDrain = a.drainNumber >= 1;
  const bool bDrain = b.drainNumber >= 1;
  if (aDrain && !bDrain) return atI;
  if ((bDrain && !aDrain) || a.type == kCrestNode) return atJ;
  if (b.type == kCrestNode || a.type == kSagNode) return atI;
  if (b.type == kSagNode) return atJ;
  if (!Reals4Equal(a.fitElev, b.fitElev)) return a.fitElev > b.fitElev ? atJ : atI;
  // From here the fitted elevations count as equal, so the node types alone break the tie.
  if (a.type == kRoadChangeNode || a.type == kEndOrJunctionNode) return b.type <= kCrossingNode ? atJ : atI;
  if (b.type <= kCrossingNode && a.type <= kFallingNode && b.type >= kCrestNode) return atJ;
  return atI;
}

void walk_links(RoadRun& run, const std::function<void(std::int64_t, std::int32_t)>& visit) {
  for (ROADNODE_TYPE& nd : run.node) nd.visited = 0;
  for (std::int64_t s = 1; s <= run.nodeCount(); ++s) {
    // Only the type is tested, not visited: a link end reached by an earlier trace must still
    // start its own remaining links.
    if (run.nd(s).type < kCrossingNode) continue;
    run.nd(s).visited = 1;
    for (size_t k = 0; k < run.nd(s).neighbor.size(); ++k) {
      // Entries may be negative to mark a descent, and visit may change their signs between slots,
      // so the node number is taken as an absolute value.
      const std::int64_t n = std::llabs(run.nd(s).neighbor[k]);
      if (n < 1 || n > run.nodeCount()) continue;
      // A link traced from its far end has its inner nodes visited and is not walked again; the
      // same holds for the second way round a loop. Two link ends that are direct neighbours have
      // no inner node, so no trace is made between them.
      if (run.nd(n).visited != 0 || run.nd(n).type >= kCrossingNode) continue;
      TraceLink(run, s, n, static_cast<std::int32_t>(k + 1));
      visit(s, static_cast<std::int32_t>(k + 1));
    }
  }
}

void DelineateLinks(RoadRun& run) {
  console().free_line("Delineating links: ");
  console().free_line("  merging sections that are too short or with insufficient relief");
  // The fitted elevations are set for the whole table before the first link is handled, because
  // links share their end nodes.
  for (ROADNODE_TYPE& nd : run.node) nd.fitElev = nd.elev;
  walk_links(run, [&](std::int64_t, std::int32_t) {
    LabelLink(run);
    // The link arrays hold one link at a time and the next trace clears them, so labelling,
    // cutting and merging all happen within this visit. Labels come first because the cuts and
    // section directions are read from them.
    if (LinkSections(run) >= 2) MergeSections(run);
  });
}

double section_gradient(double rise, double length, double cellsize) {
  // Returning early also keeps a zero length with a zero cell size from dividing by zero.
  // Otherwise, a rise of -2 over 3 m with 10 m cells gives 2 / 10 = 0.2, and over 40 m it gives
  // 0.05.
  if (length == 0.0) return 0.0;
  return std::fabs(rise) / std::max(length, cellsize);
}

}  // namespace kestrand::pashtel
