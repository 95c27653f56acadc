// The curve-based materials: reading a set, fitting its curves, and the derived constants,
// yield coefficients and listing once the group is complete.
#include "input/hypinp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/vecops.h"
#include "input/inperr.h"
#include "input/matinp.h"
#include "input/matsvc.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

using unitio::arr;

namespace {

constexpr int kFirstBlock = 43;  // first word of the curve blocks
constexpr int kArrays = 12;      // arrays per curve block
constexpr double kSameSlope = 1.0e-6;
constexpr const char* kCurveName[4] = {"1T", "1C", "2T", "2C"};
constexpr const char* kKindName[3] = {"multilinear       ", "curvilinear       ",
                                      "linear-curvilinear"};

std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.7G", v);
  return b;
}
std::string str(long long v) {
  return std::to_string(v);
}

// "HYPERELASTIC MATERIAL DATA (LINE n): what".
std::string atLine(const std::string& what) {
  return "HYPERELASTIC MATERIAL DATA (LINE " + str(engineState().SOLOPT.LINECT) + "): " + what;
}

}  // namespace

void HYPINP(double* P_, const int* NPCRV_, const int* KCRV_, const int& NMP, const int& IINP) {
  EngineState& E = engineState();
  int& LINECT = E.SOLOPT.LINECT;
  F1<const int> NPCRV(NPCRV_, 4), KCRV(KCRV_, 4);

  // Only 1T alone, 1T with 2T (1C and 2C repeating them) and all four curves fill the set
  // size that the group's control records reserve.
  const auto given = [&](int k) { return NPCRV(k) >= 1; };
  const bool alone = given(1) && !given(2) && !given(3) && !given(4);
  const bool twoDirections = given(1) && !given(2) && given(3) && !given(4);
  const bool all = given(1) && given(2) && given(3) && given(4);
  if (!(alone || twoDirections || all))
    materialError(17, 0, 0,
                  atLine("POINT COUNTS " + str(NPCRV(1)) + ", " + str(NPCRV(2)) + ", " +
                         str(NPCRV(3)) + ", " + str(NPCRV(4)) +
                         " OF THE CURVES 1T, 1C, 2T, 2C: GIVE 1T ALONE, 1T AND 2T, OR ALL FOUR"));
  const long long n1 = NPCRV(1), n3 = NPCRV(3);
  const long long stored = alone           ? 4 * n1
                           : twoDirections ? 2 * (n1 + n3)
                                           : n1 + NPCRV(2) + n3 + NPCRV(4);
  if (42 + 12 * stored > NMP)
    materialError(
        17, 0, 0,
        atLine("THE CURVES NEED " + str(42 + 12 * stored) + " VALUES, THE SET HOLDS " + str(NMP)));
  F1<double> P(P_, NMP);

  // The 17 constants, positions 9 to 25.
  constexpr std::string_view kRecord = "HYPERELASTIC MATERIAL DATA";
  const int first = LINECT + 1;
  LINECT += 4;
  readInputRecord("HYPINP", 22, IINP, "(5D16.10,3(/,4D16.10))", arr(&P(9), 17));
  // Five constants on the first line, four on each of the three others.
  for (int k = 1; k <= 17; ++k)
    if (!std::isfinite(P(8 + k)))
      refuseValue(kRecord, k <= 5 ? first : first + 1 + (k - 6) / 4, "CONSTANT " + str(k),
                  P(8 + k), "NOT A FINITE NUMBER");
  for (int k = 9; k <= 25; ++k) RNDOFF(P(k));

  int b = kFirstBlock;
  int nprev = 0, kindprev = 0;
  for (int k = 1; k <= 4; ++k) {
    int n = NPCRV(k), kind = KCRV(k);
    if (n < 1) {
      // The curve repeats the one before it.
      n = nprev;
      kind = kindprev;
      VECCPY(&P(b - kArrays * n), &P(b), kArrays * n);
    } else {
      const bool tooFew = n < 2 || (kind == 2 && n < 5) || (kind == 3 && n < 4);
      if (tooFew || kind < 1 || kind > 3) {
        const std::string what = kind < 1 || kind > 3
                                     ? "INTERPOLATION KIND " + str(kind) + " IS NOT 1, 2 OR 3"
                                     : str(n) + " POINTS, KIND " + str(kind) + " NEEDS AT LEAST " +
                                           str(kind == 1   ? 2
                                               : kind == 2 ? 5
                                                           : 4);
        materialError(17, 0, 0, atLine(std::string("CURVE ") + kCurveName[k - 1] + ": " + what));
      }
      F2<double> C(&P(b), n, kArrays);
      for (int i = 1; i <= n; ++i) {
        LINECT += 1;
        readInputRecord("HYPINP", 23, IINP, "(2D16.10)", C(i, 2), C(i, 1));
        for (const auto& [v, what] : {std::pair{C(i, 2), "STRAIN"}, std::pair{C(i, 1), "STRESS"}})
          if (!std::isfinite(v))
            refuseValue(kRecord, LINECT,
                        std::string("CURVE ") + kCurveName[k - 1] + ", POINT " + str(i) + " " + what,
                        v, "NOT A FINITE NUMBER");
        RNDOFF(C(i, 1));
        RNDOFF(C(i, 2));
      }
      CRVFIT(&C(1, 1), n, kind, k);
    }
    P(2 * k - 1) = n;
    P(2 * k) = kind;
    b += kArrays * n;
    nprev = n;
    kindprev = kind;
  }
}

