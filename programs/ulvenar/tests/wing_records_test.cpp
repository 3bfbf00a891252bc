#include "ulvenar/wing_records.h"

#include <gtest/gtest.h>

namespace kestrand::ulvenar {
namespace {

// A wing as the delineation leaves it: a 3 x 2 box, two OFEs with profiles.
DRAINAGEWINGTYPE filled_wing() {
  DRAINAGEWINGTYPE w;
  w.status = 0;
  w.nCells = 5;
  w.cover = 2;
  w.soil = 3;
  w.width = 2.5f;
  w.aspect = 90.0f;
  w.length = 2.0f;
  w.slope = 0.25f;
  w.ofeIndex.allocate(4, 6, 7, 8, 0);
  w.profileSlope.allocate(4, 6, 7, 8, -9999.0f);
  w.ofe.resize(2);
  w.ofe[0].profile = {{0.0f, 0.1f}, {1.0f, 0.2f}};
  w.ofe[1].profile = {{0.0f, 0.2f}, {0.5f, 0.3f}, {1.0f, 0.4f}};
  return w;
}

TEST(WingBoxArray, IsAddressedByDemColumnAndRow) {
  WingBoxArray<std::int32_t> a;
  EXPECT_FALSE(a.allocated());
  EXPECT_FALSE(a.contains(1, 1));
  a.allocate(4, 6, 7, 8, 0);
  ASSERT_TRUE(a.allocated());
  EXPECT_EQ(a.box.ncols, 3);
  EXPECT_EQ(a.box.nrows, 2);
  a.at(6, 8) = 5;
  EXPECT_EQ(a.box(3, 2), 5);
  EXPECT_TRUE(a.contains(4, 7));
  EXPECT_FALSE(a.contains(7, 7));
  EXPECT_FALSE(a.contains(4, 9));
}

// The record keeps its status, count and scalars; every array goes, also OFEs without a profile.
TEST(DestroyWing, FreesTheArraysAndKeepsTheScalars) {
  struct Case {
    const char* name;
    DRAINAGEWINGTYPE wing;
  };
  DRAINAGEWINGTYPE noProfiles = filled_wing();
  noProfiles.ofe[1].profile.clear();
  noProfiles.profileSlope.release();
  DRAINAGEWINGTYPE empty;
  empty.status = 0;
  empty.nCells = 0;
  const Case cases[] = {{"full", filled_wing()}, {"an OFE without a profile", noProfiles}, {"empty", empty}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    DRAINAGEWINGTYPE w = t.wing;
    DestroyWing(w);
    EXPECT_FALSE(w.ofeIndex.allocated());
    EXPECT_FALSE(w.profileSlope.allocated());
    EXPECT_TRUE(w.ofe.empty());
    EXPECT_EQ(w.status, t.wing.status);
    EXPECT_EQ(w.nCells, t.wing.nCells);
    EXPECT_EQ(w.cover, t.wing.cover);
    EXPECT_EQ(w.soil, t.wing.soil);
    EXPECT_EQ(w.width, t.wing.width);
    EXPECT_EQ(w.aspect, t.wing.aspect);
    EXPECT_EQ(w.length, t.wing.length);
    EXPECT_EQ(w.slope, t.wing.slope);
    // Emptied twice, or filled again afterwards, the record behaves as new.
    DestroyWing(w);
    EXPECT_TRUE(w.ofe.empty());
    w.ofeIndex.allocate(1, 1, 1, 1, 1);
    EXPECT_EQ(w.ofeIndex.at(1, 1), 1);
  }
}

}  // namespace
}  // namespace kestrand::ulvenar
