// Benchmark helpers: seeded per-cell noise in [0, 1) for synthetic surfaces (the same value for the
// same seed, column and row, whatever the visit order).
#pragma once

#include <cstdint>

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

// Value noise added onto `z`: bilinear between hashed lattice values, eight octaves from a period of
// 1024 cells and 200 m down, halving both each octave. The octaves are added onto `z` in order, so a
// surface built on a base keeps the same floats as one that adds them itself.
inline float value_noise(float z, int c, int r) {
  float amplitude = 200.0f;
  int period = 1024;
  for (int octave = 0; octave < 8; ++octave, amplitude *= 0.5f, period /= 2) {
    const int c0 = c / period;
    const int r0 = r / period;
    const float fx = static_cast<float>(c % period) / static_cast<float>(period);
    const float fy = static_cast<float>(r % period) / static_cast<float>(period);
    const std::uint64_t seed = 1000 + static_cast<std::uint64_t>(octave);
    const float a = unit(seed, c0, r0), b = unit(seed, c0 + 1, r0);
    const float d = unit(seed, c0, r0 + 1), e = unit(seed, c0 + 1, r0 + 1);
    const float top = a + (b - a) * fx;
    const float bottom = d + (e - d) * fx;
    z += amplitude * (top + (bottom - top) * fy);
  }
  return z;
}

}  // namespace kestrand::bench
