// Whole Corvasse runs, in-process and as the executable: the product of the sample DEM and a
// thresholded slope grid checked cell by cell and by GDAL, the reference frame, the threshold
// operators, the scalar, and the stops that leave no output raster.
#include "corvasse/corvasse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand::corvasse {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<float>>;

// Takes the base name without extension and returns the raw 4-byte cells in file order, row after
// row. The header is not consulted, so callers check the frame separately. An empty file gives an
// empty vector and skips the copy.
std::vector<float> read_cells(const std::string& base) {
  const std::vector<unsigned char> bytes = kestrand::testing::read_binary_file(base + ".flt");
  std::vector<float> cells(bytes.size() / 4);
  if (!cells.empty()) std::memcpy(cells.data(), bytes.data(), cells.size() * 4);
  return cells;
}

// Googletest builds a new fixture for each test, so each one has its own folder and the short
// names a, b and p never meet those of another test.
class CorvasseRun : public ::testing::Test {
 protected:
  TempDir dir;

  std::string f(const std::string& name) const { return dir.file(name); }
  // The defaults give each grid the same corner and cell size, so grids of equal shape line up
  // cell by cell. A test passes its own values only when the frame matters.
  void raster(const std::string& name, const Rows& rows, double xll = 0.0, double yll = 0.0,
              double cs = 10.0) {
    kestrand::testing::write_tiny_flt(f(name), rows, xll, yll, cs);
  }
  // The file name is fixed, so each call replaces the previous input file. The returned path
  // serves as the first run argument.
  std::string input(const std::string& body) {
    kestrand::testing::write_text_file(f("in.txt"), body);
    return f("in.txt");
  }
  // Goes through the same run_main wrapper as the executable, so a RunStopped comes back as status
  // 1 and does not escape into the test.
  int run_with(const std::vector<std::string>& args) {
    return run_main([&] { return run(args, console()); });
  }
  bool written(const std::string& base) const { return std::filesystem::exists(base + ".flt"); }
};

