#include "variants/roadbuild/road_pin_gep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dem/pin_gep.h"
#include "grid/grid_access.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand::roadbuild {
namespace {

using kestrand::testing::ConsoleCapture;
using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<float>>;
namespace fs = std::filesystem;

// A 3 x 2 DEM of 10 m cells whose layer files (slope, Bcon, PIN) lie in a temporary folder.
struct GepDem {
  kestrand::testing::TempDir dir;
  DEM_TYPE dem;
  GepDem() {
    dem.SetHeader(3, 2, 0.0, 0.0, 10.0);
    dem.path = dir.path() + "/";
    dem.DEMID = "g";
    dem.gradFile = dir.file("slope");
    dem.bconFile = dir.file("bcon");
    layer("slope", {{0.1f, 0.2f, 0.3f}, {-9999.0f, 0.5f, 0.05f}});
    layer("bcon", {{1.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 0.5f}});
    layer("pin_g", {{2.0f, 2.0f, 2.0f}, {2.0f, -9999.0f, 4.0f}});
  }
  void layer(const std::string& stem, const Rows& rows) {
    kestrand::testing::write_tiny_flt(dir.file(stem), rows, 0.0, 0.0, 10.0);
  }
  Lines gep(R4GRID_TYPE& g, std::optional<std::string_view> bcon = std::nullopt,
            std::optional<std::string_view> slope = std::nullopt,
            std::optional<std::string_view> pin = std::nullopt, std::optional<float> maxValue = std::nullopt,
            std::optional<float> minSlope = std::nullopt) {
    ConsoleCapture cap;
    roadbuild::GetGEP(dem, g, bcon, slope, pin, maxValue, minSlope);
    return cap.lines();
  }
};

std::vector<float> cells(const R4GRID_TYPE& g) {
  return g.cells;
}

TEST(RoadGetGEP, PinTimesSlopeOverBconWithTheCapAndThenTheSlopeRule) {
  struct Case {
    std::optional<float> maxValue, minSlope;
    std::vector<float> want;
  };
  // PIN x slope / Bcon: 0.2, (Bcon 0) -9999, 0.3 / -9999 (slope nodata), -9999 (PIN nodata), 0.4.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, {0.2f, -9999.0f, 0.3f, -9999.0f, -9999.0f, 0.4f}},
      {0.25f, std::nullopt, {0.2f, -9999.0f, 0.25f, -9999.0f, -9999.0f, 0.25f}},
      // The cap first, then 0.0 where the slope is below 0.1 (a nodata slope too); 0.1 itself stays.
      {0.25f, 0.1f, {0.2f, -9999.0f, 0.25f, 0.0f, -9999.0f, 0.0f}},
      {-1.0f, 0.0f, {0.2f, -9999.0f, 0.3f, -9999.0f, -9999.0f, 0.4f}},  // 0 and below: not given
  };
  for (const Case& k : cases) {
    GepDem d;
    R4GRID_TYPE g;
    CreateGrid(g, {.templateHeader = &d.dem, .initialValue = 7.0f});  // discarded
    const Lines out = d.gep(g, std::nullopt, std::nullopt, std::nullopt, k.maxValue, k.minSlope);
    ASSERT_EQ(g.status, 0);
    const std::vector<float> got = cells(g);
    ASSERT_EQ(got.size(), k.want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], k.want[i]) << i;
    EXPECT_EQ(out, (Lines{" Readin PIN file", "   Calculating GEP"}));
    // Both layers are released after a successful call.
    EXPECT_FALSE(d.dem.grad.sized || d.dem.bcon.sized);
  }
}

TEST(RoadGetGEP, MissingLayersEndWithoutAGep) {
  {
    // No pin_ file: GetPin succeeds with no grid; the GEP cannot be formed.
    GepDem d;
    fs::remove(d.dir.file("pin_g.flt"));
    R4GRID_TYPE pin;
    roadbuild::GetPin(d.dem, pin);
    EXPECT_EQ(pin.status, 0);
    EXPECT_FALSE(pin.sized);
    R4GRID_TYPE g;
    const Lines out = d.gep(g);
    EXPECT_EQ(g.status, -1);
    EXPECT_FALSE(g.exists());
    EXPECT_EQ(Lines(out.end() - 3, out.end()), (Lines{" ERROR: GetGEP in DEM_Module", " GetPin failed",
                                                      " PIN file not found: " + d.dir.file("pin_g")}));
  }
  {
    // A pin_ file without its .hdr counts as none.
    GepDem d;
    fs::remove(d.dir.file("pin_g.hdr"));
    R4GRID_TYPE pin;
    roadbuild::GetPin(d.dem, pin);
    EXPECT_EQ(pin.status, 0);
    EXPECT_FALSE(pin.sized);
  }
  {
    GepDem d;
    d.dem.bconFile.clear();
    R4GRID_TYPE g;
    const Lines out = d.gep(g);
    EXPECT_EQ(g.status, -1);
    EXPECT_EQ(out.back(), " Cannot find Bcon file");
  }
  {
    // Layers of other sizes: no product, status -1, no GEP.
    GepDem d;
    d.layer("slope", {{0.1f, 0.2f}, {0.1f, 0.2f}});
    R4GRID_TYPE g;
    d.gep(g);
    EXPECT_EQ(g.status, -1);
    EXPECT_FALSE(g.exists());
  }
}

TEST(RoadGetGEP, ANamedFileThatCannotBeReadFallsBackToTheDemsOwn) {
  GepDem d;
  d.layer("pin2", {{1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}});
  R4GRID_TYPE g;
  const Lines out = d.gep(g, d.dir.file("nobcon"), std::nullopt, d.dir.file("pin2"));
  ASSERT_EQ(g.status, 0);
  EXPECT_EQ(out[0], "   Reading Bcontour file");
  const auto failed = std::find(out.begin(), out.end(), " ReadGrid failed for " + d.dir.file("nobcon"));
  ASSERT_NE(failed, out.end());
  EXPECT_EQ(*(failed - 1), " ERROR: GetGEP in DEM_Module");
  EXPECT_FLOAT_EQ(g.val(1, 1), 0.1f);  // PIN 1 from pin2, slope 0.1, Bcon 1 from the DEM's file
  EXPECT_FLOAT_EQ(g.val(3, 2), 0.1f);  // 1 x 0.05 / 0.5
}

TEST(RoadGetGEP, TheSharedFormInTheSameProgramStillDerivesThePin) {
  // The library's GetGEP computes a missing PIN layer from the flow angles; the road build's does
  // not. Both link into one program.
  GepDem d;
  fs::remove(d.dir.file("pin_g.flt"));
  CreateGrid(d.dem.aspect, {.templateHeader = &d.dem, .nodata = -9999.0f, .initialValue = 3.14159265f});
  R4GRID_TYPE road;
  d.gep(road, d.dir.file("bcon"), d.dir.file("slope"));
  EXPECT_EQ(road.status, -1);
  R4GRID_TYPE shared;
  {
    ConsoleCapture cap;
    kestrand::GetGEP(d.dem, shared, d.dir.file("bcon"), d.dir.file("slope"));
  }
  EXPECT_EQ(shared.status, 0);
  EXPECT_TRUE(shared.exists());
}

}  // namespace
}  // namespace kestrand::roadbuild
