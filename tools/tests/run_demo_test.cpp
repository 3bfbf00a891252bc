// tools/run-demo run as `make demo` runs it, on this build's programs and a temporary drive c:.
// Every raster it writes opens in GDAL on the sample DEM's frame, the shapefiles open in OGR with
// the fields the keyword files ask for, the CSV tables read whole with Python's csv module in their
// documented columns and the quick-looks are PNG images of the DEM's aspect; Mirrabel's ESRI
// directions are Dorvique's D8 codes cell by cell; no step warns of a keyword its program does not
// know; a keyword file without its DEM ID stops its step with the program's message and exit
// status 1, and the demo names the step. The raster and vector steps' products hold what their
// keyword files ask for cell by cell, the basin polygons burn back onto exactly their basins'
// cells, and their tables have the documented columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "grid/raster_reader.h"
#include "platform/endian.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::run_command;
using testing::shell_quote;
using testing::TempDir;

const std::string kTools = KESTRAND_TOOLS_DIR;
const std::string kBuild = KESTRAND_BUILD_DIR;
const std::string kExamples = kTools + "/../examples/jacksboro";
// Sarnuvo's step runs wherever the program is part of the sources (as run-demo decides).
const bool kWithSarnuvo = fs::exists(kTools + "/../programs/sarnuvo/CMakeLists.txt");

CommandResult run_demo(const std::string& examples, const std::string& drive) {
  return run_command("bash " + shell_quote(kTools + "/run-demo") + " --no-solvaire --examples " +
                     shell_quote(examples) + " --out " + shell_quote(drive) + " " + shell_quote(kBuild));
}

// A JSON text without its blanks and line ends, so members compare as one string.
std::string compact(const std::string& s) {
  std::string out;
  std::copy_if(s.begin(), s.end(), std::back_inserter(out), [](char c) { return c != ' ' && c != '\n'; });
  return out;
}

std::string json_member(const std::string& json, const std::string& name) {
  std::smatch m;
  const std::regex re("\"" + name + "\":(\\[[^\\]]*\\]|\"[^\"]*\")");
  return std::regex_search(json, m, re) ? m[1].str() : std::string();
}

std::vector<std::string> files_with(const std::string& folder, const std::string& ext) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file() && e.path().extension() == ext) out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The demo's run: its drive c: and what it printed.
struct DemoRun {
  std::string drive;
  CommandResult result;
};

void check_console_and_summary(const DemoRun& run) {
  const std::string& out = run.result.output;
  // Each program's own lines, in the order of the steps.
  std::vector<std::string> marks{"=== Step 1: DEM chain", "Writing NodeNet file", "Channel kit in "};
  if (kWithSarnuvo) marks.insert(marks.end(), {"PROGRAM Sarnuvo", "Created shapefile ", "Created CSV file "});
  marks.insert(marks.end(), {"Watershed: driver version",
                             "Created flt raster c:\\grids\\watersheds_jb",
                             "PROGRAM Dorvique",
                             "Created Drainage Wing file c:\\grids\\wings_jb",
                             "=== Step 5: Landslide density and debris-flow delivery (Velquist)",
                             " Created landslide density grid c:\\data\\lsden_jb",
                             " Created c:\\data\\proportions_jb",
                             "=== Step 6: Cover and soil classes",
                             "/data/soil_jb.flt",
                             "=== Step 7: Drainage wings and their overland-flow elements (Ulvenar)",
                             " Created flt raster c:\\data\\OFEcheck_jb",
                             "=== Step 8: ESRI flow directions",
                             "/data/dir_jb.rst: 323 columns x 343 rows of ESRI flow directions",
                             "=== Step 9: Fuel, flame",
                             "/data/cw_jb.shp (",
                             "=== Step 10: Fire-severity classes and hillslope profiles for WEPP (Mirrabel)",
                             " Channel edges mapped",
                             " Number of reaches: ",
                             " Hillslope cells traced: ",
                             "=== Step 11: Hillslope yields per severity level",
                             "/data/wepp_2_jb.csv",
                             "=== Step 12: Sediment-yield quantiles per drainage wing under fire (Halbrune)",
                             " Created flt raster c:\\grids\\severity2_jb",
                             " Building composite CDF for each wing and reach",
                             "=== Summary"});
  size_t at = 0;
  for (const std::string& m : marks) {
    const size_t found = out.find(m, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << m << "\n" << out;
    at = found;
  }
  // Every keyword file of the demo holds only keywords its program knows: no step names one.
  std::istringstream console(out);
  for (std::string line; std::getline(console, line);)
    EXPECT_EQ(line.find("unknown keyword"), std::string::npos) << line;
  // The kit ran the chain from the demo's keyword file and keeps what ran.
  EXPECT_EQ(testing::read_text_file(run.drive + "/data/chain_jb.txt"),
            testing::read_text_file(kExamples + "/chain_demo.txt"));
  // The summary: each step's files with their sizes, and the reach table's counts.
  const std::string summary = out.substr(out.find("=== Summary"));
  EXPECT_TRUE(std::regex_search(summary, std::regex(R"(data/reaches_jb\.\{dbf,prj,shp,shx\} +[0-9.]+ KB)")))
      << summary;
  EXPECT_TRUE(std::regex_search(summary, std::regex(R"(grids/wings_jb\.\{flt,hdr\} +433\.0 KB)"))) << summary;
  // The later steps' own products, each under its step.
  for (
      const char* line :
      {R"(12\. Sediment-yield quantiles[^\n]*\n( +\S+ +[0-9.]+ [KM]?B\n)*? +tables/wing_yield_jb\.csv +[0-9.]+ KB)",
       R"(10\. Fire-severity classes[^\n]*\n( +\S+ +[0-9.]+ [KM]?B\n)*? +data/slope_class_jb\.csv +[0-9.]+ KB)",
       R"(8\. ESRI flow directions[^\n]*\n +data/dir_jb\.rst +216\.4 KB)"})
    EXPECT_TRUE(std::regex_search(summary, std::regex(line))) << line << "\n" << summary;
  std::smatch m;
  const std::string table = kWithSarnuvo ? "tables/reach_attributes_jb.dbf" : "data/reaches_jb.dbf";
  ASSERT_TRUE(std::regex_search(
      summary, m, std::regex("Reach table " + table + ": ([0-9]+) reaches, ([0-9]+) attributes")))
      << summary;
  if (!testing::gdal_available()) return;
  const CommandResult info =
      testing::ogrinfo_summary(run.drive + "/" + table.substr(0, table.size() - 4) + ".shp");
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("Feature Count: " + m[1].str() + "\n"), std::string::npos) << info.output;
}

