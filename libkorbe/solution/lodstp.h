// Load-step control: how far a step goes and how the load follows it.
//
// LODSTP runs in three modes: 0 sets up the step (the load level of a load-controlled static
// step, or the time step, the time-integration constants and the load at the new time of a
// time-dependent analysis); 1 the predictor increment of the load factor under displacement,
// automatic or arc-length control; 2 the corrector of every equilibrium iteration. Modes 1 and
// 2 expect DISLI to hold the solution for the out-of-balance load and RE the solution for the
// reference load R. The load-time curve TIMFUN is declared in solution/timfun.h.
#pragma once

// NODEXT (NSN), ID (NSF, NSN), IDOF (7): the nodes; RFAC (NSTEP): the step factors; the vectors
// R, REXT, RE, DISP, DISPI, DISLI, VEL, ACC have NEQ values; TCURVE holds NPTC (time, value)
// pairs. IULO and INDLO are the load file's unit and block index. IEQC is the controlled
// equation (0 until chosen), LIMEQ1 and LIMEQ2 the requested node label and freedom row
// (LIMEQ1 becomes the node's position). ITER (the iteration counter) and NWPR are passed on.
// Reads IDYN, TCUR (TIME), DELTA, ALPHA, THETA, C1 to C3 (DYNDAT) and writes TCUR, TINTEG.
// Mode 2 with arc length writes its line on the summary unit; a retake sets ICONV -3.
void LODSTP(const int* NODEXT, const int* ID, double* RFAC, double* R, double* REXT, double* RE,
            const double* DISP, const double* DISPI, double* DISLI, double* VEL, double* ACC,
            double* TCURVE, const int& NSN, const int& NSF, const int& NLC, const int& NPTC,
            const int* IDOF, const int& IULO, int* INDLO, const int& NEQ, const int& NSTEP,
            int& IEQC, int& ITOPT, double& RHO, const double& RHOMAX, double& DRHO,
            const double& DETK, double& ARCL2, const int& NEGPV, const int& INCIS,
            const int& KINIT, int& LIMEQ1, int& LIMEQ2, const int& KSTEP, const int& ITER,
            const int& NWPR, int& ICONV, const int& MODE);

// Keeps a load-controlled static step (ITOPT 1) from passing RHOMAX: when |RHOT| > RHOMAX the
// excess e = ||RHOT| - RHOMAX| (signed like RFAC(KSTEP)) is cut from RFAC(KSTEP), less a factor
// of 1 - 1e-10; when what is left is less than a tenth of the old factor and a next step
// exists, the cut part replaces RFAC(KSTEP + 1); RHOT becomes RHOMAX with its own sign.
void INCLIM(const int& ITOPT, double* RFAC, double& RHOT, const double& RHOMAX,
            const int& KSTEP, const int& NSTEP);

// The step-dependent time-integration constants A0, A1, A2, A5, A6, A7, A9, A10 for the time
// step DT of the scheme IDYN (2 Newmark with DELTA and ALPHA, 3 Wilson-theta with THETA) into
// A (A(k + 1) is Ak); A3, A4 and A8 are copied from C1, C2, C3.
void integrationConstants(int IDYN, double DT, double DELTA, double ALPHA, double THETA,
                          double C1, double C2, double C3, double* A);
