// The Gauss-point listing of the plate and shell groups, written out by hand from its edit
// lists: the default and the moment table, Ivanov's yield function of the resultant
// plasticity, the bottom and top thickness points of the layered plates and the surface table
// of the curve materials.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/workarr.h"
#include "elements/plate.h"
#include "elements/tests/listfix.h"

namespace {

// 27 blanks before the frame and three empty lines after it.
const std::string kBanner =
    "1\n"
    "\n"
    "\n"
    "                           ************************\n"
    "                           *                      *\n"
    "                           * GAUSS POINT STRESSES *\n"
    "                           * FOR ELEMENT GROUP  3 *\n"
    "                           * MEMBRANE-PLATE       *\n"
    "                           *                      *\n"
    "                           ************************\n"
    "\n"
    "\n"
    "\n";

const std::string kDefaultHeading =
    " EL.  GPT.    NORMAL-X    NORMAL-Y    SHEAR-XY\n"
    " ----------------------------------------------\n"
    "\n"
    "\n";
const std::string kIvanovHeading =
    " ELEM. GPT.  STR.STATE    NORMAL-X    NORMAL-Y    SHEAR-XY    YIELD FUNCT.\n"
    " -------------------------------------------------------------------------------\n"
    "\n"
    "\n";
const std::string kMomentHeading =
    "1\n"
    "\n"
    "\n"
    " EL.  GPT.    MOMENT-X    MOMENT-Y    TWIST-XY    SHEAR-XZ    SHEAR-YZ\n"
    " ----------------------------------------------------------------------\n"
    "\n"
    "\n";
const std::string kLayerHeading =
    " ELEM. GPT.  STR.STATE              SIGMA-X1    SIGMA-X2    TAU-X12    EQ.STRESS\n"
    " -------------------------------------------------------------------------------\n"
    "\n"
    "\n";
const std::string kSurfaceHeading =
    " EL.  GPT. T/B    ANGM       SIG1       SIG2       TAU       SIGP1      SIGP2       ANG"
    "     FSI       MS\n"
    " ----------------------------------------------------------------------------------------"
    "----------------\n"
    "\n"
    "\n";

// A group of NELE elements with the words of the group control block, listed on a unit of
// its own; the block is restored after.
struct Group {
  int mtmod = 1, nele = 0, npt = 0, nwg = 18, ngt = 1;
  std::vector<int> labels, mps, gps;
  std::vector<double> propm, propg, wa;
  int nmp = 5, ngq = 4, nwa = 0;

