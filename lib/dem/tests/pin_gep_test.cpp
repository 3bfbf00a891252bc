#include "dem/pin_gep.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dem/d8.h"
#include "dem/dem.h"
#include "dem/surface_metrics.h"
#include "grid/grid_access.h"
#include "grid/grid_arithmetic.h"
#include "inputfile/utilities.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::TempDir;
using testing::write_tiny_flt;
using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<float>>;

const float kWest = static_cast<float>(1.5 * kPi);

// A DEM frame of 10 m cells with its `aspect` layer in memory (or in a scratch file), every
// angle `angle`.
void make_dem(DEM_TYPE& dem, int ncols, int nrows, float angle, bool onDisk = false) {
  dem.SetHeader(ncols, nrows, 0.0, 0.0, 10.0);
  CreateGrid(dem.aspect,
             {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = angle, .onDisk = onDisk});
}

void set_angle(DEM_TYPE& dem, int c, int r, float a) {
  if (!dem.aspect.onDisk) {
    dem.aspect.val(c, r) = a;
    return;
  }
  dem.aspect.setCellAccess();
  SetR4CellColRow(dem.aspect, c, r, a);
}

// Elevations of the plane z = 100 + 0.1 x on the DEM frame, in memory.
void make_plane_elev(DEM_TYPE& dem) {
  CreateGrid(dem.elev, {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = 0.0f});
  for (int r = 1; r <= dem.nrows; ++r)
    for (int c = 1; c <= dem.ncols; ++c)
      dem.elev.val(c, r) = 100.0f + 0.1f * static_cast<float>((c - 1) * 10);
}

// A scratch directory for grids kept on disk, reset afterwards.
class GetPinStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    int status = -1;
    OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, scratch.path() + "/");
    ASSERT_EQ(status, 0);
  }
  void TearDown() override { utilities_state().reset(); }
  TempDir scratch;
};

// ---- GetPin ----

TEST_F(GetPinStorage, PinSumsTheSharesOfItsNeighbours) {
  // Every cell drains due north except the south neighbour of (2,2), whose angle is the case's.
  struct Case {
    double angle;
    float centre;  // (2,2)
    float east;    // (3,2): 1.0 from its own south neighbour plus the rest of (2,3)'s flow
  } cases[] = {{0.0, 1.0f, 1.0f}, {kPi / 8.0, 0.5f, 1.5f}, {kPi / 4.0, 0.0f, 2.0f}};
  for (bool onDisk : {false, true}) {
    for (const Case& k : cases) {
      DEM_TYPE dem;
      make_dem(dem, 3, 3, 0.0f, onDisk);
      set_angle(dem, 2, 3, static_cast<float>(k.angle));
      R4GRID_TYPE pin;
      ConsoleCapture cap;
      GetPin(dem, pin);
      ASSERT_EQ(pin.status, 0);
      EXPECT_EQ(cap.lines(), (Lines{"   Calculating Pin"}));
      EXPECT_NEAR(ExtractR4ValueColRow(pin, 2, 2), k.centre, 1e-6f) << k.angle << " disk " << onDisk;
      EXPECT_NEAR(ExtractR4ValueColRow(pin, 3, 2), k.east, 1e-6f) << k.angle << " disk " << onDisk;
      // The southern row receives nothing; the northern row gets 1.0 from below.
      for (int c = 1; c <= 3; ++c) EXPECT_EQ(ExtractR4ValueColRow(pin, c, 3), 0.0f);
      EXPECT_EQ(ExtractR4ValueColRow(pin, 1, 1), 1.0f);
    }
  }
}

TEST(GetPin, NegativeAngleCellIsNodataAndEdgesCountInGridNeighboursOnly) {
  DEM_TYPE dem;
  make_dem(dem, 4, 3, 0.0f);
  dem.aspect.val(2, 2) = -1.0f;  // (2,3) still drains into it
  dem.aspect.val(4, 3) = kWest;  // a border cell draining west into (3,3)
  R4GRID_TYPE pin;
  ConsoleCapture cap;
  GetPin(dem, pin);
  ASSERT_EQ(pin.status, 0);
  EXPECT_EQ(pin.val(2, 2), -9999.0f);
  EXPECT_EQ(pin.val(2, 1), 0.0f);  // (2,2) has no direction and sends nothing
  EXPECT_EQ(pin.val(3, 3), 1.0f);
  EXPECT_EQ(pin.val(4, 2), 0.0f);  // (4,3) no longer drains north
  EXPECT_EQ(pin.nodata, -9999.0f);
}

