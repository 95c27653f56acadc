// The device multigrid hierarchy after its host set-up: the upload level by level, one V-cycle
// on the device against the same cycle written here on the host from the hierarchy's own
// matrices, P, R and lumped diagonals (copied before the upload frees them), the cycle as a
// stationary iteration, what crosses between host and device, and the release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gpu/clfixture.h"
#include "gpu/gpukrylov.h"
#include "gpu/hostamglevel.h"
#include "gpu/zseqamgopencl.h"

namespace {

using gputest::CountingBackend;
using gputest::HostArray;

// Passes itself as the second template argument, the place where the level template takes its
// concrete class. On CountingBackend the cycle runs in plain tests without the OpenCL fixture, and
// each level's mDev carries the counters and the allocLimit that the tests below use.
class CountingAmgLevel final
    : public ZSEqSolverGpuAmgLevel<ZSEqSolverGpu<CountingBackend>, CountingAmgLevel> {
 public:
  const char* GetName() override { return "CountingAmgLevel"; }
};

// The solver status is read and reset without naming a solver, so it is shared state. Resetting at
// both ends keeps a negative code of one test from the next, also when an ASSERT returns early.
struct StatusGuard {
  StatusGuard() { EqSolverStatusReset(); }
  ~StatusGuard() { EqSolverStatusReset(); }
};

// The two overloads let the templated checks below take the buffers of either back end. A ClBuffer
// counts as empty when both its handle and its use count are cleared.
bool Empty(const ClBuffer& b) { return b.mem == nullptr && b.useCount == 0; }
bool Empty(const HostArray& a) { return a.n == 0 && !a.dp && !a.ip; }

// --- the host twin of a hierarchy

struct Csr {
  // Row i occupies [start[i], start[i + 1]), so start holds one entry more than there are rows.
  std::vector<int32_t> start, cols;
  std::vector<double> vals;
  // The row count comes from the caller, as the struct does not keep it; x must reach up to the
  // largest column index.
  std::vector<double> Apply(const std::vector<double>& x, int32_t rows) const {
    std::vector<double> y(rows, 0.0);
    for (int32_t i = 0; i < rows; ++i)
      for (int32_t q = start[i]; q < start[i + 1]; ++q) y[i] += vals[q] * x[cols[q]];
    return y;
  }
};

// Copies a row range whose starts need not begin at 0. With start = {5, 7, 10} the entries 5 to 9
// are taken and the copied starts become {0, 2, 5}.
Csr CopyCsr(int32_t rows, const int32_t* start, const int32_t* cols, const double* vals) {
  Csr c;
  c.start.assign(start, start + rows + 1);
  c.cols.assign(cols + start[0], cols + start[rows]);
  c.vals.assign(vals + start[0], vals + start[rows]);
  // Here start is the source array, not c.start, so the amount subtracted stays the same after the
  // first copied entry has become 0.
  for (int32_t& s : c.start) s -= start[0];
  return c;
}

// Which members are filled depends on the level: p, r and nc on levels with a next one, invD on
// those among them that are not skipped, dense on the coarsest.
struct TwinLevel {
  int32_t n = 0, nc = 0;
  bool skipped = false, coarsest = false;
  double w = 1.0;
  Csr a, p, r;
  std::vector<double> invD;
  fx::Dense dense;  // the coarsest matrix
};

// Level matrix in full rows (diagonal, lower part, upper part).
template <class L>
Csr LevelRows(const L& l) {
  // Reads the split form: the first n values are the diagonal, and both row-start arrays index the
  // same column and value arrays. Columns within a row are not sorted, which Apply does not need.
  Csr c;
  const int32_t n = l.mSysSize;
  c.start.push_back(0);
  for (int32_t i = 0; i < n; ++i) {
    c.cols.push_back(i);
    c.vals.push_back(l.mSysValues[i]);
    for (const int32_t* s : {l.mLowerRowStart, l.mUpperRowStart})
      for (int32_t q = s[i]; q < s[i + 1]; ++q) {
        c.cols.push_back(l.mColIndex[q]);
        c.vals.push_back(l.mSysValues[q]);
      }
    c.start.push_back(static_cast<int32_t>(c.cols.size()));
  }
  return c;
}

// Must run between BuildLevel and UploadLevel: before the build there is no P or R, and after the
// upload the host arrays read here are gone. Position k of the result is the level at depth k.
template <class L>
std::vector<TwinLevel> Snapshot(L& top) {
  std::vector<TwinLevel> t;
  for (typename L::Level* l = &top; l; l = l->mNextLevel.get()) {
    TwinLevel v;
    v.n = l->mSysSize;
    v.w = l->mSmootherWeight;
    v.skipped = l->IsMatrixSkipped();
    v.coarsest = !l->mNextLevel;
    v.a = LevelRows(*l);
    if (v.coarsest) {
      // The size is multiplied as size_t, so n * n is not formed in 32 bits.
      v.dense = {v.n, std::vector<double>(static_cast<size_t>(v.n) * v.n, 0.0)};
      for (int32_t i = 0; i < v.n; ++i)
        for (int32_t q = v.a.start[i]; q < v.a.start[i + 1]; ++q) v.dense(i, v.a.cols[q]) += v.a.vals[q];
    } else {
      v.nc = l->mCoarseCount;
      v.p = CopyCsr(v.n, l->mPRowStart.get(), l->mPColumns.get(), l->mPValues.get());
      v.r = CopyCsr(v.nc, l->mRRowStart.get(), l->mRColumns.get(), l->mRValues.get());
      // On a skipped level invD stays empty; TwinCycle leaves such a level before it would index
      // it.
      if (!v.skipped)
        for (int32_t i = 0; i < v.n; ++i) v.invD.push_back(1.0 / l->mLumpedDiagonal[i]);
    }
    t.push_back(std::move(v));
  }
  return t;
}

// One V-cycle of level k of the twin: damped Jacobi from zero, residual, restriction, coarse
// solve, interpolation, two damped Jacobi steps; a skipped level restricts b and interpolates;
// the coarsest level is solved exactly.
std::vector<double> TwinCycle(const std::vector<TwinLevel>& t, size_t k,
                              const std::vector<double>& b) {
  const TwinLevel& l = t[k];
  // Ends the recursion. It is tested before skipped because under skip scheme 1 level 1 can itself
  // be the coarsest, as in the two-level 30x30 case, and must then still be solved.
  if (l.coarsest) return fx::DenseSolve(l.dense, b);
  // r starts as b, so on a skipped level, where no residual is formed, the restriction below acts
  // on b itself.
  std::vector<double> x(l.n, 0.0), r = b;
  // Refreshes r from the present x; it has to run again after each change of x before r is used.
  auto residual = [&] {
    const std::vector<double> ax = l.a.Apply(x, l.n);
    for (int32_t i = 0; i < l.n; ++i) r[i] = b[i] - ax[i];
  };
  if (!l.skipped) {
    // With x = 0 the residual is b, so this step needs no matrix product. That leaves three
    // products per smoothed level: one before the restriction and one in each of the two steps
    // after the interpolation.
    for (int32_t i = 0; i < l.n; ++i) x[i] = l.w * l.invD[i] * b[i];
    residual();
  }
  const std::vector<double> coarseX = TwinCycle(t, k + 1, l.r.Apply(r, l.nc));
  const std::vector<double> correction = l.p.Apply(coarseX, l.n);
  for (int32_t i = 0; i < l.n; ++i) x[i] += correction[i];
  // x was still zero before the correction, so a skipped level returns the plain interpolated
  // coarse solution.
  if (l.skipped) return x;
  for (int step = 0; step < 2; ++step) {
    residual();
    for (int32_t i = 0; i < l.n; ++i) x[i] += l.w * l.invD[i] * r[i];
  }
  return x;
}

// Largest difference over the largest entry of b. The second argument is the reference and must
// have a non-zero entry; both vectors are taken to have the same length.
double RelativeDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0, m = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    d = std::max(d, std::fabs(a[i] - b[i]));
    m = std::max(m, std::fabs(b[i]));
  }
  return d / m;
}

