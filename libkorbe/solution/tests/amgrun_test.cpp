// NSOLVE 3 end to end with the multigrid library's Krylov solvers. The engine always asks the
// library for its AMG-CG; a forwarder in the entry's place may change the solver and, for the
// BiCGStab solvers that need full rows, expands the engine's upper half first. The
// displacements listed must agree with the dense solve and with the NSOLVE 2 run of the same
// model, on one thread and on eight.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "equations/solamg.h"
#include "solution/tests/solvefix.h"

namespace {

using solvefix::BoxSpec;
using solvefix::Loads;
using solvefix::Model;
using solvefix::RunSpec;

int gSolver = 1;
int gCalls = 0;

// Full rows, diagonal first, of a matrix stored as its upper half with the diagonal first.
struct FullRows {
  std::vector<int> ia, ja;
  std::vector<double> a;
};

FullRows fullRows(const double* A, const int* IA, const int* JA, int n) {
  std::vector<std::vector<std::pair<int, double>>> rows(n + 1);
  for (int i = 1; i <= n; ++i)
    for (int p = IA[i - 1]; p < IA[i]; ++p) {
      const int j = JA[p - 1];
      rows[i].push_back({j, A[p - 1]});
      if (j != i) rows[j].push_back({i, A[p - 1]});
    }
  FullRows f;
  f.ia.push_back(1);
  for (int i = 1; i <= n; ++i) {
    auto& r = rows[i];
    std::sort(r.begin(), r.end(), [i](const auto& x, const auto& y) {
      if ((x.first == i) != (y.first == i)) return x.first == i;
      return x.first < y.first;
    });
    for (const auto& [j, v] : r) {
      f.ja.push_back(j);
      f.a.push_back(v);
    }
    f.ia.push_back(static_cast<int>(f.ja.size()) + 1);
  }
  return f;
}

void forwarder(double* A, double* X, double* B, const int* IA, int* JA, const int& N,
               const int& NNZ, int* IU, const int* NODENO, int& MAXITER, double& TOLRRSD,
               double& TOLRCHG, const int& ISOLVER, const int& ITERINF, const int& IDIFFP1,
               const int& IDIFFP2, double& REVLOPT, const int& NSYS, const int& IAMGPRE,
               int& IHALFMX, const int& NTHREAD, const int& IPSETUP, const int& ICNVTST,
               const int& ICNVCRT, int& IDERROR) {
  ++gCalls;
  EXPECT_EQ(ISOLVER, 3);
  EXPECT_EQ(IHALFMX, 1);
  if (gSolver <= 3) {
    APAMG(A, X, B, IA, JA, N, NNZ, IU, NODENO, MAXITER, TOLRRSD, TOLRCHG, gSolver, ITERINF,
          IDIFFP1, IDIFFP2, REVLOPT, NSYS, IAMGPRE, IHALFMX, NTHREAD, IPSETUP, ICNVTST, ICNVCRT,
          IDERROR);
    return;
  }
  FullRows f = fullRows(A, IA, JA, N);
  int full = 0;
  const int nnz = static_cast<int>(f.ja.size());
  APAMG(f.a.data(), X, B, f.ia.data(), f.ja.data(), N, nnz, IU, NODENO, MAXITER, TOLRRSD,
        TOLRCHG, gSolver, ITERINF, IDIFFP1, IDIFFP2, REVLOPT, NSYS, IAMGPRE, full, NTHREAD,
        IPSETUP, ICNVTST, ICNVCRT, IDERROR);
}

class AmgRun : public solvefix::SolutionPhase {
 protected:
  void SetUp() override {
    solvefix::SolutionPhase::SetUp();
    before_ = solamgSetEntry(forwarder);
  }
  void TearDown() override {
    solamgSetEntry(before_);
    solvefix::SolutionPhase::TearDown();
  }
  ApamgEntry before_ = nullptr;
};

// Largest difference of the listed displacements of two runs, relative to the largest value.
double listedDifference(const std::string& a, const std::string& b, const Model& m) {
  const auto ra = solvefix::jointTable(a), rb = solvefix::jointTable(b);
  double big = 0.0, err = 0.0;
  for (int i = 0; i < m.nsn(); ++i) {
    const auto& x = ra.at(m.label[i]);
    const auto& y = rb.at(m.label[i]);
    for (int d = 0; d < 3; ++d) {
      big = std::max(big, std::fabs(y[d]));
      err = std::max(err, std::fabs(x[d] - y[d]));
    }
  }
  return err / big;
}

TEST_F(AmgRun, KrylovSolversAgreeWithTheDenseSolveAndTheJacobiCgRun) {
  BoxSpec s;
  s.nx = 5;
  s.ny = 2;
  s.nz = 2;
  s.ten = true;
  s.perturb = 0.12;
  s.fix[solvefix::XMIN] = 7;
  const Model m = solvefix::boxModel(s);
  const Loads load = solvefix::traction(m, solvefix::XMAX, {0.4, -2.0, 1.0});
  const auto ref = solvefix::referenceSolve(m, {load});

  RunSpec r;
  r.nsolve = 2;
  ASSERT_EQ(solve(m, r, {load}), "done") << screen();
  const std::string jacobiCg = listing();
  ASSERT_LT(tableError(jacobiCg, 0, m, ref[0]), 1e-6);

  for (const int solver : {1, 2, 3, 4, 5, 6}) {
    std::string first;
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(testing::Message() << "ISOLVER " << solver << ", " << threads << " threads");
      fresh();
      gSolver = solver;
      gCalls = 0;
      r.nsolve = 3;
      r.threads = threads;
      ASSERT_EQ(solve(m, r, {load}), "done") << screen();
      EXPECT_EQ(gCalls, 1);
      const std::string out = listing();
      EXPECT_LT(tableError(out, 0, m, ref[0]), 1e-6);
      EXPECT_LT(listedDifference(out, jacobiCg, m), 1e-6);
      const size_t from = out.find("S O L U T I O N");
      ASSERT_NE(from, std::string::npos);
      if (first.empty()) first = out.substr(from);
      else EXPECT_EQ(out.substr(from), first);
    }
  }
}

}  // namespace
