// The parts of a load step on their own: the load-step control with its load-time curves and
// the limit at the largest load factor, step acceptance and the job-progress rows, the joint
// tables and the support reactions of the step listing, and the solver and thread report.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "control/randio.h"
#include "input/tests/inputfix.h"
#include "solution/lodstp.h"
#include "solution/progrs.h"
#include "solution/solrep.h"
#include "solution/solwords.h"
#include "solution/stpout.h"
#include "solution/timfun.h"
#include "unitio/fio.h"

namespace {

// One raw message record of standard output.
struct Message {
  int id = 0;
  std::vector<std::string> strings;
  std::vector<double> values;
};

std::vector<Message> records(const std::string& out) {
  std::istringstream in(out);
  std::vector<Message> list;
  std::string line;
  while (std::getline(in, line)) {
    Message m;
    try {
      m.id = std::stoi(line);
      std::getline(in, line);
      for (int k = std::stoi(line); k > 0; --k) {
        std::getline(in, line);
        m.strings.push_back(line);
      }
      std::getline(in, line);
      for (int k = std::stoi(line); k > 0; --k) {
        std::getline(in, line);
        m.values.push_back(std::stod(line));
      }
    } catch (const std::exception&) {
      continue;  // not a record (a line of another kind)
    }
    list.push_back(m);
  }
  return list;
}

std::vector<int> ids(const std::vector<Message>& list) {
  std::vector<int> v;
  for (const Message& m : list) v.push_back(m.id);
  return v;
}

class Steps : public kortest::InputUnits {
 protected:
  // Raw message records of what `f` sends.
  template <class F>
  std::vector<Message> captured(F f) {
    testing::internal::CaptureStdout();
    try {
      f();
    } catch (...) {
      testing::internal::GetCapturedStdout();
      throw;
    }
    return records(testing::internal::GetCapturedStdout());
  }
};

// ---- load-step control ----

TEST(LoadTimeCurve, PiecewiseLinearAndPeriodic) {
  const double tc[6] = {0.0, 0.0, 1.0, 1.0, 2.0, 1.0};
  struct Case {
    double t, f, df;
  };
  for (const Case& c : {Case{1.0, 1.0, 1.0}, Case{1.5, 1.0, 0.0}, Case{2.0, 1.0, 0.0},
                        Case{-0.5, -0.5, 1.0}, Case{0.25, 0.25, 1.0}}) {
    double f = 9.0, df = 9.0, d2f = 9.0;
    TIMFUN(tc, c.t, f, df, d2f, 3, 1);
    EXPECT_DOUBLE_EQ(f, c.f) << c.t;
    EXPECT_DOUBLE_EQ(df, c.df) << c.t;
    EXPECT_EQ(d2f, 0.0);
  }
  // Period 2, amplitude 3, phase time 0, mean 1, start 0.5: before the start the start counts.
  const double periodic[6] = {2.0, 3.0, 0.0, 1.0, 0.5, 0.0};
  double f = 0.0, df = 0.0, d2f = 0.0;
  TIMFUN(periodic, 0.25, f, df, d2f, 3, 1);
  const double w = 6.2831853071796 / 2.0;
  EXPECT_NEAR(f, 4.0, 1e-12);
  EXPECT_NEAR(df, 0.0, 1e-12);
  EXPECT_NEAR(d2f, w * w * (1.0 - 4.0), 1e-9);
}

class CurveStops : public kortest::InputUnits {};

TEST_F(CurveStops, BeyondTheLastPointOneSegmentAndZeroLength) {
  struct Case {
    std::vector<double> tc;
    int n;
    double t;
    const char* code;
  };
  const Case cases[] = {
      {{0.0, 0.0, 1.0, 1.0, 2.0, 1.0}, 3, 2.5, "ERROR NO.  62"},
      {{0.0, 2.0}, 1, 0.0, "ERROR NO.  66"},               // one point has no segment
      {{0.0, 0.0, 0.0, 1.0, 1.0, 2.0}, 3, -1.0, "ERROR NO.  66"},  // zero-length segment
  };
  for (const Case& c : cases) {
    fresh();
    double f = 0.0, df = 0.0, d2f = 0.0;
    EXPECT_THROW(TIMFUN(c.tc.data(), c.t, f, df, d2f, c.n, 4), EngineStop);
    EXPECT_NE(summary().find(c.code), std::string::npos) << summary();
  }
}

TEST(LoadLimit, CutBackToTheLargestFactor) {
  struct Case {
    double rho, step;
    int kstep, nstep;
    double t, now, next;
  };
  const double cut = 0.9999999999;
  const Case cases[] = {
      {0.95, 0.1, 1, 3, 1.0, 0.1 - cut * 0.05, 7.0},       // a large rest: next step unchanged
      {0.999, 0.1, 1, 3, 1.0, 0.1 - cut * 0.099, cut * 0.099},  // the cut part goes on
      {0.999, 0.1, 3, 3, 1.0, 0.1 - cut * 0.099, 7.0},     // the last step has no next
      {0.5, 0.1, 1, 3, 0.6, 0.1, 7.0},                     // below RHOMAX: nothing
      {-0.95, -0.1, 1, 3, -1.0, -0.1 + cut * 0.05, 7.0},   // the sign of the factor
  };
  for (const Case& c : cases) {
    double rfac[4] = {0.0, 7.0, 7.0, 7.0};
    rfac[c.kstep - 1] = c.step;
    double t = c.rho + c.step;
    const int itopt = 1;
    const double rhomax = 1.0;
    INCLIM(itopt, rfac, t, rhomax, c.kstep, c.nstep);
    EXPECT_DOUBLE_EQ(t, c.t) << c.rho;
    EXPECT_NEAR(rfac[c.kstep - 1], c.now, 1e-15) << c.rho;
    if (c.kstep < c.nstep) {
      EXPECT_NEAR(rfac[c.kstep], c.next, 1e-15) << c.rho;
    }
  }
}

TEST(IntegrationConstants, NewmarkAndWilson) {
  double a[11] = {};
  integrationConstants(2, 0.1, 0.5, 0.25, 0.0, 1.0, 2.0, 3.0, a);
  EXPECT_DOUBLE_EQ(a[0], 1.0 / (0.25 * 0.01));
  EXPECT_DOUBLE_EQ(a[1], 0.5 / (0.25 * 0.1));
  EXPECT_DOUBLE_EQ(a[5], (0.5 * 0.5 / 0.25 - 1.0) * 0.1);
  EXPECT_DOUBLE_EQ(a[10], 0.5 * 0.1);
  EXPECT_EQ(a[3], 1.0);
  EXPECT_EQ(a[4], 2.0);
  EXPECT_EQ(a[8], 3.0);
  integrationConstants(3, 0.1, 0.0, 0.0, 1.4, 2.0, 2.0, 1.0 - 3.0 / 1.4, a);
  const double tau = 0.14;
  EXPECT_DOUBLE_EQ(a[0], 6.0 / (tau * tau));
  EXPECT_DOUBLE_EQ(a[6], 6.0 / (tau * tau * 1.4));
  EXPECT_DOUBLE_EQ(a[10], tau * tau / (6.0 * 1.4 * 1.4));
}

// LODSTP on a model of one node with three freedoms (equations 1 to 3).
class LoadStep : public Steps {
 protected:
  struct State {
    int nodext[1] = {7};
    int id[3] = {1, 2, 3};
    int idof[7] = {1, 2, 3, 0, 0, 0, 0};
    double rfac[4] = {0.5, 0.5, 0.0, 0.0};
    double r[3] = {1.0, 2.0, 3.0}, rext[3] = {}, re[3] = {}, disp[3] = {}, dispi[3] = {},
           disli[3] = {}, vel[3] = {}, acc[3] = {}, tcurve[6] = {};
    int ieqc = 0, itopt = 1, limeq1 = 0, limeq2 = 0, kstep = 1, iconv = 0, incis = 0,
        kinit = 0, negpv = 0;
    double rho = 0.0, rhomax = 1.0, drho = 0.0, detk = 1.0, arcl2 = 0.0;
  };
  void lodstp(State& s, int mode) {
    const int nsn = 1, nsf = 3, nlc = 0, nptc = 0, iulo = 50, neq = 3, nstep = 2, iter = 0,
              nwpr = 2;
    int indlo[10] = {};
    LODSTP(s.nodext, s.id, s.rfac, s.r, s.rext, s.re, s.disp, s.dispi, s.disli, s.vel, s.acc,
           s.tcurve, nsn, nsf, nlc, nptc, s.idof, iulo, indlo, neq, nstep, s.ieqc, s.itopt, s.rho,
           s.rhomax, s.drho, s.detk, s.arcl2, s.negpv, s.incis, s.kinit, s.limeq1, s.limeq2,
           s.kstep, iter, nwpr, s.iconv, mode);
  }
};

TEST_F(LoadStep, StaticSetUpScalesTheLoad) {
  State s;
  s.rho = 0.2;
  lodstp(s, 0);
  EXPECT_DOUBLE_EQ(s.rho, 0.7);
  EXPECT_DOUBLE_EQ(s.drho, 0.5);
  EXPECT_DOUBLE_EQ(s.disli[2], 0.7 * 3.0);
  // Incremental: the equilibrium loads plus the increment of the reference load.
  State n;
  n.kinit = 1;
  n.re[0] = 10.0;
  lodstp(n, 0);
  EXPECT_DOUBLE_EQ(n.disli[0], 10.0 + 0.5 * 1.0);
  EXPECT_DOUBLE_EQ(n.disli[1], 0.5 * 2.0);
}

TEST_F(LoadStep, DisplacementControl) {
  // The controlled freedom: node 7, freedom 2 (equation 2). Solutions for the out-of-balance
  // load (DISLI) and for the reference load (RE).
  State s;
  s.itopt = 2;
  s.kinit = 1;
  s.limeq1 = 7;
  s.limeq2 = 2;
  s.rfac[0] = 0.3;
  s.disli[1] = 0.1;
  s.re[1] = -0.4;
  s.re[0] = 2.0;
  s.incis = 1;
  lodstp(s, 1);
  EXPECT_EQ(s.ieqc, 2);
  EXPECT_EQ(s.limeq1, 1);  // the node's position
  // KSTEP 1 with INCIS 1: the step takes the sign of the reference displacement.
  EXPECT_DOUBLE_EQ(s.rfac[0], -0.3);
  const double delta = (-0.3 - 0.1) / -0.4;
  EXPECT_DOUBLE_EQ(s.drho, delta);
  EXPECT_DOUBLE_EQ(s.rho, delta);
  EXPECT_DOUBLE_EQ(s.re[0], delta * 2.0);
  EXPECT_DOUBLE_EQ(s.disli[1], 0.1 + delta * -0.4);
  // A vanishing reference displacement gives no increment instead of a division.
  State z = s;
  z.re[1] = 1e-21;
  z.rho = 0.0;
  lodstp(z, 2);
  EXPECT_EQ(z.drho, 0.0);
}

TEST_F(LoadStep, ArcLengthCorrectorAndRetakes) {
  // Two equations: the quadratic in the load increment x is |w + x RE|^2 = ARCL2 with
  // w = DISPI + DISLI; of its roots the one whose increment points along DISPI is taken.
  struct Case {
    double dispi[2], disli[2], re[2], arcl2;
    int iconv;
    const char* line;
    double delta;
  };
  const Case cases[] = {
      {{0.0, 1.0}, {0.0, 1.0}, {1.0, 0.0}, 1.0, -3, "                retake 0", 0.0},  // D < 0
      {{0.0, 1.0}, {0.0, -3.0}, {1.0, 0.0}, 9.0, -3, "               retake 1", 0.0},  // both back
      {{0.0, 0.0}, {1.0, 0.0}, {0.0, 0.0}, 0.5, -3, "                retake 0", 0.0},  // a = b = 0
      {{-1.0, 0.0}, {-0.5, 0.0}, {1.0, 0.0}, 9.0, 0, nullptr, -1.5},
      {{1.0, 0.0}, {0.5, 0.0}, {1.0, 0.0}, 9.0, 0, nullptr, 1.5},
  };
  for (const Case& c : cases) {
    fresh();
    State s;
    s.itopt = 4;
    s.kinit = 1;
    for (int e = 0; e < 2; ++e) {
      s.dispi[e] = c.dispi[e];
      s.disli[e] = c.disli[e];
      s.re[e] = c.re[e];
    }
    s.arcl2 = c.arcl2;
    s.drho = 0.25;
    lodstp(s, 2);
    EXPECT_EQ(s.iconv, c.iconv) << c.arcl2 << " " << c.disli[1];
    const std::string jsu = summary();
    EXPECT_NE(jsu.find("a       b       c   arcle"), std::string::npos) << jsu;
    if (c.line) {
      EXPECT_NE(jsu.find(std::string(" ") + c.line + " -3"), std::string::npos) << jsu;
      EXPECT_EQ(s.drho, 0.25);  // nothing changed
      EXPECT_EQ(s.rho, 0.0);
    } else {
      EXPECT_NEAR(s.drho, c.delta, 1e-12) << c.dispi[0];
      EXPECT_NEAR(s.rho, c.delta, 1e-12);
    }
  }
}

// ---- step acceptance ----

class Progress : public Steps {
 protected:
  struct State {
    int nodext[2] = {11, 12};
    int id[6] = {1, 2, 3, 4, 5, 6};
    int idof[7] = {1, 2, 3, 0, 0, 0, 0};
    double rfac[10] = {0.1, 0.1};
    double rhol[10] = {};
    double dispi[6] = {}, disli[6] = {}, disp[6] = {0.0, 0.0, 0.0, 0.0, -0.25, 0.0};
    int modex = 3, nprin = 1, nstep = 5, ieqc = 5, niref = 1, itemax = 15, itopt = 1, nretk = 0,
        iconv = 1, kinit = 1, nsolve = 0, limeq1 = 2, limeq2 = 2, kstep = 1, knewld = 0,
        knotst = 0, retk = 0, kstra = 1, nref = 1, nite = 3, incis = 0, negpv = 0;
    double detk = 1.0, dlmax = 1.0, rho = 0.1, rhoprv = 0.0, rhomax = 1.0, drho = 0.1;
  };
  std::vector<Message> progrs(State& s) {
    char title[81] = "A TEST RUN";
    for (int i = 10; i < 80; ++i) title[i] = ' ';
    const int nsn = 2, nsf = 3, neq = 6;
    return captured([&] {
      PROGRS(s.nodext, s.id, s.rfac, s.rhol, s.dispi, s.disli, s.disp, title, s.modex, s.nprin,
             nsn, nsf, s.idof, neq, s.detk, s.negpv, s.nstep, s.dlmax, s.ieqc, s.niref, s.itemax,
             s.itopt, s.rho, s.rhoprv, s.nretk, s.iconv, s.kinit, s.nsolve, s.limeq1, s.limeq2,
             s.kstep, s.knewld, s.knotst, s.retk, s.kstra, s.nref, s.nite, s.rhomax, s.drho,
             s.incis);
    });
  }
};

TEST_F(Progress, FirstStepHeadingAndRowBySolver) {
  for (int nsolve : {0, 2}) {
    fresh();
    State s;
    s.nsolve = nsolve;
    const auto msgs = progrs(s);
    EXPECT_EQ(ids(msgs), (nsolve == 0 ? std::vector<int>{201000, 201010}
                                      : std::vector<int>{201022, 201024}));
    const std::string jsu = summary();
    EXPECT_NE(jsu.find("* JOB PROGRESS *"), std::string::npos);
    EXPECT_NE(jsu.find(" A TEST RUN"), std::string::npos);
    // Mark, step, strategy, reformations, iterations, display node 12 freedom Y, pivots,
    // determinant, load factor and the display displacement (DISP of equation 5).
    EXPECT_NE(jsu.find("     1    1      1     3    12   Y-DISP     0   1.0E+00   1.000E-01  "
                       "-2.500E-01 DS  "),
              std::string::npos)
        << jsu;
    EXPECT_EQ(s.rhol[0], 0.1);
    EXPECT_EQ(s.rhoprv, 0.1);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[1].values.size(), nsolve == 0 ? 10u : 8u);
  }
}

