/*
 * Checks the ranking of records by integer key: the result lists 1-based input positions in
 * ascending key order, with ties left in input order. The rank helper hands RecordOrder a
 * zero-filled output of a chosen size, and the tests compare what comes back with orders written
 * by hand and, for a million keys, with std::stable_sort.
 */
#include "datatable/record_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace kestrand {
namespace {

std::vector<std::int64_t> rank(const std::vector<std::int64_t>& keys, size_t orderSize) {
  std::vector<std::int64_t> order(orderSize, 0);
  RecordOrder(keys, order);
  return order;
}

TEST(RecordOrder, SmallCases) {
  struct Case {
    std::vector<std::int64_t> keys;
    std::vector<std::int64_t> expected;
  };
  // For {5, 3, 5, 1} the key 1 stands at position 4 and 3 at position 2, then the two fives follow
  // as 1 and 3.
  const std::vector<Case> cases = {
      {{5, 3, 5, 1}, {4, 2, 1, 3}},        // equal keys keep their input order
      {{7, 7, 7, 7, 7}, {1, 2, 3, 4, 5}},  // all equal: identity
      {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
      {{6, 5, 4, 3, 2, 1, 0}, {7, 6, 5, 4, 3, 2, 1}},
      {{42}, {1}},
      {{3, -9999, 2, -9999}, {2, 4, 3, 1}},  // negative keys (failed ID reads) first
  };
  for (const Case& c : cases) EXPECT_EQ(rank(c.keys, c.keys.size()), c.expected);
}

TEST(RecordOrder, RanksOnlyAsManyAsTheShorterArrayHolds) {
  // With three slots for four keys the last key, 1, takes no part, so 9, 8, 7 rank as 3, 2, 1.
  EXPECT_EQ(rank({9, 8, 7, 1}, 3), (std::vector<std::int64_t>{3, 2, 1}));
  std::vector<std::int64_t> order = {-5, -6};
  RecordOrder(std::vector<std::int64_t>{}, order);  // n = 0 leaves order untouched
  EXPECT_EQ(order, (std::vector<std::int64_t>{-5, -6}));
}

TEST(RecordOrder, EqualsStableSortOnManyRandomKeysWithTies) {
  const unsigned seed = 20240611;
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<std::int64_t> key(-500, 500);  // about 2,000 records per key
  std::vector<std::int64_t> keys(1000000);
  for (auto& k : keys) k = key(rng);
  std::vector<std::int64_t> expected(keys.size());
  std::iota(expected.begin(), expected.end(), 1);
  // The positions start in ascending order, so stability keeps tied records ascending; they count
  // from 1, hence the a - 1 when indexing keys.
  std::stable_sort(expected.begin(), expected.end(),
                   [&](std::int64_t a, std::int64_t b) { return keys[a - 1] < keys[b - 1]; });
  EXPECT_EQ(rank(keys, keys.size()), expected) << "seed " << seed;
}

}  // namespace
}  // namespace kestrand
