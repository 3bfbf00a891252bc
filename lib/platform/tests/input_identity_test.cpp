#include "platform/input_identity.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_units.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

namespace fs = std::filesystem;
using testing::ConsoleCapture;
using testing::TempDir;

std::string changed_line(const std::string& name) {
  return " ERROR: input " + name +
         " was changed by another program during this run; the run ends here, before its next output replaces any "
         "file";
}

// One run's notes from begin to end, whatever the test does.
struct InputRun {
  InputRun() { begin_input_run(); }
  ~InputRun() { end_input_run(); }
};

// An input read through the library's opening (`BinaryFile::open_existing`), then changed by
// another program in each way a file can change: the next check stops the run naming it, with one
// console line, and an output committed then replaces nothing.
TEST(InputIdentity, AnInputChangedAfterItsReadStopsTheNextOutput) {
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> changes = {
      {"rewritten in place, same size",
       [](const std::string& p) {
         ::usleep(20000);
         testing::write_text_file(p, "ABCDEFGH");
       }},
      {"grown", [](const std::string& p) { testing::write_text_file(p, "abcdefghij"); }},
      {"cut short", [](const std::string& p) { fs::resize_file(p, 3); }},
      {"replaced by a rename",
       [](const std::string& p) {
         testing::write_text_file(p + ".new", "abcdefgh");
         fs::rename(p + ".new", p);
       }},
      {"removed", [](const std::string& p) { fs::remove(p); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    TempDir dir;
    const std::string input = dir.file("in.dat");
    const std::string output = dir.file("out.txt");
    testing::write_text_file(input, "abcdefgh");
    testing::write_text_file(output, "older");
    InputRun run;
    BinaryFile f;
    ASSERT_TRUE(f.open_existing(input));
    f.close();
    EXPECT_NO_THROW(check_inputs());
    change(input);
    ConsoleCapture cap;
    {
      OutputSet set;
      OutputFile& out = set.add(output);
      ASSERT_TRUE(out.is_open());
      ASSERT_TRUE(out.write("newer"));
      EXPECT_THROW(set.commit(), RunStopped);
    }
    EXPECT_TRUE(inputs_changed());
    EXPECT_EQ(cap.lines(), std::vector<std::string>{changed_line(input)});
    EXPECT_EQ(testing::read_text_file(output), "older");
    size_t files = 0;  // no temporary is left beside them
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, fs::exists(input) ? 2u : 1u);
  }
}

// A file read again after another program changed it stops the run at that read: the run has used
// the first version.
TEST(InputIdentity, ASecondReadOfAChangedInputStopsTheRun) {
  TempDir dir;
  const std::string input = dir.file("in.dat");
  testing::write_text_file(input, "abcdefgh");
  InputRun run;
  note_input_file(input);
  ::usleep(20000);
  testing::write_text_file(input, "abcdefgh");
  ConsoleCapture cap;
  BinaryFile f;
  EXPECT_THROW(f.open_existing(input), RunStopped);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{changed_line(input)});
}

// What the run writes itself is no change of an input: an output renamed over a file it read, a
// file it removed, a file it opened to write in place. Outside a run nothing is noted.
TEST(InputIdentity, TheRunsOwnWritesAndRemovalsAreNoChange) {
  TempDir dir;
  const std::string replaced = dir.file("table.csv");
  const std::string removed = dir.file("old.dat");
  const std::string updated = dir.file("nodes.dat");
  for (const std::string& p : {replaced, removed, updated}) testing::write_text_file(p, "abcdefgh");
  {
    InputRun run;
    for (const std::string& p : {replaced, removed, updated}) {
      BinaryFile f;
      ASSERT_TRUE(f.open_existing(p));
    }
    ASSERT_TRUE(write_output_text(replaced, "a newer table\n"));
    ASSERT_TRUE(remove_file(removed));
    BinaryFile w;
    ASSERT_TRUE(w.open_existing(updated, /*writable=*/true));
    ASSERT_TRUE(w.write_at(0, "XY", 2));
    w.close();
    // Read again after its own writes: noted no more, so never taken for another program's change.
    BinaryFile again;
    ASSERT_TRUE(again.open_existing(updated));
    ASSERT_TRUE(w.open_existing(updated, true));
    ASSERT_TRUE(w.write_at(2, "Z", 1));
    EXPECT_NO_THROW(check_inputs());
    EXPECT_TRUE(write_output_text(dir.file("other.txt"), "x"));
    EXPECT_FALSE(inputs_changed());
  }
  // No run: nothing noted, nothing checked.
  BinaryFile f;
  ASSERT_TRUE(f.open_existing(updated));
  testing::write_text_file(updated, "changed");
  EXPECT_NO_THROW(check_inputs());
  EXPECT_TRUE(write_output_text(dir.file("after.txt"), "y"));
}

// run_main checks the inputs once more when the run ends: a run that writes nothing after an input
// changed still ends with status 1 naming it.
TEST(InputIdentity, ARunThatEndsAfterAnInputChangedEndsWithStatusOne) {
  TempDir dir;
  const std::string input = dir.file("in.dat");
  testing::write_text_file(input, "abcdefgh");
  ConsoleCapture cap;
  const int status = run_main([&] {
    note_input_file(input);
    fs::resize_file(input, 2);
    return 0;
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{changed_line(input)});
}

}  // namespace
}  // namespace kestrand
