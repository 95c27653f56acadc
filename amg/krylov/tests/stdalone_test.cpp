// The stand-alone multigrid test's decision and its component loop on hierarchies installed in
// the library context, against dense computations written here.
#include "krylov/stdalone.h"

#include <omp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "amg/apamg.h"
#include "cycle/tests/cyclefix.h"
#include "front/context.h"
#include "front/release.h"
#include "krylov/amgstd.h"
#include "krylov/drivers.h"
#include "front/tests/amgfix.h"
#include "setup/tests/families.h"

namespace {

using amgtest::Screen;

class AmgStdDecision : public amgtest::AmgTest {};

const std::vector<std::string> kWarning = {"## WARNING ## :",
                                           "ESTIMATED AMG CONVERGENCE FACTOR IS LARGE.",
                                           "SOLVER MAY HAVE DIFFICULTY TO CONVERGE."};

// (rho, n) per component and the solver -> the sums, the status and the warning.
TEST_F(AmgStdDecision, SumsAndDecisionTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> rho;
    std::vector<int> n;
    int isolver;
    double F, P;
    int status;
    bool warn;
  };
  const Case cases[] = {
      {"0.2/0.6, CG", {0.2, 0.6}, {300, 100}, 3, 0.3, 1.0, 0, false},
      {"0.2/0.6, BiCGStab", {0.2, 0.6}, {300, 100}, 6, 0.3, 1.0, 0, false},
      {"0.5/1.5, CG", {0.5, 1.5}, {300, 100}, 3, 0.75, 0.75, 1004, false},
      {"0.5/1.5, BiCGStab", {0.5, 1.5}, {300, 100}, 6, 0.75, 0.75, 0, false},
      {"1.2/1.5, CG", {1.2, 1.5}, {300, 100}, 3, 1.275, 0.0, 1004, false},
      {"1.2/1.5, BiCGStab", {1.2, 1.5}, {300, 100}, 6, 1.275, 0.0, 1004, false},
      {"0.9/3.0, CG", {0.9, 3.0}, {300, 100}, 3, 1.425, 0.75, 1004, false},
      {"0.9/3.0, BiCGStab", {0.9, 3.0}, {300, 100}, 6, 1.425, 0.75, -1004, true},
      {"F = 1, P = 0.5, BiCGStab", {0.5, 1.5}, {200, 200}, 6, 1.0, 0.5, -1004, true},
      {"F = 1, P = 0.5, CG", {0.5, 1.5}, {200, 200}, 3, 1.0, 0.5, 1004, false},
      {"P just below 0.5", {0.5, 1.5}, {199, 201}, 6, 401.0 / 400, 199.0 / 400, 1004, false},
      {"F = 100", {200.0, 0.0}, {200, 200}, 6, 100.0, 0.5, 1004, false},
      {"F just below 100", {199.5, 0.0}, {200, 200}, 6, 99.75, 0.5, -1004, true},
      {"one component, F >= 1", {1.5}, {400}, 6, 1.5, 0.0, 1004, false},
      {"one component, F < 1", {0.5}, {400}, 6, 0.5, 1.0, 0, false},
      {"2e5 on 1 of 2000", {2e5, 0.1}, {1, 1999}, 6, 100.0 + 0.1 * 1999 / 2000, 1999.0 / 2000,
       1004, false},
      {"1e20 and NaN stay 1e20", {1e20, nan}, {300, 100}, 6, 2e20, 0.0, 1004, false},
      {"just below 1e20 enters weighted", {9.9e19, 0.1}, {100, 300}, 6, 9.9e19 / 4 + 0.075, 0.75,
       1004, false},
      {"a diagonal component", {0.0, 0.2}, {100, 300}, 3, 0.15, 1.0, 0, false},
      {"BiCGStab below 6 keeps the status", {0.9, 3.0}, {300, 100}, 5, 1.425, 0.75, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int nsys = static_cast<int>(c.rho.size());
    int N = 0;
    for (int n : c.n) N += n;
    std::vector<double> cnvf0(nsys, 1e20);
    std::vector<int> nsolbk(nsys, 0);
    for (int k = 0; k < nsys; ++k) amg::STDMARK(c.rho[k], c.n[k], N, cnvf0[k], nsolbk[k]);
    double F = -1, P = -1;
    amg::STDSUMS(cnvf0.data(), nsolbk.data(), nsys, N, F, P);
    EXPECT_DOUBLE_EQ(F, c.F);
    EXPECT_DOUBLE_EQ(P, c.P);
    const amg::StdDecision d = amg::decide(F, P, nsys, c.isolver);
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.warn, c.warn);
    // Applied to a status word: the rows that set it, the others keep it; the warning lines
    // unless silent.
    for (int iterinf : {0, -99}) {
      int status = 1;
      Screen screen;
      amg::STDDECIDE(F, P, nsys, c.isolver, iterinf, status);
      EXPECT_EQ(status, c.status != 0 ? c.status : 1);
      EXPECT_EQ(screen.lines(), c.warn && iterinf == 0 ? kWarning : std::vector<std::string>{});
    }
  }
}

