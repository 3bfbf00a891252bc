/*
 * Checks the two upslope visitors, AccumulateUpslopeConvergence and AccumulateUpslopeDescent, on
 * small grids with fixed results and against a plain recursive reference. The reference, visit,
 * works on a PlainDem, taking a neighbour's share from fraction and noting channel links through
 * record; Accumulation puts the same values into a DEM with a node file on disk. Both sides change
 * areas, angles and check values as they go, so the random test runs them in the same raster order
 * before it compares grids and records.
 */
#include "variants/oldclass/upslope_accumulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dem/base_node_file.h"
#include "dem/d8.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "variants/oldclass/tests/older_dem_test_support.h"

namespace kestrand::oldclass {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;

constexpr double kPiD = 3.14159265358979323846;

// ---- A plain recursive form of the two visitors, written from the rules, on plain arrays ----

struct PlainDem {
  // Columns and rows count from 1 with row 1 in the north, stored row by row: (2, 3) on a 4-column
  // grid is entry 2 * 4 + 2 - 1 = 9.
  int ncols = 0, nrows = 0;
  double xll = 1000.0, yll = 2000.0, cs = 10.0;
  // An area of 0 means not visited yet, and a negative aspect means no flow. check holds a cell's
  // state: above 0 the area from which it counts toward a length, 0 no threshold, -1 a channel
  // cell, -2 one linked to its receiver, -3 one that a receiver declined under convergence.
  std::vector<float> area, aspect, plan, elev, check;
  std::vector<BaseNodeRecord> records;
  float minLength = 0.0f;
  float& at(std::vector<float>& v, int c, int r) { return v[static_cast<size_t>((r - 1) * ncols + c - 1)]; }
  bool inside(int c, int r) const { return c >= 1 && c <= ncols && r >= 1 && r <= nrows; }
};

// Both tables are indexed by neighbour, 1 (south) to 8, with entry 0 unused. kStep is in cells, so
// lengths do not depend on cs. kCode is the direction from the neighbour to the cell: the southern
// neighbour flows north, code 3.
const float kStep[9] = {0, 1, 1.4142135f, 1, 1.4142135f, 1, 1.4142135f, 1, 1.4142135f};
const int kCode[9] = {0, 3, 2, 1, 8, 7, 6, 5, 4};
// Wraps the entry into 1 to 8, since fraction can hand out up to 8 + 5 = 13, which becomes (13 -
// 1) % 8 + 1 = 5.
int pdc(int k) {
  return kSouthFirstColStep[static_cast<size_t>((k - 1) % 8 + 1)];
}
int pdr(int k) {
  return kSouthFirstRowStep[static_cast<size_t>((k - 1) % 8 + 1)];
}

// The fraction of neighbour i with angle a, and its second receiver's entry.
float fraction(int i, float a, int& second) {
  double t = a;
  // The southern neighbour's window is centred on north, where angles wrap: 6.2 becomes about
  // -0.083 and falls inside (-pi/4, pi/4).
  if (i == 1 && a > 3.1415927f) t = a - 2.0 * kPiD;
  const double low = (i - 2) * kPiD / 4.0, mid = (i - 1) * kPiD / 4.0, high = i * kPiD / 4.0;
  if (!(low < t && t < high)) return 0.0f;
  double f;
  // The share falls linearly from 1 at the middle to 0 at either side. Entry i + 4 points from the
  // neighbour back to the cell, so the second receiver is one entry beside it. An angle of 0.4 *
  // pi/4 gives 0.6 with second = 6 (north-east) for i = 1, and 0.4 with second = 5 (north) for i =
  // 2.
  if (t > mid) {
    f = (high - t) / (kPiD / 4.0);
    second = i + 5;
  } else {
    f = (t - low) / (kPiD / 4.0);
    second = i + 3;
  }
  f = std::clamp(f, 0.0, 1.0);
  float g = static_cast<float>(f);
  // Absorbs the rounding of 32-bit angles: 3.1415927f lies just above pi, so the share due south
  // comes out near 0.9999999 and must count as 1, while the sliver for the other receiver becomes
  // 0.
  if (g < 0.000001f) g = 0.0f;
  if (g > 0.999999f) g = 1.0f;
  return g;
}

void record(PlainDem& d, int i, int nc, int nr, float area) {
  BaseNodeRecord rec;
  // The position is the cell's lower-left corner: for (2, 3) on a 4 x 4 grid, x = 1000 + 10 = 1010
  // and y = 2000 + (4 - 3) * 10 = 2010.
  rec.x = d.xll + (nc - 1.0) * d.cs;
  rec.y = d.yll + (static_cast<double>(d.nrows) - nr) * d.cs;
  rec.d8 = kCode[i];
  rec.elevation = d.at(d.elev, nc, nr);
  rec.area = area;
  d.records.push_back(rec);
}

void visit(PlainDem& d, bool convergence, int c, int r, float& length) {
  // Marked before any neighbour is looked at, so a cycle of cells finds a nonzero area here and
  // ends instead of recursing for ever.
  d.at(d.area, c, r) = 1.0f;
  const float L0 = length;
  float M = L0;
  const float P = d.at(d.plan, c, r);
  for (int i = 1; i <= 8; ++i) {
    const int nc = c + kSouthFirstColStep[static_cast<size_t>(i)],
              nr = r + kSouthFirstRowStep[static_cast<size_t>(i)];
    if (!d.inside(nc, nr)) continue;
    const float a = d.at(d.aspect, nc, nr);
    if (a < 0.0f) continue;
    int second = 0;
    float f = fraction(i, a, second);
    if (f == 0.0f) continue;
    float Ln = 0.0f;
    // The neighbour has to be finished before its check and area are read below, because its own
    // visit sets its area and may turn it into a channel cell.
    if (d.at(d.area, nc, nr) == 0.0f) visit(d, convergence, nc, nr, Ln);
    const float w = d.at(d.check, nc, nr);
    const float Ac = d.at(d.area, c, r), An = d.at(d.area, nc, nr);
    const float middle = static_cast<float>((i - 1) * kPiD / 4.0);
    // A neighbour at or above its threshold extends the path by one step. The sum starts from L0
    // and not from M, so paths through different neighbours compete for the maximum instead of
    // adding up.
    auto reach = [&](float an) {
      if (w > 0.0f && std::fabs(an) >= w) {
        const float l = kStep[i] + L0 + Ln;
        M = std::max(M, l);
        if (l >= d.minLength) d.at(d.check, c, r) = -1.0f;
      }
    };
    if (convergence) {
      // Takes the neighbour's whole area, whatever its share was, and makes this cell a channel
      // cell. With reset, the neighbour's angle is turned straight at this cell, so its other
      // receiver later finds a share of 0.
      auto link = [&](bool reset) {
        d.at(d.check, nc, nr) = -2.0f;
        f = 1.0f;
        d.at(d.check, c, r) = -1.0f;
        if (reset) d.at(d.aspect, nc, nr) = middle;
        record(d, i, nc, nr, std::fabs(An));
      };
      if (w >= 0.0f) {
        reach(An);
      } else if (w == -3.0f) {
        // The other receiver has already declined, so the curvatures are not compared again and
        // even a small share takes everything.
        link(true);
      } else if (w == -1.0f && f >= 0.999997f) {
        link(false);
      } else if (w == -1.0f && f > 0.1f) {
        // The rival receiver is found from the neighbour's position, not from this cell's.
        const int oc = nc + pdc(second), orow = nr + pdr(second);
        if (d.inside(oc, orow)) {
          if (P >= d.at(d.plan, oc, orow)) {
            link(true);
          } else {
            // Declining leaves the area uncounted here and lets the other receiver take it all
            // when its turn comes.
            d.at(d.check, nc, nr) = -3.0f;
            f = 0.0f;
          }
        } else if (f >= 0.5f) {
          d.at(d.check, c, r) = -1.0f;
          f = 1.0f;
          d.at(d.aspect, nc, nr) = middle;
          record(d, i, nc, nr, std::fabs(An));
        } else {
          d.at(d.check, nc, nr) = -3.0f;
          f = 0.0f;
        }
      } else if (w == -1.0f) {
        d.at(d.check, nc, nr) = -3.0f;
        f = 0.0f;
      } else {
        // Linked cells (-2) and codes such as -9999 add nothing.
        f = 0.0f;
      }
      d.at(d.area, c, r) = std::fabs(Ac) + f * std::fabs(An);
    } else {
      // One negative area on either side makes the sum negative, while the sizes are still added
      // as absolute values.
      const float s = std::min(Ac, An) < 0.0f ? -1.0f : 1.0f;
      if (w == -1.0f) {
        // Below half, nothing is changed: the neighbour stays at -1 with its angle, so the
        // receiver with the larger share can take it before or after this visit.
        if (f >= 0.5f) {
          d.at(d.check, nc, nr) = -2.0f;
          d.at(d.check, c, r) = -1.0f;
          d.at(d.aspect, nc, nr) = middle;
          d.at(d.area, c, r) = s * (std::fabs(Ac) + std::fabs(An));
          // Records the area with its sign, where the convergence form records its absolute value.
          record(d, i, nc, nr, d.at(d.area, nc, nr));
        }
      } else if (w > 0.0f) {
        reach(d.at(d.area, nc, nr));
        d.at(d.area, c, r) = s * (std::fabs(Ac) + f * std::fabs(An));
      } else if (w == 0.0f) {
        d.at(d.area, c, r) = s * (std::fabs(Ac) + f * std::fabs(An));
      }
    }
  }
  length = M;
}

// ---- The visitors under test, on a DEM held in memory with a node file in a temporary folder ----

struct Accumulation {
  // Declared before nodes, so it is destroyed after the node file object.
  TempDir dir;
  DEM_TYPE dem;
  R4GRID_TYPE check;
  BinaryFile nodes;
  std::int64_t recordNumber = 0;
  OlderFlowContext context;

