// tools/import-dem run as a user runs it: rasters made with GDAL become elev_<ID>.flt/.hdr pairs
// that ReadGrid reads with the raster's frame, nodata and values; bad input is refused with one
// line and leaves no file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "grid/grid.h"
#include "grid/raster_reader.h"
#include "platform/paths.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/raster_test_support.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::CommandResult;
using testing::shell_quote;
using testing::TempDir;

const std::string kScript = std::string(KESTRAND_TOOLS_DIR) + "/import-dem";

bool tools_available() {
  return testing::gdal_available() && testing::run_command("python3 --version").status == 0 &&
         testing::run_command("gdalbuildvrt --version").status == 0;
}

CommandResult import_dem(const std::string& args) {
  return testing::run_command("python3 " + shell_quote(kScript) + " " + args);
}

// An ASCII grid of `rows` (northern row first; NaN written as "nan") turned into a GeoTIFF by GDAL.
std::string make_geotiff(const TempDir& dir, const std::string& stem,
                         const std::vector<std::vector<double>>& rows, const std::string& frame,
                         const std::string& nodata, const std::string& translate) {
  std::ostringstream asc;
  asc.precision(17);
  asc << "ncols " << rows.at(0).size() << "\nnrows " << rows.size() << '\n'
      << frame << "NODATA_value " << nodata << '\n';
  for (const auto& row : rows) {
    for (double v : row) asc << (std::isnan(v) ? std::string("nan") : std::to_string(v)) << ' ';
    asc << '\n';
  }
  testing::write_text_file(dir.file(stem + ".asc"), asc.str());
  const std::string tif = dir.file(stem + ".tif");
  const CommandResult r = testing::run_command("gdal_translate -q " + translate + " " +
                                               shell_quote(dir.file(stem + ".asc")) + " " + shell_quote(tif));
  EXPECT_EQ(r.status, 0) << r.output;
  return tif;
}

// An Int16 DEM in UTM metres with a nodata of -32768: every cell comes back, nodata cells as -9999
// (the value the pair declares), on exactly the raster's frame; GDAL reads the pair with the same
// frame.
TEST(ImportDem, IntegerGeoTiffReadsBackCellForCell) {
  if (!tools_available()) GTEST_SKIP() << "GDAL or python3 not installed";
  TempDir dir;
  testing::make_dirs(dir.file("data"));
  const unsigned seed = 2306u;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> elev(-120, 3200);
  std::vector<std::vector<double>> rows(5, std::vector<double>(7));
  std::vector<float> expected;
  for (auto& row : rows) {
    for (double& v : row) {
      v = rng() % 6 == 0 ? -32768.0 : static_cast<double>(elev(rng));
      expected.push_back(v == -32768.0 ? -9999.0f : static_cast<float>(v));
    }
  }
  const std::string tif =
      make_geotiff(dir, "utm", rows, "xllcorner 512345.5\nyllcorner 4012345.25\ncellsize 30\n", "-32768",
                   "-ot Int16 -a_srs EPSG:26917");
  const CommandResult r = import_dem(shell_quote(tif) + " " + shell_quote(dir.file("data")) + " 30m");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string base = dir.file("data/elev_30m");
  EXPECT_EQ(r.output,
            "Created " + base + ".flt and " + base +
                ".hdr: 7 x 5 cells of 30.0, NODATA_VALUE -9999.0 (the value of the missing cells)\n");
  EXPECT_TRUE(file_exists(base + ".prj"));

  R4GRID_TYPE g;
  ReadGrid(g, base);
  ASSERT_EQ(g.status, 0);
  EXPECT_EQ(g.ncols, 7);
  EXPECT_EQ(g.nrows, 5);
  EXPECT_EQ(g.xmin, 512345.5);
  EXPECT_EQ(g.ymin, 4012345.25);
  EXPECT_EQ(g.cellsize, 30.0);
  EXPECT_EQ(g.cells, expected) << "seed " << seed;

  const CommandResult info = testing::gdalinfo_json(base + ".flt");
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_EQ(testing::json_array(info.output, "geoTransform"),
            (std::vector<double>{512345.5, 30.0, 0.0, 4012495.25, 0.0, -30.0}));
  EXPECT_EQ(testing::json_number(info.output, "noDataValue"), -9999.0);
  EXPECT_EQ(testing::read_text_file(base + ".flt").size(), 4u * 35u);
}

