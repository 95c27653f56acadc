// The set-up driver of the single family on one full-storage component with level 1 kept in
// double precision: the layout it leaves (A1/JA1 behind the system's entries, IA1 behind its
// rows, the form recorded), the system matrix after it, and its hierarchy, coarsest factors
// and partitions against the block form built from the same system, on 1 and 4 threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "setup/coarselu.h"
#include "setup/recovery.h"
#include "setup/tests/setupfix.h"

namespace {

using amgtest::ComponentSystem;
using amgtest::SetupCall;

class AmgSetupDoubleFinest : public amgtest::AmgTest {};

ComponentSystem oneComponent(const testsupport::SparseRows& m) {
  ComponentSystem s;
  s.m = m;
  s.iu.assign(static_cast<size_t>(m.n), 1);
  for (int i = 1; i <= m.n; ++i) s.node.push_back(i);
  return s;
}

// The matrix without its stored zeros off the diagonal (the block form's level 1 leaves them
// out, the system matrix of the other form keeps them: the comparison needs the same entries).
testsupport::SparseRows withoutZeros(const testsupport::SparseRows& m) {
  testsupport::SparseRows r;
  r.n = m.n;
  r.ia.push_back(1);
  for (int i = 1; i <= m.n; ++i) {
    for (int p = m.ia[size_t(i - 1)]; p < m.ia[size_t(i)]; ++p)
      if (m.ja[size_t(p - 1)] == i || m.a[size_t(p - 1)] != 0.0) {
        r.ja.push_back(m.ja[size_t(p - 1)]);
        r.a.push_back(m.a[size_t(p - 1)]);
      }
    r.ia.push_back(int(r.a.size()) + 1);
  }
  return r;
}

// Rows of a matrix stored in A/JA as column -> value; a row's entries are [begin, end).
using Row = std::map<int, double>;
template <class V>
Row rowOf(const amg::Alloc1<V>& A, const amg::Alloc1<int32_t>& JA, int begin, int end) {
  Row r;
  for (int p = begin; p < end; ++p) r[JA(p)] = double(A(p));
  return r;
}

// Largest difference of two rows against the larger magnitude of the first (-1: patterns
// differ).
double rowDiff(const Row& a, const Row& b) {
  if (a.size() != b.size()) return -1;
  double big = 0, d = 0;
  for (const auto& [j, v] : a) {
    const auto it = b.find(j);
    if (it == b.end()) return -1;
    big = std::max(big, std::abs(v));
    d = std::max(d, std::abs(v - it->second));
  }
  return big > 0 ? d / big : d;
}

// Everything of component 1's hierarchy below level 1 as rows: the matrix rows of levels 2 ..
// NLEV (a level's last row ends where its weights begin, the split of the block form moves
// that slot) and the weight rows of levels 1 .. NLEV-1.
std::vector<Row> coarseRows(int nlev) {
  const amg::AmgContext& C = amg::amgContext();
  const amg::AmgHierIdxGroup& H = C.AMGHIERIDX;
  const amg::Alloc1<float>& A = C.SAMGHIER.A(1);
  const amg::Alloc1<int32_t>&IA = H.IA(1), &JA = H.JA(1), &IWF = H.IWF(1);
  const auto lv = [&](const amg::Comp6<amg::Alloc1<int32_t>>& x, int l) { return x(1)(l); };
  std::vector<Row> rows;
  for (int l = 2; l <= nlev; ++l)
    for (int r = lv(H.IMNA0, l); r <= lv(H.IMXA0, l); ++r) {
      int end = IA(r + 1);
      if (r == lv(H.IMXA0, l) && l < nlev) end = std::min(end, IWF(lv(H.IMNAW, l)));
      rows.push_back(rowOf(A, JA, IA(r), end));
    }
  for (int l = 1; l < nlev; ++l)
    for (int k = lv(H.IMNAW, l); k <= lv(H.IMXAW, l); ++k)
      rows.push_back(rowOf(A, JA, IWF(k), IWF(k + 1)));
  return rows;
}

// What the comparison reads of one finished set-up.
struct Built {
  int nlev = 0;
  std::vector<int> ranges;            // IMNA0, IMXA0, IMNAW, IMXAW of levels 1 .. NLEV
  std::vector<int> map;               // IWF up to the last weight row's end
  std::vector<Row> rows;
  std::vector<double> au, al;         // coarsest factors
  amgtest::ContextImage partitions;   // the thread partitions of the levels
  std::vector<Row> blockRows;         // boundary blocks of all levels, level 1 first
};

Built builtOf(int nlev, bool outside) {
  const amg::AmgContext& C = amg::amgContext();
  const amg::AmgHierIdxGroup& H = C.AMGHIERIDX;
  Built b;
  b.nlev = nlev;
  for (int l = 1; l <= nlev; ++l)
    for (const auto* x : {&H.IMNA0, &H.IMXA0, &H.IMNAW, &H.IMXAW}) b.ranges.push_back((*x)(1)(l));
  const int lastWeight = nlev > 1 ? H.IMXAW(1)(nlev - 1) + 1 : 0;
  for (int i = 1; i <= lastWeight; ++i) b.map.push_back(H.IWF(1)(i));
  b.rows = coarseRows(nlev);
  for (int64_t i = 1; i <= C.AMGLUFAC.AU(1).size(); ++i) b.au.push_back(C.AMGLUFAC.AU(1)(i));
  for (int64_t i = 1; i <= C.AMGLUFAC.AL(1).size(); ++i) b.al.push_back(C.AMGLUFAC.AL(1)(i));
  amgtest::ContextImage all = amgtest::contextImage({});
  for (const char* name : {"NBP1", "IDBP1", "NBPL1", "IDBPL1", "NBPX1", "IDBPX1", "NBPXL1",
                           "IDBPXL1", "NMAX", "NMAXL"}) {
    const auto it = all.find(std::string("AMGPARTN.") + name);
    if (it != all.end()) b.partitions[it->first] = it->second;
  }
  // Boundary-block rows: level 1's from the double block in this form, the others from the
  // float block (over the bound words' ranges), columns as they are stored.
  const amg::AmgBlkMtxGroup& K = C.AMGBLKMTX;
  if (outside && K.IADLBK1D.allocated())
    for (int64_t i = 1; i + 1 <= K.IADLBK1D.size(); ++i)
      b.blockRows.push_back(rowOf(K.ADLBK1D, K.JADLBK1D, K.IADLBK1D(i), K.IADLBK1D(i + 1)));
  const int first = outside ? K.LBIADLBK : 1;
  if (K.IADLBK(1).allocated() && K.UBADLBK > 1)
    for (int i = first; i < K.UBIADLBK; ++i)
      b.blockRows.push_back(rowOf(K.ADLBK(1), K.JADLBK(1), K.IADLBK(1)(i), K.IADLBK(1)(i + 1)));
  return b;
}

// One set-up of the single family in either form; the caller checks the outcome.
struct SetUp1 {
  SetupCall<float> call;
  SetUp1(const ComponentSystem& s, int threads, int npreq, int i1d) : call(s, threads, npreq, 1) {
    call.X.I1D = i1d;
    call.X.NPARROW = 100;  // partitions and boundary blocks on the first levels
    call.X.NBSMAX = 8;
    call.run();
  }
};

// The double-finest set-up against the block form of the same system: the same hierarchy
// (rows equal for Poisson, within float rounding of the level-1 values for elasticity), the
// same coarsest factors and partitions, and the layout and the system matrix as the form asks;
// everything the same on 1 and 4 threads.
TEST_F(AmgSetupDoubleFinest, HierarchyIsTheBlockFormsWithLevelOneInTheSystem) {
  struct Case {
    const char* name;
    testsupport::SparseRows m;
    double tol;
  };
  const testsupport::GridSystem e = testsupport::boxElasticity(10, 10, 10);
  const std::vector<Case> cases = {
      {"Poisson 3-D", testsupport::gridLaplacian(12, 12, 12).m, 0.0},
      {"elasticity u", withoutZeros(amgtest::lumped(testsupport::componentBlock(e.m, e.iu, 1))),
       1e-5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ComponentSystem s = oneComponent(c.m);
    const int n = s.m.n, nnz = s.m.nnz();
    ASSERT_GE(n, 1000);
    for (int npreq : {0, 3}) {
      SCOPED_TRACE(npreq);
      amg::amgContextReset();
      SetUp1 block(s, 4, npreq, 0);
      ASSERT_LE(block.call.X.IDERROR, 1);
      ASSERT_EQ(amg::amgContext().AMGHIERIDX.LEVEL1D, 0);
      const Built ref = builtOf(block.call.X.NLEV[0], false);
      std::vector<amgtest::ContextImage> images;
      for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        amg::amgContextReset();
        SetUp1 one(s, threads, npreq, 1);
        const amg::SetupAmgArgs<float>& X = one.call.X;
        ASSERT_LE(X.IDERROR, 1);
        ASSERT_EQ(X.ISTUP[0], 0);
        const amg::AmgContext& C = amg::amgContext();
        const amg::AmgHierIdxGroup& H = C.AMGHIERIDX;
        // The layout.
        EXPECT_EQ(H.LEVEL1D, 1);
        EXPECT_EQ(X.NNZB[0], nnz);
        EXPECT_EQ(C.SAMGHIER.A(1).lbound(), nnz + 1);
        EXPECT_EQ(H.JA(1).lbound(), nnz + 1);
        EXPECT_EQ(H.IA(1).lbound(), n + 1);
        EXPECT_EQ(H.IMNA0(1)(2), n + 1);
        EXPECT_GE(X.NLEV[0], 3);
        EXPECT_EQ(C.SAMGHIER.RHS(1).size(), X.NROWT[0]);
        EXPECT_GE(X.NROWT[0], H.IMXA0(1)(X.NLEV[0]));
        // The system matrix: the same rows, diagonal first.
        for (int i = 1; i <= n; ++i) {
          const size_t b = size_t(s.m.ia[size_t(i - 1)] - 1), e1 = size_t(s.m.ia[size_t(i)] - 1);
          ASSERT_EQ(one.call.columns[b], i) << i;
          Row before, after;
          for (size_t p = b; p < e1; ++p) {
            before[s.m.ja[p]] = s.m.a[p];
            after[one.call.columns[p]] = one.call.values[p];
          }
          ASSERT_EQ(before, after) << i;
        }
        // The hierarchy against the block form's.
        const Built got = builtOf(X.NLEV[0], true);
        EXPECT_EQ(got.nlev, ref.nlev);
        EXPECT_EQ(got.ranges, ref.ranges);
        EXPECT_EQ(got.map, ref.map);
        ASSERT_EQ(got.rows.size(), ref.rows.size());
        double worst = 0;
        for (size_t r = 0; r < got.rows.size(); ++r) {
          const double d = rowDiff(ref.rows[r], got.rows[r]);
          ASSERT_GE(d, 0.0) << "row " << r;
          worst = std::max(worst, d);
        }
        EXPECT_LE(worst, c.tol);
        ASSERT_EQ(got.au.size(), ref.au.size());
        ASSERT_EQ(got.al.size(), ref.al.size());
        EXPECT_GT(got.au.size(), 1u);  // factorised
        double big = 0, d = 0;
        for (size_t i = 0; i < got.au.size(); ++i) {
          big = std::max(big, std::abs(ref.au[i]));
          d = std::max(d, std::abs(got.au[i] - ref.au[i]));
        }
        for (size_t i = 0; i < got.al.size(); ++i) d = std::max(d, std::abs(got.al[i] - ref.al[i]));
        EXPECT_LE(d, c.tol * 100 * big);
        // Partitions and boundary blocks (with parts only). The partitioner reads the rows in
        // their stored order, which the strength sort of the elasticity rows sets from values
        // that differ by the rounding of level 1: there the partitions are the form's own.
        if (c.tol == 0.0) {
          EXPECT_EQ(amgtest::firstDifference(got.partitions, ref.partitions), "");
        }
        if (npreq != 0) {
          EXPECT_GT(C.AMGBLKMTX.ADLBK1D.size(), 0);
          EXPECT_EQ(C.AMGBLKMTX.LBADLBK, C.AMGBLKMTX.ADLBK1D.size() + 1);
        }
        if (npreq != 0 && c.tol == 0.0) {
          ASSERT_EQ(got.blockRows.size(), ref.blockRows.size());
          for (size_t r = 0; r < got.blockRows.size(); ++r)
            ASSERT_EQ(rowDiff(ref.blockRows[r], got.blockRows[r]), 0.0) << "block row " << r;
        }
        images.push_back(amgtest::contextImage({"AMGPARTN.NTHBK"}));
      }
      EXPECT_EQ(amgtest::firstDifference(images[0], images[1]), "");
    }
  }
}

// A hierarchy of one level keeps its factors from the system matrix itself; the row storage
// regrown during the coarsening still leaves IA1 starting at row N1+1.
TEST_F(AmgSetupDoubleFinest, OneLevelAndARegrownRowStore) {
  {
    const ComponentSystem s = oneComponent(testsupport::gridLaplacian(6, 5, 1).m);
    SetUp1 one(s, 1, 0, 1);
    const amg::SetupAmgArgs<float>& X = one.call.X;
    ASSERT_LE(X.IDERROR, 1);
    ASSERT_EQ(X.NLEV[0], 1);
    EXPECT_EQ(amg::amgContext().AMGHIERIDX.LEVEL1D, 1);
    EXPECT_EQ(X.LUFLAG[0], 2);
    // The factors solve the system (double precision).
    const amg::AmgLuFacGroup& L = amg::amgContext().AMGLUFAC;
    std::vector<double> b(size_t(s.m.n)), x;
    for (int i = 1; i <= s.m.n; ++i) b[size_t(i - 1)] = std::sin(double(i));
    x = b;
    amg::DCMLUSOLVE(L.AU(1).data(), L.AL(1).data(), L.IAU(1).data(), L.JAU(1).data(),
                    L.IAL(1).data(), L.JAL(1).data(), x.data(), s.m.n, L.IPVT(1).data());
    const std::vector<double> ax = testsupport::multiply(s.m, x);
    for (int i = 0; i < s.m.n; ++i) EXPECT_NEAR(ax[size_t(i)], b[size_t(i)], 1e-12);
  }
  {
    // A row factor too small for the coarse rows: the row store is regrown.
    const ComponentSystem s = oneComponent(testsupport::gridLaplacian(14, 14, 14).m);
    amg::amgContextReset();
    SetUp1 ample(s, 1, 0, 1);
    ASSERT_LE(ample.call.X.IDERROR, 1);
    const Built ref = builtOf(ample.call.X.NLEV[0], true);
    amg::amgContextReset();
    amg::RegrowthGuard<float> guard;
    static int rowRepairs = 0;
    rowRepairs = 0;
    guard.routines().rows = [](const int& k, const int& n, int& lenr, const float& factr,
                               const int& iterinf, int& iderror) {
      ++rowRepairs;
      amg::CHLIA<float>(k, n, lenr, factr, iterinf, iderror);
    };
    SetupCall<float> call(s, 1, 0, 1);
    call.X.I1D = 1;
    call.X.FACIA = 1.05f;
    call.X.FACIAW = 1.05f;
    call.run();
    const amg::SetupAmgArgs<float>& X = call.X;
    ASSERT_LE(X.IDERROR, 1);
    EXPECT_GE(rowRepairs, 1);
    EXPECT_EQ(amg::amgContext().AMGHIERIDX.IA(1).lbound(), s.m.n + 1);
    const Built got = builtOf(X.NLEV[0], true);
    EXPECT_EQ(got.ranges, ref.ranges);
    EXPECT_EQ(got.rows, ref.rows);
    EXPECT_EQ(got.au, ref.au);
  }
}

}  // namespace