void CRVFIT(double* C_, const int& N, const int& KIND, const int& ICRV) {
  const int n = N;
  if (n < 2) return;
  F2<double> C(C_, n, kArrays);
  const int line0 = engineState().SOLOPT.LINECT - n;  // line of point i: line0 + i
  const std::string curve = std::string("CURVE ") + kCurveName[std::clamp(ICRV, 1, 4) - 1];
  const auto at = [&](int i) {
    return "STRESS-STRAIN DATA OF " + curve + ", POINT " + str(i) + " (LINE " + str(line0 + i) +
           ")";
  };

  // Intervals (array 8 during the fit) and the checks of the points.
  for (int i = 1; i <= n - 1; ++i) {
    C(i, 8) = C(i + 1, 2) - C(i, 2);
    if (!(C(i + 1, 1) > 0.0))
      materialError(38, ICRV, 0, at(i + 1) + ": STRESS " + num(C(i + 1, 1)));
    if (!(C(i, 8) > 0.0))
      materialError(39, ICRV, 0,
                    at(i + 1) + ": STRAIN " + num(C(i + 1, 2)) + " AFTER " + num(C(i, 2)));
  }
  const auto h = [&](int j) { return C(j, 8); };
  std::vector<double> s_(static_cast<size_t>(n));  // segment slopes s(1 .. n-1)
  F1<double> s(s_.data(), n - 1);
  for (int j = 1; j <= n - 1; ++j) s(j) = (C(j + 1, 1) - C(j, 1)) / h(j);
  const double E0 = s(1);
  if (!(E0 > 0.0))
    materialError(
        19, ICRV, 0,
        at(2) + ": THE FIRST SEGMENT DOES NOT RISE (STRESS " + num(C(1, 1)) + " AT POINT 1)");

  // Two points: a straight line; a 1T curve of two points marks the material as linear.
  if (n == 2) {
    C(1, 3) = E0;
    C(2, 3) = 0.0;
    if (ICRV == 1) C(2, 1) = -C(2, 1);
    return;
  }

  // Slopes at the points and the segment coefficients.
  if (KIND == 1) {
    for (int j = 2; j <= n - 1; ++j) {
      C(j, 3) = s(j);
      C(j, 4) = 0.0;
      C(j, 5) = 0.0;
    }
    C(n, 3) = s(n - 1);
  } else if (n >= 5) {
    // Rows j = 3 .. n-1 of the tridiagonal system for the slopes m(3) .. m(n-1): sub-diagonal
    // h(j), diagonal, super-diagonal h(j-1), right side; the end conditions folded in.
    std::vector<double> d_(static_cast<size_t>(n)), r_(static_cast<size_t>(n)),
        m_(static_cast<size_t>(n));
    F1<double> dia(d_.data(), n), rhs(r_.data(), n), m(m_.data(), n);
    for (int j = 3; j <= n - 1; ++j) {
      dia(j) = 2.0 * (h(j - 1) + h(j));
      rhs(j) = 3.0 * (s(j - 1) * h(j) + s(j) * h(j - 1));
    }
    if (KIND == 2) {
      rhs(3) -= h(3) * s(1);  // m(2) = s(1)
    } else {
      dia(3) = 2.0 * h(2) + 1.5 * h(3);  // m(2) = (3 s(2) - m(3)) / 2
      rhs(3) -= 1.5 * h(3) * s(2);
    }
    dia(n - 1) = 2.0 * h(n - 1) + 1.5 * h(n - 2);  // m(n) = (3 s(n-1) - m(n-1)) / 2
    rhs(n - 1) -= 1.5 * h(n - 2) * s(n - 1);
    TRISLV(&C(3, 8), &dia(3), &C(2, 8), &rhs(3), &m(3), n - 3);
    m(2) = KIND == 2 ? s(1) : (3.0 * s(2) - m(3)) / 2.0;
    m(n) = (3.0 * s(n - 1) - m(n - 1)) / 2.0;
    for (int j = 2; j <= n - 1; ++j) {
      C(j, 3) = m(j);
      C(j, 4) = -(2.0 * m(j) + m(j + 1) - 3.0 * s(j)) / h(j);
      C(j, 5) = (m(j) + m(j + 1) - 2.0 * s(j)) / (h(j) * h(j));
    }
    C(n, 3) = m(n);
  } else {
    // Kind 3 with four points: two parabolic segments of equal curvature.
    const double m3 = (h(3) * s(2) + h(2) * s(3)) / (h(2) + h(3));
    const double m2 = 2.0 * s(2) - m3;
    const double c = (m3 - m2) / (2.0 * h(2));
    C(2, 3) = m2;
    C(3, 3) = m3;
    C(2, 4) = C(3, 4) = c;
    C(2, 5) = C(3, 5) = 0.0;
    C(4, 3) = m3 + 2.0 * h(3) * c;
  }

  // The first segment must be the steepest; a curve of slope E0 throughout is linear.
  C(1, 3) = E0;
  for (int i = 1; i <= n; ++i) C(i, 6) = C(i, 7) = 0.0;
  C(1, 8) = 0.0;
  for (int j = KIND == 1 ? 2 : 3; j <= n; ++j) {
    const double rel = (C(j, 3) - E0) / E0;
    if (rel >= kSameSlope)
      materialError(
          19, ICRV, 0,
          at(j) + ": SLOPE " + num(C(j, 3)) + " IS STEEPER THAN THE FIRST SEGMENT'S " + num(E0));
    if (std::abs(rel) < kSameSlope) {
      for (int i = 2; i <= n; ++i) C(i, 8) = 0.0;
      C(2, 1) = -C(2, 1);
      return;
    }
  }

  // Work coefficients of segments 2 .. n-1 (the integral of sigma (1 - sigma' / E0)) and the
  // work accumulated from point 2.
  for (int m = 9; m <= 12; ++m) C(1, m) = C(n, m) = 0.0;
  double work = 0.0;
  for (int j = 2; j <= n - 1; ++j) {
    const double x = h(j), sj = C(j, 1), b = C(j, 3), c = C(j, 4), d = C(j, 5);
    const double w[6] = {sj * (1.0 - b / E0),
                         (b - (b * b + 2.0 * c * sj) / E0) / 2.0,
                         c / 3.0 - (c * b + d * sj) / E0,
                         (d - (4.0 * b * d + 2.0 * c * c) / E0) / 4.0,
                         -c * d / E0,
                         -d * d / (2.0 * E0)};
    double xp = 1.0;
    for (int k = 0; k < 6; ++k) {
      C(j, 7 + k) = w[k];
      xp *= x;
      work += w[k] * xp;
    }
    C(j + 1, 6) = work;
  }
  C(n, 3) = 0.0;
  C(n, 7) = C(n, 1);
  C(n, 8) = 0.0;
}

