// The double-precision preconditioner application, one vector R into Z, by the type-by-type
// sweep over the solution types 1 .. NSYS:
//
//   IAMGPRE 0   block Jacobi: every type solved once with its own part of R
//   IAMGPRE 1   symmetric block Gauss-Seidel: solves 1, 2, .., n, then n, n-1, .., 1 with the
//               types of status -110 left out of the second half
//   IAMGPRE 2   the forward sweep only
//
// The block solve of type k goes by its set-up status: -110 divides RHS_k by the diagonal
// A_k(i); -111 runs the Gauss-Seidel step of the type's level-1 matrix (UVAL_k zeroed at the
// type's first solve of the call: DGSSWEEP); any other status runs one V-cycle: DSOL_AMG for the
// one-thread form, else DSOL_AMGP with the type's thread share and the stop cells. Tests may put
// their own block solves in precondBlockSolvers() (used in place of the library's when set);
// every block solve is reported to the hook onSolve, if one is set.
//
// With upper-half storage and a coupled sweep, FSUM (N entries) is cleared at the start of
// each sweep and every type's values are scattered into it right after its solve (or, for a
// type kept in the backward sweep, at its turn), whatever path the next target takes.
#pragma once

#include <array>
#include <atomic>
#include <functional>

namespace amg {

struct PrecondArgs;

// The stop-and-resume cells a V-cycle receives: it stops at its next check point when it runs
// on exactly NTHSTD threads and ISTOPF is 2, recording where in IRES (0: completed or not
// begun) and IDONE, and is later called again with the same cells to continue. IPARSW is the
// cycle's serial switch: with one thread, 0 selects the serial cycle (the one-thread form
// only: with thread partitions the serial and the partition-parallel cycles differ in their
// last bits, so every thread count of the parallel application takes the parallel cycle).
struct CycleCells {
  std::atomic<int>* ISTOPF = nullptr;
  int* IRES = nullptr;
  int* IDONE = nullptr;
  int NTHSTD = 0;
  int IPARSW = 1;
};

// Test seams: a set member replaces the library's routine.
struct PrecondBlockSolvers {
  // One V-cycle (or its continuation) of type k on the level-1 RHS_k into UVAL_k, with T
  // threads.
  std::function<void(const PrecondArgs& P, int k, int T, CycleCells& cells, int& IDERROR)>
      cycle;
  // The Gauss-Seidel step of type k (forward sweep up to LEND_k when P.IAMGPRE is 0).
  std::function<void(const PrecondArgs& P, int k, int& IDERROR)> gssweep;
  // Called with k before every block solve.
  std::function<void(int k)> onSolve;
  // Called at every poll of the library's partition-parallel cycle of type k running on T
  // threads, with the stop flag the cycle is about to read.
  std::function<void(int k, int T, const std::atomic<int>& stop)> onPoll;
};
PrecondBlockSolvers& precondBlockSolvers();

// Puts the block solvers back at the end of a scope.
class PrecondSolversGuard {
 public:
  PrecondSolversGuard() : saved_(precondBlockSolvers()) {}
  ~PrecondSolversGuard() { precondBlockSolvers() = saved_; }
  PrecondSolversGuard(const PrecondSolversGuard&) = delete;
  PrecondSolversGuard& operator=(const PrecondSolversGuard&) = delete;

