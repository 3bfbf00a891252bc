// tools/check-includes run as `make test` runs it, on small trees made here: lib/channel's family
// order as DEVELOPING.md writes it, the exceptions it names (and an exception that no longer
// happens), includes of headers under another folder's tests/, in quotes or angle brackets,
// members of lib/channel's types defined outside the type's own family, and tools (the channel
// fixture kit among them) that include anything under a tests/ folder.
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

const std::string kTool = std::string(KESTRAND_TOOLS_DIR) + "/check-includes";

// make_tree writes this text as the tree's DEVELOPING.md unless a test passes its own. Each of the
// two exceptions must match a real include in kCleanTree, because the tool also reports an
// exception that no longer happens. The order makes attributes later than nodes, so the include in
// points.cpp passes only through its bullet.
const std::string kRules =
    "# Developing\n\nFamily order: `nodes < network < attributes`\n\n"
    "- `lib/channel/nodes/points.cpp` includes `channel/attributes/data.h`: fills its table.\n"
    "- `tools/make_kit.cpp` includes `tests/support/valley.h`: builds the tests' valley by hand.\n";

// Both members point at string literals, which live as long as the program, so copying a File is
// cheap and a test may repoint the text of its own copy without touching kCleanTree.
struct File {
  // Relative to the root of the temporary tree, with forward slashes, since make_tree cuts the
  // folder off at the last one.
  const char* path;
  const char* text;
};

// A tree that keeps every rule: includes of earlier families, the named exception, a folder's tests
// using their own helper and tests/support, a benchmark using the helper of the folder it mirrors,
// a tool on the libraries alone, the tests of tools using tests/support and the named tool.
const std::vector<File> kCleanTree = {
    {"lib/channel/nodes/list.h", "#pragma once\n"},
    {"lib/channel/nodes/points.cpp",
     "#include \"channel/nodes/list.h\"\n#include \"channel/attributes/data.h\"\n"},
    {"lib/channel/network/reach.cpp",
     "#include \"channel/nodes/list.h\"\n#include <vector>\nvoid REACH_NET::Walk(int n) {}\n"},
    {"lib/channel/attributes/data.h", "#pragma once\n#include \"channel/network/reach.h\"\n"},
    {"lib/channel/network/reach.h",
     "#pragma once\nclass NODE_LIST;\nclass REACH_NET {\n public:\n  void Walk(int n);\n};\n"},
    {"lib/grid/tests/grid_helper.h", "#pragma once\n"},
    {"lib/grid/tests/grid_test.cpp",
     "#include \"grid/tests/grid_helper.h\"\n#include \"tests/support/temp_dir.h\"\n"},
    {"tests/support/temp_dir.h", "#pragma once\n"},
    {"bench/grid/grid_bench.cpp", "#include \"grid/tests/grid_helper.h\"\n"},
    {"tests/programs/kit_suite.h", "#pragma once\n"},
    {"tests/programs/run_test.cpp", "#include \"tests/programs/kit_suite.h\"\n"},
    {"tests/support/valley.h", "#pragma once\n"},
    {"tools/channel_kit/kit.h", "#pragma once\n#include \"channel/nodes/list.h\"\n"},
    {"tools/channel_kit/kit.cpp", "#include \"tools/channel_kit/kit.h\"\n#include <vector>\n"},
    {"tools/channel_kit/tests/kit_test.cpp",
     "#include \"tests/support/temp_dir.h\"\n#include \"tools/channel_kit/kit.h\"\n"},
    {"tools/tests/tool_test.cpp", "#include \"tests/support/temp_dir.h\"\n"},
    {"tools/make_kit.cpp", "#include \"tools/channel_kit/kit.h\"\n#include \"tests/support/valley.h\"\n"},
};

// The --root option points the tool at the temporary tree, so the result depends on the files made
// here and not on the real sources.
CommandResult check(const TempDir& dir) {
  return testing::run_command("python3 " + shell_quote(kTool) + " --root " + shell_quote(dir.path()));
}

