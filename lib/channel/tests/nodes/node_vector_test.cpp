// The node's list type against std::vector: the same operations on both, from seeded random
// sequences, leave the same elements; copies are deep and a moved-from list is empty.
#include "channel/nodes/node_vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace kestrand {
namespace {

// The sizes are asserted first, so the loop cannot index past the end of a. A failed ASSERT leaves
// just this helper, so callers that go on must test HasFatalFailure themselves.
template <typename T>
void expect_same(const NodeVector<T>& a, const std::vector<T>& b) {
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(a.empty(), b.empty());
  for (size_t i = 0; i < b.size(); ++i) ASSERT_EQ(a[i], b[i]) << "element " << i;
  EXPECT_TRUE(a == b);
}

// Draws one operation per step, applies it to both lists and compares them at once, so a mismatch
// shows at the step that caused it.
template <typename T>
void random_operations(unsigned seed) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // Gives 0 to n - 1. n must be above zero, hence the + 1 for insert positions and the empty
  // checks before erase.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  NodeVector<T> a;
  std::vector<T> b;
  for (int step = 0; step < 400; ++step) {
    // Whole numbers from -500 to 499 are exact in float as well, so the elements can be compared
    // with ==.
    const T v = static_cast<T>(pick(1000) - 500);
    switch (pick(11)) {
      case 0:
      case 1:
      case 2:
        a.push_back(v);
        b.push_back(v);
        break;
      case 3: {
        const auto n = static_cast<size_t>(pick(9));
        a.resize(n, v);
        b.resize(n, v);
        break;
      }
      case 4: {
        const auto n = static_cast<size_t>(pick(6));
        a.assign(n, v);
        b.assign(n, v);
        break;
      }
      case 5: {
        // The position may equal the size, which inserts at the end.
        const auto at = static_cast<size_t>(pick(static_cast<int>(b.size()) + 1));
        a.insert(a.begin() + at, v);
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), v);
        break;
      }
      case 6:
        if (!b.empty()) {
          const auto at = static_cast<size_t>(pick(static_cast<int>(b.size())));
          // The range holds at least one element and may reach the end: with size 5 and at = 3, to
          // is 4 or 5.
          const auto to = at + static_cast<size_t>(pick(static_cast<int>(b.size() - at)) + 1);
          a.erase(a.begin() + at, a.begin() + to);
          b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(to));
        }
        break;
      case 7:
        // Elements of the list itself pushed and inserted back into it.
        if (!b.empty()) {
          // The argument refers to a's own storage, which may move as the list grows. {1, 2}
          // becomes {1, 2, 1}, then {1, 2, 1, 1, 2, 1}. std::vector does not allow a range insert
          // from itself, so b goes through a copy.
          a.push_back(a.front());
          b.push_back(b.front());
          a.insert(a.begin(), a.begin(), a.end());
          const std::vector<T> before(b);
          b.insert(b.begin(), before.begin(), before.end());
        }
        break;
      case 8: {
        // A copy moved back over its source must change nothing, so b is left alone.
        NodeVector<T> copy = a;
        a = std::move(copy);
        break;
      }
      case 9:
        a.clear();
        b.clear();
        break;
      default:
        // Matched by clear on b: a released list must be empty and still usable in the steps that
        // follow.
        a.release();
        b.clear();
        break;
    }
    expect_same(a, b);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(NodeVector, MatchesStdVectorOnRandomOperations) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    // The offsets of 100 and 200 give each element type its own seeds.
    random_operations<std::int64_t>(seed);
    random_operations<float>(seed + 100);
    random_operations<std::int32_t>(seed + 200);
    if (HasFatalFailure()) return;
  }
}

TEST(NodeVector, CopiesAreDeepAndMovesLeaveNothing) {
  NodeVector<std::int64_t> a{3, -1, 7};
  NodeVector<std::int64_t> b = a;
  b[0] = 9;
  expect_same(a, std::vector<std::int64_t>{3, -1, 7});
  expect_same(b, std::vector<std::int64_t>{9, -1, 7});
  NodeVector<std::int64_t> c = std::move(b);
  expect_same(c, std::vector<std::int64_t>{9, -1, 7});
  EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
  a = std::vector<std::int64_t>{5};
  expect_same(a, std::vector<std::int64_t>{5});
  a.release();
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.begin(), a.end());
}

}  // namespace
}  // namespace kestrand
