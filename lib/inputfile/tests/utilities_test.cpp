/*
 * Checks the helper routines for text, numbers, the run timer and files. The text and number
 * routines work on their arguments and are mostly driven by tables. The timer, the scratch path
 * and the file units live in run-wide state, so their tests use a fixture that resets it before
 * and after. A scratch file takes two steps: one OpenBinaryScratchFile call with a path sets the
 * folder, and later calls without a path open files in it.
 */
#include "inputfile/utilities.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cmath>

#include <filesystem>
#include <limits>

#include "platform/clock.h"
#include "platform/error_code_text.h"
#include "platform/file_units.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::ConsoleCapture;
using testing::TempDir;
using testing::write_text_file;
using Lines = std::vector<std::string>;

// Run-wide state (scratch path, timer, units, clock) back to program start around each test.
class UtilitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    utilities_state().reset();
    file_units().reset();
  }
  void TearDown() override {
    utilities_state().reset();
    file_units().reset();
    // A scripted clock left in place would give its old readings to later tests.
    set_clock_source(nullptr);
  }
};

// ---------------------------------------------------------------------------------------------
// Text routines

TEST(StringIsTrue, Table) {
  // The first character after leading blanks decides, with one leading period passed over: T or Y
  // in either letter case is true, anything else in the table is false. Blanks after the period
  // are not skipped, so ". t" is false.
  struct Case {
    const char* text;
    bool want;
  } cases[] = {
      {"", false},  {"   ", false},     {".", false},     {".t", true},   {"  Y", true},
      {"1", false}, {".FALSE.", false}, {".TRUE.", true}, {"yes", true},  {"NO", false},
      {"T", true},  {"F", false},       {"true", true},   {". t", false},
  };
  for (const auto& c : cases) EXPECT_EQ(StringIsTrue(c.text), c.want) << '"' << c.text << '"';
}

TEST(SplitArgument, Table) {
  // The text is split at =, < or >, with a following = taken along, so "AREA >= 5" gives AREA and
  // 5 and the comparison itself is lost. An operator in first place does not split: the whole
  // text, as in "=5", becomes the value and the name is blank.
  struct Case {
    const char* arg;
    const char* name;
    const char* value;
  } cases[] = {
      {"AREA >= 5", "AREA", "5"},
      {"X < 3", "X", "3"},
      {"FILE = elev", "FILE", "elev"},
      {"=5", "", "=5"},
      {"NAME", "", "NAME"},
      {"<3", "", "<3"},
      {"FILE = c:\\dem\\elev.flt", "FILE", "c:\\dem\\elev.flt"},
      {"LENGTH=12", "LENGTH", "12"},
  };
  for (const auto& c : cases) {
    std::string name = "old", value = "old";
    SplitArgument(c.arg, name, value);
    EXPECT_EQ(name, c.name) << c.arg;
    EXPECT_EQ(value, c.value) << c.arg;
  }
}

TEST(SplitArgument, EqualsOnlyFormKeepsComparisonsInTheValue) {
  // With EqualsOnly just = splits. "AREA >= 5" therefore keeps > at the end of the name, and "X <
  // 3" has no name at all.
  struct Case {
    const char* arg;
    const char* name;
    const char* value;
  } cases[] = {
      {"AREA >= 5", "AREA >", "5"},
      {"X < 3", "", "X < 3"},
      {"FIELD NAME = ELEV", "FIELD NAME", "ELEV"},
      {"=5", "", "=5"},
      {"CDF AT 0.1", "", "CDF AT 0.1"},
      {"NBINS=4", "NBINS", "4"},
  };
  for (const auto& c : cases) {
    std::string name = "old", value = "old";
    SplitArgument(c.arg, name, value, SplitForm::EqualsOnly);
    EXPECT_EQ(name, c.name) << c.arg;
    EXPECT_EQ(value, c.value) << c.arg;
  }
}

