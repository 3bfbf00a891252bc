#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "platform/console.h"
#include "platform/run_state.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::TempDir;

// The names in a folder, sorted.
std::set<std::string> listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A data file and its header, both written whole.
bool write_pair(OutputSet& set, const std::string& base, const std::string& data, const std::string& header) {
  OutputFile& d = set.add(base + ".flt");
  OutputFile& h = set.add(base + ".hdr", /*header=*/true);
  return d.is_open() && h.is_open() && d.write(data) && h.write(header);
}

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override { failed_outputs().reset(); }
  void TearDown() override { failed_outputs().reset(); }
  TempDir dir;
};

TEST_F(OutputFileTest, NothingHasTheFinalNameUntilTheSetIsCommitted) {
  OutputSet set;
  ASSERT_TRUE(write_pair(set, dir.file("g"), "DATA", "HEADER"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("g.flt")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("g.hdr")));
  EXPECT_EQ(listing(dir.path()).size(), 2u);  // the two temporaries, in the output's own folder
  ASSERT_TRUE(set.commit());
  EXPECT_EQ(testing::read_text_file(dir.file("g.flt")), "DATA");
  EXPECT_EQ(testing::read_text_file(dir.file("g.hdr")), "HEADER");
  EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"g.flt", "g.hdr"}));
  EXPECT_TRUE(failed_outputs().empty());
}

TEST_F(OutputFileTest, CommitReplacesOlderFilesInTheirOwnLetterCase) {
  testing::write_text_file(dir.file("Slope.FLT"), "old data, longer than the new");
  testing::write_text_file(dir.file("SLOPE.hdr"), "old header");
  OutputSet set;
  ASSERT_TRUE(write_pair(set, dir.file("slope"), "new", "new header"));
  ASSERT_TRUE(set.commit());
  EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"SLOPE.hdr", "Slope.FLT"}));
  EXPECT_EQ(testing::read_text_file(dir.file("Slope.FLT")), "new");
  EXPECT_EQ(testing::read_text_file(dir.file("SLOPE.hdr")), "new header");
}

TEST_F(OutputFileTest, MissingFolderFailsAtCreateAndTheOutputIsRecordedOnce) {
  OutputSet set;
  OutputFile& f = set.add(dir.file("none/g.flt"));
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(errno, ENOENT);
  set.abandon();
  set.abandon();
  EXPECT_EQ(failed_outputs().names(), std::vector<std::string>{dir.file("none/g.flt")});
  EXPECT_FALSE(set.commit());
}

// A failed output leaves no file of its name: not the temporaries, not an older pair that would
// be read as this run's result.
TEST_F(OutputFileTest, AbandonRemovesTemporariesAndOlderFilesOfTheOutput) {
  testing::write_text_file(dir.file("g.flt"), "old data");
  testing::write_text_file(dir.file("G.HDR"), "old header");
  testing::write_text_file(dir.file("other.txt"), "kept");
  {
    OutputSet set;
    ASSERT_TRUE(write_pair(set, dir.file("g"), "new", "new header"));
    set.abandon();
  }
  EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"other.txt"}));
  EXPECT_EQ(failed_outputs().names(), std::vector<std::string>{dir.file("g.flt")});
}

// A header written after its data is named when the output starts: a data file that fails
// first takes the older header with it.
TEST_F(OutputFileTest, CoveredHeaderGoesWithAFailedDataFile) {
  testing::write_text_file(dir.file("g.flt"), "old data");
  testing::write_text_file(dir.file("G.HDR"), "old header");
  {
    OutputSet set;
    set.covers(dir.file("g.hdr"));
    ASSERT_TRUE(set.add(dir.file("g.flt")).write(std::string_view("cut")));
  }
  EXPECT_TRUE(listing(dir.path()).empty());
  EXPECT_EQ(failed_outputs().names(), std::vector<std::string>{dir.file("g.flt")});
}

