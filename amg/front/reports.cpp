// Accelerator reports and the final report.
#include "front/reports.h"

#include "front/screen.h"

namespace amg {

namespace {

// Prints what the accelerators report when they stop, and the closing statistics of a solve. The
// four public error printers are thin wrappers: each passes its constant ReportKind, which carries
// the texts and the AMG flag, to reportFrame, where code and print level decide what appears.
// Nothing here changes a code or keeps state between calls. PRTTIME stands apart and receives no
// error code, so its caller decides whether a final report is due.
struct ReportKind {
  const char* stop;       // first line of 1001 and 1002
  const char* breakdown;  // the 1003 line
  bool amg;               // 604, -1001 and the REVLOPT recommendation
};

void reportFrame(const ReportKind& kind, int code, int level, double restrue, double resquasi,
                 float revlopw) {
  const auto recommendation = [&] {
    // A REVLOPW of 1.3 gives the range 1.30 - 1.43.
    const float upper = revlopw * 1.1f;
    WRITE(kScreen, "('RECOMMENDED VALUE FOR REVLOPT : ',F5.2,' - ',F5.2)", revlopw, upper);
  };
  if (level == 1) screenDashes();
  if (code == 0) {
    if (kind.amg && level == 1) recommendation();
    return;
  }
  if (level == 1) screenDashes();
  // Only -99 silences the error texts. Level 0 still prints them, but without the dashed lines and
  // the recommendation, which need level 1.
  if (level == -99) return;
  switch (code) {
    case 1001:
      WRITE(kScreen, "(A)", kind.stop);
      WRITE(kScreen, "('REACHED TO THE MAX. NUMBER OF ITERATIONS ','ALLOWED (IDERROR=1001).',/)");
      break;
    case 1002:
      WRITE(kScreen, "(A)", kind.stop);
      WRITE(kScreen, "('REAL AND QUASI RESIDUALS ARE TOO DIFFERENT ','(IDERROR=1002):')");
      WRITE(kScreen,
            "('REAL RELATIVE RESIDUAL =',1P,D14.7,/,'QUASI RELATIVE RESIDUAL=',1P,D14.7,/)",
            restrue, resquasi);
      break;
    case 1003:
      WRITE(kScreen, "(A)", kind.breakdown);
      break;
    case 604:
      // For the plain solvers this code prints no text and goes on to the common ending.
      if (!kind.amg) break;
      screenText("A MATRIX IS NOT SUITABLE FOR AMG (IDERROR=604)");
      // Leaves at once, so neither a REVLOPT range nor the closing dashes follow.
      return;
    case -1001:
      if (kind.amg) WRITE(kScreen, "('*** WARNING: INCREASE REVLOPT ***')");
      break;
    // An unlisted code adds no text, yet at level 1 the common ending below is still printed.
    default:
      break;
  }
  if (kind.amg && level == 1) recommendation();
  if (level == 1) screenDashes();
}

constexpr ReportKind kCg{"*** ERROR: CG STOP ! ***", "CG BREAKDOWN (IDERROR=1003): RHO TOO SMALL",
                         false};
constexpr ReportKind kAcg{"*** ERROR: CG STOP ***", "CG BREAKDOWN (IDERROR=1003): RHO TOO SMALL",
                          true};
constexpr ReportKind kBicg{"*** ERROR: BICGSTAB STOP ! ***",
                           "BICGSTAB BREAKDOWN (IDERROR=1003): OMEGA TOO SMALL", false};
constexpr ReportKind kAbicg{"*** ERROR: BICGSTAB STOP ***",
                            "BICGSTAB BREAKDOWN (IDERROR=1003): OMEGA TOO SMALL", true};

}  // namespace

void CGERRPR(const int& IDERROR, const int& ITERINF, const double& RESTRUE,
             const double& RESQUASI) {
  // The 0 stands in for REVLOPW and is never printed, since kCg has its AMG flag off; the same
  // holds for kBicg.
  reportFrame(kCg, IDERROR, ITERINF, RESTRUE, RESQUASI, 0.0f);
}

void ACGERRPR(const int& IDERROR, const int& ITERINF, const double& RESTRUE, const double& RESQUASI,
              const float& REVLOPW) {
  reportFrame(kAcg, IDERROR, ITERINF, RESTRUE, RESQUASI, REVLOPW);
}

void BICGERRPR(const int& IDERROR, const int& ITERINF, const double& RESTRUE,
               const double& RESQUASI) {
  reportFrame(kBicg, IDERROR, ITERINF, RESTRUE, RESQUASI, 0.0f);
}

void ABICGERRPR(const int& IDERROR, const int& ITERINF, const double& RESTRUE,
                const double& RESQUASI, const float& REVLOPW) {
  reportFrame(kAbicg, IDERROR, ITERINF, RESTRUE, RESQUASI, REVLOPW);
}

void PRTTIME(const int& ITERINF, const int& ICNVCRT, const int& MAXITER, const float& CPUSEC,
             const float& WALLSEC, const double& TOLRRSD, const double& TOLRCHG) {
  if (ITERINF == -99) return;
  screenDashes();
  // Without 1P the D format puts the digits after the point: 12.5 seconds appears as
  // 0.1250000D+02. The residual below uses 1P and has one digit before the point.
  WRITE(kScreen, "(' ELAPSED CPU TIME (SEC)        =',D14.7)", CPUSEC);
  WRITE(kScreen, "(' ELAPSED WALL CLOCK TIME (SEC) =',D14.7)", WALLSEC);
  WRITE(kScreen, "(' RELATIVE RESIDUAL             =',1P,D14.7)", TOLRRSD);
  // TOLRCHG is printed for any nonzero ICNVCRT; the slash in the format splits its label over two
  // lines.
  if (ICNVCRT != 0)
    WRITE(kScreen, "(' MAX[|XNEW(I)-XOLD(I)|/',/,' MAX{|XNEW(I)|,|XOLD(I)|}] =',1P,D14.7)",
          TOLRCHG);
  WRITE(kScreen, "(' NO. OF SWEEPS                 = ',I8)", MAXITER);
  screenDashes();
  WRITE(kScreen, "*");
}

}  // namespace amg
