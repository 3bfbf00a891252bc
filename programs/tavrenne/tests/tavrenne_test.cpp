#include "tavrenne/tavrenne.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand::tavrenne {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using kestrand::testing::write_text_file;
using Lines = std::vector<std::string>;

// A drive folder (standing for d:) with "work\Kestrand\tavrenne.txt" and grids under "g".
class TavrenneTest : public ::testing::Test {
 protected:
  TempDir drive;
  Lines console;

  void SetUp() override {
    drive.map_drive('d');
    std::filesystem::create_directories(drive.file("work/Kestrand"));
    std::filesystem::create_directories(drive.file("g"));
  }
  void control(const std::string& text) { write_text_file(drive.file("work/Kestrand/tavrenne.txt"), text); }
  // A grid "g/<name>": its header lines as given and its cells as little-endian floats.
  void grid(const std::string& name, const std::string& header, const std::vector<float>& cells) {
    write_text_file(drive.file("g/" + name + ".hdr"), header);
    std::string bytes(cells.size() * 4, '\0');
    if (!cells.empty()) std::memcpy(bytes.data(), cells.data(), bytes.size());
    write_text_file(drive.file("g/" + name + ".flt"), bytes);
  }
  static std::string header(int ncols, int nrows, const std::string& extra = "") {
    return "ncols " + std::to_string(ncols) + "\nnrows " + std::to_string(nrows) +
           "\nxllcorner 500.5\nyllcorner 1000.25\ncellsize 30\n" + extra + "byteorder LSBFIRST\n";
  }
  int run_with(const std::vector<std::string>& args) {
    ConsoleCapture capture;
    const int status = run_main([&] { return run(args, kestrand::console()); });
    console = capture.lines();
    return status;
  }
  std::vector<float> cells(const std::string& name) {
    const std::vector<unsigned char> bytes =
        kestrand::testing::read_binary_file(drive.file("g/" + name + ".flt"));
    std::vector<float> v(bytes.size() / 4);
    if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * 4);
    return v;
  }
  bool exists(const std::string& rel) const { return std::filesystem::exists(drive.file(rel)); }
};

const std::string kHeaderText =
    "NCOLS        3\r\nNROWS        2\r\nXLLCORNER         500.500\r\nYLLCORNER        1000.250\r\n"
    "CELLSIZE     30.000\r\nNODATA_VALUE  -9999.000\r\nBYTEORDER     LSBFIRST\r\n\r\n\r\n";

TEST_F(TavrenneTest, ProductOfTwoGridsWithTheFixedHeader) {
  control("\n'\\g\\a'\n\\g\\b, the second grid\n\n\\g\\out\n");
  // The first grid's nodata is -1 ("nodata" line), the second's 7 (NODATA_VALUE line): a cell is
  // missing where its own grid declares it so; -1 in the second grid and -9999 in the first are data.
  grid("a", header(3, 2, "nodata -1\n"), {1.5f, 2.0f, -1.0f, 3.0f, 0.1f, -9999.0f});
  grid("b", header(3, 2, "NODATA_VALUE 7\n"), {2.0f, -1.0f, 5.0f, 7.0f, 0.3f, 2.0f});
  ASSERT_EQ(run_with({"d:"}), 0);
  EXPECT_TRUE(console.empty());
  const std::vector<float> want = {3.0f, -2.0f, -9999.0f, -9999.0f, 0.1f * 0.3f, -9999.0f * 2.0f};
  EXPECT_EQ(cells("out"), want);
  EXPECT_EQ(kestrand::testing::read_text_file(drive.file("g/out.hdr")), kHeaderText);

  // A NODATA_VALUE line gives the nodata value too.
  grid("a", header(3, 2, "NODATA_value -9999\n"), {1.5f, 2.0f, -1.0f, 3.0f, 0.1f, -9999.0f});
  ASSERT_EQ(run_with({"d:"}), 0);
  EXPECT_EQ(cells("out"), (std::vector<float>{3.0f, -2.0f, -5.0f, -9999.0f, 0.1f * 0.3f, -9999.0f}));

  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  const auto info = kestrand::testing::gdal_aaigrid(drive.file("g/out.flt"));
  ASSERT_EQ(info.status, 0) << info.output;
  const Lines grid = kestrand::testing::split_lines(info.output);
  ASSERT_EQ(grid.size(), 8u) << info.output;
  EXPECT_EQ(grid[2], "xllcorner    500.500000000000");
  EXPECT_EQ(grid[3], "yllcorner    1000.250000000000");
  EXPECT_EQ(grid[4], "cellsize     30.000000000000");
  EXPECT_EQ(grid[5], "NODATA_value  -9999");
  EXPECT_EQ(grid[6], " 3.0 -2 -5");
}

