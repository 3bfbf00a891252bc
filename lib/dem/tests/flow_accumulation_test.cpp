#include "dem/flow_accumulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dem/base_node_file.h"
#include "dem/d8.h"
#include "dem/dem.h"
#include "dem/dem_setup.h"
#include "dem/flow_direction.h"
#include "grid/grid_access.h"
#include "grid/raster_reader.h"
#include "grid/raster_writer.h"
#include "inputfile/utilities.h"
#include "platform/endian.h"
#include "platform/output_file.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/limited_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<float>>;
namespace fs = std::filesystem;
constexpr float kPiF = 3.14159265f;

// ---- Thresholds ----

TEST(ChannelThreshold, FollowsTheAreaSlopeRuleAndTheMarks) {
  ThresholdParams p;
  p.n = 2.0f;
  p.sLow = 0.2f;
  p.sHigh = 0.4f;
  p.dS = p.sHigh - p.sLow;
  p.pLow = -1.0f;
  p.pHigh = 1.0f;
  p.g = (p.pHigh - p.pLow) / p.dS;
  p.sMin = std::pow(100.0f / 3.4028235e38f, 0.5f);
  const float a = 1000.0f, b = 100.0f;
  const float mid = 0.3f;
  const float interpolated = ((p.sHigh * a - p.sLow * b + mid * (b - a)) / p.dS) / std::pow(mid, 2.0f);
  struct Case {
    float S, P;
    int m;
    bool useMask;
    float want;
  };
  const std::vector<Case> cases = {
      {0.2f, 5.0f, 0, false, a / std::pow(0.2f, 2.0f)},  // S_low included in the low form
      {0.4f, 5.0f, 0, false, b / std::pow(0.4f, 2.0f)},  // S_high included in the high form
      {0.8f, 5.0f, 0, false, b / std::pow(0.8f, 2.0f)},
      {0.1f, 5.0f, 0, false, a / std::pow(0.1f, 2.0f)},
      {mid, 5.0f, 0, false, interpolated},
      {0.0f, 5.0f, 0, false, 0.0f},    // no gradient
      {-0.1f, 5.0f, 2, true, 0.0f},    // negative: nothing, even marked
      {0.1f, -1.5f, 0, false, 0.0f},   // fails the plan test (least -1)
      {0.3f, -0.05f, 0, false, 0.0f},  // least at 0.3 is 0.0
      {0.3f, 0.05f, 0, false, interpolated},
      {0.9f, 0.9f, 0, false, 0.0f},   // least at S_high is 1.0
      {0.1f, 5.0f, 2, true, 500.0f},  // a water centre line: 500
      {0.0f, 5.0f, 2, true, 500.0f},
      {0.1f, 5.0f, 1, true, a / std::pow(0.1f, 2.0f)},  // mask 1 keeps a threshold it has
      {0.0f, 5.0f, 1, true, 500.0f},                    // and caps one it gets
      {0.9f, 0.0f, 1, true, 500.0f},                    // failed the plan test: a / S_min^n
      {0.0f, 5.0f, 1, false, 0.0f},                     // marks unused without the mask
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(channel_threshold(p, c.S, c.P, a, b, c.m, c.useMask), c.want)
        << "S " << c.S << " P " << c.P << " m " << c.m;
  }
  // The road-runoff build's rule: its points' mark 3 forces 1.0, other positive marks cap at 100.
  const InitMarkRule road{.forced = 3, .forcedValue = 1.0f, .cap = 100.0f};
  const std::vector<Case> roadCases = {
      {-0.1f, 5.0f, 3, true, 0.0f},  // a nodata slope: nothing, even forced
      {0.1f, 5.0f, 3, true, 1.0f},   // forced over a threshold of its own
      {0.0f, 5.0f, 3, true, 1.0f},
      {0.0f, 5.0f, 1, true, 100.0f},                    // another mark: capped at 100
      {0.9f, 0.0f, 2, true, 100.0f},                    // 2 is no forcing mark here
      {0.1f, 5.0f, 1, true, a / std::pow(0.1f, 2.0f)},  // keeps a threshold it has
      {0.0f, 5.0f, 0, true, 0.0f},                      // 0 and below change nothing
      {0.0f, 5.0f, -1, true, 0.0f},
  };
  for (const Case& c : roadCases) {
    EXPECT_FLOAT_EQ(channel_threshold(p, c.S, c.P, a, b, c.m, c.useMask, road), c.want)
        << "road: S " << c.S << " P " << c.P << " m " << c.m;
  }
  // Equal cutoffs: no interpolation, no division by zero.
  ThresholdParams q = p;
  q.sHigh = q.sLow;
  q.dS = 0.0f;
  q.g = 0.0f;
  EXPECT_FLOAT_EQ(channel_threshold(q, 0.2f, 5.0f, a, b, 0, false), b / std::pow(0.2f, 2.0f));
  EXPECT_FLOAT_EQ(channel_threshold(q, 0.1f, 5.0f, a, b, 0, false), a / std::pow(0.1f, 2.0f));
}

TEST(NodeD8Code, FollowsTheSixteenthTable) {
  EXPECT_EQ(node_d8_code(0.0f), 3);
  EXPECT_EQ(node_d8_code(kPiF / 2.0f), 1);
  EXPECT_EQ(node_d8_code(kPiF), 7);
  EXPECT_EQ(node_d8_code(3.0f * kPiF / 2.0f), 5);
  EXPECT_EQ(node_d8_code(6.2831855f), 3);
  EXPECT_EQ(node_d8_code(kPiF / 4.0f), 2);
  EXPECT_EQ(node_d8_code(7.0f * kPiF / 4.0f), 4);
  EXPECT_EQ(node_d8_code(-1.0f), -1);
  EXPECT_EQ(node_d8_code(7.0f), -1);
}

// ---- Recursive reference forms of the two walks ----

struct RefGrids {
  int nc, nr;
  std::vector<float> check, aspect, plan;
  std::vector<std::int8_t> marks;
  std::vector<double> accum;
  size_t at(int c, int r) const { return static_cast<size_t>(r - 1) * nc + (c - 1); }
  bool in(int c, int r) const { return c >= 1 && c <= nc && r >= 1 && r <= nr; }
  float chk(int c, int r) const { return in(c, r) ? check[at(c, r)] : -9999.0f; }
  std::int8_t mk(int c, int r) const { return in(c, r) ? marks[at(c, r)] : -9; }
  float ang(int c, int r) const { return in(c, r) ? aspect[at(c, r)] : -9999.0f; }
};

