#include "grid/grid_arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "lib/grid/tests/grid_ops_test_support.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using gridops_test::cells_of;
using gridops_test::make_grid;
using gridops_test::Owned;
using gridops_test::same_bits;
using gridops_test::ScratchScope;
using testing::ConsoleCapture;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Pairs (a, b) that every rule meets; inputs have nodata -1.
const std::vector<float> kA = {-1.0f, 3.0f, 3.0f, kNaN, 6.0f, 6.0f, 2.0f};
const std::vector<float> kB = {4.0f, -1.0f, 2.0f, 2.0f, 0.0f, -0.0f, kNaN};

TEST(GridArithmetic, NewGridsMaskNodataAndZeroDivisorsInEveryStorage) {
  ScratchScope scratch;
  for (bool diskA : {false, true}) {
    for (bool diskB : {false, true}) {
      SCOPED_TRACE(std::string(gridops_test::storage_label(diskA)) + " / " +
                   gridops_test::storage_label(diskB));
      Owned<float> a, b;
      make_grid(a.g, diskA, {kA}, -1.0f);
      make_grid(b.g, diskB, {kB}, -1.0f);
      if (diskA) a->setCellAccess();  // read whatever the access mode
      Owned<float> product;
      product.g = MultiplyR4Grids(a.g, b.g);
      EXPECT_EQ(product->status, 0);
      EXPECT_EQ(product->nodata, -9999.0f);
      EXPECT_TRUE(same_bits(cells_of(product.g), {-9999.0f, -9999.0f, 6.0f, kNaN, 0.0f, -0.0f, kNaN}));
      Owned<float> quotient;
      quotient.g = DivideR4Grids(a.g, b.g);
      EXPECT_EQ(quotient->status, 0);
      EXPECT_TRUE(
          same_bits(cells_of(quotient.g), {-9999.0f, -9999.0f, 1.5f, kNaN, -9999.0f, -9999.0f, kNaN}));
      EXPECT_EQ(cells_of(a.g)[1], 3.0f);  // inputs unchanged
    }
  }
}

TEST(GridArithmetic, DimensionMismatchReportsAndGivesGridWithoutCells) {
  Owned<float> a, b;
  make_grid(a.g, false, {{1.0f, 2.0f}});
  make_grid(b.g, false, {{1.0f}, {2.0f}});
  struct Case {
    const char* routine;
    R4GRID_TYPE (*fn)(R4GRID_TYPE&, R4GRID_TYPE&);
  };
  for (const Case& c : {Case{"MultiplyR4Grids in Grid_module", MultiplyR4Grids},
                        Case{"DivideR4Grids in Grid_module", DivideR4Grids}}) {
    ConsoleCapture capture;
    R4GRID_TYPE out = c.fn(a.g, b.g);
    EXPECT_FALSE(out.exists());
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.nodata, -9999.0f);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"", std::string(" ERROR: ") + c.routine,
                                                         " Input grid dimensions do not match"}));
  }
}

// The 8-byte product in every storage: each grid's own nodata (widened from 4 bytes) is left out,
// -9999 fills those cells whatever the first grid's nodata, zero and negatives multiply.
TEST(GridArithmetic, R8ProductMasksEachGridsOwnNodataInEveryStorage) {
  ScratchScope scratch;
  const double nd = static_cast<double>(-3.4028235e38f);
  const std::vector<double> a = {2.0, -2.0, 0.0, -1.5, 5.0, 4.0, 0.1};
  const std::vector<double> b = {3.5, 3.0, 7.0, 2.0, nd, -0.25, 0.3};
  for (bool diskA : {false, true}) {
    for (bool diskB : {false, true}) {
      SCOPED_TRACE(std::string(gridops_test::storage_label(diskA)) + " / " +
                   gridops_test::storage_label(diskB));
      Owned<double> ga, gb;
      make_grid(ga.g, diskA, {a}, -1.5f, 100.0, 200.0, 5.0);  // nodata -1.5 in a
      make_grid(gb.g, diskB, {b}, -3.4028235e38f, 0.0, 0.0, 30.0);
      if (diskB) gb->setCellAccess();  // read whatever the access mode
      Owned<double> out;
      {
        ConsoleCapture capture;
        out.g = MultiplyR8Grids(ga.g, gb.g);
        EXPECT_TRUE(capture.lines().empty());
      }
      EXPECT_EQ(out->status, 0);
      EXPECT_EQ(out->nodata, -1.5f);  // the header takes the first grid's nodata
      EXPECT_EQ(out->xmin, 100.0);
      EXPECT_EQ(out->cellsize, 5.0);
      EXPECT_EQ(cells_of(out.g), (std::vector<double>{7.0, -6.0, 0.0, -9999.0, -9999.0, -1.0, 0.1 * 0.3}));
      EXPECT_EQ(cells_of(ga.g), a);  // inputs unchanged
      EXPECT_EQ(cells_of(gb.g), b);
    }
  }
}

