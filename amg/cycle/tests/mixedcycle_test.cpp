// The serial cycle of the double-finest hierarchy: its kernels against the block kernels, the
// two level-1 arrangements and the cycle over the float levels against dense references, and
// the double-finest path of the serial applier.
#include "cycle/mixedcycle.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cycle/slots.h"
#include "cycle/tests/cyclecall.h"
#include "cycle/tests/installhier.h"
#include "setup/strength.h"

namespace {

using namespace amgtest;
using testsupport::SparseRows;

class AmgMixedCycle : public AmgTest {};

// k stars of a centre and three leaves, nothing between the stars: every centre becomes a C
// point and level 2 holds only diagonals, so it has no F points.
SparseRows stars(int k) {
  // With s = 1 the centre is row 5 and its leaves are rows 6 to 8. The greedy pass meets the
  // centre first and makes the leaves F, each with weight 1 / 2 = 0.5, so the Galerkin diagonal is
  // 4 - 3 * 0.5 = 2.5 and the coarse rows have no couplings.
  SparseRows m;
  m.n = 4 * k;
  m.ia = {1};
  for (int s = 0; s < k; ++s) {
    const int c = 4 * s + 1;
    m.ja.insert(m.ja.end(), {c, c + 1, c + 2, c + 3});
    m.a.insert(m.a.end(), {4.0, -1.0, -1.0, -1.0});
    m.ia.push_back(int(m.ja.size()) + 1);
    for (int l = 1; l <= 3; ++l) {
      // The diagonal goes in first although the centre's column c is the smaller one, because rows
      // are stored diagonal first.
      m.ja.insert(m.ja.end(), {c + l, c});
      m.a.insert(m.a.end(), {2.0, -1.0});
      m.ia.push_back(int(m.ja.size()) + 1);
    }
  }
  return m;
}

// The context's arrays of component 1 in the double-finest layout, and what a call needs.
struct Mixed {
  // m has to be declared before h: members are initialised in declaration order, and h is built
  // from m.
  SparseRows m;
  TestHier<float> h;
  Components c;
  // iaend and aend are last positions counted over all levels. The context's arrays leave out the
  // first n1 rows and nnz1 entries, so these are added to the array sizes: stars(5) on three
  // levels has n1 = 20 and 11 elements in IA, which gives iaend = 31.
  int n1 = 0, nnz1 = 0, iaend = 0, aend = 0;
  // A constructor cannot use ASSERT_TRUE, so the outcome is kept here and the tests assert it
  // before they use the arrays.
  bool installed = false;
  amg::AmgContext& C = amg::amgContext();
  Mixed(SparseRows mat, int nlev, int luflag) : m(std::move(mat)), h(buildHier<float>(m, nlev)) {
    c.luflag[0] = luflag;
    installed = installMixed(h, m, c);
    n1 = h.n(1);
    nnz1 = m.nnz();
    iaend = n1 + int(C.AMGHIERIDX.IA(1).size());
    aend = nnz1 + int(C.SAMGHIER.A(1).size());
  }
  float* A1() { return C.SAMGHIER.A(1).data(); }
  int* IA1() { return C.AMGHIERIDX.IA(1).data(); }
  int* JA1() { return C.AMGHIERIDX.JA(1).data(); }
  int* IWF1() { return C.AMGHIERIDX.IWF(1).data(); }
  float* U() { return C.SAMGHIER.UVALK(1).data(); }
  float* F() { return C.SAMGHIER.RHS(1).data(); }
  const int* IMNA() { return C.AMGHIERIDX.IMNA0(1).data(); }
  const int* IMXA() { return C.AMGHIERIDX.IMXA0(1).data(); }
  const int* IMNAW() { return C.AMGHIERIDX.IMNAW(1).data(); }
  const int* IMXAW() { return C.AMGHIERIDX.IMXAW(1).data(); }
  // Read from 1, element x is the fine row of weight row x, or of the C point whose coarse row is
  // x. The two uses cannot collide: the weight rows of all levels number n1 minus the size of the
  // coarsest level, while coarse rows start at n1 + 1.
  const int* FINE() { return IWF1() + h.imapoff - 1; }
  std::vector<int> ia1() const { return copyOf(C.AMGHIERIDX.IA(1)); }
  std::vector<int> iwf1() const { return copyOf(C.AMGHIERIDX.IWF(1)); }
  template <class T>
  static std::vector<T> copyOf(const amg::Alloc1<T>& a) {
    return std::vector<T>(a.data(), a.data() + a.size());
  }
  // Level 1's last weight row delimited for a transfer call.
  amg::SlotPatch levelOneEnd() { return amg::SlotPatch(IWF1()[h.imxaw[1]], IA1()[0]); }
  // Level 2's part of F must hold the right-hand side before the call, and the result is left in
  // level 2's part of U. It needs at least two levels, since level 1 takes no part.
  int solAmg1d(int itrans) {
    amg::AmgLuFacGroup& lu = C.AMGLUFAC;
    int status = 0;
    const int unread = 0, iterinf = 0;
    amg::SSOL_AMG1D(A1(), IA1(), JA1(), U(), F(), IWF1(), c.luflag[0], h.nlev, unread, unread,
                    itrans, IMNA(), IMXA(), IMNAW(), IMXAW(), h.imapoff, n1, iaend, nnz1, aend,
                    lu.AU(1).data(), lu.AL(1).data(), lu.IAU(1).data(), lu.JAU(1).data(),
                    lu.IAL(1).data(), lu.JAL(1).data(), lu.IPVT(1).data(), unread, iterinf,
                    status);
    return status;
  }
  // Levels 2 .. NLEV as a hierarchy of their own, for the dense reference cycle.
  TestHier<float> coarseLevels() const {
    // Dropping element 0 moves the old level 1 into the unused place, so s.A[1] is h.A[2] and
    // s.P[1] is h.P[2]. Callers pass first = 2 to referenceCycle so that injection still goes by
    // the old level numbers.
    TestHier<float> s;
    s.nlev = h.nlev - 1;
    s.A.assign(h.A.begin() + 1, h.A.end());
    s.P.assign(h.P.begin() + 1, h.P.end());
    return s;
  }
  // v points at row 1 of the numbering over all levels, so the 1-based rows imna0 to imxa0 become
  // the half-open range from v + imna0 - 1 to v + imxa0.
  std::vector<double> level(const float* v, int l) const {
    return std::vector<double>(v + h.imna0[l] - 1, v + h.imxa0[l]);
  }
};

std::vector<double> minus(const std::vector<double>& f, const std::vector<double>& g) {
  std::vector<double> r(f.size());
  for (size_t i = 0; i < f.size(); ++i) r[i] = f[i] - g[i];
  return r;
}

std::vector<double> roundedToFloat(std::vector<double> v) {
  for (double& x : v) x = double(float(x));
  return v;
}

// The double-finest step written densely: forward sweep on A1 from zero, the residual rounded
// per row, Pᵀ, the coarse correction `coarse(f2)`, P added, backward sweep. `floatLevel1`:
// the float arrangement (A1 and b rounded, the residual then already float).
template <class Coarse>
std::vector<double> referenceStep(const Mixed& x, const std::vector<double>& b, bool floatLevel1,
                                  const Coarse& coarse) {
  // The matrix comes from x.m because h.A[1] has already been rounded to float, which would remove
  // the difference between the two arrangements.
  Dense a = denseOfRows(x.m);
  std::vector<double> f = b;
  if (floatLevel1) {
    for (double& v : a.v) v = double(float(v));
    f = roundedToFloat(b);
  }
  std::vector<double> w(size_t(x.n1), 0.0);
  gaussSeidel(a, f, w, true);
  // The subtraction is done in double and its result rounded once. Rounding f and the product
  // beforehand would lose digits wherever the two nearly cancel.
  const std::vector<double> r = roundedToFloat(minus(f, times(a, w)));
  const std::vector<double> u2 = coarse(timesT(x.h.P[1], r));
  const std::vector<double> c = times(x.h.P[1], u2);
  for (size_t i = 0; i < w.size(); ++i) w[i] += c[i];
  gaussSeidel(a, f, w, false);
  return w;
}

// m without its stored zeros (the test hierarchies keep only the non-zero pattern).
SparseRows withoutZeros(const SparseRows& m) {
  // rowsOf drops zeros from h's level 1, and installMixed refuses a hierarchy of several levels
  // whose first level has another entry count than m. The order within a row is kept, so the
  // diagonal stays first.
  SparseRows r;
  r.n = m.n;
  r.ia = {1};
  for (int i = 1; i <= m.n; ++i) {
    for (int p = m.ia[size_t(i - 1)]; p < m.ia[size_t(i)]; ++p)
      if (m.a[size_t(p - 1)] != 0.0) {
        r.ja.push_back(m.ja[size_t(p - 1)]);
        r.a.push_back(m.a[size_t(p - 1)]);
      }
    r.ia.push_back(int(r.ja.size()) + 1);
  }
  return r;
}

struct Case {
  const char* name;
  SparseRows m;
};

std::vector<Case> twoLevelSystems() {
  const testsupport::GridSystem e = testsupport::boxElasticity(4, 3, 3);
  return {{"poisson3d", testsupport::gridLaplacian(6, 6, 5).m},
          {"elasticity component 2", withoutZeros(testsupport::componentBlock(e.m, e.iu, 2))}};
}

// With no offsets the float-level kernels are the block kernels, bit for bit.
TEST_F(AmgMixedCycle, OffsetKernelsWithoutOffsetsAreTheBlockKernels) {
  TestHier<float> h = buildHier<float>(testsupport::gridLaplacian(7, 6, 4).m, 3);
  ASSERT_EQ(h.nlev, 3);
  // The coarsest solve with luflag 2 reads the factors from the context, so they have to be there
  // before the kernels run.
  ASSERT_EQ(factorCoarsest(h), 0);
  amg::AmgLuFacGroup& lu = amg::amgContext().AMGLUFAC;
  const int zero = 0, unread = 0, iterinf = 0;
  // These are the last used indices, one less than the sizes because element 0 is unused. With
  // zero offsets they are positions in the arrays as they stand.
  const int iaend = int(h.ia.size()) - 1, aend = int(h.a.size()) - 1;
  const float* A = h.a.data() + 1;
  // P points at the map entry of index 1. h.iwf has an unused element 0, so the step is imapoff;
  // Mixed::FINE starts from element 1 and therefore steps imapoff - 1.
  const int *IA = h.ia.data() + 1, *JA = h.ja.data() + 1, *IWF = h.iwf.data() + 1,
            *IMNA = h.imna0.data() + 1, *IMXA = h.imxa0.data() + 1, *IMNAW = h.imnaw.data() + 1,
            *IMXAW = h.imxaw.data() + 1, *P = h.iwf.data() + h.imapoff;
  // Widening float to double is exact, so the kernels that take a double matrix see the same
  // values as the float ones.
  std::vector<double> ad(h.a.begin() + 1, h.a.end());
  const std::vector<float> u0 = [&] {
    std::vector<double> r = randomVector(int(h.uval.size()), 3);
    return std::vector<float>(r.begin(), r.end());
  }();
  const std::vector<float> f0 = [&] {
    std::vector<double> r = randomVector(int(h.rhs.size()), 4);
    return std::vector<float>(r.begin(), r.end());
  }();
  using Kernel = std::function<void(float* U, float* F, bool offsetForm)>;
  struct K {
    std::string name;
    int level;
    Kernel run;
  };
  std::vector<K> kernels;
  for (int l = 1; l <= 3; ++l) {
    // l is captured by value because the kernels run after this loop has ended; what is captured
    // by reference are locals of the test that outlive the list.
    kernels.push_back({"forward sweep", l, [&, l](float* U, float* F, bool c) {
                         if (c)
                           amg::SGSFWCLV(l, A, U, F, IA, JA, IMNA, IMXA, zero, iaend, zero,
                                         aend);
                         else
                           amg::SGSFWLV(l, A, U, F, IA, JA, IMNA, IMXA);
                       }});
    kernels.push_back({"backward sweep", l, [&, l](float* U, float* F, bool c) {
                         if (c)
                           amg::SGSBWCLV(l, A, U, F, IA, JA, unread, IMNA, IMXA, unread, zero,
                                         iaend, zero, aend);
                         else
                           amg::SGSBWLV(l, A, U, F, IA, JA, IMNA, IMXA);
                       }});
    for (bool down : {true, false})
      kernels.push_back({down ? "pair D" : "pair U", l, [&, l, down](float* U, float* F, bool c) {
                           int st = 0;
                           if (c && down)
                             amg::SSMTHSSORD01C(l, A, U, F, IA, JA, IMNA, IMXA, zero, iaend,
                                                zero, aend, iterinf, st);
                           else if (c)
                             amg::SSMTHSSORU01C(l, A, U, F, IA, JA, IMNA, IMXA, zero, iaend,
                                                zero, aend, iterinf, st);
                           else if (down)
                             amg::SSMTHSSORD01(l, A, U, F, IA, JA, IMNA, IMXA, iterinf, st);
                           else
                             amg::SSMTHSSORU01(l, A, U, F, IA, JA, IMNA, IMXA, iterinf, st);
                           EXPECT_EQ(st, 0);
                         }});
  }
  for (int luflag : {2, 1})
    kernels.push_back({"coarsest solve " + std::to_string(luflag), 3,
                       [&, luflag](float* U, float* F, bool c) {
                         int st = 0;
                         if (c)
                           amg::SCRSSOLVEC(3, A, U, F, IA, JA, IMNA, IMXA, luflag, zero, iaend,
                                           zero, aend, lu.AU(1).data(), lu.AL(1).data(),
                                           lu.IAU(1).data(), lu.JAU(1).data(), lu.IAL(1).data(),
                                           lu.JAL(1).data(), lu.IPVT(1).data(), iterinf, st);
                         else
                           amg::SCRSSOLVE(3, A, U, F, IA, JA, IMNA, IMXA, luflag,
                                          lu.AU(1).data(), lu.AL(1).data(), lu.IAU(1).data(),
                                          lu.JAU(1).data(), lu.IAL(1).data(), lu.JAL(1).data(),
                                          lu.IPVT(1).data(), iterinf, st);
                         EXPECT_EQ(st, 0);
                       }});
  // Interpolation stops at level 2: level 3 is the coarsest and has no weight rows.
  for (int l = 1; l <= 2; ++l)
    kernels.push_back({"interpolation", l, [&, l](float* U, float*, bool c) {
                         if (c)
                           amg::SINTRPADDC(l, A, U, JA, IWF, IMNA, IMXA, IMNAW, IMXAW, P, zero);
                         else
                           amg::SINTRPADD(l, A, U, JA, IWF, IMNA, IMXA, IMNAW, IMXAW, P);
                       }});
  // The float level-1 kernels on the widened values of level 1 are the float kernels too.
  kernels.push_back({"float level-1 forward sweep", 1, [&](float* U, float* F, bool c) {
                       if (c)
                         amg::SGSFWLV1DS(1, ad.data(), U, F, IA, JA, IMNA, IMXA);
                       else
                         amg::SGSFWLV(1, A, U, F, IA, JA, IMNA, IMXA);
                     }});
  kernels.push_back({"float level-1 backward sweep", 1, [&](float* U, float* F, bool c) {
                       if (c)
                         amg::SGSBWLV1DS(1, ad.data(), U, F, IA, JA, IMNA, IMXA);
                       else
                         amg::SGSBWLV(1, A, U, F, IA, JA, IMNA, IMXA);
                     }});
  kernels.push_back({"float level-1 restriction", 1, [&](float* U, float* F, bool c) {
                       // The kernel is given the level it restricts to, while the list entry says
                       // level 1: it reads level 1's matrix and weights, so it is level 1's slots
                       // that the loop below must patch.
                       const int two = 2;
                       if (c)
                         amg::SRESRSTLV1D(two, ad.data(), IA, JA, A, U, F, JA, IWF, IMNA, IMXA,
                                          IMNAW, IMXAW, P, zero);
                       else
                         amg::SRESRSTLV(two, A, U, F, IA, JA, IWF, IMNA, IMXA, IMNAW, IMXAW, P);
                     }});
  for (const K& k : kernels) {
    SCOPED_TRACE(k.name + " on level " + std::to_string(k.level));
    // Both forms start from the same copies. The whole vectors are compared, so a write by one
    // form outside the level it works on would show too.
    std::vector<float> ub = u0, fb = f0, uc = u0, fc = f0;
    const std::vector<int> ia = h.ia, iwf = h.iwf;
    for (bool c : {false, true}) {
      // Levels below the coarsest are worked on with their slots patched.
      std::unique_ptr<amg::LevelSlots> s;
      // Unpatched, the level's last matrix row would end where the next level's matrix starts and
      // so take in the weight rows packed between them. The patch lasts for one run; the coarsest
      // level has no weight rows behind it and needs none.
      if (k.level < h.nlev)
        s = std::make_unique<amg::LevelSlots>(F1<int>(h.ia.data() + 1), F1<int>(h.iwf.data() + 1),
                                              k.level, F1<const int>(IMXA), F1<const int>(IMNAW),
                                              F1<const int>(IMXAW));
      k.run(c ? uc.data() + 1 : ub.data() + 1, c ? fc.data() + 1 : fb.data() + 1, c);
    }
    EXPECT_EQ(uc, ub);
    EXPECT_EQ(fc, fb);
    EXPECT_EQ(h.ia, ia);
    EXPECT_EQ(h.iwf, iwf);
  }
}

// One level-1 step in each arrangement on two-level hierarchies, the coarse cycle replaced by
// an exact dense solve of level 2, against the dense step of the test.
TEST_F(AmgMixedCycle, LevelOneStepsMatchTheDenseStep) {
  for (const Case& k : twoLevelSystems()) {
    for (bool floatLevel1 : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (floatLevel1 ? " float" : " double") + " level 1");
      amg::amgContextReset();
      Mixed x(k.m, 2, 2);
      ASSERT_TRUE(x.installed);
      ASSERT_EQ(x.h.nlev, 2);
      const int one = 1, two = 2;
      const std::vector<double> b = randomVector(x.n1, 11);
      // w is the iterate of the double arrangement; the float one works in U and F instead. f2ref
      // is filled when the reference step calls exact.
      std::vector<double> w(size_t(x.n1), 0.0), f2ref;
      // The exact coarse solve, handed to the library's step in float.
      const auto exact = [&](const std::vector<double>& f2) {
        f2ref = f2;
        return roundedToFloat(denseSolve(x.h.A[2], f2));
      };
      const std::vector<double> ref = referenceStep(x, b, floatLevel1, exact);
      // This relies on referenceStep having run, since that fills f2ref. The library is handed the
      // reference's coarse solution and not one solved from its own restriction, so an error in
      // the restriction cannot spread into the check of the interpolation.
      const std::vector<double> u2 = roundedToFloat(denseSolve(x.h.A[2], f2ref));
      const F1<float> U(x.U()), F(x.F());
      const int r0 = x.h.imna0[2];
      for (int i = 1; i <= x.n1; ++i) {
        U(i) = 0.0f;
        F(i) = float(b[size_t(i - 1)]);
      }
      const std::vector<int> ia1 = x.ia1(), iwf1 = x.iwf1();
      if (floatLevel1)
        amg::SGSFWLV1DS(one, x.m.a.data(), x.U(), x.F(), x.m.ia.data(), x.m.ja.data(), x.IMNA(),
                        x.IMXA());
      else
        amg::SGSFWLV1D(one, x.m.a.data(), w.data(), b.data(), x.m.ia.data(), x.m.ja.data(),
                       x.IMNA(), x.IMXA());
      {
        // end is not used by name but must live through the call, since the patch lasts as long as
        // its block. With two levels packHier leaves 1 << 30 in the slot, so without the patch the
        // last weight row would run far past the arrays.
        const amg::SlotPatch end = x.levelOneEnd();
        if (floatLevel1)
          amg::SRESRSTLV1D(two, x.m.a.data(), x.m.ia.data(), x.m.ja.data(), x.A1(), x.U(), x.F(),
                           x.JA1(), x.IWF1(), x.IMNA(), x.IMXA(), x.IMNAW(), x.IMXAW(), x.FINE(),
                           x.nnz1);
        else
          amg::SRESRSTLV1DD(two, x.m.a.data(), w.data(), b.data(), x.m.ia.data(), x.m.ja.data(),
                            x.A1(), x.F(), x.JA1(), x.IWF1(), x.IMNA(), x.IMXA(), x.IMNAW(),
                            x.IMXAW(), x.FINE(), x.nnz1);
      }
      // Level 2's right-hand side is checked on its own, so a failure here points at the forward
      // sweep or the restriction.
      EXPECT_LT(maxRelDiff(x.level(x.F(), 2), f2ref), 1e-6);
      for (size_t i = 0; i < u2.size(); ++i) U(r0 + int(i)) = float(u2[i]);
      {
        const amg::SlotPatch end = x.levelOneEnd();
        if (floatLevel1)
          amg::SINTRPADDC(one, x.A1(), x.U(), x.JA1(), x.IWF1(), x.IMNA(), x.IMXA(), x.IMNAW(),
                          x.IMXAW(), x.FINE(), x.nnz1);
        else
          amg::SINTRPADDLV1D(one, w.data(), x.A1(), x.U(), x.JA1(), x.IWF1(), x.IMNA(), x.IMXA(),
                             x.IMNAW(), x.IMXAW(), x.FINE(), x.nnz1);
      }
      if (floatLevel1) {
        amg::SGSBWLV1DS(one, x.m.a.data(), x.U(), x.F(), x.m.ia.data(), x.m.ja.data(), x.IMNA(),
                        x.IMXA());
        // In the float arrangement the result lies in U, so it is widened into w for the common
        // check below.
        w = x.level(x.U(), 1);
      } else {
        amg::SGSBWLV1D(one, x.m.a.data(), w.data(), b.data(), x.m.ia.data(), x.m.ja.data(),
                       x.IMNA(), x.IMXA());
      }
      EXPECT_LT(maxRelDiff(w, ref), 1e-6);
      EXPECT_EQ(x.ia1(), ia1);
      EXPECT_EQ(x.iwf1(), iwf1);
    }
  }
}

