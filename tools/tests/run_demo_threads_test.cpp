// The demo's whole chain (tools/run-demo) at one thread and at four (KESTRAND_THREADS), the two
// runs at once: every file either writes is byte for byte the other's (a dBASE header's date
// aside), and the console lines are the same but for the clock's. Every program of the demo runs
// its passes on its threaded forms at four threads (their smallest share of a grid is below the
// sample DEM's cells), so this is the check of every program's outputs at several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::run_command;
using testing::shell_quote;
using testing::TempDir;

const std::string kTools = KESTRAND_TOOLS_DIR;
const std::string kBuild = KESTRAND_BUILD_DIR;
const std::string kExamples = kTools + "/../examples/jacksboro";

// The console's lines without those that tell the clock (CPU and elapsed times, the run's date),
// the run's drive c: written as "c:".
std::vector<std::string> steady_lines(const std::string& text, const std::string& drive) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    for (size_t at = line.find(drive); at != std::string::npos; at = line.find(drive, at))
      line.replace(at, drive.size(), "c:");
    if (line.find("seconds") != std::string::npos || line.find("Elapsed") != std::string::npos ||
        line.find("Started ") != std::string::npos || line.find(" Done ") != std::string::npos ||
        line.find("Done    ") != std::string::npos || line.find("Finished") != std::string::npos ||
        line.find("elapsed") != std::string::npos)
      continue;
    out.push_back(line);
  }
  return out;
}

TEST(DemoThreads, FourThreadsWriteTheFilesOfOneThread) {
  TempDir dir;
  std::string command;
  for (const char* threads : {"1", "4"}) {
    const std::string n = threads;
    command += "(KESTRAND_THREADS=" + n + " bash " + shell_quote(kTools + "/run-demo") +
               " --no-solvaire --examples " + shell_quote(kExamples) + " --out " +
               shell_quote(dir.file("c" + n)) + " " + shell_quote(kBuild) + " > " +
               shell_quote(dir.file("log" + n)) + " 2>&1; echo $? > " + shell_quote(dir.file("rc" + n)) +
               ") & ";
  }
  command += "wait";
  run_command(command);
  for (const char* n : {"1", "4"})
    ASSERT_EQ(read_text_file(dir.file(std::string("rc") + n)), "0\n")
        << read_text_file(dir.file(std::string("log") + n));

  const std::string one = dir.file("c1"), four = dir.file("c4");
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(one))
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), one).string());
  std::sort(files.begin(), files.end());
  std::vector<std::string> theirs;
  for (const auto& e : fs::recursive_directory_iterator(four))
    if (e.is_regular_file()) theirs.push_back(fs::relative(e.path(), four).string());
  std::sort(theirs.begin(), theirs.end());
  EXPECT_EQ(theirs, files);
  int compared = 0;
  for (const std::string& rel : files) {
    if (!fs::exists(four + "/" + rel)) continue;
    std::string x = read_text_file(one + "/" + rel), y = read_text_file(four + "/" + rel);
    // A dBASE header carries the date of the run; a lock file, the process that held it.
    if (fs::path(rel).extension() == ".dbf" && x.size() > 4 && y.size() > 4) x.replace(1, 3, y.substr(1, 3));
    if (fs::path(rel).filename().string().rfind(".", 0) == 0) continue;
    ++compared;
    EXPECT_TRUE(x == y) << rel << " differs between one thread and four";
  }
  EXPECT_GT(compared, 100);
  EXPECT_EQ(steady_lines(read_text_file(dir.file("log4")), four),
            steady_lines(read_text_file(dir.file("log1")), one));
}

}  // namespace
}  // namespace kestrand
