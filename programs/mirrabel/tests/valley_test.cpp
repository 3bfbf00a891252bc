// Whole Mirrabel runs on the synthetic valley: the console, every output grid through GDAL, the
// hillslope ID grid, the profile table, the mirrored valley and the three-reach network, and a run
// without reaches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirrabel/mirrabel.h"
#include "mirrabel_fixture.h"
#include "tests/support/raster_test_support.h"
#include "valley_fixture.h"

namespace kestrand::mirrabel::testfix {
namespace {

using valley::ValleySpec;

const std::vector<std::string> kGrids = {"severity_", "fireveg_", "fireclass_", "fireslope_", "IDgrid_"};

// The header a grid of `prefix` carries, given the severity grid's: the hillslope IDs declare a
// nodata value that no reach ID, negative or not, can take.
std::string header_of(const std::string& prefix, std::string header) {
  if (prefix != "IDgrid_") return header;
  const std::string from = "NODATA_VALUE  -9999.000\r\n";
  const std::size_t at = header.find(from);
  if (at != std::string::npos) header.replace(at, from.size(), "NODATA_VALUE -2147483648.0\r\n");
  return header;
}

// Writes the valley's inputs into c:\data\ of `files` (reaches in "reaches", grid ID "v1").
void write_valley(const MirrabelFiles& files, const ValleySpec& s) {
  files.write_standard_control();
  ASSERT_TRUE(valley::write_valley_grids(files.data(""), "v1", s));
  const auto [xs, ys] = valley::valley_strip(s);
  files.write_edges("v1", {{{xs, ys}}});
  std::vector<Reach> reaches;
  for (const valley::ValleyReach& r : valley::valley_reaches(s)) reaches.push_back({r.id, r.cw, r.points, 0});
  ASSERT_TRUE(write_reaches(files.data("reaches"), reaches));
}

// The data lines of the profile table (the header checked and left out).
std::vector<std::string> table_records(const MirrabelFiles& files) {
  const std::string text = kestrand::testing::read_text_file(files.data("slope_class_v1.csv"));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_FALSE(lines.empty());
  if (lines.empty()) return lines;
  EXPECT_EQ(lines.front().size(), 464u);
  return std::vector<std::string>(lines.begin() + 1, lines.end());
}

std::vector<float> grid_cells(const MirrabelFiles& files, const std::string& prefix) {
  return floats_of(kestrand::testing::read_binary_file(files.data(prefix + "v1.flt")));
}

// The fields of a record between commas, blanks trimmed.
std::vector<std::string> fields(const std::string& record) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = record.find(',', start);
    std::string f = record.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    f.erase(0, f.find_first_not_of(' '));
    out.push_back(f);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

class Valley : public ::testing::Test {
 protected:
  int run(std::vector<std::string>& lines) {
    MirrabelData d;
    return files.run_with({}, lines, d);
  }
  MirrabelFiles files;
  ValleySpec spec;
};

TEST_F(Valley, OneReachEndToEnd) {
  write_valley(files, spec);
  std::vector<std::string> lines;
  ASSERT_EQ(run(lines), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "  PROGRAM Mirrabel", "  Source Mirrabel2, last edits: Jan 7, 2009",
                       " DataPath: c:\\data\\", " Reference grid: elev_v1", " Shapefile: reaches",
                       " Fuels model grid: fuel", " Flame length grid: flame",
                       " Fire severity matrix: c:\\data\\fuels.txt", " Channel edges mapped",
                       " Number of reaches: 1", " Hillslope cells traced: 820 of 861 (95.2 %)"}));

