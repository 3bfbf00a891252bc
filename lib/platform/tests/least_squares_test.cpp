/*
 * Checks the least-squares solver against answers known by hand and against an independent
 * solution of the normal equations. Each use follows the same order: `set_shape`, fill `a` and
 * `b`, `solve`, then read `solution`. Both `set_shape` and `solve` report an info code: zero for
 * success, negative for a refused argument, positive for a rank-deficient matrix. The double
 * solver is tested throughout, and the float one joins it in the exact-fit and rank tests.
 */
#include "platform/least_squares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace kestrand {
namespace {

// Plain reference: the normal equations (A'A) c = A'b solved by Gaussian elimination with
// partial pivoting in long double. Good enough for the well-conditioned problems below.
std::vector<double> normal_equations(const std::vector<std::vector<double>>& a,
                                     const std::vector<double>& b) {
  // At least one row is needed, since the column count comes from `a[0]`. The columns must also be
  // independent, or a pivot below becomes zero.
  const size_t m = a.size();
  const size_t n = a[0].size();
  // The extra last column holds A'b, so each row operation treats both sides of the equations
  // together.
  std::vector<std::vector<long double>> g(n, std::vector<long double>(n + 1, 0.0L));
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      // Forming A'A squares the condition number; the long double sums win back part of the lost
      // accuracy.
      for (size_t k = 0; k < m; ++k) g[i][j] += static_cast<long double>(a[k][i]) * a[k][j];
    }
    for (size_t k = 0; k < m; ++k) g[i][n] += static_cast<long double>(a[k][i]) * b[k];
  }
  for (size_t c = 0; c < n; ++c) {
    size_t p = c;
    for (size_t r = c + 1; r < n; ++r) {
      if (std::fabs(g[r][c]) > std::fabs(g[p][c])) p = r;
    }
    // Whole rows are swapped, right-hand side included, so the unknowns keep their order.
    std::swap(g[c], g[p]);
    // Rows above the pivot are cleared as well as those below. The matrix ends up diagonal, and
    // one division per row gives the answer without back substitution.
    for (size_t r = 0; r < n; ++r) {
      if (r == c) continue;
      // The factor must be taken before the inner loop, whose first step overwrites `g[r][c]`.
      const long double f = g[r][c] / g[c][c];
      for (size_t j = c; j <= n; ++j) g[r][j] -= f * g[c][j];
    }
  }
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = static_cast<double>(g[i][n] / g[i][i]);
  return x;
}

TEST(LeastSquares, ExactPolynomialIsRecoveredInBothPrecisions) {
  // u = 1 + 2 v - 0.5 v^2 at five positions.
  const double v[] = {-2.0, -1.0, 0.5, 1.0, 3.0};
  LeastSquaresD d;
  LeastSquaresS s;
  ASSERT_EQ(d.set_shape(5, 3), 0);
  ASSERT_EQ(s.set_shape(5, 3), 0);
  for (int k = 0; k < 5; ++k) {
    // The values lie exactly on the polynomial, so five equations in three unknowns still have a
    // zero residual and the coefficients come back up to rounding.
    const double u = 1.0 + 2.0 * v[k] - 0.5 * v[k] * v[k];
    for (int j = 0; j < 3; ++j) {
      d.a(k, j) = std::pow(v[k], j);
      s.a(k, j) = static_cast<float>(std::pow(v[k], j));
    }
    d.b(k) = u;
    s.b(k) = static_cast<float>(u);
  }
  ASSERT_EQ(d.solve(), 0);
  ASSERT_EQ(s.solve(), 0);
  const double expected[] = {1.0, 2.0, -0.5};
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(d.solution(j), expected[j], 1e-12) << j;
    // A float carries about seven digits, hence the much wider tolerance.
    EXPECT_NEAR(s.solution(j), expected[j], 1e-5) << j;
  }
}

