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

// A column whose five decimals would show a non-zero yield as 0 takes the decimals that give its
// smallest non-zero yield three significant digits (the rule of the suite's dBASE and CSV
// writers); every other column keeps F12.5.
TEST(YieldTables, AColumnOfYieldsTooSmallForFiveDecimalsTakesTheDecimalsThatShowThem) {
  struct Case {
    std::vector<std::vector<double>> rows;
    std::vector<std::pair<int, int>> forms;  // width, decimals of each column
  };
  const std::vector<Case> cases = {
      // Zeros, nodata and values that show at 5 decimals keep F12.5.
      {{{0.0, 1.5, -9999.0}, {0.0, 0.00001, 2.0}}, {{12, 5}, {12, 5}, {12, 5}}},
      // 7.45e-10 with 8.33 beside it lies below 8.33 x 2^-24: floating-point dust, which counts as
      // 0 and keeps F12.5; 0.000004 gives F15.8 (three digits, 0.00000400).
      {{{7.4505808259073334e-10, 0.000004}, {0.0, 1.0}, {8.33, 3.0}}, {{12, 5}, {15, 8}}},
      // Rows of other lengths: each column over the rows that have it.
      {{{1.0}, {2.0, 0.0000012}}, {{12, 5}, {15, 8}}},
  };
  for (const Case& c : cases) {
    const std::vector<DATATABLETYPE::WrittenFormat> forms = yield_forms(c.rows);
    ASSERT_EQ(forms.size(), c.forms.size());
    for (size_t k = 0; k < forms.size(); ++k) {
      EXPECT_EQ(forms[k].width, c.forms[k].first) << "column " << k;
      EXPECT_EQ(forms[k].decCnt, c.forms[k].second) << "column " << k;
    }
  }
  const std::vector<std::vector<double>> rows = {{7.4505808259073334e-10, 0.44286}, {0.0, 0.2}};
  const std::vector<DATATABLETYPE::WrittenFormat> forms = yield_forms(rows);
  EXPECT_EQ(table_row({1, 10}, rows[0], forms), "        1,       10,     0.000000000745,     0.44286");
  EXPECT_EQ(table_row({2, 10}, rows[1], forms), "        2,       10,     0.000000000000,     0.20000");
  // Without forms, F12.5 as before.
  EXPECT_EQ(table_row({1, 10}, rows[0]), "        1,       10,     0.00000,     0.44286");
}

}  // namespace
}  // namespace kestrand::halbrune
