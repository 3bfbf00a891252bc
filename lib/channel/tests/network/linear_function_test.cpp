/*
 * Checks LinearFunc, which works out one float per reach from an intercept, terms built on table
 * fields, an optional link and an optional list of limits. Each test walks a table of cases: it
 * builds a small network in memory, passes the function and a result vector, then compares the
 * status, the console lines and the values. Sums and links come first, then limits with their
 * thresholds, then failures, where the partly built result left behind is pinned too.
 */
#include "channel/network/linear_function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/tests/reach_tree_test_support.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::tree_network;
using Lines = std::vector<std::string>;
using Floats = std::vector<float>;

// Three unlinked reaches with real fields X and L and an integer field N.
CHANNELNETWORK_TYPE fields_network(const std::vector<double>& x, const std::vector<double>& l = {0, 0, 0}) {
  CHANNELNETWORK_TYPE net;
  // The default `l` holds three zeros, so a call that leaves it out has to pass three values of
  // `x` for the columns to match.
  tree_network(net, std::vector<std::int64_t>(x.size(), 0),
               {{"X", "R4", x}, {"L", "R4", l}, {"N", "I4", std::vector<double>(x.size(), 4)}});
  return net;
}

// The term coefficient x X^power (one factor, as a logarithm with `ln`).
LinearTermType term(float coefficient, const std::string& field, std::int32_t power = 1, bool ln = false) {
  // Powers, logarithm flags and field names run in parallel, one entry per factor of the product.
  return {{power}, coefficient, {ln}, {field}};
}

// The field name "NONE" marks a constant limit, whose first member is the bound itself. With a
// named field that same member is a threshold, and the last member gives its direction.
LinearConstraintType constant_limit(float limit, bool upper) {
  return {limit, "NONE", upper, std::nullopt};
}

