/*
 * Checks that routing joins a reach to the reach its first vertex lies on, and what the call
 * prints meanwhile. The fixed cases build a network from vertex lists, call RouteArbitraryReaches
 * under a console capture, and compare the down links and the console lines with expected ones.
 * Reaches are numbered from 1, and a down link of 0 marks an outlet. The last test takes its
 * expected links from a nested search over the same random network and also checks the upstream
 * lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "channel/network/channel_network.h"
#include "tests/support/console_capture.h"
#include "tests/support/reach_test_support.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::make_network;
using testing::ReachLine;
using Lines = std::vector<std::string>;
using Ids = std::vector<std::int64_t>;

// 100 by 100 cells of 10 m from 0, 0, so the grid ends at 1000 both ways. The vertex 55, 55 lies
// in the cell from 50 to 60 on either axis.
GRID_HEADER frame10() {
  GRID_HEADER h;
  h.SetHeader(100, 100, 0.0, 0.0, 10.0);
  return h;
}

Ids down_links(const CHANNELNETWORK_TYPE& net) {
  Ids d;
  for (std::int64_t i = 1; i <= net.reach.size(); ++i) d.push_back(net.reach[i].downReach);
  return d;
}

// Reports can appear in one place, between the down reach step and the clean-up, so a case lists
// its error lines alone.
Lines routed_lines(const Lines& reports) {
  Lines l = {" Routing reaches", " Filling nGrid", " Setting down reach"};
  l.insert(l.end(), reports.begin(), reports.end());
  l.insert(l.end(), {" Cleaning up", " Setting up reach", " Ordering reaches", " Reaches are routed"});
  return l;
}

Lines unmatched(const std::string& position) {
  return {"", " ERROR: RouteArbitraryReaches in ChannelNetwork", " Cannot match to downstream reach",
          " X,Y: " + position};
}

struct RouteCase {
  const char* name;
  std::vector<ReachLine> reaches;
  Ids down;
  Lines reports;
  bool feet = false;
};

// The tolerance is 0.001 of the 10 m cell: 0.01 m in x and in y, in the same cell only.
TEST(RouteArbitraryReaches, EndVertexMatchesByCellAndTolerance) {
  // A start at 55.009, 54.991 is 0.009 m from the vertex 55, 55 on both axes and links; at 55.011
  // the gap is 0.011 m and the reach stays an outlet. In feet that x prints as 55.011 / 0.3048 =
  // 180.482. In the straddling case 9.9999 and 10.0 are 0.0001 m apart but in different columns. A
  // report needs a candidate in the cell; an empty cell gives none.
  const std::vector<RouteCase> cases = {
      {"end on a later vertex of another reach",
       {{1, {{55, 55}, {95, 95}}}, {2, {{55, 15}, {55, 55}, {55, 95}}}},
       {2, 0},
       {}},
      {"within the tolerance",
       {{1, {{55.009, 54.991}, {95, 95}}}, {2, {{55, 15}, {55, 55}, {55, 95}}}},
       {2, 0},
       {}},
      {"beyond the tolerance in x, reported",
       {{1, {{55.011, 55}, {95, 95}}}, {2, {{55, 15}, {55, 55}, {55, 95}}}},
       {0, 0},
       unmatched("      55.011,       55.000")},
      {"beyond the tolerance, reported in feet for a feet grid",
       {{1, {{55.011, 55}, {95, 95}}}, {2, {{55, 15}, {55, 55}, {55, 95}}}},
       {0, 0},
       unmatched("     180.482,      180.446"),
       true},
      {"two candidates in the cell: the lower-numbered reach",
       {{1, {{45, 15}, {55, 55}}}, {2, {{65, 15}, {55.005, 55}}}, {3, {{55, 55}, {95, 95}}}},
       {0, 0, 1},
       {}},
      {"the lower vertex of the lower-numbered reach",
       {{1, {{45, 15}, {55.004, 55}, {55, 55.003}}}, {2, {{55.002, 55}, {95, 95}}}},
       {0, 1},
       {}},
      {"two downstream ends meet: no link, no report",
       {{1, {{55, 55}, {95, 95}}}, {2, {{55, 55}, {15, 95}}}},
       {0, 0},
       {}},
      {"a reach's own vertices never match", {{1, {{55, 55}, {95, 95}, {55.001, 55}}}}, {0}, {}},
      {"straddling a cell edge within the tolerance: different cells, no link",
       {{1, {{9.9999, 55}, {5, 95}}}, {2, {{25, 15}, {10.0, 55}, {25, 95}}}},
       {0, 0},
       {}},
      {"a single-vertex reach is looked up but offers nothing",
       {{1, {{55, 15}, {55, 55}}}, {2, {{55, 55}}}, {3, {{45, 15}}}},
       {0, 1, 0},
       {}},
      {"a reach without vertices stays an outlet", {{1, {}}, {2, {{55, 15}, {55, 55}}}}, {0, 0}, {}},
      {"no shared vertices: every reach an outlet",
       {{1, {{5, 5}, {5, 95}}}, {2, {{25, 5}, {25, 95}}}, {3, {{45, 5}, {45, 95}}}},
       {0, 0, 0},
       {}},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    GRID_HEADER frame = frame10();
    CHANNELNETWORK_TYPE net;
    make_network(net, frame, c.reaches);
    frame.convertedToMeters = c.feet;
    ConsoleCapture cap;
    net.RouteArbitraryReaches(frame);
    EXPECT_EQ(net.status, 0);
    EXPECT_EQ(down_links(net), c.down);
    EXPECT_EQ(cap.lines(), routed_lines(c.reports));
  }
}

// One down link given beforehand turns off the search by position for the whole network: reach 3
// keeps 0 and no nGrid step is printed. Upstream lists are still built from the given links.
TEST(RouteArbitraryReaches, ExistingLinksAreOnlyLinkedAndOrdered) {
  CHANNELNETWORK_TYPE net;
  // Reach 3 would route onto reach 1; reach 2 already names reach 1.
  make_network(
      net, frame10(),
      {{1, {{55, 15}, {55, 55}, {55, 95}}, 0}, {2, {{55, 95}, {95, 195}}, 1}, {3, {{55, 55}, {15, 95}}, 0}});
  ConsoleCapture cap;
  net.RouteArbitraryReaches(frame10());
  EXPECT_EQ(net.status, 0);
  EXPECT_EQ(down_links(net), (Ids{0, 1, 0}));
  EXPECT_EQ(net.reach[1].upReach, (Ids{2}));
  EXPECT_EQ(cap.lines(),
            (Lines{" Routing reaches", " Setting up reach", " Ordering reaches", " Reaches are routed"}));
}

// After release the links can be read because the call makes the array anew. The vertex at x =
// 1055 cannot enter the cell index; this is printed while the index is filled, yet status stays 0
// and the middle vertex of reach 1 still receives reach 2.
TEST(RouteArbitraryReaches, AllocatesAMissingReachArrayAndReportsVerticesOffTheGrid) {
  CHANNELNETWORK_TYPE net;
  make_network(net, frame10(), {{1, {{55, 15}, {55, 55}, {1055, 55}}}, {2, {{55, 55}, {95, 95}}}});
  net.reach.release();
  ConsoleCapture cap;
  net.RouteArbitraryReaches(frame10());
  EXPECT_EQ(net.status, 0);
  EXPECT_EQ(down_links(net), (Ids{0, 1}));
  EXPECT_EQ(cap.lines(), (Lines{" Routing reaches", " Filling nGrid", "", " ERROR: SetI4Cell in Grid_Module",
                                " Location out of range", " Setting down reach", " Cleaning up",
                                " Setting up reach", " Ordering reaches", " Reaches are routed"}));
}

// The cell index against a plain search over every recorded vertex, on seeded random networks whose
// vertices crowd a few cells (many candidates, near misses and exact hits).
TEST(RouteArbitraryReaches, MatchesAPlainSearchOnRandomNetworks) {
  const GRID_HEADER frame = frame10();
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> count(1, 40), verts(1, 6), cell(0, 3), jitter(-2, 2);
    std::uniform_int_distribution<int> offset(0, 9);
    // Steps of 0.006 m on whole-metre offsets put neighbouring vertices 0, 0.006 or 0.012 m apart,
    // on both sides of the 0.01 m limit. Offset 0 with a negative step falls into the next cell:
    // 110 - 0.006 = 109.994.
    auto point = [&]() {
      return testing::XY{100.0 + 10.0 * cell(rng) + offset(rng) + 0.006 * jitter(rng),
                         100.0 + 10.0 * cell(rng) + offset(rng) + 0.006 * jitter(rng)};
    };
    std::vector<ReachLine> reaches;
    const int n = count(rng);
    for (int i = 1; i <= n; ++i) {
      ReachLine l{i, {}};
      for (int k = verts(rng); k > 0; --k) l.xy.push_back(point());
      reaches.push_back(l);
    }
    CHANNELNETWORK_TYPE net;
    make_network(net, frame, reaches);
    Ids want(static_cast<size_t>(n), 0);
    for (int i = 1; i <= n; ++i) {
      const SEGMENTTYPE& s = net.segment[static_cast<size_t>(i - 1)];
      // Going up by number and stopping at the first hit gives the lowest-numbered match. Segment
      // i - 1 holds the vertices of reach i.
      for (int a = 1; a <= n && want[static_cast<size_t>(i - 1)] == 0; ++a) {
        if (a == i) continue;
        const SEGMENTTYPE& t = net.segment[static_cast<size_t>(a - 1)];
        // Starts at 1 because the first vertex is the downstream end of a reach, which offers no
        // link to others.
        for (size_t k = 1; k < t.x.size(); ++k) {
          if (t.col[k] != s.col[0] || t.row[k] != s.row[0]) continue;
          if (std::fabs(t.x[k] - s.x[0]) < 0.01 && std::fabs(t.y[k] - s.y[0]) < 0.01) {
            want[static_cast<size_t>(i - 1)] = a;
            break;
          }
        }
      }
    }
    ConsoleCapture cap;
    net.RouteArbitraryReaches(frame);
    EXPECT_EQ(down_links(net), want);
    // Upstream lists agree with the links.
    for (int i = 1; i <= n; ++i) {
      Ids ups;
      for (int j = 1; j <= n; ++j)
        if (want[static_cast<size_t>(j - 1)] == i) ups.push_back(j);
      Ids got = net.reach[i].upReach;
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, ups);
    }
  }
}

}  // namespace
}  // namespace kestrand
