#include "datatable/data_table.h"

#include <gtest/gtest.h>

#include "table_fixture.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::attr;
using testing::ConsoleCapture;
using testing::make_table;

TEST(DataTableQueries, TableWithoutFields) {
  DATATABLETYPE t;
  EXPECT_EQ(t.FieldCount(), 0);
  EXPECT_EQ(t.RecordCount(), 0);
  EXPECT_EQ(t.fieldNumber("ID"), 0);
  std::string type;
  std::int32_t n = -1;
  t.FindField("ID", type, n);
  EXPECT_EQ(type, "U ");
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(t.FieldWidths().empty());
  EXPECT_TRUE(t.OutputNames().empty());
  std::vector<ATTRIBUTETYPE> list(3);
  t.GetAttributeList(list);
  EXPECT_TRUE(list.empty());
}

TEST(DataTableQueries, GetFieldNameOutOfRangeIsBlank) {
  DATATABLETYPE t = make_table(2, {attr("ID", "I4"), attr("ELEV", "R4")});
  EXPECT_EQ(t.GetFieldName(2), "ELEV");
  for (int n : {0, -1, 3}) EXPECT_TRUE(t.GetFieldName(n).empty()) << n;
}

TEST(DataTableQueries, FieldNumberAndFindFieldMatchNamesDifferently) {
  DATATABLETYPE t = make_table(1, {attr("ELEV", "R4"), attr("A", "I4", 12, 3, "B"), attr("C3", "R8")});
  EXPECT_EQ(t.fieldNumber(" ELEV"), 1);  // leading blanks removed
  EXPECT_EQ(t.fieldNumber("elev"), 0);   // case counts
  EXPECT_EQ(t.fieldNumber("B"), 2);      // output name
  std::string type;
  std::int32_t n = 0;
  t.FindField(" ELEV", type, n);
  EXPECT_EQ(n, 0);
  t.FindField("B", type, n);
  EXPECT_EQ(n, 0);
  t.FindField("C3", type, n);
  EXPECT_EQ(type, "R8");
  EXPECT_EQ(n, 3);
}

TEST(DataTableQueries, OutputOnlySwitchPassesOverFieldsNotWritten) {
  DATATABLETYPE t = make_table(1, {attr("X", "R4"), attr("Y", "R4", 12, 3, "X")});
  t.field(1).outFlag = false;
  EXPECT_EQ(t.fieldNumber("X"), 1);
  EXPECT_EQ(t.fieldNumber("X", false), 2);  // presence of the switch counts, not its value
}

TEST(DataTableQueries, LengthsWidthsAndNames) {
  DATATABLETYPE t = make_table(1, {attr("A", "R4", 8, 4), attr("B", "R4", 12, 3, "B_OUT")});
  EXPECT_EQ(t.FieldLength("A"), 9);
  EXPECT_EQ(t.FieldLength("B"), 12);
  EXPECT_EQ(t.FieldLength("none"), 0);
  EXPECT_EQ(t.FieldDecCnt("A"), 4);
  EXPECT_EQ(t.FieldDecCnt("none"), 0);
  t.field(2).width = 0;
  t.field(2).outWidth = 20;
  EXPECT_EQ(t.FieldWidths(), (std::vector<std::int32_t>{9, 20}));
  EXPECT_EQ(t.OutputNames(), (std::vector<std::string>{"A", "B_OUT"}));
}

TEST(DataTableQueries, FieldTypeReportsMissingAndOutOfRange) {
  DATATABLETYPE t = make_table(1, {attr("ID", "I4"), attr("NAME", "C", 20, 0)});
  EXPECT_EQ(t.FieldType(2), "C ");
  EXPECT_EQ(t.FieldType(std::nullopt, "ID"), "I4");
  EXPECT_EQ(t.FieldType(1, "NAME"), "I4");  // the number decides
  ConsoleCapture cap;
  EXPECT_EQ(t.FieldType(), "U ");
  EXPECT_EQ(t.FieldType(3), "U ");
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{
                             "", " ERROR: FieldType in DataTableModule", " Missing required argument", "",
                             " ERROR: FieldType in DataTableModule", " Field number out of range"}));
  EXPECT_EQ(t.status, 0);
}