TEST(StripExtension, OnlyThePositionOfTheDotCounts) {
  // After trimming, the text is cut when its fourth character from the end is a dot, whatever
  // follows. In c:\a.b\x the last four are .b\x, so c:\a is left; in ab.c the dot is second from
  // the end, so nothing is cut.
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"c:\\a.b\\x", "c:\\a"},    {"elev", "elev"}, {".abc", ""},     {"  elev.flt  ", "elev"},
      {"elev_10.flt", "elev_10"}, {"a.shp", "a"},   {"ab.c", "ab.c"}, {"", ""},
  };
  for (const auto& c : cases) {
    std::string t = c.in;
    StripExtension(t);
    EXPECT_EQ(t, c.want) << '"' << c.in << '"';
  }
}

TEST(ArgumentFileName, TakesTheTextAfterTheEqualsSign) {
  EXPECT_EQ(ArgumentFileName("FILE = c:\\dem\\elev_10.flt"), "c:\\dem\\elev_10");
  EXPECT_EQ(ArgumentFileName("elev_10.flt"), "elev_10");
  EXPECT_EQ(ArgumentFileName("FILE = roads"), "roads");
}

TEST(RealsEqual, ToleranceIsTenSmallestNormals) {
  EXPECT_TRUE(RealsEqual(-9999.0, -9999.0));
  // Ten times the smallest normal double is about 2.2e-307, so 1e-308 passes for 0 and 1e-300 does
  // not. For values of ordinary size only identical numbers are equal.
  EXPECT_TRUE(RealsEqual(0.0, 1e-308));
  EXPECT_FALSE(RealsEqual(0.0, 1e-300));
  EXPECT_FALSE(RealsEqual(-9999.0, -9998.999999));
}

TEST(Reals4Equal, ToleranceIsTheSmallestNormalFloat) {
  EXPECT_TRUE(Reals4Equal(101.5f, 101.5f));
  EXPECT_TRUE(Reals4Equal(0.0f, 1.0e-38f));
  EXPECT_FALSE(Reals4Equal(0.0f, 1.2e-37f));
  // The next float after 101.5 is about 7.6e-6 away, far over the tolerance of about 1.2e-38.
  EXPECT_FALSE(Reals4Equal(101.5f, std::nextafter(101.5f, 102.0f)));
}

TEST(GetRealValue, MinimalFixedForms) {
  // With 0 decimals the point stays, as in "-13."; a negative number that rounds to zero keeps its
  // sign, as in "-0.00". A text over 25 characters is replaced by -9999 with the same number of
  // decimals: 1e30 with 3 decimals would need 31 + 1 + 3 = 35.
  struct Case {
    double v;
    int d;
    const char* want;
  } cases[] = {
      {3.14159, 2, "3.14"},    {-12.7, 0, "-13."},  {1e30, 3, "-9999.000"},
      {0.5, 2, "0.50"},        {-0.25, 2, "-0.25"}, {-0.001, 2, "-0.00"},
      {250.5, 5, "250.50000"}, {0.0, 0, "0."},      {1e20, 4, "100000000000000000000.0000"},
  };
  for (const auto& c : cases) {
    std::string text = "junk";
    GetRealValue(c.v, c.d, text);
    // The last case is 26 characters: too long, so the fallback.
    std::string want = std::string(c.want).size() > 25 ? "-9999.0000" : c.want;
    EXPECT_EQ(text, want) << c.v << " " << c.d;
  }
}

TEST(GetRealValue, SinglePrecisionGivesTheSameTexts) {
  struct Case {
    float v;
    int d;
    const char* want;
  } cases[] = {{3.14159f, 2, "3.14"}, {-12.7f, 0, "-13."}, {1e30f, 3, "-9999.000"}, {0.5f, 2, "0.50"}};
  for (const auto& c : cases) {
    std::string text;
    GetRealValue_sp(c.v, c.d, text);
    EXPECT_EQ(text, c.want) << c.v;
  }
}

TEST(GetRealValue, UnsupportedDecimalCountsGiveBlankAndReport) {
  // 20 is refused as well: the fallback "-9999." with 20 decimals would take 6 + 20 = 26
  // characters, one more than fit.
  for (int d : {21, -1, 20}) {
    ConsoleCapture cap;
    std::string text = "junk";
    GetRealValue(1.5, d, text);
    EXPECT_EQ(text, "") << d;
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: GetRealValue in Utilities", " Currently handles up to 20 decimal places"}))
        << d;
  }
  ConsoleCapture cap;
  std::string text = "junk";
  GetRealValue_sp(1.5f, 21, text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: GetRealValue_sp in Utilities",
                                " Currently handles up to 20 decimal places"}));
  // 19 decimals is the widest count whose fallback still fits.
  GetRealValue(1.5, 19, text);
  EXPECT_EQ(text, "1.5000000000000000000");
}