void check_rasters(const DemoRun& run, const TempDir& dir) {
  const std::string dem = compact(testing::gdalinfo_json(kExamples + "/elev_jb.flt").output);
  const std::string size = json_member(dem, "size"), frame = json_member(dem, "geoTransform");
  ASSERT_EQ(size, "[323,343]");
  ASSERT_FALSE(frame.empty());
  const std::vector<std::string> rasters = files_with(run.drive, ".flt");
  // The DEM's copy, the 6 layers the chain and the kit add, the basins, Dorvique's 9 grids,
  // Velquist's 9, the 2 classes, Ulvenar's 7, the 6 fire rasters, Dorvique's slope copied for
  // Mirrabel, Mirrabel's 5 and Halbrune's 2.
  EXPECT_GE(rasters.size(), 49u);
  auto expect_on_dem_frame = [&](const std::string& r, const std::string& type) {
    const CommandResult info = testing::gdalinfo_json(r);
    ASSERT_EQ(info.status, 0) << r << "\n" << info.output;
    const std::string json = compact(info.output);
    EXPECT_EQ(json_member(json, "size"), size) << r;
    EXPECT_EQ(json_member(json, "geoTransform"), frame) << r;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        json, m, std::regex(R"re("bands":\[\{"band":1,"block":\[[0-9,]*\],"type":"(\w+)")re")))
        << r;
    EXPECT_EQ(m[1].str(), type) << r;
  };
  for (const std::string& r : rasters) expect_on_dem_frame(r, "Float32");
  // Ulvenar's channel-side grid is the one integer raster (8-byte cells); Mirrabel's directions
  // are headerless 16-bit cells: both open through a raw VRT on the DEM's frame.
  EXPECT_EQ(files_with(run.drive, ".int"), std::vector<std::string>{run.drive + "/data/channelID_jb.int"});
  // The node IDs' grid declares a nodata that no node takes, so node 9999 stays a node.
  GRID_HEADER ids;
  ids.ReadHeader(run.drive + "/data/channelID_jb");
  ASSERT_EQ(ids.status, 0);
  EXPECT_EQ(ids.nodata, -2147483648.0f);
  expect_on_dem_frame(
      testing::write_raw_vrt(dir.file("channelID.vrt"), run.drive + "/data/channelID_jb.int", 323, 343,
                             195120.0, 4038840.0 + 343 * 90.0, 90.0, "Int64", 8, ids.nodata),
      "Int64");
  expect_on_dem_frame(testing::write_raw_vrt(dir.file("dir.vrt"), run.drive + "/data/dir_jb.rst", 323, 343,
                                             195120.0, 4038840.0 + 343 * 90.0, 90.0, "Int16", 2, -9999.0),
                      "Int16");
  // The VRT that Ulvenar's page gives for the demo's channel-side grid, saved beside it as the page
  // says, opens it on the DEM's frame with the cells and the nodata value the raw VRT above reads.
  const std::string page = testing::read_text_file(kTools + "/../docs/ulvenar.md");
  const size_t from = page.find("<VRTDataset");
  const size_t to = page.find("</VRTDataset>");
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to);
  const std::string pageVrt = run.drive + "/data/channelID_jb.vrt";
  testing::write_text_file(pageVrt, page.substr(from, to + std::strlen("</VRTDataset>") - from) + "\n");
  expect_on_dem_frame(pageVrt, "Int64");
  const CommandResult viaPage = testing::gdal_aaigrid(pageVrt);
  const CommandResult viaRaw = testing::gdal_aaigrid(dir.file("channelID.vrt"));
  fs::remove(pageVrt);
  ASSERT_EQ(viaPage.status, 0) << viaPage.output;
  EXPECT_EQ(viaPage.output, viaRaw.output);
}

