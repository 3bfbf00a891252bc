// The toolkit-free part of the map view `CSolvaireView` that the map model reads: the zoom scale
// that projects every outline and station, and the back-buffer drawing flag that lets outlines be
// drawn without the visibility test. The widget owns one and keeps it current; model objects keep
// a pointer to it and never own it.
#pragma once

namespace kestrand::solvaire {

class CSolvaireView {
 public:
  // The zoom scale (1.0 = 100 %): map x = trunc(((lon + 130) x scale) x 10), map y =
  // trunc(((lat - 50) x scale) x 15).
  float m_scale = 1.0f;
  // 1 while the view draws the whole map into its back buffer, 0 while it draws into the window.
  int m_backBufferDrawing = 0;
};

}  // namespace kestrand::solvaire
