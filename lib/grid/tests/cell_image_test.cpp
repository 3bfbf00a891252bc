// Grids read whole from rasters whose records are their cells as they stand hold those cells as a
// private image of the data file: the cells must be the file's, every change must stay in the grid,
// and the file must be free to be replaced while the grid lives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "grid/cell_vector.h"
#include "grid/raster_reader.h"
#include "grid/raster_writer.h"
#include "platform/endian.h"
#include "platform/input_identity.h"
#include "platform/run_state.h"
#include "platform/run_stop.h"
#include "tests/support/access_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::OwnedGrid;
using testing::TempDir;

// 512 x 600 cells of 4 bytes: just over the smallest storage that may be an image.
constexpr int kCols = 512;
constexpr int kRows = 600;

template <typename T>
std::vector<T> pattern(size_t n) {
  std::vector<T> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<T>((i * 2654435761u) % 100003u) / static_cast<T>(7);
  return v;
}

template <typename T>
void write_raster(const TempDir& dir, const std::string& stem, const char* ext, const std::vector<T>& cells,
                  int ncols, int nrows, const std::string& extra = "") {
  std::vector<unsigned char> bytes(cells.size() * sizeof(T));
  for (size_t i = 0; i < cells.size(); ++i) put_le<T>(bytes.data() + i * sizeof(T), cells[i]);
  testing::write_binary_file(dir.file(stem + ext), bytes);
  testing::write_text_file(dir.file(stem + ".hdr"), "NCOLS " + std::to_string(ncols) + "\nNROWS " +
                                                        std::to_string(nrows) +
                                                        "\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 10\n" + extra);
}

template <typename T>
std::vector<T> file_cells(const std::string& path) {
  const std::vector<unsigned char> bytes = testing::read_binary_file(path);
  std::vector<T> v(bytes.size() / sizeof(T));
  for (size_t i = 0; i < v.size(); ++i) v[i] = get_le<T>(bytes.data() + i * sizeof(T));
  return v;
}

TEST(CellImage, WholeReadHoldsTheFilesCellsAndChangesStayInTheGrid) {
  TempDir dir;
  const size_t n = static_cast<size_t>(kCols) * kRows;
  std::vector<float> cells = pattern<float>(n);
  // Cells to be replaced on the way in: the file's nodata, a NaN and an infinity.
  cells[3] = -1.0f;
  cells[n / 2] = std::numeric_limits<float>::quiet_NaN();
  cells[n - 1] = std::numeric_limits<float>::infinity();
  write_raster(dir, "dem", ".flt", cells, kCols, kRows, "NODATA_VALUE -1\n");
  const std::vector<unsigned char> before = testing::read_binary_file(dir.file("dem.flt"));

  OwnedGrid<float> g;
  ReadGrid(g.g, dir.file("dem"));
  ASSERT_EQ(g.g.status, 0);
  ASSERT_TRUE(cell_storage::is_image(g.g.cells.data()));
  std::vector<float> expected = cells;
  expected[3] = expected[n / 2] = expected[n - 1] = -9999.0f;
  ASSERT_EQ(g.g.cells.size(), n);
  EXPECT_EQ(std::memcmp(g.g.cells.data(), expected.data(), n * sizeof(float)), 0);

  // A change of every cell of one row and of scattered cells stays in the grid.
  for (int c = 1; c <= kCols; ++c) g.g.cells[static_cast<size_t>(c - 1)] = 5.0f;
  for (size_t i = 1000; i < n; i += 40000) g.g.cells[i] = -7.0f;
  EXPECT_EQ(testing::read_binary_file(dir.file("dem.flt")), before);
  EXPECT_EQ(g.g.cells[0], 5.0f);
  EXPECT_EQ(g.g.cells[41000], -7.0f);

  // Read again, the file gives its own cells, not the first grid's changes.
  OwnedGrid<float> again;
  ReadGrid(again.g, dir.file("dem"));
  ASSERT_EQ(again.g.status, 0);
  EXPECT_EQ(std::memcmp(again.g.cells.data(), expected.data(), n * sizeof(float)), 0);

  // Released, the storage is no longer an image.
  const float* storage = g.g.cells.data();
  DestroyGrid(g.g);
  EXPECT_FALSE(cell_storage::is_image(storage));
}

TEST(CellImage, TheSourceFileCanBeReplacedWhileTheGridLives) {
  TempDir dir;
  const size_t n = static_cast<size_t>(kCols) * kRows;
  const std::vector<float> cells = pattern<float>(n);
  write_raster(dir, "dem", ".flt", cells, kCols, kRows);
  OwnedGrid<float> g;
  ReadGrid(g.g, dir.file("dem"));
  ASSERT_EQ(g.g.status, 0);
  ASSERT_TRUE(cell_storage::is_image(g.g.cells.data()));

  // The grid, changed, written over its own source: the new file holds the changed cells, and the
  // grid still holds them too.
  for (size_t i = 0; i < n; i += 3) g.g.cells[i] = 1.5f;
  std::vector<float> changed = cells;
  for (size_t i = 0; i < n; i += 3) changed[i] = 1.5f;
  WritefltR4(g.g, dir.file("dem"));
  ASSERT_EQ(g.g.status, 0);
  EXPECT_EQ(file_cells<float>(dir.file("dem.flt")), changed);
  EXPECT_EQ(std::memcmp(g.g.cells.data(), changed.data(), n * sizeof(float)), 0);

  // Another file written over the source's name changes nothing in the grid.
  write_raster(dir, "dem", ".flt", std::vector<float>(n, 0.0f), kCols, kRows);
  EXPECT_EQ(std::memcmp(g.g.cells.data(), changed.data(), n * sizeof(float)), 0);
}