// Every raster (a .hdr beside a .flt or .int) and shapefile of the output folders carries a copy of
// the DEM's .prj: the kit's files their own copy, the others one that tools/add-prj gave them.
void check_coordinate_systems(const DemoRun& run) {
  EXPECT_NE(run.result.output.find("=== Coordinate-system files: a copy of data/elev_jb.prj"),
            std::string::npos);
  const std::string prj = testing::read_text_file(kExamples + "/elev_jb.prj");
  size_t rasters = 0, shapefiles = 0;
  for (const char* folder : {"data", "grids", "tables"}) {
    for (const auto& e : fs::directory_iterator(run.drive + "/" + folder)) {
      const fs::path p = e.path();
      const std::string base = p.parent_path().string() + "/" + p.stem().string();
      const bool raster = p.extension() == ".hdr" && (fs::exists(base + ".flt") || fs::exists(base + ".int"));
      const bool shapefile = p.extension() == ".shp";
      if (!raster && !shapefile) continue;
      (raster ? rasters : shapefiles) += 1;
      ASSERT_TRUE(fs::is_regular_file(base + ".prj")) << p;
      EXPECT_EQ(testing::read_text_file(base + ".prj"), prj) << p;
    }
  }
  EXPECT_GE(rasters, 50u);
  EXPECT_GE(shapefiles, 10u);
}

