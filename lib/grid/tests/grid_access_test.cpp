#include "grid/grid_access.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/support/access_test_support.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::all_cells;
using testing::concat;
using testing::ConsoleCapture;
using testing::make_grid;
using testing::make_random_grid;
using testing::OwnedGrid;
using testing::plain_interpolated;
using testing::probe_points;
using testing::report_lines;
using testing::same_bits;
using testing::ScratchDir;
using testing::Storage;

// The named routines of each cell type, so one script drives all five families.
template <typename T>
struct Api;

template <>
struct Api<float> {
  static constexpr bool kXYSetter = true, kWindowSetter = true, kWindow = true, kXYGetter = true;
  static float get(const R4GRID_TYPE& g, int c, int r) { return ExtractR4ValueColRow(g, c, r); }
  static void set(R4GRID_TYPE& g, int c, int r, float v) { SetR4CellColRow(g, c, r, v); }
  static float getXY(const R4GRID_TYPE& g, double x, double y) {
    return ExtractR4ValueXY(g, x, y, std::nullopt, true);
  }
  static void setXY(R4GRID_TYPE& g, double x, double y, float v) { SetR4CellXY(g, x, y, v); }
  static std::vector<float> getRow(const R4GRID_TYPE& g, int r) { return ExtractR4Row(g, r); }
  static void setRow(R4GRID_TYPE& g, int r, const std::vector<float>& v) { SetR4row(g, r, v); }
  static GridWindow<float> getWindow(const R4GRID_TYPE& g, int c1, int c2, int r1, int r2) {
    return ExtractR4Window(g, c1, c2, r1, r2);
  }
  static void setWindow(R4GRID_TYPE& g, int c1, int c2, int r1, int r2, const GridWindow<float>& w) {
    setWindowR4(g, c1, c2, r1, r2, w);
  }
  static float outside(const R4GRID_TYPE& g) { return g.nodata; }
};

template <>
struct Api<double> {
  static constexpr bool kXYSetter = false, kWindowSetter = false, kWindow = true, kXYGetter = true;
  static double get(const R8GRID_TYPE& g, int c, int r) { return ExtractR8ValueColRow(g, c, r); }
  static void set(R8GRID_TYPE& g, int c, int r, double v) { SetR8Cell(g, c, r, v); }
  static double getXY(const R8GRID_TYPE& g, double x, double y) { return ExtractR8ValueXY(g, x, y, false); }
  static void setXY(R8GRID_TYPE&, double, double, double) {}
  static std::vector<double> getRow(const R8GRID_TYPE& g, int r) { return ExtractR8row(g, r); }
  static void setRow(R8GRID_TYPE& g, int r, const std::vector<double>& v) { SetR8Row(g, r, v); }
  static GridWindow<double> getWindow(const R8GRID_TYPE& g, int c1, int c2, int r1, int r2) {
    return ExtractR8Window(g, c1, c2, r1, r2);
  }
  static void setWindow(R8GRID_TYPE&, int, int, int, int, const GridWindow<double>&) {}
  static double outside(const R8GRID_TYPE& g) { return g.nodata; }
};

template <>
struct Api<std::int32_t> {
  static constexpr bool kXYSetter = false, kWindowSetter = true, kWindow = true, kXYGetter = true;
  using T = std::int32_t;
  static T get(const I4GRID_TYPE& g, int c, int r) { return ExtractI4ValueColRow(g, c, r); }
  static void set(I4GRID_TYPE& g, int c, int r, T v) { SetI4Cell(g, c, r, v); }
  static T getXY(const I4GRID_TYPE& g, double x, double y) { return ExtractI4ValueXY(g, x, y); }
  static void setXY(I4GRID_TYPE&, double, double, T) {}
  static std::vector<T> getRow(const I4GRID_TYPE& g, int r) { return ExtractI4Row(g, r); }
  static void setRow(I4GRID_TYPE& g, int r, const std::vector<T>& v) { SetI4row(g, r, v); }
  static GridWindow<T> getWindow(const I4GRID_TYPE& g, int c1, int c2, int r1, int r2) {
    return ExtractWindowI4(g, c1, c2, r1, r2);
  }
  static void setWindow(I4GRID_TYPE& g, int c1, int c2, int r1, int r2, const GridWindow<T>& w) {
    setWindowI4(g, c1, c2, r1, r2, w);
  }
  static T outside(const I4GRID_TYPE& g) { return static_cast<T>(g.nodata); }
};

