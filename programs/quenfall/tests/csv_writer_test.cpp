/*
 * Checks the CSV writer by building small tables in memory, writing them to a temporary folder and
 * comparing the file's lines and the console text exactly. Expected lines start with a blank
 * unless their first item is quoted. The cases cover row order, file names, fitting reals to their
 * width, values that cannot fit, quoting and nodata replacement. The last test calls the two
 * real-to-text routines directly.
 */
#include "quenfall/csv_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datatable/table_open.h"
#include "inputfile/field_entry.h"
#include "platform/paths.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand::quenfall {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using Lines = std::vector<std::string>;

// Builds a table of n records without a file behind it; console output is captured during the
// building so that it cannot reach a test's own capture.
DATATABLETYPE table(const std::vector<ATTRIBUTETYPE>& fields, std::int64_t n) {
  ConsoleCapture quiet;
  DATATABLETYPE t;
  NewDataTable(t, std::nullopt, fields, n);
  return t;
}

// Also checks that lines end in a bare line feed, so a carriage return fails any test that reads a
// file through here.
Lines file_lines(const std::string& path) {
  const std::string text = testing::read_text_file(path);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  return testing::split_lines(text);
}

TEST(QuenfallWriteCSV, OutputFieldsByAscendingIdAndFileNames) {
  TempDir dir;
  DATATABLETYPE t = table({field_entry("SegmentID", "I4", 8, 0), field_entry("Elev", "R4", 10, 2),
                           field_entry("Slope", "R4", 8, 3), field_entry("Cover", "I4", 6, 0)},
                          3);
  // The ID field gives the row order: records with IDs 17, 5, 9 come out as 5, 9, 17.
  t.IDfield = 1;
  t.field(2).outFlag = false;
  const int ids[] = {17, 5, 9};
  const float slopes[] = {12.345f, 1.5f, -0.25f};
  for (int r = 1; r <= 3; ++r) {
    t.WriteI4Value(1, r, ids[r - 1]);
    t.WriteR4Value(3, r, slopes[r - 1]);
    // Gives 6, 5, 4 for records 1 to 3, so each row's Cover shows which record it came from after
    // sorting.
    t.WriteI4Value(4, r, 4 - r + 3);
  }
  const Lines expected = {" SegmentID,Slope,Cover", " 5,1.500,5", " 9,-0.250,4", " 17,12.345,6"};
  struct Case {
    const char* given;
    // The extension is matched by case: ".csv" is kept, while ".CSV" gets a second one.
    const char* written;
  } cases[] = {{"out", "out.csv"}, {"out.csv", "out.csv"}, {"out.CSV", "out.CSV.csv"}};
  for (const Case& c : cases) {
    ConsoleCapture cap;
    // The trailing blanks must not end up in the file name.
    WriteCSVfile(t, dir.file(c.given) + "  ");
    EXPECT_EQ(t.status, 0) << c.given << cap.text();
    EXPECT_EQ(cap.text(), "");
    EXPECT_EQ(file_lines(dir.file(c.written)), expected) << c.given;
  }
}

TEST(QuenfallWriteCSV, RealsMadeToFitTheirWidth) {
  TempDir dir;
  // Decimals are cut, not rounded, to fit: 123456.78 at width 8 becomes 123456.7. With 0 decimals
  // the point stays, as in "7.".
  struct Case {
    int length, decimals;
    float value;
    const char* text;
  } cases[] = {
      {8, 3, 12345.5f, "12345.50"},   {8, 3, 123456.78f, "123456.7"}, {8, 3, -9999.0f, "-9999.00"},
      {10, 3, -9999.0f, "-9999.000"}, {8, 0, -9999.0f, "-9999."},     {8, 0, 7.0f, "7."},
      {8, 2, 0.5f, "0.50"},
  };
  for (const Case& c : cases) {
    DATATABLETYPE t = table({field_entry("V", "R4", c.length, c.decimals)}, 1);
    t.WriteR4Value(1, 1, c.value);
    ConsoleCapture cap;
    WriteCSVfile(t, dir.file("w"));
    EXPECT_EQ(t.status, 0) << c.value;
    EXPECT_EQ(file_lines(dir.file("w.csv")), (Lines{" V", std::string(" ") + c.text})) << c.value;
  }
}