// Mirrabel's flow directions are Dorvique's D8 codes (1 east, counter-clockwise) as ESRI codes
// (1 east, clockwise in powers of two), cell by cell, and no cell is without a direction on the
// sample DEM, whose every cell drains somewhere.
void check_esri_directions(const DemoRun& run) {
  const std::vector<unsigned char> d8 = testing::read_binary_file(run.drive + "/grids/d8_jb.flt");
  const std::vector<unsigned char> dir = testing::read_binary_file(run.drive + "/data/dir_jb.rst");
  const size_t cells = 323u * 343u;
  ASSERT_EQ(d8.size(), 4 * cells);
  ASSERT_EQ(dir.size(), 2 * cells);
  const int esri[9] = {0, 1, 128, 64, 32, 16, 8, 4, 2};
  size_t mismatches = 0, undefined = 0;
  for (size_t i = 0; i < cells; ++i) {
    float code = 0.0f;
    std::memcpy(&code, &d8[4 * i], 4);
    const int out = static_cast<std::int16_t>(dir[2 * i] | (dir[2 * i + 1] << 8));
    const int want = code >= 1.0f && code <= 8.0f ? esri[static_cast<int>(code)] : 0;
    mismatches += out != want;
    undefined += want == 0;
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(undefined, 0u);
}

void check_shapefiles(const DemoRun& run) {
  struct Case {
    std::string file, geometry;
    std::vector<std::string> fields;
  };
  const std::vector<std::string> reachFields{"ID: Integer64 (10.0)", "DOWN_ID: Integer64 (10.0)",
                                             "LENGTH_M: Real (14.3)"};
  std::vector<Case> cases{{"data/reaches_jb.shp", "Line String", reachFields}};
  if (kWithSarnuvo) {
    // The reaches with their own fields (APPEND NEW FIELDS) and the eleven of the ATTRIBUTE LIST
    // (the precipitation as MEAN_ANNUA, the mean annual flow, whose 10 letters are the same, as
    // MEAN_ANN_1); GRADIENT with the 8 decimals that show its smallest value, 0.00000108, where 5
    // would write it as 0.
    std::vector<std::string> added = reachFields;
    added.insert(added.end(), {"DOWNID: Integer64 (12.0)", "ELEV_M: Real (12.3)", "AREA_KM2: Real (15.4)",
                               "GRADIENT: Real (15.8)", "ToOutletKm: Real (12.5)", "UPCHANLEN: Real (12.3)",
                               "FLOW_DIR: Real (12.3)", "MEAN_ANNUA: Real (12.3)", "WIDTH: Real (12.3)",
                               "DEPTH: Real (12.3)", "MEAN_ANN_1: Real (12.3)"});
    cases.push_back({"tables/reach_attributes_jb.shp", "Line String", added});
    cases.push_back({"data/nodes_jb.shp", "Point", {"NodeNum: Integer64 (12.0)"}});
    // Mirrabel's reaches with the channel widths, and the channel outlines around them.
    cases.push_back({"data/reaches_acw_jb.shp",
                     "Line String",
                     {"ID: Integer64 (10.0)", "DOWN_ID: Integer64 (10.0)", "ACW_M: Real (7.2)"}});
    cases.push_back({"data/cw_jb.shp", "Polygon", {"REACH_ID: Integer64 (10.0)"}});
  }
  // Velquist's channel nodes with their debris-flow probability.
  cases.push_back({"data/chanNodes_jb.shp", "Point", {"DebrisFlow: Real (11.6)"}});
  for (const Case& c : cases) {
    const CommandResult info = testing::ogrinfo_summary(run.drive + "/" + c.file);
    ASSERT_EQ(info.status, 0) << c.file << "\n" << info.output;
    EXPECT_NE(info.output.find("Geometry: " + c.geometry + "\n"), std::string::npos) << c.file << "\n"
                                                                                     << info.output;
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Feature Count: [1-9][0-9]*\n"))) << c.file;
    for (const std::string& f : c.fields)
      EXPECT_NE(info.output.find("\n" + f + "\n"), std::string::npos) << c.file << ": " << f << "\n"
                                                                      << info.output;
  }
  // Every other shapefile of the run opens too.
  for (const std::string& shp : files_with(run.drive, ".shp")) {
    const CommandResult info = testing::ogrinfo_summary(shp);
    EXPECT_EQ(info.status, 0) << shp << "\n" << info.output;
    EXPECT_NE(info.output.find("Feature Count: "), std::string::npos) << shp;
  }
}

void check_csv_tables(const DemoRun& run, const TempDir& dir) {
  const std::vector<std::string> tables = files_with(run.drive, ".csv");
  if (kWithSarnuvo) {
    EXPECT_FALSE(tables.empty());
  }
  // Prints the data rows, the header's names, whether they are distinct and the lines (counted
  // from 1) that break the layout. "table": every row has the header's number of values.
  // "profiles" (Mirrabel's): the 8 values of an OFE, then a pair per segment (N_SEGS, value 6).
  // "wings" (Ulvenar's outfile_, no header): a wing line of 7 values, then per OFE (value 3) a line
  // of 4 values and a pair per profile point (value 4).
  const std::string script =
      "import csv, sys\n"
      "rows = list(csv.reader(open(sys.argv[1], newline='')))\n"
      "layout = sys.argv[2]\n"
      "bad = []\n"
      "if layout == 'wings':\n"
      "    names, i = [], 0\n"
      "    while i < len(rows):\n"
      "        w = rows[i]\n"
      "        if len(w) != 7: bad.append(i + 1); break\n"
      "        for k in range(int(w[2])):\n"
      "            o = rows[i + 1 + k] if i + 1 + k < len(rows) else []\n"
      "            if len(o) < 4 or len(o) != 4 + 2 * int(o[3]): bad.append(i + 2 + k)\n"
      "        i += 1 + int(w[2])\n"
      "    print(len(rows), 0, True, bad)\n"
      "    sys.exit(0)\n"
      "names = [n.strip() for n in rows[0]]\n"
      "for i, r in enumerate(rows[1:]):\n"
      "    want = 8 + 2 * int(r[5]) if layout == 'profiles' and len(r) > 5 else len(names)\n"
      "    if len(r) != want or len(r) > len(names): bad.append(i + 2)\n"
      "print(len(rows) - 1, len(names), len(set(names)) == len(names), bad)\n";
  testing::write_text_file(dir.file("read_csv.py"), script);
  auto read = [&](const std::string& t, const char* layout) {
    return run_command("python3 " + shell_quote(dir.file("read_csv.py")) + " " + shell_quote(t) + " " +
                       layout);
  };
  for (const std::string& t : tables) {
    const std::string name = fs::path(t).filename().string();
    const char* layout = name == "outfile_jb.csv"       ? "wings"
                         : name == "slope_class_jb.csv" ? "profiles"
                                                        : "table";
    const CommandResult r = read(t, layout);
    ASSERT_EQ(r.status, 0) << t << "\n" << r.output;
    EXPECT_TRUE(std::regex_match(r.output, std::regex("[1-9][0-9]* [0-9]+ True \\[\\]\n")))
        << t << ": " << r.output;
  }
  // The documented header lines of the tables whose columns the program pages name.
  const std::vector<std::pair<std::string, std::string>> headers{
      {"data/DFprobAve_jb.csv", " REACH_ID,DF_AVE_PRB"},
      {"data/wing_jb.csv", " WING_ID, LENGTH, SLOPE, COVER, SOIL"},
      {"tables/wing_yield_jb.csv", "  WING_ID, REACH_ID,P10 ,P50 ,P90"},
      {"tables/reach_yield_jb.csv", "  REACH_ID,P10 ,P50 ,P90"},
      {"data/wepp_0_jb.csv", "REACH_ID,WING_ID,MIN,MAX,MEAN,p10,p50,p90"}};
  for (const auto& [file, header] : headers) {
    const std::vector<std::string> lines =
        testing::split_lines(testing::read_text_file(run.drive + "/" + file));
    ASSERT_GT(lines.size(), 1u) << file;
    EXPECT_EQ(lines[0], header) << file;
  }
  const std::vector<std::string> profiles =
      testing::split_lines(testing::read_text_file(run.drive + "/data/slope_class_jb.csv"));
  ASSERT_GT(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].rfind(
                " ID,N_OFE,LENGTH_M,WIDTH_M,ASPECT_DEG,N_SEGS,SEVERITY,VEGCLASS,SEG1_P_L,SEG1_GRAD,", 0),
            0u)
      << profiles[0];
  // Ulvenar's two tables list the same wings; Halbrune's wing table has a line for each of them.
  const CommandResult wings = read(run.drive + "/data/wing_jb.csv", "table");
  const CommandResult yields = read(run.drive + "/tables/wing_yield_jb.csv", "table");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(wings.output, m, std::regex("([0-9]+) 5 True \\[\\]\n"))) << wings.output;
  EXPECT_EQ(yields.output, m[1].str() + " 5 True []\n");
  if (kWithSarnuvo) {
    // Sarnuvo's table: one line per reach of the summary, the shapefile's fourteen fields.
    ASSERT_TRUE(
        std::regex_search(run.result.output, m, std::regex("reach_attributes_jb.dbf: ([0-9]+) reaches")));
    const std::string t = run.drive + "/tables/reach_attributes_jb.csv";
    EXPECT_EQ(read(t, "table").output, m[1].str() + " 14 True []\n") << t;
  }
}

