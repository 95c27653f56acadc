// The small routines of the equilibrium-iteration module: the probe-step factor, the element
// count of every equation, the dump of the sparse system, and the restart clearing of the
// Gauss-point stress words.
#include "solution/eqaux.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "solution/eqiter.h"
#include "solution/solhlp.h"
#include "unitio/units.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"

namespace {

// Unit 54 connected to a new file.
bool openOn54(const std::string& path) {
  unitio::OpenRequest req;
  req.file = path;
  req.status = unitio::FileStatus::New;
  return unitio::unitOpen(54, req) == 0;
}

TEST(Stpfac, FactorSignAndTheSmallestValue) {
  struct Case {
    double first, fac, sign;
    int isw;
    double want;
  };
  const double kSmallest = static_cast<double>(0.001f);
  const Case cases[] = {
      {2.0, 0.001, -1.0, 0, 0.002},   // no switch: the sign of RFAC(1)
      {2.0, 0.001, -1.0, 1, -0.002},  // the sign of the third value
      {-2.0, 0.001, 3.0, 1, 0.002},
      {-2.0, 0.001, 0.0, 1, 0.002},   // a zero sign value counts as positive
      {1e-9, 0.001, -1.0, 1, kSmallest},  // below 1e-10 in magnitude
  };
  for (const Case& c : cases) {
    std::vector<double> rfac = {c.first, 7.0, 7.0};
    STPFAC(rfac.data(), 3, c.fac, c.sign, c.isw);
    EXPECT_DOUBLE_EQ(rfac[2], c.want) << c.first << " " << c.sign << " " << c.isw;
    EXPECT_EQ(rfac[1], 7.0);
  }
}

TEST(Eqcnt, CountsElementsPerEquationAndNumbersTheUsedOnes) {
  // Three elements of four freedoms over equations 1..7: 0 (fixed), negative (a slave) and
  // repeated entries count nothing extra; equations 4 and 7 have no element.
  const int ndf = 4, nele = 3, neq = 7;
  const std::vector<int> lm = {1, 2, 0, 3,  2, 2, 5, -1,  6, 3, 1, 0};
  std::vector<int> icnt(neq, -9), inum(neq, -9);
  EXPECT_EQ(EQCNT(lm.data(), ndf, nele, neq, icnt.data(), inum.data()), 5);
  EXPECT_EQ(icnt, (std::vector<int>{2, 2, 2, 0, 1, 1, 0}));
  EXPECT_EQ(inum, (std::vector<int>{1, 2, 3, 0, 4, 5, 0}));
}

TEST(Amgdmp, WritesTheSystemInItsRecords) {
  const testsupport::TempDir dir("amgdmp_");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.file(""));
  const std::vector<int> ia = {1, 3, 4}, ja = {1, 2, 2};
  const std::vector<double> a = {4.0, -1.5, 2.25e-3}, b = {1.0, -20.0};
  AMGDMP(2, 3, ia.data(), ja.data(), a.data(), b.data());
  std::filesystem::current_path(before);
  EXPECT_EQ(testsupport::readFile(dir.file("amg.dat")),
            "         2         3\n"
            "         1\n"
            "         3\n"
            "         4\n"
            "    0.40000E+01         1\n"
            "   -0.15000E+01         2\n"
            "    0.22500E-02         2\n"
            "    0.10000E+01\n"
            "   -0.20000E+02\n");
}

TEST(Waclr, ClearsTheStressWordsOfEveryPointByType) {
  struct Case {
    int itype, nwg, first, last;  // words first..last of every point are cleared
  };
  const Case cases[] = {{10, 12, 1, 6}, {1, 4, 1, 1}, {5, 14, 6, 13}, {3, 2, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.itype);
    const int npt = 3, nele = 2, nwa = c.nwg * npt + 1;  // one spare word per element
    std::vector<double> wa(static_cast<size_t>(nwa) * nele, 1.0);
    WACLR(wa.data(), c.itype, nele, nwa, c.nwg, npt);
    for (int e = 0; e < nele; ++e)
      for (int w = 1; w <= nwa; ++w) {
        const int p = (w - 1) / c.nwg, in = (w - 1) % c.nwg + 1;
        const bool cleared = p < npt && in >= c.first && in <= c.last;
        EXPECT_EQ(wa[static_cast<size_t>(e) * nwa + w - 1], cleared ? 0.0 : 1.0) << e << " " << w;
      }
  }
  // A type outside 1..10 is left alone.
  std::vector<double> wa(8, 1.0);
  WACLR(wa.data(), 11, 1, 8, 4, 2);
  for (double x : wa) EXPECT_EQ(x, 1.0);
}