TEST(GridArithmetic, R8ProductOfOtherSizesReportsAndLeavesStatusMinusOne) {
  Owned<double> a, b;
  make_grid<double>(a.g, false, {{1.0, 2.0}});
  make_grid<double>(b.g, false, {{1.0}, {2.0}});
  ConsoleCapture capture;
  Owned<double> out;
  out.g = MultiplyR8Grids(a.g, b.g);
  EXPECT_FALSE(out->exists());
  EXPECT_TRUE(out->cells.empty());
  EXPECT_EQ(out->status, -1);
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"", " ERROR: MultiplyR8Grids in Grid_module",
                                                       " Input grid dimensions do not match"}));
}

TEST(GridArithmetic, InPlaceOperationsPairByPositionInEveryStorage) {
  ScratchScope scratch;
  struct Case {
    const char* name;
    void (*fn)(R4GRID_TYPE&, R4GRID_TYPE&);
    std::vector<float> expected;
  };
  // self nodata -9999, other nodata -1: the first two cells stay.
  const std::vector<float> self = {-9999.0f, 3.0f, 3.0f, kNaN, 6.0f};
  const std::vector<float> other = {4.0f, -1.0f, 2.0f, 2.0f, -0.5f};
  const std::vector<Case> cases = {
      {"AddGridToR4", AddGridToR4, {-9999.0f, 3.0f, 5.0f, kNaN, 5.5f}},
      {"SubtractGridFromR4", SubtractGridFromR4, {-9999.0f, 3.0f, 1.0f, kNaN, 6.5f}},
      {"MultiplyByGridR4", MultiplyByGridR4, {-9999.0f, 3.0f, 6.0f, kNaN, -3.0f}},
  };
  for (const Case& c : cases) {
    for (bool disk : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + " " + gridops_test::storage_label(disk));
      Owned<float> s, o;
      // Different corners and cell sizes: still paired by position.
      make_grid(s.g, disk, {self});
      make_grid(o.g, disk, {other}, -1.0f, 500.0, 500.0, 30.0);
      if (disk) {
        s->setCellAccess();
        o->setCellAccess();
      }
      c.fn(s.g, o.g);
      EXPECT_TRUE(same_bits(cells_of(s.g), c.expected));
      EXPECT_EQ(s->status, 0);
      if (disk) {
        EXPECT_TRUE(s->rowAccess);
      }
      EXPECT_TRUE(same_bits(cells_of(o.g), other));
    }
  }
}

// A scratch-file self whose switch to row access fails: the switch reports it, the operation adds
// no line of its own and leaves status -1.
TEST(GridArithmetic, InPlaceFailedRowSwitchIsReportedByTheSwitchAlone) {
  ScratchScope scratch;
  Owned<float> s, o;
  make_grid<float>(s.g, true, {{1, 2}});
  make_grid<float>(o.g, false, {{3, 4}});
  s->setCellAccess();
  const std::string file = s->scratchFile;
  ASSERT_EQ(std::remove(file.c_str()), 0);  // the reopening in row access must fail
  {
    ConsoleCapture capture;
    AddGridToR4(s.g, o.g);
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"", " ERROR: SetRowAccess in Grid_Module",
                                        " File could not be opened for write-access", " FILE: " + file}));
  }
  EXPECT_EQ(s->status, -1);
  EXPECT_FALSE(s->rowAccess);
  std::ofstream(file).close();  // so that the grid's scratch file can be deleted
}

TEST(GridArithmetic, InPlaceOnOtherSizesPairsByCoordinates) {
  ScratchScope scratch;
  for (bool disk : {false, true}) {
    SCOPED_TRACE(gridops_test::storage_label(disk));
    // self: 3 x 2 cells of 10 m from (0, 0); other: 2 x 1 cells on the same lattice at (10, 0).
    Owned<float> s, o;
    make_grid(s.g, disk, {{1, 2, 3}, {4, 5, -9999}});
    make_grid(o.g, disk, {{100, 200}}, -9999.0f, 10.0, 0.0, 10.0);
    AddGridToR4(s.g, o.g);
    // Row 2 (southern) shares the other grid's corners at x = 10 and 20; the nodata cell stays;
    // row 1 and column 1 lie outside the other grid and keep their values.
    EXPECT_EQ(cells_of(s.g), (std::vector<float>{1, 2, 3, 4, 105, -9999}));
    if (disk) {
      EXPECT_TRUE(s->cellAccess);
    }
  }
}

}  // namespace
}  // namespace kestrand
