// Generated sparse systems for the tests of the solvers: compressed rows as the engine and the
// multigrid library take them, and dense copies for the independent computations of a test.
#pragma once

#include <vector>

namespace testsupport {

// A sparse matrix in compressed rows: 1-based row starts ia (n + 1 of them) and columns ja,
// each row's diagonal first and its other entries by increasing column.
struct SparseRows {
  int n = 0;
  std::vector<int> ia, ja;
  std::vector<double> a;

  int nnz() const { return static_cast<int>(ja.size()); }
  // The stored entry (i, j), 1-based; 0 when it is not stored.
  double at(int i, int j) const;
};

// A grid system with its solution component (1..ncomp) and node (1..points) per equation.
struct GridSystem {
  SparseRows m;
  std::vector<int> iu, node;
};

// The finite-difference Laplacian of an nx × ny × nz grid of points with the boundary values
// fixed (a symmetric positive definite M-matrix): diagonal 2 per dimension that has more than
// one point (2 for a single point), -1 to each neighbour along the grid lines. With ncomp
// unknowns per point, numbered point by point, each component couples to itself across the
// grid as above and to the other components of its own point by `coupling` (|coupling| below
// 2 / (ncomp - 1) keeps every row diagonally dominant).
GridSystem gridLaplacian(int nx, int ny, int nz, int ncomp = 1, double coupling = 0.0);

// The diagonal and the entries right of it: the upper-half storage of a symmetric matrix.
SparseRows upperHalf(const SparseRows& m);

// The matrix as a dense column-major n × n array; the upper half of a symmetric matrix is
// mirrored when `upperHalfStored` is set.
std::vector<double> denseOf(const SparseRows& m, bool upperHalfStored = false);

// y = A x with full rows.
std::vector<double> multiply(const SparseRows& m, const std::vector<double>& x);

}  // namespace testsupport
