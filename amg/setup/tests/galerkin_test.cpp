// The Galerkin coarse operator: one coarsening step of generated and hand-made levels against
// P^T A P formed densely here from the weight rows (identity rows for C points, zero rows for
// mark 0), the entry order (diagonal, then first appearance), the F-point chains, the
// capacity limit and the failed allocations.
#include "setup/galerkin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "setup/tests/families.h"
#include "setup/tests/stepfix.h"
#include "testsupport/sparsegen.h"

namespace {

using amgtest::HandRow;
using amgtest::Level;
using amgtest::Step;

// The interpolation of a step before the Galerkin product: per fine row its P row as
// (coarse column, weight).
template <class V>
std::vector<std::vector<std::pair<int, double>>> prolongation(const Step<V>& s) {
  std::vector<std::vector<std::pair<int, double>>> p(s.n + 1);
  for (int i = 1; i <= s.n; ++i) {
    if (s.iclr[i] > 0) p[i].emplace_back(s.iclr[i], 1.0);
    for (const auto& [c, w] : s.weights(i)) p[i].emplace_back(c, double(w));
  }
  return p;
}

// Row i of the sorted level as (column, value), diagonal first.
template <class V>
std::vector<std::pair<int, double>> rowOf(const Level<V>& l, int i) {
  std::vector<std::pair<int, double>> r{{i, double(l.a[l.ia[i]])}};
  for (int q = l.ia[i] + 1; q < l.ia[i + 1]; ++q) r.emplace_back(l.ja[q], double(l.a[q]));
  return r;
}

// Runs the interpolation and the Galerkin product on level l with marks, and checks the
// coarse rows against the dense product, the entry order and the chains.
template <class V>
void checkStep(const Level<V>& l, const std::vector<int>& marks, float estr) {
  Step<V> s(l, marks);
  s.estr = V(estr);
  s.interp();
  ASSERT_EQ(s.status, 0);
  const auto P = prolongation(s);
  std::vector<int> fpoints;
  for (int i = 1; i <= s.n; ++i)
    if (s.iclr[i] < 0) fpoints.push_back(i);
  const int n = s.n, c0 = s.imna0[2], nc = s.coarseRows();
  s.galerkin();
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.imnaw[2], s.imxaw[1] + 1);

  // Dense P^T A P and the scale |P|^T |A| |P| (the rounding bound of every entry).
  std::vector<double> G(size_t(nc) * nc, 0.0), S(G.size(), 0.0);
  for (int i = 1; i <= n; ++i)
    for (const auto& [j, aij] : rowOf(l, i))
      for (const auto& [ci, wi] : P[i])
        for (const auto& [cj, wj] : P[j]) {
          const size_t at = size_t(ci - c0) * nc + size_t(cj - c0);
          G[at] += wi * aij * wj;
          S[at] += std::abs(wi * aij * wj);
        }
  const double tol = amgtest::kSingle<V> ? 1e-6 : 1e-13;
  for (int c = c0; c < c0 + nc; ++c) {
    // The fine C point of coarse row c and the F points interpolating from it.
    int ic = 0;
    for (int i = 1; i <= n; ++i)
      if (s.iclr[i] == c) ic = i;
    ASSERT_GT(ic, 0);
    // Reference order: diagonal, then first appearance along the C point's own row, then the
    // rows of the interpolating F points in ascending order (F columns through their P rows).
    std::vector<int> order{c};
    auto see = [&](int col) {
      if (std::find(order.begin(), order.end(), col) == order.end()) order.push_back(col);
    };
    auto through = [&](int j) {
      for (const auto& [cj, w] : P[j]) see(cj);
    };
    for (const auto& [j, v] : rowOf(l, ic))
      if (j != ic) through(j);
    for (int f : fpoints) {
      bool from = false;
      for (const auto& [cf, w] : P[f]) from = from || cf == c;
      if (!from) continue;
      for (const auto& [j, v] : rowOf(l, f)) through(j);
    }
    std::vector<int> got;
    for (int p = s.ia[c]; p < s.ia[c + 1]; ++p) {
      got.push_back(s.ja[p]);
      const size_t at = size_t(c - c0) * nc + size_t(s.ja[p] - c0);
      EXPECT_NEAR(double(s.a[p]), G[at], tol * S[at]) << "coarse (" << c << "," << s.ja[p] << ")";
      S[at] = -1;  // seen
    }
    EXPECT_EQ(got, order) << "coarse row " << c;
    for (int d = 0; d < nc; ++d)
      EXPECT_FALSE(S[size_t(c - c0) * nc + size_t(d)] > 0) << "missing (" << c << "," << d + c0 << ")";
  }
  EXPECT_GE(s.high, s.ia[c0 + nc] - 1);
  // Chains: from ISTRFP through -ICLR, the F points in ascending order, then last+1.
  std::vector<int> chain;
  for (int f = s.istrfp[1]; f <= n; f = -s.iclr[f]) {
    chain.push_back(f);
    ASSERT_LT(s.iclr[f], 0);
  }
  EXPECT_EQ(chain, fpoints);
}

