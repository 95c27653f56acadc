// The generated systems the library's tests run on: the layout the library reads (1-based,
// diagonal first, increasing columns), symmetry, the stencil, and the upper-half form.
#include "testsupport/sparsegen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using testsupport::gridLaplacian;

TEST(GeneratedSystems, LayoutStencilAndUpperHalf) {
  struct Case {
    int nx, ny, nz, ncomp;
    double coupling, diagonal;
  };
  // The expected diagonal is twice the number of grid directions with more than one point, and 2
  // for a single point: 2x1x3 extends in two directions, giving 4.
  const Case cases[] = {{1, 1, 1, 1, 0.0, 2.0},
                        {7, 1, 1, 1, 0.0, 2.0},
                        {4, 3, 1, 1, 0.0, 4.0},
                        {3, 3, 3, 3, 0.25, 6.0},
                        {2, 1, 3, 2, -0.5, 4.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nx) + "x" + std::to_string(c.ny) + "x" + std::to_string(c.nz) +
                 "/" + std::to_string(c.ncomp));
    const testsupport::GridSystem s = gridLaplacian(c.nx, c.ny, c.nz, c.ncomp, c.coupling);
    const int n = c.nx * c.ny * c.nz * c.ncomp;
    ASSERT_EQ(s.m.n, n);
    ASSERT_EQ(static_cast<int>(s.m.ia.size()), n + 1);
    EXPECT_EQ(s.m.ia.front(), 1);
    // Row i occupies the 1-based positions ia(i) to ia(i+1)-1, so the last pointer lies one past
    // the final entry.
    EXPECT_EQ(s.m.ia.back(), s.m.nnz() + 1);
    const std::vector<double> d = testsupport::denseOf(s.m);
    // The dense copy is stored by columns and D takes 1-based indices: with n = 12, D(2,1) is
    // element 1 and D(1,2) is element 12.
    const auto D = [&](int i, int j) { return d[static_cast<size_t>((i - 1) + (j - 1) * n)]; };
    for (int i = 1; i <= n; ++i) {
      const int first = s.m.ia[static_cast<size_t>(i - 1)];
      EXPECT_EQ(s.m.ja[static_cast<size_t>(first - 1)], i);
      EXPECT_EQ(D(i, i), c.diagonal);
      // Starts after the diagonal, which comes first whatever its column, and stops one short of
      // the row's end because entry p is compared with p+1. A row at positions 1 to 3 gets one
      // comparison, of entries 2 and 3; shorter rows get none.
      for (int p = first + 1; p < s.m.ia[static_cast<size_t>(i)] - 1; ++p)
        EXPECT_LT(s.m.ja[static_cast<size_t>(p - 1)], s.m.ja[static_cast<size_t>(p)]);
      // The components of one grid point are numbered together: with three components, equation 5
      // is component 2 of point 2.
      EXPECT_EQ(s.iu[static_cast<size_t>(i - 1)], (i - 1) % c.ncomp + 1);
      EXPECT_EQ(s.node[static_cast<size_t>(i - 1)], (i - 1) / c.ncomp + 1);
      for (int j = 1; j <= n; ++j) {
        EXPECT_EQ(D(i, j), D(j, i));
        // Same component: -1 between grid neighbours; other components: the coupling at
        // the same point only.
        const int pi = (i - 1) / c.ncomp, pj = (j - 1) / c.ncomp;
        // Points count fastest along x, then y, then z. On a 3x3x3 grid the zero-based point 14 is
        // x = 2, y = 1, z = 1.
        const int xi = pi % c.nx, yi = pi / c.nx % c.ny, zi = pi / (c.nx * c.ny);
        const int xj = pj % c.nx, yj = pj / c.nx % c.ny, zj = pj / (c.nx * c.ny);
        // A distance of 1 means neighbours along a single axis, so diagonal neighbours, and points
        // where one grid line ends and the next begins, must hold zero.
        const int dist = std::abs(xi - xj) + std::abs(yi - yj) + std::abs(zi - zj);
        const bool same = s.iu[static_cast<size_t>(i - 1)] == s.iu[static_cast<size_t>(j - 1)];
        const double want = i == j               ? c.diagonal
                            : same && dist == 1  ? -1.0
                            : !same && dist == 0 ? c.coupling
                                                 : 0.0;
        EXPECT_EQ(D(i, j), want) << i << "," << j;
      }
    }
    // The upper half may hold no column left of its row, yet expanding it with the symmetric flag
    // must give back exactly the full matrix.
    const testsupport::SparseRows u = testsupport::upperHalf(s.m);
    for (int i = 1; i <= n; ++i)
      for (int p = u.ia[static_cast<size_t>(i - 1)]; p < u.ia[static_cast<size_t>(i)]; ++p)
        EXPECT_GE(u.ja[static_cast<size_t>(p - 1)], i);
    EXPECT_EQ(testsupport::denseOf(u, true), d);
    // A x against the dense product.
    std::vector<double> x(static_cast<size_t>(n));
    // Every entry of x is different, so a value multiplied with the wrong column is not hidden by
    // equal factors.
    for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = 1.0 + 0.5 * i;
    const std::vector<double> y = testsupport::multiply(s.m, x);
    for (int i = 1; i <= n; ++i) {
      double want = 0.0;
      for (int j = 1; j <= n; ++j) want += D(i, j) * x[static_cast<size_t>(j - 1)];
      EXPECT_DOUBLE_EQ(y[static_cast<size_t>(i - 1)], want);
    }
    EXPECT_EQ(s.m.at(1, 1), c.diagonal);
  }
}

}  // namespace
