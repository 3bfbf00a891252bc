// Snapping user drain points to road nodes; numbering drains and breaking long sections.
#include "pashtel/drain_points.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "datatable/shapefile_reader.h"
#include "pashtel/road_links.h"
#include "platform/console.h"
#include "platform/text.h"

namespace kestrand::pashtel {

namespace {

// Snaps user drain points to road nodes, then numbers the drains and breaks sections that are too
// long. The first step sorts all nodes into 10 m bins, so that a point is compared only with nodes
// near it, and turns the chosen node into a drain. The second walks the links, gives the drain end
// of each section a number and, where a spacing table is set, adds drains from the low end upward.
// The steps share only the run's nodes, so user drains must be placed before sections are counted.
constexpr double kBinWidth = 10.0;

// The nodes in 10 m bins along x and along y; each node's column and row become its bin numbers.
struct Bins {
  double xmin = std::numeric_limits<double>::max();
  double ymin = std::numeric_limits<double>::max();
  double xmax = -9999.0;
  double ymax = -9999.0;
  std::vector<std::vector<std::int64_t>> x;  // bin b is x[b - 1]
  std::vector<std::vector<std::int64_t>> y;

  explicit Bins(RoadRun& run) {
    for (const ROADNODE_TYPE& nd : run.node) {
      xmin = std::min(xmin, nd.x);
      ymin = std::min(ymin, nd.y);
      xmax = std::max(xmax, nd.x);
      ymax = std::max(ymax, nd.y);
    }
    // The extra bin holds the nodes on the far edge: an extent of 95 m gives 9 + 1 = 10 bins, and
    // the node at xmax falls in bin 10.
    x.resize(static_cast<size_t>(static_cast<std::int64_t>((xmax - xmin) / kBinWidth) + 1));
    y.resize(static_cast<size_t>(static_cast<std::int64_t>((ymax - ymin) / kBinWidth) + 1));
    for (std::int64_t n = 1; n <= run.nodeCount(); ++n) {
      ROADNODE_TYPE& nd = run.nd(n);
      nd.column = bin_x(nd.x);
      nd.row = bin_y(nd.y);
      x[static_cast<size_t>(nd.column - 1)].push_back(n);
      y[static_cast<size_t>(nd.row - 1)].push_back(n);
    }
  }
  std::int32_t bin_x(double v) const { return static_cast<std::int32_t>((v - xmin) / kBinWidth) + 1; }
  std::int32_t bin_y(double v) const { return static_cast<std::int32_t>((v - ymin) / kBinWidth) + 1; }
};

// Snaps one point: the nearest node within the radius of type 4 or more, else the nearest below 4.
std::int64_t snap(const RoadRun& run, const Bins& bins, double px, double py, double radius,
                  std::int32_t reach) {
  // Zero means no node was found. Past this test the point's own bins lie within 1 to nx and 1 to
  // ny.
  if (px < bins.xmin || px > bins.xmax || py < bins.ymin || py > bins.ymax) return 0;
  const std::int32_t nx = static_cast<std::int32_t>(bins.x.size());
  const std::int32_t ny = static_cast<std::int32_t>(bins.y.size());
  const std::int32_t bx = bins.bin_x(px), by = bins.bin_y(py);
  const std::int32_t x1 = std::max(1, bx - reach), x2 = std::min(nx, bx + reach);
  const std::int32_t y1 = std::max(1, by - reach), y2 = std::min(ny, by + reach);
  size_t inX = 0, inY = 0;
  for (std::int32_t b = x1; b <= x2; ++b) inX += bins.x[static_cast<size_t>(b - 1)].size();
  for (std::int32_t b = y1; b <= y2; ++b) inY += bins.y[static_cast<size_t>(b - 1)].size();
  // Scans whichever strip holds fewer nodes and filters on the other axis by the stored bin
  // number: with 300 nodes in the x strip and 40 in the y strip, 40 are visited.
  const bool fromY = inX >= inY;
  const double r2 = radius * radius;
  std::int64_t bestHigh = 0, bestLow = 0;
  double dHigh = 0.0, dLow = 0.0;
  const std::int32_t first = fromY ? y1 : x1, last = fromY ? y2 : x2;
  for (std::int32_t b = first; b <= last; ++b) {
    const std::vector<std::int64_t>& list =
        fromY ? bins.y[static_cast<size_t>(b - 1)] : bins.x[static_cast<size_t>(b - 1)];
    for (std::int64_t n : list) {
      const ROADNODE_TYPE& nd = run.nd(n);
      const std::int32_t other = fromY ? nd.column : nd.row;
      if (fromY ? (other < x1 || other > x2) : (other < y1 || other > y2)) continue;
      const double d2 = (nd.x - px) * (nd.x - px) + (nd.y - py) * (nd.y - py);
      // Squared distances avoid a root; a node exactly at the radius still counts.
      if (d2 > r2) continue;
      if (nd.type >= kSagNode) {
        if (bestHigh == 0 || d2 < dHigh) {
          bestHigh = n;
          dHigh = d2;
        }
      } else if (bestLow == 0 || d2 < dLow) {
        bestLow = n;
        dLow = d2;
      }
    }
  }
  // Type outranks distance: a sag 18 m away wins over an ordinary node 2 m away.
  return bestHigh != 0 ? bestHigh : bestLow;
}

}  // namespace

float allowed_spacing(const std::vector<WaterBarRow>& table, float gradient) {
  if (table.empty()) return std::numeric_limits<float>::infinity();
  // The first match in table order wins and nothing sorts the rows, so gradients should rise down
  // the table. With rows (0.05, 100) and (0.10, 50), a gradient of 0.05 gets 50, because the
  // comparison is strict.
  for (const WaterBarRow& row : table) {
    if (row.gradient > gradient) return row.spacing;
  }
  return table.back().spacing;
}

void AddDrainPoints(RoadRun& run) {
  console().free_line("Adding user-specified drain points");
  const std::string name(trim(run.settings.drainPointShapefile));
  POINTVECTORTYPE points;
  ReadPointShapefile(points, name);
  if (points.status != 0) stop_run(run.errors, "readPointShapefile failed for " + name);
  // Bins takes its extent from the nodes and needs at least one.
  if (run.nodeCount() == 0) return;
  const Bins bins(run);
  // At least one bin each way, so a radius under 10 m still looks into neighbouring bins; 20 m
  // gives 2.
  const std::int32_t reach = std::max(1, static_cast<std::int32_t>(run.settings.searchRadius / kBinWidth));
  for (std::int64_t i = 1; i <= points.RecordCount(); ++i) {
    double px = 0.0, py = 0.0;
    points.PointXY(i, px, py);
    const std::int64_t n = snap(run, bins, px, py, run.settings.searchRadius, reach);
    // Types 4 and above keep their code. A node changed here counts as a drain place for the
    // points that follow, which may snap to it in preference to a nearer ordinary node.
    if (n != 0 && run.nd(n).type < kSagNode) run.nd(n).type = kDrainNode;
  }
  points.DestroyPointVector();
}

void CountAndBreakSections(RoadRun& run) {
  console().free_line("Counting segments, breaking any that are too long");
  run.sectionCount = 0;
  run.drainCount = 0;
  auto make_drain = [&](std::int64_t p) {
    ROADNODE_TYPE& nd = run.nd(run.indexNodes[static_cast<size_t>(p - 1)]);
    nd.type = kDrainNode;
    // Zero marks a node without a number, so sections meeting at one drain share its number.
    if (nd.drainNumber == 0) nd.drainNumber = static_cast<std::int32_t>(++run.drainCount);
    // Each added drain splits one section in two.
    ++run.sectionCount;
  };
  auto X = [&](std::int64_t p) { return run.linkX[static_cast<size_t>(p - 1)]; };
  auto Y = [&](std::int64_t p) { return run.linkY[static_cast<size_t>(p - 1)]; };
  // Gradient of a stretch; a stretch of no length is level.
  auto gradient = [](double rise, double length) {
    return length != 0.0 ? static_cast<float>(std::fabs(rise) / length) : 0.0f;
  };
  walk_links(run, [&](std::int64_t, std::int32_t) {
    LinkSections(run);
    for (const LINKSECTION_TYPE& section : run.sections) {
      ++run.sectionCount;
      const DrainEnds ends = DrainDirection(run, section);
      ROADNODE_TYPE& drain = run.nd(run.indexNodes[static_cast<size_t>(ends.drainPos - 1)]);
      if (drain.drainNumber == 0) drain.drainNumber = static_cast<std::int32_t>(++run.drainCount);
      if (!run.settings.waterBarTable) continue;
      const std::vector<WaterBarRow>& table = *run.settings.waterBarTable;
      const double L = section.length;
      // A section exactly as long as its spacing stays whole.
      if (!(L > allowed_spacing(table, gradient(section.relief, L)))) continue;
      // Drains at the last node within the spacing of the previous drain, and, once a stretch has the
      // minimum length, at the first node from which the rest fits in one spacing.
      const std::int64_t d = ends.drainPos, t = ends.topPos;
      const std::int64_t step = d < t ? 1 : -1;
      // Here o is the last drain, q the last node that fitted and u the node under test. With
      // spacing 100, minimum length 50 and nodes at 0, 40, 90, 130, 170 and 250, node 130 is too
      // far from 0, so 90 becomes a drain; at 170 the remaining 80 fits, so 170 is the last drain.
      std::int64_t o = d, q = d, u = d + step;
      while (u != t) {
        const double D = std::fabs(X(u) - X(o));
        if (D > allowed_spacing(table, gradient(Y(u) - Y(o), D))) {
          if (q == o) {
            // Already the next node lies beyond the spacing: the drain goes there.
            make_drain(u);
            o = q = u;
            u += step;
          } else {
            make_drain(q);
            o = q;
            // Tests the same node again, now measured from the new drain.
            u = q + step;
          }
          continue;
        }
        if (D >= run.settings.minSegmentLength) {
          const double D2 = std::fabs(X(t) - X(u));
          if (D2 <= allowed_spacing(table, gradient(Y(t) - Y(u), D2))) {
            make_drain(u);
            break;
          }
        }
        q = u;
        u += step;
      }
    }
  });
}

}  // namespace kestrand::pashtel
