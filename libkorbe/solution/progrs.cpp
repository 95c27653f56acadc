// Step acceptance: accept or retake rules, automatic step size, relaxation of the iteration
// strategy, the overshoot rule, and the job-progress heading, rows and messages.
#include "solution/progrs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/vecops.h"
#include "solution/solmsg.h"
#include "solution/solwords.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

// Judges a finished attempt at a load or time step, sets the control words for the next one and
// reports the result. PROGRS takes one of three paths: a load level too far beyond RHOMAX goes to
// overshoot() and returns without a row, an accepted attempt stores its level and may size the
// next factor, and a failed one restores RHO and picks the form of the retake. The last two then
// share the code that writes the row and the message. RETK, NRETK, KSTRA, ITOPT and NARCRT carry
// the retake history from one call to the next.
constexpr int kMsgHeadingSkyline = 201000, kMsgHeadingOther = 201022;
constexpr int kMsgAcceptedSkyline = 201010, kMsgAcceptedOther = 201024;
constexpr int kMsgFailedSkyline = 201020, kMsgFailedOther = 201026;
constexpr int kMsgNoTest = 200738;

// Single-precision constants of the rules.
constexpr double kOvershoot = static_cast<double>(1.005f);
// The float rounding is part of the rule: 0.04f widens to slightly less than 0.04, so a factor of
// exactly 0.04 in double precision still counts as larger.
constexpr double kSmallArc = static_cast<double>(0.04f);
constexpr double kZeroDet = static_cast<double>(1.0e-20f);
constexpr double kSingularDet = static_cast<double>(1.0e-25f);
// A step factor below this is empty (sized from the step before).
constexpr double kNoFactor = 1e-20;
// The determinant as a message value.
constexpr double kDetClamp = 1.0e30;

constexpr const char* kFreedomLabels[7] = {"  X-DISP", "  Y-DISP", "  Z-DISP", "  X-ROTA",
                                           "  Y-ROTA", "  Z-ROTA", "WARPING "};
// Both texts fill exactly the 24 characters of the A24 field in kFailedRow.
constexpr const char* kDivergence = " * DIVERGENCE OCCURRED *";
constexpr const char* kConvergence = " * CONVERGENCE FAILURE *";

constexpr const char* kStaticHeading =
    "('1'//32X,16('*')/32X,'*',14X,'*'/32X,'* JOB PROGRESS *'/32X,'*',14X,'*'/32X,16('*')///1X,"
    "79('-')/1X,A80/27X,'CONTROL NODE',24X,'DISPLAY NODE'/' KSTEP  KSTRA  NREF  NITE  NODE    "
    "IPOS  NEGPV','    DETK       RFAC       DELTA'/1X,79('-')/)";
constexpr const char* kTimeHeading =
    "('1'//32X,16('*')/32X,'*',14X,'*'/32X,'* JOB PROGRESS *'/32X,'*',14X,'*'/32X,16('*')///1X,"
    "98('-')/1X,A80/29X,'CONTROL NODE',40X,'DISPLAY NODE'/' KSTEP   KSTRA  NREF  NITE   NODE    "
    "IPOS  NEGPV','     DETK         TIME         RFAC','        DELTA'/1X,98('-')/)";
constexpr const char* kFailedRow = "(1X,A2,I3,I5,I7,I6,I6,1X,2A4,I6,1P,E10.1,1X,A24)";
constexpr const char* kStaticRow =
    "(1X,A2,I3,I5,I7,I6,I6,1X,2A4,I6,1P,E10.1,1P,E12.3,1P,E12.3,A5)";
constexpr const char* kTimeRow = "(1X,A2,I4,3I6,I7,1X,2A4,I6,4E13.4)";