template <>
struct Api<std::int64_t> {
  static constexpr bool kXYSetter = true, kWindowSetter = true, kWindow = true, kXYGetter = true;
  using T = std::int64_t;
  static T get(const I8GRID_TYPE& g, int c, int r) { return ExtractI8ValueColRow(g, c, r); }
  static void set(I8GRID_TYPE& g, int c, int r, T v) { SetI8CellColRow(g, c, r, v); }
  static T getXY(const I8GRID_TYPE& g, double x, double y) { return ExtractI8ValueXY(g, x, y); }
  static void setXY(I8GRID_TYPE& g, double x, double y, T v) { SetI8CellXY(g, x, y, v); }
  static std::vector<T> getRow(const I8GRID_TYPE& g, int r) { return ExtractI8Row(g, r); }
  static void setRow(I8GRID_TYPE& g, int r, const std::vector<T>& v) { SetI8row(g, r, v); }
  static GridWindow<T> getWindow(const I8GRID_TYPE& g, int c1, int c2, int r1, int r2) {
    return ExtractWindowI8(g, c1, c2, r1, r2);
  }
  static void setWindow(I8GRID_TYPE& g, int c1, int c2, int r1, int r2, const GridWindow<T>& w) {
    setWindowI8(g, c1, c2, r1, r2, w);
  }
  static T outside(const I8GRID_TYPE&) { return -9999; }
};

template <>
struct Api<std::int8_t> {
  static constexpr bool kXYSetter = false, kWindowSetter = false, kWindow = false, kXYGetter = false;
  using T = std::int8_t;
  static T get(const I1GRID_TYPE& g, int c, int r) { return ExtractI1ValueColRow(g, c, r); }
  static void set(I1GRID_TYPE& g, int c, int r, T v) { SetI1Cell(g, c, r, v); }
  static T getXY(const I1GRID_TYPE&, double, double) { return 0; }
  static void setXY(I1GRID_TYPE&, double, double, T) {}
  static std::vector<T> getRow(const I1GRID_TYPE& g, int r) { return ExtractI1Row(g, r); }
  static void setRow(I1GRID_TYPE& g, int r, const std::vector<T>& v) { SetI1Row(g, r, v); }
  static GridWindow<T> getWindow(const I1GRID_TYPE&, int, int, int, int) { return {}; }
  static void setWindow(I1GRID_TYPE&, int, int, int, int, const GridWindow<T>&) {}
  static T outside(const I1GRID_TYPE&) { return -9; }
};

