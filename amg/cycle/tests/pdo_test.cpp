// The side-by-side preconditioner step on components installed in the library context, against
// W assembled in the test from one-thread cycles per component.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cycle/pdo.h"
#include "cycle/solamgp.h"
#include "cycle/tests/cyclefix.h"
#include "front/context.h"
#include "front/tests/amgfix.h"
#include "partitions/shares.h"

namespace {

using cyctest::Hier;
using cyctest::HierRun;

// The thread plan of the block-diagonal step from its table (r = NTHREAD mod NSYS).
struct Plan {
  int t1 = 0, t2 = 0, t3 = 0, g = 0, m = 0;
  std::vector<int> byPosition;
};

Plan planOf(int nsys, int nthread) {
  Plan p;
  p.t1 = std::min(nsys, nthread);
  p.byPosition.assign(nsys, 0);
  if (nsys < nthread) {
    const int r = nthread % nsys;
    p.t3 = 0;
    p.t2 = nsys - 1;
    p.g = nthread / nsys;
    p.m = r > 0 ? (p.g + r) / (nsys - 1) : 0;
    std::fill(p.byPosition.begin(), p.byPosition.end(), p.g);
    p.byPosition[0] = p.g + r;
    if (r > 0 && p.m == 0) {
      p.byPosition[0] = p.g;
      for (int i = 0; i < r; ++i) ++p.byPosition[i];
    }
  } else {
    p.t3 = nsys % nthread;
    p.t2 = nsys;
    p.g = 1;
    p.m = 0;
    std::fill(p.byPosition.begin(), p.byPosition.end(), 1);
    for (int i = 0; i < p.t3; ++i)
      p.byPosition[nsys - p.t3 + i] = nthread / p.t3 + (i < nthread % p.t3 ? 1 : 0);
  }
  return p;
}

std::vector<double> nanVector(int n) {
  return std::vector<double>(n, std::numeric_limits<double>::quiet_NaN());
}

// NSYS components of decreasing size (component k from an elasticity box of 9 - k cubes in x),
// partitioned, their equations spread over 1..N by a fixed permutation.
struct System {
  int nsys = 0, n = 0;
  std::vector<Hier> h;
  std::vector<std::vector<int>> id;
  std::vector<int> status;

  System(int ns, const std::vector<int>& statuses = {}) : nsys(ns) {
    status = statuses;
    status.resize(nsys, 0);
    for (int k = 1; k <= nsys; ++k) {
      cyctest::HierOptions o;
      o.nlev = status[k - 1] < -109 ? 1 : 4;
      o.nparts = 4;
      o.nlvpt = 2;
      const testsupport::GridSystem g = testsupport::boxElasticity(9 - k, 3, 2);
      testsupport::SparseRows m = testsupport::componentBlock(g.m, g.iu, 1 + (k - 1) % 3);
      if (status[k - 1] == -110) m = cyctest::diagonalOf(m);
      h.push_back(cyctest::buildHier(m, o));
      n += h.back().n[1];
    }
    std::vector<int> perm(n);
    std::iota(perm.begin(), perm.end(), 1);
    std::shuffle(perm.begin(), perm.end(), std::mt19937(5));
    int next = 0;
    for (int k = 1; k <= nsys; ++k) {
      id.emplace_back(perm.begin() + next, perm.begin() + next + h[k - 1].n[1]);
      next += h[k - 1].n[1];
    }
  }

  void install(const Plan& plan) const {
    amg::amgContextReset();
    for (int k = 1; k <= nsys; ++k) cyctest::installComponent<float>(k, h[k - 1], id[k - 1]);
    amg::AmgContext& C = amg::amgContext();
    for (int p = 1; p <= nsys; ++p) {
      C.AMGPARTN.IPORD(p) = p;  // component k is the k-th largest
      C.AMGPARTN.NTHBK(p) = plan.byPosition[p - 1];
    }
  }

