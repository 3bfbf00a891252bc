// Benchmark helpers: seeded per-cell noise in [0, 1) for synthetic surfaces (the same value for the
// same seed, column and row, whatever the visit order), and a console scope that discards output.
#pragma once

#include <cstdint>
#include <sstream>

#include "platform/console.h"

namespace kestrand::bench {

inline std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

inline float unit(std::uint64_t seed, int c, int r) {
  const std::uint64_t h = mix(seed ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(c)) << 32) ^
                              static_cast<std::uint32_t>(r));
  return static_cast<float>(h >> 40) * (1.0f / 16777216.0f);
}

// Console output of the routines goes nowhere while it lives.
struct QuietConsole {
  std::ostringstream sink;
  QuietConsole() { console().set_output(&sink); }
  ~QuietConsole() { console().set_output(nullptr); }
};

}  // namespace kestrand::bench