// --- the hierarchies

struct CycleCase {
  std::string name;
  fx::Rows rows;
  int32_t skip;
  // Inclusive bounds on LevelCount().
  int32_t minLevels, maxLevels;
};

// The sizes steer the depth: 20x20 gives 400 rows, few enough to be factored without coarsening,
// while 30x30 gives 900 rows and one coarsening step.
std::vector<CycleCase> CycleCases() {
  return {{"poisson 60x60", fx::Poisson2D(60, 60), 0, 3, 8},
          {"poisson 60x60, skip scheme 1", fx::Poisson2D(60, 60), 1, 3, 8},
          {"poisson 30x30, skip scheme 1, two levels", fx::Poisson2D(30, 30), 1, 2, 2},
          {"poisson 20x20, LU alone", fx::Poisson2D(20, 20), 0, 1, 1},
          {"convection-diffusion 50x40", fx::ConvectionDiffusion2D(50, 40, 30.0, -20.0), 0, 3, 8}};
}

template <class L>
std::unique_ptr<L> Built(const CycleCase& c) {
  auto top = gputest::LoadGpuLevel<L>(fx::ToSplit(c.rows), true);
  // Skip scheme and smoother weight are set before the build, when the top is the sole level; the
  // levels made by BuildLevel take the weight over from it.
  top->mSkipScheme = c.skip;
  top->PropagateSmootherWeight(0.8);
  // An ASSERT cannot be used in a function that returns a value, so a failed build is recorded
  // here and the caller goes on.
  EXPECT_EQ(top->BuildLevel(), 0.0);
  return top;
}

