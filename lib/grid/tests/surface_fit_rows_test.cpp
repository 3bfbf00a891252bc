// The whole-grid surface fit on threads (fit_surface_rows): every output and the grid's status
// the plain one-thread loop's, rows handed on once each in row order, failures thrown again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "grid/neighbourhood.h"
#include "platform/threads.h"
#include "tests/support/access_test_support.h"

namespace kestrand {
namespace {

using testing::make_grid;
using testing::OwnedGrid;
using testing::Storage;

constexpr int kOutputs = 5;  // slope, plan, profile, Bcontour, G

// One row as Dorvique's pass fits it: eight, then four cells at a time, then one by one; a nodata
// cell keeps -1.
void fit_one_row(const R4GRID_TYPE& g, SurfaceFitPass& pass, int row, float* out) {
  constexpr int kLanes = SurfaceFitPass::kLanes;
  const std::int64_t first = static_cast<std::int64_t>(row - 1) * g.ncols;
  auto keep = [&](int col, const SurfaceFit& fit) {
    if (g.cells[static_cast<size_t>(first + col - 1)] == g.nodata) return;
    const float values[kOutputs] = {fit.slope, fit.plan, fit.profile, fit.bcon, static_cast<float>(fit.G)};
    for (int k = 0; k < kOutputs; ++k) out[static_cast<size_t>((col - 1) * kOutputs + k)] = values[k];
  };
  int col = 1;
  for (; col + 2 * kLanes - 1 <= g.ncols; col += 2 * kLanes) {
    SurfaceFit fits[2 * kLanes];
    pass.fit8(col, row, fits);
    for (int l = 0; l < 2 * kLanes; ++l) keep(col + l, fits[l]);
  }
  for (; col + kLanes - 1 <= g.ncols; col += kLanes) {
    SurfaceFit fits[kLanes];
    pass.fit4(col, row, fits);
    for (int l = 0; l < kLanes; ++l) keep(col + l, fits[l]);
  }
  for (; col <= g.ncols; ++col) {
    if (g.cells[static_cast<size_t>(first + col - 1)] == g.nodata) continue;
    SurfaceFit fit;
    pass.fit(col, row, fit);
    keep(col, fit);
  }
}

// A seeded DEM: a rough slope with flat plateaus, pits, nodata holes and a NaN, nodata along part
// of an edge.
void seeded_dem(R4GRID_TYPE& g, unsigned seed, int ncols, int nrows) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  make_grid(g, Storage::Memory, ncols, nrows, 0.0f, -9999.0f, 1000.0, 2000.0, 2.5);
  for (int r = 1; r <= nrows; ++r)
    for (int c = 1; c <= ncols; ++c) {
      const double k = u(rng);
      float z = static_cast<float>(40.0 * std::sin(0.21 * c) + 3.0 * r + 5.0 * u(rng));
      if ((c / 7 + r / 5) % 4 == 0) z = 120.0f;    // flats
      if ((c * 13 + r * 7) % 61 == 0) z -= 30.0f;  // pits
      if (k < 0.04 || (c == 1 && r % 3 == 0) || (r == nrows && c < ncols / 3)) z = g.nodata;
      g.val(c, r) = z;
    }
  g.val(ncols / 2, nrows / 2) = std::nanf("");
}

struct Result {
  std::vector<float> outputs;
  int status = 0;
  std::vector<std::vector<int>> emitted;  // per part, the rows in the order handed on
};

// The plain one-thread loop over the rows with one pass.
Result serial_fit(R4GRID_TYPE& g, float radius) {
  Result res;
  res.outputs.assign(static_cast<size_t>(g.ncols) * g.nrows * kOutputs, -1.0f);
  g.status = 7;
  SurfaceFitPass pass(g, radius, kAllSurfaceOutputs);
  for (int row = 1; row <= g.nrows; ++row)
    fit_one_row(g, pass, row, res.outputs.data() + static_cast<size_t>(row - 1) * g.ncols * kOutputs);
  res.status = g.status;
  return res;
}

// fit_surface_rows on the thread count in force: each row fitted into its slot and copied out,
// output k by part k % parts, when handed on, so that a slot reused too early shows.
Result rows_fit(R4GRID_TYPE& g, float radius, int parts) {
  Result res;
  const size_t rowSize = static_cast<size_t>(g.ncols) * kOutputs;
  res.outputs.assign(rowSize * static_cast<size_t>(g.nrows), -1.0f);
  res.emitted.resize(static_cast<size_t>(parts));
  const SurfaceFitRows plan = surface_fit_rows(g);
  std::vector<float> slots(rowSize * static_cast<size_t>(plan.slots()));
  g.status = 7;
  fit_surface_rows(
      g, radius, kAllSurfaceOutputs, plan,
      [&](SurfaceFitPass& pass, int row) {
        float* slot = slots.data() + static_cast<size_t>(plan.slot(row)) * rowSize;
        std::fill(slot, slot + rowSize, -1.0f);
        fit_one_row(g, pass, row, slot);
      },
      parts,
      [&](int row, int part) {
        const float* slot = slots.data() + static_cast<size_t>(plan.slot(row)) * rowSize;
        float* out = res.outputs.data() + static_cast<size_t>(row - 1) * rowSize;
        for (size_t i = 0; i < rowSize; ++i)
          if (static_cast<int>(i % kOutputs) % parts == part) out[i] = slot[i];
        res.emitted[static_cast<size_t>(part)].push_back(row);
      });
  res.status = g.status;
  return res;
}

TEST(SurfaceFitRows, EveryThreadCountGivesTheOneThreadOutputsBitForBit) {
  struct Case {
    int ncols, nrows;
    float radius;  // map units (cells of 2.5)
  };
  // Radii of 0.8, 2 and 6 cells: reflected samples, shrinking near every edge; a tall grid of many
  // bands, a wide one of one band, one narrower than a group of eight.
  const Case cases[] = {{41, 150, 5.0f}, {203, 19, 15.0f}, {6, 90, 2.0f}, {57, 64, 5.0f}};
  for (unsigned seed = 1; seed <= 3; ++seed)
    for (const Case& c : cases) {
      OwnedGrid<float> og;
      seeded_dem(og.g, seed, c.ncols, c.nrows);
      const Result want = serial_fit(og.g, c.radius);
      std::vector<int> inOrder;
      for (int row = 1; row <= c.nrows; ++row) inOrder.push_back(row);
      for (int threads : {1, 2, 3, 8}) {
        ThreadCountScope scope(threads, true);
        ASSERT_EQ(surface_fit_rows(og.g).threads, std::min(threads, c.nrows));
        const int parts = 1 + (threads + static_cast<int>(seed)) % 3;
        const Result got = rows_fit(og.g, c.radius, parts);
        const std::string what = "seed " + std::to_string(seed) + ", " + std::to_string(c.ncols) + " x " +
                                 std::to_string(c.nrows) + ", " + std::to_string(threads) + " threads, " +
                                 std::to_string(parts) + " parts";
        ASSERT_EQ(got.outputs.size(), want.outputs.size());
        EXPECT_EQ(std::memcmp(got.outputs.data(), want.outputs.data(), want.outputs.size() * sizeof(float)),
                  0)
            << what;
        EXPECT_EQ(got.status, want.status) << what;
        for (const std::vector<int>& rows : got.emitted) EXPECT_EQ(rows, inOrder) << what;
      }
    }
}

// The status of the last fitted cell, here a nodata-free row of fitted cells above a last row of
// nodata only: the one-thread status is 0, whatever row finishes last on threads.
TEST(SurfaceFitRows, StatusIsThatOfTheLastFitInRowOrder) {
  OwnedGrid<float> og;
  seeded_dem(og.g, 9, 30, 40);
  for (int c = 1; c <= 30; ++c) og.g.val(c, 40) = og.g.nodata;
  const Result want = serial_fit(og.g, 5.0f);
  for (int threads : {1, 3, 8}) {
    ThreadCountScope scope(threads, true);
    EXPECT_EQ(rows_fit(og.g, 5.0f, 2).status, want.status) << threads << " threads";
  }
}

// A small grid stays on one thread unless the count says any size; a scratch-file grid on one.
TEST(SurfaceFitRows, SmallAndScratchFileGridsStayOnOneThread) {
  OwnedGrid<float> small;
  seeded_dem(small.g, 4, 50, 50);
  {
    ThreadCountScope scope(8);
    EXPECT_EQ(surface_fit_rows(small.g).threads, 1);
  }
  ThreadCountScope scope(8, true);
  EXPECT_EQ(surface_fit_rows(small.g).threads, 8);
  EXPECT_EQ(surface_fit_rows(small.g).slots(), 2 * surface_fit_rows(small.g).bandRows);
  testing::ScratchDir scratch;
  OwnedGrid<float> disk;
  make_grid(disk.g, Storage::Disk, 50, 50);
  EXPECT_EQ(surface_fit_rows(disk.g).threads, 1);
  EXPECT_EQ(surface_fit_rows(disk.g).slots(), 1);
}

// A failure while fitting or handing on a row ends the pass and comes out of it; the rows handed
// on before it are in order and come before the failing row.
TEST(SurfaceFitRows, AFailureIsThrownAgainAfterTheThreadsStop) {
  OwnedGrid<float> og;
  seeded_dem(og.g, 5, 20, 120);
  for (int threads : {1, 4}) {
    ThreadCountScope scope(threads, true);
    for (bool inEmit : {false, true}) {
      const SurfaceFitRows plan = surface_fit_rows(og.g);
      std::vector<int> emitted;
      auto fitRow = [&](SurfaceFitPass&, int row) {
        if (!inEmit && row == 77) throw std::runtime_error("row 77");
      };
      auto emitRow = [&](int row, int) {
        if (inEmit && row == 77) throw std::runtime_error("row 77");
        emitted.push_back(row);
      };
      EXPECT_THROW(fit_surface_rows(og.g, 5.0f, kAllSurfaceOutputs, plan, fitRow, 1, emitRow),
                   std::runtime_error)
          << threads << " threads";
      for (size_t i = 0; i < emitted.size(); ++i) EXPECT_EQ(emitted[i], static_cast<int>(i) + 1);
      EXPECT_LT(emitted.size(), 77u);
    }
  }
}

}  // namespace
}  // namespace kestrand