// 2 x elevation x (slope, or 0 where the slope is above 0.3), -9999 where a factor is nodata.
TEST_F(CorvasseRun, SampleDemTimesThresholdedSlopeScaledByTwo) {
  for (const char* ext : {".flt", ".hdr"})
    std::filesystem::copy_file(std::string(KESTRAND_EXAMPLES) + "/jacksboro/elev_jb" + ext,
                               f(std::string("elev_jb") + ext));
  const std::vector<float> elev = read_cells(f("elev_jb"));
  constexpr int ncols = 323, nrows = 343;
  ASSERT_EQ(elev.size(), static_cast<size_t>(ncols) * nrows);
  Rows slope(nrows, std::vector<float>(ncols));
  // The values run from 0.00 to 0.60 in steps of 0.01, so they fall on both sides of the 0.3
  // threshold. For example, row 0, column 1 gives 17 / 100 = 0.17 and is kept, while row 1, column
  // 0 gives 0.31 and is reset. The other condition scatters missing cells, beginning with the very
  // first one.
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c)
      slope[r][c] =
          (r * 7 + c * 3) % 50 == 0 ? -9999.0f : static_cast<float>((r * 31 + c * 17) % 61) / 100.0f;
  // This corner and cell size lay the slope grid exactly over the elevation grid, so index k means
  // the same place in both when the cells are compared below.
  raster("slope", slope, 195120.0, 4038840.0, 90.0);

  // A fixed clock makes the start line predictable.
  set_clock_source([] { return LocalDateTime{2024, 3, 5, 14, 7, 9, 0}; });
  ConsoleCapture cap;
  const int status = run_with({input(
      "INPUT RASTER FILE LIST:\n" + f("elev_jb.flt") + "\n" + f("slope.flt") +
      ", THRESHOLD > 0.3, RESET = 0\nEND LIST:\nSCALAR: 2\nOUTPUT RASTER FILE: " + f("product.flt") + "\n")});
  // Cleared before the first assertion: a failing ASSERT leaves the test at once, and the fixed
  // clock would then stay set for later tests.
  set_clock_source({});
  ASSERT_EQ(status, 0) << cap.text();
  // Each text line carries one more leading blank than the string passed to free_line. Both
  // rasters were given with .flt but are listed without it, and entry 1 is the reference because
  // no entry is marked.
  const Lines want = {" " + std::string(49, '='),
                      "              PROGRAM Corvasse",
                      "               September 24, 2013",
                      " " + std::string(49, '-'),
                      " Started March 5, 2024 at 2:07 PM",
                      "",
                      " Rasters to multiply:",
                      "   " + f("elev_jb") + " (REFERENCE)",
                      "   " + f("slope") + " THRESHOLD APPLIED",
                      " " + std::string(67, '-'),
                      " scalar: 2.0",
                      "",
                      " Created output flt raster file " + f("product"),
                      ""};
  const Lines lines = cap.lines();
  // The two extra lines are the closing times. They are compared by their beginnings only, since
  // rfind with position 0 matches nowhere but at the start of the line.
  ASSERT_EQ(lines.size(), want.size() + 2) << cap.text();
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<long>(want.size())), want);
  EXPECT_EQ(lines[want.size()].rfind(" Started March 5, 2024 at 2:07:", 0), 0u);
  EXPECT_EQ(lines[want.size() + 1].rfind(" Done    March 5, 2024 at", 0), 0u);

  const std::vector<float> out = read_cells(f("product"));
  ASSERT_EQ(out.size(), elev.size());
  int nodata = 0, zeroed = 0;
  for (int r = 0; r < nrows; ++r)
    for (int c = 0; c < ncols; ++c) {
      const size_t k = static_cast<size_t>(r) * ncols + c;
      const float e = elev[k], s = slope[r][c];
      // The expected value is built with the same 4-byte operations in the same order as the run,
      // product first and scalar second, which is why exact equality can be asked for. A missing
      // cell must stay -9999 and not be scaled to -19998.
      float want_cell = -9999.0f;
      if (e != -9999.0f && s != -9999.0f) {
        want_cell = e * (s > 0.3f ? 0.0f : s);
        want_cell = want_cell * 2.0f;
      }
      nodata += want_cell == -9999.0f;
      zeroed += s > 0.3f;
      ASSERT_EQ(out[k], want_cell) << "col " << c + 1 << " row " << r + 1;
    }
  // These two counts prove that the loop really met missing cells and reset cells; without them
  // the comparison could pass on data that exercises neither rule.
  EXPECT_GT(nodata, 0);
  EXPECT_GT(zeroed, 0);

  // The GDAL part comes last, so a skip here still leaves the cell comparison done.
  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  const kestrand::testing::CommandResult info = kestrand::testing::gdalinfo_json(f("product.flt"));
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("\"size\":[\n    323,\n    343\n  ]"), std::string::npos)
      << info.output.substr(0, 600);
  EXPECT_NE(info.output.find("195120.0"), std::string::npos);
  // The upper edge of the grid: 4038840 + 343 rows x 90 = 4069710.
  EXPECT_NE(info.output.find("4069710.0"), std::string::npos);
}

