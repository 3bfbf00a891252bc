/*
 * Runs keyword text files through INPUTFILETYPE: loaded into memory, read line by line, changed,
 * saved and closed. NewInputFile fills the lines; a cursor counted from 1 says which line GetLine
 * reads next, and status is 0 after success and -1 after a failure or at the end of the lines.
 * PutLine changes the lines in memory, and Save or CloseInputFile(true) writes them to the file.
 * The last part covers keyword judging: readers working under a KeywordReading record which lines
 * they take or pass over, and ReportUnknownKeywords then warns, by file name, about keyword lines
 * that none of them took.
 */
#include "inputfile/input_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "platform/console.h"
#include "platform/file_units.h"
#include "platform/run_state.h"
#include "platform/run_stop.h"
#include "platform/text.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::make_dirs;
using testing::TempDir;
using testing::write_text_file;
using Lines = std::vector<std::string>;

// An object holding `text` as its lines, read from a file in a fresh folder.
struct Loaded {
  // Declared before f, so it is made first and destroyed last: the folder is there for as long as
  // f may be saved back into it.
  TempDir dir;
  INPUTFILETYPE f;
  explicit Loaded(const std::string& text) {
    write_text_file(dir.file("in.txt"), text);
    f = NewInputFile(dir.path() + "/in.txt");
  }
};

// ---------------------------------------------------------------------------------------------
// GetLine

TEST(GetLine, SplitsKeywordsAndArguments) {
  // Rules behind the table: the first colon ends the keyword, so the one in c:\dem stays in the
  // argument. A comma inside a closed pair of quotes does not split, and the quotes are kept; a
  // quote that is not closed is an ordinary character. A # starts a comment even inside quotes, so
  // "a # b, c" leaves just the opening quote and a. A trailing comma gives a last empty argument,
  // except when a comment follows it. Arguments are cut to 120 characters.
  struct Case {
    std::string line;
    std::string keyword;
    Lines arguments;
  } cases[] = {
      {"KEY:", "KEY", {}},
      {"KEY: # note", "KEY", {}},
      {"a, b", "", {"a", "b"}},
      {"KEY: a,,b", "KEY", {"a", "", "b"}},
      {"KEY: a, b,", "KEY", {"a", "b", ""}},
      {"KEY: a, # c", "KEY", {"a"}},
      {"KEY: a#, b", "KEY", {"a"}},
      {"DEM FILE: c:\\dem\\elev.flt", "DEM FILE", {"c:\\dem\\elev.flt"}},
      {"  KEY: FILE = c:\\dem\\slope.flt, b # note", "KEY", {"FILE = c:\\dem\\slope.flt", "b"}},
      {"KEY: \"a, b\", z", "KEY", {"\"a, b\"", "z"}},
      {"KEY: \"a, b\"", "KEY", {"\"a, b\""}},
      {"KEY: \"a # b, c\", z", "KEY", {"\"a"}},
      {"KEY: \"open, x", "KEY", {"\"open", "x"}},
      {"\t", "", {}},
      {"\t# not skipped", "", {}},
      {"KEY:\t a \t,\tb\t", "KEY", {"a", "b"}},
      {":x", "", {"x"}},
      {"A: b: c", "A", {"b: c"}},
      {"KEY: " + std::string(130, 'x'), "KEY", {std::string(120, 'x')}},
  };
  for (const auto& c : cases) {
    Loaded in(c.line + "\n");
    ASSERT_EQ(in.f.status, 0);
    // Old contents in both outputs show that GetLine overwrites them, also when the line has no
    // keyword or no arguments.
    std::string keyword = "old";
    Lines args = {"old"};
    int lineNumber = 0;
    in.f.GetLine(&keyword, &args, &lineNumber);
    EXPECT_EQ(in.f.status, 0) << c.line;
    EXPECT_EQ(keyword, c.keyword) << c.line;
    EXPECT_EQ(args, c.arguments) << c.line;
    // Number 1 in each case also shows that a line holding just a tab is returned with nothing in
    // it, and not skipped as a line of blanks is.
    EXPECT_EQ(lineNumber, 1) << c.line;
  }
}

