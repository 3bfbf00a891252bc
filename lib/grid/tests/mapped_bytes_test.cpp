// The work bytes mapped from the system (`MappedBytes`, cell_storage::map_zeros): zeros that can be
// written, given back when released or mapped again, and a refusal that leaves nothing held.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>

#include "grid/cell_vector.h"

namespace kestrand {
namespace {

TEST(MappedBytes, MapsWritableZerosAndReleasesThem) {
  MappedBytes bytes;
  EXPECT_FALSE(bytes.made());
  constexpr std::size_t n = 3 * 4096 + 17;  // more than a page, not a whole number of pages
  ASSERT_TRUE(bytes.map(n));
  ASSERT_TRUE(bytes.made());
  ASSERT_NE(bytes.data(), nullptr);
  std::size_t nonzero = 0;
  for (std::size_t i = 0; i < n; ++i) nonzero += bytes.data()[i] != 0;
  EXPECT_EQ(nonzero, 0u);
  bytes.data()[0] = 1;
  bytes.data()[n - 1] = 255;
  EXPECT_EQ(bytes.data()[n - 1], 255);
  bytes.release();
  EXPECT_FALSE(bytes.made());
  EXPECT_EQ(bytes.data(), nullptr);
}

TEST(MappedBytes, MappingAgainGivesFreshZeros) {
  MappedBytes bytes;
  ASSERT_TRUE(bytes.map(4096));
  bytes.data()[100] = 7;
  ASSERT_TRUE(bytes.map(8192));
  EXPECT_EQ(bytes.data()[100], 0);
  EXPECT_EQ(bytes.data()[8191], 0);
}

TEST(MappedBytes, NoBytesIsMadeWithoutAMapping) {
  MappedBytes bytes;
  ASSERT_TRUE(bytes.map(0));
  EXPECT_TRUE(bytes.made());
  EXPECT_EQ(bytes.data(), nullptr);
  EXPECT_EQ(cell_storage::map_zeros(0), nullptr);
}

TEST(MappedBytes, ARefusedMappingHoldsNothing) {
  MappedBytes bytes;
  ASSERT_TRUE(bytes.map(4096));
  // More than any address space gives.
  EXPECT_FALSE(bytes.map(std::numeric_limits<std::size_t>::max() / 2));
  EXPECT_FALSE(bytes.made());
  EXPECT_EQ(bytes.data(), nullptr);
}

}  // namespace
}  // namespace kestrand