template <class T>
class AmgGalerkin : public amgtest::AmgTest {};
TYPED_TEST_SUITE(AmgGalerkin, amgtest::Families);

TYPED_TEST(AmgGalerkin, GeneratedLevelsGiveTheDenseProduct) {
  using V = TypeParam;
  std::vector<std::pair<std::string, testsupport::SparseRows>> fx;
  fx.emplace_back("Poisson", testsupport::gridLaplacian(10, 9, 5).m);
  fx.emplace_back("anisotropic", testsupport::anisotropicLaplacian(12, 8, 5, 1, 0.001, 0.1).m);
  const testsupport::GridSystem el = testsupport::boxElasticity(4, 3, 3);
  for (int k = 1; k <= 3; ++k)
    fx.emplace_back("elasticity " + std::to_string(k), testsupport::componentBlock(el.m, el.iu, k));
  for (auto& [what, m] : fx)
    for (float estr : {0.25f, 0.98f}) {
      SCOPED_TRACE(what + " " + std::to_string(estr));
      Level<V> l = amgtest::levelOf<V>(m);
      const std::vector<int> marks = amgtest::sortAndSplit(l, estr);
      checkStep(l, std::vector<int>(marks.begin() + 1, marks.end()), estr);
    }
}

TYPED_TEST(AmgGalerkin, HandLevels) {
  using V = TypeParam;
  constexpr int C = 1, F = -1, Z = 0;
  struct HandCase {
    std::string what;
    std::vector<HandRow> rows;
    std::vector<int> marks;
  };
  const std::vector<HandCase> cases = {
      {"no F point", {{4, {{2, -1}}, {{3, 0.5}}}, {4, {{1, -1}}, {}}, {3, {}, {}}}, {C, C, C}},
      {"C point coupled only to mark 0, nothing interpolates",
       {{4, {}, {{2, -1}}}, {4, {}, {}}, {4, {{4, -1}}, {}}, {4, {}, {}}},
       {C, Z, F, C}},
      {"two F points interpolating from the same coarse points",
       {{4, {{3, -1}, {4, -1}}, {}},
        {4, {{3, -1}, {4, -1}}, {}},
        {4, {{1, -1}, {2, -1}}, {{4, 0.2}}},
        {4, {{1, -1}, {2, -1}}, {{3, 0.2}}}},
       {C, C, F, F}},
      {"every mark 0", {{4, {}, {}}, {4, {}, {}}}, {Z, Z}},
  };
  for (const HandCase& c : cases) {
    SCOPED_TRACE(c.what);
    checkStep(amgtest::handLevel<V>(c.rows), c.marks, 0.25f);
  }
  // A level without F points chains nothing: ISTRFP is last + 1.
  Step<V> s(amgtest::handLevel<V>(cases[0].rows), cases[0].marks);
  s.interp();
  s.galerkin();
  EXPECT_EQ(s.istrfp[1], 4);
}

TYPED_TEST(AmgGalerkin, CapacityReachedExactlyByTheLastEntry) {
  using V = TypeParam;
  Level<V> l = amgtest::levelOf<V>(testsupport::gridLaplacian(9, 7, 1).m);
  const std::vector<int> m = amgtest::sortAndSplit(l, 0.25f);
  const std::vector<int> marks(m.begin() + 1, m.end());
  auto run = [&](int capacity) {
    Step<V> s(l, marks);
    s.interp();
    EXPECT_EQ(s.status, 0);
    s.capacity = capacity;
    s.galerkin();
    return s;
  };
  const Step<V> big = run(static_cast<int>(Step<V>(l, marks).a.size()) - 1);
  ASSERT_EQ(big.status, 0);
  const int last = big.ia[big.imxa0[2] + 1] - 1;
  const Step<V> exact = run(last);
  EXPECT_EQ(exact.status, 0);
  EXPECT_EQ(exact.a, big.a);
  EXPECT_EQ(exact.ja, big.ja);
  EXPECT_EQ(exact.ia, big.ia);
  const Step<V> short1 = run(last - 1);
  EXPECT_EQ(short1.status, 1);
  // The rerun after enlarging starts the step again and gives the same level bit for bit.
  const Step<V> again = run(last + 10);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.a, big.a);
  EXPECT_EQ(again.ja, big.ja);
  EXPECT_EQ(again.ia, big.ia);
  EXPECT_EQ(again.iclr, big.iclr);
}