// Writes a 4 x 3 grid (cell size 10, lower-left corner at the origin) through every setter of the
// type and reads it back through every getter. Expected cells, row 1 first:
//   5 0 7 0      (7 by the XY setter where the type has one)
//   1 2 3 8      (row setter; 8 by the XY setter at a point inside the last column east of xmax)
//   0 9 10 6     (9, 10 by the window setter where the type has one)
template <typename T>
void run_every_getter_and_setter(Storage storage) {
  using A = Api<T>;
  SCOPED_TRACE(CellTraits<T>::name);
  ConsoleCapture cap;
  OwnedGrid<T> og;
  GridT<T>& g = og.g;
  make_grid(g, storage, 4, 3, 0.0f);

  A::setRow(g, 2, std::vector<T>{1, 2, 3, 4});
  EXPECT_EQ(g.rowAccess, storage == Storage::Disk);
  A::set(g, 1, 1, T(5));
  EXPECT_EQ(g.cellAccess, storage == Storage::Disk);
  A::set(g, 4, 3, T(6));
  if constexpr (A::kXYSetter) {
    A::setXY(g, 25.0, 25.0, T(7));  // cell (3, 1)
    A::setXY(g, 35.0, 15.0, T(8));  // cell (4, 2): east of xmax but inside the last column
    EXPECT_EQ(g.status, 0);
  }
  if constexpr (A::kWindowSetter) {
    GridWindow<T> w(2, 1, T(0));
    w(1, 1) = T(9);
    w(2, 1) = T(10);
    A::setWindow(g, 2, 3, 3, 3, w);
    EXPECT_EQ(g.cellAccess, storage == Storage::Disk);
  }
  const T x7 = A::kXYSetter ? T(7) : T(0), x8 = A::kXYSetter ? T(8) : T(4);
  const T w9 = A::kWindowSetter ? T(9) : T(0), w10 = A::kWindowSetter ? T(10) : T(0);
  const std::vector<T> want = {T(5), T(0), x7, T(0), T(1), T(2), T(3), x8, T(0), w9, w10, T(6)};
  EXPECT_EQ(all_cells(g), want);

  g.setCellAccess();
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c) {
      const T v = want[static_cast<size_t>((r - 1) * 4 + (c - 1))];
      EXPECT_EQ(A::get(g, c, r), v) << c << "," << r;
      if constexpr (A::kXYGetter) {
        // The cell's lower-left corner, the point that stands for it.
        EXPECT_EQ(A::getXY(g, (c - 1) * 10.0, (3 - r) * 10.0), v) << c << "," << r;
      }
    }
  EXPECT_EQ(A::get(g, 0, 1), A::outside(g));
  EXPECT_EQ(A::get(g, 1, 4), A::outside(g));
  if constexpr (A::kWindow) {
    const GridWindow<T> w = A::getWindow(g, 0, 5, 0, 4);
    ASSERT_EQ(w.ncols, 6);
    ASSERT_EQ(w.nrows, 5);
    for (int j = 1; j <= 5; ++j)
      for (int i = 1; i <= 6; ++i) {
        const int c = i - 1, r = j - 1;
        const bool in = c >= 1 && c <= 4 && r >= 1 && r <= 3;
        EXPECT_EQ(w(i, j), in ? want[static_cast<size_t>((r - 1) * 4 + (c - 1))] : A::outside(g))
            << i << "," << j;
      }
  }
  g.setRowAccess();
  for (int r = 1; r <= 3; ++r)
    EXPECT_EQ(A::getRow(g, r), std::vector<T>(want.begin() + (r - 1) * 4, want.begin() + r * 4)) << r;
  EXPECT_EQ(cap.text(), "");
}

class AccessOnBothStorages : public ::testing::TestWithParam<Storage> {
 protected:
  ScratchDir scratch_;
};

TEST_P(AccessOnBothStorages, EveryGetterAndSetterGivesTheSameCells) {
  run_every_getter_and_setter<float>(GetParam());
  run_every_getter_and_setter<double>(GetParam());
  run_every_getter_and_setter<std::int32_t>(GetParam());
  run_every_getter_and_setter<std::int64_t>(GetParam());
  run_every_getter_and_setter<std::int8_t>(GetParam());
}

// A row of `ncols` - 1 values is refused with the same message on both storages; nothing written.
TEST_P(AccessOnBothStorages, RowOfWrongLengthWritesNothing) {
  ConsoleCapture cap;
  const std::string msg = "Input row does not match grid number of columns";
  OwnedGrid<float> r4;
  make_grid(r4.g, GetParam(), 3, 2, 1.0f);
  SetR4row(r4.g, 1, std::vector<float>{7.0f, 7.0f});
  EXPECT_EQ(r4.g.status, -1);
  OwnedGrid<double> r8;
  make_grid(r8.g, GetParam(), 3, 2, 1.0f);
  SetR8Row(r8.g, 1, std::vector<double>{7.0, 7.0});
  OwnedGrid<std::int32_t> i4;
  make_grid(i4.g, GetParam(), 3, 2, 1.0f);
  SetI4row(i4.g, 1, std::vector<std::int32_t>{7, 7});
  OwnedGrid<std::int64_t> i8;
  make_grid(i8.g, GetParam(), 3, 2, 1.0f);
  SetI8row(i8.g, 2, std::vector<std::int64_t>{7, 7});
  OwnedGrid<std::int8_t> i1;
  make_grid(i1.g, GetParam(), 3, 2, 1.0f);
  SetI1Row(i1.g, 2, std::vector<std::int8_t>{7, 7});
  EXPECT_EQ(
      cap.lines(),
      concat({report_lines("SetR4row in Grid_Module", {msg}), report_lines("SetR8Row in Grid_Module", {msg}),
              report_lines("SetI4row in Grid_Module", {msg}), report_lines("SetI8row in Grid_Module", {msg}),
              report_lines("SetI1Row in Grid_Module", {msg})}));
  EXPECT_EQ(all_cells(r4.g), std::vector<float>(6, 1.0f));
  EXPECT_EQ(all_cells(r8.g), std::vector<double>(6, 1.0));
  EXPECT_EQ(all_cells(i4.g), std::vector<std::int32_t>(6, 1));
  EXPECT_EQ(all_cells(i8.g), std::vector<std::int64_t>(6, 1));
  EXPECT_EQ(all_cells(i1.g), std::vector<std::int8_t>(6, 1));
}

