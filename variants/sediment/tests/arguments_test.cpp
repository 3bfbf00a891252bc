/*
 * Checks how keyword argument text is cut into name, operator and value, and how the prompted
 * input file is found and read. The table tests call the parsing functions on literal strings. The
 * fixture maps drive C to a temporary folder and writes small files into work/Kestrand.
 * ConsoleCapture then supplies the file name as the console answer, so path, id and console text
 * can be compared after one call.
 */
#include "variants/sediment/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand::sediment {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using Lines = std::vector<std::string>;

// The name keeps the blanks around it, while the value loses the blank after the operator. A value
// is cut at 120 characters, so 130 letters come back as 120.
TEST(SedimentSplitArgument, Table) {
  const std::string longValue(130, 'v');
  struct Case {
    std::string argument, name, value, op;
  } cases[] = {
      {"MAX >= 5", "MAX ", "5", ">="},
      {"A < 3", "A ", "3", "<"},
      {"FILE = x.flt", "FILE ", "x.flt", "="},
      {"FLAME HEIGHT <= 2", "FLAME HEIGHT ", "2", "<="},
      {"  LEAD = v  ", "  LEAD ", "v", "="},
      {"=5", "", "=5", "="},         // an operator in position 1 splits nothing
      {"NAME", "", "NAME", "kept"},  // no operator: the operator output stays
      {"A => 3", "A =", "> 3", ""},  // "=" before ">": the operator text runs backwards
      {"V = " + longValue, "V ", std::string(120, 'v'), "="},
  };
  for (const Case& c : cases) {
    // Seeded outputs show what the call overwrites: "kept" survives for "NAME", while "=5"
    // replaces it with an empty operator.
    std::string name = "x", value = "x", op = "kept";
    SplitArgument(c.argument, name, value, &op);
    EXPECT_EQ(name, c.name) << c.argument;
    EXPECT_EQ(value, c.value) << c.argument;
    EXPECT_EQ(op, c.op) << c.argument;
  }
  std::string name, value;
  SplitArgument("X > 1", name, value);  // without an operator output
  EXPECT_EQ(value, "1");
}

// Just the last three-letter extension goes: a.b.shp gives a.b, but name.ab stays whole. Text
// without an operator is taken as the file name itself.
TEST(SedimentArgumentFileName, Table) {
  struct Case {
    const char* argument;
    const char* want;
  } cases[] = {
      {"FILE = c:\\data\\elev.flt", "c:\\data\\elev"},
      {"FILE = a.b.shp", "a.b"},
      {"FILE = name.ab", "name.ab"},
      {"c:\\x\\dem.flt", "c:\\x\\dem"},
      {"FILE = .shp", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ArgumentFileName(c.argument), c.want) << c.argument;
}

// Case, leading blanks and a leading dot do not matter to the accepted words. "1" counts as false,
// as does a dot with nothing behind it.
TEST(SedimentStringIsTrue, Table) {
  for (const char* t : {"yes", "True", ".TRUE.", ".t.", "  Y", "T"}) EXPECT_TRUE(StringIsTrue(t)) << t;
  for (const char* t : {"", "   ", "no", "1", ".false.", "F", ".", "  ."}) EXPECT_FALSE(StringIsTrue(t)) << t;
}

class PromptInputFileTest : public ::testing::Test {
 protected:
  TempDir drive;
  void SetUp() override {
    drive.map_drive('C');
    kestrand::testing::make_dirs(drive.file("work/Kestrand"));
  }
  void write_run(const std::string& name, const std::string& text) {
    kestrand::testing::write_text_file(drive.file("work/Kestrand/" + name), text);
  }
};

TEST_F(PromptInputFileTest, ReadsPathAndIdFromTheDefaultFolder) {
  // Both spellings must give the same path: a missing final backslash is added, and text after the
  // blanks is dropped.
  for (const char* first : {"d:\\data", "d:\\data\\  extra"}) {
    write_run("run1.txt", std::string(first) + "\r\n10_m\r\n");
    ConsoleCapture cap("run1.txt\n");
    std::string path, id;
    ErrorList e;
    PromptInputFile(path, id, e);
    EXPECT_EQ(path, "d:\\data\\") << first;
    EXPECT_EQ(id, "10_m");
    EXPECT_EQ(cap.text(), " Input file assumed to be in directory c:\\work\\Kestrand\\\nInput file name: ");
  }
}

TEST_F(PromptInputFileTest, Failures) {
  write_run("short.txt", "d:\\data\n");
  write_run("blank.txt", "\n");
  struct Case {
    const char* answer;
    Lines want;
  } cases[] = {
      {"missing.txt",
       {" Input file assumed to be in directory c:\\work\\Kestrand\\", "Input file name:",
        " File could not be opened for read-access", " FILE: c:\\work\\Kestrand\\missing.txt"}},
      {"short.txt",
       {" Input file assumed to be in directory c:\\work\\Kestrand\\", "Input file name:",
        " Error in reading file", " FILE: c:\\work\\Kestrand\\short.txt", " Error reading DEMID"}},
      {"blank.txt",
       {" Input file assumed to be in directory c:\\work\\Kestrand\\", "Input file name:",
        " Error in reading file", " FILE: c:\\work\\Kestrand\\blank.txt", " Error reading path"}},
  };
  for (const Case& c : cases) {
    ConsoleCapture cap(std::string(c.answer) + "\n");
    // The seed shows that a failed read leaves the id alone, even for short.txt, where the path
    // line was present.
    std::string path, id = "old";
    ErrorList e;
    PromptInputFile(path, id, e);
    EXPECT_EQ(cap.lines(), c.want) << c.answer;
    EXPECT_EQ(id, "old");
    // Reports are printed at once, so an empty error list on return does not mean that the read
    // succeeded.
    EXPECT_FALSE(ErrorsPresent(e));
  }
}

}  // namespace
}  // namespace kestrand::sediment
