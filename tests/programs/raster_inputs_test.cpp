// Every program that reads a raster refuses a damaged one the same way: a header whose NCOLS is 0
// and a data file one row short end the run with exit status 1 and a message naming that raster's
// header or data file and the reason, before any grid is made from the frame. Each program runs as
// a user runs it, in a child process, on a copy of the V-valley channel kit in c:\data\ (drive C
// is the case's own folder), with a keyword or control file that reads the raster.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/channel_kit.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/synthetic_dem.h"
#include "tests/support/temp_dir.h"

namespace kestrand::testing {
namespace {

namespace fs = std::filesystem;

enum class Damage { NcolsZero, OneRowShort };

// One program: its executable, its arguments, the input files it is given (written into the case's
// folder), and the rasters (c:\data\ names without extension) whose header and data file are damaged.
struct ProgramCase {
  const char* name;
  const char* exe;
  std::vector<std::string> args;
  // Writes the keyword or control files and any copies of the DEM the run needs.
  std::function<void(const std::string& folder)> inputs;
  std::string headerRaster;  // the raster whose header gets NCOLS 0
  std::string dataRaster;    // the raster whose data file loses its last row
};

// The c:\ name of a file in the case's folder, and its Linux path.
std::string c_name(const std::string& rel) {
  std::string s = "c:\\" + rel;
  for (char& ch : s)
    if (ch == '/') ch = '\\';
  return s;
}

void copy_raster(const std::string& folder, const std::string& from, const std::string& to) {
  for (const char* ext : {".flt", ".hdr"})
    fs::copy_file(folder + "data/" + from + ext, folder + "data/" + to + ext,
                  fs::copy_options::overwrite_existing);
}

const std::vector<ProgramCase>& program_cases() {
  static const std::vector<ProgramCase> cases = {
      {"Sarnuvo",
       KESTRAND_EXE_SARNUVO,
       {"c:\\in.txt"},
       [](const std::string& f) {
         write_text_file(
             f + "in.txt",
             "PATH: c:\\data\\\nDEM ID: vv\nINPUT SHAPEFILE: FILE = c:\\data\\reaches_vv.shp, ID FIELD = ID\n"
             "OUTPUT SHAPEFILE: c:\\out\nATTRIBUTE LIST:\nLENGTH_M:\nEND LIST:\n");
       },
       "elev_vv",
       "elev_vv"},
      {"Watershed",
       KESTRAND_EXE_WATERSHED,
       {"c:\\in.txt"},
       [](const std::string& f) {
         write_text_file(
             f + "in.txt",
             "DATA DIRECTORY: c:\\data\\\nDEM ID: vv\nINPUT REACH SHAPEFILE: c:\\data\\reaches_vv\n"
             "DELINEATE WATERSHED: BY REACH, OUTPUT FLT FILE = c:\\ws\nPOUR POINT LIST:\n1, 1\nEND LIST:\n");
       },
       "elev_vv",
       "elev_vv"},
      {"Dorvique",
       KESTRAND_EXE_DORVIQUE,
       {"c:\\in.txt"},
       [](const std::string& f) {
         write_text_file(f + "in.txt",
                         "DATA DIRECTORY: c:\\data\\\nDEM ID: vv\nLENGTH SCALE: 20\nGRID: SLOPE, OUTPUT FILE "
                         "= c:\\slope\n");
       },
       "elev_vv",
       "elev_vv"},
      {"Velquist",
       KESTRAND_EXE_VELQUIST,
       {"c:\\in.txt"},
       [](const std::string& f) {
         write_text_file(f + "weights.txt",
                         "TOPO:\nGEP, a, b, weight\n0, 0, 0, 1\n1000000, 0, 0, 1\nEND TOPO:\n");
         write_text_file(
             f + "in.txt",
             "PATH: c:\\data\\\nDATA ID: vv\nPARAMETER FILE DIRECTORY: c:\\data\\\n"
             "PARAMETER FILE EXTENSION: txt\nINPUT REACH SHAPEFILE: c:\\data\\reaches_vv\n"
             "FISH BARRIER GRADIENT: 0.2\nINPUT WEIGHT FILE: c:\\weights.txt\nMEAN LANDSLIDE DENSITY: 20\n");
       },
       "elev_vv",
       "elev_vv"},
      {"Ulvenar",
       KESTRAND_EXE_ULVENAR,
       {"c:\\in.txt"},
       [](const std::string& f) {
         for (const char* to : {"cover_vv", "soil_vv", "slope_vv"}) copy_raster(f, "elev_vv", to);
         write_text_file(
             f + "in.txt",
             "PATH: c:\\data\\\nDEM ID: vv\nINPUT SHAPEFILE: c:\\data\\reaches_vv\n"
             "PARAMETER FILE DIRECTORY: c:\\data\\\nPARAMETER FILE EXTENSION: txt\n"
             "VALLEY PARAMETER FILE: c:\\data\\valley_parameters.txt\nCOVER RASTER: c:\\data\\cover_vv.flt\n"
             "SOIL RASTER: c:\\data\\soil_vv\nSLOPE RASTER: c:\\data\\slope_vv\n"
             "TARGET DRAINAGE WING WIDTH: 50\n");
       },
       "elev_vv",
       "elev_vv"},
      {"Pashtel",
       KESTRAND_EXE_PASHTEL,
       {"c:\\in.txt"},
       [](const std::string& f) {
         write_text_file(
             f + "in.txt",
             "PATH: c:\\data\\\nDEM ID: vv\nINPUT ROAD SHAPEFILE: c:\\data\\reaches_vv, ID FIELD = ID\n");
       },
       "elev_vv",
       "elev_vv"},
      {"Jessamor",
       KESTRAND_EXE_JESSAMOR,
       {"c:\\in.txt"},
       [](const std::string& f) {
         write_text_file(
             f + "in.txt",
             "DEM FILE: c:\\data\\elev_vv\nPOLYGON SUMMARY:\n"
             "INPUT POLYGON SHAPEFILE: FILE = c:\\data\\basins_vv.shp, ID FIELD = ID\nOUTPUT STAT: MEAN\n"
             "RASTER: FILE = c:\\data\\elev_vv, FIELD NAME = ELEV\n");
       },
       "elev_vv",
       "elev_vv"},
      {"Quenfall",
       KESTRAND_EXE_QUENFALL,
       {"c:\\in.txt"},
       [](const std::string& f) {
         write_text_file(
             f + "in.txt",
             "PATH: c:\\data\\\nDEM ID: vv\nROAD SHAPEFILE: FILE = c:\\data\\reaches_vv, ID FIELD = ID\n"
             "GRID: FILE = c:\\data\\elev_vv, TYPE = R4, OUTPUT FIELD = Z\nOUTPUT CSV FILE: c:\\q.csv\n");
       },
       "elev_vv",
       "elev_vv"},
      {"Halbrune",
       KESTRAND_EXE_HALBRUNE,
       {"c:\\in.txt"},
       [](const std::string& f) { write_text_file(f + "in.txt", "INPUT DEM FILE: c:\\data\\elev_vv\n"); },
       "elev_vv",
       "elev_vv"},
      {"Corvasse",
       KESTRAND_EXE_CORVASSE,
       {"c:\\in.txt"},
       [](const std::string& f) {
         write_text_file(
             f + "in.txt",
             "INPUT RASTER FILE LIST:\nFILE: c:\\data\\elev_vv.flt\nEND LIST:\nOUTPUT RASTER FILE: "
             "c:\\product.flt\n");
       },
       "elev_vv",
       "elev_vv"},
      {"Brisemont",
       KESTRAND_EXE_BRISEMONT,
       {"c:\\ctl\\"},
       [](const std::string& f) {
         make_dirs(f + "ctl");
         write_text_file(f + "ctl/id_list.txt", "c:\\data\\basins_vv.shp\nelev\nA\n1\n");
       },
       "elev_vv",
       "elev_vv"},
      {"Tavrenne",
       KESTRAND_EXE_TAVRENNE,
       {"c:"},
       [](const std::string& f) {
         copy_raster(f, "elev_vv", "second_vv");
         make_dirs(f + "work/Kestrand");
         write_text_file(f + "work/Kestrand/tavrenne.txt", "\\data\\elev_vv\n\\data\\second_vv\n\\tav_out\n");
       },
       "elev_vv",
       "elev_vv"},
      {"Mirrabel",
       KESTRAND_EXE_MIRRABEL,
       {"c"},
       [](const std::string& f) {
         for (const char* to : {"fuel", "flame"}) copy_raster(f, "elev_vv", to);
         write_text_file(f + "data/fuels.txt", "2\n1.0\n2.0\n2\n1 2 3\n2 3 4\n");
         make_dirs(f + "work/Kestrand/WEPP");
         write_text_file(f + "work/Kestrand/WEPP/input.txt",
                         "c:\\data\\\r\nvv\r\nreaches_vv\r\nfuel\r\nflame\r\n");
       },
       "elev_vv",
       "flame"},
  };
  return cases;
}

// One V-valley kit for the binary; each case copies it into its own folder as c:\data\.
class RasterInputs : public ::testing::TestWithParam<std::tuple<size_t, Damage>> {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<TempDir>();
    ConsoleCapture quiet;
    kit_ = std::make_unique<ChannelKit>(build_v_valley_kit(home_->file("kit/"), VValley()));
  }
  static void TearDownTestSuite() {
    kit_.reset();
    home_.reset();
  }

