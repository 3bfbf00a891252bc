// Little- and big-endian encoding of integers and IEEE reals into byte buffers. Rasters, scratch
// files and record files are little-endian; shapefile headers and record headers use big-endian
// fields. No struct is ever written raw.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kestrand {

namespace detail {
template <typename T>
using uint_of =
    std::conditional_t<sizeof(T) == 1, std::uint8_t,
                       std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                          std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;

template <typename T>
inline uint_of<T> to_bits(T v) {
  uint_of<T> u;
  std::memcpy(&u, &v, sizeof(T));
  return u;
}
template <typename T>
inline T from_bits(uint_of<T> u) {
  T v;
  std::memcpy(&v, &u, sizeof(T));
  return v;
}
}  // namespace detail

template <typename T>
inline void put_le(unsigned char* p, T v) {
  auto u = detail::to_bits(v);
  for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<unsigned char>((u >> (8 * i)) & 0xFFu);
}

template <typename T>
inline T get_le(const unsigned char* p) {
  detail::uint_of<T> u = 0;
  for (size_t i = 0; i < sizeof(T); ++i) u |= static_cast<detail::uint_of<T>>(p[i]) << (8 * i);
  return detail::from_bits<T>(u);
}

template <typename T>
inline void put_be(unsigned char* p, T v) {
  auto u = detail::to_bits(v);
  for (size_t i = 0; i < sizeof(T); ++i)
    p[sizeof(T) - 1 - i] = static_cast<unsigned char>((u >> (8 * i)) & 0xFFu);
}

template <typename T>
inline T get_be(const unsigned char* p) {
  detail::uint_of<T> u = 0;
  for (size_t i = 0; i < sizeof(T); ++i)
    u |= static_cast<detail::uint_of<T>>(p[sizeof(T) - 1 - i]) << (8 * i);
  return detail::from_bits<T>(u);
}

// Whole arrays of little-endian values: a plain copy on little-endian hosts.
template <typename T>
inline void put_le_array(unsigned char* p, const T* v, size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    if (n > 0) std::memcpy(p, v, n * sizeof(T));
  } else {
    for (size_t i = 0; i < n; ++i) put_le(p + i * sizeof(T), v[i]);
  }
}

template <typename T>
inline void get_le_array(const unsigned char* p, T* v, size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    if (n > 0) std::memcpy(v, p, n * sizeof(T));
  } else {
    for (size_t i = 0; i < n; ++i) v[i] = get_le<T>(p + i * sizeof(T));
  }
}

}  // namespace kestrand