// Every host array of every level is gone, the coarsest LU keeps its factors.
template <class L>
void ExpectOnlyLuFactorsOnHost(L& top) {
  for (typename L::Level* l = &top; l; l = l->mNextLevel.get()) {
    SCOPED_TRACE("level " + std::to_string(l->mLevel));
    EXPECT_FALSE(l->mScratchValues || l->mScratchMeasures || l->mScratchColumns ||
                 l->mPointType || l->mStrengthRef || l->mLumpedDiagonal || l->mCoarseIndex ||
                 l->mCoarseList || l->mStrongCount || l->mNextActiveDofs || l->mPValues ||
                 l->mPRowStart || l->mPColumns || l->mRValues || l->mRRowStart ||
                 l->mRColumns || l->mCoarseRhs || l->mCoarseSolution || l->mCoarseValues ||
                 l->mCoarseColumns || l->mStrongTRowStart || l->mMeasure);
    EXPECT_FALSE(l->mLowerRowStart || l->mUpperRowStart || l->mColIndex || l->mSysValues ||
                 l->mSysRhs || l->mSysUnknowns || l->mOwnsMatrix);
    const ZSEqSolver::OwnedSystem& o = l->mOwnedSystem;
    EXPECT_FALSE(o.lowerRowStart || o.upperRowStart || o.colIndex || o.values || o.rhs ||
                 o.unknowns);
    EXPECT_FALSE(l->mWork || l->mActiveDofs || l->mHostVector || l->mHostToDevice ||
                 l->mDeviceToHost || l->mHostValues || l->mHostColumns);
    if (!l->mNextLevel) {
      // Returns from this function on a null LU, before the dereference below.
      ASSERT_TRUE(l->mCoarsestLu);
      auto& lu = *l->mCoarsestLu;
      // The two host vectors stay next to the factors because the coarsest solve runs on the host:
      // b is read into the host and x written back in every cycle.
      EXPECT_TRUE(lu.mFactors.values && lu.mFactors.cols && lu.mHostRhs && lu.mHostSolution);
      EXPECT_FALSE(lu.mWork || lu.mHostVector || lu.mSysValues || lu.mLowerRowStart);
    }
  }
}

// After ReleaseDeviceSystem no level holds device storage, nor refers to any.
template <class L>
void ExpectNothingOnDevice(L& top) {
  for (typename L::Level* l = &top; l; l = l->mNextLevel.get()) {
    SCOPED_TRACE("level " + std::to_string(l->mLevel));
    // auto* takes the buffer type of the level's back end, and the matching Empty overload follows
    // from it.
    for (auto* a : {&l->mDevRhs, &l->mDevSolution, &l->mDevWork, &l->mDevDiagonal,
                    &l->mDevValues, &l->mDevColumns, &l->mDevRowIndex, &l->mDevSegmentSums,
                    &l->mDevInverseDiagonal, &l->mDevRValues, &l->mDevRRowStart,
                    &l->mDevRColumns, &l->mDevPValues, &l->mDevPRowStart, &l->mDevPColumns})
      EXPECT_TRUE(Empty(*a));
    EXPECT_FALSE(l->mDevCoarseRhs.p || l->mDevCoarseSolution.p);
    if (l->mCoarsestLu) {
      EXPECT_FALSE(l->mCoarsestLu->mBorrowedRhs.p);
    }
  }
}

// Writes b into the top level's right-hand side, runs one cycle and reads the solution back. The
// device solution is not cleared first, since the cycle itself has to start from zero.
template <class L>
std::vector<double> DeviceCycle(L& top, const std::vector<double>& b) {
  const size_t bytes = b.size() * sizeof(double);
  EXPECT_TRUE(top.mDev.Write(top.mDevRhs, b.data(), bytes));
  top.SolveSysEquations();
  std::vector<double> x(b.size());
  EXPECT_TRUE(top.mDev.Read(top.mDevSolution, x.data(), bytes));
  return x;
}

