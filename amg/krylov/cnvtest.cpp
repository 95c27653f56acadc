// Convergence test, iteration history and the uncalled norms.
#include "krylov/cnvtest.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "amg/apamg.h"
#include "front/screen.h"
#include "kernels/blocks.h"
#include "kernels/norms.h"
#include "unitio/fview.h"

namespace amg {

namespace {

// CNVTEST's measure: the largest change of an entry relative to the larger magnitude of its
// two values, over the entries where that is positive.
double entryChange(const F1<const double>& x, const F1<const double>& x0, int n) {
  // The result starts at 0, so two vectors of zeros give 0, which passes a TOLRCHG of 0 or more.
  // An entry going from 2 to 1 gives 1/2 = 0.5; one that changes sign from -1 to 1 gives 2, the
  // largest ratio finite entries can reach apart from rounding.
  double delta = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double big = std::max(std::abs(x0(i)), std::abs(x(i)));
    // The guard keeps an entry that is zero in both vectors from dividing 0 by 0.
    if (big > 0.0) delta = std::max(delta, std::abs(x0(i) - x(i)) / big);
  }
  return delta;
}

// CNVTEST2's: the largest change over the largest magnitude of the two vectors.
double vectorChange(const F1<const double>& x, const F1<const double>& x0, int n) {
  // Change and magnitude are maximised separately and may come from different entries. From (1,
  // 100) to (2, 100) the result is 1/100 = 0.01, where entryChange gives 0.5, so small entries
  // weigh far less here.
  double change = 0.0, big = 0.0;
  for (int i = 1; i <= n; ++i) {
    change = std::max(change, std::abs(x(i) - x0(i)));
    big = std::max({big, std::abs(x(i)), std::abs(x0(i))});
  }
  // Two zero vectors give 1e30 and so fail an ordinary TOLRCHG, the opposite of entryChange, whose
  // 0 passes.
  return big > 0.0 ? change / big : 1e30;
}

// The body shared by CNVTEST and CNVTEST2; the change measure is a template argument, so the two
// can differ in nothing else.
template <double (*kChange)(const F1<const double>&, const F1<const double>&, int)>
void convergenceTest(const int& ICNVCRT, const int& N, const double& BNRM, const double& TOLRCHG,
                     const double& TOLRRSD, const double* R, const double* X_, double* X0_,
                     double& RNRM, double& EPS, double& DELTA, int& ICONV, const int& NTHREAD,
                     const int& ITERINF, int& IDERROR) {
  L2NORMV(RNRM, R, N, NTHREAD, ITERINF, IDERROR);
  if (IDERROR == kApamgAllocFailed) return;
  EPS = RNRM / BNRM;
  if (ICNVCRT != 1) {
    // The comparison is written so that a NaN EPS makes it false and leaves ICONV alone; negating
    // it to EPS > TOLRRSD would accept a NaN.
    if (TOLRRSD >= EPS) ICONV = 1;
    return;
  }
  // X0c and X0 are two views of the same storage: the measures take read-only views, the copy
  // below needs a writable one.
  const F1<const double> X(X_), X0c(X0_);
  const F1<double> X0(X0_);
  // The pass over N is spent only once the residual is under its tolerance. When EPS equals
  // TOLRRSD exactly, this strict test skips the measure, and the DELTA passed in decides at the
  // end, so the caller must hand in a defined value.
  if (TOLRRSD > EPS) DELTA = kChange(X, X0c, N);
  // The copy follows the measure, since the other order would compare X with itself. It also runs
  // while the residual is still too large, so that the next call measures the change since this
  // one.
  for (int i = 1; i <= N; ++i) X0(i) = X(i);
  if (TOLRRSD >= EPS && TOLRCHG >= DELTA) ICONV = 1;
}

}  // namespace

void CNVTEST(const int& ICNVCRT, const int& N, const int* /*IA*/, const double& BNRM,
             const double& TOLRCHG, const double& TOLRRSD, const double* R, const double* X,
             double* X0, double& RNRM, double& EPS, double& DELTA, int& ICONV, const int& NTHREAD,
             const int& ITERINF, int& IDERROR) {
  convergenceTest<entryChange>(ICNVCRT, N, BNRM, TOLRCHG, TOLRRSD, R, X, X0, RNRM, EPS, DELTA,
                               ICONV, NTHREAD, ITERINF, IDERROR);
}

