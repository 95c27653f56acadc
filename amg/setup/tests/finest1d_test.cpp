// The double-finest hierarchy of one component: level 1 stays in the caller's double matrix,
// levels 2 and below are float arrays addressed with the level-1 row and entry offsets. The
// whole coarsening against the block form built from the float copy of level 1, the row sort
// on a rounding boundary, the storage repairs, the caller's matrix after every kind of end,
// and the reordering and boundary blocks of that form against the block form.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "front/context.h"
#include "partitions/storage.h"
#include "setup/bkblocks.h"
#include "setup/bkreorder.h"
#include "setup/strength.h"
#include "setup/tests/hierfix.h"
#include "setup/tests/partfix.h"

namespace {

using testsupport::SparseRows;

size_t ix(int i) { return static_cast<size_t>(i) - 1; }

// Component 1 in the double-finest form: the caller's double level 1 (a copy of m, changed in
// place by the coarsening) and the context's float arrays behind it: A1/JA1 over positions
// NNZ+1 .. capA, IA1 over rows N+1 .. capR.
struct Outside {
  SparseRows level1;
  amg::ComponentCoarsening<float> c;
  std::vector<float> estr = std::vector<float>(20, 0.0f), esdp = std::vector<float>(20, 0.0f);

  Outside(const SparseRows& m, int capA, int capR, int muliwf = 6) : level1(m) {
    const int nnz = m.nnz();
    EXPECT_TRUE(amgtest::loadBehindLevel1(m, capA, capR, 1));
    c.k = 1;
    c.N = m.n;
    c.NNZ = nnz;
    c.LBA = nnz + 1;
    c.NNZT = capA;
    c.NROWT = capR;
    c.MULIWF = muliwf;
    c.ESTR = estr.data();
    c.ESDP = esdp.data();
    c.CMPLXLM = c.REVLOPT;
    c.fine = {level1.a.data(), level1.ia.data(), level1.ja.data()};
  }
  Outside(const Outside&) = delete;
  Outside& operator=(const Outside&) = delete;

  void run() {
    ASSERT_TRUE(amg::createWorkArrays(c));
    amg::coarsenComponent(c);
  }
  void pass() { amg::CRSNGDRV<float>(amg::coarsenArgs(c), &c.fine); }