// The interpolation sums in double: a float sum of the same products loses the small ones.
TEST_F(AmgMixedCycle, InterpolationSumsInDouble) {
  Mixed x(testsupport::gridLaplacian(5, 5, 1).m, 2, 2);
  ASSERT_TRUE(x.installed);
  const int one = 1;
  const F1<float> U(x.U());
  // The corrections are below what float can add to 1: row 26 gets 2.6e-8, less than half the
  // float spacing above 1 (about 6e-8), so in float 1 + 2.6e-8 stays 1, while double keeps it.
  for (int i = x.h.imna0[2]; i <= x.h.imxa0[2]; ++i) U(i) = 1e-9f * float(i);
  std::vector<double> w(size_t(x.n1), 1.0);
  {
    const amg::SlotPatch end = x.levelOneEnd();
    amg::SINTRPADDLV1D(one, w.data(), x.A1(), x.U(), x.JA1(), x.IWF1(), x.IMNA(), x.IMXA(),
                       x.IMNAW(), x.IMXAW(), x.FINE(), x.nnz1);
  }
  // The expected value of each row: its start plus the float products, added in double.
  const F1<const int> IWF(x.IWF1()), FINE(x.FINE());
  // Shifted takes positions counted over all levels: position nnz1 + 1 is the first element of the
  // array. The kernel is given the same shift as its last argument.
  const amg::Shifted<const float> A1(x.A1(), x.nnz1);
  const amg::Shifted<const int> JA1(x.JA1(), x.nnz1);
  std::vector<double> want(size_t(x.n1), 1.0);
  // A C point takes its coarse value with weight one, found through the map; the F points follow
  // in the loop below.
  for (int i = x.h.imna0[2]; i <= x.h.imxa0[2]; ++i) want[size_t(FINE(i) - 1)] += double(U(i));
  bool sawDouble = false;
  for (int m = x.h.imnaw[1]; m <= x.h.imxaw[1]; ++m) {
    // The patch has ended with its block, so the end of the last weight row is taken from the
    // start of level 2's matrix and not from the slot.
    const int last = m < x.h.imxaw[1] ? IWF(m + 1) - 1 : x.IA1()[0] - 1;
    double s = want[size_t(FINE(m) - 1)];
    // The product is formed in float and widened before it is added, and the terms go in stored
    // order. Both matter because the final comparison is exact.
    for (int e = IWF(m); e <= last; ++e) s += double(A1(e) * U(JA1(e)));
    want[size_t(FINE(m) - 1)] = s;
    sawDouble = sawDouble || s != double(float(s));
  }
  // This guards the test itself: if no row had a sum that float cannot represent, a kernel summing
  // in float could pass as well.
  EXPECT_TRUE(sawDouble);
  EXPECT_EQ(w, want);
}

