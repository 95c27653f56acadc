// The threads of a solve shared among the solution components, and the part counts of the
// thread partitions. Pure integer functions of their arguments.
//
// Part counts follow the problem, not the machine: every part count these routines return is
// formed from a nominal thread count that the callers pass (NOMINALTHREADS of the system's
// size), while the real thread count only sizes the teams (NTHBK, NTHSTUP). NPARTMIN returns
// a part count only, so its callers pass the nominal count as its NTHREAD.
#pragma once

namespace amg {

// The nominal thread count of a system of NEQ equations: 16 from 1000 equations on, else 1.
int NOMINALTHREADS(int NEQ);

// NPART = 1 when NREQ <= 0, else min(NTHREAD, NPMAX).
void NPARTMIN(const int& NREQ, const int& NTHREAD, int& NPART, const int& NPMAX);

// First shares in component order: NTHBK(1 .. NCOMP) from NTHREAD, and the part count NP =
// min(largest share, NPMAX) with the shares formed from NTHNOM. With IAMGPRE > 0 or one
// component NTHBK stays 0 and NP = min(NPMAX, NPART).
void NTHSPLIT(const int& NCOMP, const int& NTHREAD, const int& NPMAX, int* NTHBK, const int& NPART,
              int& NP, const int& IAMGPRE, const int& NTHNOM);

// Ranks the components by NSIZE1 .. NSIZE6 (largest first, the lowest number on ties):
// IPORD(i) = the component ranked i; NTHSTUP(k) = threads of component k for the stage that
// sets the components up side by side (NTHREAD - 1 shared, the largest takes the remainder;
// one each when there are at least that many components). Negative sizes count as 0.
void NTHBKORD(const int& NCOMP, const int& NTHREAD, int* NTHSTUP, int* IPORD, const int& NSIZE1,
              const int& NSIZE2, const int& NSIZE3, const int& NSIZE4, const int& NSIZE5,
              const int& NSIZE6);

// The final shares: NTHBK holds the size estimates on entry (negative ones count as 0) and the
// shares from NTHREAD on return, IPORD the ranking; NCLAST, NCBASE, NTHBASE, NTHADD tell the
// solution phase how the components are grouped; NP = min(largest share, NPMAX) with the shares
// formed from NTHNOM. With IAMGPRE > 0 or one component: NTHBK(1 .. NCOMP) = NTHREAD, NP =
// min(NPMAX, NPART), IPORD and the grouping numbers untouched.
void NTHBKORD2(const int& NCOMP, const int& NTHREAD, const int& NPMAX, int* IPORD, int* NTHBK,
               int& NCLAST, int& NCBASE, int& NTHBASE, int& NTHADD, const int& NPART, int& NP,
               const int& IAMGPRE, const int& NTHNOM);

}  // namespace amg
