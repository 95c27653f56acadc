// The skyline factorisation and solution of NSOLVE 0, and the product of a matrix held in
// skyline blocks with vectors. The blocks lie on the stiffness file: assembled block j at
// IOFFA + j, factor block j at IOFFF + j; KFILST(1) true: the assembled blocks are on the file,
// KFILST(2) true: the factor blocks are. With one block and both words false the matrix and its
// factor stay in AA. Only AA, BB and the pivots DD are held in memory.
#pragma once

// LDL' factorisation of the assembled blocks, block by block, each reduced against its
// coupling blocks NCOP(j) .. j - 1, with the pivot test: a pivot not above STOL stops the run
// with error 52 naming node and freedom (KPOSD 0); with KPOSD > 0 (STOL raised to 1e-98 at
// least) a pivot of magnitude up to STOL becomes STOL (KPOSD 1) or STOL with its sign (other
// KPOSD) and a clearly negative one stays. A pivot that is not a number always stops the run.
// IWRITE true writes every factor block back and sets KFILST(2); a factor written over the
// assembled blocks (IOFFF = IOFFA) clears KFILST(1). KPASS 1 writes the pivots as record
// 4 NBLOCK + 1 and sets DETK (sign and 10 ** (log10 |det| - DETLOG), at most 1e300; KSTEP 1
// makes DETLOG the reference) and the negative-pivot count NEGPV, leaving out pivots of 1e48
// and above. KPASS 3 and above count and time nothing (NFACT, TFAC).
void SKYFAC(const int* NODEXT, const int* ID, const int* MAXA, const int* NCOL, const int* NCOP,
            int* INDEX, double* DD, double* AA, double* BB, const int& NSN, const int& NSF,
            const int& IOFFA, const int& IOFFF, const int& NEQ, const int& NEQ1,
            const int& NBLOCK, const int& ISTOR, double& STOL, int& NFACT, const int& KPOSD,
            double& DETK, double& DETLOG, int& NEGPV, const int& KSTEP, const int& IOUT,
            const int& IUKF, double& TFAC, const int& KPASS, const int& NWPR, const int& LIND,
            int* KFILST, const int& IWRITE);

// Reduction and back-substitution of NV right-hand sides R (LD values each) into V through the
// factor blocks (read when KFILST(2) is true), each block read once for all vectors; KCOPY 0
// copies NCOPY values of R into V first (R and V may be one array). NREDS and TSOL count and
// time the solutions, except with KPASS 3 and above.
void SKYSOL(const int* MAXA, const int* NCOL, int* INDEX, const double* DD, double* AA,
            const double* R, double* V, const int& KCOPY, const int& IOUT, const int& IUKF,
            const int& IOFFF, int& NREDS, const int& KPASS, const int& NWPR, double& TSOL,
            const int& NEQ1, const int& NBLOCK, const int& LD, const int& NV,
            const int& NCOPY, const int& ISTOR, const int& LIND, int* KFILST);

// Y = M X, or Y = Y + M X when KACCUM is not 0 (Y cleared over NCLEAR values first otherwise),
// for NV vectors of LD values. NWM = LD: M is diagonal, the vector B (read when IREAD is true
// from record KBLOCK + 1, KBLOCK unchanged); otherwise M is symmetric in NBLOCK skyline blocks,
// block j read when IREAD is true from record KBLOCK + j into B (ISTOR values), and KBLOCK
// advances by NBLOCK.
void SKYMUL(const int* MAXA, const int* NCOL, int* INDEX, double* B, const double* X, double* Y,
            int& KBLOCK, const int& IOUT, const int& IUNIT, const int& NWM, const int& NWPR,
            const int& IDUM, const int& NBLOCK, const int& ISTOR, const int& LD, const int& NV,
            const int& NCLEAR, const int& LIND, const int& IREAD, const int& KACCUM);