// The cycle over the float levels against the dense cycle of levels 2 .. NLEV.
TEST_F(AmgMixedCycle, CycleOverTheFloatLevels) {
  struct Row {
    const char* name;
    SparseRows m;
    int nlev, itrans, luflag;
  };
  const std::vector<Row> table = {
      {"two levels, coarsest solve only", testsupport::gridLaplacian(6, 6, 5).m, 2, 0, 2},
      {"two levels, 100 pairs", testsupport::gridLaplacian(6, 6, 5).m, 2, 0, 1},
      {"three levels, level 2 injected", testsupport::gridLaplacian(6, 6, 5).m, 3, 1, 2},
      {"three levels, smoothed", testsupport::gridLaplacian(6, 6, 5).m, 3, 0, 1},
      {"six levels, even levels injected", testsupport::gridLaplacian(8, 8, 8).m, 6, 2, 2},
      {"six levels, even levels injected, pairs", testsupport::gridLaplacian(8, 8, 8).m, 6, 2, 1},
      {"level 2 without F points", stars(5), 3, 0, 2},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.name);
    amg::amgContextReset();
    Mixed x(r.m, r.nlev, r.luflag);
    ASSERT_TRUE(x.installed);
    // buildHier stops early when a level shrinks to one row, so the depth asked for has to be
    // confirmed.
    ASSERT_EQ(x.h.nlev, r.nlev);
    // stars(5) has 15 F points on level 1, so level 2's weight range runs from 16 to 15 and is
    // empty. Without this check the table row could stop covering that case unnoticed.
    if (std::string(r.name) == "level 2 without F points") {
      ASSERT_GT(x.h.imnaw[2], x.h.imxaw[2]);
    }
    const F1<float> U(x.U()), F(x.F());
    const std::vector<double> f2 = roundedToFloat(randomVector(x.h.n(2), 13));
    // The sevens serve two checks: on level 2 and below they would spoil the result if the cycle
    // did not set its own start, and on level 1 they must still be there afterwards.
    for (int i = 1; i <= x.h.imxa0[r.nlev]; ++i) U(i) = 7.0f;
    for (size_t i = 0; i < f2.size(); ++i) F(x.h.imna0[2] + int(i)) = float(f2[i]);
    const std::vector<int> ia1 = x.ia1(), iwf1 = x.iwf1();
    ASSERT_EQ(x.solAmg1d(r.itrans), 0);
    EXPECT_EQ(x.ia1(), ia1);
    EXPECT_EQ(x.iwf1(), iwf1);
    EXPECT_EQ(x.level(x.U(), 1), std::vector<double>(size_t(x.n1), 7.0));
    EXPECT_EQ(x.level(x.F(), 2), f2);
    // first = 2 makes the reference's level 1 count as level 2 in the injection rule. For six
    // levels in mode 2, its levels 1 and 3 are the injected levels 2 and 4, and its level 5 is the
    // coarsest.
    const std::vector<double> ref = referenceCycle(x.coarseLevels(), f2, r.itrans, r.luflag == 2, {}, 2);
    EXPECT_LT(maxRelDiff(x.level(x.U(), 2), ref), 1e-4);
  }
}

