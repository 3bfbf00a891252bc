// The plan-curvature source of the contributing-area stage: the switch to the layer's file and the
// row cache (see plan_curvature_source.h).
#include "dem/plan_curvature_source.h"

#include <cstring>

#include "dem/accumulation_reports.h"
#include "grid/grid_access.h"
#include "platform/endian.h"
#include "platform/text.h"

namespace kestrand::flow_accumulation {

// Until every check has passed, `grid_` still points at the loaded layer, so after a false return
// `get` goes on reading from memory.
bool PlanSource::use_file_if_equal(const std::string& storedName, const R4GRID_TYPE& grid) {
  if (grid.onDisk || !grid.exists() || is_blank(storedName)) return false;
  std::string base(trim(storedName));
  if (base.size() >= 4 &&
      (base.compare(base.size() - 4, 4, ".flt") == 0 || base.compare(base.size() - 4, 4, ".FLT") == 0))
    base.resize(base.size() - 4);
  name_ = base + ".flt";
  if (!file_.open_existing(name_)) return false;
  ncols_ = grid.ncols;
  nrows_ = grid.nrows;
  const size_t n = static_cast<size_t>(ncols_);
  // The product is formed in 64 bits; a grid of 300 columns and 200 rows needs exactly 240000
  // bytes.
  if (file_.size() != static_cast<std::int64_t>(n) * nrows_ * 4) return close();
  std::vector<unsigned char> bytes(n * 4);
  std::vector<float> row(n);
  for (int r = 1; r <= nrows_; ++r) {
    if (!file_.read_at(static_cast<std::int64_t>(r - 1) * static_cast<std::int64_t>(n) * 4, bytes.data(),
                       bytes.size()))
      return close();
    get_le_array(bytes.data(), row.data(), n);
    // Comparing bytes, not floats, lets a NaN match its own bit pattern and tells -0.0 from 0.0.
    if (std::memcmp(row.data(), grid.rowData(r), n * sizeof(float)) != 0) return close();
  }
  // `get` decodes into these buffers without resizing them.
  for (Cached& c : cache_) c.values.resize(n);
  grid_ = nullptr;
  return true;
}

float PlanSource::get(int c, int r) {
  if (grid_ != nullptr) return ExtractR4ValueColRow(*grid_, c, r);
  // Row r has one possible slot, r % 8: rows 3 and 11 evict each other, while up to eight
  // consecutive rows stay cached together.
  Cached& slot = cache_[static_cast<size_t>(r) % cache_.size()];
  if (slot.row != r) {
    const size_t n = static_cast<size_t>(ncols_);
    bytes_.resize(n * 4);
    if (!file_.read_at(static_cast<std::int64_t>(r - 1) * static_cast<std::int64_t>(n) * 4, bytes_.data(),
                       bytes_.size())) {
      // The slot is untouched at this point, so its earlier row stays valid, and a later call for
      // row r tries the file again.
      if (!failed_) report_now(3, {.routine = kAccumulateRoutine, .fileName = name_});
      failed_ = true;
      return 0.0f;
    }
    get_le_array(bytes_.data(), slot.values.data(), n);
    slot.row = r;
  }
  return slot.values[static_cast<size_t>(c - 1)];
}

}  // namespace kestrand::flow_accumulation