  static amg::AmgHierIdxGroup& X() { return amg::amgContext().AMGHIERIDX; }
  // The shared numbering: rows up to N and positions up to NNZ are the double level's.
  int ia(int i) const { return i <= c.N ? level1.ia[ix(i)] : X().IA(1)(i); }
  int ja(int p) const { return p <= c.NNZ ? level1.ja[ix(p)] : X().JA(1)(p); }
  float a(int p) const { return amg::amgContext().SAMGHIER.A(1)(p); }
  int imxa0(int l) const { return X().IMXA0(1)(l); }
};

// Everything of a finished hierarchy below level 1 that the solution phase reads, values as
// bits (for the bit-for-bit comparison of two double-finest runs).
std::vector<int64_t> contents(const Outside& h) {
  const amg::AmgHierIdxGroup& X = Outside::X();
  std::vector<int64_t> s = {h.c.NLEV, h.c.ISTUP, h.c.LUFLAG};
  for (int l = 1; l <= 20; ++l)
    for (auto* r : {&X.IMNA0, &X.IMXA0, &X.IMNAW, &X.IMXAW}) s.push_back((*r)(1)(l));
  const int last = h.imxa0(h.c.NLEV);
  for (int i = 1; i <= last; ++i) s.push_back(h.c.ICLR(i));
  for (int i = 1; i <= last + h.c.N + 1; ++i) s.push_back(X.IWF(1)(i));
  for (int i = h.c.N + 1; i <= last + 1; ++i) s.push_back(h.ia(i));
  for (int p = h.c.NNZ + 1; p < h.ia(last + 1); ++p) {
    s.push_back(h.ja(p));
    s.push_back(std::bit_cast<uint32_t>(h.a(p)));
  }
  return s;
}

// Every row of the caller's matrix holds its original entries, the diagonal first with its
// own row number in its column slot.
void expectOriginalRows(const SparseRows& now, const SparseRows& m) {
  ASSERT_EQ(now.ia, m.ia);
  int bad = 0;
  for (int i = 1; i <= m.n && bad < 3; ++i) {
    const int d = m.ia[ix(i)];
    std::multiset<std::pair<int, double>> was, is;
    for (int p = d; p < m.ia[ix(i + 1)]; ++p) {
      was.insert({m.ja[ix(p)], m.a[ix(p)]});
      is.insert({now.ja[ix(p)], now.a[ix(p)]});
    }
    if (now.ja[ix(d)] != i || now.a[ix(d)] != m.a[ix(d)] || was != is) {
      ++bad;
      ADD_FAILURE() << "row " << i << ": diagonal slot " << now.ja[ix(d)];
    }
  }
}

class AmgDoubleFinest : public amgtest::AmgTest {};

struct Problem {
  const char* name;
  SparseRows m;
};

std::vector<Problem> problems() {
  std::vector<Problem> p;
  p.push_back({"Poisson 3-D", testsupport::gridLaplacian(18, 18, 18).m});
  const testsupport::GridSystem e = testsupport::boxElasticity(14, 14, 14);
  p.push_back({"elasticity u", amgtest::lumped(testsupport::componentBlock(e.m, e.iu, 1))});
  return p;
}

// Levels 2 and below of the double-finest hierarchy against the block hierarchy of the float
// copy of level 1 (component 2 of the same context): the same level sizes, marks, chains,
// weight rows and matrix patterns, the values within 1e-6 of the largest magnitude of their
// row (matrix row or weight row); the caller's matrix keeps
// its entries per row. Transfer mode 2 compacts its injection levels through the offsets.
TEST_F(AmgDoubleFinest, HierarchyMatchesTheBlockFormOfTheFloatCopy) {
  for (const Problem& pb : problems()) {
    for (int mode : {0, 2}) {
      SCOPED_TRACE(std::string(pb.name) + " mode " + std::to_string(mode));
      amg::amgContextReset();
      const SparseRows& m = pb.m;
      Outside d(m, 6 * m.nnz(), 3 * m.n);
      amgtest::Component<float> b(m, 6 * m.nnz(), 3 * m.n, 6, 2);
      for (auto* c : {&d.c, &b.c}) {
        c->ITRMOD = mode;
        c->NTHREAD = 3;
      }
      d.run();
      b.run();
      ASSERT_EQ(d.c.IDERROR, 0);
      ASSERT_EQ(b.c.ISTUP, 0);
      ASSERT_EQ(d.c.ISTUP, 0);
      ASSERT_GE(b.c.NLEV, 3);
      EXPECT_EQ(d.c.NLEV, b.c.NLEV);
      EXPECT_EQ(d.c.LUFLAG, b.c.LUFLAG);
      EXPECT_EQ(d.c.MAXEND, b.c.MAXEND);
      EXPECT_EQ(d.c.CMPLXF, b.c.CMPLXF);
      const int L = std::min(d.c.NLEV, b.c.NLEV), last = b.imxa0(L);
      for (int l = 1; l <= L; ++l) {
        EXPECT_EQ(d.imxa0(l), b.imxa0(l)) << "level " << l;
        EXPECT_EQ(Outside::X().IMXAW(1)(l), b.imxaw(l)) << "level " << l;
      }
      ASSERT_EQ(d.imxa0(L), last);
      for (int i = 1; i <= last; ++i) ASSERT_EQ(d.c.ICLR(i), b.c.ICLR(i)) << "mark of row " << i;
      for (int l = 1; l <= L; ++l) EXPECT_EQ(d.c.ISTRFP(l), b.c.ISTRFP(l));
      for (int i = 1; i <= last + m.n + 1; ++i)
        ASSERT_EQ(Outside::X().IWF(1)(i), b.iwf(i)) << "IWF(" << i << ")";
      for (int i = m.n + 1; i <= last + 1; ++i) ASSERT_EQ(d.ia(i), b.ia(i)) << "IA(" << i << ")";
      // Every matrix row and weight row below level 1 (both start where the other form's
      // does): the same columns, the values within 1e-6 relative. The order inside a row
      // follows the row sort's exchanges, which may part on values that are equal in float.
      std::set<int> starts = {b.ia(last + 1)};
      for (int l = 2; l <= L; ++l) {
        // A compacted injection level keeps only its first entry.
        const bool gone = amg::injectionCompacted(Outside::X().IMNA0(2).data(),
                                                  Outside::X().IMXA0(2).data(), mode, l, L,
                                                  b.c.NMINCRS, b.c.NLEVMX);
        for (int i = b.imna0(l); i <= (gone ? b.imna0(l) : b.imxa0(l)); ++i) starts.insert(b.ia(i));
      }
      for (int w = 1; w <= b.imxaw(L - 1) + 1; ++w) starts.insert(b.iwf(w));
      double worst = 0;
      for (auto it = starts.begin(); std::next(it) != starts.end(); ++it) {
        std::map<int, double> x, y;
        for (int p = *it; p < *std::next(it); ++p) {
          x[d.ja(p)] = d.a(p);
          y[b.ja(p)] = b.a(p);
        }
        ASSERT_EQ(x.size(), y.size()) << "segment at " << *it;
        double scale = 0;
        for (const auto& [j, v] : y) scale = std::max(scale, std::abs(v));
        for (const auto& [j, v] : y) {
          ASSERT_EQ(x.count(j), 1u) << "column " << j << " of the segment at " << *it;
          worst = std::max(worst, std::abs(x[j] - v) / scale);
        }
      }
      EXPECT_LE(worst, 1e-6);
      // The elasticity values are not float numbers: the two forms must differ somewhere.
      if (pb.name != std::string("Poisson 3-D")) {
        EXPECT_GT(worst, 0.0);
      }
      expectOriginalRows(d.level1, m);
    }
  }
}

// Levels above the kernels' serial bound take the parallel steps in this form too (the step
// from the double level 1 and the deeper steps through the offsets): a 3-D Laplacian of 27,000
// equations on 1, 2 and 8 threads gives the same hierarchy bit for bit and the same caller's
// matrix.
TEST_F(AmgDoubleFinest, LargeLevelsDoNotDependOnTheThreadCount) {
  const SparseRows m = testsupport::gridLaplacian(30, 30, 30).m;
  std::vector<std::vector<int64_t>> seen;
  std::vector<SparseRows> callers;
  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    amg::amgContextReset();
    Outside d(m, 6 * m.nnz(), 3 * m.n);
    d.c.NMINCRS = 30;
    d.c.NTHREAD = threads;
    d.run();
    ASSERT_EQ(d.c.IDERROR, 0);
    ASSERT_EQ(d.c.ISTUP, 0);
    ASSERT_GE(d.c.NLEV, 4);
    EXPECT_GT(d.imxa0(2) - d.c.N, 10000);
    seen.push_back(contents(d));
    callers.push_back(d.level1);
  }
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_TRUE(seen[i] == seen[0]) << i;
    EXPECT_EQ(callers[i].ja, callers[0].ja) << i;
    EXPECT_EQ(callers[i].a, callers[0].a) << i;
  }
}