TEST(GetPin, WrittenFileIsReadByTheNextCall) {
  TempDir dir;
  DEM_TYPE dem;
  make_dem(dem, 3, 3, 0.0f);
  dem.path = dir.path() + "/";
  dem.DEMID = "3";
  R4GRID_TYPE first;
  {
    ConsoleCapture cap;
    GetPin(dem, first, true);
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(cap.lines(), (Lines{"   Calculating Pin", " Created flt raster " + dir.path() + "/PIN_3"}));
  }
  EXPECT_TRUE(std::filesystem::exists(dir.file("PIN_3.flt")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("PIN_3.hdr")));

  // The angles change; the next call reads the file ("pin_" finds "PIN_") and writes nothing.
  dem.aspect.val(2, 3) = kWest;
  const auto written = std::filesystem::last_write_time(dir.file("PIN_3.flt"));
  R4GRID_TYPE second;
  ConsoleCapture cap;
  GetPin(dem, second, true);
  ASSERT_EQ(second.status, 0);
  EXPECT_EQ(cap.lines(), (Lines{" Readin PIN file"}));
  EXPECT_EQ(second.cells, first.cells);
  EXPECT_EQ(std::filesystem::last_write_time(dir.file("PIN_3.flt")), written);
}

TEST(GetPin, BrokenFileIsRebuiltAndReplaced) {
  TempDir dir;
  // A "pin_" file whose header has no frame.
  write_tiny_flt(dir.file("pin_4"), Rows{{1.0f}}, 0.0, 0.0, 10.0);
  testing::write_text_file(dir.file("pin_4.hdr"), "ncols 0\nnrows 0\ncellsize 10\n");
  DEM_TYPE dem;
  make_dem(dem, 2, 2, 0.0f);
  dem.path = dir.path() + "/";
  dem.DEMID = "4";
  R4GRID_TYPE pin;
  {
    ConsoleCapture cap;
    GetPin(dem, pin, true);
    ASSERT_EQ(pin.status, 0);
    const Lines lines = cap.lines();
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines.front(), " Readin PIN file");
    EXPECT_EQ(Lines(lines.end() - 6, lines.end()),
              (Lines{"", " ERROR: GetPin in DEM_Modul", " ReadGrid failed for " + dir.path() + "/pin_4.flt",
                     " Rebuilding Pin file", "   Calculating Pin",
                     " Created flt raster " + dir.path() + "/pin_4"}));
  }
  // The file of the other spelling was replaced, so the next call finds the good one.
  EXPECT_FALSE(std::filesystem::exists(dir.file("PIN_4.flt")));
  R4GRID_TYPE again;
  ConsoleCapture cap;
  GetPin(dem, again);
  ASSERT_EQ(again.status, 0);
  EXPECT_EQ(cap.lines(), (Lines{" Readin PIN file"}));
  EXPECT_EQ(again.cells, pin.cells);
}

TEST(GetPin, AngleLayerIsReadWhenAbsentAndFreedAgain) {
  TempDir dir;
  write_tiny_flt(dir.file("ang_6"), Rows{{0.0f, 0.0f}, {0.0f, 0.0f}}, 0.0, 0.0, 10.0);
  DEM_TYPE dem;
  dem.SetHeader(2, 2, 0.0, 0.0, 10.0);
  dem.path = dir.path() + "/";
  dem.DEMID = "6";
  R4GRID_TYPE pin;
  ConsoleCapture cap;
  GetPin(dem, pin);
  ASSERT_EQ(pin.status, 0);
  EXPECT_FALSE(dem.aspect.exists());
  EXPECT_EQ(pin.val(1, 1), 1.0f);
  EXPECT_EQ(pin.val(2, 2), 0.0f);

  dem.DEMID = "7";  // no such angle file
  R4GRID_TYPE none;
  cap.clear();
  GetPin(dem, none);
  EXPECT_EQ(none.status, -1);
  EXPECT_EQ(dem.status, -1);
  const Lines lines = cap.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
            (Lines{"", " ERROR: GetPin in DEM_Modul", " GetAspect Failed"}));
}

