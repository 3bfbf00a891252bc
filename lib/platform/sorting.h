// Sorting helpers of the suite, generic over the element type: the median-of-three quicksort step
// with its final insertion pass, and the one stable index sort (`SortIndexR4`, `SortIndexR8`,
// `SortIndexI4` and `SortIndexI8` are its instances). Positions at the interfaces are 1-based
// (an index holds 1..n; ranges first..last name a(first)..a(last)). Nothing here fails or reports.
#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrand {

namespace sort_detail {

// A range of 17 or fewer elements is never partitioned: the final insertion pass orders it.
inline constexpr int kSmallRange = 16;

// The quicksort step on a(lo..hi) (1-based), with explicit bounds on its cost: the smaller part is
// sorted first and the larger one looped on, so the pending work never nests deeper than log2(n);
// after a partition the left part's elements equal to the pivot are gathered at its end and left
// out (a run of equal values costs one pass, not one step per element); and past 2 log2(n) + 4
// partitions of one chain the range is heap-sorted. Each of these leaves the sorted result as it is.
template <typename T>
void quick_step(std::span<T> a, int lo, int hi, int depth) {
  auto at = [&](int i) -> T& { return a[static_cast<size_t>(i - 1)]; };
  while (hi - lo > kSmallRange) {
    if (depth-- <= 0) {
      std::make_heap(a.begin() + (lo - 1), a.begin() + hi);
      std::sort_heap(a.begin() + (lo - 1), a.begin() + hi);
      return;
    }
    // Median of three; the pivot stays in the array and is partitioned like any other element.
    const int m = lo + (hi - lo) / 2;
    if (at(lo) > at(m)) std::swap(at(lo), at(m));
    if (at(m) > at(hi)) {
      std::swap(at(m), at(hi));
      if (at(lo) > at(m)) std::swap(at(lo), at(m));
    }
    const T p = at(m);
    // Elements <= p go left, elements > p right; afterwards a(lo..h) <= p <= a(h+1..hi), i = h + 1.
    int h = lo, i = hi;
    for (int l = lo + 1; l < i; ++l) {
      if (!(at(l) > p)) {
        h = l;
        continue;
      }
      while (at(i) > p) {
        --i;
        if (i == l) break;
      }
      if (i == l) break;
      std::swap(at(l), at(i));
      h = l;
    }
    i = h + 1;
    // Values equal to the pivot are already in their final place once gathered at the left part's end.
    int k = h;
    for (int j = h; j >= lo; --j)
      if (at(j) == p) std::swap(at(j), at(k--));
    // Smaller part first (bounded nesting), then the larger one in this loop.
    if (k - lo < hi - i) {
      quick_step(a, lo, k, depth);
      lo = i;
    } else {
      quick_step(a, i, hi, depth);
      hi = k;
    }
  }
}

inline int depth_budget(size_t n) {
  int d = 4;
  while (n > 1) {
    n >>= 1;
    d += 2;
  }
  return d;
}

}  // namespace sort_detail

// The quicksort step on the range first..last (1-based): a range of 17 or fewer elements is left as
// it is; a longer one is partitioned around the median of three (equal values to the left) and its
// parts treated the same way. The caller finishes the array with `insertion_sort`.
template <typename T>
void quick_sort_step(std::span<T> a, int first, int last) {
  if (first < 1 || last > static_cast<int>(a.size())) return;
  sort_detail::quick_step(a, first, last, sort_detail::depth_budget(static_cast<size_t>(last - first + 1)));
}

// Moves NaN values behind all numbers, keeping their order; returns the count of numbers.
template <typename T>
size_t numbers_first(std::span<T> a) {
  if constexpr (std::is_floating_point_v<T>) {
    const auto mid = std::stable_partition(a.begin(), a.end(), [](const T& v) { return !std::isnan(v); });
    return static_cast<size_t>(mid - a.begin());
  } else {
    return a.size();
  }
}