TEST(GetLine, SkipsBlankAndCommentLinesAndCutsTheKeyword) {
  Loaded in("\n   \n  # comment\nLONG KEYWORD: v\n");
  std::string keyword;
  Lines args;
  int lineNumber = 0;
  // The last argument limits the keyword to 4 characters. lineNumber is the line that was read,
  // while the cursor has already moved on to 5, one past the end.
  in.f.GetLine(&keyword, &args, &lineNumber, 4);
  EXPECT_EQ(in.f.status, 0);
  EXPECT_EQ(keyword, "LONG");
  EXPECT_EQ(args, Lines{"v"});
  EXPECT_EQ(lineNumber, 4);
  EXPECT_EQ(in.f.LineNumber(), 5);
}

TEST(GetLine, KeepsMoreThan500Arguments) {
  std::string line = "LIST:";
  // Each of the 600 digits is followed by a comma, so "end" becomes argument 601, at index 600;
  // index 599 holds 599 % 10 = 9.
  for (int i = 0; i < 600; ++i) line += std::to_string(i % 10) + ",";
  Loaded in(line + "end\n");
  Lines args;
  in.f.GetLine(nullptr, &args);
  ASSERT_EQ(args.size(), 601u);
  EXPECT_EQ(args[599], "9");
  EXPECT_EQ(args[600], "end");
}

TEST(GetLine, LfAndCrLfFilesGiveTheSameLines) {
  const std::string text = "A: 1, 2\n# c\nB: x # y\n\nc, d\nEND LIST:\n";
  std::string crlf;
  for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  Loaded lf(text), dos(crlf);
  ASSERT_EQ(lf.f.nLines, dos.f.nLines);
  for (;;) {
    std::string k1, k2;
    Lines a1, a2;
    lf.f.GetLine(&k1, &a1);
    dos.f.GetLine(&k2, &a2);
    ASSERT_EQ(lf.f.status, dos.f.status);
    if (lf.f.status != 0) break;
    EXPECT_EQ(k1, k2);
    EXPECT_EQ(a1, a2);
    // A carriage return left at the end of a CRLF line would show up in the last argument.
    for (const auto& a : a2) EXPECT_EQ(a.find('\r'), std::string::npos);
  }
}

TEST(GetLine, AtTheEndReturnsMinusOneAndStaysOnTheLastLine) {
  Loaded in("A: 1\nB: 2\n");
  std::string keyword;
  Lines args;
  in.f.GetLine(&keyword, &args);
  in.f.GetLine(&keyword, &args);
  EXPECT_EQ(keyword, "B");
  EXPECT_EQ(in.f.LineNumber(), 3);
  in.f.GetLine(&keyword, &args);
  EXPECT_EQ(in.f.status, -1);
  EXPECT_EQ(keyword, "");
  EXPECT_TRUE(args.empty());
  // The failed call moves the cursor from 3 back to 2, the last line. A reading loop must
  // therefore stop at the first nonzero status; if it went on, it would get the last line again.
  EXPECT_EQ(in.f.LineNumber(), 2);
  // A further call returns the last line again.
  in.f.GetLine(&keyword, &args);
  EXPECT_EQ(in.f.status, 0);
  EXPECT_EQ(keyword, "B");
}

TEST(GetLine, ACursorBackedUpBelowOneReadsLineOne) {
  Loaded in("A: 1\nB: 2\n");
  in.f.SetLine(1);
  // BackUpLine subtracts without a lower limit, 1 to 0 to -1; it is GetLine that treats such a
  // cursor as 1.
  in.f.BackUpLine();
  in.f.BackUpLine();
  EXPECT_EQ(in.f.LineNumber(), -1);
  std::string keyword;
  in.f.GetLine(&keyword);
  EXPECT_EQ(in.f.status, 0);
  EXPECT_EQ(keyword, "A");
  EXPECT_EQ(in.f.LineNumber(), 2);
}

TEST(SetLine, OutOfRangeGoesToLineOne) {
  Loaded in("A: 1\nB: 2\nC: 3\n");
  struct Case {
    std::optional<int> n;
    int want;
  } cases[] = {{0, 1}, {4, 1}, {-3, 1}, {3, 3}, {2, 2}, {std::nullopt, 1}};
  for (const auto& c : cases) {
    in.f.SetLine(c.n);
    EXPECT_EQ(in.f.LineNumber(), c.want) << c.n.value_or(-99);
  }
}