void check_quicklooks(const DemoRun& run) {
  for (const char* name : {"overview_jb.png", "slope_jb.png"}) {
    const std::string png = run.drive + "/quicklook/" + name;
    ASSERT_TRUE(fs::exists(png)) << png << "\n" << run.result.output;
    EXPECT_GT(fs::file_size(png), 1000u) << png;
    const std::string json = compact(testing::gdalinfo_json(png).output);
    EXPECT_EQ(json_member(json, "driverShortName"), "\"PNG\"") << png;
    std::smatch m;
    const std::string size = json_member(json, "size");
    ASSERT_TRUE(std::regex_match(size, m, std::regex(R"(\[([0-9]+),([0-9]+)\])"))) << png << ": " << size;
    // The DEM's 323 x 343 cells at twice their resolution.
    EXPECT_EQ(std::stol(m[1]) * 343, std::stol(m[2]) * 323) << png << ": " << size;
  }
  EXPECT_NE(run.result.output.find(run.drive + "/quicklook/overview_jb.png"), std::string::npos);
}

// ---- The raster and vector summaries: roads, grid products, per-basin and per-reach tables ----

// The number the run gave the step whose heading begins with `title`; 0 when it has none.
int step_number(const std::string& out, const std::string& title) {
  std::smatch m;
  const std::regex re("=== Step ([0-9]+): " +
                      std::regex_replace(title, std::regex(R"([()\[\].*+?^$|{}\\])"), R"(\$&)"));
  return std::regex_search(out, m, re) ? std::stoi(m[1]) : 0;
}

// A raster of the run through the suite's own reader (its frame and cells).
R4GRID_TYPE demo_grid(const DemoRun& run, const std::string& relative) {
  R4GRID_TYPE g;
  ReadGrid(g, run.drive + "/" + relative);
  EXPECT_EQ(g.status, 0) << relative;
  return g;
}

// The numbers of a CSV table's rows after its header, column by column.
std::vector<std::vector<double>> csv_numbers(const std::string& text) {
  std::vector<std::vector<double>> rows;
  const std::vector<std::string> lines = testing::split_lines(text);
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    std::vector<double> row;
    std::stringstream ss(lines[i]);
    for (std::string item; std::getline(ss, item, ',');)
      row.push_back(item.empty() ? std::nan("") : std::stod(item));
    rows.push_back(row);
  }
  return rows;
}

// Every step ran in order under consecutive numbers, with its program's own lines, and the summary
// gives the new tables.
void check_surface_console(const DemoRun& run) {
  const std::string& out = run.result.output;
  std::vector<int> numbers;
  const std::regex heading("=== Step ([0-9]+): ");
  for (std::sregex_iterator it(out.begin(), out.end(), heading), end; it != end; ++it)
    numbers.push_back(std::stoi((*it)[1]));
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], static_cast<int>(i + 1)) << out;
  const int first = step_number(out, "Roads, fire severity, cover classes");
  ASSERT_GT(first, 0) << out;
  EXPECT_EQ(first + 7, static_cast<int>(numbers.size())) << "the raster and vector steps close the chain\n"
                                                         << out;
  const std::vector<std::string> marks{
      "=== Step " + std::to_string(first) + ": Roads, fire severity",
      "Reach data sets: ",
      "Demo inputs in ",
      ": Road segments, road network and drain points (Pashtel)",
      ": Grid values at road segments (Quenfall)",
      "Created csv file c:\\tables\\roads_sampled_jb",
      "Created shapefile c:\\tables\\roads_sampled_jb",
      ": Erosion hazard, the product of a list of rasters (Corvasse)",
      "Created output flt raster file",
      ": GEP x fire severity, the product of two grids (Tavrenne)",
      ": Basin means of elevation, slope, severity and hazard (Jessamor)",
      ": Slope distribution of each basin (Brisemont)",
      "Using path c:\\cdf\\",
      ": Length-weighted gradient distributions of burned and unburned reaches (Gavrel)",
      "=== Summary"};
  size_t at = 0;
  for (const std::string& m : marks) {
    const size_t found = out.find(m, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << m << "\n" << out;
    at = found;
  }
  const std::string summary = out.substr(out.find("=== Summary"));
  for (const char* t : {"data/roadX_jb", "tables/roadnet_jb", "tables/drains_jb", "tables/roads_sampled_jb",
                        "tables/basins_summary_jb"})
    EXPECT_TRUE(std::regex_search(
        summary,
        std::regex(std::string("Table ") + t + R"(\.dbf: [1-9][0-9]* records, [1-9][0-9]* attributes: )")))
        << t << "\n"
        << summary;
  EXPECT_NE(
      summary.find("CDF tables in cdf/: 1_slope_CDF.csv 2_slope_CDF.csv 3_slope_CDF.csv 4_slope_CDF.csv "
                   "5_slope_CDF.csv burned_gradient_CDF.csv unburned_gradient_CDF.csv\n"),
      std::string::npos)
      << summary;
}

