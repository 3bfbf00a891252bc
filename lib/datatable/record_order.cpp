#include "datatable/record_order.h"

#include <algorithm>
#include <vector>

namespace kestrand {

// A stable ranking is unique, so sorting (key, record number) pairs gives exactly the order of
// a stable merge sort of record numbers by key. Peak memory: 16 bytes per record.
void RecordOrder(std::span<const std::int64_t> keys, std::span<std::int64_t> order) {
  const size_t n = std::min(keys.size(), order.size());
  if (n == 0) return;
  std::vector<std::pair<std::int64_t, std::int64_t>> ranked(n);
  for (size_t i = 0; i < n; ++i) ranked[i] = {keys[i], static_cast<std::int64_t>(i + 1)};
  if (!std::is_sorted(ranked.begin(), ranked.end())) std::sort(ranked.begin(), ranked.end());
  for (size_t i = 0; i < n; ++i) order[i] = ranked[i].second;
}

}  // namespace kestrand
