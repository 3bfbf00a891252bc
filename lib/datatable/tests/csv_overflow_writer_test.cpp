// The CSV writer with the field-overflow check: record order, file names, the fitting of each type
// to its field, nodata codes, the overflow report of both builds, and a real CSV reader.
#include "datatable/csv_overflow_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "datatable/tests/table_fixture.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand::overflow_csv {
namespace {

using kestrand::testing::attr;
using kestrand::testing::ConsoleCapture;
using kestrand::testing::make_table;
using kestrand::testing::read_text_file;
using kestrand::testing::TempDir;
using Lines = std::vector<std::string>;

// Two records share id 5 and carry N = 1 and N = 3, so a sort that did not keep record order among
// equal ids could show up as 5,3 before 5,1.
TEST(OverflowCsv, RowsInAscendingIdEqualIdsInRecordOrderWithoutIdInRecordOrder) {
  TempDir dir;
  DATATABLETYPE t = make_table(4, {attr("ID", "I4", 5, 0), attr("N", "I4", 5, 0)});
  t.WriteI4Field(std::vector<std::int32_t>{5, 3, 5, 1}, 1);
  t.WriteI4Field(std::vector<std::int32_t>{1, 2, 3, 4}, 2);
  WriteCSVfile(t, dir.file("plain"));
  EXPECT_EQ(t.status, 0);
  // A line begins with one blank and ends in CR LF, the header included; the blank belongs to the
  // line, not to a column separator.
  EXPECT_EQ(read_text_file(dir.file("plain.csv")), " ID,N\r\n 5,1\r\n 3,2\r\n 5,3\r\n 1,4\r\n");
  // Field numbers count from 1, so this makes ID the sort key; the first write above ran without
  // one.
  t.IDfield = 1;
  WriteCSVfile(t, dir.file("byid"));
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(read_text_file(dir.file("byid.csv")), " ID,N\r\n 1,4\r\n 3,2\r\n 5,1\r\n 5,3\r\n");
}

TEST(OverflowCsv, FileNames) {
  TempDir dir;
  DATATABLETYPE t = make_table(1, {attr("A", "I4", 5, 0)});
  t.WriteI4Field(std::vector<std::int32_t>{7}, 1);
  // The suffix match respects case, so "result.CSV" gains a second extension, and "ab" is shorter
  // than the suffix it is compared with.
  for (auto [given, written] :
       std::vector<std::pair<std::string, std::string>>{{"result", "result.csv"},
                                                        {"kept.csv", "kept.csv"},
                                                        {"result.CSV", "result.CSV.csv"},
                                                        {"ab", "ab.csv"}}) {
    WriteCSVfile(t, dir.file(given));
    EXPECT_EQ(t.status, 0) << given;
    EXPECT_EQ(read_text_file(dir.file(written)), " A\r\n 7\r\n") << given;
  }
  // The directory no_dir is not created, so the open fails. The reported path is the one with the
  // extension added, not the name passed in.
  ConsoleCapture cap;
  WriteCSVfile(t, dir.file("no_dir/x"));
  EXPECT_EQ(t.status, -1);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: WriteCSV in DataTableModule", " File could not be opened for write-access",
                   " FILE: " + dir.file("no_dir/x.csv")}));
}

// The 4-byte real fitted to its field: the worked values, a value that leaves no number, zero.
TEST(OverflowCsv, FourByteRealFitsItsFieldOrIsRefused) {
  struct Case {
    float value;
    const char* text;  // as GetRealValue_sp writes it
    int length;
    const char* fitted;  // "" = overflow
  };
  // Digits are cut, not rounded: 99999.9 in 5 gives 99999, where rounding would give 100000. Room
  // for the integer digits is not enough by itself: 500.25 in 3 is refused. -0.5 in 1 would leave
  // a bare minus sign, and 12.500 in 10 gets no padding.
  const std::vector<Case> cases = {
      {123.4f, "123.400", 5, "123.4"},   {100.004f, "100.004", 5, "100.0"},
      {500.25f, "500.25", 3, ""},        {-0.5f, "-0.5", 1, ""},
      {0.0f, "0.000", 1, "0"},           {12.5f, "12.500", 10, "12.500"},
      {1234.5f, "1234.50", 6, "1234.5"}, {99999.9f, "99999.9", 5, "99999"},
      {99999.9f, "99999.9", 4, ""},
  };
  // The streamed text and length tell which row failed, since the rows share one expectation.
  for (const Case& c : cases)
    EXPECT_EQ(fit_r4_text(c.text, c.value, c.length), c.fitted) << c.text << " in " << c.length;
}