  explicit Accumulation(const PlainDem& p) {
    test_support::frame_dem(dem, p.ncols, p.nrows);
    test_support::memory_layer(dem, dem.area, p.area);
    test_support::memory_layer(dem, dem.aspect, p.aspect);
    test_support::memory_layer(dem, dem.plan, p.plan);
    test_support::memory_layer(dem, dem.elev, p.elev);
    test_support::memory_layer(dem, check, p.check);
    context.minimumThresholdFlowLength = p.minLength;
    nodes.create(dir.file("basenode_t.dat"));
  }
  UpslopeHost host() { return UpslopeHost{dem, check, nodes, recordNumber, context}; }
  std::vector<BaseNodeRecord> records() const {
    std::vector<BaseNodeRecord> out;
    unsigned char b[kBaseNodeRecordLength];
    for (std::int64_t k = 0; k < recordNumber; ++k) {
      EXPECT_TRUE(nodes.read_at(k * kBaseNodeRecordLength, b, sizeof b));
      out.push_back(decode_base_node_record(b));
    }
    return out;
  }
};

// A grid on which nothing flows, nothing has been visited and no cell has a threshold; the tests
// then set just the cells they need.
PlainDem plain(int ncols, int nrows) {
  PlainDem p;
  p.ncols = ncols;
  p.nrows = nrows;
  const size_t n = static_cast<size_t>(ncols * nrows);
  p.area.assign(n, 0.0f);
  p.aspect.assign(n, -1.0f);
  p.plan.assign(n, 0.0f);
  p.elev.assign(n, 100.0f);
  p.check.assign(n, 0.0f);
  return p;
}

void expect_same_records(const std::vector<BaseNodeRecord>& a, const std::vector<BaseNodeRecord>& b) {
  // A fatal check, so the loop below does not index past the shorter list.
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); ++k) {
    EXPECT_EQ(a[k].x, b[k].x) << k;
    EXPECT_EQ(a[k].y, b[k].y);
    EXPECT_EQ(a[k].d8, b[k].d8);
    EXPECT_EQ(a[k].elevation, b[k].elevation);
    EXPECT_EQ(a[k].area, b[k].area);
  }
}