// Build, copy, upload, cycle twice, compare, release.
template <class L>
void CheckCycleAgainstTwin(const CycleCase& c) {
  SCOPED_TRACE(c.name);
  StatusGuard guard;
  auto top = Built<L>(c);
  const int32_t levels = top->LevelCount();
  ASSERT_GE(levels, c.minLevels);
  ASSERT_LE(levels, c.maxLevels);
  // The order is fixed: the twin is copied after the build and before the upload, which frees its
  // sources.
  const std::vector<TwinLevel> twin = Snapshot(*top);
  ASSERT_TRUE(top->UploadLevel(1));
  ASSERT_EQ(EqSolverStatusGet(), 0.0);
  ExpectOnlyLuFactorsOnHost(*top);
  // With two levels, level 1 is the LU level, so the checks for a level without a matrix apply
  // from three levels on.
  if (c.skip == 1 && levels >= 3) {
    auto* level1 = top->mNextLevel.get();
    EXPECT_TRUE(level1->IsMatrixSkipped());
    EXPECT_TRUE(Empty(level1->mDevValues) && Empty(level1->mDevDiagonal) &&
                Empty(level1->mDevInverseDiagonal));
    // The vectors are still needed there: the restricted b passes through this level and the
    // interpolated x comes back through it.
    EXPECT_FALSE(Empty(level1->mDevRhs) || Empty(level1->mDevSolution));
  }
  const int32_t n = c.rows.n;
  // The second right-hand side meets the vectors left by the first cycle, so a cycle that took up
  // old contents would differ from the twin.
  for (unsigned seed : {3u, 4u}) {
    const std::vector<double> b = fx::RandomVector(n, seed);
    EXPECT_LE(RelativeDifference(DeviceCycle(*top, b), TwinCycle(twin, 0, b)), 1e-12) << seed;
  }
  top->ReleaseDeviceSystem();
  ExpectNothingOnDevice(*top);
  top->Release();
  EXPECT_EQ(EqSolverStatusGet(), 0.0);
}

TEST(GpuAmgCycle, DeviceCycleEqualsTheHostTwinOnTheHostBackEnd) {
  for (const CycleCase& c : CycleCases()) CheckCycleAgainstTwin<CountingAmgLevel>(c);
}

class GpuAmgCycleOpenCl : public gputest::ClDeviceTest {};

TEST_F(GpuAmgCycleOpenCl, DeviceCycleEqualsTheHostTwin) {
  for (const CycleCase& c : CycleCases())
    CheckCycleAgainstTwin<ZSEqSolverOpenCLAmgPreconditioner>(c);
}

// The cycle as a stationary iteration x += M (b - A x) reduces the error by a steady factor.
TEST_F(GpuAmgCycleOpenCl, RepeatedCyclesReduceTheErrorSteadily) {
  StatusGuard guard;
  const CycleCase c{"poisson 60x60", fx::Poisson2D(60, 60), 0, 3, 8};
  auto top = Built<ZSEqSolverOpenCLAmgPreconditioner>(c);
  ASSERT_TRUE(top->UploadLevel(1));
  const int32_t n = c.rows.n;
  // b is made from a known solution, so the error itself can be measured and not just the
  // residual.
  const std::vector<double> exact = fx::RandomVector(n, 11);
  const std::vector<double> b = fx::Apply(c.rows, exact);
  std::vector<double> x(n, 0.0), factors;
  // x starts at zero, so the error before the first cycle has the norm of exact.
  double previous = fx::Norm(exact);
  for (int it = 0; it < 12; ++it) {
    const std::vector<double> ax = fx::Apply(c.rows, x);
    std::vector<double> r(n);
    for (int32_t i = 0; i < n; ++i) r[i] = b[i] - ax[i];
    const std::vector<double> z = DeviceCycle(*top, r);
    std::vector<double> e(n);
    for (int32_t i = 0; i < n; ++i) {
      x[i] += z[i];
      e[i] = x[i] - exact[i];
    }
    const double err = fx::Norm(e);
    factors.push_back(err / previous);
    previous = err;
  }
  // The first factor is left out because it depends on the random starting error. From the second
  // cycle on, each cycle must more than halve the error.
  for (size_t k = 1; k < factors.size(); ++k) EXPECT_LT(factors[k], 0.5) << k;
  // From the seventh cycle on, a factor may differ from the one before by at most 5 percent: after
  // 0.20 it must lie between 0.19 and 0.21.
  for (size_t k = 6; k < factors.size(); ++k)
    EXPECT_NEAR(factors[k], factors[k - 1], 0.05 * factors[k - 1]) << k;
}

