// Release of the library-wide arrays after a failed reallocation of the set-up (IDERROR 2001):
// the entry calls the one of the solver family in use. Releasing an unallocated array does
// nothing, so none of them can fail.
#pragma once

namespace amg {

// Jacobi/SSOR solvers: of AMGHIERIDX the equation lists ID1-6 and the patterns IA1-6, JA1-6;
// of JSGRAPH the partition NGP, IDGPF, IDGPL.
void FREEJSALL();
// AMG solvers, double precision: every array of DAMGHIER, AMGHIERIDX, AMGLUFAC, AMGPARTN,
// AMGBLKMTX, AMGTRANSF and JSGRAPH.
void DFREEALL();
// AMG solvers, single precision: the same with SAMGHIER in place of DAMGHIER.
void SFREEALL();

}  // namespace amg
