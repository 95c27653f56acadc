// Constraint equations through the input phase: a model of two tied tetrahedron boxes (the
// constraint cards written here) read by the real input phase, in the fixed-width tables of a
// solid model (sparse rows in node order or renumbered, or a skyline in two blocks) and in the
// compressed ones of a large solid model. The equation tables, slave marks, zones, element lists and condensed structure
// are compared with what the test works out from the geometry; the condensation of random
// element matrices and right-hand sides with T^T K T and T^T (f - K c) formed densely; the
// slave values with the ties.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/randio.h"
#include "control/workarr.h"
#include "equations/mpc.h"
#include "equations/sparsk.h"
#include "equations/tests/eqfix.h"
#include "equations/tests/mpcfix.h"
#include "input/inphas.h"
#include "input/tests/phasefix.h"
#include "unitio/fview.h"

namespace {

using mpcfix::full;
using mpcfix::Model;
using mpcfix::Numbering;
using mpcfix::Tie;

struct Case {
  const char* name;
  int kmodel, nsolve;
  bool renumbered;  // the bandwidth renumbering of the reduced nodes runs
};

class TiedBoxes : public kortest::InputPhase, public testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    InputPhase::SetUp();
    model_ = mpcfix::tiedBoxes(2, 2, 3, 3, 0.85);
    setInputPhaseCallsForTest(nullptr);
    calls_ = inputPhaseCalls();
    calls_.loadin = kortest::phasedoubles::loadin;
    const Case& c = GetParam();
    if (c.nsolve == 0) {
      // The skyline set-up without renumbering, in two blocks of columns.
      calls_.gpsren = [](const int*, int* order, int*, int*, int*, int*, int*, int*,
                         const int& N) {
        for (int i = 1; i <= N; ++i) F1<int32_t>(order, N)(i) = i;
      };
      calls_.stosiz = twoBlocks;
      calls_.blkout = [](int*, const int*, const int*, int*, const int&, const int&, const int&,
                         const int&, const int&, const int&) {};
    }
    setInputPhaseCallsForTest(&calls_);
    ASSERT_EQ(run(mpcfix::engineInput(model_, c.nsolve, c.kmodel)), "done")
        << summary() << screen();
    ASSERT_EQ(engineState().MODSIZ.KMODEL, c.kmodel);
    num_ = mpcfix::numbering(model_, c.renumbered ? renumberedOrder() : std::vector<int>{});
  }

  // The order of the renumbering as the free equations show it: the nodes that are not tied
  // by their first free equation, the clamped ones (which number nothing) behind them.
  std::vector<int> renumberedOrder() {
    F2<const int> id = ID();
    std::vector<std::pair<int, int>> first;
    std::vector<int> order, clamped;
    for (int n = 1; n <= model_.nsn; ++n) {
      if (model_.tieOf(n)) continue;
      if (model_.clamped[n - 1])
        clamped.push_back(n);
      else
        first.emplace_back(std::max(id(1, n), 0), n);
    }
    std::sort(first.begin(), first.end());
    for (const auto& [e, n] : first) order.push_back(n);
    order.insert(order.end(), clamped.begin(), clamped.end());
    return order;
  }

  // NCOL of two blocks of columns, the block length for the larger one.
  static void twoBlocks(const int* MAXA_, int* NCOL_, const int& NEQ, const int&, int& NBLOCK,
                        const int&, const int&, const int&, int& ISTOR, const int&, const int&,
                        const int&) {
    const int n = NEQ, half = n / 2;
    EXPECT_EQ(n, engineState().MPCPTR.NMEQ);
    F1<const int> MAXA(MAXA_, n + 1);
    F1<int> NCOL(NCOL_, 2);
    NBLOCK = 2;
    NCOL(1) = half;
    NCOL(2) = n - half;
    ISTOR = std::max(MAXA(half + 1) - MAXA(1), MAXA(n + 1) - MAXA(half + 1));
  }

  WorkArray a() { return work(); }
  const MpcptrBlock& Q() const { return engineState().MPCPTR; }
  F2<const int> ID() {
    const EngineState& E = engineState();
    return F2<const int>(a().ints(E.POINTR.LID, 3 * int64_t{E.MODSIZ.NSN}), 3, E.MODSIZ.NSN);
  }
  // Equation entry of `full` in ID after the shift: free, 0, or -(NMEQ + s).
  int shifted(int f) const {
    const int e = num_.eq[f];
    return e < 0 ? e - num_.nmeq : e;
  }
  // The LM rows of the element-data file, group by group (four nodes, three freedoms each).
  std::vector<std::vector<int>> lmRows() {
    const EngineState& E = engineState();
    const PointrBlock& P = E.POINTR;
    const IounitBlock& U = E.IOUNIT;
    std::vector<std::vector<int>> rows;
    F1<const int> LEST(a().ints(P.LEL, E.MODSIZ.NEG), E.MODSIZ.NEG);
    for (int g = 1; g <= E.MODSIZ.NEG; ++g) {
      std::vector<int32_t> blk(static_cast<size_t>(LEST(g)));
      RANDRD(blk.data(), a().ints(P.LEB, U.LINDEL), U.IUEL, U.IUOUT, g, LEST(g), U.LINDEL);
      F1<const int> w(blk.data(), LEST(g));
      const int nele = w(11), ndf = w(20);
      const int64_t off = int64_t{w(43)} - w(36);
      for (int e = 1; e <= nele; ++e)
        rows.emplace_back(blk.begin() + off + (e - 1) * ndf, blk.begin() + off + e * ndf);
    }
    return rows;
  }
  // The nodes of element e (1-based over both groups).
  std::array<int, 4> elementNodes(int e) const {
    const size_t n0 = model_.tets[0].size();
    return e <= static_cast<int>(n0) ? model_.tets[0][e - 1] : model_.tets[1][e - 1 - n0];
  }

  // The free equations of node n.
  std::vector<int> freeEqs(int n) const {
    std::vector<int> v;
    for (int j = 1; j <= 3; ++j)
      if (num_.eq[full(n, j)] > 0) v.push_back(num_.eq[full(n, j)]);
    return v;
  }
  // The element neighbours of every node, itself included.
  std::vector<std::set<int>> elementNeighbours() const {
    std::vector<std::set<int>> nb(model_.nsn + 1);
    for (int e = 1; e <= model_.elements(); ++e)
      for (int x : elementNodes(e))
        for (int y : elementNodes(e)) nb[x].insert(y);
    return nb;
  }
  // The sparse rows of T^T K T: a node's own later freedoms, then those of every node later in
  // the order coupled to it through an element, directly or through the masters of tied nodes.
  std::vector<std::vector<int>> coupledPattern() const {
    const int nsn = model_.nsn;
    std::vector<std::vector<int>> stands(nsn + 1);
    for (int n = 1; n <= nsn; ++n) {
      if (const Tie* t = model_.tieOf(n)) {
        for (int c = 0; c < 4; ++c)
          if (mpcfix::kept(t->L[c]) != 0.0) stands[n].push_back(t->master[c]);
      } else {
        stands[n].push_back(n);
      }
    }
    std::vector<std::set<int>> coupled(nsn + 1);
    for (int e = 1; e <= model_.elements(); ++e)
      for (int x : elementNodes(e))
        for (int y : elementNodes(e))
          for (int p : stands[x])
            for (int q : stands[y]) coupled[p].insert(q);
    std::vector<std::vector<int>> pattern(num_.nmeq + 1);
    for (int n = 1; n <= nsn; ++n) {
      const std::vector<int> own = freeEqs(n);
      for (size_t i = 0; i < own.size(); ++i) {
        std::vector<int>& row = pattern[own[i]];
        row.assign(own.begin() + static_cast<long>(i), own.end());
        for (int m : coupled[n])
          if (num_.pos[m] > num_.pos[n])
            for (int q : freeEqs(m)) row.push_back(q);
        std::sort(row.begin(), row.end());
      }
    }
    return pattern;
  }

  Model model_;
  Numbering num_;
  InputPhaseCalls calls_{};
};

