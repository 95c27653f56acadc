// Load-step control: step set-up, predictor and corrector of the load factor, the load-time
// curves, the limit at the largest load factor and the time-integration constants.
#include "solution/lodstp.h"

#include <cmath>
#include <string_view>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/geomops.h"
#include "control/printrt.h"
#include "control/randio.h"
#include "control/vecops.h"
#include "solution/timfun.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

// A reference or controlled displacement below this is taken as zero (no division by it).
constexpr double kTinyDisp = 1e-20;
// Time steps closer than this count as equal (the constants are kept).
constexpr double kSameStep = 1e-14;
// Load entries above this mark a prescribed-motion freedom.
constexpr double kMotionMark = 5.0e34;
// The arc-length quadratic's leading coefficient below this is taken as zero (1.0E-30 in
// single precision); a linear coefficient below it as well.
constexpr double kTinyCoef = static_cast<double>(1.0e-30f);
// The part of an excess that INCLIM cuts off.
constexpr double kCut = 0.9999999999;
// 2 pi as the periodic curves use it.
constexpr double kTwoPi = 6.2831853071796;

// The retake line of the arc-length corrector on the summary unit: the step must be retaken.
void retake(std::string_view text, int& ICONV) {
  ICONV = -3;
  const int code = -3;
  unitio::WRITE(engineState().IOUNIT.IUSUM, "*", text, code);
}

// x . y, one term at a time in index order (the same on every thread count).
double dot(const double* x, const double* y, int n) {
  double s = 0.0;
  DOTACC(x, y, s, n);
  return s;
}

// The controlled equation IEQC when it is one of the NEQ equations.
bool validEquation(int IEQC, int NEQ) { return IEQC >= 1 && IEQC <= NEQ; }

}  // namespace

void integrationConstants(int IDYN, double DT, double DELTA, double ALPHA, double THETA,
                          double C1, double C2, double C3, double* A_) {
  F1<double> A(A_, 11);
  auto a = [&](int k) -> double& { return A(k + 1); };
  if (IDYN == 2) {
    a(0) = 1.0 / (ALPHA * DT * DT);
    a(1) = DELTA / (ALPHA * DT);
    a(2) = 1.0 / (ALPHA * DT);
    a(5) = (0.5 * DELTA / ALPHA - 1.0) * DT;
    a(6) = 1.0 / (ALPHA * DT * DT);
    a(7) = -1.0 / (ALPHA * DT);
    a(9) = (1.0 - DELTA) * DT;
    a(10) = DELTA * DT;
  } else if (IDYN == 3) {
    const double tau = THETA * DT;
    a(0) = 6.0 / (tau * tau);
    a(1) = 3.0 / tau;
    a(2) = 6.0 / tau;
    a(5) = tau / 2.0;
    a(6) = 6.0 / (tau * tau * THETA);
    a(7) = -6.0 / (tau * THETA);
    a(9) = tau / (2.0 * THETA);
    a(10) = tau * tau / (6.0 * THETA * THETA);
  }
  a(3) = C1;
  a(4) = C2;
  a(8) = C3;
}

void TIMFUN(const double* TC_, const double& T, double& F, double& DF, double& D2F,
            const int& NPTC, const int& LC) {
  F1<const double> TC(TC_);
  if (TC(1) > 0.0) {
    // Periodic: period, amplitude, phase time, mean value, start time.
    const double period = TC(1), amp = TC(2), t0 = TC(3), mean = TC(4), ts = TC(5);
    const double omega = kTwoPi / period;
    const double phi = (std::fmax(T, ts) - t0) * omega;
    F = amp * std::sin(phi) + mean;
    DF = amp * omega * std::cos(phi);
    D2F = omega * omega * (mean - F);
    return;
  }
  // Piecewise linear through the points (t_i, f_i) = (TC(2i-1), TC(2i)); a curve needs two
  // points to have a segment.
  static constexpr int kUnits = 3;
  static constexpr double kNone = 0.0;
  if (NPTC < 2) {
    const int noSegment = 0;
    ERRMSG(66, LC, noSegment, kNone, kNone, "TIME CURVES", kUnits);
  }
  auto t = [&](int i) { return TC(2 * i - 1); };
  auto f = [&](int i) { return TC(2 * i); };
  int seg = 0;
  for (int i = 2; i <= NPTC; ++i)
    if (t(i) >= T) {
      seg = i;
      break;
    }
  if (seg == 0) {
    // Beyond the last point (or a time that is not a number).
    const int none = 0;
    ERRMSG(62, none, none, T, kNone, "LOAD-TIME CURVE INTERPOLATION", kUnits);
  }
  const double dt = t(seg) - t(seg - 1);
  if (!(dt > 0.0)) {
    const int interval = seg - 1;
    ERRMSG(66, LC, interval, kNone, kNone, "TIME CURVES", kUnits);
  }
  DF = (f(seg) - f(seg - 1)) / dt;
  F = f(seg - 1) + (T - t(seg - 1)) * DF;
  D2F = 0.0;
}

