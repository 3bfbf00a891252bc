// Every program that reads a keyword file names a keyword that none of its readers knows: one
// WARNING line with the keyword and its line number, and otherwise the run goes as it goes without
// that line (the same exit status, console and output files). Each program runs as a user runs it,
// in a child process, on a copy of the V-valley channel kit in c:\data\ (drive C is the run's own
// folder), once with its keyword file and once with a misspelt keyword line added to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/programs/v_valley_kit_suite.h"
#include "tests/support/console_capture.h"
#include "tests/support/console_clocks.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/synthetic_dem.h"
#include "tests/support/temp_dir.h"
#include "tools/channel_kit/channel_kit.h"

namespace kestrand::testing {
namespace {

namespace fs = std::filesystem;

// One program: its executable, the keyword file (c:\in.txt) with "@" on its own line where the
// misspelt line goes, that line, the keyword the warning names, other inputs it needs, the exit
// status of its run on the kit, and a misspelt output keyword line (the keyword before its colon).
struct KeywordCase {
  const char* name;
  const char* exe;
  std::string keywords;
  std::string misspelt;
  std::string keyword;
  std::function<void(const std::string& folder)> inputs;
  int status;
  std::string output;
  std::string colonless;  // a keyword line of the program's readers without its colon
};

void copy_raster(const std::string& folder, const std::string& from, const std::string& to) {
  for (const char* ext : {".flt", ".hdr"})
    fs::copy_file(folder + "data/" + from + ext, folder + "data/" + to + ext,
                  fs::copy_options::overwrite_existing);
}

const std::vector<KeywordCase>& keyword_cases() {
  static const std::vector<KeywordCase> cases = {
      {"Sarnuvo", KESTRAND_EXE_SARNUVO,
       "PATH: c:\\data\\\nDEM ID: vv\nINPUT SHAPEFILE: FILE = c:\\data\\reaches_vv.shp, ID FIELD = ID\n@\n"
       "OUTPUT SHAPEFILE: c:\\out\nATTRIBUTE LIST:\nLENGTH_M:\nEND LIST:\n",
       "APPEND NEW FEILDS: no", "APPEND NEW FEILDS", nullptr, 0, "OUTPUT SHAPFILE: c:\\out2",
       "APPEND NEW FIELDS"},
      {"Watershed", KESTRAND_EXE_WATERSHED,
       "DATA DIRECTORY: c:\\data\\\nDEM ID: vv\nINPUT REACH SHAPEFILE: c:\\data\\reaches_vv\n"
       "DELINEATE WATERSHED: BY X-Y, OUTPUT FLT FILE = c:\\ws\nPOUR POINT LIST:\n205.0, 35.0, 1\nEND LIST:\n@\n",
       "REFERENCE SHAPFILE: c:\\data\\reaches_vv", "REFERENCE SHAPFILE", nullptr, 0,
       "OUTPUT SHAPFILE: c:\\ws2", "REFERENCE SHAPEFILE"},
      {"Dorvique", KESTRAND_EXE_DORVIQUE,
       "DATA DIRECTORY: c:\\data\\\nDEM ID: vv\n@\nLENGTH SCALE: 20\nGRID: SLOPE, OUTPUT FILE = c:\\slope\n",
       "LENGHT SCALE: 40", "LENGHT SCALE", nullptr, 0, "OUTPUT GRIDS: c:\\grids", "length scale"},
      {"Velquist", KESTRAND_EXE_VELQUIST,
       "PATH: c:\\data\\\nDATA ID: vv\nPARAMETER FILE DIRECTORY: c:\\data\\\nPARAMETER FILE EXTENSION: txt\n"
       "INPUT REACH SHAPEFILE: c:\\data\\reaches_vv\nFISH BARRIER GRADIENT: 0.2\n@\n"
       "INPUT WEIGHT FILE: c:\\weights.txt\nMEAN LANDSLIDE DENSITY: 20\n",
       "BUFER WIDTH: 50", "BUFER WIDTH",
       [](const std::string& f) {
         write_text_file(f + "weights.txt",
                         "TOPO:\nGEP, a, b, weight\n0, 0, 0, 1\n1000000, 0, 0, 1\nEND TOPO:\n");
         leave_node_attributes(f);
       },
       0, "OUTPUT DENSTY GRID: c:\\lsd", "BUFFER WIDTH"},
      // A run that reads an existing density grid builds none: the builder's keywords are known
      // all the same, and a misspelt one of its own is named.
      {"VelquistReadingADensityGrid", KESTRAND_EXE_VELQUIST,
       "PATH: c:\\data\\\nDATA ID: vv\nPARAMETER FILE DIRECTORY: c:\\data\\\nPARAMETER FILE EXTENSION: txt\n"
       "INPUT REACH SHAPEFILE: c:\\data\\reaches_vv\nFISH BARRIER GRADIENT: 0.2\n"
       "INPUT LANDSLIDE DENSITY GRID: c:\\data\\lsd_vv\n@\n"
       "INPUT WEIGHT FILE: c:\\weights.txt\nMEAN LANDSLIDE DENSITY: 20\nMINIMUM LANDSLIDE SLOPE: 0.1\n",
       "BUFER WIDTH: 50", "BUFER WIDTH",
       [](const std::string& f) {
         copy_raster(f, "elev_vv", "lsd_vv");
         leave_node_attributes(f);
       },
       0, "OUTPUT DENSTY GRID: c:\\lsd", "MINIMUM LANDSLIDE SLOPE"},
      {"Ulvenar", KESTRAND_EXE_ULVENAR,
       "PATH: c:\\data\\\nDEM ID: vv\nINPUT SHAPEFILE: c:\\data\\reaches_vv\n"
       "PARAMETER FILE DIRECTORY: c:\\data\\\nPARAMETER FILE EXTENSION: txt\n"
       "VALLEY PARAMETER FILE: c:\\data\\valley_parameters.txt\nCOVER RASTER: c:\\data\\cover_vv.flt\n"
       "SOIL RASTER: c:\\data\\soil_vv\nSLOPE RASTER: c:\\data\\slope_vv\nTARGET DRAINAGE WING WIDTH: 50\n@\n",
       "TARGET DRAINAGE WING WIDHT: 90", "TARGET DRAINAGE WING WIDHT",
       [](const std::string& f) {
         for (const char* to : {"cover_vv", "soil_vv", "slope_vv"}) copy_raster(f, "elev_vv", to);
       },
       0, "OUTPUT WING SHAPFILE: c:\\wings", "  Target Drainage Wing Width  "},
      {"Pashtel", KESTRAND_EXE_PASHTEL,
       "PATH: c:\\data\\\nDEM ID: vv\n@\nINPUT ROAD SHAPEFILE: c:\\data\\reaches_vv, ID FIELD = ID\n"
       "INPUT REACH SHAPEFILE: c:\\data\\reaches_vv\n",
       "MINIMUM SEGMENT LENTH: 500", "MINIMUM SEGMENT LENTH", nullptr, 0,
       "OUTPUT DRAIN PIONT SHAPEFILE: c:\\dp", "MINIMUM SEGMENT LENGTH # the shortest"},
      // A misspelt keyword inside a block is judged like one outside it.
      {"Jessamor", KESTRAND_EXE_JESSAMOR,
       "DEM FILE: c:\\data\\elev_vv\nPOLYGON SUMMARY:\n"
       "INPUT POLYGON SHAPEFILE: FILE = c:\\data\\basins_vv.shp, ID FIELD = BASIN_ID\nOUTPUT STAT: MEAN\n@\n"
       "RASTER: FILE = c:\\data\\elev_vv, FIELD NAME = ELEV\n",
       "SUMMARY STATS: MEDIAN", "SUMMARY STATS", nullptr, 0, "OUTPUT STATS: MEDIAN", "DEM ID"},
      // The reaches lack the road segments' Column and Row fields: the run stops on them after the
      // keyword file has been judged.
      {"Quenfall", KESTRAND_EXE_QUENFALL,
       "PATH: c:\\data\\\nDEM ID: vv\nROAD SHAPEFILE: FILE = c:\\data\\reaches_vv, ID FIELD = ID\n"
       "GRID: FILE = c:\\data\\elev_vv, TYPE = R4, OUTPUT FIELD = Z\n@\nOUTPUT CSV FILE: c:\\q.csv\n",
       "OUTPUT SHAPEFLIE: c:\\q", "OUTPUT SHAPEFLIE", nullptr, 1, "OUTPUT SHAPFILE: c:\\q",
       "OUTPUT SHAPEFILE"},
      // The run stops on its missing inputs after the keyword file has been judged.
      {"Halbrune", KESTRAND_EXE_HALBRUNE, "INPUT DEM FILE: c:\\data\\elev_vv\n@\n",
       "INPUT WING ID RASTR: c:\\data\\elev_vv", "INPUT WING ID RASTR", nullptr, 1,
       "OUTPUT YIELD TABEL: c:\\y", "INPUT WING ID RASTER"},
      {"Corvasse", KESTRAND_EXE_CORVASSE,
       "INPUT RASTER FILE LIST:\nFILE: c:\\data\\elev_vv.flt\nEND LIST:\n@\nOUTPUT RASTER FILE: c:\\product.flt\n",
       "SCALAR MULTIPLER: 2", "SCALAR MULTIPLER", nullptr, 0, "OUTPUT RASTR FILE: c:\\p2",
       "SCALAR MULTIPLIER"},
  };
  return cases;
}

// One V-valley kit for the binary; each run copies it into its own folder as c:\data\.
class UnknownKeywords : public VValleyKitSuite<size_t> {};

struct ProgramRun {
  int status = 0;
  std::vector<std::string> console;          // lines, trailing blanks dropped, the folder as "<c>",
                                             // clocks masked
  std::map<std::string, std::string> files;  // every file the run left, by relative name
};

std::vector<std::string> lines_of(const std::string& text, const std::string& folder) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    for (size_t p = line.find(folder); p != std::string::npos; p = line.find(folder, p))
      line.replace(p, folder.size(), "<c>");
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    // Run clocks differ from run to run.
    lines.push_back(mask_clocks(line));
  }
  return lines;
}