// The residual test: the freedom of the stiff support is left out of both norms; the
// convergence, the two divergence bounds against the first iteration's norm, the limit.
TEST(Rftest, ConvergenceDivergenceAndTheLimit) {
  const testsupport::TempDir dir("rftest_");
  ASSERT_TRUE(openOn54(dir.file("sum.txt")));
  const int nsn = 2, nsf = 1, nbs = 1, neq = 2;
  const int id[2] = {1, 2}, klt[2] = {0, 1};
  const double spring[1] = {1e20};
  const double disli[2] = {3.0, 100.0}, ref[2] = {4.0, 100.0};  // FN 3, ratio 3 / (4 * 2)
  struct Case {
    int kite, itemin, itemax;
    double rtol, f1;
    int want;
    double f1After;
  };
  const Case cases[] = {
      {1, 1, 50, 0.5, 0.0, 1, 3.0},     // first iteration: converged, F1 set
      {1, 2, 50, 0.5, 0.0, 0, 3.0},     // not before ITEMIN
      {2, 1, 50, 0.1, 1.0, 0, 1.0},     // F1 kept
      {3, 1, 50, 0.1, 1e-3, -2, 1e-3},  // above 1000 F1 from iteration 3
      {2, 1, 50, 0.1, 1e-3, 0, 1e-3},   // not before
      {10, 1, 50, 0.1, 0.05, -2, 0.05}, // above 50 F1 from iteration 10
      {9, 1, 50, 0.1, 0.05, 0, 0.05},
      {7, 1, 7, 0.1, 1.0, -1, 1.0},     // the limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kite);
    double f1 = c.f1;
    int iconv = 99;
    const int summary = 54;
    RFTEST(id, klt, spring, disli, ref, nsn, nsf, nbs, neq, c.kite, 2.0, c.rtol, c.itemin,
           c.itemax, summary, f1, iconv);
    EXPECT_EQ(iconv, c.want);
    EXPECT_EQ(f1, c.f1After);
  }
  unitio::unitClose(54);
}

// The correction test against twice the step-start displacements, or the step's increment
// when those are small, and its divergence bounds against the predictor's norm D0; the
// summary line.
TEST(Rdtest, ReferenceDivergenceAndTheSummaryLine) {
  const testsupport::TempDir dir("rdtest_");
  ASSERT_TRUE(openOn54(dir.file("sum.txt")));
  struct Case {
    double disp, c;
    int kite, itemin, itemax;
    double d0;
    int want;
  };
  const Case cases[] = {
      {1.0, 1e-4, 2, 1, 50, 1.0, 1},     // |c| / 2 below RTOL
      {1.0, 1e-4, 1, 2, 50, 1.0, 0},     // not before ITEMIN
      {1.0, 1.0, 5, 1, 50, 0.005, -2},   // above 100 D0 from iteration 5
      {1.0, 1.0, 4, 1, 50, 0.005, 0},
      {1.0, 0.02, 15, 1, 50, 0.005, -2}, // above 2 D0 from iteration 15
      {1.0, 0.5, 10, 1, 10, 1.0, -1},    // the limit
      {0.0, 2e-4, 2, 1, 50, 1.0, 1},     // against the increment 0.5: 4e-4
      {0.0, 1e-3, 2, 1, 50, 1.0, 0},     // 2e-3 is not below 1e-3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    const double disp[2] = {c.disp, 0.0}, dispi[2] = {0.5, 0.0}, disli[2] = {c.c, 0.0};
    int iconv = 99;
    const int summary = 54;
    RDTEST(disp, dispi, disli, 2, c.kite, 1.0, 1e-3, c.itemin, c.itemax, c.d0, summary, iconv);
    EXPECT_EQ(iconv, c.want);
  }
  unitio::unitClose(54);
  ASSERT_TRUE(openOn54(dir.file("last.txt")));
  const double disp[2] = {1.0, 0.0}, dispi[2] = {0.5, 0.0}, disli[2] = {1e-4, 0.0};
  int iconv = 0;
  RDTEST(disp, dispi, disli, 2, 3, 0.25, 1e-3, 1, 50, 1.0, 54, iconv);
  unitio::unitClose(54);
  EXPECT_EQ(testsupport::readFile(dir.file("last.txt")),
            "\n RD: kite,rho,iconv,rtio,rtol    3 0.25000    1    0.50000E-04    0.10000E-02\n");
}

}  // namespace
