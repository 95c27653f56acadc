// Multipoint constraint equations: the constraint workspace in the work array (the input of
// the constraint records is input/mpcinp.h), the connection tables and their constraint fill, the numbering and
// storage structure of the condensed system, and the condensation of matrix and right-hand
// side with the recovery of the slave values.
//
// A constraint equation k ties slave freedom MSLDOF(k) of node MSLNOD(k) to MNTERM(k) master
// terms: u(slave) = MPCCON(k) + sum over t of MCOEF(k, t) u(MMDOF(k, t) of node MMNOD(k, t)).
// The master tables have MPC rows (the declared count), NC = NMPC of them are used.
//
// Slaves are condensed out of the system: the free freedoms of the reduced nodes (every node
// that is not a fully constrained slave) get equations 1 .. NMEQ, the slave freedoms slave
// equations 1 .. NSEQ (ID holds -s until EQSHFT makes it -(NMEQ + s)). The SM zone holds, for
// every slave equation s, its couplings with free equations (run ISMZP(s-1)+1 .. ISMZP(s),
// columns ascending), the SS zone those with slave equations (ISSZP); an SM zone of length 1
// whose first column is 0 is empty.
//
// Tables are 1-based slices of A, two-dimensional ones column by column. Connection tables
// with R rows are fixed-width (R x NCONKB, entry (row, k) at row + (k - 1) R) for KMODEL
// below 4, compressed for KMODEL 4: words 1..R the row capacities, R+1..2R the row starts,
// the rows behind; every row ascending, ended by its first 0.
#pragma once

#include <cstdint>

#include "control/blocks.h"

// NMPC, the constraint equations that MPCINP generated: a spare word of MODSIZ (the restart
// file keeps it with its block).
inline int32_t& generatedConstraints() { return engineState().MODSIZ.SP6; }

// ---- workspace ----

// Lays out phase KODE (1 to 7; 8 to 10 nothing; 11 the overflow stop; any other value as 1)
// of the constraint workspace in A of LIMIT words: the slice starts and the current end go to
// MPCPTR, with the POINTR words of the node table (LCH), the node-number map (LINV), the
// order arrays (LADJ1, LADJ2), MAXA (LMA), IA, JA (LIA, LIAC) and MAM. Phase 2 also starts the
// element-group area (LNU0) behind the workspace. A layout beyond LIMIT stops the run
// (message 201430).
void MPCMEM(const int& KODE, const int& LIMIT, int32_t* A);

// The slices of the constraint data that the solution phase uses (after phase 7), located
// through MPCPTR and checked against A of MAMAX words. SMZ and SSZ are null for KMODEL 4,
// whose zone values the solution phase keeps outside A.
struct MpcArrays {
  int32_t *MSLNOD, *MSLDOF, *MNTERM, *MMNOD, *MMDOF;
  double *MPCCON, *MCOEF;  // MPCCON: 2 MPC reals, the constants then their save area
  int32_t *ISMZ, *ISMZP, *ISSZ, *ISSZP;
  double *SMZ, *SSZ;
  double *WMEQ, *WSEQ, *WMPC;  // work vectors of NMEQ, NSEQ and MPC reals
};
MpcArrays mpcArrays(int32_t* A, int64_t MAMAX);

// ---- connection tables ----

// After element group IGRP (NELE elements, node indices in the first NNM words of each LM row
// of NDF words): the node connection table NCT over the reduced nodes and the slave-to-reduced
// (SRT) and slave-to-slave (SST) tables, fixed-width with NCONKB columns; group 1 clears them.
// MCON, MWSM and MWSS follow the longest rows. A full row stops the run with error 57.
void CONTB1(const int& NSN, const int& NELE, const int& NNM, const int& NDF, const int& IDUM1,
            const int& IGRP, const int& IDUM2, const int& IDUM3, const int& NSLF,
            const int& NSLP, const int& NRED, const int& NSLV, const int& NCONKB,
            const int* IREDN, const int* ISLVX, int& MCON, int& MWSS, int& MWSM, int* NCT,
            int* SRT, int* SST, const int* LM, const int* NODEXT = nullptr);

