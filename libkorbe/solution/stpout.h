// The step results listing: the step's heading and data block, the joint tables with their
// extremes, the support reactions, and the records of the post-processing file.
//
// Node-wise arrays are indexed by the node's position n = 1 .. NSN in the node list: NODEXT
// (external numbers), ID (NSF, NSN) the equation numbers (a negative entry is a slave equation,
// taken by its absolute value), IDSET the local-axes set (0: global axes) and DIRCOS nine
// direction cosines per set (row i of set k: local axis i in global components). IDOF(k) is the
// position (1 .. 7) of freedom k among X, Y, Z, their rotations and warping; a row holds seven
// values when IDOF(7) is not 0, else six. Listed values are in global axes; with a projection
// axis (KMPNEG, the axis OUTDIR of DYNDAT) the translations are projected onto the plane normal
// to it. Values below 1e-30 in magnitude are listed and stored as 0.
#pragma once

#include "control/blocks.h"

// One joint table of V (NEQ values by equation) on IOUT: every node a row, wide (E18.8) under
// the summary condition (LSTOP true or MODEX 2), narrow (E18.4) otherwise, and none when IPRSUP
// is not 0. Under the summary condition MINNOD/MINVAL and MAXNOD/MAXVAL receive the extremes of
// the three translations (of equal values the first node; 0 and +-1e50 without nodes). B
// (NSF, NSN) receives the listed values of every node.
void JNTOUT(const int* NODEXT, const int* ID, const int* IDSET, const double* DIRCOS,
            const double* V, double* B, const int* IDOF, int* MINNOD, double* MINVAL,
            int* MAXNOD, double* MAXVAL, const int& MODEX, const int& LSTOP, const int& NSN,
            const int& NLA, const int& NSF, const int& M, const int& IOUT, const int& IPRSUP);

// The current external loads subtracted from F: the load vector of the step's load case (or
// of every load case at its load-time curve value in a time-dependent run, RHO receiving the
// last curve value) times RHO. R is a work vector of NEQ values, TCURVE room for one curve.
void LDVTIM(double* R, double* F, double* TCURVE, int* INDLO, const int& LINDLO, const int& IULO,
            const int& NEQ, const int& NWPR, const int& NLC, const int& IDYN, const double& TIME,
            const int& NPTC, const int& KSTEP, double& RHO, const int& IOUT, const int& INCIS);

// The listing of a step. MODE 1 (end of every step): the heading (the analysis title at step
// 1), the load-case line, the step data block, the joint displacements (record 6 KSTEP + 5 of
// the post-processing file), in dynamic runs the velocities and accelerations (records 6 KSTEP
// + 6 and + 7), and, unless MODEX is 2, the support reactions. MODE 2 (after the final pass
// of a linear run): the support reactions only. Under the summary condition the extremes and
// the reactions also go to the summary unit and the message system. DISPI is the output buffer
// (at least NSF x NSN values; in MODE 1 with KINIT > 0 and IDYN < 2 first added to DISP); FINT
// loses the current external loads; TPRINT accumulates the processor seconds. TITLES are the
// ten load-case titles. KNOTST 1 marks a step accepted without the equilibrium test.
void STPOUT(int* INDPP, const int* NODEXT, const int* ID, const int* KLT, const double* SPRING,
            const int* IDSET, const double* DIRCOS, double* DISPI, double* DISP,
            const double* VEL, const double* ACC, const double* DEFINI, double* FINT,
            double* TCURVE, const double* ROTS, const FixedText<80>* TITLES, const int& MODEX,
            const int& LSTOP, const int& NSN, const int& NBS, const int& NLA, const int& NSF,
            const int* IDOF, const int& IOUT, const int& IULO, const int& IUPO,
            const int& LINDPO, const int& LINDLO, const int& NEQ, const double& DETK,
            const int& NREF, const int& NITE, double& RHO, const int& KINIT, const int& NSTEP,
            const int& KSTEP, double& TPRINT, const int& NWPR, const int& KSTRA,
            const int& IEIG, const int& NLC, int* INDLO, const int& INCIS, const int& IDYN,
            const double& TIME, const int& NPTC, const int& NPRV, const int& NPRA,
            const int& KMODEL, const int& NSOLVE, const int& MODE, const int& KNOTST);

// Summary rows of the support reactions at most.
inline constexpr int kMaxSummaryReactions = 100;