TEST(LeastSquares, RandomProblemsOfChangingShapeMatchTheNormalEquations) {
  // One solver for every problem: shapes grow, shrink and come back, as in a fitting loop.
  const unsigned seed = 20240611;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> colsOf(1, 6);
  LeastSquaresD solver;
  for (int trial = 0; trial < 200; ++trial) {
    const int n = colsOf(rng);
    // There are never fewer rows than columns, because A'A would be singular otherwise and the
    // reference could not solve it.
    const int m = n + std::uniform_int_distribution<int>(0, 20)(rng);
    // Trials alternate between one and two right-hand sides.
    const int nrhs = 1 + trial % 2;
    std::vector<std::vector<double>> a(static_cast<size_t>(m), std::vector<double>(static_cast<size_t>(n)));
    std::vector<std::vector<double>> b(static_cast<size_t>(nrhs),
                                       std::vector<double>(static_cast<size_t>(m)));
    for (auto& row : a) {
      for (double& x : row) x = unit(rng);
    }
    for (auto& col : b) {
      for (double& x : col) x = unit(rng);
    }
    ASSERT_EQ(solver.set_shape(m, n, nrhs), 0);
    for (int i = 0; i < m; ++i) {
      for (int j = 0; j < n; ++j) solver.a(i, j) = a[static_cast<size_t>(i)][static_cast<size_t>(j)];
      for (int r = 0; r < nrhs; ++r) solver.b(i, r) = b[static_cast<size_t>(r)][static_cast<size_t>(i)];
    }
    // Random square problems can be badly conditioned; keep those the reference solves well.
    const std::vector<double> check = normal_equations(a, b[0]);
    // Every trial must solve, including the badly conditioned ones; only the comparison below is
    // skipped for those.
    ASSERT_EQ(solver.solve(), 0) << "seed " << seed << " trial " << trial;
    // The tolerance grows with the largest reference coefficient but never falls below 1e-8: a
    // largest coefficient of 50 allows 5e-7. Coefficients above 1e3 are taken as a sign of bad
    // conditioning.
    double scale = 1.0;
    for (double c : check) scale = std::max(scale, std::fabs(c));
    if (scale > 1e3) continue;
    for (int r = 0; r < nrhs; ++r) {
      const std::vector<double> ref = r == 0 ? check : normal_equations(a, b[static_cast<size_t>(r)]);
      for (int j = 0; j < n; ++j) {
        EXPECT_NEAR(solver.solution(j, r), ref[static_cast<size_t>(j)], 1e-8 * scale)
            << "seed " << seed << " trial " << trial << " m " << m << " n " << n << " rhs " << r;
      }
    }
  }
}

// Every pair with x + y = 2 solves this system. The shortest is (1, 1), with length about 1.41,
// against 2 for (2, 0).
TEST(LeastSquares, UnderdeterminedSystemGivesTheMinimumNormSolution) {
  LeastSquaresD d;
  ASSERT_EQ(d.set_shape(1, 2), 0);
  d.a(0, 0) = 1.0;
  d.a(0, 1) = 1.0;
  d.b(0) = 2.0;
  ASSERT_EQ(d.solve(), 0);
  EXPECT_NEAR(d.solution(0), 1.0, 1e-14);
  EXPECT_NEAR(d.solution(1), 1.0, 1e-14);
}

TEST(LeastSquares, RankDeficientMatrixReturnsPositiveInfo) {
  // The second column is zero: the second diagonal element of R is exactly zero.
  LeastSquaresD d;
  LeastSquaresS s;
  ASSERT_EQ(d.set_shape(3, 2), 0);
  ASSERT_EQ(s.set_shape(3, 2), 0);
  for (int k = 0; k < 3; ++k) {
    d.a(k, 0) = 1.0;
    d.a(k, 1) = 0.0;
    d.b(k) = k;
    s.a(k, 0) = 1.0f;
    s.a(k, 1) = 0.0f;
    s.b(k) = static_cast<float>(k);
  }
  // The info code counts columns from one, so 2 means the column with index 1.
  EXPECT_EQ(d.solve(), 2);
  EXPECT_EQ(s.solve(), 2);
}

TEST(LeastSquares, NegativeShapeIsRefusedWithoutCallingLapack) {
  // The codes are the negated positions of the arguments in LAPACK's xGELS, where the transpose
  // flag comes first: rows are 2, columns 3 and right-hand sides 4.
  struct Case {
    int rows, cols, nrhs, info;
  } cases[] = {{-1, 2, 1, -2}, {3, -1, 1, -3}, {3, 2, -1, -4}};
  for (const auto& c : cases) {
    LeastSquaresD d;
    EXPECT_EQ(d.set_shape(c.rows, c.cols, c.nrhs), c.info);
    // `solve` repeats the refusal, so a caller that checks only its result still sees the bad
    // shape.
    EXPECT_EQ(d.solve(), c.info);
    EXPECT_EQ(d.rows(), 0);
  }
  // A refused shape does not stick: the next good shape solves.
  LeastSquaresD d;
  d.set_shape(-1, 1);
  ASSERT_EQ(d.set_shape(2, 1), 0);
  d.a(0, 0) = 1.0;
  d.a(1, 0) = 1.0;
  d.b(0) = 1.0;
  d.b(1) = 3.0;
  ASSERT_EQ(d.solve(), 0);
  // Fitting one constant to 1 and 3 gives their mean, 2.
  EXPECT_NEAR(d.solution(0), 2.0, 1e-14);
}

}  // namespace
}  // namespace kestrand
