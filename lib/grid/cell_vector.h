// The storage of a grid's in-memory cells: a std::vector whose elements are left as they are when
// it grows without a value (resize(n)). A grid about to be read whole from a file is sized that way,
// so its cells are written once, by the read, instead of being zeroed first and then read over:
// on a DEM of 10^8 cells the zeroing is a full extra pass over fresh memory. Every other way of
// filling (assign, resize(n, value), the constructors with a value) behaves as for std::vector.
//
// A grid read whole from a raster whose cells are already in the grid's own form (the same cell
// type, little-endian) can take its storage as a private image of the data file: the file's pages,
// mapped copy-on-write, so that the cells cost neither fresh memory to be cleared nor a copy of the
// file. A cell written later changes the grid's page only, never the file. The suite replaces its
// outputs by renaming a complete new file over the old, so a raster it reads never changes under a
// grid imaged from it. Another program that rewrites the file in place changes the pages the grid
// has not written: the run finds the file changed (input_identity.h) before any output replaces a
// file and stops naming it. Pages of a file cut short become zero pages and the image is marked
// lost, which the same check finds.
//
// The pages mapped from the system for cells live here too: the file images above and the
// anonymous mappings of work bytes (`MappedBytes`, zeros returned to the system when released),
// so that one file of the suite maps and unmaps memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrand {

namespace cell_storage {

// Storage of at least this many bytes may be a file image; smaller storage never is.
inline constexpr std::size_t kImageMinBytes = std::size_t{1} << 20;

// Asks that the next allocation of exactly `bytes` bytes on this thread (at least kImageMinBytes)
// be a private image of the first `bytes` bytes of the open file `fd`, named `name` should the file
// be cut short while the image lives (the run's next check of its inputs then stops it, naming it);
// `bytes` 0 withdraws the ask. `name` must live until the allocation.
void ask_image(int fd, std::size_t bytes, std::string_view name = {});
// The allocation side of the ask: the image of the asked file when `bytes` is the asked size and
// the system maps it, else null (the ask is spent either way).
void* take_image(std::size_t bytes) noexcept;
// Unmaps `p` and returns true when it is the start of a file image of `bytes` bytes; false for
// any other storage.
bool release_image(void* p, std::size_t bytes) noexcept;
// True when `p` is the start of a file image.
bool is_image(const void* p) noexcept;

// `bytes` bytes of zeros in pages mapped from the system (private, anonymous); null when the
// system refuses them or `bytes` is 0.
void* map_zeros(std::size_t bytes) noexcept;
// Returns to the system the `bytes` bytes at `p` that `map_zeros` gave (nothing for null).
void unmap_zeros(void* p, std::size_t bytes) noexcept;

}  // namespace cell_storage

// Work bytes, one a cell, beside grids of the same frame: zeros mapped from the system and returned
// to it when released, so that a stage's few megabytes do not stay resident below later grids as a
// heap buffer would.
class MappedBytes {
 public:
  MappedBytes() = default;
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;
  ~MappedBytes() { release(); }
  // `n` bytes of zeros; false (and none held) when the system refuses them.
  bool map(std::size_t n) {
    release();
    made_ = true;
    if (n == 0) return true;
    void* p = cell_storage::map_zeros(n);
    if (p == nullptr) {
      made_ = false;
      return false;
    }
    data_ = static_cast<std::uint8_t*>(p);
    size_ = n;
    return true;
  }
  void release() {
    cell_storage::unmap_zeros(data_, size_);
    data_ = nullptr;
    size_ = 0;
    made_ = false;
  }
  // Whether `map` succeeded and nothing was released since.
  bool made() const { return made_; }
  std::uint8_t* data() const { return data_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool made_ = false;
};

// The heap for cells, or the image of a file when one was asked for (cell_storage::ask_image).
template <typename T>
class CellAllocator : public std::allocator<T> {
 public:
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = CellAllocator<U>;
  };
  CellAllocator() = default;
  template <typename U>
  CellAllocator(const CellAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n <= SIZE_MAX / sizeof(T) && n * sizeof(T) >= cell_storage::kImageMinBytes)
      if (void* image = cell_storage::take_image(n * sizeof(T))) return static_cast<T*>(image);
    return std::allocator<T>::allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) >= cell_storage::kImageMinBytes && cell_storage::release_image(p, n * sizeof(T)))
      return;
    std::allocator<T>::deallocate(p, n);
  }
  template <typename U>
  friend bool operator==(const CellAllocator&, const CellAllocator<U>&) noexcept {
    return true;
  }
};

template <typename T, typename Base = CellAllocator<T>>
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
