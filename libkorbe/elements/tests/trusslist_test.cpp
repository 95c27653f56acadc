// The stress listings of truss and bar groups, written out by hand from their edit lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/workarr.h"
#include "elements/tests/listfix.h"
#include "elements/truss.h"

namespace {

// Exact-text tests of the listing routines SPRTRS and SPRBAR. Each test fills a flat work array
// with stress records, runs the routine on a captured unit and compares the whole output with a
// literal, so a changed blank or line break fails. The banner and rule are shared by the expected
// texts; the bar test adapts its own copy of the banner.
const std::string kBanner =
    "1\n"
    "\n"
    "\n"
    "                            ***************************\n"
    "                            *                         *\n"
    "                            * LOCAL STRESS RESULTANTS *\n"
    "                            *  FOR ELEMENT GROUP  3   *\n"
    "                            *      SPACE TRUSS        *\n"
    "                            *                         *\n"
    "                            ***************************\n"
    "\n"
    "\n";

const std::string kRule =
    " -------------------------------------------------------------------------------\n";

// Records of three words (stress, strain, force), or of six with the state word 6.
void record(std::vector<double>& wa, int at, double s, double e, double f, int state = 0) {
  // Offsets are zero-based, so at + 5 is the word the element routines address as R(6). Words at +
  // 3 and at + 4, their plastic strain and yield stress, stay as the caller initialized them.
  wa[at] = s;
  wa[at + 1] = e;
  wa[at + 2] = f;
  // State 0 leaves the word untouched. The codes are those TRSPLS returns: 1 elastic, 2 plastic.
  if (state != 0) setIntInReal(wa[at + 5], state);
}

// Two elements of two points: plastic and elastic points, and one whose state word was never
// written, which lists as elastic.
TEST(Sprtrs, ElastoPlasticGroup) {
  const std::vector<int> user = {104, 2005};
  // Two elements of two points with six words each make 24, hence the 12 words per element in the
  // call; the second element starts at word 12.
  std::vector<double> wa(24, 0.0);
  record(wa, 0, 12.0, 0.015, 6.0, 2);
  record(wa, 6, -1.8, -0.0009, -0.9, 1);
  record(wa, 12, 0.0, 0.0, 0.0);
  // Four printed digits force rounding here: 123456 lists as 0.1235E+06 and 61728 as 0.6173E+05.
  record(wa, 18, 123456.0, 1.5e-5, 61728.0, 2);
  const std::string out = listfix::captured([&](int unit) {
    SPRTRS(user.data(), wa.data(), "    SPACE TRUSS     ", 3, 2, 6, 2, 12, 3, unit);
  });
  const std::string expect =
      kBanner + " ELEM. GPT. STR.STATE        STRESS           STRAINS            FORCE  \n" +
      kRule +
      "\n"
      "\n"
      " 104\n"
      "        1    PLASTIC       0.1200E+02       0.1500E-01       0.6000E+01\n"
      "        2    ELASTIC      -0.1800E+01      -0.9000E-03      -0.9000E+00\n"
      "2005\n"
      "        1    ELASTIC       0.0000E+00       0.0000E+00       0.0000E+00\n"
      "        2    PLASTIC       0.1235E+06       0.1500E-04       0.6173E+05\n";
  EXPECT_EQ(out, expect);
}

TEST(Sprtrs, ElasticGroupAndEmptyGroup) {
  const std::vector<int> user = {7};
  std::vector<double> wa(6, 0.0);
  record(wa, 0, 2.5, 1.25e-3, 0.5);
  const std::string out = listfix::captured([&](int unit) {
    SPRTRS(user.data(), wa.data(), "    SPACE TRUSS     ", 1, 1, 6, 1, 6, 3, unit);
  });
  const std::string heading =
      " ELEM. GPT.         STRESS           STRAIN           FORCE\n" + kRule;
  EXPECT_EQ(out, kBanner + heading +
                     "   7\n"
                     "        1       0.2500E+01       0.1250E-02       0.5000E+00\n");
  // With an element count of 0 the banner and heading still appear, with no rows below.
  const std::string none = listfix::captured([&](int unit) {
    SPRTRS(user.data(), wa.data(), "    SPACE TRUSS     ", 1, 0, 6, 1, 6, 3, unit);
  });
  EXPECT_EQ(none, kBanner + heading);
}

TEST(Sprbar, ElastoPlasticAndElasticGroups) {
  std::string banner = kBanner;
  // Old and new texts are equally long, 21 and 8 characters, which keeps the box aligned. If
  // kBanner changes so that a search finds nothing, replace throws std::out_of_range.
  banner.replace(banner.find("      SPACE TRUSS    "), 21, "      PLANE TRUSS    ");
  banner.replace(banner.find("GROUP  3"), 8, "GROUP 12");
  const std::vector<int> user = {3, 40};
  std::vector<double> wa(12, 0.0);
  record(wa, 0, 11.0, 0.01, 5.5, 2);
  record(wa, 6, 0.5, 0.00025, 0.25, 1);
  const std::string plastic = listfix::captured(
      [&](int unit) { SPRBAR(user.data(), wa.data(), "    PLANE TRUSS     ", 4, 2, 6, 12, unit); });
  EXPECT_EQ(plastic, banner +
                         " ELEM.  STR.STATE        STRESS           STRAINS            FORCE  \n" +
                         kRule +
                         "\n"
                         "\n"
                         "    3    PLASTIC       0.1100E+02       0.1000E-01       0.5500E+01\n"
                         "   40    ELASTIC       0.5000E+00       0.2500E-03       0.2500E+00\n");
  // The same records under material code 1: the state column disappears, while the stride remains
  // six words, so the second bar is still read from word 6.
  const std::string elastic = listfix::captured(
      [&](int unit) { SPRBAR(user.data(), wa.data(), "    PLANE TRUSS     ", 1, 2, 6, 12, unit); });
  EXPECT_EQ(elastic, banner + " ELEM.          STRESS           STRAIN           FORCE\n" + kRule +
                         "    3       0.1100E+02       0.1000E-01       0.5500E+01\n"
                         "   40       0.5000E+00       0.2500E-03       0.2500E+00\n");
}

}  // namespace