// A raster of `cells` (rows of `ncols`, northern row first) in `type` ("Float64", "Float32",
// "Int16") written raw by the test and described by a VRT, as R or numpy write theirs, so that
// values no ASCII grid carries (-1.7e308, NaN beside another nodata) reach the import exactly;
// `nodata` is the VRT's NoDataValue text, none when empty.
std::string make_raw_raster(const TempDir& dir, const std::string& stem, int ncols,
                            const std::vector<double>& cells, const std::string& type,
                            const std::string& nodata) {
  const int bytes = type == "Float64" ? 8 : type == "Float32" ? 4 : 2;
  std::string raw;
  for (double v : cells) {
    unsigned char b[8] = {};
    if (bytes == 8) {
      std::memcpy(b, &v, 8);
    } else if (bytes == 4) {
      const float f = static_cast<float>(v);
      std::memcpy(b, &f, 4);
    } else {
      const auto i = static_cast<std::int16_t>(v);
      std::memcpy(b, &i, 2);
    }
    raw.append(reinterpret_cast<const char*>(b), static_cast<size_t>(bytes));
  }
  testing::write_text_file(dir.file(stem + ".raw"), raw);
  const int nrows = static_cast<int>(cells.size()) / ncols;
  testing::write_text_file(
      dir.file(stem + ".vrt"),
      "<VRTDataset rasterXSize=\"" + std::to_string(ncols) + "\" rasterYSize=\"" + std::to_string(nrows) +
          "\"><SRS>EPSG:32617</SRS><GeoTransform>600000, 2, 0, 4400040, 0, -2</GeoTransform>"
          "<VRTRasterBand dataType=\"" +
          type + "\" band=\"1\" subClass=\"VRTRawRasterBand\">" +
          (nodata.empty() ? std::string() : "<NoDataValue>" + nodata + "</NoDataValue>") +
          "<SourceFilename relativeToVRT=\"1\">" + stem +
          ".raw</SourceFilename><ImageOffset>0</ImageOffset>"
          "<PixelOffset>" +
          std::to_string(bytes) + "</PixelOffset><LineOffset>" + std::to_string(bytes * ncols) +
          "</LineOffset><ByteOrder>LSB</ByteOrder></VRTRasterBand></VRTDataset>\n");
  return dir.file(stem + ".vrt");
}

