// Links, labels, sections, drain direction and section merging on chains of road nodes.
#include "pashtel/road_links.h"

#include <gtest/gtest.h>

#include <vector>

#include "pashtel/section_merging.h"
#include "pashtel/tests/chain_fixture.h"

namespace kestrand::pashtel {
namespace {

using testing::link_types;
using testing::make_chain;
using testing::spaced;
using testing::trace_chain;

// A section's gradient is taken over at least one cell's run: a piece of 1.2 m cutting a cell corner
// between cells 36 m apart in elevation on 90 m cells is 0.4, the gradient of those cells, not 30;
// a section longer than a cell keeps rise over its length; no length is level.
TEST(SectionGradient, TakenOverAtLeastOneCellsRun) {
  struct Case {
    double rise, length, cellsize, gradient;
  } cases[] = {
      {36.0, 1.2, 90.0, 0.4},
      {-36.0, 1.2, 90.0, 0.4},
      {36.0, 90.0, 90.0, 0.4},
      {36.0, 180.0, 90.0, 0.2},
      {5.0, 250.0, 10.0, 0.02},
      {5.0, 9.999, 10.0, 0.5},
      {5.0, 10.001, 10.0, 5.0 / 10.001},
      {3.0, 0.0, 10.0, 0.0},
      {0.0, 0.5, 10.0, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(section_gradient(c.rise, c.length, c.cellsize), c.gradient)
        << c.rise << " over " << c.length << " on cells of " << c.cellsize;
}

TEST(RoadLinks, LevelLinkIsFlatAndOneSection) {
  RoadRun run;
  make_chain(run, spaced(5), {7, 7, 7, 7, 7});
  ASSERT_EQ(trace_chain(run), 5);
  EXPECT_EQ(run.linkX, (std::vector<double>{0, 10, 20, 30, 40}));
  LabelLink(run);
  EXPECT_EQ(link_types(run), (std::vector<std::int32_t>{8, -1, -1, -1, 8}));
  ASSERT_EQ(LinkSections(run), 1);
  EXPECT_EQ(run.sections[0].startPos, 1);
  EXPECT_EQ(run.sections[0].endPos, 5);
  EXPECT_EQ(run.sections[0].direction, 1);
  EXPECT_EQ(run.sections[0].length, 40.0);
}

TEST(RoadLinks, FirstStretchFallingMarksTheStartAndCrestsSitMidLevelRun) {
  RoadRun falling;
  make_chain(falling, spaced(4), {5, 4, 3, 2});
  trace_chain(falling);
  LabelLink(falling);
  EXPECT_LT(falling.nd(1).neighbor[0], 0);
  EXPECT_EQ(link_types(falling), (std::vector<std::int32_t>{8, 2, 2, 8}));
  LinkSections(falling);
  EXPECT_EQ(falling.sections[0].direction, 2);

  RoadRun rising;
  make_chain(rising, spaced(4), {2, 3, 4, 5});
  trace_chain(rising);
  LabelLink(rising);
  EXPECT_GT(rising.nd(1).neighbor[0], 0);

  // Rise to position 4, level to 9, fall: the crest is at 4 + (9 - 4) / 2 = 6, and the road
  // descends from it toward position 7.
  RoadRun top;
  make_chain(top, spaced(11), {0, 1, 2, 3, 3, 3, 3, 3, 3, 2, 1});
  trace_chain(top);
  LabelLink(top);
  EXPECT_EQ(link_types(top), (std::vector<std::int32_t>{8, 1, 1, 1, 1, 3, 2, 2, 2, 2, 8}));
  const ROADNODE_TYPE& crest = top.nd(top.indexNodes[5]);
  for (size_t k = 0; k < crest.neighbor.size(); ++k) {
    EXPECT_EQ(crest.neighbor[k] < 0, std::llabs(crest.neighbor[k]) == top.indexNodes[6]) << k;
  }
  ASSERT_EQ(LinkSections(top), 2);
  EXPECT_EQ(top.sections[0].endPos, 6);
  EXPECT_EQ(top.sections[1].startPos, 6);
  EXPECT_EQ(top.sections[1].direction, 2);
  EXPECT_FLOAT_EQ(top.sections[1].relief, -2.0f);

  // Rise, level, rise again, fall: the crest lies midway between the level run's start and the top.
  RoadRun stepped;
  make_chain(stepped, spaced(9), {0, 1, 1, 1, 2, 3, 2, 1, 0});
  trace_chain(stepped);
  LabelLink(stepped);
  EXPECT_EQ(link_types(stepped), (std::vector<std::int32_t>{8, 1, 1, 3, 2, 2, 2, 2, 8}));
}

TEST(RoadLinks, DrainDirectionRules) {
  struct End {
    std::int32_t type;
    float fit;
    std::int32_t drain;
  };
  struct Case {
    End a, b;
    bool drainsAtA;
  };
  const std::vector<Case> cases = {
      {{8, 5, 1}, {8, 1, 0}, true},   // an existing drain stays the drain
      {{8, 1, 0}, {8, 5, 2}, false},  // ...at either end
      {{3, 1, 0}, {8, 0, 0}, false},  // water leaves a crest
      {{8, 1, 0}, {3, 0, 0}, true},
      {{4, 5, 0}, {8, 1, 0}, true},  // and gathers in a sag
      {{8, 1, 0}, {4, 5, 0}, false},
      {{8, 5, 0}, {8, 1, 0}, false},  // else the lower end
      {{8, 1, 0}, {8, 5, 0}, true},
      {{8, 2, 0}, {0, 2, 0}, false},  // level: a road end drains toward an ordinary node
      {{7, 2, 0}, {8, 2, 0}, true},   // ...but not toward another road end or junction
      {{1, 2, 0}, {6, 2, 0}, false},  // an ordinary node drains toward a crossing
      {{6, 2, 0}, {6, 2, 0}, true},
  };
  for (const Case& c : cases) {
    RoadRun run;
    make_chain(run, spaced(2), {0, 0});
    run.indexNodes = {1, 2};
    run.nd(1).type = c.a.type;
    run.nd(1).fitElev = c.a.fit;
    run.nd(1).drainNumber = c.a.drain;
    run.nd(2).type = c.b.type;
    run.nd(2).fitElev = c.b.fit;
    run.nd(2).drainNumber = c.b.drain;
    LINKSECTION_TYPE s;
    s.startPos = 1;
    s.endPos = 2;
    const DrainEnds ends = DrainDirection(run, s);
    EXPECT_EQ(ends.drainPos, c.drainsAtA ? 1 : 2) << c.a.type << " " << c.b.type;
    EXPECT_EQ(ends.topPos, c.drainsAtA ? 2 : 1);
  }
}

TEST(RoadLinks, OneSegmentBetweenLinkEndsIsNeverWalked) {
  // Two junctions joined by one segment, each with two arms of two segments.
  const std::vector<std::vector<double>> pieces = {{0, 0, 5, 0},    {5, 0, 10, 0},  {10, 0, 20, 0},
                                                   {20, 0, 25, 0},  {25, 0, 30, 0}, {10, 0, 10, 5},
                                                   {10, 5, 10, 10}, {20, 0, 20, 5}, {20, 5, 20, 10}};
  RoadRun run;
  run.dem.SetHeader(10, 10, -50.0, -50.0, 10.0);
  for (const std::vector<double>& p : pieces) {
    ROADSEGMENT_TYPE s;
    s.roadRecord = 1;
    s.x[0] = p[0];
    s.y[0] = p[1];
    s.x[1] = p[2];
    s.y[1] = p[3];
    s.elev1 = s.elev2 = 3.0f;
    run.cellSegments.push_back(s);
  }
  kestrand::testing::ConsoleCapture quiet;
  BuildRoadNodes(run);
  IdentifyNeighbors(run);
  MarkRoadChanges(run);
  FlagIntersections(run);
  std::vector<std::vector<std::int64_t>> links;
  walk_links(run, [&](std::int64_t, std::int32_t) { links.push_back(run.indexNodes); });
  ASSERT_EQ(links.size(), 4u);
  for (const std::vector<std::int64_t>& link : links) {
    EXPECT_EQ(link.size(), 3u);
    const double dx = run.nd(link.front()).x - run.nd(link.back()).x;
    const double dy = run.nd(link.front()).y - run.nd(link.back()).y;
    EXPECT_EQ(dx * dx + dy * dy, 100.0);  // an arm, never the junction-to-junction segment
  }
}

// Traces, labels, cuts and merges the chain with the given thresholds; returns the live sections.
std::vector<LINKSECTION_TYPE> merged(RoadRun& run, double minLength, float minRelief) {
  run.settings.minSegmentLength = minLength;
  run.settings.minSegmentRelief = minRelief;
  trace_chain(run);
  LabelLink(run);
  if (LinkSections(run) >= 2) MergeSections(run);
  std::vector<LINKSECTION_TYPE> live;
  for (const LINKSECTION_TYPE& s : run.sections) {
    if (s.length < 1.0e29) live.push_back(s);
  }
  return live;
}

TEST(SectionMerging, LongSteepSectionsStayAndAShortDipIsBridged) {
  RoadRun kept;
  make_chain(kept, spaced(11), {0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0});
  EXPECT_EQ(merged(kept, 30.0, 0.5).size(), 2u);
  for (const ROADNODE_TYPE& n : kept.node) EXPECT_EQ(n.fitElev, n.elev);

  // A dip of one 10 m section between two rising ones: bridged from the last node no higher than
  // the dip's bottom (position 5) to the first that regains its top (position 8), labelled rising.
  RoadRun dip;
  make_chain(dip, spaced(13), {0, 1, 2, 3, 4, 5, 4.8f, 5.5f, 6, 7, 8, 9, 10});
  const std::vector<LINKSECTION_TYPE> live = merged(dip, 30.0, 0.5);
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].startPos, 1);
  EXPECT_EQ(live[0].endPos, 13);
  EXPECT_NEAR(live[0].length, 120.0, 1e-9);
  EXPECT_EQ(link_types(dip), (std::vector<std::int32_t>{8, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 8}));
  EXPECT_FLOAT_EQ(dip.nd(dip.indexNodes[5]).fitElev, 4.5f);
  EXPECT_FLOAT_EQ(dip.nd(dip.indexNodes[6]).fitElev, 5.0f);
  EXPECT_EQ(dip.nd(dip.indexNodes[4]).fitElev, 4.0f);
  EXPECT_EQ(dip.nd(dip.indexNodes[7]).fitElev, 5.5f);
}

TEST(SectionMerging, OfTwoEquallyShortSectionsTheLowerNumberMergesFirst) {
  // Sections 1 (20 m, rising) and 3 (20 m, rising) around a long falling one. Section 1 merges first
  // (the start's case): the stretch falls, so the nodes above the start are clamped to it; then
  // section 3 joins at the end's case without changing position 9. Merged the other way round,
  // position 9 would be clamped to the end's 0.5 and labelled falling.
  RoadRun run;
  make_chain(run, spaced(10), {0, 1, 2, 1.5f, 1, 0.5f, 0, -0.5f, 0, 0.5f});
  const std::vector<LINKSECTION_TYPE> live = merged(run, 30.0, 0.5);
  ASSERT_EQ(live.size(), 1u);
  const std::vector<float> fit = [&] {
    std::vector<float> f;
    for (std::int64_t n : run.indexNodes) f.push_back(run.nd(n).fitElev);
    return f;
  }();
  EXPECT_EQ(fit, (std::vector<float>{0, 0, 0, 0, 0, 0, 0, -0.5f, 0, 0.5f}));
  EXPECT_EQ(link_types(run), (std::vector<std::int32_t>{8, 2, 2, 2, 2, 2, 2, 4, 1, 8}));
  EXPECT_EQ(live[0].direction, 1);
}

TEST(SectionMerging, ShortFirstSectionEndingAtTheStartElevationTakesTheNextOneToo) {
  // Up 1 m and back down within 20 m, then a long rise: the merged first stretch ends at the start's
  // elevation, so it absorbs the rise too and no fitted elevation changes.
  RoadRun run;
  make_chain(run, spaced(9), {0, 1, 0, 1, 2, 3, 4, 5, 6});
  const std::vector<LINKSECTION_TYPE> live = merged(run, 30.0, 0.5);
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].endPos, 9);
  for (const ROADNODE_TYPE& n : run.node) EXPECT_EQ(n.fitElev, n.elev);
}

}  // namespace
}  // namespace kestrand::pashtel