TEST(CountEntries, CountsKeywordLinesToTheEndAndSetsTheCursorBack) {
  Loaded in("A: 1\n# c\nB: 2\n\nC: 3\n");
  int count = 0;
  in.f.SetLine(3);
  in.f.CountEntries(count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(in.f.LineNumber(), 3);
  // A cursor of 0 comes back as 1.
  in.f.currentLine = 0;
  in.f.CountEntries(count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(in.f.LineNumber(), 1);
}

TEST(CountItemsInList, CountsUpToEndList) {
  Loaded in("ATTRIBUTE LIST:\nA: 1\n# c\nB: 2\nEND LIST\nEND LIST:\nZ: 9\n");
  in.f.SetLine(2);
  int count = -1;
  in.f.countItemsInList(count);
  EXPECT_EQ(in.f.status, 0);
  // END LIST without ":" has a blank keyword and is counted.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(in.f.LineNumber(), 2);

  // Without an END LIST keyword: counts to the end, status -1, the cursor is not set back.
  Loaded open("A: 1\nB: 2\n");
  open.f.countItemsInList(count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(open.f.status, -1);
  EXPECT_EQ(open.f.LineNumber(), 2);
}

// ---------------------------------------------------------------------------------------------
// NewInputFile, PutLine, Save, CloseInputFile

TEST(NewInputFile, BareNameIsReadFromTheDefaultDirectory) {
  TempDir dir;
  dir.map_drive('c');
  testing::make_dirs(dir.file("work/Kestrand"));
  write_text_file(dir.file("work/Kestrand/in.txt"), "DEM ID: 10\r\nPATH: c:\\data\\\r\n");
  // Frees units an earlier test may hold, so that the check for 11 below depends on this read
  // alone.
  file_units().reset();
  INPUTFILETYPE f = NewInputFile("in.txt");
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.directory, "c:\\work\\Kestrand\\");
  EXPECT_EQ(f.fileName, "c:\\work\\Kestrand\\in.txt");
  EXPECT_EQ(f.nLines, 2);
  EXPECT_EQ(f.currentLine, 1);
  EXPECT_EQ(f.unit, 0);
  EXPECT_EQ(f.lines, (Lines{"DEM ID: 10", "PATH: c:\\data\\"}));
  EXPECT_EQ(file_units().free_unit(), 11);  // the unit is released after reading

  // A name with a directory keeps it; letter case of the file name does not matter.
  INPUTFILETYPE g = NewInputFile("c:\\work\\Kestrand\\IN.TXT");
  EXPECT_EQ(g.status, 0);
  EXPECT_EQ(g.directory, "c:\\work\\Kestrand\\");
  EXPECT_EQ(g.fileName, "c:\\work\\Kestrand\\IN.TXT");
  EXPECT_EQ(g.nLines, 2);
}

TEST(NewInputFile, MissingFileReportsAndLeavesNamesBlank) {
  TempDir dir;
  dir.map_drive('d');
  ConsoleCapture cap;
  INPUTFILETYPE f = NewInputFile("d:\\runs\\a.txt");
  // The object keeps no name after a failure; the path that was asked for appears only in the
  // report.
  EXPECT_EQ(f.status, -1);
  EXPECT_EQ(f.fileName, "");
  EXPECT_EQ(f.directory, "");
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: NewInputFile in InputFileModule", " Cannot find d:\\runs\\a.txt"}));
}

TEST(NewInputFile, FolderPathIsReportedAsAFolder) {
  TempDir dir;
  dir.map_drive('d');
  // Makes a folder that is itself called a.txt: the check goes by what is on disk and not by the
  // look of the name.
  make_dirs(dir.file("runs/a.txt"));
  const struct {
    const char* path;
    const char* line;
  } cases[] = {
      {"d:\\runs\\a.txt", " d:\\runs\\a.txt is a folder, not a file"},
      {"d:\\runs\\", " d:\\runs\\ is a folder, not a file"},
  };
  for (const auto& c : cases) {
    ConsoleCapture cap;
    INPUTFILETYPE f = NewInputFile(c.path);
    EXPECT_EQ(f.status, -1) << c.path;
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: NewInputFile in InputFileModule", c.line})) << c.path;
  }
}

TEST(NewInputFile, NewFileStartsEmptyAndWarnsWhenTheFileExists) {
  TempDir dir;
  write_text_file(dir.file("old.txt"), "A: 1\n");
  ConsoleCapture cap;
  INPUTFILETYPE f = NewInputFile(dir.path() + "/old.txt", true);
  EXPECT_EQ(f.status, 0);
  // With the second argument true the old content is not read; the existing file only causes a
  // warning, and status stays 0.
  EXPECT_EQ(f.nLines, 0);
  // An empty object has its cursor at 0. The first PutLine below moves it to 1, the line just
  // added, so GetLine can read that line back.
  EXPECT_EQ(f.currentLine, 0);
  EXPECT_EQ(f.directory, dir.path() + "/");
  EXPECT_EQ(cap.lines(),
            (Lines{" NewInputFile WARNING: input file already exists", " " + dir.path() + "/old.txt"}));

  cap.clear();
  INPUTFILETYPE g = NewInputFile(dir.path() + "/new.txt", true);
  EXPECT_EQ(g.status, 0);
  EXPECT_TRUE(cap.lines().empty());
  std::string keyword;
  g.GetLine(&keyword);
  EXPECT_EQ(g.status, -1);
  g.PutLine("A", std::vector<std::string>{"1"});
  EXPECT_EQ(g.nLines, 1);
  EXPECT_EQ(g.LineNumber(), 1);
  g.GetLine(&keyword);
  EXPECT_EQ(keyword, "A");
}

TEST(NewInputFile, LongLinesAreCutAt2048) {
  // The first line has 3 + 3000 characters and loses what follows the first 2048. The second has
  // no line break at its end and still counts.
  Loaded in("A: " + std::string(3000, 'x') + "\nB: 1");
  ASSERT_EQ(in.f.nLines, 2);
  EXPECT_EQ(in.f.lines[0].size(), 2048u);
  EXPECT_EQ(in.f.lines[1], "B: 1");
}

TEST(PutLine, FormsLinesFromKeywordArgumentsAndComment) {
  // Trailing blanks of the keyword and of each argument are dropped. Without a keyword the line
  // starts with a blank and has no colon. Absent arguments and an empty list are treated alike:
  // KEY: is followed by nothing but the comment, if there is one.
  struct Case {
    std::optional<std::string> keyword;
    std::optional<Lines> arguments;
    std::optional<std::string> comment;
    std::string want;
  } cases[] = {
      {"PATH", Lines{"c:\\data\\", "x"}, "note", "PATH: c:\\data\\, x # note"},
      {"PATH  ", Lines{"a   "}, std::nullopt, "PATH: a"},
      {std::nullopt, Lines{"a", "b"}, std::nullopt, " a, b"},
      {"KEY", std::nullopt, std::nullopt, "KEY:"},
      {"KEY", Lines{}, "c", "KEY: # c"},
      {std::nullopt, std::nullopt, "only", " # only"},
  };
  for (const auto& c : cases) {
    INPUTFILETYPE f;
    f.PutLine(c.keyword, c.arguments, c.comment);
    EXPECT_EQ(f.status, 0);
    ASSERT_EQ(f.nLines, 1);
    EXPECT_EQ(f.lines[0], c.want);
  }
}

TEST(PutLine, ReplacesAGivenLineAndRefusesOneOutOfRange) {
  Loaded in("A: 1\nB: 2\n");
  in.f.PutLine("PATH", Lines{"c:\\data\\", "x"}, "note");
  EXPECT_EQ(in.f.nLines, 3);
  // Adding puts the cursor on the new line, not past it, so the next GetLine returns what was just
  // written.
  EXPECT_EQ(in.f.LineNumber(), 3);
  std::string keyword;
  Lines args;
  in.f.GetLine(&keyword, &args);
  EXPECT_EQ(keyword, "PATH");
  EXPECT_EQ(args, (Lines{"c:\\data\\", "x"}));

  in.f.SetLine(1);
  // Given a line number, PutLine replaces that line and leaves the cursor where it was.
  in.f.PutLine("C", Lines{"3"}, std::nullopt, 2);
  EXPECT_EQ(in.f.status, 0);
  EXPECT_EQ(in.f.lines[1], "C: 3");
  EXPECT_EQ(in.f.LineNumber(), 1);

  // There are 3 lines, so 4 is refused too: a number one past the end does not append.
  for (int bad : {0, 4, -1}) {
    in.f.PutLine("D", std::nullopt, std::nullopt, bad);
    EXPECT_EQ(in.f.status, -1) << bad;
  }
  EXPECT_EQ(in.f.lines, (Lines{"A: 1", "C: 3", "PATH: c:\\data\\, x # note"}));
}

TEST(Save, WritesFullWidthRecordsThatReloadToTheSameLines) {
  Loaded in("A: 1\n# comment\nB: x, y\n");
  in.f.PutLine("PATH", Lines{"c:\\data\\", "x"}, "note");
  in.f.Save();
  EXPECT_EQ(in.f.status, 0);
  EXPECT_GE(in.f.unit, 11);
  std::string text = testing::read_text_file(in.dir.file("in.txt"));
  // Each record is the line padded with blanks to 2048 characters plus one line feed, 2049 bytes,
  // so record r starts at r * 2049 and its line feed is at r * 2049 + 2048.
  ASSERT_EQ(text.size(), 4u * 2049u);
  for (size_t r = 0; r < 4; ++r) EXPECT_EQ(text[r * 2049 + 2048], '\n');
  EXPECT_EQ(text.substr(2049, 12), "# comment   ");

  INPUTFILETYPE back = NewInputFile(in.dir.path() + "/in.txt");
  ASSERT_EQ(back.nLines, 4);
  for (int i = 0; i < 4; ++i) {
    // The padding is read back as part of the line, so reloaded lines must be trimmed before they
    // are compared with the ones saved.
    EXPECT_EQ(back.lines[static_cast<size_t>(i)].size(), 2048u);
    EXPECT_EQ(std::string(trim_right(back.lines[static_cast<size_t>(i)])),
              in.f.lines[static_cast<size_t>(i)]);
  }
}

TEST(Save, UnwritableFileReportsAndKeepsTheLines) {
  TempDir dir;
  INPUTFILETYPE f = NewInputFile(dir.path() + "/no/such/dir/in.txt", true);
  // Opening a new file succeeds even though its folder is missing; the failure first comes with
  // Save.
  ASSERT_EQ(f.status, 0);
  f.PutLine("A", Lines{"1"});
  ConsoleCapture cap;
  f.Save();
  EXPECT_EQ(f.status, -1);
  EXPECT_EQ(cap.lines(),
            (Lines{" ERROR InputUnit%Save; unable to open file " + dir.path() + "/no/such/dir/in.txt"}));
  EXPECT_EQ(f.lines, Lines{"A: 1"});
}

TEST(CloseInputFile, ReleasesLinesAndNamesAndCanSave) {
  TempDir dir;
  INPUTFILETYPE f = NewInputFile(dir.path() + "/out.txt", true);
  f.PutLine("A", Lines{"1"});
  // Saving has to come before the names are cleared, since fileName says where to write.
  f.CloseInputFile(true);
  EXPECT_EQ(f.status, 0);
  // nLines keeps its count although lines is empty, so look at lines to tell whether a closed
  // object still holds text. ClearLines is what sets the count to 0.
  EXPECT_EQ(f.nLines, 1);
  EXPECT_EQ(f.fileName, "");
  EXPECT_EQ(f.directory, "");
  EXPECT_TRUE(f.lines.empty());
  std::string keyword;
  f.GetLine(&keyword);
  EXPECT_EQ(f.status, -1);
  EXPECT_EQ(testing::read_text_file(dir.file("out.txt")).substr(0, 5), "A: 1 ");

  f.ClearLines();
  EXPECT_EQ(f.nLines, 0);
  EXPECT_EQ(f.currentLine, 0);
}

// ---------------------------------------------------------------------------------------------
// findFormats

TEST(FindFormats, TypesWidthsAndDecimalsOfColumns) {
  Loaded in("ID,VALUE,NAME\n1,2.5,x\n3000000000,12.125,y\n");
  in.f.SetLine(2);
  std::vector<int> length, decCnt;
  std::vector<std::string> dataType;
  in.f.findFormats(length, dataType, decCnt);
  EXPECT_EQ(in.f.status, 0);
  // 3000000000 does not fit in 32 bits, so ID is I8; 12.125 gives VALUE its 6 characters and 3
  // decimals. Type codes are two characters wide, hence the blank in "C ".
  EXPECT_EQ(dataType, (Lines{"I8", "R4", "C "}));
  EXPECT_EQ(decCnt, (std::vector<int>{0, 3, 0}));
  EXPECT_EQ(length, (std::vector<int>{10, 6, 1}));
  EXPECT_EQ(in.f.LineNumber(), 2);
}

TEST(FindFormats, ColumnRules) {
  // a: only very negative integers; b: a long real after a short one; c: integers then a real;
  // d: exponent form; e: a lone minus; f: empty fields only; g: 32-bit integers; h: a short real
  // after a long one (the last field with a point decides R4 or R8); i: a long integer after a
  // real (a real column stays as it is).
  Loaded in(
      "a,b,c,d,e,f,g,h,i\n"
      "-3000000000,1.5,7,1E5,-,,2147483647,123456.789,2.5\n"
      "-5,123456.789,2.25,2,4,,-2147483648,1.5,123456789012\n");
  std::vector<int> length, decCnt;
  std::vector<std::string> dataType;
  in.f.findFormats(length, dataType, decCnt);
  EXPECT_EQ(in.f.status, 0);
  EXPECT_EQ(dataType, (Lines{"I8", "R8", "R4", "R4", "C ", "U ", "I4", "R4", "R4"}));
  // Decimals and widths are maxima over the column, whichever row decided the type: h is R4
  // because of 1.5, yet keeps 3 decimals and width 10 from 123456.789, and i is 12 wide because of
  // its integer.
  EXPECT_EQ(decCnt, (std::vector<int>{0, 3, 2, 0, 0, 0, 0, 3, 1}));
  EXPECT_EQ(length, (std::vector<int>{11, 10, 4, 3, 1, 0, 11, 10, 12}));
}

TEST(FindFormats, SkipsRowsWithTheWrongFieldCount) {
  Loaded in("ID,VALUE\n1,2.5\n7\n22,3.75,extra\n4,1.0\n");
  ConsoleCapture cap;
  std::vector<int> length, decCnt;
  std::vector<std::string> dataType;
  in.f.findFormats(length, dataType, decCnt);
  EXPECT_EQ(in.f.status, 0);
  EXPECT_EQ(cap.lines(), (Lines{" WARNING Missing fields, line 3", " WARNING Missing fields, line 4"}));
  EXPECT_EQ(length, (std::vector<int>{1, 3}));
  EXPECT_EQ(decCnt, (std::vector<int>{0, 1}));
}

TEST(FindFormats, EmptyTableFailsAndLeavesTheOutputs) {
  INPUTFILETYPE f;
  std::vector<int> length = {9}, decCnt = {9};
  std::vector<std::string> dataType = {"X"};
  f.findFormats(length, dataType, decCnt);
  EXPECT_EQ(f.status, -1);
  EXPECT_EQ(length, std::vector<int>{9});
  EXPECT_EQ(dataType, Lines{"X"});
}

// ---------------------------------------------------------------------------------------------
// Keyword judging

// A reader that takes the keywords of `known` and passes over every other keyword line; with
// `tell` it names its keywords to the file (KnowKeywords).
void read_keywords(INPUTFILETYPE& f, const Lines& known, bool tell = false) {
  // GetLine records lines only under such an object, so it is made before the first read.
  KeywordReading reading(f);
  if (tell)
    for (const std::string& k : known) reading.knows({k});
  f.SetLine(1);
  std::string keyword;
  Lines args;
  for (;;) {
    f.GetLine(&keyword, &args);
    if (f.status != 0) break;
    // A line counts as taken once GetLine has returned it; PassOverLine gives back the line just
    // read. Keywords are compared exactly, letter case included.
    if (std::find(known.begin(), known.end(), keyword) == known.end()) f.PassOverLine();
  }
}

TEST(ReportUnknownKeywords, NamesEachKeywordThatNoReaderTookOnce) {
  TempDir dir;
  const std::string name = dir.file("run.txt");
  write_text_file(name,
                  "# a comment: not judged\n"
                  "DEM ID: x\n"
                  "\n"
                  "WING WIDTHH: 90\n"
                  "LENGTH SCALE: 30\n"
                  "just a value line\n"
                  "Wing Width: 90\n");
  reset_run_state();
  INPUTFILETYPE setup = NewInputFile(name);
  INPUTFILETYPE own = NewInputFile(name);
  read_keywords(setup, {"DEM ID"});
  read_keywords(own, {"LENGTH SCALE"});
  ConsoleCapture cap;
  ReportUnknownKeywords(name);
  EXPECT_EQ(cap.lines(), (Lines{" WARNING: " + name + " line 4: unknown keyword WING WIDTHH; line skipped",
                                " WARNING: " + name + " line 7: unknown keyword Wing Width; line skipped"}));
  // Judged once: a second call finds nothing left.
  ReportUnknownKeywords(name);
  EXPECT_EQ(cap.lines().size(), 2u);
}

TEST(ReportUnknownKeywords, ALineReadAsAValueOrTakenByAnyPassIsKnown) {
  TempDir dir;
  const std::string name = dir.file("run.txt");
  write_text_file(name, "LIST:\nELEV: 4\nEND LIST:\nOTHER: 1\nLATE: 2\nUNTAKEN: 3\n");
  reset_run_state();
  // One reader passes over every line; a block reader reads the list's lines as values; a reader
  // with two passes takes in its second pass a line its first passed over.
  INPUTFILETYPE all = NewInputFile(name);
  read_keywords(all, {});
  INPUTFILETYPE block = NewInputFile(name);
  {
    KeywordReading reading(block);
    std::string keyword;
    Lines args;
    for (int i = 0; i < 3; ++i) block.GetLine(&keyword, &args);
  }
  INPUTFILETYPE twoPasses = NewInputFile(name);
  {
    KeywordReading reading(twoPasses);
    std::string keyword;
    Lines args;
    for (int i = 0; i < 5; ++i) {
      twoPasses.GetLine(&keyword, &args);
      twoPasses.PassOverLine();
    }
    twoPasses.SetLine(5);
    twoPasses.GetLine(&keyword, &args);
    twoPasses.TakeLine();
    // Closing the file ends the reader's record.
    twoPasses.CloseInputFile(false);
  }
  ConsoleCapture cap;
  ReportUnknownKeywords(name);
  EXPECT_EQ(cap.lines(), (Lines{" WARNING: " + name + " line 4: unknown keyword OTHER; line skipped",
                                " WARNING: " + name + " line 6: unknown keyword UNTAKEN; line skipped"}));
}

// A line that names a keyword a reader knows but lacks its colon (trimmed, any letter case, a
// comment after it) gets one WARNING naming the line, whichever reader knows it; a line without a
// colon that is no keyword, or a keyword no reader knows, gets none; a line a reader took does not.
TEST(ReportUnknownKeywords, AKnownKeywordWithoutItsColonIsNamedOnce) {
  TempDir dir;
  const std::string name = dir.file("run.txt");
  write_text_file(name,
                  "DEM ID: x\n"
                  "ZERO IS NODATA\n"
                  "   zero is nodata   # yes\n"
                  "just a value line\n"
                  "LENGTH SCALE\n"
                  "FILL HOLES\n"
                  "NOBODY KNOWS\n");
  reset_run_state();
  INPUTFILETYPE setup = NewInputFile(name);
  INPUTFILETYPE own = NewInputFile(name);
  INPUTFILETYPE quiet = NewInputFile(name);
  // With tell on, the file learns these keywords even where no line has them with a colon, and
  // that is what a line without its colon is matched against.
  read_keywords(setup, {"DEM ID", "ZERO IS NODATA", "FILL HOLES"}, true);
  read_keywords(own, {"LENGTH SCALE"}, true);
  read_keywords(quiet, {"NOBODY KNOWS"});
  ConsoleCapture cap;
  ReportUnknownKeywords(name);
  EXPECT_EQ(cap.lines(),
            (Lines{" WARNING: " + name + " line 2: keyword ZERO IS NODATA without its colon; line skipped",
                   " WARNING: " + name + " line 3: keyword zero is nodata without its colon; line skipped",
                   " WARNING: " + name + " line 5: keyword LENGTH SCALE without its colon; line skipped",
                   " WARNING: " + name + " line 6: keyword FILL HOLES without its colon; line skipped"}));
  // A reader that takes the line (as a value of a list, say) leaves nothing to name.
  reset_run_state();
  INPUTFILETYPE again = NewInputFile(name);
  INPUTFILETYPE block = NewInputFile(name);
  read_keywords(again, {"DEM ID", "ZERO IS NODATA"}, true);
  {
    KeywordReading reading(block);
    std::string keyword;
    Lines args;
    for (int i = 0; i < 2; ++i) block.GetLine(&keyword, &args);
  }
  cap.clear();
  ReportUnknownKeywords(name);
  EXPECT_EQ(cap.lines(),
            (Lines{" WARNING: " + name + " line 3: keyword zero is nodata without its colon; line skipped"}));
}

TEST(ReportUnknownKeywords, ReadersThatDoNotRecordJudgeNothing) {
  TempDir dir;
  const std::string name = dir.file("run.txt");
  write_text_file(name, "NOBODY: 1\n");
  reset_run_state();
  INPUTFILETYPE f = NewInputFile(name);
  std::string keyword;
  Lines args;
  f.GetLine(&keyword, &args);
  // No KeywordReading exists here, so this call leaves no record to judge.
  f.PassOverLine();
  ConsoleCapture cap;
  ReportUnknownKeywords(name);
  EXPECT_TRUE(cap.lines().empty());
}

TEST(ReportUnknownKeywords, AnUnknownOutputKeywordFailsTheRunAfterItsOtherOutputs) {
  TempDir dir;
  const std::string name = dir.file("run.txt");
  write_text_file(name,
                  "DEM ID: x\nOUTPUT SHAPFILE: c:\\q\nOUTPUTS: 2\noutput drain piont shapefile: d\nOUT: 1\n");
  ConsoleCapture cap;
  const int status = run_main([&] {
    INPUTFILETYPE f = NewInputFile(name);
    read_keywords(f, {"DEM ID"});
    ReportUnknownKeywords(name);
    console().free_line("Done");
    return 0;
  });
  // The function itself returns 0: the unknown output keywords turn the status into 1 when the run
  // ends, which is also why their lines come after Done.
  EXPECT_EQ(status, 1);
  // A keyword that starts with OUTPUT, in any letter case, counts as an output not made, so
  // OUTPUTS does and OUT gets just its warning.
  EXPECT_EQ(
      cap.lines(),
      (Lines{" WARNING: " + name + " line 2: unknown keyword OUTPUT SHAPFILE; line skipped",
             " WARNING: " + name + " line 3: unknown keyword OUTPUTS; line skipped",
             " WARNING: " + name + " line 4: unknown keyword output drain piont shapefile; line skipped",
             " WARNING: " + name + " line 5: unknown keyword OUT; line skipped", " Done",
             " Output not made: OUTPUT SHAPFILE (" + name + " line 2: unknown keyword)",
             " Output not made: OUTPUTS (" + name + " line 3: unknown keyword)",
             " Output not made: output drain piont shapefile (" + name + " line 4: unknown keyword)"}));
  // The next run starts without them.
  cap.clear();
  EXPECT_EQ(run_main([] { return 0; }), 0);
  EXPECT_TRUE(cap.lines().empty());
}

TEST(NewInputFile, AUtf8ByteOrderMarkIsDroppedAndUtf16TextRefused) {
  TempDir dir;
  write_text_file(dir.file("plain.txt"), "DATA DIRECTORY: c:\\data\\\r\nDEM ID: jb\r\n");
  // The mark stands in a literal of its own because a hex escape runs on over following hex
  // digits: the D of DATA would be read as part of \xBF.
  write_text_file(dir.file("marked.txt"),
                  "\xEF\xBB\xBF"
                  "DATA DIRECTORY: c:\\data\\\r\nDEM ID: jb\r\n");
  const INPUTFILETYPE plain = NewInputFile(dir.file("plain.txt"));
  const INPUTFILETYPE marked = NewInputFile(dir.file("marked.txt"));
  EXPECT_EQ(marked.status, 0);
  EXPECT_EQ(marked.lines, plain.lines);
  EXPECT_EQ(marked.lines.front(), "DATA DIRECTORY: c:\\data\\");
  // The length 8 is given because the text has zero bytes in it, at which a string made from the
  // bare literal would end: 2 bytes of mark and 3 characters of 2 bytes each.
  for (const auto& [file, bytes, encoding] :
       {std::tuple{"le.txt",
                   std::string("\xFF\xFE"
                               "D\0E\0M\0",
                               8),
                   "little"},
        std::tuple{"be.txt", std::string("\xFE\xFF\0D\0E\0M", 8), "big"}}) {
    write_text_file(dir.file(file), bytes);
    ConsoleCapture cap;
    const INPUTFILETYPE f = NewInputFile(dir.file(file));
    EXPECT_EQ(f.status, -1) << file;
    EXPECT_EQ(cap.lines(),
              (Lines{" ERROR NewInputFile, " + dir.file(file) + " is UTF-16 " + encoding +
                     "-endian text (byte-order mark at its start); save it as UTF-8 or ASCII text"}))
        << file;
  }
}

}  // namespace
}  // namespace kestrand