// Every missing cell of the pair holds -9999 under a header that says so, whatever the source's
// nodata: beyond the real32 range (R's Float64 -1.7e308), NaN, a declared value above the data, a
// NaN cell beside another nodata, none at all (a cell of -9999 is missing). The suite reads no
// non-finite cell (no WARNING), and GDAL's statistics of the pair are those of the data cells.
TEST(ImportDem, EveryMissingCellHoldsMinus9999WhateverTheSourcesNodata) {
  if (!tools_available()) GTEST_SKIP() << "GDAL or python3 not installed";
  TempDir dir;
  testing::make_dirs(dir.file("data"));
  const double nan = std::nan("");
  struct Case {
    std::string id, type, nodata;
    std::vector<double> cells;
    std::vector<float> expected;
  } cases[] = {
      {"r64",
       "Float64",
       "-1.7e308",
       {101.5, -1.7e308, 103, nan, 105.25, 106},
       {101.5, -9999, 103, -9999, 105.25, 106}},
      {"max64",
       "Float64",
       "-1.7976931348623157e308",
       {101.5, -1.7976931348623157e308, 103, 104, 105, 106},
       {101.5, -9999, 103, 104, 105, 106}},
      {"qnan", "Float32", "nan", {nan, 102, 103, 104, nan, 106}, {-9999, 102, 103, 104, -9999, 106}},
      {"above",
       "Float32",
       "3.4028234663852886e38",
       {101, 3.4028234663852886e38, 103, 104, 105, 106},
       {101, -9999, 103, 104, 105, 106}},
      {"both", "Float32", "-32768", {-32768, 102, nan, 104, 105, 106}, {-9999, 102, -9999, 104, 105, 106}},
      {"int16", "Int16", "-32768", {101, 102, -32768, 104, 105, 106}, {101, 102, -9999, 104, 105, 106}},
      {"none", "Float32", "", {101, -9999, nan, 104, 105, 106}, {101, -9999, -9999, 104, 105, 106}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string src = make_raw_raster(dir, c.id, 3, c.cells, c.type, c.nodata);
    const CommandResult r = import_dem(shell_quote(src) + " " + shell_quote(dir.file("data")) + " " + c.id);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string base = dir.file("data/elev_" + c.id);
    EXPECT_NE(r.output.find("NODATA_VALUE -9999.0 (the value of the missing cells)"), std::string::npos)
        << r.output;
    EXPECT_NE(testing::read_text_file(base + ".hdr").find(" NODATA_VALUE  -9999.0\n"), std::string::npos);
    R4GRID_TYPE g;
    testing::ConsoleCapture cap;
    ReadGrid(g, base);
    ASSERT_EQ(g.status, 0);
    EXPECT_TRUE(cap.lines().empty()) << cap.lines().front();
    EXPECT_EQ(g.cells, c.expected);
    const CommandResult info =
        testing::run_command("gdalinfo -stats " + shell_quote(base + ".flt") + " 2>&1");
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_EQ(info.output.find("=-inf"), std::string::npos) << info.output;
    EXPECT_EQ(info.output.find("=nan"), std::string::npos) << info.output;
    EXPECT_EQ(info.output.find("=-nan"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Minimum=101.") == std::string::npos ? info.output.find("Minimum=102.")
                                                                    : info.output.find("Minimum=101."),
              std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("NoData Value=-9999"), std::string::npos) << info.output;
  }
}

// The coordinate system: a GeoTIFF in a projected system gives a .prj that GDAL reads back as the
// same system; a raster without one is imported with one line saying so and no .prj, and a .prj an
// earlier import left under the same ID is removed rather than kept beside cells it does not
// describe.
TEST(ImportDem, TheCoordinateSystemIsKeptAndNeverGuessed) {
  if (!tools_available()) GTEST_SKIP() << "GDAL or python3 not installed";
  TempDir dir;
  testing::make_dirs(dir.file("data"));
  const std::string frame = "xllcorner 612000\nyllcorner 4410000\ncellsize 5\n";
  const std::string utm =
      make_geotiff(dir, "utm", {{5, 6, 7}, {8, 9, 10}}, frame, "-9999", "-ot Float32 -a_srs EPSG:32617");
  const std::string bare = make_geotiff(dir, "bare", {{1, 2, 3}, {4, 5, 6}}, frame, "-9999", "-ot Float32");
  const std::string base = dir.file("data/elev_dem");

  CommandResult r = import_dem(shell_quote(utm) + " " + shell_quote(dir.file("data")) + " dem");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("coordinate system"), std::string::npos) << r.output;
  ASSERT_TRUE(file_exists(base + ".prj"));
  // GDAL's reading of the .prj, of the imported pair and of the source name one system.
  const CommandResult fromPrj = testing::run_command("gdalsrsinfo -o proj4 " + shell_quote(base + ".prj"));
  const CommandResult fromPair = testing::run_command("gdalsrsinfo -o proj4 " + shell_quote(base + ".flt"));
  const CommandResult fromSource = testing::run_command("gdalsrsinfo -o proj4 " + shell_quote(utm));
  ASSERT_EQ(fromSource.status, 0) << fromSource.output;
  EXPECT_NE(fromSource.output.find("+proj=utm +zone=17"), std::string::npos) << fromSource.output;
  EXPECT_EQ(fromPrj.output, fromSource.output);
  EXPECT_EQ(fromPair.output, fromSource.output);
  const CommandResult epsg = testing::run_command("gdalsrsinfo -e -o epsg " + shell_quote(base + ".prj"));
  EXPECT_NE(epsg.output.find("EPSG:32617"), std::string::npos) << epsg.output;

  r = import_dem("--overwrite " + shell_quote(bare) + " " + shell_quote(dir.file("data")) + " dem");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output,
            "import-dem: " + bare + " has no coordinate system: no .prj is written; give it one with " +
                "gdal_translate -a_srs EPSG:<code> " + bare + " with_srs.tif if you know it\n" + "Created " +
                base + ".flt and " + base +
                ".hdr: 3 x 2 cells of 5.0, NODATA_VALUE -9999.0 (the value of the missing cells)\n");
  EXPECT_FALSE(file_exists(base + ".prj"));
  R4GRID_TYPE g;
  ReadGrid(g, base);
  ASSERT_EQ(g.status, 0);
  EXPECT_EQ(g.cells, (std::vector<float>{1, 2, 3, 4, 5, 6}));
  const CommandResult info = testing::gdalinfo_json(base + ".flt");
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_EQ(info.output.find("\"coordinateSystem\""), std::string::npos) << info.output;
}

