#include "grid/grid_arithmetic.h"

#include <cmath>
#include <new>
#include <vector>

#include "grid/grid_access.h"
#include "grid/grid_op_support.h"

namespace kestrand {

namespace {

struct NewGridText {
  const char* routine;
  const char* createFailed;
  // Buffer names of the allocation report.
  const char* firstBuffer;
  const char* secondBuffer;
  const char* outBuffer;
  // The result's header nodata: -9999.0, or the first input's (the R8 product keeps it).
  bool firstInputNodata;
  // The status a failed call leaves on the returned grid (the R4 forms leave a new grid's 0).
  int failedStatus;
};

constexpr NewGridText kMultiply{"MultiplyR4Grids in Grid_module",
                                "GreateGrid failed for multiplyR4Grids",
                                "aRow",
                                "bRow",
                                "outRow",
                                false,
                                0};
constexpr NewGridText kDivide{"DivideR4Grids in Grid_module",
                              "CreateGrid failed for DivideR4Grids",
                              "Row arrays",
                              "Row arrays",
                              "Row arrays",
                              false,
                              0};
constexpr NewGridText kMultiplyR8{"MultiplyR8Grids in Grid_module",
                                  "GreateGrid failed for multiplyR8Grids",
                                  "aRow",
                                  "bRow",
                                  "outRow",
                                  true,
                                  -1};

// The value of a cell without a result, whatever nodata value the result's header holds.
constexpr float kNewNodata = -9999.0f;

// Sizes `buf` to one row of `g` when `g` lives in a scratch file; false after the code 200 report.
template <typename T>
bool row_buffer(const GRID_HEADER& g, std::vector<T>& buf, const char* routine, const char* name) {
  if (!g.onDisk) return true;
  try {
    buf.resize(static_cast<size_t>(g.ncols));
  } catch (const std::bad_alloc&) {
    grid_ops::report(routine, 200, std::nullopt, name);
    return false;
  }
  return true;
}

// A new grid from two of equal dimensions: out(c, r) = op(a, b) where neither cell is its grid's
// nodata value (each grid's 4-byte nodata widened to the cell type, compared exactly) and
// `valid(b)`, else -9999. Works row by row for every storage, reading a scratch-file input's row
// records whatever its access mode; the result row goes straight into memory or to its record.
// Peak memory: the new grid's cells plus at most three row buffers.
template <typename T, typename Valid, typename Op>
GridT<T> combine_new(GridT<T>& a, GridT<T>& b, const NewGridText& text, Valid valid, Op op) {
  GridT<T> out;
  auto failed = [&] { out.status = text.failedStatus; };
  if (!a.exists() || !b.exists()) {
    grid_ops::report(text.routine, 1000, "Input grid has no columns or rows");
    failed();
    return out;
  }
  if (a.ncols != b.ncols || a.nrows != b.nrows) {
    grid_ops::report(text.routine, 1000, "Input grid dimensions do not match");
    failed();
    return out;
  }
  CreateGridOptions options;
  options.templateHeader = &a;
  options.nodata = text.firstInputNodata ? a.nodata : kNewNodata;
  CreateGrid(out, options);
  if (out.status != 0) {
    grid_ops::report(text.routine, 1000, text.createFailed);
    return out;
  }
  std::vector<T> aBuf, bBuf, outBuf;
  if (!row_buffer(out, outBuf, text.routine, text.outBuffer) ||
      !row_buffer(a, aBuf, text.routine, text.firstBuffer) ||
      !row_buffer(b, bBuf, text.routine, text.secondBuffer)) {
    failed();
    return out;
  }
  if (out.onDisk && !grid_ops::ensure_row_access(out)) {
    out.status = -1;
    grid_ops::report(text.routine, 1000, "SetRowAccess failed");
    return out;
  }
  const T ndA = static_cast<T>(a.nodata);
  const T ndB = static_cast<T>(b.nodata);
  const T missing = static_cast<T>(kNewNodata);
  const int ncols = a.ncols;
  for (int row = 1; row <= a.nrows; ++row) {
    const T* pa = grid_ops::read_row(a, row, aBuf);
    const T* pb = grid_ops::read_row(b, row, bBuf);
    if (!pa || !pb) {
      out.status = -1;
      grid_ops::report(text.routine, 3, std::nullopt, std::nullopt, grid_ops::scratch_name(!pa ? a : b));
      return out;
    }
    T* po = out.onDisk ? outBuf.data() : out.rowData(row);
    for (int c = 0; c < ncols; ++c) {
      const T va = pa[c];
      const T vb = pb[c];
      po[c] = (va != ndA && vb != ndB && valid(vb)) ? op(va, vb) : missing;
    }
    if (out.onDisk && !out.writeRowRecord(row, po)) {
      out.status = -1;
      grid_ops::report(text.routine, 4, std::nullopt, std::nullopt, grid_ops::scratch_name(out));
      return out;
    }
  }
  out.status = 0;
  return out;
}

// self = op(self, other) in place. Equal dimensions: paired by position, row by row (self is left
// in row access when it lives in a scratch file). Otherwise by map coordinates: each valid self
// cell takes the other grid's value at its lower-left corner (bilinear between cells), and self is
// left in cell access once a cell was stored. `other` is read in whatever access mode it is and
// never changed, its access mode and status included.
template <typename Op>
void combine_in_place(R4GRID_TYPE& self, R4GRID_TYPE& other, const char* routine, Op op) {
  if (!self.exists() || !other.exists()) return;
  const float ndS = self.nodata;
  const float ndO = other.nodata;
  if (self.ncols == other.ncols && self.nrows == other.nrows) {
    // The switch of the row store: a failure is reported by the switch itself (status -1).
    if (self.onDisk && !grid_ops::ensure_row_access(self)) return;
    std::vector<float> sBuf, oBuf;
    if (!row_buffer(self, sBuf, routine, "selfRow") || !row_buffer(other, oBuf, routine, "otherRow")) {
      self.status = -1;
      return;
    }
    for (int row = 1; row <= self.nrows; ++row) {
      float* ps = grid_ops::edit_row(self, row, sBuf);
      const float* po = grid_ops::read_row(other, row, oBuf);
      if (!ps || !po) {
        self.status = -1;
        grid_ops::report(routine, 3, std::nullopt, std::nullopt, grid_ops::scratch_name(!ps ? self : other));
        return;
      }
      for (int c = 0; c < self.ncols; ++c) {
        const float s = ps[c];
        const float o = po[c];
        if (s != ndS && o != ndO) ps[c] = op(s, o);
      }
      if (!grid_ops::store_row(self, row, sBuf)) {
        self.status = -1;
        grid_ops::report(routine, 4, std::nullopt, std::nullopt, grid_ops::scratch_name(self));
        return;
      }
      self.status = 0;  // what each row store leaves
    }
    return;
  }

  // By map coordinates. Self is read in whatever access mode it is; each store goes through the
  // cell setter, so a scratch-file self ends in cell access once a cell was written and keeps its
  // mode otherwise. The other grid is read in whatever mode it is, and its mode and status stay.
  const grid_ops::CellReadScope otherCells(other);
  constexpr float kTolerance = 1.1754944e-37f;
  for (int row = 1; row <= self.nrows; ++row) {
    for (int col = 1; col <= self.ncols; ++col) {
      bool ok = true;
      const float v = grid_ops::read_cell(self, col, row, ok);
      if (!ok) {
        self.status = -1;
        grid_ops::report(routine, 3, std::nullopt, std::nullopt, grid_ops::scratch_name(self));
        return;
      }
      if (std::fabs(v - ndS) < kTolerance) continue;
      double x = 0.0, y = 0.0;
      self.GetXY(col, row, x, y);
      const float w = ExtractR4ValueXY(other, x, y);
      if (std::fabs(w - ndO) < kTolerance) continue;
      if (!grid_ops::store_cell(self, col, row, op(v, w))) return;  // the setter reported it
      self.status = 0;                                              // what each cell store leaves
    }
  }
}

}  // namespace

R4GRID_TYPE MultiplyR4Grids(R4GRID_TYPE& first, R4GRID_TYPE& second) {
  return combine_new(
      first, second, kMultiply, [](float) { return true; }, [](float x, float y) { return x * y; });
}

R8GRID_TYPE MultiplyR8Grids(R8GRID_TYPE& first, R8GRID_TYPE& second) {
  return combine_new(
      first, second, kMultiplyR8, [](double) { return true; }, [](double x, double y) { return x * y; });
}

R4GRID_TYPE DivideR4Grids(R4GRID_TYPE& first, R4GRID_TYPE& second) {
  return combine_new(
      first, second, kDivide, [](float d) { return d != 0.0f; }, [](float x, float y) { return x / y; });
}

void SubtractGridFromR4(R4GRID_TYPE& self, R4GRID_TYPE& other) {
  combine_in_place(self, other, "SubtractGridFromR4 in Grid_Module", [](float s, float o) { return s - o; });
}

void AddGridToR4(R4GRID_TYPE& self, R4GRID_TYPE& other) {
  combine_in_place(self, other, "AddGridToR4 in Grid_Module", [](float s, float o) { return s + o; });
}

void MultiplyByGridR4(R4GRID_TYPE& self, R4GRID_TYPE& other) {
  combine_in_place(self, other, "MultiplyByGridR4 in Grid_Module", [](float s, float o) { return s * o; });
}

}  // namespace kestrand
