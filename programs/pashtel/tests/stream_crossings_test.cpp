// The side table of stream crossings: which bank an edge of a channel cell lies on.
#include "pashtel/stream_crossings.h"

#include <gtest/gtest.h>

namespace kestrand::pashtel {
namespace {

TEST(WhichSide, EdgesLeftAndRightOfTheChannel) {
  const WhichSide side;
  // West to east (leaving east, entering from the west): north is on the left, south on the right.
  EXPECT_EQ(side(1, 5, 2), 1);
  EXPECT_EQ(side(1, 5, 4), 2);
  EXPECT_EQ(side(1, 5, 1), 0);  // the edges of the two directions have no side
  EXPECT_EQ(side(1, 5, 3), 0);
  // North to south: east is on the left looking downstream, west on the right.
  EXPECT_EQ(side(7, 3, 1), 1);
  EXPECT_EQ(side(7, 3, 3), 2);
  // A bend: in from the south, out to the east; north and west lie on the outer (left) side.
  EXPECT_EQ(side(1, 7, 2), 1);
  EXPECT_EQ(side(1, 7, 3), 1);
  EXPECT_EQ(side(1, 7, 4), 0);
  // Diagonal directions have no edge of their own: in from the north-west, out to the south-east.
  EXPECT_EQ(side(8, 4, 1), 1);
  EXPECT_EQ(side(8, 4, 2), 1);
  EXPECT_EQ(side(8, 4, 3), 2);
  EXPECT_EQ(side(8, 4, 4), 2);
  // One direction both ways: no side anywhere.
  for (int e = 1; e <= 4; ++e) EXPECT_EQ(side(3, 3, e), 0);
}

}  // namespace
}  // namespace kestrand::pashtel
