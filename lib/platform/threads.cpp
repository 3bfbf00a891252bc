// The thread count: the set count, the environment's rule, or every available core.
#include "platform/threads.h"

#include <sched.h>
#ifdef _OPENMP
#include <omp.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/run_state.h"

namespace kestrand {

namespace {

struct ThreadState {
  std::optional<int> set;       // set_thread_count
  bool anySize = false;         // the set count holds for work of any size
  std::optional<int> resolved;  // the environment's rule, once per run
  void reset() {
    set.reset();
    anySize = false;
    resolved.reset();
  }
};

ThreadState& thread_state() {
  static ThreadState state;
  return state;
}

const bool kRegistered = register_run_state_reset([] { thread_state().reset(); });

// A whole number from 1 up at the start of `text` (blanks before it, and after it only blanks or
// a comma, as in OMP_NUM_THREADS's list), else nullopt.
std::optional<int> count_of(const char* text) {
  if (text == nullptr) return std::nullopt;
  while (*text == ' ' || *text == '\t') ++text;
  if (*text < '0' || *text > '9') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || v < 1 || v > 4096) return std::nullopt;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0' && *end != ',') return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace

int available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

int thread_count_from(const char* kestrandThreads, const char* ompNumThreads, int cores) {
  if (const auto n = count_of(kestrandThreads)) return *n;
  if (const auto n = count_of(ompNumThreads)) return *n;
  return cores > 0 ? cores : 1;
}

int thread_count() {
  ThreadState& s = thread_state();
  (void)kRegistered;
  if (s.set) return *s.set;
  if (!s.resolved)
    s.resolved =
        thread_count_from(std::getenv("KESTRAND_THREADS"), std::getenv("OMP_NUM_THREADS"), available_cores());
  return *s.resolved;
}

void set_thread_count(std::optional<int> threads, bool anySize) {
  if (threads && *threads < 1) threads = 1;
  thread_state().set = threads;
  thread_state().anySize = threads.has_value() && anySize;
}

int threads_for(std::int64_t items, std::int64_t minimum) {
  const int n = thread_count();
  if (n <= 1 || minimum < 1 || thread_state().anySize) return n < 1 ? 1 : n;
  const std::int64_t most = items / minimum;
  if (most <= 1) return 1;
  return most < n ? static_cast<int>(most) : n;
}

int this_thread_index() {
#ifdef _OPENMP
  return omp_get_thread_num();
#else
  return 0;
#endif
}

ThreadCountScope::ThreadCountScope(std::optional<int> threads, bool anySize)
    : saved_(thread_state().set), savedAnySize_(thread_state().anySize) {
  set_thread_count(threads, anySize);
}

ThreadCountScope::~ThreadCountScope() {
  thread_state().set = saved_;
  thread_state().anySize = savedAnySize_;
}

}  // namespace kestrand