// A 1e20 stays out, a float factor is marked in float and widened.
TEST_F(AmgStdDecision, MarksInTheFamilysType) {
  double c = 1e20;
  int s = 0;
  amg::STDMARK(0.3f, 100, 400, c, s);
  EXPECT_EQ(c, double(0.3f) * 100 / 400);
  EXPECT_EQ(s, 100);
  c = 1e20;
  s = 0;
  amg::STDMARK(1e20f, 100, 400, c, s);
  EXPECT_EQ(c, 1e20);
  EXPECT_EQ(s, 0);
}

// ---- the component loop ----

template <class T>
class AmgStdLoop : public amgtest::AmgTest {};
TYPED_TEST_SUITE(AmgStdLoop, amgtest::Families);

// Three components installed in the context: 1 a hierarchy of an elasticity component, 2 a
// diagonal matrix, 3 a two-level hierarchy the set-up declared unfit for multigrid (its level-1
// weight rows stored after the level's rows, so IA(n+1) reaches past them).
struct LoopSystem {
  testsupport::GridSystem g = testsupport::boxElasticity(5, 3, 2);
  std::vector<cyctest::Hier> h;
  std::vector<int> status = {0, -110, -111};
  int N = 0;

  LoopSystem() {
    for (int k = 1; k <= 3; ++k) {
      cyctest::HierOptions o;
      o.nlev = k == 1 ? 3 : 2;
      testsupport::SparseRows m = testsupport::componentBlock(g.m, g.iu, k);
      if (k == 2) {
        m = cyctest::diagonalOf(m);
        o.nlev = 1;
      }
      h.push_back(cyctest::buildHier(m, o));
      N += h.back().n[1];
    }
  }

  template <class T>
  void install() const {
    amg::amgContextReset();
    installInto<T>();
  }

  template <class T>
  void installInto() const {
    int next = 1;
    for (int k = 1; k <= 3; ++k) {
      std::vector<int> id;
      for (int i = 0; i < h[k - 1].n[1]; ++i) id.push_back(next++);
      cyctest::installComponent<T>(k, h[k - 1], id);
    }
  }

  amg::StdLoopArgs args(int nthrw) const {
    amg::StdLoopArgs a;
    a.N = N;
    a.NSYSW = 3;
    a.NTHRW = nthrw;
    for (int k = 1; k <= 3; ++k) {
      const cyctest::Hier& x = h[k - 1];
      a.NEQ[k - 1] = x.n[1];
      a.ISTUP[k - 1] = status[k - 1];
      a.LUFLAG[k - 1] = x.LUFLAG;
      a.NLEV[k - 1] = x.NLEV;
      a.IMAPOFF[k - 1] = x.MAPOFF;
    }
    return a;
  }
};

double norm2(const std::vector<double>& x) {
  double s = 0;
  for (double v : x) s += v * v;
  return std::sqrt(s);
}

// The V-cycle iteration in dense arithmetic: u(q) = u(q-1) + the cycle of the residual.
double denseCycleFactor(const cyctest::Hier& h) {
  const std::vector<double> f(h.n[1], 1.0);
  std::vector<double> u(h.n[1], 0.0), rn;
  for (int q = 1; q <= 5; ++q) {
    const std::vector<double> c = cyctest::refCycle(h, cyctest::residual(h.Al[1], u, f), 0, 0, 0);
    for (size_t i = 0; i < u.size(); ++i) u[i] += c[i];
    rn.push_back(norm2(cyctest::residual(h.Al[1], u, f)));
  }
  return std::pow(rn[4] / rn[0], 0.25);
}