TEST(LinearFunc, InterceptTermsAndLinks) {
  struct Case {
    const char* name;
    LinearFunctionType f;
    std::vector<double> x;
    Floats want;
  };
  // Powers below 2 count as 1, so X = 7 with coefficients 2 and 1 gives 14 + 7 = 21. With LN the
  // sum is the logarithm of the answer, so a sum of 1 gives e; with logit a sum of 0 gives 1 / (1
  // + 1) = 0.5.
  const std::vector<Case> cases = {
      {"intercept only", {3.5f, false, false, {}, std::nullopt}, {1, 2, 3}, {3.5f, 3.5f, 3.5f}},
      {"LN of the intercept", {1.0f, true, false, {}, std::nullopt}, {1, 2, 3}, Floats(3, std::exp(1.0f))},
      {"logit of 0", {0.0f, false, true, {}, std::nullopt}, {1, 2, 3}, {0.5f, 0.5f, 0.5f}},
      {"powers below 2 leave the factor",
       {0.0f, false, false, {term(2.0f, "X", 0), term(1.0f, "X", -3)}, std::nullopt},
       {7, 1, -2},
       {21, 3, -6}},
      {"a cube and a square",
       {1.0f, false, false, {term(1.0f, "X", 3), term(0.5f, "L", 2)}, std::nullopt},
       {2, -1, 3},
       {1 + 8 + 0.5f * 4, 1 - 1 + 0.5f * 4, 1 + 27 + 0.5f * 4}},
      {"a product of two fields, a logarithm of 1 gives 0",
       {0.0f,
        false,
        false,
        {{{1, 1}, 3.0f, {false, false}, {"X", "L"}}, term(5.0f, "X", 1, true)},
        std::nullopt},
       {1, 2, 4},
       {0 + 3 * 1 * 2, 3 * 2 * 2 + 5 * std::log(2.0f), 3 * 4 * 2 + 5 * std::log(4.0f)}},
      {"a term without factors adds its coefficient",
       {1.0f, false, false, {{{}, 2.5f, {}, {}}}, std::nullopt},
       {1, 2, 3},
       {3.5f, 3.5f, 3.5f}},
      {"LN of a sum",
       {0.0f, true, false, {term(1.0f, "X")}, std::nullopt},
       {0, 1, 2},
       {1.0f, std::exp(1.0f), std::exp(2.0f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHANNELNETWORK_TYPE net = fields_network(c.x, {2, 2, 2});
    // The stale 99 has to be replaced and the vector resized to one value per reach.
    std::vector<float> result = {99.0f};
    ConsoleCapture cap;
    net.LinearFunc(c.f, result);
    EXPECT_EQ(net.status, 0);
    EXPECT_TRUE(cap.lines().empty());
    ASSERT_EQ(result.size(), c.want.size());
    for (size_t k = 0; k < result.size(); ++k) EXPECT_FLOAT_EQ(result[k], c.want[k]) << "reach " << k + 1;
  }
}

TEST(LinearFunc, ConstantAndFieldLimitsWithThresholds) {
  struct Case {
    const char* name;
    std::vector<LinearConstraintType> limits;
    std::vector<double> x;  // the results before the limits
    std::vector<double> l;  // the limit field
    Floats want;
  };
  // Limits act in list order: 12, 8, 10 becomes 10, 8, 10 under the upper limit 10 and then 10, 9,
  // 10 under the lower limit 9. A threshold is compared with the result, not with the field, and
  // adds a second way to be set to the field's value. With a lower limit of 80 and threshold 100
  // at or above, 150 passes the threshold and becomes 80, 50 is raised to 80, and 90 stays.
  const std::vector<Case> cases = {
      {"constant upper 10", {constant_limit(10, true)}, {12, 8, 10}, {0, 0, 0}, {10, 8, 10}},
      {"then constant lower 9",
       {constant_limit(10, true), constant_limit(9, false)},
       {12, 8, 10},
       {0, 0, 0},
       {10, 9, 10}},
      {"field upper without threshold",
       {{std::nullopt, "L", true, std::nullopt}},
       {5, 5, 5},
       {3, 7, 5},
       {3, 5, 5}},
      {"field lower without threshold",
       {{std::nullopt, "L", false, std::nullopt}},
       {5, 5, 5},
       {3, 7, 5},
       {5, 7, 5}},
      {"field lower, threshold 100 at or above",
       {{100.0f, "L", false, false}},
       {150, 50, 90},
       {80, 80, 80},
       {80, 80, 90}},
      {"field upper, threshold 2 at or below", {{2.0f, "L", true, true}}, {1, 6, 4}, {5, 5, 5}, {5, 5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHANNELNETWORK_TYPE net = fields_network(c.x, c.l);
    // An intercept of 0 plus 1 x X makes the unlimited result equal to `x`, so what differs
    // afterwards is the work of the limits.
    const LinearFunctionType f{0.0f, false, false, {term(1.0f, "X")}, c.limits};
    std::vector<float> result;
    ConsoleCapture cap;
    net.LinearFunc(f, result);
    EXPECT_EQ(net.status, 0);
    EXPECT_TRUE(cap.lines().empty());
    EXPECT_EQ(result, c.want);
  }
}

TEST(LinearFunc, FailuresWriteOneLineAndLeaveStatusMinusOne) {
  struct Case {
    const char* name;
    LinearFunctionType f;
    Lines lines;
    Floats left;  // what the result holds afterwards
  };
  // `left` shows how far the work got. The integer field N fails as the second term, after 1 + X
  // has given 2, 3, 1. The logarithm fails at reach 2, where L is 0, and even reach 1 with L = 3
  // keeps the bare intercept, so a failing term adds nothing. With LN the intercept 1 becomes e,
  // the limit 2 cuts it to 2, and the next limit then fails.
  const std::vector<Case> cases = {
      {"LN and logit",
       {1.0f, true, true, {}, std::nullopt},
       {" Cannot specify both LN and logit for LinearFunctionType argument"},
       {}},
      {"an integer field",
       {1.0f, false, false, {term(1.0f, "X"), term(1.0f, "N")}, std::nullopt},
       {" ERROR in LinearFunc: input field is not type REAL"},
       {2, 3, 1}},
      {"the logarithm of 0",
       {1.0f, false, false, {term(1.0f, "L", 1, true)}, std::nullopt},
       {" ERROR in LinearFunc: L: 0.0"},
       {1, 1, 1}},
      {"an integer constraint field",
       {1.0f,
        true,
        false,
        {},
        std::vector<LinearConstraintType>{constant_limit(2, true), {std::nullopt, "N", true, std::nullopt}}},
       {" ERROR in LinearFunc: constraint field is not type REAL"},
       Floats(3, 2.0f)},
      {"a constant limit without its value",
       {1.0f,
        false,
        false,
        {},
        std::vector<LinearConstraintType>{{std::nullopt, "NONE  ", true, std::nullopt}}},
       {" ERROR in LinearFunc: constant constraint has no limit"},
       Floats(3, 1.0f)},
      {"a threshold without its direction",
       {1.0f, false, false, {}, std::vector<LinearConstraintType>{{5.0f, "L", true, std::nullopt}}},
       {" ERROR in LinearFunc: constraint threshold has no direction (atOrBelow)"},
       Floats(3, 1.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHANNELNETWORK_TYPE net = fields_network({1, 2, 0}, {3, 0, 1});
    std::vector<float> result = {7.0f};
    ConsoleCapture cap;
    net.LinearFunc(c.f, result);
    EXPECT_EQ(net.status, -1);
    EXPECT_EQ(cap.lines(), c.lines);
    EXPECT_EQ(result, c.left);
  }
  // A field the table lacks is also reported by the table's type lookup.
  CHANNELNETWORK_TYPE net = fields_network({1, 2, 0});
  std::vector<float> result;
  ConsoleCapture cap;
  net.LinearFunc({0.0f, false, false, {term(1.0f, "NOPE")}, std::nullopt}, result);
  EXPECT_EQ(net.status, -1);
  const Lines lines = cap.lines();
  // How many lines the type lookup writes is left open; LinearFunc's own message has to come last.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), " ERROR in LinearFunc: input field is not type REAL");
}

}  // namespace
}  // namespace kestrand