TEST(OverflowCsv, IntegersAndEightByteRealsAreNeverCut) {
  TempDir dir;
  // Lengths are set too small on purpose: 345 and 5000000000 go into 2 characters and 12345.6 into
  // 3. The integers and column E still come out whole, while the 4-byte column F is fitted to 5,
  // so 100.004 becomes 100.0.
  DATATABLETYPE t = make_table(2, {attr("I", "I4", 2, 0), attr("D", "R8", 3, 3), attr("E", "R8", 3, 1),
                                   attr("F", "R4", 5, 3), attr("L", "I8", 2, 0)});
  t.WriteI4Field(std::vector<std::int32_t>{345, 7}, 1);
  t.WriteR8Field(std::vector<double>{120.0, 1.5}, 2);
  t.WriteR8Field(std::vector<double>{12345.6, 2.0}, 3);
  t.WriteR4Field(std::vector<float>{123.4f, 100.004f}, 4);
  t.WriteI8Field(std::vector<std::int64_t>{5000000000LL, 12}, 5);
  WriteCSVfile(t, dir.file("wide"));
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(read_text_file(dir.file("wide.csv")),
            " I,D,E,F,L\r\n 345,120,12345.6,123.4,5000000000\r\n 7,1.5,2.0,100.0,12\r\n");
  // In the last field an 8-byte real keeps its point.
  DATATABLETYPE last = make_table(1, {attr("D", "R8", 3, 3)});
  // This is the value, type and length of column D above, where a comma followed and the text was
  // 120 without the point.
  last.WriteR8Field(std::vector<double>{120.0}, 1);
  WriteCSVfile(last, dir.file("last"));
  EXPECT_EQ(read_text_file(dir.file("last.csv")), " D\r\n 120.\r\n");
}

TEST(OverflowCsv, NodataReplacesNinesOnly) {
  TempDir dir;
  DATATABLETYPE t = make_table(5, {attr("I", "I4", 3, 0), attr("R", "R4", 12, 3), attr("D", "R8", 12, 2)});
  // -27 and -18 are multiples of nine but not made of nines alone, so a check by divisibility
  // would wrongly replace them; -9 is the shortest value that counts.
  t.WriteI4Field(std::vector<std::int32_t>{-9999, -9, -27, -18, -10}, 1);
  t.WriteR4Field(std::vector<float>{-9999.0f, -99.0f, -27.0f, -10.5f, 4.0f}, 2);
  t.WriteR8Field(std::vector<double>{-9.0, -999.0, -18.0, 1.25, -9999.0}, 3);
  // A replaced 8-byte real does not follow its field's decimals: D has 2, yet the code appears
  // with six. That holds for the -9999.0 in the last record too, which already equals the code.
  WriteCSVfile(t, dir.file("coded"), -9999);
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(read_text_file(dir.file("coded.csv")),
            " I,R,D\r\n -9999,-9999.000,-9999.000000\r\n -9999,-9999.000,-9999.000000\r\n"
            " -27,-27.000,-18.00\r\n -18,-10.500,1.25\r\n -10,4.000,-9999.000000\r\n");
  // Without a code every value keeps its own digits.
  WriteCSVfile(t, dir.file("plain"));
  EXPECT_EQ(read_text_file(dir.file("plain.csv")),
            " I,R,D\r\n -9999,-9999.000,-9.00\r\n -9,-99.000,-999.00\r\n -27,-27.000,-18.00\r\n"
            " -18,-10.500,1.25\r\n -10,4.000,-9999.00\r\n");
}

TEST(OverflowCsv, OverflowingRealStopsAfterTheEarlierLinesInBothForms) {
  TempDir dir;
  DATATABLETYPE t = make_table(3, {attr("ID", "I4", 4, 0), attr("AREA", "R4", 3, 2, "AREA_KM2")});
  t.WriteI4Field(std::vector<std::int32_t>{1, 2, 3}, 1);
  // Record 2 is the one that fails, 500.25 in a field of 3. Record 3 would fit but is not reached,
  // which shows that writing stops instead of skipping a line.
  t.WriteR4Field(std::vector<float>{1.5f, 500.25f, 2.0f}, 2);
  {
    // Each form has its own block, so that its capture holds the lines of one call.
    ConsoleCapture cap;
    WriteCSVfile(t, dir.file("full"));
    EXPECT_EQ(t.status, -1);
    // The report names the field AREA, while the header line of the file carries the output name
    // AREA_KM2.
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: WriteCSV in DataTableModule", " Output value exceeds field length for AREA",
                     " Try increasing LEN and reducing DECCNT for this OUTPUT FIELD"}));
  }
  // Nothing of record 2 is left behind, not even its id, so a line has to be complete before it
  // goes out.
  EXPECT_EQ(read_text_file(dir.file("full.csv")), " ID,AREA_KM2\r\n 1,1.5\r\n");
  {
    ConsoleCapture cap;
    // The plain form shortens the report; status and file contents stay as in the full form.
    WriteCSVfile(t, dir.file("plain"), std::nullopt, OverflowReport::plain);
    EXPECT_EQ(t.status, -1);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: WriteCSV in DataTableModule", " Output value exceeds field length"}));
  }
  EXPECT_EQ(read_text_file(dir.file("plain.csv")), " ID,AREA_KM2\r\n 1,1.5\r\n");
}

