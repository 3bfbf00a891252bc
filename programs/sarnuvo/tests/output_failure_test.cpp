// Outputs Sarnuvo cannot write: a CSV table in a folder that does not exist (the shapefile before
// it is written), and a disk that fills in the middle of the shapefile (a file-size limit on the
// executable; the run stops there, as it does after any failed output). Exit status 1, the failed
// output named by its writer's report, and no file of it left, not even a temporary.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "programs/sarnuvo/tests/sarnuvo_fixture.h"
#include "tests/support/limited_run.h"

namespace kestrand::sarnuvo::testing {
namespace {

namespace fs = std::filesystem;

// The inputs, and the downstream-ID table the run writes beside the reaches before its outputs.
const std::set<std::string> kInputs = {
    "elev_t.flt", "elev_t.hdr", "in.txt", "reaches.shp", "reaches.shx", "reaches.dbf", "reaches_downID.csv"};

std::string keywords(const std::string& csv) {
  return "PATH: c:\\\nDEM ID: t\nINPUT SHAPEFILE: FILE = c:\\reaches.shp, ID FIELD = ID\n"
         "OUTPUT SHAPEFILE: c:\\out_reaches\nOUTPUT CSV FILE: " +
         csv + "\nATTRIBUTE LIST:\nDOWNID:\nLENGTH_M:\nEND LIST:\n";
}

TEST(SarnuvoOutputFailure, CsvInAMissingFolderIsNamedAfterTheShapefileIsWritten) {
  SarnuvoFolder f;
  const RunResult r = run_sarnuvo(f.keywords("in.txt", keywords("c:\\none\\out_reaches.csv")));
  EXPECT_EQ(r.status, 1) << r.text;
  EXPECT_TRUE(r.has_line(" Created shapefile c:\\out_reaches")) << r.text;
  EXPECT_TRUE(r.has_line(" FILE: c:\\none\\out_reaches.csv")) << r.text;
  EXPECT_EQ(r.lines.back(), "WriteCSVfile failed") << r.text;
  std::set<std::string> want = kInputs;
  want.insert({"out_reaches.shp", "out_reaches.shx", "out_reaches.dbf"});
  EXPECT_EQ(kestrand::testing::folder_listing(f.path()), want);
  if (!kestrand::testing::gdal_available()) return;
  EXPECT_NE(kestrand::testing::ogrinfo_summary(f.file("out_reaches.shp")).output.find("Feature Count: 3"),
            std::string::npos);
}

// Three two-vertex reaches make a .shp of 364 bytes and a .dbf and .shx of less than 300: a
// 300-byte limit cuts the .shp. The older shapefile of that name goes too.
TEST(SarnuvoOutputFailure, ShapefileCutByAFullDiskLeavesNoFileOfIt) {
  SarnuvoFolder f;
  SarnuvoFolder::write_reaches(f.file("out_reaches"));
  const std::string in = f.keywords("in.txt", keywords("c:\\out_reaches.csv"));
  const kestrand::testing::CommandResult r = kestrand::testing::run_with_file_limit(SARNUVO_EXE, {in}, 300);
  EXPECT_EQ(r.status, 1) << r.output;
  const std::vector<std::string> lines = kestrand::testing::split_lines(r.output);
  EXPECT_NE(std::find(lines.begin(), lines.end(), " FILE: c:\\out_reaches.shp"), lines.end()) << r.output;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "WriteShapefile failed"), lines.end()) << r.output;
  EXPECT_EQ(kestrand::testing::folder_listing(f.path()), kInputs);
}

}  // namespace
}  // namespace kestrand::sarnuvo::testing
