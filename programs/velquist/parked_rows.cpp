// The parked cells of an 8-byte grid: written a row at a time into the temporary file, read back
// by rows.
#include "velquist/parked_rows.h"

#include <algorithm>
#include <new>

#include "grid/grid_op_support.h"

namespace kestrand::velquist {

namespace {
constexpr size_t kCellBytes = sizeof(double);
}  // namespace

// The cells are let go only after every row is written and flushed, so each earlier return leaves
// the grid as it came.
bool ParkedRows::park(R8GRID_TYPE& grid, const std::string& besideName) {
  // An earlier parked file goes first, so a call that then fails leaves this object with nothing
  // parked.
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
  // Swapping with an empty vector frees the storage itself; clearing would keep the capacity, and
  // the memory is what parking is for.
  CellVector<double>().swap(grid.cells);
  return true;
}

bool ParkedRows::row(int r, double* out) const {
  if (!parked_ || r < 1 || r > nrows_) return false;
  // Widened to 64 bits before multiplying, so large grids do not overflow an int. With 100
  // columns, row 3 starts at 2 * 100 * 8 = byte 1600.
  const std::int64_t offset =
      static_cast<std::int64_t>(r - 1) * ncols_ * static_cast<std::int64_t>(kCellBytes);
  return file_.read_at(offset, out, static_cast<size_t>(ncols_) * kCellBytes);
}

bool ParkedRows::restore(R8GRID_TYPE& grid) {
  if (!parked_) return false;
  // A grid whose columns or rows changed since park cannot take the cells; the result is then
  // false and the file still goes.
  bool whole = grid.ncols == ncols_ && grid.nrows == nrows_;
  if (whole) {
    try {
      grid.cells.resize(static_cast<size_t>(ncols_) * static_cast<size_t>(nrows_));
    } catch (const std::bad_alloc&) {
      whole = false;
    }
  }
  // Stops at the first row that fails, leaving the grid at full size with only the rows before it
  // filled.
  for (int r = 1; whole && r <= nrows_; ++r)
    whole = row(r, grid.cells.data() + static_cast<size_t>(r - 1) * static_cast<size_t>(ncols_));
  remove();
  return whole;
}

// The stored dimensions stay behind, so row and restore must test parked_ before using them.
void ParkedRows::remove() {
  file_.remove_temp();
  parked_ = false;
}

bool KeptRows::keep(const R4GRID_TYPE& grid, const std::string& besideName, const std::string& source) {
  remove();
  if (!grid.exists() || grid.nrows < 1) return false;
  const size_t ncols = static_cast<size_t>(grid.ncols);
  std::vector<float> buf;
  try {
    buf.resize(ncols);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The header is filled before any row is copied because row() takes its range and row length
  // from it.
  header_.sized = true;
  header_.takeFrame(grid);
  header_.nodata = grid.nodata;
  inFile_ = file_.create(besideName);
  for (int r = 1; r <= grid.nrows; ++r) {
    const float* row = grid_ops::read_row(grid, r, buf);
    if (row == nullptr) {
      remove();
      return false;
    }
    if (inFile_ && !file_.write(row, ncols * sizeof(float))) {
      // The file cannot take them all: the rows so far move to memory, the rest follow them.
      inFile_ = false;
      std::vector<float> back(ncols);
      try {
        cells_.reserve(ncols * static_cast<size_t>(grid.nrows));
        for (int k = 1; k < r; ++k) {
          if (!this->row(k, back)) throw std::bad_alloc();
          cells_.insert(cells_.end(), back.begin(), back.end());
        }
      } catch (const std::bad_alloc&) {
        remove();
        return false;
      }
      file_.remove_temp();
    }
    // Rows are appended in order, which puts row r at element (r - 1) * ncols, where row() looks
    // for it.
    if (!inFile_) {
      try {
        cells_.insert(cells_.end(), row, row + ncols);
      } catch (const std::bad_alloc&) {
        remove();
        return false;
      }
    }
  }
  // A write error may surface only at the flush, so kept_ is set after it.
  if (inFile_ && !file_.file().flush()) {
    remove();
    return false;
  }
  source_ = source;
  kept_ = true;
  return true;
}

bool KeptRows::row(int r, std::vector<float>& out) const {
  if (r < 1 || r > header_.nrows) return false;
  const size_t ncols = static_cast<size_t>(header_.ncols);
  // The caller's buffer may have any size; it is set to one row before either source fills it.
  out.resize(ncols);
  if (inFile_) {
    const std::int64_t offset =
        static_cast<std::int64_t>(r - 1) * static_cast<std::int64_t>(ncols) * std::int64_t{sizeof(float)};
    return file_.read_at(offset, out.data(), ncols * sizeof(float));
  }
  const size_t from = static_cast<size_t>(r - 1) * ncols;
  if (cells_.size() < from + ncols) return false;
  std::copy(cells_.begin() + static_cast<std::ptrdiff_t>(from),
            cells_.begin() + static_cast<std::ptrdiff_t>(from + ncols), out.begin());
  return true;
}

// Also the cleanup for a copy that fails midway, whichever storage it was using. source_ keeps its
// old name, so check kept() first.
void KeptRows::remove() {
  file_.remove_temp();
  std::vector<float>().swap(cells_);
  header_ = R4GRID_TYPE();
  inFile_ = false;
  kept_ = false;
}

}  // namespace kestrand::velquist