TEST(QuenfallWriteCSV, AValueThatDoesNotFitStopsTheFileKeepingEarlierRows) {
  TempDir dir;
  const Lines report = {"", " ERROR: WriteCSV in DataTableModule", " Output value exceeds field length"};
  // A 4-byte real whose cut would misread it; an integer one digit too wide.
  DATATABLETYPE r = table({field_entry("ID", "I4", 5, 0), field_entry("V", "R4", 6, 1)}, 3);
  r.IDfield = 1;
  // The middle value needs more than 6 characters before its point, so the write fails at row 2;
  // row 3 would fit but is not written.
  const float values[] = {1.5f, 1234567.0f, 2.0f};
  for (int k = 1; k <= 3; ++k) {
    r.WriteI4Value(1, k, k);
    r.WriteR4Value(2, k, values[k - 1]);
  }
  ConsoleCapture cap;
  WriteCSVfile(r, dir.file("r"));
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(cap.lines(), report);
  EXPECT_EQ(file_lines(dir.file("r.csv")), (Lines{" ID,V", " 1,1.5"}));

  DATATABLETYPE i = table({field_entry("ID", "I4", 5, 0)}, 2);
  i.WriteI4Value(1, 1, 12);
  i.WriteI4Value(1, 2, 123456);
  cap.clear();
  WriteCSVfile(i, dir.file("i"));
  EXPECT_EQ(i.status, -1);
  EXPECT_EQ(cap.lines(), report);
  EXPECT_EQ(file_lines(dir.file("i.csv")), (Lines{" ID", " 12"}));

  // Clearing matters because i already has status -1 from the previous write, so the report lines
  // are what identify this failure.
  cap.clear();
  WriteCSVfile(i, dir.file("missing/i"));
  EXPECT_EQ(i.status, -1);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: WriteCSV in DataTableModule", " File could not be opened for write-access",
                   " FILE: " + dir.file("missing/i") + ".csv"}));
}

TEST(QuenfallWriteCSV, TextsQuotedWhereNeededAndNodataReplacement) {
  TempDir dir;
  DATATABLETYPE t = table(
      {field_entry("NAME", "C ", 20, 0), field_entry("N", "I4", 6, 0), field_entry("X", "R4", 10, 1)}, 3);
  // A comma or a quote makes the writer quote the text, and inner quotes are doubled.
  const char* names[] = {"plain", "a, b", "say \"hi\""};
  const int ns[] = {-18, -99, 3};
  const float xs[] = {-9999.0f, -18.0f, 2.3f};
  for (int r = 1; r <= 3; ++r) {
    t.WriteCharValue(1, r, names[r - 1]);
    t.WriteI4Value(2, r, ns[r - 1]);
    t.WriteR4Value(3, r, xs[r - 1]);
  }
  ConsoleCapture cap;
  // The replacement is -1: -99 becomes -1 and -9999.0 becomes -1.0, in the field's own format. No
  // ID field is set, and the rows are expected in record order.
  WriteCSVfile(t, dir.file("t"), -1);
  EXPECT_EQ(t.status, 0) << cap.text();
  // Only all-nines negatives are replaced (-18 stays); a quoted first item starts the line.
  EXPECT_EQ(file_lines(dir.file("t.csv")),
            (Lines{" NAME,N,X", " plain,-18,-1.0", "\"a, b\",-1,-18.0", "\"say \"\"hi\"\"\",3,2.3"}));
}

TEST(QuenfallGetRealValue, DecimalCountsAndValuesTooLong) {
  std::string text = "old";
  ConsoleCapture cap;
  // Too many decimals empties the text in the single-precision routine; the double-precision one
  // below leaves it as it was.
  GetRealValue_sp(1.5f, 16, text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: GetRealValue_sp in Utilities",
                                " Currently handles up to 15 decimal places"}));
  cap.clear();
  // A value too long for the routine yields -9999 with the requested decimals, besides the report.
  GetRealValue_sp(1.0e22f, 3, text);
  EXPECT_EQ(text, "-9999.000");
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: GetRealValue_sp in Utilities", " rvalue exceeds decimal count"}));
  cap.clear();
  // -0.125 is exact in binary, so all 15 decimals are predictable.
  GetRealValue_sp(-0.125f, 15, text);
  EXPECT_EQ(text, "-0.125000000000000");
  text = "kept";
  // A negative count is refused with the same message as one above 15.
  GetRealValue(2.0, -1, text);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: GetRealValue in Utilities", " Currently handles up to 15 decimal places"}));
  GetRealValue(2.4, 0, text);
  EXPECT_EQ(text, "2.");
}

}  // namespace
}  // namespace kestrand::quenfall
