// tools/import-dem run as a user runs it: rasters made with GDAL become elev_<ID>.flt/.hdr pairs
// that ReadGrid reads with the raster's frame, nodata and values; bad input is refused with one
// line and leaves no file behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "grid/raster_reader.h"
#include "platform/paths.h"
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

// An Int16 DEM in UTM metres with a nodata of -32768: every cell comes back, nodata cells as the
// grid's own nodata, on exactly the raster's frame; GDAL reads the pair with the same frame.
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
                ".hdr: 7 x 5 cells of 30.0, NODATA_VALUE -32768.0 (the value of the missing cells)\n");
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
  EXPECT_EQ(testing::json_number(info.output, "noDataValue"), -32768.0);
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

// A real32 DEM in degrees with 1-second cells and NaN as nodata: the frame is kept to the last
// digit, the NaN cells become -9999, and the degrees are warned about.
TEST(ImportDem, GeographicDemWithNanNodataKeepsItsFrame) {
  if (!tools_available()) GTEST_SKIP() << "GDAL or python3 not installed";
  TempDir dir;
  testing::make_dirs(dir.file("data"));
  const double nan = std::nan("");
  const std::vector<std::vector<double>> rows = {{1.5, nan, 3.25}, {-4.0, 5.0, nan}};
  const std::string tif = make_geotiff(
      dir, "geo", rows, "xllcorner -105.123456789\nyllcorner 39.987654321\ncellsize 0.0002777777777777778\n",
      "nan", "-ot Float32 -a_srs EPSG:4326");
  const CommandResult r = import_dem(shell_quote(tif) + " " + shell_quote(dir.file("data")) + " geo");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("import-dem: warning: " + tif + " is in geographic coordinates (degrees)"),
            std::string::npos)
      << r.output;
  R4GRID_TYPE g;
  ReadGrid(g, dir.file("data/elev_geo"));
  ASSERT_EQ(g.status, 0);
  EXPECT_EQ(g.xmin, -105.123456789);
  EXPECT_EQ(g.cellsize, 1.0 / 3600.0);
  EXPECT_NEAR(g.ymin, 39.987654321, 1e-12);
  EXPECT_EQ(g.nodata, -9999.0f);
  EXPECT_EQ(g.cells, (std::vector<float>{1.5f, -9999.0f, 3.25f, -4.0f, 5.0f, -9999.0f}));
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
