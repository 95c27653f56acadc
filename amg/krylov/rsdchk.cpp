// True-versus-recursive residual checks and the residual routines.
#include "krylov/rsdchk.h"

#include <cmath>
#include <cstdint>

#include "amg/apamg.h"
#include "front/alloc.h"
#include "front/screen.h"
#include "kernels/norms.h"
#include "kernels/vector.h"
#include "unitio/fview.h"

namespace amg {

namespace {

// The history line of the checked iteration: RNRM and EPS, or EPS and DELTA with ICNVCRT 1;
// starred after the iteration number for a failed or not accepted state.
void historyLine(bool starred, const int& IT, const int& ICNVCRT, const double& RNRM,
                 const double& EPS, const double& DELTA) {
  // Both formats spend three columns between the number and the values, so starred and plain lines
  // stay aligned.
  const char* format = starred ? "(I7,'*',2X,2(2X,1P,D14.7))" : "(I7,3X,2(2X,1P,D14.7))";
  if (ICNVCRT == 1)
    WRITE(kScreen, format, IT, EPS, DELTA);
  else
    WRITE(kScreen, format, IT, RNRM, EPS);
}

// The value -99 silences the warning alone; the history line depends on ITERINF being 1.
void inaccurateWarning(const int& ITERINF) {
  if (ITERINF != -99) WRITE(kScreen, "('## WARNING ## : INACCURATE QUASI RESIDUAL')");
}

// The CG checks: the true residual when `checks`, failing when `fails(true eps, true norm)`.
template <class Checks, class Fails>
void cgCheck(const Checks& checks, const Fails& fails, const int& IT, const int& ITERINF,
             const int& ICNVCRT, const int& N, const int& IHALFMX, const double& BNRM,
             const double& TOLRRSD, const double* A, const int* IA, const int* JA, const double* B,
             double* R, const double* X, double& RNRM, double& EPS, const double& DELTA, int& ICONV,
             const int& NTHREAD, int& IDERROR) {
  ICONV = 300;
  if (checks(IT, EPS)) {
    // Neither verdict holds while the true residual is being computed, so an early return cannot
    // be read as 300 or 500.
    ICONV = 0;
    if (IHALFMX == 1)
      RESIDCALH(R, A, X, B, IA, JA, N, ITERINF, IDERROR);
    else
      DRESIDCRS(R, A, X, B, IA, JA, N);
    L2NORMV(RNRM, R, N, NTHREAD, ITERINF, IDERROR);
    // An allocation failure leaves with ICONV still 0 and EPS still the quasi value.
    if (IDERROR == kApamgAllocFailed) return;
    // The quasi value is overwritten, so the caller goes on with the true one. With BNRM = 100,
    // TOLRRSD = 1e-8 and a quasi EPS of 5e-9, a true RNRM of 3e-6 gives EPS = 3e-8 and the check
    // fails.
    EPS = RNRM / BNRM;
    if (fails(EPS, RNRM, TOLRRSD)) {
      ICONV = 500;
      inaccurateWarning(ITERINF);
      if (ITERINF == 1) historyLine(true, IT, ICNVCRT, RNRM, EPS, DELTA);
      // Leaving here keeps the plain line below from being printed as well for the same iteration.
      return;
    }
    ICONV = 300;
  }
  if (ITERINF == 1) historyLine(false, IT, ICNVCRT, RNRM, EPS, DELTA);
}

}  // namespace

void QRSDCHKCG(const int& IT, const int& ITERINF, const int& ICNVCRT, const int& N,
               const int& IHALFMX, const double& BNRM, const double& TOLRRSD, const double* A,
               const int* IA, const int* JA, const double* B, double* R, const double* X,
               double& RNRM, double& EPS, const double& DELTA, int& ICONV, const int& NTHREAD,
               int& IDERROR) {
  cgCheck([](int it, double eps) { return it > 50000 || eps < 1e-8; },
          [](double eps, double, double tol) { return eps > tol; }, IT, ITERINF, ICNVCRT, N,
          IHALFMX, BNRM, TOLRRSD, A, IA, JA, B, R, X, RNRM, EPS, DELTA, ICONV, NTHREAD, IDERROR);
}

void QRSDCHKACG(const int& IT, const int& ITERINF, const int& ICNVCRT, const int& N,
                const int& IHALFMX, const double& BNRM, const double& TOLRRSD, const double* A,
                const int* IA, const int* JA, const double* B, double* R, const double* X,
                double& RNRM, double& EPS, const double& DELTA, int& ICONV, const int& NTHREAD,
                int& IDERROR) {
  // The second condition forgives a residual that is tiny in absolute terms: with TOLRRSD = 1e-8,
  // a true EPS of 1e-6 still passes when RNRM is 5e-11.
  cgCheck([](int it, double eps) { return it > 50000 || eps < 1.0; },
          [](double eps, double rnrm, double tol) { return eps > tol && rnrm > 1e-10; }, IT,
          ITERINF, ICNVCRT, N, IHALFMX, BNRM, TOLRRSD, A, IA, JA, B, R, X, RNRM, EPS, DELTA, ICONV,
          NTHREAD, IDERROR);
}

void QRSDCHKBI(const int& IT, const int& ITERINF, const int& ICNVCRT, const int& N,
               const double& BNRM, const double& TOLRRSD, const double& DELTA, const double* A,
               const int* IA, const int* JA, const double* B, double* R, const double* X,
               double& RNRM, double& EPS, int& ICHK, int& ISTAT, const int& NTHREAD, int& IDERROR) {
  // Past 50000 iterations the true residual is computed on every call, however large EPS is.
  if (IT > 50000 || EPS < 1e-8) {
    DRESIDCRS(R, A, X, B, IA, JA, N);
    const double rr = PDOT(N, R, R, NTHREAD, ITERINF, IDERROR);
    // R already holds the true residual here, but RNRM, EPS and ICHK keep their old values.
    if (IDERROR == kApamgAllocFailed) return;
    RNRM = std::sqrt(rr);
    EPS = RNRM / BNRM;
    ++ICHK;
    if (EPS > TOLRRSD) {
      inaccurateWarning(ITERINF);
      // ICHK was raised just above and counts passed checks too. A failure that enters with ICHK =
      // 3 becomes the fourth check and gives 200; one that enters with 4 gives 960.
      ISTAT = ICHK <= 4 ? 200 : 960;
      if (ITERINF == 1) historyLine(true, IT, ICNVCRT, RNRM, EPS, DELTA);
      return;
    }
  }
  // A passed check leaves ISTAT as the caller set it, so the star here reflects the caller's
  // state.
  if (ITERINF == 1) historyLine(ISTAT != 1, IT, ICNVCRT, RNRM, EPS, DELTA);
}

void RESIDCALH(double* R_, const double* A_, const double* X_, const double* B_, const int* IA_,
               const int* JA_, const int& N, const int& ITERINF, int& IDERROR) {
  Alloc1<double> RWSUM;
  if (!allocChecked(RWSUM, N, "RESIDCALH RWSUM", ITERINF, IDERROR)) return;
  const F1<double> R(R_), S = RWSUM.view();
  const F1<const double> A(A_), X(X_), B(B_);
  const F1<const int> IA(IA_), JA(JA_);
  for (int i = 1; i <= N; ++i) {
    double t = A(IA(i)) * X(i);
    // Row i serves two rows in one pass. For the matrix (2 1; 1 3), stored as 2, 1, 3, and X = (1,
    // 2), row 1 puts 1 into S(2) and 2 + 2 = 4 into S(1); row 2 then adds 6, giving S = (4, 7).
    for (int k = IA(i) + 1; k <= IA(i + 1) - 1; ++k) {
      const int m = JA(k);
      S(m) += A(k) * X(i);  // the mirrored entry (m, i)
      t += X(m) * A(k);
    }
    // This must add and not assign, because earlier rows have already left their mirrored products
    // in S(i).
    S(i) += t;
  }
  // R can be formed only after the whole pass, since S(i) is collected from several rows.
  for (int i = 1; i <= N; ++i) R(i) = B(i) - S(i);
}

// S is the running sum itself, so it must not refer to an entry of V.
void DL1NORM(double& S, const double* V_, const int& N) {
  const F1<const double> V(V_);
  S = 0.0;
  for (int i = 1; i <= N; ++i) S += std::abs(V(i));
}

}  // namespace amg
