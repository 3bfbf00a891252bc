// Two runs of one program writing one output folder at once: the second waits for the first to end
// (the folder's lock), so the folder always ends with one run's whole set of outputs, never a mix
// of both runs' files. Each pair is two child processes started together, as two users would.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand::testing {
namespace {

namespace fs = std::filesystem;
using FileSet = std::map<std::string, std::string>;

// Every file of `folder` by name, with its bytes.
FileSet files_of(const std::string& folder) {
  FileSet files;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::vector<unsigned char> bytes = read_binary_file(e.path().string());
    files[e.path().filename().string()] = std::string(bytes.begin(), bytes.end());
  }
  return files;
}

void empty_folder(const std::string& folder) {
  for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
}

// Dorvique's keyword file: three grids of the DEM into c:\out\ at the given length scale, so the
// two runs' grids differ cell by cell.
std::string keywords(int lengthScale) {
  return "DATA DIRECTORY: c:\\data\\\nDEM ID: tt\nLENGTH SCALE: " + std::to_string(lengthScale) +
         "\nGRID: SLOPE, OUTPUT FILE = c:\\out\\slope_tt\nGRID: PLAN CURVATURE, OUTPUT FILE = c:\\out\\plan_tt\n"
         "GRID: PROFILE CURVATURE, OUTPUT FILE = c:\\out\\prof_tt\n";
}

TEST(OutputFolderLock, TwoRunsWritingOneFolderAtOnceLeaveOneWholeSet) {
  TempDir dir;
  const std::string drive = dir.path() + "/";
  make_dirs(drive + "data");
  make_dirs(drive + "out");
  // A tilted, rippled surface: every cell's slope and curvatures depend on the length scale.
  const int n = 160;
  std::vector<std::vector<float>> rows(n, std::vector<float>(n));
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      rows[static_cast<size_t>(r)][static_cast<size_t>(c)] =
          static_cast<float>(100.0 + 0.5 * (n - r) + 6.0 * std::sin(c / 7.0) * std::cos(r / 5.0));
  write_tiny_flt(drive + "data/elev_tt", rows, 0.0, 0.0, 10.0);
  write_text_file(drive + "a.txt", keywords(20));
  write_text_file(drive + "b.txt", keywords(40));

  const std::string env = "cd " + shell_quote(drive) + " && KESTRAND_DRIVE_C=" + shell_quote(drive) + " ";
  const std::string exe = shell_quote(KESTRAND_EXE_DORVIQUE);
  auto run_alone = [&](const std::string& input) {
    empty_folder(drive + "out");
    const CommandResult r = run_command(env + exe + " " + shell_quote(input) + " < /dev/null 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    return files_of(drive + "out");
  };
  const FileSet setA = run_alone("c:\\a.txt");
  const FileSet setB = run_alone("c:\\b.txt");
  ASSERT_EQ(setA.size(), 6u);
  ASSERT_EQ(setB.size(), setA.size());
  for (const auto& [name, bytes] : setA) {
    ASSERT_EQ(setB.count(name), 1u) << name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".flt") {
      ASSERT_NE(setB.at(name), bytes) << name;
    }
  }

  // Both runs start together; each one's exit status and console are kept.
  const std::string pair = "cd " + shell_quote(drive) + " && export KESTRAND_DRIVE_C=" + shell_quote(drive) +
                           " && (" + exe + " 'c:\\a.txt' < /dev/null > a.log 2>&1 & p=$!; " + exe +
                           " 'c:\\b.txt' < /dev/null > b.log 2>&1; q=$?; wait $p; echo $? $q)";
  int waited = 0;
  for (int i = 0; i < 30; ++i) {
    empty_folder(drive + "out");
    const CommandResult r = run_command(pair);
    ASSERT_EQ(r.output, "0 0\n") << "pair " << i << "\n"
                                 << read_text_file(drive + "a.log") << read_text_file(drive + "b.log");
    const FileSet got = files_of(drive + "out");
    EXPECT_TRUE(got == setA || got == setB)
        << "pair " << i << ": a mixed or partial set of " << got.size() << " files";
    for (const char* log : {"a.log", "b.log"}) {
      const std::string text = read_text_file(drive + log);
      if (text.find("Another run is writing outputs to c:\\out\\; waiting for it to end") !=
          std::string::npos)
        ++waited;
    }
  }
  // How often the second run of a pair found the first one writing (a figure for the log).
  std::cout << "runs that waited for the other run of their pair: " << waited << " of 30 pairs\n";
}

}  // namespace
}  // namespace kestrand::testing
