// tools/tests/check-readme-examples run on small repositories made here: a tagged keyword block
// passes only when it is its file's text, and every fault is one line naming page, line and
// cause (untagged keyword files, differing lines, missing or outside files, pages of docs/).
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

const std::string kScript = std::string(KESTRAND_TOOLS_DIR) + "/tests/check-readme-examples";

// A repository whose one program compares the keywords the pages use.
void make_repository(const TempDir& dir) {
  testing::make_dirs(dir.file("programs/demo"));
  testing::write_text_file(dir.file("programs/demo/keywords.cpp"),
                           "if (k == \"DEM ID\" || k == \"DATA DIRECTORY\") {}\n"
                           "if (k == \"GRID\" || k == \"FILE\" || k == \"END LIST\") {}\n");
  // A keyword only a test compares is not a keyword of the suite.
  testing::make_dirs(dir.file("programs/demo/tests"));
  testing::write_text_file(dir.file("programs/demo/tests/demo_test.cpp"), "\"ERROR\", \"NOTE\"\n");
  testing::make_dirs(dir.file("examples/site"));
  // Written with Windows line ends: the block's LF lines still match.
  testing::write_text_file(dir.file("examples/site/demo.txt"),
                           "# the demo\r\nDATA DIRECTORY: c:\\data\\\r\nDEM ID: jb\r\n\r\nGRID: SLOPE\r\n");
}

CommandResult check(const TempDir& dir, const std::string& pages = "") {
  return testing::run_command("python3 " + shell_quote(kScript) + " --root " + shell_quote(dir.path()) +
                              (pages.empty() ? "" : " " + pages));
}

const std::string kDemoBlock =
    "```keywords examples/site/demo.txt\n# the demo\nDATA DIRECTORY: c:\\data\\\nDEM ID: jb\n\nGRID: SLOPE\n```\n";

// The file's text passes; console transcripts, shell commands and prose blocks with a keyword or
// two of their own are not keyword files.
TEST(CheckReadmeExamples, TaggedBlockWithTheFilesTextPasses) {
  TempDir dir;
  make_repository(dir);
  testing::write_text_file(dir.file("README.md"),
                           "# Demo\n\n" + kDemoBlock +
                               "\n```\n ERROR: ReadGrid in Grid_Module\n FILE: c:\\data\\dot.flt\n```\n"
                               "\n```sh\ncat > in.txt <<EOF\nDEM ID: jb\nGRID: SLOPE\nEOF\n```\n"
                               "\n```\nERROR: one\nNOTE: two\n```\n");
  const CommandResult r = check(dir);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(testing::split_lines(r.output),
            std::vector<std::string>{
                "check-readme-examples: 1 keyword-file block(s) match their files in examples/ (README.md)"});
}