// The double-finest path of the serial applier: the named kernels in their order, the dense
// step around the dense cycle, R untouched, the slots as stored.
TEST_F(AmgMixedCycle, ApplierTakesTheDoubleFinestStep) {
  for (const auto& [nlev, itrans] : {std::pair{2, 0}, std::pair{3, 1}, std::pair{4, 0}}) {
    SCOPED_TRACE("levels " + std::to_string(nlev) + " transfer mode " + std::to_string(itrans));
    amg::amgContextReset();
    Mixed x(testsupport::gridLaplacian(7, 6, 5).m, nlev, 2);
    ASSERT_TRUE(x.installed);
    ASSERT_EQ(x.h.nlev, nlev);
    const std::vector<double> r = randomVector(x.n1, 17), r0 = r;
    const std::vector<int> ia1 = x.ia1(), iwf1 = x.iwf1();
    // w is left empty so that apply fills it with -99; an applier that started from W's old
    // contents would give a different result.
    std::vector<double> w;
    ASSERT_EQ(apply(x.c, 1, x.n1, r, w, 0, 1, &x.m, itrans), 0);
    EXPECT_EQ(r, r0);
    EXPECT_EQ(x.ia1(), ia1);
    EXPECT_EQ(x.iwf1(), iwf1);
    // The same step from the named kernels.
    const int one = 1, two = 2;
    const F1<float> F(x.F());
    for (int i = 1; i <= x.n1; ++i) F(i) = float(r[size_t(i - 1)]);
    // The kernels below pass data on through the context, so their order is fixed: the restriction
    // fills level 2 of F, the cycle turns that into level 2 of U, and the interpolation adds it to
    // v.
    std::vector<double> v(size_t(x.n1), 0.0);
    amg::SGSFWLV1D(one, x.m.a.data(), v.data(), r.data(), x.m.ia.data(), x.m.ja.data(), x.IMNA(),
                   x.IMXA());
    {
      const amg::SlotPatch end = x.levelOneEnd();
      amg::SRESRSTLV1DD(two, x.m.a.data(), v.data(), r.data(), x.m.ia.data(), x.m.ja.data(),
                        x.A1(), x.F(), x.JA1(), x.IWF1(), x.IMNA(), x.IMXA(), x.IMNAW(), x.IMXAW(),
                        x.FINE(), x.nnz1);
    }
    ASSERT_EQ(x.solAmg1d(itrans), 0);
    {
      const amg::SlotPatch end = x.levelOneEnd();
      amg::SINTRPADDLV1D(one, v.data(), x.A1(), x.U(), x.JA1(), x.IWF1(), x.IMNA(), x.IMXA(),
                         x.IMNAW(), x.IMXAW(), x.FINE(), x.nnz1);
    }
    amg::SGSBWLV1D(one, x.m.a.data(), v.data(), r.data(), x.m.ia.data(), x.m.ja.data(), x.IMNA(),
                   x.IMXA());
    // Exact equality is expected because the applier should run the same kernels on the same input
    // in the same order.
    EXPECT_EQ(w, v);
    const TestHier<float> coarse = x.coarseLevels();
    const std::vector<double> ref =
        referenceStep(x, r, false, [&](const std::vector<double>& f2) {
          // The float levels receive the restricted residual in float, so the reference rounds it
          // before its coarse cycle.
          return referenceCycle(coarse, roundedToFloat(f2), itrans, true, {}, 2);
        });
    EXPECT_LT(maxRelDiff(w, ref), 1e-4);
  }
}

