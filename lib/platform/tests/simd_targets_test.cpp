#include "platform/simd_targets.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace kestrand {
namespace {

// The targets the processor runs: at least the scalar fallback, best first, each one a bit.
TEST(SimdTargets, ListsTheTargetsThisProcessorRunsBestFirst) {
  const std::vector<SimdTarget> all = simd_targets();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(simd_target_in_use().bits, all.front().bits);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_FALSE(all[i].name.empty());
    EXPECT_EQ(all[i].bits & (all[i].bits - 1), 0) << all[i].name;
    // Highway's better targets have the lower bits.
    if (i > 0) {
      EXPECT_LT(all[i - 1].bits, all[i].bits) << all[i].name;
    }
  }
}

// A target restricted to by name (in any letter case) is the one in use until the restriction is
// lifted; a name no target has changes nothing; a scoped restriction ends with its scope.
TEST(SimdTargets, RestrictsByNameAndLiftsAgain) {
  const std::vector<SimdTarget> all = simd_targets();
  for (const SimdTarget& t : all) {
    std::string lower = t.name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_TRUE(restrict_simd_target(lower)) << t.name;
    EXPECT_EQ(simd_target_in_use().bits, t.bits) << t.name;
    ASSERT_EQ(simd_targets().size(), 1u);
    EXPECT_FALSE(restrict_simd_target("no such target"));
    EXPECT_EQ(simd_target_in_use().bits, t.bits) << t.name;
    ASSERT_TRUE(restrict_simd_target(""));
    EXPECT_EQ(simd_target_in_use().bits, all.front().bits);
  }
  {
    ScopedSimdTarget only(all.back());
    EXPECT_EQ(simd_target_in_use().bits, all.back().bits);
  }
  EXPECT_EQ(simd_target_in_use().bits, all.front().bits);
  EXPECT_EQ(simd_targets().size(), all.size());
}

}  // namespace
}  // namespace kestrand
