/*
 * Tests three unrelated helpers: the running index of a grid cell, a matrix of powers, and a file
 * copy. The first two are checked against small tables that include their limits; the copy is
 * checked on real files for content and for its error reports.
 */
#include "variants/sediment/small_utilities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand::sediment {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using Lines = std::vector<std::string>;

TEST(SedimentCellIndex, Table) {
  std::int64_t i8 = 0;
  std::int32_t i4 = 0;
  CellIndexI8(i8, 1, 1, 1000);
  CellIndexI4(i4, 1, 1, 1000);
  EXPECT_EQ(i8, 1);
  EXPECT_EQ(i4, 1);
  // The index counts along the rows from 1: column 250 of row 300 in a grid 250 wide is (300 - 1)
  // * 250 + 250 = 75000.
  CellIndexI8(i8, 250, 300, 250);
  CellIndexI4(i4, 250, 300, 250);
  EXPECT_EQ(i8, 75000);
  EXPECT_EQ(i4, 75000);
  CellIndexI8(i8, 1000, 3000000, 1000);
  EXPECT_EQ(i8, 3000000000LL);
  CellIndexI4(i4, 1000, 3000000, 1000);  // beyond 32 bits: wraps as a 32-bit integer
  // 3000000000 exceeds the 32-bit maximum of 2147483647, so the expected value is 2^32 lower,
  // -1294967296.
  EXPECT_EQ(i4, static_cast<std::int32_t>(3000000000LL - 4294967296LL));
}

TEST(SedimentPowerMatrix, Table) {
  const std::vector<double> x = {2, 0, -1};
  // Each value gives one row, with powers from 0 up to the degree. The first column is 1 even for
  // the value 0.
  EXPECT_EQ(PowerMatrixR8(3, x),
            (std::vector<std::vector<double>>{{1, 2, 4, 8}, {1, 0, 0, 0}, {1, -1, 1, -1}}));
  const std::vector<float> xf = {3, 0.5f};
  EXPECT_EQ(PowerMatrixR4(2, xf), (std::vector<std::vector<float>>{{1, 3, 9}, {1, 0.5f, 0.25f}}));
  EXPECT_EQ(PowerMatrixR4(0, xf), (std::vector<std::vector<float>>{{1}, {1}}));
  // A negative degree is treated like degree 0 and leaves just the column of ones.
  EXPECT_EQ(PowerMatrixR8(-2, x), (std::vector<std::vector<double>>{{1}, {1}, {1}}));
  EXPECT_TRUE(PowerMatrixR8(3, std::vector<double>{}).empty());
}

class CopyFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string f(const char* n) { return dir.file(n); }
};

TEST_F(CopyFileTest, ReplacesTheDestinationWholeAcrossChunks) {
  std::vector<unsigned char> big(9u << 20);  // more than one 8 MiB chunk
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>((i * 131) >> 3);
  kestrand::testing::write_binary_file(f("src"), big);
  // The old destination, at 20 MiB, is longer than the 9 MiB source, so bytes left over from it
  // would make the comparison fail.
  kestrand::testing::write_binary_file(f("dst"), std::vector<unsigned char>(20u << 20, 7));
  ConsoleCapture cap;
  ErrorList e;
  CopyFile(f("src"), f("dst"), e);
  EXPECT_TRUE(cap.lines().empty()) << cap.text();
  EXPECT_EQ(kestrand::testing::read_binary_file(f("dst")), big);
}

TEST_F(CopyFileTest, FailuresLeaveTheDestination) {
  kestrand::testing::write_binary_file(f("empty"), {});
  kestrand::testing::write_binary_file(f("src"), {1, 2, 3});
  {
    ConsoleCapture cap;
    ErrorList e;
    // An empty source counts as a failure, and the destination must not be created.
    CopyFile(f("empty"), f("dst"), e);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: fsize in Utilities", " Error reading file " + f("empty"), "",
                     " ERROR: CopyFile in Utilities", " fsize returned zero file length for " + f("empty")}));
    EXPECT_FALSE(std::filesystem::exists(f("dst")));
  }
  {
    ConsoleCapture cap;
    ErrorList e;
    // The parent directory does not exist, so opening the destination for writing fails.
    CopyFile(f("src"), f("no/such/dst"), e);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: CopyFile in Utilities", " File could not be opened for write-access",
                     " FILE: " + f("no/such/dst")}));
  }
}

}  // namespace
}  // namespace kestrand::sediment