// Rows outside 1..nrows: SetR8Row reports, the others (SetI4row, SetI8row and SetI1Row included)
// write nothing and say nothing; SetR4row leaves status -1.
TEST_P(AccessOnBothStorages, RowOutsideTheGridWritesNothing) {
  ConsoleCapture cap;
  OwnedGrid<float> r4;
  make_grid(r4.g, GetParam(), 2, 2, 1.0f);
  SetR4row(r4.g, 0, std::vector<float>{7.0f, 7.0f});
  EXPECT_EQ(r4.g.status, -1);
  SetR4row(r4.g, 3, std::vector<float>{7.0f});  // range first: silent even with a wrong length
  EXPECT_EQ(cap.text(), "");
  OwnedGrid<std::int32_t> i4;
  make_grid(i4.g, GetParam(), 2, 2, 1.0f);
  SetI4row(i4.g, 0, std::vector<std::int32_t>{7, 7});
  SetI4row(i4.g, 3, std::vector<std::int32_t>{7, 7});
  OwnedGrid<std::int64_t> i8;
  make_grid(i8.g, GetParam(), 2, 2, 1.0f);
  SetI8row(i8.g, -1, std::vector<std::int64_t>{7, 7});
  OwnedGrid<std::int8_t> i1;
  make_grid(i1.g, GetParam(), 2, 2, 1.0f);
  SetI1Row(i1.g, 3, std::vector<std::int8_t>{7, 7});
  EXPECT_EQ(cap.text(), "");
  OwnedGrid<double> r8;
  make_grid(r8.g, GetParam(), 2, 2, 1.0f);
  SetR8Row(r8.g, 0, std::vector<double>{7.0, 7.0});
  EXPECT_EQ(cap.lines(), report_lines("SetR8Row in Grid_Module", {"Input row outside of grid range"}));
  EXPECT_EQ(all_cells(r4.g), std::vector<float>(4, 1.0f));
  EXPECT_EQ(all_cells(r8.g), std::vector<double>(4, 1.0));
  EXPECT_EQ(all_cells(i4.g), std::vector<std::int32_t>(4, 1));
  EXPECT_EQ(all_cells(i8.g), std::vector<std::int64_t>(4, 1));
  EXPECT_EQ(all_cells(i1.g), std::vector<std::int8_t>(4, 1));
}

