// The component split of the device coupled solver: component matrices, index maps and
// coupling blocks against an extraction written here from the whole matrix (dense per
// component), their layouts, and the coupling product on the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gpu/clfixture.h"
#include "gpu/gpukrylov.h"
#include "gpu/gpuamgcoupled.h"
#include "gpu/hostamglevel.h"
#include "gpu/zseqamgopencl.h"
#include "gpu/zseqsolveropenclbicgstab.h"

namespace {

using gputest::HostAmgLevel;
using gputest::HostArray;
using gputest::HostGpuSolver;

using HostCoupled = ZSEqSolverGpuAmgCoupled<ZSEqSolverGpuBiCGStab<HostGpuSolver>, HostAmgLevel>;
using ClCoupled =
    ZSEqSolverGpuAmgCoupled<ZSEqSolverOpenCLBiCGStab, ZSEqSolverOpenCLAmgPreconditioner>;

struct StatusGuard {
  StatusGuard() { EqSolverStatusReset(); }
  ~StatusGuard() { EqSolverStatusReset(); }
};

using DenseRows = std::vector<std::vector<double>>;

// A system as the coupled solver receives it.
struct SplitCase {
  std::string name;
  fx::Rows rows;
  int32_t nc;
  std::vector<int32_t> active, coupled;
  // Local row of `markerOnlyEquation` in its component holds no coupling entry (-1: none).
  int32_t markerOnlyEquation = -1;
};

// What the split must give, computed from the full rows: per component the dense matrix in
// local numbering, the dense coupling rows over the device numbering and the index map.
struct Expected {
  std::vector<int32_t> device, component, local;  // per equation, -1 when none
  std::vector<DenseRows> matrix, coupling;
  std::vector<std::vector<int32_t>> map;
  int32_t deviceSize = 0;
};

Expected Extract(const SplitCase& c) {
  const int32_t n = c.rows.n, nc = c.nc;
  Expected e;
  e.device.assign(n, -1);
  e.local.assign(n, -1);
  e.component.assign(n, -1);
  std::vector<char> coupled(n, 0), active(n, 0);
  for (int32_t j : c.coupled) coupled[j] = 1;
  for (int32_t j : c.active) active[j] = 1;
  std::vector<int32_t> size(nc, 0);
  e.map.resize(nc);
  if (!c.coupled.empty()) {
    for (int32_t j : c.coupled) e.device[j] = 0, e.local[j] = 0, e.component[j] = 0;
    e.deviceSize = 1;
    size[0] = 1;
    e.map[0].push_back(0);
  }
  for (int32_t i = 0; i < n; ++i)
    if (active[i]) {
      const int32_t k = i % nc;
      e.device[i] = e.deviceSize++;
      e.component[i] = k;
      e.local[i] = size[k]++;
      e.map[k].push_back(e.device[i]);
    }
  for (int32_t k = 0; k < nc; ++k) {
    e.matrix.emplace_back(size[k], std::vector<double>(size[k], 0.0));
    e.coupling.emplace_back(size[k], std::vector<double>(e.deviceSize, 0.0));
  }
  for (int32_t i = 0; i < n; ++i) {
    if (!active[i] && !coupled[i]) continue;
    const int32_t k = e.component[i], li = e.local[i];
    for (auto& [j, v] : c.rows.r[i]) {
      if (e.device[j] < 0) continue;
      const int32_t kj = e.component[j];
      if (kj == k)
        e.matrix[k][li][e.local[j]] += v;
      else if (kj < k && active[i])
        e.coupling[k][li][e.device[j]] += v;
    }
  }
  return e;
}

DenseRows DenseOf(const AmgComponentArrays& m, int32_t nk) {
  DenseRows d(nk, std::vector<double>(nk, 0.0));
  for (int32_t l = 0; l < nk; ++l) {
    d[l][l] += m.values[l];
    for (const int32_t* s : {m.lowerRowStart, m.upperRowStart})
      for (int32_t q = s[l]; q < s[l + 1]; ++q) d[l][m.colIndex[q]] += m.values[q];
  }
  return d;
}

void ExpectNear(const DenseRows& got, const DenseRows& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t r = 0; r < want.size(); ++r)
    for (size_t q = 0; q < want[r].size(); ++q)
      ASSERT_NEAR(got[r][q], want[r][q], 1e-13 * std::max(1.0, std::fabs(want[r][q])))
          << what << " row " << r << " column " << q;
}

