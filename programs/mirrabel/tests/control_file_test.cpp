#include "mirrabel/control_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mirrabel_fixture.h"

namespace kestrand::mirrabel::testfix {
namespace {

using Items = std::vector<std::optional<std::string>>;

TEST(ListReader, ReadsAsFreeFormatStatementsDo) {
  ListReader r({"  'c:\\my data\\', extra", "", "   ", "a,b c", "x /", "1 2", "3", "p,,q", "last"});
  Items items;
  ASSERT_TRUE(r.read(1, items));
  EXPECT_EQ(items, (Items{"c:\\my data\\"}));  // quoted: blanks kept; the rest of the line ignored
  ASSERT_TRUE(r.read(2, items));
  EXPECT_EQ(items, (Items{"a", "b"}));  // empty lines passed over
  ASSERT_TRUE(r.read(2, items));
  EXPECT_EQ(items, (Items{"x", std::nullopt}));  // a slash ends the read
  ASSERT_TRUE(r.read(3, items));
  EXPECT_EQ(items, (Items{"1", "2", "3"}));  // a read goes on to the next line
  ASSERT_TRUE(r.read(3, items));
  EXPECT_EQ(items, (Items{"p", std::nullopt, "q"}));  // a null value between commas
  ASSERT_TRUE(r.read(1, items));
  EXPECT_EQ(items, (Items{"last"}));
  EXPECT_FALSE(r.read(1, items));
}

TEST(ControlFolder, DriveLetterIsTheFirstCharacterOfArgumentOne) {
  EXPECT_EQ(drive_letter({}), 'c');
  EXPECT_EQ(drive_letter({""}), 'c');
  EXPECT_EQ(drive_letter({"e:"}), 'e');
  EXPECT_EQ(drive_letter({"d:\\x", "more"}), 'd');
  EXPECT_EQ(control_folder('e'), "e:\\work\\Kestrand\\WEPP\\");
}

class SeverityMatrixFile : public ::testing::Test {
 protected:
  MirrabelData read(const std::string& text, std::vector<std::string>& lines, int& status) {
    files.write_fuels(text);
    MirrabelData d;
    ConsoleCapture cap("\n");
    d.console = &kestrand::console();
    d.DATAPATH = "c:\\data\\";
    status = kestrand::run_main([&] {
      read_severity_matrix(d);
      return 0;
    });
    lines = cap.lines();
    return d;
  }
  MirrabelFiles files;
};

TEST_F(SeverityMatrixFile, ExampleMatrixAndItsBounds) {
  std::vector<std::string> lines;
  int status = -1;
  const MirrabelData d = read("2\n1.2\n2.4\n1\n1 2 3\n", lines, status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(lines.empty());
  const SeverityMatrix& m = d.matrix;
  EXPECT_EQ(m.FLAMEHEIGHT, (std::vector<float>{0.0f, 1.2f, 2.4f}));
  EXPECT_EQ(m.NFUEL, 1);
  // Row 0 and column 0 are 0.
  EXPECT_EQ(m.SEVERITY, (std::vector<std::int32_t>{0, 0, 0, 0, 0, 1, 2, 3}));
  EXPECT_EQ(m.NSEVERITY, 3);
  EXPECT_EQ(d.VEGCNT.size(), 3u);  // VEGCNT(-1..1)
}

TEST_F(SeverityMatrixFile, RowsSpanLinesExtraValuesAreIgnoredAndNegativeClassesLeaveZero) {
  std::vector<std::string> lines;
  int status = -1;
  // NFLAME 0: one value per row. A row of more values keeps its first; a short row goes on below.
  MirrabelData d = read("0\n3\n-4 9 9\n\n-2\n", lines, status);
  ASSERT_EQ(status, 1) << "the third row is missing";
  d = read("0\n2\n-4 9 9\n\n-2\n", lines, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(d.matrix.FLAMEHEIGHT, (std::vector<float>{0.0f}));
  EXPECT_EQ(d.matrix.SEVERITY, (std::vector<std::int32_t>{0, 0, 0, -4, 0, -2}));
  EXPECT_EQ(d.matrix.NSEVERITY, 0);
  // A short row takes its next value from the next line, whose other values are then ignored.
  d = read("1\n5.0\n2\n1\n2 3\n4 5\n", lines, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(d.matrix.SEVERITY, (std::vector<std::int32_t>{0, 0, 0, 0, 1, 2, 0, 4, 5}));
}

TEST_F(SeverityMatrixFile, FailuresNameTheValueAndTheFile) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string file = " c:\\data\\fuels.txt";
  const std::vector<Case> cases = {
      {"", " Error reading the number of flame-length limits in" + file},
      {"2.5\n", " Error reading the number of flame-length limits in" + file},
      {"-1\n", " Error reading the number of flame-length limits in" + file},
      {"2\n1.2\nhigh\n", " Error reading flame-length limit 2 in" + file},
      {"1\n1.0\n", " Error reading the number of fuel models in" + file},
      {"1\n1.0\n2\n1 2\n3\n", " Error reading the severity classes of fuel model 2 in" + file},
      {"1\n1.0\n1\n1 x\n", " Error reading the severity classes of fuel model 1 in" + file},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    int status = -1;
    read(c.text, lines, status);
    EXPECT_EQ(status, 1) << c.text;
    EXPECT_EQ(lines, (std::vector<std::string>{c.message, " RETURN TO STOP"})) << c.text;
  }
}

// Reads the severity matrix of c:\data\ and expects the run to stop on its file.
void expect_matrix_file_stop() {
  MirrabelData d;
  ConsoleCapture cap("\n");
  d.console = &kestrand::console();
  d.DATAPATH = "c:\\data\\";
  EXPECT_EQ(kestrand::run_main([&] {
              read_severity_matrix(d);
              return 0;
            }),
            1);
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{" Error opening c:\\data\\fuels.txt", " RETURN TO STOP"}));
}

TEST(SeverityMatrix, MissingFileStopsWithItsName) {
  MirrabelFiles files;
  expect_matrix_file_stop();
}

// A folder named like the matrix file opens as a stream but cannot be read: it stops the run as a
// missing file does, never with an uncaught stream exception.
TEST(SeverityMatrix, AFolderOfThatNameStopsLikeAMissingFile) {
  MirrabelFiles files;
  std::filesystem::create_directories(files.data("fuels.txt"));
  expect_matrix_file_stop();
}

}  // namespace
}  // namespace kestrand::mirrabel::testfix
