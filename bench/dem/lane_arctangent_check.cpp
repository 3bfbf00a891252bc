// The lane arctangent against the C library, over every float: each of the 2^32 bit patterns
// through the sixteen-lane atanf and through the library's atanf (NaNs compared as NaNs), and
// seeded pairs 0 < y <= 2 x over every binade of x through the lanes' atan2 and the library's
// atan2f. Prints the counts and the first differences; exits 1 on any difference, 2 for a SIMD target this
// processor does not run. Built with the benchmarks; run by hand, it takes seconds a thread:
//   build-bench/bench/kestrand_lane_arctangent_check [--threads N] [--pairs M] [--target AVX2]
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dem/lane_arctangent.h"
#include "platform/simd_targets.h"

namespace {

using kestrand::kArctangentLanes;

struct Tally {
  std::mutex lock;
  std::uint64_t checked = 0;
  std::uint64_t differ = 0;
  std::vector<std::string> first;
  void add(std::uint64_t n, std::uint64_t d, const std::vector<std::string>& examples) {
    const std::lock_guard<std::mutex> hold(lock);
    checked += n;
    differ += d;
    for (const std::string& e : examples)
      if (first.size() < 20) first.push_back(e);
  }
};

bool same(float a, float b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Every bit pattern in [begin, end), sixteen at a time.
void every_float(std::uint64_t begin, std::uint64_t end, Tally& tally) {
  float in[kArctangentLanes];
  float out[kArctangentLanes];
  std::uint64_t differ = 0;
  std::vector<std::string> examples;
  for (std::uint64_t u = begin; u < end; u += kArctangentLanes) {
    for (int i = 0; i < kArctangentLanes; ++i)
      in[i] = std::bit_cast<float>(static_cast<std::uint32_t>(u + i));
    kestrand::atan_lanes(in, out);
    for (int i = 0; i < kArctangentLanes; ++i) {
      const float library = std::atan(in[i]);
      if (!same(library, out[i])) {
        ++differ;
        if (examples.size() < 20) {
          char text[128];
          std::snprintf(text, sizeof text, "atan %08x: library %a, lanes %a", static_cast<unsigned>(u + i),
                        static_cast<double>(library), static_cast<double>(out[i]));
          examples.push_back(text);
        }
      }
    }
  }
  tally.add(end - begin, differ, examples);
}

// `count` pairs: x of every binade (subnormals included), y a fraction of 2 x drawn to put many
// quotients near the break points and at the top of the range.
void seeded_pairs(std::uint64_t seed, std::uint64_t count, Tally& tally) {
  std::mt19937_64 rng(seed);
  std::vector<float> y(4096);
  std::vector<float> x(4096);
  std::vector<float> out(4096);
  std::uint64_t differ = 0;
  std::vector<std::string> examples;
  const float breaks[] = {0.4375f, 0.6875f, 1.0f, 1.1875f, 2.0f};
  for (std::uint64_t done = 0; done < count; done += x.size()) {
    for (size_t i = 0; i < x.size(); ++i) {
      const std::uint32_t xb = static_cast<std::uint32_t>(rng() % 0x7f7fffffu) + 1u;
      const float xv = std::bit_cast<float>(xb);
      float q = 0.0f;
      switch (rng() % 4) {
        case 0:
          q = std::bit_cast<float>(static_cast<std::uint32_t>(rng() % 0x40000000u) + 1u);  // (0, 2)
          break;
        case 1:
          q = breaks[rng() % 5] *
              (1.0f + static_cast<float>(static_cast<int>(rng() % 2001) - 1000) * 0x1p-20f);
          break;
        default:
          q = static_cast<float>(static_cast<double>(rng() >> 11) * 0x1p-53 * 2.0);
          break;
      }
      float yv = q * xv;
      if (!(yv > 0.0f)) yv = std::bit_cast<float>(1u);
      if (!(yv <= 2.0f * xv)) yv = xv;
      x[i] = xv;
      y[i] = yv;
    }
    kestrand::atan2_of_positive_pairs(y.data(), x.data(), out.data(), static_cast<int>(x.size()));
    for (size_t i = 0; i < x.size(); ++i) {
      const float library = std::atan2(y[i], x[i]);
      if (!same(library, out[i])) {
        ++differ;
        if (examples.size() < 20) {
          char text[160];
          std::snprintf(text, sizeof text, "atan2 %a / %a: library %a, lanes %a", static_cast<double>(y[i]),
                        static_cast<double>(x[i]), static_cast<double>(library), static_cast<double>(out[i]));
          examples.push_back(text);
        }
      }
    }
  }
  tally.add(count, differ, examples);
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 4;
  std::uint64_t pairs = std::uint64_t{1} << 28;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--threads") threads = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--pairs") pairs = std::strtoull(argv[i + 1], nullptr, 10);
    if (a == "--target" && !kestrand::restrict_simd_target(argv[i + 1])) {
      std::fprintf(stderr, "no SIMD target %s here\n", argv[i + 1]);
      return 2;
    }
  }
  std::printf("SIMD target: %s\n", kestrand::simd_target_in_use().name.c_str());
  std::printf("lanes in use by the flow angles: %s\n", kestrand::lane_arctangent_in_use() ? "yes" : "no");
  Tally floats;
  Tally quotients;
  {
    std::vector<std::thread> pool;
    const std::uint64_t total = std::uint64_t{1} << 32;
    const std::uint64_t share =
        total / static_cast<std::uint64_t>(threads) / kArctangentLanes * kArctangentLanes;
    for (int t = 0; t < threads; ++t) {
      const std::uint64_t b = share * static_cast<std::uint64_t>(t);
      const std::uint64_t e = t + 1 == threads ? total : b + share;
      pool.emplace_back(every_float, b, e, std::ref(floats));
    }
    for (std::thread& th : pool) th.join();
  }
  {
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back(seeded_pairs, 1000u + static_cast<std::uint64_t>(t),
                        pairs / static_cast<std::uint64_t>(threads), std::ref(quotients));
    for (std::thread& th : pool) th.join();
  }
  std::printf("atanf: %llu floats, %llu differ\n", static_cast<unsigned long long>(floats.checked),
              static_cast<unsigned long long>(floats.differ));
  for (const std::string& e : floats.first) std::printf("  %s\n", e.c_str());
  std::printf("atan2f: %llu pairs, %llu differ\n", static_cast<unsigned long long>(quotients.checked),
              static_cast<unsigned long long>(quotients.differ));
  for (const std::string& e : quotients.first) std::printf("  %s\n", e.c_str());
  return floats.differ == 0 && quotients.differ == 0 ? 0 : 1;
}
