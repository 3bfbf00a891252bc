/*
 * Checks how a grid header is filled and rescaled: SetHeader derives the far corners from size,
 * origin and cell size, and ConvertHeaderToMeters multiplies the lengths by 0.3048 in place.
 */
#include "variants/sediment/header_setup.h"

#include <gtest/gtest.h>

namespace kestrand::sediment {
namespace {

TEST(SedimentHeaderSetup, FeetToMetresAndTwiceIsTwice) {
  GRID_HEADER h;
  SetHeader(h, 11, 11, 1000.0, 500.0, 30.0);
  // xmax is the corner of the last column, not the outer edge: 1000 + (11 - 1) * 30 = 1300.
  EXPECT_EQ(h.xmax, 1300.0);
  ConvertHeaderToMeters(h);
  EXPECT_DOUBLE_EQ(h.xmin, 304.8);
  EXPECT_DOUBLE_EQ(h.ymin, 152.4);
  EXPECT_DOUBLE_EQ(h.cellsize, 9.144);
  EXPECT_DOUBLE_EQ(h.xmax, 396.24);
  EXPECT_DOUBLE_EQ(h.ymax, 243.84);
  EXPECT_TRUE(h.convertedToMeters);
  EXPECT_EQ(h.units, 'm');  // the units mark is the caller's
  // convertedToMeters does not stop a second call, which scales xmin by 0.3048 again.
  ConvertHeaderToMeters(h);
  EXPECT_DOUBLE_EQ(h.xmin, 304.8 * 0.3048);
}

TEST(SedimentHeaderSetup, SetHeaderReplacesTheFrameAndKeepsWhatIsNotGiven) {
  GRID_HEADER h;
  EXPECT_FALSE(HeaderIsSet(h));
  const GridStamps stamps{"Kestrand", "1.0", "today", "now"};
  SetHeader(h, 1, 1, 5.0, 7.0, 2.0, 'f', &stamps);
  EXPECT_TRUE(HeaderIsSet(h));
  EXPECT_EQ(h.xmax, 5.0);
  EXPECT_EQ(h.ymax, 7.0);
  EXPECT_EQ(h.units, 'f');
  EXPECT_EQ(h.createdBy, "Kestrand");
  // Units and stamps are left out here, so those of the first call must survive.
  SetHeader(h, 4, 3, 0.0, 0.0, 10.0);
  EXPECT_EQ(h.ncols, 4);
  EXPECT_EQ(h.nrows, 3);
  EXPECT_EQ(h.xmax, 30.0);
  EXPECT_EQ(h.ymax, 20.0);
  EXPECT_EQ(h.units, 'f');
  EXPECT_EQ(h.version, "1.0");
}

}  // namespace
}  // namespace kestrand::sediment
