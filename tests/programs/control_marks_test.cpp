// Programs that read a control file by line position (Brisemont, Tavrenne, Mirrabel, Gavrel) read
// one saved with a UTF-8 byte-order mark as the same file without it: the same exit status,
// console and files. One saved as UTF-16 text (a mark of either byte order) is refused on one line
// naming the file and its encoding, with exit status 1, and nothing is written. Each program runs as
// a user runs it, in a child process, on a copy of the V-valley channel kit in c:\data\.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/programs/program_cases.h"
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

// One program: its executable and arguments, its control file (relative to drive C) and that
// file's text, and the other inputs it needs.
struct ControlCase {
  const char* name;
  const char* exe;
  std::vector<std::string> args;
  std::string control;
  std::string text;
  std::function<void(const std::string& folder)> inputs;
};

// `count` little-endian values of `bytes` bytes each, value k given by `value(k)`.
template <typename T>
void write_values(const std::string& path, int count, T (*value)(int)) {
  std::vector<unsigned char> bytes;
  for (int k = 0; k < count; ++k) {
    const T v = value(k);
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    bytes.insert(bytes.end(), p, p + sizeof(T));
  }
  write_binary_file(path, bytes);
}

const std::vector<ControlCase>& control_cases() {
  static const std::vector<ControlCase> cases = {
      {"Brisemont",
       KESTRAND_EXE_BRISEMONT,
       {"c:\\ctl\\"},
       "ctl/id_list.txt",
       "c:\\data\\basins_vv.shp\nelev\nA\n1\n",
       [](const std::string& f) { make_dirs(f + "ctl"); }},
      {"Tavrenne",
       KESTRAND_EXE_TAVRENNE,
       {"c:"},
       "work/Kestrand/tavrenne.txt",
       "\\data\\elev_vv\n\\data\\second_vv\n\\tav_out\n",
       [](const std::string& f) {
         copy_raster(f, "elev_vv", "second_vv");
         make_dirs(f + "work/Kestrand");
       }},
      {"Mirrabel",
       KESTRAND_EXE_MIRRABEL,
       {"c"},
       "work/Kestrand/WEPP/input.txt",
       "c:\\data\\\r\nvv\r\nreaches_vv\r\nfuel\r\nflame\r\n",
       [](const std::string& f) { leave_mirrabel_inputs(f); }},
      {"Gavrel",
       KESTRAND_EXE_GAVREL,
       {"c:\\gavrel.txt"},
       "gavrel.txt",
       "c:\\sets\\\nc:\\out_\nlength\nalpha\n",
       [](const std::string& f) {
         make_dirs(f + "sets");
         write_values<std::int32_t>(f + "sets/alpha_ID.bin", 40,
                                    [](int k) { return static_cast<std::int32_t>(k + 1); });
         write_values<double>(f + "sets/alpha_length.bin", 40, [](int k) { return 10.0 + k % 7; });
         write_values<double>(f + "sets/alpha_var.bin", 40, [](int k) { return 0.5 * k; });
       }},
  };
  return cases;
}

class ControlMarks : public VValleyKitSuite<size_t> {};

struct ProgramRun {
  int status = 0;
  std::vector<std::string> console;          // lines, the folder as "<c>", clocks masked
  std::map<std::string, std::string> files;  // every file the run left but the control file
};

// Runs the case's program on a fresh copy of the kit with `text` as its control file (with
// `execute` false, only sets its inputs up).
ProgramRun run_case(const ControlCase& c, const channel_kit::ChannelKit& kit, const std::string& folder,
                    const std::string& text, bool execute = true) {
  {
    ConsoleCapture quiet;
    channel_kit::copy_channel_kit(kit, folder + "data/");
  }
  c.inputs(folder);
  write_text_file(folder + c.control, text);
  ProgramRun run;
  if (execute) {
    std::string command = "cd " + shell_quote(folder) + " && KESTRAND_DRIVE_C=" + shell_quote(folder) + " " +
                          shell_quote(c.exe);
    for (const std::string& a : c.args) command += " " + shell_quote(a);
    const CommandResult r = run_command(command + " < /dev/null 2>&1");
    run.status = r.status;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
      for (size_t p = line.find(folder); p != std::string::npos; p = line.find(folder, p))
        line.replace(p, folder.size(), "<c>");
      // Run clocks differ from run to run.
      run.console.push_back(mask_clocks(line));
    }
  }
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), folder).string();
    if (rel == c.control) continue;
    const std::vector<unsigned char> bytes = read_binary_file(e.path().string());
    run.files[rel] = std::string(bytes.begin(), bytes.end());
  }
  return run;
}

TEST_P(ControlMarks, AUtf8MarkChangesNothingAndUtf16TextIsRefused) {
  const ControlCase& c = control_cases()[GetParam()];
  TempDir dir;
  const ProgramRun plain = run_case(c, *kit_, dir.file("a/"), c.text);
  const ProgramRun marked = run_case(c, *kit_, dir.file("b/"), "\xEF\xBB\xBF" + c.text);
  const ProgramRun inputs = run_case(c, *kit_, dir.file("inputs/"), c.text, /*execute=*/false);
  // The plain run makes outputs of its own (the comparison below is of a run that got somewhere).
  EXPECT_GT(plain.files.size(), inputs.files.size()) << ::testing::PrintToString(plain.console);
  EXPECT_EQ(marked.status, plain.status);
  EXPECT_EQ(marked.console, plain.console);
  EXPECT_TRUE(marked.files == plain.files);

  for (const bool little : {true, false}) {
    std::string wide = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char ch : c.text) {
      if (!little) wide += '\0';
      wide += ch;
      if (little) wide += '\0';
    }
    const ProgramRun utf16 = run_case(c, *kit_, dir.file(little ? "le/" : "be/"), wide);
    EXPECT_EQ(utf16.status, 1);
    const std::string named = std::string(" is UTF-16 ") + (little ? "little" : "big") +
                              "-endian text (byte-order mark at its start)";
    int found = 0;
    for (const std::string& l : utf16.console) found += l.find(named) != std::string::npos;
    EXPECT_EQ(found, 1) << ::testing::PrintToString(utf16.console);
    EXPECT_TRUE(utf16.files == inputs.files);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ControlMarks, ::testing::Range<size_t>(0, 4),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(control_cases()[info.param].name);
                         });

}  // namespace
}  // namespace kestrand::testing
