// Element contributions into the skyline matrix and the global vectors, the block-by-block
// assembly of the skyline matrix from the element matrices on the element-matrix file.
//
// Skyline storage: MAXA(n) is the address of column n's diagonal, the coefficient of row i
// (i < n) lies at MAXA(n) + (n - i). A block holds the columns NFIRST..NLAST; global address a
// lies at position a - MA0 of the block, MA0 = MAXA(NFIRST) - 1. Element matrices S are the
// packed upper triangle row by row, in LM order; LM entries above 0 are equations, 0 or below
// take no part in these routines.
#pragma once

#include <cstdint>

// Adds the packed element matrix S (order ND) into the skyline block AA: every entry whose
// column LM(i) lies in NFIRST..NLAST and whose row LM(j) > 0 lies at or above the diagonal.
void ADDBLK(const int* LM, const int* MAXA, double* AA, const double* S, const int& NFIRST,
            const int& NLAST, const int& MA0, const int& ND);

// Stores the spring stiffnesses SPRING(j, KLT(n)) of every supported node n on the diagonal of
// its equations ID(j, n) that lie in NFIRST..NLAST (a store: the caller has just cleared AA).
void ADDVEC(const int* ID, const int* KLT, const double* SPRING, const int* MAXA, double* AA,
            const int& NFIRST, const int& NLAST, const int& MA0, const int& NSN, const int& NBS,
            const int& NSF);

// Adds FAC times the nodal masses XM to a mass matrix: a consistent one (IMASS 3 and above) in
// the skyline block AA, on the diagonal of its columns NFIRST..NLAST (XM(n) to column n); a
// lumped one (one value per equation) entry by entry over the whole vector, AA(n) += FAC XM(n)
// for n = 1..NEQ (NFIRST, NLAST, MA0 and MAXA not read).
void MASSBK(double* AA, const int* MAXA, const double* XM, const double& FAC, const int& NFIRST,
            const int& NLAST, const int& MA0, const int& IMASS, const int& NEQ);

// V(LM(i)) += EV(i) for every i = 1..ND with LM(i) > 0.
void ADDEQV(const int* LM, double* V, const double* EV, const int& ND);

// Assembles every skyline block of the global matrix from the element matrices that the
// element pass wrote to the element-matrix file (KFILST(3) set), block after block, adds the
// springs (passes 1 and 2), negates the geometric stiffness (passes 3 and 4), adds the nodal
// masses at LMASS (pass 5 with IMASSN > 0) and, when IWRITE is true, writes each block to the
// stiffness file (block j + NBLOCK in passes 1 and 2, j + 2 NBLOCK after) and sets KFILST(1).
// Elements that are not active in the current step wrote no matrix and are skipped. With
// constraint equations the zones are cleared first and every element's slave couplings are
// added into them in the pass of block 1 (ASMSKY). Nothing is assembled for a lumped mass
// (pass 5, IMASS <= 2) or when the element pass assembled into AA itself (KFILST(3) clear). TASM accumulates the processor seconds. ID, KLT, SPRING, the
// group area and the block indexes are located through POINTR.
void ASMBLK(const int* LEST, const int* MAXA, const int* NCOL, double* AA, const int& NSN,
            const int& NEG, const int& NBS, const int& NSF, const int& IOUT, const int& IUKF,
            const int& IUKE, const int& IUEL, const int& NEQ, const int& NEQ1,
            const int& NBLOCK, const int& ISTOR, const int& IMASS, const int& IMASSN,
            const int& KPASS, double& TASM, const int& NWPR, int* KFILST, const int& IWRITE,
            const int& LMASS, const int& IDUM, int32_t* IA, double* A);
