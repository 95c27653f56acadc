// The block-diagonal preconditioner step with the solution components solved side by side
// (SPAMGINTRPDO): every component k is gathered from R through ID<k>, solved on its own
// hierarchy of the context (status -110: division by the diagonal; -111: one symmetric
// Gauss-Seidel step in double precision; otherwise one partition-parallel V-cycle) and
// scattered into W. One template over the value type of the hierarchy; the components are
// handed to the threads of three regions over the positions of IPORD (largest first):
//
//   first region   positions 1 .. NSYS - t3, t1 = min(NSYS, NTHREAD) outer threads, each
//                  component with NTHBK(k) inner threads; a component that finishes holding
//                  more than g threads (NTHREAD > NSYS, m > 0) raises the stop flag, and the
//                  cycles running with g threads pause at their next poll
//   second region  positions NSYS - t2 + 1 .. NSYS, t2 threads: the paused cycles finished
//                  with g + m threads; run when the stop flag or a resume position is set
//   third region   positions NSYS - t3 + 1 .. NSYS, t3 threads: the smallest components, one
//                  outer thread each (run when t3 > 0)
//
// The three regions are stages of one region of the runtime's kept threads: each outer thread
// of a stage is a run of consecutive threads, and each component's inner threads a team of
// the first ones of its run (kernels/subteam.h), so no thread is started during an
// application. IDERROR is tested after each region: a 2001 from a component ends the later
// regions. The thread plan (NTHBK, IPORD, t1, t2, t3, g, m) is read, never written. Every cycle
// takes the parallel path, so W does not depend on the plan or on the threads the runtime
// grants: with fewer threads than the plan takes, the calling thread works through every
// position of each region alone.
//
// The 61 arguments travel in a record (argument number -> field): 1-3 the whole matrix, 6 N
// and 43 IHALFMX are not read and not carried; 4 W; 5 R; 7-12 NROW; 13-18 NNZ; 19-24 ISTUP;
// 25-30 LUFLAG; 31-36 NLEV; 37-42 MAPOFF; 44 ISIGN; 45 IAMGPRE; 46 NSYS; 47 (not read); 48
// ITRANS; 49 NTHREAD; 50 t3; 51 NPART; 52 t1; 53 t2; 54 g; 55 m; 56 NLVPT; 57 NPARMIN; 58
// NBNDSER; 59 NRSTMIN; 60 ITERINF; 61 IDERROR. Added for tests: a hook run at every poll of a
// component's cycle, and a record of what the regions did.
#pragma once

#include <array>
#include <atomic>
#include <functional>

namespace amg {

// What one application did (tests).
struct PdoTrace {
  bool secondRegion = false;           // the second region ran
  bool thirdRegion = false;            // the third region ran
  std::array<int, 6> pausedAt{};       // resume position left by the first region, per component
  std::array<int, 6> solvedInRegion{}; // the region that scattered the component (0: none)
  int stopFlagAfterFirst = 0;
};

struct PdoArgs {
  double* W = nullptr;
  const double* R = nullptr;
  std::array<int, 6> NROW{}, NNZ{}, ISTUP{}, LUFLAG{}, NLEV{}, MAPOFF{};
  const int* ISIGN = nullptr;  // per component: non-zero gathers the component negated
  int IAMGPRE = 0;
  int NSYS = 2;
  int ITRANS = 0;
  int NTHREAD = 2;
  int NTHL = 0;  // t3
  int NPART = 0;
  int NTH1 = 2;  // t1
  int NTH2 = 0;  // t2
  int NTHG = 1;  // g
  int NTHM = 0;  // m
  int NLVPT = 0;
  int NPARMIN = 3000;
  int NBNDSER = 3000;
  int NRSTMIN = 1000;
  int ITERINF = 0;
  int* IDERROR = nullptr;
  // Tests: run at every poll of component k's cycle, with the stop flag it is about to read.
  const std::function<void(int k, const std::atomic<int>& stop)>* pollHook = nullptr;
  PdoTrace* trace = nullptr;
};

template <class T>
void PAMGINTRPDO(const PdoArgs& a);

void SPAMGINTRPDO(const PdoArgs& a);

}  // namespace amg
