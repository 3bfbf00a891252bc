/*
 * Each drawing call becomes one `Call` appended to `calls_`, with the fields its kind doesn't use
 * left at their defaults, and `describe` turns that list into text. Nothing is clipped, so calls
 * outside the visible area are recorded too.
 */
#include "solvaire/core/recording_canvas.h"

namespace kestrand::solvaire {

void RecordingCanvas::polyline(std::span<const POINT> points, const Pen& pen) {
  Call c;
  c.kind = Kind::Polyline;
  // The span only views the caller's points, so they are copied to outlast this call.
  c.points.assign(points.begin(), points.end());
  c.pen = pen;
  calls_.push_back(std::move(c));
}

void RecordingCanvas::bit_blt(int x, int y, int width, int height, const Canvas& source, int src_x, int src_y,
                              RasterOp op) {
  Call c;
  c.kind = Kind::BitBlt;
  // Stored as corners: x 10 with width 30 gives right 40, and `describe` subtracts to print 30
  // again.
  c.box = RECT{x, y, x + width, y + height};
  // Only the address is kept, so the source must still exist if a test follows it; `describe`
  // never does.
  c.source = &source;
  c.source_origin = POINT{src_x, src_y};
  c.op = op;
  calls_.push_back(std::move(c));
}

void RecordingCanvas::arc(const RECT& box, POINT start, POINT end) {
  Call c;
  c.kind = Kind::Arc;
  c.box = box;
  c.points = {start, end};
  calls_.push_back(std::move(c));
}

std::string RecordingCanvas::describe() const {
  std::string s;
  for (const Call& c : calls_) {
    switch (c.kind) {
      case Kind::Polyline:
        s += "polyline rgb(" + std::to_string(c.pen.colour.red) + "," + std::to_string(c.pen.colour.green) +
             "," + std::to_string(c.pen.colour.blue) + ") width " + std::to_string(c.pen.width) + ":";
        for (const POINT& p : c.points) s += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
        break;
      case Kind::BitBlt:
        s += std::string(c.op == RasterOp::SrcInvert ? "xor" : "copy") + " blit at (" +
             std::to_string(c.box.left) + "," + std::to_string(c.box.top) + ") " +
             std::to_string(c.box.right - c.box.left) + "x" + std::to_string(c.box.bottom - c.box.top);
        break;
      case Kind::Arc:
        // Start and end are left out, so arcs differing only there print alike.
        s += "arc (" + std::to_string(c.box.left) + "," + std::to_string(c.box.top) + ")-(" +
             std::to_string(c.box.right) + "," + std::to_string(c.box.bottom) + ")";
        break;
    }
    s += '\n';
  }
  return s;
}

}  // namespace kestrand::solvaire