// Ten symmetric Gauss-Seidel iterations on the dense level-1 matrix.
double denseGaussSeidelFactor(const cyctest::Hier& h) {
  const int n = h.n[1];
  const std::vector<double> f(n, 1.0);
  std::vector<int> up, down;
  for (int i = 1; i <= n; ++i) up.push_back(i), down.push_back(n + 1 - i);
  std::vector<double> u(n, 0.0), rn;
  for (int it = 1; it <= 10; ++it) {
    cyctest::gsSweep(h.Al[1], u, f, up);
    cyctest::gsSweep(h.Al[1], u, f, down);
    rn.push_back(norm2(cyctest::residual(h.Al[1], u, f)));
  }
  return std::pow(rn[9] / rn[0], 1.0 / 9);
}

template <class T>
struct LoopRun {
  amg::StdLoopResult<T> out;
  int icycp1 = 1, status = 0;
};

template <class T>
LoopRun<T> runLoop(const LoopSystem& s, int nthrw) {
  LoopRun<T> r;
  amg::STDLOOP<T>(s.args(nthrw), r.icycp1, r.out, r.status);
  return r;
}

TYPED_TEST(AmgStdLoop, FactorsOfEveryKindOfComponent) {
  using T = TypeParam;
  const LoopSystem s;
  s.install<T>();
  amg::AmgContext& C = amg::amgContext();
  const cyctest::Hier& h3 = s.h[2];
  const int n3 = h3.n[1];
  // The fixture is what the test needs: component 3's weights lie between its last row and
  // the IA(n+1) stored.
  ASSERT_GE(h3.NLEV, 2);
  ASSERT_GT(h3.IA[n3], h3.IWF[h3.IMNAW[0] - 1]);
  // Values on the coarse rows of component 3, which the sweeps must not see.
  auto& U3 = amgtest::values<T>().UVALK(3);
  for (int i = n3 + 1; i <= h3.NR; ++i) U3(i) = T(0.5);
  const std::vector<int> ia3(C.AMGHIERIDX.IA(3).data(), C.AMGHIERIDX.IA(3).data() + h3.NR + 1);

  const LoopRun<T> r = runLoop<T>(s, 3);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.icycp1, 5);
  const double tol = amgtest::kSingle<T> ? 2e-3 : 1e-9;
  const double rho1 = denseCycleFactor(s.h[0]), rho3 = denseGaussSeidelFactor(h3);
  EXPECT_NEAR(r.out.RHO[0], rho1, tol * rho1);
  EXPECT_EQ(r.out.RHO[1], T(0));
  EXPECT_NEAR(r.out.RHO[2], rho3, tol * rho3);
  ASSERT_LT(rho1, 1.0);
  ASSERT_LT(rho3, 1.0);
  const int n1 = s.h[0].n[1], n2 = s.h[1].n[1];
  EXPECT_NEAR(r.out.F, (rho1 * n1 + rho3 * n3) / s.N, tol);
  EXPECT_EQ(r.out.P, 1.0);
  // Summed in component order from the factors as the family holds them.
  EXPECT_EQ(r.out.F, double(r.out.RHO[0]) * n1 / s.N + double(r.out.RHO[1]) * n2 / s.N +
                         double(r.out.RHO[2]) * n3 / s.N);
  // The cap is undone, the coarse rows untouched, the right-hand sides ones.
  EXPECT_EQ(std::vector<int>(C.AMGHIERIDX.IA(3).data(), C.AMGHIERIDX.IA(3).data() + h3.NR + 1),
            ia3);
  for (int i = n3 + 1; i <= h3.NR; ++i) ASSERT_EQ(U3(i), T(0.5)) << i;
  for (int k = 1; k <= 3; ++k)
    for (int i = 1; i <= s.h[k - 1].n[1]; ++i) ASSERT_EQ(amgtest::values<T>().RHS(k)(i), T(1));
  EXPECT_TRUE(this->stub.stops().empty());
}