// The overshoot rule: the step is repeated so that it ends at RHOMAX.
void overshoot(double rejected, double RHOPRV, double RHOMAX, double DETK, int& ITOPT,
               double& factor, const double* DISPI, int IEQC, int NEQ, int& ICONV) {
  const double r = RHOMAX - RHOPRV;
  const double beyond = rejected - RHOPRV;
  // With a vanishing determinant the step is scaled by the share of the increment that fits: from
  // RHOPRV 0.9 to a rejected 1.1 with RHOMAX 1.0, r / beyond is 0.1 / 0.2, so the factor is
  // halved.
  if (std::fabs(DETK) <= kSingularDet && beyond > 0.0) {
    if (ITOPT < 4) {
      factor = factor * r / beyond;
    } else {
      // An arc length does not scale to a load level, so control passes to the displacement of
      // equation IEQC, scaled by the same share.
      ITOPT = 3;
      F1<const double> dispi(DISPI);
      const double u = IEQC >= 1 && IEQC <= NEQ ? dispi(IEQC) : 0.0;
      factor = u * r / beyond;
    }
  } else {
    // Under load control the remaining increment is itself the factor, 0.1 in the example above.
    ITOPT = 1;
    factor = r;
  }
  ICONV = -1;
}

}  // namespace

void PROGRS(const int* NODEXT_, const int* ID_, double* RFAC_, double* RHOL_, const double* DISPI,
            const double* DISLI_, const double* DISP_, const char* TITLE, const int& MODEX,
            const int& NPRIN, const int& NSN, const int& NSF, const int* IDOF_, const int& NEQ,
            const double& DETK, const int& NEGPV, const int& NSTEP, const double& DLMAX,
            const int& IEQC, int& NIREF, const int& ITEMAX, int& ITOPT, double& RHO,
            double& RHOPRV, int& NRETK, int& ICONV, const int& KINIT, const int& NSOLVE,
            const int& LIMEQ1, const int& LIMEQ2, const int& KSTEP, int& KNEWLD,
            const int& KNOTST, int& RETK, int& KSTRA, const int& NREF, const int& NITE,
            const double& RHOMAX, double& DRHO, const int& INCIS) {
  EngineState& E = engineState();
  DyndatBlock& D = E.DYNDAT;
  SolutionWords W;
  const int IUSUM = E.IOUNIT.IUSUM;
  F1<const int> NODEXT(NODEXT_, NSN), IDOF(IDOF_, 7);
  F2<const int> ID(ID_, std::max(NSF, 1), NSN);
  F1<double> RFAC(RFAC_), RHOL(RHOL_);
  const bool timeDependent = D.IDYN >= 1;
  // Both words may change below, while the row and the failure text must describe the attempt as
  // it was run; an ICONV of -3, for instance, can become -1.
  const int entryIconv = ICONV, entryKstra = KSTRA;

  if (ICONV == 1) NRETK = 0;

  // A converged load level beyond RHOMAX: the step is repeated up to RHOMAX, without a row.
  if (INCIS == 1 && RHO > kOvershoot * RHOMAX) {
    RETK = 4;
    KNEWLD = 1;
    // The rejected level is kept before RHO is reset, because overshoot() measures from it.
    const double rejected = RHO;
    RHO = RHOPRV;
    return overshoot(rejected, RHOPRV, RHOMAX, DETK, ITOPT, RFAC(KSTEP), DISPI, IEQC, NEQ, ICONV);
  }

  // A failed attempt leaves RETK at 4, so a retake of step 1 does not print the heading again.
  if (KSTEP == 1 && RETK == 0) {
    solutionMessage(NSOLVE == 0 ? kMsgHeadingSkyline : kMsgHeadingOther);
    unitio::WRITE(IUSUM, timeDependent ? kTimeHeading : kStaticHeading, unitio::ftext(TITLE, 80));
  }

  const char* mark = "  ";
  if (ICONV >= 0) {
    W.NARCRT = 0;
    D.TLAST = D.TCUR;
    RHOL(KSTEP) = RHO;
    // The increment must be taken before RHOPRV moves up to the new level; only the sizing for
    // ITOPT 4 and 5 uses it.
    double drho = RHO - RHOPRV;
    RHOPRV = RHO;
    if (ITOPT < 4) drho = 0.0;
    // RETK counts down from 4 over the accepted steps after a retake. The first of them is marked
    // in its row, and the fourth lets strategy 5 fall back to 4.
    if (RETK > 0) {
      if (RETK == 4) mark = "> ";
      --RETK;
      if (RETK == 0 && KSTRA == 5) KSTRA = 4;
    }
    // Quick convergence relaxes the strategy by one, never below NIREF. The halving is in
    // integers: with ITEMAX 15 the limit is 7 iterations.
    if (NITE <= ITEMAX / 2 && KSTRA != 5 && NIREF < KSTRA) --KSTRA;
    // Size of the next step when the table leaves it open.
    if (KSTEP < NSTEP && std::fabs(RFAC(KSTEP + 1)) < kNoFactor) {
      if (timeDependent) {
        RFAC(KSTEP + 1) = RFAC(KSTEP);
      } else {
        double d = RFAC(KSTEP);
        if (ICONV != 0 && NITE != 0) {
          // The step grows or shrinks with the iterations used. With ITEMAX 10, q is 4: one
          // iteration doubles the size, four keep it, nine cut it to two thirds.
          const double q = std::min(0.4 * ITEMAX, 10.0);
          const double g = std::sqrt(q / NITE);
          if (ITOPT < 4) d = RFAC(KSTEP) * g;
          else if (ITOPT <= 5) d = drho * g;
          else d = DRHO;
        }
        // The size is capped at RFAC(1) times DLMAX, and its sign survives so that an unloading
        // step stays one: with 0.1 and 5, a d of -0.8 becomes -0.5.
        const double m = RFAC(1) * DLMAX;
        if (std::fabs(m) < std::fabs(d)) d = std::copysign(std::fabs(m), d);
        DRHO = d;
        RFAC(KSTEP + 1) = d;
      }
    }
  } else {
    // NARCRT counts arc-length failures in a row, so an ordinary failure resets it just as an
    // accepted step does.
    if (ICONV != -3) W.NARCRT = 0;
    RETK = 4;
    const double rejected = RHO;
    RHO = RHOPRV;
    KNEWLD = 1;
    if (INCIS == 1 && rejected > kOvershoot * RHOMAX)
      return overshoot(rejected, RHOPRV, RHOMAX, DETK, ITOPT, RFAC(KSTEP), DISPI, IEQC, NEQ,
                       ICONV);
    if (ICONV == -3 && ITOPT == 4) {
      // A quarter of the arc length; a step that keeps finding no root stops the run.
      RFAC(KSTEP) *= 0.25;
      ICONV = -1;
      ++W.NARCRT;
      // The count passes the limit at the eleventh failure in a row; the second test catches an
      // arc length that was already tiny.
      if (W.NARCRT > kMaxArcRetakes || std::fabs(RFAC(KSTEP)) < kNoFactor) {
        static constexpr int kUnits = 3;
        ERRMSG(69, KSTEP, W.NARCRT, RFAC(KSTEP), 0.0, "ARC-LENGTH CONTROL", kUnits);
      }
    } else if (KSTRA == 4 && NRETK < 2) {
      // Strategy 4 first tries another control mode, at most twice (NRETK). An arc length above
      // the small limit is only quartered; at or below it, arc-length control is given up for
      // displacement control near a singular matrix, or for load control otherwise.
      if (ITOPT == 4) {
        if (std::fabs(RFAC(KSTEP)) <= kSmallArc) {
          const bool valid = IEQC >= 1 && IEQC <= NEQ;
          if (std::fabs(DETK) <= kZeroDet && valid) {
            ITOPT = 3;
            F1<const double> dispi(DISPI);
            RFAC(KSTEP) = dispi(IEQC);
          } else {
            ITOPT = 1;
          }
        } else {
          RFAC(KSTEP) *= 0.25;
        }
      } else if (NRETK == 0) {
        ITOPT = 4;
      }
      KSTRA = 3;
      ++NRETK;
      // The later factors were set for the abandoned step; once cleared, each is sized again when
      // the step before it is accepted.
      if (KSTEP < NSTEP)
        for (int k = KSTEP + 1; k <= NSTEP; ++k) RFAC(k) = 0.0;
    } else {
      // KSTRA is tested before it rises: from 3 it goes to 4 and a factor of 0.2 becomes 0.05,
      // while from 2 it goes to 3 with the factor unchanged.
      const double f = D.IDYN <= 1 && KSTRA >= 3 ? 4.0 : 1.0;
      ++KSTRA;
      D.TCUR = D.TLAST;
      RFAC(KSTEP) /= f;
      // A floor of 1 keeps the later relaxation from taking KSTRA down to 0.
      if (NIREF == 0) NIREF = 1;
      if (!timeDependent && KSTEP < NSTEP)
        for (int k = KSTEP + 1; k <= NSTEP; ++k) RFAC(k) = 0.0;
    }
  }

  // The row: control node and freedom, the displacement of the display freedom.
  int node = 0, code = 0;
  const bool display = LIMEQ1 >= 1 && LIMEQ1 <= NSN && LIMEQ2 >= 1 && LIMEQ2 <= NSF;
  if (ITOPT == 3) {
    // The break leaves only the inner loop; the outer one ends because code is no longer 0.
    for (int n = 1; n <= NSN && code == 0 && IEQC > 0; ++n)
      for (int j = 1; j <= NSF; ++j)
        if (ID(j, n) == IEQC) {
          node = NODEXT(n);
          code = IDOF(j);
          break;
        }
  } else if (display) {
    node = NODEXT(LIMEQ1);
    code = IDOF(LIMEQ2);
  }
  int high = 0;
  const int digits = 8;
  const int shown = ISPLIT(node, high, digits);
  const char* label = code >= 1 && code <= 7 ? kFreedomLabels[code - 1] : "        ";
  double delta = 0.0;
  if (display) {
    const int e = std::abs(ID(LIMEQ2, LIMEQ1));
    if (e >= 1 && e <= NEQ) {
      F1<const double> disp(DISP_), dispi(DISPI), disli(DISLI_);
      if (KINIT >= 1) delta = disp(e) + dispi(e);
      else delta = timeDependent ? disli(e) : disp(e);
    }
  }

  // The message values are floats, which overflow near 3.4e38, so the determinant is limited
  // first; the printed row takes DETK itself.
  const double det = std::clamp(DETK, -kDetClamp, kDetClamp);
  float values[10] = {static_cast<float>(KSTEP), static_cast<float>(entryKstra),
                      static_cast<float>(NREF),  static_cast<float>(NITE),
                      static_cast<float>(shown), static_cast<float>(code)};
  int nv = 6;
  // Only the skyline solver adds NEGPV and the determinant, hence 10 values instead of 8. A failed
  // attempt passes 8 or 6, which leaves off the trailing RHO and delta.
  if (NSOLVE == 0) {
    values[nv++] = static_cast<float>(NEGPV);
    values[nv++] = static_cast<float>(det);
  }
  values[nv++] = static_cast<float>(RHO);
  values[nv++] = static_cast<float>(delta);
  const auto labelText = unitio::ftextarr(label, 4, 2);

  if (ICONV < 0) {
    const char* text = entryIconv == -1 ? kConvergence : kDivergence;
    solutionMessage(NSOLVE == 0 ? kMsgFailedSkyline : kMsgFailedOther, text, NSOLVE == 0 ? 8 : 6,
                    values);
    unitio::WRITE(IUSUM, kFailedRow, "  ", KSTEP, entryKstra, NREF, NITE, shown, labelText,
                  NEGPV, DETK, unitio::ftext(text, 24));
    return;
  }
  solutionMessage(NSOLVE == 0 ? kMsgAcceptedSkyline : kMsgAcceptedOther, {}, NSOLVE == 0 ? 10 : 8,
                  values);
  if (timeDependent) {
    unitio::WRITE(IUSUM, kTimeRow, mark, KSTEP, entryKstra, NREF, NITE, shown, labelText, NEGPV,
                  DETK, D.TCUR, RHO, delta);
  } else {
    const char* kind = " DS  ";
    const int every = std::abs(NPRIN);
    // With NPRIN 5 or -5 the print steps are 1, 6, 11 and so on; NPRIN 0 leaves only step 1.
    const bool printStep = KSTEP == 1 || (every > 0 && (KSTEP - 1) % every == 0);
    if (MODEX == 3 && !printStep && KSTEP != NSTEP && std::fabs(RHO) < RHOMAX) kind = " D   ";
    unitio::WRITE(IUSUM, kStaticRow, mark, KSTEP, entryKstra, NREF, NITE, shown, labelText,
                  NEGPV, DETK, RHO, delta, kind);
  }
  if (KNOTST == 1) {
    const float step = static_cast<float>(KSTEP);
    solutionMessage(kMsgNoTest, {}, 1, &step);
    unitio::WRITE(IUSUM, "(1X,'STEP',I5,' ACCEPTED WITHOUT THE EQUILIBRIUM TEST (ITERATION "
                         "STRATEGY 5)')",
                  KSTEP);
  }
}
