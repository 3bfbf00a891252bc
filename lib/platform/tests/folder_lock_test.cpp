// The folder locks of a run: every output folder is locked at once before the run computes, in one
// order, holding none while it waits; the run that takes a lock clears the folder of what ended
// processes left; a lock file another user made still locks, and a folder that cannot be locked
// is named once. "Other runs" are child processes holding a lock file of their own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/output_file.h"
#include "platform/run_state.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/limited_run.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::folder_listing;
using testing::TempDir;

// A child process that holds an exclusive flock on the lock file of `folder` until it is ended.
pid_t hold_lock(const std::string& folder) {
  const std::string path = folder + "/" + OutputFolderLocks::kLockFileName;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::pause();
    ::_exit(0);
  }
  ::close(fd);  // the lock lives on in the child's inherited open file
  return pid;
}

void end_process(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// True when another process could take the lock of `folder` now (it is not held).
bool lock_is_free(const std::string& folder) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string path = folder + "/" + OutputFolderLocks::kLockFileName;
    // Without a lock file nobody holds the folder; the probe makes none, so it leaves no file behind
    // whenever it runs.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) ::_exit(errno == ENOENT ? 0 : 1);
    ::_exit(::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class FolderLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    failed_outputs().reset();
    testing::make_dirs(dir.file("a"));
    testing::make_dirs(dir.file("b"));
  }
  void TearDown() override {
    output_folder_locks().set_wait_seconds(OutputFolderLocks::kDefaultWaitSeconds);
    failed_outputs().reset();
  }
  TempDir dir;
};

TEST_F(FolderLockTest, AllFoldersAreLockedAtOnceBeforeTheWorkAndKeptToTheEnd) {
  bool bothHeld = false;
  ASSERT_EQ(
      run_main([&] {
        output_folder_locks().lock_folders_of({dir.file("b/x.flt"), dir.file("a/y.csv"), dir.file("b/")});
        bothHeld = !lock_is_free(dir.file("a")) && !lock_is_free(dir.file("b"));
        EXPECT_TRUE(write_output_text(dir.file("a/y.csv"), "y"));
        return 0;
      }),
      0);
  EXPECT_TRUE(bothHeld);
  EXPECT_EQ(folder_listing(dir.file("a")), std::set<std::string>{"y.csv"});
  EXPECT_TRUE(folder_listing(dir.file("b")).empty());
}

TEST_F(FolderLockTest, ARunThatMustWaitSaysSoAtOnceHoldsNoneOfItsFoldersAndNamesTheBusyOne) {
  // The other run holds b. This run names a and b: it takes neither while it waits, so a run that
  // needs a meanwhile is not held up by it, and it stops naming b (the folder it waited for).
  const pid_t other = hold_lock(dir.file("b"));
  ASSERT_GT(other, 0);
  output_folder_locks().set_wait_seconds(1);
  const pid_t probe = ::fork();
  if (probe == 0) {
    ::usleep(500000);  // half-way through the wait
    ::_exit(lock_is_free(dir.file("a")) ? 0 : 1);
  }
  ConsoleCapture cap;
  bool worked = false;
  const int status = run_main([&] {
    output_folder_locks().lock_folders_of({dir.file("a/x.flt"), dir.file("b/y.flt")});
    worked = true;
    return 0;
  });
  int probeStatus = 0;
  ::waitpid(probe, &probeStatus, 0);
  end_process(other);
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(worked);
  EXPECT_TRUE(WIFEXITED(probeStatus) && WEXITSTATUS(probeStatus) == 0) << "a was held while the run waited";
  const std::string b = dir.file("b") + "/";
  EXPECT_EQ(cap.lines(),
            (std::vector<std::string>{
                " Another run is writing outputs to " + b + "; waiting for it to end (at most 1 seconds)",
                " ERROR: another run has been writing outputs to " + b +
                    " for 1 seconds; this run stops without writing there (run it again when the other has "
                    "ended, or give it another output folder)"}));
  EXPECT_TRUE(folder_listing(dir.file("a")).empty());
}

TEST_F(FolderLockTest, TwoRunsNamingTwoFoldersInOppositeOrderBothFinishPromptly) {
  // Each run, in a process of its own, holds both folders for a moment once it has them; with the
  // wait cut to 5 seconds a run that waited on the other one's wait would stop with status 1.
  output_folder_locks().set_wait_seconds(5);
  auto start_run = [&](std::vector<std::string> outputs) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int status = run_main([&] {
        output_folder_locks().lock_folders_of(outputs);
        ::usleep(200000);
        return 0;
      });
      ::_exit(status);
    }
    return pid;
  };
  for (int round = 0; round < 5; ++round) {
    const pid_t p = start_run({dir.file("a/x"), dir.file("b/x")});
    const pid_t q = start_run({dir.file("b/y"), dir.file("a/y")});
    int ps = 0, qs = 0;
    ::waitpid(p, &ps, 0);
    ::waitpid(q, &qs, 0);
    EXPECT_TRUE(WIFEXITED(ps) && WEXITSTATUS(ps) == 0) << "round " << round;
    EXPECT_TRUE(WIFEXITED(qs) && WEXITSTATUS(qs) == 0) << "round " << round;
  }
  EXPECT_TRUE(folder_listing(dir.file("a")).empty());
  EXPECT_TRUE(folder_listing(dir.file("b")).empty());
}

