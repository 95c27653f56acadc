// The end-of-step update of a dynamic step on two equations, the second with prescribed motion:
// hand-worked values of the Newmark and Wilson-theta updates, the increment taken from a
// solved total in a linear step, and the prescribed equation keeping its velocity and
// acceleration while its displacement still advances. The step set-up of a dynamic step
// computes the integration constants only when the time step changes.
#include "solution/dynup.h"

#include <gtest/gtest.h>

#include <vector>

#include "control/blocks.h"
#include "solution/lodstp.h"

namespace {

struct UpdateCase {
  const char* name;
  int idyn, kinit;
  double dispi;       // DISPI of equation 1 on entry (the increment or the total)
  double u1, v1, a1;  // equation 1 after the update
  double u2;          // displacement of the prescribed equation 2 after it
};

// Entry state: DISP (1, 5), VEL (2, 3), ACC (1, 4), DISPI of equation 2 0.25 (an increment)
// or 5.25 (a total); constants A6 .. A10 = 4, -2, -1, 0.5, 0.125 and DTPREV 0.5.
//   Newmark: a' = 4 du - 2 v - a, v' = v + 0.5 a + 0.125 a', u' = u + du.
//   Wilson: a' = -a + 4 du - 2 v, v' = v + 0.5 (a + a'), u' = u + 0.5 v + 0.125 (a' + 2 a);
//   the prescribed equation: u' = 5 + 0.5 3 + 0.125 (3 4) = 8 whatever its increment.
TEST(DynamicUpdate, NewmarkAndWilsonWithPrescribedMotion) {
  const UpdateCase cases[] = {
      // du 0.3: a' = 1.2 - 4 - 1 = -3.8.
      {"Newmark increment", 2, 1, 0.3, 1.3, 2.0 + 0.5 - 0.475, -3.8, 5.25},
      // The total 1.3 is the increment 0.3.
      {"Newmark total", 2, 0, 1.3, 1.3, 2.0 + 0.5 - 0.475, -3.8, 5.25},
      // a' = -3.8; v' = 2 + 0.5 (1 - 3.8) = 0.6; u' = 1 + 1 + 0.125 (-3.8 + 2) = 1.775.
      {"Wilson increment", 3, 2, 0.3, 1.775, 0.6, -3.8, 8.0},
      {"Wilson total", 3, 0, 1.3, 1.775, 0.6, -3.8, 8.0},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int> ipd = {0, 1};
    std::vector<double> dispi = {c.dispi, c.kinit == 0 ? 5.25 : 0.25};
    std::vector<double> disp = {1.0, 5.0}, vel = {2.0, 3.0}, acc = {1.0, 4.0};
    const std::vector<double> given = dispi;
    const int neq = 2;
    const double dt = 0.5, a6 = 4.0, a7 = -2.0, a8 = -1.0, a9 = 0.5, a10 = 0.125;
    DYNUP2(ipd.data(), dispi.data(), disp.data(), vel.data(), acc.data(), neq, c.idyn, dt, a6, a7,
           a8, a9, a10, c.kinit);
    EXPECT_DOUBLE_EQ(disp[0], c.u1);
    EXPECT_DOUBLE_EQ(vel[0], c.v1);
    EXPECT_DOUBLE_EQ(acc[0], c.a1);
    EXPECT_DOUBLE_EQ(disp[1], c.u2);
    EXPECT_EQ(vel[1], 3.0);
    EXPECT_EQ(acc[1], 4.0);
    // An incremental step's increment stays as it came; a linear step's total became one.
    if (c.kinit >= 1) {
      EXPECT_EQ(dispi, given);
    } else {
      EXPECT_DOUBLE_EQ(dispi[0], 0.3);
    }
  }
}

// Steps of 0.1, 0.1 and 0.2 without load cases: the constants of the first step stay through
// the second (a mark put in their place is kept) and are computed again for the third.
TEST(DynamicStepSetUp, ConstantsOnlyWhenTheTimeStepChanges) {
  resetEngineState();
  EngineState& E = engineState();
  E.DYNDAT.IDYN = 2;
  E.DYNDAT.DELTA = 0.5;
  E.DYNDAT.ALPHA = 0.25;
  int nodext[1] = {1}, id[1] = {1}, idof[7] = {1, 0, 0, 0, 0, 0, 0}, indlo[10] = {};
  double rfac[3] = {0.1, 0.1, 0.2}, r[1] = {}, rext[1] = {}, re[1] = {}, disp[1] = {},
         dispi[1] = {}, disli[1] = {}, vel[1] = {}, acc[1] = {}, tcurve[6] = {};
  int ieqc = 0, itopt = 1, limeq1 = 0, limeq2 = 0, iconv = 0;
  double rho = 0.0, drho = 0.0, arcl2 = 0.0;
  const int nsn = 1, nsf = 1, nlc = 0, nptc = 0, iulo = 50, neq = 1, nstep = 3, iter = 0, nwpr = 2,
            negpv = 0, incis = 0, kinit = 0, mode = 0;
  const double rhomax = 1.0, detk = 1.0, kMark = -7.0;
  auto setUp = [&](int kstep) {
    LODSTP(nodext, id, rfac, r, rext, re, disp, dispi, disli, vel, acc, tcurve, nsn, nsf, nlc, nptc,
           idof, iulo, indlo, neq, nstep, ieqc, itopt, rho, rhomax, drho, detk, arcl2, negpv, incis,
           kinit, limeq1, limeq2, kstep, iter, nwpr, iconv, mode);
  };
  TintegBlock& T = E.TINTEG;
  setUp(1);
  EXPECT_DOUBLE_EQ(T.DTPREV, 0.1);
  EXPECT_DOUBLE_EQ(T.A(1), 1.0 / (0.25 * 0.01));
  T.A(1) = kMark;
  setUp(2);
  EXPECT_EQ(T.A(1), kMark);
  setUp(3);
  EXPECT_DOUBLE_EQ(T.DTPREV, 0.2);
  EXPECT_DOUBLE_EQ(T.A(1), 1.0 / (0.25 * 0.04));
  EXPECT_DOUBLE_EQ(T.A(11), 0.5 * 0.2);
  EXPECT_DOUBLE_EQ(E.DYNDAT.TCUR, 0.4);
  resetEngineState();
}

}  // namespace
