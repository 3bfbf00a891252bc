// Sorting helpers of the suite, generic over the element type: the median-of-three quicksort step
// with its final insertion pass, and the stable index sort (`SortIndexI4` and its siblings are
// instances of it). Positions at the interfaces are 1-based (`order` holds 1..n; ranges first..last
// name a(first)..a(last)). Nothing here fails or reports.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrand {

namespace sort_detail {

// A range of 17 or fewer elements is never partitioned: the final insertion pass orders it.
inline constexpr int kSmallRange = 16;

template <typename T>
bool is_nan(const T& v) {
  if constexpr (std::is_floating_point_v<T>) {
    return std::isnan(v);
  } else {
    return false;
  }
}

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

// The stable index sort: with n the smaller of the two sizes, order[0..n) receives the positions
// 1..n of values[0..n) in ascending order of value, equal values in increasing position (NaN values
// after all numbers); order[n..) is left as it was. Peak memory: one position array of n.
template <typename T>
void SortIndex(std::span<const T> values, std::span<std::int32_t> order) {
  const size_t n = std::min(values.size(), order.size());
  for (size_t k = 0; k < n; ++k) order[k] = static_cast<std::int32_t>(k + 1);
  std::stable_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n),
                   [&](std::int32_t x, std::int32_t y) {
                     const T& a = values[static_cast<size_t>(x - 1)];
                     const T& b = values[static_cast<size_t>(y - 1)];
                     if (sort_detail::is_nan(b)) return !sort_detail::is_nan(a);
                     return a < b;
                   });
}

inline void SortIndexI4(std::span<const std::int32_t> values, std::span<std::int32_t> order) {
  SortIndex<std::int32_t>(values, order);
}

// The quicksort step of 4-byte reals, as the grid operations name it.
inline void QuickSortStep(std::span<float> a, int first, int last) {
  quick_sort_step(a, first, last);
}

}  // namespace kestrand
