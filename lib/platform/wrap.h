// Two's-complement integer arithmetic as the original's integer cells behave: adds wrap and
// narrowing stores keep the low bits, without signed overflow. Reals stored into integer cells
// truncate toward zero; NaN or out-of-range values store the type's minimum.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace kestrand {

// a + b with wrap-around in T's width.
template <typename T>
inline T wrap_add(T a, T b) {
  static_assert(std::is_integral_v<T> && std::is_signed_v<T>);
  using U = std::make_unsigned_t<T>;
  return static_cast<T>(static_cast<U>(static_cast<U>(a) + static_cast<U>(b)));
}

template <typename T>
inline T wrap_sub(T a, T b) {
  using U = std::make_unsigned_t<T>;
  return static_cast<T>(static_cast<U>(static_cast<U>(a) - static_cast<U>(b)));
}

template <typename T>
inline T wrap_neg(T a) {
  using U = std::make_unsigned_t<T>;
  return static_cast<T>(static_cast<U>(U(0) - static_cast<U>(a)));
}

// Keeps the low bits of a wider integer (a narrowing store).
template <typename To, typename From>
inline To wrap_narrow(From v) {
  static_assert(std::is_integral_v<To> && std::is_integral_v<From>);
  using U = std::make_unsigned_t<To>;
  return static_cast<To>(static_cast<U>(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))));
}

// A real stored into a T cell: truncation toward zero; NaN or out of T's range gives T's minimum.
template <typename T>
inline T real_to_int(double v) {
  static_assert(std::is_integral_v<T>);
  if (std::isnan(v)) return std::numeric_limits<T>::min();
  double t = std::trunc(v);
  if (t < static_cast<double>(std::numeric_limits<T>::min()) ||
      t >= -static_cast<double>(std::numeric_limits<T>::min()))
    return std::numeric_limits<T>::min();
  return static_cast<T>(t);
}

// A real stored through a 64-bit integer and then narrowed to T's low bits (the path of a real
// initial value given to a 1- or 2-byte cell: 300.0 stores 44 in one byte).
template <typename T>
inline T real_to_int_wrapped(double v) {
  std::int64_t w = real_to_int<std::int64_t>(v);
  return wrap_narrow<T>(w);
}

}  // namespace kestrand
