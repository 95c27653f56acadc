// Curve-based materials: the fit of the stress-strain curves against curves computed by hand,
// the work coefficients against a Gauss integration of the fitted curve, the set read from the
// input with repeated curves, the derived constants and hardening rates, the listing, and the
// checks that stop the run (errors 17, 18, 19, 38, 39) or warn (15).
#include "input/hypinp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "input/matsvc.h"
#include "input/tests/matfix.h"

namespace {

using mattest::E;
using mattest::lines;

// One curve block of n points: 12 arrays of n reals.
struct Block {
  // Number of points, which is also the stride between two of the 12 arrays in `v`.
  int n;
  std::vector<double> v;
  // Takes strains first but stores stresses first: array 1 is stress, array 2 is strain. Arrays 3
  // to 12 start at zero and are filled in place by CRVFIT. `sig` must have at least as many
  // entries as `eps`, because the loop runs over the strain count.
  Block(const std::vector<double>& eps, const std::vector<double>& sig)
      : n(static_cast<int>(eps.size())), v(12 * eps.size(), 0.0) {
    for (int i = 1; i <= n; ++i) {
      a(1, i) = sig[static_cast<size_t>(i - 1)];
      a(2, i) = eps[static_cast<size_t>(i - 1)];
    }
  }
  // Both indices count from 1. Each array lies in one piece, so with n = 4 the element a(3, 1) is
  // v[8].
  double& a(int m, int i) { return v[static_cast<size_t>((m - 1) * n + i - 1)]; }
};

struct FitCase {
  const char* name;
  // Interpolation kind passed to CRVFIT: 1 multilinear, 2 curvilinear, 3 linear then curvilinear,
  // as the cases below use it.
  int kind;
  std::vector<double> eps, sig;
  // Slopes b (entry 1: E0), and c, d of the segments, computed by hand.
  std::vector<double> b, c, d;
};

// GoogleTest finds this overload by argument lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const FitCase& c, std::ostream* os) {
  *os << c.name;
}

const double k13 = 1.0 / 13.0, k3 = 1.0 / 3.0;
const std::vector<double> kEps = {0, 1, 2, 3, 4}, kSig = {0, 10, 18, 24, 28};

// Entry i describes the segment that starts at point i, as the cubic s(i) + b t + c t^2 + d t^3
// with t measured from that point. Segment 2 of the first case gives 10 + 10 - 36/13 + 10/13 = 18
// at t = 1, the stress of point 3. The last entry is zero in each case, since no segment starts at
// the last point.
std::vector<FitCase> fitCases() {
  return {
      // Slopes m(3), m(4) from 4 m3 + m4 = 32 and m3 + 3.5 m4 = 24; m(2) = s(1) = 10.
      {"curvilinear_five_points",
       2,
       kEps,
       kSig,
       {10, 10, 88 * k13, 64 * k13, 0},
       {0, -36 * k13, -6 * k13, -18 * k13, 0},
       {0, 10 * k13, -4 * k13, 6 * k13, 0}},
      // 3.5 m3 + m4 = 30 and m3 + 3.5 m4 = 24; m(2) = (3 s(2) - m(3)) / 2.
      {"linear_curvilinear_five_points",
       3,
       kEps,
       kSig,
       {10, 8.4, 7.2, 4.8, 0},
       {0, 0, -1.2, -1.2, 0},
       {0, -0.4, 0, 0.4, 0}},
      // Two parabolas of equal curvature: m(3) = 20/3, m(2) = 28/3, c = -4/3.
      {"linear_curvilinear_four_points",
       3,
       {0, 1, 2, 4},
       {0, 10, 18, 26},
       {10, 28 * k3, 20 * k3, 0},
       {0, -4 * k3, -4 * k3, 0},
       {0, 0, 0, 0}},
      {"multilinear_four_points",
       1,
       {0, 1, 2, 3},
       {0, 10, 15, 18},
       {10, 5, 3, 0},
       {0, 0, 0, 0},
       {0, 0, 0, 0}},
  };
}

// Integral over [0, x] of sigma (1 - sigma' / E0) on a segment, by the 3-point Gauss rule
// (exact for the polynomial of degree 5).
double work(double x, double s0, double b, double c, double d, double E0) {
  // Nodes and weights for the interval [-1, 1]. The stress is a cubic and its slope a quadratic,
  // so their product has degree 5, the highest that three nodes integrate exactly.
  const double g[3] = {-std::sqrt(0.6), 0.0, std::sqrt(0.6)}, w[3] = {5.0 / 9, 8.0 / 9, 5.0 / 9};
  double sum = 0.0;
  for (int k = 0; k < 3; ++k) {
    // Maps the node from [-1, 1] to [0, x]. The matching factor 0.5 * x is applied once, on
    // return.
    const double t = 0.5 * x * (g[k] + 1.0);
    const double s = s0 + b * t + c * t * t + d * t * t * t;
    const double ds = b + 2 * c * t + 3 * d * t * t;
    // The factor 1 - ds / E0 removes the elastic share of the work, so a segment with slope E0
    // contributes nothing.
    sum += w[k] * s * (1.0 - ds / E0);
  }
  return 0.5 * x * sum;
}

// Joins the shared material fixture with the case parameter, so that each fit case runs as a test
// of its own.
class CurveFit : public mattest::MaterialInput, public testing::WithParamInterface<FitCase> {};