// ---- GetSlope ----

TEST(GetSlope, RadiusFollowsTheLengthScale) {
  // z = (column)^3 along each row: a radius of one cell and of two cells give different slopes.
  struct Case {
    double lengthScale;
    float slope;  // at column 4 (three cells from either edge)
  } cases[] = {{5.0, (6.0f * 16.0f + 2.0f) / 20.0f},
               {20.0, (6.0f * 16.0f + 2.0f) / 20.0f},
               {40.0, (6.0f * 16.0f + 8.0f) / 20.0f}};
  for (const Case& k : cases) {
    DEM_TYPE dem;
    dem.SetHeader(7, 7, 0.0, 0.0, 10.0);
    dem.lengthScale = k.lengthScale;
    CreateGrid(dem.elev, {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = 0.0f});
    for (int r = 1; r <= 7; ++r)
      for (int c = 1; c <= 7; ++c) dem.elev.val(c, r) = static_cast<float>(c * c * c);
    R4GRID_TYPE slope;
    ConsoleCapture cap;
    GetSlope(dem, slope);
    ASSERT_EQ(slope.status, 0);
    EXPECT_EQ(cap.lines(), (Lines{"   Calculating slope"}));
    EXPECT_NEAR(slope.val(4, 4), k.slope, 1e-5f) << k.lengthScale;
  }
}

TEST(GetSlope, BorderCellsTakeTheSteepestNeighbourAndNodataStays) {
  DEM_TYPE dem;
  dem.SetHeader(5, 4, 0.0, 0.0, 10.0);
  dem.lengthScale = 30.0;
  make_plane_elev(dem);
  dem.elev.val(5, 4) = -9999.0f;
  R4GRID_TYPE slope;
  ConsoleCapture cap;
  GetSlope(dem, slope);
  ASSERT_EQ(slope.status, 0);
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c) {
      if (c == 5 && r == 4) continue;
      EXPECT_NEAR(slope.val(c, r), 0.1f, 1e-6f) << c << "," << r;
    }
  EXPECT_EQ(slope.val(5, 4), -9999.0f);
}

// A named slope file is read on the DEM's frame; one that cannot be read is reported and the
// slope computed instead.
TEST(GetSlope, ReadsANamedFileAndComputesWhenItCannotBeRead) {
  TempDir dir;
  DEM_TYPE dem;
  dem.SetHeader(5, 4, 0.0, 0.0, 10.0);
  dem.lengthScale = 30.0;
  make_plane_elev(dem);
  write_tiny_flt(dir.file("slope_10"), Rows(4, std::vector<float>(5, 0.25f)), 0.0, 0.0, 10.0);
  {
    R4GRID_TYPE slope;
    ConsoleCapture cap;
    GetSlope(dem, slope, dir.file("slope_10"));
    ASSERT_EQ(slope.status, 0);
    EXPECT_EQ(cap.lines(), (Lines{" Reading slope file"}));
    EXPECT_EQ(slope.ncols, 5);
    EXPECT_EQ(slope.val(3, 2), 0.25f);
  }
  {
    R4GRID_TYPE slope;
    ConsoleCapture cap;
    GetSlope(dem, slope, dir.file("none"));
    ASSERT_EQ(slope.status, 0);
    const Lines lines = cap.lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), " Reading slope file");
    const Lines tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail, (Lines{"", " ERROR: GetSlope in DEM_Modul", " ReadGrid failed for " + dir.file("none"),
                           "   Calculating slope"}));
    EXPECT_NEAR(slope.val(3, 2), 0.1f, 1e-6f);
  }
}

// ---- GetGEP ----

