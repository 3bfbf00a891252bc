/*
 * Checks how a shapefile's bounding box becomes a grid frame aligned with a DEM of cell size 10.
 * Each box is written as a bare header, then read back through GetShapefileExtent, which fills a
 * caller's header, and ExtentFromShapefile, which returns a new one. The first test covers
 * snapping, buffering and clipping, the second the refusals and their messages.
 */
#include "variants/sediment/shapefile_extent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datatable/shapefile_format.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "variants/sediment/header_setup.h"

namespace kestrand::sediment {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using Lines = std::vector<std::string>;

// A main file of one header holding the box (a reader of the box needs no records).
std::string write_box(const TempDir& dir, const std::string& stem, ShapeBox box) {
  // The main header of a shapefile is exactly 100 bytes long, and the box lies inside it.
  std::vector<unsigned char> bytes(100, 0);
  put_shape_header(bytes.data(), 100, kShapePolygon, box);
  testing::write_binary_file(dir.file(stem + ".shp"), bytes);
  return dir.file(stem);
}

GRID_HEADER dem() {
  GRID_HEADER d;
  SetHeader(d, 101, 101, 0.0, 0.0, 10.0);  // xmax = ymax = 1000
  return d;
}

struct Frame {
  double xmin, ymin, xmax, ymax;
  int ncols, nrows;
};

// Exact comparison of doubles works here because all the expected coordinates are whole numbers.
void expect_frame(const GRID_HEADER& h, const Frame& f) {
  EXPECT_EQ(h.xmin, f.xmin);
  EXPECT_EQ(h.ymin, f.ymin);
  EXPECT_EQ(h.xmax, f.xmax);
  EXPECT_EQ(h.ymax, f.ymax);
  EXPECT_TRUE(h.sized);
  EXPECT_EQ(h.ncols, f.ncols);
  EXPECT_EQ(h.nrows, f.nrows);
  EXPECT_EQ(h.cellsize, 10.0);
}

TEST(SedimentShapefileExtent, FramesOnTheDemLattice) {
  TempDir dir;
  const std::string box = write_box(dir, "box", {105, 52, 195, 148});
  const std::string west = write_box(dir, "west", {-15, 52, 195, 148});
  // Low edges drop to a multiple of 10 and high edges go one cell past it: 105 to 195 gives 100 to
  // 200, so (200 - 100) / 10 + 1 = 11 columns. The buffer is applied after that, 100 - 25 = 75.
  // With a buffer the frame is also clipped to the DEM, so the west box starts at 0.
  struct Case {
    std::string name;
    std::optional<double> buffer;
    Frame frame;
  } cases[] = {
      {box, std::nullopt, {100, 50, 200, 150, 11, 11}},
      {box, 25.0, {75, 25, 225, 175, 16, 16}},
      {west, std::nullopt, {-10, 50, 200, 150, 22, 11}},
      {west, 25.0, {0, 25, 225, 175, 23, 16}},
  };
  const GRID_HEADER d = dem();
  for (const Case& c : cases) {
    ErrorList errors;
    ConsoleCapture cap;
    GRID_HEADER h;
    // The trailing blanks on the name must not reach the file system.
    GetShapefileExtent(h, d, c.name + "  ", errors, c.buffer);
    expect_frame(h, c.frame);
    expect_frame(ExtentFromShapefile(c.name, d, errors, c.buffer), c.frame);
    EXPECT_EQ(cap.text(), "");
  }
}

TEST(SedimentShapefileExtent, NoOverlapExistingFramesAndMissingFiles) {
  TempDir dir;
  const GRID_HEADER d = dem();
  const std::string east = write_box(dir, "east", {1100, 52, 1200, 148});
  ErrorList errors;
  ConsoleCapture cap;
  GRID_HEADER h;
  GetShapefileExtent(h, d, east, errors, 25.0);
  EXPECT_FALSE(h.sized);
  // The frame is left unsized, yet xmin keeps the buffered value 1100 - 25 = 1075, which lies
  // beyond the DEM's last centre at 1000.
  EXPECT_EQ(h.xmin, 1075.0);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: SUBROUTINE GetShapefileExtent in MODULE G", " Shapefile does not overlap DEM",
                   " Ensure that coordinate systems and datums match"}));
  // Without a buffer nothing is clipped and the frame lies east of the DEM.
  cap.clear();
  GRID_HEADER plain;
  GetShapefileExtent(plain, d, east, errors);
  // 1200 is already a multiple of 10 and still moves one cell on, to 1210, giving 110 / 10 + 1 =
  // 12 columns. The error list used for the failed call does not hinder this one.
  expect_frame(plain, {1100, 50, 1210, 150, 12, 11});
  EXPECT_EQ(cap.text(), "");

  // `plain` is already sized, so the call is refused with that message, not one about the missing
  // file, and the old frame stays.
  GetShapefileExtent(plain, d, dir.file("nothing"), errors);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: SUBROUTINE GetShapefileExtent in MODULE G", " Newgrid already exists"}));
  EXPECT_EQ(plain.xmin, 1100.0);

  cap.clear();
  const GRID_HEADER none = ExtentFromShapefile(dir.file("nothing"), d, errors);
  EXPECT_FALSE(none.sized);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: FUNCTION ExtentFromShapefile in MODULE Grid_Modul",
                   " File could not be opened for read-access", " FILE: " + dir.file("nothing") + ".shp"}));

  cap.clear();
  // Forty bytes open without trouble but end before the 100-byte header is complete, so this is a
  // read error, not an open error.
  testing::write_binary_file(dir.file("stub.shp"), std::vector<unsigned char>(40, 0));
  GRID_HEADER stub;
  GetShapefileExtent(stub, d, dir.file("stub"), errors);
  EXPECT_FALSE(stub.sized);
  EXPECT_EQ(cap.lines()[2], " Error in reading file: EOR or EOF encountered");
}

}  // namespace
}  // namespace kestrand::sediment
