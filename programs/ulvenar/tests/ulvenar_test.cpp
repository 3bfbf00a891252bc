// Whole Ulvenar runs on the V-valley of the channel kit, in-process: the console, the two wing
// tables and the six check rasters (through GDAL), the wing invariants (one wing per cell, one side
// per wing, right before left, OFE counts and covers), a run without wings, and the keyword errors.
#include "ulvenar/ulvenar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "grid/grid_header.h"
#include "platform/console.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/limited_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"
#include "tests/support/v_valley_kit.h"
#include "tools/channel_kit/channel_kit.h"

namespace kestrand::ulvenar {
namespace {

using kestrand::channel_kit::ChannelKit;
using kestrand::testing::ConsoleCapture;
using kestrand::testing::read_text_file;
using kestrand::testing::TempDir;
using kestrand::testing::VValley;
using kestrand::testing::write_text_file;

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// The numbers of a JSON array member ("size", "geoTransform") of gdalinfo's output.
std::vector<double> json_numbers(const std::string& json, const std::string& key) {
  std::string compact;
  for (char c : json)
    if (c != ' ' && c != '\n') compact += c;
  const size_t at = compact.find("\"" + key + "\":[");
  if (at == std::string::npos) return {};
  const size_t start = at + key.size() + 4;
  std::vector<double> numbers;
  for (const std::string& item : split(compact.substr(start, compact.find(']', start) - start), ','))
    numbers.push_back(std::stod(item));
  return numbers;
}

std::vector<float> read_flt(const std::string& base) {
  const std::vector<unsigned char> bytes = kestrand::testing::read_binary_file(base + ".flt");
  std::vector<float> cells(bytes.size() / 4);
  if (!cells.empty()) std::memcpy(cells.data(), bytes.data(), cells.size() * 4);
  return cells;
}

// One wing as the tables give it.
struct TableWing {
  int id = 0;
  int reach = 0;
  double width = 0.0;   // metres
  double length = 0.0;  // metres
  std::vector<int> ofeCovers;
};

class UlvenarRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kitDir_ = std::make_unique<TempDir>();
    ConsoleCapture quiet;
    base_ = kestrand::testing::build_v_valley_kit(kitDir_->path() + "/", VValley());
    // The gradient raster: Dorvique's SLOPE of the kit's DEM.
    const std::string input = base_.file("slope_in.txt");
    write_text_file(input, "DATA DIRECTORY: " + base_.folder +
                               "\nDEM ID: vv\nLENGTH SCALE: 20\nGRID: SLOPE, OUTPUT FILE = " +
                               base_.file("slope_vv") + "\n");
    const std::vector<std::string> args{input};
    slopeStatus_ = kestrand::testing::run_command(kestrand::testing::shell_quote(DORVIQUE_EXE) + " " +
                                                  kestrand::testing::shell_quote(args[0]))
                       .status;
  }
  static void TearDownTestSuite() { kitDir_.reset(); }

  void SetUp() override {
    ASSERT_EQ(slopeStatus_, 0);
    ConsoleCapture quiet;
    kit = kestrand::channel_kit::copy_channel_kit(base_, dir.path() + "/");
  }

  // A class raster on the DEM's frame from a rule over (column, row).
  template <typename Rule>
  void write_classes(const std::string& name, Rule rule) {
    std::vector<std::vector<float>> rows(static_cast<size_t>(kit.nrows),
                                         std::vector<float>(static_cast<size_t>(kit.ncols)));
    for (int r = 1; r <= kit.nrows; ++r)
      for (int c = 1; c <= kit.ncols; ++c)
        rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = static_cast<float>(rule(c, r));
    kestrand::testing::write_tiny_flt(kit.file(name), rows, kit.xmin, kit.ymin, kit.cellsize);
  }
  // Cover 1 from ten columns off the valley floor outwards, 2 nearer; soil 3 everywhere.
  void write_banded_classes() {
    const VValley v;
    write_classes("cover_vv", [&](int c, int) { return v.cols_from_floor(c) >= 10 ? 1 : 2; });
    write_classes("soil_vv", [](int, int) { return 3; });
  }

  std::string keywords(const std::string& extra = "") const {
    return "PATH: " + kit.folder + "\nDEM ID: vv\nINPUT SHAPEFILE: " + kit.reachShapefile() +
           "\nPARAMETER FILE DIRECTORY: " + kit.folder +
           "\nPARAMETER FILE EXTENSION: txt\nVALLEY PARAMETER FILE: " + kit.valleyParameterFile() +
           "\nCOVER RASTER: " + kit.file("cover_vv.flt") + "\nSOIL RASTER: " + kit.file("soil_vv") +
           "\nSLOPE RASTER: " + kit.file("slope_vv") + "\nTARGET DRAINAGE WING WIDTH: 50\n" + extra;
  }

