// The mixture of a wing's levels: the worked example of two levels, wings without positive yields,
// level 0 alone reproduced, quantiles on a cumulative step, negative yields, and the header labels.
#include "halbrune/composite_yield.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/run_stop.h"
#include "tests/support/console_capture.h"

namespace kestrand::halbrune {
namespace {

WINGYIELD_TYPE wing(std::vector<double> prob, std::vector<std::vector<double>> yields) {
  WINGYIELD_TYPE w;
  w.prob = std::move(prob);
  for (auto& y : yields) w.level.push_back(YIELDSET_TYPE{std::move(y)});
  return w;
}

std::vector<QUANTILESET_TYPE> sets(std::vector<std::vector<double>> probabilities) {
  std::vector<QUANTILESET_TYPE> s;
  for (auto& p : probabilities) s.push_back({static_cast<std::int32_t>(p.size()), std::move(p)});
  return s;
}

std::vector<double> mix(const WINGYIELD_TYPE& w, const std::vector<QUANTILESET_TYPE>& s,
                        std::vector<double> q) {
  CompositeCdf cdf;
  std::vector<double> out;
  ErrorList errors;
  cdf.compute(w, s, q, out, errors);
  return out;
}

TEST(CompositeCdf, TwoLevelWorkedExample) {
  // Merged yields 0,0,0,0,2,10; proportions 0.8 to position 4, then 0.9 and 1.0.
  const WINGYIELD_TYPE w = wing({0.8, 0.2}, {{0, 0, 0}, {0, 2, 10}});
  const auto s = sets({{0, 0.5, 1}, {0, 0.5, 1}});
  const std::vector<double> out = mix(w, s, {0.5, 0.8, 0.85, 0.9, 0.95});
  const std::vector<double> want = {0, 0, 1, 2, 6};
  ASSERT_EQ(out.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(out[k], want[k], 1e-12) << k;
}

// Level probabilities from 4-byte cells (0.2f, 0.3f, level 0 the rest) leave the cumulative share
// of level 0's zero yields 1.5e-9 short of 0.05: within the shares' rounding it has reached the
// quantile, so the 5th percentile is the 0 the yields give, not an interpolated 7e-10; a share
// short by more than that rounding still interpolates.
TEST(CompositeCdf, ASharesRoundingShortOfAQuantileReachesIt) {
  const double p1 = 0.2f, p2 = 0.3f;
  const auto s = sets({{0, 0.1, 0.5, 1}, {0, 0.1, 0.5, 1}, {0, 0.1, 0.5, 1}});
  const WINGYIELD_TYPE w = wing({1.0 - p1 - p2, p1, p2}, {{0, 0, 4, 8}, {0, 3, 5, 9}, {0, 3, 6, 10}});
  ASSERT_LT(0.1 * (1.0 - p1 - p2), 0.05);
  ASSERT_GT(0.1 * (1.0 - p1 - p2), 0.05 - 2e-9);
  const std::vector<double> out = mix(w, s, {0.05, 0.5, 0.95});
  EXPECT_EQ(out[0], 0.0);
  EXPECT_GT(out[1], 0.0);
  // A share short by a millionth: the yield between 0 and the next position, not 0.
  const WINGYIELD_TYPE far = wing({0.5 - 1e-5, 0.5 + 1e-5}, {{0, 0, 4, 8}, {0, 3, 5, 9}});
  const std::vector<double> between = mix(far, sets({{0, 0.1, 0.5, 1}, {0, 0.1, 0.5, 1}}), {0.05});
  EXPECT_GT(between[0], 0.0);
  EXPECT_LT(between[0], 3.0);
}

TEST(CompositeCdf, NoPositiveYieldGivesZeroEverywhere) {
  const WINGYIELD_TYPE w = wing({0.5, 0.5}, {{0, 0, 0}, {-1, 0, 0}});
  EXPECT_EQ(mix(w, sets({{0, 0.5, 1}, {0, 0.5, 1}}), {0.05, 0.5, 0.95}), (std::vector<double>(3, 0.0)));
}

TEST(CompositeCdf, LevelZeroAloneIsReproducedAndInterpolated) {
  // Level 1 has no probability; its zero yields add no positions above 0.
  const WINGYIELD_TYPE w = wing({1.0, 0.0}, {{1, 2, 4, 8}, {0, 0, 0, 0}});
  const auto s = sets({{0, 0.25, 0.75, 1}, {0, 0.25, 0.75, 1}});
  const std::vector<double> out = mix(w, s, {0.25, 0.5, 0.75, 1.0});
  EXPECT_EQ(out, (std::vector<double>{2, 3, 4, 8}));
}

TEST(CompositeCdf, AYieldNotAmongThePositiveOnesStopsTheRun) {
  const WINGYIELD_TYPE w = wing({0.5, 0.5}, {{-2, -1, 3}, {0, 1, 2}});
  kestrand::testing::ConsoleCapture cap;
  EXPECT_THROW(mix(w, sets({{0, 0.5, 1}, {0, 0.5, 1}}), {0.5}), RunStopped);
  EXPECT_NE(cap.text().find("No match to wing yield"), std::string::npos);
}

TEST(QuantileLabel, SpellingsOfOneProbability) {
  struct Case {
    const char* label;
    bool ok;
    double p;
  };
  const Case cases[] = {{"p50", true, 0.5},     {"50", true, 0.5},    {"0.5", true, 0.5},
                        {"Q = 0.5", true, 0.5}, {"p5", true, 0.05},   {"1", true, 1.0},
                        {"P50", false, 0.0},    {"pp50", false, 0.0}, {"", false, 0.0}};
  for (const Case& c : cases) {
    double p = -1.0;
    EXPECT_EQ(quantile_label(c.label, p), c.ok) << c.label;
    if (c.ok) {
      EXPECT_EQ(p, c.p) << c.label;
    }
  }
}

}  // namespace
}  // namespace kestrand::halbrune