// Counts, the equation tables and the numbering with its slave marks.
TEST_P(TiedBoxes, EquationTablesAndNumbering) {
  const EngineState& E = engineState();
  const int mpc = model_.mpc();
  EXPECT_EQ(E.MODSIZ.MPC, mpc);
  EXPECT_EQ(generatedConstraints(), mpc);  // every tie gives three equations
  EXPECT_EQ(Q().NSLF, static_cast<int>(model_.ties.size()));
  EXPECT_EQ(Q().NSLP, 0);
  EXPECT_EQ(Q().NRED, model_.nsn - Q().NSLF);
  EXPECT_EQ(Q().NMEQ, num_.nmeq);
  EXPECT_EQ(Q().NSEQ, num_.nseq);
  EXPECT_EQ(Q().NEQCON, num_.nmeq);
  EXPECT_EQ(E.MODSIZ.NEQ, num_.nmeq + num_.nseq);

  const MpcArrays t = mpcArrays(A(), kWords);
  F1<const int> MSLNOD(t.MSLNOD), MSLDOF(t.MSLDOF), MNTERM(t.MNTERM);
  F2<const int> MMNOD(t.MMNOD, mpc), MMDOF(t.MMDOF, mpc);
  F2<const double> MCOEF(t.MCOEF, mpc);
  for (size_t i = 0; i < model_.ties.size(); ++i) {
    const Tie& tie = model_.ties[i];
    for (int d = 1; d <= 3; ++d) {
      const int k = 3 * static_cast<int>(i) + d;
      SCOPED_TRACE("equation " + std::to_string(k));
      EXPECT_EQ(MSLNOD(k), tie.slave);
      EXPECT_EQ(MSLDOF(k), d);
      int n = 0;
      for (int c = 0; c < 4; ++c) {
        if (mpcfix::kept(tie.L[c]) == 0.0) continue;
        ++n;
        ASSERT_LE(n, MNTERM(k));
        EXPECT_EQ(MMNOD(k, n), tie.master[c]);
        EXPECT_EQ(MMDOF(k, n), d);
        EXPECT_NEAR(MCOEF(k, n), tie.L[c], 1e-12);
      }
      EXPECT_EQ(MNTERM(k), n);
    }
  }

  // A renumbered case numbers in another order than the nodes'.
  if (GetParam().renumbered) {
    EXPECT_NE(num_.eq, mpcfix::numbering(model_).eq);
  }
  F2<const int> id = ID();
  std::vector<int32_t> want(3 * static_cast<size_t>(model_.nsn));
  for (int n = 1; n <= model_.nsn; ++n)
    for (int j = 1; j <= 3; ++j) {
      want[full(n, j) - 1] = shifted(full(n, j));
      EXPECT_EQ(id(j, n), want[full(n, j) - 1]) << "node " << n << " freedom " << j;
    }
  EXPECT_EQ(po7(5, 3 * model_.nsn), want);
}

