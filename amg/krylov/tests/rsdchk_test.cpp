// The true-versus-recursive residual checks against residuals formed densely here, their
// status words and lines, and the residual routines.
#include "krylov/rsdchk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "amg/apamg.h"
#include "front/tests/amgfix.h"
#include "testsupport/sparsegen.h"

namespace {

using amgtest::Screen;
using Lines = std::vector<std::string>;
using testsupport::SparseRows;

// Takes from the base fixture the stub that records the solver's stops, which the
// failed-allocation check reads.
class AmgResidualCheck : public amgtest::AmgTest {};

// Compared as a whole line, so a change of wording or spacing in the routine's message fails the
// tests.
const std::string kWarning = "## WARNING ## : INACCURATE QUASI RESIDUAL";

// The generator is seeded on each call, so equal n and seed give equal vectors. The tests use
// different seeds for x and b, which leaves a residual of ordinary size instead of one near zero.
std::vector<double> randomOf(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> v(-1.0, 1.0);
  std::vector<double> x(static_cast<size_t>(n));
  for (double& e : x) e = v(gen);
  return x;
}

// b - A·x from the dense matrix.
std::vector<double> denseResidual(const SparseRows& full, const std::vector<double>& x,
                                  const std::vector<double>& b) {
  // The dense matrix is stored by columns: entry (i, j) is at j * n + i, hence the outer loop over
  // columns. The compressed rows are not walked here, which keeps this reference independent of
  // the loops it checks.
  const std::vector<double> d = testsupport::denseOf(full);
  const int n = full.n;
  std::vector<double> r = b;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) r[i] -= d[static_cast<size_t>(j) * n + i] * x[j];
  return r;
}

void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tol) {
  // Guards the indexing below. A failed ASSERT leaves only this helper, and the calling test goes
  // on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "entry " << i + 1;
}

double norm(const std::vector<double>& v) {
  double s = 0.0;
  for (double e : v) s += e * e;
  return std::sqrt(s);
}

// One call of a CG check on the generated system.
struct CgCall {
  // Chooses the routine: false for QRSDCHKCG, true for QRSDCHKACG. Both are called with the same
  // argument list.
  bool acg = false;
  int it = 10, iterinf = 0, icnvcrt = 0, ihalfmx = 0;
  // RNRM, EPS and DELTA are exact binary fractions that differ from each other, so each is
  // recognisable in a printed line: 0.125 appears as 1.2500000D-01.
  double bnrm = 1.0, tolrrsd = 1e-6, rnrm = 0.125, eps = 0.5, delta = 0.25;
  // ICONV starts at a value that no test expects, so a check that failed to set it would show.
  int iconv = -1, iderror = 0;
  std::vector<double> r;
  Lines lines;
  void run(const SparseRows& m, const std::vector<double>& b, const std::vector<double>& x) {
    // The 7.0 marks a residual that was not formed: if R still holds it after the call, the
    // routine left R alone. A second run on the same object would keep the earlier R.
    if (r.empty()) r.assign(b.size(), 7.0);
    Screen screen;
    (acg ? amg::QRSDCHKACG : amg::QRSDCHKCG)(
        it, iterinf, icnvcrt, m.n, ihalfmx, bnrm, tolrrsd, m.a.data(), m.ia.data(), m.ja.data(),
        b.data(), r.data(), x.data(), rnrm, eps, delta, iconv, 1, iderror);
    // Read while the Screen object still exists, since it is local to this call.
    lines = screen.lines();
  }
};