TEST_F(Progress, AutomaticStepSize) {
  struct Case {
    int itemax, nite;
    double dlmax, next;
  };
  const Case cases[] = {
      {15, 3, 5.0, 0.1 * std::sqrt(2.0)},   // q = 6
      {30, 24, 5.0, 0.1 * std::sqrt(10.0 / 24.0)},  // q capped at 10
      {15, 3, 1.2, 0.12},                   // cut to DLMAX RFAC(1)
      {15, 0, 5.0, 0.1},                    // no iterations: the same factor
  };
  for (const Case& c : cases) {
    fresh();
    State s;
    s.kstep = 2;
    s.itemax = c.itemax;
    s.nite = c.nite;
    s.dlmax = c.dlmax;
    s.rho = 0.2;
    s.rhoprv = 0.1;
    progrs(s);
    EXPECT_NEAR(s.rfac[2], c.next, 1e-15) << c.itemax << " " << c.nite;
    EXPECT_EQ(s.drho, s.rfac[2]);
  }
}

TEST_F(Progress, FailedStepsChangeStrategyAndFactor) {
  struct Case {
    int kstra, nretk, itopt;
    double rfac;
    int kstraAfter, itoptAfter;
    double rfacAfter;
  };
  const Case cases[] = {
      {3, 0, 1, 0.1, 4, 1, 0.025},   // strategy 3: a quarter of the factor
      {1, 0, 1, 0.1, 2, 1, 0.1},     // strategy 1: factor unchanged
      {4, 0, 1, 0.1, 3, 4, 0.1},     // strategy 4: arc-length control
      {4, 1, 4, 0.1, 3, 4, 0.025},   // arc length with a large factor: a quarter
      {4, 1, 4, 0.03, 3, 1, 0.03},   // arc length with a small factor: load control
  };
  for (const Case& c : cases) {
    fresh();
    State s;
    s.kstep = 2;
    s.iconv = -1;
    s.kstra = c.kstra;
    s.nretk = c.nretk;
    s.itopt = c.itopt;
    s.rfac[1] = c.rfac;
    s.rfac[2] = 0.5;
    s.rho = 0.3;
    s.rhoprv = 0.2;
    const auto msgs = progrs(s);
    EXPECT_EQ(s.kstra, c.kstraAfter) << c.kstra;
    EXPECT_EQ(s.itopt, c.itoptAfter) << c.kstra;
    EXPECT_NEAR(s.rfac[1], c.rfacAfter, 1e-15) << c.kstra;
    EXPECT_EQ(s.rfac[2], 0.0);  // later factors are sized again
    EXPECT_EQ(s.rho, 0.2);
    EXPECT_EQ(s.retk, 4);
    EXPECT_EQ(s.knewld, 1);
    EXPECT_EQ(ids(msgs), std::vector<int>{201020});
    ASSERT_EQ(msgs[0].strings.size(), 1u);
    EXPECT_NE(msgs[0].strings[0].find("* CONVERGENCE FAILURE *"), std::string::npos);
    EXPECT_NE(summary().find(" * CONVERGENCE FAILURE *"), std::string::npos);
  }
}

