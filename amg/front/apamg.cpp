// The library entry APAMG and its wrapper APAMGW.
#include "amg/apamg.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string_view>

#include "front/alloc.h"
#include "front/checks.h"
#include "front/context.h"
#include "front/interfaces.h"
#include "front/params.h"
#include "front/release.h"
#include "front/reports.h"
#include "front/screen.h"
#include "front/solvers.h"
#include "front/threads.h"
#include "unitio/fview.h"

namespace {

using namespace amg;

float cpuSeconds() {
  return static_cast<float>(std::clock()) / static_cast<float>(CLOCKS_PER_SEC);
}

// The wall clock as a count and its rate per second.
void wallClock(int64_t& count, int64_t& rate) {
  using Clock = std::chrono::steady_clock;
  count = static_cast<int64_t>(Clock::now().time_since_epoch().count());
  rate = static_cast<int64_t>(Clock::period::den / Clock::period::num);
}

// One solve at a time: set while the entry runs.
class EntryGuard {
 public:
  explicit EntryGuard(AmgContext& C) : C_(C) {
    assert(!C_.inEntry && "APAMG called while a solve runs");
    C_.inEntry = true;
  }
  ~EntryGuard() { C_.inEntry = false; }
  EntryGuard(const EntryGuard&) = delete;
  EntryGuard& operator=(const EntryGuard&) = delete;

 private:
  AmgContext& C_;
};

}  // namespace

