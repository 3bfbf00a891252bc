// tools/check-sizes run as `make test` runs it, on small trees made here: functions and files at the
// limits and one line past them, braces that a plain counter would take for code (in strings,
// characters, raw strings, comments and preprocessor lines), members of a long class, the sources
// of tests/ folders left out, and the exceptions DEVELOPING.md names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::CommandResult;
using testing::shell_quote;
using testing::TempDir;

const std::string kTool = std::string(KESTRAND_TOOLS_DIR) + "/check-sizes";

// A function whose body, from its opening brace to its closing one, has `lines` lines; `filler`
// is each line between them.
std::string function_of(const std::string& name, int lines, const std::string& filler = "  ++n;") {
  std::string text = "int " + name + "(int n) {\n";
  for (int i = 0; i < lines - 2; ++i) text += filler + "\n";
  return text + "}\n";
}

// A file of exactly `lines` lines.
std::string file_of(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "// line\n";
  return text;
}

struct File {
  std::string path;
  std::string text;
};

CommandResult check(const TempDir& dir) {
  return testing::run_command("python3 " + shell_quote(kTool) + " --root " + shell_quote(dir.path()));
}

void make_tree(const TempDir& dir, const std::vector<File>& files,
               const std::string& rules = "# Developing\n") {
  testing::write_text_file(dir.file("DEVELOPING.md"), rules);
  for (const File& f : files) {
    const std::string path = dir.file(f.path);
    testing::make_dirs(path.substr(0, path.rfind('/')));
    testing::write_text_file(path, f.text);
  }
}

TEST(CheckSizes, SourcesAtTheLimitsPass) {
  TempDir dir;
  // A class longer than a function may be, of short members.
  std::string members = "class Long {\n public:\n";
  for (int i = 0; i < 60; ++i)
    members +=
        "  int m" + std::to_string(i) + "(int n) const {\n    return n + " + std::to_string(i) + ";\n  }\n";
  members += "};\n";
  make_tree(dir, {{"lib/grid/long.cpp", function_of("at_limit", 150)},
                  {"lib/grid/file.h", file_of(1000)},
                  {"programs/p/members.h", "namespace kestrand {\n" + members + "}  // namespace kestrand\n"},
                  // Tests are left out, and so are folders the rules do not name.
                  {"lib/grid/tests/grid_test.cpp", function_of("long_test", 400) + file_of(1200)},
                  {"bench/grid/grid_bench.cpp", function_of("long_bench", 400)}});
  const CommandResult r = check(dir);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("none too long"), std::string::npos) << r.output;
}

TEST(CheckSizes, AFunctionOrAFilePastTheLimitFails) {
  TempDir dir;
  make_tree(dir, {{"lib/grid/long.cpp", "// a comment\n" + function_of("past_limit", 151)},
                  {"tools/kit/big.cpp", file_of(1001)},
                  {"gui/app/view.cpp", "struct View {\n  void draw() {\n" + file_of(149) + "  }\n};\n"}});
  const CommandResult r = check(dir);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("lib/grid/long.cpp:2: a function of 151 lines (at most 150)"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("tools/kit/big.cpp: 1001 lines (at most 1000)"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("gui/app/view.cpp:2: a function of 151 lines"), std::string::npos) << r.output;
}

TEST(CheckSizes, BracesThatAreNotCodeDoNotEndAFunction) {
  // Each filler line holds a brace a plain counter would count: the function must still be seen
  // whole (160 lines), and the function after it as its own.
  const std::vector<std::string> fillers = {
      "  s += \"}\";",         "  c = '}';",      "  // }",        "  /* } */",
      "  s += R\"x(})\")x\";", "#define CLOSE }", "  n += 1'000;", "  s += \"\\\"}\";"};
  for (const std::string& filler : fillers) {
    TempDir dir;
    make_tree(dir, {{"lib/dem/tricky.cpp", function_of("tricky", 160, filler) + function_of("next", 20)}});
    const CommandResult r = check(dir);
    EXPECT_EQ(r.status, 1) << filler << "\n" << r.output;
    EXPECT_NE(r.output.find("lib/dem/tricky.cpp:1: a function of 160 lines"), std::string::npos)
        << filler << "\n"
        << r.output;
    EXPECT_EQ(r.output.find("tricky.cpp:161"), std::string::npos) << filler << "\n" << r.output;
  }
}

TEST(CheckSizes, ABraceInitialiserIsNoFunction) {
  TempDir dir;
  std::string table = "const int kTable[] = {\n";
  for (int i = 0; i < 200; ++i) table += "    " + std::to_string(i) + ",\n";
  table += "};\n";
  make_tree(dir, {{"lib/dem/table.cpp", table + function_of("after_table", 10)}});
  const CommandResult r = check(dir);
  EXPECT_EQ(r.status, 0) << r.output;
}

TEST(CheckSizes, AFileTheRulesNameMayBeLonger) {
  TempDir dir;
  make_tree(dir, {{"lib/grid/wide.cpp", function_of("wide", 200) + file_of(1000)}},
            "# Developing\n\n- `lib/grid/wide.cpp` is longer: being split elsewhere.\n");
  const CommandResult r = check(dir);
  EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
}  // namespace kestrand