TEST_F(Progress, RetakeMarkAndCountdown) {
  State s;
  s.kstep = 2;
  s.retk = 4;
  progrs(s);
  EXPECT_EQ(s.retk, 3);
  EXPECT_NE(summary().find(" >   2"), std::string::npos) << summary();
  fresh();
  State t;
  t.kstep = 2;
  t.retk = 1;
  t.kstra = 5;
  t.nite = 10;  // more than half the iteration limit: no relaxation
  progrs(t);
  EXPECT_EQ(t.retk, 0);
  EXPECT_EQ(t.kstra, 4);  // strategy 5 falls back once the countdown ends
}

TEST_F(Progress, OvershootRepeatsTheStepUpToTheLargestFactor) {
  State s;
  s.kstep = 2;
  s.incis = 1;
  s.rho = 1.01;
  s.rhoprv = 0.9;
  s.itopt = 4;
  const auto msgs = progrs(s);
  EXPECT_TRUE(msgs.empty());
  EXPECT_EQ(summary().find(" DS  "), std::string::npos);
  EXPECT_EQ(s.iconv, -1);
  EXPECT_EQ(s.itopt, 1);
  EXPECT_NEAR(s.rfac[1], 0.1, 1e-15);
  EXPECT_EQ(s.rho, 0.9);
}