TEST_F(OutputFileTest, AnOutputLeftUncommittedHasFailedAndCancelledOneHasNot) {
  testing::write_text_file(dir.file("a.csv"), "old a");
  testing::write_text_file(dir.file("b.csv"), "old b");
  {
    OutputSet set("table a");
    ASSERT_TRUE(set.add(dir.file("a.csv")).write(std::string_view("x")));
  }
  {
    OutputSet set;
    ASSERT_TRUE(set.add(dir.file("b.csv")).write(std::string_view("y")));
    set.cancel();
  }
  EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"b.csv"}));
  EXPECT_EQ(testing::read_text_file(dir.file("b.csv")), "old b");
  EXPECT_EQ(failed_outputs().names(), std::vector<std::string>{"table a"});
}

TEST_F(OutputFileTest, FolderOfTheFinalNameIsRefusedAtCreate) {
  testing::make_dirs(dir.file("g.flt/inner"));
  OutputSet set;
  EXPECT_FALSE(set.add(dir.file("g.flt")).is_open());
  EXPECT_EQ(errno, EISDIR);
  set.cancel();
  EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"g.flt"}));
}

// The data file cannot take its final name (a folder took it while it was written): the older
// header is gone before the data rename, so no header is left to describe data it was not
// written for.
TEST_F(OutputFileTest, FailedRenameOfTheDataLeavesNoHeader) {
  testing::write_text_file(dir.file("g.hdr"), "old header");
  OutputSet set;
  ASSERT_TRUE(write_pair(set, dir.file("g"), "new", "new header"));
  testing::make_dirs(dir.file("g.flt/inner"));
  EXPECT_FALSE(set.commit());
  EXPECT_EQ(set.failed_file(), dir.file("g.flt"));
  EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"g.flt"}));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("g.flt")));
  EXPECT_EQ(failed_outputs().names(), std::vector<std::string>{dir.file("g.flt")});
}

TEST_F(OutputFileTest, WriteOutputTextWritesAWholeFileOrNone) {
  ASSERT_TRUE(write_output_text(dir.file("t.txt"), "line\n"));
  EXPECT_EQ(testing::read_text_file(dir.file("t.txt")), "line\n");
  EXPECT_FALSE(write_output_text(dir.file("none/t.txt"), "line\n"));
  EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"t.txt"}));
  EXPECT_EQ(failed_outputs().names(), std::vector<std::string>{dir.file("none/t.txt")});
}

TEST_F(OutputFileTest, RunWithAFailedOutputEndsWithStatusOneNamingIt) {
  ConsoleCapture cap;
  const int status = run_main([&] {
    write_output_text(dir.file("none/a.csv"), "a");
    write_output_text(dir.file("b.csv"), "b");
    console().free_line("Done");
    return 0;
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(cap.lines(),
            (std::vector<std::string>{" Done", " Output not written: " + dir.file("none/a.csv")}));
  EXPECT_EQ(testing::read_text_file(dir.file("b.csv")), "b");
  // The next run starts with no failure of its own.
  cap.clear();
  EXPECT_EQ(run_main([] { return 0; }), 0);
  EXPECT_TRUE(cap.lines().empty());
  // A run that stops keeps its own stop message as its last line.
  EXPECT_EQ(run_main([&]() -> int {
              write_output_text(dir.file("none/c.csv"), "c");
              console().free_line("Stopped");
              throw RunStopped();
            }),
            1);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{" Stopped"});
}

}  // namespace
}  // namespace kestrand

namespace kestrand {
namespace {

class OutputTextTest : public OutputFileTest {};

TEST_F(OutputTextTest, OlderFileStaysUntilTheWholeTextIsCommitted) {
  testing::write_text_file(dir.file("t.csv"), "older\n");
  OutputText out;
  ASSERT_TRUE(out.open(dir.file("t.csv")));
  ASSERT_TRUE(out.append("a,b\n"));
  ASSERT_TRUE(out.append(std::string(3 << 20, 'x')));  // past one block: written before the commit
  EXPECT_EQ(testing::read_text_file(dir.file("t.csv")), "older\n");
  EXPECT_EQ(listing(dir.path()).size(), 2u);
  ASSERT_TRUE(out.commit());
  EXPECT_EQ(testing::read_text_file(dir.file("t.csv")), "a,b\n" + std::string(3 << 20, 'x'));
  EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"t.csv"}));
  EXPECT_TRUE(failed_outputs().empty());
}