// Runs the case's program on a fresh copy of the kit (with `execute` false, only sets its inputs up).
ProgramRun run_case(const KeywordCase& c, const channel_kit::ChannelKit& kit, const std::string& folder,
                    const std::string& keywords, bool execute = true) {
  {
    ConsoleCapture quiet;
    channel_kit::copy_channel_kit(kit, folder + "data/");
  }
  if (c.inputs) c.inputs(folder);
  write_text_file(folder + "in.txt", keywords);
  const CommandResult r =
      !execute
          ? CommandResult{0, ""}
          : run_command("cd " + shell_quote(folder) + " && KESTRAND_DRIVE_C=" + shell_quote(folder) + " " +
                        shell_quote(c.exe) + " " + shell_quote("c:\\in.txt") + " < /dev/null 2>&1");
  ProgramRun run;
  run.status = r.status;
  run.console = lines_of(r.output, folder);
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), folder).string();
    if (rel == "in.txt") continue;
    const std::vector<unsigned char> bytes = read_binary_file(e.path().string());
    run.files[rel] = std::string(bytes.begin(), bytes.end());
  }
  return run;
}

TEST_P(UnknownKeywords, AMisspeltKeywordIsNamedOnceAndTheRunGoesAsWithoutIt) {
  const KeywordCase& c = keyword_cases()[GetParam()];
  const size_t at = c.keywords.find("@\n");
  ASSERT_NE(at, std::string::npos);
  const std::string without = c.keywords.substr(0, at) + c.keywords.substr(at + 2);
  const std::string with = c.keywords.substr(0, at) + c.misspelt + "\n" + c.keywords.substr(at + 2);
  const int line = 1 + static_cast<int>(std::count(c.keywords.begin(), c.keywords.begin() + at, '\n'));

  TempDir dir;
  const ProgramRun plain = run_case(c, *kit_, dir.file("a/"), without);
  const ProgramRun misspelt = run_case(c, *kit_, dir.file("b/"), with);

  if (plain.status != c.status)
    for (const std::string& l : plain.console) ADD_FAILURE() << l;
  EXPECT_EQ(plain.status, c.status);
  EXPECT_EQ(misspelt.status, plain.status);
  const std::string warning = " WARNING: c:\\in.txt line " + std::to_string(line) + ": unknown keyword " +
                              c.keyword + "; line skipped";
  std::vector<std::string> rest;
  int warnings = 0;
  for (const std::string& l : misspelt.console) {
    if (l.find("unknown keyword") != std::string::npos) {
      EXPECT_EQ(l, warning);
      ++warnings;
    } else {
      rest.push_back(l);
    }
  }
  EXPECT_EQ(warnings, 1) << ::testing::PrintToString(misspelt.console);
  for (const std::string& l : plain.console) EXPECT_EQ(l.find("unknown keyword"), std::string::npos) << l;
  // Apart from that line, the same console and the same files, byte for byte.
  EXPECT_EQ(rest.size(), plain.console.size());
  for (size_t i = 0; i < std::min(rest.size(), plain.console.size()); ++i)
    EXPECT_EQ(rest[i], plain.console[i]);
  ASSERT_EQ(misspelt.files.size(), plain.files.size());
  for (const auto& [name, bytes] : plain.files) {
    const auto found = misspelt.files.find(name);
    ASSERT_NE(found, misspelt.files.end()) << name;
    EXPECT_TRUE(found->second == bytes) << name;
  }
}

