// A DEM in degrees, as SRTM and Copernicus DEMs come: every program that reads the DEM (and the
// channel kit's generator) refuses it when the .prj beside it names a geographic system, with exit
// status 1 and one line naming the DEM, "degrees" and the import command, before any output is
// begun; without a .prj a frame that can only be degrees gets one WARNING line and the run goes on.
// Each program runs as a user runs it, in a child process, on a copy of the V-valley channel kit in
// c:\data\ (drive C is the case's own folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/programs/program_cases.h"
#include "tests/programs/v_valley_kit_suite.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/synthetic_dem.h"
#include "tests/support/temp_dir.h"
#include "tools/channel_kit/channel_kit.h"

namespace kestrand::testing {
namespace {

namespace fs = std::filesystem;

// WGS 84 in degrees, as GIS tools write it beside an SRTM tile (WKT 1), and its WKT 2 form.
const char* kGeographicWkt1 =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
const char* kGeographicWkt2 =
    "GEOGCRS[\"WGS 84\",\n  DATUM[\"World Geodetic System 1984\",\n    ELLIPSOID[\"WGS 84\",6378137,"
    "298.257223563]],\n  CS[ellipsoidal,2],\n    AXIS[\"latitude\",north],\n    AXIS[\"longitude\",east],\n"
    "    ANGLEUNIT[\"degree\",0.0174532925199433],\n  ID[\"EPSG\",4326]]\n";

struct DegreeCase {
  const char* name;
  std::string exe;
  // Arguments; "<dir>/" stands for the case's folder.
  std::vector<std::string> args;
  // Writes the keyword or control files the run reads.
  std::function<void(const std::string& folder)> inputs;
};

// The programs that read the DEM (the shared cases of every program on the kit, without those that
// read rasters alone), then the channel kit.
const std::vector<DegreeCase>& degree_cases() {
  static const std::vector<DegreeCase> cases = [] {
    std::vector<DegreeCase> v;
    for (const ProgramCase& c : program_cases()) {
      const std::string name = c.name;
      if (name != "Corvasse" && name != "Brisemont" && name != "Tavrenne")
        v.push_back({c.name, c.exe, c.args, c.inputs});
    }
    v.push_back({"make-channel-kit",
                 KESTRAND_EXE_MAKE_CHANNEL_KIT,
                 {"<dir>/kit", "<dir>/data/elev_vv", "vv"},
                 [](const std::string&) {}});
    return v;
  }();
  return cases;
}

// The last non-empty line of a run's output.
std::string last_line(const std::string& output) {
  const std::vector<std::string> lines = split_lines(output);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->find_first_not_of(' ') != std::string::npos) return *it;
  return {};
}

CommandResult run_case(const DegreeCase& c, const TempDir& dir) {
  std::string command = "cd " + shell_quote(dir.path()) + " && KESTRAND_DRIVE_C=" + shell_quote(dir.path()) +
                        " " + shell_quote(c.exe);
  for (std::string a : c.args) {
    if (a.rfind("<dir>/", 0) == 0) a = dir.path() + a.substr(5);
    command += " " + shell_quote(a);
  }
  return run_command(command + " </dev/null 2>&1");
}

class DegreeDem : public VValleyKitSuite<size_t> {};

TEST_P(DegreeDem, AGeographicPrjStopsTheRunNamingDegreesAndTheImport) {
  const DegreeCase& c = degree_cases()[GetParam()];
  for (const char* wkt : {kGeographicWkt1, kGeographicWkt2}) {
    TempDir dir;
    const std::string folder = dir.path() + "/";
    {
      ConsoleCapture quiet;
      channel_kit::copy_channel_kit(*kit_, folder + "data/");
    }
    c.inputs(folder);
    write_text_file(folder + "data/elev_vv.prj", wkt);
    const CommandResult r = run_case(c, dir);
    EXPECT_EQ(r.status, 1) << r.output;
    const std::string line = last_line(r.output);
    // The name as the run has it: the keyword file's (the kit's folder as given).
    const std::string dem =
        c.args.at(0).rfind("<dir>/", 0) == 0 ? folder + "data/elev_vv" : "c:\\data\\elev_vv";
    EXPECT_NE(line.find("The DEM " + dem + " is in degrees"), std::string::npos) << r.output;
    EXPECT_NE(line.find(dem + ".prj"), std::string::npos) << line;
    EXPECT_NE(line.find("tools/import-dem <raster> <data directory> <DEM ID>"), std::string::npos) << line;
    // Said once, and nothing begun: no output of the run exists.
    EXPECT_EQ(r.output.find("is in degrees"), r.output.rfind("is in degrees")) << r.output;
    for (const char* out : {"out.shp", "ws.flt", "slope.flt", "q.csv", "kit"})
      EXPECT_FALSE(fs::exists(folder + out)) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, DegreeDem, ::testing::Range(size_t{0}, degree_cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           for (const char* ch = degree_cases()[info.param].name; *ch != '\0'; ++ch)
                             if (*ch != '-') name += *ch;
                           return name;
                         });

// Without a .prj, a header whose frame can only be degrees (cells of 3 arc-seconds near 37.5 N,
// 113.2 W) is read with one WARNING line, and the run goes on; the same frame far from any degree
// range (or with a projected .prj) reads silently.
class DegreeFrame : public VValleyKitSuite<int> {};

TEST_F(DegreeFrame, WithoutAPrjADegreeFrameGetsOneWarningLine) {
  const DegreeCase& dorvique = degree_cases()[2];
  ASSERT_EQ(std::string(dorvique.name), "Dorvique");
  const std::string warning =
      " WARNING: c:\\data\\elev_vv has no .prj and a frame that can only be degrees (cells of ";
  struct Case {
    std::string xll, yll, cellsize, prj;
    bool warned;
  } cases[] = {
      {"-113.2", "37.5", "0.000833333333333", "", true},
      {"-113.2", "37.5", "0.000833333333333",
       "PROJCS[\"WGS_1984_UTM_Zone_12N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\","
       "6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
       "PROJECTION[\"Transverse_Mercator\"],UNIT[\"Meter\",1.0]]",
       false},
      {"305460", "4152420", "0.000833333333333", "", false},
      {"-113.2", "37.5", "0.5", "", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.xll + " " + k.cellsize + " " + k.prj.substr(0, 6));
    TempDir dir;
    const std::string folder = dir.path() + "/";
    {
      ConsoleCapture quiet;
      channel_kit::copy_channel_kit(*kit_, folder + "data/");
    }
    dorvique.inputs(folder);
    fs::remove(folder + "data/elev_vv.prj");
    if (!k.prj.empty()) write_text_file(folder + "data/elev_vv.prj", k.prj);
    std::string header = read_text_file(folder + "data/elev_vv.hdr");
    for (const auto& [key, value] :
         {std::pair{"XLLCORNER", k.xll}, {"YLLCORNER", k.yll}, {"CELLSIZE", k.cellsize}}) {
      const std::regex line(std::string("(^|\\n)[ \\t]*") + key + "[^\\n]*", std::regex::icase);
      ASSERT_TRUE(std::regex_search(header, line)) << key << "\n" << header;
      header = std::regex_replace(header, line, std::string("$1") + key + " " + value);
    }
    const std::string changed = header;
    write_text_file(folder + "data/elev_vv.hdr", changed);
    const CommandResult r = run_case(dorvique, dir);
    EXPECT_EQ(r.status, 0) << r.output;
    const size_t at = r.output.find(warning);
    EXPECT_EQ(at != std::string::npos, k.warned) << r.output;
    if (k.warned) {
      EXPECT_EQ(r.output.rfind(warning), at) << r.output;
      const std::string line = r.output.substr(at, r.output.find('\n', at) - at);
      EXPECT_NE(line.find("lengths and slopes are taken in map units"), std::string::npos) << line;
    }
    EXPECT_TRUE(fs::exists(folder + "slope.flt"));
  }
}

}  // namespace
}  // namespace kestrand::testing
