// The dBASE table file: byte-exact writing with a fixed clock, reading back, the record reader's
// rules for odd values, and both directions checked against GDAL.
#include "datatable/dbase_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "datatable/table_open.h"
#include "platform/clock.h"
#include "table_fixture.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::attr;
using testing::ConsoleCapture;
using testing::make_table;
using testing::TempDir;
using Bytes = std::vector<unsigned char>;
using Lines = std::vector<std::string>;

// Fixes the clock at 5 March 2024 for the life of a scope.
struct FixedClock {
  // The source replaces the clock for the whole process, so the object must be alive while the
  // table is written. The date ends up in header bytes 1 to 3, with the year counted from 1900:
  // 2024 becomes 124.
  FixedClock() {
    set_clock_source([] {
      LocalDateTime t;
      t.year = 2024;
      t.month = 3;
      t.day = 5;
      return t;
    });
  }
  // Handing over an empty source ends the fixed date. As a destructor it also runs when an ASSERT
  // macro returns from the test early, so later tests do not inherit the date.
  ~FixedClock() { set_clock_source({}); }
};

void append(Bytes& b, std::string_view s) {
  b.insert(b.end(), s.begin(), s.end());
}
void append_zeros(Bytes& b, size_t n) {
  b.insert(b.end(), n, 0);
}
// Appends one 32-byte field descriptor: 10 name bytes, a zero, the type letter, 4 zeros, width,
// decimals and 14 zeros. The resize both pads a short name with zero bytes and cuts a long one, so
// the bytes that follow keep their offsets.
void descriptor(Bytes& b, std::string_view name10, char letter, unsigned char width, unsigned char dec) {
  std::string n(name10);
  n.resize(10, '\0');
  append(b, n);
  b.push_back(0);
  b.push_back(static_cast<unsigned char>(letter));
  append_zeros(b, 4);
  b.push_back(width);
  b.push_back(dec);
  append_zeros(b, 14);
}

// ID (I4, width 5), "MEAN PREC" (R4, 8.2) and NAME (text, 6), four records.
DATATABLETYPE golden_table() {
  // The values are picked for their edges: 1234567 has 7 digits for a width of 5, "abcdefgh" has 8
  // characters for a width of 6, the empty string gives a blank field, and -9999 fills its 5
  // columns exactly.
  DATATABLETYPE t =
      make_table(4, {attr("ID", "I4", 5, 0), attr("MEAN PREC", "R4", 8, 2), attr("NAME", "C", 6, 0)});
  t.WriteI4Field(std::vector<std::int32_t>{12, 1234567, -18, -9999}, 1);
  t.WriteR4Field(std::vector<float>{3.14159f, -9999.0f, -18.0f, 0.5f}, 2);
  t.WriteCharField(Lines{"ab", "abcdefgh", "", "x"}, 3);
  return t;
}

TEST(WriteDbf, GoldenFileWithFixedClock) {
  TempDir dir;
  FixedClock clock;
  DATATABLETYPE t = golden_table();
  ConsoleCapture cap;
  t.writeDBFfile(dir.file("golden"), std::nullopt, -9999);
  EXPECT_EQ(t.status, 0);
  // The 210 bytes are a header of 32 + 3 x 32 + 1 = 129, four records of 1 + 5 + 8 + 6 = 20 and
  // one end marker. The number too wide for ID gives a warning only, so the status above stays 0.
  EXPECT_EQ(
      cap.lines(),
      (Lines{"", " dbfSize      : 210", " dbfRecordSize: 212", " ndbfRecords  : 1", " dbfFileSize  : 212", "",
             " WARNING: writeDBFfile: values too wide for field ID are written as asterisks"}));

  // After the version and date bytes come the record count 4 in four bytes, the header length 129
  // and the record length 20 in two bytes each, low byte first.
  Bytes want = {3, 124, 3, 5, 4, 0, 0, 0, 129, 0, 20, 0};
  append_zeros(want, 20);
  descriptor(want, "ID", 'N', 5, 0);
  descriptor(want, "MEAN_PREC", 'N', 8, 2);
  descriptor(want, "NAME", 'C', 6, 0);
  want.push_back(0x0D);
  // Each record is a deletion flag (a blank) and then the fields with no separator, numbers and
  // text alike starting at the left edge of their width. In the last record "-9999" fills ID, so
  // "0.50" follows it directly.
  append(want, " 12   3.14    ab    ");
  append(want, " *****-9999.00abcdef");
  append(want, " -18  -18.00        ");
  append(want, " -99990.50    x     ");
  want.push_back(0x1A);
  append_zeros(want, 2);  // the transfer record is 212 bytes
  EXPECT_EQ(testing::read_binary_file(dir.file("golden.dbf")), want);
}

