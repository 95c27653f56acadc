// The measurement and the decision of the stand-alone multigrid test, one template over the
// hierarchy's value type.
#include "krylov/stdalone.h"

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>

#include "amg/apamg.h"
#include "cycle/standalone.h"
#include "front/alloc.h"
#include "front/context.h"
#include "front/screen.h"
#include "krylov/nsymmgs.h"
#include "setup/prec.h"
#include "unitio/fview.h"

namespace amg {

// Measures how well multigrid alone reduces the error of each matrix component and turns the
// result into a go, warn or fail status. STDLOOP runs the components in parallel through
// measureComponent, and STDMARK converts each factor into a size-weighted share and a count of
// solved rows. STDSUMS adds these into F and P after the threads have joined, and decide maps F
// and P to a status that STDDECIDE stores and reports. The hierarchy comes from the shared
// context, with each thread working on its own components. The hook object returned here is one
// per process and can replace a measured factor.
StdTestSeams& stdTestSeams() {
  static StdTestSeams seams;
  return seams;
}

namespace {

constexpr int kDiagonal = -110;       // set-up status of a diagonal component
constexpr int kLowestCycled = -109;   // statuses from here up have a hierarchy
// The starting value lies far above the limit of 100 in decide, so a single component left
// unmeasured makes the test fail.
constexpr double kNotMeasured = 1e20;

// Component k's factor from its finest level: RHS<k>(1 .. n) := 1, then the V-cycles, 0 for a
// diagonal matrix, or Gauss-Seidel on rows 1 .. n with the last row closed before the weights.
template <class T>
void measureComponent(const StdLoopArgs& a, int k, int& ncyc, T& rho, int& status) {
  AmgContext& C = amgContext();
  HierValuesGroup<T>& H = AmgPrec<T>::values(C);
  AmgHierIdxGroup& X = C.AMGHIERIDX;
  AmgLuFacGroup& LU = C.AMGLUFAC;
  const size_t ik = static_cast<size_t>(k) - 1;
  const int n = a.NEQ.at(ik), s = a.ISTUP.at(ik);
  const Alloc1<T>& RHS = H.RHS(k);
  for (int i = 1; i <= n; ++i) RHS(i) = T(1);
  // Three ways follow from the set-up status: -109 and above runs the cycles, -110 is solved
  // exactly with factor 0, and anything lower is measured by Gauss-Seidel.
  if (s >= kLowestCycled) {
    if constexpr (std::is_same_v<T, float>)
      SAMGVCYC(H.A(k).data(), X.IA(k).data(), X.JA(k).data(), H.UVALK(k).data(), H.RHS(k).data(),
               X.IWF(k).data(), a.LUFLAG.at(ik), X.LEND(k).data(), a.NLEV.at(ik), a.NSYSW, ncyc,
               a.IDFCLS, X.IMNA0(k).data(), X.IMXA0(k).data(), X.IMNAW(k).data(),
               X.IMXAW(k).data(), a.IMAPOFF.at(ik), a.IAMGPW, LU.AU(k).data(), LU.AL(k).data(),
               LU.IAU(k).data(), LU.JAU(k).data(), LU.IAL(k).data(), LU.JAL(k).data(),
               LU.IPVT(k).data(), a.ITERINF, rho, status);
    else
      DAMGVCYCDRV(H.A(k).data(), X.IA(k).data(), X.JA(k).data(), H.UVALK(k).data(),
                  H.RHS(k).data(), X.IWF(k).data(), a.LUFLAG.at(ik), X.LEND(k).data(),
                  a.NLEV.at(ik), a.NSYSW, ncyc, a.IDFCLS, X.IMNA0(k).data(), X.IMXA0(k).data(),
                  X.IMNAW(k).data(), X.IMXAW(k).data(), a.IMAPOFF.at(ik), a.IAMGPW,
                  LU.AU(k).data(), LU.AL(k).data(), LU.IAU(k).data(), LU.JAU(k).data(),
                  LU.IAL(k).data(), LU.JAL(k).data(), LU.IPVT(k).data(), rho, status);
    return;
  }
  if (s == kDiagonal) {
    rho = 0;
    return;
  }
  // The level's interpolation weights may follow its last row in the same arrays.
  const Alloc1<int>& IA = X.IA(k);
  const Alloc1<int>& IWF = X.IWF(k);
  const Alloc1<int>& IMNAW = X.IMNAW(k);
  // The row pointer belongs to the hierarchy and is only lent to the measurement, so its old value
  // is kept for the restore below.
  const int saved = IA(n + 1);
  // The size and bounds are tested before IWF is read. If IA(n + 1) is 50 and the weights start at
  // 41, the last row is closed at position 40; a later start leaves 50 in place.
  if (IMNAW.size() >= 1 && IMNAW(1) >= IWF.lbound() && IMNAW(1) <= IWF.ubound())
    IA(n + 1) = std::min(saved, IWF(IMNAW(1)));
  if constexpr (std::is_same_v<T, float>)
    SNSYMMGS(H.A(k).data(), H.UVALK(k).data(), H.RHS(k).data(), IA.data(), X.JA(k).data(), n,
             a.ITERINF, rho, status);
  else
    DNSYMMGS(H.A(k).data(), H.UVALK(k).data(), H.RHS(k).data(), IA.data(), X.JA(k).data(), n,
             a.ITERINF, rho, status);
  // This is reached after a failed measurement too, because the failure comes back in status.
  IA(n + 1) = saved;
}

}  // namespace

template <class T>
void STDMARK(const T& RHO, const int& NK, const int& N, double& CNVF0K, int& NSOLBKK) {
  // A component of 300 rows out of 1000 with RHO = 0.5 counts 300 solved rows and a share of 0.5 *
  // 300 / 1000 = 0.15. With RHO = 2 the share is 0.6 but no rows count as solved, and at 1e20 or
  // NaN both outputs keep their starting values.
  if (RHO < T(1)) NSOLBKK = NK;
  if (RHO < T(kNotMeasured)) CNVF0K = static_cast<double>(RHO) * NK / N;
}

void STDSUMS(const double* CNVF0_, const int* NSOLBK_, const int& NSYSW, const int& N, double& F,
             double& P) {
  const F1<const double> CNVF0(CNVF0_);
  const F1<const int> NSOLBK(NSOLBK_);
  F = 0;
  // The count is kept in 64 bits and divided as a double, so P is the fraction of rows whose
  // factor is below 1.
  int64_t solved = 0;
  for (int k = 1; k <= NSYSW; ++k) {
    F += CNVF0(k);
    solved += NSOLBK(k);
  }
  P = static_cast<double>(solved) / N;
}

StdDecision decide(double F, double P, int NSYSW, int ISOLVER) {
  // A weighted factor below 1 can hide a diverging component, so solver 3 also needs P to reach 1.
  if (F < 1) return {ISOLVER == 3 && P < 1 ? kApamgTestFailed : 0, false};
  // The negated comparison also catches a NaN in F. With F = 5, P = 0.8 and three components,
  // solver 6 passes this line and gets the warning below; with P = 0.4 it fails here.
  if (!(F < 100) || NSYSW == 1 || ISOLVER == 3 || P < 0.5) return {kApamgTestFailed, false};
  if (NSYSW > 1 && ISOLVER >= 6) return {kApamgWarnTestFactor, true};
  return {};
}

void STDDECIDE(const double& F, const double& P, const int& NSYSW, const int& ISOLVER,
               const int& ITERINF, int& ITSTCOD) {
  const StdDecision d = decide(F, P, NSYSW, ISOLVER);
  // A zero status is not written, so ITSTCOD keeps what an earlier step stored.
  if (d.status != 0) ITSTCOD = d.status;
  if (d.warn && ITERINF != -99)
    WRITE(kScreen,
          "('## WARNING ## :',/,'ESTIMATED AMG CONVERGENCE FACTOR IS LARGE.',/,"
          "'SOLVER MAY HAVE DIFFICULTY TO CONVERGE.')");
}

template <class T>
void STDLOOP(const StdLoopArgs& a, int& ICYCP1, StdLoopResult<T>& out, int& ITSTCOD) {
  const int NSYSW = a.NSYSW;
  Alloc1<double> CNVF0;
  Alloc1<int> NSOLBK;
  if (!allocChecked(CNVF0, NSYSW, familyLabel<T>("AMGSTDALONE CNVF0"), a.ITERINF, ITSTCOD)) return;
  if (!allocChecked(NSOLBK, NSYSW, familyLabel<T>("AMGSTDALONE NSOLBK"), a.ITERINF, ITSTCOD)) return;
  CNVF0.fill(kNotMeasured);
  NSOLBK.fill(0);
  out.RHO.fill(T(kNotMeasured));
  // These arrays hold six entries and are indexed with at(), so NSYSW may not exceed 6.
  std::array<int, 6> status{}, ncyc{};
  // Each component gets its own copy of the cycle count, as the cycles take it by reference and
  // run at the same time.
  ncyc.fill(ICYCP1);
  const StdTestSeams& seams = stdTestSeams();
  const int nthr = std::max(1, std::min(NSYSW, a.NTHRW));
#pragma omp parallel num_threads(nthr)
  {
    bool failedHere = false;  // a failed component ends this thread's block
#pragma omp for schedule(static)
    for (int k = 1; k <= NSYSW; ++k) {
      const size_t ik = static_cast<size_t>(k) - 1;
      // An OpenMP loop cannot be left with break, so the remaining turns of this thread are
      // skipped one by one; other threads carry on.
      if (failedHere) continue;
      T& rho = out.RHO.at(ik);
      measureComponent<T>(a, k, ncyc.at(ik), rho, status.at(ik));
      if (status.at(ik) == kApamgAllocFailed) {
        failedHere = true;
        continue;
      }
      // The hook works in double for both value types and is called from several threads at once.
      if (seams.factor) {
        double r = static_cast<double>(rho);
        seams.factor(k, r);
        rho = static_cast<T>(r);
      }
      // Only entry k is written, so the threads need no lock.
      STDMARK<T>(rho, a.NEQ.at(ik), a.N, CNVF0(k), NSOLBK(k));
    }
  }
  bool failed = false;
  for (int k = 1; k <= NSYSW; ++k) {
    const size_t ik = static_cast<size_t>(k) - 1;
    failed = failed || status.at(ik) == kApamgAllocFailed;
    // Run in component order after the threads have joined, this leaves ICYCP1 with the count of
    // the last cycled component, whatever the timing was.
    if (a.ISTUP.at(ik) >= kLowestCycled) ICYCP1 = ncyc.at(ik);
  }
  if (failed) {
    ITSTCOD = kApamgAllocFailed;
    // F and P are not set on this path, so the caller must look at ITSTCOD first.
    return;
  }
  STDSUMS(CNVF0.data(), NSOLBK.data(), NSYSW, a.N, out.F, out.P);
}

// The template bodies live in this source file, so both value types are instantiated here for
// callers elsewhere to link against.
template void STDLOOP<float>(const StdLoopArgs&, int&, StdLoopResult<float>&, int&);
template void STDLOOP<double>(const StdLoopArgs&, int&, StdLoopResult<double>&, int&);
template void STDMARK<float>(const float&, const int&, const int&, double&, int&);
template void STDMARK<double>(const double&, const int&, const int&, double&, int&);

}  // namespace amg
