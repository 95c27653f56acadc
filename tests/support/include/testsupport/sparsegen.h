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

// The Laplacian of gridLaplacian with one unknown per point and a weight per direction: -wx,
// -wy, -wz to the neighbours along x, y, z and their doubled sum (over the directions that have
// more than one point) on the diagonal. Weights far apart give the anisotropic test systems.
GridSystem anisotropicLaplacian(int nx, int ny, int nz, double wx, double wy, double wz);

// Linear elasticity (Young's modulus e, Poisson's ratio nu) on a box of nx × ny × nz cubes of
// edge h, each cube split into six 4-node tetrahedra around its main diagonal (the split
// matches across faces): three unknowns (u, v, w) per node, numbered node by node with x
// fastest; the nodes of the face x = 0 are clamped and have no unknowns, so the matrix is
// symmetric positive definite. iu cycles 1, 2, 3; node numbers the free nodes from 1. The
// engine hands the system as upperHalf(m).
GridSystem boxElasticity(int nx, int ny, int nz, double h = 1.0, double e = 1.0,
                         double nu = 0.3);

// The counts of solution components k = 1..6 (component iu(i) of equation i; all equations in
// component 1 when ncomp is 1) of a system in full rows: equations, entries of the component's
// rows (couplings to other components included), entries of its own block, and of the upper
// half of that block. Components without equations count 0.
struct ComponentCounts {
  int n[6] = {}, rows[6] = {}, block[6] = {}, half[6] = {};
};
ComponentCounts countByComponent(const SparseRows& full, const std::vector<int>& iu, int ncomp);

// The block of component k (the equations with iu = k, renumbered in order) of a matrix in
// full rows: the rows of a component's level 1, diagonal first.
SparseRows componentBlock(const SparseRows& m, const std::vector<int>& iu, int k);

// The diagonal and the entries right of it: the upper-half storage of a symmetric matrix.
SparseRows upperHalf(const SparseRows& m);

// The matrix as a dense column-major n × n array; the upper half of a symmetric matrix is
// mirrored when `upperHalfStored` is set.
std::vector<double> denseOf(const SparseRows& m, bool upperHalfStored = false);

// y = A x with full rows.
std::vector<double> multiply(const SparseRows& m, const std::vector<double>& x);

}  // namespace testsupport
