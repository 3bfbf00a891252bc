/*
 * Runs a table of texts through both forms of drop_byte_order_mark, one taking a whole text and
 * one taking its lines. Each case checks the returned refusal and what is left of the text, since
 * the call edits its argument in place.
 */
#include "platform/text_marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrand {
namespace {

struct MarkCase {
  const char* name;
  std::string text;
  std::string kept;     // the text after the call
  std::string refusal;  // the line returned
};

TEST(DropByteOrderMark, DropsAUtf8MarkAndRefusesUtf16NamingTheFileAndEncoding) {
  const std::string tail = " text (byte-order mark at its start); save it as UTF-8 or ASCII text";
  // The UTF-16 texts contain NULs, so they are built with an explicit length: 2 mark bytes and 4
  // text bytes make 6. Without it the string would end at the first NUL.
  const std::vector<MarkCase> cases = {
      {"utf8",
       "\xEF\xBB\xBF"
       "DEM ID: jb\n",
       "DEM ID: jb\n", ""},
      {"utf8 only", "\xEF\xBB\xBF", "", ""},
      {"none", "DEM ID: jb\n", "DEM ID: jb\n", ""},
      {"empty", "", "", ""},
      {"utf8 twice: the second is text", "\xEF\xBB\xBF\xEF\xBB\xBFX", "\xEF\xBB\xBFX", ""},
      {"a mark inside", "A\xEF\xBB\xBF", "A\xEF\xBB\xBF", ""},
      {"utf16 le",
       std::string("\xFF\xFE"
                   "D\0E\0",
                   6),
       std::string("\xFF\xFE"
                   "D\0E\0",
                   6),
       "c:\\in.txt is UTF-16 little-endian" + tail},
      {"utf16 be", std::string("\xFE\xFF\0D\0E", 6), std::string("\xFE\xFF\0D\0E", 6),
       "c:\\in.txt is UTF-16 big-endian" + tail},
      {"cut utf8 mark", "\xEF\xBB", "\xEF\xBB", ""},
  };
  for (const MarkCase& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(drop_byte_order_mark(text, "c:\\in.txt"), c.refusal) << c.name;
    EXPECT_EQ(text, c.kept) << c.name;
    // Only the first line can carry the mark; "second" must come through untouched.
    std::vector<std::string> lines = {c.text, "second"};
    EXPECT_EQ(drop_byte_order_mark(lines, "c:\\in.txt"), c.refusal) << c.name;
    EXPECT_EQ(lines, (std::vector<std::string>{c.kept, "second"})) << c.name;
  }
  // With no first line to look at, the call must still return an empty refusal.
  std::vector<std::string> none;
  EXPECT_EQ(drop_byte_order_mark(none, "c:\\in.txt"), "");
}

}  // namespace
}  // namespace kestrand
