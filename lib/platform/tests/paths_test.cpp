/*
 * Exercises the path, file and unit helpers against real temporary folders. Where a test needs a
 * mapped drive, it ties the letter to a TempDir first, so that a Windows name lands in the test's
 * own folder. The tests on letter case write a file under one spelling and ask for it under
 * another, so they need a case-sensitive file system. Steps within a test build on the state the
 * earlier ones left, so their order matters.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_units.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

using testing::TempDir;

TEST(NativePath, DriveLettersMapToEnvironmentOrRoot) {
  // An inherited value would break the next expectation, which covers an unmapped drive: its
  // folder is the root.
  unsetenv("KESTRAND_DRIVE_C");
  EXPECT_EQ(native_path("c:\\work\\Kestrand\\in.txt"), "/work/Kestrand/in.txt");
  TempDir t;
  t.map_drive('c');
  EXPECT_EQ(native_path("c:\\work\\Kestrand\\in.txt"), t.path() + "/work/Kestrand/in.txt");
  EXPECT_EQ(native_path("C:/work/x"), t.path() + "/work/x");
  TempDir d;
  d.map_drive('d');
  EXPECT_EQ(native_path("d:/x\\y"), d.path() + "/x/y");
  // A colon further inside a name marks no drive, so this path comes back unchanged.
  EXPECT_EQ(native_path("/data/a:b"), "/data/a:b");
  EXPECT_EQ(native_path("rel\\dir\\f.txt"), "rel/dir/f.txt");
}

// The folder each drive of a message stood for: mapped or not, in the order the message names
// them, each once; texts that only look like drives name none.
TEST(DriveFolders, EachDriveOfAMessageOnceWithItsFolder) {
  unsetenv("KESTRAND_DRIVE_D");
  TempDir c;
  c.map_drive('c');
  // Starts in lower case because it follows either "Drive " or, as a second drive, "; drive ".
  const std::string cLine = "c: is the folder " + c.path() + " (KESTRAND_DRIVE_C)";
  struct Case {
    std::string message;
    std::string line;
  };
  // C: and c: in one message count as one drive, reported in lower case.
  const std::vector<Case> cases = {
      {"Unable to open file c:\\data\\elev_jb.flt", "Drive " + cLine},
      {"Cannot read C:/data/x and c:\\y", "Drive " + cLine},
      {"d:\\out\\a.csv from c:\\in.txt",
       "Drive d: is the folder / (KESTRAND_DRIVE_D is not set); drive " + cLine},
      {"no drive here: /data/a:b, abc:\\x, 10:30, d:c:\\g", ""},
      {"ends with c:", ""},
  };
  for (const Case& k : cases) EXPECT_EQ(drive_folders_text(k.message), k.line) << k.message;
  // Only the drives no variable maps.
  EXPECT_EQ(drive_folders_text("d:\\out\\a.csv from c:\\in.txt", true),
            "Drive d: is the folder / (KESTRAND_DRIVE_D is not set)");
  EXPECT_EQ(drive_folders_text("Unable to open file c:\\data\\elev_jb.flt", true), "");
}

TEST(ResolvePath, FindsTheOneCaseVariantElseTheExactNameDecides) {
  TempDir t;
  testing::write_text_file(t.file("BaseNode_x.dat"), "a");
  EXPECT_TRUE(file_exists(t.file("basenode_x.dat")));
  EXPECT_EQ(resolve_path(t.file("basenode_x.dat")), t.file("BaseNode_x.dat"));
  EXPECT_EQ(file_size(t.file("BASENODE_X.DAT")), 1);

  // With both spellings on disk, each exact name must resolve to itself and not to its neighbour.
  testing::write_text_file(t.file("basenode_x.dat"), "bb");
  EXPECT_EQ(resolve_path(t.file("basenode_x.dat")), t.file("basenode_x.dat"));
  EXPECT_EQ(resolve_path(t.file("BaseNode_x.dat")), t.file("BaseNode_x.dat"));
  // Two variants and neither is exact: the exact-name failure stands.
  EXPECT_FALSE(file_exists(t.file("BASENODE_X.dat")));
  // A size of -1 tells a name that can't be resolved from an empty file, whose size is 0.
  EXPECT_EQ(file_size(t.file("BASENODE_X.dat")), -1);
}

TEST(ResolvePath, WindowsNamesOpenThroughTheDriveMap) {
  TempDir t;
  t.map_drive('c');
  testing::make_dirs(t.path() + "/work/Kestrand");
  testing::write_text_file(t.path() + "/work/Kestrand/in.txt", "x");
  EXPECT_TRUE(file_exists("c:\\work\\Kestrand\\in.txt"));
  EXPECT_TRUE(file_exists("c:\\WORK\\Kestrand\\IN.TXT") == false);  // only the file name ignores case
  EXPECT_TRUE(file_exists("c:\\work\\Kestrand\\IN.TXT"));
  // Removal matches the letter case as opening does: In.Txt deletes in.txt.
  EXPECT_TRUE(remove_file("c:\\work\\Kestrand\\In.Txt"));
  EXPECT_FALSE(file_exists("c:\\work\\Kestrand\\in.txt"));
}

TEST(PathParts, DirectoryAndFile) {
  // The directory keeps its last separator, so the two parts joined give the whole name again.
  EXPECT_EQ(directory_part("c:\\d\\elev_5"), "c:\\d\\");
  EXPECT_EQ(file_part("c:\\d\\elev_5"), "elev_5");
  EXPECT_EQ(directory_part("elev"), "");
}

TEST(FreeSpace, OfAFolderThroughTheDriveMapAndOfNone) {
  testing::TempDir dir;
  dir.map_drive('Q');
  const std::int64_t free = free_space("q:\\");
  EXPECT_GT(free, 0);
  // The same file system (its free space may move a little between the two calls).
  EXPECT_NEAR(static_cast<double>(free_space(dir.path())), static_cast<double>(free), 1e9);
  EXPECT_EQ(free_space(dir.file("missing/")), -1);
}

TEST(FileUnits, LowestFreeFromEleven) {
  FileUnits u;
  EXPECT_EQ(u.free_unit(), 11);
  int a = u.acquire("a");
  EXPECT_EQ(a, 11);
  EXPECT_EQ(u.free_unit(), 12);
  int b = u.acquire("b");
  EXPECT_EQ(b, 12);
  // Unit 12 is still held, so the gap at 11 is offered again before 13.
  u.release(a);
  EXPECT_EQ(u.free_unit(), 11);
  EXPECT_EQ(u.unit_of("b"), 12);
  EXPECT_FALSE(u.unit_of("a").has_value());
}

TEST(BinaryFile, PositionedReadsAndWritesAndExclusiveCreate) {
  TempDir t;
  BinaryFile f;
  ASSERT_TRUE(f.create(t.file("s.bin"), true));
  const char rec[4] = {'a', 'b', 'c', 'd'};
  // Four bytes at offset 8 of an empty file make its size 8 + 4 = 12.
  ASSERT_TRUE(f.write_at(8, rec, 4));
  EXPECT_EQ(f.size(), 12);
  char back[4];
  ASSERT_TRUE(f.read_at(8, back, 4));
  EXPECT_EQ(std::string(back, 4), "abcd");
  // Only bytes 10 and 11 exist, and a partly filled buffer counts as failure.
  EXPECT_FALSE(f.read_at(10, back, 4));  // short read
  EXPECT_TRUE(f.close());
  BinaryFile g;
  EXPECT_FALSE(g.create(t.file("s.bin"), true));
  // Without the exclusive flag the existing file is emptied, hence the size 0 below.
  EXPECT_TRUE(g.create(t.file("s.bin"), false));
  EXPECT_EQ(g.size(), 0);
}

TEST(BinaryFile, ExclusiveCreateFailsWhenACaseVariantExists) {
  TempDir t;
  testing::write_text_file(t.file("Scratch3"), "user data");
  BinaryFile f;
  // Cleared so that an EEXIST left by an earlier call can't satisfy the check.
  errno = 0;
  EXPECT_FALSE(f.create(t.file("scratch3"), true));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(testing::read_text_file(t.file("Scratch3")), "user data");
  EXPECT_FALSE(std::filesystem::exists(t.file("scratch3")));
  // A name without a variant is created with the spelling given.
  ASSERT_TRUE(f.create(t.file("Scratch4"), true));
  EXPECT_EQ(f.path(), t.file("Scratch4"));
}

}  // namespace
}  // namespace kestrand
