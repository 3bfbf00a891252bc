// Value and column access, record IDs, minimum and maximum.
#include <gtest/gtest.h>

#include <limits>

#include "datatable/data_table.h"
#include "table_fixture.h"
#include "tests/support/console_capture.h"

namespace kestrand {
namespace {

using testing::attr;
using testing::ConsoleCapture;
using testing::make_table;
using Lines = std::vector<std::string>;
// Minimum gives this value when no record counts or the call is refused.
constexpr double kLargest = std::numeric_limits<double>::max();

// Fields: 1 I4, 2 I8, 3 R4, 4 R8, 5 C; three records.
DATATABLETYPE typed_table() {
  return make_table(3, {attr("I4F", "I4", 9, 0), attr("I8F", "I8", 12, 0), attr("R4F", "R4"),
                        attr("R8F", "R8"), attr("TXT", "C ", 20, 0)});
}

TEST(ValueWriters, ConvertBetweenNumericTypes) {
  DATATABLETYPE t = typed_table();
  t.WriteI4Value(4, 1, 7);
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(t.field(4).R8[0], 7.0);
  // The value is 4294967301. Narrowing to 32 bits is done without an error and leaves 5.
  t.WriteI8Value(1, 1, (std::int64_t{1} << 32) + 5);  // low 32 bits
  EXPECT_EQ(t.field(1).I4[0], 5);
  t.WriteI4Value(2, 2, -3);
  EXPECT_EQ(t.field(2).I8[1], -3);
  t.WriteR8Value(3, 1, 0.1);
  EXPECT_EQ(t.field(3).R4[0], 0.1f);
  t.WriteR4Value(4, 2, 0.5f);
  EXPECT_EQ(t.field(4).R8[1], 0.5);
  // The field is declared 20 wide, but the stored text is cut at 120 characters: the declared
  // width does not limit what is kept in memory.
  t.WriteCharValue(5, 3, std::string(130, 'x'));
  EXPECT_EQ(t.field(5).chars[2].size(), 120u);
  t.WriteCharValue(5, 3, "abc");
  std::string s;
  t.ReadCharValue(5, 3, s);
  EXPECT_EQ(s, "abc");
}

TEST(ValueWriters, RefuseWrongTypesAndRanges) {
  DATATABLETYPE t = typed_table();
  struct Case {
    std::function<void()> write;
    Lines lines;
  };
  // An integer column refuses a real value, although it accepts a wider integer as shown above.
  // Fields and records count from 1, so 0 is tried as well as one past the end. The reports differ
  // between routines: only the WriteR4Value case adds the requested field number.
  const std::vector<Case> cases = {
      {[&] { t.WriteR4Value(1, 1, 2.5f); },
       {"", " ERROR: WriteR4Value in DataTableModule", " Incorrect data type"}},
      {[&] { t.WriteI8Value(5, 1, 1); },
       {"", " ERROR: WriteI8Value in DataTableModule", " Incorrect data type C"}},
      {[&] { t.WriteI4Value(5, 1, 1); },
       {"", " ERROR: WriteI4Value in DataTableModule", " Incorrect data type"}},
      {[&] { t.WriteCharValue(1, 1, "a"); },
       {"", " ERROR: WriteCharValue in DataTableModule", " Incorrect data type"}},
      {[&] { t.WriteR8Value(6, 1, 1.0); },
       {"", " ERROR: WriteR8Value in DataTableModule", " Field number out of range"}},
      {[&] { t.WriteR4Value(0, 1, 1.0f); },
       {"", " ERROR: WriteR4Value in DataTableModule", " Field number out of range",
        " Requested field number: 0"}},
      {[&] { t.WriteI4Value(1, 4, 1); },
       {"", " ERROR: WriteI4Value in DataTableModule", " Record number out of range"}},
      {[&] { t.WriteI4Value(1, 0, 1); },
       {"", " ERROR: WriteI4Value in DataTableModule", " Record number out of range"}},
  };
  for (const Case& c : cases) {
    ConsoleCapture cap;
    // Cleared for each case, so that the -1 checked below comes from this call and not from the
    // one before.
    t.status = 0;
    c.write();
    EXPECT_EQ(t.status, -1);
    EXPECT_EQ(cap.lines(), c.lines);
  }
  // The fields start out as -9999, so an unchanged column shows that no refused write got through.
  EXPECT_EQ(t.field(1).I4, (std::vector<std::int32_t>(3, -9999)));
}

TEST(ValueReaders, IntegerReadersTestIntegrality) {
  DATATABLETYPE t = typed_table();
  // A whole number in a real field is readable as an integer, a fraction such as 3.5 is refused
  // with -9999, and -2.5 passes and is cut towards zero to -2.
  t.WriteR8Value(4, 1, 3.0);
  t.WriteR8Value(4, 2, 3.5);
  t.WriteR8Value(4, 3, -2.5);
  // ReadI4Value takes the number at the start of a text and ignores the rest, giving 42.
  // ReadI8Value does not read text fields at all and refuses the same cell.
  t.WriteCharValue(5, 1, "  42 rest");
  t.WriteCharValue(5, 2, "abc");
  ConsoleCapture cap;
  std::int32_t v = 0;
  t.ReadI4Value(4, 1, v);
  EXPECT_EQ(v, 3);
  t.ReadI4Value(4, 3, v);
  EXPECT_EQ(v, -2);  // the one-sided test passes every negative value
  t.ReadI4Value(5, 1, v);
  EXPECT_EQ(v, 42);
  // Checked midway because the capture goes on collecting: the three reports expected at the end
  // must come from the reads that follow.
  EXPECT_TRUE(cap.lines().empty());
  t.ReadI4Value(4, 2, v);
  EXPECT_EQ(v, -9999);
  t.ReadI4Value(5, 2, v);
  EXPECT_EQ(v, -9999);
  std::int64_t w = 0;
  t.ReadI8Value(5, 1, w);
  EXPECT_EQ(w, -9999);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: ReadI4Value in DataTableModule", " Incorrect data type", "",
                                " ERROR: ReadI4Value in DataTableModule", " Incorrect data type", "",
                                " ERROR: ReadI8Value in DataTableModule", " Incorrect data type"}));
}