// The two grid products hold, cell by cell, what their keyword files ask for.
void check_surface_products(const DemoRun& run) {
  R4GRID_TYPE slope = demo_grid(run, "grids/slope_jb"), sev = demo_grid(run, "grids/severity_jb"),
              gep = demo_grid(run, "grids/gep_jb"), hazard = demo_grid(run, "grids/hazard_jb"),
              gepsev = demo_grid(run, "grids/gepsev_jb"), cover = demo_grid(run, "grids/cover_jb");
  ASSERT_TRUE(slope.status == 0 && sev.status == 0 && gep.status == 0 && hazard.status == 0 &&
              gepsev.status == 0 && cover.status == 0);
  int classes[4] = {0, 0, 0, 0}, covers[4] = {0, 0, 0, 0}, wrong = 0;
  for (int r = 1; r <= slope.nrows; ++r)
    for (int c = 1; c <= slope.ncols; ++c) {
      const float s = slope.val(c, r), v = sev.val(c, r), g = gep.val(c, r);
      ASSERT_TRUE(v == 0.0f || v == 1.0f || v == 2.0f || v == 3.0f) << c << " " << r << ": " << v;
      ++classes[static_cast<int>(v)];
      const float k = cover.val(c, r);
      ASSERT_TRUE(k == 1.0f || k == 2.0f || k == 3.0f) << c << " " << r << ": " << k;
      ++covers[static_cast<int>(k)];
      // Corvasse: slope below 0.05 reset to 0, unburned reset to 0.25, times 100.
      const double want =
          s == slope.nodata ? -9999.0 : 100.0 * (s < 0.05f ? 0.0 : s) * (v == 0.0f ? 0.25 : v);
      // Tavrenne: GEP x severity where GEP has a value.
      const double want2 = g == gep.nodata ? -9999.0 : static_cast<double>(g) * v;
      if (std::abs(hazard.val(c, r) - want) > 1e-4 * (1.0 + std::abs(want)) ||
          std::abs(gepsev.val(c, r) - want2) > 1e-4 * (1.0 + std::abs(want2))) {
        if (++wrong <= 5)
          ADD_FAILURE() << "cell " << c << " " << r << ": hazard " << hazard.val(c, r) << " (want " << want
                        << "), GEP x severity " << gepsev.val(c, r) << " (want " << want2 << ")";
      }
    }
  EXPECT_EQ(wrong, 0);
  for (int k = 0; k < 4; ++k) EXPECT_GT(classes[k], 100) << "severity class " << k;
  for (int k = 1; k < 4; ++k) EXPECT_GT(covers[k], 100) << "cover class " << k;
}

// The basin polygons cover exactly the cells of their basins (GDAL burns them back onto the DEM's
// frame), and each basin's slope CDF (Brisemont) ends at the largest slope of its cells.
void check_basins(const DemoRun& run) {
  R4GRID_TYPE basins = demo_grid(run, "grids/watersheds_jb"), slope = demo_grid(run, "grids/slope_jb");
  ASSERT_TRUE(basins.status == 0 && slope.status == 0);
  const double top = basins.ymin + basins.nrows * basins.cellsize;
  const CommandResult burn = run_command(
      "gdal_rasterize -q -a BASIN_ID -ot Int32 -init 0 -te " + std::to_string(basins.xmin) + " " +
      std::to_string(basins.ymin) + " " + std::to_string(basins.xmin + basins.ncols * basins.cellsize) + " " +
      std::to_string(top) + " -tr 90 90 " + shell_quote(run.drive + "/grids/basins_jb.shp") + " " +
      shell_quote(run.drive + "/basins_burnt.tif"));
  ASSERT_EQ(burn.status, 0) << burn.output;
  const CommandResult grid = testing::gdal_aaigrid(run.drive + "/basins_burnt.tif");
  ASSERT_EQ(grid.status, 0) << grid.output;
  std::vector<std::string> lines = testing::split_lines(grid.output);
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [](const std::string& l) {
                               return l.empty() || std::isalpha(static_cast<unsigned char>(l[0]));
                             }),
              lines.end());
  ASSERT_EQ(lines.size(), static_cast<size_t>(basins.nrows));
  std::map<int, float> largest;
  int wrong = 0;
  for (int r = 1; r <= basins.nrows; ++r) {
    std::stringstream ss(lines[static_cast<size_t>(r - 1)]);
    for (int c = 1; c <= basins.ncols; ++c) {
      int burnt = -1;
      ss >> burnt;
      const float b = basins.val(c, r);
      const int want = b > 0.0f ? static_cast<int>(b) : 0;
      if (burnt != want && ++wrong <= 5)
        ADD_FAILURE() << "cell " << c << " " << r << ": polygon " << burnt << ", basin " << want;
      if (want > 0 && slope.val(c, r) >= 0.0f) largest[want] = std::max(largest[want], slope.val(c, r));
    }
  }
  EXPECT_EQ(wrong, 0);
  ASSERT_EQ(largest.size(), 5u);
  for (const auto& [id, most] : largest) {
    const std::string file = run.drive + "/cdf/" + std::to_string(id) + "_slope_CDF.csv";
    const std::string text = testing::read_text_file(file);
    ASSERT_EQ(text.substr(0, 19), " Value, Cumulative\n") << file;
    const std::vector<std::vector<double>> rows = csv_numbers(text);
    ASSERT_EQ(rows.size(), 100u) << file;
    for (size_t i = 0; i < rows.size(); ++i) {
      ASSERT_EQ(rows[i].size(), 2u) << file;
      EXPECT_NEAR(rows[i][1], i < 99 ? 0.01 * static_cast<double>(i + 1) : 1.0, 1e-6) << file << " row " << i;
      if (i > 0) {
        EXPECT_GE(rows[i][0], rows[i - 1][0]) << file << " row " << i;
      }
    }
    EXPECT_NEAR(rows.back()[0], most, 1e-5 * (1.0 + most)) << file;
  }
}

