/*
 * Checks IdIndex, a lookup from an ID to its record number that is sized by reset with the ID
 * range and record count, filled by set and read by get. The tests pin which form a range selects
 * and compare both forms with a std::map.
 */
#include "channel/network/id_index.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace kestrand {
namespace {

TEST(IdIndex, DenseForCompactRangesHashedForSparseOnes) {
  IdIndex index;
  // 1006 possible IDs for 100 records are held densely; the 2147483648 of the next call are not.
  ASSERT_TRUE(index.reset(-5, 1000, 100));
  EXPECT_TRUE(index.dense());
  ASSERT_TRUE(index.reset(0, 2147483647, 100));
  EXPECT_FALSE(index.dense());
  // An empty range holds nothing.
  ASSERT_TRUE(index.reset(2147483647, 0, 0));
  EXPECT_FALSE(index.in_range(0));
  EXPECT_EQ(index.get(5), 0);
}

// Both forms against a plain map on seeded random IDs (repeats: the last record wins).
TEST(IdIndex, BothFormsAnswerAsAPlainMap) {
  for (std::uint32_t seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const bool sparse = seed % 2 == 0;
    // Even seeds spread 300 records over four billion IDs, odd seeds over 451, where repeats are
    // likely.
    std::uniform_int_distribution<std::int64_t> id(sparse ? -2000000000LL : -50, sparse ? 2000000000LL : 400);
    std::map<std::int64_t, std::int64_t> plain;
    std::vector<std::int64_t> ids;
    for (int r = 1; r <= 300; ++r) ids.push_back(id(rng));
    std::int64_t least = ids[0], greatest = ids[0];
    for (std::int64_t v : ids) {
      least = std::min(least, v);
      greatest = std::max(greatest, v);
    }
    IdIndex index;
    ASSERT_TRUE(index.reset(least, greatest, static_cast<std::int64_t>(ids.size())));
    EXPECT_EQ(index.dense(), !sparse);
    for (size_t r = 0; r < ids.size(); ++r) {
      index.set(ids[r], static_cast<std::int64_t>(r + 1));
      // Records count from 1, which leaves 0 free to mean not found.
      plain[ids[r]] = static_cast<std::int64_t>(r + 1);
    }
    for (std::int64_t v : ids) EXPECT_EQ(index.get(v), plain[v]);
    for (int k = 0; k < 300; ++k) {
      const std::int64_t v = id(rng);
      const auto it = plain.find(v);
      EXPECT_EQ(index.get(v), it == plain.end() ? 0 : it->second) << v;
    }
    EXPECT_EQ(index.get(greatest + 1), 0);
  }
}

}  // namespace
}  // namespace kestrand