// The Bcontour layer equals `contour` cell by cell, and leaves the elevations' status as the
// cell-by-cell calls do: seeded random DEMs up to 40 x 40 of cells of 2 to 10 m, with nodata and
// not-a-number elevations (some in the last cells), length scales from below a cell to beyond the
// grid, in memory and in a scratch file.
TEST_F(GetPinStorage, BcontourLayerEqualsContourCellByCell) {
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const auto uniform = [&](double lo, double hi) {
      return lo + (hi - lo) * static_cast<double>(rng()) / static_cast<double>(std::mt19937::max());
    };
    const int ncols = 3 + static_cast<int>(rng() % 38), nrows = 3 + static_cast<int>(rng() % 38);
    const double cell = uniform(2.0, 10.0);
    const double scales[] = {0.5 * cell, 2.0 * cell, 5.0 * cell, 13.0 * cell, 100.0 * cell};
    const bool onDisk = seed % 4 == 0;
    DEM_TYPE dem;
    dem.SetHeader(ncols, nrows, 0.0, 0.0, cell);
    dem.lengthScale = scales[seed % 5];
    CreateGrid(dem.elev,
               {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = 0.0f, .onDisk = onDisk});
    if (onDisk) dem.elev.setCellAccess();
    for (int r = 1; r <= nrows; ++r)
      for (int c = 1; c <= ncols; ++c) {
        float z =
            static_cast<float>(100.0 + 3.0 * std::sin(0.3 * c * seed) + 0.2 * r * r + uniform(0.0, 2.0));
        const std::uint32_t k = rng() % 20;
        if (k == 0 || (r == nrows && c == ncols && seed % 2 == 0)) z = -9999.0f;
        if (k == 1) z = std::nanf("");
        SetR4CellColRow(dem.elev, c, r, z);
      }
    // The plain form: contour at every cell, in scan order.
    std::vector<float> plain;
    for (int r = 1; r <= nrows; ++r)
      for (int c = 1; c <= ncols; ++c) {
        float b = -1.0f;
        contour(dem, c, r, b);
        plain.push_back(b);
      }
    const int plainStatus = dem.elev.status;
    dem.elev.status = 7;
    R4GRID_TYPE bcon;
    CreateGrid(bcon, {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = 0.0f, .onDisk = onDisk});
    if (onDisk) bcon.setCellAccess();
    bcontour_layer(dem, bcon);
    EXPECT_EQ(dem.elev.status, plainStatus);
    size_t at = 0;
    int measured = 0;
    for (int r = 1; r <= nrows; ++r)
      for (int c = 1; c <= ncols; ++c, ++at) {
        const float b = ExtractR4ValueColRow(bcon, c, r);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(b), std::bit_cast<std::uint32_t>(plain[at])) << c << "," << r;
        if (b != -1.0f && b != -9999.0f) ++measured;
      }
    EXPECT_GT(measured, 0);
    DestroyGrid(bcon);
    DestroyGrid(dem.elev);
  }
}

TEST(GetGEP, ComputesEveryInputInOrderWhenNoFileIsNamed) {
  TempDir dir;
  DEM_TYPE dem;
  make_dem(dem, 9, 8, kWest);  // every cell drains down the plane, to the west
  make_plane_elev(dem);
  dem.lengthScale = 30.0;
  dem.path = dir.path() + "/";
  dem.DEMID = "8";
  R4GRID_TYPE gep;
  ConsoleCapture cap;
  GetGEP(dem, gep, "", std::nullopt, " ");
  ASSERT_EQ(gep.status, 0);
  EXPECT_EQ(cap.lines(), (Lines{"   Calculating Bcontour", "   Calculating Pin",
                                " Created flt raster " + dir.path() + "/PIN_8", "   Calculating slope",
                                "   Calculating GEP"}));
  ASSERT_EQ(gep.ncols, 9);
  // Interior: PIN 1 (from the east), slope 0.1, Bcontour 1. The eastern column receives nothing.
  for (int r = 3; r <= 5; ++r) {
    for (int c = 4; c <= 6; ++c) EXPECT_NEAR(gep.val(c, r), 0.1f, 1e-5f) << c << "," << r;
    EXPECT_EQ(gep.val(9, r), 0.0f);
  }
  EXPECT_TRUE(std::filesystem::exists(dir.file("PIN_8.flt")));
}

class GepFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dem.SetHeader(3, 2, 0.0, 0.0, 10.0);
    write_tiny_flt(dir.file("bcon"), Rows{{2.0f, 0.0f, 2.0f}, {-9999.0f, 2.0f, 4.0f}}, 0.0, 0.0, 10.0);
    write_tiny_flt(dir.file("pin"), Rows{{1.0f, 1.0f, 3.0f}, {1.0f, -9999.0f, 1.0f}}, 0.0, 0.0, 10.0);
    write_tiny_flt(dir.file("slope"), Rows{{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -9999.0f}}, 0.0, 0.0, 10.0);
  }
  TempDir dir;
  DEM_TYPE dem;
};

TEST_F(GepFiles, ProductAndQuotientWithNodataAndZeroBcontour) {
  R4GRID_TYPE gep;
  ConsoleCapture cap;
  GetGEP(dem, gep, dir.file("bcon"), dir.file("slope"), dir.file("pin"));
  ASSERT_EQ(gep.status, 0);
  EXPECT_EQ(cap.lines(), (Lines{"   Reading Bcontour file", "   Reading PIN file", "   Reading slope file",
                                "   Calculating GEP"}));
  EXPECT_EQ(gep.cells, (std::vector<float>{0.25f, -9999.0f, 0.75f, -9999.0f, -9999.0f, -9999.0f}));
}

TEST_F(GepFiles, LargestGepAndSmallestSlope) {
  R4GRID_TYPE gep;
  ConsoleCapture cap;
  GetGEP(dem, gep, dir.file("bcon"), dir.file("slope"), dir.file("pin"), 0.5f, 0.4f);
  ASSERT_EQ(gep.status, 0);
  // Capped at 0.5; the cell whose slope is -9999.0 becomes 0.0.
  EXPECT_EQ(gep.cells, (std::vector<float>{0.25f, -9999.0f, 0.5f, -9999.0f, -9999.0f, 0.0f}));

  // Limits of 0 or below are not applied.
  GetGEP(dem, gep, dir.file("bcon"), dir.file("slope"), dir.file("pin"), 0.0f, -1.0f);
  EXPECT_EQ(gep.cells, (std::vector<float>{0.25f, -9999.0f, 0.75f, -9999.0f, -9999.0f, -9999.0f}));
}

TEST_F(GepFiles, MissingInputStopsWithStatusMinusOne) {
  R4GRID_TYPE gep;
  CreateGrid(gep, {.ncols = 2, .nrows = 2, .cellsize = 1.0, .initialValue = 1.0f});
  ConsoleCapture cap;
  GetGEP(dem, gep, dir.file("bcon"), dir.file("nothing"), dir.file("pin"));
  EXPECT_EQ(gep.status, -1);
  EXPECT_FALSE(gep.exists());
  const Lines lines = cap.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
            (Lines{"", " ERROR: GetGEP in DEM_Module", " ReadGrid failed for " + dir.file("nothing")}));
}

TEST_F(GepFiles, InputsOfAnotherFrameFail) {
  write_tiny_flt(dir.file("slope"), Rows{{0.5f, 0.5f}, {0.5f, 0.5f}}, 0.0, 0.0, 10.0);
  R4GRID_TYPE gep;
  ConsoleCapture cap;
  GetGEP(dem, gep, dir.file("bcon"), dir.file("slope"), dir.file("pin"));
  EXPECT_EQ(gep.status, -1);
  EXPECT_FALSE(gep.exists());
}

