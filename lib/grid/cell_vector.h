// The storage of a grid's in-memory cells: a std::vector whose elements are left as they are when
// it grows without a value (resize(n)). A grid about to be read whole from a file is sized that way,
// so its cells are written once, by the read, instead of being zeroed first and then read over:
// on a DEM of 10^8 cells the zeroing is a full extra pass over fresh memory. Every other way of
// filling (assign, resize(n, value), the constructors with a value) behaves as for std::vector.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrand {

template <typename T, typename Base = std::allocator<T>>
class DefaultInitAllocator : public Base {
  using Traits = std::allocator_traits<Base>;

 public:
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U, typename Traits::template rebind_alloc<U>>;
  };

  using Base::Base;
  DefaultInitAllocator() = default;
  template <typename U, typename B>
  DefaultInitAllocator(const DefaultInitAllocator<U, B>& other) noexcept : Base(other) {}

  // Growth without a value: the element is default-initialised (left as it is for numbers).
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    Traits::construct(static_cast<Base&>(*this), p, std::forward<Args>(args)...);
  }
};

// A grid's cells. It is a std::vector with the allocator above, and it converts to and from a plain
// std::vector<T> (by copy) so that the tables of values that tests and reference forms hold can be
// given to a grid and taken from it as before.
template <typename T>
class CellVector : public std::vector<T, DefaultInitAllocator<T>> {
  using Base = std::vector<T, DefaultInitAllocator<T>>;

 public:
  using Base::Base;
  CellVector() = default;
  CellVector(const std::vector<T>& values) : Base(values.begin(), values.end()) {}
  CellVector& operator=(const std::vector<T>& values) {
    Base::assign(values.begin(), values.end());
    return *this;
  }
  CellVector& operator=(std::initializer_list<T> values) {
    Base::assign(values.begin(), values.end());
    return *this;
  }
  operator std::vector<T>() const { return std::vector<T>(Base::begin(), Base::end()); }

  friend bool operator==(const CellVector& a, const CellVector& b) {
    return static_cast<const Base&>(a) == static_cast<const Base&>(b);
  }
  friend bool operator==(const CellVector& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
};

}  // namespace kestrand