TEST_F(Progress, PrintClassOfANonlinearRun) {
  std::string classes;
  for (int k = 1; k <= 8; ++k) {
    fresh();
    State s;
    s.kstep = k;
    s.nstep = 8;
    s.nprin = -5;  // stored negated by the control input
    s.rho = 0.1 * k;
    progrs(s);
    const std::string jsu = summary();
    classes += jsu.find(" DS  ") != std::string::npos ? 'S' : 'D';
  }
  EXPECT_EQ(classes, "SDDDDSDS");
}

TEST_F(Progress, MessageValuesAndRowBounds) {
  // A determinant beyond 1e30 goes to the message as 1e30; a display freedom out of range
  // shows node 0 and no displacement.
  State s;
  s.detk = -1.0e40;
  s.limeq1 = 3;
  const auto msgs = progrs(s);
  ASSERT_EQ(msgs.size(), 2u);
  ASSERT_EQ(msgs[1].values.size(), 10u);
  EXPECT_NEAR(msgs[1].values[7], -1.0e30, 1e24);
  EXPECT_EQ(msgs[1].values[4], 0.0);
  EXPECT_EQ(msgs[1].values[9], 0.0);
}

TEST_F(Progress, StepAcceptedWithoutTheTestIsMarked) {
  State s;
  s.iconv = 0;
  s.kstra = 5;
  s.knotst = 1;
  const auto msgs = progrs(s);
  EXPECT_EQ(ids(msgs), (std::vector<int>{201000, 201010, 200738}));
  EXPECT_NE(summary().find(" STEP    1 ACCEPTED WITHOUT THE EQUILIBRIUM TEST"), std::string::npos);
}

