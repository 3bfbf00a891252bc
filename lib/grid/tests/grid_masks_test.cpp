#include "grid/grid_masks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "lib/grid/tests/grid_ops_test_support.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using gridops_test::cells_of;
using gridops_test::make_grid;
using gridops_test::Owned;
using gridops_test::ScratchScope;
using testing::ConsoleCapture;

using Lines = std::vector<std::string>;

int count_of(const std::vector<float>& cells, float v) {
  int n = 0;
  for (float c : cells) n += c == v;
  return n;
}

TEST(MaskByRow, EveryMaskTypeAndStorageMasksTheSameCells) {
  ScratchScope scratch;
  const std::vector<std::vector<float>> self = {{1, 2, 3}, {4, 5, 6}};
  // The mask's nodata (-9) at (2,1) and (3,2); the masks have other corners and cell sizes.
  for (bool disk : {false, true}) {
    SCOPED_TRACE(gridops_test::storage_label(disk));
    const std::vector<float> expected = {1, -9999, 3, 4, 5, -9999};
    {
      Owned<float> s;
      Owned<std::int32_t> m;
      make_grid(s.g, disk, self);
      make_grid<std::int32_t>(m.g, disk, {{0, -9, 7}, {1, 2, -9}}, -9.0f, 500.0, 700.0, 30.0);
      MaskR4(s.g, m.g);
      EXPECT_EQ(cells_of(s.g), expected);
      EXPECT_EQ(s->status, 0);
      if (disk) {
        EXPECT_TRUE(s->rowAccess && m->rowAccess);
      }
    }
    {
      Owned<float> s;
      Owned<std::int16_t> m;
      make_grid(s.g, disk, self);
      make_grid<std::int16_t>(m.g, disk, {{0, -9, 7}, {1, 2, -9}}, -9.0f);
      MaskR4(s.g, m.g);
      EXPECT_EQ(cells_of(s.g), expected);
    }
    {
      Owned<float> s;
      Owned<double> m;
      make_grid(s.g, disk, self);
      make_grid<double>(m.g, disk, {{0, -9, 7}, {1, 2, -9}}, -9.0f);
      MaskR4(s.g, m.g);
      EXPECT_EQ(cells_of(s.g), expected);
    }
    {
      // I4MaskByRow masks negative mask cells, whatever the mask's nodata.
      Owned<std::int32_t> s;
      Owned<float> m;
      make_grid<std::int32_t>(s.g, disk, {{1, 2, 3}, {4, 5, 6}});
      make_grid<float>(m.g, disk, {{-1, 0, 9999}, {-0.5f, 3, -9999}}, 9999.0f);
      I4MaskByRow(s.g, m.g);
      EXPECT_EQ(cells_of(s.g), (std::vector<std::int32_t>{-9999, 2, 3, -9999, 5, -9999}));
    }
    {
      // R8MaskByRow with the mask value 2.7 and a 4-byte integer mask masks the cells holding 2.
      Owned<double> s;
      Owned<std::int32_t> m;
      make_grid<double>(s.g, disk, {{1, 2, 3}});
      make_grid<std::int32_t>(m.g, disk, {{2, 3, 2}});
      R8MaskByRow(s.g, m.g, 2.7f);
      EXPECT_EQ(cells_of(s.g), (std::vector<double>{-9999, 2, -9999}));
      Owned<std::int64_t> m8;
      make_grid<std::int64_t>(m8.g, disk, {{-9999, 0, 0}});
      R8MaskByRow(s.g, m8.g);
      EXPECT_EQ(cells_of(s.g), (std::vector<double>{-9999, 2, -9999}));
      EXPECT_EQ(s->status, 0);
    }
  }
}

TEST(MaskByRow, FailuresReportAndKeepCells) {
  Owned<float> s;
  Owned<std::int64_t> m8;
  make_grid<float>(s.g, false, {{1, 2}});
  make_grid<std::int64_t>(m8.g, false, {{-9999, -9999}});
  {
    ConsoleCapture capture;
    MaskR4(s.g, m8.g);
    EXPECT_EQ(capture.lines(), (Lines{"", " ERROR: MaskR4 in Grid_Module", " Unrecognized grid type"}));
    EXPECT_EQ(s->status, -1);
  }
  Owned<std::int32_t> other;
  make_grid<std::int32_t>(other.g, false, {{1}, {2}});
  {
    ConsoleCapture capture;
    MaskR4(s.g, other.g);
    EXPECT_EQ(capture.lines(), (Lines{"", " ERROR: MaskR4 in Grid_Module",
                                      " Mask grid does not match dimensions of input grid"}));
  }
  EXPECT_EQ(s->cells, (std::vector<float>{1, 2}));
}