  // The hillslope IDs: the right bank (looking east) is the southern hillslope.
  const std::int32_t ch = spec.channel_row();
  const std::vector<float> id = grid_cells(files, "IDgrid_");
  const std::vector<float> cls = grid_cells(files, "fireclass_"), veg = grid_cells(files, "fireveg_"),
                           slope = grid_cells(files, "fireslope_");
  for (std::int32_t r = 1; r <= spec.nrows; ++r)
    for (std::int32_t c = 1; c <= spec.ncols; ++c) {
      const std::size_t i = static_cast<std::size_t>((r - 1) * spec.ncols + c - 1);
      const bool upper = std::abs(r - ch) > spec.upper_rows;
      if (r == ch) {
        ASSERT_EQ(id[i], 0.0f) << c << "," << r;
        ASSERT_EQ(cls[i], -9999.0f);
        ASSERT_EQ(veg[i], -9999.0f);
        ASSERT_EQ(slope[i], -1.0f);
        continue;
      }
      ASSERT_EQ(id[i], r > ch ? 1.0f : -1.0f) << c << "," << r;
      ASSERT_EQ(cls[i], upper ? 3.0f : 2.0f) << c << "," << r;
      ASSERT_EQ(veg[i], upper ? 2.0f : 1.0f) << c << "," << r;
      // The segment's area-weighted mean of one gradient, to the rounding of its float sums.
      ASSERT_NEAR(slope[i], r > ch ? spec.south_gradient : spec.north_gradient, 1e-5) << c << "," << r;
    }

  // One row per OFE: the left bank first, each from the hilltop down.
  const std::vector<std::string> records = table_records(files);
  ASSERT_EQ(records.size(), 4u);
  const std::vector<std::vector<std::string>> expected = {
      {"-1", "2", "180.00", "1", "3", "2", "0.00"},
      {"-1", "1", "180.00", "1", "2", "1", "0.00"},
      {"1", "2", "0.00", "1", "3", "2", "0.00"},
      {"1", "1", "0.00", "1", "2", "1", "0.00"},
  };
  for (std::size_t k = 0; k < 4; ++k) {
    const std::vector<std::string> f = fields(records[k]);
    ASSERT_EQ(f.size(), 10u) << records[k];
    EXPECT_EQ((std::vector<std::string>{f[0], f[1], f[4], f[5], f[6], f[7], f[8]}), expected[k])
        << records[k];
    // The area-weighted mean of one gradient, to the rounding of its float sums.
    EXPECT_NEAR(std::stod(f[9]), k < 2 ? 0.2 : 0.3, 1e-5) << records[k];
  }
  // Both OFEs of a hillslope share its width; their lengths add up to its area over that width.
  EXPECT_EQ(fields(records[0])[3], fields(records[1])[3]);

  // Every grid opens in GDAL with the reference frame; the five headers are one text but for the
  // nodata value of the hillslope IDs.
  const std::string header = kestrand::testing::read_text_file(files.data("severity_v1.hdr"));
  for (const std::string& prefix : kGrids) {
    EXPECT_EQ(kestrand::testing::read_text_file(files.data(prefix + "v1.hdr")), header_of(prefix, header))
        << prefix;
    if (!kestrand::testing::gdal_available()) continue;
    const kestrand::testing::CommandResult info =
        kestrand::testing::gdalinfo_json(files.data(prefix + "v1.flt"));
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_EQ(kestrand::testing::json_array(info.output, "size"), (std::vector<double>{41, 21})) << prefix;
    EXPECT_EQ(kestrand::testing::json_array(info.output, "geoTransform"),
              (std::vector<double>{500000, 10, 0, 4100210, 0, -10}))
        << prefix;
    // gdalinfo writes 8 significant digits: the value as a real32.
    EXPECT_EQ(static_cast<float>(kestrand::testing::json_number(info.output, "noDataValue")),
              prefix == "IDgrid_" ? -2147483648.0f : -9999.0f)
        << prefix;
  }
  if (kestrand::testing::gdal_available()) {
    const kestrand::testing::CommandResult table =
        kestrand::testing::ogrinfo_summary(files.data("slope_class_v1.csv"));
    EXPECT_NE(table.output.find("Feature Count: 4"), std::string::npos) << table.output;
  }
}