// One region of min(NSYSW, NTHRW) threads; the same bits whatever the count.
TYPED_TEST(AmgStdLoop, SameBitsForEveryThreadCount) {
  using T = TypeParam;
  const LoopSystem s;
  s.install<T>();
  const LoopRun<T> one = runLoop<T>(s, 1);
  ASSERT_EQ(one.status, 0);
  for (int nthrw : {2, 3, 8}) {
    SCOPED_TRACE(nthrw);
    const LoopRun<T> r = runLoop<T>(s, nthrw);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.RHO, one.out.RHO);
    EXPECT_EQ(r.out.F, one.out.F);
    EXPECT_EQ(r.out.P, one.out.P);
  }
}

// Without a cycled component the cycle word keeps its value.
TYPED_TEST(AmgStdLoop, CycleWordOnlyFromCycles) {
  using T = TypeParam;
  LoopSystem s;
  s.status[0] = -110;
  s.install<T>();
  const LoopRun<T> r = runLoop<T>(s, 2);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.icycp1, 1);
  EXPECT_EQ(r.out.RHO[0], T(0));
}

// A measured factor replaced through the seam is marked as measured: 1.2 and 1.5 fail.
TYPED_TEST(AmgStdLoop, FactorSeam) {
  using T = TypeParam;
  const LoopSystem s;
  s.install<T>();
  amg::StdSeamsGuard guard;
  amg::stdTestSeams().factor = [](int k, double& rho) { rho = k == 1 ? 1.2 : 1.5; };
  const LoopRun<T> r = runLoop<T>(s, 3);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out.P, 0.0);
  const double a = double(T(1.2)), b = double(T(1.5));
  EXPECT_DOUBLE_EQ(r.out.F, (a * s.h[0].n[1] + b * (s.h[1].n[1] + s.h[2].n[1])) / s.N);
  int status = 0;
  amg::STDDECIDE(r.out.F, r.out.P, 3, 3, 0, status);
  EXPECT_EQ(status, kApamgTestFailed);
}

// Every allocation of the loop and of the routines it calls: 2001, one stop, no sums.
TYPED_TEST(AmgStdLoop, FailedAllocations) {
  using T = TypeParam;
  const std::string f(1, amgtest::kSingle<T> ? 'S' : 'D');
  const LoopSystem s;
  s.install<T>();
  const std::string labels[] = {f + "AMGSTDALONE CNVF0", f + "AMGSTDALONE NSOLBK",
                                f + "AMGVCYC RWRK", f + "NSYMMGS RWRK"};
  size_t stops = 0;
  for (const std::string& label : labels) {
    for (int nthrw : {1, 3}) {
      SCOPED_TRACE(label + " on " + std::to_string(nthrw));
      LoopRun<T> r;
      r.out.F = r.out.P = -1;
      {
        // The work vectors fail in a later cycle or iteration.
        amgtest::FailNext fail(label, label.find("STDALONE") != std::string::npos ? 1 : 2);
        amg::STDLOOP<T>(s.args(nthrw), r.icycp1, r.out, r.status);
      }
      EXPECT_EQ(r.status, kApamgAllocFailed);
      EXPECT_EQ(r.out.F, -1.0);
      ASSERT_EQ(this->stub.count(), ++stops);
      EXPECT_EQ(this->stub.stops().back().label, label);
    }
  }
}

// ---- the driver, with the set-up and save of the chain replaced by doubles ----

template <class T>
class AmgStdDriver : public amgtest::AmgTest {};
TYPED_TEST_SUITE(AmgStdDriver, amgtest::Families);

// What the doubles saw and what they return.
template <class T>
struct ChainDouble {
  int setupStatus = 0, isetstop = 0, mvmode = 1;
  T raiseSaved = 0;  // above 0: the saved adaptation value the set-up leaves
  int setups = 0, saves = 0, iopt3AtSetup = -1, iopt3AtSave = -1, nsysth = -1;
  T workSeen = 0;
  std::array<int, 6> neqSeen{};
};

// One call of the family's driver on the system of s, with the chain's doubles: the set-up
// installs s's hierarchies and returns their words and complexities 1.1 and 1.7.
template <class T>
struct DriverCall {
  const LoopSystem& s;
  ChainDouble<T>& d;
  std::vector<double> a;
  std::vector<int> ja, iu, idngtv = std::vector<int>(12, 0);
  std::vector<int> iopt = {0, 0, 0, 1, 0};
  int isolver = 3, nthrw = 3, idfp2w = 0, iamgpw = 1, iterinf = 0;
  int icycp1 = 1, itstcod = 0;
  float revlopw = 2.2f;

