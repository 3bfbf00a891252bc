// A lookup from user IDs (reach IDs of a reach table) to 1-based record numbers over an ID range
// least..greatest: one array slot per ID when the range is small against the number of records,
// a hash map otherwise, so that very sparse or very large IDs cost memory by the record, not by
// the range. Both forms give the same answers; 0 means "no record". Allocation failures are a
// `false` result of `reset`, which the caller reports.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace kestrand {

class IdIndex {
 public:
  // Empties the index and sizes it for IDs least..greatest (no ID at all when least > greatest),
  // about to hold `count` records. False when the room cannot be had.
  bool reset(std::int64_t least, std::int64_t greatest, std::int64_t count) {
    least_ = least;
    greatest_ = greatest;
    std::vector<std::int64_t>().swap(dense_);
    std::unordered_map<std::int64_t, std::int64_t>().swap(sparse_);
    dense_mode_ = true;
    if (least > greatest) return true;
    const std::uint64_t range = static_cast<std::uint64_t>(greatest) - static_cast<std::uint64_t>(least) + 1;
    const std::uint64_t records = count > 0 ? static_cast<std::uint64_t>(count) : 0;
    dense_mode_ = range <= kDenseSlack + kDensePerRecord * records;
    try {
      if (dense_mode_)
        dense_.assign(static_cast<size_t>(range), 0);
      else
        sparse_.reserve(static_cast<size_t>(records));
    } catch (const std::bad_alloc&) {
      return false;
    } catch (const std::length_error&) {
      return false;
    }
    return true;
  }
  bool in_range(std::int64_t id) const { return id >= least_ && id <= greatest_; }
  // The record stored under `id`; 0 when none (also outside the range).
  std::int64_t get(std::int64_t id) const {
    if (!in_range(id)) return 0;
    if (dense_mode_) return dense_[slot(id)];
    const auto it = sparse_.find(id);
    return it == sparse_.end() ? 0 : it->second;
  }
  // Stores `record` under `id` (an ID inside the range), replacing what was there.
  void set(std::int64_t id, std::int64_t record) {
    if (!in_range(id)) return;
    if (dense_mode_)
      dense_[slot(id)] = record;
    else
      sparse_[id] = record;
  }
  bool dense() const { return dense_mode_; }

 private:
  // Dense up to 8 slots (64 bytes) per record, plus a fixed allowance.
  static constexpr std::uint64_t kDensePerRecord = 8;
  static constexpr std::uint64_t kDenseSlack = 65536;
  size_t slot(std::int64_t id) const {
    return static_cast<size_t>(static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(least_));
  }
  std::int64_t least_ = 1;
  std::int64_t greatest_ = 0;
  bool dense_mode_ = true;
  std::vector<std::int64_t> dense_;
  std::unordered_map<std::int64_t, std::int64_t> sparse_;
};

}  // namespace kestrand
