// The outer-boundary walk of `Flood`'s outlet search, kept between searches. A walk is a cycle of
// steps: at a region cell q, the candidate in direction d is examined; a region candidate becomes
// the next q, any other is an event whose value may be the outlet. The cycle of the last region
// searched lives in an implicit treap (walk order, with the highest event and its first position
// kept per subtree) and a hash from step to node. Cells written since the last search are logged;
// the next search replaces only the steps that examined a written cell or stood on one, walking
// afresh from there until it meets a kept step, so each search costs the steps that changed (times
// log of the cycle) instead of the whole boundary. Whenever the kept cycle cannot stand for the walk
// from the new start (another region, a walk that is not one cycle, a log that overflowed), the
// full walk is taken, as before. Results are those of the full walk in every case.
// Peak memory: about 60 bytes per step of the largest kept boundary (node and hash), and the
// change log (8 bytes a write, capped at twice the cycle's steps).
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace kestrand {
namespace rim {

// Open-addressing hash from a non-negative key to a node index, with deletion by backward shift.
class StepMap {
 public:
  std::int32_t find(std::int64_t k) const {
    if (count_ == 0) return -1;
    for (std::size_t i = home(k);; i = (i + 1) & mask_) {
      if (keys_[i] == k) return vals_[i];
      if (keys_[i] < 0) return -1;
    }
  }
  void insert(std::int64_t k, std::int32_t v) {
    if ((count_ + 1) * 2 > keys_.size()) grow();
    std::size_t i = home(k);
    while (keys_[i] >= 0 && keys_[i] != k) i = (i + 1) & mask_;
    if (keys_[i] < 0) ++count_;
    keys_[i] = k;
    vals_[i] = v;
  }
  void erase(std::int64_t k) {
    if (count_ == 0) return;
    std::size_t i = home(k);
    while (keys_[i] != k) {
      if (keys_[i] < 0) return;
      i = (i + 1) & mask_;
    }
    keys_[i] = -1;
    --count_;
    for (std::size_t j = (i + 1) & mask_; keys_[j] >= 0; j = (j + 1) & mask_) {
      const std::size_t h = home(keys_[j]);
      // The entry at j stays when its home lies cyclically in (i, j].
      const bool stays = (i < j) ? (h > i && h <= j) : (h > i || h <= j);
      if (stays) continue;
      keys_[i] = keys_[j];
      vals_[i] = vals_[j];
      keys_[j] = -1;
      i = j;
    }
  }
  std::size_t size() const { return count_; }

 private:
  std::size_t home(std::int64_t k) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(k) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void grow() {
    std::vector<std::int64_t> oldKeys;
    std::vector<std::int32_t> oldVals;
    oldKeys.swap(keys_);
    oldVals.swap(vals_);
    const std::size_t n = oldKeys.empty() ? 1024 : 2 * oldKeys.size();
    keys_.assign(n, -1);
    vals_.assign(n, -1);
    mask_ = n - 1;
    shift_ = 64;
    for (std::size_t m = n; m > 1; m >>= 1) --shift_;
    count_ = 0;
    for (std::size_t i = 0; i < oldKeys.size(); ++i)
      if (oldKeys[i] >= 0) insert(oldKeys[i], oldVals[i]);
  }
  std::vector<std::int64_t> keys_;
  std::vector<std::int32_t> vals_;
  std::size_t mask_ = 0;
  int shift_ = 64;
  std::size_t count_ = 0;
};

inline constexpr float kNoEvent = -std::numeric_limits<float>::infinity();

// One step of a walk, a node of the treap.
struct Node {
  std::int32_t l = -1;
  std::int32_t r = -1;
  std::int32_t p = -1;
  std::int32_t size = 1;
  std::uint32_t prio = 0;
  std::int32_t qc = 0;
  std::int32_t qr = 0;
  std::int32_t d = 0;
  // The examined cell's value when it can be an outlet (below nodata), else kNoEvent.
  float ev = kNoEvent;
  // The highest event of the subtree and the node holding its first occurrence.
  float best = kNoEvent;
  std::int32_t bestNode = -1;
  bool affected = false;
  bool mapped = false;
};

// The treap of steps in walk order.
class Cycle {
 public:
  std::vector<Node> nodes;
  std::int32_t root = -1;

  std::int32_t make(std::int32_t qc, std::int32_t qr, int d, float ev) {
    std::int32_t id;
    if (!free_.empty()) {
      id = free_.back();
      free_.pop_back();
      nodes[static_cast<std::size_t>(id)] = Node{};
    } else {
      id = static_cast<std::int32_t>(nodes.size());
      nodes.emplace_back();
    }
    Node& n = at(id);
    n.prio = next_prio();
    n.qc = qc;
    n.qr = qr;
    n.d = d;
    n.ev = ev;
    n.best = ev;
    n.bestNode = id;
    return id;
  }
  void release(std::int32_t id) { free_.push_back(id); }
  void reset() {
    nodes.clear();
    free_.clear();
    root = -1;
  }
  Node& at(std::int32_t id) { return nodes[static_cast<std::size_t>(id)]; }
  std::int32_t size(std::int32_t t) const { return t < 0 ? 0 : nodes[static_cast<std::size_t>(t)].size; }

  // Splits `t` into its first k steps and the rest; both roots come back without a parent.
  void split(std::int32_t t, std::int32_t k, std::int32_t& a, std::int32_t& b) {
    split_rec(t, k, a, b);
    if (a >= 0) at(a).p = -1;
    if (b >= 0) at(b).p = -1;
  }
  std::int32_t merge(std::int32_t a, std::int32_t b) {
    const std::int32_t t = merge_rec(a, b);
    if (t >= 0) at(t).p = -1;
    return t;
  }
  // The tree of the nodes `ids` in that order, built in one pass (a stack along the right spine),
  // its subtree values filled bottom-up.
  std::int32_t build(const std::vector<std::int32_t>& ids) {
    spine_.clear();
    for (const std::int32_t id : ids) {
      std::int32_t last = -1;
      while (!spine_.empty() && at(spine_.back()).prio < at(id).prio) {
        last = spine_.back();
        spine_.pop_back();
      }
      at(id).l = last;
      if (last >= 0) at(last).p = id;
      if (!spine_.empty()) {
        at(spine_.back()).r = id;
        at(id).p = spine_.back();
      }
      spine_.push_back(id);
    }
    if (spine_.empty()) return -1;
    const std::int32_t root = spine_.front();
    at(root).p = -1;
    // Post-order: children before parents.
    order_.clear();
    spine_.assign(1, root);
    while (!spine_.empty()) {
      const std::int32_t x = spine_.back();
      spine_.pop_back();
      order_.push_back(x);
      if (at(x).l >= 0) spine_.push_back(at(x).l);
      if (at(x).r >= 0) spine_.push_back(at(x).r);
    }
    for (std::size_t i = order_.size(); i-- > 0;) pull(order_[i]);
    return root;
  }

  // The 0-based position of a node in its tree.
  std::int32_t position(std::int32_t x) {
    std::int32_t pos = size(at(x).l);
    while (at(x).p >= 0) {
      const std::int32_t p = at(x).p;
      if (at(p).r == x) pos += size(at(p).l) + 1;
      x = p;
    }
    return pos;
  }

 private:
  std::uint32_t next_prio() {
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    return seed_;
  }
  void pull(std::int32_t t) {
    Node& n = at(t);
    n.size = 1;
    n.best = kNoEvent;
    n.bestNode = -1;
    if (n.l >= 0) {
      const Node& L = at(n.l);
      n.size += L.size;
      n.best = L.best;
      n.bestNode = L.bestNode;
    }
    if (n.bestNode < 0 || n.ev > n.best) {
      n.best = n.ev;
      n.bestNode = t;
    }
    if (n.r >= 0) {
      const Node& R = at(n.r);
      n.size += R.size;
      if (R.best > n.best) {
        n.best = R.best;
        n.bestNode = R.bestNode;
      }
    }
  }
  void split_rec(std::int32_t t, std::int32_t k, std::int32_t& a, std::int32_t& b) {
    if (t < 0) {
      a = b = -1;
      return;
    }
    const std::int32_t ls = size(at(t).l);
    if (k <= ls) {
      std::int32_t x;
      split_rec(at(t).l, k, a, x);
      at(t).l = x;
      if (x >= 0) at(x).p = t;
      b = t;
    } else {
      std::int32_t x;
      split_rec(at(t).r, k - ls - 1, x, b);
      at(t).r = x;
      if (x >= 0) at(x).p = t;
      a = t;
    }
    pull(t);
  }
  std::int32_t merge_rec(std::int32_t a, std::int32_t b) {
    if (a < 0) return b;
    if (b < 0) return a;
    if (at(a).prio > at(b).prio) {
      const std::int32_t x = merge_rec(at(a).r, b);
      at(a).r = x;
      at(x).p = a;
      pull(a);
      return a;
    }
    const std::int32_t x = merge_rec(a, at(b).l);
    at(b).l = x;
    at(x).p = b;
    pull(b);
    return b;
  }
  std::vector<std::int32_t> free_;
  std::vector<std::int32_t> spine_;
  std::vector<std::int32_t> order_;
  std::uint32_t seed_ = 2463534242u;
};

// The cells written since the last search (flat indexes), up to a cap; past it, only the
// overflow. One comparison a write while it records or not.
class ChangeLog {
 public:
  bool active() const { return active_; }
  bool overflow() const { return overflow_; }
  // Starts recording afresh with room for `cap` cells.
  void arm(std::size_t cap) {
    if (buf_.size() < cap) buf_.resize(cap);
    active_ = true;
    overflow_ = false;
    n_ = 0;
    lim_ = cap;
  }
  void stop() {
    active_ = false;
    overflow_ = false;
    n_ = 0;
    lim_ = 0;
  }
  void note(std::int64_t flat) {
    if (n_ < lim_) {
      buf_[n_++] = flat;
    } else if (active_ && !overflow_) {
      overflow_ = true;
      lim_ = 0;
    }
  }
  const std::int64_t* begin() const { return buf_.data(); }
  const std::int64_t* end() const { return buf_.data() + n_; }
  void clear() { n_ = 0; }

 private:
  std::vector<std::int64_t> buf_;
  std::size_t n_ = 0;
  std::size_t lim_ = 0;
  bool active_ = false;
  bool overflow_ = false;
};

}  // namespace rim
}  // namespace kestrand
