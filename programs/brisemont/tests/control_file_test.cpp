// The control folder, the names derived from the shapefile's name, the statistic type and the
// basin ID list of Brisemont's control file.
#include "brisemont/control_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrand::brisemont {
namespace {

TEST(ControlFolder, DefaultsAndGainsOneFinalSeparator) {
  struct Case {
    std::vector<std::string> args;
    std::string folder;
  };
  const std::string long_folder = "c:\\" + std::string(200, 'x');
  const std::vector<Case> cases = {
      {{}, "c:\\work\\Kestrand\\cdf\\"},
      {{"c:\\runs\\cdf"}, "c:\\runs\\cdf\\"},
      {{"c:\\runs\\cdf\\"}, "c:\\runs\\cdf\\"},
      {{"c:\\runs\\cdf   "}, "c:\\runs\\cdf\\"},
      {{"/tmp/runs/"}, "/tmp/runs/"},
      {{"  d:\\cdf", "ignored"}, "  d:\\cdf\\"},
      {{""}, "\\"},
      {{"   "}, "\\"},
      // Folder names are not cut: the separator is appended behind the whole name.
      {{long_folder}, long_folder + "\\"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(control_folder(c.args), c.folder) << (c.args.empty() ? "" : c.args[0]);
}

TEST(ShapeNames, GridIdFollowsTheFirstUnderscoreOfTheFileNameOnly) {
  struct Case {
    std::string line;
    std::string base, grid_id, data_path;
  };
  const std::vector<Case> cases = {
      {"c:\\work\\basins_1007.shp", "c:\\work\\basins_1007", "1007", "c:\\work\\"},
      {"d:\\my_data\\basins_7.shp   ", "d:\\my_data\\basins_7", "7", "d:\\my_data\\"},
      {"d:\\my_data\\plain.shp", "d:\\my_data\\plain", "plain", "d:\\my_data\\"},
      {"b_2_x.shp", "b_2_x", "2_x", ""},
      {"/data/set_a/basins_3.shp", "/data/set_a/basins_3", "3", "/data/set_a/"},
      // The last four characters go whatever they are.
      {"c:\\d\\basins_7", "c:\\d\\basi", "basi", "c:\\d\\"},
      {"a.sh", "", "", ""},
  };
  for (const Case& c : cases) {
    ControlValues v;
    set_shape_names(v, c.line);
    EXPECT_EQ(v.SHAPE_BASE, c.base) << c.line;
    EXPECT_EQ(v.GRID_ID, c.grid_id) << c.line;
    EXPECT_EQ(v.DATA_PATH, c.data_path) << c.line;
  }
}

TEST(StatisticType, ExactWordInTheFirstTenColumns) {
  struct Case {
    std::string line;
    CdfMode mode;
  };
  const std::vector<Case> cases = {
      {"A", kAllCdf},
      {"I", kEachCdf},
      {"AMEAN", kAllMean},
      {"IMEAN", kEachMean},
      {"  AMEAN", kAllMean},
      {"  I  ", kEachCdf},
      {"AMEAN     trailing", kAllMean},  // text from column 11 on is not read
      {"AMEAN x", kUnknownMode},
      {"amean", kUnknownMode},
      {"A MEAN", kUnknownMode},
      {"", kUnknownMode},
      {"       IMEAN", kUnknownMode},  // the word does not fit in the first 10 columns
  };
  for (const Case& c : cases) EXPECT_EQ(cdf_mode_of(c.line), c.mode) << '"' << c.line << '"';
}

TEST(BasinIds, OneIntegerPerLineUntilTheFirstNonInteger) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::int32_t> ids;
  };
  const std::vector<Case> cases = {
      {{"17", "23", "23"}, {17, 23, 23}},
      {{"17 18"}, {17}},
      {{"17,18"}, {17}},
      {{"17/comment"}, {17}},
      {{"", "17", "   ", "\t", "23", ""}, {17, 23}},
      {{"17", "23", "word", "40"}, {17, 23}},
      {{"  -3", "+4", "\t21"}, {-3, 4, 21}},
      // A line whose first item is empty gives no ID and the list goes on.
      {{",5", "  /", "9"}, {9}},
      {{"12.0", "5"}, {}},
      {{"5E2"}, {}},
      {{"2147483647", "2147483648", "1"}, {2147483647}},
      {{"'17'"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = {"shape", "prefix", "A"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(read_basin_ids(lines, 3), c.ids) << (c.lines.empty() ? "" : c.lines[0]);
  }
}

}  // namespace
}  // namespace kestrand::brisemont