  amg::PdoArgs args(const Plan& plan, int nthread, double* w, const double* r, const int* sign,
                    int* ierr) const {
    amg::PdoArgs a;
    a.W = w;
    a.R = r;
    for (int k = 1; k <= nsys; ++k) {
      const Hier& x = h[k - 1];
      a.NROW[k - 1] = x.n[1];
      a.NNZ[k - 1] = x.IA[x.n[1]] - 1;
      a.ISTUP[k - 1] = status[k - 1];
      a.LUFLAG[k - 1] = x.LUFLAG;
      a.NLEV[k - 1] = status[k - 1] < -109 ? 1 : x.NLEV;
      a.MAPOFF[k - 1] = x.MAPOFF;
    }
    a.ISIGN = sign;
    a.NSYS = nsys;
    a.NTHREAD = nthread;
    a.NTHL = plan.t3;
    a.NPART = 4;
    a.NTH1 = plan.t1;
    a.NTH2 = plan.t2;
    a.NTHG = plan.g;
    a.NTHM = plan.m;
    a.NLVPT = 2;
    a.NPARMIN = 0;
    a.NBNDSER = 10;
    a.NRSTMIN = 10;
    a.IDERROR = ierr;
    return a;
  }
  // One application with the plan's words installed: W (pre-filled with NaN), IDERROR and the
  // trace.
  struct Applied {
    std::vector<double> w;
    int ierr = 0;
    amg::PdoTrace trace;
  };
  Applied apply(const Plan& plan, int nthread, const std::vector<double>& r,
                const std::vector<int>& sign) const {
    install(plan);
    Applied x;
    x.w = nanVector(n);
    amg::PdoArgs a = args(plan, nthread, x.w.data(), r.data(), sign.data(), &x.ierr);
    a.trace = &x.trace;
    amg::SPAMGINTRPDO(a);
    return x;
  }


  // W from one-thread cycles per component (negated right-hand side for flagged k > 1).
  std::vector<double> expected(const std::vector<double>& r, const std::vector<int>& sign) const {
    std::vector<double> w(n, 0.0);
    for (int k = 1; k <= nsys; ++k) {
      const Hier& x = h[k - 1];
      HierRun<float> run(x);
      for (int j = 1; j <= x.n[1]; ++j) {
        const float v = static_cast<float>(r[id[k - 1][j - 1] - 1]);
        run.RHS[j - 1] = (k > 1 && sign[k - 1] != 0) ? -v : v;
      }
      std::vector<float> u;
      if (status[k - 1] == -110 || status[k - 1] == -111) {
        u = other(x, run.RHS, status[k - 1]);
      } else {
        amg::SolAmgpArgs<float> a = run.args(1, 1);
        a.NPARMIN = 0;
        a.NBNDSER = 10;
        a.NRSTMIN = 10;
        a.K = 6;  // a work vector of its own
        amg::SOL_AMGP(a);
        u.assign(run.UVAL.begin(), run.UVAL.begin() + x.n[1]);
      }
      for (int j = 1; j <= x.n[1]; ++j) w[id[k - 1][j - 1] - 1] = u[j - 1];
    }
    return w;
  }

  // Division by the diagonal (in float), or one forward and one backward Gauss-Seidel sweep
  // in double on the dense level matrix, rounded.
  static std::vector<float> other(const Hier& x, const std::vector<float>& rhs, int s) {
    const int n = x.n[1];
    std::vector<float> u(n);
    if (s == -110) {
      for (int i = 1; i <= n; ++i) u[i - 1] = rhs[i - 1] / static_cast<float>(x.A[x.IA[i - 1] - 1]);
      return u;
    }
    cyctest::Dense a(n, n);
    for (int i = 1; i <= n; ++i)
      for (int e = x.IA[i - 1]; e < (i == n ? x.IA[n] : x.IA[i]); ++e)
        a(i, x.JA[e - 1]) += static_cast<double>(static_cast<float>(x.A[e - 1]));
    std::vector<double> ud(n, 0.0), f(rhs.begin(), rhs.begin() + n);
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 1);
    cyctest::gsSweep(a, ud, f, order);
    std::reverse(order.begin(), order.end());
    cyctest::gsSweep(a, ud, f, order);
    for (int i = 0; i < n; ++i) u[i] = static_cast<float>(ud[i]);
    return u;
  }
};

class AmgSideBySide : public amgtest::AmgTest {
 protected:
  void SetUp() override {
    amgtest::AmgTest::SetUp();
    omp_set_max_active_levels(2);
  }
};

