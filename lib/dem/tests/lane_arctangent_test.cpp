#include "dem/lane_arctangent.h"

#include "platform/simd_targets.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace kestrand {
namespace {

std::uint32_t bits(float v) {
  return std::bit_cast<std::uint32_t>(v);
}

// Arguments the method treats apart: the break points and their neighbours, the ends of the
// ranges where the argument or pi/2 is the answer, subnormals, signed zeros and infinities, and
// the arguments where the library's answer is farthest from the nearest float to the arctangent.
std::vector<float> hard_cases() {
  std::vector<float> v;
  for (const std::uint32_t u :
       {0x3edfffffu, 0x3ee00000u, 0x3ee00001u, 0x3f2fffffu, 0x3f300000u, 0x3f300001u, 0x3f97ffffu,
        0x3f980000u, 0x3f980001u, 0x401bffffu, 0x401c0000u, 0x401c0001u, 0x30ffffffu, 0x31000000u,
        0x31000001u, 0x4bffffffu, 0x4c000000u, 0x4c000001u, 0x3f7fffffu, 0x3f800000u, 0x3f800001u,
        0x3f800800u, 0x00000001u, 0x007fffffu, 0x00800000u, 0x7f7fffffu, 0x7f800000u, 0x00000000u,
        0x3f3133b9u, 0x3f31f27bu, 0x3f3113b3u, 0x3f31849du, 0x3f3283cfu, 0x3f31dec3u, 0x3f307c5bu,
        0x3f302503u, 0x3f36e565u, 0x3f32c495u, 0x3f30da7du, 0x3f2e9bb2u}) {
    v.push_back(std::bit_cast<float>(u));
    v.push_back(-std::bit_cast<float>(u));
  }
  v.push_back(std::numeric_limits<float>::quiet_NaN());
  return v;
}

// The SIMD targets this processor runs, each in turn (the lanes must give the same floats on all).
class ArctangentOnEveryTarget : public testing::TestWithParam<SimdTarget> {
 protected:
  ScopedSimdTarget only_{GetParam()};
};

std::string target_name(const testing::TestParamInfo<SimdTarget>& info) {
  return info.param.name;
}

// The lanes against the plain steps everywhere, and against the library where the flow angles use
// them (where they do not, the library answers some probe otherwise, which is why).
TEST_P(ArctangentOnEveryTarget, LanesEqualTheStepsAndTheLibraryOnHardCasesAndSeededFloats) {
  ASSERT_EQ(simd_target_in_use().bits, GetParam().bits);
  std::vector<float> in = hard_cases();
  std::mt19937 rng(2036);
  for (int i = 0; i < (1 << 20); ++i) in.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(rng())));
  while (in.size() % kArctangentLanes != 0) in.push_back(0.5f);
  const bool inUse = lane_arctangent_in_use();
  int libraryDiffers = 0;
  for (size_t i = 0; i < in.size(); i += kArctangentLanes) {
    float out[kArctangentLanes];
    atan_lanes(&in[i], out);
    for (size_t k = 0; k < static_cast<size_t>(kArctangentLanes); ++k) {
      const float x = in[i + k];
      const float steps = atan_by_steps(x);
      const float library = std::atan(x);
      if (std::isnan(x)) {
        EXPECT_TRUE(std::isnan(out[k]) && std::isnan(steps));
        continue;
      }
      ASSERT_EQ(bits(out[k]), bits(steps)) << "atan of " << std::hexfloat << x;
      if (inUse) {
        ASSERT_EQ(bits(out[k]), bits(library)) << "atan of " << std::hexfloat << x;
      } else if (bits(library) != bits(steps)) {
        ++libraryDiffers;
      }
    }
  }
  if (!inUse) {
    EXPECT_GT(libraryDiffers, 0);
  }
}

// Pairs in and out of the lanes' range, in batches of every length around the lane count: each
// answer is the library's atan2 bit for bit.
TEST_P(ArctangentOnEveryTarget, PairsEqualTheLibrarysAtan2) {
  std::mt19937 rng(110);
  std::vector<float> y;
  std::vector<float> x;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float tiny = std::bit_cast<float>(1u);
  const float most = std::numeric_limits<float>::max();
  // y, x: equal, y = 2x and just above it, subnormal either, at the top of the range, and pairs
  // outside the lanes' range (zero, negative, infinite, NaN) that the library call answers.
  const float table[][2] = {{1.0f, 1.0f},   {2.0f, 1.0f},    {std::nextafter(2.0f, 3.0f), 1.0f},
                            {tiny, 1.0f},   {tiny, tiny},    {1e-40f, 3e-40f},
                            {most, most},   {most, 1e38f},   {0.0f, 1.0f},
                            {-1.0f, 1.0f},  {1.0f, -1.0f},   {1.0f, 0.0f},
                            {inf, 1.0f},    {inf, most},     {most, 0.6f * most},
                            {1.0f, inf},    {nan, 1.0f},     {1.0f, nan},
                            {3.0f, 1.0f},   {0.4375f, 1.0f}, {0.6875f, 1.0f},
                            {1.1875f, 1.0f}};
  for (const auto& p : table) {
    y.push_back(p[0]);
    x.push_back(p[1]);
  }
  std::uniform_real_distribution<float> share(0.0f, 2.0f);
  for (int i = 0; i < 200000; ++i) {
    const float xv = std::bit_cast<float>(static_cast<std::uint32_t>(rng() % 0x7f7fffffu) + 1u);
    const float yv = share(rng) * xv;
    x.push_back(xv);
    y.push_back(yv > 0.0f ? yv : xv);
  }
  for (const int n : {1, 15, 16, 17, 20, 63, static_cast<int>(x.size())}) {
    std::vector<float> out(static_cast<size_t>(n));
    atan2_of_positive_pairs(y.data(), x.data(), out.data(), n);
    for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
      const float library = std::atan2(y[k], x[k]);
      if (std::isnan(library)) {
        EXPECT_TRUE(std::isnan(out[k])) << k;
      } else {
        ASSERT_EQ(bits(out[k]), bits(library))
            << "batch of " << n << ", pair " << k << ": " << std::hexfloat << y[k] << " / " << x[k];
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(LaneArctangent, ArctangentOnEveryTarget, testing::ValuesIn(simd_targets()),
                         target_name);

}  // namespace
}  // namespace kestrand
