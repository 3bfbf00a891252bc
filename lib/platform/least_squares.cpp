/*
 * Sizes the buffers of a least-squares problem and hands them to LAPACK, the type of Real choosing
 * the double or single precision routine by overload. set_shape comes first: it stores the shape,
 * grows the arrays and fixes the workspace length that solve passes on. A refused shape is
 * remembered, so solve returns its code without reaching LAPACK.
 */
#include "platform/least_squares.h"

#include <algorithm>
#include <cmath>

#include "platform/lapack.h"

namespace kestrand {

namespace {

// The xGELS of one precision.
inline void gels(const char* trans, const int* m, const int* n, const int* nrhs, double* a, const int* lda,
                 double* b, const int* ldb, double* work, const int* lwork, int* info) {
  dgels_(trans, m, n, nrhs, a, lda, b, ldb, work, lwork, info, 1);
}
inline void gels(const char* trans, const int* m, const int* n, const int* nrhs, float* a, const int* lda,
                 float* b, const int* ldb, float* work, const int* lwork, int* info) {
  sgels_(trans, m, n, nrhs, a, lda, b, ldb, work, lwork, info, 1);
}

}  // namespace

template <typename Real>
int LeastSquares<Real>::set_shape(int rows, int cols, int nrhs) {
  // LAPACK's own argument check would print and stop the program; bad shapes are refused here.
  refused_ = rows < 0 ? -2 : cols < 0 ? -3 : nrhs < 0 ? -4 : 0;
  if (refused_ != 0) {
    m_ = n_ = nrhs_ = 0;
    return refused_;
  }
  m_ = rows;
  n_ = cols;
  nrhs_ = nrhs;
  const size_t aSize = static_cast<size_t>(lda()) * static_cast<size_t>(std::max(n_, 1));
  const size_t bSize = static_cast<size_t>(ldb()) * static_cast<size_t>(std::max(nrhs_, 1));
  // Elements are packed by the current lda() and ldb(), so values left from another shape mean
  // nothing here.
  if (a_.size() < aSize) a_.resize(aSize);
  if (b_.size() < bSize) b_.resize(bSize);

  if (m_ != queriedM_ || n_ != queriedN_ || nrhs_ != queriedNrhs_) {
    // The least workspace xGELS accepts, or the length it asks for when larger.
    const int mn = std::min(m_, n_);
    // With 5 rows, 3 columns and 1 right-hand side, mn is 3 and the least length 3 + max(3, 1) =
    // 6.
    int need = std::max(1, mn + std::max(mn, nrhs_));
    const char trans = 'N';
    const int query = -1;
    const int ldaV = lda();
    const int ldbV = ldb();
    Real optimal = 0;
    int info = 0;
    // A length of -1 makes this a size query: only `optimal` is written, A and b stay untouched.
    gels(&trans, &m_, &n_, &nrhs_, a_.data(), &ldaV, b_.data(), &ldbV, &optimal, &query, &info);
    if (info == 0 && std::isfinite(static_cast<double>(optimal))) {
      need = std::max(need, static_cast<int>(optimal));
    }
    lwork_ = need;
    if (work_.size() < static_cast<size_t>(lwork_)) work_.resize(static_cast<size_t>(lwork_));
    queriedM_ = m_;
    queriedN_ = n_;
    queriedNrhs_ = nrhs_;
  }
  return 0;
}

template <typename Real>
int LeastSquares<Real>::solve() {
  if (refused_ != 0) return refused_;
  const char trans = 'N';
  const int ldaV = lda();
  const int ldbV = ldb();
  int info = 0;
  gels(&trans, &m_, &n_, &nrhs_, a_.data(), &ldaV, b_.data(), &ldbV, work_.data(), &lwork_, &info);
  return info;
}

// The header declares both instantiations extern, so callers link against these.
template class LeastSquares<double>;
template class LeastSquares<float>;

}  // namespace kestrand
