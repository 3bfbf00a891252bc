#include "platform/run_state.h"

#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kestrand {

namespace {

// Large blocks (whole grids, node arrays) are mapped from the system and go back to it when
// released. glibc's allocator otherwise raises its mapping threshold to the size of each large
// block freed, so the grids made after the first one is released come from the heap, and their
// memory stays resident after they are released in turn: a program that makes and releases grids
// one after another would keep several of them at its peak. The default threshold stays; only
// its growth is stopped.
void map_large_blocks() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

std::vector<RunStateReset>& registered_resets() {
  static std::vector<RunStateReset> resets;
  return resets;
}

}  // namespace

bool register_run_state_reset(RunStateReset reset) {
  registered_resets().push_back(reset);
  return true;
}

void reset_run_state() {
  map_large_blocks();
  for (RunStateReset reset : registered_resets()) reset();
}

}  // namespace kestrand