TEST(DataTableQueries, GetAttributeListCopiesTheFields) {
  DATATABLETYPE t = make_table(1, {attr("SLOPE", "R4", 12, 3, "SLOPE_DEG"), attr("ID", "I4", 8, 0)});
  t.field(2).outFlag = false;
  std::vector<ATTRIBUTETYPE> list;
  t.GetAttributeList(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "SLOPE");
  EXPECT_EQ(list[0].outputName, "SLOPE_DEG");
  EXPECT_EQ(list[0].length, 12);
  EXPECT_EQ(list[0].decCnt, 3);
  EXPECT_EQ(list[0].type, "R4");
  EXPECT_EQ(list[1].length, 8);  // outWidth = max(8, 0 + 5)
  EXPECT_FALSE(list[1].outFlag);
  EXPECT_FLOAT_EQ(list[1].nodata, -9999.0f);
  EXPECT_FALSE(list[1].calcFlag);
}

TEST(DataTableQueries, SetRecordFlagOnAPlainTableReportsUnknownType) {
  DATATABLETYPE t = make_table(2, {attr("ID", "I4")});
  ConsoleCapture cap;
  t.setRecordFlag(0, true);
  t.setRecordFlag(3, true);
  EXPECT_TRUE(cap.lines().empty());
  t.setRecordFlag(1, true);
  EXPECT_EQ(cap.lines(),
            (std::vector<std::string>{"", " ERROR: setRecordFlag in dataTableModule", " Unknown type"}));
}

// Releasing the attribute part of a table read from a real .dbf (its image held) with integer, real
// and text fields: nothing of it is left, the other members stay, a second release changes
// nothing, and the emptied table takes fields again.
TEST(ReleaseFields, EmptiesTheAttributePartOnceAndForAll) {
  testing::TempDir dir;
  {
    DATATABLETYPE made =
        make_table(3, {attr("ID", "I4", 8, 0), attr("AREA", "R8", 12, 3), attr("NAME", "C", 10, 0)});
    for (std::int64_t r = 1; r <= 3; ++r) {
      made.WriteI4Value(1, r, static_cast<std::int32_t>(10 * r));
      made.WriteR8Value(2, r, 1.5 * static_cast<double>(r));
      made.WriteCharValue(3, r, "reach" + std::to_string(r));
    }
    ConsoleCapture quiet;
    made.writeDBFfile(dir.file("t"));
    ASSERT_EQ(made.status, 0);
  }
  DATATABLETYPE t;
  {
    ConsoleCapture quiet;
    NewDataTable(t, dir.file("t.dbf"));
  }
  ASSERT_EQ(t.status, 0);
  ASSERT_EQ(t.FieldCount(), 3);
  ASSERT_EQ(t.RecordCount(), 3);
  t.IDfield = 1;
  // The raw image and the record texts as a reader holding them leaves them.
  t.dbfBytes = testing::read_binary_file(dir.file("t.dbf"));
  t.strings = {"one", "two", "three"};
  ASSERT_FALSE(t.dbfBytes.empty());
  t.tableCode = "rc";
  t.fileSpec = "kept";

  ConsoleCapture cap;
  t.ReleaseFields();
  EXPECT_EQ(t.FieldCount(), 0);
  EXPECT_EQ(t.RecordCount(), 0);
  EXPECT_EQ(t.IDfield, 0);
  EXPECT_TRUE(t.fields.empty());
  EXPECT_EQ(t.fields.capacity(), 0u);
  EXPECT_TRUE(t.strings.empty());
  EXPECT_TRUE(t.dbfBytes.empty());
  EXPECT_EQ(t.dbfBytes.capacity(), 0u);
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(t.tableCode, "rc");
  EXPECT_EQ(t.fileSpec, "kept");
  EXPECT_EQ(t.fieldNumber("ID"), 0);
  std::int32_t v = 0;
  t.ReadI4Value(1, 1, v);  // no field 1 any more
  EXPECT_EQ(v, -9999);

  // A second release of the emptied table changes nothing.
  const DATATABLETYPE before = t;
  const size_t linesBefore = cap.lines().size();
  t.ReleaseFields();
  EXPECT_EQ(t.FieldCount(), before.FieldCount());
  EXPECT_EQ(t.RecordCount(), before.RecordCount());
  EXPECT_EQ(t.IDfield, before.IDfield);
  EXPECT_EQ(t.status, before.status);
  EXPECT_TRUE(t.fields.empty() && t.strings.empty() && t.dbfBytes.empty());
  EXPECT_EQ(t.tableCode, before.tableCode);
  EXPECT_EQ(cap.lines().size(), linesBefore);

  // The emptied table takes a new field.
  t.nrecords = 2;
  t.AddField({attr("ID", "I4", 8, 0)});
  EXPECT_EQ(t.FieldCount(), 1);
  t.WriteI4Value(1, 2, 7);
  t.ReadI4Value(1, 2, v);
  EXPECT_EQ(v, 7);
}