// The accumulation's pass: raster order, cells with an angle and no area yet, length 0.
TEST(OlderUpslopeVisitors, MatchThePlainRecursiveFormOnSeededRandomDems) {
  for (bool convergence : {true, false}) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
      std::mt19937 rng(seed);
      std::uniform_real_distribution<float> angle(-0.8f, 6.4f), curv(-1.0f, 1.0f), z(50.0f, 60.0f),
          u(0.0f, 1.0f);
      PlainDem p = plain(13, 11);
      // Exact multiples of pi/4 put angles on the middles and borders of the windows, which random
      // angles would hardly ever hit.
      const float octants[] = {0.0f, 0.7853982f, 1.5707964f, 3.1415927f, 4.712389f, 6.2831855f};
      for (size_t k = 0; k < p.aspect.size(); ++k) {
        p.aspect[k] = k % 5 == 0 ? octants[rng() % 6] : angle(rng);
        p.plan[k] = curv(rng);
        p.elev[k] = z(rng);
        const float roll = u(rng);
        p.check[k] = roll < 0.4f   ? 0.0f
                     : roll < 0.8f ? 1.0f + std::floor(8.0f * u(rng))
                                   : (roll < 0.9f ? -1.0f : -9999.0f);
        if (k % 17 == 0) p.area[k] = -5.0f;  // visited before, with a negative area
      }
      p.minLength = seed % 3 == 0 ? 1.0f : 3.0f;
      Accumulation run(p);
      UpslopeHost host = run.host();
      for (int r = 1; r <= p.nrows; ++r) {
        for (int c = 1; c <= p.ncols; ++c) {
          if (p.at(p.aspect, c, r) >= 0.0f && p.at(p.area, c, r) == 0.0f) {
            float expectedLength = 0.0f;
            visit(p, convergence, c, r, expectedLength);
          }
          // The run sees its own grids: the same test on them.
          if (run.dem.aspect.val(c, r) >= 0.0f && run.dem.area.val(c, r) == 0.0f) {
            float length = 0.0f;
            if (convergence) {
              AccumulateUpslopeConvergence(host, c, r, length);
            } else {
              AccumulateUpslopeDescent(host, c, r, length);
            }
          }
        }
      }
      SCOPED_TRACE("seed " + std::to_string(seed) + (convergence ? " convergence" : " descent"));
      // These compare floats exactly, so the reference must also round in the same places as the
      // visitors.
      EXPECT_EQ(run.dem.area.cells, p.area);
      EXPECT_EQ(run.dem.aspect.cells, p.aspect);
      EXPECT_EQ(run.check.cells, p.check);
      expect_same_records(run.records(), p.records);
      EXPECT_EQ(run.context.nodeCount, static_cast<std::int64_t>(p.records.size()));
    }
  }
}