// Cell setters outside the grid: each type's message; status -1 where the setter sets it.
TEST_P(AccessOnBothStorages, CellSettersOutsideTheGridReport) {
  ConsoleCapture cap;
  OwnedGrid<float> r4;
  make_grid(r4.g, GetParam(), 2, 2, 1.0f);
  SetR4CellColRow(r4.g, 3, 1, 5.0f);
  EXPECT_EQ(r4.g.status, -1);
  SetR4CellXY(r4.g, 25.0, 5.0, 5.0f);  // column 3
  OwnedGrid<double> r8;
  make_grid(r8.g, GetParam(), 2, 2, 1.0f);
  r8.g.status = 0;
  SetR8Cell(r8.g, 1, 0, 5.0);
  EXPECT_EQ(r8.g.status, 0);  // not touched
  OwnedGrid<std::int32_t> i4;
  make_grid(i4.g, GetParam(), 2, 2, 1.0f);
  SetI4Cell(i4.g, 0, 1, 5);
  EXPECT_EQ(i4.g.status, -1);
  OwnedGrid<std::int64_t> i8;
  make_grid(i8.g, GetParam(), 2, 2, 1.0f);
  SetI8CellColRow(i8.g, 1, 3, 5);
  SetI8CellXY(i8.g, 5.0, -5.0, 5);  // row 3
  EXPECT_EQ(i8.g.status, -1);
  OwnedGrid<std::int8_t> i1;
  make_grid(i1.g, GetParam(), 2, 2, 1.0f);
  SetI1Cell(i1.g, 3, 3, 5);
  EXPECT_EQ(i1.g.status, -1);
  EXPECT_EQ(cap.lines(),
            concat({report_lines("SetR4CellColRow in Grid_Module", {"Location outside of grid extent"}),
                    report_lines("SetR4CellXY in Grid_Module", {"Location outside of grid extent"}),
                    report_lines("SetR8Cell in Grid_Module", {"Location outside grid extent"}),
                    report_lines("SetI4Cell in Grid_Module", {"Location out of range"}),
                    report_lines("SetI8CellColRow in Grid_Module", {"Location outside grid extent"}),
                    report_lines("SetI8CellXY in Grid_Module", {"Location outside grid extent"}),
                    report_lines("SetI1Cell in Grid_Module", {"Location out of range"})}));
  EXPECT_EQ(all_cells(r4.g), std::vector<float>(4, 1.0f));
  EXPECT_EQ(all_cells(i8.g), std::vector<std::int64_t>(4, 1));
}

INSTANTIATE_TEST_SUITE_P(Storages, AccessOnBothStorages, ::testing::Values(Storage::Memory, Storage::Disk),
                         testing::storage_name);

// The outside and fill values of each type; the header's nodata (-5.5 here) is used only where the
// table says so, and no getter writes to the console.
TEST(AccessOutsideValues, FollowTheTableOfEachType) {
  ConsoleCapture cap;
  OwnedGrid<float> r4;
  make_grid(r4.g, Storage::Memory, 2, 2, 1.0f, -5.5f);
  EXPECT_EQ(ExtractR4ValueColRow(r4.g, 0, 1), -5.5f);
  EXPECT_EQ(ExtractR4ValueColRow(r4.g, 1, 3), -5.5f);  // row nrows + 1
  EXPECT_EQ(ExtractR4ValueXY(r4.g, -1.0, 5.0), -5.5f);
  EXPECT_EQ(ExtractR4Row(r4.g, 0), std::vector<float>(2, -9999.0f));

  OwnedGrid<double> r8;
  make_grid(r8.g, Storage::Memory, 2, 2, 1.0f, -5.5f);
  EXPECT_EQ(ExtractR8ValueColRow(r8.g, 3, 1), -5.5);
  EXPECT_EQ(ExtractR8ValueXY(r8.g, 5.0, 30.0), -5.5);
  EXPECT_EQ(ExtractR8row(r8.g, 3), std::vector<double>(2, -9999.0));

  OwnedGrid<std::int32_t> i4;
  make_grid(i4.g, Storage::Memory, 2, 2, 1.0f, -5.5f);
  EXPECT_EQ(ExtractI4ValueColRow(i4.g, 0, 0), -5);  // nodata truncated toward zero
  EXPECT_EQ(ExtractI4ValueXY(i4.g, 15.0, -1.0), -9999);
  EXPECT_EQ(ExtractI4Row(i4.g, -2), std::vector<std::int32_t>(2, -9999));

  OwnedGrid<std::int64_t> i8;
  make_grid(i8.g, Storage::Memory, 2, 2, 1.0f, -5.5f);
  EXPECT_EQ(ExtractI8ValueColRow(i8.g, 3, 3), -9999);
  EXPECT_EQ(ExtractI8ValueColRow(i8.g, 3, 3, 42), 42);
  EXPECT_EQ(ExtractI8ValueColRow(i8.g, 2, 2, 42), 1);
  EXPECT_EQ(ExtractI8ValueXY(i8.g, 10.5, 10.5), -9999);  // north of ymax, inside the top row
  EXPECT_EQ(ExtractI8Row(i8.g, 3), std::vector<std::int64_t>(2, -9999));

  OwnedGrid<std::int8_t> i1;
  make_grid(i1.g, Storage::Memory, 2, 2, 1.0f, -5.5f);
  EXPECT_EQ(ExtractI1ValueColRow(i1.g, 0, 1), -9);
  EXPECT_EQ(ExtractI1Row(i1.g, 0), std::vector<std::int8_t>(2, -1));
  EXPECT_EQ(cap.text(), "");
}

