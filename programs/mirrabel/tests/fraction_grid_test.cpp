#include "mirrabel/fraction_grid.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>

namespace kestrand::mirrabel {
namespace {

// Every framed cell reads back bit for bit, on seeded random grids of mostly 1.0 and 0.0 with
// fractions and the odd values a float can hold (-0.0, a NaN, an infinity, the smallest subnormal).
TEST(FractionGrid, EveryCellReadsBackBitForBit) {
  std::mt19937 rng(26);
  const float odd[] = {-0.0f,
                       std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::denorm_min(),
                       0.999999940f,
                       1.00000012f,
                       -1.0f};
  for (int round = 0; round < 40; ++round) {
    const std::int32_t ncols = 1 + static_cast<std::int32_t>(rng() % 9),
                       nrows = 1 + static_cast<std::int32_t>(rng() % 7);
    FramedGrid<float> ta(ncols, nrows, 1.0f);
    std::size_t others = 0;
    for (float& v : ta.cells()) {
      const unsigned p = rng() % 10;
      v = p < 5 ? 1.0f : p < 7 ? 0.0f : p < 9 ? static_cast<float>(rng() % 1000) / 999.0f : odd[rng() % 7];
      const auto bits = std::bit_cast<std::uint32_t>(v);
      others += bits != std::bit_cast<std::uint32_t>(0.0f) && bits != std::bit_cast<std::uint32_t>(1.0f);
    }
    const FractionGrid g(ta);
    EXPECT_EQ(g.others(), others);
    for (std::int32_t r = 0; r <= nrows + 1; ++r)
      for (std::int32_t c = 0; c <= ncols + 1; ++c)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(g.val(c, r)), std::bit_cast<std::uint32_t>(ta.val(c, r)))
            << round << ": " << c << "," << r;
  }
}

}  // namespace
}  // namespace kestrand::mirrabel
