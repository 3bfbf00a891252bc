// Sorts and searches of the sediment build: in-place quicksorts of 8-byte reals, 4-byte reals and
// 4-byte integers (median-of-three step, then an insertion pass), the insertion sorts alone, the
// stable index sort of 4-byte integers, bracket searches in sorted reals and the modes of positive
// integers. Indices at the interfaces are 1-based. Only `Mode` reports (one console line).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/sorting.h"

namespace kestrand::sediment {

// Ascending, in place; NaN values end after all numbers, in their input order.
void QuickSortR8(std::span<double> a);
void QuickSortR4(std::span<float> a);
void QuickSortI4(std::span<std::int32_t> a);
// The steps on a(first..last): ranges of 17 or fewer elements are left to the insertion pass.
void QuickSortR8Step(std::span<double> a, int first, int last);
void QuickSortI4Step(std::span<std::int32_t> a, int first, int last);
using kestrand::QuickSortStep;
// Stable, ascending, in place.
void InsertionSortR8(std::span<double> a);
void InsertionSortR4(std::span<float> a);
void InsertionSortI4(std::span<std::int32_t> a);

// order(k) = position of the k-th smallest of the first min(size(values), size(order)) values,
// equal values in increasing position; the shared stable index sort.
using kestrand::SortIndexI4;

// In a non-empty array sorted ascending: 1 when v <= a(1), n when v >= a(n), else the last index
// with a(index) <= v.
std::int32_t FindBracketR4(std::span<const float> a, float v);
std::int32_t FindBracketR8(std::span<const double> a, double v);

// The positive values that occur most often, ascending (replacing what `modes` held); none when no
// value is positive.
void Mode(std::span<const std::int32_t> values, std::vector<std::int32_t>& modes);

}  // namespace kestrand::sediment