// The vector outputs open in OGR with the fields their programs document, and the tables agree.
void check_surface_tables(const DemoRun& run) {
  struct Case {
    std::string file, geometry;
    std::vector<std::string> fields;
  };
  const std::vector<Case> cases{
      {"data/roads_jb.shp", "Line String", {"RoadID: Integer (6.0)"}},
      {"grids/basins_jb.shp", "Polygon", {"BASIN_ID: Integer (8.0)", "AREA_KM2: Real (12.3)"}},
      {"data/roadX_jb.shp",
       "Line String",
       {"SegmentID: ", "Column: ", "Row: ", "Elev1: ", "Elev2: ", "ReachID: ", "NodeID: ", "Length_m: "}},
      {"tables/roadnet_jb.shp",
       "Line String",
       {"ID: ", "LENGTH_M: ", "SLOPE: ", "REACH_ID: ", "ToStream_M: ", "ToStrm_Slp: "}},
      {"tables/drains_jb.shp",
       "Point",
       {"DRAIN_NUM: ", "REACH_ID: ", "ToStream_m: ", "GradToStrm: ", "RoadLength: "}},
      {"tables/roadnodes_jb.shp", "Point", {"Number: ", "Type: ", "ELEV: ", "FITELEV: "}},
      {"tables/roads_sampled_jb.shp",
       "Line String",
       {"SegmentID: ", "Cover: Integer", "Severity: Integer", "Slope: Real (10.4)", "GEP: Real (10.2)"}},
      {"tables/basins_summary_jb.shp",
       "Polygon",
       {"BASIN_ID: Integer (8.0)", "AREA_KM2: Real (12.3)", "ELEV: Real", "SLOPE: Real", "SEVERITY: Real",
        "HAZARD: Real"}}};
  std::map<std::string, long> counts;
  for (const Case& c : cases) {
    const CommandResult info = testing::ogrinfo_summary(run.drive + "/" + c.file);
    ASSERT_EQ(info.status, 0) << c.file << "\n" << info.output;
    EXPECT_NE(info.output.find("Geometry: " + c.geometry + "\n"), std::string::npos) << c.file << "\n"
                                                                                     << info.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info.output, m, std::regex("Feature Count: ([1-9][0-9]*)\n"))) << c.file;
    counts[c.file] = std::stol(m[1]);
    for (const std::string& f : c.fields)
      EXPECT_NE(info.output.find("\n" + f), std::string::npos) << c.file << ": " << f << "\n" << info.output;
  }
  EXPECT_EQ(counts["data/roads_jb.shp"], 3);
  EXPECT_EQ(counts["grids/basins_jb.shp"], 5);
  EXPECT_EQ(counts["tables/basins_summary_jb.shp"], 5);
  EXPECT_EQ(counts["tables/roads_sampled_jb.shp"], counts["data/roadX_jb.shp"]);
  EXPECT_GE(counts["data/roadX_jb.shp"], 500);  // three roads of some 65 km cut at 90 m cell edges

  // Quenfall's CSV table: the segment ID and the four grids' fields, one row per segment, each
  // cover and severity a class.
  const std::string roads = testing::read_text_file(run.drive + "/tables/roads_sampled_jb.csv");
  EXPECT_EQ(std::regex_replace(testing::split_lines(roads).at(0), std::regex("^ +"), ""),
            "SegmentID,Cover,Severity,Slope,GEP");
  const std::vector<std::vector<double>> rows = csv_numbers(roads);
  EXPECT_EQ(static_cast<long>(rows.size()), counts["data/roadX_jb.shp"]);
  for (const std::vector<double>& r : rows) {
    ASSERT_EQ(r.size(), 5u);
    EXPECT_TRUE(r[1] >= 1 && r[1] <= 3 && r[2] >= 0 && r[2] <= 3) << r[0];
  }
  // Jessamor's join table: each basin with its own fields and the four means.
  const std::string means = testing::read_text_file(run.drive + "/tables/basins_summary_jb.csv");
  EXPECT_EQ(std::regex_replace(testing::split_lines(means).at(0), std::regex("^ +"), ""),
            "BASIN_ID,AREA_KM2,ELEV,SLOPE,SEVERITY,HAZARD");
  const std::vector<std::vector<double>> basins = csv_numbers(means);
  ASSERT_EQ(basins.size(), 5u);
  for (const std::vector<double>& b : basins) {
    ASSERT_EQ(b.size(), 6u);
    EXPECT_TRUE(b[2] > 240 && b[2] < 1080 && b[3] > 0 && b[3] < 2 && b[4] >= 0 && b[4] <= 3 && b[5] >= 0)
        << b[0];
  }

  // Gavrel: one table per reach set, 101 lines ending CR LF, the last at the set's largest gradient.
  for (const char* set : {"burned", "unburned"}) {
    const std::string file = run.drive + "/cdf/" + set + "_gradient_CDF.csv";
    const std::string text = testing::read_text_file(file);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 101) << file;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 101) << file;
    const std::vector<unsigned char> values =
        testing::read_binary_file(run.drive + "/cdf/reaches/" + set + "_var.bin");
    ASSERT_GE(values.size(), 8u * 5) << set;
    double most = 0.0;
    for (size_t k = 0; k + 8 <= values.size(); k += 8)
      most = std::max(most, get_le<double>(values.data() + k));
    const std::vector<std::vector<double>> cdf = csv_numbers(text);
    ASSERT_EQ(cdf.size(), 100u) << file;
    EXPECT_NEAR(cdf.back()[0], most, 1e-9 * (1.0 + most)) << file;
    EXPECT_EQ(cdf.back()[1], 1.0) << file;
  }
}

