// A run's outputs are made of the inputs it began with, and of nothing else. An input that another
// program rewrites in place, replaces by a rename or cuts short while a run holds it (the race held
// at one system call of the run: the child is stopped at the entry of a write or rename of an
// output's file while the other program's deed is done) stops the run with exit status 1 and a
// line naming the file, before the next output replaces anything: the older outputs stay as they
// were and no hidden temporary is left. A DEM of 1.44 MB is held as an image of its file. Velquist's
// delivered GEP is the product of the GEP its density was built of (the file it read or the one it
// wrote), read once; one it cannot make is a failed output. A write past the file-size limit
// (`ulimit -f`) fails as a full disk does, naming the file, instead of killing the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/programs/v_valley_kit_suite.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/limited_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"
#include "tools/channel_kit/channel_kit.h"

namespace kestrand::testing {
namespace {

namespace fs = std::filesystem;
using FileSet = std::map<std::string, std::string>;

// Every file of `folder` (hidden ones too) by name, with its bytes.
FileSet files_of(const std::string& folder) {
  FileSet files;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    const std::vector<unsigned char> bytes = read_binary_file(e.path().string());
    files[e.path().filename().string()] = std::string(bytes.begin(), bytes.end());
  }
  return files;
}

// The names in `folder` that are hidden files of a run (temporaries, lock files).
std::vector<std::string> hidden_files(const std::string& folder) {
  std::vector<std::string> hidden;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().front() == '.') hidden.push_back(e.path().filename().string());
  return hidden;
}

std::vector<float> flt_cells(const std::string& path) {
  const std::vector<unsigned char> bytes = read_binary_file(path);
  std::vector<float> cells(bytes.size() / 4);
  std::memcpy(cells.data(), bytes.data(), cells.size() * 4);
  return cells;
}

void write_cells(const std::string& path, const std::vector<float>& cells) {
  std::vector<unsigned char> bytes(cells.size() * 4);
  std::memcpy(bytes.data(), cells.data(), bytes.size());
  write_binary_file(path, bytes);
}

// Rewrites the file at `path` in place (the same inode, as gdal_calc --overwrite or a memory map
// opened r+ does) with `bytes`.
void rewrite_in_place(const std::string& path, const std::vector<unsigned char>& bytes) {
  FILE* f = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(f, nullptr) << path;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  ASSERT_EQ(std::fclose(f), 0);
}

// A raster's data file with every valid cell doubled, written in place.
void double_in_place(const std::string& flt) {
  std::vector<float> cells = flt_cells(flt);
  for (float& v : cells)
    if (v != -9999.0f) v *= 2.0f;
  std::vector<unsigned char> bytes(cells.size() * 4);
  std::memcpy(bytes.data(), cells.data(), bytes.size());
  rewrite_in_place(flt, bytes);
}

// A copy of `from` renamed over `to` (a new file under the old name, as an editor or gdalwarp to a
// new file and a move does).
void replace_by_rename(const std::string& to, const std::function<void(std::vector<float>&)>& change) {
  std::vector<float> cells = flt_cells(to);
  change(cells);
  write_cells(to + ".new", cells);
  fs::rename(to + ".new", to);
}

// Drive C is `drive` for the child runs of this test (they take this process's environment).
void set_drive(const std::string& drive) {
  ::setenv("KESTRAND_DRIVE_C", drive.c_str(), 1);
}

// ---------------------------------------------------------------------------------------------
// Dorvique on a DEM of 600 x 600 cells (1.44 MB of 32-bit floats, held as an image of its file):
// three grids into c:\out\, the first of them slope_tt.

constexpr int kSide = 600;

std::string dorvique_keywords(int lengthScale) {
  return "DATA DIRECTORY: c:\\data\\\nDEM ID: tt\nLENGTH SCALE: " + std::to_string(lengthScale) +
         "\nGRID: SLOPE, OUTPUT FILE = c:\\out\\slope_tt\nGRID: PLAN CURVATURE, OUTPUT FILE = c:\\out\\plan_tt\n"
         "GRID: PROFILE CURVATURE, OUTPUT FILE = c:\\out\\prof_tt\n";
}

class DorviqueInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    drive = dir.path() + "/";
    make_dirs(drive + "data");
    make_dirs(drive + "out");
    std::vector<std::vector<float>> rows(kSide, std::vector<float>(kSide));
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c)
        rows[static_cast<size_t>(r)][static_cast<size_t>(c)] =
            static_cast<float>(100.0 + 0.5 * (kSide - r) + 6.0 * std::sin(c / 7.0) * std::cos(r / 5.0));
    write_tiny_flt(drive + "data/elev_tt", rows, 0.0, 0.0, 10.0);
    set_drive(drive);
    // The outputs of this run's keywords, then an older set (another length scale) left in the
    // output folder as the damaged runs find it.
    write_text_file(drive + "a.txt", dorvique_keywords(20));
    fresh = run_plain();
    write_text_file(drive + "a.txt", dorvique_keywords(40));
    older = run_plain();
    write_text_file(drive + "a.txt", dorvique_keywords(20));
    ASSERT_EQ(fresh.size(), 6u);
    ASSERT_NE(fresh.at("slope_tt.flt"), older.at("slope_tt.flt"));
  }
  FileSet run_plain() {
    const CommandResult r =
        run_command("cd " + shell_quote(drive) + " && KESTRAND_DRIVE_C=" + shell_quote(drive) + " " +
                    shell_quote(KESTRAND_EXE_DORVIQUE) + " 'c:\\a.txt' < /dev/null 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    return files_of(drive + "out");
  }

  TempDir dir;
  std::string drive;
  FileSet fresh;
  FileSet older;
};

// One damage: the output file call it is done at (the n-th write or rename of a file whose path
// holds `at`), the deed, the input the run must name, and which outputs the folder then holds.
struct Damage {
  const char* name;
  const char* at;
  int call;
  std::function<void(const std::string& drive)> deed;
  const char* named;
  bool slopeWritten;  // the first grid was complete and in place before the damage
};

TEST_F(DorviqueInputs, AnInputChangedUnderTheRunStopsItBeforeTheNextOutputReplacesAnything) {
  const std::vector<Damage> damages = {
      // The DEM doubled in place while the run writes its first grid: its cells, read whole as the
      // image of the file, were the old ones.
      {"DemDoubledInPlace", "slope_tt.flt", 1,
       [](const std::string& d) { double_in_place(d + "data/elev_tt.flt"); }, "c:\\data\\elev_tt.flt", false},
      {"DemReplacedByRename", "slope_tt.flt", 1,
       [](const std::string& d) {
         replace_by_rename(d + "data/elev_tt.flt", [](std::vector<float>& c) {
           for (float& v : c) v += 1.0f;
         });
       },
       "c:\\data\\elev_tt.flt", false},
      {"DemHeaderRewritten", "slope_tt.flt", 1,
       [](const std::string& d) {
         const std::vector<unsigned char> bytes = read_binary_file(d + "data/elev_tt.hdr");
         ::usleep(20000);  // a modification time of its own
         rewrite_in_place(d + "data/elev_tt.hdr", bytes);
       },
       "c:\\data\\elev_tt.hdr", false},
      {"KeywordFileRewritten", "slope_tt.flt", 1,
       [](const std::string& d) {
         ::usleep(20000);
         write_text_file(d + "a.txt", dorvique_keywords(20) + "\n");
       },
       "c:\\a.txt", false},
      // The DEM cut short once the first grid is in place (at the rename of its header): the image
      // has lost the cells the next grids need.
      {"DemCutShortAfterTheFirstGrid", "slope_tt.hdr", 2,
       [](const std::string& d) { fs::resize_file(d + "data/elev_tt.flt", 4096); }, "c:\\data\\elev_tt.flt",
       true},
  };
  const std::vector<unsigned char> dem = read_binary_file(drive + "data/elev_tt.flt");
  const std::vector<unsigned char> hdr = read_binary_file(drive + "data/elev_tt.hdr");
  ASSERT_GE(dem.size(), size_t{1} << 20);  // read whole as an image of the file
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    // The older outputs, the DEM and the keyword file as they were.
    for (const auto& e : fs::directory_iterator(drive + "out")) fs::remove(e.path());
    for (const auto& [name, bytes] : older)
      write_binary_file(drive + "out/" + name, {bytes.begin(), bytes.end()});
    write_binary_file(drive + "data/elev_tt.flt", dem);
    write_binary_file(drive + "data/elev_tt.hdr", hdr);
    write_text_file(drive + "a.txt", dorvique_keywords(20));
    ::usleep(20000);

    const TracedRun run = run_traced_file_call(KESTRAND_EXE_DORVIQUE, {"c:\\a.txt"}, d.at, d.call, false,
                                               [&] { d.deed(drive); });
    if (!run.supported) GTEST_SKIP() << "this system does not let a test trace its child";
    ASSERT_TRUE(run.hit) << run.result.output;
    EXPECT_EQ(run.result.status, 1) << run.result.output;
    const std::string line = " ERROR: input " + std::string(d.named) +
                             " was changed by another program during this run; the run ends "
                             "here, before its next output replaces any file";
    const std::vector<std::string> lines = split_lines(run.result.output);
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << run.result.output;
    EXPECT_EQ(run.result.output.find("cut short"), std::string::npos) << run.result.output;
    // Nothing older was replaced, the first grid only when it was whole before the damage; no
    // temporary and no lock file is left.
    const FileSet got = files_of(drive + "out");
    FileSet expected = older;
    if (d.slopeWritten) {
      expected["slope_tt.flt"] = fresh.at("slope_tt.flt");
      expected["slope_tt.hdr"] = fresh.at("slope_tt.hdr");
    }
    EXPECT_TRUE(got == expected) << got.size() << " files";
    EXPECT_EQ(hidden_files(drive + "out"), std::vector<std::string>{});
    EXPECT_EQ(hidden_files(drive + "data"), std::vector<std::string>{});
  }
}