// The same in compressed rows (KMODEL 4): group 1 lays out the rows of NCT from the connection
// counts NCOUNT of the reduced nodes, those of SRT and SST from the counts of the slave nodes
// (full SMNF, then partial SMNP) plus one for the node itself. A row too short for its
// connections stops the run with error 57; the widths are set by SMNCON.
void CONTB2(const int& NSN, const int& NELE, const int& NNM, const int& NDF, const int& IDUM1,
            const int& IGRP, const int& IDUM2, const int& IDUM3, const int& NSLF,
            const int& NSLP, const int& NRED, const int& NSLV, const int& NCONKB,
            const int* NCOUNT, const int* IREDN, const int* ISLVX, int& MCON, int& MWSS,
            int& MWSM, int* NCT, int* SRT, int* SST, const int* LM, const int* SMNF,
            const int* SMNP, const int* NODEXT = nullptr);

// The constraint fill of the fixed-width node table: the masters of every slave are coupled
// with the reduced nodes of the slave's elements and with the masters of the slaves that share
// an element with it (slave-to-neighbour-master table SXT, width MWSX). A master that is
// itself a fully constrained slave, or SXT wider than NCONKB, stops the run.
void SMNTAB(const int& NSN, const int& IDUM1, const int& MPC, const int& NSLF, const int& NSLP,
            const int& NRED, const int& NSLV, const int& IDUM2, const int* SMCF, const int* SMMF,
            const int* SMCP, const int* SMMP, const int& NCONKB, int& MCON, int& MWSS,
            int& MWSM, int& MWSX, const int* IREDN, int* NCT, int* SRT, int* SST, int* SXT);

// The same for the compressed tables: the node rows are first enlarged by the couplings to
// come (a table that outgrows its slot of NRED x NCONKB words stops the run with error 70),
// then filled; sets MCON, MWSS and MWSM. NCOUNT is not changed.
void SMNCON(const int& NSN, const int& IDUM1, const int& MPC, const int& NSLF, const int& NSLP,
            const int& NRED, const int& NSLV, const int& IDUM2, const int* SMCF, const int* SMMF,
            const int* SMCP, const int* SMMP, const int& NCONKB, int& MCON, int& MWSS,
            int& MWSM, int& MWSX, const int* IREDN, int* NCT, int* SRT, int* SST, int* SXT,
            const int* NCOUNT);

// ---- numbering and structure of the condensed system ----

// Equation numbering with constraints (EQNUM2 for KMODEL below 4 in the node order NORDER of
// the reduced nodes, EQNUM1 for KMODEL 4 in reduced-number order): reduced nodes without
// connections and without slave freedoms are fixed, free freedoms get 1 .. NMEQ position by
// position, slave freedoms -1 .. -NSEQ slave by slave; INVORD (EQNUM2) and NPMAP (position to
// node) are filled. NTOT = NMEQ + NSEQ. A slave node without any connection stops the run
// (message 200680).
void EQNUM2(const int& IDUM1, const int& NSN, const int& NSF, const int& NRED, const int& NSLV,
            const int& NSLF, int& NTOT, int& NSEQ, int& NMEQ, const int* NORDER, int* INVORD,
            int* NPMAP, const int* IREDN, const int* ISLVX, int* ID, const int& IDUM2,
            const int& IDUM3, const int& IDUM4, const int* NCT, const int* SRT, const int* SST,
            const int* SMNF, const int* SMNP);
void EQNUM1(const int& IDUM1, const int& NSN, const int& NSF, const int& NRED, const int& NSLV,
            const int& NSLF, int& NTOT, int& NSEQ, int& NMEQ, const int* NORDER, int* INVORD,
            int* NPMAP, const int* IREDN, const int* ISLVX, int* ID, const int& IDUM2,
            const int& IDUM3, const int& IDUM4, const int* NCT, const int* SRT, const int* SST,
            const int* SMNF, const int* SMNP);