// The named driver on a fresh start: its row-sum test runs in double on the double level
// (bounds 1e-8): rows that sum to 5e-7 of their diagonals vanish for the float test but not
// here (LU flag 2, minimum size kept); rows that sum to zero give 1 and the size 30. Strategy
// 5 fills ESTR 0.98, 0.25, ... and ESDP 0.35, and the hierarchy is built.
TEST_F(AmgDoubleFinest, NamedDriverRowSumTestInDouble) {
  for (double rel : {5e-7, 0.0}) {
    SCOPED_TRACE(rel);
    amg::amgContextReset();
    SparseRows m = testsupport::gridLaplacian(30, 30, 1).m;
    for (int i = 1; i <= m.n; ++i) {
      double off = 0;
      for (int p = m.ia[ix(i)] + 1; p < m.ia[ix(i + 1)]; ++p) off += m.a[ix(p)];
      m.a[ix(m.ia[ix(i)])] = -off * (1 + rel);
    }
    int single = 0;
    const std::vector<float> af(m.a.begin(), m.a.end());
    amg::SROWSUMCHK(af.data(), m.ia.data(), m.ja.data(), m.n, single);
    EXPECT_EQ(single, 1);
    Outside h(m, 6 * m.nnz(), 3 * m.n);
    ASSERT_TRUE(amg::createWorkArrays(h.c));
    amg::AmgHierIdxGroup& X = Outside::X();
    amg::Alloc1<float>& A1 = amg::amgContext().SAMGHIER.A(1);
    int nsmall = 300, unused = 0;
    h.c.LUFLAG = 7;
    amg::SCRSNGDRV1D(&A1(m.nnz() + 1), h.estr.data(), h.esdp.data(), m.n, &X.IA(1)(m.n + 1),
                     &X.JA(1)(m.nnz() + 1), h.c.NROWT, h.c.NNZT, m.nnz(), 5, 1, 0, 2, unused,
                     X.IWF(1).data(), h.c.ICLR.data(), X.IMNA0(1).data(), X.IMXA0(1).data(),
                     X.IMNAW(1).data(), X.IMXAW(1).data(), h.c.ISTRFP.data(), nsmall, 5, 20,
                     h.c.CMPLX, h.c.CMPLXF, h.c.CMPLXLM, h.c.ISTUP, h.c.LUFLAG, h.c.NLEV,
                     h.c.IMAPOFF, h.c.ICRSFLG, h.c.IRESTRT, 0, h.level1.a.data(),
                     h.level1.ia.data(), h.level1.ja.data(), h.c.MAXEND, h.c.LENCLR, 0, 2);
    EXPECT_EQ(h.c.LUFLAG, rel > 0 ? 2 : 1);
    EXPECT_EQ(nsmall, rel > 0 ? 300 : 30);
    EXPECT_EQ(h.c.ISTUP, 0);
    EXPECT_EQ(h.c.ICRSFLG, 2);
    EXPECT_GE(h.c.NLEV, 2);
    EXPECT_EQ(h.estr[0], 0.98f);
    EXPECT_EQ(h.estr[1], 0.25f);
    EXPECT_EQ(h.esdp[5], 0.35f);
    expectOriginalRows(h.level1, m);
  }
}

