// The end-of-step update of a dynamic step on two equations, the second with prescribed motion:
// hand-worked values of the Newmark and Wilson-theta updates, the increment taken from a
// solved total in a linear step, and the prescribed equation keeping its velocity and
// acceleration while its displacement still advances.
#include "solution/dynup.h"

#include <gtest/gtest.h>

#include <vector>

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

}  // namespace