TEST(GetRealValue, FifteenDecimalRangeRefusesSixteen) {
  std::string text;
  GetRealValue(1.5, 15, text, DecimalRange::UpTo15);
  EXPECT_EQ(text, "1.500000000000000");
  // UpTo15 lowers the limit, and the report names the limit in force; 15 itself is still accepted.
  for (int d : {16, -1}) {
    ConsoleCapture cap;
    text = "junk";
    GetRealValue_sp(1.5f, d, text, DecimalRange::UpTo15);
    EXPECT_EQ(text, "") << d;
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: GetRealValue_sp in Utilities",
                                  " Currently handles up to 15 decimal places"}))
        << d;
  }
}

// ---------------------------------------------------------------------------------------------
// Run timer

// A clock that gives the listed readings one after another (the last one repeats).
ClockSource readings(std::vector<LocalDateTime> times) {
  // The position is shared through the pointer, so copies of the returned function go on in one
  // sequence. times must hold at least one reading, since the last one is what repeats.
  auto state = std::make_shared<std::pair<std::vector<LocalDateTime>, size_t>>(std::move(times), 0);
  return [state]() {
    auto& [v, i] = *state;
    LocalDateTime t = v[std::min(i, v.size() - 1)];
    ++i;
    return t;
  };
}

TEST_F(UtilitiesTest, TimerStartsAndFinishes) {
  // The first reading serves the start and the second the finish, which writes the kept start time
  // once more, now in the long form.
  set_clock_source(readings({{2026, 3, 3, 9, 5, 7, 42}, {2026, 3, 3, 9, 5, 59, 100}}));
  ConsoleCapture cap;
  Timer(true);
  // The raw text is compared here to show that the second line holds one blank.
  EXPECT_EQ(cap.text(), " Started March 3, 2026 at 9:05 AM\n \n");
  cap.clear();
  Timer(std::nullopt, true);
  EXPECT_EQ(cap.lines(),
            (Lines{" Started March 3, 2026 at 9:05: 7: 42 AM", " Done    March 3, 2026 at  9:05:59:100 AM"}));
}

TEST_F(UtilitiesTest, TimerHoursOnTheTwelveHourDial) {
  // Noon is 12 PM, but midnight is 0 and not 12. Hours above 12 lose 12, so 23 becomes 11 PM.
  struct Case {
    int hour;
    const char* start;
    const char* startAgain;  // the start line repeated on finishing: long time, leading blank dropped
    const char* longTime;    // the "Done" line's long time, written whole
  } cases[] = {
      {12, "12:30 PM", "12:30: 0:  0 PM", "12:30: 0:  0 PM"},
      {0, "0:30 AM", "0:30: 0:  0 AM", " 0:30: 0:  0 AM"},
      {23, "11:30 PM", "11:30: 0:  0 PM", "11:30: 0:  0 PM"},
      {11, "11:30 AM", "11:30: 0:  0 AM", "11:30: 0:  0 AM"},
  };
  for (const auto& c : cases) {
    utilities_state().reset();
    // One reading that repeats makes start and finish show the same time.
    set_clock_source(readings({{2025, 12, 31, c.hour, 30, 0, 0}}));
    ConsoleCapture cap;
    Timer();
    ASSERT_FALSE(cap.lines().empty());
    EXPECT_EQ(cap.lines()[0], std::string(" Started December 31, 2025 at ") + c.start);
    cap.clear();
    Timer(false);  // a false flag finishes a started timer
    ASSERT_EQ(cap.lines().size(), 2u);
    EXPECT_EQ(cap.lines()[0], std::string(" Started December 31, 2025 at ") + c.startAgain);
    EXPECT_EQ(cap.lines()[1], std::string(" Done    December 31, 2025 at ") + c.longTime);
  }
}