// The quotient made in one pass over layers held in memory equals the product grid divided by the
// Bcontour grid, bit for bit and header for header, on seeded random layers: each layer's own
// nodata, Bcontour 0, products that come out at exactly -9999 (missing for the quotient) and
// values of every magnitude.
TEST(GepFromLayers, OnePassEqualsTheProductAndQuotientGridsOnRandomLayers) {
  for (std::uint32_t seed = 1; seed <= 16; ++seed) {
    std::mt19937 rng(seed);
    const int ncols = 1 + static_cast<int>(rng() % 40), nrows = 1 + static_cast<int>(rng() % 40);
    R4GRID_TYPE pin, slope, bcon;
    const float nodata[3] = {-9999.0f, seed % 2 == 0 ? -1.0f : -9999.0f, seed % 3 == 0 ? 0.0f : -9999.0f};
    R4GRID_TYPE* layers[3] = {&pin, &slope, &bcon};
    for (int k = 0; k < 3; ++k)
      CreateGrid(*layers[k], {.ncols = ncols,
                              .nrows = nrows,
                              .xmin = 100.0,
                              .ymin = 200.0,
                              .cellsize = 2.5,
                              .nodata = nodata[k],
                              .initialValue = 0.0f});
    std::uniform_real_distribution<float> u(-50.0f, 50.0f);
    for (size_t i = 0; i < pin.cells.size(); ++i) {
      const unsigned pick = rng() % 10;
      pin.cells[i] = pick == 0 ? nodata[0] : (pick == 1 ? 9999.0f : u(rng));
      slope.cells[i] = pick == 1 ? -1.0f : (rng() % 10 == 0 ? nodata[1] : u(rng) / 50.0f);
      const unsigned b = rng() % 8;
      bcon.cells[i] = b == 0 ? nodata[2] : (b == 1 ? 0.0f : u(rng));
    }
    pin.units = seed % 2 == 0 ? 'f' : 'm';
    pin.convertedToMeters = seed % 4 == 1;
    GridStamps stamps;
    stamps.createdBy = "test " + std::to_string(seed);
    stamps.createdOn = "today";
    pin.setStamps(stamps);
    R4GRID_TYPE product = MultiplyR4Grids(pin, slope);
    R4GRID_TYPE want = DivideR4Grids(product, bcon);
    ASSERT_EQ(want.status, 0);
    // The grid given for the result held another grid before.
    R4GRID_TYPE gep, keptSlope;
    CreateGrid(gep, {.ncols = 3, .nrows = 2, .cellsize = 1.0, .nodata = 5.0f, .initialValue = 1.0f});
    gep.fileType = "FLOAT";
    gep.units = 'f';
    slope.clone(keptSlope);
    {
      ConsoleCapture quiet;
      gep_from_layers(gep, pin, slope, bcon, std::nullopt, std::nullopt);
      EXPECT_TRUE(quiet.lines().empty()) << "seed " << seed;
    }
    ASSERT_EQ(gep.status, 0) << "seed " << seed;
    EXPECT_FALSE(pin.sized);
    EXPECT_FALSE(bcon.sized);
    EXPECT_EQ(slope.cells, keptSlope.cells);
    EXPECT_EQ(gep.ncols, want.ncols);
    EXPECT_EQ(gep.nrows, want.nrows);
    EXPECT_EQ(gep.xmin, want.xmin);
    EXPECT_EQ(gep.ymin, want.ymin);
    EXPECT_EQ(gep.cellsize, want.cellsize);
    EXPECT_EQ(gep.nodata, want.nodata);
    EXPECT_EQ(gep.units, want.units);
    EXPECT_EQ(gep.convertedToMeters, want.convertedToMeters);
    EXPECT_EQ(gep.fileType, want.fileType);
    EXPECT_EQ(gep.stamps().createdBy, want.stamps().createdBy);
    EXPECT_EQ(gep.stamps().createdOn, want.stamps().createdOn);
    EXPECT_EQ(gep.xmax, want.xmax);
    EXPECT_EQ(gep.ymax, want.ymax);
    EXPECT_FALSE(gep.onDisk);
    ASSERT_EQ(gep.cells.size(), want.cells.size());
    EXPECT_EQ(std::memcmp(gep.cells.data(), want.cells.data(), gep.cells.size() * sizeof(float)), 0)
        << "seed " << seed;
    // Every kind of cell was met.
    int missing = 0, valued = 0;
    for (float v : want.cells) (v == -9999.0f ? missing : valued)++;
    EXPECT_GT(valued, 0) << "seed " << seed;
    if (ncols * nrows >= 100) {
      EXPECT_GT(missing, 0) << "seed " << seed;
    }
  }
}

}  // namespace
}  // namespace kestrand