void INCLIM(const int& ITOPT, double* RFAC_, double& RHOT, const double& RHOMAX,
            const int& KSTEP, const int& NSTEP) {
  if (ITOPT != 1 || std::fabs(RHOT) <= RHOMAX) return;
  F1<double> RFAC(RFAC_);
  const double old = RFAC(KSTEP);
  const double e = std::copysign(std::fabs(std::fabs(RHOT) - RHOMAX), old >= 0.0 ? 1.0 : -1.0);
  RFAC(KSTEP) = old - kCut * e;
  if (KSTEP < NSTEP && std::fabs(RFAC(KSTEP)) < 0.1 * std::fabs(old)) RFAC(KSTEP + 1) = kCut * e;
  RHOT = std::copysign(std::fabs(RHOMAX), RHOT);
}

void LODSTP(const int* NODEXT, const int* ID, double* RFAC_, double* R, double* REXT, double* RE,
            const double* DISP_, const double* DISPI, double* DISLI, double* VEL_, double* ACC_,
            double* TCURVE, const int& NSN, const int& NSF, const int& NLC, const int& NPTC,
            const int* IDOF, const int& IULO, int* INDLO, const int& NEQ, const int& NSTEP,
            int& IEQC, int& ITOPT, double& RHO, const double& RHOMAX, double& DRHO,
            const double& DETK, double& ARCL2, const int& NEGPV, const int& INCIS,
            const int& KINIT, int& LIMEQ1, int& LIMEQ2, const int& KSTEP, const int& /*ITER*/,
            const int& NWPR, int& ICONV, const int& MODE) {
  EngineState& E = engineState();
  DyndatBlock& D = E.DYNDAT;
  const IounitBlock& U = E.IOUNIT;
  F1<double> RFAC(RFAC_);
  const int n = NEQ;

  if (MODE == 0) {
    if (ITOPT > 1) {
      if (KINIT >= 1) VECCPY(RE, DISLI, n);
      return;
    }
    if (D.IDYN == 0) {
      if (KSTEP == 1 && KINIT > 0 && INCIS == 1) RFAC(1) = std::fabs(RFAC(1));
      double t = RHO + RFAC(KSTEP);
      if (INCIS == 0) INCLIM(ITOPT, RFAC_, t, RHOMAX, KSTEP, NSTEP);
      DRHO = RFAC(KSTEP);
      RHO = t;
      if (KINIT == 0) VECSCL(R, DISLI, RHO, n);
      else if (KINIT >= 1) VECADF(RE, R, DISLI, DRHO, n);
      return;
    }
    // Time-dependent: the new time, the constants for its step, the combined load.
    const double dt = RFAC(KSTEP);
    TintegBlock& T = E.TINTEG;
    if (D.IDYN > 1 && std::fabs(T.DTPREV - dt) > kSameStep) {
      T.DTPREV = dt;
      integrationConstants(D.IDYN, dt, D.DELTA, D.ALPHA, D.THETA, D.C1, D.C2, D.C3, T.A.data());
    }
    D.TCUR += dt;
    ZEROD(DISLI, n);
    F1<const double> rext(REXT);
    F1<double> VEL(VEL_), ACC(ACC_);
    for (int lc = 1; lc <= NLC; ++lc) {
      RANDRD(REXT, INDLO, IULO, U.IUOUT, lc, n * NWPR, U.LINDLO);
      if (NLC > 1) {
        const int record = 2 * NLC + 2 + lc;
        RANDRD(TCURVE, INDLO, IULO, U.IUOUT, record, timeCurveWords(NPTC, D.IDYN, NWPR),
               U.LINDLO);
      }
      double f = 0.0, df = 0.0, d2f = 0.0;
      TIMFUN(TCURVE, D.TCUR, f, df, d2f, NPTC, lc);
      RHO = f;
      VECADF(DISLI, REXT, DISLI, f, n);
      for (int i = 1; i <= n; ++i)
        if (std::fabs(rext(i)) > kMotionMark) {
          VEL(i) = df;
          ACC(i) = d2f;
        }
    }
    VECCPY(DISLI, REXT, n);
    if (KINIT >= 1) {
      VECADD(DISLI, RE, DISLI, n);
      if (INCIS == 1) VECADD(R, REXT, R, n);
    }
    return;
  }

  F1<const double> DISP(DISP_);
  F1<double> re(RE), disli(DISLI);
  double delta = DRHO;
  if (MODE == 1) {
    if (IEQC == 0)
      OBSNOD(NODEXT, ID, ITOPT < 2 ? DISLI : RE, NSN, NSF, IDOF, NEQ, IEQC, ITOPT, LIMEQ1,
             LIMEQ2);
    if (ITOPT == 1) return;
    const double s = (DETK < 0.0 || NEGPV > 0) ? -1.0 : 1.0;
    double step = RFAC(KSTEP);
    if (ITOPT == 3) {
      double vmax = 0.0;
      int node = 0, dir = 0;
      MAXDSP(ID, IDOF, RE, vmax, node, dir, IEQC, NSN, NSF);
      const double sign = validEquation(IEQC, n) && DISP(IEQC) < 0.0 ? -1.0 : 1.0;
      step = sign * std::fabs(RFAC(KSTEP));
    }
    if (ITOPT == 2 || ITOPT == 3) {
      delta = 0.0;
      if (validEquation(IEQC, n)) {
        const double u = disli(IEQC), v = re(IEQC);
        if (KSTEP == 1 && INCIS == 1) {
          step = std::copysign(std::fabs(step), v < 0.0 ? -1.0 : 1.0);
          RFAC(1) = step;
        }
        if (KINIT < 1 && std::fabs(u) > kTinyDisp) delta = step / u;
        else if (KINIT >= 1 && std::fabs(v) > kTinyDisp) delta = (step - u) / v;
      }
    } else if (ITOPT == 4) {
      delta = s * std::fabs(RFAC(KSTEP));
      double l2 = 0.0;
      for (int i = 1; i <= n; ++i) {
        const double x = delta * re(i) + disli(i);
        l2 += x * x;
      }
      ARCL2 = l2;
    } else if (ITOPT == 5) {
      delta = s * std::fabs(RFAC(KSTEP));
    }
  } else {
    F1<const double> dispi(DISPI);
    if (ITOPT == 2 || ITOPT == 3) {
      delta = 0.0;
      if (validEquation(IEQC, n) && std::fabs(re(IEQC)) > kTinyDisp)
        delta = -disli(IEQC) / re(IEQC);
    } else if (ITOPT == 5) {
      // The combined correction DISLI + delta RE orthogonal to RE.
      const double rr = dot(RE, RE, n);
      delta = rr > 0.0 ? -dot(RE, DISLI, n) / rr : 0.0;
    } else if (ITOPT == 4) {
      double a = 0.0, b = 0.0, c = 0.0;
      for (int i = 1; i <= n; ++i) {
        const double w = dispi(i) + disli(i);
        a += re(i) * re(i);
        b += re(i) * w;
        c += w * w;
      }
      c -= ARCL2;
      WRTLBL(E.IOUNIT.IUSUM, a, b, c, ARCL2, "a", "b", "c", "arcle");
      const double disc = b * b - a * c;
      if (disc < 0.0) return retake("                retake 0", ICONV);
      if (std::fabs(a) < kTinyCoef) {
        // A linear equation b x + c = 0 with no usable root when b vanishes as well.
        if (std::fabs(b) < kTinyCoef) return retake("                retake 0", ICONV);
        delta = -c / (2.0 * b);
      } else {
        const double root = std::sqrt(disc);
        const double x1 = (root - b) / a, x2 = -(b + root) / a;
        double p1 = 0.0, p2 = 0.0;
        for (int i = 1; i <= n; ++i) {
          const double w = disli(i) + dispi(i);
          p1 += (w + x1 * re(i)) * dispi(i);
          p2 += (w + x2 * re(i)) * dispi(i);
        }
        if (p1 < 0.0 && p2 < 0.0) return retake("               retake 1", ICONV);
        delta = p1 < p2 ? x2 : x1;
      }
    }
  }

  // Update of the load factor and of the displacements for the reference load.
  DRHO = delta;
  RHO += delta;
  VECSCL(RE, RE, delta, n);
  if (KINIT > 0) VECADD(DISLI, RE, DISLI, n);
}