// Drives both CG checks through the conditions that decide whether the true residual is formed.
// Status 300 means accepted and 500 failed. The plain form starts at iteration 50001 or below EPS
// 1e-8, the ACG form below EPS 1, and the table has cases on both sides of these limits.
TEST_F(AmgResidualCheck, CgChecks) {
  const testsupport::GridSystem g = testsupport::gridLaplacian(4, 3, 1);
  const std::vector<double> x = randomOf(g.m.n, 1), b = randomOf(g.m.n, 2);
  const std::vector<double> rTrue = denseResidual(g.m, x, b);
  const double trueNorm = norm(rTrue);  // about 2..3: fails any small tolerance
  const std::string plainQuasi = "     10      1.2500000D-01   5.0000000D-01";
  struct Case {
    const char* name;
    bool acg;
    int it;
    double eps, tolrrsd;
    int iterinf;
    bool formed;
    int iconv;
    Lines lines;
  };
  // Where nothing is formed, 300 is expected although EPS lies above the tolerance, as with 0.5
  // against 1e-6: the tolerance matters only once the true residual is there. The formed case that
  // is accepted uses tolerance 1e3, above the true norm.
  const Case cases[] = {
      {"CG, EPS 1e-8 exactly, it 50000: nothing formed",
       false,
       50000,
       1e-8,
       1e-12,
       1,
       false,
       300,
       {"  50000      1.2500000D-01   1.0000000D-08"}},
      {"CG, it 50001: formed, fails", false, 50001, 0.5, 1e-6, 0, true, 500, {kWarning}},
      {"CG, EPS below 1e-8: formed, accepted", false, 10, 5e-9, 1e3, 0, true, 300, {}},
      {"CG, quasi EPS 0.5, it 10: nothing formed",
       false,
       10,
       0.5,
       1e-6,
       1,
       false,
       300,
       {plainQuasi}},
      {"CG fails silently", false, 50001, 0.5, 1e-6, -99, true, 500, {}},
      {"ACG, quasi EPS below 1: formed, fails", true, 10, 0.5, 1e-6, 0, true, 500, {kWarning}},
      {"ACG, quasi EPS 1: nothing formed", true, 10, 1.0, 1e-6, 0, false, 300, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool half : {false, true}) {
      CgCall call;
      call.acg = c.acg;
      call.it = c.it;
      call.eps = c.eps;
      call.tolrrsd = c.tolrrsd;
      call.iterinf = c.iterinf;
      // Must agree with the rows passed to run: 1 goes with the upper half, 0 with the full rows.
      // The expected results are the same for both.
      call.ihalfmx = half ? 1 : 0;
      // With a right-hand side norm of 1 the relative residual equals the absolute one, so RNRM
      // and EPS are both compared with trueNorm.
      call.bnrm = 1.0;
      call.run(half ? testsupport::upperHalf(g.m) : g.m, b, x);
      EXPECT_EQ(call.iconv, c.iconv);
      EXPECT_EQ(call.lines, c.lines);
      if (c.formed) {
        expectNear(call.r, rTrue, 1e-13);
        EXPECT_NEAR(call.rnrm, trueNorm, 1e-13);
        EXPECT_NEAR(call.eps, trueNorm, 1e-13);
      } else {
        // Exact comparison: without a check neither R nor EPS may change at all.
        EXPECT_EQ(call.r, std::vector<double>(b.size(), 7.0));
        EXPECT_EQ(call.eps, c.eps);
      }
    }
  }
}

