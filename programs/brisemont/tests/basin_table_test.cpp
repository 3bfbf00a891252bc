// Brisemont's attribute table layout: the basin ID field, the widths around it, the records'
// stepping, and the tables it refuses.
#include "brisemont/basin_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brisemont_fixture.h"

namespace kestrand::brisemont::testing {
namespace {

// Fixture for layout tests that need only a table file: each test writes its own basins_1.dbf or
// leaves it absent. One layout serves several reads within a test, so every successful read has to
// replace all the values of the one before; googletest builds a new fixture for each test.
class BasinTable : public BrisemontTest {
 protected:
  ControlValues control;
  ByteFile table;
  TableLayout layout;

  void SetUp() override {
    // This override replaces the base's SetUp, which would not run without the explicit call.
    BrisemontTest::SetUp();
    set_shape_names(control, data("basins_1.shp"));
  }
  void write_table(const std::vector<DbfField>& fields,
                   const std::vector<std::vector<std::string>>& records = {}) {
    write_binary_file(data("basins_1.dbf"), dbf_bytes(fields, records));
  }
  // The console lines of ReadTableLayout; `stopped` tells whether it stopped the run.
  std::vector<std::string> read_layout(bool& stopped) {
    // The capture has to exist before the read and outlive the catch: a stopping run writes its
    // line first and throws afterwards, so the line is collected on both paths. Any exception
    // other than RunStopped passes through and fails the test.
    ConsoleCapture cap;
    stopped = false;
    try {
      ReadTableLayout(control, table, layout, console());
    } catch (const RunStopped&) {
      stopped = true;
    }
    return cap.lines();
  }
};

TEST_F(BasinTable, WidthsAroundTheIdFieldStepEveryRecord) {
  // The 254-byte field comes out right only if its width byte is read as unsigned; as a signed
  // byte it would be -2. The ID texts differ in their blanks to show that they come back as
  // stored, padded to 10 but not trimmed.
  write_table({{"AREA", 'N', 12}, {"BASIN_ID", 'N', 10}, {"NAME", 'C', 254}},
              {{"1.5", "        17", "north"}, {"2.5", "23", "south"}, {"3.5", "  -4  ", "east"}});
  bool stopped = true;
  EXPECT_TRUE(read_layout(stopped).empty());
  ASSERT_FALSE(stopped);
  // 32 bytes of file header, 32 for each of the three descriptors and one terminator byte make
  // 129.
  EXPECT_EQ(layout.HEADER_LENGTH, 33 + 3 * 32);
  EXPECT_EQ(layout.N_FIELDS, 3);
  EXPECT_EQ(layout.ID_FIELD, 2);
  EXPECT_EQ(layout.WIDTH_BEFORE, 12);
  EXPECT_EQ(layout.WIDTH_AFTER, 254);
  // One deletion flag byte precedes the fields: 1 + 12 + 10 + 254 = 277.
  EXPECT_EQ(layout.record_bytes(), 277);
  // DBF_POS starts behind the first record's deletion flag, and each read moves it on by a whole
  // record.
  EXPECT_EQ(layout.DBF_POS, layout.HEADER_LENGTH + 1);
  // Record k's ID lies at HEADER_LENGTH + (k - 1) 277 + 13 .. + 22.
  const std::vector<std::string> ids = {"        17", "23        ", "  -4      "};
  for (size_t k = 1; k <= ids.size(); ++k) {
    ASSERT_TRUE(read_record_id_field(table, layout));
    EXPECT_EQ(std::string(layout.ID_BYTES.begin(), layout.ID_BYTES.end()), ids[k - 1]);
    EXPECT_EQ(layout.DBF_POS, layout.HEADER_LENGTH + 1 + static_cast<std::int64_t>(k) * 277);
  }
  // No fourth record: the read fails instead of reading past the file.
  EXPECT_FALSE(read_record_id_field(table, layout));
}

TEST_F(BasinTable, FieldWidthsAreUnsignedAndTheIdFieldCountsInNeitherSum) {
  struct Case {
    std::vector<DbfField> fields;
    std::int32_t id_field;
    std::int64_t before, after;
  };
  // The ID field is found by BASIN_ID or Basin_ID anywhere in the name, so XBASIN_ID and BASIN_ID2
  // match while BASIN_Id counts as an ordinary field. In the second case the widths after the ID
  // add up to 200 + 5 = 205.
  const std::vector<Case> cases = {
      {{{"WIDE", 'C', 200}, {"Basin_ID", 'N', 8}}, 2, 200, 0},
      {{{"BASIN_ID", 'N', 9}, {"WIDE", 'C', 200}, {"X", 'N', 5}}, 1, 0, 205},
      {{{"A", 'N', 3}, {"XBASIN_ID", 'N', 6}, {"B", 'N', 4}}, 2, 3, 4},
      {{{"BASIN_Id", 'N', 3}, {"BASIN_ID2", 'N', 6}}, 2, 3, 0},
  };
  for (const Case& c : cases) {
    write_table(c.fields);
    bool stopped = true;
    EXPECT_TRUE(read_layout(stopped).empty());
    ASSERT_FALSE(stopped);
    EXPECT_EQ(layout.N_FIELDS, static_cast<std::int32_t>(c.fields.size()));
    EXPECT_EQ(layout.ID_FIELD, c.id_field) << c.fields[0].name;
    EXPECT_EQ(layout.WIDTH_BEFORE, c.before) << c.fields[0].name;
    EXPECT_EQ(layout.WIDTH_AFTER, c.after) << c.fields[0].name;
    // ID_FIELD counts from 1, the vector from 0.
    EXPECT_EQ(layout.ID_BYTES.size(),
              static_cast<size_t>(c.fields[static_cast<size_t>(c.id_field - 1)].width));
  }
}

TEST_F(BasinTable, SecondIdFieldIsNamedAndTheFirstCounts) {
  write_table({{"BASIN_ID", 'N', 10}, {"NAME", 'C', 20}, {"Basin_ID_2", 'N', 6}});
  bool stopped = true;
  EXPECT_EQ(read_layout(stopped),
            std::vector<std::string>{"  WARNING: basin ID field Basin_ID_2 of " + data("basins_1.dbf") +
                                     " not used; BASIN_ID holds the basin IDs"});
  ASSERT_FALSE(stopped);
  EXPECT_EQ(layout.ID_FIELD, 1);
  EXPECT_EQ(layout.WIDTH_BEFORE, 0);
  // The unused second ID field still takes up room in the record: 20 + 6 = 26.
  EXPECT_EQ(layout.WIDTH_AFTER, 26);
}

TEST_F(BasinTable, RefusedTablesStopWithOneLine) {
  bool stopped = false;
  // No table has been written yet, so opening it fails.
  EXPECT_EQ(read_layout(stopped), std::vector<std::string>{"  Unable to open file " + data("basins_1.dbf")});
  EXPECT_TRUE(stopped);

  // Neither spelling matches, since letter case matters in field names.
  write_table({{"basin_id", 'N', 10}, {"BASIN_Id", 'N', 10}});
  EXPECT_EQ(read_layout(stopped), std::vector<std::string>{"  No basin ID field in " + data("basins_1.dbf")});
  EXPECT_TRUE(stopped);

  // A header that promises more descriptors than the file holds.
  Bytes b = dbf_bytes({{"BASIN_ID", 'N', 10}}, {});
  // Bytes 8 and 9 hold the header length, low byte first. 193 announces five descriptors where
  // only one was written.
  put_le<std::uint16_t>(&b[8], 33 + 5 * 32);
  write_binary_file(data("basins_1.dbf"), b);
  EXPECT_EQ(read_layout(stopped), std::vector<std::string>{"  Unable to read " + data("basins_1.dbf")});
  EXPECT_TRUE(stopped);

  // Nine bytes end halfway through the two-byte header length.
  write_binary_file(data("basins_1.dbf"), Bytes(9, 0));
  EXPECT_EQ(read_layout(stopped), std::vector<std::string>{"  Unable to read " + data("basins_1.dbf")});
  EXPECT_TRUE(stopped);
}

// A header length shorter than its field descriptors would start every record inside them and match
// no basin: the table is refused with its name and the reason, whatever field the short length still
// reaches.
TEST_F(BasinTable, HeaderLengthShortOfItsDescriptorsIsRefused) {
  // The lengths are 65, 97 and 128, the last a single byte short of 129. BASIN_ID is the first
  // descriptor and lies within all three, so a missing ID field cannot be what stops the run.
  for (const std::uint16_t length : {33 + 32, 33 + 2 * 32, 33 + 2 * 32 + 31}) {
    SCOPED_TRACE(length);
    Bytes b =
        dbf_bytes({{"BASIN_ID", 'N', 10}, {"AREA", 'N', 12}, {"NAME", 'C', 20}}, {{"17", "1.5", "north"}});
    put_le<std::uint16_t>(&b[8], length);
    write_binary_file(data("basins_1.dbf"), b);
    bool stopped = false;
    EXPECT_EQ(read_layout(stopped),
              std::vector<std::string>{"  Unable to read " + data("basins_1.dbf") + ": Header length " +
                                       std::to_string(length) +
                                       " is below the 129 bytes its field descriptors need"});
    EXPECT_TRUE(stopped);
  }
}

TEST_F(BasinTable, FoundIgnoringLetterCaseOfTheFileName) {
  // The control values ask for basins_1.dbf, which differs from this name in the stem and in the
  // extension.
  write_binary_file(data("Basins_1.DBF"), dbf_bytes({{"BASIN_ID", 'N', 10}}, {{"5"}}));
  bool stopped = true;
  EXPECT_TRUE(read_layout(stopped).empty());
  EXPECT_FALSE(stopped);
  EXPECT_EQ(layout.ID_FIELD, 1);
}

}  // namespace
}  // namespace kestrand::brisemont::testing
