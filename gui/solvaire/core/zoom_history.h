// The map view's zoom history: the last five views of the map (scale and visible centre in map
// units), linked both ways, which every zoom extends and undo and redo walk. The fifth entry closes
// the chain into a ring, after which each push overwrites one entry; a push after an undo
// overwrites the entry after the current one. Nothing fails; before `Start` nothing is recorded.
#pragma once

#include <memory>
#include <vector>

#include "solvaire/core/geometry.h"

namespace kestrand::solvaire {

// One view of the map.
class CZoomEntry {
 public:
  CZoomEntry(int centerX, int centerY, float scale)
      : m_zoomScale(scale), m_centerX(centerX), m_centerY(centerY) {}
  virtual ~CZoomEntry() = default;
  CZoomEntry(const CZoomEntry&) = delete;
  CZoomEntry& operator=(const CZoomEntry&) = delete;

  // Overwrites the three values; the links stay.
  void Assign(int centerX, int centerY, float scale) {
    m_centerX = centerX;
    m_centerY = centerY;
    m_zoomScale = scale;
  }

  float m_zoomScale;
  int m_centerX;
  int m_centerY;
  CZoomEntry* m_pPrev = nullptr;
  CZoomEntry* m_pNext = nullptr;
};

class ZoomHistory {
 public:
  static constexpr int kMaxEntries = 5;

  // Starts a new history of one entry, dropping any earlier one.
  void Start(int centerX, int centerY, float scale);
  // Records a view as the newest entry (nothing before `Start`).
  void Push(int centerX, int centerY, float scale);
  // Moves the current entry back or forward; null, and nothing changes, when there is none.
  CZoomEntry* Undo();
  CZoomEntry* Redo();

  bool started() const { return first_ != nullptr; }
  bool can_undo() const { return current_ != nullptr && current_ != first_; }
  bool can_redo() const { return current_ != nullptr && current_ != last_; }
  int count() const { return count_; }

  CZoomEntry* first() const { return first_; }
  CZoomEntry* last() const { return last_; }
  CZoomEntry* current() const { return current_; }

 private:
  std::vector<std::unique_ptr<CZoomEntry>> entries_;  // owns every entry
  CZoomEntry* first_ = nullptr;
  CZoomEntry* last_ = nullptr;
  CZoomEntry* current_ = nullptr;
  int count_ = 0;
};

}  // namespace kestrand::solvaire
