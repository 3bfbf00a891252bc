// The parked cells of an 8-byte grid: written a row at a time into the temporary file, read back
// by rows.
#include "velquist/parked_rows.h"

#include <new>

namespace kestrand::velquist {

namespace {
constexpr size_t kCellBytes = sizeof(double);
}  // namespace

bool ParkedRows::park(R8GRID_TYPE& grid, const std::string& besideName) {
  remove();
  if (grid.onDisk || grid.ncols < 1 || grid.nrows < 1 ||
      grid.cells.size() != static_cast<size_t>(grid.ncols) * static_cast<size_t>(grid.nrows))
    return false;
  if (!file_.create(besideName)) return false;
  const size_t rowBytes = static_cast<size_t>(grid.ncols) * kCellBytes;
  for (int r = 0; r < grid.nrows; ++r) {
    const double* row = grid.cells.data() + static_cast<size_t>(r) * static_cast<size_t>(grid.ncols);
    if (!file_.write(row, rowBytes)) {
      file_.remove_temp();
      return false;
    }
  }
  if (!file_.file().flush()) {
    file_.remove_temp();
    return false;
  }
  ncols_ = grid.ncols;
  nrows_ = grid.nrows;
  parked_ = true;
  CellVector<double>().swap(grid.cells);
  return true;
}

bool ParkedRows::row(int r, double* out) const {
  if (!parked_ || r < 1 || r > nrows_) return false;
  const std::int64_t offset =
      static_cast<std::int64_t>(r - 1) * ncols_ * static_cast<std::int64_t>(kCellBytes);
  return file_.read_at(offset, out, static_cast<size_t>(ncols_) * kCellBytes);
}

bool ParkedRows::restore(R8GRID_TYPE& grid) {
  if (!parked_) return false;
  bool whole = grid.ncols == ncols_ && grid.nrows == nrows_;
  if (whole) {
    try {
      grid.cells.resize(static_cast<size_t>(ncols_) * static_cast<size_t>(nrows_));
    } catch (const std::bad_alloc&) {
      whole = false;
    }
  }
  for (int r = 1; whole && r <= nrows_; ++r)
    whole = row(r, grid.cells.data() + static_cast<size_t>(r - 1) * static_cast<size_t>(ncols_));
  remove();
  return whole;
}

void ParkedRows::remove() {
  file_.remove_temp();
  parked_ = false;
}

}  // namespace kestrand::velquist
