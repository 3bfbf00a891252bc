// The integer quicksort `SORTI` of Mirrabel: sorts a vector of 32-bit signed integers in place into
// non-decreasing order, with the waiting ranges on a fixed table of 50 entries instead of recursion,
// the median of three as pivot and straight insertion for ranges of at most 15 entries. A table
// overflow (possible only from 2^29 entries on) ends the run through the stop sequence.
#pragma once

#include <cstdint>
#include <span>

namespace kestrand::mirrabel {

// What one sort did: its partition steps and the most table entries in use.
struct SortiTrace {
  std::int32_t partitions = 0;
  std::int32_t deepest = 0;
};

// Sorts ARR (entries 1..N at [0..N)). `trace`, when given, receives what the sort did.
void SORTI(std::span<std::int32_t> ARR, SortiTrace* trace = nullptr);

}  // namespace kestrand::mirrabel