TEST(WriteDbf, NodataReplacesOnlyAllNinesValues) {
  TempDir dir;
  DATATABLETYPE t = make_table(5, {attr("V", "I4", 8, 0), attr("R", "R8", 10, 1)});
  // A value is replaced when it is negative and its digits are all nines: -99 and -9 become -1,
  // while -18, -10 and the positive 9999 stay. In the real column -999.0 and -9.0 are replaced,
  // but -99.5 is kept because of its fraction.
  t.WriteI4Field(std::vector<std::int32_t>{-99, -18, -10, 9999, -9}, 1);
  t.WriteR8Field(std::vector<double>{-999.0, -27.0, -99.5, 99.0, -9.0}, 2);
  {
    ConsoleCapture quiet;
    t.writeDBFfile(dir.file("nines"), std::nullopt, -1);
  }
  DATATABLETYPE back;
  {
    ConsoleCapture quiet;
    NewDataTable(back, dir.file("nines.dbf"));
  }
  ASSERT_EQ(back.status, 0);
  EXPECT_EQ(back.field(1).I4, (std::vector<std::int32_t>{-1, -18, -10, 9999, -1}));
  EXPECT_EQ(back.field(2).R8, (std::vector<double>{-1.0, -27.0, -99.5, 99.0, -1.0}));
}

// A direction of 3e-15 degrees beside directions of tens of degrees is floating-point dust: the
// column keeps its 3 decimals and the dust is written as 0 (without a sign) in the .dbf and the
// CSV alike; a column of real small values keeps its digits.
TEST(WriteDbf, FloatingPointDustIsWrittenAsZero) {
  TempDir dir;
  // FLOW_DIR and WIDE hold the same dust at 3 and at 15 decimals. With 15 decimals -3.0e-15 could
  // be printed as -0.000000000000003, so WIDE shows that dust is judged against the other values
  // of the column and not by whether its digits fit.
  DATATABLETYPE t = make_table(3, {attr("ID", "I4", 6, 0), attr("FLOW_DIR", "R8", 12, 3),
                                   attr("WIDE", "R8", 19, 15), attr("GRADIENT", "R4", 12, 3)});
  t.WriteI4Field(std::vector<std::int32_t>{1, 2, 3}, 1);
  t.WriteR8Field(std::vector<double>{51.110084533691406, -3.0e-15, 270.0}, 2);
  t.WriteR8Field(std::vector<double>{-3.0e-15, 51.110084533691406, 2.0}, 3);
  t.WriteR4Field(std::vector<float>{1.08e-6f, 0.25f, 0.0f}, 4);
  {
    ConsoleCapture quiet;
    t.writeDBFfile(dir.file("dust"));
    ASSERT_EQ(t.status, 0) << quiet.text();
    t.WriteCSVfile(dir.file("dust.csv"));
    ASSERT_EQ(t.status, 0) << quiet.text();
  }
  DATATABLETYPE back;
  {
    ConsoleCapture quiet;
    NewDataTable(back, dir.file("dust.dbf"));
  }
  ASSERT_EQ(back.status, 0);
  EXPECT_EQ(back.field(2).length, 12);
  EXPECT_EQ(back.field(2).decCnt, 3);
  EXPECT_EQ(back.field(3).decCnt, 15);
  // GRADIENT asks for 3 decimals, but 1.08e-6 would then print as 0.000. The column is widened to
  // the 8 decimals that show its three leading digits, 0.00000108, and its other rows take the
  // same form.
  EXPECT_EQ(back.field(4).decCnt, 8);
  EXPECT_EQ(back.field(2).R8, (std::vector<double>{51.11, 0.0, 270.0}));
  // Negative zero compares equal to 0.0, so this line cannot see a stray sign; the CSV text
  // compared below does.
  EXPECT_EQ(back.field(3).R8[0], 0.0);
  EXPECT_EQ(testing::split_lines(testing::read_text_file(dir.file("dust.csv"))),
            (Lines{" ID,FLOW_DIR,WIDE,GRADIENT", " 1,51.110,0.000000000000000,0.00000108",
                   " 2,0.000,51.110084533691406,0.25000000", " 3,270.000,2.000000000000000,0.00000000"}));
}