  // Runs Ulvenar in-process on the keyword text; the exit status, the console in `lines`.
  int run_with(const std::string& text) {
    const std::string input = kit.file("ulvenar.txt");
    write_text_file(input, text);
    ConsoleCapture cap;
    const std::vector<std::string> args{input};
    const int status = run_main([&] { return run(args, console()); });
    lines = cap.lines();
    return status;
  }
  bool has_line(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // The wings of outfile_ and wing_, checked against each other on the way.
  std::vector<TableWing> table_wings() const {
    std::vector<TableWing> wings;
    const std::vector<std::string> out =
        kestrand::testing::split_lines(read_text_file(kit.file("outfile_vv.csv")));
    size_t i = 0;
    while (i < out.size()) {
      if (out[i].empty()) {
        ++i;
        continue;
      }
      const std::vector<std::string> f = split(out[i], ',');
      EXPECT_EQ(f.size(), 7u) << out[i];
      if (f.size() != 7u) return wings;
      TableWing w;
      w.reach = std::stoi(f[0]);
      w.id = std::stoi(f[1]);
      w.width = std::stod(f[5]);
      const int nOfe = std::stoi(f[2]);
      for (int k = 1; k <= nOfe; ++k) {
        const std::vector<std::string> o = split(out[i + static_cast<size_t>(k)], ',');
        const size_t points = static_cast<size_t>(std::stoi(o.at(3)));
        EXPECT_EQ(o.size(), 4u + 2u * points);
        EXPECT_TRUE(points == 2u || points == 3u) << out[i + static_cast<size_t>(k)];
        EXPECT_EQ(std::stod(o.at(4)), 0.0);
        EXPECT_EQ(std::stod(o.at(o.size() - 2)), 1.0);
        w.ofeCovers.push_back(std::stoi(o[0]));
      }
      i += 1 + static_cast<size_t>(nOfe);
      wings.push_back(w);
    }
    const std::vector<std::string> table =
        kestrand::testing::split_lines(read_text_file(kit.file("wing_vv.csv")));
    EXPECT_FALSE(table.empty());
    if (table.empty()) return wings;
    EXPECT_EQ(table[0], " WING_ID, LENGTH, SLOPE, COVER, SOIL");
    size_t k = 0;
    for (size_t t = 1; t < table.size(); ++t) {
      if (table[t].empty()) continue;
      const std::vector<std::string> f = split(table[t], ',');
      EXPECT_EQ(f.size(), 5u);
      EXPECT_LT(k, wings.size());
      if (f.size() != 5u || k >= wings.size()) break;
      EXPECT_EQ(std::stoi(f[0]), wings[k].id);
      wings[k].length = std::stod(f[1]);
      ++k;
    }
    EXPECT_EQ(k, wings.size());
    return wings;
  }

  TempDir dir;
  ChannelKit kit;
  std::vector<std::string> lines;

  static std::unique_ptr<TempDir> kitDir_;
  static ChannelKit base_;
  static int slopeStatus_;
};

std::unique_ptr<TempDir> UlvenarRun::kitDir_;
ChannelKit UlvenarRun::base_;
int UlvenarRun::slopeStatus_ = -1;

const char* const kRasterPrefixes[] = {"outslope_", "idcheck_",   "wingID_",
                                       "covcheck_", "soilcheck_", "OFEcheck_"};

TEST_F(UlvenarRun, WingsOfTheVValleyWithTablesAndCheckRasters) {
  write_banded_classes();
  ASSERT_EQ(run_with(keywords()), 0) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines.at(0), " " + std::string(43, '='));
  EXPECT_EQ(lines.at(1), " DrainageWing Ulvenar, October 15, 2013");
  EXPECT_TRUE(has_line(" Input slope raster: " + kit.file("slope_vv")));
  EXPECT_TRUE(has_line(" Target drainage wing width (m): 50.0"));
  EXPECT_TRUE(has_line(" Delineating drainage wings"));
  EXPECT_TRUE(has_line(" Created output csv file " + kit.file("outfile_vv.csv")));
  EXPECT_TRUE(has_line(" DrainageWing Ulvenar, Version September 10, 2013"));

  // Wing IDs 1..N without gaps, N on the console.
  const std::vector<TableWing> wings = table_wings();
  ASSERT_GE(wings.size(), 4u);
  for (size_t k = 0; k < wings.size(); ++k) EXPECT_EQ(wings[k].id, static_cast<int>(k + 1));
  EXPECT_TRUE(has_line(" Number of wings: " + std::to_string(wings.size())));

