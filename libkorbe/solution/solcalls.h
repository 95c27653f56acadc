// The routines of other parts of the engine through which the solution phase factorises,
// solves and iterates, in one table, so that a test can put recording doubles in their place.
// The default entries are the routines themselves.
#pragma once

#include "equations/eqsolv.h"
#include "equations/solamg.h"
#include "equations/solext.h"
#include "solution/dynup.h"
#include "solution/eqiter.h"
#include "solution/skysol.h"
#include "solution/sspace.h"

struct SolutionCalls {
  // Factorisations and solvers by NSOLVE: 0 skyline, 1 incomplete-factorisation CG, 2 Jacobi
  // CG, 3 multigrid library, 5 solver family.
  decltype(&SKYFAC) skyfac;
  decltype(&SKYSOL) skysol;
  decltype(&PRECFA) precfa;
  decltype(&PCGSOL) pcgsol;
  decltype(&PCGJAC) pcgjac;
  decltype(&SOLAMG) solamg;
  decltype(&SOLEXT) solext;
  // Incremental, dynamic and eigenvalue analyses.
  decltype(&EQITER) eqiter;
  decltype(&DYNUP1) dynup1;
  decltype(&DYNUP2) dynup2;
  decltype(&DYNUP3) dynup3;
  decltype(&SSPACE) sspace;
};

// The table in use; a null pointer restores the default one.
const SolutionCalls& solutionCalls();
void setSolutionCallsForTest(const SolutionCalls* calls);