void CNVTEST2(const int& ICNVCRT, const int& N, const int* /*IA*/, const double& BNRM,
              const double& TOLRCHG, const double& TOLRRSD, const double* R, const double* X,
              double* X0, double& RNRM, double& EPS, double& DELTA, int& ICONV, const int& NTHREAD,
              const int& ITERINF, int& IDERROR) {
  convergenceTest<vectorChange>(ICNVCRT, N, BNRM, TOLRCHG, TOLRRSD, R, X, X0, RNRM, EPS, DELTA,
                                ICONV, NTHREAD, ITERINF, IDERROR);
}

void PRTITRHIS(const int& IT, const int& IDFP2W, const int& ICNVCRT, const double& CPLXB,
               const double& CPLXA, const double& BNRM, const double& RNRM0, const double& EPS0,
               const double& EPS, const double& RNRM, const double& DELTA) {
  // One format serves both criteria: an iteration number and two values, either EPS and DELTA or
  // RNRM and EPS.
  constexpr const char* kLine = "(I7,3X,2(2X,1P,D14.7))";
  if (IT == 1) {
    screenDashes();
    if (IDFP2W == 0 || IDFP2W == 1) {
      const double v = IDFP2W == 0 ? CPLXB : CPLXA;
      // The upper end is v times the single-precision 1.1.
      WRITE(kScreen, "('RECOMMENDED VALUE FOR REVLOPT : ',F5.2,' - ',F5.2)", v,
            v * static_cast<double>(1.1f));
    }
    screenDashes();
    WRITE(kScreen, "('RIGHT HAND SIDE NORM:',2X,1P,D14.7)", BNRM);
    if (ICNVCRT == 0) {
      WRITE(kScreen,
            "(/,'NUMBER OF      RESIDUAL        RELATIVE',/,'ITERATION        NORM          "
            "RESIDUAL ')");
      // Iteration 0 has a residual but no previous iterate, hence no such line under the change
      // criterion.
      WRITE(kScreen, kLine, 0, RNRM0, EPS0);
    } else {
      WRITE(kScreen,
            "(/,'NUMBER OF      RELATIVE      MAX[|XNEW(I)-XOLD(I)|/',/,'ITERATION      RESIDUAL "
            "    MAX{|XNEW(I)|,|XOLD(I)|}]')");
    }
  }
  if (ICNVCRT == 1 && std::abs(DELTA) > 1e-30)
    WRITE(kScreen, kLine, IT, EPS, DELTA);
  else if (ICNVCRT == 1)
    WRITE(kScreen, "(I7,3X,1(2X,1P,D14.7),9X,'-')", IT, EPS);
  else
    WRITE(kScreen, kLine, IT, RNRM, EPS);
}

void DL2NORMS(double& RNORM, const double* X, const int& N) {
  // One thread keeps the sum on the caller, and -99 is the ITERINF value that suppresses messages.
  const int one = 1, silent = -99;
  int status = 0;
  L2NORMV(RNORM, X, N, one, silent, status);
}

void L2NORMVTMP(double& RNORM, const double* F_, const double* A_, const int* IA_, const int& N) {
  const F1<const double> F(F_), A(A_);
  const F1<const int> IA(IA_);
  screenText("***** USING L2NORMVTMP TO CALCULATE ||F|| *****");
  double sum = 0.0;
  for (int i = 1; i <= N; ++i) {
    int held = 0;
    // Each comparison adds 0 or 1, so held is the number of entries that are not negligible. A row
    // with just its diagonal gets 1 and stays out of the sum.
    for (int p = IA(i); p < IA(i + 1); ++p) held += std::abs(A(p)) >= 1e-30;
    if (held > 1) {
      sum += F(i) * F(i);
      continue;
    }
    WRITE(kScreen, "*", i, F(i));
    if (std::abs(F(i)) > 1e-30) WRITE(kScreen, "*", i, F(i));
  }
  RNORM = std::sqrt(sum);
}

}  // namespace amg