// One level: W solves A W = R with level 1's double factors, or is 100 double pairs from zero;
// a diagonal component divides in float.
TEST_F(AmgMixedCycle, ApplierOnOneLevelAndOnADiagonal) {
  const SparseRows m = testsupport::gridLaplacian(5, 4, 3).m;
  const std::vector<double> r = randomVector(m.n, 19);
  const Dense a = denseOfRows(m);
  for (int luflag : {2, 1}) {
    SCOPED_TRACE(luflag);
    amg::amgContextReset();
    // With one level, installMixed factorises m itself in double. The tolerance of 1e-12 below is
    // out of reach of single precision, whose relative rounding error is about 6e-8, so a solve in
    // float would fail.
    Mixed x(m, 1, luflag);
    ASSERT_TRUE(x.installed);
    std::vector<double> w;
    ASSERT_EQ(apply(x.c, 1, x.n1, r, w, 0, 1, &x.m), 0);
    // The zeros are the start of the 100 rounds; the exact branch replaces them.
    std::vector<double> ref(size_t(m.n), 0.0);
    if (luflag == 2) {
      ref = denseSolve(a, r);
      EXPECT_LT(maxRelDiff(w, ref), 1e-12);
    } else {
      for (int it = 0; it < 100; ++it) {
        gaussSeidel(a, r, ref, true);
        gaussSeidel(a, r, ref, false);
        gaussSeidel(a, r, ref, false);
        gaussSeidel(a, r, ref, true);
      }
      EXPECT_LT(maxRelDiff(w, ref), 1e-12);
    }
  }
  amg::amgContextReset();
  Mixed x(m, 2, 2);
  ASSERT_TRUE(x.installed);
  // Element 0 is a filler that copyInto skips. The array then holds nothing but the n diagonal
  // values, in row order.
  std::vector<float> d = {0.0f};
  for (int i = 1; i <= m.n; ++i) d.push_back(float(m.at(i, i)));
  ASSERT_TRUE(copyInto(amg::amgContext().SAMGHIER.A(1), d));
  x.c.istup[0] = -110;
  std::vector<double> w;
  ASSERT_EQ(apply(x.c, 1, x.n1, r, w, 0, 1, &x.m), 0);
  // The expected value rounds r to float, divides by the float diagonal and widens the quotient.
  // Dividing in double would in general give other digits, which the exact comparison would catch.
  for (int i = 1; i <= m.n; ++i)
    EXPECT_EQ(w[size_t(i - 1)], double(float(r[size_t(i - 1)]) / d[size_t(i)])) << i;
}