void ref_trace(RefGrids& g, int c, int r, float length, float& longest, float L) {
  g.marks[g.at(c, r)] = 1;
  const float theta = g.ang(c, r);
  for (int i = 1; i <= 8; ++i) {
    const int yc = c + kSouthFirstColStep[i], yr = r + kSouthFirstRowStep[i];
    if (!g.in(yc, yr) || g.mk(yc, yr) == 1 || g.chk(yc, yr) == 0.0f) continue;
    const int j = i + 4 > 8 ? i - 4 : i + 4;
    if (inflow_share(j, theta) > 0.0f) {
      const float len = length + kSouthFirstDistance[i];
      const float M = std::max(longest, len);
      if (g.chk(yc, yr) > 0.0f) {
        longest = M;
        ref_trace(g, yc, yr, len, longest, L);
      } else if (g.chk(yc, yr) < 0.0f) {
        longest = 2.0f * L;
      }
    }
  }
  if (longest >= L) g.check[g.at(c, r)] = -std::fabs(g.check[g.at(c, r)]);
}

void ref_visit(RefGrids& g, int c, int r, float L) {
  if (g.mk(c, r) != 0) return;
  g.marks[g.at(c, r)] = -1;
  bool source = true;
  for (int k = 1; k <= 8; ++k) {
    const int yc = c + kSouthFirstColStep[k], yr = r + kSouthFirstRowStep[k];
    if (g.chk(yc, yr) <= 0.0f || g.mk(yc, yr) != 0) continue;
    if (inflow_share(k, g.ang(yc, yr)) > 0.0f) {
      source = false;
      ref_visit(g, yc, yr, L);
    }
  }
  if (source) {
    float longest = 0.0f;
    ref_trace(g, c, r, 0.0f, longest, L);
  }
}

void ref_partition(RefGrids& g, int uc, int ur, int vc, int vr, int k, int o, float v, double& q) {
  auto whole = [&] {
    q = 1.0;
    g.check[g.at(uc, ur)] = -0.2f;
    g.check[g.at(vc, vr)] = -0.1f;
    g.aspect[g.at(uc, ur)] = static_cast<float>(kSouthFirstAngle[k + 1]);
  };
  auto other = [&] {
    q = 0.0;
    g.check[g.at(uc, ur)] = -0.3f;
  };
  if (v == -0.3f) {
    whole();
  } else if (v == -0.1f) {
    if (q >= 0.9999970197677612) {
      whole();
    } else if (q <= 0.1) {
      other();
    } else {
      const int oc = uc + kSouthFirstColStep[o], orr = ur + kSouthFirstRowStep[o];
      if (!g.in(oc, orr))
        other();
      else if (g.plan[g.at(vc, vr)] > g.plan[g.at(oc, orr)])
        whole();
      else
        other();
    }
  } else {
    q = 0.0;
  }
}

void ref_contribute(RefGrids& g, int uc, int ur, int vc, int vr, int k, int o, double q) {
  const float v = g.check[g.at(uc, ur)];
  if (v > -0.5f && v < 0.0f) ref_partition(g, uc, ur, vc, vr, k, o, v, q);
  if (q > 0.0) {
    g.accum[g.at(vc, vr)] += g.accum[g.at(uc, ur)] * q;
    const float T = g.check[g.at(vc, vr)];
    if (T > 0.0f && static_cast<float>(g.accum[g.at(vc, vr)]) >= T) g.check[g.at(vc, vr)] = -0.1f;
  }
}

// The recursive form of the walk: the area of (c, r) once its upslope cells are done.
void ref_area(RefGrids& g, int c, int r) {
  for (int k = 1; k <= 8; ++k) {
    const int yc = c + kSouthFirstColStep[k], yr = r + kSouthFirstRowStep[k];
    const float angle = g.ang(yc, yr);
    if (!(angle >= 0.0f)) continue;
    double t = angle;
    if (k == 1 && angle > 3.1415927f) t = angle - 2.0 * kPi;
    const double lo = kSouthFirstAngle[k], mid = kSouthFirstAngle[k + 1], hi = kSouthFirstAngle[k + 2];
    double q = 0.0;
    if (lo < t && t <= mid)
      q = (t - lo) / (kPi / 4.0);
    else if (mid < t && t < hi)
      q = (hi - t) / (kPi / 4.0);
    if (q < 0.000001) q = 0.0;
    if (q > 0.999999) q = 1.0;
    if (!(q > 0.0)) continue;
    int o = t <= mid ? k + 3 : k + 5;
    if (o > 8) o -= 8;
    if (std::fabs(g.accum[g.at(yc, yr)]) >= 2.2250738585072014e-307) {
      ref_contribute(g, yc, yr, c, r, k, o, q);
    } else {
      g.accum[g.at(yc, yr)] = 1.0;
      ref_area(g, yc, yr);
      ref_contribute(g, yc, yr, c, r, k, o, q);
    }
  }
}

