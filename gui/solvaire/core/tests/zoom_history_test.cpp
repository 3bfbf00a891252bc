#include "solvaire/core/zoom_history.h"

#include <gtest/gtest.h>

namespace kestrand::solvaire {
namespace {

// Views are told apart by their scale: view Vn has scale n.
float shown(const ZoomHistory& h) {
  return h.current()->m_zoomScale;
}

void push(ZoomHistory& h, int n) {
  h.Push(n * 10, -n * 10, static_cast<float>(n));
}

TEST(ZoomHistory, NothingBeforeTheStart) {
  ZoomHistory h;
  push(h, 1);
  EXPECT_FALSE(h.started());
  EXPECT_FALSE(h.can_undo());
  EXPECT_FALSE(h.can_redo());
  EXPECT_EQ(h.Undo(), nullptr);
  EXPECT_EQ(h.Redo(), nullptr);
  EXPECT_EQ(h.count(), 0);
}

TEST(ZoomHistory, FiveViewsCloseTheRingAndTheSixthOverwritesTheOldest) {
  ZoomHistory h;
  h.Start(10, -10, 1.0f);
  EXPECT_FALSE(h.can_undo());
  for (int n = 2; n <= 5; ++n) push(h, n);
  EXPECT_EQ(h.count(), 5);
  EXPECT_EQ(h.first()->m_zoomScale, 1.0f);
  EXPECT_EQ(h.last()->m_zoomScale, 5.0f);
  EXPECT_EQ(h.last()->m_pNext, h.first());
  EXPECT_EQ(h.first()->m_pPrev, h.last());
  CZoomEntry* v1 = h.first();
  push(h, 6);
  EXPECT_EQ(h.current(), v1);  // V6 went into V1's entry
  EXPECT_EQ(shown(h), 6.0f);
  EXPECT_EQ(h.current()->m_centerX, 60);
  EXPECT_EQ(h.first()->m_zoomScale, 2.0f);
  EXPECT_EQ(h.count(), 5);
  // Four undos show V5, V4, V3 and V2, where undo stops.
  for (float expected : {5.0f, 4.0f, 3.0f, 2.0f}) {
    ASSERT_TRUE(h.can_undo());
    ASSERT_NE(h.Undo(), nullptr);
    EXPECT_EQ(shown(h), expected);
  }
  EXPECT_FALSE(h.can_undo());
  EXPECT_EQ(h.Undo(), nullptr);
  EXPECT_EQ(shown(h), 2.0f);
  // Redo runs forward to V6.
  h.Redo();
  EXPECT_EQ(shown(h), 3.0f);
  // A zoom made while V3 is shown writes into V4's entry, which becomes the last.
  push(h, 7);
  EXPECT_EQ(shown(h), 7.0f);
  EXPECT_FALSE(h.can_redo());
  EXPECT_EQ(h.last(), h.current());
  push(h, 8);  // into V5's entry
  EXPECT_EQ(h.current()->m_pPrev->m_zoomScale, 7.0f);
  EXPECT_EQ(h.count(), 5);
}

TEST(ZoomHistory, AnUndoneBranchIsOverwrittenBeforeTheRingCloses) {
  ZoomHistory h;
  h.Start(10, -10, 1.0f);
  push(h, 2);
  push(h, 3);
  CZoomEntry* v2 = h.current()->m_pPrev;
  CZoomEntry* v3 = h.current();
  h.Undo();
  h.Undo();
  EXPECT_EQ(shown(h), 1.0f);
  EXPECT_TRUE(h.can_redo());
  push(h, 4);
  EXPECT_EQ(h.current(), v2);
  EXPECT_EQ(h.last(), v2);
  EXPECT_FALSE(h.can_redo());
  EXPECT_EQ(v2->m_pNext, v3);  // V3's entry stays linked beyond the last
  push(h, 5);
  EXPECT_EQ(h.current(), v3);
  EXPECT_EQ(h.count(), 3);
  push(h, 6);  // only now a fourth entry
  EXPECT_EQ(h.count(), 4);
  EXPECT_EQ(h.first()->m_pPrev, nullptr);
}

TEST(ZoomHistory, StartDropsAnEarlierHistory) {
  ZoomHistory h;
  h.Start(10, -10, 1.0f);
  for (int n = 2; n <= 7; ++n) push(h, n);
  h.Start(350, -225, 1.0f);
  EXPECT_EQ(h.count(), 1);
  EXPECT_EQ(h.first(), h.last());
  EXPECT_EQ(h.current()->m_pNext, nullptr);
  EXPECT_FALSE(h.can_undo());
  EXPECT_FALSE(h.can_redo());
}

}  // namespace
}  // namespace kestrand::solvaire
