#include "mirrabel/ofe_search.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "mirrabel/program_data.h"

namespace kestrand::mirrabel {
namespace {

using Division = std::array<std::int32_t, 2>;

OfeSearch search_over(std::int32_t nseverity, const std::vector<std::int32_t>& classes,
                      const std::vector<float>& areas, std::vector<Division>* scored = nullptr) {
  OfeSearch s;
  s.scored = scored;
  s.prepare(nseverity, classes, areas);
  BRUTE(s, 1, 1, nseverity);
  return s;
}

TEST(Brute, WorkedExample) {
  std::vector<Division> scored;
  const OfeSearch s = search_over(3, {1, 2, 1, 3}, {10, 5, 3, 4}, &scored);
  EXPECT_EQ(scored, (std::vector<Division>{{1, 2}, {1, 3}, {2, 3}}));
  EXPECT_EQ(s.KEEPPNT, (std::array<std::int32_t, 4>{0, 1, 2, 4}));
  EXPECT_EQ(s.KEEPSEVERITY[1], 1);
  EXPECT_EQ(s.KEEPSEVERITY[2], 2);
  EXPECT_EQ(s.KEEPSEVERITY[3], 3);
  EXPECT_EQ(s.BESTMISS, 3.0f);
  EXPECT_EQ(s.ACUM, (std::vector<float>{0, 0, 0, 0, 0, 10, 0, 0, 0, 10, 5, 0, 0, 13, 5, 0, 0, 13, 5, 4}));
}

TEST(Brute, EqualRunningMisfitGoesOnAndTiesTakeTheLowerClass) {
  // Division (1, 2) is best with misfit 1 (its last OFE ties class 0 against class 2: class 0).
  // (1, 3) and (2, 3) reach 1 before their last OFE and are scored to the end, so their last OFE's
  // class 2 is what OFESEVERITY holds afterwards.
  const OfeSearch s = search_over(2, {0, 1, 0, 2}, {1, 1, 1, 1});
  EXPECT_EQ(s.KEEPPNT, (std::array<std::int32_t, 4>{0, 1, 2, 4}));
  EXPECT_EQ(s.KEEPSEVERITY[3], 0);
  EXPECT_EQ(s.BESTMISS, 1.0f);
  EXPECT_EQ(s.OFESEVERITY[3], 2);
}

TEST(Brute, AsManyPolygonsAsOfesGiveOneDivisionFewerNone) {
  std::vector<Division> scored;
  OfeSearch s = search_over(2, {1, 2, 1}, {1, 2, 3}, &scored);
  EXPECT_EQ(scored, (std::vector<Division>{{1, 2}}));
  EXPECT_EQ(s.KEEPPNT, (std::array<std::int32_t, 4>{0, 1, 2, 3}));
  EXPECT_EQ(s.BESTMISS, 0.0f);

  scored.clear();
  s.scored = &scored;
  s.prepare(2, std::vector<std::int32_t>{1, 2}, std::vector<float>{1, 2});
  BRUTE(s, 1, 1, 2);
  EXPECT_TRUE(scored.empty());
  EXPECT_EQ(s.KEEPPNT, (std::array<std::int32_t, 4>{0, 1, 2, 3}));  // the earlier content
}

TEST(Brute, ClassesOutsideTheMatrixCountAsClassZero) {
  const OfeSearch s = search_over(2, {-1, 2, 5, 1}, {4, 1, 2, 3});
  // ACUM rows: the -1 and the 5 are class 0.
  EXPECT_EQ(s.ACUM, (std::vector<float>{0, 0, 0, 4, 0, 0, 4, 0, 1, 6, 0, 1, 6, 3, 1}));
}

TEST(Divide, SplitsWhereThePointsGradientDiffersMostFromTheRest) {
  const std::vector<float> area = {0, 2, 4, 6, 8}, theta = {0, 0.5f, 1.0f, 2.5f, 4.0f};
  EXPECT_EQ(DIVIDE(1, 4, area, theta, 1.0f), 2);  // the worked example
  EXPECT_EQ(DIVIDE(2, 2, area, theta, 1.0f), 0);  // no candidate
  EXPECT_EQ(DIVIDE(3, 2, area, theta, 1.0f), 0);
  EXPECT_EQ(DIVIDE(3, 4, area, theta, 1.0f), 0);  // one candidate, equal gradients
  EXPECT_EQ(DIVIDE(2, 3, area, theta, 1.0f), 2);  // one candidate, its up part point 3 alone
  EXPECT_EQ(DIVIDE(1, 4, area, theta, 2.0f), 2);  // parts equal to MINAREA are admitted
  EXPECT_EQ(DIVIDE(1, 4, area, theta, 3.0f), 0);  // every point below MINAREA
  const std::vector<float> uniform = {0, 0.5f, 1.0f, 1.5f, 2.0f};
  EXPECT_EQ(DIVIDE(1, 4, area, uniform, 1.0f), 0);
  // Two candidates of equal difference: the lower one.
  const std::vector<float> two = {0, 1, 2, 3};
  const std::vector<float> sym = {0, 0.0f, 1.0f, 4.0f};  // gradients 0, 1, 3: both differences 2
  EXPECT_EQ(DIVIDE(1, 3, two, sym, 1.0f), 1);
  EXPECT_EQ(DIVIDE(0, 3, two, sym, 1.0f), 0);  // limits broken: no split
}

}  // namespace
}  // namespace kestrand::mirrabel