  // The six rasters on the DEM's frame, each announced with its hint line.
  for (const char* prefix : kRasterPrefixes) {
    const std::string base = kit.file(std::string(prefix) + "vv");
    EXPECT_TRUE(has_line(" Created flt raster " + base)) << prefix;
    if (!kestrand::testing::gdal_available()) continue;
    const kestrand::testing::CommandResult info = kestrand::testing::gdalinfo_json(base + ".flt");
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_EQ(json_numbers(info.output, "size"), (std::vector<double>{1.0 * kit.ncols, 1.0 * kit.nrows}))
        << prefix;
    const std::vector<double> frame = json_numbers(info.output, "geoTransform");
    ASSERT_EQ(frame.size(), 6u) << prefix;
    EXPECT_DOUBLE_EQ(frame[0], kit.xmin);
    EXPECT_DOUBLE_EQ(frame[1], kit.cellsize);
    EXPECT_DOUBLE_EQ(frame[3], kit.ymin + kit.nrows * kit.cellsize);
    EXPECT_DOUBLE_EQ(frame[5], -kit.cellsize);
  }
  EXPECT_TRUE(has_line("   (This gives the ID for each drainage wing)"));

  // One wing per cell: each wing's cells in wingID_ are exactly its area (length x width).
  const std::vector<float> ids = read_flt(kit.file("wingID_vv"));
  const std::vector<float> inflow = read_flt(kit.file("inflowL_vv"));
  const std::vector<float> ofes = read_flt(kit.file("OFEcheck_vv"));
  const std::vector<float> covers = read_flt(kit.file("covcheck_vv"));
  const std::vector<float> slopes = read_flt(kit.file("outslope_vv"));
  ASSERT_EQ(ids.size(), static_cast<size_t>(kit.ncols * kit.nrows));
  ASSERT_EQ(inflow.size(), ids.size());
  std::map<int, int> cells;
  std::map<int, std::set<int>> sides;
  for (size_t i = 0; i < ids.size(); ++i) {
    const int id = static_cast<int>(ids[i]);
    if (id <= 0) {
      EXPECT_EQ(ofes[i], 0.0f);
      EXPECT_EQ(slopes[i], -9999.0f);
      continue;
    }
    ++cells[id];
    // The profile gradient of a side cell: about the sides' slope of 0.2.
    EXPECT_GT(slopes[i], 0.1f);
    EXPECT_LT(slopes[i], 0.3f);
    sides[id].insert(inflow[i] < 0.0f ? -1 : 1);
    EXPECT_GE(ofes[i], 1.0f);
    EXPECT_GT(covers[i], 0.0f);
  }
  ASSERT_EQ(cells.size(), wings.size());
  for (const TableWing& w : wings) {
    const double area = w.length * w.width / (kit.cellsize * kit.cellsize);
    EXPECT_NEAR(area, cells[w.id], 0.02 * cells[w.id] + 0.5) << "wing " << w.id;
    // One side per wing, right (positive inflow length) before left within each segment.
    ASSERT_EQ(sides[w.id].size(), 1u) << "wing " << w.id;
    EXPECT_EQ(*sides[w.id].begin(), w.id % 2 == 1 ? 1 : -1) << "wing " << w.id;
    // The covers of the OFEs are the bands': far band on top, near band at the channel.
    for (int c : w.ofeCovers) EXPECT_TRUE(c == 1 || c == 2) << "wing " << w.id;
    EXPECT_EQ(w.ofeCovers.back(), 2) << "wing " << w.id;
  }
  // The valley sides reach the far band: some wings cross both bands, top first.
  EXPECT_TRUE(std::any_of(wings.begin(), wings.end(), [](const TableWing& w) {
    return w.ofeCovers.size() == 2 && w.ofeCovers[0] == 1 && w.ofeCovers[1] == 2;
  }));
}

TEST_F(UlvenarRun, MaximumNumberOfOfeBoundsEveryWing) {
  // Five cover bands across each valley side.
  const VValley v;
  write_classes("cover_vv", [&](int c, int) { return 1 + v.cols_from_floor(c) / 4; });
  write_classes("soil_vv", [](int, int) { return 3; });
  ASSERT_EQ(run_with(keywords("MAXIMUM NUMBER OF OFE: 2\n")), 0) << ::testing::PrintToString(lines);
  const std::vector<TableWing> wings = table_wings();
  ASSERT_FALSE(wings.empty());
  for (const TableWing& w : wings) {
    EXPECT_GE(w.ofeCovers.size(), 1u);
    EXPECT_LE(w.ofeCovers.size(), 2u) << "wing " << w.id;
  }
}