// The files of `run` that `plain` has too, byte for byte, and the names of those it has not.
std::vector<std::string> files_not_in(const ProgramRun& run, const ProgramRun& plain) {
  std::vector<std::string> other;
  for (const auto& [name, bytes] : run.files) {
    const auto found = plain.files.find(name);
    if (found == plain.files.end() || found->second != bytes) other.push_back(name);
  }
  return other;
}

// A line that names one of the program's keywords but lacks its colon (any letter case, blanks
// around it, a comment after it) loses its setting: one WARNING names the line and the keyword as
// written, and otherwise the run goes as without the line.
TEST_P(UnknownKeywords, AKeywordWithoutItsColonIsNamedOnceAndTheRunGoesAsWithoutIt) {
  const KeywordCase& c = keyword_cases()[GetParam()];
  ASSERT_FALSE(c.colonless.empty());
  const size_t at = c.keywords.find("@\n");
  ASSERT_NE(at, std::string::npos);
  const std::string without = c.keywords.substr(0, at) + c.keywords.substr(at + 2);
  const std::string with = c.keywords.substr(0, at) + c.colonless + "\n" + c.keywords.substr(at + 2);
  const int line = 1 + static_cast<int>(std::count(c.keywords.begin(), c.keywords.begin() + at, '\n'));
  std::string text = c.colonless.substr(0, c.colonless.find('#'));
  text = text.substr(text.find_first_not_of(' '));
  text = text.substr(0, text.find_last_not_of(' ') + 1);

  TempDir dir;
  const ProgramRun plain = run_case(c, *kit_, dir.file("a/"), without);
  const ProgramRun colonless = run_case(c, *kit_, dir.file("b/"), with);
  EXPECT_EQ(plain.status, c.status);
  EXPECT_EQ(colonless.status, plain.status);
  const std::string warning = " WARNING: c:\\in.txt line " + std::to_string(line) + ": keyword " + text +
                              " without its colon; line skipped";
  std::vector<std::string> rest;
  int warnings = 0;
  for (const std::string& l : colonless.console) {
    if (l.find("without its colon") != std::string::npos || l.find("unknown keyword") != std::string::npos) {
      EXPECT_EQ(l, warning);
      ++warnings;
    } else {
      rest.push_back(l);
    }
  }
  EXPECT_EQ(warnings, 1) << ::testing::PrintToString(colonless.console);
  EXPECT_EQ(rest, plain.console);
  EXPECT_EQ(colonless.files.size(), plain.files.size());
  EXPECT_EQ(files_not_in(colonless, plain), std::vector<std::string>{});
}