  static std::unique_ptr<TempDir> home_;
  static std::unique_ptr<ChannelKit> kit_;
};
std::unique_ptr<TempDir> RasterInputs::home_;
std::unique_ptr<ChannelKit> RasterInputs::kit_;

// A header with its NCOLS line's value replaced by 0.
void zero_ncols(const std::string& hdr) {
  const std::string text = read_text_file(hdr);
  const std::regex ncols(R"((^|\n)(\s*)(NCOLS|ncols)[ \t]+[^\r\n]*)");
  const std::string changed =
      std::regex_replace(text, ncols, "$1$2$3 0", std::regex_constants::format_first_only);
  ASSERT_NE(changed, text) << hdr;
  write_text_file(hdr, changed);
}

// A data file without its last row (the header's NCOLS cells of 4 bytes).
void cut_last_row(const std::string& flt, int ncols) {
  std::vector<unsigned char> bytes = read_binary_file(flt);
  ASSERT_GT(bytes.size(), static_cast<size_t>(4 * ncols));
  bytes.resize(bytes.size() - static_cast<size_t>(4 * ncols));
  write_binary_file(flt, bytes);
}

std::string shell_words(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += " " + shell_quote(w);
  return s;
}

TEST_P(RasterInputs, DamagedRasterStopsTheRunNamingTheFileAndTheReason) {
  const ProgramCase& c = program_cases()[std::get<0>(GetParam())];
  const Damage damage = std::get<1>(GetParam());
  TempDir dir;
  const std::string folder = dir.path() + "/";
  {
    ConsoleCapture quiet;
    copy_channel_kit(*kit_, folder + "data/");
  }
  c.inputs(folder);
  std::string named;
  std::vector<std::string> reasons;
  if (damage == Damage::NcolsZero) {
    zero_ncols(folder + "data/" + c.headerRaster + ".hdr");
    named = c_name("data/" + c.headerRaster + ".hdr");
    reasons = {"NCOLS must be positive"};
  } else {
    cut_last_row(folder + "data/" + c.dataRaster + ".flt", kit_->ncols);
    named = c_name("data/" + c.dataRaster + ".flt");
    // Refused from the header's frame before any grid is made, or by the read of the data file (the
    // small tools that stream rows name the file they could not read).
    reasons = {named + " is too short: ", "Error in reading file: EOR or EOF encountered",
               "Unable to read " + named, "Error reading row "};
  }
  const CommandResult r =
      run_command("cd " + shell_quote(dir.path()) + " && KESTRAND_DRIVE_C=" + shell_quote(dir.path()) + " " +
                  shell_quote(c.exe) + shell_words(c.args) + " < /dev/null 2>&1");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(named), std::string::npos) << named << "\n" << r.output;
  bool reasonShown = false;
  for (const std::string& reason : reasons)
    reasonShown = reasonShown || r.output.find(reason) != std::string::npos;
  EXPECT_TRUE(reasonShown) << r.output;
  // Nothing was begun from the damaged frame: no output of the run exists.
  for (const char* out : {"out.shp", "ws.flt", "slope.flt", "product.flt", "q.csv"})
    EXPECT_FALSE(fs::exists(folder + out)) << out;
}

INSTANTIATE_TEST_SUITE_P(Programs, RasterInputs,
                         ::testing::Combine(::testing::Range<size_t>(0, 13),
                                            ::testing::Values(Damage::NcolsZero, Damage::OneRowShort)),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, Damage>>& info) {
                           return std::string(program_cases()[std::get<0>(info.param)].name) +
                                  (std::get<1>(info.param) == Damage::NcolsZero ? "HeaderNcolsZero"
                                                                                : "DataOneRowShort");
                         });

}  // namespace
}  // namespace kestrand::testing