TEST(CheckReadmeExamples, EachFaultIsOneLineWithPageAndLine) {
  struct Case {
    const char* name;
    std::string page;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"one line differs",
       "intro\n```keywords examples/site/demo.txt\n# the demo\nDATA DIRECTORY: c:\\data\\\nDEM ID: 10m\n\nGRID: "
       "SLOPE\n```\n",
       {"README.md:5: the block differs from examples/site/demo.txt at its line 3:", "    block: DEM ID: 10m",
        "    file:  DEM ID: jb"}},
      {"block stops early",
       "```keywords examples/site/demo.txt\n# the demo\nDATA DIRECTORY: c:\\data\\\n```\n",
       {"README.md:4: the block ends at line 2 of examples/site/demo.txt, which goes on with: DEM ID: jb"}},
      {"block goes on",
       kDemoBlock.substr(0, kDemoBlock.size() - 4) + "GRID: PIN\n```\n",
       {"README.md:7: the block goes on after the last line of examples/site/demo.txt: GRID: PIN"}},
      {"untagged keyword file",
       "text\n\n```\nDATA DIRECTORY: c:\\data\\  # a comment\ndem id: jb\nGRID: SLOPE\n```\n",
       {"README.md:3: a keyword file without a \"keywords <file>\" tag (keywords DATA DIRECTORY, DEM ID, GRID): "
        "show a file of examples/ and tag the block with its path"}},
      {"missing file",
       "```keywords examples/site/other.txt\nDEM ID: jb\n```\n",
       {"README.md:1: examples/site/other.txt does not exist"}},
      {"file outside examples",
       "```keywords programs/demo/keywords.cpp\nDEM ID: jb\n```\n",
       {"README.md:1: programs/demo/keywords.cpp is not a file in examples/ (give its path from the repository)"}},
      {"escape from examples",
       "```keywords examples/../programs/demo/keywords.cpp\nDEM ID: jb\n```\n",
       {"README.md:1: examples/../programs/demo/keywords.cpp is not a file in examples/ (give its path from the "
        "repository)"}},
      {"tag without a file",
       "```keywords\nDEM ID: jb\n```\n",
       {"README.md:1: the \"keywords\" tag names no file (write ```keywords examples/<folder>/<file>)"}},
      {"never closed", "```\nDEM ID: jb\n", {"README.md:1: the block opened here is never closed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    make_repository(dir);
    testing::write_text_file(dir.file("README.md"), c.page);
    const CommandResult r = check(dir);
    EXPECT_EQ(r.status, 1) << r.output;
    std::vector<std::string> expected = c.lines;
    expected.push_back("check-readme-examples: 1 fault(s) in README.md");
    EXPECT_EQ(testing::split_lines(r.output), expected);
  }
}

// A block indented under a list item, or opening one, is compared without the item's
// indentation; the item's closing fence is not taken for the opening of another block.
TEST(CheckReadmeExamples, BlocksInListItemsMatch) {
  TempDir dir;
  make_repository(dir);
  testing::write_text_file(
      dir.file("README.md"),
      "- the demo's keyword file:\n\n  ```keywords examples/site/demo.txt\n  # the demo\n"
      "  DATA DIRECTORY: c:\\data\\\n  DEM ID: jb\n\n  GRID: SLOPE\n  ```\n"
      "- ```keywords examples/site/demo.txt\n  # the demo\n"
      "  DATA DIRECTORY: c:\\data\\\n  DEM ID: jb\n\n  GRID: SLOPE\n  ```\n"
      "  the same file again\n"
      "- ```\n   ERROR: ReadGrid in Grid_Module\n  ```\n  a console line\n"
      "- ```\n  DEM ID: jb\n  GRID: PIN\n  ```\n");
  const CommandResult r = check(dir);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(
      testing::split_lines(r.output),
      (std::vector<std::string>{
          "README.md:22: a keyword file without a \"keywords <file>\" tag (keywords DEM ID, GRID): show a file "
          "of examples/ and tag the block with its path",
          "check-readme-examples: 1 fault(s) in README.md"}));
}

// Pages moved into docs/ are scanned beside README.md without naming them.
TEST(CheckReadmeExamples, PagesOfDocsAreScannedToo) {
  TempDir dir;
  make_repository(dir);
  testing::write_text_file(dir.file("README.md"), kDemoBlock);
  testing::make_dirs(dir.file("docs"));
  testing::write_text_file(dir.file("docs/dorvique.md"),
                           "# Dorvique\n\n```text\nDEM ID: jb\nGRID: PIN\n```\n");
  testing::write_text_file(dir.file("docs/watershed.md"), kDemoBlock);
  CommandResult r = check(dir);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(
      testing::split_lines(r.output),
      (std::vector<std::string>{
          "docs/dorvique.md:3: a keyword file without a \"keywords <file>\" tag (keywords DEM ID, GRID): show a "
          "file of examples/ and tag the block with its path",
          "check-readme-examples: 1 fault(s) in README.md, docs/dorvique.md, docs/watershed.md"}));

  testing::write_text_file(dir.file("docs/dorvique.md"), "# Dorvique\n\n" + kDemoBlock);
  r = check(dir);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(testing::split_lines(r.output),
            std::vector<std::string>{
                "check-readme-examples: 3 keyword-file block(s) match their files in examples/ "
                "(README.md, docs/dorvique.md, docs/watershed.md)"});
}

}  // namespace
}  // namespace kestrand
