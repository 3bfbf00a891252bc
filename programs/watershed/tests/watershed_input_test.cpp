// The watershed keyword reader: the failures of the keyword pass and the pour-point list (each
// stops the run before any raster is written), the mode forms, names and list growth.
#include "watershed/watershed_input.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "watershed_fixture.h"

namespace kestrand::watershed::testing {
namespace {

namespace fs = std::filesystem;

class WatershedInput : public WatershedRunTest {
 protected:
  // Runs with `body` after the DEM and reach lines; returns the console text.
  std::string run_failing(const std::string& body, bool withHeader = true) {
    const std::string input = withHeader ? write_input(body) : dir.file("bare.txt");
    if (!withHeader) kestrand::testing::write_text_file(input, body);
    ConsoleCapture cap;
    EXPECT_EQ(run_with({input}), 1) << body << cap.text();
    EXPECT_FALSE(fs::exists(out("b.flt"))) << body;
    return cap.text();
  }
  std::string head(const std::string& arguments = "OUTPUT FLT FILE = ") {
    return "DELINEATE WATERSHED: " + arguments +
           (arguments.find("FILE") != std::string::npos ? out("b") : "") + "\nPOUR POINT LIST:\n";
  }
};

// Each case: the keyword file's body and the text the run ends with (the joined error lines).
TEST_F(WatershedInput, FailuresStopWithTheirMessage) {
  const std::string valleyPoint = std::to_string(centre_x(8)) + ", " + std::to_string(centre_y(12));
  struct Case {
    std::string body;
    std::string last;
  };
  const std::vector<Case> cases = {
      {"DELINEATE WATERSHED: BY X-Y\nPOUR POINT LIST:\n" + valleyPoint + ", 1\nEND:\n",
       "Input file, OUTPUT FLT FILE not specified"},
      {head() + "55.0, 66.0\nEND:\n", "Input File, error reading POUR POINT LIST"},
      {head("BY REACH, OUTPUT FLT FILE = ") + "101\nEND:\n", "Input File, error reading POUR POINT LIST"},
      {head() + "\"\", 1, 2\nEND:\n", "Input File, POUR POINT LIST, error reading X value"},
      {head() + "abc, 1, 2\nEND:\n", "Input File, POUR POINT LIST, error reading X value"},
      {head() + "1.0, y, 2\nEND:\n", "Input File, POUR POINT LIST, error reading Y value"},
      {head() + "1.0, 2.0, 2.5\nEND:\n", "Input File, POUR POINT LIST, error reading basin ID"},
      {head("BY REACH, OUTPUT FLT FILE = ") + "r1, 2\nEND:\n",
       "Input File, POUR POINT LIST, error reading reach ID"},
      {head() + valleyPoint + ", 1\nEND\n", "Input File, error reading POUR POINT LIST"},
      {head() + valleyPoint + ", 1\n", "Input File, error reading POUR POINT LIST (hit end of file)"},
      {"DELINEATE WATERSHED: OUTPUT FLT FILE = " + out("b") + "\nPOINTS:\n" + valleyPoint + ", 1\nEND:\n",
       "Input File, POUR POINT LIST must follow DELINEATE WATERSHED"},
      {head() + "END LIST:\n", "No pour points specified"},
      {head() + valleyPoint + ", 1\nEND:\n" + head() + valleyPoint + ", 2\nEND:\n",
       "Input File, only one DELINEATE WATERSHED block is allowed"},
      {"DELINEATE WATERSHED:\n", "Input file, missing argument for DELINEATE WATERSHED"},
      {"DEM ID:\n", "Input file, missing argument for DEM ID"},
      {"DATA DIRECTORY:\n", "Input file, missing argument for DATA DIRECTORY"},
      {"INPUT SHAPEFILE:\n", "Input File, missing argument for INPUT SHAPEFILE"},
      {"INPUT SHAPEFILE: " + out("none.shp") + "\n",
       "Cannot find INPUT REACH SHAPEIFILE\r\nFile: " + out("none")},
      {"REFERENCE SHAPEFILE:\n", "Input file, missing argument for keyword REFERENCE SHAPEFILE"},
      {"REFERENCE SHAPEFILE: FILE = " + out("ref.shp") + "\n",
       "Cannot find reference shapefile data file " + out("ref") + ".dat"},
      {"DEM ID: nothere\n" + head() + valleyPoint + ", 1\nEND:\n", "resolveDEMname failed"},
      {head() + "-50.0, -50.0, 1\nEND:\n", "Error reading drainage area"},
  };
  for (const Case& c : cases) {
    const std::string text = run_failing(c.body);
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), c.last.size() + 1)), c.last + "\n") << c.body;
  }
  // Without any reach shapefile (also by coordinates), and without a readable input file.
  std::string text = run_failing(
      "DATA DIRECTORY: " + data_path() + "\nDEM ID: t\n" + head() + valleyPoint + ", 1\nEND:\n", false);
  EXPECT_TRUE(text.ends_with("\nINPUT REACH SHAPEFILE not specified\n")) << text;
  ConsoleCapture cap;
  EXPECT_EQ(run_with({out("none.txt")}), 1);
  EXPECT_TRUE(cap.text().ends_with("\nNewInputFile failed for " + out("none.txt") + "\n")) << cap.text();
}