TEST(FlowAccumulationWalks, ExplicitStacksEqualTheRecursiveFormsOnRandomGrids) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    // Every other seed keeps the thresholds of at most 1 cell (the road-runoff build's form): walks
    // start above 1 only, and forced cells of 1.0 and small thresholds survive the stage.
    const bool keepSmall = seed % 2 == 0;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const int nc = 50, nr = 50;
    GRID_HEADER frame;
    frame.SetHeader(nc, nr, 0.0, 0.0, 10.0);
    R4GRID_TYPE check, aspect, plan;
    I1GRID_TYPE marks;
    R8GRID_TYPE accum;
    CreateGrid(check, {.templateHeader = &frame, .initialValue = 0.0f});
    CreateGrid(aspect, {.templateHeader = &frame, .nodata = -9999.0f, .initialValue = 0.0f});
    CreateGrid(plan, {.templateHeader = &frame, .initialValue = 0.0f});
    CreateGrid(marks, {.templateHeader = &frame, .initialValue = 0.0f});
    RefGrids ref{nc, nr, {}, {}, {}, {}, {}};
    // A smooth general direction with noise, so that runs and chains form; some cells without a
    // direction and some nodata; angles on axes and diagonals now and then.
    const float base = 2.0f * kPiF * u(rng);
    const float candidates = 0.3f + 0.6f * u(rng);
    // Angles at and next to the bounds of the shares (multiples of pi/4 in float and in double, the
    // wrap of neighbour 1 at 3.1415927, the top of the circle and beyond it) and angles giving the
    // smallest shares, which round to none.
    std::vector<float> edge_angles = {3.1415927f, 6.2831855f, 6.2832f, 7.0f, 0.0f};
    for (int j = 0; j <= 8; ++j) {
      const float f = static_cast<float>(j * kPi / 4.0);
      edge_angles.insert(edge_angles.end(), {f, std::nextafter(f, 0.0f), std::nextafter(f, 8.0f),
                                             static_cast<float>(j * kPi / 4.0 + 5.0e-7),
                                             static_cast<float>(j * kPi / 4.0 - 5.0e-7)});
    }
    edge_angles.insert(edge_angles.end(),
                       {std::nextafter(3.1415927f, 0.0f), std::nextafter(3.1415927f, 8.0f)});
    for (float& e : edge_angles) e = std::max(e, 0.0f);
    for (int r = 1; r <= nr; ++r)
      for (int c = 1; c <= nc; ++c) {
        float a = base + 1.2f * (u(rng) - 0.5f);
        if (a < 0.0f) a += 2.0f * kPiF;
        if (a > 2.0f * kPiF) a -= 2.0f * kPiF;
        const float x = u(rng);
        if (x < 0.03f)
          a = -1.0f;
        else if (x < 0.05f)
          a = -9999.0f;
        else if (x < 0.15f)
          a = static_cast<float>(std::round(a / (kPiF / 4.0f)) * (kPiF / 4.0f));
        else if (x < 0.19f)
          a = edge_angles[static_cast<size_t>(rng() % edge_angles.size())];
        aspect.val(c, r) = a;
        check.val(c, r) = u(rng) < candidates ? 1.0f + 30.0f * u(rng) : 0.0f;
        if (keepSmall && u(rng) < 0.1f) check.val(c, r) = u(rng) < 0.5f ? 1.0f : u(rng);
        plan.val(c, r) = std::round(4.0f * u(rng)) / 4.0f;  // ties happen
      }
    ref.check = check.cells;
    ref.aspect = aspect.cells;
    ref.plan = plan.cells;
    ref.marks = marks.cells;
    const float L = 1.0f + 8.0f * u(rng);

    channel_run_stage(check, marks, aspect, L, keepSmall);
    const float start = keepSmall ? 1.0f : 0.0f;
    for (int r = 1; r <= nr; ++r)
      for (int c = 1; c <= nc; ++c)
        if (ref.chk(c, r) > start) ref_visit(ref, c, r, L);
    for (float& v : ref.check) v = v > start ? 0.0f : std::fabs(v);
    ASSERT_EQ(check.cells, ref.check) << "seed " << seed;
    ASSERT_EQ(marks.cells, ref.marks) << "seed " << seed;

    CreateGrid(accum, {.templateHeader = &frame, .nodata = -9999.0f, .initialValue = 0.0f});
    for (int r = 1; r <= nr; ++r)
      for (int c = 1; c <= nc; ++c)
        if (aspect.val(c, r) == -9999.0f) accum.val(c, r) = -9999.0;
    ref.accum = accum.cells;
    contributing_area_stage(accum, check, aspect, plan);
    for (int r = 1; r <= nr; ++r)
      for (int c = 1; c <= nc; ++c)
        if (ref.accum[ref.at(c, r)] == 0.0) {
          ref.accum[ref.at(c, r)] = 1.0;
          ref_area(ref, c, r);
        }
    ASSERT_EQ(accum.cells, ref.accum) << "seed " << seed;
    ASSERT_EQ(check.cells, ref.check) << "seed " << seed;
    ASSERT_EQ(aspect.cells, ref.aspect) << "seed " << seed;
  }
}

// ---- AccumulateFlow on small DEMs ----

// A DEM ready for the accumulation: layers in memory, settings chosen, DEM0's elevations in place.
struct AccumDem {
  testing::TempDir dir;
  DEM_TYPE dem;
  AccumDem(
      int nc, int nr, const std::function<float(int, int)>& angle,
      const std::function<float(int, int)>& grad = [](int, int) { return 0.1f; },
      const std::function<float(int, int)>& plan = [](int, int) { return 0.0f; }) {
    dem_module_state().reset();
    dem.SetHeader(nc, nr, 500.0, 700.0, 10.0);
    dem.path = dir.path() + "/";
    dem.DEMID = "a";
    CreateGrid(dem.aspect, {.templateHeader = &dem, .nodata = -9999.0f});
    CreateGrid(dem.grad, {.templateHeader = &dem, .nodata = -9999.0f});
    CreateGrid(dem.plan, {.templateHeader = &dem, .nodata = -9999.0f});
    for (int r = 1; r <= nr; ++r)
      for (int c = 1; c <= nc; ++c) {
        dem.aspect.val(c, r) = angle(c, r);
        dem.grad.val(c, r) = grad(c, r);
        dem.plan.val(c, r) = plan(c, r);
      }
    DEM_SetupSettings& s = dem_module_state().settings;
    s.useSpecificArea = false;
    s.areaSlopeLow = 100.0f * 100.0f * 0.01f;  // with S = 0.1 and n = 2: 100 x cell area -> 100 cells
    s.areaSlopeHigh = s.areaSlopeLow;
    s.slopeExponent = 2.0f;
    s.lowGradLimit = 0.25f;
    s.highGradLimit = 0.4f;
    s.gradRange = 0.15f;
    s.planCurvSlope = 0.0f;
    s.minFlowLength = 0.0f;
    // DEM0: elevations 1000 + 10 x row + column, as if read from the DEM file.
    DEM_TYPE& d0 = dem_module_state().DEM0;
    copy_grid_header(d0, dem);
    CreateGrid(d0.elev, {.templateHeader = &dem});
    for (int r = 1; r <= nr; ++r)
      for (int c = 1; c <= nc; ++c) d0.elev.val(c, r) = 1000.0f + 10.0f * r + c;
  }
  ~AccumDem() { dem_module_state().reset(); }
  std::string file(const std::string& stem) const { return dir.file(stem); }
  Lines run() {
    ConsoleCapture cap;
    AccumulateFlow(dem);
    return cap.lines();
  }
};

