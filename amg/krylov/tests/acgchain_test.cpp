// The whole multigrid chain through the entry: the library's set-up, the preconditioners of
// both families and the AMG-CG drivers on the generated elasticity systems (three components,
// upper half). The solutions are checked against a dense Cholesky solve written here, with the
// error bound the residual allows; the iteration count against the refinement; and the bits
// against the thread count, a forced early finish of the largest component included.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cycle/dprecond.h"
#include "front/context.h"
#include "front/tests/amgfix.h"
#include "krylov/drivers.h"
#include "testsupport/sparsegen.h"

namespace {

using amgtest::ApamgCall;

// The lower Cholesky factor L (column-major, A = L L^T) of the dense SPD matrix a of order n.
std::vector<double> cholesky(std::vector<double> a, int n) {
  const auto at = [&](int i, int j) -> double& { return a[size_t(i) + size_t(n) * size_t(j)]; };
  for (int j = 0; j < n; ++j) {
    double d = at(j, j);
    for (int k = 0; k < j; ++k) d -= at(j, k) * at(j, k);
    EXPECT_GT(d, 0.0) << "pivot " << j;
    d = std::sqrt(d);
    at(j, j) = d;
    for (int i = j + 1; i < n; ++i) {
      double s = at(i, j);
      for (int k = 0; k < j; ++k) s -= at(i, k) * at(j, k);
      at(i, j) = s / d;
    }
    for (int i = 0; i < j; ++i) at(i, j) = 0.0;
  }
  return a;
}

// x = (L L^T)^-1 b.
std::vector<double> choleskySolve(const std::vector<double>& l, int n, std::vector<double> b) {
  const auto at = [&](int i, int j) { return l[size_t(i) + size_t(n) * size_t(j)]; };
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < i; ++k) b[size_t(i)] -= at(i, k) * b[size_t(k)];
    b[size_t(i)] /= at(i, i);
  }
  for (int i = n - 1; i >= 0; --i) {
    for (int k = i + 1; k < n; ++k) b[size_t(i)] -= at(k, i) * b[size_t(k)];
    b[size_t(i)] /= at(i, i);
  }
  return b;
}

double norm2(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return std::sqrt(s);
}

// The dense reference of a system: the Cholesky solution and the spectral condition number
// (largest eigenvalue by Gershgorin's bound, smallest by inverse iteration through the factor).
struct DenseReference {
  std::vector<double> x;
  double kappa = 0.0;
  DenseReference(const testsupport::SparseRows& full, const std::vector<double>& b) {
    const int n = full.n;
    const std::vector<double> a = testsupport::denseOf(full);
    const std::vector<double> l = cholesky(a, n);
    x = choleskySolve(l, n, b);
    double lmax = 0.0;
    for (int i = 0; i < n; ++i) {
      double s = 0.0;
      for (int j = 0; j < n; ++j) s += std::fabs(a[size_t(i) + size_t(n) * size_t(j)]);
      lmax = std::max(lmax, s);
    }
    std::vector<double> v(size_t(n), 1.0);
    double mu = 0.0;  // the largest eigenvalue of A^-1
    for (int it = 0; it < 60; ++it) {
      const double nv = norm2(v);
      for (double& e : v) e /= nv;
      const std::vector<double> w = choleskySolve(l, n, v);
      double q = 0.0;
      for (size_t i = 0; i < v.size(); ++i) q += v[i] * w[i];
      mu = q;
      v = w;
    }
    kappa = lmax * mu;
  }
};

double trueRelativeResidual(const testsupport::SparseRows& full, const std::vector<double>& x,
                            const std::vector<double>& b) {
  const std::vector<double> ax = testsupport::multiply(full, x);
  double r = 0.0;
  for (size_t i = 0; i < b.size(); ++i) r += (b[i] - ax[i]) * (b[i] - ax[i]);
  return std::sqrt(r) / norm2(b);
}

double relativeError(const std::vector<double>& x, const std::vector<double>& ref) {
  std::vector<double> d(x.size());
  for (size_t i = 0; i < x.size(); ++i) d[i] = x[i] - ref[i];
  return norm2(d) / norm2(ref);
}

