// Systems and checks of the Jacobi/SSOR solver tests: generated matrices in the entry's form,
// a right-hand side, the relative residual and the distance to a dense solve computed from the
// full rows, and the check of a solve through the entry.
#pragma once

#include <string>
#include <vector>

#include "testsupport/matrixrows.h"
#include "testsupport/sparsegen.h"

namespace jsfix {

// Full rows in the entry's form (diagonal first), nc unknowns per node.
testsupport::GridSystem gridOf(const fx::Rows& m, int nc);

// Elasticity of a box of cells^3 cubes on its supports: the held DOFs keep their diagonal and
// lose their couplings.
fx::Rows heldElasticity(int cells);

// 1 + 0.25 (i mod 7).
std::vector<double> rhsOf(int n);

// One equation a x = b.
fx::Rows oneRow(double a);

// (1, 0.5; 0.5, 1): with b = (1.5e308, 1.5e308) its products and norms overflow.
fx::Rows overflowPair();

double relativeResidual(const testsupport::SparseRows& full, const std::vector<double>& x,
                        const std::vector<double>& b);

// max |x - xd| / max |xd| with xd the dense solve of the rows.
double denseDistance(const fx::Rows& m, const std::vector<double>& b, const std::vector<double>& x);

struct Problem {
  std::string name;
  fx::Rows rows;
  int nc;
};

// Through APAMG with b = rhsOf, tolerance 1e-10, on 1, 2 and 8 threads: IDERROR 0, some
// iterations, the returned and the recomputed relative residual within the tolerance (and
// within 1 % of each other), a dense solve matched below 200 equations, the same bits on every
// thread count.
void expectSolvedOnEveryThreadCount(const Problem& pr, int isolver, bool upperHalf);

// X of one solve through APAMG with the set-up mode, b = rhsOf, tolerance 1e-9, 2 threads,
// silent; IDERROR 0 expected.
std::vector<double> solveWithSetUp(const testsupport::GridSystem& g, int isolver, bool upperHalf,
                                   int ipsetup);

}  // namespace jsfix