// Points inside the last column east of xmax (and inside the top row north of ymax) are outside
// for the getters by x and y, but the setters by x and y write their cell.
TEST(AccessByCoordinates, LastColumnEastOfXmaxIsOutsideForGettersOnly) {
  ConsoleCapture cap;
  OwnedGrid<float> r4;
  make_grid(r4.g, Storage::Memory, 3, 3, 1.0f);
  EXPECT_EQ(ExtractR4ValueXY(r4.g, 25.0, 5.0), -9999.0f);
  SetR4CellXY(r4.g, 25.0, 5.0, 4.0f);
  EXPECT_EQ(r4.g.status, 0);
  EXPECT_EQ(r4.g.val(3, 3), 4.0f);
  OwnedGrid<std::int32_t> i4;
  make_grid(i4.g, Storage::Memory, 3, 3, 1.0f, -5.0f);
  EXPECT_EQ(ExtractI4ValueXY(i4.g, 25.0, 5.0), -9999);
  EXPECT_EQ(ExtractI4ValueXY(i4.g, 20.0, 0.0), 1);  // xmax itself is inside
  EXPECT_EQ(cap.text(), "");
}

// The bilinear lookup of ExtractR4ValueXY on an inner cell (col 2, row 3 of a 4 x 4 grid, corner
// (10, 10)) whose cell, east, north and north-east neighbours hold 1, 2, 3, 4.
class R4Interpolation : public ::testing::Test {
 protected:
  void SetUp() override {
    make_grid(g_.g, Storage::Memory, 4, 4, 0.0f);
    g_.g.val(2, 3) = 1.0f;  // P, lower-left corner (10, 10)
    g_.g.val(3, 3) = 2.0f;  // E
    g_.g.val(2, 2) = 3.0f;  // N
    g_.g.val(3, 2) = 4.0f;  // NE
  }
  OwnedGrid<float> g_;
};

TEST_F(R4Interpolation, InnerCellIsBilinear) {
  const R4GRID_TYPE& g = g_.g;
  EXPECT_FLOAT_EQ(ExtractR4ValueXY(g, 15.0, 15.0), 2.5f);
  EXPECT_EQ(ExtractR4ValueXY(g, 10.0, 10.0), 1.0f);
  EXPECT_FLOAT_EQ(ExtractR4ValueXY(g, 12.5, 12.5), 1.75f);
  EXPECT_EQ(ExtractR4ValueXY(g, 15.0, 15.0, false), 1.0f);
  EXPECT_EQ(ExtractR4ValueXY(g, 15.0, 15.0, std::nullopt, true), 1.0f);
  EXPECT_EQ(ExtractR4ValueXY(g, 15.0, 15.0, true, true), -9999.0f);
}

TEST_F(R4Interpolation, NodataNeighbourGivesTheCellsOwnValue) {
  g_.g.val(3, 2) = -9999.0f;
  EXPECT_EQ(ExtractR4ValueXY(g_.g, 15.0, 15.0), 1.0f);
  g_.g.val(2, 3) = -9999.0f;
  EXPECT_EQ(ExtractR4ValueXY(g_.g, 15.0, 15.0), -9999.0f);
  g_.g.val(2, 3) = -20000.0f;  // below nodata counts as missing too
  g_.g.val(3, 2) = 4.0f;
  EXPECT_EQ(ExtractR4ValueXY(g_.g, 15.0, 15.0), -9999.0f);
}

TEST_F(R4Interpolation, EdgeCellsAreNotInterpolated) {
  R4GRID_TYPE& g = g_.g;
  g.val(1, 4) = 8.0f;  // south-west corner cell, lower-left (0, 0)
  EXPECT_EQ(ExtractR4ValueXY(g, 5.0, 5.0), 8.0f);
  g.val(4, 2) = 6.0f;  // last column
  EXPECT_EQ(ExtractR4ValueXY(g, 30.0, 25.0), 6.0f);
}

