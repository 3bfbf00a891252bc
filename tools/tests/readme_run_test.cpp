// The documented commands for Sarnuvo's hydraulic attributes, Velquist and Mirrabel on the sample
// DEM: every shell block of README.md and of the pages of docs/ whose info string is
// "sh readme-run <name>" is taken from the pages as they stand and run (Sarnuvo's, Velquist's,
// Mirrabel's, then any other in page order: README.md first, then docs/ by name) by one bash with
// `set -euo pipefail`, as a user would type them at the repository's root after `make demo`. The
// root is stood in for by a temporary folder holding links to the sources' examples/ and tools/
// and, as build-demo, to this build; HOME is a temporary folder too. So a documented command that
// no longer works breaks this test, and the outputs each program's page promises are read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::run_command;
using testing::shell_quote;
using testing::TempDir;

const std::string kTools = KESTRAND_TOOLS_DIR;
const std::string kBuild = KESTRAND_BUILD_DIR;
const std::string kRoot = kTools + "/..";

struct Block {
  std::string name;
  std::string text;
};

// The user pages: README.md, then the pages of docs/ in the order of their names.
std::vector<std::string> user_pages() {
  std::vector<std::string> pages{kRoot + "/README.md"};
  std::vector<std::string> docs;
  if (fs::is_directory(kRoot + "/docs"))
    for (const fs::directory_entry& e : fs::directory_iterator(kRoot + "/docs"))
      if (e.is_regular_file() && e.path().extension() == ".md") docs.push_back(e.path().string());
  std::sort(docs.begin(), docs.end());
  pages.insert(pages.end(), docs.begin(), docs.end());
  return pages;
}

// A page's fenced blocks tagged "sh readme-run <name>", appended in order.
void readme_run_blocks(const std::string& page, std::vector<Block>& blocks) {
  const std::vector<std::string> lines = testing::split_lines(page);
  const std::regex open(R"(```sh readme-run ([A-Za-z0-9_-]+)\s*)");
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (!std::regex_match(lines[i], m, open)) continue;
    Block b{m[1].str(), ""};
    for (++i; i < lines.size() && lines[i].rfind("```", 0) != 0; ++i) b.text += lines[i] + "\n";
    blocks.push_back(b);
  }
}

