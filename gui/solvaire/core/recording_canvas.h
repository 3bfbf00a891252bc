// A `Canvas` that draws nothing and records every call in order, for tests of the map model and of
// the views built on it. Its visible area is whatever the test sets (map units, as a prepared
// device context would give it).
#pragma once

#include <string>
#include <vector>

#include "solvaire/core/canvas.h"

namespace kestrand::solvaire {

class RecordingCanvas : public Canvas {
 public:
  enum class Kind { Polyline, BitBlt, Arc };

  struct Call {
    Kind kind = Kind::Polyline;
    std::vector<POINT> points;        // Polyline: the points; Arc: start, end
    Pen pen;                          // Polyline
    RECT box;                         // Arc: the bounding box; BitBlt: x, y, x + width, y + height
    const Canvas* source = nullptr;   // BitBlt
    POINT source_origin;              // BitBlt
    RasterOp op = RasterOp::SrcCopy;  // BitBlt
  };

  explicit RecordingCanvas(RECT visible = RECT{-1000000, -1000000, 1000000, 1000000}) : visible_(visible) {}

  RECT visible_area() const override { return visible_; }
  void set_visible_area(const RECT& r) { visible_ = r; }

  void polyline(std::span<const POINT> points, const Pen& pen) override;
  void bit_blt(int x, int y, int width, int height, const Canvas& source, int src_x, int src_y,
               RasterOp op) override;
  void arc(const RECT& box, POINT start, POINT end) override;

  const std::vector<Call>& calls() const { return calls_; }
  void clear() { calls_.clear(); }

  // One line per call, for messages of failed expectations.
  std::string describe() const;

 private:
  RECT visible_;
  std::vector<Call> calls_;
};

}  // namespace kestrand::solvaire
