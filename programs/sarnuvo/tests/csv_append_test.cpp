// The CSV column append on small reach tables: column types and values joined by ID, later rows
// over earlier ones, unmatched and unreadable rows, duplicate reach IDs, tables without an ID
// field, header-only files; and the append inside a whole run.
#include "sarnuvo/csv_append.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datatable/table_open.h"
#include "inputfile/field_entry.h"
#include "sarnuvo_fixture.h"

namespace kestrand::sarnuvo::testing {
namespace {

// A reach table of one I4 field "ID" (the ID field, unless `withId` is false) holding `ids`.
CHANNELNETWORK_TYPE reach_table(const std::vector<std::int32_t>& ids, bool withId = true) {
  CHANNELNETWORK_TYPE t;
  NewDataTable(t, std::nullopt, std::vector<ATTRIBUTETYPE>{field_entry("ID", "I4", 8, 0)},
               static_cast<std::int64_t>(ids.size()));
  for (size_t i = 0; i < ids.size(); ++i) t.WriteI4Value(1, static_cast<std::int64_t>(i + 1), ids[i]);
  t.IDfield = withId ? 1 : 0;
  return t;
}

struct Appended {
  std::vector<std::string> lines;
};

Appended append(CHANNELNETWORK_TYPE& t, const TempDir& dir, const std::string& csv,
                const std::string& idField) {
  kestrand::testing::write_text_file(dir.file("table"), csv);
  ConsoleCapture capture;
  AppendCsvFile(t, dir.file("table"), idField, "table", console());
  return {capture.lines()};
}

std::int32_t i4(const CHANNELNETWORK_TYPE& t, std::int32_t f, std::int64_t r) {
  std::int32_t v = 0;
  t.ReadI4Value(f, r, v);
  return v;
}
float r4(const CHANNELNETWORK_TYPE& t, std::int32_t f, std::int64_t r) {
  float v = 0.0f;
  t.ReadR4Value(f, r, v);
  return v;
}
std::string text(const CHANNELNETWORK_TYPE& t, std::int32_t f, std::int64_t r) {
  std::string v;
  t.ReadCharValue(f, r, v);
  return v;
}

TEST(AppendCsvFile, JoinsEveryColumnByIdLaterRowsOverwritingWhereTheyHaveValues) {
  TempDir dir;
  CHANNELNETWORK_TYPE t = reach_table({11, 12, 13, 14});
  const Appended a = append(t, dir,
                            "NAME,RID,COUNT,SCORE,BIG\n"
                            "alpha,12,5,1.5,1\n"
                            "beta,11,7,2.25,2\n"
                            ",12,,3.5,\n"
                            "far,99,1,1.0,3\n"
                            "low,-4,1,1.0,4\n"
                            "gamma,13,4\n"
                            "# a comment line\n"
                            "delta,14,8,0.125,5000000000\n",
                            "RID");
  ASSERT_EQ(a.lines.size(), 3u);
  EXPECT_EQ(a.lines[0], " Appending data from table to reach dbf file");
  EXPECT_EQ(a.lines[1], " WARNING Missing fields, line 7");
  EXPECT_EQ(a.lines[2], " Data fields appended: 5");

  // The new fields follow ID in column order, typed by their values.
  ASSERT_EQ(t.FieldCount(), 6);
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"NAME", "C "}, {"RID", "I4"}, {"COUNT", "I4"}, {"SCORE", "R4"}, {"BIG", "I8"}};
  for (std::int32_t f = 2; f <= 6; ++f) {
    EXPECT_EQ(t.field(f).name, fields[f - 2].first);
    EXPECT_EQ(t.field(f).type, fields[f - 2].second) << t.field(f).name;
  }
  EXPECT_EQ(t.field(5).decCnt, 3);
  EXPECT_EQ(t.field(2).length, 5);

  // Reach 12: the later row's SCORE, the earlier row's COUNT, NAME and BIG (later items empty).
  EXPECT_EQ(text(t, 2, 2), "alpha");
  EXPECT_EQ(i4(t, 3, 2), 12);
  EXPECT_EQ(i4(t, 4, 2), 5);
  EXPECT_FLOAT_EQ(r4(t, 5, 2), 3.5f);
  EXPECT_EQ(t.field(6).I8[1], 1);
  // Reach 11 from its one row; reach 13's short row fills the items it has.
  EXPECT_EQ(text(t, 2, 1), "beta");
  EXPECT_EQ(i4(t, 4, 1), 7);
  EXPECT_FLOAT_EQ(r4(t, 5, 1), 2.25f);
  EXPECT_EQ(i4(t, 4, 3), 4);
  EXPECT_FLOAT_EQ(r4(t, 5, 3), -9999.0f);
  EXPECT_EQ(t.field(6).I8[2], -9999);
  EXPECT_EQ(text(t, 2, 3), "gamma");
  EXPECT_EQ(t.field(6).I8[3], 5000000000LL);
  EXPECT_FLOAT_EQ(r4(t, 5, 4), 0.125f);
}

