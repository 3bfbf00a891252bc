// The CSV table writer: line form, record order, nodata, quoting, file names, reading back.
#include "datatable/csv_writer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "datatable/table_open.h"
#include "table_fixture.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::attr;
using testing::ConsoleCapture;
using testing::make_table;
using testing::read_text_file;
using testing::TempDir;
using Lines = std::vector<std::string>;

TEST(WriteCSV, ExampleTableInIdOrder) {
  TempDir dir;
  DATATABLETYPE t = make_table(2, {attr("ID", "I4", 8, 0), attr("NAME", "C", 10, 0),
                                   attr("AREA_KM2", "R4", 12, 2), attr("GRAD", "R8", 12, 4)});
  // Leaving NAME out of the output does not renumber the fields: AREA_KM2 is still field 3 and
  // GRAD field 4 in the calls below.
  t.field(2).outFlag = false;
  t.IDfield = 1;
  // The ids are stored in descending order, so the expected file is right only if whole records
  // move with their id: 3 goes with 12.50 and 0.0123.
  t.WriteI4Field(std::vector<std::int32_t>{7, 3}, 1);
  t.WriteR4Field(std::vector<float>{1.0f, 12.5f}, 3);
  t.WriteR8Field(std::vector<double>{0.5, 0.0123}, 4);
  t.WriteCSVfile(dir.file("out"));
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(read_text_file(dir.file("out.csv")),
            " ID,AREA_KM2,GRAD\r\n 3,12.50,0.0123\r\n 7,1.00,0.5000\r\n");
}

TEST(WriteCSV, FileNames) {
  TempDir dir;
  // No value is written to the field, so the -9999 in the expected lines is what a new I4 field
  // holds.
  DATATABLETYPE t = make_table(1, {attr("A", "I4", 5, 0)});
  // Trailing blanks go before the suffix is looked at; otherwise "d.csv   " would be taken as
  // having no extension and get another one. Case counts, as "c.CSV" shows.
  for (auto [given, written] : std::vector<std::pair<std::string, std::string>>{
           {"a", "a.csv"}, {"b.csv", "b.csv"}, {"c.CSV", "c.CSV.csv"}, {"d.csv   ", "d.csv"}}) {
    t.WriteCSVfile(dir.file(given));
    EXPECT_EQ(read_text_file(dir.file(written)), " A\r\n -9999\r\n") << given;
  }
  // The capture starts after the successful writes, so it holds the lines of the failed open
  // alone. The directory is missing, and the path in the report already has its extension.
  ConsoleCapture cap;
  t.WriteCSVfile(dir.file("no_dir/x"));
  EXPECT_EQ(t.status, -1);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: WriteCSV in DataTableModule", " File could not be opened for write-access",
                   " FILE: " + dir.file("no_dir/x.csv")}));
}

TEST(WriteCSV, EqualIdsKeepRecordOrderAndNoIdMeansRecordOrder) {
  TempDir dir;
  DATATABLETYPE t = make_table(4, {attr("ID", "I4", 5, 0), attr("N", "I4", 5, 0)});
  // Id 5 occurs in records 1 and 3, which N tells apart; in the sorted file 5,1 has to stay ahead
  // of 5,3.
  t.WriteI4Field(std::vector<std::int32_t>{5, 3, 5, 1}, 1);
  t.WriteI4Field(std::vector<std::int32_t>{1, 2, 3, 4}, 2);
  t.WriteCSVfile(dir.file("plain"));
  EXPECT_EQ(read_text_file(dir.file("plain.csv")), " ID,N\r\n 5,1\r\n 3,2\r\n 5,3\r\n 1,4\r\n");
  // The same table is written again with just the sort key changed, so any difference between the
  // two files comes from IDfield.
  t.IDfield = 1;
  t.WriteCSVfile(dir.file("sorted"));
  EXPECT_EQ(read_text_file(dir.file("sorted.csv")), " ID,N\r\n 1,4\r\n 3,2\r\n 5,1\r\n 5,3\r\n");
}

TEST(WriteCSV, NodataReplacesAllNinesValuesOnly) {
  TempDir dir;
  DATATABLETYPE t = make_table(4, {attr("I", "I4", 6, 0), attr("R", "R4", 12, 1), attr("D", "R8", 12, 2)});
  // The sign matters: -99 is replaced but 9999 is not. -100 and -18 are near misses that must
  // stay.
  t.WriteI4Field(std::vector<std::int32_t>{-99, -100, 9999, -18}, 1);
  t.WriteR4Field(std::vector<float>{-9999.0f, -27.0f, 2.25f, -9.0f}, 2);
  t.WriteR8Field(std::vector<double>{-9999.0, 1.0, -18.0, -999.0}, 3);
  // The decision is made value by value, not by record: in the last line -18 stays while its two
  // neighbours are replaced. A replaced real ignores the field's decimals, so R shows -9999.000
  // although it has 1, and 2.25 is written as 2.2, a tie rounded to the even digit.
  t.WriteCSVfile(dir.file("nd"), -9999);
  EXPECT_EQ(read_text_file(dir.file("nd.csv")),
            " I,R,D\r\n -9999,-9999.000,-9999.00000000000\r\n -100,-27.0,1.00\r\n 9999,2.2,-18.00\r\n"
            " -18,-9999.000,-9999.00000000000\r\n");
  // Writing once more without a code brings back -99, -9.0 and -999.00, so the first call left the
  // stored values alone.
  t.WriteCSVfile(dir.file("plain"));
  EXPECT_EQ(
      read_text_file(dir.file("plain.csv")),
      " I,R,D\r\n -99,-9999.0,-9999.00\r\n -100,-27.0,1.00\r\n 9999,2.2,-18.00\r\n -18,-9.0,-999.00\r\n");
}