// The run left alone makes what a plain run makes: the checks find nothing.
TEST_F(DorviqueInputs, AnUntouchedInputGivesTheRunsOwnOutputs) {
  const TracedRun run =
      run_traced_file_call(KESTRAND_EXE_DORVIQUE, {"c:\\a.txt"}, "slope_tt.flt", 1, false, [] {});
  if (!run.supported) GTEST_SKIP() << "this system does not let a test trace its child";
  EXPECT_TRUE(run.hit);
  EXPECT_EQ(run.result.status, 0) << run.result.output;
  EXPECT_TRUE(files_of(drive + "out") == fresh);
}

// A write past the file-size limit: the run is not killed by SIGXFSZ but fails that write as a full
// disk does, naming the file; its temporaries and its lock file go.
TEST_F(DorviqueInputs, AWritePastTheFileSizeLimitFailsNamingTheFile) {
  // The shell's limit of a few hundred kilobytes, SIGXFSZ at its default action (a shell reports a
  // run killed by it as status 153).
  const CommandResult r =
      run_command("cd " + shell_quote(drive) + " && ulimit -f 300 && KESTRAND_DRIVE_C=" + shell_quote(drive) +
                  " " + shell_quote(KESTRAND_EXE_DORVIQUE) + " 'c:\\a.txt' < /dev/null 2>&1");
  EXPECT_EQ(r.status, 1) << r.output;
  for (const char* grid : {"slope_tt", "plan_tt", "prof_tt"}) {
    EXPECT_NE(r.output.find(" Output not written: c:\\out\\" + std::string(grid) + ".flt"), std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(drive + "out/" + grid + ".flt")) << grid;
  }
  EXPECT_EQ(hidden_files(drive + "out"), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// Velquist on the V-valley kit, with the node attributes of an earlier run: one valley of 41 x 60
// cells, or seven valleys of 41 x 920 cells, whose GEP of 1.05 MB is held as the image of its file
// when it is read.
class VelquistGep : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<TempDir>();
    make_master(home_->file("small/"), VValley());
  }
  static void make_master(const std::string& master, const VValley& valley) {
    {
      ConsoleCapture quiet;
      const channel_kit::ChannelKit kit = build_v_valley_kit(master + "kit/", valley);
      channel_kit::copy_channel_kit(kit, master + "data/");
    }
    leave_node_attributes(master);
  }
  static void TearDownTestSuite() { home_.reset(); }
  void SetUp() override {
    folder = dir.path() + "/";
    write_text_file(folder + "weights.txt",
                    "TOPO:\nGEP, a, b, weight\n0, 0, 0, 1\n1000000, 0, 0, 1\nEND TOPO:\n");
    set_drive(folder);
    use_kit(false);
  }
  // The case's data folder: a copy of the small or the wide kit (made when first asked for).
  void use_kit(bool wide) {
    if (wide && !fs::exists(home_->file("wide/data"))) {
      VValley seven;
      seven.valleys = 7;
      seven.nrows = 920;
      make_master(home_->file("wide/"), seven);
    }
    fs::remove_all(folder + "data");
    fs::copy(home_->file(wide ? "wide/data" : "small/data"), folder + "data", fs::copy_options::recursive);
  }
  void keywords(const std::string& extra) {
    write_text_file(
        folder + "in.txt",
        "PATH: c:\\data\\\nDATA ID: vv\nPARAMETER FILE DIRECTORY: c:\\data\\\n"
        "PARAMETER FILE EXTENSION: txt\nINPUT REACH SHAPEFILE: c:\\data\\reaches_vv\n"
        "FISH BARRIER GRADIENT: 0.2\nINPUT WEIGHT FILE: c:\\weights.txt\nMEAN LANDSLIDE DENSITY: 20\n" +
            extra);
  }
  CommandResult run_plain() {
    return run_command("cd " + shell_quote(folder) + " && KESTRAND_DRIVE_C=" + shell_quote(folder) + " " +
                       shell_quote(KESTRAND_EXE_VELQUIST) + " 'c:\\in.txt' < /dev/null 2>&1");
  }
  std::string data(const std::string& name) const { return folder + "data/" + name; }
  // A GEP raster `to` of the kit's frame whose cells are those of `from` changed by `change`.
  void derived_gep(const std::string& from, const std::string& to,
                   const std::function<float(float)>& change) {
    std::vector<float> cells = flt_cells(data(from + ".flt"));
    for (float& v : cells)
      if (v != -9999.0f) v = change(v);
    write_cells(data(to + ".flt"), cells);
    if (from != to)
      fs::copy_file(data(from + ".hdr"), data(to + ".hdr"), fs::copy_options::overwrite_existing);
  }
  // The cells of GEPdeliv_vv against the product of `gep`'s cells and the delivery deliv_vv (to
  // float rounding: the product is taken of the 8-byte delivery).
  struct Products {
    size_t cells = 0;      // cells of GEPdeliv_vv
    size_t equal = 0;      // cells equal to the product (-9999 where either is nodata)
    size_t delivered = 0;  // cells with a GEP and a delivery above 0
    size_t equalDelivered = 0;
  };
  Products product_cells(const std::string& gep) const {
    const std::vector<float> product = flt_cells(data("GEPdeliv_vv.flt"));
    const std::vector<float> g = flt_cells(data(gep + ".flt"));
    const std::vector<float> deliv = flt_cells(data("deliv_vv.flt"));
    EXPECT_EQ(product.size(), g.size());
    EXPECT_EQ(product.size(), deliv.size());
    Products p;
    p.cells = product.size();
    for (size_t i = 0; i < product.size() && i < g.size() && i < deliv.size(); ++i) {
      const bool valid = g[i] != -9999.0f && deliv[i] != -9999.0f;
      const double want = valid ? static_cast<double>(g[i]) * static_cast<double>(deliv[i]) : -9999.0;
      const bool equal = std::abs(static_cast<double>(product[i]) - want) <= 1e-5 * std::abs(want) + 1e-30;
      p.equal += equal ? 1 : 0;
      if (valid && deliv[i] > 0.0f) {
        ++p.delivered;
        p.equalDelivered += equal ? 1 : 0;
      }
    }
    return p;
  }

  static inline std::unique_ptr<TempDir> home_;
  TempDir dir;
  std::string folder;
};

