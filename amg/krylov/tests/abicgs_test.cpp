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
#include "front/release.h"
#include "front/tests/amgfix.h"
#include "krylov/acg.h"
#include "krylov/bicgloop.h"
#include "krylov/drivers.h"
#include "krylov/stdalone.h"
#include "krylov/tests/acgfix.h"
#include "setup/prec.h"
#include "testsupport/sparsegen.h"

namespace {

using amgtest::ApamgCall;
using amgtest::Screen;
using Lines = std::vector<std::string>;

const std::string kRestart = "## WARNING ## : RESTART OF BICGSTAB";

size_t countOf(const Lines& lines, const std::string& text) {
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

// The set-up step of one component stored as its diagonal (status -110): the preconditioner
// divides by the diagonal in every form of the table.
template <class T>
void installOneDiagonal(amg::AcgSetupStep<T>& s) {
  auto& v = amg::AmgPrec<T>::values(amg::amgContext());
  const int n = s.a->N;
  v.A(1).allocate(n, "TEST");
  v.RHS(1).allocate(n, "TEST");
  v.UVALK(1).allocate(n, "TEST");
  for (int i = 1; i <= n; ++i) v.A(1)(i) = T(s.a->A[s.a->IA[i - 1] - 1]);
  s.W->NNZB[0] = n;
  s.W->ISTUP[0] = -110;
  s.W->NLEV[0] = 1;
  s.W->IMAPOFF[0] = 1;
  s.W->NPART = 1;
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
        const double rel = acgtest::trueRelativeResidual(p.g.m, c.x, c.b);
        EXPECT_LE(rel, tol);
        if (tol < 1e-10) {
          EXPECT_LT(acgtest::maxRelDiff(c.x, acgtest::denseSolution(p.g.m, c.b)), 1e-9);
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
    SCOPED_TRACE(p.what);
    acgtest::expectSameBitsOnOneTwoAndEight([&] { return call(p); }, p.g.m, 2.5e-8);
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

// With the test's set-up step (a hierarchy built by the test from each component's block, the
// serial preconditioner), counted; `then` may change its outcome. Every preconditioner
// application is counted and passes through `probe`.
class AmgBicgSeams : public AmgBicg {
 public:
  amg::AcgSeamsGuard<double> guard;
  int setups = 0, applications = 0;
  std::function<void(amg::AcgSetupStep<double>&)> then;
  std::function<void(int application, double* z, int n)> probe;
  bool diagonal = false;
  AmgBicgSeams() {
    guard.seams().setup = [this](amg::AcgSetupStep<double>& s) {
      ++setups;
      if (diagonal)
        installOneDiagonal<double>(s);
      else
        acgtest::installHierarchies<double>(s, 3);
      if (then) then(s);
    };
    guard.seams().onPrecondition = [this](amg::AmgPrecForm, double* z, int n) {
      ++applications;
      if (probe) probe(applications, z, n);
    };
  }
  static Problem elasticity() { return {"elasticity", testsupport::boxElasticity(2, 2, 2), 3, 1}; }
  // A diagonal system (the diagonal store is then the exact inverse).
  static Problem diagonalSystem() {
    testsupport::GridSystem g;
    g.m.n = 24;
    g.m.ia.push_back(1);
    for (int i = 1; i <= 24; ++i) {
      g.m.ja.push_back(i);
      g.m.a.push_back(1.0 + 0.25 * i);
      g.m.ia.push_back(i + 1);
      g.iu.push_back(1);
      g.node.push_back(i);
    }
    return {"diagonal", g, 1, 0};
  }
};

// The edge cases of the start and the iteration, one call each.
TEST_F(AmgBicgSeams, EdgeCasesOfTheStartAndTheIteration) {
  struct Case {
    const char* what;
    bool onDiagonal;
    std::function<void(ApamgCall&, AmgBicgSeams&)> change;
    std::function<void(const ApamgCall&, const AmgBicgSeams&, const Lines&)> expect;
  };
  const std::string omega = "BICGSTAB BREAKDOWN (IDERROR=1003): OMEGA TOO SMALL";
  const Case cases[] = {
      {"b = 0", false, [](ApamgCall& c, AmgBicgSeams&) { c.b.assign(c.b.size(), 0.0); },
       [](const ApamgCall& c, const AmgBicgSeams& t, const Lines&) {
         EXPECT_EQ(c.IDERROR, 0);
         EXPECT_EQ(c.MAXITER, 0);
         EXPECT_EQ(c.TOLRRSD, 0.0);
         EXPECT_EQ(t.applications, 0);
         EXPECT_EQ(t.setups, 1);
       }},
      {"start at the tolerance: no application, the report", false,
       [](ApamgCall& c, AmgBicgSeams&) {
         c.TOLRRSD = 1.0;  // |r0| = |b| from x = 0: equality
         c.ITERINF = 1;
       },
       [](const ApamgCall& c, const AmgBicgSeams& t, const Lines& lines) {
         EXPECT_EQ(c.IDERROR, 0);
         EXPECT_EQ(c.MAXITER, 0);
         EXPECT_EQ(c.TOLRRSD, 1.0);
         EXPECT_EQ(t.applications, 0);
         EXPECT_EQ(t.setups, 1);
         EXPECT_EQ(countOf(lines, "NUMBER OF      RESIDUAL        RELATIVE"), 1u);
         EXPECT_EQ(countOf(lines, " RECOMMENDED RANGE OF REVLOPT  :"), 0u);
       }},
      {"start at the tolerance with the change test: iterates", false,
       [](ApamgCall& c, AmgBicgSeams&) {
         c.TOLRRSD = 1.0;
         c.ICNVCRT = 1;
         c.TOLRCHG = 1e-6;
       },
       [](const ApamgCall& c, const AmgBicgSeams& t, const Lines&) {
         EXPECT_EQ(c.IDERROR, 0);
         EXPECT_GE(c.MAXITER, 1);
         EXPECT_GE(t.applications, 1);
       }},
      {"MAXITER 1", false, [](ApamgCall& c, AmgBicgSeams&) { c.MAXITER = 1; },
       [](const ApamgCall& c, const AmgBicgSeams& t, const Lines&) {
         EXPECT_EQ(c.IDERROR, kApamgNoConvergence);
         EXPECT_EQ(c.MAXITER, 1);
         EXPECT_EQ(t.applications, 2);
       }},
      {"omega vanishing: 1003 with its text", false,
       [](ApamgCall& c, AmgBicgSeams& t) {
         c.ITERINF = 0;
         t.probe = [](int k, double* z, int n) {
           if (k == 4)
             for (int i = 0; i < n; ++i) z[i] *= 1e120;
         };
       },
       [omega](const ApamgCall& c, const AmgBicgSeams&, const Lines& lines) {
         EXPECT_EQ(c.IDERROR, kApamgBreakdown);
         EXPECT_EQ(c.MAXITER, 2);
         EXPECT_EQ(countOf(lines, omega), 1u);
       }},
      {"omega vanishing on a converging pass: converged", true,
       [](ApamgCall& c, AmgBicgSeams& t) {
         c.ITERINF = 0;
         t.probe = [](int k, double* z, int n) {
           for (int i = 0; i < n; ++i)
             z[i] = k == 1 ? z[i] * (1.0 + 1e-12 * (i % 3)) : z[i] * 1e120;
         };
       },
       [omega](const ApamgCall& c, const AmgBicgSeams& t, const Lines& lines) {
         EXPECT_EQ(c.IDERROR, 0);
         EXPECT_EQ(c.MAXITER, 1);
         EXPECT_EQ(t.applications, 2);
         EXPECT_EQ(countOf(lines, omega), 0u);
       }},
      {"exact preconditioner, |s|^2 below 1e-40: the short step", true,
       [](ApamgCall& c, AmgBicgSeams&) {
         for (double& v : c.b) v *= 1e-12;
       },
       [](const ApamgCall& c, const AmgBicgSeams& t, const Lines&) {
         EXPECT_EQ(c.IDERROR, 0);
         EXPECT_EQ(c.MAXITER, 1);
         EXPECT_EQ(t.applications, 1);
         for (int i = 0; i < c.N; ++i) EXPECT_NEAR(c.x[i] * c.m.a[i], c.b[i], 1e-14 * 1e-12);
       }},
      {"five missed true-residual checks: 1002", false,
       [](ApamgCall& c, AmgBicgSeams& t) {
         c.ITERINF = 0;
         c.TOLRRSD = 1e-10;  // the check runs below 1e-8
         double* x = c.x.data();
         // X moved behind the iteration's back: the recursive residual no longer tells.
         t.probe = [x](int, double*, int) { x[0] += 1.0; };
       },
       [](const ApamgCall& c, const AmgBicgSeams&, const Lines& lines) {
         EXPECT_EQ(c.IDERROR, kApamgResidualsDiffer);
         EXPECT_EQ(countOf(lines, "REAL AND QUASI RESIDUALS ARE TOO DIFFERENT (IDERROR=1002):"),
                   1u);
       }},
      {"NaN in the preconditioner's output: 1003 in that pass", false,
       [](ApamgCall& c, AmgBicgSeams& t) {
         c.ITERINF = 0;
         t.probe = [](int k, double* z, int) {
           if (k == 5) z[3] = std::nan("");
         };
       },
       [omega](const ApamgCall& c, const AmgBicgSeams&, const Lines&) {
         EXPECT_EQ(c.IDERROR, kApamgBreakdown);
         EXPECT_EQ(c.MAXITER, 3);
       }},
      {"set-up status 1: the advice once, then -1001", false,
       [](ApamgCall&, AmgBicgSeams& t) {
         t.then = [](amg::AcgSetupStep<double>& s) { *s.a->IDERROR = 1; };
       },
       [](const ApamgCall& c, const AmgBicgSeams&, const Lines& lines) {
         EXPECT_EQ(c.IDERROR, -1001);
         EXPECT_GT(c.MAXITER, 1);
         EXPECT_EQ(countOf(lines, " INCREASE REVLOPT."), 1u);
         EXPECT_EQ(countOf(lines, "*** WARNING: INCREASE REVLOPT ***"), 1u);
       }},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    setups = applications = 0;
    then = nullptr;
    probe = nullptr;
    diagonal = cs.onDiagonal;
    ApamgCall c = call(cs.onDiagonal ? diagonalSystem() : elasticity());
    cs.change(c, *this);
    Screen screen;
    c.run();
    cs.expect(c, *this, screen.lines());
    EXPECT_TRUE(amgtest::allocatedArrays().empty());
  }
}

// The restart threshold follows |b| (a single-precision hierarchy could not hold residuals
// near 1e-45): b scaled by 2^-150 solves without restarts within one pass of the unscaled
// count; a forced restart in the first pass, b = 0 with the change test and rho vanishing on
// every pass as the shared iteration has them.
TEST_F(AmgBicg, RestartRules) {
  const Problem p{"2-D, Peclet 50", convectionDiffusion(12, 10, 1, 50.0), 1, 0};
  ApamgCall plain = call(p);
  plain.run();
  ASSERT_EQ(plain.IDERROR, 0);
  {
    ApamgCall c = call(p);
    for (double& v : c.b) v = std::ldexp(v, -150);
    Screen screen;
    c.run();
    EXPECT_EQ(c.IDERROR, 0);
    EXPECT_EQ(countOf(screen.lines(), kRestart), 0u);
    EXPECT_LE(std::abs(c.MAXITER - plain.MAXITER), 1);
  }
  {
    amg::bicgProbe() = [](int pass, int, double*, const double*, double& rho) {
      if (pass == 1) rho = 0.0;
    };
    ApamgCall c = call(p);
    Screen screen;
    c.run();
    amg::bicgProbe() = nullptr;
    EXPECT_EQ(c.IDERROR, 0);
    EXPECT_EQ(countOf(screen.lines(), kRestart), 1u);
    EXPECT_EQ(c.MAXITER, plain.MAXITER + 1);
    EXPECT_EQ(c.x, plain.x);
  }
  {
    ApamgCall c = call(p);
    c.b.assign(c.b.size(), 0.0);
    c.ICNVCRT = 1;
    c.TOLRCHG = 1e-6;
    c.run();
    EXPECT_EQ(c.IDERROR, 0);
    EXPECT_EQ(c.MAXITER, 1);
    EXPECT_TRUE(std::all_of(c.x.begin(), c.x.end(), [](double v) { return v == 0.0; }));
  }
  {
    amg::bicgProbe() = [](int, int, double*, const double*, double& rho) { rho = 0.0; };
    ApamgCall c = call(p);
    c.MAXITER = 6;
    Screen screen;
    c.run();
    amg::bicgProbe() = nullptr;
    EXPECT_EQ(c.IDERROR, kApamgNoConvergence);
    EXPECT_EQ(c.MAXITER, 6);
    EXPECT_EQ(countOf(screen.lines(), kRestart), 6u);
  }
  EXPECT_TRUE(amgtest::allocatedArrays().empty());
}

// IPSETUP 1, 2, 2, 3 with the library's set-up (above 1000 equations: parts, the whole-matrix
// partition): X of each solve equals a solve with 0; after 3 nothing stays allocated.
TEST_F(AmgBicg, KeptSetUpServesTheSequence) {
  const Problem problems[] = {
      {"elasticity", testsupport::boxElasticity(3, 2, 2), 3, 1},
      {"3-D, Peclet 50", convectionDiffusion(12, 12, 8, 50.0), 1, 0},
  };
  for (const Problem& p : problems) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(p.what) + ", " + std::to_string(threads));
      acgtest::expectSequenceAsFresh([&] { return call(p); }, p.g.m.n, threads, 21);
    }
  }
}

// One set-up for the kept sequence; an AMG-CG record is not one of this solver (505, MAXITER 0,
// nothing restored); a refused set-up gives 604 at every step, MAXITER and TOLRRSD unchanged.
TEST_F(AmgBicgSeams, RecordsAndTheRefusedSetUp) {
  const Problem p = elasticity();
  ApamgCall c = call(p);
  for (int mode : {1, 2, 2, 3}) {
    c.IPSETUP = mode;
    c.MAXITER = 1000000;
    c.TOLRRSD = 2.5e-8;
    std::fill(c.x.begin(), c.x.end(), 0.0);
    c.run();
    ASSERT_LE(c.IDERROR, 0);
  }
  EXPECT_EQ(setups, 1);
  EXPECT_TRUE(amgtest::allocatedArrays().empty());

  ApamgCall cg = call(p);
  cg.ISOLVER = 3;
  cg.IPSETUP = 1;
  cg.run();
  ASSERT_LE(cg.IDERROR, 0);
  for (int mode : {2, 3}) {
    ApamgCall b = call(p);
    b.IPSETUP = mode;
    Screen screen;
    b.run();
    EXPECT_EQ(b.IDERROR, 505);
    EXPECT_EQ(b.MAXITER, 0);
    EXPECT_EQ(countOf(screen.lines(), " NO SAVED SET-UP OF THIS SOLVER TO RESTORE."), 1u);
  }
  amg::SFREEALL();
  amg::DFREEALL();

  then = [](amg::AcgSetupStep<double>& s) {
    s.W->ISETSTOP = 300;
    *s.a->IDERROR = 604;
  };
  setups = 0;
  ApamgCall r = call(p);
  for (int mode : {0, 1, 2, 2, 3}) {
    SCOPED_TRACE(mode);
    r.IPSETUP = mode;
    r.MAXITER = 100;
    r.TOLRRSD = 2.5e-8;
    Screen screen;
    r.run();
    EXPECT_EQ(r.IDERROR, 604);
    EXPECT_EQ(r.MAXITER, 100);
    EXPECT_EQ(r.TOLRRSD, 2.5e-8);
    EXPECT_EQ(countOf(screen.lines(), " A MATRIX IS NOT SUITABLE FOR AMG (IDERROR=604)"), 1u);
    EXPECT_EQ(amgtest::allocatedArrays().empty(), mode == 0 || mode == 3);
  }
  EXPECT_EQ(setups, 2);
}

// The multigrid test before the solve on elasticity: PASS, and X as without the test bit for
// bit; one slow component passes with the warning and gives -1004 after a clean solve.
TEST_F(AmgBicg, ConvergenceTestBeforeTheSolve) {
  const Problem p{"elasticity", testsupport::boxElasticity(4, 3, 3), 3, 1};
  ApamgCall plain = call(p);
  plain.run();
  ASSERT_EQ(plain.IDERROR, 0);
  {
    ApamgCall c = call(p);
    c.ICNVTST = 1;
    Screen screen;
    c.run();
    EXPECT_EQ(c.IDERROR, 0);
    EXPECT_EQ(countOf(screen.lines(), " CONVERGENCE TEST: PASS"), 1u);
    EXPECT_EQ(c.x, plain.x);
    EXPECT_EQ(c.MAXITER, plain.MAXITER);
  }
  {
    amg::StdSeamsGuard seams;
    // Component 1 (a third of the equations) converges slowly: F >= 1 with P >= 0.5.
    amg::stdTestSeams().factor = [](int k, double& rho) {
      if (k == 1) rho = 4.0;
    };
    ApamgCall c = call(p);
    c.ICNVTST = 1;
    c.run();
    EXPECT_EQ(c.IDERROR, -1004);
    EXPECT_EQ(c.x, plain.x);
  }
  EXPECT_TRUE(amgtest::allocatedArrays().empty());
}

// The preconditioner table: the parallel forms from two parts on; the single family's BiCGStab
// never takes the block-parallel form.
TEST(AmgBicgTable, PreconditionerForms) {
  using F = amg::AmgPrecForm;
  struct Case {
    bool single;
    int solver, nsys, parts;
    F form;
  };
  const Case cases[] = {
      {false, 6, 1, 1, F::kDoubleSerial}, {false, 6, 3, 16, F::kDoubleParallel},
      {false, 3, 2, 0, F::kDoubleSerial}, {false, 3, 1, 2, F::kDoubleParallel},
      {true, 6, 1, 16, F::kSingleOne},    {true, 6, 1, 1, F::kSingleSerial},
      {true, 6, 2, 16, F::kSingleSerial}, {true, 6, 6, 2, F::kSingleSerial},
      {true, 3, 2, 16, F::kSingleBlock},  {true, 3, 1, 16, F::kSingleOne},
      {true, 3, 2, 1, F::kSingleSerial},
  };
  for (const Case& c : cases) {
    const F got = c.single ? amg::amgPrecForm<float>(c.solver, c.nsys, c.parts)
                           : amg::amgPrecForm<double>(c.solver, c.nsys, c.parts);
    EXPECT_EQ(got, c.form) << c.single << " " << c.solver << " " << c.nsys << " " << c.parts;
  }
}

// The single family: a direct call with two species (a block hierarchy of the library's set-up)
// converges on 8 threads with the serial apply; through the entry a one-component system
// (IHIERBK 1) with parts reaches the one-component parallel applier.
TEST_F(AmgBicg, SingleFamily) {
  const testsupport::GridSystem g = convectionDiffusion(30, 24, 1, 1.0, 2);
  ASSERT_GE(g.m.n, 1000);
  amg::AcgSeamsGuard<float> guard;
  std::vector<amg::AmgPrecForm> forms;
  guard.seams().onPrecondition = [&](amg::AmgPrecForm f, double*, int) { forms.push_back(f); };
  {
    std::vector<double> x(g.m.n, 0.0), b = amgtest::randomVector(g.m.n, 3), r(g.m.n);
    std::vector<double> work(6 * size_t(g.m.n));
    testsupport::SparseRows m = g.m;
    std::vector<int> iu = g.iu, node = g.node;
    int idngtv[12] = {}, iopt[5] = {1, 0, 0, 0, 0};
    int n = m.n, nnz = m.nnz(), maxiter = 500, icyc = 1, ierr = 0;
    int iamgpw = 0, nsysw = 2, isolver = 6, idfstr = 5, idfp2w = 1, ihierbk = 1, idfcls = 2;
    int isetp1 = 2, isetp3 = 300, isetp4 = 5, isetp2 = 4, iterinf = -99, icnvcrt = 0;
    int nthrw = 8, nsyspar = 2, np1 = 10000, np2 = 10000, np3 = 10000;
    double tol = 1e-8, tolchg = 0.0;
    float revlop = 2.2f;
    amg::ABICGSSGLBK(m.a.data(), m.ja.data(), m.ia.data(), n, x.data(), r.data(), b.data(),
                     work.data(), tol, tolchg, nnz, maxiter, iu.data(), idngtv, iamgpw, nsysw,
                     isolver, idfstr, idfp2w, ihierbk, idfcls, isetp1, isetp3, isetp4, icyc, isetp2,
                     iterinf, revlop, ierr, icnvcrt, node.data(), nthrw, nsyspar, np1, np2, np3,
                     iopt);
    EXPECT_LE(ierr, 0);
    EXPECT_GT(maxiter, 0);
    EXPECT_LE(acgtest::trueRelativeResidual(g.m, x, b), 1e-8);
    ASSERT_FALSE(forms.empty());
    for (amg::AmgPrecForm f : forms) EXPECT_EQ(f, amg::AmgPrecForm::kSingleSerial);
    EXPECT_TRUE(amgtest::allocatedArrays().empty());
  }
  // Through the entry, one component and the single family: IHIERBK 1 reaches the library's
  // set-up (the double-finest form), whose parts select the one-component parallel applier; X
  // is the same bit for bit on 1, 4 and 8 threads.
  int ihierbk = -1;
  guard.seams().setup = [&](amg::AcgSetupStep<float>& s) {
    ihierbk = s.a->IHIERBK;
    amg::acgSetup<float>(s);
  };
  const Problem p{"one component", convectionDiffusion(12, 12, 8, 1.0), 1, 0};
  std::vector<double> x1;
  for (int threads : {1, 4, 8}) {
    SCOPED_TRACE(threads);
    forms.clear();
    ApamgCall c = call(p);
    c.IDIFFP2 = 0;  // the single family
    c.NTHREAD = threads;
    c.run();
    EXPECT_EQ(ihierbk, 1);
    ASSERT_LE(c.IDERROR, 0);
    EXPECT_LE(acgtest::trueRelativeResidual(p.g.m, c.x, c.b), 2.5e-8);
    if (threads == 1) x1 = c.x;
    EXPECT_EQ(c.x, x1);
    EXPECT_TRUE(amgtest::allocatedArrays().empty());
    ASSERT_FALSE(forms.empty());
    for (amg::AmgPrecForm f : forms) EXPECT_EQ(f, amg::AmgPrecForm::kSingleOne);
  }
}

// The single family's BiCGStab of one component in full storage (the entry asks for the
// double-finest hierarchy): below 1000 equations (no parts) the serial double-finest step on
// one thread, on 3-D Poisson and an elasticity component; converged to 2.5e-8 through that path
// (the set-up's record and every application's form checked) and within the tolerance of the
// block form's AMG-CG solution of the same system.
TEST_F(AmgBicg, OneComponentSerialDoubleFinestStep) {
  const testsupport::GridSystem e = testsupport::boxElasticity(8, 8, 8);
  const std::vector<Problem> problems = {
      {"Poisson", acgtest::asOneComponent(testsupport::gridLaplacian(9, 8, 7).m), 1, 0},
      {"elasticity u", acgtest::asOneComponent(testsupport::componentBlock(e.m, e.iu, 1)), 1, 0}};
  for (const Problem& p : problems) {
    SCOPED_TRACE(p.what);
    ASSERT_LT(p.g.m.n, 1000);
    ApamgCall block(p.g, false);
    block.IHALFMX = 0;
    block.b = amgtest::randomVector(p.g.m.n, 5);
    block.run();  // AMG-CG, single family, block form
    ASSERT_LE(block.IDERROR, 0);
    acgtest::FormWatch form;
    ApamgCall c = call(p);
    c.IDIFFP2 = 0;  // the single family
    c.run();
    ASSERT_LE(c.IDERROR, 0);
    EXPECT_EQ(form.level1d, 1);
    EXPECT_TRUE(form.allWere(amg::AmgPrecForm::kSingleSerial));
    EXPECT_LE(acgtest::trueRelativeResidual(p.g.m, c.x, c.b), 2.5e-8);
    EXPECT_GT(c.MAXITER, 2);
    EXPECT_LT(acgtest::maxRelDiff(c.x, block.x), 2.5e-8);
  }
}

// About 30k equations of 3-D Poisson in full storage with parts: the one-component parallel
// applier's mixed mode on 1, 4 and 8 threads, the same iterations and bits, and the double
// family's BiCGStab solution within the tolerance.
TEST_F(AmgBicg, OneComponentMixedModeOnOneFourAndEightThreads) {
  const Problem p{"Poisson 31^3", acgtest::asOneComponent(testsupport::gridLaplacian(31, 31, 31).m),
                  1, 0};
  ApamgCall dbl = call(p);
  dbl.run();
  ASSERT_LE(dbl.IDERROR, 0);
  acgtest::SameOnEveryCount same;
  for (int threads : {1, 4, 8}) {
    SCOPED_TRACE(threads);
    acgtest::FormWatch form;
    ApamgCall c = call(p);
    c.IDIFFP2 = 0;  // the single family
    c.NTHREAD = threads;
    c.run();
    ASSERT_LE(c.IDERROR, 0);
    EXPECT_EQ(form.level1d, 1);
    EXPECT_GE(form.parts, 2);
    EXPECT_TRUE(form.allWere(amg::AmgPrecForm::kSingleOne));
    EXPECT_LE(acgtest::trueRelativeResidual(p.g.m, c.x, c.b), 2.5e-8);
    EXPECT_LT(acgtest::maxRelDiff(c.x, dbl.x), 2.5e-8);
    same.check(c);
  }
}

}  // namespace
