// The fixed-field lines of the wing tables: the widths and columns of the wing, OFE and wing_
// lines, values too wide for their fields, and profiles of more than twenty points.
#include "ulvenar/wing_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrand::ulvenar {
namespace {

TEST(WingTableLines, WingLineOfOutfileHoldsItsSevenFields) {
  const std::string line = outfile_wing_line(12, 3, 2, 1, 2, 47.5, 161.57f);
  EXPECT_EQ(line, "        12,         3, 2, 1, 2,   47.50,  161.57");
  EXPECT_EQ(line.size(), 48u);
  // A network without an ID field gives -9999 as the reach.
  EXPECT_EQ(outfile_wing_line(-9999, 1, 1, 1, 1, 0.25, 0.0f).substr(0, 10), "     -9999");
}

TEST(WingTableLines, OfeLineHoldsItsProfilePairsAtFixedColumns) {
  const std::vector<OFEPOINT> three{{0.0f, 0.1f}, {0.5f, 0.125f}, {1.0f, 0.25f}};
  const std::string lines = outfile_ofe_lines(4, 17, 123.456, three);
  ASSERT_EQ(lines.back(), '\n');
  const std::string line = lines.substr(0, lines.size() - 1);
  EXPECT_EQ(line.size(), 99u);
  EXPECT_EQ(line,
            "        4,       17,    123.46, 3,      0.00,0.10000000,      0.50,0.12500000,      1.00,0.25000000");
  EXPECT_EQ(line[32], '3');                         // column 33: the point count
  EXPECT_EQ(line.substr(34 + 22, 10), "      0.50");  // point 2's x, columns 57 to 66
  const std::vector<OFEPOINT> two{{0.0f, 0.0f}, {1.0f, 0.0f}};
  EXPECT_EQ(outfile_ofe_lines(1, 1, 5.0, two).size(), 78u);  // 77 characters and the line end
}

TEST(WingTableLines, WingTableLineAndHeader) {
  const std::string line = wing_table_line(7, 150.0, 0.123456f, 3, 11);
  EXPECT_EQ(line, "         7,    150.00,  0.123456,        3,       11");
  EXPECT_EQ(line.size(), 52u);
  EXPECT_EQ(kWingTableHeader.size(), 36u);
}

TEST(WingTableLines, ValuesTooWideForTheirFieldsWidenIt) {
  struct Case {
    std::string line;
    std::string expected;
  };
  for (const Case& c : {
           Case{outfile_wing_line(1, 1, 1, 1, 1, 123456.789, 90.0f),
                "         1,         1, 1, 1, 1,123456.79,   90.00"},
           Case{outfile_wing_line(2147483647, 1, 100, 1, 1, 1.0, 0.0f),
                "2147483647,         1,100, 1, 1,    1.00,    0.00"},
           Case{wing_table_line(1, 12345678.0, 12345.5f, 1, 1), "         1,12345678.00,12345.500000,        1,        1"},
       }) {
    EXPECT_EQ(c.line, c.expected);
    EXPECT_EQ(c.line.find('*'), std::string::npos);
  }
}

TEST(WingTableLines, PointsBeyondTwentyContinueOnTheirOwnLine) {
  std::vector<OFEPOINT> points(21);
  for (size_t k = 0; k < points.size(); ++k) points[k] = {static_cast<float>(k) / 20.0f, 0.5f};
  const std::string lines = outfile_ofe_lines(1, 2, 10.0, points);
  const size_t first = lines.find('\n');
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(first, 33u + 20u * 22u);
  EXPECT_EQ(lines.substr(first + 1), "      1.00,0.50000000\n");
}

}  // namespace
}  // namespace kestrand::ulvenar