TEST(WriteDbf, FieldSelectionAndRecordIndex) {
  TempDir dir;
  DATATABLETYPE t =
      make_table(3, {attr("ID", "I4", 6, 0), attr("HIDDEN", "R4"), attr("LONGTEXT", "C", 200, 0)});
  t.WriteI4Field(std::vector<std::int32_t>{10, 20, 30}, 1);
  t.WriteCharField(Lines{"first", "second", "third"}, 3);
  t.field(2).outFlag = false;
  // Record numbers count from 1 and the output follows the order of the index, not of the table:
  // {3, 1} writes 30 and then 10, and record 2 is left out.
  const std::vector<std::int64_t> index = {3, 1};
  {
    ConsoleCapture quiet;
    t.writeDBFfile(dir.file("pick"), std::nullopt, std::nullopt, index);
  }
  ASSERT_EQ(t.status, 0);
  Bytes b = testing::read_binary_file(dir.file("pick.dbf"));
  // Two descriptors are expected because HIDDEN is switched off: 32 bytes of header, 64 of
  // descriptors and the terminator. Stopping here on a shorter file keeps the subscripts below
  // within the buffer.
  ASSERT_GE(b.size(), 32u + 64u + 1u);
  // The offset skips the 32-byte header and the descriptor of ID, then goes to byte 16 of the
  // LONGTEXT descriptor. For this text field byte 17 is the high half of the width, where a
  // numeric field has its decimals.
  EXPECT_EQ(b[32 + 32 + 16], 200);  // width 200 as a 16-bit number, no decimals
  EXPECT_EQ(b[32 + 32 + 17], 0);
  DATATABLETYPE back;
  {
    ConsoleCapture quiet;
    NewDataTable(back, dir.file("pick.dbf"));
  }
  ASSERT_EQ(back.nfields, 2);
  EXPECT_EQ(back.nrecords, 2);
  EXPECT_EQ(back.field(1).I4, (std::vector<std::int32_t>{30, 10}));
  EXPECT_EQ(back.field(2).type, "C ");
  EXPECT_EQ(back.field(2).length, 200);
  EXPECT_EQ(back.field(2).chars, (Lines{"third", "first"}));
}

TEST(WriteDbf, TableWithoutOutputFields) {
  TempDir dir;
  DATATABLETYPE t = make_table(2, {attr("A", "R4")});
  t.field(1).outFlag = false;
  ConsoleCapture quiet;
  t.writeDBFfile(dir.file("none"));
  Bytes b = testing::read_binary_file(dir.file("none.dbf"));
  // With no field to write, the header is 32 + 1 = 33 bytes and a record is its deletion flag
  // alone. The two records are therefore the blanks at offsets 33 and 34, and the end marker
  // follows at 35.
  ASSERT_GE(b.size(), 36u);
  EXPECT_EQ(b[8] + 256 * b[9], 33);
  EXPECT_EQ(b[10] + 256 * b[11], 1);
  EXPECT_EQ(b[32], 0x0D);
  EXPECT_EQ(b[33], ' ');
  EXPECT_EQ(b[34], ' ');
  EXPECT_EQ(b[35], 0x1A);
}

