// The folder locks of the programs' runs, each program run as a user runs it (in a child process, on
// a copy of the V-valley channel kit in c:\data\, drive C the case's own folder): a run whose output
// folder another run holds says so at once, before any work, and stops after the stated wait
// without touching the folder; two runs writing two folders in opposite order both finish; a run
// that takes a folder's lock removes the hidden temporaries that ended processes left there,
// whatever output they were for; and a lock file another user's run made (mode 0644) still locks.
// "Another run" is a process that holds the folder's lock file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "tests/programs/v_valley_kit_suite.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/limited_run.h"
#include "tests/support/temp_dir.h"
#include "tools/channel_kit/channel_kit.h"

namespace kestrand::testing {
namespace {

namespace fs = std::filesystem;

const std::string kLockFile = OutputFolderLocks::kLockFileName;

void copy_raster(const std::string& folder, const std::string& from, const std::string& to) {
  for (const char* ext : {".flt", ".hdr"})
    fs::copy_file(folder + "data/" + from + ext, folder + "data/" + to + ext,
                  fs::copy_options::overwrite_existing);
}

// One program: its executable and arguments, the input files it is given, the folder it writes
// (as the user names it, and inside the case's folder), and a console line of its work (one that
// its run prints once it computes, so a run that stops waiting must not print it).
struct LockCase {
  const char* name;
  const char* exe;
  std::string args;
  std::function<void(const std::string& folder)> inputs;
  std::string shown;   // the user's name of the written folder
  std::string folder;  // its place in the case's folder ("" for drive C itself)
  std::string work;
};

const std::vector<LockCase>& lock_cases() {
  static const std::vector<LockCase> cases = {
      {"Dorvique", KESTRAND_EXE_DORVIQUE, "'c:\\in.txt'",
       [](const std::string& f) {
         write_text_file(f + "in.txt",
                         "DATA DIRECTORY: c:\\data\\\nDEM ID: vv\nLENGTH SCALE: 20\n"
                         "GRID: SLOPE, OUTPUT FILE = c:\\out\\slope\n");
       },
       "c:\\out\\", "out/", "Calculating surface metrics"},
      // Its outputs take their default names in the data folder, and its first one is made only
      // after the nodes, the density and the routing.
      {"Velquist", KESTRAND_EXE_VELQUIST, "'c:\\in.txt'",
       [](const std::string& f) {
         leave_node_attributes(f);
         write_text_file(f + "weights.txt",
                         "TOPO:\nGEP, a, b, weight\n0, 0, 0, 1\n1000000, 0, 0, 1\nEND TOPO:\n");
         write_text_file(f + "in.txt",
                         "PATH: c:\\data\\\nDATA ID: vv\nPARAMETER FILE DIRECTORY: c:\\data\\\n"
                         "PARAMETER FILE EXTENSION: txt\nINPUT REACH SHAPEFILE: c:\\data\\reaches_vv\n"
                         "FISH BARRIER GRADIENT: 0.2\nINPUT WEIGHT FILE: c:\\weights.txt\n"
                         "MEAN LANDSLIDE DENSITY: 20\n");
       },
       "c:\\data\\", "data/", "Reading NodeNet file"},
      {"Sarnuvo", KESTRAND_EXE_SARNUVO, "'c:\\in.txt'",
       [](const std::string& f) {
         write_text_file(
             f + "in.txt",
             "PATH: c:\\data\\\nDEM ID: vv\nINPUT SHAPEFILE: FILE = c:\\data\\reaches_vv.shp, ID FIELD = "
             "ID\nOUTPUT SHAPEFILE: c:\\out\\attributes\nATTRIBUTE LIST:\nLENGTH_M:\nEND LIST:\n");
       },
       "c:\\out\\", "out/", "Routing reaches"},
      {"Watershed", KESTRAND_EXE_WATERSHED, "'c:\\in.txt'",
       [](const std::string& f) {
         write_text_file(
             f + "in.txt",
             "DATA DIRECTORY: c:\\data\\\nDEM ID: vv\nINPUT REACH SHAPEFILE: c:\\data\\reaches_vv\n"
             "DELINEATE WATERSHED: BY X-Y, OUTPUT FLT FILE = c:\\out\\ws\nPOUR POINT LIST:\n"
             "205.0, 35.0, 1\nEND LIST:\n");
       },
       "c:\\out\\", "out/", "Delineating basin 1"},
      {"Ulvenar", KESTRAND_EXE_ULVENAR, "'c:\\in.txt'",
       [](const std::string& f) {
         for (const char* to : {"cover_vv", "soil_vv", "slope_vv"}) copy_raster(f, "elev_vv", to);
         write_text_file(f + "in.txt",
                         "PATH: c:\\data\\\nDEM ID: vv\nINPUT SHAPEFILE: c:\\data\\reaches_vv\n"
                         "PARAMETER FILE DIRECTORY: c:\\data\\\nPARAMETER FILE EXTENSION: txt\n"
                         "VALLEY PARAMETER FILE: c:\\data\\valley_parameters.txt\n"
                         "COVER RASTER: c:\\data\\cover_vv.flt\nSOIL RASTER: c:\\data\\soil_vv\n"
                         "SLOPE RASTER: c:\\data\\slope_vv\nTARGET DRAINAGE WING WIDTH: 50\n");
       },
       "c:\\data\\", "data/", "Load contributing area"},
      {"Jessamor", KESTRAND_EXE_JESSAMOR, "'c:\\in.txt'",
       [](const std::string& f) {
         write_text_file(f + "in.txt",
                         "DEM FILE: c:\\data\\elev_vv\nPOLYGON SUMMARY:\n"
                         "INPUT POLYGON SHAPEFILE: FILE = c:\\data\\basins_vv.shp, ID FIELD = BASIN_ID\n"
                         "OUTPUT STAT: MEAN\nRASTER: FILE = c:\\data\\elev_vv, FIELD NAME = ELEV\n"
                         "OUTPUT SHAPEFILE: c:\\out\\poly\n");
       },
       "c:\\out\\", "out/", "Reading polygon shapefile"},
      {"Corvasse", KESTRAND_EXE_CORVASSE, "'c:\\in.txt'",
       [](const std::string& f) {
         copy_raster(f, "elev_vv", "z_vv");
         write_text_file(f + "in.txt",
                         "INPUT RASTER FILE LIST:\nFILE: c:\\data\\elev_vv.flt\nFILE: c:\\data\\z_vv.flt\n"
                         "END LIST:\nOUTPUT RASTER FILE: c:\\out\\product.flt\n");
       },
       "c:\\out\\", "out/", "Created output flt raster file"},
      // Its tables go to the control folder.
      {"Brisemont", KESTRAND_EXE_BRISEMONT, "'c:\\ctl\\'",
       [](const std::string& f) {
         make_dirs(f + "ctl");
         write_text_file(f + "ctl/id_list.txt", "c:\\data\\basins_vv.shp\nelev\nA\n1\n");
       },
       "c:\\ctl\\", "ctl/", ""},
      {"Tavrenne", KESTRAND_EXE_TAVRENNE, "c:",
       [](const std::string& f) {
         copy_raster(f, "elev_vv", "second_vv");
         make_dirs(f + "work/Kestrand");
         write_text_file(f + "work/Kestrand/tavrenne.txt",
                         "\\data\\elev_vv\n\\data\\second_vv\n\\out\\tav\n");
       },
       "c:\\out\\", "out/", ""},
  };
  return cases;
}

// The names and sizes of the files of `folder`.
std::map<std::string, std::uintmax_t> files_of(const std::string& folder) {
  std::map<std::string, std::uintmax_t> files;
  for (const auto& e : fs::directory_iterator(folder))
    files[e.path().filename().string()] = e.is_regular_file() ? e.file_size() : 0;
  return files;
}

// The lines of a console text.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Another run: a child process that holds the lock of `folder` (a Linux path) until it is ended.
class LockHolder {
 public:
  explicit LockHolder(const std::string& folder, mode_t mode = 0644) {
    const std::string path = folder + kLockFile;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0 || ::fchmod(fd, mode) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::pause();
      ::_exit(0);
    }
    ::close(fd);  // the lock lives on in the child's inherited open file
  }
  ~LockHolder() { end(); }
  bool holding() const { return pid_ > 0; }
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

std::string wait_line(const std::string& shown, int seconds) {
  return " Another run is writing outputs to " + shown + "; waiting for it to end (at most " +
         std::to_string(seconds) + " seconds)";
}

std::string stop_line(const std::string& shown, int seconds) {
  return " ERROR: another run has been writing outputs to " + shown + " for " + std::to_string(seconds) +
         " seconds; this run stops without writing there (run it again when the other has ended, or give it "
         "another output folder)";
}

class FolderLocks : public VValleyKitSuite<size_t> {
 protected:
  // A case folder: the kit in c:\data\ and an empty c:\out\.
  std::string make_case(const TempDir& dir) {
    const std::string folder = dir.path() + "/";
    {
      ConsoleCapture quiet;
      channel_kit::copy_channel_kit(*kit_, folder + "data/");
    }
    make_dirs(folder + "out");
    return folder;
  }
  // Runs `exe args` in `folder` with drive C there; `env` goes before the command.
  static CommandResult run_in(const std::string& folder, const std::string& exe, const std::string& args,
                              const std::string& env = "") {
    return run_command("cd " + shell_quote(folder) + " && " + env + " KESTRAND_DRIVE_C=" +
                       shell_quote(folder) + " " + shell_quote(exe) + " " + args + " < /dev/null 2>&1");
  }
};

TEST_P(FolderLocks, ARunOnABusyFolderSaysSoBeforeAnyWorkAndStopsWithoutTouchingIt) {
  const LockCase& c = lock_cases()[GetParam()];
  TempDir dir;
  const std::string folder = make_case(dir);
  c.inputs(folder);
  const std::string written = folder + c.folder;
  const auto before = files_of(written);

  std::vector<std::string> lines;
  {
    LockHolder other(written);
    ASSERT_TRUE(other.holding());
    const CommandResult r =
        run_in(folder, c.exe, c.args, std::string(OutputFolderLocks::kWaitSetting) + "=1");
    EXPECT_EQ(r.status, 1) << r.output;
    lines = lines_of(r.output);
    // The folder is as it was but for the other run's lock file: no output, no temporary.
    auto with_lock = before;
    with_lock[kLockFile] = 0;
    EXPECT_EQ(files_of(written), with_lock) << r.output;
  }
  ASSERT_GE(lines.size(), 2u);
  // Said at once (and once), then nothing until the stop, which names the folder it waited for.
  EXPECT_EQ(lines[lines.size() - 2], wait_line(c.shown, 1));
  EXPECT_EQ(lines.back(), stop_line(c.shown, 1));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), wait_line(c.shown, 1)), 1);
  // Before any work: the line of the run's work never came.
  if (!c.work.empty()) {
    for (const std::string& line : lines) EXPECT_EQ(line.find(c.work), std::string::npos) << line;
  }

  // With the folder free the same run does its work and leaves no lock file.
  const CommandResult again = run_in(folder, c.exe, c.args);
  EXPECT_EQ(again.status, 0) << again.output;
  if (!c.work.empty()) {
    EXPECT_NE(again.output.find(c.work), std::string::npos) << again.output;
  }
  EXPECT_EQ(again.output.find("Another run"), std::string::npos) << again.output;
  EXPECT_EQ(files_of(written).count(kLockFile), 0u);
  EXPECT_NE(files_of(written), before);
}

