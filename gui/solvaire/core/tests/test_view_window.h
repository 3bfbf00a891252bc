// A `ViewWindow` for tests of the view arithmetic: a scroll view of a given outer size whose scroll
// bars come and go with the total size (by `scroll_layout`), whose position is limited to its
// range, and which records the relays to the main frame.
#pragma once

#include <string>
#include <vector>

#include "solvaire/core/map_view.h"

namespace kestrand::solvaire::maptest {

class TestViewWindow : public ViewWindow {
 public:
  TestViewWindow(int width, int height, int barSize = 16) : width_(width), height_(height), bar_(barSize) {}

  RECT client_rect() const override {
    const ScrollLayout l = layout();
    return RECT{0, 0, l.clientWidth, l.clientHeight};
  }
  POINT scroll_position() const override { return position_; }
  void set_scroll_sizes(std::int32_t width, std::int32_t height) override {
    totalWidth_ = width;
    totalHeight_ = height;
    position_ = clamp_scroll(position_, layout());
  }
  void scroll_to_position(POINT position) override { position_ = clamp_scroll(position, layout()); }
  void invalidate_map() override { ++invalidations; }
  std::int32_t scroll_bar_size() const override { return bar_; }
  void show_zoom_scale(float scale) override { scaleTexts.push_back(zoom_scale_text(scale)); }
  void show_state(const std::string& code) override { states.push_back(code); }
  void place_frame(std::int32_t width, std::int32_t height) override { frames.push_back({width, height}); }

  ScrollLayout layout() const { return scroll_layout(width_, height_, totalWidth_, totalHeight_, bar_); }
  int total_width() const { return totalWidth_; }
  int total_height() const { return totalHeight_; }

  int invalidations = 0;
  std::vector<std::string> scaleTexts;
  std::vector<std::string> states;
  std::vector<POINT> frames;  // (width, height) of each placement

 private:
  int width_;
  int height_;
  int bar_;
  int totalWidth_ = 0;
  int totalHeight_ = 0;
  POINT position_;
};

}  // namespace kestrand::solvaire::maptest