// The coupled solver loaded with the case, the whole system uploaded, the components counted,
// created and extracted.
template <class S>
std::unique_ptr<S> Split(const SplitCase& c, SplitCsrMatrix& s, std::vector<double>& b,
                         std::vector<double>& x, std::vector<int32_t>& coupled) {
  std::unique_ptr<S> solver;
  if constexpr (std::is_same_v<S, HostCoupled>)
    solver = std::make_unique<S>(c.nc, "trace");
  else
    solver = std::make_unique<S>(c.nc);
  s = fx::ToSplit(c.rows);
  b.assign(c.rows.n, 1.0);
  x.assign(c.rows.n, 0.5);
  coupled = c.coupled;
  solver->SetSize(c.rows.n);
  solver->SetMatrix(s.lowerRowStart.data(), s.upperRowStart.data(), s.colIndex.data(),
                    s.values.data(), b.data(), x.data());
  solver->SetCoupledDofs(static_cast<int32_t>(coupled.size()), coupled.data());
  solver->SetActiveDofs(static_cast<int32_t>(c.active.size()), c.active.data());
  EXPECT_TRUE(solver->UploadSystem(1));
  solver->CountComponentDofs();
  for (int32_t k = 0; k < c.nc; ++k) EXPECT_TRUE(solver->CreateComponentPreconditioner(k));
  solver->ExtractComponentMatrices();
  EXPECT_EQ(EqSolverStatusGet(), 0.0);
  return solver;
}

template <class T>
std::vector<T> ReadBack(HostCoupled& s, const HostArray& a, int32_t n) {
  std::vector<T> v(n);
  EXPECT_TRUE(s.mDev.Read(a, v.data(), n * sizeof(T)));
  return v;
}

// The checks of one case on the host back end.
void CheckSplit(const SplitCase& c) {
  SCOPED_TRACE(c.name);
  StatusGuard guard;
  SplitCsrMatrix s;
  std::vector<double> b, x;
  std::vector<int32_t> coupled;
  auto solver = Split<HostCoupled>(c, s, b, x, coupled);
  const Expected e = Extract(c);
  ASSERT_EQ(solver->mDeviceSize, e.deviceSize);
  for (int32_t k = 0; k < c.nc; ++k) {
    SCOPED_TRACE("component " + std::to_string(k));
    const int32_t nk = static_cast<int32_t>(e.map[k].size());
    ASSERT_EQ(solver->mComponentSize[k], nk);
    const AmgComponentArrays& m = solver->mComponentArrays[k];
    HostAmgLevel& level = *solver->mComponents[k];
    EXPECT_EQ(level.mActiveCount, nk);
    EXPECT_EQ(level.mBothTriangles, k == 0);
    for (int32_t l = 0; l < nk; ++l) EXPECT_EQ(m.activeDofs[l], l);
    // Split storage: diagonals, then the lower entries, then the upper entries, each part in
    // row order, filled exactly to the counted sizes.
    EXPECT_EQ(m.lowerRowStart[0], nk);
    EXPECT_EQ(m.lowerRowStart[nk], nk + solver->mComponentLower[k]);
    EXPECT_EQ(m.upperRowStart[0], m.lowerRowStart[nk]);
    EXPECT_EQ(m.upperRowStart[nk], solver->mComponentEntries[k]);
    for (int32_t l = 0; l < nk; ++l) {
      int32_t zeroColumns = 0;
      for (int32_t q = m.lowerRowStart[l]; q < m.lowerRowStart[l + 1]; ++q) {
        EXPECT_LT(m.colIndex[q], l);
        zeroColumns += m.colIndex[q] == 0;
      }
      for (int32_t q = m.upperRowStart[l]; q < m.upperRowStart[l + 1]; ++q)
        EXPECT_GT(m.colIndex[q], l);
      EXPECT_LE(zeroColumns, 1) << "the coupled columns of a row form one entry";
    }
    ExpectNear(DenseOf(m, nk), e.matrix[k], "matrix");
    // Index map.
    for (int32_t l = 0; l < nk; ++l) EXPECT_EQ(solver->mHostIndexMap[k][l], e.map[k][l]) << l;
    const std::vector<int32_t> devMap = ReadBack<int32_t>(*solver, solver->mDevIndexMap[k], nk);
    EXPECT_EQ(devMap, std::vector<int32_t>(e.map[k].begin(), e.map[k].end()));
    // Coupling block: markers, entries, closing marker; the host copies are gone.
    EXPECT_FALSE(solver->mHostCouplingRowIndex[k] || solver->mHostCouplingColumns[k] ||
                 solver->mHostCouplingValues[k]);
    const std::vector<int32_t> rowIndex =
        ReadBack<int32_t>(*solver, solver->mDevCouplingRowIndex[k], nk + 1);
    if (k == 0) {
      EXPECT_EQ(solver->mCouplingCount[0], 0);
      EXPECT_EQ(rowIndex, std::vector<int32_t>(nk + 1, 0));
      continue;
    }
    const int32_t count = solver->mCouplingCount[k];
    ASSERT_EQ(count, rowIndex[nk] + 1);
    const std::vector<int32_t> cols = ReadBack<int32_t>(*solver, solver->mDevCouplingColumns[k], count);
    const std::vector<double> vals = ReadBack<double>(*solver, solver->mDevCouplingValues[k], count);
    DenseRows got(nk, std::vector<double>(e.deviceSize, 0.0));
    for (int32_t r = 0; r <= nk; ++r) {
      ASSERT_EQ(cols[rowIndex[r]], -1) << r;
      EXPECT_EQ(vals[rowIndex[r]], 0.0);
      if (r == nk) break;
      ASSERT_LT(rowIndex[r], rowIndex[r + 1]);
      int32_t toCoupled = 0;
      for (int32_t q = rowIndex[r] + 1; q < rowIndex[r + 1]; ++q) {
        ASSERT_GE(cols[q], 0);
        got[r][cols[q]] += vals[q];
        toCoupled += cols[q] == 0 && !c.coupled.empty();
      }
      EXPECT_LE(toCoupled, 1);
    }
    ExpectNear(got, e.coupling[k], "coupling block");
  }
  if (c.markerOnlyEquation >= 0) {
    const int32_t k = c.markerOnlyEquation % c.nc, l = e.local[c.markerOnlyEquation];
    const std::vector<int32_t> rowIndex =
        ReadBack<int32_t>(*solver, solver->mDevCouplingRowIndex[k], solver->mComponentSize[k] + 1);
    EXPECT_EQ(rowIndex[l + 1] - rowIndex[l], 1) << "a marker without entries";
  }
  solver->ReleaseDeviceSystem();
  for (int32_t k = 0; k < c.nc; ++k) EXPECT_FALSE(solver->mHostIndexMap[k]);
  solver->ReleaseComponents();
  EXPECT_FALSE(solver->mComponents[0]);
}