TEST_F(OutputTextTest, UncommittedTextLeavesTheOlderFileAndAnAbandonedOneRemovesIt) {
  testing::write_text_file(dir.file("kept.csv"), "older\n");
  testing::write_text_file(dir.file("gone.csv"), "older\n");
  {
    OutputText kept;
    ASSERT_TRUE(kept.open(dir.file("kept.csv")));
    ASSERT_TRUE(kept.append("new\n"));
    OutputText gone;
    ASSERT_TRUE(gone.open(dir.file("gone.csv")));
    ASSERT_TRUE(gone.append("new\n"));
    gone.abandon();
    EXPECT_FALSE(gone.is_open());
    EXPECT_FALSE(gone.append("more\n"));
  }
  EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"kept.csv"}));
  EXPECT_EQ(testing::read_text_file(dir.file("kept.csv")), "older\n");
  EXPECT_EQ(failed_outputs().names(), std::vector<std::string>{dir.file("gone.csv")});
  // A folder that cannot take the file: the open fails and the output is not counted yet.
  OutputText none;
  EXPECT_FALSE(none.open(dir.file("none/t.csv")));
  EXPECT_EQ(none.error(), ENOENT);
  EXPECT_EQ(failed_outputs().names().size(), 1u);
}

// A process that stays alive until it is killed: a run still writing its temporaries.
pid_t live_process() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::pause();
    ::_exit(0);
  }
  return pid;
}

