#include "tests/support/limited_run.h"

#include <filesystem>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace kestrand::testing {

namespace {

// The environment of a traced child: this process's, with leak checking off (LeakSanitizer cannot
// run under a tracer), and the pointer vector exec takes into it.
struct UntracedLeakEnv {
  std::vector<std::string> vars;
  std::vector<char*> envp;
  UntracedLeakEnv() {
    for (char** e = environ; *e != nullptr; ++e)
      if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) vars.emplace_back(*e);
    const char* asan = std::getenv("ASAN_OPTIONS");
    vars.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                   "detect_leaks=0");
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
  }
};

// A command line for exec: the words and the argument vector that points into them (not copied,
// so the pointers stay valid).
struct CommandWords {
  std::vector<std::string> words;
  std::vector<char*> argv;
  CommandWords(const std::string& exe, const std::vector<std::string>& args) : words{exe} {
    words.insert(words.end(), args.begin(), args.end());
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
  }
  CommandWords(const CommandWords&) = delete;
  CommandWords& operator=(const CommandWords&) = delete;
};

// Forks a child whose standard output and error go into one pipe; in the child `child` runs next
// (async-signal-safe calls only; it ends in exec or _exit). Returns the child's process ID, with the
// pipe's read end in *out_fd, or -1 with nothing left open.
template <typename Child>
pid_t fork_into_pipe(int* out_fd, Child child) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return -1;
  }
  if (pid == 0) {
    ::dup2(pipe_fds[1], 1);
    ::dup2(pipe_fds[1], 2);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    child();
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  *out_fd = pipe_fds[0];
  return pid;
}

// Reads the pipe to its end into `output` and closes it.
void read_to_end(int fd, std::string& output) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
}

CommandResult run_limited(const std::string& exe, const std::vector<std::string>& args,
                          std::int64_t max_file_bytes, bool ignore_sigxfsz, int* killed_by) {
  CommandResult result;
  CommandWords command(exe, args);
  int out_fd = -1;
  const pid_t pid = fork_into_pipe(&out_fd, [&] {
    // Ignored, it stays ignored across exec; at its default the write past the limit kills.
    ::signal(SIGXFSZ, ignore_sigxfsz ? SIG_IGN : SIG_DFL);
    struct rlimit lim;
    lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(max_file_bytes);
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(126);
    // A run killed by the signal leaves no core file behind.
    struct rlimit no_core = {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::execv(command.argv[0], command.argv.data());
  });
  if (pid < 0) return result;
  read_to_end(out_fd, result.output);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  if (killed_by != nullptr) *killed_by = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  return result;
}

}  // namespace

CommandResult run_with_file_limit(const std::string& exe, const std::vector<std::string>& args,
                                  std::int64_t max_file_bytes) {
  return run_limited(exe, args, max_file_bytes, true, nullptr);
}

CommandResult run_killed_at_file_size(const std::string& exe, const std::vector<std::string>& args,
                                      std::int64_t max_file_bytes, int* killed_by) {
  CommandResult result;
  CommandWords command(exe, args);
  // The child's environment, made before the fork (leak checking cannot run under a tracer).
  const UntracedLeakEnv childEnv;
  char* const* envp = childEnv.envp.data();

  int out_fd = -1;
  const pid_t pid = fork_into_pipe(&out_fd, [&] {
    ::signal(SIGXFSZ, SIG_DFL);
    struct rlimit lim;
    lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(max_file_bytes);
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(126);
    struct rlimit no_core = {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
    ::raise(SIGSTOP);
    ::execve(command.argv[0], command.argv.data(), envp);
  });
  if (pid < 0) return result;
  // The output is read as it comes, so the child never waits on a full pipe while it is traced.
  std::thread reader([&] { read_to_end(out_fd, result.output); });
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  int killedBy = 0;
  if (WIFSTOPPED(wstatus)) {
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_EXITKILL);
    int deliver = 0;
    for (;;) {
      if (::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver))) != 0)
        break;
      deliver = 0;
      while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
      }
      if (!WIFSTOPPED(wstatus)) break;
      const int sig = WSTOPSIG(wstatus);
      if (sig == SIGXFSZ) {
        // The signal reaches the tracer even when the program ignores it: the run ends there, as
        // it would at the signal's default action.
        ::kill(pid, SIGKILL);
        killedBy = SIGXFSZ;
        while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
        break;
      }
      if (sig != SIGTRAP) deliver = sig;  // the exec's own trap is not the child's
    }
  }
  if (!WIFEXITED(wstatus) && !WIFSIGNALED(wstatus)) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
  }
  reader.join();
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  if (killed_by != nullptr)
    *killed_by = killedBy != 0 ? killedBy : WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  return result;
}