INSTANTIATE_TEST_SUITE_P(Programs, FolderLocks, ::testing::Range(size_t{0}, lock_cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(lock_cases()[info.param].name);
                         });

class FolderLockRaces : public FolderLocks {};

TEST_F(FolderLockRaces, TwoRunsWritingTwoFoldersInOppositeOrderBothFinish) {
  // Dorvique writes a slope grid and a plan curvature grid into c:\a\ and c:\b\, the two runs in
  // opposite order. Another run holds both folders while the two start, so that both wait and go on
  // together when it ends: a run that took one folder and waited for the other would wait on a run
  // waiting for it, until the stated wait (10 s) stopped one of them. Which run takes the
  // first folder first is left to the system: a run that held one while it waited would deadlock in
  // about half of the rounds.
  TempDir dir;
  const std::string folder = make_case(dir);
  make_dirs(folder + "a");
  make_dirs(folder + "b");
  auto keywords = [](const std::string& first, const std::string& second) {
    return "DATA DIRECTORY: c:\\data\\\nDEM ID: vv\nLENGTH SCALE: 20\nGRID: SLOPE, OUTPUT FILE = c:\\" +
           first + "\\slope\nGRID: PLAN CURVATURE, OUTPUT FILE = c:\\" + second + "\\plan\n";
  };
  write_text_file(folder + "ab.txt", keywords("a", "b"));
  write_text_file(folder + "ba.txt", keywords("b", "a"));
  const std::string exe = shell_quote(KESTRAND_EXE_DORVIQUE);
  for (int round = 0; round < 8; ++round) {
    for (const char* sub : {"a", "b"}) {
      fs::remove_all(folder + sub);
      make_dirs(folder + sub);
    }
    fs::remove(folder + "ab.log");
    fs::remove(folder + "ba.log");
    // The other run holds both folders until both runs say they wait (at most 20 s).
    const std::string held_until_both_wait =
        "i=0; until grep -qs \"Another run\" ab.log && grep -qs \"Another run\" ba.log || [ $i -ge 400 ]; do "
        "i=$((i+1)); sleep 0.05; done";
    const std::string script =
        "cd " + shell_quote(folder) + " && export KESTRAND_DRIVE_C=" + shell_quote(folder) + " " +
        OutputFolderLocks::kWaitSetting + "=10 && (flock a/" + kLockFile + " flock b/" + kLockFile +
        " sh -c '" + held_until_both_wait + "' & h=$!; sleep 0.5; " + exe +
        " 'c:\\ab.txt' < /dev/null > ab.log 2>&1 & p=$!; " + exe +
        " 'c:\\ba.txt' < /dev/null > ba.log 2>&1 & q=$!; wait $p; ps=$?; wait $q; qs=$?; wait $h; echo $ps $qs)";
    const CommandResult r = run_command(script);
    const std::string ab = read_text_file(folder + "ab.log"), ba = read_text_file(folder + "ba.log");
    ASSERT_EQ(r.output, "0 0\n") << "round " << round << "\n" << ab << ba;
    // Both waited (the race was held), each with one line, and both made both grids.
    for (const std::string& log : {ab, ba}) {
      EXPECT_NE(log.find(" Another run is writing outputs to c:\\"), std::string::npos) << log;
      EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
      EXPECT_NE(log.find("Created GRADIENT file"), std::string::npos) << log;
      EXPECT_NE(log.find("Created PLAN CURVATURE file"), std::string::npos) << log;
    }
    // Each folder holds the two grids with their headers, and no lock file.
    const std::vector<std::string> grids = {"plan.flt", "plan.hdr", "slope.flt", "slope.hdr"};
    for (const char* sub : {"a", "b"}) {
      std::vector<std::string> names;
      for (const auto& [name, size] : files_of(folder + sub)) names.push_back(name);
      EXPECT_EQ(names, grids) << sub;
    }
  }
}