// A DEM of `ncols` x `nrows` cells in degrees (EPSG:4326) from (`west`, `south`) with cells of
// `cell` degrees, rising northward 0.2 m a metre with ripples both ways (an SRTM-like tile), made by
// GDAL as a GeoTIFF of `type`; the cells of `missing` (row, column from the north-west, 0-based)
// hold the nodata value `nodata`.
std::string make_degree_dem(const TempDir& dir, const std::string& stem, int ncols, int nrows, double west,
                            double south, double cell, const std::string& type, const std::string& nodata,
                            const std::vector<std::pair<int, int>>& missing = {}) {
  const double metresPerDegree = 111195.0;
  std::vector<std::vector<double>> rows(static_cast<size_t>(nrows),
                                        std::vector<double>(static_cast<size_t>(ncols)));
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c) {
      const double north = (nrows - r - 0.5) * cell * metresPerDegree;
      rows[static_cast<size_t>(r)][static_cast<size_t>(c)] =
          std::round(1000.0 + 0.2 * north + 15.0 * std::sin(c / 5.0) * std::cos(r / 7.0));
    }
  for (const auto& [r, c] : missing)
    rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = nodata == "nan" ? std::nan("") : std::stod(nodata);
  std::ostringstream frame;
  frame.precision(17);
  frame << "xllcorner " << west << "\nyllcorner " << south << "\ncellsize " << cell << '\n';
  return make_geotiff(dir, stem, rows, frame.str(), nodata, "-ot " + type + " -a_srs EPSG:4326");
}

std::string epsg_of(const std::string& prj) {
  const CommandResult r = testing::run_command("gdalsrsinfo -e -o epsg " + shell_quote(prj));
  for (const std::string& line : testing::split_lines(r.output))
    if (line.rfind("EPSG:", 0) == 0) return line;
  return r.output;
}