// A real field whose decimals would write a non-zero value of the table as 0 takes the decimals
// that show its smallest non-zero magnitude to three significant digits; the width grows by the
// decimals gained, within 19 characters (a wider field keeps its width, the integer part then
// keeping what the largest value needs); every other field keeps its width and decimals.
TEST(WrittenFormats, NonZeroValuesThatWouldPrintAsZeroGetThreeSignificantDigits) {
  struct Case {
    std::string type;
    int length, decCnt;
    std::vector<double> values;
    int width, decimals;  // as written
  };
  const std::vector<Case> cases = {
      {"R4", 12, 3, {0.00042, 1.5, 0.0, 123.456}, 15, 6},
      {"R8", 15, 4, {0.00004, 2.0}, 18, 7},
      {"R4", 12, 3, {0.0005, 1.0}, 12, 3},  // a real32 0.0005 rounds to 0.001: not 0
      {"R8", 12, 3, {0.0, -9999.0, 2.5}, 12, 3},
      {"R8", 10, 2, {-0.000001234, 5.0}, 16, 8},
      {"R8", 15, 4, {1.0e-12, 1.0e-6, -999999.0}, 19, 11},  // nines nodata keep their integer part
      {"R8", 25, 3, {1.0e-5}, 25, 7},
      // Floating-point dust: below the largest magnitude times 2^-24 a value counts as 0 (nines
      // nodata do not set the bound); small values above it keep their digits.
      {"R8", 12, 3, {3.0e-15, 51.110084533691406, -120.0}, 12, 3},
      {"R4", 12, 3, {-3.0e-15, 51.11f}, 12, 3},
      {"R8", 15, 4, {1.0e-20, 123456.0}, 15, 4},
      {"R8", 12, 3, {1.0e-6, 16.0}, 17, 8},  // just above 16 x 2^-24 = 9.5e-7
      {"R8", 12, 3, {9.0e-7, 16.0}, 12, 3},  // just below it
      {"R8", 12, 3, {1.0e-9, -9999.0}, 19, 11},
      {"R8", 12, 0, {0.4, 7.0}, 15, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + std::to_string(c.length) + "." + std::to_string(c.decCnt) + " smallest " +
                 std::to_string(c.values.front()));
    const auto n = static_cast<std::int64_t>(c.values.size());
    DATATABLETYPE t = make_table(
        n, {attr("ID", "I4", 6, 0), attr("V", c.type, c.length, c.decCnt), attr("NAME", "C", 8, 0)});
    for (std::int64_t r = 1; r <= n; ++r) {
      t.WriteI4Value(1, r, 0);
      if (c.type == "R4")
        t.WriteR4Value(2, r, static_cast<float>(c.values[static_cast<size_t>(r - 1)]));
      else
        t.WriteR8Value(2, r, c.values[static_cast<size_t>(r - 1)]);
    }
    const std::vector<DATATABLETYPE::WrittenFormat> f = t.WrittenFormats();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[1].width, c.width);
    EXPECT_EQ(f[1].decCnt, c.decimals);
    EXPECT_EQ(f[0].width, t.FieldWidths()[0]);
    EXPECT_EQ(f[0].decCnt, 0);
    EXPECT_EQ(f[2].width, t.FieldWidths()[2]);
  }
}

// The bound below which a column's values are dust: its largest finite magnitude (nines nodata
// left out) times 2^-24; the written value of dust is 0, of anything else itself.
TEST(WrittenFormats, DustBoundFollowsTheLargestMagnitude) {
  DATATABLETYPE t = make_table(4, {attr("V", "R8", 19, 15), attr("W", "R8", 12, 3)});
  t.WriteR8Field(std::vector<double>{3.0e-15, 51.110084533691406, -99999.0, 0.0}, 1);
  t.WriteR8Field(std::vector<double>{0.0, 0.0, 0.0, 0.0}, 2);
  const std::vector<DATATABLETYPE::WrittenFormat> f = t.WrittenFormats();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_DOUBLE_EQ(f[0].zeroBelow, 51.110084533691406 * 0x1p-24);
  EXPECT_EQ(f[0].shown(3.0e-15), 0.0);
  EXPECT_EQ(f[0].shown(-3.0e-15), 0.0);
  EXPECT_EQ(f[0].shown(1.0e-5), 1.0e-5);
  EXPECT_EQ(f[0].shown(-99999.0), -99999.0);
  EXPECT_EQ(f[1].zeroBelow, 0.0);
  EXPECT_EQ(f[1].shown(1.0e-30), 1.0e-30);
}

}  // namespace
}  // namespace kestrand
