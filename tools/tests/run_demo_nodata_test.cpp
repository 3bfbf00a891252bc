// The demo's whole chain (tools/run-demo) on the Jacksboro DEM with a block of missing cells on its
// west edge and a hole inside, once with the nodata value -9999 and once with each of the values
// that real DEMs carry (32767, 9999, -32768, 3.4028235e38, -3.4028235e38): every raster and table
// comes out the same, cell by cell, and every raster's missing cells hold the value its header
// declares; the demo's stand-ins for outside maps leave the ground outside the DEM's data missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

namespace fs = std::filesystem;
using testing::run_command;
using testing::shell_quote;
using testing::TempDir;

const std::string kTools = KESTRAND_TOOLS_DIR;
const std::string kBuild = KESTRAND_BUILD_DIR;
const std::string kExamples = kTools + "/../examples/jacksboro";

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

// The DEM cells made missing: a block on the west edge and a hole inside (0-based, row 0 the
// northern row).
bool made_missing(int col, int row) {
  return (row >= 100 && row < 140 && col < 12) || (row >= 170 && row < 176 && col >= 150 && col < 157);
}

// The examples folder with its DEM's missing cells holding `nodata` and its header declaring it.
void make_examples(const std::string& folder, const std::string& nodata) {
  fs::create_directories(folder);
  for (const auto& e : fs::directory_iterator(kExamples)) {
    const std::string name = e.path().filename().string();
    // GDAL's side files describe the original cells.
    if (name == "elev_jb.flt.aux.xml" || name == "elev_jb.stx") continue;
    fs::copy_file(e.path(), folder + "/" + name);
  }
  std::istringstream header(read_file(kExamples + "/elev_jb.hdr"));
  std::string text, line;
  int ncols = 0;
  while (std::getline(header, line)) {
    std::istringstream words(line);
    std::string label;
    words >> label;
    if (label == "NCOLS") words >> ncols;
    text += label == "NODATA_VALUE" ? "NODATA_VALUE " + nodata : line;
    text += '\n';
  }
  write_file(folder + "/elev_jb.hdr", text);
  std::string cells = read_file(kExamples + "/elev_jb.flt");
  const float value = std::stof(nodata);
  const int nrows = static_cast<int>(cells.size() / 4 / static_cast<size_t>(ncols));
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c)
      if (made_missing(c, r)) std::memcpy(cells.data() + (static_cast<size_t>(r) * ncols + c) * 4, &value, 4);
  write_file(folder + "/elev_jb.flt", cells);
}

// A raster as its header declares it: the cells (as doubles) and the nodata value in the cells'
// own type.
struct Raster {
  std::vector<double> cells;
  double nodata = 0.0;
  std::string declared;
};

Raster read_raster(const std::string& base) {
  Raster r;
  std::istringstream header(read_file(base + ".hdr"));
  std::string line, fileType;
  while (std::getline(header, line)) {
    std::istringstream words(line);
    std::string label, value;
    words >> label;
    while (words >> value) {
    }
    if (label == "NODATA_VALUE") r.declared = value;
    if (label == "FILETYPE") fileType = value;
  }
  const bool flt = fs::exists(base + ".flt");
  const std::string data = read_file(base + (flt ? ".flt" : ".int"));
  const double declared = std::stod(r.declared);
  if (flt) {
    std::vector<float> v(data.size() / 4);
    std::memcpy(v.data(), data.data(), v.size() * 4);
    r.cells.assign(v.begin(), v.end());
    r.nodata = static_cast<float>(declared);
  } else if (fileType == "I8") {
    std::vector<std::int64_t> v(data.size() / 8);
    std::memcpy(v.data(), data.data(), v.size() * 8);
    r.cells.assign(v.begin(), v.end());
    r.nodata = declared;
  } else {
    std::vector<std::int32_t> v(data.size() / 4);
    std::memcpy(v.data(), data.data(), v.size() * 4);
    r.cells.assign(v.begin(), v.end());
    r.nodata = declared;
  }
  return r;
}

