/*
 * Sorts by repeated partitioning: one loop either finishes a short range by insertion and takes
 * the next waiting range from ISTACK, or splits a long one around a pivot. The larger part waits
 * and the smaller is done next, which keeps the table shallow. An empty vector gives L = 1, R = 0
 * and returns at once.
 */
#include "mirrabel/integer_sort.h"

#include <array>
#include <utility>

#include "mirrabel/stop_sequence.h"
#include "platform/console.h"

namespace kestrand::mirrabel {

namespace {

constexpr std::int32_t NSTACK = 50;
constexpr std::int32_t M = 15;  // ranges of at most 15 entries (R - L < M) are finished by insertion

}  // namespace

void SORTI(std::span<std::int32_t> ARR, SortiTrace* trace) {
  const auto N = static_cast<std::int64_t>(ARR.size());
  // 1-based entry x of the vector.
  auto at = [&](std::int64_t x) -> std::int32_t& { return ARR[static_cast<std::size_t>(x - 1)]; };
  // Two entries per waiting range, its L just below its R at JSTACK; entry 0 stays unused.
  std::array<std::int64_t, NSTACK + 1> ISTACK{};
  std::int32_t JSTACK = 0;
  std::int64_t L = 1, R = N;
  for (;;) {
    if (R - L < M) {
      for (std::int64_t J = L + 1; J <= R; ++J) {
        const std::int32_t A = at(J);
        std::int64_t I = J - 1;
        for (; I >= L; --I) {
          if (at(I) <= A) break;
          at(I + 1) = at(I);
        }
        at(I + 1) = A;
      }
      if (JSTACK == 0) return;
      R = ISTACK[static_cast<std::size_t>(JSTACK)];
      L = ISTACK[static_cast<std::size_t>(JSTACK - 1)];
      JSTACK -= 2;
      continue;
    }
    if (trace != nullptr) ++trace->partitions;
    const std::int64_t K = (L + R) / 2;
    std::swap(at(K), at(L + 1));
    if (at(L) > at(R)) std::swap(at(L), at(R));
    if (at(L + 1) > at(R)) std::swap(at(L + 1), at(R));
    // Leaves at(L) <= at(L + 1) <= at(R), so the scans below stop inside the range without a
    // bounds test.
    if (at(L) > at(L + 1)) std::swap(at(L), at(L + 1));
    std::int64_t I = L + 1, J = R;
    const std::int32_t A = at(L + 1);
    for (;;) {
      do ++I;
      while (at(I) < A);
      do --J;
      while (at(J) > A);
      if (J < I) break;
      std::swap(at(I), at(J));
    }
    // J is the pivot's final place, so it joins neither part: L..J - 1 and I..R remain.
    at(L + 1) = at(J);
    at(J) = A;
    JSTACK += 2;
    if (JSTACK > NSTACK) stop_run(console(), "sort: NSTACK too small", kReturnToStop);
    if (trace != nullptr && JSTACK > trace->deepest) trace->deepest = JSTACK;
    if (R - I + 1 >= J - L) {
      ISTACK[static_cast<std::size_t>(JSTACK)] = R;
      ISTACK[static_cast<std::size_t>(JSTACK - 1)] = I;
      R = J - 1;
    } else {
      ISTACK[static_cast<std::size_t>(JSTACK)] = J - 1;
      ISTACK[static_cast<std::size_t>(JSTACK - 1)] = L;
      L = I;
    }
  }
}

}  // namespace kestrand::mirrabel
