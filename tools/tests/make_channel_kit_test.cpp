// tools/make-channel-kit run as a user runs it with a keyword file of their own (--chain): a file
// whose PATH does not name the kit's folder is refused with exit status 1 and a message naming
// both folders before anything is written, so the folder it names stays byte for byte as it was
// and the kit's folder is not made; a relative --chain name is taken from the current folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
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

const std::string kKit = std::string(KESTRAND_BUILD_DIR) + "/tools/make-channel-kit";
const std::string kDem = std::string(KESTRAND_TOOLS_DIR) + "/../examples/jacksboro/elev_jb";

// Every file under `folder` with its bytes.
std::map<std::string, std::vector<unsigned char>> snapshot(const std::string& folder) {
  std::map<std::string, std::vector<unsigned char>> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file())
      files[fs::relative(e.path(), folder).string()] = testing::read_binary_file(e.path().string());
  return files;
}

// The run from `cwd` with drive c: standing for `drive`.
CommandResult run_kit(const std::string& cwd, const std::string& drive, const std::string& args) {
  return run_command("cd " + shell_quote(cwd) + " && KESTRAND_DRIVE_C=" + shell_quote(drive) + " " +
                     shell_quote(kKit) + " " + args + " 2>&1");
}

TEST(MakeChannelKit, ChainFileNamingAnotherFolderIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  // The folder the keyword file names: a kit of another network, as an earlier run left it.
  testing::make_dirs(dir.file("other"));
  for (const char* name : {"accum_jb.flt", "accum_jb.hdr", "basenode_jb.dat", "grad_180_jb.flt",
                           "NodeNet_jb.dat", "reaches_jb.shp"})
    testing::write_text_file(dir.file("other/") + name, std::string("from the other network: ") + name);
  const std::string kit = dir.file("kit");
  struct Case {
    std::string path;    // the keyword file's PATH
    std::string writes;  // the folder it names, as the message gives it
  };
  const std::vector<Case> cases = {
      {dir.file("other") + "/", dir.file("other")},
      {"c:\\other\\", dir.file("other")},
      // Without its final separator the kit's folder is not the folder the layers go to.
      {"c:\\kit", dir.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testing::write_text_file(dir.file("chain.txt"),
                             "PATH: " + c.path +
                                 "\nDEM ID: jb\nAREA SLOPE THRESHOLD LOW GRADIENT: 2000\n"
                                 "AREA SLOPE THRESHOLD HIGH GRADIENT: 1000\n");
    const auto before = snapshot(dir.path());
    const CommandResult r =
        run_kit(dir.path(), dir.path(), shell_quote(kit) + " " + shell_quote(kDem) + " jb --chain chain.txt");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(r.output, "channel kit: the chain keyword file " + dir.file("chain.txt") + " has PATH \"" +
                            c.path + "\" (the folder " + c.writes + "), not the kit's folder " + kit +
                            "; nothing was written\n");
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_FALSE(fs::exists(kit));
  }
}

TEST(MakeChannelKit, RelativeChainFileIsTakenFromTheCurrentFolder) {
  TempDir dir;
  const std::string chain =
      "PATH: c:\\kit\\\nDEM ID: jb\nAREA SLOPE THRESHOLD LOW GRADIENT: 2000\n"
      "AREA SLOPE THRESHOLD HIGH GRADIENT: 1000\n";
  testing::write_text_file(dir.file("chain.txt"), chain);
  const CommandResult r =
      run_kit(dir.path(), dir.path(),
              shell_quote(dir.file("kit")) + " " + shell_quote(kDem) + " jb --chain chain.txt");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Channel kit in " + dir.file("kit") + "/: "), std::string::npos) << r.output;
  EXPECT_EQ(testing::read_text_file(dir.file("kit/chain_jb.txt")), chain);
  for (const char* f :
       {"accum_jb.flt", "accum_jb.hdr", "basenode_jb.dat", "NodeNet_jb.dat", "reaches_jb.shp"})
    EXPECT_TRUE(fs::is_regular_file(dir.file("kit/") + f)) << f;
}

// The length scale from the command line, else two cell sizes (180 m on the sample's 90 m cells):
// the metric files carry it, and the closing line gives it and the channel length in plain fixed
// notation.
TEST(MakeChannelKit, LengthScaleFromTheCommandLineOrTwoCellSizesNamesTheMetricFiles) {
  TempDir dir;
  const struct {
    std::string option;
    std::string text;
  } cases[] = {{"", "180"}, {"--length-scale 270", "270"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const std::string kit = dir.file("kit" + c.text);
    const CommandResult r =
        run_kit(dir.path(), dir.path(), shell_quote(kit) + " " + shell_quote(kDem) + " jb " + c.option);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::regex closing("Channel kit in " + kit +
                             "/: [0-9]+ nodes, [0-9]+ reaches, [0-9]+(\\.[0-9])? m of "
                             "channel, length scale " +
                             c.text + " m\n");
    EXPECT_TRUE(std::regex_search(r.output, closing)) << r.output;
    for (const char* prefix : {"grad_", "plan_", "Bcont_"})
      EXPECT_TRUE(fs::is_regular_file(kit + "/" + prefix + c.text + "_jb.flt")) << prefix;
  }
  for (const char* bad : {"0", "-5", "x", "12m"}) {
    const CommandResult r =
        run_kit(dir.path(), dir.path(),
                shell_quote(dir.file("bad")) + " " + shell_quote(kDem) + " jb --length-scale " + bad);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(std::string("--length-scale ") + bad + " is not a positive number of metres"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(dir.file("bad")));
  }
}

TEST(MakeChannelKit, AnUnknownOptionGivesTheUsageAndMakesNoFolder) {
  TempDir dir;
  for (const char* option : {"--help", "-h", "--lengthscale"}) {
    SCOPED_TRACE(option);
    // Alone (where a folder name is due) and after the folder and the DEM.
    for (const std::string& args :
         {std::string(option), shell_quote(dir.file("kit")) + " " + shell_quote(kDem) + " jb " + option}) {
      const CommandResult r = run_kit(dir.path(), dir.path(), args);
      EXPECT_EQ(r.status, 2) << r.output;
      EXPECT_NE(r.output.find(std::string("unknown option ") + option), std::string::npos) << r.output;
      EXPECT_NE(r.output.find("usage: make-channel-kit FOLDER"), std::string::npos) << r.output;
    }
    EXPECT_FALSE(fs::exists(dir.file(option)));
    EXPECT_FALSE(fs::exists(dir.file("kit")));
  }
}

}  // namespace
}  // namespace kestrand