TEST_F(UlvenarRun, RunWithoutWingsWritesEmptyTablesAndClearRasters) {
  write_classes("cover_vv", [](int, int) { return 0; });
  write_classes("soil_vv", [](int, int) { return 3; });
  // Lines of an earlier run do not survive.
  write_text_file(kit.file("outfile_vv.csv"), "old line\n");
  write_text_file(kit.file("wing_vv.csv"), "old header\nold line\n");
  ASSERT_EQ(run_with(keywords()), 0) << ::testing::PrintToString(lines);
  EXPECT_TRUE(has_line(" Number of wings: 0"));
  EXPECT_EQ(read_text_file(kit.file("outfile_vv.csv")), "");
  EXPECT_EQ(read_text_file(kit.file("wing_vv.csv")), " WING_ID, LENGTH, SLOPE, COVER, SOIL\n");
  for (const char* prefix : {"covcheck_", "soilcheck_", "OFEcheck_"}) {
    const std::vector<float> cells = read_flt(kit.file(std::string(prefix) + "vv"));
    EXPECT_TRUE(std::all_of(cells.begin(), cells.end(), [](float v) { return v == 0.0f; })) << prefix;
  }
  const std::vector<float> slopes = read_flt(kit.file("outslope_vv"));
  EXPECT_TRUE(std::all_of(slopes.begin(), slopes.end(), [](float v) { return v == -9999.0f; }));
  // The cells a class of 0 kept out of every wing are missing: they hold the value wingID_'s
  // header declares, one that no wing ID takes.
  GRID_HEADER idHeader;
  idHeader.ReadHeader(kit.file("wingID_vv"));
  ASSERT_EQ(idHeader.status, 0);
  const float missing = idHeader.nodata;
  EXPECT_LT(missing, 0.0f);
  const std::vector<float> ids = read_flt(kit.file("wingID_vv"));
  EXPECT_TRUE(std::all_of(ids.begin(), ids.end(), [&](float v) { return v == 0.0f || v == missing; }));
  EXPECT_TRUE(std::any_of(ids.begin(), ids.end(), [&](float v) { return v == missing; }));
}

TEST_F(UlvenarRun, DefaultGradientNameHoldsTheWholeLengthScale) {
  write_banded_classes();
  std::string text = keywords("LENGTH SCALE: 10000\n");
  text.replace(text.find("SLOPE RASTER: "),
               text.find('\n', text.find("SLOPE RASTER: ")) - text.find("SLOPE RASTER: ") + 1, "");
  EXPECT_EQ(run_with(text), 1);
  // No such raster in the kit: the run names it and stops where it is read.
  EXPECT_TRUE(has_line(" Input slope raster: " + kit.folder + "grad_10000_vv"))
      << ::testing::PrintToString(lines);
  EXPECT_EQ(lines.back(), "GetGrad failed");
}

TEST_F(UlvenarRun, KeywordErrorsStopTheRun) {
  write_banded_classes();
  auto without = [&](const std::string& keyword) {
    std::string text = keywords();
    const size_t at = text.find(keyword + ": ");
    text.erase(at, text.find('\n', at) - at + 1);
    return text;
  };
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {without("COVER RASTER"), "COVER RASTER file not specified"},
      {without("SOIL RASTER"), "SOIL RASTER File not specified"},
      {without("INPUT SHAPEFILE"), "Reach shapefile not specified"},
      {without("PARAMETER FILE EXTENSION"), "Parameter file directory and/or extension missing"},
      {keywords("PATH:\n"), "Input file, missing argument for keyword PATH"},
      {keywords("INPUT SHAPEFILE: " + kit.file("nowhere") + "\n"),
       "Cannot find INPUT SHAPEFILE " + kit.file("nowhere")},
      {keywords("COVER RASTER: FILE = " + kit.file("none.flt") + "\n"),
       "Cannot find COVER RASTER " + kit.file("none")},
      {keywords("GRADIENT FILE: " + kit.file("none") + "\n"),
       "Cannot find GRADIENT RASTER " + kit.file("none")},
      {keywords("LENGTH SCALE: long\n"), "Unable to read LENGTH SCALE for gradient and curvature"},
      {keywords("TARGET DRAINAGE WING WIDTH: wide\n"),
       "Input file; error reading TARGET DRAINAGE WING WIDTH"},
      {keywords("MAXIMUM NUMBER OF OFE: 2.5\n"), "Input file; error reading MAXIMUM NUMBER OF OFE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_with(c.text), 1) << c.message;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.message);
    EXPECT_FALSE(has_line(" Delineating drainage wings")) << c.message;
  }
}

