#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrand {
namespace {

TEST(SplitTextLines, LineEndsAlikeLastLineKeptAndWidthCut) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(split_text_lines(""), Lines{});
  EXPECT_EQ(split_text_lines("\n"), Lines{""});
  EXPECT_EQ(split_text_lines("a\r\nb\n\nc"), (Lines{"a", "b", "", "c"}));
  EXPECT_EQ(split_text_lines("a\nb\r\n"), (Lines{"a", "b"}));
  // A lone CR inside a line stays; only the CR before LF is a line end.
  EXPECT_EQ(split_text_lines("a\rb\n"), Lines{"a\rb"});
  EXPECT_EQ(split_text_lines("abcdef\r\nxy\n", 4), (Lines{"abcd", "xy"}));
}

}  // namespace
}  // namespace kestrand