TEST(MaskDispatch, RealMaskOfOtherDimensionsIsNotSupported) {
  Owned<float> s;
  Owned<float> m;
  make_grid<float>(s.g, false, {{1, 2}, {3, 4}});
  make_grid<float>(m.g, false, {{-9999, -9999, -9999}});
  ConsoleCapture capture;
  R4Mask(s.g, m.g);
  EXPECT_EQ(capture.lines(), (Lines{"", " ERROR: R4Mask in Grid_Module", " Mask type not supported"}));
  EXPECT_EQ(s->cells, (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(s->status, -1);
}

TEST(MaskDispatch, FailedMemberIsReportedTwiceInOrder) {
  Owned<float> s;
  Owned<float> m;
  make_grid<float>(s.g, false, {{1, 2}, {3, 4}});
  make_grid<float>(m.g, false, {{-9999, -9999}, {-9999, -9999}});
  ConsoleCapture capture;
  R4Mask(s.g, m.g, 20.0);
  EXPECT_EQ(capture.lines(), (Lines{"", " ERROR: R4MaskWithBuffer in Grid_Module", " Mask type not supported",
                                    "", " ERROR: R4Mask in Grid_Module", " MaskWithBuffer failed"}));
  EXPECT_EQ(s->cells, (std::vector<float>{1, 2, 3, 4}));
}

TEST(MaskDispatch, ByCoordinatesWithEightByteMask) {
  ScratchScope scratch;
  for (bool disk : {false, true}) {
    SCOPED_TRACE(gridops_test::storage_label(disk));
    // self 3 x 2 cells of 10 m at (0, 0); the mask 2 x 2 cells of 10 m at (10, 0), nodata -9999.
    Owned<std::int32_t> s;
    Owned<std::int64_t> m;
    make_grid<std::int32_t>(s.g, disk, {{1, 2, 3}, {4, 5, 6}});
    make_grid<std::int64_t>(m.g, disk, {{-9999, 1}, {1, -9999}}, -9999.0f, 10.0, 0.0, 10.0);
    I4Mask(s.g, m.g);
    // Column 1 lies outside the mask and reads -9999, the mask's nodata: masked.
    EXPECT_EQ(cells_of(s.g), (std::vector<std::int32_t>{-9999, -9999, 3, -9999, 5, -9999}));
    EXPECT_EQ(s->status, 0);
    if (disk) {
      EXPECT_TRUE(s->cellAccess);
    }
  }
}

// A scratch-file grid whose switch to cell access fails: the cell store reports it (the R4 store
// through the switch's own lines, the I4 store adding its own) and the scan stops with status -1.
TEST(MaskDispatch, ByCoordinatesFailedCellStoreIsReportedByTheStore) {
  ScratchScope scratch;
  struct Case {
    const char* name;
    std::function<void(Owned<float>&, Owned<std::int32_t>&, Owned<std::int64_t>&)> run;
    bool realGrid;
    Lines storeLines;
  };
  const std::vector<Case> cases = {
      {"R4Mask",
       [](Owned<float>& r4, Owned<std::int32_t>&, Owned<std::int64_t>& m) { R4Mask(r4.g, m.g); },
       true,
       {}},
      {"I4Mask",
       [](Owned<float>&, Owned<std::int32_t>& i4, Owned<std::int64_t>& m) { I4Mask(i4.g, m.g); },
       false,
       {"", " ERROR: SetI4Cell in Grid_Module", " SetCellAccess failed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owned<float> r4;
    Owned<std::int32_t> i4;
    Owned<std::int64_t> m;
    make_grid<float>(r4.g, true, {{1, 2}});
    make_grid<std::int32_t>(i4.g, true, {{1, 2}});
    make_grid<std::int64_t>(m.g, false, {{-9999}});  // every cell of the masked grids is masked
    GRID_HEADER& self = c.realGrid ? static_cast<GRID_HEADER&>(r4.g) : static_cast<GRID_HEADER&>(i4.g);
    const std::string file = self.scratchFile;
    ASSERT_EQ(std::remove(file.c_str()), 0);  // the reopening in cell access must fail
    {
      ConsoleCapture capture;
      c.run(r4, i4, m);
      Lines expected = {"", " ERROR: SetCellAccess in Grid_Module",
                        " File could not be opened for write-access", " FILE: " + file};
      expected.insert(expected.end(), c.storeLines.begin(), c.storeLines.end());
      EXPECT_EQ(capture.lines(), expected);
    }
    EXPECT_EQ(self.status, -1);
    EXPECT_FALSE(self.cellAccess);
    std::ofstream(file).close();  // so that the grid's scratch file can be deleted
  }
}

TEST(MaskWithBuffer, RadiusOfThreeCellsKeepsTheFortyNineCellDisc) {
  ScratchScope scratch;
  for (bool disk : {false, true}) {
    SCOPED_TRACE(gridops_test::storage_label(disk));
    // A mask of nodata 0 with one cell of 1 in the centre: a cell is kept exactly when the centre
    // lies in the disc around it.
    std::vector<std::vector<std::int32_t>> maskRows(21, std::vector<std::int32_t>(21, 0));
    maskRows[10][10] = 1;
    Owned<std::int32_t> m;
    make_grid(m.g, disk, maskRows, 0.0f);
    if (disk) m->setCellAccess();
    Owned<float> s;
    make_grid(s.g, disk, std::vector<std::vector<float>>(21, std::vector<float>(21, 5.0f)));
    R4Mask(s.g, m.g, 30.0);  // d = 3, n = 4
    EXPECT_EQ(s->status, 0);
    const std::vector<float> cells = cells_of(s.g);
    EXPECT_EQ(count_of(cells, 5.0f), 49);
    auto kept = [&](int dc, int dr) { return cells[static_cast<size_t>((10 + dr) * 21 + 10 + dc)] == 5.0f; };
    for (int sgn : {-1, 1}) {
      EXPECT_TRUE(kept(4 * sgn, 0));
      EXPECT_TRUE(kept(3 * sgn, 2));
      EXPECT_TRUE(kept(3 * sgn, -2));
      EXPECT_FALSE(kept(3 * sgn, 3));
      EXPECT_FALSE(kept(3 * sgn, -3));
      EXPECT_FALSE(kept(4 * sgn, 1));
    }
  }
}

// The integer grid's buffered mask keeps the same 49-cell disc, called directly with a 4-byte
// mask and through I4Mask with an 8-byte one, in memory and in a scratch file.
TEST(MaskWithBuffer, IntegerGridKeepsTheFortyNineCellDiscWithEitherMaskWidth) {
  ScratchScope scratch;
  for (bool disk : {false, true}) {
    for (bool wide : {false, true}) {
      SCOPED_TRACE(std::string(gridops_test::storage_label(disk)) +
                   (wide ? " I8 mask via I4Mask" : " I4 mask"));
      Owned<std::int32_t> s;
      make_grid(s.g, disk, std::vector<std::vector<std::int32_t>>(21, std::vector<std::int32_t>(21, 5)));
      std::vector<std::int32_t> cells;
      if (wide) {
        std::vector<std::vector<std::int64_t>> rows(21, std::vector<std::int64_t>(21, 0));
        rows[10][10] = 1;
        Owned<std::int64_t> m;
        make_grid(m.g, disk, rows, 0.0f);
        if (disk) m->setCellAccess();
        I4Mask(s.g, m.g, 30.0);
      } else {
        std::vector<std::vector<std::int32_t>> rows(21, std::vector<std::int32_t>(21, 0));
        rows[10][10] = 1;
        Owned<std::int32_t> m;
        make_grid(m.g, disk, rows, 0.0f);
        if (disk) m->setCellAccess();
        I4MaskWithBuffer(s.g, m.g, 30.0);
      }
      EXPECT_EQ(s->status, 0);
      cells = cells_of(s.g);
      int kept = 0, masked = 0;
      for (std::int32_t v : cells) {
        kept += v == 5;
        masked += v == -9999;
      }
      EXPECT_EQ(kept, 49);
      EXPECT_EQ(masked, 21 * 21 - 49);
      auto at = [&](int dc, int dr) { return cells[static_cast<size_t>((10 + dr) * 21 + 10 + dc)]; };
      EXPECT_EQ(at(4, 0), 5);
      EXPECT_EQ(at(-3, 2), 5);
      EXPECT_EQ(at(3, 3), -9999);
      EXPECT_EQ(at(-4, 1), -9999);
    }
  }
}

// A huge radius reaches a mask that lies far from the masked cell: the whole mask then lies in
// the disc, and a mask of nodata cells only masks the cell (a bounded disc once kept it).
TEST(MaskWithBuffer, HugeRadiusReachesAMaskFarAway) {
  ScratchScope scratch;
  for (bool disk : {false, true}) {
    SCOPED_TRACE(gridops_test::storage_label(disk));
    Owned<std::int32_t> m;
    make_grid<std::int32_t>(m.g, disk,
                            std::vector<std::vector<std::int32_t>>(3, std::vector<std::int32_t>(3, -9999)));
    Owned<float> s;
    make_grid<float>(s.g, disk, {{5.0f}}, -9999.0f, -1000.0, 0.0, 10.0);  // 100 cells west of the mask
    R4MaskWithBuffer(s.g, m.g, 1.0e5);
    EXPECT_EQ(s->status, 0);
    EXPECT_EQ(cells_of(s.g), (std::vector<float>{-9999.0f}));
  }
}

}  // namespace
}  // namespace kestrand
