// Runs a program as a child process whose files may grow only to a set size (a disk that fills in
// the middle of a write): the child ignores SIGXFSZ, so a write past the limit fails with EFBIG and
// the program sees a failed write instead of being killed.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/gdal_probe.h"

namespace kestrand::testing {

// As `run_with_file_limit`, but the child is killed at the first write that would take a file past
// `max_file_bytes` (the bytes up to the limit are in the file), as a run killed in the middle of
// that write would be: it runs traced, and the file-size signal ends it there even when the program
// ignores the signal (as the suite's programs do). Leak checking is off in the child. `status` is -1
// when it was killed; `killed_by` (when given) receives the signal that ended it (SIGXFSZ for the
// limit), 0 when it exited.
CommandResult run_killed_at_file_size(const std::string& exe, const std::vector<std::string>& args,
                                      std::int64_t max_file_bytes, int* killed_by = nullptr);

// Runs `exe` with `args` as a traced child and, at the entry of its `n`-th (1-based) file call
// among the writes into, and the renames of, files whose path holds `name_part`, either kills it
// (SIGKILL: a run killed just before that write or rename) or, with `fail`, makes that one call
// fail with ENOSPC without doing it (a full disk). Leak checking is off in the child (it cannot run
// under a tracer). `hit` tells whether the n-th call came; `calls` counts those seen up to it. Linux
// x86-64 only (`supported` false elsewhere, and then nothing is run). With `act`, that call neither
// kills nor fails: `act` runs while the child is held at the call's entry (another program's deed
// at that moment), then the call goes on.
struct TracedRun {
  CommandResult result;
  bool supported = true;
  bool hit = false;
  int calls = 0;
};
TracedRun run_traced_file_call(const std::string& exe, const std::vector<std::string>& args,
                               const std::string& name_part, int n, bool fail = false,
                               const std::function<void()>& act = {});

// Forks, sets RLIMIT_FSIZE to `max_file_bytes` in the child, ignores SIGXFSZ there and runs `exe`
// with `args`; standard output and standard error are collected. `status` is the exit status, or
// -1 when the child did not exit normally.
CommandResult run_with_file_limit(const std::string& exe, const std::vector<std::string>& args,
                                  std::int64_t max_file_bytes);

// Runs `body` in a forked child of this test process under the same file-size limit (SIGXFSZ
// ignored), for library writers that a whole program would be too heavy to reach. The child ends
// with `body`'s result as its exit status; the result is that status, or -1 when the child did not
// exit normally. The child shares nothing back but the files it leaves.
int call_with_file_limit(const std::function<int()>& body, std::int64_t max_file_bytes);

// What a child run under a memory limit gave: its exit status (-1 when it did not exit normally),
// its console and its peak resident memory in bytes.
struct MemoryRunResult {
  int status = -1;
  std::string output;
  std::int64_t peak_bytes = 0;
};

// Runs `exe` with `args` as a child process in folder `dir` with the environment variables `env`
// ("NAME=value") added, standard input empty, and its address space limited to `max_bytes`, so an
// allocation beyond them fails in the child instead of taking the machine's memory. Builds with the
// address sanitizer reserve terabytes of shadow space at start-up, so there the limit is not set and
// the peak resident memory (always measured, from the child's own usage) is the check.
MemoryRunResult run_with_memory_limit(const std::string& exe, const std::vector<std::string>& args,
                                      const std::string& dir, const std::vector<std::string>& env,
                                      std::int64_t max_bytes);

// The names of the entries of folder `dir`, sorted: what a run left behind, temporaries included.
std::set<std::string> folder_listing(const std::string& dir);

// Two process ids for cases of what belongs to ended processes: `live`, a child that waits until
// this object ends it, and `gone`, a child that has already ended and been reaped.
struct LiveAndEndedProcesses {
  int live = -1;
  int gone = -1;
  LiveAndEndedProcesses();
  ~LiveAndEndedProcesses();
  LiveAndEndedProcesses(const LiveAndEndedProcesses&) = delete;
  LiveAndEndedProcesses& operator=(const LiveAndEndedProcesses&) = delete;
};

}  // namespace kestrand::testing