TEST(WriteDbf, RefusesArgumentsAndTablesItCannotWrite) {
  TempDir dir;
  DATATABLETYPE t = make_table(1, {attr("A", "R4")});
  struct Case {
    std::function<void()> write;
    Lines lines;
  };
  const std::vector<std::int64_t> index = {1};
  const std::vector<std::int64_t> badIndex = {2};
  DATATABLETYPE wide = make_table(1, {});
  // With 1023 descriptors the header would take 32 + 1023 x 32 + 1 = 32769 bytes, more than a
  // signed 16-bit number can hold (32767). One field fewer gives 32737, which is why 1022 is the
  // limit in the message.
  std::vector<ATTRIBUTETYPE> many(1023, attr("F", "I4", 1, 0));
  for (size_t i = 0; i < many.size(); ++i) {
    many[i].name = "F";  // appended rather than prefixed: GCC 12's -Wrestrict misreads "F" + text
    many[i].name += std::to_string(i);
  }
  {
    ConsoleCapture quiet;
    wide.AddField(many);
  }
  DATATABLETYPE longRecord = make_table(1, {});
  {
    ConsoleCapture quiet;
    // 130 fields of 254 characters and the deletion flag make 130 x 254 + 1 = 33021 bytes. The
    // limit of 32766 in the message leaves one byte for the flag, so a record can reach 32767.
    longRecord.AddField(std::vector<ATTRIBUTETYPE>(130, attr("T", "C", 254, 0)));
  }
  const std::string routine = " ERROR: writeDBFfile in DataTableModule";
  // The lambdas capture by reference and run in the loop below, so the tables and index vectors
  // must outlive this list. The case with the missing directory is the only one to print the size
  // report: the sizes are worked out before the file is opened, whereas the other refusals come
  // earlier.
  const std::vector<Case> cases = {
      {[&] { t.writeDBFfile(dir.file("a"), true, std::nullopt, index); },
       {"", routine, " Incompatible arguments: isFlag = TRUE and recIndex"}},
      {[&] { t.writeDBFfile(dir.file("a"), true); }, {"", routine, " Unknown shapefile type"}},
      {[&] { t.writeDBFfile(dir.file("a"), std::nullopt, std::nullopt, badIndex); },
       {"", routine, " Record index out of range: 2", " Number of records: 1"}},
      {[&] { t.writeDBFfile(dir.file("no_such_dir/a")); },
       {"", " dbfSize      : 79", " dbfRecordSize: 82", " ndbfRecords  : 1", " dbfFileSize  : 82", "", "",
        routine, " File could not be opened for write-access", " FILE: " + dir.file("no_such_dir/a") + ".dbf",
        " Error code: 2 (No such file or directory) for " + dir.file("no_such_dir/a") + ".dbf",
        " dbfFileSize: 82", " dbfRecordSize: 82"}},
      {[&] { wide.writeDBFfile(dir.file("a")); },
       {"", routine, " Too many output fields for a dBASE file: 1023",
        " At most 1022 fields can be written"}},
      {[&] { longRecord.writeDBFfile(dir.file("a")); },
       {"", routine, " Record too long for a dBASE file: 33021 bytes",
        " The output field widths may add up to at most 32766"}},
  };
  for (const Case& c : cases) {
    ConsoleCapture cap;
    c.write();
    EXPECT_EQ(cap.lines(), c.lines);
  }
  EXPECT_EQ(t.status, -1);
  EXPECT_EQ(wide.status, -1);
  EXPECT_EQ(longRecord.status, -1);
  // Every other case targets the name "a", so this shows that a refused call puts no bytes in that
  // file.
  EXPECT_FALSE(testing::read_binary_file(dir.file("a.dbf")).size() > 0);
}

// Writes a .dbf by hand: one numeric field "V" of `width` and one text field "T" of 3, records as
// given (each `width` + 3 characters after the deletion flag), header count `count`.
Bytes hand_dbf(int width, const std::vector<std::string>& records, std::uint32_t count) {
  Bytes b = {3, 124, 1, 1};
  // The count is stored low byte first: 1000 is 0x3E8 and gives E8 03 00 00. It is written as
  // given and not compared with the records, which lets a test make the header disagree with the
  // file.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>((count >> (8 * i)) & 0xFF));
  b.push_back(97);  // 33 + 64
  b.push_back(0);
  // The record length must fit one byte here, since its high byte is fixed at 0; that allows a
  // width of up to 251.
  b.push_back(static_cast<unsigned char>(1 + width + 3));
  b.push_back(0);
  append_zeros(b, 20);
  descriptor(b, "V", 'N', static_cast<unsigned char>(width), 0);
  descriptor(b, "T", 'C', 3, 0);
  b.push_back(0x0D);
  // Record lengths are not checked, so a string of the wrong length shifts everything after it. No
  // end marker is appended, so the files made here end with the last record.
  for (const std::string& r : records) {
    b.push_back(' ');
    append(b, r);
  }
  return b;
}