// A level-1 row straddling a float rounding boundary: diagonal 1, couplings -0.25 + 1e-12,
// -1, 0.1 and -0.25 - 1e-12 in columns 2 .. 5 with ESTR 0.25 (threshold -0.25 in float). In
// double -0.25 + 1e-12 is weak (strong: columns 3, 5); in the float copy it rounds to -0.25
// and is strong (columns 3, 2, 5). The double values move unchanged.
TEST_F(AmgDoubleFinest, RowSortComparesTheDoubleValues) {
  const double e = 1e-12;
  const std::vector<double> vals = {1.0, -0.25 + e, -1.0, 0.1, -0.25 - e};
  std::vector<double> a1 = vals;
  std::vector<float> af(vals.begin(), vals.end());
  std::vector<int> ia = {1, 6}, ja1 = {1, 2, 3, 4, 5}, jaf = ja1;
  const float f[2] = {0.25f, 0.35f};
  int err = 0;
  amg::SRWSRTSNC01D(f, a1.data(), ia.data(), ja1.data(), 1, 1, 1, 0, err);
  amg::SRWSRTSNC01(f, af.data(), ia.data(), jaf.data(), 1, 1, 1, 0, err);
  EXPECT_EQ(ja1[0], 3);
  EXPECT_EQ(std::vector<int>(ja1.begin() + 1, ja1.end()), (std::vector<int>{3, 5, 4, 2}));
  EXPECT_EQ(std::vector<double>(a1.begin() + 1, a1.end()),
            (std::vector<double>{-1.0, -0.25 - e, 0.1, -0.25 + e}));
  EXPECT_EQ(jaf[0], 4);
  EXPECT_EQ(std::vector<int>(jaf.begin() + 1, jaf.end()), (std::vector<int>{3, 2, 5, 4}));
}