TEST_F(CorvasseRun, ReferenceMarkOnEntryTwoGivesItsFrame) {
  // Entry 1: 4 x 4 cells from (0, 0); entry 2: 2 x 2 cells from (10, 10), on entry 1's lattice.
  raster("a", {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
  raster("b", {{2, 2}, {2, 2}}, 10.0, 10.0);
  ConsoleCapture cap;
  // The mark stands before the file name here, which works because read_entry tests each argument
  // on its own. Without the mark the reference index would stay 1 and the product would have 4 x 4
  // cells.
  ASSERT_EQ(run_with({input("INPUT RASTER FILE LIST:\n" + f("a") + "\nREFERENCE, " + f("b") +
                            "\nEND:\nOUTPUT RASTER FILE: " + f("p") + "\n")}),
            0)
      << cap.text();
  std::istringstream hdr(kestrand::testing::read_text_file(f("p.hdr")));
  std::map<std::string, double> frame;
  std::string label;
  double value = 0.0;
  // Stops after five label and value pairs, which are all the frame needs. The map makes the
  // comparison independent of the order of the header lines.
  for (int i = 0; i < 5 && hdr >> label >> value; ++i) frame[label] = value;
  EXPECT_EQ(frame, (std::map<std::string, double>{
                       {"NCOLS", 2}, {"NROWS", 2}, {"XLLCORNER", 10}, {"YLLCORNER", 10}, {"CELLSIZE", 10}}));
  // Each cell takes entry 1's cell at the same place: columns 2-3, rows 2-3.
  EXPECT_EQ(read_cells(f("p")), (std::vector<float>{12, 14, 20, 22}));
  EXPECT_NE(cap.text().find("   " + f("b") + " (REFERENCE)\n"), std::string::npos);
}

TEST_F(CorvasseRun, ThresholdEqualScalarZeroAndLongListsAcrossTwoBlocks) {
  const float t = 0.3f;
  // The next 4-byte real above 0.3. It must survive the "=" test, which shows that the comparison
  // has no tolerance.
  const float above = std::nextafter(t, 1.0f);
  raster("a", {{t, above}, {-9999.0f, 4.0f}});
  for (const char* n : {"o1", "o2", "o3", "o4", "o5", "o6"}) raster(n, {{1, 1}, {1, 2}});
  // Two list blocks give 1 + 3 + 3 = 7 entries. One closes with END and the other with END LIST,
  // as any keyword containing END closes a list.
  std::string list = "INPUT RASTER FILE LIST:\n" + f("a") + ", THRESHOLD = 0.3, RESET = 7\n";
  for (const char* n : {"o1", "o2", "o3"}) list += f(n) + "\n";
  list += "END:\nINPUT RASTER FILE LIST:\n";
  for (const char* n : {"o4", "o5", "o6"}) list += f(n) + "\n";
  list += "END LIST:\nSCALAR MULTIPLIER: 0\nOUTPUT RASTER FILE: " + f("p") + "\n";
  ConsoleCapture cap;
  ASSERT_EQ(run_with({input(list)}), 0) << cap.text();
  // Only the cell exactly equal to 0.3 is reset; six factors of 2 in the last cell; no scaling.
  EXPECT_EQ(read_cells(f("p")), (std::vector<float>{7.0f, above, -9999.0f, 256.0f}));
  // A multiplier of 0 means no scaling, so the summary has no scalar line and the cells are not
  // zeroed: the last one is 4 x 64 = 256.
  EXPECT_EQ(cap.text().find("scalar:"), std::string::npos);
  EXPECT_NE(cap.text().find("   " + f("o6") + "\n"), std::string::npos);
}

// A reference raster whose nodata lies far from -9999 (below or above the data): its missing cell
// stays missing through the reset of the cells below the threshold, and the output declares the
// value that cell holds.
TEST_F(CorvasseRun, MissingCellOfAnyNodataValueIsNeverReset) {
  // The negative values pass the "< 0.05" test, so only the nodata check keeps the cell from being
  // reset. The large positive ones do not pass it, but must still be seen as missing by the
  // multiplication and the scaling.
  for (const double nodata : {-3.4028234663852886e+38, 3.4028234663852886e+38, 32767.0, -32768.0}) {
    SCOPED_TRACE(nodata);
    const float nd = static_cast<float>(nodata);
    kestrand::testing::write_tiny_flt(f("slope"),
                                      {{0.03125f, 0.25f, 0.5f}, {0.75f, nd, 0.0078125f}, {1.5f, 2, 0.125f}},
                                      0.0, 0.0, 10.0, nodata);
    raster("one", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    ConsoleCapture cap;
    ASSERT_EQ(run_with({input("INPUT RASTER FILE LIST:\nREFERENCE, " + f("slope") +
                              ", THRESHOLD < 0.05, RESET = 0\n" + f("one") +
                              "\nEND:\nSCALAR MULTIPLIER: 100\nOUTPUT RASTER FILE: " + f("p") + "\n")}),
              0)
        << cap.text();
    // The inputs are exact binary fractions, so the products are exact too: 0.125 x 100 = 12.5.
    // The cells 0.03125 and 0.0078125 lie below 0.05 and become 0.
    EXPECT_EQ(read_cells(f("p")), (std::vector<float>{0, 25, 50, 75, -9999, 0, 150, 200, 12.5f}));
    EXPECT_NE(kestrand::testing::read_text_file(f("p.hdr")).find(" NODATA_VALUE  -9999.0\n"),
              std::string::npos);
    // The input's own header is never rewritten.
    EXPECT_NE(kestrand::testing::read_text_file(f("slope.hdr")).find("NODATA_VALUE "), std::string::npos);
  }
}

TEST_F(CorvasseRun, DriveLetterNamesAfterAKeyword) {
  // Makes the c: names of the input file lead to the test's own folder, where the product is read
  // back.
  dir.map_drive('C');
  raster("a", {{1, 2}, {3, 4}});
  ConsoleCapture cap;
  ASSERT_EQ(
      run_with({input("INPUT RASTER FILE LIST:\nFILE: c:\\a.flt, THRESHOLD >= 3, RESET = -1\nFILE: c:\\a\n"
                      "END LIST:\nOUTPUT RASTER FILE: c:\\p.flt\n")}),
      0)
      << cap.text();
  // The same raster is listed twice, with and without extension, and only the first entry has a
  // threshold: {1, 2, -1, -1} times {1, 2, 3, 4}.
  EXPECT_EQ(read_cells(f("p")), (std::vector<float>{1, 4, -3, -4}));
  EXPECT_NE(cap.text().find(" Created output flt raster file c:\\p\n"), std::string::npos) << cap.text();
}

TEST_F(CorvasseRun, UnknownOperatorIsReportedAndTheRasterEntersUnchanged) {
  raster("a", {{1, 2}, {3, 4}});
  ConsoleCapture cap;
  // The operator is the text before the equals sign, here "<x". It is not blank, so Threshold is
  // called, matches no comparison and only reports; the run goes on and ends with status 0.
  ASSERT_EQ(run_with({input("INPUT RASTER FILE LIST:\n" + f("a") + ", THRESHOLD <x= 2\nEND:\nSCALAR: -1\n" +
                            "OUTPUT RASTER FILE: " + f("p") + "\n")}),
            0);
  EXPECT_NE(cap.text().find(" ERROR: Threshold\n Unknown operation <x\n"), std::string::npos) << cap.text();
  // The scalar of -1 is the only change to the cells, so the raster went in as it was read.
  EXPECT_EQ(read_cells(f("p")), (std::vector<float>{-1, -2, -3, -4}));
}

TEST_F(CorvasseRun, StopsWriteNoRaster) {
  raster("a", {{1, 2}, {3, 4}});
  raster("short", {{1, 2}, {3, 4}});
  kestrand::testing::write_binary_file(f("short.flt"), {0, 0, 0, 0});  // header of 4 cells, data of 1
  // A reference header without its corner, and a raster whose cell size puts it on other ground.
  raster("nocorner", {{1, 2}, {3, 4}});
  // Must follow the raster() call, which writes a complete header under the same name.
  kestrand::testing::write_text_file(f("nocorner.hdr"), "NCOLS 2\nNROWS 2\nYLLCORNER 0\nCELLSIZE 10\n");
  raster("tiny", {{1, 2}, {3, 4}}, 0.0, 0.0, 0.01);
  const std::string out = "OUTPUT RASTER FILE: " + f("p") + "\n";
  // Each body must end the run on its message. The first one names the output ahead of the list,
  // because a list without END takes the lines after it as entries until the file runs out. An
  // empty list fails at the reference header, whose name is then blank. A failed first entry is
  // reported under the fixed name thisGrid, later ones under their file name. The short raster is
  // tried in both positions, with the intact one as reference each time.
  struct Case {
    std::string body;
    std::string message;
  } cases[] = {
      {out + "INPUT RASTER FILE LIST:\n" + f("a") + "\n", "Error reading INPUT RASTER FILE LIST"},
      {"INPUT RASTER FILE LIST:\n" + f("missing") + "\nEND:\n" + out,
       "Cannot find flt raster " + f("missing")},
      {"INPUT RASTER FILE LIST:\n" + f("a") + ", THRESHOLD > x\nEND:\n" + out,
       "Error reading THRESHOLD value x"},
      {"INPUT RASTER FILE LIST:\n" + f("a") + ", RESET = y\nEND:\n" + out, "Error reading RESET value y"},
      {"SCALAR:\n" + out, "Input file, missing argument for keyword SCALAR"},
      {"SCALER: MULTIPLY = two\n" + out, "Error reading scalar MULTIPLIER two"},
      {"OUTPUT RASTER FILE:\n", "Input file, missing argument for keyword OUTPUT RASTER FILE"},
      {"INPUT RASTER FILE LIST:\n" + f("a") + "\nEND:\n", "Input file, OUTPUT RASTER FILE not specified"},
      {"INPUT RASTER FILE LIST:\nEND:\n" + out, "Error reading header for"},
      {"INPUT RASTER FILE LIST:\n" + f("nocorner") + "\nEND:\n" + out,
       "Error reading header for " + f("nocorner")},
      {"INPUT RASTER FILE LIST:\n" + f("a") + "\n" + f("tiny") + "\nEND:\n" + out,
       "readGridFile failed for " + f("tiny")},
      {"INPUT RASTER FILE LIST:\n" + f("short") + "\n" + f("a") + ", REFERENCE\nEND:\n" + out,
       "readGridFile failed for thisGrid"},
      {"INPUT RASTER FILE LIST:\n" + f("a") + "\n" + f("short") + "\nEND:\n" + out,
       "readGridFile failed for " + f("short")},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so that the last line belongs to this run and not to an earlier
    // one.
    ConsoleCapture cap;
    EXPECT_EQ(run_with({input(c.body)}), 1) << c.body;
    const Lines lines = cap.lines();
    // Guards the index size() - 2 below, which would wrap around on a shorter list.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), c.message) << cap.text();
    EXPECT_EQ(lines[lines.size() - 2], "");
    // All cases share the output name p, so a raster left by one case would also fail the cases
    // after it.
    EXPECT_FALSE(written(f("p"))) << c.body;
  }
  ConsoleCapture cap;
  // Here the input file itself is missing, so this case cannot go through input(), which would
  // create one.
  EXPECT_EQ(run_with({f("nothing.txt")}), 1);
  EXPECT_EQ(cap.lines().back(), "NewInputFile failed for " + f("nothing.txt"));
}

TEST_F(CorvasseRun, WithoutArgumentThePathIsReadFromTheConsole) {
  raster("a", {{1, 2}, {3, 4}});
  const std::string in =
      input("INPUT RASTER FILE LIST:\n" + f("a") + "\nEND:\nOUTPUT RASTER FILE: " + f("p") + "\n");
  // The text given to the capture acts as console input: the path and the newline that ends the
  // answer to the prompt.
  ConsoleCapture cap(in + "\n");
  EXPECT_EQ(run_with({}), 0) << cap.text();
  EXPECT_NE(cap.text().find("Input file (full path): "), std::string::npos);
  // No SCALAR line is given, so the multiplier keeps its default of 0 and the single raster is
  // written unchanged.
  EXPECT_EQ(read_cells(f("p")), (std::vector<float>{1, 2, 3, 4}));
}

TEST_F(CorvasseRun, FailedWriteIsReportedAndExitsOne) {
  raster("a", {{1, 2}, {3, 4}});
  ConsoleCapture cap;
  // The folder no/such was never created, so the run gets through reading and multiplying and
  // fails only at the write.
  EXPECT_EQ(run_with({input("INPUT RASTER FILE LIST:\n" + f("a") +
                            "\nEND:\nOUTPUT RASTER FILE: " + f("no/such/p") + "\n")}),
            1);
  EXPECT_NE(cap.text().find(" writeFlt failed for " + f("no/such/p") + "\n"), std::string::npos)
      << cap.text();
  EXPECT_EQ(cap.text().find("Created output"), std::string::npos);
  // Unlike a stop, a failed write lets run() go on to its closing lines; the status 1 is its
  // return value.
  EXPECT_NE(cap.text().find(" Done    "), std::string::npos);
}

// Starts the built program as a child process, which also covers what the in-process tests pass
// by: the handling of argv in main and the exit status the system sees.
TEST(CorvasseExecutable, ExitStatusAndConsole) {
  TempDir d;
  kestrand::testing::write_tiny_flt(d.file("a"), {{1, 2}, {3, 4}}, 0, 0, 10);
  kestrand::testing::write_text_file(d.file("ok.txt"), "INPUT RASTER FILE LIST:\n" + d.file("a") +
                                                           "\nEND:\nSCALAR: 3\n" +
                                                           "OUTPUT RASTER FILE: " + d.file("p") + "\n");
  // The list has no END line, so the reader runs out of input inside it and stops the run.
  kestrand::testing::write_text_file(d.file("bad.txt"), "INPUT RASTER FILE LIST:\n" + d.file("a") + "\n");
  const auto ok = kestrand::testing::run_command(std::string(CORVASSE_EXE) + " " + d.file("ok.txt"));
  EXPECT_EQ(ok.status, 0) << ok.output;
  EXPECT_NE(ok.output.find(" Created output flt raster file " + d.file("p")), std::string::npos);
  EXPECT_EQ(read_cells(d.file("p")), (std::vector<float>{3, 6, 9, 12}));
  const auto bad = kestrand::testing::run_command(std::string(CORVASSE_EXE) + " " + d.file("bad.txt"));
  EXPECT_EQ(bad.status, 1) << bad.output;
  EXPECT_NE(bad.output.find("Error reading INPUT RASTER FILE LIST"), std::string::npos);
}

}  // namespace
}  // namespace kestrand::corvasse