// The lines with ITERINF 1: warning and starred line on a failure, the plain line otherwise;
// ICNVCRT 1 shows EPS and DELTA.
TEST_F(AmgResidualCheck, CgLinesWithDetail) {
  const testsupport::GridSystem g = testsupport::gridLaplacian(3, 3, 1);
  const std::vector<double> x = randomOf(g.m.n, 3);
  const std::vector<double> b = testsupport::multiply(g.m, x);  // x solves: true residual ~0
  CgCall pass;
  // One past the iteration limit, so the true residual is formed whatever EPS is.
  pass.it = 50001;
  pass.iterinf = 1;
  pass.icnvcrt = 1;
  pass.run(g.m, b, x);
  EXPECT_EQ(pass.iconv, 300);
  ASSERT_EQ(pass.lines.size(), 1u);
  EXPECT_EQ(pass.lines[0].substr(0, 10), "  50001   ");
  // The last 16 characters are the DELTA field, 0.25. The EPS printed before it is rounding error
  // here, so its digits are not compared.
  EXPECT_EQ(pass.lines[0].substr(pass.lines[0].size() - 16), "   2.5000000D-01");
  CgCall fail;
  fail.it = 50001;
  fail.iterinf = 1;
  // A zero tolerance is missed by any nonzero residual, and b of ones does not belong to this x.
  fail.tolrrsd = 0.0;
  fail.run(g.m, std::vector<double>(b.size(), 1.0), x);
  EXPECT_EQ(fail.iconv, 500);
  ASSERT_EQ(fail.lines.size(), 2u);
  EXPECT_EQ(fail.lines[0], kWarning);
  EXPECT_EQ(fail.lines[1].substr(0, 10), "  50001*  ");
}

// The negative-diagonal form forgives a true residual of at most 1e-10.
TEST_F(AmgResidualCheck, AcgForgivesTinyResiduals) {
  const testsupport::GridSystem g = testsupport::gridLaplacian(4, 4, 1);
  const std::vector<double> x = randomOf(g.m.n, 4);
  for (const auto& [offset, iconv] : {std::pair{5e-11, 300}, std::pair{1e-9, 500}}) {
    std::vector<double> b = testsupport::multiply(g.m, x);
    // Only the fourth equation is disturbed, so the norm of the true residual is the offset itself
    // up to rounding. 5e-11 lies under the 1e-10 limit and 1e-9 over it, while both miss the
    // tolerance.
    b[3] += offset;
    CgCall call;
    call.acg = true;
    call.tolrrsd = 1e-14;  // far below the true relative residual
    call.run(g.m, b, x);
    EXPECT_EQ(call.iconv, iconv) << offset;
    EXPECT_NEAR(call.rnrm, offset, 1e-14);
  }
}

TEST_F(AmgResidualCheck, BiCgStabCheckGivesUpAfterFiveFailures) {
  const testsupport::GridSystem g = testsupport::gridLaplacian(4, 3, 1);
  const std::vector<double> x = randomOf(g.m.n, 5), b = randomOf(g.m.n, 6);
  const std::vector<double> rTrue = denseResidual(g.m, x, b);
  // Lives outside the loop because the routine counts failures in it from call to call. Failures
  // one to four give status 200 and the fifth gives 960.
  int ichk = 0;
  std::vector<int> statuses;
  for (int k = 1; k <= 5; ++k) {
    int istat = 1, iderror = 0;
    // BNRM 2 sets EPS apart from RNRM: the expected EPS is half the norm of the true residual.
    double rnrm = 0.0, eps = 0.5, bnrm = 2.0;
    std::vector<double> r(b.size(), 7.0);
    Screen screen;
    amg::QRSDCHKBI(50001, 1, 0, g.m.n, bnrm, 1e-6, 0.0, g.m.a.data(), g.m.ia.data(), g.m.ja.data(),
                   b.data(), r.data(), x.data(), rnrm, eps, ichk, istat, 1, iderror);
    statuses.push_back(istat);
    const Lines lines = screen.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], kWarning);
    EXPECT_EQ(lines[1].substr(0, 8), "  50001*");
    expectNear(r, rTrue, 1e-13);
    EXPECT_NEAR(eps, norm(rTrue) / 2.0, 1e-13);
  }
  EXPECT_EQ(ichk, 5);
  EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 200, 960}));

  // No check: the status stays, and the line is starred unless the status is 1; ITERINF 0
  // prints nothing without a failure.
  for (const auto& [istatIn, starred] : {std::pair{1, false}, std::pair{7, true}}) {
    // Iteration 10 with EPS 0.5 calls for no check, so the new failure count must stay 0 and the
    // printed values are the ones passed in.
    int istat = istatIn, iderror = 0, count = 0;
    double rnrm = 0.125, eps = 0.5, bnrm = 1.0;
    std::vector<double> r(b.size(), 7.0);
    Screen screen;
    amg::QRSDCHKBI(10, 1, 0, g.m.n, bnrm, 1e-6, 0.0, g.m.a.data(), g.m.ia.data(), g.m.ja.data(),
                   b.data(), r.data(), x.data(), rnrm, eps, count, istat, 1, iderror);
    EXPECT_EQ(istat, istatIn);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(screen.lines(), (Lines{std::string("     10") + (starred ? "*  " : "   ") +
                                     "   1.2500000D-01   5.0000000D-01"}));
  }
}