// The mode forms of the DELINEATE WATERSHED line and of the list head; names lose ".flt"; a
// REFERENCE SHAPEFILE whose ".dat" exists is accepted; other keywords and lower-case ones are
// passed over; a sixth pour point grows the list.
TEST_F(WatershedInput, ModeFormsNamesAndGrowth) {
  kestrand::testing::write_text_file(out("ref.dat"), "x");
  struct Case {
    std::string arguments;  // of the DELINEATE WATERSHED line
    std::string headArguments;
    bool byReach;
  };
  const std::vector<Case> cases = {
      {"OUTPUT FLT FILE = " + out("b.flt"), "", false},
      {"BY REACH, OUTPUT FILE = " + out("b"), "", true},
      {"BY X-Y = no, OUTPUT FLT RASTER = " + out("b"), "", true},
      {"BY REACH = no, OUTPUT FILE = " + out("b"), "", false},
      {"BY REACH =, OUTPUT FILE = " + out("b"), "", false},
      {"BY XY = .true., OUTPUT FILE = " + out("b"), "BY REACH", true},
      {"BY REACH, OUTPUT FILE = " + out("b"), "BY XY, OUTPUT FILE = " + out("other"), false},
  };
  const std::string x = std::to_string(centre_x(8));
  for (const Case& c : cases) {
    std::string list;
    for (int k = 1; k <= 6; ++k)
      list += c.byReach ? (k % 2 ? "101, " : "102, ") + std::to_string(k) + "\n"
                        : x + ", " + std::to_string(centre_y(2 * k)) + ", " + std::to_string(k) + "\n";
    const std::string input = write_input(
        "REFERENCE SHAPEFILE: " + out("ref") + "\ndelineate watershed: OUTPUT FILE = " + out("lower") +
        "\nDELINEATE  WATERSHED: x\nSOME KEYWORD: 1\nDELINEATE WATERSHED: " + c.arguments +
        "\nPOUR POINT LIST: " + c.headArguments + "\n" + list + "END LIST:\n");
    ConsoleCapture cap;
    ASSERT_EQ(run_with({input}), 0) << c.arguments << cap.text();
    const std::vector<std::string> lines = cap.lines();
    EXPECT_TRUE(has_line(lines, " Output flt raster: " + out("b"))) << c.arguments;
    EXPECT_TRUE(has_line(lines, " Pour points: 6")) << c.arguments;
    EXPECT_EQ(has_line(lines, " Using reach IDs"), c.byReach) << c.arguments;
    for (int k = 1; k <= 6; ++k) EXPECT_TRUE(has_line(lines, " Delineating basin " + std::to_string(k))) << k;
    EXPECT_TRUE(fs::exists(out("b.flt")));
    EXPECT_FALSE(fs::exists(out("lower.flt")));
    EXPECT_FALSE(fs::exists(out("other.flt")));
    fs::remove(out("b.flt"));
  }
}

// The pour points' basins by coordinates, six of them, nested one in the next up the channel:
// every floor row holds the identifier of the nearest pour point at or below it.
TEST_F(WatershedInput, SixNestedPourPointsKeepTheirOwnCells) {
  std::string list;
  for (int k = 1; k <= 6; ++k)
    list += std::to_string(centre_x(8)) + ", " + std::to_string(centre_y(3 * k)) + ", " +
            std::to_string(10 * k) + "\n";
  ConsoleCapture cap;
  ASSERT_EQ(run_with({write_input("DELINEATE WATERSHED: OUTPUT FILE = " + out("six") +
                                  "\nPOUR POINT LIST:\n" + list + "END:\n")}),
            0)
      << cap.text();
  const std::vector<float> cells = read_cells(out("six"));
  ASSERT_EQ(cells.size(), static_cast<size_t>(valley::kCols * valley::kRows));
  for (int r = 1; r <= valley::kRows; ++r) {
    const int k = (r + 2) / 3;  // the pour point at row 3k is the nearest at or below row r
    const float want = k <= 6 ? 10.0f * static_cast<float>(k) : -9999.0f;
    for (int c = 1; c <= valley::kCols; ++c) EXPECT_EQ(cells[valley::at(c, r)], want) << c << "," << r;
  }
}

}  // namespace
}  // namespace kestrand::watershed::testing