// The hierarchy repaired after forced shortages of positions (status 1), rows (status 2) and
// of the second row limit (status 3) equals the one built with ample storage, bit for bit.
TEST_F(AmgDoubleFinest, RepairedHierarchyEqualsTheAmpleOne) {
  const SparseRows m = testsupport::gridLaplacian(16, 16, 16).m;
  std::vector<int64_t> ample;
  {
    Outside h(m, 5 * m.nnz(), 3 * m.n);
    h.c.NMINCRS = 30;
    h.run();
    ASSERT_EQ(h.c.ISTUP, 0);
    ASSERT_EQ(h.c.repairs, 0);
    ASSERT_GE(h.c.NLEV, 4);
    ample = contents(h);
  }
  amg::amgContextReset();
  static std::set<int> seen;
  seen.clear();
  amg::RegrowthGuard<float> guard;
  using S = amg::AmgPrec<float>::Sizing;
  guard.routines().values = [](const int& K, const int& N, const int& L, const int& LBA,
                               int& LENA, const int& NNZB, const int& NSMALL, S& FACA,
                               const S& RATB, const float& FACTA, const int& ITERINF,
                               int& IDERROR) {
    seen.insert(1);
    amg::CHLJA<float>(K, N, L, LBA, LENA, NNZB, NSMALL, FACA, RATB, FACTA, ITERINF, IDERROR);
  };
  guard.routines().rows = [](const int& K, const int& N, int& LENR, const S& FACTR,
                             const int& ITERINF, int& IDERROR) {
    seen.insert(2);
    amg::CHLIA<float>(K, N, LENR, FACTR, ITERINF, IDERROR);
  };
  guard.routines().work = [](const int& K, const int& N, const int& MULIWF, int& LENCLR,
                             const int& ITERINF, int& STATUS) {
    seen.insert(3);
    amg::IWFREALLC(K, N, MULIWF, LENCLR, ITERINF, STATUS);
  };
  Outside h(m, m.nnz() + 50, m.n + 1, 2);
  h.c.NMINCRS = 30;
  h.c.REVLOPT = 1.05f;
  h.c.CSCAL = 1.4f;
  h.c.CMPLXLM = 1.05f / h.c.CSCAL;
  h.c.FACIA = h.c.FACIAW = 1;
  h.run();
  ASSERT_EQ(h.c.IDERROR, 0);
  EXPECT_EQ(seen, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(contents(h), ample);
  expectOriginalRows(h.level1, m);
}

// After every kind of end of a pass or of the set-up the caller's matrix has its entries per
// row, the diagonal first: a shortage of positions, rows or the second row limit, a matrix
// not suitable for AMG (604), and every failed allocation of a pass (2001).
TEST_F(AmgDoubleFinest, CallersMatrixIsWholeAfterEveryEnd) {
  const SparseRows m = testsupport::gridLaplacian(14, 14, 14).m;
  struct Short {
    const char* name;
    int capA, capR, muliwf, status;
  };
  for (const Short& s : {Short{"positions", m.nnz() + 200, 3 * m.n, 6, 1},
                         Short{"rows", 6 * m.nnz(), m.n + 10, 6, 2},
                         Short{"second row limit", 6 * m.nnz(), 3 * m.n, 6, 3}}) {
    SCOPED_TRACE(s.name);
    amg::amgContextReset();
    Outside h(m, s.capA, s.capR, s.muliwf);
    ASSERT_TRUE(amg::createWorkArrays(h.c));
    if (s.status == 3) h.c.LENCLR = m.n + 5;
    h.pass();
    EXPECT_EQ(h.c.ISTUP, s.status);
    expectOriginalRows(h.level1, m);
  }
  {
    // Positive couplings only: no strong coupling, level 1 alone with 2500 rows.
    SparseRows p = testsupport::gridLaplacian(50, 50, 1).m;
    for (int i = 1; i <= p.n; ++i)
      for (int q = p.ia[ix(i)] + 1; q < p.ia[ix(i + 1)]; ++q) p.a[ix(q)] = 0.5;
    amg::amgContextReset();
    Outside h(p, 3 * p.nnz(), 3 * p.n);
    h.c.ITERINF = -99;
    h.run();
    EXPECT_EQ(h.c.ISTUP, amg::kStatNotSuitable);
    EXPECT_EQ(h.c.IDERROR, amg::kApamgNotSuitable);
    expectOriginalRows(h.level1, p);
  }
  long long total = 0;
  {
    amg::amgContextReset();
    Outside h(m, 6 * m.nnz(), 3 * m.n);
    h.c.NMINCRS = 30;
    ASSERT_TRUE(amg::createWorkArrays(h.c));
    const long long before = amg::allocCount();
    h.pass();
    total = amg::allocCount() - before;
    ASSERT_EQ(h.c.ISTUP, 0);
  }
  ASSERT_GT(total, 10);
  for (long long n = 1; n <= total; ++n) {
    SCOPED_TRACE(n);
    amg::amgContextReset();
    Outside h(m, 6 * m.nnz(), 3 * m.n);
    h.c.NMINCRS = 30;
    ASSERT_TRUE(amg::createWorkArrays(h.c));
    {
      amgtest::FailNext fail(n);
      h.pass();
    }
    EXPECT_EQ(h.c.ISTUP, kApamgAllocFailed);
    expectOriginalRows(h.level1, m);
  }
}

// ---- reordering and boundary blocks ----

// A double-finest hierarchy (component 1) and its block-form copy (component 2: the double
// level rounded to float in front of the same float arrays), with boundary lists: every
// fourth row of each level, and only `few` rows of level 1 when few >= 0.
struct Partitioned {
  SparseRows m = testsupport::gridLaplacian(16, 16, 16).m;
  Outside h{m, 5 * m.nnz(), 3 * m.n};
  int nlev = 0;
  std::vector<int> nbpl, idbpl;

  explicit Partitioned(int few) {
    h.c.NMINCRS = 30;
    h.c.ITRMOD = 0;
    h.run();
    nlev = h.c.NLEV;
    amg::AmgContext& C = amg::amgContext();
    amg::AmgHierIdxGroup& X = C.AMGHIERIDX;
    const int last = h.imxa0(nlev), end = h.ia(last + 1);
    std::vector<float> a2;
    std::vector<int> ia2, ja2;
    for (int p = 1; p < end; ++p) {
      a2.push_back(p <= m.nnz() ? static_cast<float>(h.level1.a[ix(p)]) : h.a(p));
      ja2.push_back(h.ja(p));
    }
    for (int i = 1; i <= last + 1; ++i) ia2.push_back(h.ia(i));
    amgtest::putArray(C.SAMGHIER.A(2), a2);
    amgtest::putArray(X.IA(2), ia2);
    amgtest::putArray(X.JA(2), ja2);
    for (auto* r : {&X.IMNA0, &X.IMXA0, &X.IMNAW, &X.IMXAW, &X.IWF})
      amgtest::putArray((*r)(2), amgtest::arrayOf((*r)(1)));
    nbpl.push_back(1);
    for (int l = 1; l <= nlev; ++l) {
      int taken = 0;
      for (int r = X.IMNA0(1)(l); r <= h.imxa0(l); ++r)
        if ((l == 1 && few >= 0) ? taken < few && r % 97 == 5 : r % 4 == 0) {
          idbpl.push_back(r);
          ++taken;
        }
      nbpl.push_back(static_cast<int>(idbpl.size()) + 1);
    }
    amg::AmgPartnGroup& P = C.AMGPARTN;
    for (int k : {1, 2}) {
      amgtest::putArray(P.NBPL(k), nbpl);
      amgtest::putArray(P.IDBPL(k), idbpl);
    }
  }
};

// Reordering and blocks of the double-finest form through the two drivers, against the block
// form's routines on the copy: the same row order and IBKEND, level 1's block from the double
// matrix (its values exactly, columns as boundary entries), the deeper blocks with positions
// running on, the bound words; and the same when level 1 has no block (the deeper levels get
// theirs all the same).
TEST_F(AmgDoubleFinest, ReorderingAndBlocksMatchTheBlockForm) {
  for (int few : {-1, 3}) {
    SCOPED_TRACE(few < 0 ? "level 1 with a block" : "level 1 without a block");
    amg::amgContextReset();
    int err = 0;
    amg::DMALLOCPARA(0, err);
    Partitioned s(few);
    ASSERT_GE(s.nlev, 4);
    amg::AmgContext& C = amg::amgContext();
    amg::AmgHierIdxGroup& X = C.AMGHIERIDX;
    amg::AmgPartnGroup& P = C.AMGPARTN;
    amg::AmgBlkMtxGroup& B = C.AMGBLKMTX;
    const int nbplim = 10, mode = 0, nthr = 3;
    const int n1 = s.m.n;
    // The block form on component 2.
    const int X2 = std::min(s.nlev, 6);
    amgtest::putArray(P.IBKEND(2), std::vector<int>(s.idbpl.size(), 0));
    amg::REARRABKC<float>(C.SAMGHIER.A(2).data(), X.IA(2).data(), X.JA(2).data(),
                          X.IMNA0(2).data(), X.IMXA0(2).data(), X.IWF(2).data(),
                          X.IMNAW(2).data(), X2, mode, P.IDBPL(2).data(), P.NBPL(2).data(),
                          nbplim, P.IBKEND(2).data(), nthr, nullptr, 0, 0, err);
    ASSERT_EQ(err, 0);
    int T2 = 0, M2 = 1;
    amg::BKLEVCNT(X.IA(2).data(), P.IDBPL(2).data(), P.NBPL(2).data(), P.IBKEND(2).data(),
                  nbplim, mode, X2, T2, M2);
    std::vector<float> ad2(static_cast<size_t>(T2));
    std::vector<int> jad2(static_cast<size_t>(T2)), iad2(static_cast<size_t>(P.NBPL(2)(M2)));
    amg::SLASTDABK(C.SAMGHIER.A(2).data(), X.IA(2).data(), X.JA(2).data(), P.IDBPL(2).data(),
                   P.NBPL(2).data(), P.IBKEND(2).data(), ad2.data(), iad2.data(), jad2.data(),
                   nbplim, mode, X2, X.IMXA0(2).data(), X.IMNA0(2).data(), 0, err);
    // The double-finest form through the drivers.
    int lvcc[5] = {2, 3, 4, 5, 6};
    std::vector<std::vector<int>> nslc(5, std::vector<int>(6, 0));
    for (int c = 0; c < 5; ++c)
      if (lvcc[c] <= s.nlev) nslc[ix(c + 1)][0] = s.h.imxa0(lvcc[c]) - X.IMNA0(1)(lvcc[c]) + 1;
    const int lenr = static_cast<int>(X.IA(1).ubound()),
              lena = static_cast<int>(C.SAMGHIER.A(1).ubound());
    amg::SRPPGSSLDB(s.h.level1.a.data(), s.h.level1.ia.data(), s.h.level1.ja.data(), 4, 4, 1, mode, 1, 0,
                    lvcc, nthr, 0, nbplim, lenr, lena, n1, 0, 0, 0, 0, 0, nslc[0].data(),
                    nslc[1].data(), nslc[2].data(), nslc[3].data(), nslc[4].data(), 0, 0, 0, 0,
                    0, 0, 0, err);
    ASSERT_EQ(err, 0);
    const int deepest = std::min(s.nlev, 6);
    ASSERT_EQ(P.IBKEND(1).size(), s.nbpl[ix(deepest + 1)] - 1);
    const int nlev6[6] = {s.nlev, 0, 0, 0, 0, 0};
    amg::SGENABKC(s.h.level1.a.data(), s.h.level1.ia.data(), s.h.level1.ja.data(), 1, nbplim,
                  mode, 6, 4, 1, 0, lenr, lena, nthr, 0, 0, 0, 0, 0, 0, 0, err, nlev6);
    ASSERT_EQ(err, 0);
    // Row order and IBKEND.
    for (int e = 1; e < s.nbpl[ix(deepest + 1)]; ++e) {
      int L = 1;
      while (s.nbpl[ix(L + 1)] <= e) ++L;
      if (s.nbpl[ix(L + 1)] - s.nbpl[ix(L)] <= nbplim) continue;
      ASSERT_EQ(P.IBKEND(1)(e), P.IBKEND(2)(e)) << "entry " << e;
    }
    for (int p = 1; p <= s.m.nnz(); ++p) {
      ASSERT_EQ(s.h.level1.ja[ix(p)], X.JA(2)(p));
      ASSERT_EQ(static_cast<float>(s.h.level1.a[ix(p)]), C.SAMGHIER.A(2)(p));
    }
    for (int p = s.m.nnz() + 1; p <= X.JA(2).ubound(); ++p) {
      ASSERT_EQ(s.h.ja(p), X.JA(2)(p));
      ASSERT_EQ(s.h.a(p), C.SAMGHIER.A(2)(p));
    }
    expectOriginalRows(s.h.level1, s.m);
    // The blocks: level 1's from the double matrix, the rest running on.
    const int v = static_cast<int>(B.ADLBK1D.size());
    const bool level1Counts = s.nbpl[1] - s.nbpl[0] > nbplim;
    EXPECT_EQ(v > 0, level1Counts);
    ASSERT_EQ(v + (B.UBADLBK - B.LBADLBK + 1), T2);
    EXPECT_EQ(B.LBADLBK, v + 1);
    EXPECT_EQ(B.UBADLBK, T2);
    EXPECT_EQ(B.UBIADLBK, P.NBPL(2)(M2));
    for (int q = 1; q <= T2; ++q) {
      if (q <= v) {
        EXPECT_EQ(static_cast<float>(B.ADLBK1D(q)), ad2[ix(q)]);
        EXPECT_EQ(B.JADLBK1D(q), jad2[ix(q)]);
      } else {
        EXPECT_EQ(B.ADLBK(1)(q), ad2[ix(q)]);
        EXPECT_EQ(B.JADLBK(1)(q), jad2[ix(q)]);
      }
    }
    for (int e = 1; level1Counts && e <= s.nbpl[1]; ++e) EXPECT_EQ(B.IADLBK1D(e), iad2[ix(e)]);
    for (int e = B.LBIADLBK; e <= B.UBIADLBK; ++e) EXPECT_EQ(B.IADLBK(1)(e), iad2[ix(e)]);
    // Level 1's block rows are the double matrix's rows up to IBKEND with boundary columns.
    std::map<int, int> entryOf;
    for (int e = s.nbpl[0]; e < s.nbpl[1]; ++e) entryOf[s.idbpl[ix(e)]] = e;
    for (int e = s.nbpl[0]; level1Counts && e < s.nbpl[1]; ++e) {
      const int r = s.idbpl[ix(e)], d = s.h.level1.ia[ix(r)];
      int q = B.IADLBK1D(e);
      EXPECT_EQ(B.ADLBK1D(q), s.h.level1.a[ix(d)]);
      EXPECT_EQ(B.JADLBK1D(q), e);
      for (int j = d + 1; j <= P.IBKEND(1)(e); ++j) {
        ++q;
        EXPECT_EQ(B.ADLBK1D(q), s.h.level1.a[ix(j)]);
        EXPECT_EQ(B.JADLBK1D(q), entryOf.at(s.h.level1.ja[ix(j)]));
      }
    }
  }
}

// With no offsets (level 1 and the deeper levels in the same arrays, the level-1 values the
// same numbers in double) the two block routines of the double-finest form build the block
// form's blocks.
TEST_F(AmgDoubleFinest, BlocksWithoutOffsetsAreTheBlockFormsBlocks) {
  int err = 0;
  amg::DMALLOCPARA(0, err);
  Partitioned s(-1);
  amg::AmgContext& C = amg::amgContext();
  amg::AmgHierIdxGroup& X = C.AMGHIERIDX;
  const int nbplim = 10, mode = 2, lev = s.nlev;
  // IBKEND of the unreordered rows: the diagonal and every entry up to the row's fourth.
  std::vector<int> ibk;
  for (int e = 1; e < s.nbpl[ix(lev + 1)]; ++e) {
    const int r = s.idbpl[ix(e)];
    ibk.push_back(std::min(X.IA(2)(r) + 3, X.IA(2)(r + 1) - 1));
  }
  // Columns must be boundary rows of their level for IDTMP: point them at the row itself.
  const std::vector<int> ja = amgtest::arrayOf(X.JA(2));
  std::vector<int> jaB = ja;
  for (int e = 1; e < s.nbpl[ix(lev + 1)]; ++e) {
    const int r = s.idbpl[ix(e)];
    for (int j = X.IA(2)(r) + 1; j <= ibk[ix(e)]; ++j) jaB[ix(j)] = r;
  }
  const std::vector<float> a = amgtest::arrayOf(C.SAMGHIER.A(2));
  const std::vector<double> ad(a.begin(), a.end());
  const std::vector<int> ia = amgtest::arrayOf(X.IA(2));
  int T = 0, M = 1, v = 0, T1 = 0, F = 0, M1 = 1;
  amg::BKLEVCNT(ia.data(), s.idbpl.data(), s.nbpl.data(), ibk.data(), nbplim, mode, lev, T, M);
  amg::BKLEVCNT1D(ia.data(), ia.data(), s.idbpl.data(), s.nbpl.data(), ibk.data(), nbplim, mode,
                  lev, v, T1, 1, F, M1);
  ASSERT_GT(v, 0);
  ASSERT_GE(F, 3);
  EXPECT_EQ(T1, T);
  EXPECT_EQ(M1, M);
  std::vector<float> blk(static_cast<size_t>(T));
  std::vector<int> jblk(static_cast<size_t>(T)), iblk(static_cast<size_t>(s.nbpl[ix(M)]));
  amg::SLASTDABK(a.data(), ia.data(), jaB.data(), s.idbpl.data(), s.nbpl.data(), ibk.data(),
                 blk.data(), iblk.data(), jblk.data(), nbplim, mode, lev, X.IMXA0(2).data(),
                 X.IMNA0(2).data(), 0, err);
  const int lbi = s.nbpl[ix(F)], lba = v + 1;
  std::vector<double> b1(static_cast<size_t>(v));
  std::vector<int> jb1(static_cast<size_t>(v)), ib1(static_cast<size_t>(s.nbpl[1]));
  std::vector<float> bn(static_cast<size_t>(T - v));
  std::vector<int> jbn(static_cast<size_t>(T - v)), ibn(static_cast<size_t>(s.nbpl[ix(M)] - lbi + 1));
  amg::SLASTDABK1D(ad.data(), ia.data(), jaB.data(), a.data(), ia.data(), jaB.data(),
                   s.idbpl.data(), s.nbpl.data(), ibk.data(), b1.data(), ib1.data(), jb1.data(),
                   bn.data(), ibn.data(), jbn.data(), nbplim, mode, lev, 1, 1, lbi, lba,
                   X.IMXA0(2).data(), X.IMNA0(2).data(), 0, err);
  ASSERT_EQ(err, 0);
  for (int q = 1; q <= T; ++q) {
    EXPECT_EQ(q <= v ? static_cast<float>(b1[ix(q)]) : bn[ix(q - v)], blk[ix(q)]) << q;
    EXPECT_EQ(q <= v ? jb1[ix(q)] : jbn[ix(q - v)], jblk[ix(q)]) << q;
  }
  for (int e = 1; e <= s.nbpl[1]; ++e) EXPECT_EQ(ib1[ix(e)], iblk[ix(e)]);
  for (int e = lbi; e <= s.nbpl[ix(M)]; ++e) EXPECT_EQ(ibn[ix(e - lbi + 1)], iblk[ix(e)]);
}

}  // namespace
