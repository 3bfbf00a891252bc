// The lane kernels' targets through Highway's own registry: SupportedTargets() within the
// targets compiled (HWY_TARGETS, the same in every kernel's translation unit) and
// SetSupportedTargetsForTest, after which the next dispatch chooses again.
#include "platform/simd_targets.h"

#include <hwy/highway.h>

#include <cctype>
#include <cstdlib>

namespace kestrand {

namespace {

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const SimdTarget& target) {
  return os << target.name;
}

std::vector<SimdTarget> simd_targets() {
  std::vector<SimdTarget> out;
  for (const std::int64_t t : hwy::SupportedAndGeneratedTargets()) out.push_back({t, hwy::TargetName(t)});
  return out;
}

SimdTarget simd_target_in_use() {
  apply_simd_environment();
  const std::int64_t all = hwy::SupportedTargets() & HWY_TARGETS;
  const std::int64_t best = all & -all;
  return {best, best != 0 ? hwy::TargetName(best) : ""};
}

bool restrict_simd_target(std::string_view name) {
  if (name.empty()) {
    hwy::SetSupportedTargetsForTest(0);
    return true;
  }
  for (const SimdTarget& t : simd_targets())
    if (same_name(t.name, name)) {
      hwy::SetSupportedTargetsForTest(t.bits);
      return true;
    }
  return false;
}

bool apply_simd_environment_now() {
  if (const char* name = std::getenv("KESTRAND_SIMD"); name != nullptr && *name != '\0')
    restrict_simd_target(name);
  return true;
}

ScopedSimdTarget::ScopedSimdTarget(const SimdTarget& target) {
  hwy::SetSupportedTargetsForTest(target.bits);
}

ScopedSimdTarget::~ScopedSimdTarget() {
  hwy::SetSupportedTargetsForTest(0);
  // A restriction the environment asked for holds again.
  if (const char* name = std::getenv("KESTRAND_SIMD"); name != nullptr && *name != '\0')
    restrict_simd_target(name);
}

}  // namespace kestrand
