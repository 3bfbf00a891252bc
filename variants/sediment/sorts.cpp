/*
 * Gives generic sort templates fixed element types, and holds the bracket search and the mode
 * count itself. No function keeps state between calls. The bracket search relies on ascending
 * input, so an array has to be sorted first, while `Mode` takes its values in any order and leaves
 * them unchanged.
 */
#include "variants/sediment/sorts.h"

#include <algorithm>
#include <new>

#include "platform/console.h"

namespace kestrand::sediment {

void QuickSortR8(std::span<double> a) {
  quick_sort(a);
}
void QuickSortR4(std::span<float> a) {
  quick_sort(a);
}
void QuickSortI4(std::span<std::int32_t> a) {
  quick_sort(a);
}
void QuickSortR8Step(std::span<double> a, int first, int last) {
  quick_sort_step(a, first, last);
}
void QuickSortI4Step(std::span<std::int32_t> a, int first, int last) {
  quick_sort_step(a, first, last);
}
void InsertionSortR8(std::span<double> a) {
  insertion_sort(a);
}
void InsertionSortR4(std::span<float> a) {
  insertion_sort(a);
}
void InsertionSortI4(std::span<std::int32_t> a) {
  insertion_sort(a);
}

namespace {

template <typename T>
std::int32_t find_bracket(std::span<const T> a, T v) {
  const std::int32_t n = static_cast<std::int32_t>(a.size());
  if (n < 1 || v <= a[0]) return 1;
  if (v >= a[static_cast<size_t>(n - 1)]) return n;
  // `lo` and `hi` are 1-based and start just outside the array; the loop keeps a(lo) <= v < a(hi),
  // taking those two ends as below and above everything. For 1, 2, 2, 5 and v = 2, `lo` goes to 2
  // and 3, then `hi` to 4, and 3 is returned: the last of the equal values.
  std::int32_t lo = 0, hi = n + 1;
  while (hi - lo > 1) {
    const std::int32_t mid = (lo + hi) / 2;
    if (v >= a[static_cast<size_t>(mid - 1)]) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo;
}

}  // namespace

std::int32_t FindBracketR4(std::span<const float> a, float v) {
  return find_bracket(a, v);
}
std::int32_t FindBracketR8(std::span<const double> a, double v) {
  return find_bracket(a, v);
}

void Mode(std::span<const std::int32_t> values, std::vector<std::int32_t>& modes) {
  modes.clear();
  if (values.empty()) return;
  // `s` becomes the smallest positive value and `t` the largest of all; for 4, -1, 2 they end as 2
  // and 4.
  std::int32_t s = 0, t = values[0];
  bool anyPositive = false;
  for (std::int32_t v : values) {
    t = std::max(t, v);
    if (v > 0 && (!anyPositive || v < s)) s = v;
    anyPositive = anyPositive || v > 0;
  }
  if (t < 1) return;
  // One distinct positive value is the mode without any counting.
  if (s == t) {
    modes.push_back(s);
    return;
  }
  // Counts: one array over the range s..t while that range is small against the number of values;
  // otherwise the sorted positive values counted run by run (the same modes, memory of the count).
  const std::int64_t range = static_cast<std::int64_t>(t) - s + 1;
  std::int64_t best = 0;
  try {
    // With 1,000 values the array serves ranges up to 5,024; values such as 1 and 2,000,000,000 go
    // to the sort instead of asking for a counter per integer between them.
    if (range <= 4 * static_cast<std::int64_t>(values.size()) + 1024) {
      std::vector<std::int64_t> icnt(static_cast<size_t>(range), 0);
      for (std::int32_t v : values)
        if (v > 0) ++icnt[static_cast<size_t>(v - s)];
      for (std::int64_t k = 0; k < range; ++k) {
        const std::int64_t c = icnt[static_cast<size_t>(k)];
        // Zero counts must be skipped explicitly because `best` starts at 0. Ties are appended as
        // k rises, which keeps the modes ascending: 3, 5, 3, 5, 7 has counts 2, 0, 2, 0, 1 and
        // gives 3 and 5.
        if (c == 0 || c < best) continue;
        if (c > best) modes.clear();
        best = c;
        modes.push_back(static_cast<std::int32_t>(s + k));
      }
      return;
    }
    std::vector<std::int32_t> sorted;
    sorted.reserve(values.size());
    for (std::int32_t v : values)
      if (v > 0) sorted.push_back(v);
    std::sort(sorted.begin(), sorted.end());
    // `i` jumps from run to run, and a run holds at least one element, so no test for zero is
    // needed here.
    for (size_t i = 0; i < sorted.size();) {
      size_t j = i;
      while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
      const std::int64_t c = static_cast<std::int64_t>(j - i);
      if (c >= best) {
        if (c > best) modes.clear();
        best = c;
        modes.push_back(sorted[i]);
      }
      i = j;
    }
  } catch (const std::bad_alloc&) {
    // Modes gathered before the allocation failed are dropped, so the caller gets none rather than
    // a partial list.
    modes.clear();
    console().free_line("ERROR in Mode; Cannot allocate icnt array");
  }
}

}  // namespace kestrand::sediment