TEST(WriteCSV, TextIsQuotedWhenNeededAndNeverCut) {
  TempDir dir;
  DATATABLETYPE t = make_table(3, {attr("NAME", "C", 60, 0), attr("V", "R4", 8, 1)});
  // This text fills its 60-character field exactly.
  const std::string sixty(60, 'n');
  t.WriteCharField(Lines{"a,b", "say \"hi\"", sixty}, 1);
  t.WriteR4Field(std::vector<float>{1.0f, 2.0f, 3.0f}, 2);
  // The capture is here to show that long or quoted text causes no report.
  ConsoleCapture cap;
  t.WriteCSVfile(dir.file("q"));
  EXPECT_TRUE(cap.lines().empty());
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(read_text_file(dir.file("q.csv")),
            " NAME,V\r\n\"a,b\",1.0\r\n\"say \"\"hi\"\"\",2.0\r\n " + sixty + ",3.0\r\n");
  // Leading blanks alone do not call for quotes, but a line break does, since it would otherwise
  // end the record.
  EXPECT_EQ(csv_item("  lead"), "  lead");
  EXPECT_EQ(csv_item("line\nend"), "\"line\nend\"");
}

// A table whose first column is text: plain, holding a comma, holding quotes.
DATATABLETYPE first_column_text_table() {
  // The three reader checks below share this table, so they all judge the same file contents. The
  // text is in the first column because that is where the line's leading blank and an opening
  // quote meet.
  DATATABLETYPE t = make_table(3, {attr("NAME", "C", 30, 0), attr("ID", "I4", 6, 0), attr("V", "R4", 8, 1)});
  t.WriteCharField(Lines{"plain", "comma, inside", "say \"hi\""}, 1);
  t.WriteI4Field(std::vector<std::int32_t>{1, 2, 3}, 2);
  t.WriteR4Field(std::vector<float>{1.5f, 2.5f, 3.5f}, 3);
  return t;
}

// A line whose first value is quoted starts with the quote; the other lines keep their blank.
TEST(WriteCSV, QuotedFirstValueStartsTheLine) {
  TempDir dir;
  DATATABLETYPE t = first_column_text_table();
  t.WriteCSVfile(dir.file("first"));
  ASSERT_EQ(t.status, 0);
  EXPECT_EQ(read_text_file(dir.file("first.csv")),
            " NAME,ID,V\r\n plain,1,1.5\r\n\"comma, inside\",2,2.5\r\n\"say \"\"hi\"\"\",3,3.5\r\n");
  // The suite's own CSV reader finds the same three columns and their types.
  DATATABLETYPE back;
  // Reading back goes through the header line and findFormats. If the comma in record 2 were taken
  // as a separator, the columns after it would shift and their types would no longer be I4 and R4.
  NewDataTable(back, dir.file("first.csv"));
  ASSERT_EQ(back.status, 0);
  EXPECT_EQ(testing::field_names(back), (Lines{"NAME", "ID", "V"}));
  Lines types;
  // Fields count from 1, and the type of a text column is two characters wide, "C" and a blank.
  for (int i = 1; i <= back.nfields; ++i) types.push_back(back.field(i).type);
  EXPECT_EQ(types, (Lines{"C ", "I4", "R4"}));
}

// Python's csv module reads every record whole: three items, the quoted values unquoted.
TEST(WriteCSV, PythonCsvModuleReadsTheTextColumnWhole) {
  // This import doubles as the check that an interpreter is present; without one the case is
  // skipped, not failed.
  if (testing::run_command("python3 -c 'import csv'").status != 0) GTEST_SKIP() << "python3 not installed";
  TempDir dir;
  DATATABLETYPE t = first_column_text_table();
  t.WriteCSVfile(dir.file("py"));
  ASSERT_EQ(t.status, 0);
  // The \n puts a real line break into the Python program, because a for statement cannot follow
  // import on the same line. newline="" hands the CR LF endings to the csv module unchanged, and
  // the bars make a wrong item count visible.
  const testing::CommandResult r = testing::run_command(
      "python3 -c 'import csv, sys\nfor row in csv.reader(open(sys.argv[1], newline=\"\")): "
      "print(\"|\".join(row))' " +
      testing::shell_quote(dir.file("py.csv")));
  ASSERT_EQ(r.status, 0) << r.output;
  // The unquoted first items keep the line's blank, as in " plain"; the quoted ones come back
  // without it.
  EXPECT_EQ(r.output, " NAME|ID|V\n plain|1|1.5\ncomma, inside|2|2.5\nsay \"hi\"|3|3.5\n");
}

