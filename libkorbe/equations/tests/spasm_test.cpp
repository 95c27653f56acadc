// Assembly into the sparse matrix, the constraint zones and skyline blocks against a dense
// assembly of the same element matrices; the support values on the diagonal; a parallel
// assembly by colours on 1 and 8 threads.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "equations/sparsk.h"
#include "equations/tests/eqfix.h"
#include "equations/tests/tetbox.h"
#include "unitio/fview.h"

namespace {

// Dense n x n matrix, 1-based.
struct Dense {
  int n;
  std::vector<double> v;
  explicit Dense(int size) : n(size), v(static_cast<size_t>(size) * size, 0.0) {}
  double& operator()(int i, int j) { return F2<double>(v.data(), n)(i, j); }
};

// A 10-node box numbered in node order with the face x = 0 held, its structure built by
// SPCNT1, and one random symmetric element matrix per element.
struct Assembled {
  tetbox::Mesh m;
  std::vector<int> id, ia, ja;
  std::vector<int> lm;  // rows of 30 equation numbers
  std::vector<std::vector<double>> se;
  int neq = 0, nd = 0;

  explicit Assembled(int nnm) : m(tetbox::box(2, 2, 1, nnm, 9)) {
    resetEngineState();
    ModsizBlock& M = engineState().MODSIZ;
    M.NSN = m.nsn;
    M.NSF = 3;
    nd = 3 * nnm;
    int mcon = 0;
    std::vector<int> table = tetbox::connectionTable(m, mcon);
    id.assign(static_cast<size_t>(m.nsn) * 3, 0);
    F2<int> ID(id.data(), 3, m.nsn);
    for (int n = 1; n <= m.nsn; ++n)
      if (m.xyz[n - 1][0] == 0.0)
        for (int j = 1; j <= 3; ++j) ID(j, n) = 1;
    std::vector<int> order(m.nsn);
    std::iota(order.begin(), order.end(), 1);
    neq = numberEquations(id.data(), table.data(), order.data(), m.nsn, 3);
    M.NAW = 1 << 20;
    ia.resize(neq + 1);
    ja.resize(M.NAW);
    const int neq1 = neq + 1;
    SPCNT1(table.data(), id.data(), ja.data(), ia.data(), mcon, neq1);
    lm.resize(static_cast<size_t>(nd) * m.nele);
    F2<int> LM(lm.data(), nd, m.nele);
    for (int e = 1; e <= m.nele; ++e)
      for (int k = 1; k <= nnm; ++k)
        for (int j = 1; j <= 3; ++j) LM(3 * (k - 1) + j, e) = ID(j, m.node(e, k));
    std::mt19937 rng(5);
    for (int e = 1; e <= m.nele; ++e) se.push_back(eqfix::randomPacked(nd, rng));
  }
  const int* lmOf(int e) const { return &F2<const int>(lm.data(), nd)(1, e); }
  int nnz() const { return engineState().MODSIZ.NNZ; }

