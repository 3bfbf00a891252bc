// The libFuzzer entry of one harness; KESTRAND_FUZZ_BODY names its body (see harnesses/harnesses.h).
#include <cstddef>
#include <cstdint>

#include "harnesses/harnesses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kestrand::fuzz::KESTRAND_FUZZ_BODY(data, size);
}
