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

using solvefix::Loads;
using solvefix::Model;
using solvefix::RunSettings;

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

TEST_F(AmgRun, KrylovSolversAgreeWithTheDenseSolveAndTheJacobiCgRun) {
  const Model m = solvefix::solverRunBox();
  const Loads load = solvefix::solverRunLoad(m);
  const auto ref = solvefix::referenceSolve(m, {load});

  RunSettings r;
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
      EXPECT_LT(solvefix::listedDifference(out, jacobiCg, m), 1e-6);
      const size_t from = out.find("S O L U T I O N");
      ASSERT_NE(from, std::string::npos);
      if (first.empty()) first = out.substr(from);
      else EXPECT_EQ(out.substr(from), first);
    }
  }
}

}  // namespace