TEST_P(CurveFit, CoefficientsAndWorkOfTheSegments) {
  const FitCase& c = GetParam();
  Block k(c.eps, c.sig);
  const int n = k.n;
  // The last argument is the curve number, 1 to 4 for 1T, 1C, 2T and 2C. It matters for error
  // texts and for the linear mark.
  CRVFIT(k.v.data(), n, c.kind, 1);
  // An absolute tolerance of 1e-10, for stresses and slopes of the order of 10.
  const double tol = 1e-12 * 100;
  for (int i = 1; i <= n; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    // Exact comparison: fitting a nonlinear curve must leave its stresses and strains untouched.
    // Only the linear mark, tested further down, changes a stress.
    EXPECT_EQ(k.a(1, i), c.sig[static_cast<size_t>(i - 1)]);
    EXPECT_EQ(k.a(2, i), c.eps[static_cast<size_t>(i - 1)]);
    EXPECT_NEAR(k.a(3, i), c.b[static_cast<size_t>(i - 1)], tol);
    EXPECT_NEAR(k.a(4, i), c.c[static_cast<size_t>(i - 1)], tol);
    EXPECT_NEAR(k.a(5, i), c.d[static_cast<size_t>(i - 1)], tol);
  }
  // The fitted segments meet the points.
  for (int j = 2; j <= n - 1; ++j) {
    const double h = c.eps[static_cast<size_t>(j)] - c.eps[static_cast<size_t>(j - 1)];
    // Evaluates the segment at its full length, so it must land on the next point. This checks the
    // coefficients against the data, independently of the values worked out by hand.
    EXPECT_NEAR(k.a(1, j) + k.a(3, j) * h + k.a(4, j) * h * h + k.a(5, j) * h * h * h,
                c.sig[static_cast<size_t>(j)], tol);
  }
  // Work: accumulated from point 2, and the polynomial of each segment at mid-segment.
  const double E0 = c.b[0];
  // The first segment has slope E0 throughout, so no work is counted up to point 2 and the sum
  // starts there.
  EXPECT_EQ(k.a(6, 1), 0.0);
  EXPECT_EQ(k.a(6, 2), 0.0);
  double acc = 0.0;
  for (int j = 2; j <= n - 1; ++j) {
    // Zero-based index of point j in the case vectors, next to the 1-based index used by Block.
    const size_t J = static_cast<size_t>(j - 1);
    const double h = c.eps[J + 1] - c.eps[J];
    // In the multilinear case segment 2 adds 12.5 * (1 - 5/10) = 6.25 and segment 3 adds 16.5 * (1
    // - 3/10) = 11.55, so array 6 must hold 6.25 at point 3 and 17.8 at point 4.
    acc += work(h, c.sig[J], c.b[J], c.c[J], c.d[J], E0);
    EXPECT_NEAR(k.a(6, j + 1), acc, 1e-10) << j;
    // Half the segment is enough to tell the powers apart from the end value already checked
    // through array 6.
    const double x = 0.5 * h;
    double poly = 0.0, xp = 1.0;
    // Arrays 7 to 12 hold the coefficients of x to x^6. `xp` is multiplied before each use, so
    // array 7 goes with x itself. There is no constant term, because this polynomial counts work
    // from the start of its own segment.
    for (int m = 7; m <= 12; ++m) poly += k.a(m, j) * (xp *= x);
    EXPECT_NEAR(poly, work(x, c.sig[J], c.b[J], c.c[J], c.d[J], E0), 1e-10) << j;
  }
  EXPECT_EQ(k.a(7, 1), 0.0);
  // Past the last point the slope is zero, so work grows at the rate of the constant last stress
  // and the higher coefficients vanish.
  EXPECT_EQ(k.a(7, n), c.sig.back());
  EXPECT_EQ(k.a(8, 1), 0.0);
  EXPECT_EQ(k.a(8, n), 0.0);
  for (int m = 9; m <= 12; ++m) {
    EXPECT_EQ(k.a(m, 1), 0.0);
    EXPECT_EQ(k.a(m, n), 0.0);
  }
}

// The generator turns the case name into the test name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, CurveFit, testing::ValuesIn(fitCases()),
                         [](const auto& i) { return std::string(i.param.name); });

class Curves : public mattest::MaterialInput {};

// A slope that repeats the first one within a small relative tolerance counts as equal. A rise of
// 5e-7 is still accepted here, while the 2e-6 of the case "second_segment_steeper" stops the run.
TEST_F(Curves, SlopeOfTheFirstSegmentThroughoutMarksTheCurveLinear) {
  for (double rise : {0.0, 5e-7}) {
    SCOPED_TRACE(rise);
    Block k({0, 1, 2, 3}, {0, 10, 20 + 10 * rise, 25});
    CRVFIT(k.v.data(), k.n, 1, 2);
    // The mark is the sign of the stress at point 2, so code that needs the stress itself must
    // take the absolute value.
    EXPECT_EQ(k.a(1, 2), -10.0);  // the linear mark
    EXPECT_EQ(k.a(3, 1), 10.0);
    EXPECT_NEAR(k.a(3, 2), 10.0 * (1 + rise), 1e-12);
    for (int i = 1; i <= 4; ++i) {
      // A linear curve has no nonlinear work, so the work sum and the first two coefficients stay
      // zero at every point, the last one included.
      EXPECT_EQ(k.a(6, i), 0.0);
      EXPECT_EQ(k.a(7, i), 0.0);
      EXPECT_EQ(k.a(8, i), 0.0);
    }
  }
}

