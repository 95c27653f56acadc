// The stress listing of a space-frame group, line by line as its formats write it: the
// resultant table of an elastic group at two stations, and of a fibre group at three stations
// with its segment flags and the corner-fibre table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "elements/gaussrule.h"
#include "framefix.h"
#include "listfix.h"

using namespace framefix;

namespace {

// Twenty characters including the padding. The expected boxes keep these blanks: the 25-wide one
// adds two before and three after, the 22-wide one adds one on each side.
const std::string kName = "    SPACE FRAME     ";

// The leading "1" is the Fortran carriage-control character for a new page. The group number 3
// comes from igrp in listing(). The text itself contains the letter P, which matters to any search
// for the yield mark.
const std::string kResultBanner =
    "1\n"
    "\n"
    "\n"
    "                            ***************************\n"
    "                            *                         *\n"
    "                            * LOCAL STRESS RESULTANTS *\n"
    "                            *  FOR ELEMENT GROUP  3   *\n"
    "                            *      SPACE FRAME        *\n"
    "                            *                         *\n"
    "                            ***************************\n"
    "\n"
    "\n"
    " ELEM GPT  STATE    AXIAL-PR     SHEAR-QS    SHEAR-QT    MOMENT-MS   MOMENT-MT\n"
    "                    MOMENT-MWPG  TWIST-TSV   TWIST-TWPG  TWIST-TWAG  TOTAL-TR\n"
    " -----------------------------------------------------------------------------\n"
    "\n"
    "\n";

// Expected once per group, after the resultants of all its elements and before the first fibre
// row.
const std::string kFibreBanner =
    "1\n"
    "\n"
    "\n"
    "                            ************************\n"
    "                            *                      *\n"
    "                            *   LOCAL  STRESSES    *\n"
    "                            * FOR ELEMENT GROUP  3 *\n"
    "                            *     SPACE FRAME      *\n"
    "                            *                      *\n"
    "                            ************************\n"
    "\n"
    "\n"
    " ELEM   GPT  SEG STAT LAYR STATE      AXIAL         SHEAR        EFFECTIVE\n"
    " -------------------------------------------------------------------------\n"
    "\n";

// Runs SPRFRM and returns what it wrote to the captured unit. wa is laid out by element, then by
// station, with nwg words per station, so it must hold infel.size() * ngr * nwg words. propg holds
// the sets one after another, ngq words each, and gps gives each element its set number, counted
// from 1. v is the listing control.
std::string listing(const std::vector<int>& infel, const std::vector<double>& propg,
                    const std::vector<int>& gps, const std::vector<double>& wa, int mtmod, int ngq,
                    int nwg, int ngr, int v, int modex) {
  return listfix::captured([&](int unit) {
    const int nele = static_cast<int>(infel.size()), nwa = nwg * ngr, ngps = 2, igrp = 3;
    SPRFRM(infel.data(), propg.data(), gps.data(), wa.data(), kName, mtmod, nele, ngps, ngq, nwg,
           nwa, igrp, unit, v, ngr, modex);
  });
}

}  // namespace