  DriverCall(const LoopSystem& sys, ChainDouble<T>& dbl)
      : s(sys), d(dbl), a(sys.g.m.a), ja(sys.g.m.ja), iu(sys.g.iu) {}

  void run() {
    amg::StdChainGuard<T> guard;
    guard.chain().setup = [this](const amg::StdAloneArgs& x, amg::StdSetupWords<T>& w, T& saved,
                                 T& work, int& status) {
      ++d.setups;
      d.iopt3AtSetup = x.IOPT[2];
      d.nsysth = w.NSYSTH;
      d.workSeen = work;
      d.neqSeen = w.loop.NEQ;
      s.installInto<T>();
      for (int k = 1; k <= 3; ++k) {
        const cyctest::Hier& h = s.h[k - 1];
        w.loop.ISTUP[k - 1] = s.status[k - 1];
        w.loop.LUFLAG[k - 1] = h.LUFLAG;
        w.loop.NLEV[k - 1] = h.NLEV;
        w.loop.IMAPOFF[k - 1] = h.MAPOFF;
      }
      w.CPLXA = T(1.1);
      w.CPLXB = T(1.7);
      w.MVMODE = d.mvmode;
      if (d.mvmode >= 8) amg::amgContext().JSGRAPH.NGP.allocate(16, "TEST");
      w.ISETSTOP = d.isetstop;
      if (d.raiseSaved > 0) saved = work = d.raiseSaved;
      status = d.setupStatus;
    };
    guard.chain().save = [this](const amg::StdAloneArgs& x, const amg::StdSetupWords<T>&, int&) {
      ++d.saves;
      d.iopt3AtSave = x.IOPT[2];
      amg::AmgSavSetGroup& S = amg::amgContext().AMGSAVSET;
      S.INTSET.allocate(60, "TEST");
      if constexpr (amgtest::kSingle<T>)
        S.SREASET.allocate(10, "TEST");
      else
        S.DREASET.allocate(10, "TEST");
    };
    const testsupport::SparseRows& m = s.g.m;
    const int n = m.n, nnz = static_cast<int>(a.size()), np1 = n + 1, nsys = 3, icnvcrt = 0;
    const int idfstr = 3, idfcls = 0, isetp1 = 2, isetp3 = 300, isetp4 = 5, isetp2 = 4;
    const int ihalfmx = 0, nsyspar = 0, nrow1 = 3000, nrow2 = 3000, nrow3 = 1000, ihierbk = 1;
    if constexpr (amgtest::kSingle<T>)
      amg::SAMGSTDALONE(a.data(), ja.data(), m.ia.data(), iu.data(), np1, nnz, n, idngtv.data(),
                        iamgpw, ihalfmx, nsys, idfstr, idfp2w, ihierbk, idfcls, isetp1, isetp3,
                        isetp4, icycp1, isetp2, iterinf, revlopw, itstcod, icnvcrt,
                        s.g.node.data(), nthrw, nsyspar, nrow1, nrow2, nrow3, isolver,
                        iopt.data());
    else
      amg::DAMGSTDALONE(a.data(), ja.data(), m.ia.data(), iu.data(), np1, nnz, n, idngtv.data(),
                        iamgpw, ihalfmx, nsys, idfstr, idfp2w, idfcls, isetp1, isetp3, isetp4,
                        icycp1, isetp2, iterinf, revlopw, itstcod, icnvcrt, s.g.node.data(),
                        nthrw, nsyspar, nrow1, nrow2, nrow3, isolver, iopt.data());
  }
};

template <class T>
bool hierarchyHeld() {
  amg::AmgContext& C = amg::amgContext();
  return amgtest::values<T>().A(1).allocated() && C.AMGHIERIDX.IA(3).allocated() &&
         C.AMGSAVSET.INTSET.allocated();
}

