// The engine adapter over the OpenCL coupled multigrid solver, through the engine entry on
// PoCL: an elasticity box with some DOFs outside the active list, against band elimination of
// the active system and against the processor adapter on the same hand-over arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gpu/clfixture.h"
#include "gpu/gpukrylov.h"
#include "gpu/penaltybox.h"
#include "gpu/zseqamgkorbedevice.h"
#include "matrixsolver/eqsolverentry.h"
#include "testsupport/matrixrows.h"
#include "zseqfactory.h"

namespace {

using gputest::PenaltyBox;
using gputest::RelativeError;

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// The system the active list leaves: inactive rows and columns cleared, an inactive row
// holding only a unit diagonal (its solution stays at the starting value 0).
fx::Rows ActiveSystem(const fx::Rows& m, const std::vector<char>& active) {
  fx::Rows a = m;
  for (int32_t i = 0; i < m.n; ++i) {
    if (!active[i]) {
      a.r[i] = {{i, 1.0}};
      continue;
    }
    auto& row = a.r[i];
    row.erase(std::remove_if(row.begin(), row.end(), [&](auto& e) { return !active[e.first]; }),
              row.end());
  }
  return a;
}

struct Solve {
  std::vector<double> x, vals;
  std::vector<int32_t> rows, cols;
  int32_t code = 1, result = 1;
  EqSolverReport report{};
};

// One engine-entry call of `type` on the hand-over form of m.
Solve RunEntry(int32_t type, const fx::Rows& m, int32_t nc, std::vector<double> b,
               std::vector<int32_t> list, double tol) {
  const fx::UpperCsr u = fx::ToUpper(m);
  Solve s;
  s.rows = u.rowStart;
  s.cols = u.cols;
  s.vals = u.vals;
  s.x.assign(m.n, 0.0);
  const int32_t n = m.n, nnz = static_cast<int32_t>(s.cols.size()),
                count = static_cast<int32_t>(list.size()), flags = 0, threads = 1, unused = 0;
  const double frac = 1.0;
  CaptureStdout();
  s.code = EqSolverEngineEntry(&type, s.vals.data(), s.x.data(), b.data(), &n, s.rows.data(),
                               s.cols.data(), &nnz, &nc, &count, list.data(), &tol, &frac, &flags,
                               &threads, &unused, &s.result);
  GetCapturedStdout();
  EqSolverLastReport(&s.report);
  return s;
}

class GpuAmgKorbeOpenCl : public gputest::ClDeviceTest {};

TEST_F(GpuAmgKorbeOpenCl, EngineEntrySolvesLikeBandEliminationAndTheProcessorAdapter) {
  const fx::Rows m = PenaltyBox(8);
  const int32_t nc = 3;
  // Every 13th DOF left out of the active list.
  std::vector<char> active(m.n, 1);
  std::vector<int32_t> list;
  for (int32_t i = 0; i < m.n; ++i) {
    if (i % 13 == 5) active[i] = 0;
    if (active[i]) list.push_back(i);
  }
  std::vector<double> b = fx::RandomVector(m.n, 7);
  for (int32_t i = 0; i < m.n; ++i)
    if (!active[i]) b[i] = 0.0;
  const fx::Rows a = ActiveSystem(m, active);
  const std::vector<double> want = gputest::BandSolve(a, gputest::Bandwidth(a), b);
  const double tol = 1e-10 * fx::Norm(b);

  const Solve dev = RunEntry(64, m, nc, b, list, tol);
  ASSERT_EQ(dev.code, 0) << dev.report.reason;
  EXPECT_EQ(dev.result, 0);
  EXPECT_STREQ(dev.report.solverName, "ZSEqSolverOpenCLBiCGStabAmgKorbe");
  EXPECT_GT(dev.report.iterations, 0);
  EXPECT_LT(dev.report.iterations, 60) << "the multigrid sweep preconditions";
  EXPECT_LE(RelativeError(dev.x, want), 1e-6);
  for (int32_t i = 0; i < m.n; ++i)
    if (!active[i]) {
      EXPECT_EQ(dev.x[i], 0.0) << i;
    }

  const Solve cpu = RunEntry(34, m, nc, b, list, tol);
  ASSERT_EQ(cpu.code, 0) << cpu.report.reason;
  EXPECT_LE(RelativeError(dev.x, cpu.x), 1e-6);

  // The caller's arrays hold the upper-only split form: the diagonals first, then each
  // coupling of two active DOFs once, in the row of the smaller index, by ascending column.
  EXPECT_EQ(dev.rows[0], m.n);
  int32_t couplings = 0;
  for (int32_t i = 0; i < m.n; ++i) {
    EXPECT_EQ(dev.vals[i], m.Diag(i)) << i;
    std::vector<int32_t> expect;
    if (active[i])
      for (auto& [j, v] : m.r[i])
        if (j > i && active[j]) expect.push_back(j);
    std::sort(expect.begin(), expect.end());
    const std::vector<int32_t> got(dev.cols.begin() + dev.rows[i],
                                   dev.cols.begin() + dev.rows[i + 1]);
    EXPECT_EQ(got, expect) << "row " << i;
    couplings += static_cast<int32_t>(expect.size());
  }
  EXPECT_EQ(dev.rows[m.n], m.n + couplings);
}

// Small systems, one whose size is not a multiple of the component count among them.
TEST_F(GpuAmgKorbeOpenCl, SmallSystemsSolve) {
  for (int32_t nc : {1, 3}) {
    SCOPED_TRACE(nc);
    const fx::Rows m = fx::Poisson2D(4, 4);
    std::vector<int32_t> list(m.n);
    for (int32_t i = 0; i < m.n; ++i) list[i] = i;
    const std::vector<double> b = fx::RandomVector(m.n, 3);
    const Solve s = RunEntry(64, m, nc, b, list, 1e-12);
    ASSERT_EQ(s.code, 0) << s.report.reason;
    EXPECT_LE(RelativeError(s.x, gputest::BandSolve(m, 4, b)), 1e-8);
  }
}

TEST_F(GpuAmgKorbeOpenCl, FactoryRowAndRefusals) {
  // A component count the base refuses gives no object.
  for (int32_t nc : {0, 7}) EXPECT_EQ(CreateEqSolver(64, nc, 0, 1), nullptr) << nc;
  ZSEqSolver* s = CreateEqSolver(64, 3, 0, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->GetName(), "ZSEqSolverOpenCLBiCGStabAmgKorbe");
  delete s;
  EqSolverStatusReset();

  // A system given with a lower part, or with a coupled set, is refused.
  const fx::Rows m = fx::Poisson3D(4, 4, 4);
  SplitCsrMatrix split = fx::ToSplit(m);
  std::vector<double> b(m.n, 1.0), x(m.n, 0.0);
  std::vector<int32_t> list(m.n);
  for (int32_t i = 0; i < m.n; ++i) list[i] = i;
  {
    ZSEqSolverAmgKorbe<ZSEqSolverOpenCLAmgCoupled<ZSEqSolverOpenCLBiCGStab>> k(1);
    EXPECT_DOUBLE_EQ(k.mSmootherWeight, 0.667);
    k.SetSize(m.n);
    k.SetMatrix(split.lowerRowStart.data(), split.upperRowStart.data(), split.colIndex.data(),
                split.values.data(), b.data(), x.data());
    k.SetActiveDofs(m.n, list.data());
    EXPECT_EQ(k.SolveSysEquations(), kEqSolverBadSystem);
  }
  EqSolverStatusReset();
  const fx::UpperCsr u = fx::ToUpper(m);
  std::vector<int32_t> rows = u.rowStart, cols = u.cols;
  std::vector<double> vals = u.vals;
  int32_t one = 0;
  {
    ZSEqSolverAmgKorbe<ZSEqSolverOpenCLAmgCoupled<ZSEqSolverOpenCLBiCGStab>> k(1);
    k.SetSize(m.n);
    k.SetMatrix(nullptr, rows.data(), cols.data(), vals.data(), b.data(), x.data());
    k.SetCoupledDofs(1, &one);
    k.SetActiveDofs(m.n - 1, list.data() + 1);
    EXPECT_EQ(k.SolveSysEquations(), kEqSolverBadSystem);
  }
  EqSolverStatusReset();
  EXPECT_EQ(rows, u.rowStart) << "a refused system is left as it was";
}

}  // namespace
