// The table texts of Halbrune's outputs: quantile names, headers, rows (widths, widening instead
// of asterisks, continuation lines after 100 yields).
#include "halbrune/yield_outputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrand::halbrune {
namespace {

TEST(YieldTables, QuantileNames) {
  const std::vector<std::pair<double, std::string>> cases = {{0.05, "P5  "},  {0.5, "P50 "}, {0.025, "P3  "},
                                                             {0.999, "P100"}, {1.0, "P100"}, {0.0, "P0  "},
                                                             {12.0, "P***"}};
  for (const auto& [q, name] : cases) EXPECT_EQ(quantile_name(q), name) << q;
}

TEST(YieldTables, HeadersAndRows) {
  EXPECT_EQ(table_header("WING_ID, REACH_ID,", {0.05, 0.5, 0.95}), "  WING_ID, REACH_ID,P5 ,P50 ,P95");
  EXPECT_EQ(table_header("REACH_ID,", {0.5}), "  REACH_ID,P50");
  EXPECT_EQ(table_row({12, 3}, {0.0, 1.5, 20.0}),
            "       12,        3,     0.00000,     1.50000,    20.00000");
  EXPECT_EQ(table_row({3}, {-9999.0}), "        3, -9999.00000");
  // Too wide for F12.5 or I9: widened, never asterisks.
  EXPECT_EQ(table_row({1234567890123}, {123456789.5}), "1234567890123,123456789.50000");
}

TEST(YieldTables, MoreThanOneHundredYieldsContinueOnTheNextLine) {
  const std::vector<double> yields(101, 1.0);
  const std::string row = table_row({7, 8}, yields);
  const size_t eol = row.find('\n');
  ASSERT_NE(eol, std::string::npos);
  EXPECT_EQ(eol, 19u + 100u * 13u);
  EXPECT_EQ(row.substr(eol + 1), ",     1.00000");
}

}  // namespace
}  // namespace kestrand::halbrune
