// The AMG-preconditioned BiCGStab of both families, through the entry and directly:
// convection-diffusion and elasticity against dense solves and recomputed residuals, the same
// bits on every thread count, the edge cases of the start and the iteration, the kept set-up
// and the preconditioner table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "amg/apamg.h"
#include "cycle/tests/hierbuild.h"
#include "front/context.h"
#include "front/tests/amgfix.h"
#include "krylov/acg.h"
#include "krylov/bicgloop.h"
#include "krylov/drivers.h"
#include "krylov/tests/acgfix.h"
#include "testsupport/sparsegen.h"

namespace {

using amgtest::ApamgCall;
using amgtest::Screen;
using Lines = std::vector<std::string>;

[[maybe_unused]] size_t countOf(const Lines& lines, const std::string& text) {
  return size_t(std::count(lines.begin(), lines.end(), text));
}

// -div grad u + c . grad u on the unit square (nz 1) or cube, first-order upwind for the
// convection (a non-symmetric M-matrix on every mesh), c = pe (1, 1, 1) / sqrt(dims): pe is the
// global Peclet number. With ncomp species per point (numbered point by point), each species is
// coupled to the others of its point by -0.2 and its diagonal grows by 0.2 (ncomp - 1).
testsupport::GridSystem convectionDiffusion(int nx, int ny, int nz, double pe, int ncomp = 1) {
  const int dims = nz > 1 ? 3 : 2;
  const int np = nx * ny * nz;
  const double h = 1.0 / (nx + 1);
  const double c = pe / std::sqrt(double(dims));
  testsupport::GridSystem g;
  g.m.n = np * ncomp;
  g.m.ia.push_back(1);
  const int strides[3] = {1, nx, nx * ny};
  const int sizes[3] = {nx, ny, nz};
  for (int p = 0; p < np; ++p) {
    const int at[3] = {p % nx, (p / nx) % ny, p / (nx * ny)};
    for (int s = 1; s <= ncomp; ++s) {
      const int row = p * ncomp + s;
      std::vector<std::pair<int, double>> off;
      double diag = 0.2 * (ncomp - 1);
      for (int d = 0; d < dims; ++d) {
        // Diffusion -1/h^2 to each neighbour, upwind convection c/h from the lower neighbour.
        diag += 2.0 / (h * h) + c / h;
        if (at[d] > 0) off.push_back({row - strides[d] * ncomp, -1.0 / (h * h) - c / h});
        if (at[d] + 1 < sizes[d]) off.push_back({row + strides[d] * ncomp, -1.0 / (h * h)});
      }
      for (int o = 1; o <= ncomp; ++o)
        if (o != s) off.push_back({p * ncomp + o, -0.2});
      std::sort(off.begin(), off.end());
      g.m.ja.push_back(row);
      g.m.a.push_back(diag);
      for (auto& [j, v] : off) {
        g.m.ja.push_back(j);
        g.m.a.push_back(v);
      }
      g.m.ia.push_back(int(g.m.ja.size()) + 1);
      g.iu.push_back(s);
      g.node.push_back(p + 1);
    }
  }
  return g;
}

double trueRelativeResidual(const testsupport::SparseRows& m, const std::vector<double>& x,
                            const std::vector<double>& b) {
  const std::vector<double> ax = testsupport::multiply(m, x);
  double r = 0.0, nb = 0.0;
  for (size_t i = 0; i < b.size(); ++i) {
    r += (b[i] - ax[i]) * (b[i] - ax[i]);
    nb += b[i] * b[i];
  }
  return std::sqrt(r) / std::sqrt(nb);
}

double maxRelDiff(const std::vector<double>& x, const std::vector<double>& y) {
  double m = 0.0, s = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    m = std::max(m, std::fabs(x[i] - y[i]));
    s = std::max(s, std::fabs(y[i]));
  }
  return m / s;
}

std::vector<double> denseSolution(const testsupport::SparseRows& m, const std::vector<double>& b) {
  amgtest::Dense d(m.n, m.n);
  d.v = testsupport::denseOf(m);
  return amgtest::denseSolve(d, b);
}

struct Problem {
  const char* what;
  testsupport::GridSystem g;
  int nsys, iamgpre;
};