TEST(ReadDbf, ZeroBlankAsteriskAndUnreadableNumbers) {
  TempDir dir;
  // Built with a count because a string literal of zero bytes would end at its first one. The
  // reader takes a number field full of zero bytes as the value 0, unlike a blank one, which
  // becomes -9999.
  std::string zeros(6, '\0');
  testing::write_binary_file(
      dir.file("odd.dbf"),
      hand_dbf(6, {zeros + "a  ", "      b  ", "abc   c  ", "******d  ", "    42e  "}, 5));
  DATATABLETYPE t;
  ConsoleCapture cap;
  NewDataTable(t, dir.file("odd.dbf"));
  EXPECT_EQ(t.status, 0);
  // Blanks and asterisks mean a missing number and are read as -9999 in silence. Only "abc" is
  // reported, with its record number and field name, and even that leaves the status at 0 and the
  // rest of the record readable.
  EXPECT_EQ(cap.lines(), (Lines{" NonFatal ERROR dbf record       3, V: abc"}));
  EXPECT_EQ(t.field(1).type, "I4");
  EXPECT_EQ(t.field(1).I4, (std::vector<std::int32_t>{0, -9999, -9999, -9999, 42}));
  EXPECT_EQ(t.field(2).chars, (Lines{"a", "b", "c", "d", "e"}));
}

TEST(ReadDbf, HeaderPromisingMoreRecordsThanTheFileHolds) {
  TempDir dir;
  // A record is 1 + 4 + 3 = 8 bytes. The second has only 7, so one whole record remains; the
  // reader takes the count from the file size, warns, and drops the partial record rather than
  // failing.
  Bytes b = hand_dbf(4, {"  17abc", "  18de"}, 1000);  // the second record is cut short
  testing::write_binary_file(dir.file("short.dbf"), b);
  DATATABLETYPE t;
  ConsoleCapture cap;
  NewDataTable(t, dir.file("short.dbf"));
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(cap.lines(), (Lines{" WARNING InitDBFfileFromDisk: header gives 1000 records, the file holds 1",
                                "   Reading the 1 records in " + dir.file("short.dbf")}));
  EXPECT_EQ(t.nrecords, 1);
  EXPECT_EQ(t.field(1).I4, (std::vector<std::int32_t>{17}));
  // The raw file bytes must not stay in the table once the fields have been filled from them.
  EXPECT_TRUE(t.dbfBytes.empty());
}

TEST(ReadDbf, RecordCountZeroIsDerivedFromTheFileSize) {
  TempDir dir;
  // 33 + 32 + 2 x 11 + 1 bytes with one text field of width 10.
  Bytes b = {3, 124, 1, 1, 0, 0, 0, 0, 65, 0, 11, 0};
  append_zeros(b, 20);
  descriptor(b, "ID", 'C', 10, 0);
  b.push_back(0x0D);
  append(b, " first     ");
  append(b, " second    ");
  b.push_back(0x1A);
  // After the 65 header bytes 23 remain. Whole records of 11 bytes fit twice, and the one byte
  // left over, the end marker, must not count as a record.
  ASSERT_EQ(b.size(), 33u + 32u + 22u + 1u);
  testing::write_binary_file(dir.file("count.dbf"), b);
  DATATABLETYPE t;
  NewDataTable(t, dir.file("count.dbf"));
  EXPECT_EQ(t.nrecords, 2);
  EXPECT_EQ(t.fieldNumber("ID"), 1);
  EXPECT_EQ(t.field(1).chars, (Lines{"first", "second"}));
}