TEST(Sprfrm, ElasticGroupAtTwoStations) {
  // Pole (2, 1); the stations are the output points. TSV = T - Qs pt + Qt ps = 50 - 10 + 40,
  // TWPG = -(dB/dxi) / J0 with dB/dxi = (sqrt 3 / 2)(80 - 60), TWAG the W word.
  Direct d;
  d.A = 1.0;
  d.SSC = 2.0;
  d.TSC = 1.0;
  const std::vector<double> set = directSet(d);
  const int nwg = 25;
  std::vector<double> wa(2 * nwg, 0.0);
  // The last nine words of a station block, in order: N, Qs, Qt, Ms, Mt, T, B, W, J0. Only Ms, Mt
  // and B differ between the stations; B has to, since TWPG comes from its slope.
  const double st[2][9] = {{1000, 10, 20, 300, 400, 50, 60, 5, 100},
                           {1000, 10, 20, 500, -400, 50, 80, 5, 100}};
  for (int ip = 0; ip < 2; ++ip)
    for (int k = 0; k < 9; ++k) wa[ip * nwg + nwg - 9 + k] = st[ip][k];
  const std::string text = listing({12}, set, {1}, wa, 1, 31, nwg, 2, 0, 3);
  // TWPG is -17.32 / 100 = -0.1732 at both points, because two stations give one slope. The total
  // is 80 - 0.1732 + 5 = 84.83. The state column stays blank for an elastic group.
  EXPECT_EQ(text, kResultBanner +
                      "        12\n"
                      "       1            0.1000E+04  0.1000E+02  0.2000E+02  0.3000E+03  0.4000E+03\n"
                      "                    0.6000E+02  0.8000E+02 -0.1732E+00  0.5000E+01  0.8483E+02\n"
                      "       2            0.1000E+04  0.1000E+02  0.2000E+02  0.5000E+03 -0.4000E+03\n"
                      "                    0.8000E+02  0.8000E+02 -0.1732E+00  0.5000E+01  0.8483E+02\n");
  // With one station there is one output point.
  const std::string one = listing({12}, set, {1}, std::vector<double>(wa.begin(), wa.begin() + nwg), 1,
                                  31, nwg, 1, 0, 3);
  // A single station gives no slope of B, so TWPG is zero and the total is 80 + 0 + 5 = 85.
  EXPECT_EQ(one, kResultBanner +
                     "        12\n"
                     "       1            0.1000E+04  0.1000E+02  0.2000E+02  0.3000E+03  0.4000E+03\n"
                     "                    0.6000E+02  0.8000E+02  0.0000E+00  0.5000E+01  0.8500E+02\n");
}