  // Element matrices added densely: every pair of local freedoms with equations.
  Dense dense() const {
    Dense k(neq);
    for (int e = 1; e <= m.nele; ++e) {
      F1<const int> L(lmOf(e), nd);
      for (int i = 1; i <= nd; ++i)
        for (int j = 1; j <= nd; ++j)
          if (L(i) > 0 && L(j) > 0) k(L(i), L(j)) += eqfix::packedAt(se[e - 1], nd, i, j);
    }
    return k;
  }
};

// The sparse coefficients equal the dense upper triangle at every stored position, and the
// dense matrix has nothing outside the stored positions.
void expectSparseEqualsDense(const Assembled& s, const std::vector<double>& ak, Dense k,
                             double tol) {
  F1<const int> IA(s.ia.data()), JA(s.ja.data());
  F1<const double> AK(ak.data());
  for (int r = 1; r <= s.neq; ++r) {
    for (int p = IA(r); p < IA(r + 1); ++p) {
      ASSERT_NEAR(AK(p), k(r, JA(p)), tol) << "(" << r << ", " << JA(p) << ")";
      k(r, JA(p)) = 0.0;
    }
    for (int c = r; c <= s.neq; ++c) ASSERT_EQ(k(r, c), 0.0) << "(" << r << ", " << c << ")";
  }
}

TEST(Assembly, PackedIndex) {
  struct Case {
    int nd, i, j, k;
  };
  for (const Case& c : {Case{4, 2, 3, 6},
                        {4, 3, 2, 6},
                        {4, 4, 4, 10},
                        {4, 1, 1, 1},
                        {4, 1, 4, 4},
                        {4, 2, 2, 5},
                        {30, 30, 30, 465},
                        {30, 2, 1, 2}}) {
    int k = 0;
    PKINDX(c.nd, c.i, c.j, k);
    EXPECT_EQ(k, c.k) << c.nd << ": (" << c.i << ", " << c.j << ")";
  }
}

// Every key of ascending rows of 1 to 12 columns is found at its place; a missing key stops.
TEST(Assembly, AddressSearch) {
  for (int len = 1; len <= 12; ++len) {
    std::vector<int> ja(len + 4, -1);
    F1<int> JA(ja.data());
    for (int k = 1; k <= len; ++k) JA(k + 2) = 10 * k + 3;
    for (int k = 1; k <= len; ++k) {
      int pos = -1;
      SPSRCH(ja.data(), 3, len + 2, JA(k + 2), pos);
      EXPECT_EQ(pos, k + 2) << "length " << len << " key " << k;
    }
    int pos = -1;
    EXPECT_THROW(SPSRCH(ja.data(), 3, len + 2, 14, pos), EngineStop) << len;
    EXPECT_EQ(pos, 0);
  }
}

TEST(Assembly, SparseEqualsDense) {
  for (const int nnm : {4, 10}) {
    SCOPED_TRACE(nnm);
    const Assembled s(nnm);
    std::vector<double> ak(s.nnz(), 0.0);
    // Elements in their order; each coefficient gets its additions in element order, as in
    // the dense sum.
    for (int e = 1; e <= s.m.nele; ++e)
      SPADDM(s.lmOf(e), s.se[e - 1].data(), s.ia.data(), s.ja.data(), ak.data(), s.nd);
    expectSparseEqualsDense(s, ak, s.dense(), 0.0);

    // The same through ASMSPA without constraints.
    std::vector<double> ak2(s.nnz(), 0.0);
    const int zero = 0, one = 1, col0 = 0;
    for (int e = 1; e <= s.m.nele; ++e)
      ASMSPA(s.lmOf(e), s.se[e - 1].data(), s.ia.data(), s.ja.data(), ak2.data(), s.nd, zero, zero,
             zero, zero, one, &col0, nullptr, nullptr, zero, nullptr, nullptr, nullptr);
    EXPECT_EQ(ak2, ak);
  }
}

// Two local freedoms on one equation: both orders are added, the diagonal receives both; an
// equation 0 adds nothing; a missing position stops.
TEST(Assembly, SharedAndMissingEquations) {
  // Row 1: columns 1, 2, 4; row 2: 2, 4; row 3: 3; row 4: 4.
  const std::vector<int> ia = {1, 4, 6, 7, 8};
  const std::vector<int> ja = {1, 2, 4, 2, 4, 3, 4};
  const std::vector<int> lm = {2, 0, 4, 2};
  std::mt19937 rng(3);
  const std::vector<double> se = eqfix::randomPacked(4, rng);
  std::vector<double> ak(7, 0.0);
  SPADDM(lm.data(), se.data(), ia.data(), ja.data(), ak.data(), 4);
  auto s = [&](int i, int j) { return eqfix::packedAt(se, 4, i, j); };
  const std::vector<double> want = {
      0, 0, 0, s(1, 1) + s(1, 4) + s(4, 1) + s(4, 4), s(1, 3) + s(4, 3), 0, s(3, 3)};
  for (int p = 0; p < 7; ++p) EXPECT_DOUBLE_EQ(ak[p], want[p]) << p + 1;

  const std::vector<int> lmBad = {1, 3};
  EXPECT_THROW(SPADDM(lmBad.data(), se.data(), ia.data(), ja.data(), ak.data(), 2), EngineStop);
}

// Slave rows go to the zones: SM couplings (slave with retained equation) and SS couplings
// (slave with slave), each run walked in its ascending columns; an empty SM zone receives
// nothing while the SS couplings are still added.
TEST(Assembly, ConstraintZones) {
  // Two retained equations (1, 2) and two slaves (1, 2).
  const std::vector<int> ia = {1, 3, 4};
  const std::vector<int> ja = {1, 2, 2};
  // SM runs: both slaves -> columns 1, 2; SS runs: both slaves -> slaves 1, 2.
  const std::vector<int> ismz = {1, 2, 1, 2}, ismzp = {2, 4};
  const std::vector<int> issz = {1, 2, 1, 2}, isszp = {2, 4};
  const std::vector<std::vector<int>> elements = {
      {1, -1, 0, -2}, {-2, 2, -1}, {2, -2}, {-1, -1, 1}};
  std::mt19937 rng(11);
  std::map<std::pair<int, int>, double> sm, ss;
  std::vector<double> ak(3, 0.0), smz(4, 0.0), ssz(4, 0.0);
  Dense k(2);
  const int nseq = 2, lsmz = 4, idum = 0;
  for (const auto& lm : elements) {
    const int nd = static_cast<int>(lm.size());
    const std::vector<double> se = eqfix::randomPacked(nd, rng);
    F1<const int> L(lm.data(), nd);
    for (int i = 1; i <= nd; ++i)
      for (int j = 1; j <= nd; ++j) {
        const int a = L(i), b = L(j);
        const double v = eqfix::packedAt(se, nd, i, j);
        if (a > 0 && b > 0) k(a, b) += v;
        if (a < 0 && b > 0) sm[{-a, b}] += v;
        if (a < 0 && b < 0) ss[{-a, -b}] += v;
      }
    ASMSPA(lm.data(), se.data(), ia.data(), ja.data(), ak.data(), nd, idum, idum, nseq, idum, lsmz,
           ismz.data(), ismzp.data(), smz.data(), idum, issz.data(), isszp.data(), ssz.data());
  }
  EXPECT_NEAR(ak[0], k(1, 1), 1e-15);
  EXPECT_NEAR(ak[1], k(1, 2), 1e-15);
  EXPECT_NEAR(ak[2], k(2, 2), 1e-15);
  const std::pair<int, int> cells[4] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
  for (int q = 0; q < 4; ++q) {
    EXPECT_NEAR(smz[q], sm[cells[q]], 1e-15) << q;
    EXPECT_NEAR(ssz[q], ss[cells[q]], 1e-15) << q;
  }

  // Empty SM zone.
  const std::vector<int> empty = {0};
  std::vector<double> smz0(1, 0.0), ssz0(4, 0.0), ak0(3, 0.0);
  const int one = 1;
  const std::vector<int> lm = {-1, 2, -2};
  const std::vector<double> se = eqfix::randomPacked(3, rng);
  ASMSPA(lm.data(), se.data(), ia.data(), ja.data(), ak0.data(), 3, idum, idum, nseq, idum, one,
         empty.data(), nullptr, smz0.data(), idum, issz.data(), isszp.data(), ssz0.data());
  EXPECT_EQ(smz0[0], 0.0);
  EXPECT_DOUBLE_EQ(ssz0[0], eqfix::packedAt(se, 3, 1, 1));
  EXPECT_DOUBLE_EQ(ssz0[1], eqfix::packedAt(se, 3, 1, 3));
  EXPECT_DOUBLE_EQ(ssz0[2], eqfix::packedAt(se, 3, 3, 1));
  EXPECT_DOUBLE_EQ(ssz0[3], eqfix::packedAt(se, 3, 3, 3));
  EXPECT_DOUBLE_EQ(ak0[2], eqfix::packedAt(se, 3, 2, 2));

  // A slave coupling without a zone position stops.
  const std::vector<int> isszBad = {1, 2, 2}, isszpBad = {2, 3};
  const std::vector<int> lmBad = {-2, -1};
  EXPECT_THROW(ASMSPA(lmBad.data(), se.data(), ia.data(), ja.data(), ak0.data(), 2, idum, idum,
                      nseq, idum, one, empty.data(), nullptr, smz0.data(), idum, isszBad.data(),
                      isszpBad.data(), ssz0.data()),
               EngineStop);
}

// Skyline blocks: the assembly block by block equals the dense upper triangle in skyline
// addresses, and the zones receive every element once, in the pass of block 1.
TEST(Assembly, SkylineBlocks) {
  const Assembled s(10);
  // Column heights from the dense pattern; MAXA(I) the address of diagonal I.
  std::vector<int> maxa(s.neq + 1);
  F1<int> MAXA(maxa.data());
  MAXA(1) = 1;
  for (int c = 1; c <= s.neq; ++c) {
    int top = c;
    for (int e = 1; e <= s.m.nele; ++e) {
      F1<const int> L(s.lmOf(e), s.nd);
      bool in = false;
      int lo = c;
      for (int i = 1; i <= s.nd; ++i) in = in || L(i) == c;
      if (!in) continue;
      for (int i = 1; i <= s.nd; ++i)
        if (L(i) > 0) lo = std::min(lo, L(i));
      top = std::min(top, lo);
    }
    MAXA(c + 1) = MAXA(c) + (c - top + 1);
  }
  // Three blocks of consecutive columns.
  const int nwk = MAXA(s.neq + 1) - 1;
  const int cut1 = s.neq / 3, cut2 = 2 * s.neq / 3;
  const int firsts[3] = {1, cut1 + 1, cut2 + 1}, lasts[3] = {cut1, cut2, s.neq};
  std::vector<double> sky(nwk, 0.0);
  // One slave on the element's first local freedom of every element: its SS run of one
  // column counts the passes that add it.
  const std::vector<int> issz = {1}, isszp = {1};
  const std::vector<int> ismz = {0};
  std::vector<double> ssz(1, 0.0), smz(1, 0.0);
  double ssWant = 0.0;
  const int nseq = 1, one = 1, idum = 0, nblock = 3;
  for (int b = 0; b < 3; ++b) {
    const int off = MAXA(firsts[b]) - 1;
    std::vector<double> aa(MAXA(lasts[b] + 1) - MAXA(firsts[b]), 0.0);
    const int iblock = b + 1;
    for (int e = 1; e <= s.m.nele; ++e) {
      std::vector<int> lm(s.lmOf(e), s.lmOf(e) + s.nd);
      if (e % 4 == 0 && lm[0] > 0) {
        lm[0] = -1;
        if (b == 0) ssWant += eqfix::packedAt(s.se[e - 1], s.nd, 1, 1);
      }
      ASMSKY(firsts[b], lasts[b], off, s.nd, idum, nseq, idum, idum, iblock, nblock, lm.data(),
             maxa.data(), aa.data(), s.se[e - 1].data(), one, ismz.data(), nullptr, smz.data(),
             idum, issz.data(), isszp.data(), ssz.data());
    }
    std::copy(aa.begin(), aa.end(), sky.begin() + off);
  }
  EXPECT_NEAR(ssz[0], ssWant, 1e-12);
  EXPECT_EQ(smz[0], 0.0);

  // Compare without the slaved elements' first freedom: rebuild the dense sum likewise.
  Dense want(s.neq);
  for (int e = 1; e <= s.m.nele; ++e) {
    std::vector<int> lm(s.lmOf(e), s.lmOf(e) + s.nd);
    if (e % 4 == 0 && lm[0] > 0) lm[0] = -1;
    for (int i = 1; i <= s.nd; ++i)
      for (int j = 1; j <= s.nd; ++j)
        if (lm[i - 1] > 0 && lm[j - 1] > 0)
          want(lm[i - 1], lm[j - 1]) += eqfix::packedAt(s.se[e - 1], s.nd, i, j);
  }
  for (int c = 1; c <= s.neq; ++c)
    for (int r = c; r >= c - (MAXA(c + 1) - MAXA(c)) + 1; --r)
      ASSERT_NEAR(F1<const double>(sky.data())(MAXA(c) + (c - r)), want(r, c), 1e-12)
          << "(" << r << ", " << c << ")";
}

// SCTVEC sets (does not add) the diagonal of supported free equations.
TEST(Assembly, SupportValues) {
  // Three nodes, two freedoms: node 1 free (eqs 1, 2) on set 2, node 2 fixed x (eq 3) on set
  // 1, node 3 free (eqs 4, 5) without a set.
  const std::vector<int> id = {1, 2, 0, 3, 4, 5};
  const std::vector<int> klt = {2, 1, 0};
  const std::vector<double> spring = {7.0, 8.0, 1e49, 5e48};
  const std::vector<int> ia = {1, 3, 5, 6, 8, 9};
  std::vector<double> ak(8, 0.5);
  const int idum = 0, nsn = 3, nsf = 2;
  for (const int nbs : {0, 2}) {
    SCTVEC(id.data(), klt.data(), spring.data(), ak.data(), ia.data(), idum, idum, nsn, nbs, nsf);
    if (nbs == 0) {
      EXPECT_EQ(ak, std::vector<double>(8, 0.5));
    }
  }
  EXPECT_EQ(ak, (std::vector<double>{1e49, 0.5, 5e48, 0.5, 8.0, 0.5, 0.5, 0.5}));
}

// A parallel assembly colour by colour, by elements or by blocks of elements, gives the same
// coefficients bit for bit on 1 and 8 threads; no two elements (blocks) of a colour share an
// equation.
TEST(Assembly, ColoursAndThreads) {
  const Assembled s(10);
  ElementColours colours;
  colourElements(s.lm.data(), s.nd, s.m.nele, s.nd, s.neq, 0, colours);
  ASSERT_EQ(colours.start.back(), s.m.nele);
  std::vector<int> all(colours.elems);
  std::sort(all.begin(), all.end());
  for (int e = 1; e <= s.m.nele; ++e) ASSERT_EQ(all[e - 1], e);
  for (int c = 0; c < colours.count(); ++c) {
    ASSERT_LT(colours.start[c], colours.start[c + 1]) << "empty colour " << c;
    std::set<int> eqs;
    for (int q = colours.start[c]; q < colours.start[c + 1]; ++q) {
      F1<const int> L(s.lmOf(colours.elems[q]), s.nd);
      for (int i = 1; i <= s.nd; ++i)
        if (L(i) > 0) {
          ASSERT_TRUE(eqs.insert(L(i)).second) << "colour " << c;
        }
    }
  }

  // Blocks of consecutive elements in colours: no two blocks of a colour share an equation.
  BlockColours blocks;
  colourElementBlocks(s.lm.data(), s.nd, s.m.nele, s.nd, s.neq, 0, 5, blocks);
  std::vector<int> seen;
  for (int c = 0; c < blocks.count(); ++c) {
    std::set<int> eqs;
    for (int q = blocks.start[c]; q < blocks.start[c + 1]; ++q) {
      std::set<int> mine;
      const int k = blocks.blocks[q];
      for (int e = blocks.first(k); e <= blocks.last(k); ++e) {
        seen.push_back(e);
        F1<const int> L(s.lmOf(e), s.nd);
        for (int i = 1; i <= s.nd; ++i)
          if (L(i) > 0) mine.insert(L(i));
      }
      for (const int q2 : mine) {
        ASSERT_TRUE(eqs.insert(q2).second) << "colour " << c;
      }
    }
  }
  std::sort(seen.begin(), seen.end());
  ASSERT_EQ(static_cast<int>(seen.size()), s.m.nele);
  for (int e = 1; e <= s.m.nele; ++e) ASSERT_EQ(seen[e - 1], e);

  std::vector<std::vector<double>> results;
  for (const int threads : {1, 8}) {
    omp_set_num_threads(threads);
    std::vector<double> ak(s.nnz(), 0.0);
    for (int c = 0; c < colours.count(); ++c) {
#pragma omp parallel for schedule(dynamic, 1)
      for (int q = colours.start[c]; q < colours.start[c + 1]; ++q) {
        const int e = colours.elems[q];
        SPADDM(s.lmOf(e), s.se[e - 1].data(), s.ia.data(), s.ja.data(), ak.data(), s.nd);
      }
    }
    results.push_back(ak);
    std::fill(ak.begin(), ak.end(), 0.0);
    for (int c = 0; c < blocks.count(); ++c) {
#pragma omp parallel for schedule(dynamic, 1)
      for (int q = blocks.start[c]; q < blocks.start[c + 1]; ++q) {
        const int k = blocks.blocks[q];
        for (int e = blocks.first(k); e <= blocks.last(k); ++e)
          SPADDM(s.lmOf(e), s.se[e - 1].data(), s.ia.data(), s.ja.data(), ak.data(), s.nd);
      }
    }
    results.push_back(ak);
  }
  omp_set_num_threads(omp_get_num_procs());
  EXPECT_EQ(results[0], results[2]);
  EXPECT_EQ(results[1], results[3]);
  expectSparseEqualsDense(s, results[1], s.dense(), 1e-12);
  expectSparseEqualsDense(s, results[0], s.dense(), 1e-12);
}

}  // namespace