#if defined(__x86_64__)
namespace {

// The path of descriptor `fd` of process `pid` ("" when unknown).
std::string fd_path(pid_t pid, long fd) {
  char buf[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// A NUL-terminated text at `address` in process `pid` (at most 4 KiB).
std::string child_text(pid_t pid, unsigned long long address) {
  char buf[4096] = {};
  struct iovec local = {buf, sizeof buf - 1};
  struct iovec remote = {reinterpret_cast<void*>(address), sizeof buf - 1};
  if (::process_vm_readv(pid, &local, 1, &remote, 1, 0) <= 0) return {};
  return std::string(buf, ::strnlen(buf, sizeof buf - 1));
}

// The file a call at syscall entry writes into or renames ("" for other calls).
std::string call_file(pid_t pid, const struct user_regs_struct& regs) {
  switch (regs.orig_rax) {
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_pwritev:
    case SYS_pwritev2:
      return fd_path(pid, static_cast<long>(regs.rdi));
    case SYS_rename:
      return child_text(pid, regs.rdi);
    case SYS_renameat:
    case SYS_renameat2:
      return child_text(pid, regs.rsi);
    default:
      return {};
  }
}

}  // namespace

TracedRun run_traced_file_call(const std::string& exe, const std::vector<std::string>& args,
                               const std::string& name_part, int n, bool fail,
                               const std::function<void()>& act) {
  TracedRun run;
  CommandWords command(exe, args);
  const UntracedLeakEnv childEnv;  // made before the fork
  char* const* envp = childEnv.envp.data();

  int out_fd = -1;
  const pid_t pid = fork_into_pipe(&out_fd, [&] {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
    ::raise(SIGSTOP);
    ::execve(command.argv[0], command.argv.data(), envp);
  });
  if (pid < 0) return run;
  // The output is taken as it comes, so a child that writes much never waits on a full pipe.
  ::fcntl(out_fd, F_SETFL, ::fcntl(out_fd, F_GETFL) | O_NONBLOCK);
  char buf[4096];
  auto drain = [&] {
    for (;;) {
      const ssize_t r = ::read(out_fd, buf, sizeof buf);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return;
      run.result.output.append(buf, static_cast<size_t>(r));
    }
  };
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);  // the child's own stop before exec
  if (WIFEXITED(wstatus)) {
    // The child could not be traced (a sandbox that forbids it): nothing was run.
    drain();
    ::close(out_fd);
    run.supported = false;
    return run;
  }
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  bool entry = true;
  bool failing = false;  // the call now running is the one made to fail
  int deliver = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver))) != 0)
      break;
    deliver = 0;
    if (::waitpid(pid, &wstatus, 0) < 0) break;
    drain();
    if (WIFEXITED(wstatus) || WIFSIGNALED(wstatus)) break;
    if (!WIFSTOPPED(wstatus)) continue;
    const int sig = WSTOPSIG(wstatus);
    if (sig != (SIGTRAP | 0x80)) {
      // A signal for the child (not the exec's own trap): passed on.
      if (sig != SIGTRAP) deliver = sig;
      continue;
    }
    const bool atEntry = entry;
    entry = !entry;
    struct user_regs_struct regs;
    if (!atEntry) {
      // The skipped call returns the failure.
      if (failing && ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs) == 0) {
        regs.rax = static_cast<unsigned long long>(-ENOSPC);
        ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
      }
      failing = false;
      continue;
    }
    if (run.hit || ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0) continue;
    if (call_file(pid, regs).find(name_part) == std::string::npos) continue;
    if (++run.calls != n) continue;
    run.hit = true;
    if (act) {
      act();
    } else if (fail) {
      regs.orig_rax = static_cast<unsigned long long>(-1);  // no such call: the kernel skips it
      ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
      failing = true;
    } else {
      ::kill(pid, SIGKILL);
    }
  }
  if (!WIFEXITED(wstatus) && !WIFSIGNALED(wstatus)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &wstatus, 0);
  }
  drain();  // the rest (the child is gone, so is the pipe's writer)
  ::close(out_fd);
  run.result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return run;
}
#else
TracedRun run_traced_file_call(const std::string&, const std::vector<std::string>&, const std::string&, int,
                               bool, const std::function<void()>&) {
  TracedRun run;
  run.supported = false;
  return run;
}
#endif

int call_with_file_limit(const std::function<int()>& body, std::int64_t max_file_bytes) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim;
    lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(max_file_bytes);
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(126);
    // _exit: no test-framework or static clean-up runs in the child.
    ::_exit(body());
  }
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

namespace {

// True in builds with the address sanitizer (GCC and clang name it differently).
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace

MemoryRunResult run_with_memory_limit(const std::string& exe, const std::vector<std::string>& args,
                                      const std::string& dir, const std::vector<std::string>& env,
                                      std::int64_t max_bytes) {
  MemoryRunResult result;
  CommandWords command(exe, args);
  // The child's environment: the added variables first (the first of a name counts), then this
  // process's; made before the fork.
  std::vector<std::string> added = env;
  std::vector<char*> envp;
  for (std::string& e : added) envp.push_back(e.data());
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(nullptr);

  int out_fd = -1;
  const pid_t pid = fork_into_pipe(&out_fd, [&] {
    const int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd >= 0) ::dup2(null_fd, 0);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (!kAddressSanitizer) {
      struct rlimit lim;
      lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(max_bytes);
      if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(126);
    }
    ::execve(command.argv[0], command.argv.data(), envp.data());
  });
  if (pid < 0) return result;
  read_to_end(out_fd, result.output);
  int wstatus = 0;
  struct rusage usage {};
  while (::wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.peak_bytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
  return result;
}

std::set<std::string> folder_listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

LiveAndEndedProcesses::LiveAndEndedProcesses() {
  live = ::fork();
  if (live == 0) {
    ::pause();
    ::_exit(0);
  }
  gone = ::fork();
  if (gone == 0) ::_exit(0);
  int status = 0;
  ::waitpid(gone, &status, 0);
}

LiveAndEndedProcesses::~LiveAndEndedProcesses() {
  if (live <= 0) return;
  ::kill(live, SIGKILL);
  int status = 0;
  ::waitpid(live, &status, 0);
}

}  // namespace kestrand::testing