TEST_F(AmgSideBySide, ThreadPlansGiveTheOneThreadCyclesBitForBit) {
  const std::pair<int, int> plans[] = {{3, 8}, {6, 8}, {6, 4}, {4, 2}, {3, 1}};
  for (const auto& [nsys, nthread] : plans) {
    SCOPED_TRACE(std::to_string(nsys) + " components, " + std::to_string(nthread) + " threads");
    const System sys(nsys);
    const Plan plan = planOf(nsys, nthread);
    const std::vector<double> r = cyctest::randomVector(sys.n, 3);
    const std::vector<int> sign(6, 0);
    amg::amgContextReset();
    const std::vector<double> want = sys.expected(r, sign);
    const System::Applied x = sys.apply(plan, nthread, r, sign);
    EXPECT_EQ(x.ierr, 0);
    EXPECT_EQ(x.w, want);
    EXPECT_EQ(x.trace.thirdRegion, plan.t3 > 0);
    for (int k = 1; k <= nsys; ++k) EXPECT_NE(x.trace.solvedInRegion[k - 1], 0) << k;
  }
}

// The plans the set-up's share routine gives, against the table.
TEST_F(AmgSideBySide, SetUpSharesFollowThePlanTable) {
  struct Case {
    int nsys, nthread;
    std::vector<int> shares;
    int t3, t2, g, m;
  };
  const Case cases[] = {{3, 8, {4, 2, 2}, 0, 2, 2, 2},
                        {6, 8, {2, 2, 1, 1, 1, 1}, 0, 5, 1, 0},
                        {6, 4, {1, 1, 1, 1, 2, 2}, 2, 6, 1, 0},
                        {4, 2, {1, 1, 1, 1}, 0, 4, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nsys) + " components, " + std::to_string(c.nthread) + " threads");
    const Plan p = planOf(c.nsys, c.nthread);
    EXPECT_EQ(p.byPosition, c.shares);
    EXPECT_EQ(p.t3, c.t3);
    EXPECT_EQ(p.t2, c.t2);
    EXPECT_EQ(p.g, c.g);
    EXPECT_EQ(p.m, c.m);
    int ipord[6] = {}, nthbk[6] = {60, 50, 40, 30, 20, 10};
    int t3 = -1, t2 = -1, g = -1, m = -1, np = 0;
    const int cap = 128, npart = 16, iamgpre = 0;
    amg::NTHBKORD2(c.nsys, c.nthread, cap, ipord, nthbk, t3, t2, g, m, npart, np, iamgpre,
                   c.nthread);
    EXPECT_EQ(std::vector<int>(nthbk, nthbk + c.nsys), c.shares);
    EXPECT_EQ(t3, c.t3);
    EXPECT_EQ(t2, c.t2);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(m, c.m);
    // With t3 > 0 and t1 = NTHREAD, each thread of the first region takes the same number of
    // consecutive positions.
    if (c.nsys >= c.nthread) {
      EXPECT_EQ((c.nsys - t3) % c.nthread, 0);
    }
  }
}

// Components at positions 2 and 3 wait at a poll until the largest one has raised the stop
// flag: they pause and are finished in the second region with g + m threads. The largest
// waits at its first poll until the others have started, so nobody clears the signal late.
TEST_F(AmgSideBySide, PausedCyclesAreFinishedInTheSecondRegion) {
  const System sys(3);
  const Plan plan = planOf(3, 8);
  const std::vector<double> r = cyctest::randomVector(sys.n, 4);
  const std::vector<int> sign(6, 0);
  amg::amgContextReset();
  const std::vector<double> want = sys.expected(r, sign);
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "signal after the others finished" : "signal while the others run");
    sys.install(plan);
    std::vector<double> w = nanVector(sys.n);
    int ierr = 0;
    amg::PdoTrace trace;
    std::atomic<int> started{0}, finished{0};
    std::array<std::atomic<int>, 7> polls{};
    // Polls of a complete cycle per component.
    std::array<int, 7> total{};
    {
      for (int k = 1; k <= 3; ++k) {
        HierRun<float> run(sys.h[k - 1]);
        run.setRhs(std::vector<double>(sys.h[k - 1].n[1], 1.0));
        int count = 0;
        const std::function<void()> c = [&] { ++count; };
        amg::SolAmgpArgs<float> a = run.args(2, 1);
        a.pollHook = &c;
        a.K = 6;
        amg::SOL_AMGP(a);
        total[k] = count;
      }
    }
    const auto waitFor = [](const std::function<bool()>& ok) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!ok() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    };
    const std::function<void(int, const std::atomic<int>&)> hook = [&](int k,
                                                                      const std::atomic<int>& stop) {
      const int n = ++polls[k];
      if (k == 1 && n == 1) {
        waitFor([&] { return started.load() == 2; });
        if (late) waitFor([&] { return finished.load() == 2; });
      }
      if (k > 1 && n == 1) ++started;
      if (k > 1 && n == total[k]) ++finished;
      if (k > 1 && n == 3 && !late) waitFor([&] { return stop.load() == 2; });
    };
    amg::PdoArgs a = sys.args(plan, 8, w.data(), r.data(), sign.data(), &ierr);
    a.pollHook = &hook;
    a.trace = &trace;
    amg::SPAMGINTRPDO(a);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(w, want);
    EXPECT_TRUE(trace.secondRegion);
    if (late) {
      EXPECT_EQ(trace.stopFlagAfterFirst, 2);
      EXPECT_EQ(trace.solvedInRegion[1], 1);
      EXPECT_EQ(trace.solvedInRegion[2], 1);
    } else {
      EXPECT_NE(trace.pausedAt[1], 0);
      EXPECT_NE(trace.pausedAt[2], 0);
      EXPECT_EQ(trace.solvedInRegion[1], 2);
      EXPECT_EQ(trace.solvedInRegion[2], 2);
    }
    EXPECT_EQ(trace.solvedInRegion[0], 1);
  }
}