// Real fields with 0 decimals are written as "12." and come back as integer fields: the values
// survive; a number with a fraction in an integer field is still unreadable.
TEST(ReadDbf, RealFieldsWithoutDecimalsReadBackAsWholeNumbers) {
  TempDir dir;
  DATATABLETYPE t = make_table(3, {attr("ELEV", "R4", 8, 0), attr("AREA", "R8", 12, 0)});
  const std::vector<float> elev = {12.0f, -3.0f, 0.0f};
  // 7.6 is rounded as it is written, to "8.", so the 8 read back is the value in the file. The
  // widths decide the integer types: 8 columns come back as I4 and 12 as I8.
  const std::vector<double> area = {12345.0, 7.6, -9999.0};
  t.WriteR4Field(elev, 1);
  t.WriteR8Field(area, 2);
  {
    ConsoleCapture quiet;
    t.writeDBFfile(dir.file("whole"));
  }
  ASSERT_EQ(t.status, 0);
  DATATABLETYPE r;
  ConsoleCapture cap;
  NewDataTable(r, dir.file("whole.dbf"));
  EXPECT_EQ(r.status, 0);
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(cap.lines().empty()) << cap.lines().front();
  ASSERT_EQ(r.nfields, 2);
  EXPECT_EQ(r.field(1).type, "I4");
  EXPECT_EQ(r.field(1).I4, (std::vector<std::int32_t>{12, -3, 0}));
  EXPECT_EQ(r.field(2).type, "I8");
  EXPECT_EQ(r.field(2).I8, (std::vector<std::int64_t>{12345, 8, -9999}));

  // " 12.00" and "  -7. " have no fraction and are accepted as 12 and -7. " 12.50" would lose its
  // half, so it is reported and becomes -9999.
  testing::write_binary_file(dir.file("frac.dbf"), hand_dbf(6, {" 12.00a  ", " 12.50b  ", "  -7. c  "}, 3));
  DATATABLETYPE f;
  ConsoleCapture cap2;
  NewDataTable(f, dir.file("frac.dbf"));
  EXPECT_EQ(cap2.lines(), (Lines{" NonFatal ERROR dbf record       2, V:  12.50"}));
  EXPECT_EQ(f.field(1).I4, (std::vector<std::int32_t>{12, -9999, -7}));
}

TEST(DbfDescriptors, NamesAndTypes) {
  auto name = [](std::string_view n) {
    // The descriptor name is a fixed array that need not end in a zero byte: a 10-character name
    // fills it. The string is therefore built with an explicit length, which also keeps the
    // padding visible to the comparisons.
    auto a = dbf_descriptor_name(n);
    return std::string(reinterpret_cast<const char*>(a.data()), a.size());
  };
  EXPECT_EQ(name("MEAN PREC"), std::string("MEAN_PREC\0", 10));
  EXPECT_EQ(name("ABCDEFGHIJKLMN"), "ABCDEFGHIJ");
  EXPECT_EQ(name("ID"), std::string("ID\0\0\0\0\0\0\0\0", 10));
  struct Case {
    char letter;
    int length, dec;
    std::string type;
  };
  // Without decimals an N field of 9 columns is I4, since 999999999 fits 32 bits; 10 columns may
  // not fit and give I8. With decimals, width 8 gives R4 and width 12 gives R8. Dates (D) are read
  // as text.
  for (const Case& c : std::vector<Case>{{'F', 8, 3, "R4"},
                                         {'O', 9, 0, "R8"},
                                         {'N', 8, 2, "R4"},
                                         {'N', 12, 4, "R8"},
                                         {'N', 9, 0, "I4"},
                                         {'N', 10, 0, "I8"},
                                         {'C', 20, 0, "C "},
                                         {'D', 8, 0, "C "},
                                         {'L', 1, 0, "L"}})
    EXPECT_EQ(dbf_field_type(c.letter, c.length, c.dec), c.type) << c.letter << c.length;
}

TEST(DbfWithGdal, WrittenHereReadsInOgr) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not available";
  TempDir dir;
  DATATABLETYPE t =
      make_table(3, {attr("ID", "I4", 6, 0), attr("BIG", "I8", 12, 0), attr("MEAN PREC", "R4", 10, 3),
                     attr("GRAD", "R8", 14, 6), attr("NAME", "C", 20, 0)});
  t.WriteI4Field(std::vector<std::int32_t>{1, 2, 3}, 1);
  // 12345678901 does not fit 32 bits, so a writer or reader that narrowed the column would change
  // it.
  t.WriteI8Field(std::vector<std::int64_t>{12345678901LL, -5, 0}, 2);
  t.WriteR4Field(std::vector<float>{1.5f, -2.25f, 1000.125f}, 3);
  t.WriteR8Field(std::vector<double>{0.000123, 3.0, -1.5}, 4);
  t.WriteCharField(Lines{"Cedar Creek", "x", ""}, 5);
  {
    ConsoleCapture quiet;
    t.writeDBFfile(dir.file("ogr"));
  }
  ASSERT_EQ(t.status, 0);
  auto info = testing::ogrinfo_summary(dir.file("ogr.dbf"));
  ASSERT_EQ(info.status, 0) << info.output;
  for (const char* line : {"Feature Count: 3", "ID: Integer (6.0)", "BIG: Integer64 (12.0)",
                           "MEAN_PREC: Real (10.3)", "GRAD: Real (14.6)", "NAME: String (20.0)"})
    EXPECT_NE(info.output.find(line), std::string::npos) << line << "\n" << info.output;
  auto csv = testing::ogr_csv(dir.file("ogr.dbf"));
  ASSERT_EQ(csv.status, 0) << csv.output;
  std::string values = csv.output;  // OGR quotes some numeric columns; the values are what count
  // Removing every quote is harmless here because no value in the table contains one. The same
  // step would hide a difference in a table whose text has quotes or commas.
  std::erase(values, '"');
  EXPECT_EQ(testing::split_lines(values),
            (Lines{"ID,BIG,MEAN_PREC,GRAD,NAME", "1,12345678901,1.500,0.000123,Cedar Creek",
                   "2,-5,-2.250,3.000000,x", "3,0,1000.125,-1.500000,"}));
}