// Every element's LM row holds the numbers of its nodes' freedoms, slaves as -s.
TEST_P(TiedBoxes, ElementEquationLists) {
  const std::vector<std::vector<int>> rows = lmRows();
  ASSERT_EQ(static_cast<int>(rows.size()), model_.elements());
  for (int e = 1; e <= model_.elements(); ++e) {
    const auto nodes = elementNodes(e);
    std::vector<int> want;
    for (int n : nodes)
      for (int j = 1; j <= 3; ++j) want.push_back(num_.eq[full(n, j)]);
    EXPECT_EQ(std::vector<int>(rows[e - 1].begin(), rows[e - 1].begin() + 12), want)
        << "element " << e;
  }
}

// Zones and the condensed structure against the couplings of T^T K T, node by node: the
// sparse rows, or the skyline column heights (a column reaches up to the first equation of
// the earliest node coupled to it) in two blocks.
TEST_P(TiedBoxes, ZonesAndCondensedStructure) {
  const EngineState& E = engineState();
  const ModsizBlock& M = E.MODSIZ;
  const std::vector<std::vector<int>> pattern = coupledPattern();
  const int nmeq = num_.nmeq;
  if (GetParam().nsolve > 0) {
    EXPECT_EQ(eqfix::comparePattern(pattern, a().ints(E.POINTR.LIA, nmeq + 1),
                                    a().ints(E.POINTR.LIAC, M.NNZ)),
              "");
  } else {
    std::vector<int> top(nmeq + 1);
    for (int q = 1; q <= nmeq; ++q) top[q] = q;
    for (int r = 1; r <= nmeq; ++r)
      for (int c : pattern[r]) top[c] = std::min(top[c], r);
    F1<const int> MAXA(a().ints(E.POINTR.LMA, nmeq + 1), nmeq + 1);
    ASSERT_EQ(MAXA(1), 1);
    int mk = 0;
    for (int q = 1; q <= nmeq; ++q) {
      EXPECT_EQ(MAXA(q + 1) - MAXA(q) - 1, q - top[q]) << "column " << q;
      mk = std::max(mk, q - top[q]);
    }
    EXPECT_EQ(M.MK, mk + 1);
    EXPECT_EQ(M.NWK, MAXA(nmeq + 1) - 1);
    EXPECT_EQ(M.NBLOCK, 2);
  }

  // SM zone: the free freedoms of the tied node's element neighbours in the order of their
  // positions; SS zone: the slave freedoms of its tied neighbours, itself included.
  const std::vector<std::set<int>> elementNb = elementNeighbours();
  const MpcArrays t = mpcArrays(A(), kWords);
  std::vector<int> sm, ismzp, ss, isszp;
  for (const Tie& tie : model_.ties) {
    std::vector<int> rowSm, rowSs, reduced;
    for (int m : elementNb[tie.slave]) {
      if (model_.tieOf(m)) {
        for (int j = 1; j <= 3; ++j) rowSs.push_back(-num_.eq[full(m, j)]);
      } else {
        reduced.push_back(m);
      }
    }
    std::sort(reduced.begin(), reduced.end(),
              [&](int x, int y) { return num_.pos[x] < num_.pos[y]; });
    for (int m : reduced)
      for (int q : freeEqs(m)) rowSm.push_back(q);
    std::sort(rowSs.begin(), rowSs.end());
    for (int d = 1; d <= 3; ++d) {
      sm.insert(sm.end(), rowSm.begin(), rowSm.end());
      ismzp.push_back(static_cast<int>(sm.size()));
      ss.insert(ss.end(), rowSs.begin(), rowSs.end());
      isszp.push_back(static_cast<int>(ss.size()));
    }
  }
  ASSERT_EQ(Q().LSMZ, static_cast<int>(sm.size()));
  ASSERT_EQ(Q().LSSZ, static_cast<int>(ss.size()));
  EXPECT_EQ(std::vector<int>(t.ISMZ, t.ISMZ + sm.size()), sm);
  EXPECT_EQ(std::vector<int>(t.ISMZP, t.ISMZP + num_.nseq), ismzp);
  EXPECT_EQ(std::vector<int>(t.ISSZ, t.ISSZ + ss.size()), ss);
  EXPECT_EQ(std::vector<int>(t.ISSZP, t.ISSZP + num_.nseq), isszp);
  EXPECT_EQ(t.SMZ == nullptr, E.MODSIZ.KMODEL >= 4);
}