TEST_F(FolderLockRaces, TakingAFoldersLockSweepsTemporariesOfEndedProcessesWhateverTheirOutput) {
  // A killed Velquist's landslide density temporary (8 bytes a cell) and another output's, beside a
  // live process's temporary: a Dorvique run writing another grid into the folder removes the two
  // whose process is gone and keeps the live one.
  TempDir dir;
  const std::string folder = make_case(dir);
  const testing::LiveAndEndedProcesses pids;
  const std::string g = std::to_string(pids.gone), l = std::to_string(pids.live);
  const size_t cells = static_cast<size_t>(kit_->ncols) * static_cast<size_t>(kit_->nrows);
  const std::vector<std::string> stale = {".lsden_vv.flt.part" + g + "_1",
                                          ".GEPdeliv_vv.hdr.part" + g + "_4"};
  const std::string kept = ".lsden_vv.flt.part" + l + "_1";
  for (const std::string& name : stale)
    write_binary_file(folder + "data/" + name, std::vector<unsigned char>(8 * cells));
  write_binary_file(folder + "data/" + kept, std::vector<unsigned char>(8 * cells));
  write_text_file(folder + "in.txt",
                  "DATA DIRECTORY: c:\\data\\\nDEM ID: vv\nLENGTH SCALE: 20\nGRID: SLOPE, OUTPUT FILE = "
                  "c:\\data\\slope_check\n");
  const CommandResult r = run_in(folder, KESTRAND_EXE_DORVIQUE, "'c:\\in.txt'");
  EXPECT_EQ(r.status, 0) << r.output;
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(folder + "data/" + name)) << name;
  EXPECT_TRUE(fs::exists(folder + "data/" + kept));
  EXPECT_TRUE(fs::exists(folder + "data/slope_check.flt"));
}