struct NodeFileView {
  BaseNodeCounts counts;
  BaseNodeFrame frame;
  std::vector<BaseNodeRecord> nodes;
  size_t bytes = 0;
};
NodeFileView read_nodes(const std::string& path) {
  const std::vector<unsigned char> b = testing::read_binary_file(path);
  NodeFileView v;
  v.bytes = b.size();
  if (b.size() < 140) return v;
  v.counts = decode_base_node_counts(b.data());
  v.frame = decode_base_node_frame(b.data() + 84);
  for (size_t p = 140; p + 28 <= b.size(); p += 28) v.nodes.push_back(decode_base_node_record(b.data() + p));
  return v;
}

TEST(AccumulateFlow, SouthwardAnglesAccumulateTheRowNumber) {
  // Angle pi (south) everywhere but a nodata cell, and two cells pointing at each other.
  AccumDem d(
      5, 6,
      [](int c, int r) {
        if (c == 2 && r == 3) return -9999.0f;
        if (c == 5 && r == 2) return kPiF;  // south, to (5, 3)
        if (c == 5 && r == 3) return 0.0f;  // north, back to (5, 2)
        return kPiF;
      },
      [](int, int) { return 0.0f; });  // no gradient: no channel anywhere
  const Lines out = d.run();
  ASSERT_EQ(d.dem.status, 0);
  EXPECT_EQ(out.front(), "  Accumulating");
  EXPECT_EQ(Lines(out.end() - 2, out.end()), (Lines{" NumNodes: 0", " Noderec: 0"}));
  R4GRID_TYPE acc;
  ReadGrid(acc, d.file("accum_a"));
  ASSERT_EQ(acc.status, 0);
  for (int r = 1; r <= 6; ++r) {
    EXPECT_EQ(acc.val(1, r), static_cast<float>(r)) << r;
    EXPECT_EQ(acc.val(3, r), static_cast<float>(r)) << r;
  }
  EXPECT_EQ(acc.val(2, 3), -9999.0f);
  EXPECT_EQ(acc.val(2, 4), 1.0f);  // below the nodata cell
  // The pair pointing at each other: each adds the other's area once.
  EXPECT_EQ(acc.val(5, 2), 1.0f + 1.0f + 2.0f);
  EXPECT_EQ(acc.val(5, 3), 1.0f + 1.0f);
  // No channel: 140 bytes, the record length 28 and the count 0 first.
  const NodeFileView v = read_nodes(d.file("basenode_a.dat"));
  EXPECT_EQ(v.bytes, 140u);
  EXPECT_EQ(v.counts.recordLength, 28);
  EXPECT_EQ(v.counts.nodeCount, 0);
  EXPECT_EQ(v.frame.ncols, 5);
  EXPECT_EQ(v.frame.nrows, 6);
  EXPECT_EQ(v.frame.xmin, 500.0);
  EXPECT_EQ(v.frame.ymax, 750.0);
  EXPECT_FALSE(dem_module_state().initMask.sized);
  EXPECT_FALSE(d.dem.grad.sized);
}

TEST(AccumulateFlow, ChannelCellsBecomeNodeRecords) {
  // A plane draining east (pi/2) over 12 x 3 cells with a threshold of 3 cells: every cell from
  // column 3 on is a channel cell of its row.
  AccumDem d(12, 3, [](int, int) { return kPiF / 2.0f; });
  DEM_SetupSettings& s = dem_module_state().settings;
  s.areaSlopeLow = s.areaSlopeHigh = 3.0f * 100.0f * 0.01f;
  const Lines out = d.run();
  ASSERT_EQ(d.dem.status, 0);
  const NodeFileView v = read_nodes(d.file("basenode_a.dat"));
  ASSERT_EQ(v.counts.nodeCount, 30);
  EXPECT_EQ(v.bytes, 140u + 28u * 30u);
  ASSERT_EQ(v.nodes.size(), 30u);
  EXPECT_EQ(Lines(out.end() - 2, out.end()), (Lines{" NumNodes: 30", " Noderec: 30"}));
  size_t k = 0;
  for (int r = 1; r <= 3; ++r)
    for (int c = 3; c <= 12; ++c, ++k) {
      const BaseNodeRecord& n = v.nodes[k];
      EXPECT_EQ(n.x, 500.0 + 10.0 * (c - 1)) << c << "," << r;
      EXPECT_EQ(n.y, 700.0 + 10.0 * (3 - r)) << c << "," << r;
      EXPECT_EQ(n.d8, 1);
      EXPECT_EQ(n.elevation, 1000.0f + 10.0f * r + c);
      EXPECT_EQ(n.area, static_cast<float>(c));
    }
  // The file's frame: x of the first and last column, y of the southern and northern row.
  EXPECT_EQ(v.frame.xmax, 610.0);
  EXPECT_EQ(v.frame.ymin, 700.0);
  EXPECT_EQ(v.frame.ymax, 720.0);
}