void APAMG(double* A, double* X, double* B, const int* IA, int* JA, const int& N, const int& NNZ,
           int* IU, const int* NODENO, int& MAXITER, double& TOLRRSD, double& TOLRCHG,
           const int& ISOLVER, const int& ITERINF, const int& IDIFFP1, const int& IDIFFP2,
           double& REVLOPT, const int& NSYS, const int& IAMGPRE, int& IHALFMX, const int& NTHREAD,
           const int& IPSETUP, const int& ICNVTST, const int& ICNVCRT, int& IDERROR) {
  AmgContext& C = amgContext();
  const EntryGuard entry(C);
  // The caller's thread count and nesting come back on every return.
  const OmpStateGuard ompState;

  // 1.
  IDERROR = 0;
  const float cpu0 = cpuSeconds();
  int64_t count0 = 0, rate = 1;
  wallClock(count0, rate);

  // The entry's own arrays, and the status and label of a failed allocation of one of them.
  Alloc1<int> IOPT, IUNKNEW, IDNGTV;
  int ISTAT = 0;
  std::string_view failedLabel;
  const auto allocate = [&](Alloc1<int>& x, int64_t n, std::string_view label) {
    ISTAT = x.allocate(n, label);
    if (ISTAT != 0) failedLabel = label;
    return ISTAT == 0;
  };

  // Working parameters of the run.
  int IPREC = 0, NSYSW = 0, IAMGPW = 0, IDFCLS = 0, IDFSTR = 0, IDFP2W = 0, IHIERBK = 0;
  int ISETP1 = 0, ISETP2 = 0, ICYCP1 = 0, ISETP3 = 0, ISETP4 = 0;
  int INEGFLG = 0, NNEGDG = 0, ITSTCOD = 0;
  bool signsFlipped = false;  // A and B negated because every diagonal is negative
  int NTHRW = 1, NSYSPAR = 0, NROWPAR1 = 0, NROWPAR2 = 0, NROWPAR3 = 0;
  float REVLOPW = 0.0f;
  const int NP1 = N + 1;
  const bool amgSolver = isAmgSolver(ISOLVER);

  // Steps 2 to 15; a return is the end of the run (step 16).
  const auto run = [&] {
    // 2.
    if (!allocate(IOPT, 5, "APAMG IOPT")) return;
    IOPT.fill(0);
    // 3.
    CHKINPUT(IDERROR, NSYS, ISOLVER, ITERINF, MAXITER, NTHREAD, IPSETUP, ICNVCRT, ICNVTST, IAMGPRE,
             IDIFFP1, IDIFFP2, TOLRRSD, REVLOPT);
    if (IDERROR > 0) return;
    // 4.
    SETDEFPAR(ISETP1, ISETP2, ICYCP1, ISETP3, ISETP4, IHIERBK, ISOLVER, REVLOPW, REVLOPT, NSYSW,
              NSYS, IAMGPW, IAMGPRE, IDFCLS, IDFSTR, IDIFFP1, ICNVCRT, TOLRCHG, IPSETUP, ICNVTST,
              IOPT.data());
    // 5. NSYS matters to the AMG solvers only.
    if (amgSolver && (NSYS < 1 || NSYS > 6)) {
      IDERROR = kApamgBadNsys;
      if (ITERINF != -99) screenText("NSYS ERROR (IDERROR=601): NSYS MUST BE  0 < NSYS < 7.");
      return;
    }
    // 6.
    if (IHALFMX != 0 && IHALFMX != 1) {
      IDERROR = kApamgBadIhalfmx;
      if (ITERINF != -99) screenText("IHALFMX ERROR (IDERROR=602): IHALFMX MUST BE 0 OR 1.");
      return;
    }
    // 7.
    CHCKMATRIX(A, IA, JA, N, IHALFMX, IPREC, NNEGDG, ITERINF, IDERROR, NTHREAD, B, NNZ, NODENO, IU,
               NSYS);
    if (IDERROR > 0) return;
    // The BiCGStab solvers multiply with full rows.
    if (ISOLVER >= 4 && IHALFMX == 1) {
      IDERROR = kApamgBadIhalfmx;
      if (ITERINF != -99)
        screenText("IHALFMX ERROR (IDERROR=602): BICGSTAB SOLVERS NEED FULL ROWS (IHALFMX 0).");
      return;
    }
    // 8. One component with negative diagonals: IUNKNEW gives them a component of their own.
    if (NNEGDG > 0 && NSYS == 1 && amgSolver) {
      if (!allocate(IUNKNEW, N, "APAMG IUNKNEW")) return;
      IUNKNEW.fill(1);
    }
    // 9.
    if (!allocate(IDNGTV, 12, "APAMG IDNGTV")) return;
    IDNGTV.fill(0);
    NDIAGS(A, B, IA, IU, IUNKNEW.data(), IDNGTV.data(), N, NNZ, ISOLVER, NSYS, NSYSW, NNEGDG,
           INEGFLG, ITERINF, IDERROR);
    signsFlipped = NNEGDG == N;
    if (IDERROR > 0) return;
    // The hierarchy holds at most six components.
    if (INEGFLG == 2 && NSYSW > 6) {
      IDERROR = kApamgBadNsys;
      if (ITERINF != -99)
        screenText(
            "NSYS ERROR (IDERROR=601): MORE THAN 6 SOLUTION COMPONENTS AFTER SEPARATING NEGATIVE "
            "DIAGONALS");
      return;
    }
    // 10.
    IDFP2W = INEGFLG > 0 || IDIFFP2 == 1 || NSYS == 1 ? 1 : 0;
    // 11.
    if (ITERINF != -99) {
      WRITE(kScreen, "('SOLVER    : ',A15)", solverName(ISOLVER));
      WRITE(kScreen, "('NSYS                : ',I8)", NSYS);
      WRITE(kScreen, "('TOTAL NUMBER OF DFS : ',I8)", N);
      screenDashes();
    }
    // 12.
    if (NSYS == 1 && INEGFLG == 1) IAMGPW = 0;
    if (NSYS >= 2 && ISOLVER == 6 && IAMGPW == 0) IAMGPW = 2;
    // 13.
    SETTHREADS(NTHREAD, NTHRW, IAMGPW, NSYSPAR, ISOLVER, NSYSW, IHALFMX, N, NROWPAR1, NROWPAR2,
               NROWPAR3);
    // 14.
    if (ISOLVER <= 3)
      IPREC = IPREC == 2 || IAMGPW != 0 ? 2 : 1;
    else
      IPREC = NSYSW != 1 || IPREC == 2 || IDIFFP2 != 0 ? 2 : 1;
    // 15.
    F1<int> OPT(IOPT.data(), 5);
    if (amgSolver && (OPT(3) == 0 || OPT(3) == 1) && OPT(4) == 1 && NSYS >= 2) {
      AMGSTDINTER(A, JA, IA, IU, NP1, NNZ, N, ISOLVER, IPREC, IDNGTV.data(), IAMGPW, IHALFMX, NSYSW,
                  IDFSTR, IDFP2W, IHIERBK, IDFCLS, ISETP1, ISETP3, ISETP4, ICYCP1, ISETP2, ITERINF,
                  REVLOPW, ICNVCRT, ITSTCOD, NODENO, NTHRW, NSYSPAR, NROWPAR1, NROWPAR2, NROWPAR3,
                  IOPT.data());
      if (ITSTCOD > 0) {
        // The solve is skipped, and the test's code is the run's: a 2001 then releases the
        // library's arrays as any other 2001 does.
        if (ITSTCOD == kApamgTestFailed && ITERINF != -99) screenText("CONVERGENCE TEST: FAIL");
        IDERROR = ITSTCOD;
        return;
      }
      if (ITERINF != -99) screenText("CONVERGENCE TEST: PASS");
      // The solve restores the hierarchy the test built.
      OPT(3) = OPT(3) == 0 ? 3 : 2;
    }
    const int* IUW = INEGFLG == 1 ? IUNKNEW.data() : IU;
    if (ISOLVER <= 3)
      CGINTERBK(B, X, A, TOLRRSD, TOLRCHG, JA, IA, IUW, MAXITER, NP1, NNZ, N, ISOLVER, IPREC,
                IDNGTV.data(), IAMGPW, IHALFMX, NSYSW, IDFSTR, IDFP2W, IHIERBK, IDFCLS, ISETP1,
                ISETP3, ISETP4, ICYCP1, ISETP2, ITERINF, REVLOPW, ICNVCRT, IDERROR, NODENO, NTHRW,
                NSYSPAR, NROWPAR1, NROWPAR2, NROWPAR3, IOPT.data());
    else
      BICGSTABINTER(B, X, A, TOLRRSD, TOLRCHG, JA, IA, IUW, MAXITER, NNZ, N, ISOLVER, IPREC,
                    IDNGTV.data(), IAMGPW, NSYSW, IDFSTR, IDFP2W, IHIERBK, IDFCLS, ISETP1, ISETP3,
                    ISETP4, ICYCP1, ISETP2, ITERINF, REVLOPW, ICNVCRT, IDERROR, NODENO, NTHRW,
                    NSYSPAR, NROWPAR1, NROWPAR2, NROWPAR3, IOPT.data());
  };
  run();

  // 16.1 Every diagonal was negative: the signs of A and B flipped back.
  if (signsFlipped) {
    F1<double> AV(A), BV(B);
    for (int i = 1; i <= NNZ; ++i) AV(i) = -AV(i);
    for (int i = 1; i <= N; ++i) BV(i) = -BV(i);
  }
  // 16.2 A failed allocation of the entry's own arrays: the allocation-failure stop. Should
  // it return, the run fails as after any failed allocation.
  if (ISTAT != 0) {
    ALLOCCHK(failedLabel, ISTAT, ITERINF);
    IDERROR = kApamgAllocFailed;
  }
  // 16.3
  if (IDERROR >= 2000) {
    IOPT.release();
    IUNKNEW.release();
    IDNGTV.release();
    if (IDERROR == kApamgAllocFailed) {
      if (!amgSolver)
        FREEJSALL();
      else if (IPREC == 2)
        DFREEALL();
      else
        SFREEALL();
    }
    IDERROR = kApamgAllocFailed;
    return;
  }
  // 16.4 A warning of the multigrid test is the result of a solve that ended with 0.
  if ((IPSETUP == 0 || IPSETUP == 1) && IOPT.allocated() && IOPT(4) == 1 && IDERROR == 0)
    IDERROR = ITSTCOD;
  // 16.5
  IUNKNEW.release();
  IDNGTV.release();
  IOPT.release();
  // 16.6
  if (IDERROR <= 0) {
    const float cpu = cpuSeconds() - cpu0;
    int64_t count = 0, rate1 = 1;
    wallClock(count, rate1);
    const float wall =
        static_cast<float>(static_cast<double>(count - count0) / static_cast<double>(rate));
    PRTTIME(ITERINF, ICNVCRT, MAXITER, cpu, wall, TOLRRSD, TOLRCHG);
    REVLOPT = static_cast<double>(REVLOPW);
  }
}

void APAMGW(double* A, double* X, double* B, const int* IA, int* JA, const int& N, const int& NNZ,
            int* IU, int& MAXITER, double& TOLRRSD, double& TOLRCHG, const int& ISOLVER,
            const int& ITERINF, const int& IDIFFP1, const int& IDIFFP2, double& REVLOPT,
            const int& NSYS, const int& IAMGPRE, int& IHALFMX, const int& ICNVCRT, int& IDERROR) {
  Alloc1<int> NODENO;
  constexpr std::string_view kLabel = "APAMGW NODENO";
  if (const int ist = NODENO.allocate(N, kLabel); ist != 0) {
    ALLOCCHK(kLabel, ist, ITERINF);
    IDERROR = kApamgAllocFailed;
    return;
  }
  NODENO.fill(0);
  const int nthread = 1, ipsetup = 0, icnvtst = 0;
  APAMG(A, X, B, IA, JA, N, NNZ, IU, NODENO.data(), MAXITER, TOLRRSD, TOLRCHG, ISOLVER, ITERINF,
        IDIFFP1, IDIFFP2, REVLOPT, NSYS, IAMGPRE, IHALFMX, nthread, ipsetup, icnvtst, ICNVCRT,
        IDERROR);
}
