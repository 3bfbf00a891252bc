/*
 * Covers loading the parts of a shapefile into byte buffers and counting its records from the
 * index file. The fixture writes real point shapefiles with the table library, and the tests
 * compare the loaded bytes with the files on disk or damage those files first. The failure tests
 * also fix the exact console reports.
 */
#include "variants/sediment/shapefile_load.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datatable/vector_tables.h"
#include "inputfile/field_entry.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand::sediment {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using Lines = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// GoogleTest builds a new fixture for each test, so each one starts with an empty directory and
// must call write_points itself if it needs files.
class ShapefileLoad : public ::testing::Test {
 protected:
  TempDir dir;
  std::string base() const { return dir.file("pts"); }
  // Two points with one integer field, written by the table library.
  void write_points(int n = 2) {
    ATTRIBUTETYPE id = field_entry("ID", "I4", 6, 0);
    POINTVECTORTYPE t = newPointVectorObject(n, std::vector<ATTRIBUTETYPE>{id});
    for (int i = 1; i <= n; ++i) {
      t.setPointXY(i, 10.0 * i, 5.0 * i);
      t.WriteI4Value(1, i, i);
    }
    ConsoleCapture quiet;
    t.WritePointShapefile(base());
    // A fatal assertion in a helper leaves only the helper; the calling test runs on.
    ASSERT_EQ(t.status, 0);
  }
  Bytes file(const char* ext) const {
    const std::vector<unsigned char> b = kestrand::testing::read_binary_file(base() + ext);
    return Bytes(b.begin(), b.end());
  }
};

TEST_F(ShapefileLoad, ReadsTheComponentsAskedFor) {
  write_points();
  ConsoleCapture cap;
  ErrorList e;
  Bytes shp = {1, 2, 3}, dbf, shx;
  Load_shapefile(base() + "  ", e, &shp, &dbf, &shx);
  EXPECT_EQ(shp, file(".shp"));  // the earlier bytes replaced
  EXPECT_EQ(dbf, file(".dbf"));
  EXPECT_EQ(shx, file(".shx"));
  Bytes only;
  // A null pointer skips that component, so the index can be loaded alone.
  Load_shapefile(base(), e, nullptr, nullptr, &only);
  EXPECT_EQ(only, file(".shx"));
  EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

TEST_F(ShapefileLoad, FailuresEndTheLoad) {
  write_points();
  // Only the .dbf goes, leaving a good .shp and .shx, so empty buffers for those two show that the
  // load stopped early.
  std::filesystem::remove(base() + ".dbf");
  {
    ConsoleCapture cap;
    ErrorList e;
    Bytes shp, dbf, shx;
    Load_shapefile(base(), e, &shp, &dbf, &shx);
    // The missing .dbf ends the call before the .shp and .shx are looked at.
    EXPECT_TRUE(shp.empty());
    EXPECT_TRUE(shx.empty());
    // Two reports are expected, one from the size query with the full file name and one from the
    // loader with the base name only.
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: fsize in Utilities", " Error opening file " + base() + ".dbf",
                                  "", " ERROR: Load_shapefile in Utilities",
                                  " fsize returned zero file length for " + base()}));
  }
  ConsoleCapture cap;
  ErrorList e;
  // With no buffers passed there is nothing to load, which counts as an error even though the
  // files may exist.
  Load_shapefile(base(), e);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: Load_shapefile in Utilities", " No shapefile components specified"}));
}

TEST_F(ShapefileLoad, RecordCountFromTheIndexHeader) {
  write_points(2);
  // An index file has a 100-byte header and 8 bytes per record: 100 + 2 * 8 = 116. In 16-bit words
  // that is 58, and (58 - 50) / 4 gives the 2 records.
  EXPECT_EQ(file(".shx").size(), 116u);  // 58 words
  EXPECT_EQ(NumRecordsInShapefile(base()), 2);
  // The comparison with an outside reader runs only where GDAL is installed.
  if (kestrand::testing::gdal_available()) {
    const auto info = kestrand::testing::ogrinfo_summary(base() + ".shp");
    EXPECT_NE(info.output.find("Feature Count: 2"), std::string::npos) << info.output;
  }
  write_points(5);
  EXPECT_EQ(NumRecordsInShapefile(base()), 5);
  // 50 words: no record.
  Bytes header = file(".shx");
  header.resize(100);
  // Bytes 24 to 27 hold the file length in words, most significant byte first, so the 50 goes into
  // the last of them.
  header[24] = 0, header[25] = 0, header[26] = 0, header[27] = 50;
  kestrand::testing::write_binary_file(base() + ".shx",
                                       std::vector<unsigned char>(header.begin(), header.end()));
  EXPECT_EQ(NumRecordsInShapefile(base()), 0);
}

TEST_F(ShapefileLoad, MissingOrShortIndexGivesZeroAfterAReport) {
  {
    ConsoleCapture cap;
    // No points were written, so the index does not exist. This report names the base without an
    // extension, while the one for a short file adds ".shx".
    EXPECT_EQ(NumRecordsInShapefile(base()), 0);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: NumRecordsInShapefile in DataTableModule",
                                  " File could not be opened for read-access", " FILE: " + base()}));
  }
  // Twenty bytes stop short of the length field at byte 24.
  kestrand::testing::write_binary_file(base() + ".shx", std::vector<unsigned char>(20, 0));
  ConsoleCapture cap;
  EXPECT_EQ(NumRecordsInShapefile(base()), 0);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: NumRecordsInShapefile in DataTableModule",
                   " Error in reading file: EOR or EOF encountered", " FILE: " + base() + ".shx"}));
}

}  // namespace
}  // namespace kestrand::sediment
