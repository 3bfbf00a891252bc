// The messages of runs that stop on a damaged or missing input name the file the fault lies in, and
// the folder a drive of the message stood for where no KESTRAND_DRIVE_ variable maps it. Each program runs as
// a user runs it, in a child process, on a copy of the V-valley channel kit in c:\data\ (drive C is the
// case's own folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/programs/v_valley_kit_suite.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"
#include "tools/channel_kit/channel_kit.h"

namespace kestrand::testing {
namespace {

namespace fs = std::filesystem;

// One run: the executable and its arguments, what the case writes or damages in its folder
// (drive C, the kit in data/), the exit status (-1: either), the texts the console must show
// ("@" stands for the case's folder) and those it must not.
struct MessageCase {
  const char* name;
  const char* exe;
  std::vector<std::string> args;
  std::function<void(const std::string& folder)> inputs;
  int status;
  std::vector<std::string> shown;
  std::vector<std::string> notShown = {};
  bool mapDrive = true;  // KESTRAND_DRIVE_C names the case's folder; else drive c: stands for "/"
};

void cut_to_half(const std::string& file) {
  fs::resize_file(file, fs::file_size(file) / 2);
}

const std::vector<MessageCase>& message_cases() {
  static const std::vector<MessageCase> cases = {
      {"WatershedCutNodeNet",
       KESTRAND_EXE_WATERSHED,
       {"c:\\in.txt"},
       [](const std::string& f) {
         write_text_file(
             f + "in.txt",
             "DATA DIRECTORY: c:\\data\\\nDEM ID: vv\nINPUT REACH SHAPEFILE: c:\\data\\reaches_vv\n"
             "DELINEATE WATERSHED: BY REACH, OUTPUT FLT FILE = c:\\ws\nPOUR POINT LIST:\n1, 1\nEND LIST:\n");
         cut_to_half(f + "data/NodeNet_vv.dat");
       },
       1,
       {"CreateChannelNodeList failed for c:\\data\\NodeNet_vv.dat"},
       {"GetChannelNetwork failed"}},
      {"BrisemontNoBasins",
       KESTRAND_EXE_BRISEMONT,
       {"c:\\cdf"},
       [](const std::string& f) {
         make_dirs(f + "cdf");
         write_text_file(f + "cdf/id_list.txt", "c:\\data\\basins_vv.shp\nelev\nI\n3a\n7\n");
       },
       1,
       {"WARNING: the basin ID list of c:\\cdf\\id_list.txt ends at line 4, which gives no whole number: 3a",
        "No input basins specified in c:\\cdf\\id_list.txt"},
       {"Drive c: is the folder"}},
      {"BrisemontIdListEndsAtALineThatIsNoNumber",
       KESTRAND_EXE_BRISEMONT,
       {"c:\\cdf"},
       [](const std::string& f) {
         make_dirs(f + "cdf");
         write_text_file(f + "cdf/id_list.txt", "c:\\data\\basins_vv.shp\nelev\nI\n1\n3a\n2\n");
       },
       -1,
       {"WARNING: the basin ID list of c:\\cdf\\id_list.txt ends at line 5, which gives no whole number: 3a"},
       {"No input basins specified"}},
      // A user who never set KESTRAND_DRIVE_C: the stop names the folder c: stood for.
      {"BrisemontOnAnUnmappedDrive",
       KESTRAND_EXE_BRISEMONT,
       {"c:\\kestrand_no_such_folder_of_any_machine"},
       [](const std::string&) {},
       1,
       {"Unable to open file c:\\kestrand_no_such_folder_of_any_machine\\id_list.txt",
        "Drive c: is the folder / (KESTRAND_DRIVE_C is not set)"},
       {},
       false},
      {"MakeChannelKitDemNotInTheCurrentFolder",
       KESTRAND_EXE_MAKE_CHANNEL_KIT,
       {"kit", "elev_lt", "lt"},
       [](const std::string&) {},
       1,
       {"no DEM file elev_lt.flt in the current folder @"}},
      {"SarnuvoScratchFolderThatRefusesFiles",
       KESTRAND_EXE_SARNUVO,
       {"c:\\in.txt"},
       [](const std::string& f) {
         write_text_file(
             f + "in.txt",
             "PATH: c:\\data\\\nDEM ID: vv\nINPUT SHAPEFILE: FILE = c:\\data\\reaches_vv.shp, ID FIELD = ID\n"
             "SCRATCH DIRECTORY: /sys/\nOUTPUT SHAPEFILE: c:\\out\nATTRIBUTE LIST:\nLENGTH_M:\nEND LIST:\n");
       },
       -1,
       {"Cannot write in the scratch folder /sys/", "Error code: "},
       {"ScratchPath not found"}},
      {"SarnuvoKeywordWithoutItsColon",
       KESTRAND_EXE_SARNUVO,
       {"c:\\in.txt"},
       [](const std::string& f) {
         write_text_file(
             f + "in.txt",
             "PATH: c:\\data\\\nDEM ID: vv\nINPUT SHAPEFILE: FILE = c:\\data\\reaches_vv.shp, ID FIELD = "
             "ID\n  Append New Fields  \nOUTPUT SHAPEFILE: c:\\out\nATTRIBUTE LIST:\nLENGTH_M:\nEND LIST:\n");
       },
       0,
       {"WARNING: c:\\in.txt line 4: keyword Append New Fields without its colon; line skipped"}},
      {"PashtelScratchFolderThatRefusesFiles",
       KESTRAND_EXE_PASHTEL,
       {"c:\\in.txt"},
       [](const std::string& f) {
         write_text_file(
             f + "in.txt",
             "PATH: c:\\data\\\nDEM ID: vv\nINPUT ROAD SHAPEFILE: c:\\data\\reaches_vv, ID FIELD = ID\n"
             "SCRATCH DIRECTORY: /sys/\n");
       },
       -1,
       {"Cannot write in the scratch folder /sys/", "Error code: "},
       {"ScratchPath not found"}},
  };
  return cases;
}

class Messages : public VValleyKitSuite<MessageCase> {};

TEST_P(Messages, NameTheFileAndTheFolderOfAnUnmappedDrive) {
  const MessageCase& c = GetParam();
  TempDir dir;
  const std::string folder = dir.path() + "/";
  {
    ConsoleCapture quiet;
    channel_kit::copy_channel_kit(*kit_, folder + "data/");
  }
  c.inputs(folder);
  const std::string drive =
      c.mapDrive ? "KESTRAND_DRIVE_C=" + shell_quote(dir.path()) : std::string("env -u KESTRAND_DRIVE_C");
  std::string command = "cd " + shell_quote(folder) + " && " + drive + " " + shell_quote(c.exe);
  for (const std::string& a : c.args) command += " " + shell_quote(a);
  const CommandResult r = run_command(command + " < /dev/null 2>&1");
  if (c.status >= 0) {
    EXPECT_EQ(r.status, c.status) << r.output;
  }
  auto with_folder = [&](std::string text) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + dir.path().size()))
      text.replace(at, 1, dir.path());
    return text;
  };
  for (const std::string& text : c.shown)
    EXPECT_NE(r.output.find(with_folder(text)), std::string::npos) << with_folder(text) << "\n" << r.output;
  for (const std::string& text : c.notShown)
    EXPECT_EQ(r.output.find(text), std::string::npos) << text << "\n" << r.output;
}

INSTANTIATE_TEST_SUITE_P(Programs, Messages, ::testing::ValuesIn(message_cases()),
                         [](const ::testing::TestParamInfo<MessageCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kestrand::testing
