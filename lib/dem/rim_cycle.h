// The outer-boundary walk of `Flood`'s outlet search, kept between searches. A walk is a cycle of
// steps: at a region cell q, the candidate in direction d is examined; a region candidate becomes
// the next q, any other is an event whose value may be the outlet. The cycle of the last region
// searched lives in a circular list of steps with order labels (so the walk order of two steps is
// one subtraction), a heap of its events (the outlet is its first highest event) and a hash from
// step to node. Cells written since the last search are logged; the next search replaces only the
// steps that examined a written cell or stood on one, walking afresh from there until it meets a
// kept step, and links the kept runs and the fresh steps in place, so each search costs the steps
// that changed instead of the whole boundary. Whenever the kept cycle cannot stand for the walk
// from the new start (another region, a walk that is not one cycle, a log that overflowed), the
// full walk is taken, as before. Results are those of the full walk in every case.
// Peak memory: at most about 150 bytes per step of the largest kept boundary (node, heap entries
// and hash), and the change log (8 bytes a write, capped at twice the cycle's steps).
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>
#include <vector>

namespace kestrand {
namespace rim {

// Open-addressing hash from a non-negative key to a node index, with deletion by backward shift.
// A slot holds the node index and the upper half of the key's hash (eight bytes, so that the table
// of a long boundary stays in the nearer caches): the home of an entry comes from its hash half,
// and only an entry whose hash half matches has its key read through `keyOf(index)`, from the node.
// Each node knows the slot of its entry: `placed(index, slot)` is called whenever an entry is put
// into a slot, so that an entry is erased by its slot without a lookup.
class StepMap {
 public:
  template <typename KeyOf>
  std::int32_t find(std::int64_t k, const KeyOf& keyOf) const {
    if (count_ == 0) return -1;
    const std::uint32_t h = hash(k);
    for (std::size_t i = home(h);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.id < 0) return -1;
      if (s.hash == h && keyOf(s.id) == k) return s.id;
    }
  }
  // Asks for the home slot of `k` to be brought into the cache ahead of a lookup or an insert.
  void prefetch(std::int64_t k) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[home(hash(k))]);
  }
  // `k` must not be in the map.
  template <typename Placed>
  void insert(std::int64_t k, std::int32_t v, const Placed& placed) {
    if ((count_ + 1) * 2 > slots_.size()) grow(placed);
    const std::uint32_t h = hash(k);
    std::size_t i = home(h);
    while (slots_[i].id >= 0) i = (i + 1) & mask_;
    slots_[i] = {h, v};
    placed(v, static_cast<std::int32_t>(i));
    ++count_;
  }
  // Erases the entry of node `v` in slot `at` (as last given to `placed`). A slot that does not
  // hold it is left alone: the count of entries stays true, so every probe still meets an empty
  // slot (it is a fault of the caller, asserted).
  template <typename Placed>
  void erase_at(std::int32_t at, std::int32_t v, const Placed& placed) {
    std::size_t i = static_cast<std::size_t>(at);
    if (i >= slots_.size() || slots_[i].id != v) {
      assert(!"a step map entry erased from a slot that does not hold it");
      return;
    }
    slots_[i].id = -1;
    --count_;
    for (std::size_t j = (i + 1) & mask_; slots_[j].id >= 0; j = (j + 1) & mask_) {
      const std::size_t hj = home(slots_[j].hash);
      // The entry at j stays when its home lies cyclically in (i, j].
      const bool stays = (i < j) ? (hj > i && hj <= j) : (hj > i || hj <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      placed(slots_[i].id, static_cast<std::int32_t>(i));
      slots_[j].id = -1;
      i = j;
    }
  }
  std::size_t size() const { return count_; }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::int32_t id = -1;
  };
  // The upper half of the key times the golden ratio, and its upper bits as the home slot (tables
  // of at most 2^32 slots).
  static std::uint32_t hash(std::int64_t k) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(k) * 0x9E3779B97F4A7C15ull) >> 32);
  }
  std::size_t home(std::uint32_t h) const { return static_cast<std::size_t>(h >> shift_); }
  template <typename Placed>
  void grow(const Placed& placed) {
    std::vector<Slot> old;
    old.swap(slots_);
    const std::size_t n = old.empty() ? 1024 : 2 * old.size();
    slots_.assign(n, Slot{});
    mask_ = n - 1;
    shift_ = 32;
    for (std::size_t m = n; m > 1; m >>= 1) --shift_;
    count_ = 0;
    for (const Slot& s : old)
      if (s.id >= 0) {
        std::size_t i = home(s.hash);
        while (slots_[i].id >= 0) i = (i + 1) & mask_;
        slots_[i] = s;
        placed(s.id, static_cast<std::int32_t>(i));
        ++count_;
      }
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  int shift_ = 32;
  std::size_t count_ = 0;
};

