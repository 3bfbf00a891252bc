#include "mirrabel/hillslope_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "hillslope_fixture.h"

namespace kestrand::mirrabel::testfix {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

std::vector<FirePolygon> polygons(const std::vector<std::int32_t>& classes, const std::vector<float>& areas) {
  std::vector<FirePolygon> p;
  for (std::size_t k = 0; k < classes.size(); ++k)
    p.push_back({areas[k], 0.0f, static_cast<std::int32_t>(k + 1), classes[k]});
  return p;
}

std::vector<std::int32_t> classes_of(const std::vector<FirePolygon>& p) {
  std::vector<std::int32_t> v;
  for (const FirePolygon& f : p) v.push_back(f.PSEV);
  return v;
}

TEST(ProfileOrder, DecreasingDistanceThenTheSentinel) {
  EXPECT_EQ(profile_order(std::vector<float>{2.5f}), (std::vector<std::int32_t>{1, 2}));
  // Equal distances in decreasing cell number.
  EXPECT_EQ(profile_order(std::vector<float>{1.0f, 3.0f, 2.0f, 3.0f, 0.5f}),
            (std::vector<std::int32_t>{4, 2, 3, 1, 5, 6}));
}

TEST(HillslopeAspect, AreaWeightedVectorMeanInDegrees) {
  EXPECT_NEAR(hillslope_aspect(std::vector<float>{1, 1}, std::vector<float>{0.5f, 1.0f}), 42.97f, 0.005f);
  EXPECT_NEAR(hillslope_aspect(std::vector<float>{1}, std::vector<float>{3 * kPi / 4}), 135.0f, 1e-4f);
  EXPECT_NEAR(hillslope_aspect(std::vector<float>{1}, std::vector<float>{7 * kPi / 4}), 315.0f, 1e-4f);
  EXPECT_NEAR(hillslope_aspect(std::vector<float>{2}, std::vector<float>{5 * kPi / 4}), 225.0f, 1e-4f);
  EXPECT_EQ(hillslope_aspect(std::vector<float>{0}, std::vector<float>{1.0f}), 270.0f);  // XSUM = YSUM = 0
  // cos(0) and cos(-pi) cancel exactly; sin(-pi) leaves a positive XSUM: 90.
  EXPECT_EQ(hillslope_aspect(std::vector<float>{1, 1}, std::vector<float>{0.0f, -kPi}), 90.0f);
  EXPECT_EQ(hillslope_aspect(std::vector<float>{1, 1}, std::vector<float>{0.0f, kPi}), 270.0f);
  EXPECT_EQ(hillslope_aspect(std::vector<float>{1}, std::vector<float>{0.0f}), 0.0f);
}

TEST(ChooseOfes, FewPolygonsStaySearchedOnesAreCutAndMerged) {
  OfeSearch s;
  struct Case {
    std::vector<std::int32_t> classes;
    std::vector<float> areas;
    std::vector<std::int32_t> ofe_classes;
    std::vector<std::int32_t> ofe_cells;
    std::vector<float> ofe_areas;
  };
  const std::vector<Case> cases = {
      {{2}, {5}, {2}, {1}, {5}},
      {{1, 3, 1}, {1, 2, 3}, {1, 3, 1}, {1, 2, 3}, {1, 2, 3}},
      // All three cuts misclassify 1; the first (1, 2) wins: OFEs (1), (2), (3, 4).
      {{1, 2, 1, 2}, {10, 1, 10, 1}, {1, 2, 1}, {1, 2, 7}, {10, 1, 11}},
      // The best cut (1, 3) gives classes 1, 1, 2: merged into two OFEs.
      {{1, 2, 1, 2}, {10, 1, 10, 10}, {1, 2}, {6, 4}, {21, 10}},
      // Classes outside 0..NSEVERITY count as class 0 in the search: every cut misfits nothing, the
      // first gives three OFEs of class 0, and they are merged into one.
      {{0, -1, 0, -1}, {1, 2, 3, 4}, {0}, {10}, {10}},
  };
  for (const Case& c : cases) {
    std::vector<FirePolygon> p = polygons(c.classes, c.areas);
    choose_ofes(p, 3, s);
    EXPECT_EQ(classes_of(p), c.ofe_classes);
    std::vector<std::int32_t> cells;
    std::vector<float> areas;
    for (const FirePolygon& f : p) {
      cells.push_back(f.PNCELL);
      areas.push_back(f.PAREA);
    }
    EXPECT_EQ(cells, c.ofe_cells);
    EXPECT_EQ(areas, c.ofe_areas);
    EXPECT_TRUE(s.ACUM.empty());
  }
}

// A bank of cells given by (distance, area, class, gradient, aspect).
struct Cell {
  float dist, area;
  std::int32_t fire;
  float grad, asp;
};

void fill_bank(MirrabelData& d, std::int32_t id, const std::vector<Cell>& cells) {
  BankArrays& bank = id < 1 ? d.LEFT : d.RIGHT;
  bank.start(500);
  std::int32_t k = 0;
  for (const Cell& c : cells) {
    bank.DIST.push_back(c.dist);
    bank.AREA.push_back(c.area);
    bank.FIRE.push_back(c.fire);
    bank.GRAD.push_back(c.grad);
    bank.ASP.push_back(c.asp);
    bank.COL.push_back(1 + k % 10);
    bank.ROW.push_back(1 + k / 10);
    d.IDGRID.claim(d.IDGRID.frame_index(bank.COL.back(), bank.ROW.back()), id);
    ++k;
  }
  d.SLOPE[id].NCELL = static_cast<std::int32_t>(cells.size());
}

TEST(BuildProfile, OneCellBank) {
  MirrabelData d = hillslope_data(10, 10);
  fill_bank(d, 4, {{2.0f, 0.5f, 2, 0.3f, 0.0f}});
  BankProfile p;
  ASSERT_TRUE(build_profile(d, d.RIGHT, 4, p));
  EXPECT_EQ(p.ORDER, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(p.MAXL, 2.0f);
  EXPECT_EQ(p.PWIDTH, 1.0f);  // 0.25 raised to 1
  ASSERT_EQ(p.FIREPOLY.size(), 1u);
  EXPECT_EQ(p.FIREPOLY[0].PNCELL, 1);
  EXPECT_EQ(p.FIREPOLY[0].PAREA, 0.5f);
  EXPECT_EQ(p.FIREPOLY[0].PSPAN, 2.0f);
  EXPECT_EQ(d.RIGHT.DIST.back(), 0.0f);  // the sentinel

  // The whole profile: HWIDTH is not raised (0.25) and the OFE is its area over it long.
  MirrabelData e = hillslope_data(10, 10);
  fill_bank(e, 4, {{2.0f, 0.5f, 2, 0.3f, 0.0f}});
  profile_bank(e, e.RIGHT, 4);
  const HillslopeRecord& h = e.SLOPE[4];
  EXPECT_EQ(h.NOFE, 1);
  EXPECT_EQ(h.HWIDTH, 0.25f);
  EXPECT_EQ(h.OFE[0].OLENGTH, 2.0f);
  EXPECT_EQ(h.HLENGTH, 2.0f);
  EXPECT_EQ(h.HSPAN, 2.0f);
  EXPECT_EQ(h.HAREA, 0.5f);
  EXPECT_EQ(h.OFE[0].OSEV, 2);
  EXPECT_FLOAT_EQ(e.IDGRID.fire_slope(1, 1), 0.3f);

  // A bank without cells has no profile.
  BankProfile none;
  EXPECT_FALSE(build_profile(e, e.LEFT, -4, none));
}

TEST(BuildProfile, SpansAndCellsAddUpAndSegmentGradientsReachTheGrid) {
  MirrabelData d = hillslope_data(10, 10);
  d.matrix.NSEVERITY = 3;
  // Eight cells from the hilltop down: classes 1, 1, 2, 2, 2, 1, 3, 3 (cell numbers are scrambled).
  std::vector<Cell> cells = {{3.0f, 1.0f, 2, 0.2f, 1.0f}, {8.0f, 1.0f, 1, 0.1f, 1.0f},
                             {1.0f, 1.0f, 3, 0.5f, 1.0f}, {5.0f, 1.0f, 2, 0.2f, 1.0f},
                             {4.0f, 1.0f, 2, 0.2f, 1.0f}, {7.0f, 1.0f, 1, 0.1f, 1.0f},
                             {2.0f, 1.0f, 1, 0.4f, 1.0f}, {1.5f, 1.0f, 3, 0.5f, 1.0f}};
  cells[6].dist = 2.5f;
  fill_bank(d, -9, cells);
  profile_bank(d, d.LEFT, -9);
  const HillslopeRecord& h = d.SLOPE[-9];
  ASSERT_EQ(h.NOFE, 3);
  // Polygons (1,1) (2,2,2) (1) (3,3): four, cut into 3 OFEs.
  float span = 0.0f;
  std::int32_t ncells = 0;
  for (const OfeRecord& o : h.OFE) {
    span += o.OSPAN;
    ncells += static_cast<std::int32_t>(std::lround(o.OAREA));
  }
  EXPECT_EQ(span, 8.0f);  // MAXL
  EXPECT_EQ(ncells, 8);
  EXPECT_NEAR(h.HASPECT, 1.0f * RADIAN_TO_DEGREE, 1e-3f);
  // Every traced cell has its segment's gradient.
  for (std::int32_t k = 0; k < 8; ++k) EXPECT_NE(d.IDGRID.fire_slope(1 + k, 1), -1.0f);
}

}  // namespace
}  // namespace kestrand::mirrabel::testfix