TEST_F(UtilitiesTest, TimerNoonAMFormPadsMinutesWithBlanks) {
  // In this form noon is written AM and PM begins at 13. Minutes below 10 are padded with a blank
  // in place of a zero, and the Done line has no extra blank before a one-digit hour.
  struct Case {
    int hour, minute;
    const char* start;
    const char* startAgain;
    const char* done;
  } cases[] = {
      {12, 5, "12: 5 AM", "12: 5: 7: 42 AM", "12: 5: 7: 42 AM"},
      {9, 5, "9: 5 AM", "9: 5: 7: 42 AM", "9: 5: 7: 42 AM"},
      {0, 30, "0:30 AM", "0:30: 7: 42 AM", "0:30: 7: 42 AM"},
      {13, 0, "1: 0 PM", "1: 0: 7: 42 PM", "1: 0: 7: 42 PM"},
  };
  for (const auto& c : cases) {
    utilities_state().reset();
    set_clock_source(readings({{2026, 7, 4, c.hour, c.minute, 7, 42}}));
    ConsoleCapture cap;
    Timer(true, std::nullopt, TimerForm::NoonAM);
    EXPECT_EQ(cap.lines(), (Lines{std::string(" Started July 4, 2026 at ") + c.start, ""}));
    cap.clear();
    Timer(std::nullopt, true, TimerForm::NoonAM);
    EXPECT_EQ(cap.lines(), (Lines{std::string(" Started July 4, 2026 at ") + c.startAgain,
                                  std::string(" Done    July 4, 2026 at ") + c.done}));
  }
}

TEST_F(UtilitiesTest, TimerFinishingWithoutAStartWritesOnlyDone) {
  set_clock_source(readings({{2026, 1, 9, 14, 0, 5, 7}}));
  ConsoleCapture cap;
  Timer(std::nullopt, true);
  EXPECT_EQ(cap.lines(), (Lines{" Done    January 9, 2026 at  2:00: 5:  7 PM"}));
  // A false flag before any start starts the timer.
  cap.clear();
  Timer(false);
  EXPECT_EQ(cap.lines(), (Lines{" Started January 9, 2026 at 2:00 PM", ""}));
}

// ---------------------------------------------------------------------------------------------
// File routines

TEST_F(UtilitiesTest, FreeUnitIsTheLowestUnusedFrom11) {
  EXPECT_EQ(FreeUnit(), 11);
  // FreeUnit only looks and does not reserve: acquire takes the 11 it named, and only then does
  // the answer become 12.
  int a = file_units().acquire("a");
  EXPECT_EQ(FreeUnit(), 12);
  file_units().release(a);
  EXPECT_EQ(FreeUnit(), 11);
}

TEST_F(UtilitiesTest, FsizeSizesAndFailures) {
  TempDir dir;
  write_text_file(dir.file("one"), "x");
  write_text_file(dir.file("empty"), "");
  {
    ConsoleCapture cap;
    EXPECT_EQ(fsize(dir.file("one")), 1);
    EXPECT_TRUE(cap.lines().empty());
  }
  {
    // A sparse file of 5 GiB: sizes beyond 32 bits come back exactly.
    const std::int64_t big = 5LL * 1024 * 1024 * 1024 + 3;
    write_text_file(dir.file("big"), "");
    std::filesystem::resize_file(dir.file("big"), static_cast<std::uintmax_t>(big));
    EXPECT_EQ(fsize(dir.file("big")), big);
  }
  {
    ConsoleCapture cap;
    // An empty file is treated as a read failure, so -1 comes back here and not 0.
    EXPECT_EQ(fsize(dir.file("empty")), -1);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: fsize in Utilities", " Error reading file " + dir.file("empty")}));
  }
  {
    ConsoleCapture cap;
    EXPECT_EQ(fsize(dir.file("missing")), -1);
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: fsize in Utilities", " Error opening file " + dir.file("missing")}));
  }
  {
    ConsoleCapture cap;
    // A folder fails in the same way as a missing file.
    EXPECT_EQ(fsize(dir.path()), -1);
    EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: fsize in Utilities", " Error opening file " + dir.path()}));
  }
  EXPECT_EQ(FreeUnit(), 11);  // no unit stays held
}