// Row i replaced by its diagonal and entries to `columns` (both triangles keep the pattern:
// the transposed entries are added too).
void SetRow(fx::Rows& m, int32_t i, const std::vector<int32_t>& columns) {
  for (int32_t r = 0; r < m.n; ++r)
    if (r != i)
      std::erase_if(m.r[r], [&](const auto& t) { return t.first == i; });
  m.r[i] = {{i, 10.0}};
  for (int32_t j : columns) {
    m.r[i].push_back({j, -0.5 - 0.01 * j});
    m.r[j].push_back({i, -0.25 - 0.01 * j});
  }
}

std::vector<int32_t> Without(int32_t n, const std::set<int32_t>& out) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < n; ++i)
    if (!out.count(i)) v.push_back(i);
  return v;
}

std::vector<SplitCase> SplitCases() {
  std::vector<SplitCase> t;
  // Node by node, every equation active: all couplings of later components go to the blocks.
  t.push_back({"nc 3, node by node", fx::RandomRows(120, 8, 1), 3, fx::Iota(120), {}});
  // Inactive equations are dropped wherever they appear; a coupled set in the middle.
  {
    std::set<int32_t> out{7, 14, 21, 28, 35, 50, 51, 61};
    t.push_back({"nc 3, inactive equations and a coupled set", fx::RandomRows(120, 8, 2), 3,
                 Without(120, out), {50, 51, 61}});
  }
  // Coupled members above the last active equation, with j mod nc = 1 and 2, reached from
  // rows of every component through both parts, two of them in one row.
  {
    fx::Rows m = fx::RandomRows(120, 8, 3);
    SetRow(m, 103, {4, 5, 6, 110});
    SetRow(m, 110, {5, 9, 103, 118});
    SetRow(m, 118, {4, 6, 8});
    std::set<int32_t> out;
    for (int32_t i = 101; i < 120; ++i) out.insert(i);
    t.push_back({"nc 3, coupled set above the last active equation", m, 3, Without(120, out),
                 {103, 110, 118}});
  }
  // A row of component 1 whose only couplings point to component 2.
  {
    fx::Rows m = fx::RandomRows(60, 6, 4);
    SetRow(m, 7, {8, 11, 14});
    t.push_back({"nc 3, a row coupled only to a later component", m, 3, fx::Iota(60), {}, 7});
  }
  t.push_back({"nc 1, the whole active system", fx::RandomRows(80, 7, 5), 1,
               Without(80, {3, 40}), {}});
  t.push_back({"nc 1 with a coupled set", fx::RandomRows(80, 7, 6), 1, Without(80, {10, 20, 79}),
               {10, 20, 79}});
  t.push_back({"nc 6", fx::RandomRows(120, 10, 7), 6, Without(120, {0, 59}), {0, 59}});
  return t;
}

