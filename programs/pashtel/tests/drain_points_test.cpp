// Drain points snapped to road nodes, and sections numbered and broken by the water-bar spacing.
#include "pashtel/drain_points.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "datatable/vector_tables.h"
#include "inputfile/field_entry.h"
#include "pashtel/tests/chain_fixture.h"
#include "pashtel/tests/pashtel_fixture.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand::pashtel {
namespace {

using kestrand::testing::ConsoleCapture;

void write_points(const std::string& base, const std::vector<std::pair<double, double>>& xy) {
  POINTVECTORTYPE t = newPointVectorObject(static_cast<std::int64_t>(xy.size()),
                                           std::vector<ATTRIBUTETYPE>{field_entry("ID", "I4", 6, 0)});
  for (size_t k = 0; k < xy.size(); ++k) {
    t.setPointXY(static_cast<std::int64_t>(k + 1), xy[k].first, xy[k].second);
    t.WriteI4Value(1, static_cast<std::int64_t>(k + 1), static_cast<std::int32_t>(k + 1));
  }
  ConsoleCapture quiet;
  t.WritePointShapefile(base);
}

RoadRun nodes_at(const std::vector<std::pair<std::pair<double, double>, std::int32_t>>& nodes) {
  RoadRun run;
  for (const auto& [xy, type] : nodes) {
    ROADNODE_TYPE n;
    n.x = xy.first;
    n.y = xy.second;
    n.type = type;
    run.node.push_back(n);
  }
  return run;
}

TEST(DrainPoints, SnapToSagsFirstWithinTheRadiusAndIgnoreTheRest) {
  kestrand::testing::TempDir dir;
  write_points(dir.file("drains"), {{85, 0}, {160, 0}, {205, 0}, {300, 300}});
  // A sag at 100 and an ordinary node at 80 near the first point; an ordinary node at 170 near the
  // second; the third point is 35 m from the nodes at 170 and 240; the fourth lies outside the nodes.
  RoadRun run = nodes_at({{{80, 0}, 0}, {{100, 0}, 4}, {{170, 0}, 1}, {{240, 0}, 0}, {{240, 20}, 2}});
  run.settings.drainPointShapefile = dir.file("drains");
  run.settings.searchRadius = 30.0;
  ConsoleCapture capture;
  AddDrainPoints(run);
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{" Adding user-specified drain points"}));
  std::vector<std::int32_t> types;
  for (const ROADNODE_TYPE& n : run.node) types.push_back(n.type);
  EXPECT_EQ(types, (std::vector<std::int32_t>{0, 4, 5, 0, 2}));
  // The nodes' column and row now hold their 10 m bins from the nodes' extent.
  EXPECT_EQ(run.nd(1).column, 1);
  EXPECT_EQ(run.nd(4).column, 17);
  EXPECT_EQ(run.nd(5).row, 3);

  // A radius below 10 m still searches the neighbouring bins.
  RoadRun near = nodes_at({{{170, 0}, 0}, {{100, 0}, 0}});
  write_points(dir.file("near"), {{167, 0}, {110, 0}});
  near.settings.drainPointShapefile = dir.file("near");
  near.settings.searchRadius = 4.0;
  AddDrainPoints(near);
  EXPECT_EQ(near.nd(1).type, 5);
  EXPECT_EQ(near.nd(2).type, 0);
}

TEST(DrainPoints, AnUnreadableShapefileStops) {
  RoadRun run = nodes_at({{{0, 0}, 0}});
  run.settings.drainPointShapefile = "/nonexistent/drains";
  ConsoleCapture capture;
  EXPECT_THROW(AddDrainPoints(run), RunStopped);
  EXPECT_NE(capture.text().find("readPointShapefile failed for /nonexistent/drains"), std::string::npos);
}

TEST(DrainPoints, AllowedSpacingByGradient) {
  const std::vector<WaterBarRow> table = {{0.02f, 120.0f}, {0.05f, 100.0f}, {0.1f, 80.0f}};
  EXPECT_EQ(allowed_spacing(table, 0.0f), 120.0f);
  EXPECT_EQ(allowed_spacing(table, 0.02f), 100.0f);  // the first row whose gradient is greater
  EXPECT_EQ(allowed_spacing(table, 0.07f), 80.0f);
  EXPECT_EQ(allowed_spacing(table, 0.5f), 80.0f);  // beyond the last row: its spacing
  EXPECT_EQ(allowed_spacing({}, 0.5f), std::numeric_limits<float>::infinity());
}

// A 600 m straight road rising 5 % with a node every 10 m.
void rising_road(RoadRun& run) {
  std::vector<float> e;
  for (int k = 0; k <= 60; ++k) e.push_back(0.5f * static_cast<float>(k));
  testing::make_chain(run, testing::spaced(61), e);
  ConsoleCapture quiet;
  DelineateLinks(run);
}

std::vector<double> section_lengths(RoadRun& run) {
  std::vector<double> lengths;
  walk_links(run, [&](std::int64_t, std::int32_t) {
    LinkSections(run);
    for (const LINKSECTION_TYPE& s : run.sections) lengths.push_back(s.length);
  });
  return lengths;
}

TEST(DrainPoints, WaterBarSpacingBreaksLongSections) {
  RoadRun run;
  rising_road(run);
  run.settings.waterBarTable = std::vector<WaterBarRow>{{9999.0f, 100.0f}};
  ConsoleCapture quiet;
  CountAndBreakSections(run);
  EXPECT_EQ(run.sectionCount, 6);
  EXPECT_EQ(run.drainCount, 6);
  const std::vector<double> lengths = section_lengths(run);
  ASSERT_EQ(lengths.size(), 6u);
  for (double l : lengths) EXPECT_LE(l, 100.0 + 1e-9);
  std::vector<double> drains;
  for (const ROADNODE_TYPE& n : run.node) {
    if (n.drainNumber >= 1) drains.push_back(n.x);
  }
  EXPECT_EQ(drains, (std::vector<double>{0, 100, 200, 300, 400, 500}));

  // Without a table each section gets one drain end.
  RoadRun plain;
  rising_road(plain);
  CountAndBreakSections(plain);
  EXPECT_EQ(plain.sectionCount, 1);
  EXPECT_EQ(plain.drainCount, 1);
  EXPECT_EQ(plain.nd(1).drainNumber, 1);

  // Already the first step is longer than the spacing: the drain goes to the next node.
  RoadRun sparse;
  testing::make_chain(sparse, {0, 50, 100, 150}, {0, 1, 2, 3});
  DelineateLinks(sparse);
  sparse.settings.waterBarTable = std::vector<WaterBarRow>{{9999.0f, 40.0f}};
  CountAndBreakSections(sparse);
  EXPECT_EQ(sparse.sectionCount, 3);
  EXPECT_EQ(section_lengths(sparse), (std::vector<double>{50, 50, 50}));
}

}  // namespace
}  // namespace kestrand::pashtel
