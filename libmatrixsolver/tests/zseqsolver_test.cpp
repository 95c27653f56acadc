// Solver base: loading, active set, limits, convergence test, allocation failure, releases,
// threads, status, and the function-expense recorder.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>
#include <memory>

#include "amgfixtures.h"
#include "splitfixtures.h"
#include "testsupport/envguard.h"
#include "zseqamgcoupled.h"
#include "zseqfactory.h"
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
  EXPECT_EQ(std::vector<int32_t>(z.mActiveDofs.get(), z.mActiveDofs.get() + 3),
            (std::vector<int32_t>{3, 5, 9}));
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
  EqArray<double> d = std::make_unique<double[]>(1);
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
  EqArray<int32_t> i;
  EXPECT_TRUE(y.MallocInts(0, i));
  i.reset();
  EXPECT_EQ(i, nullptr);
  EXPECT_EQ(EqSolverStatusGet(), 0);
}

// A class of the family that counts how often it is released.
template <class S>
struct CountingRelease : S {
  using S::S;
  int32_t releases = 0;
  void Release() override {
    ++releases;
    S::Release();
  }
};

// A failure releases the object once, whichever form of SetErrorCode the class has; a second
// release and the destruction afterwards find nothing left to free (AddressSanitizer reports
// a second free or a leak).
TEST_F(SolverBase, FailureReleasesOnceAndReleasingAgainIsSafe) {
  auto check = [](auto& z, const char* what) {
    SCOPED_TRACE(what);
    z.SetSize(50);
    ASSERT_NE(z.mWork, nullptr);
    EqSolverStatusReset();
    z.SetErrorCode(-101);
    EXPECT_EQ(z.releases, 1);
    z.Release();
    EXPECT_EQ(z.releases, 2);
    z.ZSEqSolver::Release();
    EXPECT_EQ(z.mWork, nullptr);
    EXPECT_EQ(z.mActiveDofs, nullptr);
    EqSolverStatusReset();
  };
  CountingRelease<ZSEqSolver> base;
  check(base, "base");
  CountingRelease<ZSEqSolverLU> lu;
  check(lu, "LU");
  CountingRelease<ZSEqSolverAmgCoupled<ZSEqSolverPCG>> coupled(3);
  check(coupled, "coupled multigrid");
  EXPECT_EQ(coupled.fallbackSolver, nullptr);
  EXPECT_EQ(coupled.dofMarker, nullptr);
  // A level that owns its matrix: the base release frees it and clears the views into it.
  auto level = std::make_unique<CountingRelease<ZSEqSolverAmgScalarPreconditioner>>();
  level->SetSizeForLevel(9, 1);
  level->AllocComponentMatrix(9, 30);
  ASSERT_TRUE(level->mOwnsMatrix);
  level->SetErrorCode(-101);
  EXPECT_EQ(level->releases, 1);
  EXPECT_NE(level->mSysValues, nullptr);  // the owned matrix goes with the base release
  level->ZSEqSolver::Release();
  EXPECT_EQ(level->mSysValues, nullptr);
  EXPECT_EQ(level->mSysRhs, nullptr);
  EXPECT_EQ(level->mOwnedSystem.values, nullptr);
  level->ZSEqSolver::Release();
}

// Built hierarchies (one whose skipped levels gave their matrices up, one whose levels keep
// them) released twice and then destroyed: every array is freed exactly once.
TEST_F(SolverBase, HierarchiesReleasedTwiceAreDestroyedOnce) {
  for (int32_t skip : {0, 2}) {
    SCOPED_TRACE(skip);
    fx::LevelConfig c;
    c.skip = skip;
    auto l = fx::LoadLevel(fx::Poisson3D(14, 14, 14), c);
    ASSERT_GE(l->BuildLevel(), 0);
    ASSERT_GE(l->LevelCount(), 3);
    const ZSEqSolverAmgScalarPreconditioner* one = l->mNextLevel.get();
    EXPECT_EQ(one->mSysValues == nullptr, skip == 2);  // a skipped level frees its matrix
    EXPECT_EQ(l->mCoarseValues, nullptr);  // the coarse matrix went to the next level
    l->Release();
    EXPECT_EQ(l->mNextLevel, nullptr);
    l->Release();
    l->ZSEqSolver::Release();
    l->ZSEqSolver::Release();
  }
}

// Every class of the factory, loaded and solved as the driver does it, then released twice
// before it is deleted.
TEST_F(SolverBase, EveryFactoryClassSurvivesTwoReleasesAfterASolve) {
  const fx::Rows m = fx::Poisson3D(7, 6, 5);
  const std::vector<double> b0 = fx::Apply(m, fx::RandomVector(m.n, 2));
  for (int32_t type : {1, 11, 12, 21, 22, 23, 24, 25, 31, 32, 33, 34}) {
    SCOPED_TRACE(type);
    EqSolverStatusReset();
    std::unique_ptr<ZSEqSolver> z(CreateEqSolver(type, 1, 0, 1));
    ASSERT_NE(z, nullptr);
    const bool handOver = FindEqSolverType(type)->takesUpperTriangle;
    SplitCsrMatrix s = fx::ToSplit(m);
    fx::UpperCsr u = fx::ToUpper(m);
    std::vector<double> b = b0, x(m.n, 0.0);
    const std::vector<int32_t> all = fx::Iota(m.n);
    z->mMaxIterations = 10000;
    z->SetSize(m.n);
    if (handOver)
      z->SetMatrix(nullptr, u.rowStart.data(), u.cols.data(), u.vals.data(), b.data(), x.data());
    else
      z->SetMatrix(s.lowerRowStart.data(), s.upperRowStart.data(), s.colIndex.data(),
                   s.values.data(), b.data(), x.data());
    z->SetCoupledDofs(0, nullptr);
    z->SetActiveDofs(m.n, all.data());
    SetTolerances(z.get(), 1e-8 * fx::Norm(b0), 1e-6);
    EXPECT_GE(z->SolveSysEquations(), 0.0);
    EXPECT_EQ(EqSolverStatusGet(), 0.0);
    z->Release();
    z->Release();
  }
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
