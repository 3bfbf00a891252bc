/*
 * Records and walks the views through three pointers into entries_: Undo and Redo move only
 * current_, while Push also makes the entry it writes the last.
 */
#include "solvaire/core/zoom_history.h"

namespace kestrand::solvaire {

void ZoomHistory::Start(int centerX, int centerY, float scale) {
  entries_.clear();
  entries_.push_back(std::make_unique<CZoomEntry>(centerX, centerY, scale));
  first_ = last_ = current_ = entries_.back().get();
  count_ = 1;
}

void ZoomHistory::Push(int centerX, int centerY, float scale) {
  if (first_ == nullptr) return;
  if (current_->m_pNext != nullptr) {
    // An entry left beyond the last by an undo, or the ring's oldest: it is overwritten.
    current_ = current_->m_pNext;
    current_->Assign(centerX, centerY, scale);
    // In the ring the entry after the last is the oldest: a sixth view replaces the first, and
    // first_ moves on to the second.
    if (current_ == first_) first_ = first_->m_pNext;
    last_ = current_;
    return;
  }
  entries_.push_back(std::make_unique<CZoomEntry>(centerX, centerY, scale));
  CZoomEntry* entry = entries_.back().get();
  entry->m_pPrev = current_;
  current_->m_pNext = entry;
  current_ = last_ = entry;
  if (++count_ == kMaxEntries) {
    last_->m_pNext = first_;
    first_->m_pPrev = last_;
  }
}

CZoomEntry* ZoomHistory::Undo() {
  // In the ring the first entry also has a predecessor, so can_undo has to stop the walk there.
  if (!can_undo() || current_->m_pPrev == nullptr) return nullptr;
  current_ = current_->m_pPrev;
  return current_;
}

CZoomEntry* ZoomHistory::Redo() {
  if (!can_redo() || current_->m_pNext == nullptr) return nullptr;
  current_ = current_->m_pNext;
  return current_;
}

}  // namespace kestrand::solvaire
