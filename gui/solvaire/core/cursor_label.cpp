/*
 * Splits hover text into lines, sizes a box from the widest one and remembers it until the next
 * call. Show drives this and replaces text, lines, rectangle and line height together, because the
 * text alone decides whether a box counts as shown.
 */
#include "solvaire/core/cursor_label.h"

namespace kestrand::solvaire {

std::vector<std::string> split_label_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) break;
    lines.emplace_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

namespace {

TextExtent widest(const std::vector<std::string>& lines, const MeasureText& measure) {
  TextExtent best;
  for (const std::string& line : lines) {
    const TextExtent e = measure(line);
    // Ties keep the earlier line: extents 30x12, 50x14 and 50x16 give 50x14.
    if (e.width > best.width) best = e;
  }
  return best;
}

}  // namespace

int label_line_height(const std::vector<std::string>& lines, const MeasureText& measure) {
  return widest(lines, measure).height;
}

RECT label_box(int x, int y, const std::vector<std::string>& lines, const MeasureText& measure) {
  const TextExtent e = widest(lines, measure);
  const int n = static_cast<int>(lines.size());
  // At (100, 80), two lines with a widest extent of 50x14 give left 100, top 52, right 154, bottom
  // 80.
  return RECT{x, y - n * e.height, x + e.width + 4, y};
}

void CursorLabel::forget() {
  text_.clear();
  lines_.clear();
  rect_ = RECT{};
  lineHeight_ = 0;
}

CursorLabel::Change CursorLabel::Show(int x, int y, std::string_view text, bool hide, bool mapDrawn,
                                      const MeasureText& measure) {
  Change change;
  // Without a drawn map the whole view is being repainted anyway: the box is only forgotten.
  if (shown()) change.removed = rect_;
  // The old rectangle is already in change.removed, which must happen before forget() resets
  // rect_.
  if (!mapDrawn || hide || text.empty()) {
    forget();
    return change;
  }
  lines_ = split_label_lines(text);
  const TextExtent e = widest(lines_, measure);
  lineHeight_ = e.height;
  const int n = static_cast<int>(lines_.size());
  rect_ = RECT{x, y - n * e.height, x + e.width + 4, y};
  text_ = std::string(text);
  change.shown = rect_;
  return change;
}

}  // namespace kestrand::solvaire