// Passes: the status, the complexity, the mode and nesting back, the set-up held for the solve.
TYPED_TEST(AmgStdDriver, PassKeepsTheSetUp) {
  using T = TypeParam;
  const LoopSystem s;
  struct Case {
    int isolver, idfp2w, iopt3, setupStatus, nthrw, status;
  };
  const Case cases[] = {{3, 0, 0, 0, 3, 0},  {3, 1, 1, 0, 1, 0},  {3, 0, 0, 1, 2, -1001},
                        {6, 1, 1, 0, 3, 0},  {6, 0, 0, 1, 8, -1001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ISOLVER " << c.isolver << " IDFP2W " << c.idfp2w
                                    << " IOPT(3) " << c.iopt3 << " NTHRW " << c.nthrw);
    amg::amgContextReset();
    ChainDouble<T> d;
    d.setupStatus = c.setupStatus;
    DriverCall<T> call(s, d);
    call.isolver = c.isolver;
    call.idfp2w = c.idfp2w;
    call.iopt[2] = c.iopt3;
    call.nthrw = c.nthrw;
    omp_set_max_active_levels(1);
    call.run();
    EXPECT_EQ(omp_get_max_active_levels(), 1);
    EXPECT_EQ(call.itstcod, c.status);
    EXPECT_EQ(call.iopt[2], c.iopt3);
    EXPECT_EQ(d.iopt3AtSetup, 1);
    EXPECT_EQ(d.iopt3AtSave, 1);
    EXPECT_EQ(d.setups, 1);
    EXPECT_EQ(d.saves, 1);
    EXPECT_EQ(call.icycp1, 5);
    EXPECT_EQ(call.revlopw, c.idfp2w != 0 ? float(T(1.1)) : float(T(1.7)));
    const int nsysth = amgtest::kSingle<T> && c.isolver == 6 ? 1 : std::min(3, c.nthrw);
    EXPECT_EQ(d.nsysth, nsysth);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(d.neqSeen[k - 1], s.h[k - 1].n[1]);
    EXPECT_TRUE(hierarchyHeld<T>());
    // The matrix is reordered by component: the lower group of every row first.
    const amg::AmgHierIdxGroup& X = amg::amgContext().AMGHIERIDX;
    ASSERT_EQ(X.ILOEND.size(), s.N);
    for (int i = 1; i <= s.N; ++i)
      for (int p = s.g.m.ia[i - 1] + 1; p <= X.ILOEND(i); ++p)
        ASSERT_LT(call.iu[call.ja[p - 1] - 1], call.iu[i - 1]) << i;
  }
}