TEST(OlderUpslopeVisitors, LengthsOfSingleCellsAndChainsAtTheirThreshold) {
  // One cell with no draining neighbour: area 1, length as given in.
  PlainDem p = plain(3, 3);
  p.aspect[4] = 1.0f;
  Accumulation single(p);
  UpslopeHost host = single.host();
  float length = 2.5f;
  AccumulateUpslopeDescent(host, 2, 2, length);
  EXPECT_EQ(single.dem.area.val(2, 2), 1.0f);
  EXPECT_EQ(length, 2.5f);

  // A column flowing north into (1, 1) whose cells reach a threshold of 2 cells: the path lengths
  // count the steps through cells at their threshold.
  PlainDem col = plain(1, 5);
  for (int r = 2; r <= 5; ++r) col.aspect[static_cast<size_t>(r - 1)] = 0.0f;
  col.aspect[0] = 0.0f;
  col.check.assign(5, 2.0f);
  col.minLength = 2.5f;
  Accumulation chain(col);
  UpslopeHost h2 = chain.host();
  length = 0.0f;
  AccumulateUpslopeConvergence(h2, 1, 1, length);
  EXPECT_EQ(chain.dem.area.cells, (std::vector<float>{5, 4, 3, 2, 1}));
  // (1,4) reaches its threshold (area 2): 1 step into (1,3); then 2 into (1,2) and 3 into (1,1),
  // which alone reaches the minimum length 2.5 and becomes a channel cell.
  EXPECT_EQ(length, 3.0f);
  EXPECT_EQ(chain.check.cells, (std::vector<float>{-1, 2, 2, 2, 2}));
}

