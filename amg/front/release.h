// Release of the library-wide arrays: at the end of an AMG solve (DFREEAMG, SFREEAMG, called by
// the Krylov drivers) and after a failed reallocation of the set-up (IDERROR 2001: the entry
// calls the ...ALL routine of the solver family in use). Releasing an unallocated array does
// nothing, so none of them can fail.
#pragma once

namespace amg {

// Jacobi/SSOR solvers: of AMGHIERIDX the equation lists ID1-6 and the patterns IA1-6, JA1-6;
// of JSGRAPH the partition NGP, IDGPF, IDGPL.
void FREEJSALL();
// End of an AMG solve, double precision: every array of DAMGHIER, AMGHIERIDX, AMGLUFAC,
// AMGPARTN, AMGBLKMTX, AMGTRANSF and the cycle's work vectors AMGCYCWORK (the partition of the
// Jacobi/SSOR solvers, JSGRAPH, stays).
void DFREEAMG();
// The same with SAMGHIER in place of DAMGHIER, and the double copies of AMGSGSWORK.
void SFREEAMG();
// AMG solvers, double precision: every array of DAMGHIER, AMGHIERIDX, AMGLUFAC, AMGPARTN,
// AMGBLKMTX, AMGTRANSF, AMGCYCWORK and JSGRAPH.
void DFREEALL();
// AMG solvers, single precision: the same with SAMGHIER and AMGSGSWORK in place of DAMGHIER.
void SFREEALL();

}  // namespace amg