// A right-hand side with every component loaded (a fixed pseudo-random sequence).
std::vector<double> loads(int n) {
  std::vector<double> b(static_cast<size_t>(n));
  unsigned s = 12345u;
  for (double& v : b) {
    s = s * 1103515245u + 12345u;
    v = double((s >> 8) % 2001u) / 1000.0 - 1.0;
  }
  return b;
}

// Elasticity of Young's modulus e; with e = 1e11 every diagonal lies above the matrix check's
// limit 1e10 and the entry demands the double-precision family.
testsupport::GridSystem elasticity(int nx, int ny, int nz, double e = 1.0) {
  return testsupport::boxElasticity(nx, ny, nz, 1.0, e, 0.3);
}

// The double family's CG driver with the forward block sweep (IAMGPRE 2), which the entry
// passes to the BiCGStab drivers only: put in place of ACG_DBLBK for a call with IAMGPRE 1.
void forwardSweepCg(double* B, double* X, double* A, double& TOLRRSD, double& TOLRCHG, int* JA,
                    const int* IA, const int* IU, int& MAXITER, const int& NP1, const int& NNZ,
                    const int& N, const int* IDNGTV, const int& /*IAMGPW*/, const int& IHALFMX,
                    const int& NSYSW, const int& IDFSTR, const int& IDFP2W, const int& IDFCLS,
                    const int& ISETP1, const int& ISETP3, const int& ISETP4, int& ICYCP1,
                    const int& ISETP2, const int& ITERINF, float& REVLOPW, int& IDERROR,
                    const int& ICNVCRT, const int* NODENO, const int& NTHRW, const int& NSYSPAR,
                    const int& NROWPAR1, const int& NROWPAR2, const int& NROWPAR3, double* RWRK,
                    double* ZWRK, double* PWRK, double* QWRK, const int& ISOLVER, int* IOPT) {
  const int forward = 2;
  amg::ACG_DBLBK(B, X, A, TOLRRSD, TOLRCHG, JA, IA, IU, MAXITER, NP1, NNZ, N, IDNGTV, forward,
                 IHALFMX, NSYSW, IDFSTR, IDFP2W, IDFCLS, ISETP1, ISETP3, ISETP4, ICYCP1, ISETP2,
                 ITERINF, REVLOPW, IDERROR, ICNVCRT, NODENO, NTHRW, NSYSPAR, NROWPAR1, NROWPAR2,
                 NROWPAR3, RWRK, ZWRK, PWRK, QWRK, ISOLVER, IOPT);
}

// One configuration of the chain: the family the entry takes and its preconditioner.
struct Family {
  const char* name;
  int IAMGPRE;
  double e;      // Young's modulus (1e11: double precision demanded by the matrix check)
  bool single;   // the single-precision hierarchy serves the solve
  bool forward;  // the CG driver gets IAMGPRE 2
};
const Family kFamilies[] = {
    {"single, block Jacobi", 0, 1.0, true, false},
    {"double by the check, block Jacobi", 0, 1e11, false, false},
    {"double, symmetric block Gauss-Seidel", 1, 1.0, false, false},
};
const Family kForward = {"double, forward block Gauss-Seidel", 1, 1.0, false, true};