// Without an argument the drive is c:; an argument is cut to two characters.
TEST_F(TavrenneTest, DriveFromTheFirstArgument) {
  control("\\g\\a\n\\g\\b\n\\g\\out\n");
  grid("a", header(1, 1), {2.0f});
  grid("b", header(1, 1), {4.0f});
  ASSERT_EQ(run_with({"d:\\other"}), 0);
  EXPECT_EQ(cells("out"), std::vector<float>{8.0f});
  TempDir c;
  c.map_drive('c');
  EXPECT_EQ(run_with({}), 1);
  EXPECT_EQ(console, (Lines{"  Error opening c:\\work\\Kestrand\\tavrenne.txt"}));
}

TEST_F(TavrenneTest, StopsWithoutWritingAnything) {
  struct Case {
    std::string control;
    std::string firstHeader;  // "" : no first header file
    bool firstRaster = true;
    std::string secondHeader = header(3, 2);
    bool secondRaster = true;
    Lines console;
  } cases[] = {
      {"\\g\\a\n\\g\\b\n\\g\\out\n",
       header(3, 2),
       true,
       header(3, 3),
       true,
       {"  Grid dimensions do not match: d:\\g\\b.hdr against d:\\g\\a.hdr"}},
      {"\\g\\a\n\\g\\b\n\\g\\out\n",
       header(3, 2),
       true,
       "NCOLS 4\nnrows 7\n",
       true,
       {"  Grid dimensions do not match: d:\\g\\b.hdr against d:\\g\\a.hdr"}},
      // The second grid's frame must lie on the first's: cell size and corner included, both named.
      {"\\g\\a\n\\g\\b\n\\g\\out\n",
       header(3, 2),
       true,
       "ncols 3\nnrows 2\nxllcorner 500.5\nyllcorner 1000.25\ncellsize 0.3\n",
       true,
       {"  Grid frames do not match: cellsize 0.3 in d:\\g\\b.hdr, 30.0 in d:\\g\\a.hdr"}},
      {"\\g\\a\n\\g\\b\n\\g\\out\n",
       header(3, 2),
       true,
       "ncols 3\nnrows 2\nxllcorner 530.5\nyllcorner 1000.25\ncellsize 30\n",
       true,
       {"  Grid frames do not match: xllcorner 530.5 in d:\\g\\b.hdr, 500.5 in d:\\g\\a.hdr"}},
      {"\\g\\a\n\\g\\b\n\\g\\out\n",
       header(3, 2),
       true,
       "ncols 3\nnrows 2\nxllcorner 500.5\nyllcorner 1000\ncellsize 30\n",
       true,
       {"  Grid frames do not match: yllcorner 1000.0 in d:\\g\\b.hdr, 1000.25 in d:\\g\\a.hdr"}},
      {"\\g\\a\n\\g\\b\n\\g\\out\n",
       header(3, 2),
       true,
       "ncols 3\nnrows 2\nxllcorner 500.5\ncellsize 30\n",
       true,
       {"  Header d:\\g\\b.hdr lacks yllcorner"}},
      {"\\g\\a\n\\g\\b\n\\g\\out\n", header(3, 2), false, header(3, 2), true, {"  Cannot find d:\\g\\a"}},
      {"\\g\\a\n\\g\\b\n\\g\\out\n", header(3, 2), true, header(3, 2), false, {"  Cannot find d:\\g\\b"}},
      // A missing header is named; with its raster missing too, the grid is.
      {"\\g\\a\n\\g\\b\n\\g\\out\n", "", true, header(3, 2), true, {"  Cannot find d:\\g\\a.hdr"}},
      {"\\g\\a\n\\g\\b\n\\g\\out\n", "", false, header(3, 2), true, {"  Cannot find d:\\g\\a"}},
      // A name that brings its own drive letter is put behind the run's drive, and not found.
      {"c:\\g\\a\n\\g\\b\n\\g\\out\n", header(3, 2), true, header(3, 2), true, {"  Cannot find d:c:\\g\\a"}},
      {"\\g\\a\n\\g\\b\n\\g\\out\n",
       "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\nCellsize 30\n",
       true,
       header(3, 2),
       true,
       {"  Header d:\\g\\a.hdr lacks cellsize"}},
      {"\\g\\a\n\\g\\b\n\\g\\out\n",
       "NCOLS 3.0\n",
       true,
       header(3, 2),
       true,
       {"  Error reading NCOLS in d:\\g\\a.hdr"}},
      {"\\g\\a\n\\g\\b\n\\g\\out\n",
       header(0, 2),
       true,
       header(3, 2),
       true,
       {"  ReadHeader failed for d:\\g\\a.hdr: NCOLS must be positive"}},
      {"\\g\\a\n\n\\g\\b\n",
       header(3, 2),
       true,
       header(3, 2),
       true,
       {"  Too few grid names in d:\\work\\Kestrand\\tavrenne.txt"}},
      // No second header: no check, and its raster is read with the first grid's counts.
      {"\\g\\a\n\\g\\b\n\\g\\out\n", header(3, 2), true, "", false, {"  Cannot find d:\\g\\b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.console.front());
    std::filesystem::remove_all(drive.file("g"));
    std::filesystem::create_directories(drive.file("g"));
    control(c.control);
    grid("a", c.firstHeader, std::vector<float>(6, 1.0f));
    if (c.firstHeader.empty()) std::filesystem::remove(drive.file("g/a.hdr"));
    if (!c.firstRaster) std::filesystem::remove(drive.file("g/a.flt"));
    grid("b", c.secondHeader, std::vector<float>(6, 1.0f));
    if (c.secondHeader.empty()) std::filesystem::remove(drive.file("g/b.hdr"));
    if (!c.secondRaster) std::filesystem::remove(drive.file("g/b.flt"));
    EXPECT_EQ(run_with({"d:"}), 1);
    EXPECT_EQ(console, c.console);
    EXPECT_FALSE(exists("g/out.flt"));
    EXPECT_FALSE(exists("g/out.hdr"));
  }
}

// A header without a usable frame (no rows, a cell size not above 0) or one whose data files cannot
// hold its cells (2^31 - 1 columns over 24 bytes, a second raster a row short) is refused with the
// header, the file and the reason before anything is sized or written: no product, no temporary.
TEST_F(TavrenneTest, AFrameTheFilesCannotHoldIsRefusedBeforeAnything) {
  const struct {
    std::string firstHeader;
    size_t firstCells;
    size_t secondCells;
    std::string reason;
  } cases[] = {
      {header(4, 0), 0, 0, "NROWS must be positive"},
      {header(3, -5), 6, 6, "NROWS must be positive"},
      {header(2147483647, 0), 6, 6, "NROWS must be positive"},
      {"ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 0\n", 6, 6, "CELLSIZE must be positive"},
      {"ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize -90\n", 6, 6, "CELLSIZE must be positive"},
      {header(2147483647, 1), 6, 6, "d:\\g\\a.flt is too short: 24 of 8589934588 bytes"},
      {header(3, 2), 6, 3, "d:\\g\\b.flt is too short: 12 of 24 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstHeader);
    std::filesystem::remove_all(drive.file("g"));
    std::filesystem::create_directories(drive.file("g"));
    control("\\g\\a\n\\g\\b\n\\g\\out\n");
    grid("a", c.firstHeader, std::vector<float>(c.firstCells, 1.0f));
    grid("b", "", std::vector<float>(c.secondCells, 1.0f));
    std::filesystem::remove(drive.file("g/b.hdr"));
    EXPECT_EQ(run_with({"d:"}), 1);
    EXPECT_EQ(console, (Lines{"  ReadHeader failed for d:\\g\\a.hdr: " + c.reason}));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(drive.file("g")))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.flt", "a.hdr", "b.flt"}));
  }
}

// A cell is missing where its own grid declares it so, whatever the value (a byte raster's 255, an
// Int16 raster's 32767, a float raster's -3.4028235e38): the product in either order equals the
// product of the same grids declaring -9999, cell for cell, header for header.
TEST_F(TavrenneTest, EachGridsOwnNodataIsMissingInBothOrders) {
  const std::vector<float> gep = {1.0f, 2.0f, 3.0f, 4.0f, -9999.0f, 6.0f, 7.0f, 8.0f, 9.0f};
  auto sev = [](float nodata) {
    return std::vector<float>{nodata, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 3.0f, 1.0f, 0.0f};
  };
  const std::vector<float> want = {-9999.0f, 4.0f, 6.0f, 8.0f, -9999.0f, 12.0f, 21.0f, 8.0f, 0.0f};
  auto product = [&](const std::string& first, const std::string& second) {
    control("\\g\\" + first + "\n\\g\\" + second + "\n\\g\\out\n");
    EXPECT_EQ(run_with({"d:"}), 0);
    EXPECT_TRUE(console.empty()) << console.front();
    return std::pair(cells("out"), kestrand::testing::read_text_file(drive.file("g/out.hdr")));
  };
  grid("gep", header(3, 3, "NODATA_VALUE -9999\n"), gep);
  grid("sev", header(3, 3, "NODATA_VALUE -9999\n"), sev(-9999.0f));
  const auto reference = product("gep", "sev");
  ASSERT_EQ(reference.first, want);
  EXPECT_EQ(product("sev", "gep"), reference);
  for (const char* nodata : {"255", "32767", "-3.4028235e38", "3.4028235e38"}) {
    SCOPED_TRACE(nodata);
    float value = 0.0f;
    ASSERT_TRUE(parse_list_real(nodata, value));
    grid("sev", header(3, 3, std::string("NODATA_VALUE ") + nodata + "\n"), sev(value));
    EXPECT_EQ(product("gep", "sev"), reference);
    EXPECT_EQ(product("sev", "gep"), reference);
  }
}

// A cell that holds no finite number (NaN, an infinity) is missing in the product, in either grid,
// counted in one WARNING line naming its file.
TEST_F(TavrenneTest, NonFiniteCellsAreMissingWithOneWarningPerFile) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  control("\\g\\a\n\\g\\b\n\\g\\out\n");
  grid("a", header(3, 2), {nan, 2.0f, inf, 3.0f, 1.0f, nan});
  grid("b", header(3, 2), {2.0f, -inf, 2.0f, 2.0f, 2.0f, 2.0f});
  ASSERT_EQ(run_with({"d:"}), 0);
  EXPECT_EQ(cells("out"), (std::vector<float>{-9999.0f, -9999.0f, -9999.0f, 6.0f, 2.0f, -9999.0f}));
  EXPECT_EQ(
      console,
      (Lines{"  WARNING: 3 cells of d:\\g\\a.flt hold no finite number (NaN or infinity); read as missing",
             "  WARNING: 1 cell of d:\\g\\b.flt holds no finite number (NaN or infinity); read as missing"}));
}

TEST(TavrenneExecutable, ExitsOneOnAnErrorStop) {
  TempDir d;
  const auto result = kestrand::testing::run_command(
      "KESTRAND_DRIVE_Q=" + kestrand::testing::shell_quote(d.path()) + " " + TAVRENNE_EXE + " q:");
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_EQ(result.output, "  Error opening q:\\work\\Kestrand\\tavrenne.txt\n");
}

}  // namespace
}  // namespace kestrand::tavrenne
