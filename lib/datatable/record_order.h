// Record order (`RecordOrder`, DataTableModule): the record numbers (1-based) of a table ranked
// by a 64-bit key, ascending, records with equal keys in their input order. No status, no report.
#pragma once

#include <cstdint>
#include <span>

namespace kestrand {

// Fills order[0..n) with a stable ascending ranking of keys[0..n) as 1-based record numbers,
// n being the smaller of the two sizes; n = 0 leaves `order` untouched.
void RecordOrder(std::span<const std::int64_t> keys, std::span<std::int64_t> order);

}  // namespace kestrand