TEST_F(UlvenarRun, PromptsForTheInputFileWithoutArgument) {
  write_banded_classes();
  write_text_file(kit.file("ulvenar.txt"), keywords());
  ConsoleCapture cap(kit.file("ulvenar.txt") + " more words\n");
  const std::vector<std::string> args;
  EXPECT_EQ(run_main([&] { return run(args, console()); }), 0);
  EXPECT_NE(cap.text().find("Input file: "), std::string::npos);
}

// The temporaries of table `table` in folder `dir` (hidden, the table's name, ".part").
std::vector<std::string> table_temporaries(const std::string& dir, const std::string& table) {
  std::vector<std::string> temps;
  for (const std::string& n : kestrand::testing::folder_listing(dir))
    if (n.rfind("." + table + ".part", 0) == 0) temps.push_back(n);
  return temps;
}

TEST_F(UlvenarRun, TablesAreWholeOrTheOlderOnesWhenARunIsKilledOrAWriteFails) {
  write_banded_classes();
  ASSERT_EQ(run_with(keywords()), 0) << ::testing::PrintToString(lines);
  const std::string input = kit.file("ulvenar.txt");
  const std::string outName = kit.file("outfile_vv.csv");
  const std::string wingName = kit.file("wing_vv.csv");
  const std::string newOut = read_text_file(outName);
  const std::string newWing = read_text_file(wingName);
  ASSERT_FALSE(newOut.empty());
  const std::string olderOut = "older outfile table\n";
  const std::string olderWing = " WING_ID, LENGTH, SLOPE, COVER, SOIL\nolder wing table\n";

  // Killed at each point of the tables' writing (the write of each table's text, its rename into
  // place): under the final names each table is the new one whole or the older one, never cut.
  struct Kill {
    const char* table;
    int call;  // 1: its write, 2: its rename
    bool newOut;
    bool newWing;
  };
  const std::vector<Kill> kills = {{"outfile_vv.csv", 1, false, false},
                                   {"outfile_vv.csv", 2, false, false},
                                   {"wing_vv.csv", 1, true, false},
                                   {"wing_vv.csv", 2, true, false}};
  for (const Kill& k : kills) {
    SCOPED_TRACE(std::string(k.table) + " call " + std::to_string(k.call));
    write_text_file(outName, olderOut);
    write_text_file(wingName, olderWing);
    const kestrand::testing::TracedRun r = kestrand::testing::run_traced_file_call(
        ULVENAR_EXE, {input}, "/." + std::string(k.table) + ".part", k.call);
    if (!r.supported) GTEST_SKIP() << "no tracer on this machine";
    ASSERT_TRUE(r.hit) << r.calls << " calls\n" << r.result.output;
    EXPECT_EQ(r.result.status, -1);
    EXPECT_EQ(read_text_file(outName), k.newOut ? newOut : olderOut);
    EXPECT_EQ(read_text_file(wingName), k.newWing ? newWing : olderWing);
    // The killed run left the table it was writing under a temporary name only.
    EXPECT_EQ(table_temporaries(kit.folder, k.table).size(), 1u);
  }

  // A write of outfile_ that fails (a full disk): exit 1, the table named, no table of either name
  // left (the pair is written whole or not at all), and no temporary of the run.
  write_text_file(outName, olderOut);
  write_text_file(wingName, olderWing);
  const kestrand::testing::TracedRun failed =
      kestrand::testing::run_traced_file_call(ULVENAR_EXE, {input}, "/.outfile_vv.csv.part", 1, true);
  ASSERT_TRUE(failed.hit) << failed.result.output;
  EXPECT_EQ(failed.result.status, 1) << failed.result.output;
  const std::vector<std::string> out = kestrand::testing::split_lines(failed.result.output);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[out.size() - 2], "Cannot write file " + outName);
  EXPECT_EQ(out.back(), "No space left on device");
  EXPECT_FALSE(std::filesystem::exists(outName));
  EXPECT_FALSE(std::filesystem::exists(wingName));

  // The next whole run writes both tables and removes the temporaries the killed runs left.
  ASSERT_EQ(run_with(keywords()), 0) << ::testing::PrintToString(lines);
  EXPECT_EQ(read_text_file(outName), newOut);
  EXPECT_EQ(read_text_file(wingName), newWing);
  for (const std::string& n : kestrand::testing::folder_listing(kit.folder))
    EXPECT_EQ(n.find(".part"), std::string::npos) << n;
}

}  // namespace
}  // namespace kestrand::ulvenar