// A DEM in degrees is projected to WGS 84 / UTM of the zone of its centre (north or south), or to
// the code --epsg names, at a cell size near its ground resolution (90 m for 3 arc-seconds, 30 m for
// 1 arc-second), bilinear; the closing line says so with the gdalwarp command, and the missing cells
// (NaN or the nodata value) stay missing.
TEST(ImportDem, ADemInDegreesIsProjectedToUtmAtItsGroundResolution) {
  if (!tools_available()) GTEST_SKIP() << "GDAL or python3 not installed";
  TempDir dir;
  testing::make_dirs(dir.file("data"));
  const std::string srtm =
      make_degree_dem(dir, "srtm", 60, 50, -113.2, 37.5, 1.0 / 1200.0, "Int16", "-32768", {{20, 20}});
  const std::string south = make_degree_dem(dir, "south", 90, 80, 147.3, -42.9, 1.0 / 3600.0, "Float32",
                                            "nan", {{40, 40}, {41, 41}});
  struct Case {
    std::string tif, options, id;
    std::string epsg, name;
    double cellsize;
    std::string nodata;
  } cases[] = {
      {srtm, "", "zn", "32612", "WGS 84 / UTM zone 12N", 90.0, "-9999.0"},
      {south, "", "tas", "32755", "WGS 84 / UTM zone 55S", 30.0, "-9999.0"},
      {srtm, "--epsg 26912 ", "nad", "26912", "NAD83 / UTM zone 12N", 90.0, "-9999.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const CommandResult r =
        import_dem(c.options + shell_quote(c.tif) + " " + shell_quote(dir.file("data")) + " " + c.id);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string base = dir.file("data/elev_" + c.id);
    R4GRID_TYPE g;
    ReadGrid(g, base);
    ASSERT_EQ(g.status, 0);
    EXPECT_EQ(g.cellsize, c.cellsize);
    const std::string size = c.cellsize == 90.0 ? "90" : "30";
    const std::string line =
        "Created " + base + ".flt and " + base + ".hdr: " + std::to_string(g.ncols) + " x " +
        std::to_string(g.nrows) + " cells of " + size + ".0, NODATA_VALUE " + c.nodata +
        " (the value of the missing cells), projected from degrees to EPSG:" + c.epsg + " (" + c.name +
        ") with cells of " + size +
        " m, bilinear, its missing cells first set to -9999: gdalwarp -q -t_srs EPSG:" + c.epsg + " -tr " +
        size + " " + size + " -tap -r bilinear -ot Float32 -srcnodata -9999.0 -dstnodata " + c.nodata + " " +
        c.tif + " projected.tif\n";
    EXPECT_EQ(r.output, line);
    EXPECT_EQ(epsg_of(base + ".prj"), "EPSG:" + c.epsg);
    // Metres: a UTM corner, and the ground the source covers (60 x 50 cells of 3 arc-seconds are some
    // 4.4 by 4.6 km there; 90 x 80 of 1 arc-second some 2.0 by 2.5 km).
    EXPECT_GT(g.xmin, 100000.0);
    EXPECT_GT(g.ymin, 1000000.0);
    const double width = g.ncols * g.cellsize, height = g.nrows * g.cellsize;
    EXPECT_NEAR(width, c.id == "tas" ? 2100.0 : 4500.0, 400.0);
    EXPECT_NEAR(height, c.id == "tas" ? 2500.0 : 4700.0, 400.0);
    // Missing cells stay missing (and the corners outside the source's footprint are missing too);
    // every cell is missing or an elevation of the source's range.
    size_t missing = 0;
    for (float v : g.cells) {
      if (v == g.nodata) {
        ++missing;
        continue;
      }
      EXPECT_GT(v, 980.0f);
      EXPECT_LT(v, 2100.0f);
    }
    EXPECT_GT(missing, 0u);
    EXPECT_LT(missing, g.cells.size() / 4);
  }

  // --epsg names a projected system, for a DEM in degrees only.
  const std::string projected =
      make_geotiff(dir, "utm", {{5, 6}, {7, 8}}, "xllcorner 612000\nyllcorner 4410000\ncellsize 5\n", "-9999",
                   "-ot Float32 -a_srs EPSG:32617");
  struct Refusal {
    std::string args, line;
  } refusals[] = {
      {"--epsg 4326 " + shell_quote(srtm) + " " + shell_quote(dir.file("data")) + " g",
       "import-dem: EPSG:4326 is in degrees too; name a projected system (a UTM zone, for instance)"},
      {"--epsg utm " + shell_quote(srtm) + " " + shell_quote(dir.file("data")) + " g",
       "import-dem: --epsg takes the number of an EPSG code (for instance 32612), not 'utm'"},
      {"--epsg 32617 " + shell_quote(projected) + " " + shell_quote(dir.file("data")) + " g",
       "import-dem: " + projected +
           " is not in degrees; --epsg projects rasters in degrees only (project this one with gdalwarp first if "
           "you need another system)"},
  };
  for (const Refusal& k : refusals) {
    const CommandResult r = import_dem(k.args);
    EXPECT_EQ(r.status, 1) << k.args;
    EXPECT_EQ(r.output, k.line + "\n");
  }
  EXPECT_FALSE(file_exists(dir.file("data/elev_g.flt")));
}

// A lidar DTM written by R as Float64 with nodata -1.7e308 (a NaN here and there besides): the pair
// holds -9999 in its missing cells, so Dorvique reads it without a WARNING about cells that hold
// no number, and its slope grid is missing exactly there and finite elsewhere.
TEST(ImportDem, AnRFloat64DemRunsThroughDorviqueWithoutNonFiniteCells) {
  if (!tools_available()) GTEST_SKIP() << "GDAL or python3 not installed";
  TempDir dir;
  testing::make_dirs(dir.file("data"));
  testing::make_dirs(dir.file("g"));
  const int n = 24;
  std::vector<double> cells;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) cells.push_back(300.0 + 0.8 * r + 0.3 * c + 0.05 * ((r * 7 + c * 3) % 5));
  for (int k : {0, 25, 300, 575}) cells[static_cast<size_t>(k)] = -1.7e308;
  cells[130] = std::nan("");
  const std::string src = make_raw_raster(dir, "dtm", n, cells, "Float64", "-1.7e308");
  const CommandResult imported = import_dem(shell_quote(src) + " " + shell_quote(dir.file("data")) + " r");
  ASSERT_EQ(imported.status, 0) << imported.output;
  testing::write_text_file(dir.file("dorvique.txt"),
                           "PATH: c:\\data\\\nDEM ID: r\nLENGTH SCALE: 6\n"
                           "GRID: SLOPE, OUTPUT FILE = c:\\g\\slope\n");
  const CommandResult run = testing::run_command(
      "cd " + shell_quote(dir.path()) + " && KESTRAND_DRIVE_C=" + shell_quote(dir.path()) + " " +
      shell_quote(std::string(KESTRAND_BUILD_DIR) + "/programs/dorvique/dorvique") +
      " 'c:\\dorvique.txt' </dev/null 2>&1");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("WARNING"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("no finite number"), std::string::npos) << run.output;
  R4GRID_TYPE slope;
  ReadGrid(slope, dir.file("g/slope"));
  ASSERT_EQ(slope.status, 0);
  size_t missing = 0;
  for (float v : slope.cells) {
    EXPECT_TRUE(std::isfinite(v));
    missing += v == slope.nodata ? 1u : 0u;
  }
  EXPECT_GE(missing, 5u);
  EXPECT_LT(missing, slope.cells.size() / 2);
}

