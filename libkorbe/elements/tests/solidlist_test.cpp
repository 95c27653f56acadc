// The Gauss-point stress listing of a 3-D solid group, as the listing reader expects it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "elements/solid3d.h"
#include "elements/tests/listfix.h"

namespace {

// The listing written on a unit connected to a temporary file.
std::string listing(const std::vector<int>& user, const std::vector<double>& wa, int mtmod, int nwg,
                    int npt, int nwa) {
  return listfix::captured([&](int unit) {
    SPRSOL(user.data(), wa.data(), "CURVED 3-D SOLID", mtmod, static_cast<int>(user.size()), nwg,
           npt, nwa, 2, unit);
  });
}

const std::string kBanner =
    "1\n"
    "\n"
    "\n"
    "                            ************************\n"
    "                            *                      *\n"
    "                            * GAUSS POINT STRESSES *\n"
    "                            * FOR ELEMENT GROUP  2 *\n"
    "                            * CURVED 3-D SOLID     *\n"
    "                            *                      *\n"
    "                            ************************\n"
    "\n"
    "\n";

const std::string kHeading =
    " ELE. GPT.  SIGMA-X     SIGMA-Y     SIGMA-Z     TAU-XY      TAU-XZ      TAU-YZ  \n"
    " -------------------------------------------------------------------------------\n"
    "\n"
    "\n";

}  // namespace

TEST(Sprsol, TwoElementsWithTheirPointsInColumnOrder123465) {
  // Two points of 14 words per element; words 5 (xz) and 6 (yz) trade places in the listing,
  // and magnitudes below 1e-30 are written as zero.
  const int nwg = 14, npt = 2, nwa = nwg * npt;
  std::vector<double> wa(2 * nwa, 0.0);
  const double p[4][6] = {{1.5, -2.25e-3, 0.0, 4.0, 5.0, 6.0},
                          {1e-31, -1e-40, 123456.7, -0.5, 7.25e-5, 1e10},
                          {-1.0, -2.0, -3.0, -4.0, -5.0, -6.0},
                          {1e-29, 2.5, 3.5, 4.5, 5.5, 6.5}};
  for (int q = 0; q < 4; ++q)
    for (int i = 0; i < 6; ++i) wa[q * nwg + i] = p[q][i];
  wa[6] = 77.0;  // words beyond 6 are not listed
  const std::string text = listing({1001, 20000002}, wa, 1, nwg, npt, nwa);
  EXPECT_EQ(
      text,
      kBanner + kHeading +
          "       1001\n"
          "       1  0.1500E+01 -0.2250E-02  0.0000E+00  0.4000E+01  0.6000E+01  0.5000E+01\n"
          "       2  0.0000E+00  0.0000E+00  0.1235E+06 -0.5000E+00  0.1000E+11  0.7250E-04\n"
          "   20000002\n"
          "       1 -0.1000E+01 -0.2000E+01 -0.3000E+01 -0.4000E+01 -0.6000E+01 -0.5000E+01\n"
          "       2  0.1000E-28  0.2500E+01  0.3500E+01  0.4500E+01  0.6500E+01  0.5500E+01\n");
}

TEST(Sprsol, PlasticGroupsGetTheBannerOnly) {
  const std::vector<double> wa(14, 1.0);
  EXPECT_EQ(listing({1}, wa, 3, 14, 1, 14), kBanner);
}

TEST(Sprsol, NeverListsMorePointsThanTheColumnHolds) {
  // NPT 4 with room for one point per element: one line per element, from its own column.
  std::vector<double> wa(2 * 6, 0.0);
  wa[0] = 1.0, wa[6] = 2.0;
  const std::string text = listing({1, 2}, wa, 10, 6, 4, 6);
  EXPECT_EQ(
      text,
      kBanner + kHeading +
          "          1\n"
          "       1  0.1000E+01  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\n"
          "          2\n"
          "       1  0.2000E+01  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\n");
}