TYPED_TEST(AmgGalerkin, FailedAllocationsStopWithTheirLabels) {
  using V = TypeParam;
  const std::string name = amgtest::kSingle<V> ? "SGALOP01" : "DGALOP01";
  const Level<V> l =
      amgtest::handLevel<V>({{2, {}, {}}, {2, {}, {}}, {2, {{1, -1}, {2, -1}}, {}}});
  size_t k = 0;
  for (const char* array : {" AWT", " JAWT"}) {
    Step<V> s(l, {1, 1, -1});
    s.interp();
    {
      amgtest::FailNext fail(name + array);
      s.galerkin();
    }
    EXPECT_EQ(s.status, kApamgAllocFailed);
    ASSERT_EQ(this->stub.count(), ++k);
    EXPECT_EQ(this->stub.stops()[k - 1].label, name + array);
  }
}

// The double-finest first step: level 1 kept in double (same sorted order as its float copy,
// values from the system), the weights of the float copy. Level 2 equals P^T A1 P formed here
// in double and rounded per entry, with the block form's structure on the float copy.
class AmgGalerkinDoubleFinest : public amgtest::AmgTest {};

// Runs SGALOP01D for the step s (interpolation done) with level 1 in double from m.
void galerkinDoubleFinest(Step<float>& s, const testsupport::SparseRows& m) {
  std::vector<double> a1(size_t(s.nnz) + 1, 0.0);
  std::vector<int> ia1(s.ia.begin(), s.ia.begin() + s.n + 2), ja1(s.ja.begin(), s.ja.begin() + s.nnz + 1);
  for (int i = 1; i <= s.n; ++i)
    for (int q = ia1[i]; q < ia1[i + 1]; ++q) {
      const int j = q == ia1[i] ? i : ja1[q];
      a1[q] = m.at(i, j);
    }
  const int k = 2, lo = s.imna0[k], hi = 2 * s.n + 5;
  s.ia[lo] = s.iwf[s.imxaw[1] + 1];
  s.icg2.assign(hi - lo + 1, -7);
  s.idf2.assign(hi - lo + 1, -7);
  const int nrow1 = s.n, nnz1 = s.nnz, rowlim = 2 * s.n + 3;
  amg::SGALOP01D(k, s.status, a1.data() + 1, ia1.data() + 1, ja1.data() + 1,
                 s.a.data() + 1 + nnz1, s.ia.data() + 1 + nrow1, s.ja.data() + 1 + nnz1,
                 s.iwf.data() + 1, s.imna0.data() + 1, s.imxa0.data() + 1, s.imnaw.data() + 1,
                 s.imxaw.data() + 1, s.iclr.data() + 1, s.r.data() + 1, s.istrfp.data() + 1,
                 s.high, s.icg2.data(), s.idf2.data(), lo, hi, nrow1, rowlim, nnz1, s.capacity,
                 0);
}

TEST_F(AmgGalerkinDoubleFinest, LevelTwoIsTheRoundedDoubleProduct) {
  std::vector<std::pair<std::string, testsupport::SparseRows>> fx;
  fx.emplace_back("Poisson", testsupport::gridLaplacian(9, 8, 6).m);
  const testsupport::GridSystem el = testsupport::boxElasticity(4, 3, 3);
  fx.emplace_back("elasticity 1", testsupport::componentBlock(el.m, el.iu, 1));
  for (auto& [what, m] : fx)
    for (float estr : {0.25f, 0.98f}) {
      SCOPED_TRACE(what + " " + std::to_string(estr));
      Level<float> l = amgtest::levelOf<float>(m);
      const std::vector<int> mk = amgtest::sortAndSplit(l, estr);
      const std::vector<int> marks(mk.begin() + 1, mk.end());
      Step<float> blk(l, marks), dbl(l, marks);
      blk.estr = dbl.estr = estr;
      blk.interp();
      dbl.interp();
      ASSERT_EQ(blk.status, 0);
      ASSERT_EQ(dbl.status, 0);
      const auto P = prolongation(dbl);
      blk.galerkin();
      galerkinDoubleFinest(dbl, m);
      ASSERT_EQ(blk.status, 0);
      ASSERT_EQ(dbl.status, 0);
      EXPECT_EQ(dbl.imnaw[2], blk.imnaw[2]);
      EXPECT_EQ(dbl.istrfp[1], blk.istrfp[1]);
      EXPECT_EQ(dbl.iclr, blk.iclr);
      EXPECT_EQ(dbl.high, blk.high);
      const int c0 = dbl.imna0[2], nc = dbl.coarseRows();
      // Same rows and entry order as the block form on the float copy.
      for (int c = c0; c <= c0 + nc; ++c) ASSERT_EQ(dbl.ia[c], blk.ia[c]);
      for (int p = dbl.ia[c0]; p < dbl.ia[c0 + nc]; ++p) ASSERT_EQ(dbl.ja[p], blk.ja[p]);
      // Dense P^T A1 P in double from the double level and the float weights.
      std::vector<double> G(size_t(nc) * nc, 0.0), S(G.size(), 0.0);
      for (int i = 1; i <= dbl.n; ++i)
        for (int q = l.ia[i]; q < l.ia[i + 1]; ++q) {
          const int j = q == l.ia[i] ? i : l.ja[q];
          const double aij = m.at(i, j);
          for (const auto& [ci, wi] : P[i])
            for (const auto& [cj, wj] : P[j]) {
              const size_t at = size_t(ci - c0) * nc + size_t(cj - c0);
              G[at] += wi * aij * wj;
              S[at] += std::abs(wi * aij * wj);
            }
        }
      for (int c = c0; c < c0 + nc; ++c)
        for (int p = dbl.ia[c]; p < dbl.ia[c + 1]; ++p) {
          const size_t at = size_t(c - c0) * nc + size_t(dbl.ja[p] - c0);
          EXPECT_NEAR(double(dbl.a[p]), double(float(G[at])), 1e-6 * S[at])
              << "coarse (" << c << "," << dbl.ja[p] << ")";
        }
    }
}