TEST(AccumulateFlow, NodeAreasEqualTheWrittenAreaGridAfterItIsReleased) {
  // The area grid is written and released before the node pass; every node record must still
  // carry its cell's area from that grid, in row order, on fields of many channels that split and
  // join (angles between south and east with noise, thresholds of a few cells).
  for (unsigned seed : {3u, 17u, 41u}) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.6f, 0.6f);
    std::vector<float> angles(40 * 30);
    for (float& a : angles) a = 3.0f * kPiF / 4.0f + noise(rng);
    AccumDem d(
        40, 30, [&](int c, int r) { return angles[static_cast<size_t>((r - 1) * 40 + (c - 1))]; },
        [](int, int) { return 0.1f; },
        [&](int c, int r) { return 0.01f * static_cast<float>((c * 7 + r * 3) % 11); });
    DEM_SetupSettings& s = dem_module_state().settings;
    s.areaSlopeLow = s.areaSlopeHigh = 4.0f * 100.0f * 0.01f;
    d.run();
    ASSERT_EQ(d.dem.status, 0) << "seed " << seed;
    EXPECT_FALSE(d.dem.plan.sized) << "seed " << seed;
    R8GRID_TYPE acc;
    ReadGrid(acc, d.file("accum_a"));
    ASSERT_EQ(acc.status, 0) << "seed " << seed;
    const NodeFileView v = read_nodes(d.file("basenode_a.dat"));
    ASSERT_GT(v.nodes.size(), 20u) << "seed " << seed;
    ASSERT_EQ(v.counts.nodeCount, static_cast<std::int64_t>(v.nodes.size())) << "seed " << seed;
    std::int64_t previous = -1;
    for (const BaseNodeRecord& n : v.nodes) {
      const int c = static_cast<int>(std::lround((n.x - 500.0) / 10.0)) + 1;
      const int r = 30 - static_cast<int>(std::lround((n.y - 700.0) / 10.0));
      ASSERT_TRUE(acc.inside(c, r)) << "seed " << seed;
      EXPECT_EQ(n.area, static_cast<float>(acc.val(c, r))) << "seed " << seed << " cell " << c << "," << r;
      EXPECT_EQ(n.elevation, 1000.0f + 10.0f * r + c) << "seed " << seed;
      const std::int64_t at = static_cast<std::int64_t>(r - 1) * 40 + (c - 1);
      EXPECT_GT(at, previous) << "seed " << seed;
      previous = at;
    }
  }
}

TEST(AccumulateFlow, NodeElevationsAreReadAnewFromTheDemFile) {
  AccumDem d(12, 3, [](int, int) { return kPiF / 2.0f; });
  DEM_SetupSettings& s = dem_module_state().settings;
  s.areaSlopeLow = s.areaSlopeHigh = 3.0f;
  // No DEM0 of the set-up: the elevations come from the DEM file, not from `elev` in memory.
  DestroyDEM(dem_module_state().DEM0);
  Rows z(3, std::vector<float>(12));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 12; ++c) z[r][c] = 500.0f + 7.0f * r + c;
  testing::write_tiny_flt(d.file("elev_a"), z, 500.0, 700.0, 10.0);
  d.dem.DEMfile = d.file("elev_a");
  CreateGrid(d.dem.elev, {.templateHeader = &d.dem, .initialValue = 1.0f});
  d.run();
  ASSERT_EQ(d.dem.status, 0);
  const NodeFileView v = read_nodes(d.file("basenode_a.dat"));
  ASSERT_EQ(v.nodes.size(), 30u);
  for (const BaseNodeRecord& n : v.nodes) {
    const int c = static_cast<int>((n.x - 500.0) / 10.0) + 1, r = 3 - static_cast<int>((n.y - 700.0) / 10.0);
    EXPECT_EQ(n.elevation, z[r - 1][c - 1]);
  }
  EXPECT_FALSE(dem_module_state().DEM0.elev.sized);
}

TEST(AccumulateFlow, AMinimumLengthLongerThanAnyRunKeepsNoChannel) {
  AccumDem d(12, 3, [](int, int) { return kPiF / 2.0f; });
  DEM_SetupSettings& s = dem_module_state().settings;
  s.areaSlopeLow = s.areaSlopeHigh = 3.0f * 100.0f * 0.01f;
  s.minFlowLength = 130.0f;  // 13 cells
  d.run();
  ASSERT_EQ(d.dem.status, 0);
  const NodeFileView v = read_nodes(d.file("basenode_a.dat"));
  EXPECT_EQ(v.counts.nodeCount, 0);
  EXPECT_EQ(v.bytes, 140u);
  // 11 cells of run are enough for 110 m.
  AccumDem e(12, 3, [](int, int) { return kPiF / 2.0f; });
  dem_module_state().settings.areaSlopeLow = dem_module_state().settings.areaSlopeHigh = 3.0f;
  dem_module_state().settings.minFlowLength = 110.0f;
  e.run();
  EXPECT_EQ(read_nodes(e.file("basenode_a.dat")).counts.nodeCount, 30);
}

TEST(AccumulateFlow, ChannelRoutingEdgeCases) {
  // A 3 x 5 grid draining south, thresholds of 2 cells: every cell of row 2 starts a channel. The
  // channel cell (2, 2) splits its flow half south and half south-west (angle 9pi/8). The receiver
  // met first is (1, 3), with (2, 3) the other; with equal plan curvatures the channel goes to the
  // other receiver: (1, 3) gets nothing from it, (2, 3) all of it, and its angle turns south.
  auto angle = [](int c, int r) { return (c == 2 && r == 2) ? 9.0f * kPiF / 8.0f : kPiF; };
  for (float planAt13 : {0.0f, 1.0f}) {
    AccumDem d(
        3, 5, angle, [](int, int) { return 0.1f; },
        [planAt13](int c, int r) { return (c == 1 && r == 3) ? planAt13 : 0.0f; });
    DEM_SetupSettings& s = dem_module_state().settings;
    s.areaSlopeLow = s.areaSlopeHigh = 2.0f;
    d.run();
    ASSERT_EQ(d.dem.status, 0);
    R4GRID_TYPE acc;
    ReadGrid(acc, d.file("accum_a"));
    if (planAt13 == 0.0f) {
      EXPECT_EQ(acc.val(1, 3), 3.0f);
      EXPECT_EQ(acc.val(2, 3), 3.0f);
      EXPECT_EQ(d.dem.aspect.val(2, 2), static_cast<float>(kPi));
    } else {
      // A higher plan curvature at (1, 3) takes the channel there, and the angle turns south-west.
      EXPECT_EQ(acc.val(1, 3), 5.0f);
      EXPECT_EQ(acc.val(2, 3), 1.0f);
      EXPECT_EQ(d.dem.aspect.val(2, 2), static_cast<float>(5.0 * kPi / 4.0));
    }
  }
  {
    // The same split at the western edge: the other receiver is off the grid, so the cell passes
    // nothing (-0.3) and is no node; the cell below it gets only its own column.
    auto edge = [](int c, int r) { return (c == 1 && r == 2) ? 9.0f * kPiF / 8.0f : kPiF; };
    AccumDem d(3, 5, edge);
    DEM_SetupSettings& s = dem_module_state().settings;
    s.areaSlopeLow = s.areaSlopeHigh = 2.0f;
    d.run();
    ASSERT_EQ(d.dem.status, 0);
    R4GRID_TYPE acc;
    ReadGrid(acc, d.file("accum_a"));
    EXPECT_EQ(acc.val(1, 3), 1.0f);
    const NodeFileView v = read_nodes(d.file("basenode_a.dat"));
    for (const BaseNodeRecord& n : v.nodes)
      EXPECT_FALSE(n.x == 500.0 && n.y == 730.0) << "cell (1, 2) is a node";
  }
}

