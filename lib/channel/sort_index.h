// The stable index sort: the permutation of positions 1..n (1-based, 32-bit) that lists values in
// ascending order, equal values in the order of their positions; the values are not moved. One
// template over the value type; `SortIndexR4`, `SortIndexR8` and `SortIndexI4` are its instances.
// n is the smaller of the two lengths; index entries beyond n are not touched. Nothing fails.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace kestrand {

// A bottom-up merge sort: ordered pairs (the second value first only when the first is greater),
// then runs of 2, 4, 8, ... merged, the right run's element taken only when its value is strictly
// smaller than the left run's. Each value travels with its position, so merges read memory in
// order instead of jumping through the values (the comparisons, and so the result, are those of
// the plain index merge; NaN included). Memory: 2 values and 1 position per element besides `index`.
template <typename T>
void SortIndex(std::span<const T> values, std::span<std::int32_t> index) {
  const size_t n = std::min(values.size(), index.size());
  if (n == 0) return;
  assert(n <= static_cast<size_t>(std::numeric_limits<std::int32_t>::max()));
  if (n == 1) {
    index[0] = 1;
    return;
  }
  std::vector<T> key(n);
  for (size_t k = 0; k + 1 < n; k += 2) {
    const auto p = static_cast<std::int32_t>(k + 1);
    if (values[k] <= values[k + 1]) {
      index[k] = p;
      index[k + 1] = p + 1;
      key[k] = values[k];
      key[k + 1] = values[k + 1];
    } else {
      index[k] = p + 1;
      index[k + 1] = p;
      key[k] = values[k + 1];
      key[k + 1] = values[k];
    }
  }
  if (n % 2 == 1) {
    index[n - 1] = static_cast<std::int32_t>(n);
    key[n - 1] = values[n - 1];
  }
  std::vector<T> leftKey;
  std::vector<std::int32_t> leftIndex;
  for (size_t run = 2; run < n; run *= 2) {
    leftKey.resize(run);
    leftIndex.resize(run);
    for (size_t start = 0; start + run < n; start += 2 * run) {
      const size_t end = std::min(start + 2 * run, n);
      std::copy(key.begin() + start, key.begin() + start + run, leftKey.begin());
      std::copy(index.begin() + start, index.begin() + start + run, leftIndex.begin());
      size_t a = 0, b = start + run, out = start;
      while (a < run && b < end) {
        if (key[b] < leftKey[a]) {
          key[out] = key[b];
          index[out++] = index[b++];
        } else {
          key[out] = leftKey[a];
          index[out++] = leftIndex[a++];
        }
      }
      while (a < run) {
        key[out] = leftKey[a];
        index[out++] = leftIndex[a++];
      }
    }
  }
}

inline void SortIndexR4(std::span<const float> values, std::span<std::int32_t> index) {
  SortIndex<float>(values, index);
}
inline void SortIndexR8(std::span<const double> values, std::span<std::int32_t> index) {
  SortIndex<double>(values, index);
}
inline void SortIndexI4(std::span<const std::int32_t> values, std::span<std::int32_t> index) {
  SortIndex<std::int32_t>(values, index);
}

}  // namespace kestrand