// A failed work-copy allocation in the coarsest pairs: 2001, and the slots as stored.
TEST_F(AmgMixedCycle, FailedAllocationLeavesTheSlotsAsStored) {
  Mixed x(testsupport::gridLaplacian(6, 5, 4).m, 3, 1);
  ASSERT_TRUE(x.installed);
  const std::vector<double> r = randomVector(x.n1, 23);
  const std::vector<int> ia1 = x.ia1(), iwf1 = x.iwf1();
  // The 100 rounds run one D and one U kernel each, with one work copy per kernel, so there are
  // 200 allocations: odd ones belong to D and even ones to U. The cases 1, 2 and 200 are the first
  // of each kind and the very last.
  for (int k : {1, 2, 200}) {
    SCOPED_TRACE(k);
    const size_t before = stub.count();
    std::vector<double> w;
    int status = 0;
    {
      // The block confines the forced failure to this one application.
      FailNext fail(k);
      status = apply(x.c, 1, x.n1, r, w, 0, 1, &x.m);
    }
    EXPECT_EQ(status, 2001);
    ASSERT_EQ(stub.count(), before + 1);
    EXPECT_EQ(stub.stops().back().label, k % 2 == 1 ? "SSMTHSSORD01C U0" : "SSMTHSSORU01C U0");
    EXPECT_EQ(x.ia1(), ia1);
    EXPECT_EQ(x.iwf1(), iwf1);
  }
  // After the failed calls a normal application must still succeed, and its count of 100 * 2 = 200
  // allocations confirms that case 200 above was the last one.
  const long long before = amg::allocCount();
  std::vector<double> w;
  EXPECT_EQ(apply(x.c, 1, x.n1, r, w, 0, 1, &x.m), 0);
  EXPECT_EQ(amg::allocCount() - before, 200);
}

}  // namespace