// Headwater flows and areas on fine cells: a non-zero value is never written as 0, in the .dbf (as
// GDAL reads it) and in the CSV table alike; a field that needs no more keeps its form.
TEST(DbfWithGdal, NoNonZeroValueIsWrittenAsZeroInTheDbfOrTheCsv) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not available";
  TempDir dir;
  DATATABLETYPE t = make_table(3, {attr("ID", "I4", 6, 0), attr("FLOW", "R4", 12, 3),
                                   attr("AREA", "R8", 15, 4), attr("LENGTH", "R8", 12, 3)});
  t.WriteI4Field(std::vector<std::int32_t>{1, 2, 3}, 1);
  // 0.00042 would be 0.000 at 3 decimals. Three leading digits need 6 decimals (0.000420), and for
  // the same reason 0.00003125 in AREA needs 7 and is rounded to 0.0000313.
  t.WriteR4Field(std::vector<float>{0.00042f, 1.5f, 0.0f}, 2);
  t.WriteR8Field(std::vector<double>{0.00003125, 2.25, 12.0}, 3);
  t.WriteR8Field(std::vector<double>{10.5, 0.0, 3.25}, 4);
  {
    ConsoleCapture quiet;
    t.writeDBFfile(dir.file("small"));
    ASSERT_EQ(t.status, 0) << quiet.text();
    t.WriteCSVfile(dir.file("small.csv"));
    ASSERT_EQ(t.status, 0) << quiet.text();
  }
  auto info = testing::ogrinfo_summary(dir.file("small.dbf"));
  ASSERT_EQ(info.status, 0) << info.output;
  // The width grows with the decimals, so the room before the point is kept: FLOW goes from 12.3
  // to 15.6 and AREA from 15.4 to 18.7. LENGTH holds 10.5, 3.25 and a true zero, which need no
  // more than 12.3.
  for (const char* line : {"FLOW: Real (15.6)", "AREA: Real (18.7)", "LENGTH: Real (12.3)"})
    EXPECT_NE(info.output.find(line), std::string::npos) << line << "\n" << info.output;
  auto csv = testing::ogr_csv(dir.file("small.dbf"));
  ASSERT_EQ(csv.status, 0) << csv.output;
  std::string values = csv.output;
  std::erase(values, '"');
  EXPECT_EQ(testing::split_lines(values),
            (Lines{"ID,FLOW,AREA,LENGTH", "1,0.000420,0.0000313,10.500", "2,1.500000,2.2500000,0.000",
                   "3,0.000000,12.0000000,3.250"}));
  EXPECT_EQ(testing::split_lines(testing::read_text_file(dir.file("small.csv"))),
            (Lines{" ID,FLOW,AREA,LENGTH", " 1,0.000420,0.0000313,10.500", " 2,1.500000,2.2500000,0.000",
                   " 3,0.000000,12.0000000,3.250"}));
}

