// Access modes of the grid operations on scratch-file grids: one row per operation (and per path
// where an operation has several) gives the mode each grid ends in from either entry mode, the
// status word afterwards and the console lines; the same operation on in-memory grids gives the
// same cells and results.
#include "grid/grid_op_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "grid/flood_fill.h"
#include "grid/grid_arithmetic.h"
#include "grid/grid_buffers.h"
#include "grid/grid_masks.h"
#include "grid/grid_scalar_ops.h"
#include "grid/grid_statistics.h"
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

// A status word no operation sets: a grid whose status is left alone still holds it afterwards.
constexpr int kUntouched = 7;

// The grids of one run, all in memory or all in scratch files; 3 x 3 cells of 10 m at (0, 0) with
// nodata -9999 unless noted.
struct Grids {
  Owned<float> r4, r4Other, r4Small, r4Far;
  Owned<double> r8;
  Owned<std::int32_t> i4, i4Mask, i4NoPositive;
  Owned<std::int64_t> i8, i8Mask, i8Far;
  Owned<std::int8_t> i1;

  explicit Grids(bool disk) {
    make_grid<float>(r4.g, disk, {{1, 2, 3}, {4, -9999, 6}, {7, 8, 9}});
    make_grid<float>(r4Other.g, disk, {{2, 2, 2}, {2, 2, -9999}, {1, 1, 1}});
    // 2 x 2 cells on the same lattice at (10, 0), and far away at (1000, 1000).
    make_grid<float>(r4Small.g, disk, {{100, 200}, {300, 400}}, -9999.0f, 10.0, 0.0);
    make_grid<float>(r4Far.g, disk, {{1, 1}, {1, 1}}, -9999.0f, 1000.0, 1000.0);
    make_grid<double>(r8.g, disk, {{1, 2, 3}, {4, -9999, 6}, {7, 8, 9}});
    make_grid<std::int32_t>(i4.g, disk, {{0, 0, 0}, {0, 5, 0}, {0, 0, -9999}});
    make_grid<std::int32_t>(i4Mask.g, disk, {{-9999, 1, 1}, {1, -1, 1}, {1, 1, -9999}});
    make_grid<std::int32_t>(i4NoPositive.g, disk, {{0, -1}, {-9999, 0}});
    make_grid<std::int64_t>(i8.g, disk, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    // Masks of nodata 0 and only 0 cells: at (10, 0) they mask by coordinates and buffered; far
    // away every point of the masked grid reads -9999 from them and nothing is masked.
    make_grid<std::int64_t>(i8Mask.g, disk, {{0, 0}, {0, 0}}, 0.0f, 10.0, 0.0);
    make_grid<std::int64_t>(i8Far.g, disk, {{0, 0}, {0, 0}}, 0.0f, 1000.0, 1000.0);
    make_grid<std::int8_t>(i1.g, disk, {{-20, 3}, {1, -30}}, -9.0f);
  }
  std::vector<GRID_HEADER*> all() {
    return {&r4.g,     &r4Other.g,      &r4Small.g, &r4Far.g,  &r8.g,    &i4.g,
            &i4Mask.g, &i4NoPositive.g, &i8.g,      &i8Mask.g, &i8Far.g, &i1.g};
  }
};

// What an operation touched: the grid it works on, a second grid it reads (or null), and any
// results it gives (statistics, the cells of a new grid).
struct Touched {
  GRID_HEADER* first = nullptr;
  GRID_HEADER* second = nullptr;
  std::vector<double> results;
};

// The cells of a grid of any type, as 8-byte reals.
std::vector<double> cells_as_double(GRID_HEADER& g) {
  auto widen = [](const auto& cells) { return std::vector<double>(cells.begin(), cells.end()); };
  switch (g.cellType()) {
    case CellType::R4:
      return widen(cells_of(static_cast<R4GRID_TYPE&>(g)));
    case CellType::R8:
      return widen(cells_of(static_cast<R8GRID_TYPE&>(g)));
    case CellType::I4:
      return widen(cells_of(static_cast<I4GRID_TYPE&>(g)));
    case CellType::I8:
      return widen(cells_of(static_cast<I8GRID_TYPE&>(g)));
    case CellType::I1:
      return widen(cells_of(static_cast<I1GRID_TYPE&>(g)));
    default:
      return {};
  }
}

enum class Entry { Row, Cell };
// The access mode a scratch-file grid ends in: the one it came in with, row or cell access.
enum class End { Kept, Row, Cell };

struct ModeCase {
  const char* name;
  std::function<Touched(Grids&)> run;
  End first;
  End second;
  // The status word of the first grid after the call, entered in row access and in cell access.
  int statusFromRow;
  int statusFromCell;
  Lines console;
};

// Where a grid stands: true for cell access, false for row access.
bool ends_in_cells(End end, Entry entry) {
  if (end == End::Kept) return entry == Entry::Cell;
  return end == End::Cell;
}

Lines report_lines(const std::string& routine, const std::string& message) {
  return {"", " ERROR: " + routine, " " + message};
}

Touched grids_of(GRID_HEADER& first, GRID_HEADER* second = nullptr, std::vector<double> results = {}) {
  return Touched{&first, second, std::move(results)};
}

std::vector<ModeCase> mode_cases() {
  const int U = kUntouched;
  // Kept as written, two lines a case (the formatter would spread each over ten): the name and the
  // call, then where both grids end, the two status words and the console lines.
  // clang-format off
  return {
      // Masks: the by-row members leave both grids in row access; by coordinates and buffered, the
      // cell stores leave the masked grid in cell access and the mask is only read.
      {"MaskR4", [](Grids& g) { MaskR4(g.r4.g, g.i4Mask.g); return grids_of(g.r4.g, &g.i4Mask.g); },
       End::Row, End::Row, 0, 0, {}},
      {"R8MaskByRow", [](Grids& g) { R8MaskByRow(g.r8.g, g.i4Mask.g); return grids_of(g.r8.g, &g.i4Mask.g); },
       End::Row, End::Row, 0, 0, {}},
      {"I4MaskByRow", [](Grids& g) { I4MaskByRow(g.i4.g, g.i4Mask.g); return grids_of(g.i4.g, &g.i4Mask.g); },
       End::Row, End::Row, 0, 0, {}},
      {"R4Mask by row", [](Grids& g) { R4Mask(g.r4.g, g.i4Mask.g); return grids_of(g.r4.g, &g.i4Mask.g); },
       End::Row, End::Row, 0, 0, {}},
      {"R4Mask by coordinates", [](Grids& g) { R4Mask(g.r4.g, g.i8Mask.g); return grids_of(g.r4.g, &g.i8Mask.g); },
       End::Cell, End::Kept, 0, 0, {}},
      {"R4Mask by coordinates, nothing masked",
       [](Grids& g) { R4Mask(g.r4.g, g.i8Far.g); return grids_of(g.r4.g, &g.i8Far.g); }, End::Kept, End::Kept, 0, 0,
       {}},
      {"R4Mask buffered", [](Grids& g) { R4Mask(g.r4.g, g.i8Mask.g, 10.0); return grids_of(g.r4.g, &g.i8Mask.g); },
       End::Cell, End::Kept, 0, 0, {}},
      {"I4Mask by coordinates", [](Grids& g) { I4Mask(g.i4.g, g.i8Mask.g); return grids_of(g.i4.g, &g.i8Mask.g); },
       End::Cell, End::Kept, 0, 0, {}},
      {"R4MaskWithBuffer",
       [](Grids& g) { R4MaskWithBuffer(g.r4.g, g.i8Mask.g, 10.0); return grids_of(g.r4.g, &g.i8Mask.g); },
       End::Cell, End::Kept, 0, 0, {}},
      {"I4MaskWithBuffer",
       [](Grids& g) { I4MaskWithBuffer(g.i4.g, g.i8Mask.g, 10.0); return grids_of(g.i4.g, &g.i8Mask.g); },
       End::Cell, End::Kept, 0, 0, {}},
      {"MaskR4 of other dimensions", [](Grids& g) { MaskR4(g.r4.g, g.i8Mask.g); return grids_of(g.r4.g, &g.i8Mask.g); },
       End::Kept, End::Kept, -1, -1, report_lines("MaskR4 in Grid_Module", "Mask grid does not match dimensions of input grid")},
      {"MaskR4 of an unhandled mask type", [](Grids& g) { MaskR4(g.r4.g, g.i8.g); return grids_of(g.r4.g, &g.i8.g); },
       End::Row, End::Row, -1, -1, report_lines("MaskR4 in Grid_Module", "Unrecognized grid type")},
      {"R4Mask of an unsupported mask type",
       [](Grids& g) { R4Mask(g.r4.g, g.r4Small.g); return grids_of(g.r4.g, &g.r4Small.g); }, End::Kept, End::Kept, -1,
       -1, report_lines("R4Mask in Grid_Module", "Mask type not supported")},

      // Arithmetic: the inputs of a new grid are only read; in place, self takes the mode of its
      // row or cell stores and the other grid is only read.
      {"MultiplyR4Grids",
       [](Grids& g) {
         Owned<float> out;
         out.g = MultiplyR4Grids(g.r4.g, g.r4Other.g);
         return grids_of(g.r4.g, &g.r4Other.g, cells_as_double(out.g));
       },
       End::Kept, End::Kept, U, U, {}},
      {"DivideR4Grids",
       [](Grids& g) {
         Owned<float> out;
         out.g = DivideR4Grids(g.r4.g, g.r4Other.g);
         return grids_of(g.r4.g, &g.r4Other.g, cells_as_double(out.g));
       },
       End::Kept, End::Kept, U, U, {}},
      {"AddGridToR4", [](Grids& g) { AddGridToR4(g.r4.g, g.r4Other.g); return grids_of(g.r4.g, &g.r4Other.g); },
       End::Row, End::Kept, 0, 0, {}},
      {"SubtractGridFromR4",
       [](Grids& g) { SubtractGridFromR4(g.r4.g, g.r4Other.g); return grids_of(g.r4.g, &g.r4Other.g); }, End::Row,
       End::Kept, 0, 0, {}},
      {"MultiplyByGridR4",
       [](Grids& g) { MultiplyByGridR4(g.r4.g, g.r4Other.g); return grids_of(g.r4.g, &g.r4Other.g); }, End::Row,
       End::Kept, 0, 0, {}},
      {"AddGridToR4 by coordinates",
       [](Grids& g) { AddGridToR4(g.r4.g, g.r4Small.g); return grids_of(g.r4.g, &g.r4Small.g); }, End::Cell,
       End::Kept, 0, 0, {}},
      {"AddGridToR4 by coordinates, nothing stored",
       [](Grids& g) { AddGridToR4(g.r4.g, g.r4Far.g); return grids_of(g.r4.g, &g.r4Far.g); }, End::Kept, End::Kept, U,
       U, {}},

      // Scalar and cell-wise operations end in row access.
      {"scalarMultiplyR4", [](Grids& g) { scalarMultiplyR4(g.r4.g, 2.0f); return grids_of(g.r4.g); }, End::Row,
       End::Kept, 0, 0, {}},
      {"scalarMultiplyR8", [](Grids& g) { scalarMultiplyR8(g.r8.g, 2.0); return grids_of(g.r8.g); }, End::Row,
       End::Kept, 0, 0, {}},
      {"scalarAddR4", [](Grids& g) { scalarAddR4(g.r4.g, 2.0f); return grids_of(g.r4.g); }, End::Row, End::Kept, 0,
       0, {}},
      {"ValueMinusR4Grid", [](Grids& g) { ValueMinusR4Grid(g.r4.g, 2.0f); return grids_of(g.r4.g); }, End::Row,
       End::Kept, 0, 0, {}},
      {"ValueMinusR8Grid", [](Grids& g) { ValueMinusR8Grid(g.r8.g, 2.0); return grids_of(g.r8.g); }, End::Row,
       End::Kept, 0, 0, {}},
      {"SetToMinR4", [](Grids& g) { SetToMinR4(g.r4.g, 5.0f); return grids_of(g.r4.g); }, End::Row, End::Kept, 0, 0,
       {}},
      {"SetNegativeR4", [](Grids& g) { SetNegativeR4(g.r4.g, 2, 3, 1, 2); return grids_of(g.r4.g); }, End::Row,
       End::Kept, 0, 0, {}},
      {"SetPositiveR4",
       [](Grids& g) {
         SetNegativeR4(g.r4.g);
         SetPositiveR4(g.r4.g, 2);
         return grids_of(g.r4.g);
       },
       End::Row, End::Kept, 0, 0, {}},
      {"SetNegativeR4, empty window", [](Grids& g) { SetNegativeR4(g.r4.g, 3, 2); return grids_of(g.r4.g); },
       End::Row, End::Kept, 0, 0, {}},
      {"SetPositiveR4, empty window", [](Grids& g) { SetPositiveR4(g.r4.g, 1, 3, 3, 2); return grids_of(g.r4.g); },
       End::Row, End::Kept, 0, 0, {}},
      {"resetNodataValueR4", [](Grids& g) { resetNodataValueR4(g.r4.g, -1.0f); return grids_of(g.r4.g); }, End::Row,
       End::Kept, 0, 0, {}},
      // Its row stores leave the status alone; only a switch to row access sets it.
      {"resetNodataValueR8", [](Grids& g) { resetNodataValueR8(g.r8.g, -1.0f); return grids_of(g.r8.g); }, End::Row,
       End::Kept, U, 0, {}},

      // Statistics only read.
      {"MinR4", [](Grids& g) { return grids_of(g.r4.g, nullptr, {MinR4(g.r4.g), MinR4(g.r4.g, CellRange{2, 3, 2, 3})}); },
       End::Kept, End::Kept, U, U, {}},
      {"MaxR4", [](Grids& g) { return grids_of(g.r4.g, nullptr, {MaxR4(g.r4.g), MaxR4(g.r4.g, CellRange{1, 2, 1, 2})}); },
       End::Kept, End::Kept, U, U, {}},
      {"MinI4", [](Grids& g) { return grids_of(g.i4.g, nullptr, {static_cast<double>(MinI4(g.i4.g, std::nullopt, true))}); },
       End::Kept, End::Kept, U, U, {}},
      {"maxI4", [](Grids& g) { return grids_of(g.i4.g, nullptr, {static_cast<double>(maxI4(g.i4.g))}); }, End::Kept,
       End::Kept, U, U, {}},
      {"MaxI1", [](Grids& g) { return grids_of(g.i1.g, nullptr, {static_cast<double>(MaxI1(g.i1.g))}); }, End::Kept,
       End::Kept, U, U, {}},
      {"CountValidR4", [](Grids& g) { return grids_of(g.r4.g, nullptr, {static_cast<double>(CountValidR4(g.r4.g))}); },
       End::Kept, End::Kept, U, U, {}},
      {"CountPositiveI4",
       [](Grids& g) { return grids_of(g.i4.g, nullptr, {static_cast<double>(CountPositiveI4(g.i4.g))}); }, End::Kept,
       End::Kept, U, U, {}},
      {"meanR4",
       [](Grids& g) {
         float mean = 0, variance = 0, sd = 0;
         meanR4(g.r4.g, mean, &variance, &sd);
         return grids_of(g.r4.g, nullptr, {mean, variance, sd});
       },
       End::Kept, End::Kept, U, U, {}},
      {"quantileR4 exact and approximate",
       [](Grids& g) {
         std::vector<float> exact, approximate;
         quantileR4(g.r4.g, {0.25f, 0.5f, 1.0f}, exact);
         quantileR4(g.r4.g, {0.25f, 0.5f, 1.0f}, approximate, true);
         std::vector<double> results(exact.begin(), exact.end());
         results.insert(results.end(), approximate.begin(), approximate.end());
         return grids_of(g.r4.g, nullptr, results);
       },
       End::Kept, End::Kept, U, U, {}},

      // Flood fills end in cell access, buffers in cell access or (value 1 or more) row access.
      {"Flood_I4queue", [](Grids& g) { Flood_I4queue(g.i4.g, 1, 1, 3); return grids_of(g.i4.g); }, End::Cell,
       End::Kept, 0, 0, {}},
      {"Flood_I4recursive", [](Grids& g) { Flood_I4recursive(g.i4.g, 1, 1, 3); return grids_of(g.i4.g); }, End::Cell,
       End::Kept, 0, 0, {}},
      {"Flood_I4queue with value 0", [](Grids& g) { Flood_I4queue(g.i4.g, 1, 1, 0); return grids_of(g.i4.g); },
       End::Kept, End::Kept, U, U, report_lines("Flood_I4queue in Grid_Module", "Cannot use zero for flood fill")},
      {"buffer with value -1", [](Grids& g) { buffer(g.i4.g, 10.0, -1); return grids_of(g.i4.g); }, End::Cell,
       End::Kept, 0, 0, {}},
      {"buffer with value 0", [](Grids& g) { buffer(g.i4.g, 10.0, 0); return grids_of(g.i4.g); }, End::Cell,
       End::Kept, 0, 0, {}},
      {"buffer with value 4", [](Grids& g) { buffer(g.i4.g, 15.0, 4); return grids_of(g.i4.g); }, End::Row,
       End::Kept, 0, 0, {}},
      {"buffer without positive cells",
       [](Grids& g) { buffer(g.i4NoPositive.g, 10.0, 4); return grids_of(g.i4NoPositive.g); }, End::Kept, End::Kept,
       U, U, report_lines("buffer in Grid_Module", "Grid has no values greater than zero")},
  };
  // clang-format on
}

TEST(GridOpAccessModes, EachOperationLeavesScratchGridsInItsDocumentedMode) {
  ScratchScope scratch;
  for (const ModeCase& c : mode_cases()) {
    SCOPED_TRACE(c.name);
    Grids memory(false);
    Touched inMemory;
    {
      ConsoleCapture capture;
      inMemory = c.run(memory);
      EXPECT_EQ(capture.lines(), c.console) << "in memory";
    }
    for (Entry entry : {Entry::Row, Entry::Cell}) {
      SCOPED_TRACE(entry == Entry::Row ? "entered in row access" : "entered in cell access");
      Grids disk(true);
      for (GRID_HEADER* g : disk.all()) {
        if (entry == Entry::Row) {
          g->setRowAccess();
        } else {
          g->setCellAccess();
        }
        ASSERT_EQ(g->status, 0);
        g->status = kUntouched;
      }
      ConsoleCapture capture;
      const Touched onDisk = c.run(disk);
      EXPECT_EQ(capture.lines(), c.console);
      ASSERT_NE(onDisk.first, nullptr);
      EXPECT_EQ(onDisk.first->cellAccess, ends_in_cells(c.first, entry)) << "cell access of the grid";
      EXPECT_NE(onDisk.first->cellAccess, onDisk.first->rowAccess);
      EXPECT_EQ(onDisk.first->status, entry == Entry::Row ? c.statusFromRow : c.statusFromCell);
      if (onDisk.second) {
        EXPECT_EQ(onDisk.second->cellAccess, ends_in_cells(c.second, entry))
            << "cell access of the second grid";
        EXPECT_NE(onDisk.second->cellAccess, onDisk.second->rowAccess);
        // A switch leaves status 0; a grid only read keeps its status.
        EXPECT_EQ(onDisk.second->status, c.second == End::Kept ? kUntouched : 0);
        EXPECT_EQ(cells_as_double(*onDisk.second), cells_as_double(*inMemory.second));
      }
      // The same cells and results as in memory.
      EXPECT_EQ(cells_as_double(*onDisk.first), cells_as_double(*inMemory.first));
      EXPECT_EQ(onDisk.results, inMemory.results);
    }
  }
}

}  // namespace
}  // namespace kestrand