TEST(GpuAmgSplit, ComponentMatricesMapsAndCouplingBlocksEqualTheDenseExtraction) {
  for (const SplitCase& c : SplitCases()) CheckSplit(c);
}

TEST(GpuAmgSplit, ComponentCountsOutsideOneToSixAreRefused) {
  for (int32_t nc : {0, 7, -1}) {
    StatusGuard guard;
    HostCoupled s(nc, "trace");
    EXPECT_EQ(EqSolverStatusGet(), -101) << nc;
    EXPECT_EQ(s.mComponentCount, 0);
  }
}

// A refused device array in the upload of the maps and blocks sets -502, which releases the
// object.
TEST(GpuAmgSplit, RefusedUploadOfTheBlocksSetsMinus502) {
  using CountingCoupled = ZSEqSolverGpuAmgCoupled<
      ZSEqSolverGpuBiCGStab<ZSEqSolverGpu<gputest::CountingBackend>>, HostAmgLevel>;
  StatusGuard guard;
  const SplitCase c = SplitCases()[0];
  const SplitCsrMatrix s0 = fx::ToSplit(c.rows);
  SplitCsrMatrix s = s0;
  std::vector<double> b(c.rows.n, 1.0), x(c.rows.n, 0.0);
  CountingCoupled solver(c.nc, "trace");
  solver.SetSize(c.rows.n);
  solver.SetMatrix(s.lowerRowStart.data(), s.upperRowStart.data(), s.colIndex.data(),
                   s.values.data(), b.data(), x.data());
  solver.SetCoupledDofs(0, nullptr);
  solver.SetActiveDofs(c.rows.n, c.active.data());
  ASSERT_TRUE(solver.UploadSystem(1));
  solver.CountComponentDofs();
  for (int32_t k = 0; k < c.nc; ++k) ASSERT_TRUE(solver.CreateComponentPreconditioner(k));
  // The coupling values of component 1 are the first device doubles the upload asks for.
  solver.mDev.allocLimit = solver.mDev.allocations;
  solver.ExtractComponentMatrices();
  EXPECT_EQ(EqSolverStatusGet(), -502);
  EXPECT_FALSE(solver.mComponents[0] || solver.mHostIndexMap[0] || solver.mEquationState);
}

// The coupling blocks multiplied on the device equal the products with the whole matrix's
// entries.
class GpuAmgSplitOpenCl : public gputest::ClDeviceTest {};

TEST_F(GpuAmgSplitOpenCl, CouplingProductsEqualTheWholeMatrixEntries) {
  for (size_t which : {0u, 2u}) {
    const SplitCase c = SplitCases()[which];
    SCOPED_TRACE(c.name);
    StatusGuard guard;
    SplitCsrMatrix s;
    std::vector<double> b, x;
    std::vector<int32_t> coupled;
    auto solver = Split<ClCoupled>(c, s, b, x, coupled);
    const Expected e = Extract(c);
    const std::vector<double> z = fx::RandomVector(e.deviceSize, 17);
    ClSolverBackend& dev = solver->mDev;
    ClBuffer dz;
    ASSERT_TRUE(dev.AllocDoubles(e.deviceSize, dz));
    ASSERT_TRUE(dev.Write(dz, z.data(), z.size() * sizeof(double)));
    for (int32_t k = 1; k < c.nc; ++k) {
      const int32_t nk = solver->mComponentSize[k];
      ClBuffer result;
      ASSERT_TRUE(dev.AllocDoubles(nk, result));
      ASSERT_EQ(ClCouplingMatVec(solver->mCouplingCount[k], nk, solver->mDevCouplingRowIndex[k],
                                 solver->mDevCouplingColumns[k], solver->mDevCouplingValues[k],
                                 solver->mDevSegmentSums, dz, result),
                CL_SUCCESS);
      std::vector<double> got(nk);
      ASSERT_TRUE(dev.Read(result, got.data(), nk * sizeof(double)));
      for (int32_t l = 0; l < nk; ++l) {
        double want = 0.0;
        for (int32_t d = 0; d < e.deviceSize; ++d) want += e.coupling[k][l][d] * z[d];
        EXPECT_NEAR(got[l], want, 1e-12 * std::max(1.0, std::fabs(want))) << k << " " << l;
      }
      std::vector<int32_t> map(nk);
      ASSERT_TRUE(dev.Read(solver->mDevIndexMap[k], map.data(), nk * sizeof(int32_t)));
      EXPECT_EQ(map, e.map[k]);
      result.Release();
    }
    dz.Release();
    solver->ReleaseDeviceSystem();
    for (int32_t k = 0; k < c.nc; ++k) {
      EXPECT_EQ(solver->mDevIndexMap[k].mem, nullptr);
      EXPECT_EQ(solver->mDevCouplingValues[k].mem, nullptr);
    }
  }
}

}  // namespace