// The text between the first occurrence of `from` and the next "\n=== readme-run " mark.
std::string section_of(const std::string& output, const std::string& from) {
  const size_t a = output.find(from);
  if (a == std::string::npos) return {};
  const size_t b = output.find("\n=== readme-run ", a + from.size());
  return output.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

TEST(ReadmeRun, TheReadmeCommandsOfSarnuvoVelquistAndMirrabelRunOnTheSampleDem) {
  std::vector<Block> blocks;
  for (const std::string& page : user_pages()) readme_run_blocks(testing::read_text_file(page), blocks);
  // Sarnuvo's commands make the data the other two start from, so they run first whatever the
  // order of the pages; any other tagged block runs after them, in page order.
  std::vector<Block> ordered;
  for (const char* wanted : {"sarnuvo", "velquist", "mirrabel"}) {
    const auto at =
        std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) { return b.name == wanted; });
    ASSERT_NE(at, blocks.end()) << "neither README.md nor a page of docs/ has a block tagged sh readme-run "
                                << wanted;
    ordered.push_back(*at);
  }
  for (const Block& b : blocks)
    if (b.name != "sarnuvo" && b.name != "velquist" && b.name != "mirrabel") ordered.push_back(b);

  TempDir dir;
  const std::string root = dir.file("root"), home = dir.file("home");
  fs::create_directories(root);
  fs::create_directories(home);
  fs::create_directory_symlink(fs::canonical(kRoot + "/examples"), root + "/examples");
  fs::create_directory_symlink(fs::canonical(kTools), root + "/tools");
  fs::create_directory_symlink(fs::canonical(kBuild), root + "/build-demo");
  std::string script = "set -euo pipefail\n";
  for (const Block& b : ordered) script += "echo '=== readme-run " + b.name + "'\n" + b.text;
  script += "echo \"=== readme-run end: drive c: is $KESTRAND_DRIVE_C\"\n";
  testing::write_text_file(dir.file("readme.sh"), script);

  const CommandResult r =
      run_command("cd " + shell_quote(root) + " && env -u KESTRAND_DRIVE_C HOME=" + shell_quote(home) +
                  " bash " + shell_quote(dir.file("readme.sh")));
  ASSERT_EQ(r.status, 0) << r.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.output, m, std::regex("=== readme-run end: drive c: is (\\S+)")))
      << r.output;
  const std::string drive = m[1].str();
  // The drive lies in the user's own folder, never in the sources.
  EXPECT_EQ(drive.rfind(home + "/", 0), 0u) << drive;

  // Sarnuvo: the reaches carry the hydraulic attributes the precipitation makes possible.
  const std::string sarnuvo = section_of(r.output, "=== readme-run sarnuvo");
  EXPECT_NE(sarnuvo.find("PROGRAM Sarnuvo"), std::string::npos) << sarnuvo;
  EXPECT_NE(sarnuvo.find("Created shapefile "), std::string::npos) << sarnuvo;
  EXPECT_EQ(sarnuvo.find("GetAttributes failed"), std::string::npos) << sarnuvo;
  // Velquist: the density grid and every delivery output.
  const std::string velquist = section_of(r.output, "=== readme-run velquist");
  EXPECT_NE(velquist.find(" Created landslide density grid c:\\data\\lsden_jb"), std::string::npos)
      << velquist;
  for (const char* stem : {"trav_", "deliv_", "LSdeliv_", "proportions_"}) {
    EXPECT_NE(velquist.find(" Created c:\\data\\" + std::string(stem) + "jb"), std::string::npos)
        << stem << "\n"
        << velquist;
    EXPECT_TRUE(fs::exists(drive + "/data/" + stem + "jb.flt")) << stem;
  }
  EXPECT_TRUE(fs::exists(drive + "/data/DFprobAve_jb.csv"));
  // Mirrabel: the reaches found, the profile table and the severity grid.
  const std::string mirrabel = section_of(r.output, "=== readme-run mirrabel");
  EXPECT_NE(mirrabel.find("Channel edges mapped"), std::string::npos) << mirrabel;
  EXPECT_TRUE(std::regex_search(mirrabel, std::regex("Number of reaches: +[1-9][0-9]*"))) << mirrabel;
  const std::vector<std::string> profiles =
      testing::split_lines(testing::read_text_file(drive + "/data/slope_class_jb.csv"));
  EXPECT_GT(profiles.size(), 10u);
  for (const char* grid : {"severity_jb", "fireclass_jb", "IDgrid_jb"})
    EXPECT_TRUE(fs::exists(drive + "/data/" + grid + ".flt")) << grid;

  // Sarnuvo's CSV table: the precipitation and the three hydraulic attributes last, each reach with
  // a positive value of each (no -9999).
  const std::vector<std::string> table =
      testing::split_lines(testing::read_text_file(drive + "/tables/reach_attributes_jb.csv"));
  ASSERT_GT(table.size(), 1u);
  const std::string tail = ",MEAN ANNUAL PRECIP,WIDTH,DEPTH,MEAN ANNUAL FLOW";
  ASSERT_GE(table[0].size(), tail.size());
  EXPECT_EQ(table[0].substr(table[0].size() - tail.size()), tail) << table[0];
  for (size_t k = 1; k < table.size(); ++k) {
    std::vector<double> v;
    std::stringstream row(table[k]);
    for (std::string item; std::getline(row, item, ',');) v.push_back(std::stod(item));
    ASSERT_GE(v.size(), 4u) << table[k];
    for (size_t j = v.size() - 4; j < v.size(); ++j)
      EXPECT_GT(v[j], 0.0) << "line " << k + 1 << ": " << table[k];
  }
  if (!testing::gdal_available()) GTEST_SKIP() << "the shapefile's fields need GDAL's ogrinfo";
  const CommandResult info = testing::ogrinfo_summary(drive + "/tables/reach_attributes_jb.shp");
  ASSERT_EQ(info.status, 0) << info.output;
  for (const char* f : {"MEAN_ANNUA", "WIDTH", "DEPTH"})
    EXPECT_TRUE(std::regex_search(info.output, std::regex(std::string("\n") + f + ": Real"))) << f << "\n"
                                                                                              << info.output;
}

}  // namespace
}  // namespace kestrand