// With `wholeCells` the last column and the top row are inside up to the grid's outer edges, so a
// cell centre there gives the cell's own value (edge rule); beyond the outer edges stays nodata.
TEST_F(R4Interpolation, WholeCellsTakesTheLastColumnAndTopRowUpToTheOuterEdges) {
  R4GRID_TYPE& g = g_.g;
  g.val(4, 2) = 6.0f;  // last column, lower-left (30, 20)
  g.val(2, 1) = 7.0f;  // top row, lower-left (10, 30)
  g.val(4, 1) = 9.0f;  // north-east corner cell
  struct Case {
    double x, y;
    float byDefault, wholeCells;
  };
  const Case cases[] = {{35.0, 25.0, -9999.0f, 6.0f},     {15.0, 35.0, -9999.0f, 7.0f},
                        {35.0, 35.0, -9999.0f, 9.0f},     {15.0, 15.0, 2.5f, 2.5f},
                        {40.0, 25.0, -9999.0f, -9999.0f}, {40.5, 25.0, -9999.0f, -9999.0f},
                        {15.0, 40.5, -9999.0f, -9999.0f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ExtractR4ValueXY(g, c.x, c.y), c.byDefault) << c.x << ", " << c.y;
    EXPECT_FLOAT_EQ(ExtractR4ValueXY(g, c.x, c.y, std::nullopt, std::nullopt, true), c.wholeCells)
        << c.x << ", " << c.y;
  }
}

// ExtractR8ValueXY has no edge rule: in the last column the missing eastern neighbours give the
// cell's own value; in the first column the point is interpolated.
TEST(R8Interpolation, EdgeCellsUseTheNodataRule) {
  OwnedGrid<double> og;
  make_grid(og.g, Storage::Memory, 3, 3, 0.0f);
  R8GRID_TYPE& g = og.g;
  g.val(3, 2) = 6.0;
  EXPECT_EQ(ExtractR8ValueXY(g, 20.0, 15.0), 6.0);
  g.val(1, 3) = 1.0;
  g.val(2, 3) = 2.0;
  g.val(1, 2) = 3.0;
  g.val(2, 2) = 4.0;
  EXPECT_DOUBLE_EQ(ExtractR8ValueXY(g, 5.0, 5.0), 2.5);
}

// The inline lookup of in-memory grids gives, bit for bit, what the plain form (GetColRow, GetXY,
// checked reads) gives: random frames and cells with nodata, points inside, outside, on and beside
// cell borders and the extent's edges, and NaN; R4 with its edge rule, R8 without.
TEST(InterpolationInMemory, InlineFormEqualsThePlainForm) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    OwnedGrid<float> r4;
    make_random_grid(r4.g, rng);
    for (const auto& [x, y] : probe_points(r4.g, rng, 400)) {
      const float want = plain_interpolated(r4.g, x, y, true);
      ASSERT_TRUE(same_bits(ExtractR4ValueXY(r4.g, x, y), want)) << "R4 at " << x << ", " << y;
      ASSERT_TRUE(same_bits(ExtractR4ValueXY(r4.g, x, y, true, false), want)) << "R4 at " << x << ", " << y;
    }
    OwnedGrid<double> r8;
    make_random_grid(r8.g, rng);
    for (const auto& [x, y] : probe_points(r8.g, rng, 400)) {
      ASSERT_TRUE(same_bits(ExtractR8ValueXY(r8.g, x, y), plain_interpolated(r8.g, x, y, false)))
          << "R8 at " << x << ", " << y;
    }
  }
}

// A scratch-file grid in row access: the getters report and return their outside values without
// switching; the setters switch to cell access and write.
TEST(ScratchGridAccess, GettersNeedTheModeSettersSwitchIt) {
  ScratchDir scratch;
  ConsoleCapture cap;
  OwnedGrid<float> og;
  make_grid(og.g, Storage::Disk, 3, 3, 1.0f);
  R4GRID_TYPE& g = og.g;
  ASSERT_TRUE(g.rowAccess);
  EXPECT_EQ(ExtractR4ValueColRow(g, 2, 2), -9999.0f);
  EXPECT_EQ(ExtractR4ValueXY(g, 15.0, 15.0), -9999.0f);
  EXPECT_EQ(cap.lines(), concat({report_lines("ExtractR4ValueColRow in Grid_Module", {"cellAccess not set"}),
                                 report_lines("ExtractR4ValueXY in Grid_Module", {"cellAccess not set"})}));
  EXPECT_TRUE(g.rowAccess);
  EXPECT_FALSE(g.cellAccess);
  cap.clear();
  SetR4CellColRow(g, 2, 2, 5.0f);
  EXPECT_EQ(g.status, 0);
  EXPECT_TRUE(g.cellAccess);
  EXPECT_EQ(ExtractR4ValueColRow(g, 2, 2), 5.0f);
  EXPECT_EQ(ExtractR4Row(g, 1), std::vector<float>(3, -9999.0f));
  EXPECT_EQ(cap.lines(), report_lines("ExtractR4Row in Grid_Module", {"rowAccess not set"}));
}