// Every numeric reader over every numeric field type: the value read, or -9999 with the refusal.
TEST(ValueReaders, ConversionTable) {
  DATATABLETYPE t = typed_table();
  t.WriteI4Value(1, 1, -7);
  t.WriteI8Value(2, 1, (std::int64_t{1} << 32) + 5);
  t.WriteR4Value(3, 1, 2.0f);
  t.WriteR4Value(3, 2, 2.5f);
  t.WriteR8Value(4, 1, -6.0);
  t.WriteR8Value(4, 2, 6.25);
  struct Case {
    int field;
    int record;
    double i4, i8, r4, r8;  // -9999 where the reader refuses
  };
  // 4294967301 is exact as a double but not as a float, where it rounds to 4294967296. The R4
  // column of the table therefore holds the rounded value, and the I4 column only the low 32 bits.
  const double big = static_cast<double>((std::int64_t{1} << 32) + 5);
  const std::vector<Case> cases = {
      {1, 1, -7, -7, -7, -7},     {2, 1, 5, big, static_cast<float>(big), big},
      {3, 1, 2, 2, 2.0, 2.0},     {3, 2, -9999, -9999, 2.5, 2.5},
      {4, 1, -6, -6, -6.0, -6.0}, {4, 2, -9999, -9999, 6.25, 6.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("field " + std::to_string(c.field) + " record " + std::to_string(c.record));
    ConsoleCapture quiet;
    std::int32_t i4 = 0;
    std::int64_t i8 = 0;
    float r4 = 0;
    double r8 = 0;
    t.ReadI4Value(c.field, c.record, i4);
    t.ReadI8Value(c.field, c.record, i8);
    t.ReadR4Value(c.field, c.record, r4);
    t.ReadR8Value(c.field, c.record, r8);
    EXPECT_EQ(i4, static_cast<std::int32_t>(c.i4));
    EXPECT_EQ(i8, static_cast<std::int64_t>(c.i8));
    EXPECT_EQ(r4, static_cast<float>(c.r4));
    EXPECT_EQ(r8, c.r8);
    const bool refused = c.i4 == -9999;
    // Six lines are two reports of three lines, one each from ReadI4Value and ReadI8Value. The
    // real readers accept every numeric field and add nothing.
    EXPECT_EQ(quiet.lines().size(), refused ? 6u : 0u);
  }
}

TEST(ValueReaders, RealReadersAndRangeReports) {
  DATATABLETYPE t = typed_table();
  t.WriteI8Value(2, 1, 123456789012LL);
  double d = 0;
  t.ReadR8Value(2, 1, d);
  EXPECT_EQ(d, 123456789012.0);
  ConsoleCapture cap;
  float f = 0;
  t.ReadR4Value(0, 1, f);
  EXPECT_EQ(f, -9999.0f);
  // Record 4 is one past the three in the table. Range reports of the real readers also print the
  // requested number and the limit, which those of the integer readers do not.
  t.ReadR4Value(3, 4, f);
  t.ReadR8Value(5, 1, d);
  EXPECT_EQ(d, -9999.0);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: ReadR4Value in DataTableModule", " Field number out of range",
                                " ifield =  0", " nfields = 5", "", " ERROR: ReadR4Value in DataTableModule",
                                " Record number out of range", " irec =       4", " numRecords = 3", "",
                                " ERROR: ReadR8Value in DataTableModule", " Incorrect data type C"}));
}