// Names that collide once cut to dBASE's 10 characters: the first keeps the cut name, later ones
// end in _1, _2, ... (passing over a name another field has), each with one console line; the CSV
// table keeps the long names.
TEST(DbfWithGdal, CollidingTenCharacterNamesAreMadeUnique) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not available";
  TempDir dir;
  // The second name is cut to MEAN_ANNUA, which is taken. MEAN_ANN_1 belongs to the third field,
  // so the second becomes MEAN_ANN_2. The fourth differs from the first only in case, which still
  // counts as a collision, and gets the next free number, 3.
  DATATABLETYPE t = make_table(
      1, {attr("MEAN ANNUAL PRECIP", "R4", 12, 3), attr("MEAN ANNUAL FLOW", "R4", 12, 3),
          attr("MEAN_ANN_1", "I4", 6, 0), attr("mean annual x", "I4", 6, 0), attr("ID", "I4", 6, 0)});
  t.WriteR4Value(1, 1, 1.25f);
  t.WriteR4Value(2, 1, 2.5f);
  t.WriteI4Value(3, 1, 3);
  t.WriteI4Value(4, 1, 4);
  t.WriteI4Value(5, 1, 5);
  ConsoleCapture cap;
  t.writeDBFfile(dir.file("names"));
  ASSERT_EQ(t.status, 0) << cap.text();
  // The lines are copied before the CSV table is written, so its output cannot mix in. The rename
  // lines are the last two, after the size report.
  const Lines lines = cap.lines();
  const Lines renames(lines.end() - 2, lines.end());
  EXPECT_EQ(
      renames,
      (Lines{" dBASE field name MEAN_ANNUA of MEAN ANNUAL FLOW is taken by MEAN ANNUAL PRECIP: written as "
             "MEAN_ANN_2",
             " dBASE field name mean_annua of mean annual x is taken by MEAN ANNUAL PRECIP: written as "
             "mean_ann_3"}));
  t.WriteCSVfile(dir.file("names.csv"));
  ASSERT_EQ(t.status, 0);
  auto csv = testing::ogr_csv(dir.file("names.dbf"));
  ASSERT_EQ(csv.status, 0) << csv.output;
  std::string values = csv.output;
  std::erase(values, '"');
  EXPECT_EQ(testing::split_lines(values),
            (Lines{"MEAN_ANNUA,MEAN_ANN_2,MEAN_ANN_1,mean_ann_3,ID", "1.250,2.500,3,4,5"}));
  EXPECT_EQ(testing::split_lines(testing::read_text_file(dir.file("names.csv"))).front(),
            " MEAN ANNUAL PRECIP,MEAN ANNUAL FLOW,MEAN_ANN_1,mean annual x,ID");
}

TEST(DbfWithGdal, WrittenByGdalReadsHere) {
  if (!testing::gdal_available()) GTEST_SKIP() << "GDAL tools not available";
  TempDir dir;
  testing::write_text_file(
      dir.file("src.csv"),
      "ID,BIG,VAL,NAME,DAY\n1,12345678901,2.5,abc,2024-03-05\n-7,-5,-0.125,\"x,y\",1999-12-31\n");
  // The .csvt file gives GDAL the column types; without it the widths and the date type expected
  // below would not be set.
  testing::write_text_file(dir.file("src.csvt"), "Integer(5),Integer64(15),Real(12.4),String(10),Date\n");
  auto r = testing::run_command("ogr2ogr -f 'ESRI Shapefile' " + testing::shell_quote(dir.file("out")) + " " +
                                testing::shell_quote(dir.file("src.csv")));
  ASSERT_EQ(r.status, 0) << r.output;
  DATATABLETYPE t;
  ConsoleCapture cap;
  NewDataTable(t, dir.file("out/src.dbf"));
  ASSERT_EQ(t.status, 0);
  EXPECT_TRUE(cap.lines().empty());
  ASSERT_EQ(t.nfields, 5);
  EXPECT_EQ(t.nrecords, 2);
  std::vector<std::string> types;
  for (int i = 1; i <= 5; ++i) types.push_back(t.field(i).type);
  EXPECT_EQ(types, (Lines{"I4", "I8", "R8", "C ", "C "}));
  EXPECT_EQ(t.field(1).I4, (std::vector<std::int32_t>{1, -7}));
  EXPECT_EQ(t.field(2).I8, (std::vector<std::int64_t>{12345678901LL, -5}));
  EXPECT_EQ(t.field(3).R8, (std::vector<double>{2.5, -0.125}));
  EXPECT_EQ(t.field(4).chars, (Lines{"abc", "x,y"}));
  // A dBASE date field holds eight digits, so the dashes of the CSV source are gone and the value
  // stays text.
  EXPECT_EQ(t.field(5).chars, (Lines{"20240305", "19991231"}));
}

}  // namespace
}  // namespace kestrand
