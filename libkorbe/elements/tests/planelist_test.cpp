// The Gauss-point stress listing of a 2-D solid group, written out by hand from its edit lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/workarr.h"
#include "elements/plane2d.h"
#include "elements/tests/listfix.h"

namespace {

const std::string kBanner =
    "1\n"
    "\n"
    "\n"
    "                            ************************\n"
    "                            *                      *\n"
    "                            * GAUSS POINT STRESSES *\n"
    "                            * FOR ELEMENT GROUP  4 *\n"
    "                            *     PLANE MEMBRANE   *\n"
    "                            *                      *\n"
    "                            ************************\n"
    "\n"
    "\n";

const std::string kRule =
    " -------------------------------------------------------------------------------\n";

// Two elements of two points (10 words each): pure shear 5 (plastic), a general state
// (elastic), a point whose state was never written, and a small state.
std::vector<double> records() {
  std::vector<double> wa(40, 0.0);
  auto put = [&](int at, double sx, double sy, double t, double sz, int state) {
    wa[at] = sx;
    wa[at + 1] = sy;
    wa[at + 2] = t;
    wa[at + 3] = sz;
    if (state != 0) setIntInReal(wa[at + 9], state);
  };
  put(0, 0.0, 0.0, 5.0, 0.0, 2);
  put(10, 30.0, -10.0, 0.0, 8.0, 1);
  put(20, 0.0, 0.0, 0.0, 0.0, 0);
  put(30, -2.5, 1.25, 0.75, 0.5, 2);
  return wa;
}

std::string listed(int mtmod, int nele) {
  const std::vector<int> user = {12, 7};
  const std::vector<double> wa = records();
  return listfix::captured([&](int unit) {
    SPRPLN(user.data(), wa.data(), "    PLANE MEMBRANE  ", mtmod, nele, 10, 2, 20, 4, unit);
  });
}

// The plastic layout: the state letters and the von Mises stress (sqrt(3) 5 for pure shear).
TEST(Sprpln, PlasticLayout) {
  const std::string expect =
      kBanner +
      " ELEM. GPT. STR.STATE   SIGMA-X1    SIGMA-X2    TAU-X12     SIGMA-X3   EQ-STRESS\n" + kRule +
      "\n"
      "\n"
      "    12\n"
      "        1    PLASTIC  0.0000E+00  0.0000E+00  0.5000E+01  0.0000E+00  0.8660E+01\n"
      "        2    ELASTIC  0.3000E+02 -0.1000E+02  0.0000E+00  0.8000E+01  0.3470E+02\n"
      "     7\n"
      "        1    ELASTIC  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\n"
      "        2    PLASTIC -0.2500E+01  0.1250E+01  0.7500E+00  0.5000E+00  0.3674E+01\n";
  EXPECT_EQ(listed(3, 2), expect);
  EXPECT_EQ(listed(4, 2), expect);
}

// The elastic layout: the in-plane stresses (the first with D editing), the principal
// stresses of the plane and the fourth component as the third principal stress.
TEST(Sprpln, ElasticLayoutAndEmptyGroup) {
  const std::string heading =
      "  EL. GPT.  SIGMA-X1    SIGMA-X2    TAU-X12     SIGMA-P1    SIGMA-P2    SIGMA-P3 \n" +
      kRule + "\n\n";
  EXPECT_EQ(
      listed(1, 2),
      kBanner + heading +
          "    12\n"
          "       1  0.0000D+00  0.0000E+00  0.5000E+01  0.5000E+01 -0.5000E+01  0.0000E+00\n"
          "       2  0.3000D+02 -0.1000E+02  0.0000E+00  0.3000E+02 -0.1000E+02  0.8000E+01\n"
          "     7\n"
          "       1  0.0000D+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\n"
          "       2 -0.2500D+01  0.1250E+01  0.7500E+00  0.1394E+01 -0.2644E+01  0.5000E+00\n");
  EXPECT_EQ(listed(2, 0), kBanner + heading);
}

}  // namespace