TEST_F(FolderLockRaces, ALockFileOfAnotherUsersRunStillLocks) {
  // The other run is root's and holds its lock file, mode 0644; this run is another user's, who may
  // open that file only to read: it still waits for the other run, and once that run has ended it
  // takes the lock, writes its output and removes the lock file.
  TempDir dir;
  const std::string folder = make_case(dir);
  // Corvasse: a product in c:\out\ from two rasters of c:\data\.
  const auto corvasse = std::find_if(lock_cases().begin(), lock_cases().end(),
                                     [](const LockCase& c) { return std::string(c.name) == "Corvasse"; });
  ASSERT_NE(corvasse, lock_cases().end());
  corvasse->inputs(folder);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((folder + "out").c_str(), 0777), 0);
  const std::string as_other_user = "setpriv --reuid=65534 --regid=65534 --clear-groups env";
  {
    LockHolder other(folder + "out/", 0644);
    ASSERT_TRUE(other.holding());
    struct stat s;
    ASSERT_EQ(::stat((folder + "out/" + kLockFile).c_str(), &s), 0);
    ASSERT_EQ(s.st_mode & 0777, 0644u);
    const CommandResult r = run_in(folder, KESTRAND_EXE_CORVASSE, "'c:\\in.txt'",
                                   as_other_user + " " + OutputFolderLocks::kWaitSetting + "=1");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(wait_line("c:\\out\\", 1)), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(folder + "out/product.flt"));
  }
  const CommandResult r = run_in(folder, KESTRAND_EXE_CORVASSE, "'c:\\in.txt'", as_other_user);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("WARNING"), std::string::npos) << r.output;
  EXPECT_TRUE(fs::exists(folder + "out/product.flt"));
  EXPECT_FALSE(fs::exists(folder + "out/" + kLockFile));
}

}  // namespace
}  // namespace kestrand::testing
