// The cursor label box: the yellow box at the cursor that shows the hover text, one line per line
// feed, with the cursor at its lower-left corner. This is its toolkit-free part: splitting the text
// into lines, the box geometry from the lines' measured sizes, and the one remembered box (text and
// rectangle, in client pixels) that each call replaces. The widget paints the remembered box over
// the cached map and repaints the rectangles a call reports. Nothing fails.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "solvaire/core/geometry.h"

namespace kestrand::solvaire {

// The lines of a label text: each piece before a line feed is a line (two line feeds in a row give
// an empty line); what follows the last line feed is one more line unless it is empty. An empty
// text has no lines.
std::vector<std::string> split_label_lines(std::string_view text);

// The size of one line of text in pixels, as the label font measures it.
struct TextExtent {
  int width = 0;
  int height = 0;
};
using MeasureText = std::function<TextExtent(std::string_view line)>;

// The box of `lines` with its lower-left corner at (x, y): W + 4 wide, n x H high, where W is the
// widest line and H the height that came with the first line reaching W (a line counts only when
// strictly wider than every line before it, so empty lines alone give W = H = 0).
RECT label_box(int x, int y, const std::vector<std::string>& lines, const MeasureText& measure);
// The line height the box uses: H above.
int label_line_height(const std::vector<std::string>& lines, const MeasureText& measure);

// The remembered box.
class CursorLabel {
 public:
  // What a call changed on the screen: the rectangle of the box taken away (to be repainted with
  // the map) and the rectangle of the box now shown.
  struct Change {
    std::optional<RECT> removed;
    std::optional<RECT> shown;
  };

  // `ShowCursorStatus`: the box on the screen goes (its rectangle is reported so that nothing of
  // it stays, also while the map is not drawn, when the box is only forgotten); with the map drawn,
  // `hide` clear and a non-empty text the new box is shown at (x, y) and remembered.
  Change Show(int x, int y, std::string_view text, bool hide, bool mapDrawn, const MeasureText& measure);

  bool shown() const { return !text_.empty(); }
  const std::string& text() const { return text_; }
  const std::vector<std::string>& lines() const { return lines_; }
  const RECT& rect() const { return rect_; }
  int line_height() const { return lineHeight_; }

 private:
  void forget();

  std::string text_;
  std::vector<std::string> lines_;
  RECT rect_;
  int lineHeight_ = 0;
};

}  // namespace kestrand::solvaire
