// The partition-parallel form of the double-finest hierarchy: the offset sweeps and the
// level-1 transfers against their serial or block counterparts, the level-1 sweeps against a
// dense sweep in partition order, the parallel cycle against the serial one, and the
// one-component applier in its three modes.
#include "cycle/papply1d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "cycle/mixedcycle.h"
#include "cycle/p8.h"
#include "cycle/ptransfer.h"
#include "cycle/remorder.h"
#include "cycle/sapply.h"
#include "cycle/slots.h"
#include "cycle/solamgp.h"
#include "cycle/tests/cyclefix.h"
#include "cycle/tests/mixedrun.h"
#include "cycle/vcycle.h"
#include "front/context.h"
#include "front/tests/amgfix.h"
#include "setup/strength.h"

namespace {

using cyctest::Hier;
using cyctest::HierOptions;
using cyctest::MixedRun;

class AmgMixedParallel : public amgtest::AmgTest {};

Hier partitioned(int nlev, int nparts, int nlvpt, int luflag = 2,
                 const testsupport::SparseRows& m = testsupport::gridLaplacian(14, 12, 4).m) {
  HierOptions o;
  o.nlev = nlev;
  o.nparts = nparts;
  o.nlvpt = nlvpt;
  o.luflag = luflag;
  return cyctest::buildHier(m, o);
}

// With zero origins the offset sweeps are the P8 sweeps; with the double-finest origins they
// sweep the float levels exactly as the block form does.
TEST_F(AmgMixedParallel, OffsetSweepsAreTheP8Sweeps) {
  const Hier h = partitioned(3, 4, 3);
  ASSERT_EQ(h.NLEV, 3);
  cyctest::HierRun<float> r(h);
  MixedRun x(h);
  const std::vector<double> u0 = cyctest::randomVector(h.NR, 3), f = cyctest::randomVector(h.NR, 4);
  const int zero = 0, one = 1;
  for (int l = 2; l <= 2; ++l) {
    for (int nbndser : {0, 1 << 20}) {
      for (bool forward : {true, false}) {
        SCOPED_TRACE(std::to_string(nbndser) + (forward ? " forward" : " backward"));
        for (int i = 0; i < h.NR; ++i) {
          r.UVAL[size_t(i)] = x.UVAL1[size_t(i)] = float(u0[size_t(i)]);
          r.RHS[size_t(i)] = x.RHS1[size_t(i)] = float(f[size_t(i)]);
        }
        std::vector<float> blockU = r.UVAL, zeroU = r.UVAL;
        const int iaend = int(h.IA.size()), aend = int(h.A.size());
        const int nb = int(h.IADLBK.size()), na = int(h.ADLBK.size());
        const amg::LevelSlots sb(F1<int>(r.IA.data()), F1<int>(r.IWF.data()), l,
                                 F1<const int>(h.IMXA0.data()), F1<const int>(h.IMNAW.data()),
                                 F1<const int>(h.IMXAW.data()));
        (forward ? amg::SSMTHDWP8 : amg::SSMTHUPP8)(
            l, r.A.data(), blockU.data(), r.RHS.data(), r.IA.data(), h.JA.data(), h.IBKEND.data(),
            h.NPART, h.IDBP.data(), h.IDBPL.data(), h.NBP.data(), h.NBPL.data(), h.NMAX, h.NLVPT,
            nbndser, 4, r.ADLBK.data(), h.IADLBK.data(), h.JADLBK.data(), h.IDBPX.data(),
            h.IDBPXL.data(), h.NBPX.data(), h.NBPXL.data(), h.NMAXL);
        (forward ? amg::SSMTHDWCLV8P : amg::SSMTHUPCLV8P)(
            l, r.A.data(), zeroU.data(), r.RHS.data(), r.IA.data(), h.JA.data(), zero, iaend, zero,
            aend, h.NPART, h.IDBP.data(), h.IDBPL.data(), h.NBP.data(), h.NBPL.data(), h.NMAX,
            h.NLVPT, nbndser, h.IBKEND.data(), r.ADLBK.data(), h.IADLBK.data(), h.JADLBK.data(),
            one, one, nb, na, h.IDBPX.data(), h.IDBPXL.data(), h.NBPX.data(), h.NBPXL.data(),
            h.NMAXL, 4);
        EXPECT_EQ(zeroU, blockU);
        const amg::LevelSlots sm(amg::Shifted<int>(x.IA1.data(), x.n1), F1<int>(x.IWF1.data()), l,
                                 F1<const int>(h.IMXA0.data()), F1<const int>(h.IMNAW.data()),
                                 F1<const int>(h.IMXAW.data()));
        amg::Apply1dpArgs a = x.args(nullptr, nullptr, 4);
        (forward ? amg::SSMTHDWCLV8P : amg::SSMTHUPCLV8P)(
            l, a.A1, a.UVAL1, a.RHS1, a.IA1, a.JA1, a.NROW1, a.IAEND1, a.NNZ1, a.AEND1, a.NPART,
            a.IDBP1, a.IDBPL1, a.NBP1, a.NBPL1, a.NMAX, a.NLVPT, nbndser, a.IBKEND1, a.ADLBK1,
            a.IADLBK1, a.JADLBK1, a.IADLBKSTR, a.ADLBKSTR, a.IADLBKEND, a.ADLBKEND, a.IDBPX1,
            a.IDBPXL1, a.NBPX1, a.NBPXL1, a.NMAXL, a.NTHREAD);
        EXPECT_EQ(x.UVAL1, blockU);
      }
    }
  }
}

// The parallel level-1 transfers are the serial ones bit for bit, in both forms of the
// restriction (level 2 at NRSTMIN and one above), on every thread count.
// Also a level 2 of fewer rows than threads.
TEST_F(AmgMixedParallel, LevelOneTransfersAreTheSerialOnes) {
  for (const Hier& h : {partitioned(3, 4, 2), partitioned(2, 0, 0, 2, testsupport::gridLaplacian(3, 2, 1).m)}) {
  SCOPED_TRACE(h.n[1]);
  MixedRun x(h);
  const int n2 = h.n[2], one = 1, two = 2, unread = 0;
  const std::vector<double> X0 = cyctest::randomVector(x.n1, 5), B = cyctest::randomVector(x.n1, 6);
  const std::vector<double> u2 = cyctest::randomVector(n2, 7);
  int st = 0;
  const amg::SlotPatch end(x.IWF1[size_t(h.IMXAW[0])], x.IA1[0]);
  // The serial kernels.
  std::vector<float> rhsSerial = x.RHS1;
  amg::SRESRSTLV1DD(two, x.A.data(), X0.data(), B.data(), x.IA.data(), x.JA.data(), x.A1.data(),
                    rhsSerial.data(), x.JA1.data(), x.IWF1.data(), h.IMNA0.data(), h.IMXA0.data(),
                    h.IMNAW.data(), h.IMXAW.data(), x.FINE(), x.e1);
  x.setLevel(x.UVAL1, 2, u2);
  std::vector<double> xSerial = X0;
  amg::SINTRPADDLV1D(one, xSerial.data(), x.A1.data(), x.UVAL1.data(), x.JA1.data(), x.IWF1.data(),
                     h.IMNA0.data(), h.IMXA0.data(), h.IMNAW.data(), h.IMXAW.data(), x.FINE(),
                     x.e1);
  for (int nth : {1, 2, 4, 8}) {
    for (int nrstmin : {n2 - 1, n2 - 2}) {
      SCOPED_TRACE("threads " + std::to_string(nth) + " limit " + std::to_string(nrstmin));
      std::vector<float> rhs(x.RHS1.size(), -5.0f);
      amg::SRSTCLV1DP(two, x.A.data(), X0.data(), B.data(), x.IA.data(), x.JA.data(), x.A1.data(),
                      rhs.data(), x.JA1.data(), x.IWF1.data(), h.IMNA0.data(), h.IMXA0.data(),
                      h.IMNAW.data(), h.IMXAW.data(), x.FINE(), x.e1, x.aend, nth, x.ARC1.data(),
                      h.IWT.data(), h.JRC.data(), h.IWTSTR, h.IWTEND, nrstmin, unread, st,
                      x.RSDF.data());
      EXPECT_EQ(x.level(rhs, 2), x.level(rhsSerial, 2));
      std::vector<double> xp = X0;
      amg::SITRPLV1DP(one, xp.data(), x.A1.data(), x.UVAL1.data(), x.JA1.data(), x.IWF1.data(),
                      h.IMNA0.data(), h.IMXA0.data(), h.IMNAW.data(), h.IMXAW.data(), x.FINE(),
                      x.e1, x.aend, nth, unread, st);
      EXPECT_EQ(xp, xSerial);
    }
  }
  EXPECT_EQ(st, 0);
  }
}

// Pre-sweep then post-sweep of the double level 1 is one symmetric step in partition order, for
// no boundary rows, the serial boundary (NB = NBNDSER) and the split one (NB = NBNDSER + 1, the
// divisor from the double block); the level bounds are not read.
TEST_F(AmgMixedParallel, LevelOneSweepsInPartitionOrder) {
  const Hier h = partitioned(2, 3, 1);
  MixedRun x(h);
  const int nb = h.boundaryCount(1);
  ASSERT_GT(nb, 0);
  const cyctest::Dense a = h.Al[1];
  const std::vector<double> f = cyctest::randomVector(x.n1, 9), u0 = cyctest::randomVector(x.n1, 10);
  const std::vector<int> garbage = {-7, 99, -7, 99};
  for (int nbndser : {nb, nb - 1}) {
    for (int nth : {1, 3, 8}) {
      SCOPED_TRACE("NBNDSER " + std::to_string(nbndser) + " threads " + std::to_string(nth));
      std::vector<double> X = u0, ref = u0;
      amg::Apply1dpArgs p = x.args(X.data(), f.data(), nth);
      const int one = 1;
      for (bool forward : {true, false})
        (forward ? amg::SSMTHDWLV1DP8 : amg::SSMTHUPLV1DP8)(
            one, p.A, X.data(), f.data(), p.IA, p.JA, garbage.data(), garbage.data(), p.NPART,
            p.IDBP1, p.IDBPL1, p.NBP1, p.NBPL1, p.NMAX, p.NLVPT, nbndser, p.IBKEND1, p.NTHREAD,
            p.ADLBK1D, p.IADLBK1D, p.JADLBK1D, p.IDBPX1, p.IDBPXL1, p.NBPX1, p.NBPXL1, p.NMAXL);
      std::vector<int> order = h.p8Order(1, nbndser);
      cyctest::gsSweep(a, ref, f, order);
      std::reverse(order.begin(), order.end());
      cyctest::gsSweep(a, ref, f, order);
      EXPECT_LT(cyctest::relDiff(X, ref), 1e-12);
    }
  }
  // No boundary rows: one part.
  const Hier h1 = partitioned(2, 1, 1);
  ASSERT_EQ(h1.boundaryCount(1), 0);
  MixedRun x1(h1);
  std::vector<double> X = u0, ref = u0;
  amg::Apply1dpArgs p = x1.args(X.data(), f.data(), 4);
  const int one = 1;
  amg::SSMTHDWLV1DP8(one, p.A, X.data(), f.data(), p.IA, p.JA, garbage.data(), garbage.data(),
                     p.NPART, p.IDBP1, p.IDBPL1, p.NBP1, p.NBPL1, p.NMAX, p.NLVPT, p.NBNDSER,
                     p.IBKEND1, p.NTHREAD, p.ADLBK1D, p.IADLBK1D, p.JADLBK1D, p.IDBPX1, p.IDBPXL1,
                     p.NBPX1, p.NBPXL1, p.NMAXL);
  cyctest::gsSweep(h1.Al[1], ref, f, h1.p8Order(1, 0));
  EXPECT_LT(cyctest::relDiff(X, ref), 1e-12);
}

// The float-vector level-1 sweeps against a sweep written here with their rounding points:
// matrix entries rounded as read, float sums; the block part of a split row subtracted in double
// and rounded after each entry, the division by the double block diagonal in double, rounded.
TEST_F(AmgMixedParallel, FloatVectorLevelOneSweeps) {
  const Hier h = partitioned(2, 3, 1);
  MixedRun x(h);
  const int nb = h.boundaryCount(1), one = 1;
  ASSERT_GT(nb, 1);
  std::vector<int> posOf(size_t(x.n1) + 1, 0);
  for (int b = 1; b <= nb; ++b) posOf[size_t(h.IDBPL[size_t(b - 1)])] = b;
  const std::vector<double> fd = cyctest::randomVector(x.n1, 31), ud = cyctest::randomVector(x.n1, 32);
  const std::vector<float> f(fd.begin(), fd.end()), u0(ud.begin(), ud.end());
  const auto at = [](const std::vector<int>& v, int i) { return v[size_t(i - 1)]; };
  for (int nbndser : {nb, nb - 1}) {
    for (bool forward : {true, false}) {
      SCOPED_TRACE(std::to_string(nbndser) + (forward ? " forward" : " backward"));
      std::vector<float> X = u0, ref = u0;
      amg::Apply1dpArgs p = x.args(nullptr, nullptr, 4);
      (forward ? amg::SSMTHDWLV1P8 : amg::SSMTHUPLV1P8)(
          one, p.A, X.data(), f.data(), p.IA, p.JA, p.IMNA01, p.IMXA01, p.NPART, p.IDBP1,
          p.IDBPL1, p.NBP1, p.NBPL1, p.NMAX, p.NLVPT, nbndser, p.IBKEND1, p.NTHREAD, p.ADLBK1D,
          p.IADLBK1D, p.JADLBK1D, p.IDBPX1, p.IDBPXL1, p.NBPX1, p.NBPXL1, p.NMAXL);
      std::vector<int> order = h.p8Order(1, nbndser);
      if (!forward) std::reverse(order.begin(), order.end());
      const auto a = [&](int j) { return float(x.A[size_t(j - 1)]); };
      const auto u = [&](int r) -> float& { return ref[size_t(r - 1)]; };
      for (int i : order) {
        const int b = posOf[size_t(i)];
        if (b > 0 && nb > nbndser) {
          float s = 0;
          for (int j = at(h.IBKEND, b) + 1; j <= at(x.IA, i + 1) - 1; ++j)
            s += a(j) * u(at(x.JA, j));
          float t = f[size_t(i - 1)] - s;
          for (int v = at(h.IADLBK, b) + 1; v <= at(h.IADLBK, b + 1) - 1; ++v)
            t = float(double(t) - x.ADLBK1D[size_t(v - 1)] *
                                      double(u(at(h.IDBPL, at(h.JADLBK, v)))));
          u(i) = float(double(t) / x.ADLBK1D[size_t(at(h.IADLBK, b) - 1)]);
        } else {
          float t = f[size_t(i - 1)];
          for (int j = at(x.IA, i) + 1; j <= at(x.IA, i + 1) - 1; ++j) t = t - a(j) * u(at(x.JA, j));
          u(i) = t / a(at(x.IA, i));
        }
      }
      EXPECT_EQ(X, ref);
    }
  }
}

int serialCycle(MixedRun& x, int itrans) {
  const Hier& h = x.h;
  int st = 0;
  const int unread = 0;
  amg::SSOL_AMG1D(x.A1.data(), x.IA1.data(), x.JA1.data(), x.UVAL1.data(), x.RHS1.data(),
                  x.IWF1.data(), h.LUFLAG, h.NLEV, unread, unread, itrans, h.IMNA0.data(),
                  h.IMXA0.data(), h.IMNAW.data(), h.IMXAW.data(), h.MAPOFF, x.n1, x.iaend, x.e1,
                  x.aend, h.AU.data(), h.AL.data(), h.IAU.data(), h.JAU.data(), h.IAL.data(),
                  h.JAL.data(), h.IPVT.data(), unread, unread, st);
  return st;
}

// The parallel cycle over the float levels: two levels solve level 2 only; level 2 injected
// gives the serial cycle bit for bit; without partition-smoothed levels it agrees with the
// serial cycle to float rounding (its residuals are formed in double).
TEST_F(AmgMixedParallel, ParallelCycleAgainstTheSerialCycle) {
  struct Row {
    int nlev, itrans, nlvpt, nparmin;
    bool bitwise;
    double tol;
  };
  for (const Row& w : {Row{2, 0, 2, 0, true, 0}, Row{3, 1, 3, 0, true, 0},
                       Row{3, 0, 3, 1 << 20, false, 1e-5}, Row{4, 0, 1, 0, false, 1e-5}}) {
    SCOPED_TRACE("levels " + std::to_string(w.nlev) + " mode " + std::to_string(w.itrans));
    const Hier h = partitioned(w.nlev, 4, w.nlvpt);
    ASSERT_EQ(h.NLEV, w.nlev);
    MixedRun x(h);
    const std::vector<double> f2 = cyctest::randomVector(h.n[2], 12);
    x.setLevel(x.RHS1, 2, f2);
    const std::vector<float> rhs0 = x.RHS1;
    ASSERT_EQ(serialCycle(x, w.itrans), 0);
    const std::vector<float> serial = x.level(x.UVAL1, 2);
    for (int nth : {1, 4}) {
      x.RHS1 = rhs0;
      std::fill(x.UVAL1.begin(), x.UVAL1.end(), 3.0f);
      amg::Apply1dpArgs a = x.args(nullptr, nullptr, nth);
      a.ITRANS = w.itrans;
      a.NPARMIN = w.nparmin;
      amg::SSOL_AMG1DP(a);
      ASSERT_EQ(x.IDERROR, 0);
      EXPECT_EQ(x.IA1, std::vector<int>(h.IA.begin() + x.n1, h.IA.end()));
      EXPECT_EQ(x.IWF1, h.IWF);
      EXPECT_EQ(x.level(x.UVAL1, 1), std::vector<float>(size_t(x.n1), 3.0f));
      if (w.bitwise) {
        EXPECT_EQ(x.level(x.UVAL1, 2), serial);
      } else {
        const std::vector<float> p = x.level(x.UVAL1, 2);
        EXPECT_LT(cyctest::relDiff(std::vector<double>(p.begin(), p.end()),
                                   std::vector<double>(serial.begin(), serial.end())),
                  w.tol);
      }
    }
  }
}

// The applier's modes: the diagonal quotient whatever NLEV; the float mode equals SSOL_AMGP
// called directly; the mixed mode with one thread and level 1 at NPARMIN is the serial
// double-finest step bit for bit; one level solves level 1 alone.
TEST_F(AmgMixedParallel, ApplierModes) {
  const Hier h = partitioned(3, 4, 3);
  MixedRun x(h);
  ASSERT_TRUE(x.workVector());
  const std::vector<double> B = cyctest::randomVector(x.n1, 14), B0 = B;
  std::vector<double> X(size_t(x.n1), -1.0);
  // Diagonal: the float quotient, widened.
  for (int nlev : {1, 3}) {
    amg::Apply1dpArgs a = x.args(X.data(), B.data(), 4);
    a.KSTAT = -110;
    a.NLEV = nlev;
    amg::SPAMGINTR1DP(a);
    for (int i = 1; i <= x.n1; ++i)
      EXPECT_EQ(X[size_t(i - 1)], double(float(B[size_t(i - 1)]) / x.A1[size_t(i - 1)])) << i;
  }
  // The float mode on the block form of the same hierarchy.
  {
    cyctest::HierRun<float> r(h);
    for (const auto& [ihalfmx, i1dform] : {std::pair{1, 1}, std::pair{0, 0}}) {
      amg::Apply1dpArgs a = x.args(X.data(), B.data(), 4);
      a.A1 = r.A.data();
      a.RHS1 = r.RHS.data();
      a.UVAL1 = r.UVAL.data();
      a.IA1 = r.IA.data();
      a.JA1 = h.JA.data();
      a.LEND1 = h.LEND.data();
      a.ADLBK1 = r.ADLBK.data();
      a.IADLBK1 = h.IADLBK.data();
      a.JADLBK1 = h.JADLBK.data();
      a.ARC1 = r.ARC.data();
      a.IHALFMX = ihalfmx;
      a.I1DFORM = i1dform;
      a.LEVEL1D = 0;
      amg::SPAMGINTR1DP(a);
      ASSERT_EQ(x.IDERROR, 0);
      r.setRhs(B);
      amg::SolAmgpArgs<float> c = r.args(4);
      c.NSYS = 1;
      c.NPARMIN = a.NPARMIN;
      c.NBNDSER = a.NBNDSER;
      c.NRSTMIN = a.NRSTMIN;
      amg::SSOL_AMGP(c);
      EXPECT_EQ(X, r.result());
    }
  }
  // Mixed, one thread, level 1 at NPARMIN, two levels: the serial applier's double-finest step.
  {
    const Hier h2 = partitioned(2, 4, 2);
    const Hier& h = h2;
    MixedRun x(h2);
    amg::Apply1dpArgs a = x.args(X.data(), B.data(), 1);
    a.NPARMIN = x.n1;
    a.NLVPT = 1;
    amg::SPAMGINTR1DP(a);
    ASSERT_EQ(x.IDERROR, 0);
    EXPECT_EQ(B, B0);
    EXPECT_EQ(x.IWF1, h.IWF);
    std::vector<double> w(size_t(x.n1), 0.0);
    const int one = 1, two = 2;
    amg::SGSFWLV1D(one, x.A.data(), w.data(), B.data(), x.IA.data(), x.JA.data(), h.IMNA0.data(),
                   h.IMXA0.data());
    {
      const amg::SlotPatch end(x.IWF1[size_t(h.IMXAW[0])], x.IA1[0]);
      amg::SRESRSTLV1DD(two, x.A.data(), w.data(), B.data(), x.IA.data(), x.JA.data(),
                        x.A1.data(), x.RHS1.data(), x.JA1.data(), x.IWF1.data(), h.IMNA0.data(),
                        h.IMXA0.data(), h.IMNAW.data(), h.IMXAW.data(), x.FINE(), x.e1);
    }
    ASSERT_EQ(serialCycle(x, 0), 0);
    {
      const amg::SlotPatch end(x.IWF1[size_t(h.IMXAW[0])], x.IA1[0]);
      amg::SINTRPADDLV1D(one, w.data(), x.A1.data(), x.UVAL1.data(), x.JA1.data(), x.IWF1.data(),
                         h.IMNA0.data(), h.IMXA0.data(), h.IMNAW.data(), h.IMXAW.data(), x.FINE(),
                         x.e1);
    }
    amg::SGSBWLV1D(one, x.A.data(), w.data(), B.data(), x.IA.data(), x.JA.data(), h.IMNA0.data(),
                   h.IMXA0.data());
    EXPECT_EQ(X, w);
  }
  // One level: the LU solve of level 1 in double.
  {
    const Hier h1 = partitioned(1, 4, 1);
    MixedRun x1(h1);
    amg::Apply1dpArgs a = x1.args(X.data(), B.data(), 4);
    amg::SPAMGINTR1DP(a);
    EXPECT_LT(cyctest::relDiff(X, cyctest::solveDense(h1.Al[1], B)), 1e-12);
  }
}

// The mixed mode with component 1's order of the remainder (level 1 from the double block, the
// float levels from their block's index starts) has the bits of the remainder on one thread.
TEST_F(AmgMixedParallel, OrderedRemainderKeepsTheBitsOfTheOneThreadRemainder) {
  const Hier h = cyctest::buildHier(testsupport::gridLaplacian(14, 14, 14).m,
                                    cyctest::remainderHierOptions(4, 3));
  ASSERT_GE(h.NLEV, 3);
  ASSERT_GT(h.NBPXL[1] - h.NBPXL[0], 20);  // remaining positions on level 1 ...
  ASSERT_GT(h.NBPXL[2] - h.NBPXL[1], 5);   // ... and on the first float level
  MixedRun x(h);
  const std::vector<double> b = cyctest::randomVector(x.n1, 31);
  const auto apply = [&](int nth, int orderk) {
    std::vector<double> out(size_t(x.n1), 0.0);
    amg::Apply1dpArgs a = x.args(out.data(), b.data(), nth);
    a.NPARMIN = 0;
    a.NBNDSER = 2;
    a.NRSTMIN = 3;
    a.ORDERK = orderk;
    amg::SPAMGINTR1DP(a);
    EXPECT_EQ(x.IDERROR, 0);
    return out;
  };
  const std::vector<double> want = apply(1, 0);
  for (int nth : {2, 4, 8}) {
    EXPECT_EQ(apply(nth, 1), want) << nth;
    EXPECT_EQ(apply(nth, 1), want) << nth << ", again";
    ASSERT_TRUE(amg::remainderOrder(1).covers(h.NBPXL[2] - 1));
  }
}

// Both modes are symmetric and have the same bits on 1, 2, 4 and 8 threads; the level-1 slot
// is restored after a failed allocation between its patch and its restore.
TEST_F(AmgMixedParallel, SymmetricThreadIndependentAndRestoredOnFailure) {
  const Hier h = partitioned(4, 4, 3, 1);
  MixedRun x(h);
  ASSERT_TRUE(x.workVector());
  const std::vector<double> u = cyctest::randomVector(x.n1, 21), v = cyctest::randomVector(x.n1, 22);
  const auto apply = [&](const std::vector<double>& b, int nth, int nparmin) {
    std::vector<double> out(size_t(x.n1), 0.0);
    amg::Apply1dpArgs a = x.args(out.data(), b.data(), nth);
    a.NPARMIN = nparmin;
    a.NBNDSER = 2;
    a.NRSTMIN = 3;
    amg::SPAMGINTR1DP(a);
    EXPECT_EQ(x.IDERROR, 0);
    return out;
  };
  const auto dot = [](const std::vector<double>& p, const std::vector<double>& q) {
    double s = 0;
    for (size_t i = 0; i < p.size(); ++i) s += p[i] * q[i];
    return s;
  };
  for (int nparmin : {0, 1 << 20}) {
    SCOPED_TRACE(nparmin);
    const std::vector<double> mu = apply(u, 1, nparmin), mv = apply(v, 1, nparmin);
    EXPECT_LT(std::abs(dot(mu, v) - dot(u, mv)), 1e-5 * std::abs(dot(mu, v)));
    for (int nth : {2, 4, 8}) EXPECT_EQ(apply(u, nth, nparmin), mu) << nth;
  }
  for (int k : {1, 2, 199}) {
    SCOPED_TRACE(k);
    const size_t before = stub.count();
    std::vector<double> out(size_t(x.n1), 0.0);
    amg::Apply1dpArgs a = x.args(out.data(), u.data(), 4);
    {
      amgtest::FailNext fail(k);
      amg::SPAMGINTR1DP(a);
    }
    EXPECT_EQ(x.IDERROR, 2001);
    x.IDERROR = 0;
    EXPECT_EQ(stub.count(), before + 1);
    EXPECT_EQ(x.IWF1, h.IWF);
    EXPECT_EQ(x.IA1, std::vector<int>(h.IA.begin() + x.n1, h.IA.end()));
  }
}

}  // namespace