 private:
  PrecondBlockSolvers saved_;
};

// The words of one application (a record for the 61 and 51 arguments; the hierarchy and
// partition arrays are the context's).
struct PrecondArgs {
  const double* A = nullptr;  // the whole system, rows grouped by type when coupled
  const int* IA = nullptr;
  const int* JA = nullptr;
  double* Z = nullptr;
  const double* R = nullptr;
  int N = 0;
  std::array<int, 6> NEQ{}, NNZ{}, ISTUP{}, LUFLAG{}, NLEV{}, IMAPOFF{};
  int IHALFMX = 0;
  const int* IDNGTV = nullptr;
  int IAMGPRE = 0;
  int NSYS = 1;
  int ICONTROL = 1;  // handed to the cycle, not read
  int ITRMOD = 0;
  int NTHREAD = 1;
  int NP = 1;        // part count of the thread partitions
  int LP = 0;        // levels with thread partitions
  std::array<int, 3> NLIM{};  // row-count thresholds of the parallel cycle
  // The side-by-side split (block Jacobi over several types; NTHBK and IPORD of AMGPARTN).
  int NLEFT = 0, NTEAM1 = 1, NTEAMR = 0, NTHSTD = 1, NTHXTR = 0;
  int ITERINF = 0;
};

// The sweep on NTHREAD threads for every kernel, update and cycle (the type-by-type path of
// the parallel application). Z is written as each type is solved. Returns at the first 2001.
// The cycles get a local serial switch of 1 and stop cells at rest.
void applyBySweep(const PrecondArgs& P, int& IDERROR);

// Block Jacobi with the types side by side, in up to three stages, each a parallel region
// over the types in the order IPORD, every type with its NTHBK threads:
//   first stage   NTEAM1 threads, the NSYS - NLEFT largest types; a type with more than
//                 NTHSTD threads that finishes sets ISTOPF = 2 (when NTHREAD > NSYS and
//                 NTHXTR > 0), which stops the cycles running on NTHSTD threads
//   resume stage  when ISTOPF was set: NTEAMR threads, the stopped types continue with
//                 NTHSTD + NTHXTR threads
//   second stage  NLEFT > 0: NLEFT threads, the NLEFT smallest types
// Every cycle is the partition-parallel one, whatever the thread count and the pause
// switch NTHXTR. A type is scattered into Z when its cycle has completed. After a stage with a failure the
// later stages are not run. The same Z as the type-by-type sweep, bit for bit.
void applySideBySide(const PrecondArgs& P, int& IDERROR);

// The one-thread application: the same sweep with Z written at the end, UVAL only for a
// coupled sweep (and for the types of status -110); with one type of status -110 Z is R
// divided by the diagonal.
void applyOneThread(const PrecondArgs& P, int& IDERROR);

// The parallel application: block Jacobi over several types side by side, any other case
// by the sweep. The caller's NTHXTR is read, never changed.
void DPAMGINTRPDO(const double* A, const int* IA, const int* JA, double* Z, const double* R,
                  const int& N, const int& NEQ1, const int& NEQ2, const int& NEQ3,
                  const int& NEQ4, const int& NEQ5, const int& NEQ6, const int& NNZ1,
                  const int& NNZ2, const int& NNZ3, const int& NNZ4, const int& NNZ5,
                  const int& NNZ6, const int& ISTUP1, const int& ISTUP2, const int& ISTUP3,
                  const int& ISTUP4, const int& ISTUP5, const int& ISTUP6, const int& LU1,
                  const int& LU2, const int& LU3, const int& LU4, const int& LU5,
                  const int& LU6, const int& NLEV1, const int& NLEV2, const int& NLEV3,
                  const int& NLEV4, const int& NLEV5, const int& NLEV6, const int& IMAPOFF1,
                  const int& IMAPOFF2, const int& IMAPOFF3, const int& IMAPOFF4,
                  const int& IMAPOFF5, const int& IMAPOFF6, const int& IHALFMX,
                  const int* IDNGTV, const int& IAMGPRE, const int& NSYS, const int& ICONTROL,
                  const int& ITRMOD, const int& NTHREAD, const int& NLEFT, const int& NP,
                  const int& NTEAM1, const int& NTEAMR, const int& NTHSTD, int& NTHXTR,
                  const int& LP, const int& NLIM1, const int& NLIM2, const int& NLIM3,
                  const int& ITERINF, int& IDERROR);

// The one-thread application with the first 49 arguments of DPAMGINTRPDO.
void DPAMGINTR(const double* A, const int* IA, const int* JA, double* Z, const double* R,
               const int& N, const int& NEQ1, const int& NEQ2, const int& NEQ3, const int& NEQ4,
               const int& NEQ5, const int& NEQ6, const int& NNZ1, const int& NNZ2,
               const int& NNZ3, const int& NNZ4, const int& NNZ5, const int& NNZ6,
               const int& ISTUP1, const int& ISTUP2, const int& ISTUP3, const int& ISTUP4,
               const int& ISTUP5, const int& ISTUP6, const int& LU1, const int& LU2,
               const int& LU3, const int& LU4, const int& LU5, const int& LU6,
               const int& NLEV1, const int& NLEV2, const int& NLEV3, const int& NLEV4,
               const int& NLEV5, const int& NLEV6, const int& IMAPOFF1, const int& IMAPOFF2,
               const int& IMAPOFF3, const int& IMAPOFF4, const int& IMAPOFF5,
               const int& IMAPOFF6, const int& IHALFMX, const int* IDNGTV, const int& IAMGPRE,
               const int& NSYS, const int& ICONTROL, const int& ITRMOD, const int& NTHREAD,
               const int& ITERINF, int& IDERROR);

}  // namespace amg
