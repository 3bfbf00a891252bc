// tools/add-prj run as a user runs it: every raster (a .hdr beside a .flt or .int) and shapefile of
// the named folders that has no .prj gets a copy of the named one, which GDAL then reads as the
// raster's coordinate system; a .prj already there (in any letter case), other files and subfolders
// are left alone; a missing .prj or folder stops it with exit status 1 before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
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

const std::string kScript = std::string(KESTRAND_TOOLS_DIR) + "/add-prj";
const std::string kPrj = std::string(KESTRAND_TOOLS_DIR) + "/../examples/jacksboro/elev_jb.prj";

CommandResult add_prj(const std::vector<std::string>& args) {
  std::string command = "python3 " + shell_quote(kScript);
  for (const std::string& a : args) command += " " + shell_quote(a);
  return run_command(command + " 2>&1");
}

// Every file under `folder` with its text.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file())
      files[fs::relative(e.path(), folder).string()] = testing::read_text_file(e.path().string());
  return files;
}

// A 2 x 1 float raster of the suite's layout.
void write_raster(const TempDir& dir, const std::string& base, const std::string& dataExt = ".flt") {
  testing::write_text_file(dir.file(base + ".hdr"),
                           "NCOLS 2\nNROWS 1\nXLLCORNER 195120.0\nYLLCORNER 4038840.0\nCELLSIZE 90.0\n"
                           "NODATA_VALUE -9999.0\nBYTEORDER LSBFIRST\n");
  testing::write_text_file(dir.file(base + dataExt), std::string(8, '\0'));
}

TEST(AddPrj, GivesEveryRasterAndShapefileWithoutOneACopy) {
  TempDir dir;
  testing::make_dirs(dir.file("sub"));
  write_raster(dir, "slope_jb");
  write_raster(dir, "channelID_jb", ".int");
  write_raster(dir, "own_jb");
  testing::write_text_file(dir.file("own_jb.prj"), "its own");
  write_raster(dir, "Upper_jb");
  testing::write_text_file(dir.file("UPPER_JB.PRJ"), "its own, in capitals");
  for (const char* ext : {".shp", ".shx", ".dbf"})
    testing::write_text_file(dir.file(std::string("roads_jb") + ext), "x");
  testing::write_text_file(dir.file("lone.hdr"), "NCOLS 2\n");
  testing::write_text_file(dir.file("table.csv"), "a,b\n");
  write_raster(dir, "sub/deep_jb");
  const std::map<std::string, std::string> before = snapshot(dir.path());

  const CommandResult r = add_prj({kPrj, dir.path()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, dir.path() + ": 2 raster(s) and 1 shapefile(s) given a copy of " + kPrj + "\n");
  const std::string prj = testing::read_text_file(kPrj);
  std::map<std::string, std::string> expected = before;
  for (const char* f : {"slope_jb.prj", "channelID_jb.prj", "roads_jb.prj"}) expected[f] = prj;
  EXPECT_EQ(snapshot(dir.path()), expected);

  // A second run finds nothing to do.
  const CommandResult again = add_prj({kPrj, dir.path()});
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(again.output, dir.path() + ": 0 raster(s) and 0 shapefile(s) given a copy of " + kPrj + "\n");
  EXPECT_EQ(snapshot(dir.path()), expected);

  if (!testing::gdal_available()) return;
  const CommandResult info = testing::gdalinfo_json(dir.file("slope_jb.flt"));
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("NAD83 / UTM zone 17N"), std::string::npos) << info.output.substr(0, 1200);
}

TEST(AddPrj, MissingPrjOrFolderWritesNothing) {
  TempDir dir;
  testing::make_dirs(dir.file("out"));
  write_raster(dir, "out/slope_jb");
  const std::map<std::string, std::string> before = snapshot(dir.path());
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{dir.file("none.prj"), dir.file("out")},
       "add-prj: " + dir.file("none.prj") + " is not a file; nothing was written\n"},
      {{kPrj, dir.file("out"), dir.file("gone")},
       "add-prj: " + dir.file("gone") + " is not a folder; nothing was written\n"},
  };
  for (const Case& c : cases) {
    const CommandResult r = add_prj(c.args);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(r.output, c.message);
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

}  // namespace
}  // namespace kestrand
