// The stand-alone multigrid test's decision and its component loop on hierarchies installed in
// the library context, against dense computations written here.
#include "krylov/stdalone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "amg/apamg.h"
#include "cycle/tests/cyclefix.h"
#include "front/context.h"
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
  std::vector<cyctest::Hier> h;
  std::vector<int> status = {0, -110, -111};
  int N = 0;

  LoopSystem() {
    const testsupport::GridSystem g = testsupport::boxElasticity(5, 3, 2);
    for (int k = 1; k <= 3; ++k) {
      cyctest::HierOptions o;
      o.nlev = k == 1 ? 3 : 2;
      testsupport::SparseRows m = testsupport::componentBlock(g.m, g.iu, k);
      if (k == 2) {
        testsupport::SparseRows d;
        d.n = m.n;
        for (int i = 1; i <= m.n; ++i) {
          d.ia.push_back(i);
          d.ja.push_back(i);
          d.a.push_back(m.a[m.ia[i - 1] - 1]);
        }
        d.ia.push_back(m.n + 1);
        m = d;
        o.nlev = 1;
      }
      h.push_back(cyctest::buildHier(m, o));
      N += h.back().n[1];
    }
  }

  template <class T>
  void install() const {
    amg::amgContextReset();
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

}  // namespace
