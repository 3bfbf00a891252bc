// The number of threads the whole-grid passes run on, in one place: every core the process may use
// by default; `KESTRAND_THREADS=N` sets it, else `OMP_NUM_THREADS` (its first figure), else all
// cores. A value that is not a whole number from 1 up is passed over for the next rule. One thread
// runs every pass on its serial form. Threads never change a result. Nothing here fails or reports.
#pragma once

#include <cstdint>
#include <optional>

#if defined(__SANITIZE_THREAD__)
#include <atomic>
#endif

namespace kestrand {

// The thread count in force: a count set by set_thread_count, else the rule above (read from the
// environment once per run, at the first call after reset_run_state()).
int thread_count();

// Sets (or, with nullopt, removes) a count that holds over the environment until the next
// reset_run_state() (tests compare counts in one process). With `anySize`, threads_for gives that
// count to work of any size, so that tests take the threaded forms on small grids.
void set_thread_count(std::optional<int> threads, bool anySize = false);

// The count the rule gives for these environment texts (null: not set) on `cores` cores.
int thread_count_from(const char* kestrandThreads, const char* ompNumThreads, int cores);

// The cores this process may run on (at least 1).
int available_cores();

// The threads a pass of `items` independent items takes: thread_count(), but never more than one
// thread per `minimum` items (small grids stay on one thread, where starting threads costs more
// than it saves; a count set with `anySize` holds whatever the work).
int threads_for(std::int64_t items, std::int64_t minimum);

// The index (0 up) of the calling thread within the parallel region it runs in; 0 outside one.
int this_thread_index();

// The fork and join of a parallel region, shown to ThreadSanitizer, which does not see libgomp's
// own (libgomp is not built for it): `region_enter()` first in each thread of the region,
// `region_leave()` last in each, `region_join()` after the region. In a ThreadSanitizer build
// (`make tsan`) the region's first thread opens a gate the others wait at, and each thread's leave
// is counted for the join, through atomics that the sanitizer sees, so that it checks the passes'
// own accesses with the order the region gives them; the marks name no variable of the region
// (what a region's threads read of its caller's frame waits for the gate). Elsewhere they compile
// to nothing. Regions do not nest, and one thread at a time starts them.
#if defined(__SANITIZE_THREAD__)
namespace thread_marks {
inline std::atomic<int> gate{0};
inline std::atomic<int> left{0};
}  // namespace thread_marks
inline void region_enter() {
  if (this_thread_index() == 0) {
    thread_marks::gate.store(1, std::memory_order_release);
  } else {
    while (thread_marks::gate.load(std::memory_order_acquire) == 0) {
    }
  }
}
inline void region_leave() {
  thread_marks::left.fetch_add(1, std::memory_order_release);
}
inline void region_join() {
  thread_marks::left.load(std::memory_order_acquire);
  thread_marks::gate.store(0, std::memory_order_relaxed);
}
#else
inline void region_enter() {}
inline void region_leave() {}
inline void region_join() {}
#endif

// Sets a thread count for the life of a scope and restores the previous setting (tests).
class ThreadCountScope {
 public:
  explicit ThreadCountScope(std::optional<int> threads, bool anySize = false);
  ~ThreadCountScope();
  ThreadCountScope(const ThreadCountScope&) = delete;
  ThreadCountScope& operator=(const ThreadCountScope&) = delete;

 private:
  std::optional<int> saved_;
  bool savedAnySize_;
};

}  // namespace kestrand
