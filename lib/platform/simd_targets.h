// The instruction-set targets the lane kernels are built for (Highway's dynamic dispatch: one
// source compiled for each, the best the processor runs chosen at the first call), and the means
// to restrict them to one: for the tests, which run every target, for the benchmarks, and for a
// run with the environment variable KESTRAND_SIMD set to a target's name ("AVX2", "SSE4",
// "EMU128", ...). Every target gives the same values bit for bit. No failures: an unknown name is
// reported by a false result and leaves the choice as it was.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrand {

struct SimdTarget {
  std::int64_t bits = 0;  // Highway's bit of the target
  std::string name;       // Highway's name: "AVX3", "AVX2", "SSE4", "SSSE3", "EMU128", "NEON", ...
};

// The target's name (test names, messages).
std::ostream& operator<<(std::ostream& os, const SimdTarget& target);

// The targets both built into the kernels and run by this processor (within a restriction in
// force), best first.
std::vector<SimdTarget> simd_targets();

// The target the kernels' dispatch takes now (KESTRAND_SIMD applied first).
SimdTarget simd_target_in_use();

// Restricts the kernels to the target named (letter case aside); an empty name lifts the
// restriction. False, with nothing changed, when no built target the processor runs has the name.
bool restrict_simd_target(std::string_view name);

// Applies KESTRAND_SIMD from the environment; a name that matches no target is ignored. Returns
// true (for apply_simd_environment's one call).
bool apply_simd_environment_now();

// apply_simd_environment_now once a process (the kernels' wrappers call it before each dispatch;
// after the first it costs one test).
inline void apply_simd_environment() {
  static const bool applied = apply_simd_environment_now();
  (void)applied;
}

// Restricts the kernels to one target for its lifetime (the tests' loop over every target).
class ScopedSimdTarget {
 public:
  explicit ScopedSimdTarget(const SimdTarget& target);
  ~ScopedSimdTarget();
  ScopedSimdTarget(const ScopedSimdTarget&) = delete;
  ScopedSimdTarget& operator=(const ScopedSimdTarget&) = delete;
};

}  // namespace kestrand
