// tools/d8-to-esri run as a user runs it: Dorvique's D8 codes (1 east, counter-clockwise to 8
// south-east) become ESRI's (1 east, clockwise in powers of two: 2 south-east ... 128 north-east)
// in headerless little-endian 16-bit rows, the northern row first; cells without a direction (-1)
// and nodata cells become 0; a value that is no D8 code stops it with a message naming the cell and
// no output file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::run_command;
using testing::shell_quote;
using testing::TempDir;

const std::string kConverter = std::string(KESTRAND_TOOLS_DIR) + "/d8-to-esri";

// A 5 x 2 float grid in Dorvique's layout (header, then rows of little-endian real32).
void write_d8(const TempDir& dir, const std::string& base, const std::vector<float>& cells) {
  testing::write_text_file(
      dir.file(base + ".hdr"),
      " NCOLS      5\n NROWS      2\n XLLCORNER  1000.0\n YLLCORNER  2000.0\n CELLSIZE   10.0\n"
      " NODATA_VALUE    -9999\n BYTEORDER     LSBFIRST\n");
  std::string bytes(cells.size() * 4, '\0');
  std::memcpy(bytes.data(), cells.data(), bytes.size());
  testing::write_text_file(dir.file(base + ".flt"), bytes);
}

CommandResult convert(const TempDir& dir, const std::string& in, const std::string& out) {
  return run_command("python3 " + shell_quote(kConverter) + " " + shell_quote(dir.file(in)) + " " +
                     shell_quote(dir.file(out)));
}

TEST(D8ToEsri, MapsEveryCodeAndWritesNoDirectionAsZero) {
  TempDir dir;
  write_d8(dir, "d8", {1, 2, 3, 4, 5, 6, 7, 8, -1, -9999});
  for (const char* in : {"d8", "d8.flt"}) {
    SCOPED_TRACE(in);
    const CommandResult r = convert(dir, in, "dir_x.rst");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "Wrote " + dir.file("dir_x.rst") + ": 5 columns x 2 rows of ESRI flow directions\n");
    const std::vector<unsigned char> bytes = testing::read_binary_file(dir.file("dir_x.rst"));
    ASSERT_EQ(bytes.size(), 20u);
    std::vector<int> codes;
    for (size_t i = 0; i < bytes.size(); i += 2)
      codes.push_back(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    // east, north-east, north, north-west, west, south-west, south, south-east, none, nodata
    EXPECT_EQ(codes, (std::vector<int>{1, 128, 64, 32, 16, 8, 4, 2, 0, 0}));
  }
}

TEST(D8ToEsri, AValueThatIsNoCodeStopsWithoutAnOutput) {
  TempDir dir;
  write_d8(dir, "d8", {1, 2, 3, 4, 5, 6, 7, 8, 1, 2});
  write_d8(dir, "bad", {1, 2, 3, 4, 5, 6, 9, 8, 1, 2});
  const CommandResult r = convert(dir, "bad", "dir_x.rst");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output,
            "d8-to-esri: " + dir.file("bad") + ".flt: column 2, row 2 holds 9, not a D8 code 1..8\n");
  EXPECT_FALSE(fs::exists(dir.file("dir_x.rst")));

  // A data file shorter than its header says, and a grid without its header.
  testing::write_text_file(dir.file("d8.flt"), std::string(36, '\0'));
  const CommandResult shortFile = convert(dir, "d8", "dir_x.rst");
  EXPECT_EQ(shortFile.status, 1);
  EXPECT_EQ(shortFile.output,
            "d8-to-esri: " + dir.file("d8") + ".flt holds 36 bytes; its header asks for 40\n");
  fs::remove(dir.file("d8.hdr"));
  const CommandResult noHeader = convert(dir, "d8", "dir_x.rst");
  EXPECT_EQ(noHeader.status, 1);
  EXPECT_EQ(noHeader.output,
            "d8-to-esri: cannot read " + dir.file("d8") + ".hdr: No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir.file("dir_x.rst")));
}

// The rows are converted one at a time into a part file that becomes the output only at the end:
// a bad value in the last row leaves an earlier output as it was and no part file behind.
TEST(D8ToEsri, ABadLastRowLeavesAnEarlierOutputAsItWas) {
  TempDir dir;
  write_d8(dir, "d8", {1, 2, 3, 4, 5, 6, 7, 8, 1, 2});
  ASSERT_EQ(convert(dir, "d8", "dir_x.rst").status, 0);
  const std::vector<unsigned char> before = testing::read_binary_file(dir.file("dir_x.rst"));
  write_d8(dir, "bad", {1, 2, 3, 4, 5, 6, 7, 8, 1, 0.5f});
  const CommandResult r = convert(dir, "bad", "dir_x.rst");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output,
            "d8-to-esri: " + dir.file("bad") + ".flt: column 5, row 2 holds 0.5, not a D8 code 1..8\n");
  EXPECT_EQ(testing::read_binary_file(dir.file("dir_x.rst")), before);
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir.path()))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bad.flt", "bad.hdr", "d8.flt", "d8.hdr", "dir_x.rst"}));
}

}  // namespace
}  // namespace kestrand
