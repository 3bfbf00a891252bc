// Memory hints for large buffers about to be filled at once (a file read whole, a file image
// built in memory), and the return of freed heap memory after a stage with large work buffers.
// Hints only: they change no contents, and a refused hint is harmless.
#pragma once

#include <cstddef>
#include <cstdint>

#include <malloc.h>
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

// Returns the free memory of the heap to the system. Work buffers of a few megabytes freed after
// a large grid was freed stay in the heap (the allocator then raises its threshold for mapping
// blocks of their own) and would stay resident beside the next stage's grids; a stage that frees
// large work buffers calls this once at its end.
inline void release_freed_memory() {
  ::malloc_trim(0);
}

}  // namespace kestrand