// Compares the outputs of a run (drive `other`) with those of the -9999 run (drive `ref`): rasters
// cell by cell (the same values where the -9999 run has data, missing where it has them missing,
// each run's missing cells holding its own header's value), every other file byte by byte. The
// DEM copy and the GDAL quick-looks (made by GDAL from the DEM copy) are passed over.
void compare_drives(const std::string& ref, const std::string& other, const std::string& demNodata) {
  int rasters = 0, files = 0;
  for (const auto& e : fs::recursive_directory_iterator(ref)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), ref).string();
    const std::string ext = e.path().extension().string();
    if (rel.rfind("data/elev_jb.", 0) == 0 || rel.rfind("quicklook/", 0) == 0 || rel[0] == '.') continue;
    const std::string mine = other + "/" + rel;
    ASSERT_TRUE(fs::exists(mine)) << rel;
    const std::string base = e.path().string().substr(0, e.path().string().size() - ext.size());
    if (ext == ".flt" || ext == ".int") continue;
    if (ext == ".hdr" && (fs::exists(base + ".flt") || fs::exists(base + ".int"))) {
      ++rasters;
      const Raster a = read_raster(base);
      const Raster b = read_raster(mine.substr(0, mine.size() - 4));
      ASSERT_EQ(a.cells.size(), b.cells.size()) << rel;
      // A raster made on the DEM's frame never declares the DEM file's own value.
      if (std::stod(demNodata) != -9999.0) {
        EXPECT_NE(std::stod(b.declared), std::stod(demNodata)) << rel;
      }
      size_t wrong = 0, first = 0, missing = 0;
      for (size_t i = 0; i < a.cells.size(); ++i) {
        const bool ok = a.cells[i] == a.nodata ? b.cells[i] == b.nodata : a.cells[i] == b.cells[i];
        missing += a.cells[i] == a.nodata;
        if (!ok && wrong++ == 0) first = i;
      }
      EXPECT_EQ(wrong, 0u) << rel << ": " << wrong << " cells differ, the first cell " << first << " holds "
                           << b.cells[first] << " (the -9999 run: " << a.cells[first] << "); NODATA_VALUE "
                           << b.declared << " (the -9999 run: " << a.declared << "), " << missing
                           << " missing cells";
      continue;
    }
    ++files;
    std::string x = read_file(e.path().string()), y = read_file(mine);
    // A dBASE header carries the date of the run.
    if (ext == ".dbf" && x.size() > 4 && y.size() > 4) x.replace(1, 3, y.substr(1, 3));
    EXPECT_TRUE(x == y) << rel << " differs";
  }
  EXPECT_GT(rasters, 40);
  EXPECT_GT(files, 40);
}

// The stand-ins for outside maps (the cover, soil, fuel and flame classes and values, the fire
// severity) give nothing to ground outside the DEM's data: each of its cells there is missing.
void expect_stand_ins_missing_outside_the_data(const std::string& drive) {
  int checked = 0;
  for (const char* rel : {"data/cover_jb", "data/soil_jb", "data/fuel_jb", "data/flame_jb", "grids/cover_jb",
                          "grids/severity_jb"}) {
    const Raster r = read_raster(drive + "/" + rel);
    constexpr int kCols = 323;
    ASSERT_EQ(r.cells.size(), static_cast<size_t>(kCols) * 343) << rel;
    size_t given = 0;
    for (size_t i = 0; i < r.cells.size(); ++i) {
      const int col = static_cast<int>(i % kCols), row = static_cast<int>(i / kCols);
      if (made_missing(col, row)) {
        ++checked;
        given += r.cells[i] != r.nodata;
      }
    }
    EXPECT_EQ(given, 0u) << rel << ": cells outside the DEM's data that hold a value";
  }
  EXPECT_EQ(checked, 6 * (40 * 12 + 6 * 7));
}

// The six runs are started at once and compared when all have ended; about as long as two runs of
// the demo one after the other.
TEST(DemoNodata, AnyNodataValueGivesTheResultsOfMinus9999) {
  TempDir dir;
  const std::vector<std::string> values{"-9999.0", "32767",        "9999",
                                        "-32768",  "3.4028235e38", "-3.4028235e38"};
  std::string command;
  for (size_t k = 0; k < values.size(); ++k) {
    const std::string n = std::to_string(k);
    make_examples(dir.file("ex" + n), values[k]);
    command += "(bash " + shell_quote(kTools + "/run-demo") + " --no-solvaire --examples " +
               shell_quote(dir.file("ex" + n)) + " --out " + shell_quote(dir.file("c" + n)) + " " +
               shell_quote(kBuild) + " > " + shell_quote(dir.file("log" + n)) + " 2>&1; echo $? > " +
               shell_quote(dir.file("rc" + n)) + ") & ";
  }
  command += "wait";
  run_command(command);
  for (size_t k = 0; k < values.size(); ++k) {
    const std::string n = std::to_string(k);
    ASSERT_EQ(read_file(dir.file("rc" + n)), "0\n") << values[k] << "\n" << read_file(dir.file("log" + n));
  }
  expect_stand_ins_missing_outside_the_data(dir.file("c0"));
  // The set-up's console shows the value the DEM's header declares.
  EXPECT_NE(read_file(dir.file("log1")).find("  nodata = 32767.0"), std::string::npos);
  for (size_t k = 1; k < values.size(); ++k) {
    SCOPED_TRACE("NODATA_VALUE " + values[k]);
    compare_drives(dir.file("c0"), dir.file("c" + std::to_string(k)), values[k]);
  }
}

}  // namespace
}  // namespace kestrand