// Stable insertion sort, ascending (NaN values last, in their input order).
template <typename T>
void insertion_sort(std::span<T> a) {
  const size_t n = numbers_first(a);
  for (size_t j = 1; j < n; ++j) {
    const T x = a[j];
    if (!(x < a[j - 1])) continue;
    size_t i = j;
    while (i > 0 && x < a[i - 1]) {
      a[i] = a[i - 1];
      --i;
    }
    a[i] = x;
  }
}

// Ascending in-place sort: one quicksort step over the whole array (arrays of 18 or more), then the
// insertion pass. NaN values end up after all numbers, in their input order.
template <typename T>
void quick_sort(std::span<T> a) {
  const size_t n = numbers_first(a);
  if (n >= 18) quick_sort_step(a.first(n), 1, static_cast<int>(n));
  insertion_sort(a.first(n));
}

// How the stable index sort treats NaN. `compared`: values are only compared as the index merge
// compares them (a pair is kept when the first is <= the second; a right run's element goes first
// only when it is strictly below the left run's), so a NaN lands where those comparisons put it,
// which no ordering defines. `last`: NaN ranks above every number and equal to another NaN, so
// NaN values follow all numbers in their input order.
enum class IndexSortNaN { compared, last };

namespace sort_detail {

template <typename T, IndexSortNaN Nan>
inline bool keeps_pair(const T& first, const T& second) {
  if constexpr (Nan == IndexSortNaN::last && std::is_floating_point_v<T>) {
    if (std::isnan(first)) return std::isnan(second);
    return std::isnan(second) || first <= second;
  } else {
    return first <= second;
  }
}

template <typename T, IndexSortNaN Nan>
inline bool goes_before(const T& right, const T& left) {
  if constexpr (Nan == IndexSortNaN::last && std::is_floating_point_v<T>) {
    if (std::isnan(right)) return false;
    return std::isnan(left) || right < left;
  } else {
    return right < left;
  }
}

// The bottom-up index merge: ordered pairs, then runs of 2, 4, 8, ... merged, the right run's
// element taken only when it goes strictly before the left run's current one (ties keep the left
// run first, which makes the order stable). Each value travels with its position, so a merge reads
// memory in order instead of jumping through the values; the comparisons, and so the result, are
// those of the plain index merge that reads the values through the positions.
template <typename T, IndexSortNaN Nan>
void index_merge(std::span<const T> values, std::span<std::int32_t> index) {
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
    if (keeps_pair<T, Nan>(values[k], values[k + 1])) {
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
        if (goes_before<T, Nan>(key[b], leftKey[a])) {
          key[out] = key[b];
          index[out++] = index[b++];
        } else {
          key[out] = leftKey[a];
          index[out++] = leftIndex[a++];
        }
      }
      // The rest of the right run is already in place.
      while (a < run) {
        key[out] = leftKey[a];
        index[out++] = leftIndex[a++];
      }
    }
  }
}

}  // namespace sort_detail

// The one stable index sort of the suite: with n the smaller of the two sizes, index[0..n)
// receives the positions 1..n (1-based, 32-bit) of values[0..n) in ascending order of value,
// equal values in increasing position; index[n..) and the values are not touched; n = 1 sets 1.
// The named instances below are what callers use. Peak memory: a copy of the n values and, per
// merge, one left run of values and positions.
template <typename T>
void SortIndex(std::span<const T> values, std::span<std::int32_t> index,
               IndexSortNaN nan = IndexSortNaN::compared) {
  if (nan == IndexSortNaN::last) {
    sort_detail::index_merge<T, IndexSortNaN::last>(values, index);
  } else {
    sort_detail::index_merge<T, IndexSortNaN::compared>(values, index);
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
inline void SortIndexI8(std::span<const std::int64_t> values, std::span<std::int32_t> index) {
  SortIndex<std::int64_t>(values, index);
}

// The quicksort step of 4-byte reals, as the grid operations name it.
inline void QuickSortStep(std::span<float> a, int first, int last) {
  quick_sort_step(a, first, last);
}

}  // namespace kestrand