// OGR's CSV driver reads the same three features with their values whole.
TEST(WriteCSV, OgrCsvDriverReadsTheTextColumnWhole) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  TempDir dir;
  DATATABLETYPE t = first_column_text_table();
  t.WriteCSVfile(dir.file("ogr"));
  ASSERT_EQ(t.status, 0);
  const testing::CommandResult r =
      testing::run_command("ogrinfo -al " + testing::shell_quote(dir.file("ogr.csv")));
  ASSERT_EQ(r.status, 0) << r.output;
  Lines values;
  std::istringstream in(r.output);
  std::string line;
  while (std::getline(in, line)) {
    // A value line looks like "  NAME (String) =  plain". Here eq is 6, so substr(2, 4) gives
    // NAME, and skipping the 12 characters of the marker leaves " plain" with its own blank. Lines
    // without the indent or the marker, such as those describing the layer, are passed over.
    const size_t eq = line.find(" (String) = ");
    if (line.rfind("  ", 0) == 0 && eq != std::string::npos)
      values.push_back(line.substr(2, eq - 2) + "=" + line.substr(eq + 12));
  }
  EXPECT_EQ(values, (Lines{"NAME= plain", "ID=1", "V=1.5", "NAME=comma, inside", "ID=2", "V=2.5",
                           "NAME=say \"hi\"", "ID=3", "V=3.5"}))
      << r.output;
}

TEST(WriteCSV, OneOutputFieldHasNoCommas) {
  TempDir dir;
  DATATABLETYPE t = make_table(2, {attr("ONLY", "I8", 12, 0), attr("SKIP", "I4", 5, 0)});
  // The hidden field comes last, so a separator written after each item, or for a skipped field,
  // would leave a comma at the end of the line.
  t.field(2).outFlag = false;
  t.WriteI8Field(std::vector<std::int64_t>{1, 2}, 1);
  t.WriteCSVfile(dir.file("one"));
  EXPECT_EQ(read_text_file(dir.file("one.csv")), " ONLY\r\n 1\r\n 2\r\n");
}

TEST(WriteCSV, UnknownTypeStopsWithTheLinesWrittenSoFar) {
  TempDir dir;
  DATATABLETYPE t = make_table(2, {attr("A", "I4", 5, 0)});
  {
    // Keeps anything AddField prints about the type apart from the writer's report checked below.
    ConsoleCapture quiet;
    t.AddField({attr("S", "I2", 5, 0)});
  }
  ConsoleCapture cap;
  t.WriteCSVfile(dir.file("bad"));
  EXPECT_EQ(t.status, -1);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: WriteCSV in DataTableModule", " Unknown type I2"}));
  // Column A comes first and has a known type, yet no part of its record is in the file.
  EXPECT_EQ(read_text_file(dir.file("bad.csv")), " A,S\r\n");
}

TEST(WriteCSV, ReadsBackThroughTheCsvFormOfNewDataTable) {
  TempDir dir;
  DATATABLETYPE t =
      make_table(3, {attr("ID", "I4", 6, 0), attr("ELEV", "R4", 10, 2), attr("NAME", "C", 20, 0),
                     attr("BIG", "I8", 12, 0), attr("FINE", "R8", 14, 6)});
  t.WriteI4Field(std::vector<std::int32_t>{1, 2, 3}, 1);
  t.WriteR4Field(std::vector<float>{1234.5f, 2.0f, -3.25f}, 2);
  // The comma sits in a middle column, so a lost quote would push BIG and FINE one place to the
  // right.
  t.WriteCharField(Lines{"Cedar, upper", "x", "y"}, 3);
  // 5000000000 is above the 32-bit limit of 2147483647; this one value has to make the whole
  // column I8, although 1 and 2 would fit I4.
  t.WriteI8Field(std::vector<std::int64_t>{5000000000LL, 1, 2}, 4);
  t.WriteR8Field(std::vector<double>{10.5, 11.25, 12.0}, 5);  // 9 characters: R8
  t.WriteCSVfile(dir.file("back"));
  DATATABLETYPE back;
  NewDataTable(back, dir.file("back.csv"));
  ASSERT_EQ(back.status, 0);
  EXPECT_EQ(testing::field_names(back), (Lines{"ID", "ELEV", "NAME", "BIG", "FINE"}));
  Lines types;
  for (int i = 1; i <= back.nfields; ++i) types.push_back(back.field(i).type);
  EXPECT_EQ(types, (Lines{"I4", "R4", "C ", "I8", "R8"}));
  // The decimals come from the written text: 1234.50 gives 2 and 10.500000 gives 6. Names, types
  // and decimals are compared here, not the values.
  EXPECT_EQ(back.field(2).decCnt, 2);
  EXPECT_EQ(back.field(5).decCnt, 6);
}

}  // namespace
}  // namespace kestrand