inline constexpr float kNoEvent = -std::numeric_limits<float>::infinity();

// One step of a walk, a node of the cycle.
struct Node {
  // The neighbours in walk order (the cycle closes on itself).
  std::int32_t next = -1;
  std::int32_t prev = -1;
  // Labels grow along the cycle, once round modulo 2^64: the walk order of two nodes counted from
  // a third is the order of their label differences from it.
  std::uint64_t label = 0;
  // The step's key: the flat index of its cell times eight plus d - 1.
  std::int64_t key = 0;
  std::int32_t qc = 0;
  std::int32_t qr = 0;
  // The examined cell's value when it can be an outlet (below nodata), else kNoEvent.
  float ev = kNoEvent;
  // The slot of the node's entry in the step map, or -1 when it has none.
  std::int32_t mapSlot = -1;
  std::int8_t d = 0;
  bool live = false;  // in the cycle
  bool affected = false;
};

// The cycle of steps in walk order: a circular list of node slots, with order labels and a heap of
// the events of its nodes (entries of nodes that left stay until they reach the top).
class Cycle {
 public:
  std::vector<Node> nodes;
  // The first step of the walk's cycle, and the number of steps.
  std::int32_t head = -1;
  std::int32_t count = 0;

  // A node for the step at (qc, qr) in direction d, with the step's key.
  std::int32_t make(std::int32_t qc, std::int32_t qr, int d, float ev, std::int64_t key) {
    Node n;
    n.key = key;
    n.qc = qc;
    n.qr = qr;
    n.ev = ev;
    n.d = static_cast<std::int8_t>(d);
    std::int32_t id;
    if (!free_.empty()) {
      id = free_.back();
      free_.pop_back();
      nodes[static_cast<std::size_t>(id)] = n;
    } else {
      id = static_cast<std::int32_t>(nodes.size());
      nodes.push_back(n);
      current_.resize(nodes.size(), kNoEvent);
    }
    return id;
  }
  void release(std::int32_t id) {
    at(id).live = false;
    current_[static_cast<std::size_t>(id)] = kNoEvent;
    free_.push_back(id);
  }
  void reset() {
    nodes.clear();
    free_.clear();
    heap_.clear();
    current_.clear();
    head = -1;
    count = 0;
  }
  Node& at(std::int32_t id) { return nodes[static_cast<std::size_t>(id)]; }
  const Node& at(std::int32_t id) const { return nodes[static_cast<std::size_t>(id)]; }

  // Where `x` comes after `base` along the cycle: 0 for `base` itself, larger further on.
  std::uint64_t offset(std::int32_t x, std::int32_t base) const { return at(x).label - at(base).label; }