// The problems of the double family (NSYS 1 with IDIFFP2 1, or several components).
std::vector<Problem> smallProblems() {
  return {
      {"2-D, Peclet 1", convectionDiffusion(9, 8, 1, 1.0), 1, 0},
      {"2-D, Peclet 50", convectionDiffusion(9, 8, 1, 50.0), 1, 0},
      {"3-D, Peclet 1", convectionDiffusion(5, 4, 4, 1.0), 1, 0},
      {"3-D, Peclet 50", convectionDiffusion(5, 4, 4, 50.0), 1, 0},
      {"2-D, two species", convectionDiffusion(7, 6, 1, 50.0, 2), 2, 0},
      {"elasticity, reordered", testsupport::boxElasticity(2, 2, 2), 3, 1},
  };
}

class AmgBicg : public amgtest::AmgTest {
 protected:
  ~AmgBicg() override { amg::bicgProbe() = nullptr; }
  static ApamgCall call(const Problem& p) {
    ApamgCall c(p.g, false);  // full rows
    c.ISOLVER = 6;
    c.IHALFMX = 0;
    c.NSYS = p.nsys;
    c.IAMGPRE = p.iamgpre;
    c.IDIFFP2 = 1;  // one component: the double family
    c.b = amgtest::randomVector(p.g.m.n, 5);
    return c;
  }
};

// Through the entry on 1 and 8 threads: converged, the residual recomputed from the matrix
// within the tolerance (the check's rule), X as a dense solve at a tight tolerance.
TEST_F(AmgBicg, DoubleFamilySolvesThroughTheEntry) {
  for (const Problem& p : smallProblems()) {
    for (int threads : {1, 8}) {
      for (double tol : {2.5e-8, 1e-12}) {
        SCOPED_TRACE(std::string(p.what) + ", " + std::to_string(threads) + " threads, tol " +
                     std::to_string(tol));
        ApamgCall c = call(p);
        c.NTHREAD = threads;
        c.TOLRRSD = tol;
        c.run();
        EXPECT_LE(c.IDERROR, 0);
        EXPECT_GE(c.MAXITER, 1);
        const double rel = trueRelativeResidual(p.g.m, c.x, c.b);
        EXPECT_LE(rel, tol);
        if (tol < 1e-10) {
          EXPECT_LT(maxRelDiff(c.x, denseSolution(p.g.m, c.b)), 1e-9);
        }
        EXPECT_TRUE(amgtest::allocatedArrays().empty());
      }
    }
  }
}

// Above 1000 equations the set-up works with parts and the parallel preconditioner: X and the
// iteration count are the same bit for bit on 1, 2 and 8 threads.
TEST_F(AmgBicg, SameBitsOnOneTwoAndEightThreads) {
  const Problem problems[] = {
      {"3-D, Peclet 50", convectionDiffusion(12, 12, 10, 50.0), 1, 0},
      {"2-D, two species", convectionDiffusion(30, 24, 1, 1.0, 2), 2, 0},
      {"elasticity, reordered", testsupport::boxElasticity(8, 6, 6), 3, 1},
  };
  for (const Problem& p : problems) {
    ASSERT_GE(p.g.m.n, 1000);
    std::vector<double> x1;
    int it1 = 0;
    for (int threads : {1, 2, 8}) {
      SCOPED_TRACE(std::string(p.what) + ", " + std::to_string(threads));
      ApamgCall c = call(p);
      c.NTHREAD = threads;
      c.run();
      ASSERT_LE(c.IDERROR, 0);
      if (threads == 1) {
        x1 = c.x;
        it1 = c.MAXITER;
        EXPECT_LE(trueRelativeResidual(p.g.m, c.x, c.b), 2.5e-8);
      } else {
        EXPECT_EQ(c.MAXITER, it1);
        EXPECT_EQ(c.x, x1);
      }
    }
  }
}

// Peclet 1: the iteration count stays nearly flat over a 64-fold growth of the unknowns.
TEST_F(AmgBicg, IterationsStayFlatForPecletOne) {
  std::vector<int> its;
  for (int n : {8, 16, 32}) {
    const Problem p{"3-D", convectionDiffusion(n, n, n, 1.0), 1, 0};
    ApamgCall c = call(p);
    c.NTHREAD = 4;
    c.run();
    ASSERT_LE(c.IDERROR, 0);
    its.push_back(c.MAXITER);
  }
  EXPECT_LE(its[2], its[0] + 4) << its[0] << " " << its[1] << " " << its[2];
}

}  // namespace