// INPUT GEP FILE names another GEP while an older GEP_vv lies in the data folder: the delivered GEP
// is the product of the one the run used.
TEST_F(VelquistGep, TheDeliveredGepIsOfTheInputGepNotAnOlderDefault) {
  keywords("");
  const CommandResult first = run_plain();
  ASSERT_EQ(first.status, 0) << first.output;
  derived_gep("GEP_vv", "mine", [](float v) { return v + 7.0f; });
  derived_gep("GEP_vv", "GEP_vv", [](float v) { return v * 3.0f + 100.0f; });  // the older default
  keywords("INPUT GEP FILE: c:\\data\\mine\n");
  const CommandResult r = run_plain();
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(" Read GEP file c:\\data\\mine"), std::string::npos) << r.output;
  const Products ofMine = product_cells("mine");
  EXPECT_GT(ofMine.delivered, 100u);
  EXPECT_EQ(ofMine.equal, ofMine.cells);
  // Not one delivered cell is the older GEP_vv's product.
  EXPECT_EQ(product_cells("GEP_vv").equalDelivered, 0u);
}

// OUTPUT GEP FILE writes the GEP under another name: the delivered GEP is its product, and no
// default GEP_vv is looked for.
TEST_F(VelquistGep, TheDeliveredGepIsOfTheGepWrittenUnderAnotherName) {
  keywords("OUTPUT GEP FILE: c:\\data\\mygep\nTOPO INDEX: GEP, MAX VALUE = 3\n");
  const CommandResult r = run_plain();
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(fs::exists(data("GEP_vv.flt")));
  EXPECT_EQ(r.output.find("readGrid failed"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" Created c:\\data\\GEPdeliv_vv"), std::string::npos) << r.output;
  const Products ofWritten = product_cells("mygep");
  EXPECT_GT(ofWritten.delivered, 100u);
  EXPECT_EQ(ofWritten.equal, ofWritten.cells);
  EXPECT_EQ(hidden_files(folder + "data"), std::vector<std::string>{});
}

