// Whole Sarnuvo runs on the three-reach fixture: the reach-only road (outputs, their order and
// fields, no node list), the output flags of existing fields and the ID field's output name, the
// stream-order check, the CSV append through a run and the run's first failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "inputfile/field_entry.h"
#include "sarnuvo_fixture.h"

namespace kestrand::sarnuvo::testing {
namespace {

namespace fs = std::filesystem;

TEST(SarnuvoRun, ReachOnlyRunWritesIdAndRequestedFieldsShapefileFirst) {
  SarnuvoFolder f;
  const RunResult r = run_sarnuvo(f.keywords("in.txt", kTemplateKeywords));
  ASSERT_EQ(r.status, 0) << r.text;

  // Banner, the input file, the outputs in their order, and no node work.
  ASSERT_GE(r.lines.size(), 4u);
  EXPECT_EQ(r.lines[0], " " + std::string(49, '='));
  EXPECT_EQ(r.lines[1], std::string(16, ' ') + "PROGRAM Sarnuvo");
  EXPECT_EQ(r.lines[2], std::string(17, ' ') + "March 3, 2014");
  EXPECT_EQ(r.lines[3], " " + std::string(49, '-'));
  EXPECT_TRUE(r.has_line(" Reading " + f.file("in.txt"))) << r.text;
  const int shp = r.line_index(" Created shapefile c:\\out_reaches");
  const int csv = r.line_index(" Created CSV file c:\\out_reaches");
  ASSERT_GE(shp, 0) << r.text;
  ASSERT_GE(csv, 0) << r.text;
  EXPECT_LT(shp, csv);
  EXPECT_FALSE(r.has_line(" Reading channel-node list"));
  EXPECT_FALSE(r.has_line(" Adding requested fields"));
  EXPECT_EQ(r.text.find(" Reading shapefile "), std::string::npos);
  EXPECT_FALSE(fs::exists(f.file("nodes_t.shp")));

  // Only the ID field and the requested fields, in both outputs.
  const std::vector<std::string> csvLines = csv_lines(f.file("out_reaches.csv"));
  ASSERT_EQ(csvLines.size(), 4u);
  EXPECT_EQ(csvLines[0].substr(csvLines[0].find_first_not_of(' ')), "ID,DOWNID,LENGTH_M");
  // The reach analyses fill the requested fields: the down reach's ID and the line's length.
  for (size_t k = 1; k <= 3; ++k) {
    const std::vector<std::string> v = items(csvLines[k]);
    ASSERT_EQ(v.size(), 3u) << csvLines[k];
    EXPECT_EQ(v[0], std::to_string(kReachIds[k - 1]));
    EXPECT_EQ(v[1], k == 1 ? "0" : "11") << csvLines[k];
    EXPECT_NEAR(std::stod(v[2]), kReachLengths[k - 1], 1e-3) << csvLines[k];
  }
  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL is not installed";
  const std::vector<std::string> fields = ogr_fields(f.file("out_reaches.shp"));
  ASSERT_EQ(fields.size(), 3u) << kestrand::testing::ogrinfo_summary(f.file("out_reaches.shp")).output;
  EXPECT_EQ(fields[0].substr(0, 4), "ID: ");
  EXPECT_EQ(fields[1].substr(0, 8), "DOWNID: ");
  EXPECT_EQ(fields[2], "LENGTH_M: Real");
  EXPECT_NE(kestrand::testing::ogrinfo_summary(f.file("out_reaches.shp")).output.find("Feature Count: 3"),
            std::string::npos);
}

TEST(SarnuvoRun, AppendNewFieldsPutsOldFieldsFirstAndAnIdEntryRenamesTheIdField) {
  SarnuvoFolder f;
  const std::string keywords =
      "PATH: c:\\\nDEM ID: t\nINPUT SHAPEFILE: c:\\reaches\nAPPEND NEW FIELDS:\n"
      "OUTPUT SHAPEFILE: FILE = c:\\out.shp\nOUTPUT CSV: c:\\out\n"
      "ATTRIBUTE LIST:\nID: SEG\nDOWNID:\nEND LIST:\n";
  const RunResult r = run_sarnuvo(f.keywords("in.txt", keywords));
  ASSERT_EQ(r.status, 0) << r.text;
  const std::vector<std::string> csvLines = csv_lines(f.file("out.csv"));
  ASSERT_EQ(csvLines.size(), 4u);
  EXPECT_EQ(csvLines[0].substr(csvLines[0].find_first_not_of(' ')), "SEG,LENGTH_M,AREA_KM2,DOWNID");
  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL is not installed";
  const std::vector<std::string> fields = ogr_fields(f.file("out.shp"));
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].substr(0, 5), "SEG: ");
  EXPECT_EQ(fields[1], "LENGTH_M: Real");
  EXPECT_EQ(fields[2], "AREA_KM2: Real");
  EXPECT_EQ(fields[3].substr(0, 8), "DOWNID: ");
}