TEST_F(UtilitiesTest, FsizeFindsAFileInAnotherLetterCase) {
  TempDir dir;
  write_text_file(dir.file("ELEV.FLT"), "abcd");
  EXPECT_EQ(fsize(dir.file("elev.flt")), 4);
}

TEST_F(UtilitiesTest, ShapefileExistsNeedsAllThreeFiles) {
  TempDir dir;
  for (const char* ext : {".shp", ".dbf", ".shx"}) write_text_file(dir.file(std::string("roads") + ext), "x");
  const std::string base = dir.file("roads");
  EXPECT_TRUE(ShapefileExists(base));
  EXPECT_TRUE(ShapefileExists(base + ".shp"));
  EXPECT_TRUE(ShapefileExists(base + ".SHP"));
  // Leading blanks are ignored, and .shp is stripped in either letter case before the three names
  // are tested.
  EXPECT_TRUE(ShapefileExists("  " + base));
  EXPECT_FALSE(ShapefileExists(base + ".dbf"));  // tests roads.dbf.shp
  std::filesystem::remove(dir.file("roads.shx"));
  EXPECT_FALSE(ShapefileExists(base));
}

TEST_F(UtilitiesTest, FltFileExistsNeedsFltAndHdr) {
  TempDir dir;
  write_text_file(dir.file("elev.flt"), "x");
  write_text_file(dir.file("elev.hdr"), "x");
  const std::string base = dir.file("elev");
  // The four spellings stand for the same base name, since .flt, .hdr and .int are each cut off
  // first. There is no elev.int on disk.
  const std::vector<std::string> names = {base, base + ".flt", base + ".hdr", base + ".int"};
  for (const std::string& name : names) EXPECT_TRUE(FltFileExists(name)) << name;
  // Every form of the name tests both files: either one missing makes each form false.
  for (const char* missing : {"elev.hdr", "elev.flt"}) {
    // The file is moved aside and later back, so the second round again lacks just one file.
    std::filesystem::rename(dir.file(missing), dir.file("aside"));
    for (const std::string& name : names) EXPECT_FALSE(FltFileExists(name)) << name << " without " << missing;
    std::filesystem::rename(dir.file("aside"), dir.file(missing));
  }
}

TEST_F(UtilitiesTest, ScratchBeforeAPathIsSetFails) {
  ConsoleCapture cap;
  int status = 0, unit = 0;
  std::string name = "unchanged";
  OpenBinaryScratchFile(status, &unit, &name, 100);
  // On failure the unit is -1 and the name is left as the caller had it.
  EXPECT_EQ(unit, -1);
  EXPECT_NE(status, 0);
  EXPECT_EQ(name, "unchanged");
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: OpenBinaryScratchFile in Utilities",
                                " Scratch-file path has not been initialized"}));
}

TEST_F(UtilitiesTest, ScratchNamesTakeTheFirstFreeNumber) {
  TempDir dir;
  dir.map_drive('c');
  ConsoleCapture cap;
  int status = -5;
  // A call with just a path hands no scratch file to the caller: it trims the blanks, checks the
  // folder and stores the path for later calls.
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, std::string("  c:\\ "));
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(utilities_state().scratchPathSet);
  EXPECT_EQ(utilities_state().scratchPath, "c:\\");

  write_text_file(dir.file("Scratch0"), "keep");
  write_text_file(dir.file("Scratch1"), "keep");
  int unit = 0;
  std::string name;
  BinaryFile f;
  // Scratch0 and Scratch1 exist, so the search goes on to 2 and leaves their content alone. The
  // last argument receives the open file.
  OpenBinaryScratchFile(status, &unit, &name, 4, std::nullopt, &f);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(name, "c:\\Scratch2");
  EXPECT_EQ(unit, 11);
  EXPECT_TRUE(file_units().is_open(11));
  ASSERT_TRUE(f.is_open());
  // The handed-over descriptor reads and writes.
  const char rec[4] = {1, 2, 3, 4};
  char back[4] = {};
  ASSERT_TRUE(f.write_at(8, rec, 4));
  ASSERT_TRUE(f.read_at(8, back, 4));
  EXPECT_EQ(std::string(back, 4), std::string(rec, 4));
  EXPECT_EQ(testing::read_text_file(dir.file("Scratch0")), "keep");

  // With only Scratch1 present the next file is Scratch0; the unit moves on to 12 while 11 is held.
  std::filesystem::remove(dir.file("Scratch0"));
  std::filesystem::remove(dir.file("Scratch2"));
  OpenBinaryScratchFile(status, &unit, &name, 4);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(name, "c:\\Scratch0");
  EXPECT_EQ(unit, 12);
  EXPECT_TRUE(std::filesystem::exists(dir.file("Scratch0")));
  EXPECT_TRUE(cap.lines().empty());
}