// A misspelt keyword that asks for an output is a request the run cannot make: the run makes every
// other output as without that line, names the request after them and ends with exit status 1. A
// run that stops before its outputs stops as it did.
TEST_P(UnknownKeywords, AMisspeltOutputKeywordIsNamedAfterTheOtherOutputsAndFailsTheRun) {
  const KeywordCase& c = keyword_cases()[GetParam()];
  const size_t at = c.keywords.find("@\n");
  ASSERT_NE(at, std::string::npos);
  const std::string without = c.keywords.substr(0, at) + c.keywords.substr(at + 2);
  const std::string with = c.keywords.substr(0, at) + c.output + "\n" + c.keywords.substr(at + 2);
  const int line = 1 + static_cast<int>(std::count(c.keywords.begin(), c.keywords.begin() + at, '\n'));
  const std::string keyword = c.output.substr(0, c.output.find(':'));

  TempDir dir;
  const ProgramRun plain = run_case(c, *kit_, dir.file("a/"), without);
  const ProgramRun misspelt = run_case(c, *kit_, dir.file("b/"), with);
  EXPECT_EQ(plain.status, c.status);
  EXPECT_EQ(misspelt.status, 1);
  const std::string where = "c:\\in.txt line " + std::to_string(line);
  std::vector<std::string> rest;
  int warnings = 0;
  for (const std::string& l : misspelt.console) {
    if (l == " WARNING: " + where + ": unknown keyword " + keyword + "; line skipped")
      ++warnings;
    else
      rest.push_back(l);
  }
  EXPECT_EQ(warnings, 1) << ::testing::PrintToString(misspelt.console);
  if (c.status == 0) {
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back(), " Output not made: " + keyword + " (" + where + ": unknown keyword)");
    rest.pop_back();
  }
  EXPECT_EQ(rest, plain.console);
  EXPECT_EQ(misspelt.files.size(), plain.files.size());
  EXPECT_EQ(files_not_in(misspelt, plain), std::vector<std::string>{});
}