TEST(ValueReaders, GetRecordID) {
  DATATABLETYPE t = typed_table();
  t.WriteR8Value(4, 2, 12.0);
  EXPECT_EQ(t.GetRecordID(2), -9999);  // no ID field: no report
  t.IDfield = 4;
  // The ID is read through ReadI4Value, so a real ID field works as long as its value is whole:
  // 12.0 gives 12. For the same reason the report for record 9 names ReadI4Value and not
  // GetRecordID.
  EXPECT_EQ(t.GetRecordID(2), 12);
  ConsoleCapture cap;
  EXPECT_EQ(t.GetRecordID(9), -9999);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: ReadI4Value in DataTableModule", " Record number out of range"}));
}

TEST(ColumnAccess, WritersCheckLengthTypeAndNumber) {
  DATATABLETYPE t = typed_table();
  const std::vector<double> three = {1.0, 2.0, 3.0};
  t.WriteR8Field(three, 4);
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(t.field(4).R8, three);
  ConsoleCapture cap;
  t.WriteR8Field(std::vector<double>{9.0, 9.0}, 4);
  EXPECT_EQ(t.status, -1);
  t.WriteR8Field(three, 3);
  t.WriteI4Field(std::vector<std::int32_t>{1, 2, 3}, 0);  // no report
  EXPECT_EQ(t.status, -1);
  t.WriteCharField(Lines{"a", "b", "c"}, 1);
  // Both routine lines end after 38 characters, so the longer name WriteCharField leaves less of
  // the module name than WriteR8Field. The clipped text is what the routines print and must match
  // exactly.
  EXPECT_EQ(
      cap.lines(),
      (Lines{"", " ERROR: WriteR8Field in DataTableModul", " Input data array is incorrect length", "",
             " ERROR: WriteR8Field in DataTableModul", " Field R4F does not match data vector type (REAL8)",
             "", " ERROR: WriteCharField in DataTableMod",
             " Field I4F does not match data vector type (CHAR)"}));
  // The refused writes, one of the wrong length and one to another field, leave the earlier column
  // as it was.
  EXPECT_EQ(t.field(4).R8, three);
  t.WriteCharField(Lines{"a", "b", "c"}, 5);
  EXPECT_EQ(t.field(5).chars, (Lines{"a", "b", "c"}));
}