// Compares three ways to the same residual: from the upper half, from the full rows and from the
// dense matrix. In the half form each stored off-diagonal entry has to act on two rows, its own
// and that of its column.
TEST_F(AmgResidualCheck, UpperHalfResidualEqualsTheFullOne) {
  struct Case {
    const char* name;
    testsupport::GridSystem g;
  };
  const Case cases[] = {{"Poisson", testsupport::gridLaplacian(5, 4, 3)},
                        {"elasticity-like", testsupport::gridLaplacian(4, 3, 2, 3, 0.3)},
                        {"one equation", testsupport::gridLaplacian(1, 1, 1)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SparseRows& full = c.g.m;
    const SparseRows half = testsupport::upperHalf(full);
    const std::vector<double> x = randomOf(full.n, 7), b = randomOf(full.n, 8);
    std::vector<double> rh(b.size()), rf(b.size());
    int iderror = 0;
    amg::RESIDCALH(rh.data(), half.a.data(), x.data(), b.data(), half.ia.data(), half.ja.data(),
                   half.n, 0, iderror);
    amg::DRESIDCRS(rf.data(), full.a.data(), x.data(), b.data(), full.ia.data(), full.ja.data(),
                   full.n);
    EXPECT_EQ(iderror, 0);
    expectNear(rh, rf, 1e-13);
    expectNear(rf, denseResidual(full, x, b), 1e-13);
    if (full.n == 1) {
      // With the diagonal as the only entry there is no sum whose order could differ, so equality
      // is asked without a tolerance.
      EXPECT_EQ(rh[0], b[0] - full.a[0] * x[0]);
    }
  }
  // A failed allocation of the sums: the stop, 2001 and R unchanged.
  const testsupport::GridSystem g = testsupport::gridLaplacian(3, 1, 1);
  const SparseRows half = testsupport::upperHalf(g.m);
  // The 9.0 in R shows whether the routine wrote to it before giving up.
  std::vector<double> x(3, 1.0), b(3, 1.0), r(3, 9.0);
  int iderror = 0;
  // A named object, so the failure stays armed until the call below; a temporary would be gone at
  // the end of this statement.
  const amgtest::FailNext fail("RESIDCALH RWSUM");
  amg::RESIDCALH(r.data(), half.a.data(), x.data(), b.data(), half.ia.data(), half.ja.data(), 3, 0,
                 iderror);
  EXPECT_EQ(iderror, kApamgAllocFailed);
  EXPECT_EQ(stub.count(), 1u);
  EXPECT_EQ(r, std::vector<double>(3, 9.0));
}

TEST_F(AmgResidualCheck, L1Norm) {
  // The negative start shows that length 0 still sets the result, to 0. The four entries then give
  // 1.5 + 2 + 0 + 0.25 = 3.75, exact in binary, so no tolerance is needed.
  double s = -1.0;
  const std::vector<double> v = {1.5, -2.0, 0.0, -0.25};
  amg::DL1NORM(s, v.data(), 0);
  EXPECT_EQ(s, 0.0);
  amg::DL1NORM(s, v.data(), 4);
  EXPECT_EQ(s, 3.75);
}

}  // namespace