TEST(SarnuvoRun, WithoutAnIdFieldNoOldFieldIsWrittenAndIdEntriesStay) {
  SarnuvoFolder f;
  LINEVECTORTYPE t;
  NewDataTable(
      t, std::nullopt,
      std::vector<ATTRIBUTETYPE>{field_entry("SEGNUM", "I4", 8, 0), field_entry("LENGTH_M", "R4", 12, 3)}, 1);
  t.initializeSegments();
  t.setSegmentXY(1, {55, 55}, {5, 45});
  t.WriteI4Value(1, 1, 7);
  t.WriteR4Value(2, 1, 40.0f);
  {
    ConsoleCapture quiet;
    t.WriteShapefile(f.file("plain"));
  }
  const std::string keywords =
      "PATH: c:\\\nDEM ID: t\nINPUT SHAPEFILE: c:\\plain\nOUTPUT CSV FILE: c:\\plain_out\n"
      "ATTRIBUTE LIST:\nID: SEG\nDOWNID:\nEND LIST:\n";
  const RunResult r = run_sarnuvo(f.keywords("in.txt", keywords));
  ASSERT_EQ(r.status, 0) << r.text;
  EXPECT_TRUE(r.has_line(" Reach ID field not identified")) << r.text;
  const std::vector<std::string> lines = csv_lines(f.file("plain_out.csv"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(items(lines[0]), (std::vector<std::string>{"ID", "DOWNID"}));
}

TEST(SarnuvoRun, StreamOrderStopsBeforeTheKeywordsAndReachStreamOrderPasses) {
  SarnuvoFolder f;
  // No reach shapefile is named: the keyword reader would stop the run if it were reached.
  const RunResult stopped =
      run_sarnuvo(f.keywords("order.txt", "ATTRIBUTE LIST:\nSTREAM ORDER:\nEND LIST:\n"));
  EXPECT_EQ(stopped.status, 1);
  EXPECT_NE(stopped.text.find("Stream order must by calculated in Omberlin"), std::string::npos)
      << stopped.text;
  EXPECT_EQ(stopped.text.find(" Reading " + f.file("order.txt")), std::string::npos);
  EXPECT_EQ(stopped.text.find("Input reach shapefile is not specified"), std::string::npos);

  const std::string passes =
      std::string(kTemplateKeywords) + "ATTRIBUTE LIST:\nREACH STREAM ORDER:\nEND LIST:\n";
  const RunResult r = run_sarnuvo(f.keywords("reach_order.txt", passes));
  EXPECT_EQ(r.status, 0) << r.text;
  EXPECT_EQ(r.text.find("Stream order must by calculated"), std::string::npos);
}

TEST(SarnuvoRun, FirstFailuresStopWithTheirMessage) {
  SarnuvoFolder f;
  struct Case {
    const char* keywords;
    std::vector<std::string> messages;
  } cases[] = {
      {"PATH: c:\\\nDEM ID: t\nINPUT SHAPEFILE: c:\\reaches\n",
       {"Error in input file " + f.file("no_output.txt"), "Output file is not specified"}},
      {"PATH: c:\\\nDEM ID: t\nOUTPUT CSV: c:\\out\n",
       {"Error in input file " + f.file("no_output.txt"), "Input reach shapefile is not specified"}},
      {"PATH: c:\\\nDEM ID: t\nINPUT SHAPEFILE: c:\\missing\nOUTPUT CSV: c:\\out\n",
       {"Cannot find input shapefile c:\\missing"}},
      {"PATH: c:\\\nDEM ID: nothere\nINPUT SHAPEFILE: c:\\reaches\nOUTPUT CSV: c:\\out\n",
       {"resolveDEMname failed"}},
  };
  for (const Case& c : cases) {
    const RunResult r = run_sarnuvo(f.keywords("no_output.txt", c.keywords));
    EXPECT_EQ(r.status, 1) << c.keywords;
    for (const std::string& m : c.messages)
      EXPECT_NE(r.text.find(m), std::string::npos) << m << "\n" << r.text;
    EXPECT_FALSE(fs::exists(f.file("out.csv")));
  }
  const RunResult missing = run_sarnuvo(f.file("absent.txt"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.text.find("NewInputFile failed"), std::string::npos) << missing.text;
}

TEST(SarnuvoRun, WithoutAnArgumentThePathIsAskedForAndCutAtABlank) {
  SarnuvoFolder f;
  f.keywords("in.txt", kTemplateKeywords);
  int status = -1;
  std::string text;
  {
    ConsoleCapture capture(f.file("in.txt") + " trailing words\n");
    status = run_main([&] { return run({}, console()); });
    text = capture.text();
  }
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("\nInput file (full path): "), std::string::npos) << text;
  EXPECT_NE(text.find("\n Reading " + f.file("in.txt") + "\n"), std::string::npos) << text;
  // An argument longer than 120 characters is not taken: the prompt is shown as well.
  {
    ConsoleCapture capture(f.file("in.txt") + "\n");
    status = run_main([&] { return run({std::string(121, 'x')}, console()); });
    text = capture.text();
  }
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("Input file (full path): "), std::string::npos);
}

TEST(SarnuvoRun, AnOutputKeywordWithoutAFileNameWritesNothingUnderABlankName) {
  SarnuvoFolder f;
  const std::string keywords =
      "PATH: c:\\\nDEM ID: t\nINPUT SHAPEFILE: c:\\reaches\nOUTPUT CSV FILE: FILE =\n"
      "OUTPUT SHAPEFILE: c:\\out\nATTRIBUTE LIST:\nDOWNID:\nEND LIST:\n";
  const RunResult r = run_sarnuvo(f.keywords("in.txt", keywords));
  ASSERT_EQ(r.status, 0) << r.text;
  EXPECT_TRUE(r.has_line(" Created shapefile c:\\out"));
  EXPECT_TRUE(r.has_line(" OUTPUT CSV FILE has no file name: no CSV file written")) << r.text;
  EXPECT_FALSE(fs::exists(f.file(".csv")));
  EXPECT_EQ(r.text.find("Created CSV file"), std::string::npos);
}

}  // namespace
}  // namespace kestrand::sarnuvo::testing