TEST(AccumulateFlow, ThresholdGridsMustMatchTheFrame) {
  {
    AccumDem d(4, 3, [](int, int) { return kPiF; });
    testing::write_binary_file(d.file("rholow_a.flt"), std::vector<unsigned char>(4 * 4 * 3, 0));
    const Lines out = d.run();
    EXPECT_EQ(d.dem.status, -1);
    EXPECT_EQ(Lines(out.end() - 3, out.end()),
              (Lines{" ERROR: AccumulateFlow in DEM_Modul", " File could not be opened for read-access",
                     " FILE: " + d.file("rhohigh_a.flt")}));
    EXPECT_FALSE(fs::exists(d.file("basenode_a.dat")));
  }
  {
    AccumDem d(4, 3, [](int, int) { return kPiF; });
    testing::write_binary_file(d.file("rholow_a.flt"), std::vector<unsigned char>(4 * 4 * 3, 0));
    testing::write_binary_file(d.file("rhohigh_a.flt"), std::vector<unsigned char>(4 * 4 * 3 - 4, 0));
    const Lines out = d.run();
    EXPECT_EQ(d.dem.status, -1);
    EXPECT_EQ(Lines(out.end() - 3, out.end()),
              (Lines{" ERROR: AccumulateFlow in DEM_Modul", " Error in reading file",
                     " FILE: " + d.file("rhohigh_a.flt")}));
  }
  {
    // Coefficients cell by cell: only column 2's cells have a threshold (half a cell), so only they
    // are channel cells, from the first that receives area (a cell is tested as it receives).
    AccumDem d(4, 3, [](int, int) { return kPiF; });
    std::vector<unsigned char> low(4 * 4 * 3, 0);
    for (int r = 0; r < 3; ++r) put_le<float>(low.data() + 4 * (r * 4 + 1), 0.5f);
    testing::write_binary_file(d.file("rholow_a.flt"), low);
    testing::write_binary_file(d.file("rhohigh_a.flt"), low);
    d.run();
    ASSERT_EQ(d.dem.status, 0);
    const NodeFileView v = read_nodes(d.file("basenode_a.dat"));
    ASSERT_EQ(v.nodes.size(), 2u);
    EXPECT_EQ(v.nodes[0].y, 710.0);
    for (const BaseNodeRecord& n : v.nodes) {
      EXPECT_EQ(n.x, 510.0);
      EXPECT_EQ(n.d8, 7);
    }
  }
}

TEST(AccumulateFlow, NodeWithoutDirectionFailsAndRemovesTheFile) {
  // The channel ends in a cell without a direction: it becomes a channel cell, and the node pass
  // cannot give it a D8 code.
  AccumDem d(6, 2, [](int c, int) { return c == 6 ? -1.0f : kPiF / 2.0f; });
  dem_module_state().settings.areaSlopeLow = dem_module_state().settings.areaSlopeHigh = 2.0f;
  const Lines out = d.run();
  EXPECT_EQ(d.dem.status, -1);
  EXPECT_EQ(Lines(out.end() - 5, out.end()),
            (Lines{"", " ERROR: AccumulateFlow in DEM_Modul", " Nodata aspect encountered",
                   " X, Y: 550.0,710.0", " Col, row: 6,1"}));
  EXPECT_FALSE(fs::exists(d.file("basenode_a.dat")));
  EXPECT_FALSE(fs::exists(d.file("accum_a.flt")));
}

// A disk that fills while the node records are written (a file-size limit on a forked child that
// lets the 980-byte file reach half its size): the pass fails, and neither the cut base-node file
// nor an older one of that name in another letter case stays, nor a temporary; the file is named
// as not written. The area grid, written whole before the pass, goes with it.
TEST(AccumulateFlow, BaseNodeFileCutByAFullDiskLeavesNoFileOfThatName) {
  AccumDem d(12, 3, [](int, int) { return kPiF / 2.0f; });
  dem_module_state().settings.areaSlopeLow = dem_module_state().settings.areaSlopeHigh = 3.0f;
  testing::write_binary_file(d.file("BaseNode_a.dat"), std::vector<unsigned char>(980, 1));
  const std::set<std::string> before = testing::folder_listing(d.dir.path());
  ConsoleCapture cap;
  const int status = testing::call_with_file_limit(
      [&]() {
        failed_outputs().reset();
        AccumulateFlow(d.dem);
        if (d.dem.status != -1) return 2;
        return failed_outputs().names() == Lines{d.file("basenode_a.dat")} ? 0 : 3;
      },
      490);
  EXPECT_EQ(status, 0) << "2: success reported; 3: the base-node file was not named";
  // The contributing-area grid was written whole (and released) before the node pass; the failed
  // pass removes it, so no area grid stays without its base-node file.
  std::set<std::string> expected = before;
  expected.erase("BaseNode_a.dat");
  EXPECT_EQ(testing::folder_listing(d.dir.path()), expected);
}

// The node pass cannot read DEM0's elevations (its file is gone): the call fails, and neither the
// base-node file nor the area grid written just before the pass is left, nor the older area grid
// that one replaced.
TEST(AccumulateFlow, NodePassThatCannotReadElevationsLeavesNoAreaGrid) {
  AccumDem d(6, 3, [](int, int) { return kPiF / 2.0f; });
  dem_module_state().settings.areaSlopeLow = dem_module_state().settings.areaSlopeHigh = 2.0f;
  DEM_TYPE& d0 = dem_module_state().DEM0;
  DestroyGrid(d0.elev);
  d0.DEMfile = d.file("elev_gone");
  d.dem.DEMfile = d0.DEMfile;
  testing::write_text_file(d.file("accum_a.hdr"), "NCOLS 6\n");
  testing::write_binary_file(d.file("accum_a.flt"), std::vector<unsigned char>(72, 0));
  const std::set<std::string> before = testing::folder_listing(d.dir.path());
  const Lines out = d.run();
  EXPECT_EQ(d.dem.status, -1);
  std::string text;
  for (const std::string& line : out) text += line + "\n";
  EXPECT_NE(text.find("\n GetElev failed for DEM0\n"), std::string::npos) << text;
  std::set<std::string> expected = before;
  expected.erase("accum_a.hdr");
  expected.erase("accum_a.flt");
  EXPECT_EQ(testing::folder_listing(d.dir.path()), expected);
}