// Files are written in list order, and a later entry with the path of an earlier one takes its
// place. The breaches in tools/channel_kit/kit.cpp and kit.h depend on this.
void make_tree(const TempDir& dir, const std::vector<File>& files, const std::string& rules = kRules) {
  testing::write_text_file(dir.file("DEVELOPING.md"), rules);
  for (const File& f : files) {
    const std::string path = dir.file(f.path);
    // The folder has to exist before the file is written: for lib/channel/nodes/list.h this makes
    // lib/channel/nodes under the root. Several files share a folder, so the call is repeated for
    // folders already there.
    testing::make_dirs(path.substr(0, path.rfind('/')));
    testing::write_text_file(path, f.text);
  }
}

// The baseline for the tests below: they change one thing in this tree or its rules, so their
// results mean little when this one fails.
TEST(CheckIncludes, TreeThatKeepsTheRulesPasses) {
  TempDir dir;
  make_tree(dir, kCleanTree);
  const CommandResult r = check(dir);
  EXPECT_EQ(r.status, 0) << r.output;
  // Exit status 0 alone would not show that the tool got as far as its verdict, so the closing
  // message is looked for too.
  EXPECT_NE(r.output.find("files keep the include rules"), std::string::npos) << r.output;
}

// One broken rule added to the clean tree; the line the check prints for it.
struct Breach {
  // Only labels a failure through SCOPED_TRACE; it is not compared with the output.
  const char* name;
  // Added to the clean tree, or put in place of the file there with the same path.
  File file;
  // A part of the output, not the whole of it, in most rows starting with path:line.
  const char* expected;
};
// Each row must break exactly one rule, since the test expects a count of 1. A replacement file
// therefore keeps the rest of its content within the rules. The count covers rows that are not
// about an include as well, such as the member defined in another family.
const Breach kBreaches[] = {
    {"an earlier family includes a later one",
     {"lib/channel/nodes/walk.cpp", "#include \"channel/network/reach.h\"\n"},
     "lib/channel/nodes/walk.cpp:1: includes \"channel/network/reach.h\", a later family than nodes/"},
    {"a later family through a path from lib/",
     {"lib/channel/network/sum.cpp", "\n#include \"channel/attributes/data.h\"\n"},
     "lib/channel/network/sum.cpp:2: includes \"channel/attributes/data.h\", a later family than network/"},
    {"a later family in angle brackets",
     {"lib/channel/nodes/walk.cpp", "#include <vector>\n#include <channel/network/reach.h>\n"},
     "lib/channel/nodes/walk.cpp:2: includes <channel/network/reach.h>, a later family than nodes/"},
    {"another folder's test helper",
     {"lib/dem/tests/dem_test.cpp", "#include \"grid/tests/grid_helper.h\"\n"},
     "lib/dem/tests/dem_test.cpp:1: includes \"grid/tests/grid_helper.h\", which reaches into lib/grid/tests/"},
    {"another folder's test helper in angle brackets",
     {"lib/dem/tests/dem_test.cpp", "#include <grid/tests/grid_helper.h>\n"},
     "lib/dem/tests/dem_test.cpp:1: includes <grid/tests/grid_helper.h>, which reaches into lib/grid/tests/"},
    {"a test helper from tests/support reaching back",
     {"tests/support/fixture.h", "#include \"lib/grid/tests/grid_helper.h\"\n"},
     "tests/support/fixture.h:1: includes \"lib/grid/tests/grid_helper.h\", which reaches into lib/grid/tests/"},
    {"another top-level test folder's helper",
     {"tests/tools/tool_test.cpp", "#include \"tests/programs/kit_suite.h\"\n"},
     "tests/tools/tool_test.cpp:1: includes \"tests/programs/kit_suite.h\", which reaches into tests/"},
    {"library code including a test helper",
     {"lib/grid/grid.cpp", "#include \"grid/tests/grid_helper.h\"\n"},
     "lib/grid/grid.cpp:1: includes \"grid/tests/grid_helper.h\", which reaches into lib/grid/tests/"},
    {"a member of a type defined in another family",
     {"lib/channel/attributes/walk.cpp", "#include <vector>\nvoid REACH_NET::Walk(int n) {}\n"},
     "lib/channel/attributes/walk.cpp:2: defines `REACH_NET::Walk`, a member of a type of network/"},
    {"the channel kit including a test helper",
     {"tools/channel_kit/kit.cpp",
      "#include \"tools/channel_kit/kit.h\"\n#include \"tests/support/temp_dir.h\"\n"},
     "tools/channel_kit/kit.cpp:2: includes \"tests/support/temp_dir.h\", which lies under a tests/ folder"},
    {"the channel kit's header including a test helper in angle brackets",
     {"tools/channel_kit/kit.h", "#pragma once\n#include <tests/support/valley.h>\n"},
     "tools/channel_kit/kit.h:2: includes <tests/support/valley.h>, which lies under a tests/ folder"},
    {"a tool including another folder's test helper",
     {"tools/make_inputs.cpp", "#include \"grid/tests/grid_helper.h\"\n"},
     "tools/make_inputs.cpp:1: includes \"grid/tests/grid_helper.h\", which lies under a tests/ folder"},
    {"a family the order does not name",
     {"lib/channel/valley/width.h", "#pragma once\n"},
     "lib/channel/valley/: a family that the written order does not name"},
};