// The GEP is read once: replaced by a rename, or cut short, after the run read it, the run stops
// naming it before any output replaces a file, so no delivered GEP is made of two versions.
TEST_F(VelquistGep, AGepChangedAfterItsReadStopsTheRunNamingIt) {
  use_kit(true);
  keywords("");
  ASSERT_EQ(run_plain().status, 0);
  derived_gep("GEP_vv", "mine", [](float v) { return v + 7.0f; });
  keywords("INPUT GEP FILE: c:\\data\\mine\n");
  const FileSet before = files_of(folder + "data");
  struct Deed {
    const char* what;
    const char* at;  // the deed is done at the first write of the file whose path holds this
    std::function<void()> deed;
  };
  const std::vector<Deed> deeds = {
      // At the first write of the density grid, after the GEP was read and used.
      {"replaced by a rename", "lsden_vv",
       [&] {
         replace_by_rename(data("mine.flt"), [](std::vector<float>& c) {
           for (float& v : c) v += 5.0f;
         });
       }},
      {"cut short", "lsden_vv", [&] { fs::resize_file(data("mine.flt"), 1000); }},
      // While the GEP's cells, held as the image of its file, are copied for the delivered GEP (at
      // the copy's first write): the rest of the image loses its pages under the run.
      {"cut short while its image is read", "velquist_gep_vv",
       [&] { fs::resize_file(data("mine.flt"), 1000); }},
  };
  ASSERT_GE(fs::file_size(data("mine.flt")), std::uintmax_t{1} << 20)
      << "a GEP read as the image of its file";
  for (const Deed& d : deeds) {
    SCOPED_TRACE(d.what);
    for (const auto& [name, bytes] : before) write_binary_file(data(name), {bytes.begin(), bytes.end()});
    const TracedRun run = run_traced_file_call(KESTRAND_EXE_VELQUIST, {"c:\\in.txt"}, d.at, 1, false, d.deed);
    if (!run.supported) GTEST_SKIP() << "this system does not let a test trace its child";
    ASSERT_TRUE(run.hit) << run.result.output;
    EXPECT_EQ(run.result.status, 1) << run.result.output;

    EXPECT_NE(run.result.output.find(
                  " ERROR: input c:\\data\\mine.flt was changed by another program during this run"),
              std::string::npos)
        << run.result.output;
    EXPECT_EQ(run.result.output.find("cut short"), std::string::npos) << run.result.output;
    FileSet after = files_of(folder + "data");
    for (const auto& [name, bytes] : before) {
      if (name == "mine.flt") continue;
      EXPECT_TRUE(after.count(name) == 1 && after.at(name) == bytes) << name;
    }
    EXPECT_EQ(hidden_files(folder + "data"), std::vector<std::string>{});
  }
}