// Fails: 1004 from measured factors, 604 from the set-up; everything built is released.
TYPED_TEST(AmgStdDriver, FailReleasesEverything) {
  using T = TypeParam;
  const LoopSystem s;
  struct Case {
    const char* name;
    bool factorSeam;
    int setupStatus, isetstop, nthrw, mvmode, status, icycp1;
    bool graphKept;
  };
  const Case cases[] = {
      {"factors 1.2, 1.5, 1.5", true, 0, 0, 3, 8, 1004, 5, false},
      {"factors on one thread keep the graph", true, 0, 0, 1, 8, 1004, 5, true},
      {"one unfit component", false, 604, 300, 2, 8, 604, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    amg::amgContextReset();
    ChainDouble<T> d;
    d.setupStatus = c.setupStatus;
    d.isetstop = c.isetstop;
    d.mvmode = c.mvmode;
    DriverCall<T> call(s, d);
    call.nthrw = c.nthrw;
    call.iopt[2] = 1;
    amg::StdSeamsGuard seams;
    if (c.factorSeam) amg::stdTestSeams().factor = [](int k, double& r) { r = k == 1 ? 1.2 : 1.5; };
    Screen screen;
    call.run();
    EXPECT_EQ(call.itstcod, c.status);
    EXPECT_EQ(call.icycp1, c.icycp1);
    EXPECT_EQ(call.iopt[2], 1);
    EXPECT_EQ(call.revlopw, float(T(1.7)));
    const std::vector<std::string> held = amgtest::allocatedArrays();
    EXPECT_EQ(held, c.graphKept ? std::vector<std::string>{"JSGRAPH.NGP"}
                                : std::vector<std::string>{});
    EXPECT_TRUE(screen.lines().empty());
  }
}

// Passes with the warning (BiCGStab, 1 <= F < 100, P >= 0.5): -1004 and the three lines.
TYPED_TEST(AmgStdDriver, LargeFactorWarns) {
  using T = TypeParam;
  const LoopSystem s;
  ChainDouble<T> d;
  d.setupStatus = 1;  // the warning of the test replaces the set-up's
  DriverCall<T> call(s, d);
  call.isolver = 6;
  amg::StdSeamsGuard seams;
  amg::stdTestSeams().factor = [](int k, double& r) { r = k == 3 ? 3.0 : 0.9; };
  Screen screen;
  call.run();
  EXPECT_EQ(call.itstcod, -1004);
  EXPECT_EQ(screen.lines(), kWarning);
  EXPECT_TRUE(hierarchyHeld<T>());
}

// A size error ends the test before anything is built; the mode comes back.
TYPED_TEST(AmgStdDriver, SizeErrorEndsAtOnce) {
  using T = TypeParam;
  const LoopSystem s;
  ChainDouble<T> d;
  DriverCall<T> call(s, d);
  call.iu[4] = 5;
  call.iterinf = -99;
  call.run();
  EXPECT_EQ(call.itstcod, 605);
  EXPECT_EQ(d.setups, 0);
  EXPECT_EQ(call.iopt[2], 0);
  EXPECT_EQ(call.revlopw, 2.2f);
  EXPECT_EQ(call.icycp1, 1);
}

// Every failed allocation of the driver and the loop: 2001 at once, one stop, the mode back,
// REVLOPW not written.
TYPED_TEST(AmgStdDriver, FailedAllocationsEndAtOnce) {
  using T = TypeParam;
  const LoopSystem s;
  const std::string f(1, amgtest::kSingle<T> ? 'S' : 'D');
  const std::pair<std::string, int> labels[] = {
      {f + "ALLCAMGPRE ILOEND IUPSTR", 1}, {f + "AMGSTDALONE ILOEND IUPSTR", 1},
      {f + "AMGSTDALONE ILOEND IUPSTR", 2}, {"REARRMTX ASM1 ALW1 AUP1 SAME1 LOWER1 UPPER1", 1},
      {f + "AMGSTDALONE CNVF0", 1},       {f + "AMGSTDALONE NSOLBK", 1},
      {f + "AMGVCYC RWRK", 3},            {f + "NSYMMGS RWRK", 5}};
  size_t stops = 0;
  for (const auto& [label, nth] : labels) {
    SCOPED_TRACE(label);
    amg::amgContextReset();
    ChainDouble<T> d;
    DriverCall<T> call(s, d);
    omp_set_max_active_levels(1);
    {
      amgtest::FailNext fail(label, nth);
      call.run();
    }
    EXPECT_EQ(call.itstcod, kApamgAllocFailed);
    EXPECT_EQ(call.iopt[2], 0);
    EXPECT_EQ(call.revlopw, 2.2f);
    EXPECT_EQ(omp_get_max_active_levels(), 1);
    ASSERT_EQ(this->stub.count(), ++stops);
    EXPECT_EQ(this->stub.stops().back().label, label);
  }
}

// The saved adaptation value lives from call to call of the same routine.
TYPED_TEST(AmgStdDriver, SavedAdaptationValue) {
  using T = TypeParam;
  const LoopSystem s;
  ChainDouble<T> d;
  d.raiseSaved = T(3.25);
  DriverCall<T>(s, d).run();
  EXPECT_EQ(d.workSeen, T(2.5));
  d.raiseSaved = 0;
  // The solve that follows a pass releases the hierarchy.
  if constexpr (amgtest::kSingle<T>)
    amg::SFREEAMG();
  else
    amg::DFREEAMG();
  DriverCall<T> second(s, d);
  second.run();
  EXPECT_EQ(second.itstcod, 0);
  EXPECT_EQ(d.setups, 2);
  EXPECT_EQ(d.workSeen, T(3.25));
  const amg::SavedAdaptation& A = amg::amgContext().ADAPT;
  EXPECT_EQ(amgtest::kSingle<T> ? double(A.SAMGSTDALONE) : A.DAMGSTDALONE, 3.25);
  EXPECT_EQ(amgtest::kSingle<T> ? A.DAMGSTDALONE : double(A.SAMGSTDALONE), 2.5);
}

}  // namespace
