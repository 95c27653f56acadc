// Systems and checks of the Jacobi/SSOR solver tests.
#include "krylov/tests/jsfix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "front/tests/amgfix.h"

namespace jsfix {

// Asks ToAmg for full storage (the false), so the rows hold both triangles and can serve for
// residuals as they are. Only the matrix, IU and NODE are filled; other members of the result keep
// their defaults.
testsupport::GridSystem gridOf(const fx::Rows& m, int nc) {
  const fx::AmgForm f = fx::ToAmg(m, false, nc);
  testsupport::GridSystem g;
  g.m.n = f.n;
  g.m.ia = f.ia;
  g.m.ja = f.ja;
  g.m.a = f.a;
  g.iu = f.iu;
  g.node = f.node;
  return g;
}

fx::Rows heldElasticity(int cells) {
  fx::Elasticity el = fx::ElasticityBox(cells, cells, cells);
  std::vector<char> held(static_cast<size_t>(el.m.n), 0);
  for (int d : fx::HeldDofs(el)) held[static_cast<size_t>(d)] = 1;
  for (int i = 0; i < el.m.n; ++i) {
    auto& r = el.m.r[static_cast<size_t>(i)];
    // The test is symmetric in row and column: an entry between a held and a free DOF goes from
    // both rows, so a symmetric matrix stays symmetric. The diagonal is kept first of all, so no
    // row with a diagonal is emptied.
    r.erase(std::remove_if(r.begin(), r.end(),
                           [&](const std::pair<int32_t, double>& e) {
                             return e.first != i && (held[static_cast<size_t>(i)] ||
                                                     held[static_cast<size_t>(e.first)]);
                           }),
            r.end());
  }
  return el.m;
}

std::vector<double> rhsOf(int n) {
  std::vector<double> b(static_cast<size_t>(n));
  // Values run from 1.0 to 2.5 and repeat every seven rows (row 6 gives 2.5, row 7 gives 1.0
  // again). No entry is zero, so the norm of b can be divided by.
  for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = 1.0 + 0.25 * (i % 7);
  return b;
}

fx::Rows oneRow(double a) {
  fx::Rows m;
  m.n = 1;
  m.r = {{{0, a}}};
  return m;
}

fx::Rows overflowPair() {
  fx::Rows m;
  m.n = 2;
  // Symmetric positive definite with eigenvalues 0.5 and 1.5. For b = (1.5e308, 1.5e308) the exact
  // solution (1e308, 1e308) is still finite, although the squares are not.
  m.r = {{{0, 1.0}, {1, 0.5}}, {{0, 0.5}, {1, 1.0}}};
  return m;
}

double relativeResidual(const testsupport::SparseRows& full, const std::vector<double>& x,
                        const std::vector<double>& b) {
  const std::vector<double> ax = testsupport::multiply(full, x);
  double rr = 0.0, bb = 0.0;
  for (size_t i = 0; i < b.size(); ++i) {
    rr += (b[i] - ax[i]) * (b[i] - ax[i]);
    bb += b[i] * b[i];
  }
  // Needs a nonzero b whose squares stay finite; otherwise the quotient is not a usable number.
  return std::sqrt(rr / bb);
}

double denseDistance(const fx::Rows& m, const std::vector<double>& b,
                     const std::vector<double>& x) {
  const std::vector<double> xd = fx::DenseSolve(fx::ToDense(m), b);
  double err = 0.0, mag = 0.0;
  for (size_t i = 0; i < xd.size(); ++i) {
    err = std::max(err, std::fabs(x[i] - xd[i]));
    mag = std::max(mag, std::fabs(xd[i]));
  }
  return err / mag;
}

void expectSolvedOnEveryThreadCount(const Problem& pr, int isolver, bool upperHalf) {
  const double tol = 1e-10;
  const testsupport::GridSystem g = gridOf(pr.rows, pr.nc);
  const std::vector<double> b = rhsOf(g.m.n);
  std::vector<double> first;
  for (int nthread : {1, 2, 8}) {
    SCOPED_TRACE(pr.name + " ISOLVER " + std::to_string(isolver) + (upperHalf ? " half" : "") +
                 " on " + std::to_string(nthread));
    // A new call object for each thread count, because MAXITER and TOLRRSD go in as limits and
    // come back as the iterations made and the residual reached.
    amgtest::ApamgCall call(g, upperHalf);
    call.b = b;
    call.ISOLVER = isolver;
    call.NTHREAD = nthread;
    call.TOLRRSD = tol;
    call.MAXITER = 5000;
    call.ITERINF = -99;
    call.run();
    EXPECT_EQ(call.IDERROR, 0);
    EXPECT_GT(call.MAXITER, 0);
    EXPECT_LE(call.TOLRRSD, tol);
    // Uses the full rows even when the solver was given the upper half, so the check does not
    // depend on the storage under test.
    const double rel = relativeResidual(g.m, call.x, b);
    EXPECT_LE(rel, tol * 1.01);
    EXPECT_NEAR(rel, call.TOLRRSD, 0.01 * call.TOLRRSD + 1e-16);
    if (g.m.n < 200) {
      // Looser than the residual tolerance, since the error in x can exceed the relative residual
      // by up to the condition number.
      EXPECT_LE(denseDistance(pr.rows, b, call.x), 1e-7);
    }
    // The one-thread solution comes first and is the reference for 2 and 8 threads.
    if (first.empty())
      first = call.x;
    else
      EXPECT_EQ(call.x, first);  // the same bits
  }
  EXPECT_TRUE(amgtest::allocatedArrays().empty());
}

std::vector<double> solveWithSetUp(const testsupport::GridSystem& g, int isolver, bool upperHalf,
                                   int ipsetup) {
  amgtest::ApamgCall call(g, upperHalf);
  call.b = rhsOf(g.m.n);
  call.ISOLVER = isolver;
  call.NTHREAD = 2;
  call.IPSETUP = ipsetup;
  call.ITERINF = -99;
  call.TOLRRSD = 1e-9;
  call.run();
  // EXPECT does not leave the function, so X is returned after a failed solve too.
  EXPECT_EQ(call.IDERROR, 0);
  return call.x;
}

}  // namespace jsfix