TEST(Sprfrm, FibreGroupWithFlagsAndCornerFibres) {
  // Set 1: three walls, the second without thickness; 3 x 2 fibres on the first, 2 x 1 on the
  // third. Set 2: one wall of 2 x 1 fibres. Three stations; the fibre states are the same at
  // every station, the bimoment grows linearly along the element (dB/dxi = 100 and 50).
  const std::vector<double> set1 = medianSet({{0, 0}, {0, 10}, {5, 10}, {5, 20}},
                                             {{1, 2, 1.0, 3, 2}, {2, 3, 0.0, 2, 1}, {3, 4, 1.0, 2, 1}});
  std::vector<double> set2 = medianSet({{0, 0}, {0, 10}}, {{1, 2, 1.0, 2, 1}});
  // Sets are found by a fixed stride of ngq words, so the shorter set is padded to the length of
  // the longer one.
  set2.resize(set1.size(), 0.0);
  std::vector<double> propg = set1;
  propg.insert(propg.end(), set2.begin(), set2.end());
  const int ngq = static_cast<int>(set1.size());
  // completeSet takes a whole vector, so each set is copied out, completed and written back to its
  // own slot.
  for (int s = 0; s < 2; ++s) {
    std::vector<double> g(propg.begin() + s * ngq, propg.begin() + (s + 1) * ngq);
    completeSet(g);
    std::copy(g.begin(), g.end(), propg.begin() + s * ngq);
  }
  // Three words per fibre on top of the 25 fixed ones. The size follows the larger set, 3 x 2 + 2
  // x 1 = 8 fibres; element 13 fills only two of these slots.
  const int nwg = 25 + 3 * 8, ngr = 3;
  std::vector<double> wa(2 * ngr * nwg, 0.0);
  // Axial stress, shear stress and yield stress of each fibre, with the layer running fastest,
  // then the station, then the wall. The values 7 and 8 belong to the middle station of wall 1 and
  // must not show up in the listing.
  const double fib1[8][3] = {{-50, 5, 240}, {120, 0, 240}, {7, 0, 240}, {8, 0, 240},
                             {0, 60, 240},  {240, 0, 240}, {100, 10, 240}, {-100, -10, 240}};
  const double fib2[2][3] = {{10, 0, 240}, {20, 0, 240}};
  for (int ip = 1; ip <= ngr; ++ip) {
    // The table is indexed by rule order and then by point, both from 1. B is set proportional to
    // xi, so its slope is exactly 100 or 50.
    const double xi = kGaussPoint[ngr][ip];
    double* b1 = &wa[(ip - 1) * nwg];
    // The blocks of the second element start after all ngr stations of the first.
    double* b2 = &wa[(ngr + ip - 1) * nwg];
    // Fibre states start at word 9 of the block, index 8 here.
    for (int f = 0; f < 8; ++f)
      for (int k = 0; k < 3; ++k) b1[8 + 3 * f + k] = fib1[f][k];
    for (int f = 0; f < 2; ++f)
      for (int k = 0; k < 3; ++k) b2[8 + 3 * f + k] = fib2[f][k];
    b1[nwg - 12] = 0.01;  // rate of twist of the second strain set
    b1[nwg - 9] = 1000;   // N
    b1[nwg - 4] = 30;     // T_sv
    b1[nwg - 3] = 100 * xi;
    b1[nwg - 2] = 2;      // W
    b1[nwg - 1] = 100;    // J0
    b2[nwg - 9] = 5;
    b2[nwg - 3] = 50 * xi;
    b2[nwg - 1] = 25;
  }
  const std::string text = listing({12, 13}, propg, {1, 2}, wa, 4, ngq, nwg, ngr, 3, 3);
  // Only corner fibres appear: first and last station, outer layers. Station 3 of wall 1 is
  // therefore printed as 2, and wall 2, having no fibres, is skipped. The effective stress is
  // sqrt(s^2 + 3 t^2), e.g. sqrt(2500 + 75) = 50.74 for the first row; the fibre at 240 has
  // reached its yield stress and gets the P.
  const std::string fibreRows =
      "              1\n"
      "                   1    1    .   -0.500000E+02  0.500000E+01  0.507445E+02\n"
      "                   1    2    .    0.120000E+03  0.000000E+00  0.120000E+03\n"
      "                   2    1    .    0.000000E+00  0.600000E+02  0.103923E+03\n"
      "                   2    2    P    0.240000E+03  0.000000E+00  0.240000E+03\n"
      "              3\n"
      "                   1    1    .    0.100000E+03  0.100000E+02  0.101489E+03\n"
      "                   2    1    .   -0.100000E+03 -0.100000E+02  0.101489E+03\n";
  const std::string fibreRows2 =
      "              1\n"
      "                   1    1    .    0.100000E+02  0.000000E+00  0.100000E+02\n"
      "                   2    1    .    0.200000E+02  0.000000E+00  0.200000E+02\n";
  // Three stations still give two output points, at xi = -/+0.5774, hence B = -/+57.74 for element
  // 12. There TWPG = -100 / 100 = -1, TWAG = W times the rate of twist = 2 x 0.01 = 0.02, and the
  // total is 30 - 1 + 0.02 = 29.02. The fibre rows repeat for both points because the states are
  // equal at every station.
  EXPECT_EQ(text,
            kResultBanner +
                "        12\n"
                "       1 P .        0.1000E+04  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\n"
                "                   -0.5774E+02  0.3000E+02 -0.1000E+01  0.2000E-01  0.2902E+02\n"
                "       2 P .        0.1000E+04  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\n"
                "                    0.5774E+02  0.3000E+02 -0.1000E+01  0.2000E-01  0.2902E+02\n"
                "        13\n"
                "       1 . .        0.5000E+01  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\n"
                "                   -0.2887E+02  0.0000E+00 -0.2000E+01  0.0000E+00 -0.2000E+01\n"
                "       2 . .        0.5000E+01  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\n"
                "                    0.2887E+02  0.0000E+00 -0.2000E+01  0.0000E+00 -0.2000E+01\n" +
                kFibreBanner + "   12    1\n" + fibreRows + "   12    2\n" + fibreRows +
                "   13    1\n" + fibreRows2 + "   13    2\n" + fibreRows2);

  // Listing control -1 lists nothing for a fibre group; with MODEX 2 no fibre is marked.
  EXPECT_EQ(listing({12, 13}, propg, {1, 2}, wa, 4, ngq, nwg, ngr, -1, 3), "");
  // The search starts behind the result banner, whose own text has P in it. The fibre banner has
  // one too, so the check also requires that control 2 leaves out the fibre table.
  const std::string lin = listing({12, 13}, propg, {1, 2}, wa, 4, ngq, nwg, ngr, 2, 2);
  EXPECT_EQ(lin.find('P', kResultBanner.size()), std::string::npos);
}
