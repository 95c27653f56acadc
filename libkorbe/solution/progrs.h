// Step acceptance and the job-progress table of the summary file.
#pragma once

// Runs at the end of every load or time step. An accepted step (ICONV >= 0) keeps its load
// level in RHOL(KSTEP) and RHOPRV, relaxes the iteration strategy and sizes the next step when
// RFAC(KSTEP + 1) is empty; a failed step (ICONV < 0) restores RHO (and the time) and chooses
// how it is repeated: a quarter of the arc length, another control mode, a stiffer strategy or
// a smaller factor. A load level beyond 1.005 RHOMAX (with INCIS 1) is cut back to RHOMAX and
// the step repeated (ICONV -1, no row). Otherwise one row and one message per attempt; the
// table heading before the first row of step 1.
//
// NODEXT (NSN), ID (NSF, NSN), IDOF: the nodes; RFAC, RHOL: per step; DISPI, DISLI, DISP: NEQ
// values; TITLE: the 80-character run title. LIMEQ1 (a node position) and LIMEQ2 (a freedom
// row) name the display freedom, IEQC the controlled equation; values out of their range show
// node 0 and a displacement of 0. KNOTST 1 marks a step accepted without the equilibrium test
// (iteration strategy 5 after repeated failures): the row is followed by a line saying so and a
// warning message. Arc-length retakes of one step are capped: after the tenth, or when the
// arc length falls below 1e-20, the run stops (engine error 69). Reads IDYN, the time TCUR and
// the last accepted time TLAST (DYNDAT).
void PROGRS(const int* NODEXT, const int* ID, double* RFAC, double* RHOL, const double* DISPI,
            const double* DISLI, const double* DISP, const char* TITLE, const int& MODEX,
            const int& NPRIN, const int& NSN, const int& NSF, const int* IDOF, const int& NEQ,
            const double& DETK, const int& NEGPV, const int& NSTEP, const double& DLMAX,
            const int& IEQC, int& NIREF, const int& ITEMAX, int& ITOPT, double& RHO,
            double& RHOPRV, int& NRETK, int& ICONV, const int& KINIT, const int& NSOLVE,
            const int& LIMEQ1, const int& LIMEQ2, const int& KSTEP, int& KNEWLD,
            const int& KNOTST, int& RETK, int& KSTRA, const int& NREF, const int& NITE,
            const double& RHOMAX, double& DRHO, const int& INCIS);

// Arc-length retakes of one step after which the run stops.
inline constexpr int kMaxArcRetakes = 10;