TEST(ScratchGridAccess, WindowsNeedCellAccessAndSettersLeaveIt) {
  ScratchDir scratch;
  ConsoleCapture cap;
  OwnedGrid<std::int32_t> i4;
  make_grid(i4.g, Storage::Disk, 3, 3, 1.0f);
  const GridWindow<std::int32_t> w = ExtractWindowI4(i4.g, 1, 2, 1, 2);
  EXPECT_EQ(w.cells, std::vector<std::int32_t>(4, -9999));
  EXPECT_EQ(cap.lines(), report_lines("ExtractWindowI4 in Grid_Module", {"cellAccess not set"}));
  EXPECT_TRUE(i4.g.rowAccess);

  cap.clear();
  OwnedGrid<float> r4;
  make_grid(r4.g, Storage::Disk, 3, 3, 1.0f);
  GridWindow<float> in(2, 2, 3.0f);
  setWindowR4(r4.g, 2, 3, 2, 3, in);
  EXPECT_TRUE(r4.g.cellAccess);
  EXPECT_EQ(all_cells(r4.g), (std::vector<float>{1, 1, 1, 1, 3, 3, 1, 3, 3}));
  EXPECT_EQ(cap.text(), "");
}

TEST(WindowAccess, EmptyAndPartlyOutsideWindows) {
  ConsoleCapture cap;
  OwnedGrid<float> og;
  make_grid(og.g, Storage::Memory, 3, 2, 1.0f, -7.0f);
  R4GRID_TYPE& g = og.g;
  EXPECT_TRUE(ExtractR4Window(g, 2, 1, 1, 2).empty());
  EXPECT_TRUE(ExtractR4Window(g, 1, 2, 2, 1).empty());
  const GridWindow<float> w = ExtractR4Window(g, 3, 4, 2, 3);
  EXPECT_EQ(w.cells, (std::vector<float>{1.0f, -7.0f, -7.0f, -7.0f}));

  // A window setter partly outside: the inside cells are written, each outside one reported.
  GridWindow<float> in(2, 2, 5.0f);
  setWindowR4(g, 3, 4, 2, 3, in);
  EXPECT_EQ(g.cells, (std::vector<float>{1, 1, 1, 1, 1, 5}));
  const auto outside = report_lines("SetR4CellColRow in Grid_Module", {"Location outside of grid extent"});
  EXPECT_EQ(cap.lines(), concat({outside, outside, outside}));
}

// A setter whose switch to cell access fails writes nothing and leaves status -1.
TEST(ScratchGridAccess, FailedSwitchWritesNothing) {
  ScratchDir scratch;
  ConsoleCapture cap;
  OwnedGrid<std::int32_t> og;
  make_grid(og.g, Storage::Disk, 2, 2, 1.0f);
  I4GRID_TYPE& g = og.g;
  ASSERT_EQ(std::remove(g.scratchFile.c_str()), 0);  // the reopening in cell access must fail
  cap.clear();
  SetI4Cell(g, 1, 1, 5);
  EXPECT_EQ(g.status, -1);
  EXPECT_FALSE(g.cellAccess);
  const std::vector<std::string> lines = cap.lines();
  ASSERT_GE(lines.size(), 3u);
  const std::vector<std::string> tail(lines.end() - 3, lines.end());
  EXPECT_EQ(tail, report_lines("SetI4Cell in Grid_Module", {"SetCellAccess failed"}));
}

}  // namespace
}  // namespace kestrand
