// NSOLVE 3: one assembled system of the engine solved by the multigrid library.
//
// The penalty-fixed equations (diagonal above kExtFixedDiag) are solved at once as right-hand
// side over diagonal and squeezed out of the matrix in place: the library sees the free
// equations only, renumbered by rank, with their couplings to fixed values moved to the
// right-hand side, and for each equation its solution component and node. These come from
// the engine's freedom table when the engine has given it (SolamgFreedoms): each freedom in
// use is one component (the warping freedom shares the sixth), and a node's equations share
// its node number. Without it, from the equation's place in the engine's numbering (NSYS
// equations per node: 6 below KMODEL 3, else 3; a system that is not whole nodes of NSYS is
// one component). The arguments are those of SOLEXT
// (equations/solext.h), and so are the fixed values, the empty right-hand side and the rules
// by which IA, JA and AK are restored; where they are not, they hold the compressed system on
// return, as B always does. X comes back in the engine's numbering. A system of fixed
// equations only is solved without the library. A failure of the library writes messages
// 200054 (its error code, iterations and residual) and 306080 and stops the run; allocation
// failures stop it through ALCSTP, the library's through solamgAllocStop.
#pragma once

#include "amg/apamg.h"
#include "equations/solext.h"

// The library's settings of SOLAMG's call: AMG-preconditioned conjugate gradients, the
// coarsening selector, the double-precision hierarchy for BiCGStab and the set-up parameter
// (2.2 in single precision), upper triangle only, nothing kept between solves, the
// relative-residual test alone (2.5e-8 in single precision).
struct SolamgSettings {
  static constexpr int MAXITER = 1000000, ISOLVER = 3, IDIFFP1 = 35, IDIFFP2 = 1, IAMGPRE = 0,
                       IHALFMX = 1, IPSETUP = 0, ICNVTST = 0, ICNVCRT = 0;
  static constexpr double TOLRRSD = kExtResidualFactor, REVLOPT = 2.200000047683716;
};

// The library's report level (ITERINF) for the engine's AMG information level: -99 nothing,
// 0 its normal lines, 1 detail lines; higher levels of the engine's setting ask for the most
// it has.
int solamgInfoLevel(int IAMGIN);

void SOLAMG(const int& NSOLVE, const int& MODEX, const int& ITOPT, const int& KMODEL,
            const int& NLC, const int& N, const int& NNZ, int* IA, int* JA, double* AK, double* B,
            double* X, int& NTHRD);

// The stop hook SOLAMG installs in the library, for its failed allocations: ALCSTP on the
// engine's own thread. On a thread of a parallel region, where nothing may unwind, ALCSTP's
// output is written once (under a lock; other failing threads wait for the end) and the run
// ends there with status 1 as the program entry ends it after an engine stop.
[[noreturn]] void solamgAllocStop(const char* label, int status);

// The library entry SOLAMG calls: APAMG, unless a test has put a double in its place.
// Returns the entry used before.
using ApamgEntry = decltype(&APAMG);
ApamgEntry solamgSetEntry(ApamgEntry entry);

// The engine's freedom table ID(NSF, NSN) (the equation number of each freedom of each node,
// 0 for none) for the SOLAMG calls made while the object lives.
class SolamgFreedoms {
 public:
  SolamgFreedoms(const int* ID, int NSF, int NSN);
  ~SolamgFreedoms();
  SolamgFreedoms(const SolamgFreedoms&) = delete;
  SolamgFreedoms& operator=(const SolamgFreedoms&) = delete;
};