// A keyword file saved with a UTF-8 byte-order mark runs as the same file without it; one saved as
// UTF-16 text (a mark of either byte order) is refused on one line naming it and its encoding, and
// nothing is written.
TEST_P(UnknownKeywords, AByteOrderMarkChangesNothingAndUtf16TextIsRefused) {
  const KeywordCase& c = keyword_cases()[GetParam()];
  const size_t at = c.keywords.find("@\n");
  ASSERT_NE(at, std::string::npos);
  const std::string without = c.keywords.substr(0, at) + c.keywords.substr(at + 2);
  TempDir dir;
  const ProgramRun plain = run_case(c, *kit_, dir.file("a/"), without);
  const ProgramRun marked = run_case(c, *kit_, dir.file("b/"), "\xEF\xBB\xBF" + without);
  const ProgramRun inputs = run_case(c, *kit_, dir.file("inputs/"), without, /*execute=*/false);
  EXPECT_EQ(plain.status, c.status);
  EXPECT_EQ(marked.status, plain.status);
  EXPECT_EQ(marked.console, plain.console);
  EXPECT_EQ(marked.files.size(), plain.files.size());
  EXPECT_EQ(files_not_in(marked, plain), std::vector<std::string>{});

  for (const bool little : {true, false}) {
    std::string wide = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char ch : without) {
      if (!little) wide += '\0';
      wide += ch;
      if (little) wide += '\0';
    }
    const ProgramRun utf16 = run_case(c, *kit_, dir.file(little ? "le/" : "be/"), wide);
    EXPECT_EQ(utf16.status, 1);
    const std::string named =
        std::string("c:\\in.txt is UTF-16 ") + (little ? "little" : "big") + "-endian text";
    EXPECT_EQ(std::count_if(utf16.console.begin(), utf16.console.end(),
                            [&](const std::string& l) { return l.find(named) != std::string::npos; }),
              1)
        << ::testing::PrintToString(utf16.console);
    // The folder as the case's inputs left it: nothing written, nothing changed.
    EXPECT_EQ(utf16.files.size(), inputs.files.size());
    EXPECT_EQ(files_not_in(utf16, inputs), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, UnknownKeywords, ::testing::Range<size_t>(0, 11),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(keyword_cases()[info.param].name);
                         });

}  // namespace
}  // namespace kestrand::testing