TEST(OverflowCsv, EmptyTablesAndUnknownTypes) {
  TempDir dir;
  DATATABLETYPE none = make_table(0, {attr("A", "I4", 5, 0), attr("B", "R4", 8, 2)});
  WriteCSVfile(none, dir.file("none"));
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(read_text_file(dir.file("none.csv")), " A,B\r\n");
  DATATABLETYPE hidden = make_table(2, {attr("A", "I4", 5, 0)});
  // With no field to write, a line is still produced for the header and for each of the two
  // records, holding just the blank.
  hidden.field(1).outFlag = false;
  WriteCSVfile(hidden, dir.file("hidden"));
  EXPECT_EQ(hidden.status, 0);
  EXPECT_EQ(read_text_file(dir.file("hidden.csv")), " \r\n \r\n \r\n");

  DATATABLETYPE bad = make_table(2, {attr("A", "I4", 5, 0)});
  {
    // What AddField prints about type I2 lands in this capture, keeping it out of the lines
    // compared below.
    ConsoleCapture quiet;
    bad.AddField({attr("S", "I2", 5, 0)});
  }
  ConsoleCapture cap;
  WriteCSVfile(bad, dir.file("bad"));
  EXPECT_EQ(bad.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: WriteCSV in DataTableModule", " Unknown type I2"}));
  // The header needs names alone and is written before the type matters. The first record then
  // fails as a whole, although its column A could be written.
  EXPECT_EQ(read_text_file(dir.file("bad.csv")), " A,S\r\n");
}

// Text values are written whole: longer than their field, and quoted where they hold a comma or a
// quote; a quoted first item starts its line.
TEST(OverflowCsv, TextValuesWholeAndQuotedAsNeeded) {
  TempDir dir;
  DATATABLETYPE t = make_table(2, {attr("NAME", "C", 4, 0), attr("ID", "I4", 3, 0)});
  // The first text has 12 characters for a field of 4. A blank before an opening quote would make
  // many CSV readers take the quote as data, so the quoted lines start without it; inner quotes
  // are doubled.
  t.WriteCharField(Lines{"Cedar, upper", "say \"hi\""}, 1);
  t.WriteI4Field(std::vector<std::int32_t>{1, 2}, 2);
  WriteCSVfile(t, dir.file("text"));
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(read_text_file(dir.file("text.csv")),
            " NAME,ID\r\n\"Cedar, upper\",1\r\n\"say \"\"hi\"\"\",2\r\n");
}

// OGR's CSV driver reads the file with its values whole (the leading blank of each line is
// part of the first value, as in every CSV file of the suite).
TEST(OverflowCsv, OgrReadsTheValues) {
  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  TempDir dir;
  DATATABLETYPE t =
      make_table(2, {attr("ID", "I4", 2, 0), attr("AREA", "R4", 6, 3), attr("NAME", "C", 4, 0)});
  t.IDfield = 1;
  // Id 100 is wider than its length of 2, so the reader also meets an integer that outgrew its
  // field.
  t.WriteI4Field(std::vector<std::int32_t>{20, 100}, 1);
  t.WriteR4Field(std::vector<float>{12.5f, 0.25f}, 2);
  t.WriteCharField(Lines{"a, b", "c"}, 3);
  WriteCSVfile(t, dir.file("ogr"));
  ASSERT_EQ(t.status, 0);
  const kestrand::testing::CommandResult r = kestrand::testing::ogr_csv(dir.file("ogr.csv"));
  ASSERT_EQ(r.status, 0) << r.output;
  // OGR returns the heading as ID without its blank, while the values " 20" and " 100" keep
  // theirs.
  EXPECT_EQ(kestrand::testing::split_lines(r.output),
            (Lines{"ID,AREA,NAME", "\" 20\",\"12.500\",\"a, b\"", "\" 100\",\"0.250\",c"}));
}

}  // namespace
}  // namespace kestrand::overflow_csv