TEST(CellImage, CopiesAndGrowthLeaveTheImageAndKeepTheCells) {
  TempDir dir;
  const size_t n = static_cast<size_t>(kCols) * kRows;
  const std::vector<std::int32_t> ids = pattern<std::int32_t>(n);
  write_raster(dir, "ids", ".int", ids, kCols, kRows);
  OwnedGrid<std::int32_t> g;
  ReadGrid(g.g, dir.file("ids"));
  ASSERT_EQ(g.g.status, 0);
  ASSERT_TRUE(cell_storage::is_image(g.g.cells.data()));
  EXPECT_EQ(g.g.cells, ids);

  // A copy is storage of its own.
  CellVector<std::int32_t> copy = g.g.cells;
  EXPECT_FALSE(cell_storage::is_image(copy.data()));
  EXPECT_EQ(copy, ids);
  copy[0] = -5;
  EXPECT_EQ(g.g.cells[0], ids[0]);

  // A move keeps the image; growth past its size moves the cells to the heap and lets it go.
  CellVector<std::int32_t> moved = std::move(g.g.cells);
  const std::int32_t* image = moved.data();
  EXPECT_TRUE(cell_storage::is_image(image));
  moved.push_back(77);
  EXPECT_FALSE(cell_storage::is_image(image));
  EXPECT_FALSE(cell_storage::is_image(moved.data()));
  ASSERT_EQ(moved.size(), n + 1);
  EXPECT_TRUE(std::equal(ids.begin(), ids.end(), moved.begin()));
  EXPECT_EQ(moved.back(), 77);
}

// A raster cut short by another program while a grid holds its image has lost cells the grid still
// needs. Nothing can be said from the bus error itself: the lost pages read as zeros and the image
// is marked lost, and the run's next check of its inputs (before any output replaces a file) stops
// it through the console, naming the file, even once the grid is gone.
TEST(CellImage, ASourceCutShortIsFoundByTheRunsCheckNamingTheFile) {
  TempDir dir;
  const size_t n = static_cast<size_t>(kCols) * kRows;
  const std::vector<float> cells = pattern<float>(n);
  write_raster(dir, "dem", ".flt", cells, kCols, kRows);
  const std::string data = dir.file("dem.flt");
  begin_input_run();
  {
    OwnedGrid<float> g;
    ReadGrid(g.g, dir.file("dem"));
    ASSERT_EQ(g.g.status, 0);
    ASSERT_TRUE(cell_storage::is_image(g.g.cells.data()));
    EXPECT_NO_THROW(check_inputs());
    ASSERT_EQ(::truncate(data.c_str(), 4096), 0);
    // The cells before the cut keep their values; the lost ones read as zeros.
    EXPECT_EQ(g.g.cells[1000], cells[1000]);
    const volatile float* last = &g.g.cells[n - 1];
    EXPECT_EQ(*last, 0.0f);
    g.g.cells[n - 2] = 5.0f;  // and the run may still write its own cells there
    EXPECT_EQ(g.g.cells[n - 2], 5.0f);
  }
  testing::ConsoleCapture capture;
  EXPECT_THROW(check_inputs(), RunStopped);
  EXPECT_TRUE(inputs_changed());
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{" ERROR: input " + data +
                                      " was changed by another program during this run; the run "
                                      "ends here, before its next output replaces any file"}));
  end_input_run();
  // The next run starts with no image lost.
  reset_run_state();
  begin_input_run();
  EXPECT_NO_THROW(check_inputs());
  end_input_run();
}

// Only whole reads of records in the grid's own form are images; the others read as before and
// give the same cells.
TEST(CellImage, ReadsThatConvertOrClipAreNotImages) {
  TempDir dir;
  const size_t n = static_cast<size_t>(kCols) * kRows;
  const std::vector<float> cells = pattern<float>(n);
  write_raster(dir, "dem", ".flt", cells, kCols, kRows);

  // A real64 grid of a real32 file.
  OwnedGrid<double> wide;
  ReadGrid(wide.g, dir.file("dem"));
  ASSERT_EQ(wide.g.status, 0);
  EXPECT_FALSE(cell_storage::is_image(wide.g.cells.data()));
  EXPECT_EQ(wide.g.cells[12345], static_cast<double>(cells[12345]));

  // A clipped read of the raster's western half.
  OwnedGrid<float> frame;
  frame.g.SetHeader(kCols / 2, kRows, 0.0, 0.0, 10.0);
  OwnedGrid<float> clipped;
  ReadGrid(clipped.g, dir.file("dem"), &frame.g);
  ASSERT_EQ(clipped.g.status, 0);
  EXPECT_FALSE(cell_storage::is_image(clipped.g.cells.data()));
  EXPECT_EQ(clipped.g.cells[static_cast<size_t>(kCols / 2) * 3 + 7],
            cells[static_cast<size_t>(kCols) * 3 + 7]);

  // A raster smaller than the smallest image.
  write_raster(dir, "small", ".flt", std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}, 2, 2);
  OwnedGrid<float> small;
  ReadGrid(small.g, dir.file("small"));
  ASSERT_EQ(small.g.status, 0);
  EXPECT_FALSE(cell_storage::is_image(small.g.cells.data()));
  EXPECT_EQ(small.g.cells, (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
}

}  // namespace
}  // namespace kestrand