TEST_F(UtilitiesTest, ScratchNumbersGoOnPast9999) {
  TempDir dir;
  int status = 0;
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, dir.path() + "/");
  ASSERT_EQ(status, 0);
  // Uses up the numbers with one to four digits, which forces the search on to 10000.
  for (int n = 0; n <= 9999; ++n) write_text_file(dir.file("Scratch" + std::to_string(n)), "");
  int unit = 0;
  std::string name;
  OpenBinaryScratchFile(status, &unit, &name, 8);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(name, dir.path() + "/Scratch10000");
}

TEST_F(UtilitiesTest, ScratchProbeLeavesAUsersTestFileAlone) {
  TempDir dir;
  write_text_file(dir.file("test"), "user data");
  int status = -1;
  // Setting a path tests that the folder can be written to, here while a file called test is
  // already in it.
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, dir.path() + "/");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(testing::read_text_file(dir.file("test")), "user data");
  // The probe leaves nothing behind.
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
      1);
}

// A scratch folder that exists but refuses a file (read-only) is named with the system's reason,
// not as a folder that is missing.
TEST_F(UtilitiesTest, AReadOnlyScratchFolderIsNamedWithTheSystemsReason) {
  TempDir dir;
  // A folder made read-only; for the superuser, who writes there anyway, the kernel's own /sys.
  const bool root = ::geteuid() == 0;
  const std::string folder = root ? std::string("/sys/") : dir.path() + "/ro/";
  if (!root) {
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  ConsoleCapture cap;
  int status = -1;
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, folder);
  // Write permission is given back so that the folder can be removed at the end.
  if (!root) std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_NE(status, 0);
  // A missing folder has a report of its own, "ScratchPath not found", so ENOENT must not come up
  // here.
  EXPECT_NE(status, ENOENT);
  EXPECT_FALSE(utilities_state().scratchPathSet);
  // status carries the system's error number, from which error_code_line makes the last line.
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: OpenBinaryScratchFile in Utilities",
                   " Cannot write in the scratch folder " + folder, " " + error_code_line(status, folder)}));
}

TEST_F(UtilitiesTest, ABadPathAfterAGoodOneKeepsTheFlagAndTheOpenFails) {
  TempDir dir;
  int status = -1;
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, dir.path() + "/");
  ASSERT_EQ(status, 0);

  ConsoleCapture cap;
  const std::string bad = dir.path() + "/no/such/dir/";
  OpenBinaryScratchFile(status, nullptr, nullptr, std::nullopt, bad);
  EXPECT_NE(status, 0);
  // The flag from the first path stays set, but the stored path is now the bad one, as the name in
  // the next report shows. Look at status, not at the flag, to learn whether the last path worked.
  EXPECT_TRUE(utilities_state().scratchPathSet);
  EXPECT_EQ(cap.lines(),
            (Lines{"", " ERROR: OpenBinaryScratchFile in Utilities", " ScratchPath not found: " + bad}));

  cap.clear();
  int unit = 0;
  std::string name = "unchanged";
  OpenBinaryScratchFile(status, &unit, &name, 4);
  EXPECT_NE(status, 0);
  EXPECT_EQ(unit, -1);
  EXPECT_EQ(name, "unchanged");
  EXPECT_EQ(cap.lines(), (Lines{"", " ERROR: OpenBinaryScratchFile in Utilities",
                                " File could not be opened for write-access", " FILE: " + bad + "Scratch0"}));
  // The failed open gives its unit back.
  EXPECT_EQ(FreeUnit(), 11);
}

}  // namespace
}  // namespace kestrand
