#include "solvaire/core/cursor_label.h"

#include <gtest/gtest.h>

namespace kestrand::solvaire {
namespace {

// A font in which every character is 7 pixels wide and every line 16 high.
TextExtent fixed_font(std::string_view line) {
  return TextExtent{7 * static_cast<int>(line.size()), 16};
}

TEST(CursorLabelLines, SplitAtLineFeeds) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_label_lines(""), V{});
  EXPECT_EQ(split_label_lines("abc"), V{"abc"});
  EXPECT_EQ(split_label_lines("abc\n"), V{"abc"});
  EXPECT_EQ(split_label_lines("a\n\nb"), (V{"a", "", "b"}));
  EXPECT_EQ(split_label_lines("\n"), V{""});
  EXPECT_EQ(split_label_lines(" CLIMATE STATION\n -89.000,46.500\n X--000501"),
            (V{" CLIMATE STATION", " -89.000,46.500", " X--000501"}));
}

TEST(CursorLabelBox, CursorAtTheLowerLeftCorner) {
  EXPECT_EQ(label_box(100, 50, {"abcd"}, fixed_font), (RECT{100, 34, 100 + 28 + 4, 50}));
  EXPECT_EQ(label_box(100, 50, {"ab", "", "abcde"}, fixed_font), (RECT{100, 2, 139, 50}));
  EXPECT_EQ(label_box(100, 50, {"", ""}, fixed_font), (RECT{100, 50, 104, 50}));
  // H comes with the first line that reaches the greatest width.
  auto uneven = [](std::string_view line) {
    return TextExtent{line == "x" ? 5 : 9, line == "wide" ? 20 : 12};
  };
  EXPECT_EQ(label_line_height({"x", "wide", "also"}, uneven), 20);
  EXPECT_EQ(label_line_height({"x", "also", "wide"}, uneven), 12);
}

TEST(CursorLabelState, OneBoxAtATime) {
  CursorLabel label;
  // A hide call with no box shown changes nothing.
  CursorLabel::Change c = label.Show(0, 0, "", true, true, fixed_font);
  EXPECT_FALSE(c.removed);
  EXPECT_FALSE(c.shown);
  c = label.Show(10, 40, "ab", false, true, fixed_font);
  EXPECT_FALSE(c.removed);
  ASSERT_TRUE(c.shown);
  EXPECT_EQ(*c.shown, (RECT{10, 24, 28, 40}));
  EXPECT_TRUE(label.shown());
  EXPECT_EQ(label.line_height(), 16);
  // The same text at the same point: put back and drawn again.
  c = label.Show(10, 40, "ab", false, true, fixed_font);
  EXPECT_EQ(c.removed, (RECT{10, 24, 28, 40}));
  EXPECT_EQ(c.shown, (RECT{10, 24, 28, 40}));
  // An empty text only removes the old box.
  c = label.Show(12, 41, "", false, true, fixed_font);
  EXPECT_EQ(c.removed, (RECT{10, 24, 28, 40}));
  EXPECT_FALSE(c.shown);
  EXPECT_FALSE(label.shown());
  // Five lines and more are all kept.
  c = label.Show(0, 200, "1\n2\n3\n4\n5\n6\n7", false, true, fixed_font);
  EXPECT_EQ(label.lines().size(), 7u);
  EXPECT_EQ(c.shown, (RECT{0, 200 - 7 * 16, 11, 200}));
  // With the map not drawn the box is forgotten and nothing new is shown.
  c = label.Show(50, 50, "zz", false, false, fixed_font);
  EXPECT_TRUE(c.removed);
  EXPECT_FALSE(c.shown);
  EXPECT_FALSE(label.shown());
  c = label.Show(50, 50, "zz", false, true, fixed_font);
  EXPECT_FALSE(c.removed);
  EXPECT_TRUE(c.shown);
  c = label.Show(0, 0, "", true, true, fixed_font);
  EXPECT_TRUE(c.removed);
  EXPECT_FALSE(label.shown());
}

}  // namespace
}  // namespace kestrand::solvaire