// What crosses during one cycle: on every non-skipped level with a next level three products
// with the level matrix, and one restriction and one interpolation on every such level; only
// the coarsest level's b and x pass through the host.
TEST(GpuAmgCycle, OnlyTheCoarsestVectorsLeaveTheDevice) {
  for (int32_t skip : {0, 1}) {
    SCOPED_TRACE(skip);
    StatusGuard guard;
    const CycleCase c{"poisson 60x60", fx::Poisson2D(60, 60), skip, 3, 8};
    auto top = Built<CountingAmgLevel>(c);
    const int32_t levels = top->LevelCount();
    ASSERT_GE(levels, 3);
    ASSERT_TRUE(top->UploadLevel(1));
    const std::vector<double> b = fx::RandomVector(c.rows.n, 5);
    // Done before the counters are reset, so that loading b does not count as traffic of the
    // cycle.
    ASSERT_TRUE(top->mDev.Write(top->mDevRhs, b.data(), b.size() * sizeof(double)));
    // Every level has its own back end with its own counters, and so has the coarsest LU; the
    // totals need them all.
    auto all = [&](auto&& f) {
      for (CountingAmgLevel::Level* l = top.get(); l; l = l->mNextLevel.get()) {
        f(l->mDev);
        if (l->mCoarsestLu) f(l->mCoarsestLu->mDev);
      }
    };
    all([](CountingBackend& d) { d.ResetCounts(); });
    top->SolveSysEquations();
    int writes = 0, reads = 0, reductions = 0, products = 0, csr = 0;
    size_t readBytes = 0;
    all([&](CountingBackend& d) {
      writes += d.writes, reads += d.reads, reductions += d.reductions, products += d.products,
          csr += d.csrProducts, readBytes += d.readBytes;
    });
    int32_t coarsestRows = 0;
    // The loop runs to the end, so the value kept is that of the coarsest level.
    for (CountingAmgLevel::Level* l = top.get(); l; l = l->mNextLevel.get()) coarsestRows = l->mDeviceSize;
    // With four levels, skip 0 gives 3 smoothed levels, 9 products and 6 CSR products. Skip 1
    // gives 2 smoothed levels and 6 products but still 6 CSR products, as the skipped level
    // restricts and interpolates too.
    const int smoothed = (levels - 1) - skip;
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(readBytes, coarsestRows * sizeof(double));
    // The cycle forms no dot product or norm, so no scalar result has to come back from the
    // device.
    EXPECT_EQ(reductions, 0);
    EXPECT_EQ(products, 3 * smoothed);
    EXPECT_EQ(csr, 2 * (levels - 1));
  }
}

// A level with no active row returns at once; it touches nothing.
TEST(GpuAmgCycle, NoActiveRowsReturnsAtOnce) {
  StatusGuard guard;
  const CycleCase c{"poisson 60x60", fx::Poisson2D(60, 60), 0, 3, 8};
  auto top = Built<CountingAmgLevel>(c);
  ASSERT_TRUE(top->UploadLevel(1));
  top->mDev.ResetCounts();
  // Forced to zero after the upload, so the device data is in place and the early return rests on
  // this count alone.
  top->mActiveCount = 0;
  top->SolveSysEquations();
  EXPECT_EQ(top->mDev.products + top->mDev.csrProducts + top->mDev.writes + top->mDev.reads, 0);
}

// A refused device allocation stops the upload with -502; the deeper levels are not uploaded.
TEST(GpuAmgCycle, RefusedDeviceAllocationStopsTheUploadWithMinus502) {
  StatusGuard guard;
  const CycleCase c{"poisson 60x60", fx::Poisson2D(60, 60), 0, 3, 8};
  auto top = Built<CountingAmgLevel>(c);
  auto* level1 = top->mNextLevel.get();
  // The limit is set on level 1 alone, so the top's own allocations go through and the failure
  // arises one level down.
  level1->mDev.allocLimit = 2;
  EXPECT_FALSE(top->UploadLevel(1));
  EXPECT_EQ(EqSolverStatusGet(), -502);
  EXPECT_TRUE(Empty(level1->mNextLevel ? level1->mNextLevel->mDevRhs : level1->mDevRhs));
  // The top is not bound to the vectors of a coarse level whose upload failed.
  EXPECT_FALSE(top->mDevCoarseRhs.p);
}

}  // namespace