TEST(CheckIncludes, EachBrokenRuleIsNamedWithItsFileAndLine) {
  for (const Breach& b : kBreaches) {
    SCOPED_TRACE(b.name);
    // A new folder for each breach keeps the file of one row out of the next row's tree.
    TempDir dir;
    std::vector<File> files = kCleanTree;
    // Placed last so that it is written after a clean file of the same path and wins over it.
    files.push_back(b.file);
    make_tree(dir, files);
    const CommandResult r = check(dir);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(b.expected), std::string::npos) << r.output;
    // The count shows that nothing else in the tree was reported along with the expected line.
    EXPECT_NE(r.output.find("check-includes: 1 include(s) break the rules of DEVELOPING.md"),
              std::string::npos)
        << r.output;
  }
}

TEST(CheckIncludes, ExceptionThatNoLongerHappensIsReported) {
  TempDir dir;
  std::vector<File> files = kCleanTree;
  // Index 1 is points.cpp only while it stays the second entry of kCleanTree; a row put in before
  // it would make this line edit another file. Without the include of data.h, the first bullet of
  // kRules has nothing left to excuse.
  files[1].text = "#include \"channel/nodes/list.h\"\n";  // points.cpp no longer needs the exception
  make_tree(dir, files);
  const CommandResult r = check(dir);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("DEVELOPING.md: the exception `lib/channel/nodes/points.cpp` includes "
                          "`channel/attributes/data.h` no longer happens"),
            std::string::npos)
      << r.output;
}

// The same check for the second bullet of kRules, whose file lies in tools and is not part of the
// family order.
TEST(CheckIncludes, ToolExceptionThatNoLongerHappensIsReported) {
  TempDir dir;
  std::vector<File> files = kCleanTree;
  // This relies on make_kit.cpp being the last entry of kCleanTree, so new files belong above it.
  files.back().text = "#include \"tools/channel_kit/kit.h\"\n";  // make_kit.cpp no longer needs it
  make_tree(dir, files);
  const CommandResult r = check(dir);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("DEVELOPING.md: the exception `tools/make_kit.cpp` includes "
                          "`tests/support/valley.h` no longer happens"),
            std::string::npos)
      << r.output;
}

TEST(CheckIncludes, UnnamedExceptionFailsAndWithoutAnOrderTheCheckRefusesToRun) {
  TempDir named;
  // The order is kept but both bullets are gone, so the same files now break the rules.
  make_tree(named, kCleanTree, "Family order: `nodes < network < attributes`\n");
  const CommandResult r = check(named);
  EXPECT_EQ(r.status, 1) << r.output;
  // The include is the second line of points.cpp, hence the 2. No count is checked here, because
  // the include of valley.h in make_kit.cpp has lost its exception too.
  EXPECT_NE(r.output.find("lib/channel/nodes/points.cpp:2: includes \"channel/attributes/data.h\""),
            std::string::npos)
      << r.output;

  TempDir unordered;
  // The heading alone gives the tool no family order to judge the includes by.
  make_tree(unordered, kCleanTree, "# Developing\n");
  const CommandResult u = check(unordered);
  // Status 2 sets a check that could not run apart from status 1, which reports broken rules.
  EXPECT_EQ(u.status, 2) << u.output;
  EXPECT_NE(u.output.find("DEVELOPING.md writes no \"Family order"), std::string::npos) << u.output;
}

}  // namespace
}  // namespace kestrand