TEST_F(FolderLockTest, TakingALockSweepsHiddenFilesOfEndedProcessesWhateverTheirOutput) {
  const testing::LiveAndEndedProcesses pids;
  const std::string g = std::to_string(pids.gone), l = std::to_string(pids.live);
  // A killed Velquist's density file, another output's header, a spill file: removed. A live
  // process's temporary and names that only look alike: kept.
  const std::set<std::string> removed = {".density_vv.flt.part" + g + "_4", ".gep_vv.hdr.part" + g + "_12",
                                         ".ulvenar_spill_" + g + "_0", ".a.b.part" + g + "_1"};
  const std::set<std::string> kept = {".density_vv.flt.part" + l + "_4",
                                      "density_vv.flt.part" + g + "_4",
                                      ".density_vv.flt.part" + g,
                                      ".part" + g + "_1",
                                      ".density_vv.flt.part" + g + "_4x",
                                      "KestrandProbe_" + g + "_0_0.tmp",
                                      "notes.txt"};
  for (const std::string& name : removed) testing::write_text_file(dir.file("a/" + name), "x");
  for (const std::string& name : kept) testing::write_text_file(dir.file("a/" + name), "x");
  reset_run_state();
  std::set<std::string> during;
  ASSERT_EQ(run_main([&] {
              output_folder_locks().lock_folders_of({dir.file("a/gep_vv.flt")});
              during = folder_listing(dir.file("a"));
              return 0;
            }),
            0);
  std::set<std::string> want = kept;
  want.insert(OutputFolderLocks::kLockFileName);
  EXPECT_EQ(during, want);
  EXPECT_EQ(folder_listing(dir.file("a")), kept);
}

TEST_F(FolderLockTest, LockFileIsMadeWithModeSixSixSixUnderTheUmask) {
  const std::string path = dir.file("a/") + OutputFolderLocks::kLockFileName;
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{027}}) {
    std::filesystem::remove(path);
    const mode_t old = ::umask(mask);
    const int fd = open_lock_file(path);
    ::umask(old);
    ASSERT_GE(fd, 0);
    struct stat s;
    ASSERT_EQ(::fstat(fd, &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0666 & ~mask) << "umask " << mask;
    ::close(fd);
  }
}

TEST_F(FolderLockTest, ALockFileThatCannotBeOpenedReadWriteIsOpenedReadOnlyAndStillLocks) {
  // Another user's lock file, mode 0644: read-write is refused (as the system refuses it to every
  // user but its owner; the tests run as root, so the refusal stands in for the mode).
  const std::string path = dir.file("a/") + OutputFolderLocks::kLockFileName;
  testing::write_text_file(path, "");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  std::vector<int> tried;
  const LockFileOpener refuse_write = [&](const std::string& p, int flags) {
    tried.push_back(flags & O_ACCMODE);
    if ((flags & O_ACCMODE) != O_RDONLY) {
      errno = EACCES;
      return -1;
    }
    return ::open(p.c_str(), flags);
  };
  const int fd = open_lock_file(path, refuse_write);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(tried, (std::vector<int>{O_RDWR, O_RDONLY}));
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(lock_is_free(dir.file("a")));
  ::close(fd);
  EXPECT_TRUE(lock_is_free(dir.file("a")));
  // A refusal of another kind is no reason to try read-only: the first errno is kept.
  tried.clear();
  const LockFileOpener missing = [&](const std::string&, int flags) {
    tried.push_back(flags & O_ACCMODE);
    errno = ENOSPC;
    return -1;
  };
  EXPECT_LT(open_lock_file(path, missing), 0);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(tried, std::vector<int>{O_RDWR});
}

TEST_F(FolderLockTest, AFolderThatCannotBeLockedIsNamedOnceAndItsOutputsStillWritten) {
  // The lock file's name is taken by a folder: no lock file can be opened there.
  testing::make_dirs(dir.file("a/") + OutputFolderLocks::kLockFileName);
  ConsoleCapture cap;
  ASSERT_EQ(run_main([&] {
              output_folder_locks().lock_folders_of({dir.file("a/x.csv"), dir.file("b/y.csv")});
              EXPECT_TRUE(write_output_text(dir.file("a/x.csv"), "x"));
              EXPECT_TRUE(write_output_text(dir.file("a/z.csv"), "z"));
              return 0;
            }),
            0);
  ASSERT_EQ(cap.lines().size(), 1u);
  EXPECT_EQ(cap.lines()[0], " WARNING: the folder " + dir.file("a") +
                                "/ cannot be locked (Is a directory); another run writing outputs there "
                                "meanwhile may mix its files with this run's");
  EXPECT_EQ(folder_listing(dir.file("a")),
            (std::set<std::string>{"x.csv", "z.csv", OutputFolderLocks::kLockFileName}));
}

TEST_F(FolderLockTest, TheWaitIsSetForEveryRunByTheEnvironment) {
  ::setenv(OutputFolderLocks::kWaitSetting, "7", 1);
  output_folder_locks().begin_run();
  EXPECT_EQ(output_folder_locks().wait_seconds(), 7);
  output_folder_locks().end_run();
  // A setting that is not a whole number above 0 leaves the wait as it was.
  for (const char* bad : {"0", "-3", "2s", ""}) {
    ::setenv(OutputFolderLocks::kWaitSetting, bad, 1);
    output_folder_locks().set_wait_seconds(OutputFolderLocks::kDefaultWaitSeconds);
    output_folder_locks().begin_run();
    EXPECT_EQ(output_folder_locks().wait_seconds(), OutputFolderLocks::kDefaultWaitSeconds) << bad;
    output_folder_locks().end_run();
  }
  ::unsetenv(OutputFolderLocks::kWaitSetting);
}

}  // namespace
}  // namespace kestrand
