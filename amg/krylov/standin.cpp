// Stand-ins of the convergence test, the history line and the residual checks.
#include "krylov/standin.h"

#include <cmath>

#include "front/alloc.h"
#include "front/screen.h"
#include "kernels/norms.h"
#include "kernels/vector.h"

namespace amg::standin {

// Decides whether a Krylov iteration has converged, prints its history, and replaces the recursive
// residual by the true one when the iteration looks finished. CNVTEST judges the residual and, on
// request, the change of X against X0, which it then refreshes for the next call. It sets CONV to
// 1 but never clears it, so the caller must reset it. The two QRSDCHK checks rebuild R from A, X
// and B, overwrite the caller's norms with the true values, and report their verdict through CONV
// or STATUS.
void CNVTEST(const int& ICNVCRT, const int& N, const int*, const double& BNORM,
             const double& TOLRCHG, const double& TOLRRSD, const double* R, const double* X_,
             double* X0_, double& RNORM, double& EPS, double& DELTA, int& CONV, const int& NTHREAD,
             const int& ITERINF, int& IDERROR) {
  L2NORMV(RNORM, R, N, NTHREAD, ITERINF, IDERROR);
  if (IDERROR == kApamgAllocFailed) return;
  EPS = RNORM / BNORM;
  if (ICNVCRT != 1) {
    if (TOLRRSD >= EPS) CONV = 1;
    return;
  }
  F1<const double> X(X_);
  F1<double> X0(X0_);
  if (TOLRRSD > EPS) {
    double d = 0.0;
    for (int i = 1; i <= N; ++i) {
      // Dividing by the larger magnitude keeps the change symmetric in old and new: 2 going to 1.5
      // gives 0.5 / 2 = 0.25. Entries that are zero in both vectors are skipped to avoid 0 / 0.
      const double m = std::fmax(std::fabs(X0(i)), std::fabs(X(i)));
      if (m > 0.0) d = std::fmax(d, std::fabs(X0(i) - X(i)) / m);
    }
    DELTA = d;
  }
  // The copy is made whether or not the test passed, so the next change is measured over one call.
  for (int i = 1; i <= N; ++i) X0(i) = X(i);
  if (TOLRRSD >= EPS && TOLRCHG >= DELTA) CONV = 1;
}

namespace {

constexpr const char* kLine2 = "(I7,3X,2(2X,1P,D14.7))";

// R = B - A X over full rows, serially, each row's sum from 0 in stored order.
void fullResidual(double* R_, const double* A_, const double* X_, const double* B_, const int* IA_,
                  const int* JA_, int N) {
  F1<double> R(R_);
  F1<const double> A(A_), X(X_), B(B_);
  F1<const int> IA(IA_), JA(JA_);
  for (int i = 1; i <= N; ++i) {
    double s = 0.0;
    for (int k = IA(i); k <= IA(i + 1) - 1; ++k) s = s + A(k) * X(JA(k));
    R(i) = B(i) - s;
  }
}

}  // namespace

void PRTITRHIS(const int& IT, const int& IDFP2W, const int& ICNVCRT, const double& CPLX0,
               const double& CPLX1, const double& BNORM, const double& RES0, const double& EPS0,
               const double& EPS, const double& RES, const double& DELTA) {
  // The run header is tied to IT = 1, so a caller that starts at another number gets bare lines.
  if (IT == 1) {
    screenDashes();
    if (IDFP2W == 0 || IDFP2W == 1) {
      const double v = IDFP2W == 0 ? CPLX0 : CPLX1;
      // The upper end is 1.1 times the lower, with the factor rounded to single precision before
      // it is widened: v = 1.5 prints 1.50 - 1.65.
      WRITE(kScreen, "('RECOMMENDED VALUE FOR REVLOPT : ',F5.2,' - ',F5.2)", v,
            v * static_cast<double>(1.1f));
    }
    screenDashes();
    WRITE(kScreen, "('RIGHT HAND SIDE NORM:',2X,1P,D14.7)", BNORM);
    if (ICNVCRT == 0) {
      WRITE(kScreen,
            "(/,'NUMBER OF      RESIDUAL        RELATIVE',/,'ITERATION        NORM          "
            "RESIDUAL ')");
      // The starting residual appears as iteration 0, which the layout with DELTA does not have.
      WRITE(kScreen, kLine2, 0, RES0, EPS0);
    } else {
      WRITE(kScreen,
            "(/,'NUMBER OF      RELATIVE      MAX[|XNEW(I)-XOLD(I)|/',/,'ITERATION      "
            "RESIDUAL     MAX{|XNEW(I)|,|XOLD(I)|}]')");
    }
  }
  // A DELTA of at most 1e-30 in magnitude is shown as a dash instead of a number.
  if (ICNVCRT == 1 && std::fabs(DELTA) > 1e-30)
    WRITE(kScreen, kLine2, IT, EPS, DELTA);
  else if (ICNVCRT == 1)
    WRITE(kScreen, "(I7,3X,1(2X,1P,D14.7),9X,'-')", IT, EPS);
  else
    WRITE(kScreen, kLine2, IT, RES, EPS);
}

void RESIDCALH(double* R_, const double* A_, const double* X_, const double* B_, const int* IA_,
               const int* JA_, const int& N, const int& ITERINF, int& IDERROR) {
  Alloc1<double> RWSUM;
  if (!allocChecked(RWSUM, N, "RESIDCALH RWSUM", ITERINF, IDERROR)) return;
  F1<double> R(R_);
  F1<const double> A(A_), X(X_), B(B_);
  F1<const int> IA(IA_), JA(JA_);
  for (int i = 1; i <= N; ++i) {
    double t = A(IA(i)) * X(i);
    // Each off-diagonal entry is used twice, as (i, m) for row i and as (m, i) for row m. An entry
    // 4 at (1, 3) adds 4 * X(3) to row 1 and 4 * X(1) to row 3.
    for (int k = IA(i) + 1; k <= IA(i + 1) - 1; ++k) {
      const int m = JA(k);
      RWSUM(m) = RWSUM(m) + A(k) * X(i);
      t = t + X(m) * A(k);
    }
    RWSUM(i) = RWSUM(i) + t;
  }
  // R is written after all rows have contributed, and stays untouched if the work array could not
  // be allocated.
  for (int i = 1; i <= N; ++i) R(i) = B(i) - RWSUM(i);
}

void QRSDCHKCG(const int& IT, const int& ITERINF, const int& ICNVCRT, const int& N,
               const int& IHALFMX, const double& BNORM, const double& TOLRRSD, const double* A_,
               const int* IA_, const int* JA_, const double* B_, double* R_, const double* X_,
               double& RES, double& EPS, const double& DELTA, int& CONV, const int& NTHREAD,
               int& IDERROR) {
  // The captures are references, so a line shows RES and EPS as they stand at the call: quasi
  // values before the check, true ones after it.
  const auto line = [&](const char* fmt) {
    if (ITERINF != 1) return;
    if (ICNVCRT == 0)
      WRITE(kScreen, fmt, IT, RES, EPS);
    else
      WRITE(kScreen, fmt, IT, EPS, DELTA);
  };
  if (!(IT > 50000 || EPS < 1e-8)) {
    CONV = 300;
    line(kLine2);
    return;
  }
  // CONV stays 0 if an allocation fails below, which tells that case from 300 and 500.
  CONV = 0;
  if (IHALFMX == 1) {
    RESIDCALH(R_, A_, X_, B_, IA_, JA_, N, ITERINF, IDERROR);
    // Leaving at once keeps the norm from being taken of an R that was not updated.
    if (IDERROR == kApamgAllocFailed) return;
  } else {
    fullResidual(R_, A_, X_, B_, IA_, JA_, N);
  }
  L2NORMV(RES, R_, N, NTHREAD, ITERINF, IDERROR);
  if (IDERROR == kApamgAllocFailed) return;
  EPS = RES / BNORM;
  // A true RES of 2e-7 with BNORM = 10 gives EPS = 2e-8: above a TOLRRSD of 1e-8 it sets 500,
  // while a tolerance of 1e-7 would accept it.
  if (EPS > TOLRRSD) {
    CONV = 500;
    if (ITERINF != -99) WRITE(kScreen, "('## WARNING ## : INACCURATE QUASI RESIDUAL')");
    line("(I7,'*',2X,2(2X,1P,D14.7))");
  } else {
    CONV = 300;
    line(kLine2);
  }
}

void QRSDCHKBI(const int& IT, const int& ITERINF, const int& ICNVCRT, const int& N,
               const double& BNORM, const double& TOLRRSD, const double& DELTA, const double* A_,
               const int* IA_, const int* JA_, const double* B_, double* R_, const double* X_,
               double& RES, double& EPS, int& COUNTER, int& STATUS, const int& NTHREAD,
               int& IDERROR) {
  const auto line = [&](bool starred) {
    if (ITERINF != 1) return;
    const char* fmt = starred ? "(I7,'*',2X,2(2X,1P,D14.7))" : kLine2;
    if (ICNVCRT == 0)
      WRITE(kScreen, fmt, IT, RES, EPS);
    else
      WRITE(kScreen, fmt, IT, EPS, DELTA);
  };
  if (!(IT > 50000 || EPS < 1e-8)) {
    line(STATUS != 1);
    return;
  }
  fullResidual(R_, A_, X_, B_, IA_, JA_, N);
  // RES is assigned before the failure test, so it has no meaning when IDERROR reports the
  // allocation; EPS and COUNTER are still unchanged then.
  RES = std::sqrt(PDOT(N, R_, R_, NTHREAD, ITERINF, IDERROR));
  if (IDERROR == kApamgAllocFailed) return;
  EPS = RES / BNORM;
  ++COUNTER;
  if (EPS > TOLRRSD) {
    if (ITERINF != -99) WRITE(kScreen, "('## WARNING ## : INACCURATE QUASI RESIDUAL')");
    // Passed checks count as well: the fourth check can still answer 200, the fifth gives 960 if
    // it fails.
    STATUS = COUNTER <= 4 ? 200 : 960;
    line(true);
  } else {
    // STATUS is not changed by a passed check; the star follows the value the caller brought in.
    line(STATUS != 1);
  }
}

}  // namespace amg::standin