TEST(OlderUpslopeVisitors, TwoCellsDrainingIntoEachOtherEnd) {
  PlainDem p = plain(2, 1);
  p.aspect = {1.5707964f, 4.712389f};  // east, west
  Accumulation run(p);
  UpslopeHost host = run.host();
  float length = 0.0f;
  AccumulateUpslopeDescent(host, 1, 1, length);
  // (1, 1) is marked with 1 first; (2, 1) adds that to its own 1 and gets 2, and (1, 1) then adds
  // 2 and gets 3.
  EXPECT_EQ(run.dem.area.cells, (std::vector<float>{3.0f, 2.0f}));
}

// A channel cell X at (2, 3) flowing between north (0.6 of it, to R1 = (2, 2)) and north-east
// (0.4, to R2 = (3, 2)).
PlainDem split_dem(float planR1, float planR2) {
  PlainDem p = plain(4, 4);
  const float a = static_cast<float>(0.4 * kPiD / 4.0);
  p.at(p.aspect, 2, 3) = a;
  p.at(p.check, 2, 3) = -1.0f;
  p.at(p.aspect, 2, 2) = 0.0f;
  p.at(p.aspect, 3, 2) = 0.0f;
  p.at(p.plan, 2, 2) = planR1;
  p.at(p.plan, 3, 2) = planR2;
  return p;
}

TEST(OlderUpslopeVisitors, SplitChannelUnderConvergenceGoesToTheLargerPlanCurvature) {
  struct Case {
    float planR1, planR2;
    float areaR1, areaR2;
    float angleX;
    int code;
  };
  const std::vector<Case> cases = {
      {0.5f, 0.2f, 2.0f, 1.0f, 0.0f, 3},        // R1 examines first and wins
      {0.2f, 0.2f, 2.0f, 1.0f, 0.0f, 3},        // a tie goes to the first examiner
      {0.1f, 0.2f, 1.0f, 2.0f, 0.7853982f, 2},  // R1 declines (-3); R2 takes it all
  };
  for (const Case& k : cases) {
    Accumulation run(split_dem(k.planR1, k.planR2));
    UpslopeHost host = run.host();
    float length = 0.0f;
    AccumulateUpslopeConvergence(host, 2, 2, length);
    length = 0.0f;
    // Where R1 has won, X's angle is now 0, on the open border of R2's window, so this call gets
    // no share and writes no second record.
    AccumulateUpslopeConvergence(host, 3, 2, length);
    EXPECT_EQ(run.dem.area.val(2, 2), k.areaR1) << k.planR1;
    EXPECT_EQ(run.dem.area.val(3, 2), k.areaR2);
    EXPECT_EQ(run.check.val(2, 3), -2.0f);
    EXPECT_EQ(run.dem.aspect.val(2, 3), k.angleX);
    const auto recs = run.records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].d8, k.code);
    EXPECT_EQ(recs[0].x, 1010.0);
    EXPECT_EQ(recs[0].y, 2010.0);
    EXPECT_EQ(recs[0].area, 1.0f);
  }
}

TEST(OlderUpslopeVisitors, SplitChannelUnderDescentGoesToTheLargerShare) {
  for (bool r2First : {false, true}) {
    Accumulation run(split_dem(0.0f, 0.0f));
    UpslopeHost host = run.host();
    float length = 0.0f;
    // Run first, R2 sees a share of 0.4 and leaves X untouched, so R1 still takes it.
    if (r2First) AccumulateUpslopeDescent(host, 3, 2, length);
    AccumulateUpslopeDescent(host, 2, 2, length);
    if (!r2First) AccumulateUpslopeDescent(host, 3, 2, length);
    EXPECT_EQ(run.dem.area.val(2, 2), 2.0f) << r2First;
    EXPECT_EQ(run.dem.area.val(3, 2), 1.0f);
    EXPECT_EQ(run.check.val(2, 2), -1.0f);
    EXPECT_EQ(run.check.val(2, 3), -2.0f);
    ASSERT_EQ(run.records().size(), 1u);
    EXPECT_EQ(run.records()[0].d8, 3);
  }
}