TEST_F(Valley, MirroredValleyGivesTheSameValuesWithTheBanksSwapped) {
  write_valley(files, spec);
  std::vector<std::string> lines;
  ASSERT_EQ(run(lines), 0);
  const std::vector<std::string> records = table_records(files);
  const std::vector<float> id = grid_cells(files, "IDgrid_"), slope = grid_cells(files, "fireslope_");

  MirrabelFiles mirror;
  spec.mirrored = true;
  write_valley(mirror, spec);
  MirrabelData d;
  ASSERT_EQ(mirror.run_with({}, lines, d), 0);
  const std::vector<std::string> mirrored = table_records(mirror);
  ASSERT_EQ(mirrored.size(), records.size());
  // Records of hillslope -1 there are those of 1 here and the other way round.
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(mirrored[k].substr(10), records[k + 2].substr(10));
    EXPECT_EQ(mirrored[k + 2].substr(10), records[k].substr(10));
  }
  const std::vector<float> mid = grid_cells(mirror, "IDgrid_"), mslope = grid_cells(mirror, "fireslope_");
  for (std::int32_t r = 1; r <= spec.nrows; ++r)
    for (std::int32_t c = 1; c <= spec.ncols; ++c) {
      const std::size_t here = static_cast<std::size_t>((r - 1) * spec.ncols + c - 1);
      const std::size_t there = static_cast<std::size_t>((r - 1) * spec.ncols + spec.ncols - c);
      ASSERT_EQ(mid[there], -id[here]) << c << "," << r;
      ASSERT_EQ(mslope[there], slope[here]) << c << "," << r;
    }
}

TEST_F(Valley, ThreeReachesGiveRowsForEveryReach) {
  spec.reaches = 3;
  write_valley(files, spec);
  std::vector<std::string> lines;
  ASSERT_EQ(run(lines), 0);
  EXPECT_EQ(lines.end()[-2], " Number of reaches: 3");
  EXPECT_EQ(lines.back(), " Hillslope cells traced: 820 of 861 (95.2 %)");
  std::vector<std::string> ids;
  for (const std::string& r : table_records(files)) {
    const std::string id = fields(r)[0];
    if (ids.empty() || ids.back() != id) ids.push_back(id);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"-3", "-2", "-1", "1", "2", "3"}));
}

TEST_F(Valley, WithoutReachesTheOutputsHoldTheirStartValues) {
  write_valley(files, spec);
  ASSERT_TRUE(write_reaches(files.data("reaches"), {}));
  std::vector<std::string> lines;
  ASSERT_EQ(run(lines), 0);
  EXPECT_EQ(lines.end()[-2], " Number of reaches: 0");
  EXPECT_EQ(lines.back(), " Hillslope cells traced: 0 of 861 (0.0 %)");
  EXPECT_TRUE(table_records(files).empty());
  const std::size_t cells = 41 * 21;
  EXPECT_EQ(grid_cells(files, "fireveg_"), std::vector<float>(cells, -9999.0f));
  EXPECT_EQ(grid_cells(files, "fireclass_"), std::vector<float>(cells, -9999.0f));
  EXPECT_EQ(grid_cells(files, "fireslope_"), std::vector<float>(cells, -1.0f));
  EXPECT_EQ(grid_cells(files, "IDgrid_"), std::vector<float>(cells, 0.0f));
  const std::string header = kestrand::testing::read_text_file(files.data("severity_v1.hdr"));
  for (const std::string& prefix : kGrids)
    EXPECT_EQ(kestrand::testing::read_text_file(files.data(prefix + "v1.hdr")), header_of(prefix, header));
}

TEST_F(Valley, AnOutputThatCannotBeWrittenStopsTheRun) {
  write_valley(files, spec);
  kestrand::testing::make_dirs(files.data("fireclass_v1.flt"));
  std::vector<std::string> lines;
  EXPECT_EQ(run(lines), 1);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"  Unable to write c:\\data\\fireclass_v1.flt", " RETURN TO STOP"}));
  // The grids before it were written, the later ones not.
  EXPECT_TRUE(kestrand::testing::read_binary_file(files.data("fireveg_v1.flt")).size() == 41u * 21u * 4u);
  EXPECT_TRUE(kestrand::testing::read_binary_file(files.data("IDgrid_v1.flt")).empty());
}

}  // namespace
}  // namespace kestrand::mirrabel::testfix