TEST(ColumnAccess, ReadersByNumberOrName) {
  DATATABLETYPE t = typed_table();
  t.WriteR4Field(std::vector<float>{1, 2, 3}, 3);
  // The one-element vector shows that the reader replaces the contents and size of its argument.
  // The name given with the number belongs to another field and is ignored.
  std::vector<float> data = {7};
  t.ReadR4Field(data, 3, std::string("R8F"));  // the number decides
  EXPECT_EQ(data, (std::vector<float>{1, 2, 3}));
  std::vector<std::int32_t> ints;
  t.ReadI4Field(ints, std::nullopt, std::string("I4F"));
  EXPECT_EQ(ints, (std::vector<std::int32_t>(3, -9999)));

  DATATABLETYPE empty = make_table(0, {attr("R", "R8")});
  // Setting the count by hand makes the table claim records for which the field has no values. The
  // reader then returns in silence and leaves the caller's vector alone.
  empty.nrecords = 2;  // a field whose value array was never made
  std::vector<double> keep = {5.0};
  ConsoleCapture cap;
  empty.ReadR8Field(keep, 1);
  EXPECT_EQ(keep, (std::vector<double>{5.0}));
  EXPECT_TRUE(cap.lines().empty());
  // Column readers do not convert: an R4 field is refused for a double vector, although
  // ReadR8Value reads single values from it.
  t.ReadR8Field(keep, 3);
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: ReadR8Field in DataTableModule",
                                " Field R4F does not match data vector type (REAL8)"}));
}

TEST(Extremes, MinimumAndMaximum) {
  DATATABLETYPE t = make_table(3, {attr("A", "R4"), attr("B", "I4", 9, 0), attr("C", "C ", 5, 0)});
  t.WriteR4Field(std::vector<float>{5, -9999, 3}, 1);
  t.WriteI4Field(std::vector<std::int32_t>{2, 4, -10000}, 2);
  EXPECT_EQ(t.Maximum(1), 5.0);
  EXPECT_EQ(t.Minimum(1), 3.0);
  // Only values above the floor count. 2 is not above 2 and -10000 is far below, so 4 is left.
  EXPECT_EQ(t.Minimum(std::nullopt, "B", 2.5f), 4.0);  // floor taken as 2 in an integer field
  // No value is above -9999, so Maximum returns -9999 and Minimum the largest double. A refused
  // call returns the same numbers, and only the console report tells the two apart.
  t.WriteR4Field(std::vector<float>{-10000, -9999, -20000}, 1);
  EXPECT_EQ(t.Maximum(std::nullopt, "A"), -9999.0);
  EXPECT_EQ(t.Minimum(1), kLargest);

  ConsoleCapture cap;
  EXPECT_EQ(t.Minimum(1, "A"), kLargest);
  EXPECT_EQ(t.Maximum(), -9999.0);
  EXPECT_EQ(t.Maximum(std::nullopt, "Z"), -9999.0);
  // The table has three fields, so 4 is out of range, while field 3 exists but holds text and is
  // refused for its type.
  EXPECT_EQ(t.Maximum(4), -9999.0);
  EXPECT_EQ(t.Maximum(3), -9999.0);
  EXPECT_EQ(
      cap.lines(),
      (Lines{"", " ERROR: Minimum in DataTableModule", " Cannot have both fieldNum and fieldName arguments",
             "", " ERROR: Maximum in DataTableModule", " Missing required argument, fieldNum or fieldName",
             "", " ERROR: Maximum in DataTableModule", " Field not found: Z", "",
             " ERROR: Maximum in DataTableModule", " Specified field number is out of range", "",
             " ERROR: Maximum in DataTableModule", " Unknown data type C"}));
}

}  // namespace
}  // namespace kestrand