TEST(AppendCsvFile, RowsWithoutAnIntegerIdAreSkippedWithOneWarningEach) {
  TempDir dir;
  CHANNELNETWORK_TYPE t = reach_table({1, 2, 3});
  const Appended a = append(t, dir, "RID,V\n1,10\n,20\n2.5,30\nx,40\n3,50\n", "RID");
  const std::string file = dir.file("table");
  ASSERT_EQ(a.lines.size(), 5u);
  EXPECT_EQ(a.lines[1], " WARNING: ID item is empty or not an integer in " + file + ", line 3; row skipped");
  EXPECT_EQ(a.lines[2], " WARNING: ID item is empty or not an integer in " + file + ", line 4; row skipped");
  EXPECT_EQ(a.lines[3], " WARNING: ID item is empty or not an integer in " + file + ", line 5; row skipped");
  EXPECT_EQ(a.lines[4], " Data fields appended: 2");
  EXPECT_EQ(i4(t, 3, 1), 10);
  EXPECT_EQ(i4(t, 3, 2), -9999);
  EXPECT_EQ(i4(t, 3, 3), 50);
}

TEST(AppendCsvFile, IdTablesEdgeCases) {
  TempDir dir;
  // Two reaches with one ID: the later record gets the row.
  CHANNELNETWORK_TYPE dup = reach_table({5, 5});
  append(dup, dir, "RID,V\n5,1\n", "RID");
  EXPECT_EQ(i4(dup, 3, 1), -9999);
  EXPECT_EQ(i4(dup, 3, 2), 1);
  // No ID field: every reach has the ID -9999, and only rows of that ID join, to the last record.
  CHANNELNETWORK_TYPE none = reach_table({5, 6}, false);
  append(none, dir, "RID,V\n5,1\n-9999,2\n", "RID");
  EXPECT_EQ(i4(none, 3, 1), -9999);
  EXPECT_EQ(i4(none, 3, 2), 2);
  // Very sparse IDs join as dense ones do.
  CHANNELNETWORK_TYPE sparse = reach_table({1, 2000000000, -2000000000});
  append(sparse, dir, "RID,V\n2000000000,7\n-2000000000,8\n1,9\n", "RID");
  EXPECT_EQ(i4(sparse, 3, 1), 9);
  EXPECT_EQ(i4(sparse, 3, 2), 7);
  EXPECT_EQ(i4(sparse, 3, 3), 8);
  // A header-only file: the columns are added without values and still counted.
  CHANNELNETWORK_TYPE empty = reach_table({1});
  const Appended a = append(empty, dir, "RID,V\n", "RID");
  EXPECT_EQ(a.lines.back(), " Data fields appended: 2");
  EXPECT_EQ(empty.FieldCount(), 3);
  // A column of an existing field's name is added beside it.
  CHANNELNETWORK_TYPE same = reach_table({1});
  append(same, dir, "ID,RID\n4,1\n", "RID");
  ASSERT_EQ(same.FieldCount(), 3);
  EXPECT_EQ(same.field(2).name.substr(0, 2), "ID");
  EXPECT_EQ(i4(same, 1, 1), 1);
  EXPECT_EQ(i4(same, 2, 1), 4);
}

TEST(AppendCsvFile, WholeRunJoinsAFileNamedWithoutExtension) {
  SarnuvoFolder f;
  kestrand::testing::write_text_file(f.file("extra"),
                                     "RID,FLOW,CLASS,NOTE\n12,1.5,2,upper west\n13,2.5,3,upper east\n"
                                     "13,,4,\n");
  const std::string keywords =
      std::string(kTemplateKeywords) + "APPEND CSV FILE: FILE = c:\\extra, ID = RID\n";
  const RunResult r = run_sarnuvo(f.keywords("in.txt", keywords));
  ASSERT_EQ(r.status, 0) << r.text;
  EXPECT_TRUE(r.has_line(" Appending data from c:\\extra to reach dbf file")) << r.text;
  EXPECT_TRUE(r.has_line(" Data fields appended: 4")) << r.text;
  const std::vector<std::string> lines = csv_lines(f.file("out_reaches.csv"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(items(lines[0]),
            (std::vector<std::string>{"ID", "DOWNID", "LENGTH_M", "RID", "FLOW", "CLASS", "NOTE"}));
  const std::vector<std::string> r11 = items(lines[1]), r12 = items(lines[2]), r13 = items(lines[3]);
  ASSERT_EQ(r13.size(), 7u);
  EXPECT_EQ(r11[0], "11");
  EXPECT_EQ(r11[3], "-9999");
  EXPECT_EQ(r11[4].substr(0, 5), "-9999");
  EXPECT_EQ(r12[3], "12");
  EXPECT_EQ(r12[4].substr(0, 3), "1.5");
  EXPECT_EQ(r12[6], "upper west");
  EXPECT_EQ(r13[4].substr(0, 3), "2.5");
  EXPECT_EQ(r13[5], "4");
  EXPECT_EQ(r13[6], "upper east");
}

}  // namespace
}  // namespace kestrand::sarnuvo::testing