// Rewrites the LM rows of every element group block on the element-data file from the
// numbered ID (slave entries stay negative). Each block is read at the workspace's current
// end (MPCPTR) and its array starts are re-based there.
void LMBILD(int* INDE, const int* ID, const int* LEST, int* A, const int& NSN, const int& NEG,
            const int& NSF, const int* IDOF, const int& IOUT, const int& IUEL,
            const int& LINDEL);

// SM zone: for every slave equation the free equations of the reduced nodes in its slave's
// SRT row (compressed rows for SMZONE; fixed-width rows of MWSM entries through the order for
// SMZON2, ascending by position). LSMZ is the used length; a zone beyond its capacity LSMZMX
// (MPCPTR) stops the run with message 201430.
void SMZONE(const int& IDUM1, const int& IDUM2, const int& NSF, const int& IDUM3,
            const int& NSLV, const int& NSLF, const int& NSLP, const int& IDUM4,
            const int& IDUM5, int& LSMZ, const int& IDUM6, const int* NPMAP, const int* ID,
            const int* SRT, const int* SMNF, const int* SMNP, int* SMZ, int* ISMZP, int* IWORK,
            const int& IDUM7);
void SMZON2(const int& IDUM1, const int& IDUM2, const int& NSF, const int& IDUM3,
            const int& NSLV, const int& NSLF, const int& NSLP, const int& IDUM4,
            const int& MWSM, int& LSMZ, const int* INVORD, const int* NPMAP, const int* ID,
            const int* SRT, const int* SMNF, const int* SMNP, int* SMZ, int* ISMZP, int* IWORK,
            const int& IDUM5);

// SS zone: for every slave equation the slave equations of the slave nodes in its slave's SST
// row (compressed; fixed-width of MWSS entries for SSZON2). Capacity LSSZMX (MPCPTR),
// message 201430 beyond it.
void SSZONE(const int& IDUM1, const int& IDUM2, const int& NSF, const int& NSLV,
            const int& NSLF, const int& IDUM3, const int& IDUM4, int& LSSZ, const int* ID,
            const int* SST, const int* SMNF, const int* SMNP, int* ISSZP, int* SSZ);
void SSZON2(const int& IDUM1, const int& IDUM2, const int& NSF, const int& NSLV,
            const int& NSLF, const int& IDUM3, const int& MWSS, int& LSSZ, const int* ID,
            const int* SST, const int* SMNF, const int* SMNP, int* ISSZP, int* SSZ);

// Sparse rows of the condensed system (KMODEL 4) from the compressed node table: row q of free
// equation q holds q, the later free freedoms of its node and those of every connected
// reduced node of a larger number. NMEQ1 = NMEQ + 1. Uses NAW, sets NNZ (message 200620
// beyond NAW).
void SPCNT3(const int* NCT, const int* ID, int* JA, int* IA, const int* NPMAP, const int& IDUM,
            const int& NMEQ1, const int& NRED);

// The storage of the condensed system (KMODEL below 4) from the fixed-width node table:
// NSOLVE 0 the skyline column heights MHT, addresses MAXA, MK and NWK; NSOLVE 1 and above the
// sparse rows IA, JA in position order (NNZ beyond NAW: message 200620).
void SPFILL(const int& NSOLVE, const int& IDUM, const int& NSF, const int& NRED,
            const int& NMEQ, const int& NMEQ1, const int& MCON, int& MK, const int* NORDER,
            const int* INVORD, const int* NPMAP, const int* ID, const int* NCT, int* MHT,
            int* MAXA, int& NWK, const int& NAW, int& NNZ, int* JA, int* IA);

// Negative ID entries -s become -(IOFF + s) (IDIR +1) or back (IDIR -1).
void EQSHFT(int* ID, const int& NSN, const int& NSF, const int& IOFF, const int& IDIR);

// ---- constraint application ----
//
// ID holds slaves as -(NMEQ + s) here. Masters without a positive equation contribute
// nothing; constraints whose slave has no slave equation are passed over.

