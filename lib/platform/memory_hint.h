// Memory hints for large buffers about to be filled at once (a file read whole, a file image
// built in memory). A hint only: it changes no contents, and a refused hint is harmless.
#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace kestrand {

// Asks for huge pages over the whole pages of [data, data + bytes) when the buffer spans at least
// four of them, so that the first touch of a buffer of tens of megabytes costs a few page faults
// instead of one per 4 KiB page.
inline void advise_huge_pages(void* data, std::size_t bytes) {
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  if (data == nullptr || bytes < 4 * kHuge) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace kestrand