void end_process(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

TEST_F(OutputTextTest, TemporariesOfKilledRunsGoWhenTheNextRunWritesTheOutput) {
  const pid_t live = live_process();
  ASSERT_GT(live, 0);
  const pid_t gone = live_process();
  ASSERT_GT(gone, 0);
  end_process(gone);
  const std::string g = std::to_string(gone), l = std::to_string(live);
  // Left by a killed run: removed. A live run's, another output's, and files of other names that
  // only look alike: kept.
  const std::set<std::string> kept = {".t.csv.part" + l + "_1", ".u.csv.part" + g + "_1",
                                      "t.csv.part" + g + "_1",  ".t.csv.part" + g + "_1x",
                                      ".t.csv.part" + g,        ".t.csv.part_" + g};
  for (const std::string& name : kept) testing::write_text_file(dir.file(name), "x");
  testing::write_text_file(dir.file(".t.csv.part" + g + "_1"), "cut");
  testing::write_text_file(dir.file(".t.csv.part" + g + "_27"), "cut");
  reset_run_state();
  OutputText out;
  ASSERT_TRUE(out.open(dir.file("t.csv")));
  ASSERT_TRUE(out.append("new\n"));
  ASSERT_TRUE(out.commit());
  std::set<std::string> want = kept;
  want.insert("t.csv");
  EXPECT_EQ(listing(dir.path()), want);

  // Once the live run is gone too, the next run removes its temporary.
  end_process(live);
  testing::write_text_file(dir.file(".t.csv.part" + g + "_3"), "cut");
  ASSERT_TRUE(write_output_text(dir.file("t.csv"), "again\n"));
  EXPECT_TRUE(std::filesystem::exists(dir.file(".t.csv.part" + g + "_3")));  // once a run
  reset_run_state();
  ASSERT_TRUE(write_output_text(dir.file("t.csv"), "again\n"));
  want.erase(".t.csv.part" + l + "_1");
  EXPECT_EQ(listing(dir.path()), want);
}

TEST_F(OutputTextTest, TemporaryHeldOpenByAnotherProcessIsNeverRemoved) {
  // A temporary whose named process looks gone from here but which an open file still holds (a run
  // in another process namespace): its lock keeps it.
  const pid_t gone = live_process();
  ASSERT_GT(gone, 0);
  end_process(gone);
  const std::string name = ".t.csv.part" + std::to_string(gone) + "_1";
  BinaryFile held;
  ASSERT_TRUE(held.create_new(dir.file(name)));
  ASSERT_TRUE(held.try_lock());
  const pid_t holder = live_process();  // holds the locked file open (inherited) until killed
  ASSERT_GT(holder, 0);
  held.close();  // the lock stays with the holder's open file
  reset_run_state();
  ASSERT_TRUE(write_output_text(dir.file("t.csv"), "new\n"));
  EXPECT_TRUE(std::filesystem::exists(dir.file(name)));
  end_process(holder);
  reset_run_state();
  ASSERT_TRUE(write_output_text(dir.file("t.csv"), "new\n"));
  EXPECT_FALSE(std::filesystem::exists(dir.file(name)));
}

TEST_F(OutputTextTest, ProbesAndSpillFilesOfKilledRunsGoByTheTemporariesRule) {
  const pid_t live = live_process();
  ASSERT_GT(live, 0);
  const pid_t gone = live_process();
  ASSERT_GT(gone, 0);
  end_process(gone);
  const std::string g = std::to_string(gone), l = std::to_string(live);
  // Of each form: a killed run's file goes; a live run's and names that only look alike stay.
  const std::set<std::string> removed = {"KestrandProbe_" + g + "_0_0.tmp",
                                         "KestrandProbe_" + g + "_12_3.tmp", ".ulvenar_spill_" + g + "_0",
                                         ".ulvenar_spill_" + g + "_41"};
  const std::set<std::string> kept = {"KestrandProbe_" + l + "_0_0.tmp", "KestrandProbe_" + g + "_0_0.txt",
                                      "KestrandProbe_" + g + ".tmp",     "KestrandProbe_" + g + "_x.tmp",
                                      ".ulvenar_spill_" + l + "_0",      ".ulvenar_spill_" + g,
                                      "ulvenar_spill_" + g + "_0",       ".ulvenar_spill_" + g + "_0.tmp"};
  for (const std::string& name : removed) testing::write_text_file(dir.file(name), "x");
  for (const std::string& name : kept) testing::write_text_file(dir.file(name), "x");
  reset_run_state();
  remove_stale_process_files(dir.path(), "KestrandProbe_", ".tmp");
  remove_stale_process_files(dir.path() + "/", ".ulvenar_spill_", "");
  EXPECT_EQ(listing(dir.path()), kept);
  // A file of either form that an open file still holds locked stays, whatever its process ID.
  const std::string held_name = ".ulvenar_spill_" + g + "_7";
  BinaryFile held;
  ASSERT_TRUE(held.create_new(dir.file(held_name)));
  ASSERT_TRUE(held.try_lock());
  const pid_t holder = live_process();
  ASSERT_GT(holder, 0);
  held.close();
  reset_run_state();
  remove_stale_process_files(dir.path(), ".ulvenar_spill_", "");
  EXPECT_TRUE(std::filesystem::exists(dir.file(held_name)));
  end_process(holder);
  end_process(live);
}

// Folder locks: a run's outputs lock their folder until the run ends.
class OutputFolderLockTest : public OutputFileTest {
 protected:
  void TearDown() override {
    output_folder_locks().set_wait_seconds(OutputFolderLocks::kDefaultWaitSeconds);
    OutputFileTest::TearDown();
  }
  std::string lock_file() const { return dir.file(OutputFolderLocks::kLockFileName); }
};

TEST_F(OutputFolderLockTest, ARunHoldsItsFolderFromTheFirstOutputAndLeavesNoLockFile) {
  testing::make_dirs(dir.file("other"));
  bool heldBetweenOutputs = false;
  bool otherHeld = false;
  ASSERT_EQ(run_main([&] {
              EXPECT_FALSE(std::filesystem::exists(lock_file()));
              EXPECT_TRUE(write_output_text(dir.file("a.csv"), "a"));
              // Between two outputs the lock stays: no other run takes the folder.
              const int fd = ::open(lock_file().c_str(), O_RDWR | O_CLOEXEC);
              heldBetweenOutputs = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
              if (fd >= 0) ::close(fd);
              EXPECT_TRUE(write_output_text(dir.file("b.csv"), "b"));
              EXPECT_TRUE(write_output_text(dir.file("other/c.csv"), "c"));
              otherHeld =
                  std::filesystem::exists(dir.file(std::string("other/") + OutputFolderLocks::kLockFileName));
              return 0;
            }),
            0);
  EXPECT_TRUE(heldBetweenOutputs);
  EXPECT_TRUE(otherHeld);
  EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"a.csv", "b.csv", "other"}));
  EXPECT_EQ(listing(dir.file("other")), std::set<std::string>{"c.csv"});
  // Outside a run nothing is locked and no lock file is made.
  ASSERT_TRUE(write_output_text(dir.file("d.csv"), "d"));
  EXPECT_FALSE(std::filesystem::exists(lock_file()));
}