// K(retained) += K(r,s) C + C^T K(s,r) + C^T K(s,s) C on the sparse upper triangle (IA, JA,
// AK) from the zones (ISMZ, ISMZP, SMZ; ISSZ, ISSZP, SSZ). W: NMEQ reals of work. A coupling
// outside the sparse structure stops the run with the search message; a slave in an SS run
// whose constraint does not carry its slave equation number with message 200675.
void MPCSPA(const int& NSN, const int& NSF, const int& NMEQ, const int& IDUM1, const int& NSEQ,
            const int& MPC, const int& NC, const int* ID, const int& IDUM2, const int& NNZ,
            const int* IA, const int* JA, double* AK, const int& LSMZ, const int* ISMZ,
            const int* ISMZP, const double* SMZ, const int& LSSZ, const int* ISSZ,
            const int* ISSZP, const double* SSZ, const int* MSLNOD, const int* MSLDOF,
            const int* MNTERM, const int* MMNOD, const int* MMDOF, const double* MCOEF,
            double* W);

// The same for the skyline blocks (MAXA, NCOL columns per block, block AA of ISTOR reals):
// with NBLOCK > 1 block b is read from record NBLOCK + b of the stiffness file IUKF (block
// index at POINTR LIN in A) and written back. W: NMEQ reals of work.
void MPCSKY(const int* MAXA, const int* NCOL, double* AA, const int& NSN, const int& NSF,
            const int& IOUT, const int& IUKF, const int& NMEQ, const int& IDUM1,
            const int& NSEQ, const int& NBLOCK, const int& ISTOR, const int& MPC, const int& NC,
            const int& IDUM2, const int& NWDBL, const int* ID, const int& LSMZ,
            const int* ISMZ, const int* ISMZP, const double* SMZ, const int& LSSZ,
            const int* ISSZ, const int* ISSZP, const double* SSZ, const int* MSLNOD,
            const int* MSLDOF, const int* MNTERM, const int* MMNOD, const int* MMDOF,
            const double* MCOEF, double* W, const int& IDUM3, int32_t* A);

// MPCSKY over the blocks at records IOFF + b of the stiffness file (IOFF = NBLOCK: the
// stiffness; 2 NBLOCK: the mass or the geometric stiffness), every block written back to its
// record, a single one (in AA on entry) as well when WRITEONE.
void mpcCondenseSkyline(const int* MAXA, const int* NCOL, double* AA, const int& NSF,
                        const int& IOUT, const int& IUKF, const int& NMEQ, const int& NBLOCK,
                        const int& ISTOR, const int& MPC, const int& NC, const int& NWDBL,
                        const int* ID, const int& LSMZ, const int* ISMZ, const int* ISMZP,
                        const double* SMZ, const int* ISSZ, const int* ISSZP, const double* SSZ,
                        const int* MSLNOD, const int* MSLDOF, const int* MNTERM,
                        const int* MMNOD, const int* MMDOF, const double* MCOEF, double* W,
                        int32_t* A, int IOFF, bool WRITEONE);

// The right-hand side R (R(1..NMEQ) retained, RS = R(NMEQ + 1 ..) the slave loads) condensed:
// R(M) += a R(slave), then, when some constant exceeds 1e-30, R -= K(r,s) c + C^T K(s,s) c.
// W1 and W2: NSEQ (at least) reals of work.
void MPCRHS(const int& MPC, const int& NC, const int& NMEQ, const int& NSEQ, const int& IDUM1,
            const int& NSN, const int& NSF, const int* ID, const int* MSLNOD, const int* MSLDOF,
            const double* MPCCON, const int* MNTERM, const int* MMNOD, const int* MMDOF,
            const double* MCOEF, const int& LSMZ, const int* ISMZ, const int* ISMZP,
            const double* SMZ, const int& LSSZ, const int* ISSZ, const int* ISSZP,
            const double* SSZ, double* R, double* RS, double* W1, double* W2);

// The slave values X(NMEQ + s) = c + sum of a X(master) (the slave part cleared first).
void MPCSLV(const int& MPC, const int& NC, const int& NSN, const int& NSF, const int& NMEQ,
            const int& NTOT, const int& IDUM, const int* ID, double* X, const int* MSLNOD,
            const int* MSLDOF, const double* MPCCON, const int* MNTERM, const int* MMNOD,
            const int* MMDOF, const double* MCOEF);
