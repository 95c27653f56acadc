// Checks, echo and working values of the control parameters.
#include "front/params.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "front/screen.h"
#include "front/solvers.h"
#include "unitio/fview.h"

namespace amg {

namespace {

// Validates the scalar solver controls, echoes them, and turns them into the values the solvers
// run with. CHKINPUT writes nothing but IDERROR and the screen. SETDEFPAR does no checking of its
// own, so the ranges it relies on, such as that of IDIFFP1, hold only once CHKINPUT has passed.
// Through the IOPT words it also hands on choices that later steps read, among them the save or
// restore mode of the set-up.
bool oneOf01(int v) {
  return v == 0 || v == 1;
}

}  // namespace

// Success leaves IDERROR untouched, so the caller must clear it beforehand to tell the two
// outcomes apart.
void CHKINPUT(int& IDERROR, const int& NSYS, const int& ISOLVER, const int& ITERINF,
              const int& MAXITER, const int& NTHREAD, const int& IPSETUP, const int& ICNVCRT,
              const int& ICNVTST, const int& IAMGPRE, const int& IDIFFP1, const int& IDIFFP2,
              const double& TOLRRSD, const double& REVLOPT) {
  const bool amg = isAmgSolver(ISOLVER);
  const bool several = NSYS >= 2;
  struct Check {
    bool bad;
    int code;
    const char* line1;
    const char* line2;
  };
  // In this order; only the first failure counts. An ITERINF outside -99, 0, 1 is not -99,
  // so its lines are always printed.
  const Check checks[] = {
      {!isSolverCode(ISOLVER), 501, "INPUT ERROR (IDERROR=501) : ISOLVER",
       "CHOOSE SOLVER FROM THE LIST ( 1..6 )."},
      {MAXITER < 1, 502, "INPUT ERROR (IDERROR=502) : MAXITER", "ENTER MAXITER > 0."},
      {ITERINF != -99 && ITERINF != 0 && ITERINF != 1, 503, "INPUT ERROR (IDERROR=503): ITERINF",
       "ENTER -99, 0 OR 1."},
      {NTHREAD < 1, 504, "INPUT ERROR (IDERROR=504): NTHREAD", "ENTER NTHREAD > 0."},
      {IPSETUP < 0 || IPSETUP > 3, 505, "INPUT ERROR (IDERROR=505): IPSETUP", "ENTER 0..3."},
      {!oneOf01(ICNVCRT), 506, "INPUT ERROR (IDERROR=506): ICNVCRT", "ENTER 0 OR 1."},
      {amg && several && !oneOf01(ICNVTST), 520, "INPUT ERROR (IDERROR=520): ICNVTST",
       "ENTER 0 OR 1."},
      {amg && several && !oneOf01(IAMGPRE), 521, "INPUT ERROR (IDERROR=521): IAMGPRE",
       "ENTER 0 OR 1."},
      {amg && (IDIFFP1 < 11 || IDIFFP1 > 39 || IDIFFP1 == 20 || IDIFFP1 == 30), 522,
       "INPUT ERROR (IDERROR=522): IDIFFP1", "ENTER 11..39 EXCEPT 20,30."},
      {(ISOLVER == 6 || (ISOLVER == 3 && several)) && !oneOf01(IDIFFP2), 523,
       "INPUT ERROR (IDERROR=523): IDIFFP2", "ENTER 0 OR 1."},
  };
  // The conditions were all evaluated when the table was built; the row order alone decides which
  // code wins. MAXITER = 0 together with NTHREAD = 0 gives 502, and 504 shows up only after
  // MAXITER is corrected.
  for (const Check& c : checks) {
    if (!c.bad) continue;
    IDERROR = c.code;
    if (ITERINF != -99) {
      screenText(c.line1);
      screenText(c.line2);
    }
    return;
  }
  if (ITERINF == -99) return;

  screenDashes();
  WRITE(kScreen, "('SOLVER CONTROL PARAMETERS')");
  WRITE(kScreen, "('ISOLVER: ',I11)", ISOLVER);
  WRITE(kScreen, "('ITERINF: ',I11)", ITERINF);
  WRITE(kScreen, "('TOLRRSD: ',1P,D11.4)", TOLRRSD);
  WRITE(kScreen, "('MAXITER: ',I11)", MAXITER);
  WRITE(kScreen, "('NTHREAD: ',I11)", NTHREAD);
  WRITE(kScreen, "('IPSETUP: ',I11)", IPSETUP);
  WRITE(kScreen, "('ICNVCRT: ',I11)", ICNVCRT);
  if (amg) {
    WRITE(kScreen, "('ICNVTST: ',I11)", ICNVTST);
    WRITE(kScreen, "('IAMGPRE: ',I11)", IAMGPRE);
    WRITE(kScreen, "('IDIFFP1: ',I11)", IDIFFP1);
    WRITE(kScreen, "('IDIFFP2: ',I11)", IDIFFP2);
    WRITE(kScreen, "('REVLOPT: ',1P,D11.4)", REVLOPT);
  }
  WRITE(kScreen, "(50('='))");
}

// The range is tested before the cast because converting a double beyond the float range is
// undefined in C++. A NaN fails both comparisons and passes through the cast as a NaN.
float toSingle(double v) {
  if (v > FLT_MAX) return INFINITY;
  if (v < -FLT_MAX) return -INFINITY;
  return static_cast<float>(v);
}

void SETDEFPAR(int& ISETP1, int& ISETP2, int& ICYCP1, int& ISETP3, int& ISETP4, int& IHIERBK,
               const int& ISOLVER, float& REVLOPW, const double& REVLOPT, int& NSYSW,
               const int& NSYS, int& IAMGPW, const int& IAMGPRE, int& IDFCLS, int& IDFSTR,
               const int& IDIFFP1, const int& /*ICNVCRT*/, const double& /*TOLRCHG*/,
               const int& IPSETUP, const int& ICNVTST, int* IOPT_) {
  F1<int> IOPT(IOPT_, 5);
  ISETP1 = 2;
  ISETP2 = 4;
  ICYCP1 = 1;
  ISETP3 = 300;
  ISETP4 = 5;
  IHIERBK = ISOLVER == 3 && NSYS == 1 ? 0 : 1;
  // The floor in single precision; a REVLOPT that is not a number takes the floor.
  const float floor = 1.3f, r = toSingle(REVLOPT);
  // REVLOPT = 1.0 gives 1.3, 2.5 stays 2.5, and 1e300 becomes infinity.
  REVLOPW = r > floor ? r : floor;
  NSYSW = NSYS;
  IAMGPW = IAMGPRE;
  // IDIFFP1 is checked only for the AMG solvers, which alone read the digits: any other
  // value is carried without overflow.
  IDFCLS = IDIFFP1 < 20 ? 0 : IDIFFP1 < 30 ? 1 : 2;
  // Removes the tens: 25 has class 1 and strategy 25 - 20 = 5, and 39 has class 2 and strategy 9.
  // The excluded 20 and 30 would give strategy 0.
  IDFSTR = static_cast<int>(static_cast<int64_t>(IDIFFP1) - 10 * (IDFCLS + 1));
  // Words 1 and 4 are only ever set to 1 here, never cleared, so the caller must supply them
  // already initialised. Word 3 is overwritten on each call.
  if (ISOLVER >= 4) IOPT(1) = 1;
  IOPT(3) = IPSETUP;
  if (ICNVTST == 1) IOPT(4) = 1;
}

}  // namespace amg