TEST(OlderUpslopeVisitors, NegativeAreasKeepTheirSignUnderDescentOnly) {
  for (bool convergence : {false, true}) {
    PlainDem p = plain(1, 2);
    // The southern cell, visited before with area -5, sends half its flow north.
    p.aspect = {1.0f, static_cast<float>(0.5 * kPiD / 4.0)};
    p.area = {0.0f, -5.0f};
    Accumulation run(p);
    UpslopeHost host = run.host();
    float length = 0.0f;
    if (convergence) {
      AccumulateUpslopeConvergence(host, 1, 1, length);
    } else {
      AccumulateUpslopeDescent(host, 1, 1, length);
    }
    // 1 + 0.5 * 5 = 3.5, negative under descent because the southern area is.
    EXPECT_FLOAT_EQ(run.dem.area.val(1, 1), convergence ? 3.5f : -3.5f);
  }
}

TEST(OlderUpslopeVisitors, AFailedNodeWriteIsReportedOnce) {
  // Two channel cells flowing north into (1, 1): two links, two node records.
  PlainDem p = plain(1, 3);
  p.aspect = {0.0f, 0.0f, 0.0f};
  p.check = {0.0f, -1.0f, -1.0f};
  Accumulation run(p);
  const std::string path = run.dir.file("basenode_t.dat");
  run.nodes.close();
  ASSERT_TRUE(run.nodes.open_existing(path, false));  // read-only: every write fails
  UpslopeHost host = run.host();
  ConsoleCapture cap;
  float length = 0.0f;
  AccumulateUpslopeDescent(host, 1, 1, length);
  EXPECT_EQ(run.dem.area.cells, (std::vector<float>{3.0f, 2.0f, 1.0f}));  // the accumulation goes on
  EXPECT_TRUE(host.writeFailed);
  EXPECT_EQ(run.context.nodeCount, 0);
  // Both links go without a record, yet a single report is expected.
  EXPECT_EQ(cap.lines(), test_support::report_lines("AccumulateFlow in DEM_class",
                                                    {"Error in writing to file", "FILE: " + path}));
}

TEST(OlderUpslopeVisitors, TenMillionCellChainRunsWithoutRecursion) {
  // One chain through every cell: odd rows flow east, even rows west, each row's last cell south.
  const int ncols = 3200, nrows = 3125;
  TempDir dir;
  DEM_TYPE dem;
  test_support::frame_dem(dem, ncols, nrows);
  test_support::memory_layer(dem, dem.area, {});
  test_support::memory_layer(dem, dem.aspect, {});
  R4GRID_TYPE check;
  test_support::memory_layer(dem, check, {});
  const float east = 1.5707964f, west = 4.712389f, south = 3.1415927f;
  for (int r = 1; r <= nrows; ++r) {
    float* row = dem.aspect.rowData(r);
    const bool odd = r % 2 == 1;
    for (int c = 0; c < ncols; ++c) row[c] = odd ? east : west;
    row[odd ? ncols - 1 : 0] = south;
  }
  BinaryFile nodes;
  ASSERT_TRUE(nodes.create(dir.file("basenode_t.dat")));
  std::int64_t recordNumber = 0;
  OlderFlowContext context;
  UpslopeHost host{dem, check, nodes, recordNumber, context};
  float length = 0.0f;
  const int endCol = nrows % 2 == 1 ? ncols : 1;
  // Starting at the chain's last cell makes one call walk all 3200 * 3125 cells upstream.
  AccumulateUpslopeDescent(host, endCol, nrows, length);
  // Ten million is below 2^24 = 16,777,216, so a 32-bit float counts every step exactly.
  EXPECT_EQ(dem.area.val(endCol, nrows), static_cast<float>(ncols) * nrows);
  EXPECT_EQ(dem.area.val(1, 1), 1.0f);
  DestroyGrid(check);
}

}  // namespace
}  // namespace kestrand::oldclass