TEST_F(OutputFolderLockTest, ARunWaitsForAnotherRunsLockAndStopsAfterTheStatedTime) {
  // Another run holds the folder (its own open file of the lock file): this run says so once,
  // waits the stated time, then stops naming the folder, and writes nothing there.
  const int other = ::open(lock_file().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  output_folder_locks().set_wait_seconds(1);
  testing::write_text_file(dir.file("a.csv"), "the other run's");
  ConsoleCapture cap;
  const std::string folder = dir.path() + "/";
  const int status = run_main([&] {
    write_output_text(dir.file("a.csv"), "a");
    console().free_line("Done");
    return 0;
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(
      cap.lines(),
      (std::vector<std::string>{
          " Another run is writing outputs to " + folder + "; waiting for it to end (at most 1 seconds)",
          " ERROR: another run has been writing outputs to " + folder +
              " for 1 seconds; this run stops without writing there (run it again when the other has "
              "ended, or give it another output folder)"}));
  EXPECT_EQ(testing::read_text_file(dir.file("a.csv")), "the other run's");
  // The other run's lock file is its own: this run leaves it, and no temporary of its own.
  EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"a.csv", OutputFolderLocks::kLockFileName}));
  ::close(other);
}

TEST_F(OutputFolderLockTest, AWaitingRunGoesOnWhenTheOtherRunEnds) {
  const int other = ::open(lock_file().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  // The other run is a process that holds the lock for a moment and ends (its end lets go).
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::usleep(300000);
    ::_exit(0);
  }
  ::close(other);  // the lock now lives only in the holder's inherited open file
  ConsoleCapture cap;
  const int status = run_main([&] { return write_output_text(dir.file("a.csv"), "a") ? 0 : 1; });
  int wstatus = 0;
  ::waitpid(holder, &wstatus, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(cap.lines().size(), 1u);
  EXPECT_EQ(testing::read_text_file(dir.file("a.csv")), "a");
  EXPECT_EQ(listing(dir.path()), std::set<std::string>{"a.csv"});
}

TEST_F(OutputFolderLockTest, TheLockFileOfAnEndedRunIsTakenOver) {
  // A killed run's lock file stays behind unlocked: the next run takes it without waiting.
  testing::write_text_file(lock_file(), "");
  ConsoleCapture cap;
  EXPECT_EQ(run_main([&] { return write_output_text(dir.file("a.csv"), "a") ? 0 : 1; }), 0);
  EXPECT_TRUE(cap.lines().empty());
  EXPECT_EQ(listing(dir.path()), std::set<std::string>{"a.csv"});
}

}  // namespace
}  // namespace kestrand