  // Makes the nodes `ids` the cycle, in that order.
  void build(const std::vector<std::int32_t>& ids) {
    heap_.clear();
    count = static_cast<std::int32_t>(ids.size());
    head = ids.empty() ? -1 : ids.front();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      Node& n = at(ids[i]);
      n.next = ids[(i + 1) % ids.size()];
      n.prev = ids[(i + ids.size() - 1) % ids.size()];
      join(ids[i]);
    }
    relabel();
  }

  // Adds a node that now stands in the cycle to the event heap.
  void join(std::int32_t id) {
    Node& n = at(id);
    n.live = true;
    current_[static_cast<std::size_t>(id)] = n.ev;
    if (n.ev > kNoEvent) {
      heap_.push_back({n.ev, id});
      sift_up(heap_.size() - 1);
    }
  }

  // Spreads the labels evenly over the cycle from `head` on.
  void relabel() {
    if (head < 0) return;
    const std::uint64_t step = count > 1 ? ~std::uint64_t{0} / static_cast<std::uint64_t>(count) : 0;
    std::uint64_t l = 0;
    std::int32_t x = head;
    for (std::int32_t i = 0; i < count; ++i) {
      at(x).label = l;
      l += step;
      x = at(x).next;
    }
    assert(x == head && "the cycle's count of steps");
  }

  // The node of the first highest event from `head` on, or -1 when no node has an event. The
  // entries equal to the highest lie in a subtree at the top of the heap: they are read there.
  std::int32_t best_node() {
    if (heap_.size() > 2 * static_cast<std::size_t>(count) + 1024) rebuild_heap();
    while (!heap_.empty() && !current(heap_.front())) pop();
    if (heap_.empty()) return -1;
    const float top = heap_.front().ev;
    std::int32_t best = -1;
    std::uint64_t bestOffset = 0;
    stack_.assign(1, 0);
    while (!stack_.empty()) {
      const std::size_t i = stack_.back();
      stack_.pop_back();
      const Entry& e = heap_[i];
      if (current(e)) {
        const std::uint64_t o = offset(e.id, head);
        if (best < 0 || o < bestOffset) {
          best = e.id;
          bestOffset = o;
        }
      }
      const std::size_t end = std::min(kArity * i + kArity + 1, heap_.size());
      for (std::size_t c = kArity * i + 1; c < end; ++c)
        if (heap_[c].ev == top) stack_.push_back(c);
    }
    return best;
  }

 private:
  // Four children an entry: half the levels of a binary heap, the children in one cache line.
  static constexpr std::size_t kArity = 4;
  struct Entry {
    float ev;
    std::int32_t id;
  };
  void sift_up(std::size_t i) {
    const Entry e = heap_[i];
    while (i > 0) {
      const std::size_t p = (i - 1) / kArity;
      if (!(heap_[p].ev < e.ev)) break;
      heap_[i] = heap_[p];
      i = p;
    }
    heap_[i] = e;
  }
  void sift_down(std::size_t i) {
    const Entry e = heap_[i];
    const std::size_t n = heap_.size();
    for (;;) {
      const std::size_t first = kArity * i + 1;
      if (first >= n) break;
      const std::size_t m = top_child(first, n);
      if (!(e.ev < heap_[m].ev)) break;
      heap_[i] = heap_[m];
      i = m;
    }
    heap_[i] = e;
  }
  // An entry stands for the node in its slot when that node is in the cycle with the entry's event.
  // An entry of a node that left can so stand for a later node of its slot with the same event: it
  // then tells that node's event, as the later node's own entry does, and the outlet is the same.
  bool current(const Entry& e) const { return current_[static_cast<std::size_t>(e.id)] == e.ev; }
  // The first of the highest among the children from `first` of a heap of `n` entries.
  std::size_t top_child(std::size_t first, std::size_t n) const {
    if (first + kArity <= n) {
      const std::size_t a = heap_[first].ev < heap_[first + 1].ev ? first + 1 : first;
      const std::size_t b = heap_[first + 2].ev < heap_[first + 3].ev ? first + 3 : first + 2;
      return heap_[a].ev < heap_[b].ev ? b : a;
    }
    std::size_t m = first;
    for (std::size_t c = first + 1; c < n; ++c)
      if (heap_[m].ev < heap_[c].ev) m = c;
    return m;
  }
  // Takes the top entry out: the hole it leaves goes down along the highest children to the
  // bottom, and the last entry, mostly one of the lowest, rises into it from there.
  void pop() {
    const Entry last = heap_.back();
    heap_.pop_back();
    const std::size_t n = heap_.size();
    if (n == 0) return;
    std::size_t i = 0;
    for (std::size_t first = 1; first < n; first = kArity * i + 1) {
      // The children of these four children lie side by side: they are asked for while the
      // highest of the four is chosen.
      const std::size_t below = kArity * first + 1;
      if (below + kArity * kArity <= n) {
        __builtin_prefetch(&heap_[below]);
        __builtin_prefetch(&heap_[below + kArity * kArity - 1]);
      }
      const std::size_t m = top_child(first, n);
      heap_[i] = heap_[m];
      i = m;
    }
    heap_[i] = last;
    sift_up(i);
  }
  void rebuild_heap() {
    heap_.clear();
    if (head < 0) return;
    std::int32_t x = head;
    for (std::int32_t i = 0; i < count; ++i) {
      const Node& n = at(x);
      if (n.ev > kNoEvent) heap_.push_back({n.ev, x});
      x = n.next;
    }
    assert(x == head && "the cycle's count of steps");
    for (std::size_t i = heap_.size() / kArity + 1; i-- > 0;)
      if (i < heap_.size()) sift_down(i);
  }
  std::vector<std::int32_t> free_;
  std::vector<Entry> heap_;
  std::vector<std::size_t> stack_;
  // By node slot, the event of the node standing in the cycle there, kNoEvent when none (or when
  // it has no event): the heap tells its current entries from these alone, without reading nodes.
  std::vector<float> current_;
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