// One run of the demo (about a minute under the sanitizers, most of it the GDAL and Python
// checks), every output read back. The checks that need GDAL or python3 are passed over without
// them; the run itself needs neither.
TEST(Demo, EveryStepRunsAndItsOutputsOpenInGisTools) {
  TempDir dir;
  const DemoRun run{dir.file("c"), run_demo(kExamples, dir.file("c"))};
  ASSERT_EQ(run.result.status, 0) << run.result.output;
  {
    SCOPED_TRACE("console and summary");
    check_console_and_summary(run);
  }
  const bool gdal = testing::gdal_available();
  const bool python = run_command("python3 -c 'import csv'").status == 0;
  if (gdal) {
    SCOPED_TRACE("rasters");
    check_rasters(run, dir);
  }
  {
    SCOPED_TRACE("ESRI flow directions");
    check_esri_directions(run);
  }
  if (gdal) {
    SCOPED_TRACE("shapefiles");
    check_shapefiles(run);
  }
  {
    SCOPED_TRACE("coordinate systems");
    check_coordinate_systems(run);
  }
  if (python) {
    SCOPED_TRACE("CSV tables");
    check_csv_tables(run, dir);
  }
  if (gdal) {
    SCOPED_TRACE("quick-looks");
    check_quicklooks(run);
  } else {
    EXPECT_NE(run.result.output.find("=== Quick-looks skipped: GDAL's command-line tools"),
              std::string::npos);
  }
  {
    SCOPED_TRACE("raster and vector summaries");
    check_surface_console(run);
    check_surface_products(run);
    if (gdal) {
      check_basins(run);
      check_surface_tables(run);
    }
  }
  if (!gdal || !python) GTEST_SKIP() << "checked without " << (gdal ? "python3" : "GDAL's tools");
}

// A keyword file of the demo without its DEM ID: that step stops with the program's own message
// and exit status 1, the demo names the step, and no later step runs. The first step and
// Dorvique's, after which the channel and hillslope programs run; each program's own tests cover
// their other stops.
TEST(DemoBrokenKeywordFile, StopsThatStepAndNamesIt) {
  struct Case {
    std::string file;
    int step;
    std::string title, message;
  };
  const std::vector<Case> cases{{"chain_demo.txt", 1, "DEM chain and channel network", "readheader failed"},
                                {"dorvique_demo.txt", kWithSarnuvo ? 4 : 3,
                                 "Derived grids, channel-node mask", "resolveDEMname failed"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    const std::string examples = dir.file("jacksboro");
    fs::copy(kExamples, examples);
    const std::string keywords = examples + "/" + c.file;
    const std::string text = testing::read_text_file(keywords);
    const std::string cut = std::regex_replace(text, std::regex("(^|\n)DEM ID:[^\n]*"), "$1");
    ASSERT_NE(cut, text);
    testing::write_text_file(keywords, cut);

    const CommandResult r = run_demo(examples, dir.file("c"));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("run-demo: step " + std::to_string(c.step) + " (" + c.title), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("failed with exit status 1; keyword file " + keywords), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("=== Step " + std::to_string(c.step + 1) + ":"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("=== Summary"), std::string::npos) << r.output;
    // The sample data keep their keyword files; nothing was written beside them.
    EXPECT_EQ(testing::read_text_file(kExamples + "/" + c.file), text);
  }
  for (const char* f : {"chain_jb.txt", "NodeNet_jb.dat", "grids", "data"})
    EXPECT_FALSE(fs::exists(kExamples + "/" + f)) << f;
}

// A raster or vector step whose keyword file lacks its DEM ID stops there under the number the
// run gave it, after the steps before it ran, and no later step runs.
TEST(DemoBrokenKeywordFile, StopsARasterOrVectorStepAndNamesIt) {
  TempDir dir;
  const std::string examples = dir.file("jacksboro");
  fs::copy(kExamples, examples);
  const std::string keywords = examples + "/quenfall_demo.txt";
  const std::string text = testing::read_text_file(keywords);
  const std::string cut = std::regex_replace(text, std::regex("(^|\n)DEM ID:[^\n]*"), "$1");
  ASSERT_NE(cut, text);
  testing::write_text_file(keywords, cut);

  const CommandResult r = run_demo(examples, dir.file("c"));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Data ID not specified"), std::string::npos) << r.output;
  const std::string title = "Grid values at road segments (Quenfall)";
  const int n = step_number(r.output, title);
  ASSERT_GT(n, 1) << r.output;
  EXPECT_EQ(step_number(r.output, "Road segments, road network and drain points (Pashtel)"), n - 1)
      << r.output;
  EXPECT_NE(r.output.find("run-demo: step " + std::to_string(n) + " (" + title +
                          ") failed with exit status 1; keyword file " + keywords),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("=== Step " + std::to_string(n + 1) + ":"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("=== Summary"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(dir.file("c/grids/hazard_jb.flt")));
}

// A folder of the user's own named as drive c: is never emptied: the demo stops before any step.
TEST(DemoOutFolder, KeepsAFolderOfItsOwn) {
  TempDir dir;
  testing::write_text_file(dir.file("mine.txt"), "keep me\n");
  const CommandResult r = run_demo(kExamples, dir.path());
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("run-demo: " + dir.path() +
                          " holds files of its own; name a new or empty folder with --out"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("=== Step 1"), std::string::npos) << r.output;
  EXPECT_EQ(testing::read_text_file(dir.file("mine.txt")), "keep me\n");
}

}  // namespace
}  // namespace kestrand