// The offset member on the same arrays received from their elements NROW1+1 and NNZ1+1 is
// the block form bit for bit, whatever the offsets.
TEST_F(AmgGalerkinDoubleFinest, OffsetMemberIsTheBlockForm) {
  Level<float> l = amgtest::levelOf<float>(testsupport::gridLaplacian(8, 7, 5).m);
  const std::vector<int> mk = amgtest::sortAndSplit(l, 0.25f);
  const std::vector<int> marks(mk.begin() + 1, mk.end());
  Step<float> blk(l, marks);
  blk.interp();
  ASSERT_EQ(blk.status, 0);
  for (const auto& [nrow1, nnz1] : {std::pair{0, 0}, std::pair{5, 17}, std::pair{l.last, 0}}) {
    SCOPED_TRACE(std::to_string(nrow1) + " " + std::to_string(nnz1));
    Step<float> ref = blk, off = blk;
    ref.galerkin();
    const int k = 2, lo = off.imna0[k], hi = 2 * off.n + 5, rowlim = 2 * off.n + 3;
    off.ia[lo] = off.iwf[off.imxaw[1] + 1];
    off.icg2.assign(hi - lo + 1, -7);
    off.idf2.assign(hi - lo + 1, -7);
    amg::SGALOP01C(k, off.status, off.a.data() + 1 + nnz1, off.ia.data() + 1 + nrow1,
                   off.ja.data() + 1 + nnz1, off.iwf.data() + 1, off.imna0.data() + 1,
                   off.imxa0.data() + 1, off.imnaw.data() + 1, off.imxaw.data() + 1,
                   off.iclr.data() + 1, off.r.data() + 1, off.istrfp.data() + 1, off.high,
                   off.icg2.data(), off.idf2.data(), lo, hi, nrow1, rowlim, nnz1, off.capacity,
                   0);
    ASSERT_EQ(ref.status, 0);
    ASSERT_EQ(off.status, 0);
    EXPECT_EQ(off.a, ref.a);
    EXPECT_EQ(off.ja, ref.ja);
    EXPECT_EQ(off.ia, ref.ia);
    EXPECT_EQ(off.iclr, ref.iclr);
    EXPECT_EQ(off.istrfp, ref.istrfp);
    EXPECT_EQ(off.high, ref.high);
  }
}

TEST_F(AmgGalerkinDoubleFinest, FailedAllocationsStopWithTheirLabels) {
  const testsupport::SparseRows m = testsupport::gridLaplacian(4, 3, 1).m;
  Level<float> l = amgtest::levelOf<float>(m);
  const std::vector<int> mk = amgtest::sortAndSplit(l, 0.25f);
  size_t k = 0;
  for (const char* label : {"SGALOP01D AWT", "SGALOP01D JAWT"}) {
    Step<float> s(l, std::vector<int>(mk.begin() + 1, mk.end()));
    s.interp();
    {
      amgtest::FailNext fail(label);
      galerkinDoubleFinest(s, m);
    }
    EXPECT_EQ(s.status, kApamgAllocFailed);
    ASSERT_EQ(stub.count(), ++k);
    EXPECT_EQ(stub.stops()[k - 1].label, label);
  }
}

}  // namespace