  std::string listed() {
    EngineState& S = engineState();
    const GrpctlBlock saved = S.GRPCTL;
    const int savedUnit = S.IOUNIT.IUOUT, savedNgt = S.MPCPTR.NGT;
    S.GRPCTL.IGRP = 3;
    S.GRPCTL.MODNAM.set("MEMBRANE-PLATE");
    S.GRPCTL.ITYPE = 8;
    S.GRPCTL.MTMOD = mtmod;
    S.GRPCTL.NELE = nele;
    S.GRPCTL.NPT = npt;
    S.GRPCTL.NWG = nwg;
    S.MPCPTR.NGT = ngt;
    labels.resize(std::max<size_t>(labels.size(), 1));
    mps.resize(labels.size(), 1);
    gps.resize(labels.size(), 1);
    propm.resize(std::max<size_t>(propm.size(), nmp));
    propg.resize(std::max<size_t>(propg.size(), ngq));
    wa.resize(std::max<size_t>(wa.size(), 1));
    const std::string text = listfix::captured([&](int unit) {
      S.IOUNIT.IUOUT = unit;
      SPRSHL(labels.data(), propm.data(), propg.data(), mps.data(), gps.data(), wa.data(), nmp, ngq,
             nwa);
    });
    S.GRPCTL = saved;
    S.IOUNIT.IUOUT = savedUnit;
    S.MPCPTR.NGT = savedNgt;
    return text;
  }
  double& word(int e, int p, int w) {
    return wa[static_cast<size_t>((e - 1) * nwa + (p - 1) * nwg + w - 1)];
  }
};

TEST(Sprshl, DefaultAndMomentTables) {
  Group g;
  g.nele = 2;
  g.npt = 2;
  g.nwa = 2 * g.nwg;
  g.labels = {12, 7};
  g.wa.assign(2 * g.nwa, 0.0);
  const double v[4][8] = {{1.5, -2.25, 0, 4, 5, 6, 7, 8},
                          {0.125, 1000, -3.5, -0.5, 0, 2.5e-3, 1e5, -9},
                          {-1, -2, -3, -4, -5, -6, -7, -8},
                          {0, 0, 0, 0, 0, 0, 0, 0}};
  for (int q = 0; q < 4; ++q)
    for (int w = 1; w <= 8; ++w) g.word(q / 2 + 1, q % 2 + 1, w) = v[q][w - 1];
  g.word(1, 1, 9) = 99.0;  // words beyond 8 are not listed
  EXPECT_EQ(g.listed(),
            kBanner + kDefaultHeading +
                "        12\n"
                "       1     0.1500E+01 -0.2250E+01  0.0000E+00\n"
                "       2     0.1250E+00  0.1000E+04 -0.3500E+01\n"
                "         7\n"
                "       1    -0.1000E+01 -0.2000E+01 -0.3000E+01\n"
                "       2     0.0000E+00  0.0000E+00  0.0000E+00\n" +
                kMomentHeading +
                "        12\n"
                "       1     0.4000E+01  0.5000E+01  0.6000E+01  0.7000E+01  0.8000E+01\n"
                "       2    -0.5000E+00  0.0000E+00  0.2500E-02  0.1000E+06 -0.9000E+01\n"
                "         7\n"
                "       1    -0.4000E+01 -0.5000E+01 -0.6000E+01 -0.7000E+01 -0.8000E+01\n"
                "       2     0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\n");
}

TEST(Sprshl, EmptyGroupsWriteTheirHeadings) {
  Group g;
  EXPECT_EQ(g.listed(), kBanner + kDefaultHeading + kMomentHeading);
  g.mtmod = 3;
  EXPECT_EQ(g.listed(), kBanner + kIvanovHeading + kMomentHeading);
  g.mtmod = 4;
  EXPECT_EQ(g.listed(), kBanner + kLayerHeading);
  g.mtmod = 5;
  EXPECT_EQ(g.listed(), kBanner + kSurfaceHeading);
}

// N0 = PROPM(3) PROPG(2) = 5, M0 = PROPG(2) N0 / 4: zero resultants and a section without
// a yield stress give -1; Nx = 2 N0 alone gives Qt = 4 and f = 3; Mx = M0 alone gives
// Qm = 1, E = 0.48 and f = 1/2 + 1/2 - 1 = 0.
TEST(Sprshl, IvanovTable) {
  Group g;
  g.mtmod = 3;
  g.nele = 2;
  g.npt = 2;
  g.nwa = 2 * g.nwg;
  g.labels = {5, 6};
  g.mps = {1, 2};
  g.gps = {2, 1};
  g.propm = {200, 0.3, 10, 0, 0, /* set 2 */ 200, 0.3, 0, 0, 0};
  g.propg = {0.1, 0.1, 0.1, 0.1, /* set 2 */ 0.5, 0.5, 0.5, 0.5};
  g.wa.assign(2 * g.nwa, 0.0);
  setIntInReal(g.word(1, 1, 18), 1);
  g.word(1, 2, 1) = 10.0;
  g.word(1, 2, 7) = 1.25;
  setIntInReal(g.word(1, 2, 18), 2);
  // Element 6: no yield stress; point 1 never written, point 2 plastic.
  g.word(2, 1, 4) = 0.625;
  g.word(2, 2, 1) = 3.0;
  setIntInReal(g.word(2, 2, 18), 2);
  const std::string first = g.listed();
  EXPECT_EQ(first,
            kBanner + kIvanovHeading +
                "         5\n"
                "        1     .         0.0000E+00  0.0000E+00  0.0000E+00    -0.1000E+01\n"
                "        2     P         0.1000E+02  0.0000E+00  0.0000E+00     0.3000E+01\n"
                "         6\n"
                "        1               0.0000E+00  0.0000E+00  0.0000E+00    -0.1000E+01\n"
                "        2     P         0.3000E+01  0.0000E+00  0.0000E+00    -0.1000E+01\n" +
                kMomentHeading +
                "         5\n"
                "       1     0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\n"
                "       2     0.0000E+00  0.0000E+00  0.0000E+00  0.1250E+01  0.0000E+00\n"
                "         6\n"
                "       1     0.6250E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\n"
                "       2     0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\n");
  // Mx = M0 on a section with a yield stress: f = 0.
  g.mps = {1, 1};
  g.propm[2] = 10.0;
  g.gps = {2, 2};
  EXPECT_NE(g.listed().find("        1               0.0000E+00  0.0000E+00  0.0000E+00  "
                            "   0.0000E+00\n"),
            std::string::npos);
}

// Layer k holds (sx, sy, txy) in words 8 (k - 1) + 1 .. 3 and its state in word 8 k.
void layers(Group& g, const std::vector<int>& states) {
  g.ngt = static_cast<int>(states.size());
  g.nwg = 8 * g.ngt + 9;
  g.nwa = g.nwg;
  g.nele = 1;
  g.npt = 1;
  g.labels = {41};
  g.wa.assign(g.nwa, 0.0);
  for (int k = 1; k <= g.ngt; ++k) {
    g.word(1, 1, 8 * (k - 1) + 1) = k == g.ngt && k > 1 ? 0.0 : 3.0;
    g.word(1, 1, 8 * (k - 1) + 2) = k == 1 ? 0.0 : 50.0;  // top and inner layers
    g.word(1, 1, 8 * (k - 1) + 3) = k == g.ngt && k > 1 ? 1.0 : 0.0;
    if (k == g.ngt && k > 1) g.word(1, 1, 8 * (k - 1) + 2) = 0.0;
    if (states[k - 1] != 0) setIntInReal(g.word(1, 1, 8 * k), states[k - 1]);
  }
  g.word(1, 1, 8 * g.ngt + 1) = 123.0;  // the resultants are not listed
}

TEST(Sprshl, LayeredPlatesListBottomAndTop) {
  Group g;
  g.mtmod = 4;
  const std::string bottom = "  0.3000E+01  0.0000E+00  0.0000E+00  0.3000E+01\n";
  // sqrt(3) for the top's pure shear.
  const std::string top = "  0.0000E+00  0.0000E+00  0.1000E+01  0.1732E+01\n";
  const std::string blanks(32, ' ');
  auto first = [](std::string states) {
    states.resize(20, ' ');
    return "        41\n        1   " + states;
  };
  layers(g, {2});
  EXPECT_EQ(g.listed(), kBanner + kLayerHeading + first("P") + bottom);
  layers(g, {1, 2});
  EXPECT_EQ(g.listed(), kBanner + kLayerHeading + first(".P") + bottom + blanks + top);
  layers(g, {1, 2, 0, 2, 1});
  EXPECT_EQ(g.listed(), kBanner + kLayerHeading + first(".P P.") + bottom + blanks + top);
  // 25 points: the state string shows the first 20.
  std::vector<int> many(25, 2);
  many[19] = 1;
  many[20] = 1;
  layers(g, many);
  EXPECT_EQ(g.listed(),
            kBanner + kLayerHeading + first("PPPPPPPPPPPPPPPPPPP.") + bottom + blanks + top);
}

// Top and bottom records of 5 words (s1, s2, t12, failure ratio, state code), the angle in
// word NWG of point 1: equal principal values and no shear give ANG = ANGM; pure shear turns
// by 45 degrees; an unknown code prints blanks.
TEST(Sprshl, SurfaceTable) {
  Group g;
  g.mtmod = 5;
  g.nwg = 11;
  g.nwa = 2 * g.nwg;
  g.nele = 1;
  g.npt = 2;
  g.labels = {1001};
  g.wa.assign(g.nwa, 0.0);
  const double rec[4][5] = {
      {2, 2, 0, 0.5, 2}, {3, -1, 0, 0.25, 1}, {0, 0, 1, 1.5, 3}, {0, 0, 0, 0, 7}};
  for (int q = 0; q < 4; ++q)
    for (int w = 0; w < 5; ++w) g.word(1, q / 2 + 1, 5 * (q % 2) + w + 1) = rec[q][w];
  g.word(1, 1, 11) = 30.0;
  g.word(1, 2, 11) = -60.0;  // only point 1 carries the angle
  EXPECT_EQ(g.listed(),
            kBanner + kSurfaceHeading +
                "      1001\n"
                "       1    T    30.00     2.000E+00  2.000E+00  0.000E+00  2.000E+00  2.000E+00"
                "   30.00   5.000E-01  HY \n"
                "       1    B    30.00     3.000E+00 -1.000E+00  0.000E+00  3.000E+00 -1.000E+00"
                "   30.00   2.500E-01  EL \n"
                "       2    T    30.00     0.000E+00  0.000E+00  1.000E+00  1.000E+00 -1.000E+00"
                "   75.00   1.500E+00  FT \n"
                "       2    B    30.00     0.000E+00  0.000E+00  0.000E+00  0.000E+00  0.000E+00"
                "   30.00   0.000E+00     \n");
}

}  // namespace
