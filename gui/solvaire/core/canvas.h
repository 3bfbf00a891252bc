// The drawing surface of the station picker's map: the few drawing calls the map model makes, in
// the canvas's logical units (map units), so that the model never sees a toolkit. A toolkit
// canvas maps logical to device units as the map view prepares it; tests use `RecordingCanvas`.
// Drawing calls do not fail.
#pragma once

#include <span>

#include "solvaire/core/geometry.h"

namespace kestrand::solvaire {

// A solid pen; width 0 is one device pixel at every scale, any other width is in logical units.
struct Pen {
  Rgb colour;
  int width = 0;
  friend bool operator==(const Pen&, const Pen&) = default;
};

// Raster operations of a block copy: plain copy, or XOR of the source with what is there.
enum class RasterOp { SrcCopy, SrcInvert };

class Canvas {
 public:
  virtual ~Canvas() = default;

  // The view's client rectangle converted to this canvas's logical units (not normalised).
  virtual RECT visible_area() const = 0;

  // One open line through `points` in order with `pen`; nothing is filled, and the canvas's
  // current pen is the same afterwards as before.
  virtual void polyline(std::span<const POINT> points, const Pen& pen) = 0;

  // Copies the `width` x `height` block at (src_x, src_y) of `source` to (x, y) with `op`.
  virtual void bit_blt(int x, int y, int width, int height, const Canvas& source, int src_x, int src_y,
                       RasterOp op) = 0;

  // An elliptic arc in `box` with the current pen, from `start` to `end`; equal ends draw the
  // whole ellipse. Nothing is filled.
  virtual void arc(const RECT& box, POINT start, POINT end) = 0;
};

}  // namespace kestrand::solvaire
