// tools/format run as `make test` and `make format` run it, on small trees made here with the
// repository's own .clang-format: the check names each C++ source that differs and fails, changing
// nothing; the fix rewrites exactly those files; test data, other folders and other file types are
// left alone; only clang-format 14 is accepted.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::CommandResult;
using testing::shell_quote;
using testing::split_lines;
using testing::TempDir;

const std::string kTool = std::string(KESTRAND_TOOLS_DIR) + "/format";
const std::string kStyle = std::string(KESTRAND_TOOLS_DIR) + "/../.clang-format";

// In the house style, and two files that are not.
const std::string kFormatted = "int add(int a, int b) {\n  return a + b;\n}\n";
const std::string kMisformatted = "int  add(int a,int b){return a+b;}\n";
const std::string kMisformattedHeader = "#pragma once\nstruct Cell { int col;int row; };\n";

CommandResult format(const TempDir& dir, const std::string& options = "") {
  return testing::run_command("bash " + shell_quote(kTool) + " --root " + shell_quote(dir.path()) + " -j 2" +
                              options);
}

// A tree with one formatted and two misformatted sources, and misformatted C++ where the tool
// must not look: test data, a build folder, a file that is no C++ source.
void make_tree(const TempDir& dir, bool asGitRepository) {
  testing::write_text_file(dir.file(".clang-format"), testing::read_text_file(kStyle));
  for (const char* folder : {"lib/grid", "programs/demo", "lib/grid/tests/data", "build/generated"})
    testing::make_dirs(dir.file(folder));
  testing::write_text_file(dir.file("lib/grid/add.cpp"), kFormatted);
  testing::write_text_file(dir.file("lib/grid/cell.h"), kMisformattedHeader);
  testing::write_text_file(dir.file("programs/demo/demo.cpp"), kMisformatted);
  testing::write_text_file(dir.file("lib/grid/tests/data/sample.cpp"), kMisformatted);
  testing::write_text_file(dir.file("build/generated/made.cpp"), kMisformatted);
  testing::write_text_file(dir.file("lib/grid/notes.txt"), kMisformatted);
  if (asGitRepository) {
    const CommandResult init = testing::run_command("git -C " + shell_quote(dir.path()) + " init -q");
    ASSERT_EQ(init.status, 0) << init.output;
  }
}

struct Listing {
  const char* name;
  bool asGitRepository;
};
const Listing kListings[] = {{"git work tree", true}, {"plain folder", false}};

TEST(FormatTool, CheckNamesEachDifferingSourceAndChangesNothing) {
  for (const Listing& l : kListings) {
    SCOPED_TRACE(l.name);
    TempDir dir;
    make_tree(dir, l.asGitRepository);
    const CommandResult r = format(dir, " --check");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(split_lines(r.output),
              (std::vector<std::string>{
                  "lib/grid/cell.h", "programs/demo/demo.cpp",
                  "format: 2 of 3 C++ sources do not match .clang-format; `make format` fixes them"}));
    EXPECT_EQ(testing::read_text_file(dir.file("lib/grid/cell.h")), kMisformattedHeader);
    EXPECT_EQ(testing::read_text_file(dir.file("programs/demo/demo.cpp")), kMisformatted);
  }
}

TEST(FormatTool, FixRewritesTheDifferingSourcesAndNothingElse) {
  for (const Listing& l : kListings) {
    SCOPED_TRACE(l.name);
    TempDir dir;
    make_tree(dir, l.asGitRepository);
    const CommandResult fix = format(dir);
    EXPECT_EQ(fix.status, 0) << fix.output;
    EXPECT_EQ(split_lines(fix.output), (std::vector<std::string>{"lib/grid/cell.h", "programs/demo/demo.cpp",
                                                                 "format: reformatted 2 of 3 C++ sources"}));
    EXPECT_EQ(testing::read_text_file(dir.file("programs/demo/demo.cpp")), kFormatted);
    EXPECT_EQ(testing::read_text_file(dir.file("lib/grid/cell.h")),
              "#pragma once\nstruct Cell {\n  int col;\n  int row;\n};\n");
    EXPECT_EQ(testing::read_text_file(dir.file("lib/grid/add.cpp")), kFormatted);
    for (const char* untouched :
         {"lib/grid/tests/data/sample.cpp", "build/generated/made.cpp", "lib/grid/notes.txt"})
      EXPECT_EQ(testing::read_text_file(dir.file(untouched)), kMisformatted) << untouched;
    const CommandResult check = format(dir, " --check");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output, "format: all 3 C++ sources match .clang-format\n");
  }
}

// In a git work tree the list is git's: a new file not yet added is checked, an ignored one is
// not, and a tracked file deleted from the work tree is passed over.
TEST(FormatTool, GitTreeChecksNewFilesAndPassesOverIgnoredAndDeletedOnes) {
  TempDir dir;
  make_tree(dir, true);
  testing::write_text_file(dir.file(".gitignore"), "/lib/grid/scratch.cpp\n");
  testing::write_text_file(dir.file("lib/grid/scratch.cpp"), kMisformatted);
  testing::write_text_file(dir.file("lib/grid/gone.cpp"), kMisformatted);
  const CommandResult add =
      testing::run_command("git -C " + shell_quote(dir.path()) + " add lib/grid/gone.cpp lib/grid/add.cpp");
  ASSERT_EQ(add.status, 0) << add.output;
  std::remove(dir.file("lib/grid/gone.cpp").c_str());
  const CommandResult r = format(dir, " --check");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(split_lines(r.output),
            (std::vector<std::string>{
                "lib/grid/cell.h", "programs/demo/demo.cpp",
                "format: 2 of 3 C++ sources do not match .clang-format; `make format` fixes them"}));
}

// Any clang-format but version 14, or none, stops the tool before it reads a file.
TEST(FormatTool, RefusesAnyClangFormatButVersion14) {
  TempDir dir;
  make_tree(dir, false);
  testing::write_text_file(dir.file("clang-format-15"),
                           "#!/bin/sh\necho 'Debian clang-format version 15.0.6'\n");
  ASSERT_EQ(testing::run_command("chmod +x " + shell_quote(dir.file("clang-format-15"))).status, 0);
  struct Case {
    std::string program;
    std::string message;
  };
  const std::vector<Case> cases = {
      {dir.file("clang-format-15"),
       "format: " + dir.file("clang-format-15") +
           " is not clang-format 14 (it says: Debian clang-format version 15.0.6); the house style is pinned "
           "to Debian's clang-format-14, which tools/install-deps installs"},
      {dir.file("missing/clang-format-14"),
       "format: " + dir.file("missing/clang-format-14") +
           " not found; run tools/install-deps (or make deps) to install Debian's clang-format-14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const CommandResult r =
        testing::run_command("KESTRAND_CLANG_FORMAT=" + shell_quote(c.program) + " bash " +
                             shell_quote(kTool) + " --check --root " + shell_quote(dir.path()));
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_EQ(split_lines(r.output), std::vector<std::string>{c.message});
  }
  EXPECT_EQ(testing::read_text_file(dir.file("programs/demo/demo.cpp")), kMisformatted);
}

}  // namespace
}  // namespace kestrand