// The slope Dorvique measures on an imported DEM in degrees agrees with GDAL's slope on the source
// in degrees with 111,120 m to the degree (median within 20 %; the tile rises northward, where that
// scale holds): the import made the DEM's lengths metres.
TEST(ImportDem, DorviqueSlopeOnAnImportedDemAgreesWithGdaldemOnTheSource) {
  if (!tools_available()) GTEST_SKIP() << "GDAL or python3 not installed";
  TempDir dir;
  testing::make_dirs(dir.file("data"));
  testing::make_dirs(dir.file("g"));
  const std::string srtm =
      make_degree_dem(dir, "srtm", 60, 50, -113.2, 37.5, 1.0 / 1200.0, "Int16", "-32768");
  const CommandResult imported = import_dem(shell_quote(srtm) + " " + shell_quote(dir.file("data")) + " zn");
  ASSERT_EQ(imported.status, 0) << imported.output;
  testing::write_text_file(
      dir.file("dorvique.txt"),
      "PATH: c:\\data\\\nDEM ID: zn\nLENGTH SCALE: 180\nGRID: SLOPE, OUTPUT FILE = c:\\g\\slope\n");
  const CommandResult run = testing::run_command(
      "cd " + shell_quote(dir.path()) + " && KESTRAND_DRIVE_C=" + shell_quote(dir.path()) + " " +
      shell_quote(std::string(KESTRAND_BUILD_DIR) + "/programs/dorvique/dorvique") +
      " 'c:\\dorvique.txt' </dev/null 2>&1");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("degrees"), std::string::npos) << run.output;
  R4GRID_TYPE slope;
  ReadGrid(slope, dir.file("g/slope"));
  ASSERT_EQ(slope.status, 0);
  std::vector<double> ours;
  for (float v : slope.cells)
    if (v != slope.nodata) ours.push_back(v);

  const CommandResult made = testing::run_command("gdaldem slope -q -s 111120 " + shell_quote(srtm) + " " +
                                                  shell_quote(dir.file("gdal_slope.tif")));
  ASSERT_EQ(made.status, 0) << made.output;
  const CommandResult grid = testing::gdal_aaigrid(dir.file("gdal_slope.tif"));
  ASSERT_EQ(grid.status, 0) << grid.output;
  std::vector<double> theirs;
  std::optional<double> nodata;
  for (const std::string& line : testing::split_lines(grid.output)) {
    std::istringstream in(line);
    std::string first;
    if (!(in >> first)) continue;
    if (std::isalpha(static_cast<unsigned char>(first[0]))) {
      std::string key = first;
      for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      double v = 0.0;
      if (key == "nodata_value" && (in >> v)) nodata = v;
      continue;
    }
    for (std::istringstream values(line); values >> first;) {
      const double degrees = std::stod(first);
      if (!nodata || degrees != *nodata) theirs.push_back(std::tan(degrees * std::acos(-1.0) / 180.0));
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  ASSERT_GT(ours.size(), 1000u);
  ASSERT_GT(theirs.size(), 1000u);
  const double a = median(ours), b = median(theirs);
  EXPECT_GT(b, 0.15);
  EXPECT_NEAR(a / b, 1.0, 0.2) << a << " " << b;
}

// Rasters the suite cannot take and names it must not touch: exit status 1, one line naming the
// problem, and no elev_ file written or changed.
TEST(ImportDem, BadInputIsRefusedAndLosesNothing) {
  if (!tools_available()) GTEST_SKIP() << "GDAL or python3 not installed";
  TempDir dir;
  testing::make_dirs(dir.file("data"));
  const std::string data = dir.file("data");
  const std::string tif = make_geotiff(dir, "ok", {{1, 2}, {3, 4}}, "xllcorner 0\nyllcorner 0\ncellsize 10\n",
                                       "-9999", "-ot Float32");
  // The same cells under a geotransform of non-square cells, and under a rotated one.
  auto vrt = [&](const std::string& stem, const std::string& gt) {
    const std::string path = dir.file(stem + ".vrt");
    testing::write_text_file(
        path,
        "<VRTDataset rasterXSize=\"2\" rasterYSize=\"2\"><GeoTransform>" + gt +
            "</GeoTransform><VRTRasterBand dataType=\"Float32\" band=\"1\"><SimpleSource><SourceFilename>" +
            tif +
            "</SourceFilename><SourceBand>1</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>\n");
    return path;
  };
  const std::string wide = vrt("wide", "0, 30, 0, 100, 0, -20");
  const std::string turned = vrt("turned", "0, 10, 2, 100, 2, -10");
  testing::write_text_file(dir.file("data/elev_kept.flt"), "user data");

  struct Case {
    std::string args, line;
  } cases[] = {
      {shell_quote(wide) + " " + data + " w",
       "import-dem: " + wide +
           " has cells of 30.0 by 20.0; the suite needs square cells: resample first, for "
           "instance: gdalwarp -tr 30.0 30.0 -r bilinear " +
           wide + " square.tif"},
      {shell_quote(turned) + " " + data + " t",
       "import-dem: " + turned +
           " is rotated (geotransform terms 2.0, 2.0); make it north-up first, for instance: "
           "gdalwarp -r bilinear " +
           turned + " north_up.tif"},
      {shell_quote(dir.file("none.tif")) + " " + data + " n",
       "import-dem: cannot find " + dir.file("none.tif")},
      {shell_quote(tif) + " " + data + " kept",
       "import-dem: " + data + "/elev_kept.flt exists; pass --overwrite to replace it"},
      {shell_quote(tif) + " " + data + " a/b",
       "import-dem: DEM ID 'a/b' must be a plain name (no separators, no surrounding blanks)"},
      {shell_quote(tif) + " " + dir.file("missing") + " m",
       "import-dem: data directory " + dir.file("missing") + " does not exist"},
  };
  for (const Case& c : cases) {
    const CommandResult r = import_dem(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.output, c.line + "\n");
  }
  EXPECT_EQ(testing::read_text_file(dir.file("data/elev_kept.flt")), "user data");
  std::vector<std::string> left;
  for (const char* stem : {"w", "t", "n", "a", "kept"})
    for (const char* ext : {".flt", ".hdr", ".prj"})
      if (file_exists(data + "/elev_" + stem + ext)) left.push_back(std::string(stem) + ext);
  EXPECT_EQ(left, std::vector<std::string>{"kept.flt"});

  // --overwrite replaces the pair.
  const CommandResult r = import_dem("--overwrite " + shell_quote(tif) + " " + data + " kept");
  ASSERT_EQ(r.status, 0) << r.output;
  R4GRID_TYPE g;
  ReadGrid(g, data + "/elev_kept");
  ASSERT_EQ(g.status, 0);
  EXPECT_EQ(g.cells, (std::vector<float>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace kestrand