class AmgChain : public amgtest::AmgTest {
 protected:
  amg::DriverGuard drivers;
  ApamgCall call(const testsupport::GridSystem& g, const Family& f, int threads) {
    drivers.drivers().ACG_DBLBK = f.forward ? &forwardSweepCg : &amg::ACG_DBLBK;
    ApamgCall c(g);
    c.b = loads(g.m.n);
    c.IAMGPRE = f.IAMGPRE;
    c.NTHREAD = threads;
    return c;
  }
  // A solve that keeps its set-up, so that the family, the part count and the levels with
  // thread partitions can be read from the context; everything released afterwards.
  struct Kept {
    bool single = false, doubleFamily = false;
    int parts = 0, levelParts = 0, partitionedLevels = 0;
    int firstLevelRows = 0;  // the fewest rows of a component's first level
  };
  Kept solveKept(ApamgCall& c) {
    c.IPSETUP = 1;
    c.run();
    amg::AmgContext& C = amg::amgContext();
    Kept k;
    k.single = C.SAMGHIER.A(1).allocated();
    k.doubleFamily = C.DAMGHIER.A(1).allocated();
    if (C.AMGSAVSET.INTSET.allocated()) {
      k.parts = C.AMGSAVSET.INTSET(50);
      k.levelParts = C.AMGSAVSET.INTSET(51);
      k.partitionedLevels = C.AMGSAVSET.INTSET(56);
    }
    for (int K = 1; K <= c.NSYS; ++K) {
      const amg::AmgHierIdxGroup& X = C.AMGHIERIDX;
      if (!X.IMXA0(K).allocated()) continue;
      const int rows = X.IMXA0(K)(1) - X.IMNA0(K)(1) + 1;
      k.firstLevelRows = K == 1 ? rows : std::min(k.firstLevelRows, rows);
    }
    amg::amgContextReset();
    return k;
  }
  // Kept solves of g on each thread count, the kept set-up checked by check: the first
  // reaches the tolerance, the others give its iteration count and X bit for bit.
  template <class Check>
  void sameBitsOnThreadCounts(const testsupport::GridSystem& g, const Family& f,
                              std::initializer_list<int> threadCounts, const Check& check) {
    std::vector<double> x1;
    int it1 = 0;
    for (const int threads : threadCounts) {
      SCOPED_TRACE(threads);
      ApamgCall c = call(g, f, threads);
      const Kept k = solveKept(c);
      ASSERT_LE(c.IDERROR, 0);
      check(k);
      if (x1.empty()) {
        EXPECT_LE(trueRelativeResidual(g.m, c.x, c.b), 2.5e-8 * 1.05);
        x1 = c.x;
        it1 = c.MAXITER;
      } else {
        EXPECT_EQ(c.MAXITER, it1);
        EXPECT_EQ(c.x, x1);
      }
    }
  }
};

// ISOLVER 3, upper half, NSYS 3, one thread: every family reaches the engine's tolerance on
// the true residual, and X lies within the bound kappa * residual of the dense Cholesky
// solution. Below 1000 equations the serial preconditioners serve, above it the partitioned
// ones.
TEST_F(AmgChain, ConvergesToTheCholeskySolution) {
  for (const auto& box : {std::array<int, 3>{4, 3, 3}, std::array<int, 3>{10, 5, 5}}) {
    std::map<double, DenseReference> refs;  // by Young's modulus
    for (const Family& f : kFamilies) {
      const testsupport::GridSystem g = elasticity(box[0], box[1], box[2], f.e);
      SCOPED_TRACE(std::string(f.name) + ", " + std::to_string(g.m.n) + " equations");
      ApamgCall c = call(g, f, 1);
      ASSERT_EQ(c.NSYS, 3);
      ASSERT_EQ(c.IHALFMX, 1);
      const Kept k = solveKept(c);
      ASSERT_LE(c.IDERROR, 0);
      EXPECT_EQ(k.single, f.single);
      EXPECT_EQ(k.doubleFamily, !f.single);
      EXPECT_EQ(k.parts >= 2, g.m.n >= 1000);
      const double res = trueRelativeResidual(g.m, c.x, c.b);
      EXPECT_LE(res, 2.5e-8 * 1.05);
      const DenseReference& ref = refs.try_emplace(f.e, g.m, loads(g.m.n)).first->second;
      const double err = relativeError(c.x, ref.x);
      EXPECT_LE(err, 2.0 * ref.kappa * res) << "kappa " << ref.kappa;
      std::printf("%-38s %6d equations: %3d iterations, residual %.2e, error %.2e (bound %.2e)\n",
                  f.name, g.m.n, c.MAXITER, res, err, ref.kappa * res);
    }
  }
}

// The CG driver of the double family with the forward sweep, which is no symmetric
// preconditioner: the sweep reads the rows grouped by component (the driver groups them for
// every coupled sweep), the residual falls, and the thread count changes no bit; CG is not
// expected to reach the tolerance with it (the entry gives it to the BiCGStab drivers only).
TEST_F(AmgChain, ForwardSweepInTheCgDriver) {
  for (const auto& box : {std::array<int, 3>{4, 3, 3}, std::array<int, 3>{10, 5, 5}}) {
    const testsupport::GridSystem g = elasticity(box[0], box[1], box[2]);
    SCOPED_TRACE(g.m.n);
    std::vector<double> x1;
    for (const int threads : {1, 8}) {
      ApamgCall c = call(g, kForward, threads);
      c.MAXITER = 40;
      const Kept k = solveKept(c);
      EXPECT_EQ(c.IDERROR, 1001);
      EXPECT_TRUE(k.doubleFamily);
      EXPECT_LT(trueRelativeResidual(g.m, c.x, c.b), 0.1);
      if (threads == 1)
        x1 = c.x;
      else
        EXPECT_EQ(c.x, x1);
    }
  }
}