void TRISLV(const double* SUB_, double* DIA_, const double* SUP_, double* RHS_, double* X_,
            const int& N) {
  if (N < 1) return;
  F1<const double> SUB(SUB_), SUP(SUP_);
  F1<double> DIA(DIA_), RHS(RHS_), X(X_);
  for (int j = 2; j <= N; ++j) {
    const double f = SUB(j) / DIA(j - 1);
    DIA(j) -= f * SUP(j - 1);
    RHS(j) -= f * RHS(j - 1);
  }
  X(N) = RHS(N) / DIA(N);
  for (int j = N - 1; j >= 1; --j) X(j) = (RHS(j) - SUP(j) * X(j + 1)) / DIA(j);
}

void YLDCOF(const double* LIM_, double* COEF_) {
  F1<const double> LIM(LIM_);
  F1<double> COEF(COEF_);
  const double a = LIM(1) / LIM(2);
  const double b = LIM(1) * LIM(1) / (LIM(3) * LIM(4));
  COEF(1) = a;
  COEF(2) = b;
  COEF(3) = -0.5 * std::min(a, b);
  COEF(4) = 1.5 * (a + b);
  COEF(5) = 0.5 * a * (LIM(2) - LIM(1));
  COEF(6) = 0.5 * b * (LIM(4) - LIM(3));
}