// Random element matrices assembled with their slave couplings, in sparse rows or in skyline
// blocks through the stiffness file, and condensed: every stored coefficient equals T^T K T,
// which has nothing outside the structure; the right-hand side, from the zone values of the
// same assembly, equals T^T (f - K c) with constants c on the ties; the slave values of the
// condensed solution satisfy every tie.
TEST_P(TiedBoxes, CondensationAndSlaveValues) {
  const EngineState& E = engineState();
  const ModsizBlock& M = E.MODSIZ;
  const PointrBlock& P = E.POINTR;
  const IounitBlock& U = E.IOUNIT;
  const int nsn = model_.nsn, ndof = 3 * nsn, nmeq = num_.nmeq, nseq = num_.nseq;
  const int mpc = model_.mpc(), nc = generatedConstraints(), none = 0, nd = 12;
  std::mt19937 rng(46);
  const std::vector<std::vector<int>> rows = lmRows();

  // K of the uncondensed model.
  std::vector<mpcfix::Dense> S;
  mpcfix::Dense K(ndof, ndof);
  for (int e = 1; e <= model_.elements(); ++e) {
    S.push_back(mpcfix::randomSpd(12, rng));
    const auto nodes = elementNodes(e);
    for (int i = 1; i <= 12; ++i)
      for (int j = 1; j <= 12; ++j)
        K(full(nodes[(i - 1) / 3], (i - 1) % 3 + 1), full(nodes[(j - 1) / 3], (j - 1) % 3 + 1)) +=
            S.back()(i, j);
  }

  // The engine's assembly and condensation; got(r, c), r <= c, the stored coefficients, with
  // stored(r, c) = 1.
  const MpcArrays t = mpcArrays(A(), kWords);
  std::vector<double> SMZ(Q().LSMZ, 0.0), SSZ(Q().LSSZ, 0.0);
  mpcfix::Dense got(nmeq, nmeq), stored(nmeq, nmeq);
  if (GetParam().nsolve > 0) {
    const int nnz = M.NNZ;
    std::vector<double> AK(nnz, 0.0);
    const int* IA = a().ints(P.LIA, nmeq + 1);
    const int* JA = a().ints(P.LIAC, nnz);
    for (int e = 1; e <= model_.elements(); ++e) {
      const std::vector<double> se = mpcfix::packed(S[e - 1]);
      ASMSPA(rows[e - 1].data(), se.data(), IA, JA, AK.data(), nd, none, none, nseq, none,
             Q().LSMZ, t.ISMZ, t.ISMZP, SMZ.data(), none, t.ISSZ, t.ISSZP, SSZ.data());
    }
    MPCSPA(nsn, 3, nmeq, none, nseq, mpc, nc, ID().data(), none, nnz, IA, JA, AK.data(),
           Q().LSMZ, t.ISMZ, t.ISMZP, SMZ.data(), Q().LSSZ, t.ISSZ, t.ISSZP, SSZ.data(),
           t.MSLNOD, t.MSLDOF, t.MNTERM, t.MMNOD, t.MMDOF, t.MCOEF, t.WMEQ);
    F1<const int> ia(IA), ja(JA);
    for (int r = 1; r <= nmeq; ++r)
      for (int p = ia(r); p < ia(r + 1); ++p) {
        got(r, ja(p)) = AK[p - 1];
        stored(r, ja(p)) = 1.0;
      }
  } else {
    // Block by block into the stiffness file, the slave couplings with block 1; the
    // condensation reads and writes the blocks there.
    ASSERT_EQ(M.NBLOCK, 2);
    F1<const int> MAXA(a().ints(P.LMA, nmeq + 1), nmeq + 1);
    F1<const int> NCOL(a().ints(P.LNC, 2), 2);
    int32_t* KFINDX = a().ints(P.LIN, U.LINDKF);
    std::vector<double> AA(M.ISTOR), W(nmeq);
    const int nblock = 2, nw = 2 * M.ISTOR;
    for (int b = 1, last = 0; b <= nblock; ++b) {
      const int first = last + 1;
      last += NCOL(b);
      const int offset = MAXA(first) - 1;
      std::fill(AA.begin(), AA.end(), 0.0);
      for (int e = 1; e <= model_.elements(); ++e) {
        const std::vector<double> se = mpcfix::packed(S[e - 1]);
        ASMSKY(first, last, offset, nd, none, nseq, none, none, b, nblock, rows[e - 1].data(),
               &MAXA(1), AA.data(), se.data(), Q().LSMZ, t.ISMZ, t.ISMZP, SMZ.data(), none,
               t.ISSZ, t.ISSZP, SSZ.data());
      }
      RANDWR(AA.data(), KFINDX, U.IUKF, U.IUOUT, nblock + b, nw, U.LINDKF);
    }
    MPCSKY(&MAXA(1), &NCOL(1), AA.data(), nsn, 3, U.IUOUT, U.IUKF, nmeq, none, nseq, nblock,
           M.ISTOR, M.MPC, nc, none, 2, ID().data(), Q().LSMZ, t.ISMZ, t.ISMZP, SMZ.data(),
           Q().LSSZ, t.ISSZ, t.ISSZP, SSZ.data(), t.MSLNOD, t.MSLDOF, t.MNTERM, t.MMNOD,
           t.MMDOF, t.MCOEF, W.data(), none, A());
    for (int b = 1, last = 0; b <= nblock; ++b) {
      const int first = last + 1;
      last += NCOL(b);
      RANDRD(AA.data(), KFINDX, U.IUKF, U.IUOUT, nblock + b, nw, U.LINDKF);
      for (int J = first; J <= last; ++J)
        for (int d = 0; d < MAXA(J + 1) - MAXA(J); ++d) {
          got(J - d, J) = AA[MAXA(J) - MAXA(first) + d];
          stored(J - d, J) = 1.0;
        }
    }
  }
  const mpcfix::Dense T = mpcfix::transformation(model_, num_);
  const mpcfix::Dense Kc = mpcfix::triple(T, K, T);
  double scale = 0.0;
  for (double v : Kc.v) scale = std::max(scale, std::abs(v));
  for (int c = 1; c <= nmeq; ++c)
    for (int r = 1; r <= c; ++r) {
      if (stored(r, c) != 0.0)
        ASSERT_NEAR(got(r, c), Kc(r, c), 1e-12 * scale) << "row " << r << " column " << c;
      else
        ASSERT_EQ(Kc(r, c), 0.0) << "row " << r << " column " << c << " is not stored";
    }

  // Right-hand side with constants on the ties.
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> f(ndof + 1), c(ndof + 1, 0.0);
  for (double& v : f) v = u(rng);
  F1<double> CON(t.MPCCON, mpc);
  for (int k = 1; k <= mpc; ++k) {
    CON(k) = u(rng);
    const Tie& tie = model_.ties[(k - 1) / 3];
    c[full(tie.slave, (k - 1) % 3 + 1)] = CON(k);
  }
  std::vector<double> R(nmeq + nseq, 0.0);
  for (int fi = 1; fi <= ndof; ++fi) {
    const int e = num_.eq[fi];
    if (e > 0) R[e - 1] = f[fi];
    if (e < 0) R[nmeq - e - 1] = f[fi];
  }
  MPCRHS(mpc, nc, nmeq, nseq, none, nsn, 3, ID().data(), t.MSLNOD, t.MSLDOF, t.MPCCON, t.MNTERM,
         t.MMNOD, t.MMDOF, t.MCOEF, Q().LSMZ, t.ISMZ, t.ISMZP, SMZ.data(), Q().LSSZ, t.ISSZ,
         t.ISSZP, SSZ.data(), R.data(), R.data() + nmeq, t.WSEQ, t.WMPC);
  std::vector<double> fc(nmeq, 0.0);
  for (int q = 1; q <= nmeq; ++q) {
    double s = 0.0;
    for (int i = 1; i <= ndof; ++i) {
      double kc = 0.0;
      for (int j = 1; j <= ndof; ++j) kc += K(i, j) * c[j];
      s += T(i, q) * (f[i] - kc);
    }
    fc[q - 1] = s;
  }
  double fscale = 0.0;
  for (double v : fc) fscale = std::max(fscale, std::abs(v));
  for (int q = 1; q <= nmeq; ++q) ASSERT_NEAR(R[q - 1], fc[q - 1], 1e-12 * fscale) << q;

  // The condensed solution and its slave values.
  const std::vector<double> x = mpcfix::cholesky(Kc, fc);
  std::vector<double> X(nmeq + nseq, 7.0);
  std::copy(x.begin(), x.end(), X.begin());
  const int ntot = nmeq + nseq;
  MPCSLV(mpc, nc, nsn, 3, nmeq, ntot, none, ID().data(), X.data(), t.MSLNOD, t.MSLDOF, t.MPCCON,
         t.MNTERM, t.MMNOD, t.MMDOF, t.MCOEF);
  const auto value = [&](int n, int j) {
    const int e = num_.eq[full(n, j)];
    return e > 0 ? X[e - 1] : e < 0 ? X[nmeq - e - 1] : 0.0;
  };
  for (size_t i = 0; i < model_.ties.size(); ++i) {
    const Tie& tie = model_.ties[i];
    for (int d = 1; d <= 3; ++d) {
      double s = c[full(tie.slave, d)];
      for (int k = 0; k < 4; ++k) s += mpcfix::kept(tie.L[k]) * value(tie.master[k], d);
      EXPECT_NEAR(value(tie.slave, d), s, 1e-12) << "tie " << i << " freedom " << d;
    }
  }
}

const Case kCases[] = {{"Solid", 3, 2, false},
                       {"LargeSolid", 4, 5, false},
                       {"Skyline", 3, 0, false},
                       {"Renumbered", 3, 1, true}};
INSTANTIATE_TEST_SUITE_P(Classes, TiedBoxes, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