// The single family on one thread, from about 10 thousand to about 80 thousand equations: the
// iteration count grows by at most 30 %.
TEST_F(AmgChain, IterationsGrowLittleWithTheSize) {
  std::vector<int> its;
  for (const int n : {11, 23}) {
    const testsupport::GridSystem g = elasticity(2 * n, n, n);
    ApamgCall c = call(g, kFamilies[0], 1);
    c.run();
    ASSERT_LE(c.IDERROR, 0);
    EXPECT_LE(trueRelativeResidual(g.m, c.x, c.b), 2.5e-8 * 1.05);
    std::printf("%d equations: %d iterations\n", g.m.n, c.MAXITER);
    its.push_back(c.MAXITER);
  }
  EXPECT_LE(10 * its[1], 13 * its[0]);
}

// With partitions the parallel preconditioners serve every thread count (the partitions'
// levels included): the iteration count and X are the same bit for bit on 1, 2, 3, 4 and 8
// threads, for every family.
TEST_F(AmgChain, SameBitsOnEveryThreadCount) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    sameBitsOnThreadCounts(elasticity(12, 6, 6, f.e), f, {1, 2, 3, 4, 8}, [](const Kept& k) {
      EXPECT_GE(k.parts, 2);
      EXPECT_GE(k.levelParts, 2);
      EXPECT_GE(k.partitionedLevels, 1);
    });
  }
}

// Block Jacobi in double precision where every component's first level has more rows than the
// parallel cycle's threshold (3000), so the partition sweeps smooth it: one thread and four
// (shares 2, 1, 1, the pause armed) give the same iterations and bits.
TEST_F(AmgChain, DoubleBlockJacobiOnPartitionSmoothedLevelsSameBitsOnEveryThreadCount) {
  const Family& f = kFamilies[1];
  sameBitsOnThreadCounts(elasticity(21, 11, 11, f.e), f, {1, 4}, [](const Kept& k) {
    EXPECT_TRUE(k.doubleFamily);
    EXPECT_GE(k.parts, 2);
    EXPECT_GE(k.partitionedLevels, 1);
    EXPECT_GT(k.firstLevelRows, 3000);
  });
}

// Block Jacobi in double precision on 8 threads (shares 4, 2, 2): in every application the two
// smaller types wait at a poll of their cycle until the largest has finished, so they stop
// there and are continued by the resume stage with 4 threads. X and the iteration count are
// those of the one-thread solve.
TEST_F(AmgChain, ForcedEarlyFinishOfTheLargestTypeGivesTheSameSolve) {
  const Family& f = kFamilies[1];
  const testsupport::GridSystem g = elasticity(12, 6, 6, f.e);
  ApamgCall one = call(g, f, 1);
  one.run();
  ASSERT_LE(one.IDERROR, 0);

  std::atomic<int> held{0}, released{0}, resumedPolls{0};
  amg::PrecondSolversGuard guard;
  amg::precondBlockSolvers().onPoll = [&](int k, int T, const std::atomic<int>& stop) {
    const amg::AmgContext& C = amg::amgContext();
    if (T == 4 && k != C.AMGPARTN.IPORD(1)) ++resumedPolls;
    if (k == C.AMGPARTN.IPORD(1) || T != 2) return;
    ++held;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (stop.load() != 2 && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    if (stop.load() == 2) ++released;
  };
  ApamgCall c = call(g, f, 8);
  c.run();
  ASSERT_LE(c.IDERROR, 0);
  EXPECT_GT(held.load(), 0);
  EXPECT_EQ(released.load(), held.load());
  EXPECT_GT(resumedPolls.load(), 0);
  EXPECT_EQ(c.MAXITER, one.MAXITER);
  EXPECT_EQ(c.x, one.x);
}

}  // namespace