// Two points give a single straight segment. Curve 1 gets the negative sign; curve 2 with the same
// data keeps its stress at +30.
TEST_F(Curves, TwoPointsMarkOnlyCurveOneTLinear) {
  for (int icrv : {1, 2}) {
    Block k({0, 0.02}, {0, 30});
    CRVFIT(k.v.data(), k.n, 1, icrv);
    EXPECT_EQ(k.a(1, 2), icrv == 1 ? -30.0 : 30.0);
    // 30 / 0.02 = 1500.
    EXPECT_DOUBLE_EQ(k.a(3, 1), 1500.0);
    EXPECT_EQ(k.a(3, 2), 0.0);
    // With two points this entry holds the strain of point 2, where the longer nonlinear curves
    // have zero.
    EXPECT_DOUBLE_EQ(k.a(8, 1), 0.02);
  }
}

// A curve that CRVFIT must refuse, with the error number and a piece of the message that must
// appear in the summary.
struct FitStop {
  const char* name;
  std::vector<double> eps, sig;
  int code;
  const char* text;
};

void PrintTo(const FitStop& c, std::ostream* os) {
  *os << c.name;
}

class CurveChecks : public mattest::MaterialInput, public testing::WithParamInterface<FitStop> {};

TEST_P(CurveChecks, StopWithTheirCode) {
  const FitStop& c = GetParam();
  Block k(c.eps, c.sig);
  engineState().SOLOPT.LINECT = 20;  // the last point's line
  EXPECT_TRUE(stops([&] { CRVFIT(k.v.data(), k.n, 1, 3); }));
  const std::string s = summary();
  // The number is right-aligned in four columns, so the search also fixes the layout of the error
  // banner.
  EXPECT_NE(s.find(kortest::fmt("*    ERROR NO.%4d    *", c.code)), std::string::npos) << s;
  EXPECT_NE(s.find(c.text), std::string::npos) << s;
}