// Tables, shapefiles and keyword-named files are inputs as rasters are: one rewritten in place
// after the run read it stops the run naming it, before the output being written replaces its
// older file.
TEST_F(VelquistGep, ATableOrShapefileChangedAfterItsReadStopsTheRunNamingIt) {
  keywords("");
  ASSERT_EQ(run_plain().status, 0);
  const FileSet before = files_of(folder + "data");
  const std::vector<unsigned char> weights = read_binary_file(folder + "weights.txt");
  struct Case {
    const char* file;  // Linux path under the case's folder
    const char* at;    // the deed is done at the first write of the output whose path holds this
    const char* named;
  };
  const std::vector<Case> cases = {
      {"weights.txt", "lsden_vv", "c:\\weights.txt"},
      {"data/reaches_vv.shp", "DFprobAve_vv", "reaches_vv.shp"},
      {"data/reaches_vv.dbf", "DFprobAve_vv", "reaches_vv.dbf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    for (const auto& [name, bytes] : before) write_binary_file(data(name), {bytes.begin(), bytes.end()});
    write_binary_file(folder + "weights.txt", weights);
    ::usleep(20000);
    const std::string path = folder + c.file;
    const TracedRun run = run_traced_file_call(KESTRAND_EXE_VELQUIST, {"c:\\in.txt"}, c.at, 1, false,
                                               [&] { rewrite_in_place(path, read_binary_file(path)); });
    if (!run.supported) GTEST_SKIP() << "this system does not let a test trace its child";
    ASSERT_TRUE(run.hit) << run.result.output;
    EXPECT_EQ(run.result.status, 1) << run.result.output;
    EXPECT_TRUE(std::regex_search(
        run.result.output,
        std::regex(" ERROR: input \\S*" + std::regex_replace(c.named, std::regex(R"([.\\])"), R"(\$&)") +
                   " was changed by another program during this run;")))
        << run.result.output;
    const FileSet after = files_of(folder + "data");
    for (const auto& [name, bytes] : before)
      EXPECT_TRUE(after.count(name) == 1 && after.at(name) == bytes) << name;
    EXPECT_EQ(hidden_files(folder + "data"), std::vector<std::string>{});
  }
}

// A run that reads its density has used no GEP unless INPUT GEP FILE names one: the delivered GEP
// is then that file's product; asked for by name without one, it is a failed output (exit 1).
TEST_F(VelquistGep, ARunThatReadsItsDensityDeliversOnlyTheGepItNames) {
  keywords("");
  ASSERT_EQ(run_plain().status, 0);
  derived_gep("GEP_vv", "mine", [](float v) { return v + 7.0f; });
  fs::copy_file(data("lsden_vv.flt"), data("density.flt"));
  fs::copy_file(data("lsden_vv.hdr"), data("density.hdr"));

  keywords("INPUT LANDSLIDE DENSITY GRID: c:\\data\\density\nINPUT GEP FILE: c:\\data\\mine\n");
  CommandResult r = run_plain();
  ASSERT_EQ(r.status, 0) << r.output;
  const Products ofMine = product_cells("mine");
  EXPECT_GT(ofMine.delivered, 100u);
  EXPECT_EQ(ofMine.equal, ofMine.cells);

  keywords("INPUT LANDSLIDE DENSITY GRID: c:\\data\\density\nOUTPUT GEP DELIVERED GRID: c:\\data\\gd\n");
  r = run_plain();
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(
      r.output.find(" GEP Delivered not made: this run read its landslide density and used no GEP grid"),
      std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find(" Output not written: c:\\data\\gd.flt"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(data("gd.flt")));
  EXPECT_NE(r.output.find(" Created c:\\data\\proportions_vv"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace kestrand::testing
