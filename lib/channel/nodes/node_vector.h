// `NodeVector<T>`: the growable array a channel node holds its lists in (upstream nodes, attribute
// values, valley-floor areas and widths, inflow profiles). One pointer wide, where a std::vector is
// three: a node carries eight such lists and most of them stay empty, so the lists' size and
// capacity live in the heap block with the elements. Positions are 0-based as in std::vector.
// Elements are trivially copyable values; allocation failures throw std::bad_alloc.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace kestrand {

// Stores a sequence behind one pointer to a heap block, with an 8-byte header of size and capacity
// in front of the elements. A null pointer stands for an empty array without storage, so code that
// touches the header first checks for it or makes sure a block exists. Growth goes through
// `reallocate`, which moves the elements and invalidates pointers, references and iterators into
// the array. Copying, and building from lists or vectors, goes through the range `assign`, which
// fills a fresh array and swaps it in.
template <typename T>
class NodeVector {
  // Elements are moved with memcpy and memmove and never destroyed one by one, which only
  // trivially copyable types permit. They start 8 bytes into the block, so a stricter alignment
  // than 8 could not be kept.
  static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 8);

 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;

  NodeVector() noexcept = default;
  NodeVector(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
  explicit NodeVector(const std::vector<T>& values) { assign(values.begin(), values.end()); }
  NodeVector(const NodeVector& other) { assign(other.begin(), other.end()); }
  // The source is left with a null block, that is empty with capacity 0, and can be filled again.
  NodeVector(NodeVector&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  ~NodeVector() { ::operator delete(block_); }

  NodeVector& operator=(const NodeVector& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  NodeVector& operator=(NodeVector&& other) noexcept {
    // Without this test a self-move would free the block and leave the array empty.
    if (this != &other) {
      ::operator delete(block_);
      block_ = other.block_;
      other.block_ = nullptr;
    }
    return *this;
  }
  NodeVector& operator=(std::initializer_list<T> values) {
    assign(values.begin(), values.end());
    return *this;
  }
  NodeVector& operator=(const std::vector<T>& values) {
    assign(values.begin(), values.end());
    return *this;
  }

  size_type size() const noexcept { return block_ ? block_->size : 0; }
  size_type capacity() const noexcept { return block_ ? block_->capacity : 0; }
  bool empty() const noexcept { return size() == 0; }
  T* data() noexcept { return block_ ? elements() : nullptr; }
  const T* data() const noexcept { return block_ ? elements() : nullptr; }
  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size(); }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  // The range is checked by the assert alone, so a build with NDEBUG does not check it. An empty
  // array may have no block to index into.
  T& operator[](size_type i) {
    assert(i < size());
    return elements()[i];
  }
  const T& operator[](size_type i) const {
    assert(i < size());
    return elements()[i];
  }
  T& front() { return (*this)[0]; }
  const T& front() const { return (*this)[0]; }
  T& back() { return (*this)[size() - 1]; }
  const T& back() const { return (*this)[size() - 1]; }

  void reserve(size_type n) {
    if (n > capacity()) reallocate(n);
  }
  // Capacity doubles from 1 when full, so five appends to a new array allocate 1, 2, 4 and then 8
  // places.
  void push_back(const T& value) {
    const T copy = value;  // `value` may lie in this array
    if (size() == capacity()) reallocate(std::max<size_type>(1, 2 * capacity()));
    elements()[block_->size++] = copy;
  }
  void resize(size_type n) { resize(n, T()); }
  // Grows to exactly `n` places, without doubling; shrinking lowers the count and keeps the
  // storage.
  void resize(size_type n, const T& value) {
    const T copy = value;
    reserve(n);
    // There is no header to write the count into.
    if (n == 0 && block_ == nullptr) return;
    for (size_type i = size(); i < n; ++i) elements()[i] = copy;
    block_->size = static_cast<std::uint32_t>(n);
  }
  void assign(size_type n, const T& value) {
    const T copy = value;
    clear();
    resize(n, copy);
  }
  // Integral arguments are kept out so that assign(3, 7) on an integer array means three sevens,
  // not a range. The range is walked twice, once to count it, so single-pass iterators do not fit.
  template <typename It, typename = std::enable_if_t<!std::is_integral_v<It>>>
  void assign(It first, It last) {
    // The old elements stay alive until the swap, so the range may lie in this array. An empty
    // range leaves no block at all, unlike `clear`.
    NodeVector fresh;
    fresh.reserve(static_cast<size_type>(std::distance(first, last)));
    for (; first != last; ++first) fresh.push_back(static_cast<T>(*first));
    swap(fresh);
  }
  void assign(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
  // Empties the array and keeps its storage, as std::vector's clear does.
  void clear() noexcept {
    if (block_) block_->size = 0;
  }
  // Empties the array and frees its storage.
  void release() noexcept {
    ::operator delete(block_);
    block_ = nullptr;
  }
  void swap(NodeVector& other) noexcept { std::swap(block_, other.block_); }

  iterator insert(const_iterator pos, const T& value) { return insert(pos, &value, &value + 1); }
  template <typename It, typename = std::enable_if_t<!std::is_integral_v<It>>>
  iterator insert(const_iterator pos, It first, It last) {
    // Kept as an index because `reserve` may move the block and leave `pos` dangling.
    const size_type at = static_cast<size_type>(pos - begin());
    assert(at <= size());
    const std::vector<T> added(first, last);  // the new values may lie in this array
    const size_type n = size();
    reserve(n + added.size());
    if (added.empty()) return begin() + at;
    T* e = elements();
    // Source and target may overlap, hence memmove: inserting 2 values at index 1 of 5 shifts the
    // 4 elements from index 1 to index 3.
    std::memmove(e + at + added.size(), e + at, (n - at) * sizeof(T));
    std::copy(added.begin(), added.end(), e + at);
    block_->size = static_cast<std::uint32_t>(n + added.size());
    return e + at;
  }
  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    const size_type a = static_cast<size_type>(first - begin());
    const size_type b = static_cast<size_type>(last - begin());
    assert(a <= b && b <= size());
    // Also covers an array without a block, whose header must not be touched below.
    if (a == b) return begin() + a;
    T* e = elements();
    // Erasing [1, 3) from 6 elements moves the last 3 down to index 1 and leaves a size of 4; the
    // capacity stays.
    std::memmove(e + a, e + b, (size() - b) * sizeof(T));
    block_->size -= static_cast<std::uint32_t>(b - a);
    return e + a;
  }

  std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }

  // Capacity plays no part: an array without a block equals one that was cleared.
  friend bool operator==(const NodeVector& a, const NodeVector& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const NodeVector& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  // The heap block: the counts, then the elements (8-byte aligned).
  struct alignas(8) Block {
    std::uint32_t size;
    std::uint32_t capacity;
  };
  T* elements() const noexcept { return reinterpret_cast<T*>(block_ + 1); }
  void reallocate(size_type n) {
    // The header counts in 32 bits, so a larger request is refused before anything changes.
    if (n > UINT32_MAX) throw std::length_error("NodeVector: more than 2^32 - 1 elements");
    // Allocated before the old block is freed, so a std::bad_alloc leaves the array as it was.
    Block* fresh = static_cast<Block*>(::operator new(sizeof(Block) + n * sizeof(T)));
    const size_type kept = std::min(size(), n);
    if (kept > 0) std::memcpy(reinterpret_cast<T*>(fresh + 1), elements(), kept * sizeof(T));
    fresh->size = static_cast<std::uint32_t>(kept);
    fresh->capacity = static_cast<std::uint32_t>(n);
    ::operator delete(block_);
    block_ = fresh;
  }

  Block* block_ = nullptr;
};

}  // namespace kestrand