TEST(AccumulateFlow, ScratchFileLayersGiveTheInMemoryFiles) {
  // A field of angles between south and east with noise, thresholds of 4 cells: channels form and
  // split; every layer and work grid in a scratch file must give the same files.
  auto angle = [](int c, int r) {
    return kPiF / 2.0f + kPiF / 2.0f * static_cast<float>((c * 37 + r * 91) % 17) / 17.0f;
  };
  auto plan = [](int c, int r) { return static_cast<float>((c * 13 + r * 7) % 5) * 0.01f; };
  std::vector<unsigned char> nodes[2];
  std::vector<unsigned char> area[2];
  for (int disk = 0; disk < 2; ++disk) {
    AccumDem d(
        20, 16, angle, [](int, int) { return 0.1f; }, plan);
    DEM_SetupSettings& s = dem_module_state().settings;
    s.areaSlopeLow = s.areaSlopeHigh = 4.0f;
    s.minFlowLength = 40.0f;
    if (disk == 1) {
      utilities_state().reset();
      int status = -1;
      OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, d.dir.path() + "/");
      ASSERT_EQ(status, 0);
      d.dem.onDisk = true;
      for (R4GRID_TYPE* g : {&d.dem.aspect, &d.dem.grad, &d.dem.plan}) {
        R4GRID_TYPE copy;
        g->clone(copy, true);
        ASSERT_TRUE(copy.onDisk);
        DestroyGrid(*g);
        *g = std::move(copy);
      }
    }
    d.run();
    ASSERT_EQ(d.dem.status, 0);
    nodes[disk] = testing::read_binary_file(d.file("basenode_a.dat"));
    area[disk] = testing::read_binary_file(d.file("accum_a.flt"));
    DestroyDEM(d.dem);
    utilities_state().reset();
  }
  EXPECT_GT(nodes[0].size(), 140u);
  EXPECT_EQ(nodes[0], nodes[1]);
  EXPECT_EQ(area[0], area[1]);
}

TEST(AccumulateFlow, AccumGridOpensInGdal) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not installed";
  AccumDem d(5, 4, [](int, int) { return kPiF; });
  d.run();
  ASSERT_EQ(d.dem.status, 0);
  const auto r = testing::gdal_aaigrid(d.file("accum_a.flt"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("4 4 4 4 4"), std::string::npos) << r.output;
}

// The Jacksboro sample DEM and the chain's keyword file "jb.txt" in `dir`.
void write_jacksboro_chain_inputs(testing::TempDir& dir) {
  for (const char* ext : {".flt", ".hdr"})
    fs::copy_file(std::string(KESTRAND_EXAMPLES) + "/jacksboro/elev_jb" + ext,
                  dir.file(std::string("elev_jb") + ext));
  testing::write_text_file(dir.file("jb.txt"), "PATH: " + dir.path() +
                                                   "/\nDEM ID: jb\n"
                                                   "AREA SLOPE THRESHOLD LOW GRADIENT: 2000\n"
                                                   "AREA SLOPE THRESHOLD HIGH GRADIENT: 1000\n");
}

// The Jacksboro chain in a folder of its own: set-up, flow directions and accumulation, the angles
// written after the accumulation. `releaseEarly` releases every layer as soon as its last reader
// in memory is done (gradient and plan curvature after the set-up, the elevations after the flow
// directions, the angles written and released before the accumulation, which reads each again
// from its file); otherwise every layer stays loaded. Returns the folder.
std::string run_jacksboro_chain(testing::TempDir& dir, bool releaseEarly) {
  write_jacksboro_chain_inputs(dir);
  dem_module_state().reset();
  DEM_TYPE dem;
  dem.lengthScale = 180.0;
  ConsoleCapture cap;
  InitFlowDirection(dem, dir.file("jb.txt"));
  EXPECT_EQ(dem.status, 0) << cap.text();
  if (releaseEarly) {
    dem.DestroyLayer("grad");
    dem.DestroyLayer("plan");
  }
  FlowDirection(dem);
  EXPECT_EQ(dem.status, 0) << cap.text();
  EXPECT_FALSE(dem.bcon.sized);
  if (releaseEarly) {
    dem.DestroyLayer("elev");
    WritefltR4(dem.aspect, dir.file("ang_jb"));
    EXPECT_EQ(dem.aspect.status, 0);
    dem.DestroyLayer("aspect");
  }
  AccumulateFlow(dem);
  EXPECT_EQ(dem.status, 0) << cap.text();
  WritefltR4(dem.aspect, dir.file("ang_jb"));
  EXPECT_EQ(dem.aspect.status, 0);
  DestroyDEM(dem);
  dem_module_state().reset();
  return dir.path();
}

TEST(DemChain, ReleasingEachLayerAfterItsLastReaderGivesTheSameFiles) {
  testing::TempDir kept, released;
  run_jacksboro_chain(kept, false);
  run_jacksboro_chain(released, true);
  for (const char* f : {"accum_jb.flt", "accum_jb.hdr", "basenode_jb.dat", "ang_jb.flt", "ang_jb.hdr",
                        "grad_180_jb.flt", "plan_180_jb.flt", "Bcont_180_jb.flt"}) {
    const std::vector<unsigned char> a = testing::read_binary_file(kept.file(f));
    ASSERT_FALSE(a.empty()) << f;
    EXPECT_EQ(a, testing::read_binary_file(released.file(f))) << f;
  }
}