INSTANTIATE_TEST_SUITE_P(
    Points, CurveChecks,
    testing::Values(FitStop{"stress_zero_after_the_first_point",
                            {0, 1, 2},
                            {0, 10, 0},
                            38,
                            "ZERO OR NEGATIVE STRESS VALUE DETECTED ON CURVE NO.   3"},
                    FitStop{
                        "stress_negative_at_point_two",
                        {0, 1, 2},
                        {-1, -2, 5},
                        38,
                        "INPUT OF STRESS-STRAIN DATA OF CURVE 2T, POINT 2 (LINE 19): STRESS -2"},
                    FitStop{"strain_repeated",
                            {0, 1, 1},
                            {0, 10, 12},
                            39,
                            "ZERO OR NEGATIVE STRAIN INTERVAL DETECTED ON CURVE NO.   3"},
                    FitStop{"strain_decreasing",
                            {0, 1, 0.5},
                            {0, 10, 12},
                            39,
                            "POINT 3 (LINE 20): STRAIN 0.5 AFTER 1"},
                    FitStop{"second_segment_steeper",
                            {0, 1, 2},
                            {0, 10, 20.00002},
                            19,
                            "THE CURVE'S FIRST SEGMENT MUST HAVE A HIGHER SLOPE THAN"},
                    FitStop{"first_segment_falling",
                            {0, 1, 2},
                            {12, 10, 11},
                            19,
                            "THE FIRST SEGMENT DOES NOT RISE (STRESS 12 AT POINT 1)"}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- sets read from the input and completed ----

// The 17 constants from position 9 on: PR1, G, GS1, GS2, density, EF 1T..2C, 18-21, 22, 23,
// 24, 25.
std::vector<double> constants(double pr1, double g, double over22, double over23) {
  // The zeros ask for defaults: GS1 and GS2 are to follow G, and the three failure strains after
  // 1T are to take its 0.05. The value 0.123456789 has more digits than the reader keeps, which
  // shows the rounding.
  return {pr1,         g,   0.0, 0.0, 1.2e-9, 0.05,   0.0, 0.0, 0.0,
          0.123456789, 1.0, 2.0, 3.0, over22, over23, 4.0, 9.9};
}
// Writes four records of 16-column fields: five constants on the first and four on each of the
// other three, 17 in all.
std::string constantLines(const std::vector<double>& c) {
  std::string s;
  for (size_t i = 0; i < 5; ++i) s += E(c[i], 16, 8);
  s += "\n";
  for (size_t l = 0; l < 3; ++l) {
    for (size_t i = 0; i < 4; ++i) s += E(c[5 + 4 * l + i], 16, 8);
    s += "\n";
  }
  return s;
}
// One record per point, strain before stress, which is the reverse of the array order in a curve
// block.
std::string points(const std::vector<double>& eps, const std::vector<double>& sig) {
  std::string s;
  for (size_t i = 0; i < eps.size(); ++i) s += E(eps[i], 16, 8) + E(sig[i], 16, 8) + "\n";
  return s;
}

const std::vector<double> k1T_eps = {0, 0.01, 0.02, 0.04}, k1T_sig = {0, 20, 30, 40};
const std::vector<double> k2T_eps = {0, 0.01, 0.02}, k2T_sig = {0, 10, 15};

// A set of 1T and 2T (1C and 2C repeating them), multilinear.
struct CurveSet {
  // Counts and kinds in the order 1T, 1C, 2T, 2C. A count of zero means that the curve is not in
  // the input and repeats an earlier one.
  std::vector<int> npcrv = {4, 0, 3, 0}, kcrv = {1, 0, 1, 0};
  // 42 leading positions plus 12 reals per point. The repeated curves take storage too: 12 * (4 +
  // 4 + 3 + 3) = 168 = 24 * 7.
  int nmp = 24 * 7 + 42;
  std::string text(const std::vector<double>& c) const {
    return constantLines(c) + points(k1T_eps, k1T_sig) + points(k2T_eps, k2T_sig);
  }
};

class CurveSets : public mattest::MaterialInput {
 protected:
  // Sizes the property array from `nmp` and puts the text on the input unit before HYPINP reads
  // it. The result is the set as read and fitted; CRVSUM has still to derive the constants.
  std::vector<double> readSet(const CurveSet& cs, const std::string& text) {
    std::vector<double> p(static_cast<size_t>(cs.nmp), 0.0);
    input(text);
    HYPINP(p.data(), cs.npcrv.data(), cs.kcrv.data(), cs.nmp, engineState().IOUNIT.IUINP);
    return p;
  }
  // 1-based access, so that indices in the tests match the position numbers of the property array.
  static double& P(std::vector<double>& p, int i) { return p[static_cast<size_t>(i - 1)]; }
};

TEST_F(CurveSets, ConstantsRoundedAndMissingCurvesRepeatTheOneBefore) {
  const CurveSet cs;
  std::vector<double> p = readSet(cs, cs.text(constants(0.3, 0.0, 0.0, 2.0)));
  // Four constant records, four points of 1T and three of 2T. The repeated curves read no lines.
  EXPECT_EQ(engineState().SOLOPT.LINECT, 4 + 4 + 3);
  // Positions 1 to 8 hold count and kind in pairs, one pair per curve. The zeros given for 1C and
  // 2C have been replaced by the values of 1T and 2T.
  const double counts[8] = {4, 1, 4, 1, 3, 1, 3, 1};
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(P(p, i), counts[i - 1]) << i;
  // Seven significant digits remain of 0.123456789.
  EXPECT_DOUBLE_EQ(P(p, 18), 0.1234568);
  EXPECT_DOUBLE_EQ(P(p, 25), 9.9);
  // Blocks: 1T at 43 (48 reals), 1C its copy, 2T at 139 (36 reals), 2C its copy.
  for (int i = 0; i < 48; ++i) EXPECT_EQ(P(p, 91 + i), P(p, 43 + i)) << i;
  // 1T and 1C take 48 reals each from 43, so 2T starts at 139 and its copy at 175. That copy ends
  // at 210, the length of the array.
  for (int i = 0; i < 36; ++i) EXPECT_EQ(P(p, 175 + i), P(p, 139 + i)) << i;
  EXPECT_EQ(P(p, 43 + 1), 20.0);            // sigma(2) of 1T
  EXPECT_EQ(P(p, 43 + 4 + 3), 0.04);        // last strain of 1T
  // The slopes are array 3 of the block, so they start 2n reals in: offset 8 for the four points
  // of 1T and 6 for the three of 2T.
  EXPECT_DOUBLE_EQ(P(p, 43 + 8), 2000.0);   // E0 of 1T
  EXPECT_DOUBLE_EQ(P(p, 139 + 6), 1000.0);  // E0 of 2T
}

// Doubles of the curve evaluation and the coefficient routine of the shell material: the four
// curve stresses at the last point of 1T are fixed here, the coefficients follow the formulas
// of the yield function.
struct CurveCall {
  double x = 0, y = 0;
  int seg = 0, calls = 0;
};
// Global because the service is a plain function pointer, which cannot carry the state of a test.
CurveCall gCurve;
const double kSig4[4] = {40.0, 44.0, 20.0, 22.0};
void fakeMatcrv(const double*, double* EPS4, double* SIG4, const double& X, const double& Y,
                const int& SEG) {
  // Keeps the arguments of the latest call and raises the count, so a test can check both the
  // point asked for and the number of calls.
  gCurve = {X, Y, SEG, gCurve.calls + 1};
  for (int k = 0; k < 4; ++k) {
    SIG4[k] = kSig4[k];
    EPS4[k] = X;
  }
}
// The stresses come in the order 1T, 1C, 2T, 2C. For 40, 44, 20, 22 with F12 = -4 and F66 = 1,
// H[0] = 1600/1760 = 0.909, H[1] = 1600/440 = 3.636 and H[2] = 0.5 * 0.909 * 4 = 1.818.
void yieldCoefficients(const double* Y, double* H, double F12, double F66) {
  H[0] = Y[0] * Y[0] / (Y[0] * Y[1]);
  H[1] = Y[0] * Y[0] / (Y[2] * Y[3]);
  H[2] = -0.5 * std::min(H[0], H[1]) * F12;
  H[3] = 1.5 * (H[0] + H[1]) * F66;
  H[4] = 0.5 * H[0] * (Y[1] - Y[0]);
  H[5] = 0.5 * H[1] * (Y[3] - Y[2]);
}
void fakeHypcof(const double* Y4, double* H, const double& F12, const double& F66) {
  yieldCoefficients(Y4, H, F12, F66);
}

class CurveSummary : public CurveSets {
 protected:
  void SetUp() override {
    CurveSets::SetUp();
    // The record outlives a test, so it must be cleared here or the call counts would carry over.
    gCurve = {};
    materialServices().matcrv = &fakeMatcrv;
    materialServices().hypcof = &fakeHypcof;
  }
};

TEST_F(CurveSummary, ElasticConstantsYieldCoefficientsAndHardeningRates) {
  const CurveSet cs;
  std::vector<double> p = readSet(cs, cs.text(constants(0.3, 0.0, 0.0, 2.0)));
  CRVSUM(p.data(), cs.nmp, out(), 1);

  // E1 = 2000, E2 = 1000, PR2 = 0.15, f = 1 / (1 - 0.045); G = 0.5 min(E1, E2) / 1.3.
  const double f = 1.0 / (1.0 - 0.3 * 0.15), G = 500.0 / 1.3;
  // G was given as zero, so it is computed, and the two transverse moduli, also zero, take the
  // same value.
  EXPECT_DOUBLE_EQ(P(p, 10), G);
  EXPECT_DOUBLE_EQ(P(p, 11), G);
  EXPECT_DOUBLE_EQ(P(p, 12), G);
  for (int k = 14; k <= 17; ++k) EXPECT_EQ(P(p, k), 0.05) << k;
  // The 9.9 read into position 25 is overwritten by this derived value, about 0.510.
  EXPECT_DOUBLE_EQ(P(p, 25), 1.0 - 4.0 * G / (3000.0 * f));
  EXPECT_EQ(P(p, 26), 0.3);
  EXPECT_DOUBLE_EQ(P(p, 27), 2000.0 * f);
  EXPECT_DOUBLE_EQ(P(p, 28), 2000.0 * f * 0.15);
  EXPECT_DOUBLE_EQ(P(p, 29), 1000.0 * f);
  EXPECT_DOUBLE_EQ(P(p, 30), G);
  // Elastic limits 20 (1T, 1C) and 10 (2T, 2C): a = 1, b = 4.
  EXPECT_DOUBLE_EQ(P(p, 31), 1.0);
  EXPECT_DOUBLE_EQ(P(p, 32), 4.0);
  EXPECT_EQ(P(p, 33), 2.0);  // given in position 23
  EXPECT_DOUBLE_EQ(P(p, 34), 7.5);
  // Tension and compression limits agree in both directions, so the two linear terms vanish.
  EXPECT_EQ(P(p, 35), 0.0);
  EXPECT_EQ(P(p, 36), 0.0);
  EXPECT_EQ(P(p, 22), 1.0);          // nothing given: ratio 1
  // Position 23 changes meaning: the given coefficient 2 moves to position 33, and 23 keeps its
  // ratio to the computed -0.5 * min(1, 4 ) = -0.5.
  EXPECT_DOUBLE_EQ(P(p, 23), -4.0);  // 2 / -0.5
  // At the last point of 1T (strain 0.04, segment 4), per unit of strain beyond 0.01.
  EXPECT_EQ(gCurve.calls, 1);
  EXPECT_EQ(gCurve.x, 0.04);
  EXPECT_EQ(gCurve.y, 40.0);
  EXPECT_EQ(gCurve.seg, 4);
  double H[6];
  // Ratios -4 and 1 are the values now in positions 23 and 22, so the coefficients at the last
  // point are scaled like those at the elastic limit.
  yieldCoefficients(kSig4, H, -4.0, 1.0);
  const double base[6] = {1.0, 4.0, 2.0, 7.5, 0.0, 0.0};
  // The divisor is 0.04 - 0.01, the strain between the elastic limit and the last point of 1T. The
  // first rate is (0.909 - 1) / 0.03 = -3.03.
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(P(p, 37 + i), (H[i] - base[i]) / 0.03) << i;
}

// With the shell material's own curve evaluation: the hardening rates of curves that differ,
// and of a set whose four curves are 1T (the coefficients then stay those of the equivalent
// stress, so their rates are zero).
TEST_F(CurveSets, HardeningRatesFromTheCurvesAtEqualWork) {
  CurveSet cs;
  // All four curves are given here, so none is repeated and the points of each must follow in the
  // order 1T, 1C, 2T, 2C.
  cs.npcrv = {4, 4, 3, 3};
  cs.kcrv = {1, 1, 1, 1};
  cs.nmp = 12 * 14 + 42;
  const std::string text = constantLines(constants(0.3, 0.0, 0.0, 0.0)) +
                           points(k1T_eps, k1T_sig) + points(k1T_eps, {0, 20, 33, 45}) +
                           points(k2T_eps, k2T_sig) + points(k2T_eps, {0, 10, 17});
  std::vector<double> p = readSet(cs, text);
  EXPECT_FALSE(stops([&] { CRVSUM(p.data(), cs.nmp, out(), 1); }));
  for (int i = 37; i <= 42; ++i) EXPECT_TRUE(std::isfinite(P(p, i))) << i;
  EXPECT_NE(P(p, 41), 0.0);  // 1C hardens faster than 1T: L1 grows

  fresh();
  CurveSet one;
  one.npcrv = {4, 0, 0, 0};
  // The one curve of four points is stored four times: 4 * 48 + 42 = 234.
  one.nmp = 48 * 4 + 42;
  std::vector<double> q =
      readSet(one, constantLines(constants(0.3, 0.0, 0.0, 0.0)) + points(k1T_eps, k1T_sig));
  EXPECT_FALSE(stops([&] { CRVSUM(q.data(), one.nmp, out(), 1); }));
  for (int i = 37; i <= 42; ++i) EXPECT_NEAR(P(q, i), 0.0, 1e-12) << i;
}

TEST_F(CurveSummary, GivenShearCoefficientReplacesTheComputedOne) {
  const CurveSet cs;
  std::vector<double> p = readSet(cs, cs.text(constants(0.3, 500.0, 3.0, 0.0)));
  CRVSUM(p.data(), cs.nmp, out(), 1);
  EXPECT_EQ(P(p, 10), 500.0);
  EXPECT_EQ(P(p, 34), 3.0);
  // The given 3.0 is used as it stands, and position 22 becomes its ratio to the computed 1.5 * (1
  // + 4) = 7.5.
  EXPECT_DOUBLE_EQ(P(p, 22), 3.0 / 7.5);
  EXPECT_EQ(P(p, 33), -0.5);
  // Nothing was given in position 23, so the computed coefficient stays and the ratio is 1.
  EXPECT_EQ(P(p, 23), 1.0);
}

TEST_F(CurveSummary, LinearMaterialSkipsTheHardeningAndListsTheStressPositive) {
  CurveSet cs;
  cs.npcrv = {2, 0, 3, 0};
  // 1T and its copy have two points each and 2T and its copy three: 12 * 10 + 42 = 162.
  cs.nmp = 24 * 5 + 42;
  const std::string text = constantLines(constants(0.3, 0.0, 0.5, 0.25)) +
                           points({0, 0.01}, {0, 20}) + points(k2T_eps, k2T_sig);
  std::vector<double> p = readSet(cs, text);
  // Position 44 is the stress of 1T at point 2, negative as the linear mark.
  EXPECT_EQ(P(p, 44), -20.0);
  CRVSUM(p.data(), cs.nmp, out(), 1);
  EXPECT_EQ(gCurve.calls, 0);
  // Positions 22 and 23 keep the values read; for a linear material they are not turned into
  // ratios.
  EXPECT_EQ(P(p, 22), 0.5);
  EXPECT_EQ(P(p, 23), 0.25);
  for (int i = 37; i <= 42; ++i) EXPECT_EQ(P(p, i), 0.0) << i;
  EXPECT_DOUBLE_EQ(P(p, 31), 1.0);
  const std::string l = listing();
  EXPECT_NE(l.find("\n                   2       0.100000E-001     0.200000E+002\n"),
            std::string::npos)
      << l;
}

TEST_F(CurveSummary, ListingOfTheCurvesAndTheSummary) {
  const CurveSet cs;
  std::vector<double> p = readSet(cs, cs.text(constants(0.3, 0.0, 0.0, 0.0)));
  CRVSUM(p.data(), cs.nmp, out(), 1);
  const std::string s16(16, ' ');
  const std::string want1T = "\n" + s16 + "UNIAXIAL TEST DATA (1T) :\n\n" + s16 +
                             "POINT          STRAIN            STRESS\n\n" + s16 +
                             "   1       0.000000E+000     0.000000E+000\n" + s16 +
                             "   2       0.100000E-001     0.200000E+002\n" + s16 +
                             "   3       0.200000E-001     0.300000E+002\n" + s16 +
                             "   4       0.400000E-001     0.400000E+002\n\n\n" + s16 +
                             "TYPE OF INTERPOLATION  . . . . . . =  multilinear       \n" + s16 +
                             "TANGENT MODULUS AT ORIGIN  . . . . = 0.200000E+004\n" + s16 +
                             "ELASTIC STRESS LIMIT . . . . . . . = 0.200000E+002\n" + s16 +
                             "ELASTIC STRAIN LIMIT . . . . . . . = 0.100000E-001\n" + s16 +
                             "NOMINAL FAILURE STRAIN EF  . . . . = 0.500000E-001\n\n";
  const std::string l = listing();
  // Compared as a prefix, so nothing may be listed before the 1T table and its spacing is fixed to
  // the character.
  EXPECT_EQ(l.substr(0, want1T.size()), want1T);
  EXPECT_NE(l.find("UNIAXIAL TEST DATA (2C) :"), std::string::npos);
  EXPECT_NE(l.find(s16 + "SUMMARY OF MATERIAL PROPERTIES (1T) :\n\n" + s16 +
                   "INITIAL TANGENT MODULUS E1 . . . . = 0.200000E+004\n" + s16 +
                   "INITIAL TANGENT MODULUS E2 . . . . = 0.100000E+004\n" + s16 +
                   "INITIAL SHEAR MODULUS G  . . . . . = 0.384615E+003\n"),
            std::string::npos)
      << l;
  EXPECT_NE(l.find("POISSON'S RATIO PR2  . . . . . . . = 0.150000E+000\n" + s16 +
                   "MASS DENSITY . . . . . . . . . . . = 0.120000E-008\n"),
            std::string::npos);
}

TEST_F(CurveSummary, PoissonRatioAboveOneHalfWarnsAndGoesOn) {
  const CurveSet cs;
  // PR2 = 1.2 * 1000 / 2000 = 0.6, just over the limit, while 1 - 1.2 * 0.6 = 0.28 stays positive
  // and the matrix can still be formed.
  std::vector<double> p = readSet(cs, cs.text(constants(1.2, 0.0, 0.0, 0.0)));
  EXPECT_FALSE(stops([&] { CRVSUM(p.data(), cs.nmp, out(), 3); }));
  EXPECT_NE(listing().find("POISSON'S RATIO (mu21) > 0.5 FOR SET NO:    3"), std::string::npos);
  EXPECT_DOUBLE_EQ(P(p, 28), 2000.0 * 0.6 / (1.0 - 0.72));
}

TEST_F(CurveSummary, TensionAndCompressionModuliOfADirectionMustAgree) {
  CurveSet cs;
  cs.npcrv = {4, 4, 3, 3};
  cs.kcrv = {1, 1, 1, 1};
  cs.nmp = 12 * 14 + 42;
  // The first modulus differs from 2000 by 5e-7 of its value and must pass; the second differs by
  // 5 percent and must stop with error 18.
  for (double e1c : {2000.0 * (1 + 5e-7), 2100.0}) {
    SCOPED_TRACE(e1c);
    fresh();
    gCurve = {};
    // Each pass installs the doubles itself after fresh(), since SetUp runs only once for the
    // whole test.
    materialServices().matcrv = &fakeMatcrv;
    materialServices().hypcof = &fakeHypcof;
    // The stress at strain 0.01 that gives 1C the wanted initial modulus, 21 for 2100.
    const double s = e1c * 0.01;
    const std::string text = constantLines(constants(0.3, 0.0, 0.0, 0.0)) +
                             points(k1T_eps, k1T_sig) + points(k1T_eps, {0, s, 30, 40}) +
                             points(k2T_eps, k2T_sig) + points(k2T_eps, k2T_sig);
    std::vector<double> p = readSet(cs, text);
    const bool stopped = stops([&] { CRVSUM(p.data(), cs.nmp, out(), 1); });
    EXPECT_EQ(stopped, e1c > 2001.0);
    if (stopped) {
      const std::string sum = summary();
      EXPECT_NE(sum.find("ERROR NO.  18"), std::string::npos);
      EXPECT_NE(sum.find("INCOMPATIBLE ELASTIC MODULI FOR DIRECTION 1"), std::string::npos) << sum;
    }
  }
}

TEST_F(CurveSummary, OneTAloneStandsForAllFourCurves) {
  CurveSet cs;
  cs.npcrv = {4, 0, 0, 0};
  cs.nmp = 48 * 4 + 42;
  std::vector<double> p =
      readSet(cs, constantLines(constants(0.3, 0.0, 0.0, 0.0)) + points(k1T_eps, k1T_sig));
  // The block of 1T must appear in all four places, including the fitted coefficients, not just
  // the points.
  for (int k = 1; k <= 3; ++k)
    for (int i = 0; i < 48; ++i) EXPECT_EQ(P(p, 43 + 48 * k + i), P(p, 43 + i)) << k << " " << i;
  CRVSUM(p.data(), cs.nmp, out(), 1);
  // One curve for both directions makes the material isotropic in its plane, so PR2 = PR1 = 0.3
  // and the second yield coefficient is 1.
  EXPECT_DOUBLE_EQ(P(p, 27), P(p, 29));  // E1 = E2
  EXPECT_DOUBLE_EQ(P(p, 28), P(p, 27) * 0.3);
  EXPECT_DOUBLE_EQ(P(p, 32), 1.0);
}

TEST_F(CurveSets, UnreadableRecordsStopNamingTheirItem) {
  const CurveSet cs;
  const std::string good = cs.text(constants(0.3, 0.0, 0.0, 0.0));
  std::vector<std::string> l = kortest::splitLines(good);
  const struct {
    size_t line;
    const char* text;
  } cases[] = {{2, "[HYPINP- 22] Problem reading hyperelastic material data"},
               {6, "[HYPINP- 23] Problem reading stress-strain data"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    fresh();
    std::vector<std::string> bad = l;
    // Index 2 is the third constant record and index 6 the third point of 1T. The question mark
    // makes the second value of the record unreadable.
    bad[c.line] = "   1.0e+00  ?";
    std::vector<double> p(static_cast<size_t>(cs.nmp), 0.0);
    input(kortest::joinLines(bad));
    EXPECT_TRUE(stops([&] {
      HYPINP(p.data(), cs.npcrv.data(), cs.kcrv.data(), cs.nmp, engineState().IOUNIT.IUINP);
    }));
    EXPECT_NE(summary().find(c.text), std::string::npos) << summary();
  }
}

// A constant or a curve point that is not a finite number stops the run at its line.
TEST_F(CurveSets, ValuesThatAreNotNumbersStop) {
  const CurveSet cs;
  const std::vector<std::string> l =
      kortest::splitLines(cs.text(constants(0.3, 0.0, 0.0, 0.0)));
  const struct {
    size_t line, field;  // 0-based line, 16-column field
    const char* value;
    const char* text;
  } cases[] = {{1, 1, "nan", "(LINE 2): CONSTANT 7 = NAN, NOT A FINITE NUMBER"},
               {3, 3, "-inf", "(LINE 4): CONSTANT 17 = -INF, NOT A FINITE NUMBER"},
               {5, 1, "inf", "(LINE 6): CURVE 1T, POINT 2 STRESS = INF, NOT A FINITE NUMBER"},
               {9, 0, "nan", "(LINE 10): CURVE 2T, POINT 2 STRAIN = NAN, NOT A FINITE NUMBER"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    fresh();
    std::vector<std::string> bad = l;
    // Overwrites one field of exactly 16 columns, so the other values of the record keep their
    // places. Field 1 of the second record is constant 5 + 2 = 7.
    bad[c.line].replace(16 * c.field, 16, kortest::fmt("%16s", c.value));
    std::vector<double> p(static_cast<size_t>(cs.nmp), 0.0);
    input(kortest::joinLines(bad));
    EXPECT_TRUE(stops([&] {
      HYPINP(p.data(), cs.npcrv.data(), cs.kcrv.data(), cs.nmp, engineState().IOUNIT.IUINP);
    }));
    EXPECT_NE(summary().find(std::string("INPUT OF HYPERELASTIC MATERIAL DATA ") + c.text),
              std::string::npos)
        << summary();
  }
}

// Counts and kinds that HYPINP must refuse with error 17, and a piece of the message that names
// the conflict.
struct SetStop {
  const char* name;
  std::vector<int> npcrv, kcrv;
  const char* text;
};

void PrintTo(const SetStop& c, std::ostream* os) {
  *os << c.name;
}

class CurveSetChecks : public CurveSets, public testing::WithParamInterface<SetStop> {};

TEST_P(CurveSetChecks, StopWithIncompatibleData) {
  const SetStop& c = GetParam();
  std::vector<double> pts;
  const std::string text =
      constantLines(constants(0.3, 0, 0, 0)) + points({0, 1, 2, 3, 4, 5}, {0, 10, 15, 18, 20, 21});
  // Larger than any of these sets needs, so a stop comes from the counts and kinds and not from
  // the space.
  std::vector<double> p(500, 0.0);
  input(text);
  EXPECT_TRUE(stops(
      [&] { HYPINP(p.data(), c.npcrv.data(), c.kcrv.data(), 500, engineState().IOUNIT.IUINP); }));
  const std::string s = summary();
  EXPECT_NE(s.find("ERROR NO.  17"), std::string::npos) << s;
  EXPECT_NE(s.find("INCOMPATIBLE HYPERELASTIC MATERIAL DATA"), std::string::npos) << s;
  EXPECT_NE(s.find(c.text), std::string::npos) << s;
}

INSTANTIATE_TEST_SUITE_P(
    Sets, CurveSetChecks,
    testing::Values(
        SetStop{"curvilinear_of_four_points",
                {4, 0, 0, 0},
                {2, 0, 0, 0},
                "CURVE 1T: 4 POINTS, KIND 2 NEEDS AT LEAST 5"},
        SetStop{"linear_curvilinear_of_three_points",
                {5, 0, 3, 0},
                {1, 0, 3, 0},
                "(LINE 9): CURVE 2T: 3 POINTS, KIND 3 NEEDS AT LEAST 4"},
        SetStop{
            "one_point", {1, 0, 0, 0}, {1, 0, 0, 0}, "CURVE 1T: 1 POINTS, KIND 1 NEEDS AT LEAST 2"},
        SetStop{
            "unknown_kind", {3, 0, 0, 0}, {4, 0, 0, 0}, "INTERPOLATION KIND 4 IS NOT 1, 2 OR 3"},
        SetStop{"tension_and_compression_of_direction_one_only",
                {3, 3, 0, 0},
                {1, 1, 0, 0},
                "POINT COUNTS 3, 3, 0, 0 OF THE CURVES 1T, 1C, 2T, 2C: GIVE 1T ALONE, 1T AND 2T, "
                "OR ALL FOUR"},
        SetStop{"no_tension_curve", {0, 0, 3, 0}, {0, 0, 1, 0}, "POINT COUNTS 0, 0, 3, 0"}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The tridiagonal solution against the residual of the rows, for orders 1 to 7; diagonal and
// right side are overwritten, the off-diagonals kept.
TEST(CurveKernels, TridiagonalSolutionSatisfiesEveryRow) {
  // Order 1 has no off-diagonal terms at all, and order 2 has only end rows.
  for (int n = 1; n <= 7; ++n) {
    SCOPED_TRACE(n);
    std::vector<double> sub(n), dia(n), sup(n), rhs(n), x(n, -1.0);
    for (int j = 0; j < n; ++j) {
      // sub[0] and sup[n - 1] lie outside the matrix but are filled with nonzero values, so a
      // solver that used them would fail the residual check.
      sub[j] = 0.5 + 0.25 * j;
      sup[j] = 1.0 / (j + 2.0);
      // The diagonal outweighs the two off-diagonals in every row, so elimination without pivoting
      // is stable.
      dia[j] = 3.0 + j;
      rhs[j] = std::sin(1.0 + j);
    }
    // Copies taken before the call, because the residual needs the original diagonal and right
    // side.
    const std::vector<double> d0 = dia, r0 = rhs, sub0 = sub, sup0 = sup;
    TRISLV(sub.data(), dia.data(), sup.data(), rhs.data(), x.data(), n);
    for (int j = 0; j < n; ++j) {
      double row = d0[j] * x[j];
      if (j > 0) row += sub0[j] * x[j - 1];
      if (j + 1 < n) row += sup0[j] * x[j + 1];
      EXPECT_NEAR(row, r0[j], 1e-14) << j;
    }
    EXPECT_EQ(sub, sub0);
    EXPECT_EQ(sup, sup0);
  }
}

// The yield coefficients of four elastic limits.
TEST(CurveKernels, YieldCoefficientsOfTheFourLimits) {
  // Limits in the order 1T, 1C, 2T, 2C, with compression above tension so that the last two
  // coefficients are not zero.
  const double lim[4] = {20.0, 25.0, 8.0, 10.0};
  double c[6];
  YLDCOF(lim, c);
  const double a = 20.0 / 25.0, b = 400.0 / 80.0;
  // With a = 0.8 and b = 5 these are 0.8, 5, -0.4, 8.7, 2 and 5. The third uses a because it is
  // the smaller of the two.
  const double want[6] = {a, b, -0.5 * a, 1.5 * (a + b), 0.5 * a * 5.0, 0.5 * b * 2.0};
  for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(c[k], want[k]) << k;
}

}  // namespace
