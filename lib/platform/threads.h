// The number of threads the whole-grid passes run on, in one place: every core the process may use
// by default; `KESTRAND_THREADS=N` sets it, else `OMP_NUM_THREADS` (its first figure), else all
// cores. A value that is not a whole number from 1 up is passed over for the next rule. One thread
// runs every pass on its serial form. Threads never change a result. Nothing here fails or reports.
#pragma once

#include <cstdint>
#include <optional>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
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

// The fork and join of one parallel region, named for ThreadSanitizer, which does not see
// libgomp's own (libgomp is not built for it): `fork` before the region, `enter` first in each of
// its threads, `leave` last in each, `join` after it. A ThreadSanitizer build (`make tsan`) so
// checks the passes' own accesses; elsewhere the marks compile to nothing.
class RegionMarks {
 public:
  void fork() { release(&forked_); }
  void enter() { acquire(&forked_); }
  void leave() { release(&joined_); }
  void join() { acquire(&joined_); }

 private:
#if defined(__SANITIZE_THREAD__)
  static void release(char* token) {
    __tsan_release(token);
  }
  static void acquire(char* token) {
    __tsan_acquire(token);
  }
#else
  static void release(char*) {}
  static void acquire(char*) {}
#endif
  char forked_ = 0;
  char joined_ = 0;
};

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