// The accumulation with the plan curvature loaded in memory and no file, against the same with
// the layer's file named: read from the file where it holds the loaded cells, and from memory
// where it does not (a file that differs from the loaded layer is never read in its place).
TEST(AccumulateFlow, PlanCurvatureFromItsFileGivesTheInMemoryResults) {
  for (unsigned seed : {5u, 23u, 71u}) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.7f, 0.7f);
    std::uniform_real_distribution<float> curvature(-0.02f, 0.02f);
    std::vector<float> angles(48 * 36), plan(48 * 36), other(48 * 36);
    for (float& a : angles) a = 3.0f * kPiF / 4.0f + noise(rng);
    for (float& p : plan) p = curvature(rng);
    for (float& p : other) p = curvature(rng);
    auto run = [&](int form) {
      // form 0: plan in memory, no file; 1: plan read from its file; 2: plan in memory, a file
      // of other values named; 3: the other values in memory, no file.
      const std::vector<float>& loaded = form == 3 ? other : plan;
      AccumDem d(
          48, 36, [&](int c, int r) { return angles[static_cast<size_t>((r - 1) * 48 + (c - 1))]; },
          [](int, int) { return 0.1f; },
          [&](int c, int r) { return loaded[static_cast<size_t>((r - 1) * 48 + (c - 1))]; });
      DEM_SetupSettings& s = dem_module_state().settings;
      s.areaSlopeLow = s.areaSlopeHigh = 3.0f * 100.0f * 0.01f;
      if (form == 1 || form == 2) {
        R4GRID_TYPE file;
        CreateGrid(file, {.templateHeader = &d.dem, .nodata = -9999.0f});
        const std::vector<float>& values = form == 1 ? plan : other;
        std::copy(values.begin(), values.end(), file.cells.begin());
        WritefltR4(file, d.file("plan_a"));
        EXPECT_EQ(file.status, 0);
        d.dem.planFile = d.file("plan_a");
        if (form == 1) DestroyGrid(d.dem.plan);
      }
      d.run();
      EXPECT_EQ(d.dem.status, 0) << "seed " << seed << " form " << form;
      return std::pair(testing::read_binary_file(d.file("accum_a.flt")),
                       testing::read_binary_file(d.file("basenode_a.dat")));
    };
    const auto memory = run(0);
    ASSERT_GT(memory.second.size(), 140u + 28u * 20u) << "seed " << seed;
    EXPECT_EQ(run(1), memory) << "seed " << seed;
    EXPECT_EQ(run(2), memory) << "seed " << seed;
    // The plan curvature decides some splits here: other values give other files.
    EXPECT_NE(run(3), memory) << "seed " << seed;
  }
}

// The whole conditioning chain on the Jacksboro sample: set-up, flow directions, accumulation.
TEST(DemChain, JacksboroGivesAcyclicDirectionsAndAreasOfAtLeastOneCell) {
  testing::TempDir dir;
  write_jacksboro_chain_inputs(dir);
  dem_module_state().reset();
  DEM_TYPE dem;
  dem.lengthScale = 180.0;
  ConsoleCapture cap;
  InitFlowDirection(dem, dir.file("jb.txt"));
  ASSERT_EQ(dem.status, 0) << cap.text();
  FlowDirection(dem);
  ASSERT_EQ(dem.status, 0) << cap.text();
  AccumulateFlow(dem);
  ASSERT_EQ(dem.status, 0) << cap.text();
  const int nc = dem.ncols, nr = dem.nrows;
  ASSERT_EQ(nc, 323);
  ASSERT_EQ(nr, 343);
  for (const char* f :
       {"grad_180_jb.flt", "plan_180_jb.flt", "Bcont_180_jb.flt", "accum_jb.flt", "basenode_jb.dat"})
    EXPECT_TRUE(fs::exists(dir.file(f))) << f;

  // Every valid cell's D8 path ends at the grid's edge or at a nodata cell, without a cycle.
  std::vector<int> code(static_cast<size_t>(nc) * nr);
  for (int r = 1; r <= nr; ++r)
    for (int c = 1; c <= nc; ++c)
      code[static_cast<size_t>(r - 1) * nc + (c - 1)] = d8_code_of_angle(dem.aspect.val(c, r));
  std::vector<std::int8_t> state(code.size(), 0);  // 0 unseen, 1 on the current path, 2 done
  int undefined = 0;
  for (size_t s0 = 0; s0 < code.size(); ++s0) {
    std::vector<size_t> path;
    size_t i = s0;
    for (;;) {
      if (state[i] == 2) break;
      ASSERT_NE(state[i], 1) << "cycle through cell " << i;
      state[i] = 1;
      path.push_back(i);
      const int d = code[i];
      const int c = static_cast<int>(i % nc) + 1, r = static_cast<int>(i / nc) + 1;
      if (d < 1) {
        ++undefined;
        break;
      }
      const int c2 = c + kD8ColStep[d], r2 = r + kD8RowStep[d];
      if (c2 < 1 || c2 > nc || r2 < 1 || r2 > nr) break;
      const size_t j = static_cast<size_t>(r2 - 1) * nc + (c2 - 1);
      if (dem.aspect.cells[j] == dem.aspect.nodata) break;
      i = j;
    }
    for (size_t p : path) state[p] = 2;
  }
  EXPECT_EQ(undefined, 0);

  R4GRID_TYPE acc;
  ReadGrid(acc, dir.file("accum_jb"));
  ASSERT_EQ(acc.status, 0);
  float most = 0.0f;
  for (float v : acc.cells) {
    if (v == acc.nodata) continue;
    EXPECT_GE(v, 1.0f);
    most = std::max(most, v);
  }
  EXPECT_GT(most, 1000.0f);
  const NodeFileView v = read_nodes(dir.file("basenode_jb.dat"));
  EXPECT_GT(v.counts.nodeCount, 100);
  EXPECT_EQ(v.bytes, 140u + 28u * static_cast<size_t>(v.counts.nodeCount));
  if (testing::gdal_available()) {
    for (const char* f : {"grad_180_jb.flt", "plan_180_jb.flt", "Bcont_180_jb.flt", "accum_jb.flt"}) {
      const auto r = testing::gdalinfo_json(dir.file(f));
      EXPECT_EQ(r.status, 0) << f << r.output;
      EXPECT_NE(r.output.find("323"), std::string::npos) << f;
    }
  }
  dem_module_state().reset();
}

}  // namespace
}  // namespace kestrand