TEST_F(Progress, ArcLengthRetakesAreCapped) {
  State s;
  s.kstep = 2;
  s.itopt = 4;
  s.rfac[1] = 0.4;
  int attempts = 0;
  try {
    for (; attempts < 100; ++attempts) {
      s.iconv = -3;
      progrs(s);
      EXPECT_EQ(s.iconv, -1);
    }
  } catch (const EngineStop&) {
  }
  EXPECT_EQ(attempts, kMaxArcRetakes);
  EXPECT_NE(summary().find("NO REAL ROOT IN ARC-LENGTH METHOD"), std::string::npos);
}

// ---- the solver and thread report ----

TEST_F(Steps, SolverAndThreadReport) {
  struct Case {
    int nsolve, mode, requested, threads, limit, igpu;
    std::vector<int> messages;
  };
  const Case cases[] = {
      {1, 4, 1, 1, 8, 0, {302159}},
      {0, 3, 16, 8, 8, 0, {200573, 302161, 302131, 302133}},
      {2, 1, 0, 4, 8, 0, {200572, 302158, 302162}},
      {5, 0, 0, 6, 8, 0, {302145}},  // thread mode 0: no thread messages
      {5, 2, 0, 2, 8, 1, {302144, 302145, 302160, 302133}},  // the GPU choice first, once
  };
  for (const Case& c : cases) {
    fresh();
    EngineState& E = engineState();
    E.MODSIZ.NSOLVE = c.nsolve;
    E.MODSIZ.IRUNTH = c.mode;
    E.MODSIZ.NRTHRD = c.requested;
    E.SOLOPT.NTHRDS = c.threads;
    E.SOLOPT.NPROCS = c.limit;
    E.SOLOPT.IGPU = c.igpu;
    E.MODSIZ.NNZ = 3200;
    int nthrd = 0;
    const int neq = 300000;
    const auto msgs = captured([&] { SOLREP(nthrd, neq); });
    EXPECT_EQ(ids(msgs), c.messages) << c.nsolve << " " << c.mode;
    EXPECT_EQ(nthrd, c.threads);
    if (c.nsolve == 0) {
      EXPECT_EQ(msgs[2].values, std::vector<double>{8.0});
    }
  }
}

}  // namespace
