// Solver base: loading, active set, limits, convergence test, allocation failure, threads,
// status, and the function-expense recorder.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>

#include "splitfixtures.h"
#include "testsupport/envguard.h"
#include "zsexpense.h"
#include "zseqsolver.h"

namespace {

class SolverBase : public ::testing::Test {
 protected:
  void SetUp() override { EqSolverStatusReset(); }
  void TearDown() override { EqSolverStatusReset(); }
};

TEST_F(SolverBase, MaxIterationsFollowTheActiveCount) {
  struct Case {
    int32_t active, limit, expect;
  };
  const Case cases[] = {{0, 10000, 5000},     {10000, 10000, 5000}, {10001, 10000, 5000},
                        {10002, 10000, 5001}, {19999, 10000, 9999}, {20000, 10000, 10000},
                        {50000, 10000, 10000}, {3, 7, 7},           {40000, 50000, 20000}};
  for (const Case& c : cases) {
    ZSEqSolver z;
    z.mActiveCount = c.active;
    z.mMaxIterations = c.limit;
    EXPECT_EQ(z.GetMaxIterations(), c.expect) << c.active << " " << c.limit;
  }
}

TEST_F(SolverBase, ActiveListIsSortedWithoutDuplicatesWhileEntriesCountTwice) {
  const fx::Rows m = fx::Poisson2D(4, 4);
  SplitCsrMatrix s = fx::ToSplit(m);
  std::vector<double> b(16), x(16);
  ZSEqSolver z;
  z.SetSize(16);
  z.SetMatrix(s.lowerRowStart.data(), s.upperRowStart.data(), s.colIndex.data(), s.values.data(),
              b.data(), x.data());
  z.SetCoupledDofs(0, nullptr);
  const std::vector<int32_t> list = {9, 3, 5, 3};
  z.SetActiveDofs(4, list.data());
  ASSERT_EQ(z.mActiveCount, 3);
  EXPECT_EQ(std::vector<int32_t>(z.mActiveDofs, z.mActiveDofs + 3), (std::vector<int32_t>{3, 5, 9}));
  // Off-diagonal entries: DOF 3 (corner) 2, DOF 5 (inner) 4, DOF 9 (inner) 4; 3 counted twice.
  EXPECT_EQ(z.mActiveNonZeros, 1 + 0 + 3 + (2 + 4 + 4 + 2));
}

TEST_F(SolverBase, RowStatistics) {
  // Rows with at most one off-diagonal entry: 3.
  fx::Rows chain;
  chain.n = 4;
  chain.r = {{{0, 2.0}, {1, -1.0}}, {{1, 2.0}}, {{2, 2.0}, {3, -1.0}}, {{3, 2.0}}};
  SplitCsrMatrix s = fx::ToSplit(chain);
  ZSEqSolver z;
  z.mSysSize = 4;
  z.mLowerRowStart = s.lowerRowStart.data();
  z.mUpperRowStart = s.upperRowStart.data();
  EXPECT_EQ(z.RowStatistics(), 3);
  EXPECT_EQ(z.mMaxRowLength, 1);
  // 3x3 grid: lengths 2,3,2,3,4,3,2,3,2 - sum 24 over 9 rows: 24/9 + 2.
  s = fx::ToSplit(fx::Poisson2D(3, 3));
  z.mSysSize = 9;
  z.mLowerRowStart = s.lowerRowStart.data();
  z.mUpperRowStart = s.upperRowStart.data();
  EXPECT_EQ(z.RowStatistics(), 24 / 9 + 2);
  EXPECT_EQ(z.mMaxRowLength, 4);
  // Hand-over form: twice the upper range length.
  z.mLowerRowStart = nullptr;
  EXPECT_EQ(z.RowStatistics(), (2 * 12) / 8 + 2);
}

TEST_F(SolverBase, ConvergenceTestAbsoluteAndRelative) {
  ZSEqSolver z;
  z.SetSize(2);
  const std::vector<int32_t> all = {0, 1};
  z.SetActiveDofs(2, all.data());
  const std::vector<double> r = {3.0, 4.0}, p = {1.0, 0.0}, x = {0.0, 2.0};
  // Absolute: the residual norm 5 against tol times factor; a failed test keeps mErrorNorm.
  z.mResidualTol = 2.0;
  z.mResidualScale = 2.0;
  z.mErrorNorm = -1.0;
  EXPECT_FALSE(z.CheckConvergence(0.5, 100.0, r.data(), p.data(), x.data()));
  EXPECT_EQ(z.mSumResidual, 5.0);
  EXPECT_EQ(z.mErrorNorm, -1.0);
  z.mResidualScale = 3.0;
  EXPECT_TRUE(z.CheckConvergence(0.5, 100.0, r.data(), p.data(), x.data()));
  EXPECT_EQ(z.mErrorNorm, 0.25);
  // Relative: residual over the reference norm below the factor's magnitude.
  z.mResidualScale = -0.0001;
  z.mErrorNorm = -1.0;
  EXPECT_FALSE(z.CheckConvergence(0.5, 40000.0, r.data(), p.data(), x.data()));
  EXPECT_EQ(z.mErrorNorm, 0.25);
  EXPECT_TRUE(z.CheckConvergence(0.5, 60000.0, r.data(), p.data(), x.data()));
}

TEST_F(SolverBase, FailedAllocationSetsTheStatusAndReleases) {
  ZSEqSolver z;
  z.SetSize(5);
  ASSERT_NE(z.mWork, nullptr);
  double* d = reinterpret_cast<double*>(1);
  EXPECT_FALSE(z.AllocDoubles(-1, d));
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(EqSolverStatusGet(), -101);
  EXPECT_EQ(z.mWork, nullptr);
  EXPECT_EQ(z.mActiveDofs, nullptr);
  // A failed SetSize leaves the object released.
  EqSolverStatusReset();
  ZSEqSolver y;
  y.SetSize(-3);
  EXPECT_EQ(y.GetErrorCode(), -101);
  EXPECT_EQ(y.mWork, nullptr);
  // Zero-sized arrays are fine.
  EqSolverStatusReset();
  int32_t* i = nullptr;
  EXPECT_TRUE(y.MallocInts(0, i));
  ZSEqSolver::FreeArray(i);
  EXPECT_EQ(i, nullptr);
  EXPECT_EQ(EqSolverStatusGet(), 0);
}

TEST_F(SolverBase, ThreadsAreCappedAndTheCallersSettingsComeBack) {
  omp_set_num_threads(3);
  omp_set_max_active_levels(1);
  {
    ZSEqSolver z;
    SetSolverThreads(&z, 0, true);
    EXPECT_EQ(z.mThreads, 1);
    SetSolverThreads(&z, 100000, true);
    EXPECT_EQ(z.mThreads, omp_get_num_procs());
    EXPECT_EQ(omp_get_max_threads(), omp_get_num_procs());
    EXPECT_GE(omp_get_max_active_levels(), 2);
    SetSolverThreads(&z, 8, false);
    EXPECT_EQ(omp_get_max_threads(), 8);
  }
  EXPECT_EQ(omp_get_max_threads(), 3);
  EXPECT_EQ(omp_get_max_active_levels(), 1);
}

TEST_F(SolverBase, EntriesAndSymmetry) {
  fx::Rows m = fx::Poisson2D(3, 2);
  SplitCsrMatrix s = fx::ToSplit(m, fx::Layout::UpperFirstGap);
  std::vector<double> b(6), x(6);
  ZSEqSolver z;
  z.SetSize(6);
  z.SetMatrix(s.lowerRowStart.data(), s.upperRowStart.data(), s.colIndex.data(), s.values.data(),
              b.data(), x.data());
  const std::vector<int32_t> all = fx::Iota(6);
  z.SetActiveDofs(6, all.data());
  EXPECT_EQ(z.GetEntry(4, 4), 4.0);
  EXPECT_EQ(z.GetEntry(4, 1), -1.0);
  EXPECT_EQ(z.GetEntry(1, 4), -1.0);
  EXPECT_EQ(z.GetEntry(0, 5), 0.0);
  double asym, ratio;
  EXPECT_TRUE(z.CheckSymmetry(asym, ratio));
  EXPECT_EQ(asym, 0.0);
  EXPECT_EQ(ratio, 1.0);  // diagonal plus upper entries over the diagonal: the last row, 4/4
  // One entry made unsymmetric by 1 % of its diagonal.
  s.values[s.upperRowStart[1]] += 0.04;
  EXPECT_FALSE(z.CheckSymmetry(asym, ratio));
  EXPECT_NEAR(asym, 0.01, 1e-12);
}

TEST_F(SolverBase, StatusIsProcessWideUntilReset) {
  ZSEqSolver a, b;
  a.SetErrorCode(-102);
  EXPECT_EQ(b.GetErrorCode(), -102);
  EXPECT_STREQ(EqSolverStatusText(-102), "a multigrid level produced no coarse point");
  b.SetErrorCodeAndRelease(-104);
  EXPECT_EQ(EqSolverStatusGet(), -104);
  EqSolverStatusReset();
  EXPECT_EQ(a.GetErrorCode(), 0);
}

// --- function-expense recorder

int32_t gNow = 0;
int32_t FakeClock() { return gNow; }

TEST(FunctionExpense, SwitchReadsLeadingDigits) {
  const testsupport::EnvGuard saved("ZK_RECORD_FUNCTION_EXPENSE");
  struct Case {
    const char* text;
    bool on;
  };
  for (const Case& c : {Case{"0", false}, Case{"abc", false}, Case{"2", true}, Case{"1x", true},
                        Case{nullptr, false}}) {
    if (c.text)
      setenv("ZK_RECORD_FUNCTION_EXPENSE", c.text, 1);
    else
      unsetenv("ZK_RECORD_FUNCTION_EXPENSE");
    FunctionExpenseRecorder r(&FakeClock);
    EXPECT_EQ(r.Enabled(), c.on) << (c.text ? c.text : "(unset)");
  }
}

TEST(FunctionExpense, NestedScopesChargeExclusiveTime) {
  const testsupport::EnvGuard on("ZK_RECORD_FUNCTION_EXPENSE", "1");
  FunctionExpenseRecorder r(&FakeClock);
  gNow = 100;
  {
    FunctionExpenseScope a("A", r);
    gNow = 130;  // 30 in A before B
    {
      FunctionExpenseScope b("B", r);
      gNow = 180;  // 50 in B
    }
    gNow = 190;  // 10 in A after B
  }
  EXPECT_EQ(r.Ticks("A"), 40);
  EXPECT_EQ(r.Ticks("B"), 50);
  EXPECT_EQ(r.CallCount("A"), 1);
  EXPECT_EQ(r.CallCount("B"), 1);
  {
    FunctionExpenseScope b("B", r);
    gNow = 200;
  }
  EXPECT_EQ(r.CallCount("B"), 2);
  EXPECT_EQ(r.Ticks("B"), 60);
  EXPECT_EQ(r.OpenScopes(), 0u);
}

TEST(FunctionExpense, ScopesDoNothingWhileOff) {
  const testsupport::EnvGuard on("ZK_RECORD_FUNCTION_EXPENSE", "1");
  FunctionExpenseRecorder r(&FakeClock);
  FunctionExpenseScope outer("Outer", r);
  setenv("ZK_RECORD_FUNCTION_EXPENSE", "0", 1);
  r.ReadSwitch();
  {
    FunctionExpenseScope inner("Inner", r);
  }
  EXPECT_EQ(r.OpenScopes(), 1u);  // the end of Inner did not close Outer
  EXPECT_EQ(r.CallCount("Inner"), 0);
}

}  // namespace
