// The routines of the engine's run sequence beside its entry KORRUN (korbe/korrun.h): the
// end-of-run summary, the switch to a large-deflection solution after a buckling analysis and
// the progress hook.
#pragma once

#include <cstdint>

// The end-of-run summary on IOUT: the system data, the solution times of TIMES (20 entries)
// by phase, the solver lines by NSOLVE (three for 0, two for 1, one for 2 and above, none
// below 0), the eigenvalue and plotting times, and the total. TIMES(20) becomes the total of
// the run: TIMES(20) + TIMES(19) + TIMES(6).
void RUNSUM(const int& MAM, const int& MAXEL, const int& MAMAX, const int& IOUT, const int& IBW1,
            const int& IPF1, const int& NEQ, const int& NSOLVE, const int& NBLOCK, const int& MK,
            const double& BM, const int& NWK, const int& NWM, const int& ISTOR, const int& NFACT,
            const int& NREDS, const int& NEIGSO, const int& LSTSTP, const int& NITSUM,
            double* TIMES);

// After a buckling analysis with preload: reads the buckling load factors (record 9 of
// ".PO7") and, when the run switches, turns the state into a geometrically nonlinear
// incremental analysis with the first load step 0.2 |lambda 1|, marks every element group for
// large deflections, clears the displacements, saves and reloads the restart state and runs
// the solution phase again (its processor time added to TIMES(20)).
void LGDEFL(const int& MAMAX, int32_t* IA, double* A, const int& IKEEP);

// Whether LGDEFL switches: always in a two-run imperfection analysis (IMPRUN not 0), otherwise
// when 0 <= lambda 1 <= 1.5, or lambda 1 < 0 and 0 <= lambda 2 <= 1.5 (lambda 2 only when
// there are NROOT >= 2 factors). No switch without factors (NROOT < 1).
bool switchesToLargeDeflection(int IMPRUN, int NROOT, double lambda1, double lambda2);

// The progress hook: called with a percentage at fixed points of the run; does nothing.
void PRGHOK(const int& IPCT);