void CRVSUM(double* P_, const int& NMP, const int& IOUT, const int& ISET) {
  EngineState& E = engineState();
  const std::string set =
      "HYPERELASTIC MATERIAL DATA OF SET " + str(ISET) + " OF ELEMENT GROUP " + str(E.GRPCTL.IGRP);
  if (NMP < kFirstBlock) materialError(17, 0, 0, set + ": " + str(NMP) + " VALUES PER SET");
  F1<double> P(P_, NMP);

  // The four curve blocks.
  int n[5] = {}, kind[5] = {}, start[6] = {};
  start[1] = kFirstBlock;
  for (int k = 1; k <= 4; ++k) {
    n[k] = static_cast<int>(std::lround(P(2 * k - 1)));
    kind[k] = static_cast<int>(std::lround(P(2 * k)));
    if (n[k] < 2 || kind[k] < 1 || kind[k] > 3 ||
        int64_t{start[k]} + int64_t{kArrays} * n[k] - 1 > NMP)
      materialError(17, 0, 0, set + ": CURVE " + kCurveName[k - 1] + " IS NOT READ");
    start[k + 1] = start[k] + kArrays * n[k];
  }
  const auto curve = [&](int k) { return F2<double>(&P(start[k]), n[k], kArrays); };
  double e0[5], lim[5];
  for (int k = 1; k <= 4; ++k) {
    e0[k] = curve(k)(1, 3);
    lim[k] = std::abs(curve(k)(2, 1));
  }

  // Tension and compression of one direction start with the same modulus.
  for (int dir = 1; dir <= 2; ++dir) {
    const double t = e0[2 * dir - 1], c = e0[2 * dir];
    if (std::abs(t - c) > kSameSlope * std::abs(t))
      materialError(18, dir, 0,
                    set + ": TANGENT MODULI " + num(t) + " (" + kCurveName[2 * dir - 2] + ") AND " +
                        num(c) + " (" + kCurveName[2 * dir - 1] + ")");
  }
  const double E1 = 0.5 * (e0[1] + e0[2]), E2 = 0.5 * (e0[3] + e0[4]);
  const double PR1 = P(9), PR2 = PR1 * E2 / E1;
  if (!(PR1 * PR2 < 1.0))
    materialError(17, 0, 0,
                  set + ": POISSON'S RATIOS " + num(PR1) + " AND " + num(PR2) +
                      " GIVE NO STIFFNESS (PR1 PR2 >= 1)");
  const double f = 1.0 / (1.0 - PR1 * PR2);
  if (PR2 >= 0.5) ERRMSG(15, ISET, 0, 0.0, 0.0, "HYPERELASTIC MATERIAL DATA", 3);

  // Defaults of the shear moduli and the failure strains.
  if (P(10) <= 0.0) P(10) = 0.5 * std::min(E1, E2) / (std::max(PR1, PR2) + 1.0);
  const double G = P(10);
  if (P(11) <= 0.0) P(11) = G;
  if (P(12) <= 0.0) P(12) = G;
  for (int k = 15; k <= 17; ++k)
    if (P(k) <= 0.0) P(k) = P(k - 1);

  // Elastic constants and the yield coefficients at the elastic limits.
  P(25) = 1.0 - 2.0 * (P(11) + P(12)) / ((E1 + E2) * f);
  P(26) = PR1;
  P(27) = E1 * f;
  P(28) = E1 * f * PR2;
  P(29) = E2 * f;
  P(30) = G;
  YLDCOF(&lim[1], &P(31));

  // Hardening: the coefficients at the last point of 1T, per unit of strain beyond the
  // elastic limit. Given coefficients 33 and 34 replace the computed ones; 23 and 22 keep
  // their ratio to them.
  F2<double> T = curve(1);
  if (T(2, 1) >= 0.0) {
    for (const auto& [given, computed] : {std::pair{22, 34}, std::pair{23, 33}}) {
      if (P(given) != 0.0) {
        const double ratio = P(given) / P(computed);
        P(computed) = P(given);
        P(given) = ratio;
      } else {
        P(given) = 1.0;
      }
    }
    const int last = n[1];
    double eps4[4], sig4[4], H[6];
    materialServices().matcrv(P_, eps4, sig4, T(last, 2), T(last, 1), last);
    materialServices().hypcof(sig4, H, P(23), P(22));
    const double dx = T(last, 2) - T(2, 2);
    for (int i = 1; i <= 6; ++i) P(36 + i) = (H[i - 1] - P(30 + i)) / dx;
  }

  if (E.RUNOPT.IXTOUT != 2) return;
  for (int k = 1; k <= 4; ++k) {
    F2<double> Ck = curve(k);
    unitio::WRITE(
        IOUT,
        R"f((/,16X,"UNIAXIAL TEST DATA (",A2,") :",/,/,16X,"POINT",10X,"STRAIN",12X,"STRESS",/))f",
        kCurveName[k - 1]);
    for (int i = 1; i <= n[k]; ++i)
      unitio::WRITE(IOUT, "(16X,I4,2X,2E18.6E3)", i, Ck(i, 2), std::abs(Ck(i, 1)));
    unitio::WRITE(
        IOUT,
        R"f((/,/,16X,"TYPE OF INTERPOLATION  . . . . . . =  ",A18,/,16X,"TANGENT MODULUS AT ORIGIN  . . . . =",E14.6E3,/,16X,"ELASTIC STRESS LIMIT . . . . . . . =",E14.6E3,/,16X,"ELASTIC STRAIN LIMIT . . . . . . . =",E14.6E3,/,16X,"NOMINAL FAILURE STRAIN EF  . . . . =",E14.6E3,/))f",
        kKindName[kind[k] - 1], e0[k], lim[k], Ck(2, 2), P(13 + k));
  }
  unitio::WRITE(
      IOUT,
      R"f((/,16X,"SUMMARY OF MATERIAL PROPERTIES (1T) :",/,/,16X,"INITIAL TANGENT MODULUS E1 . . . . =",E14.6E3,/,16X,"INITIAL TANGENT MODULUS E2 . . . . =",E14.6E3,/,16X,"INITIAL SHEAR MODULUS G  . . . . . =",E14.6E3,/,16X,"TRANSVERSE SHEAR MODULUS GS1 . . . =",E14.6E3,/,16X,"TRANSVERSE SHEAR MODULUS GS2 . . . =",E14.6E3,/,16X,"POISSON'S RATIO PR1  . . . . . . . =",E14.6E3,/,16X,"POISSON'S RATIO PR2  . . . . . . . =",E14.6E3,/,16X,"MASS DENSITY . . . . . . . . . . . =",E14.6E3,/))f",
      E1, E2, G, P(11), P(12), PR1, PR2, P(13));
}
