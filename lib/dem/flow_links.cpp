// The walks' links of a grid of flow angles: the bounds of the inflow shares on single-precision
// angles, found once from the double tests, and the rows of share bits, inflow links and trace bits
// made from them (see flow_links.h).
#include "dem/flow_links.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dem/d8.h"

namespace kestrand::flow_accumulation {

namespace {

// The bounds test of the inflow shares (`inflow_share`, `inflow_share_r8`) for neighbour index j
// on an angle, in double as the shares take it: A(j) < t < A(j + 2), t the angle after the wrap of
// index 1 above 3.1415927.
bool share_bounds_test(size_t j, float angle) {
  const double a = static_cast<double>(angle);
  const double t = j == 1 && angle > 3.1415927f ? a - 2.0 * kPi : a;
  return kSouthFirstAngle[j] < t && t < kSouthFirstAngle[j + 2];
}

// The same tests on single-precision angles as open intervals of floats: index j (2..8) holds for
// the floats strictly between lo[j] and hi[j], index 1 for those between lo[1] and hi[1] (no wrap)
// and between wrapLo and wrapHi (wrapped). Each bound is found from the double test itself, from a
// float next to it one float at a time, so the float tests give the double test's answer for
// every float (the wrapped angle rises with the angle, so each set is one interval).
struct ShareBounds {
  std::array<float, 9> lo{}, hi{};
  float wrapLo = 0.0f, wrapHi = 0.0f;
};
ShareBounds make_share_bounds() {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // The float at which the test turns from false there to true one float further (up or down).
  auto edge = [](size_t j, float from, float outwards) {
    const float inwards = -outwards;
    float f = from;
    while (share_bounds_test(j, f)) f = std::nextafter(f, outwards);
    while (!share_bounds_test(j, std::nextafter(f, inwards))) f = std::nextafter(f, inwards);
    return f;
  };
  ShareBounds b;
  for (size_t j = 1; j <= 8; ++j) {
    b.lo[j] = edge(j, static_cast<float>(kSouthFirstAngle[j]), -kInf);
    b.hi[j] = edge(j, static_cast<float>(kSouthFirstAngle[j + 2]), kInf);
  }
  b.wrapLo = edge(1, static_cast<float>(kSouthFirstAngle[1] + 2.0 * kPi), -kInf);
  b.wrapHi = edge(1, static_cast<float>(kSouthFirstAngle[3] + 2.0 * kPi), kInf);
  return b;
}
const ShareBounds kShareBounds = make_share_bounds();

// Bit j - 1 set when index j passes the bounds test on `angle`. A cell that is neighbour j of a
// centre can pass that centre a share above 0 only when bit j - 1 is set (some set bits give a
// share that rounds to 0). Without a branch, so that a row of cells is taken in vector lanes.
inline unsigned share_bits(float angle, const ShareBounds& b = kShareBounds) {
  // Each test as a number, so that the tests combine without a branch.
  auto between = [angle](float lo, float hi) {
    return static_cast<unsigned>(angle > lo) & static_cast<unsigned>(angle < hi);
  };
  unsigned m = between(b.lo[1], b.hi[1]) | between(b.wrapLo, b.wrapHi);
  for (size_t j = 2; j <= 8; ++j) m |= between(b.lo[j], b.hi[j]) << (j - 1);
  return m;
}

// `share_bits` of a row of `n` angles.
void share_bits_row(const float* __restrict angles, std::uint8_t* __restrict bits, size_t n) {
  const ShareBounds b = kShareBounds;
  for (size_t c = 0; c < n; ++c) bits[c] = static_cast<std::uint8_t>(share_bits(angles[c], b));
}

// The trace bits of a cell: its share bits in the order of a trace from the cell, bit i - 1 for the
// neighbour i (south-first order from the cell) of which the cell is neighbour i + 4 (wrapped),
// that is the share bits with their nibbles swapped: those of a row of `n` cells.
void swap_nibbles_row(const std::uint8_t* __restrict bits, std::uint8_t* __restrict trace, size_t n) {
  for (size_t c = 0; c < n; ++c) trace[c] = static_cast<std::uint8_t>((bits[c] >> 4) | (bits[c] << 4));
}

}  // namespace

bool inflow_links(const R4GRID_TYPE& aspect, LinkBytes& links, LinkBytes* traceBits) {
  const size_t nc = static_cast<size_t>(aspect.ncols);
  const size_t nr = static_cast<size_t>(aspect.nrows);
  if (!links.map(nc * nr) || (traceBits != nullptr && !traceBits->map(nc * nr))) {
    links.release();
    return false;
  }
  // The share bits of rows r - 1, r and r + 1 (north, centre, south).
  std::array<std::vector<std::uint8_t>, 3> bits;
  for (auto& b : bits) b.resize(nc);
  std::uint8_t* trace = traceBits != nullptr ? traceBits->data() : nullptr;
  auto fill = [&](std::vector<std::uint8_t>& row, size_t r) {
    share_bits_row(aspect.cells.data() + r * nc, row.data(), nc);
    if (trace != nullptr) swap_nibbles_row(row.data(), trace + r * nc, nc);
  };
  if (nc < 3 || nr < 3) {
    for (size_t r = 0; r < nr; ++r) fill(bits[0], r);
    return true;
  }
  fill(bits[0], 0);
  fill(bits[1], 1);
  for (size_t r = 1; r + 1 < nr; ++r) {
    std::vector<std::uint8_t>& n = bits[(r - 1) % 3];
    std::vector<std::uint8_t>& m = bits[r % 3];
    std::vector<std::uint8_t>& s = bits[(r + 1) % 3];
    fill(s, r + 1);
    std::uint8_t* out = links.data() + r * nc;
    // Neighbour k at (kSouthFirstColStep[k], kSouthFirstRowStep[k]): S, SW, W, NW, N, NE, E, SE.
    for (size_t c = 1; c + 1 < nc; ++c)
      out[c] = static_cast<std::uint8_t>((s[c] & 0x01u) | (s[c - 1] & 0x02u) | (m[c - 1] & 0x04u) |
                                         (n[c - 1] & 0x08u) | (n[c] & 0x10u) | (n[c + 1] & 0x20u) |
                                         (m[c + 1] & 0x40u) | (s[c + 1] & 0x80u));
  }
  return true;
}

}  // namespace kestrand::flow_accumulation
