// The reach walk of the drainage-wing run: the segment count of a reach, the segments handed on
// (downstream first), a network without LENGTH_M, and the walks that stop the run.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "ulvenar/ulvenar.h"

namespace kestrand::ulvenar {
namespace {

using kestrand::testing::ConsoleCapture;
using Segments = std::vector<std::pair<std::int64_t, std::int64_t>>;

TEST(SegmentCount, NearestWholeNumberOfTargetWidths) {
  struct Case {
    float length, width;
    std::int32_t n;
  };
  for (const Case& c : {Case{60.0f, 50.0f, 1}, Case{74.0f, 50.0f, 1}, Case{75.0f, 50.0f, 2},
                        Case{80.0f, 50.0f, 2}, Case{10.0f, 50.0f, 1}, Case{-1.0f, 50.0f, 1},
                        Case{500.0f, 0.0f, 1}, Case{500.0f, -5.0f, 1}, Case{249.0f, 50.0f, 5}}) {
    EXPECT_EQ(segment_count(c.length, c.width), c.n) << c.length << " / " << c.width;
  }
}

// A chain of `n` nodes of 10 m each, node 1 the outlet and node k + 1 upstream of node k, and a
// network of reaches given as (start node, end node) with LENGTH_M when `lengths` is not empty.
struct Chain {
  CHANNELNODELIST_TYPE list;
  CHANNELNETWORK_TYPE net;

  Chain(int n, const std::vector<std::pair<std::int64_t, std::int64_t>>& reaches,
        const std::vector<float>& lengths) {
    list.Initialize(n);
    for (int k = 1; k <= n; ++k) {
      list.node[k].down = k - 1;
      list.node[k].length = 10.0f;
      if (k < n) {
        list.node[k].num_up = 1;
        list.node[k].up = {k + 1};
      }
    }
    net.nrecords = static_cast<std::int64_t>(reaches.size());
    if (!lengths.empty()) {
      ATTRIBUTETYPE field;
      field.name = "LENGTH_M";
      field.type = "R4";
      net.AddField({field});
      for (size_t r = 0; r < lengths.size(); ++r)
        net.WriteR4Value(1, static_cast<std::int64_t>(r + 1), lengths[r]);
    }
    net.initializeSegments();
    for (size_t r = 0; r < reaches.size(); ++r) {
      if (reaches[r].first != -9999) net.SetLineStartNode(static_cast<std::int64_t>(r + 1), reaches[r].first);
      if (reaches[r].second != -9999) net.SetLineEndNode(static_cast<std::int64_t>(r + 1), reaches[r].second);
    }
  }

  Segments walk(std::int64_t reach, float width = 50.0f) {
    Segments segments;
    ErrorList errors;
    walk_reach(net, reach, list, width, errors,
               [&](std::int64_t down, std::int64_t up) { segments.emplace_back(down, up); });
    return segments;
  }
};

TEST(ReachWalk, SegmentsOfAboutTheTargetLengthDownstreamFirst) {
  Chain chain(12, {{1, 8}, {9, 12}}, {80.0f, 40.0f});
  // 80 m at 50 m: two segments of 40 m; the last one ends at the reach's end node.
  EXPECT_EQ(chain.walk(1), (Segments{{1, 4}, {5, 8}}));
  EXPECT_EQ(chain.walk(2), (Segments{{9, 12}}));
  // A target width of 0 makes the reach one segment.
  EXPECT_EQ(chain.walk(1, 0.0f), (Segments{{1, 8}}));
}

TEST(ReachWalk, ReachOfOneNodeIsOneSegment) {
  Chain chain(3, {{2, 2}}, {10.0f});
  EXPECT_EQ(chain.walk(1), (Segments{{2, 2}}));
}

TEST(ReachWalk, WithoutLengthFieldEveryNodeIsItsOwnSegment) {
  Chain chain(6, {{1, 3}, {4, 6}}, {});
  ConsoleCapture cap;
  EXPECT_EQ(chain.walk(1), (Segments{{1, 1}, {2, 2}, {3, 3}}));
  EXPECT_EQ(chain.walk(2), (Segments{{4, 4}, {5, 5}, {6, 6}}));
  // Each reach's length is asked once; each time the two lines of the missing field.
  std::vector<std::string> errors;
  for (const std::string& line : cap.lines())
    if (!line.empty()) errors.push_back(line);
  EXPECT_EQ(errors, (std::vector<std::string>{" ERROR: Length_m function in ChannelNetwork_Module",
                                              " Length was not included in the requested attribute list",
                                              " ERROR: Length_m function in ChannelNetwork_Module",
                                              " Length was not included in the requested attribute list"}));
}

TEST(ReachWalk, WalksThatCannotGoOnStopTheRun) {
  struct Case {
    std::vector<std::pair<std::int64_t, std::int64_t>> reaches;
    std::vector<float> lengths;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{-9999, 4}}, {40.0f}, "Initial downNode not found"},
      // No end node: the walk passes 1.5 times the reach length.
      {{{1, -9999}}, {40.0f}, "Exceeded reachlength"},
      // The end node lies beyond the chain's head.
      {{{1, 99}}, {400.0f}, "Upnode not found"},
      // Without LENGTH_M every node is a segment; the chain's head comes before the end node.
      {{{1, -9999}}, {}, "Upnode not found"},
  };
  for (const Case& c : cases) {
    Chain chain(12, c.reaches, c.lengths);
    ConsoleCapture cap;
    EXPECT_THROW(chain.walk(1), RunStopped) << c.message;
    ASSERT_FALSE(cap.lines().empty());
    EXPECT_EQ(cap.lines().back(), c.message);
  }
}

TEST(ReachWalk, UpLinksInACircleEndTheWalk) {
  // Without LENGTH_M no walk limit applies; node 4's up link leads back to node 2.
  Chain chain(6, {{1, -9999}}, {});
  chain.list.node[4].up = {2};
  ConsoleCapture cap;
  EXPECT_THROW(chain.walk(1), RunStopped);
  EXPECT_EQ(cap.lines().back(), "Exceeded reachlength");
}

TEST(ReachWalk, StartNodeWithoutLengthStopsTheRun) {
  Chain chain(4, {{1, 4}}, {40.0f});
  chain.list.node[1].length = 0.0f;
  ConsoleCapture cap;
  EXPECT_THROW(chain.walk(1), RunStopped);
  EXPECT_EQ(cap.lines().back(), "Initial downNode length not found");
  chain.list.node[1].length = 10.0f;
  chain.list.node[3].length = -1.0f;
  EXPECT_THROW(chain.walk(1), RunStopped);
  EXPECT_EQ(cap.lines().back(), "Node length not found");
}

}  // namespace
}  // namespace kestrand::ulvenar