// Nesting off, and no region at all (the runtime refuses the fork: the calling thread works
// through every position alone).
TEST_F(AmgSideBySide, NestingOffGivesTheSameW) {
  const System sys(3);
  const Plan plan = planOf(3, 8);
  const std::vector<double> r = cyctest::randomVector(sys.n, 6);
  const std::vector<int> sign(6, 0);
  amg::amgContextReset();
  const std::vector<double> want = sys.expected(r, sign);
  for (const int levels : {1, 0}) {
    SCOPED_TRACE(levels);
    omp_set_max_active_levels(levels);
    const System::Applied x = sys.apply(plan, 8, r, sign);
    EXPECT_EQ(x.ierr, 0);
    EXPECT_EQ(x.w, want);
    for (int k = 1; k <= 3; ++k) EXPECT_NE(x.trace.solvedInRegion[k - 1], 0) << k;
  }
}

// Sign flags negate components 2..NSYS only; a -110 and a -111 component are solved by the
// division and the double Gauss-Seidel step and never paused.
TEST_F(AmgSideBySide, SignFlagsAndComponentsWithoutAHierarchy) {
  const System sys(4, {0, -110, -111, 0});
  const Plan plan = planOf(4, 8);
  const std::vector<double> r = cyctest::randomVector(sys.n, 7);
  const std::vector<int> sign = {1, 1, 0, 1, 0, 0};
  amg::amgContextReset();
  const std::vector<double> want = sys.expected(r, sign);
  const System::Applied x = sys.apply(plan, 8, r, sign);
  const std::vector<double>& w = x.w;
  EXPECT_EQ(x.ierr, 0);
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    double worst = 0.0;
    for (int j : sys.id[k - 1]) worst = std::max(worst, std::fabs(w[j - 1] - want[j - 1]) / (std::fabs(want[j - 1]) + 1e-30));
    if (k == 3) {
      EXPECT_LT(worst, 1e-6);  // the double sweeps sum in another order
    } else {
      EXPECT_EQ(worst, 0.0);
    }
  }
  EXPECT_EQ(x.trace.pausedAt[1], 0);
  EXPECT_EQ(x.trace.pausedAt[2], 0);
}

// A failed work-vector allocation in one component's cycle: IDERROR 2001 and the later regions
// do not run.
TEST_F(AmgSideBySide, FailedCycleStopsTheLaterRegions) {
  const System sys(6);
  const Plan plan = planOf(6, 4);
  const std::vector<double> r = cyctest::randomVector(sys.n, 8);
  const std::vector<int> sign(6, 0);
  sys.install(plan);
  std::vector<double> w = nanVector(sys.n);
  int ierr = 0;
  amg::PdoTrace trace;
  amg::PdoArgs a = sys.args(plan, 4, w.data(), r.data(), sign.data(), &ierr);
  a.trace = &trace;
  {
    amgtest::FailNext fail("SRSTCALLP RSDF");
    amg::SPAMGINTRPDO(a);
  }
  EXPECT_EQ(ierr, 2001);
  EXPECT_FALSE(trace.thirdRegion);
  EXPECT_FALSE(trace.secondRegion);
  EXPECT_GE(stub.count(), 1u);
}

}  // namespace
