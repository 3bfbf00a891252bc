// Linear least squares through LAPACK's xGELS (QR factorisation, no transposition): the c that
// minimises |A c - b| for a rows x cols matrix A, in double (`LeastSquaresD`, dgels_) or single
// (`LeastSquaresS`, sgels_) precision, for one or more right-hand sides.
// Rows, columns and right-hand sides are 0-based here. `solve` returns LAPACK's INFO: 0 solved,
// > 0 A lacks full rank (diagonal element INFO of R is exactly zero), < 0 the shape was refused
// (argument number, as LAPACK numbers them). Nothing throws, nothing is printed.
#pragma once

#include <cstddef>
#include <vector>

namespace kestrand {

// One solver object per fitting loop: the matrix, the right-hand sides and the LAPACK workspace
// are kept between solves and grow only when a shape needs more room than any earlier one, so a
// loop that fits many small problems allocates nothing after its first shapes. The workspace size
// is asked of LAPACK once per change of shape.
//
// Use: set_shape(rows, cols); set every a(row, col) and b(row); solve(); read solution(j).
// A solve overwrites A and b, so both are filled again before each solve.
template <typename Real>
class LeastSquares {
 public:
  // Sets the shape of the next solves. Returns 0, or -2, -3 or -4 when rows, cols or nrhs is
  // negative (the shape is then left empty and `solve` returns the same value).
  int set_shape(int rows, int cols, int nrhs = 1);

  int rows() const { return m_; }
  int cols() const { return n_; }
  int nrhs() const { return nrhs_; }

  // Element (row, col) of A, column-major.
  Real& a(int row, int col) { return a_[index(row, col, lda())]; }
  // Element `row` of right-hand side `rhs`.
  Real& b(int row, int rhs = 0) { return b_[index(row, rhs, ldb())]; }
  // Coefficient `j` (< cols) of right-hand side `rhs` after a solve that returned 0.
  Real solution(int j, int rhs = 0) const { return b_[index(j, rhs, ldb())]; }

  // Solves in place. Allocates nothing; returns INFO.
  int solve();

 private:
  int lda() const { return m_ > 1 ? m_ : 1; }
  int ldb() const {
    int l = m_ > n_ ? m_ : n_;
    return l > 1 ? l : 1;
  }
  static std::size_t index(int row, int col, int ld) {
    return static_cast<std::size_t>(col) * static_cast<std::size_t>(ld) + static_cast<std::size_t>(row);
  }

  int m_ = 0;
  int n_ = 0;
  int nrhs_ = 0;
  int refused_ = 0;  // the INFO of a refused shape, 0 otherwise
  int lwork_ = 1;    // workspace length for the current shape
  std::vector<Real> a_;
  std::vector<Real> b_;
  std::vector<Real> work_;
  // The shape the workspace length was last asked for (-1: never).
  int queriedM_ = -1, queriedN_ = -1, queriedNrhs_ = -1;
};

extern template class LeastSquares<double>;
extern template class LeastSquares<float>;

using LeastSquaresD = LeastSquares<double>;
using LeastSquaresS = LeastSquares<float>;

}  // namespace kestrand
