// The subspace-iteration eigenvalue analysis: the lowest eigenpairs of K phi = lambda B phi,
// K the stiffness held in skyline blocks on the stiffness file, B the identity (IEIG 1), the
// geometric stiffness (IEIG 2, linear buckling) or the mass matrix (IEIG 3, vibration), with
// the listings of the eigenvalues and eigenvectors, the records 9 and 6i + 10 of the
// post-processing file, the error norms and the Sturm-sequence check.
//
// Stiffness-file records (ISTOR NWPR words each): 1 .. NBLOCK the factor of the (shifted)
// stiffness, NBLOCK + j its assembled blocks (K + sigma B while a shift sigma is applied),
// 2 NBLOCK + 1 the diagonal of B (NWM = LD) or 2 NBLOCK + j the blocks of a skyline B.
// Packed projections (AR, BR) hold the upper triangle row by row.
#pragma once

#include <cstdint>

// The analysis in the argument order of the solution phase: the post-processing index, the
// nodes and the skyline addressing (MAXA, NCOL, NCOP, INDEX), the local axes, a nodal buffer
// (NSN x NSF), the matrix slices DD, AA, BB, the eigen slices RE (LD x NC), TT (LD x NC), W,
// AR, BR, VEC, EIGV, DPREV, RTOLV, NEIL, NEIV, the model sizes and units, the skyline sizes,
// the eigen controls, the CPU-seconds accumulator TEIG, the pass, the step's load factor RHO0
// and increment DRHO, KFILST, KINIT, KAUXOU and the auxiliary unit, NSNMAX. NWM becomes LD for
// IEIG 1; IFSS is cleared when the iteration limit is reached; STOL may be raised to 1e-98.
// IA: the work array, whose constraint tables give the slave rows of the eigenvectors of a
// model with constraint equations (K and B come condensed onto the retained equations).
// Words not used: IDUM1, IUSCR, KEIGPR (no iteration details are printed), IDUM2, IDUM3.
void SSPACE(int* INDPP, const int* NODEXT, const int* ID, const int* MAXA, const int* NCOL,
            const int* NCOP, int* INDEX, const int* IDSET, const double* DIRCOS, double* BUF,
            double* DD, double* AA, double* BB, double* RE, double* TT, double* W, double* AR,
            double* BR, double* VEC, double* EIGV, double* DPREV, double* RTOLV, int* NEIL,
            int* NEIV, const int& NSN, const int& NLA, const int& NSF, const int* IDOF,
            const int& IDUM1, const int& IUSCR, const int& IOUT, const int& IUKF,
            const int& IUPO, const int& KEIGPR, const int& LD, const int& NEQ1,
            const int& NBLOCK, const int& NWK, int& NWM, const int& ISTOR, double& STOL,
            const int& KPOSD, const int& NSEIG, const int& NROOT, const int& NC,
            const int& NEQNC, const int& NNC, const int& NITEM, int& IFSS,
            const double& SHIFT0, const double& EPS, const int& IEIG, const int& INEIG,
            double& TEIG, const int& KPASS, const int& NWPR, const double& RHO0,
            const double& DRHO, int* KFILST, const int& KINIT, const int& IDUM2,
            const int& IDUM3, const int& KAUXOU, const int& IUAUX, const int& NSNMAX,
            int32_t* IA);

// The starting vectors in RE (LD x NC): column 1 the diagonal of B, columns 2 .. NC unit
// entries at the equations of largest B/K diagonal ratio (W, LD values, a scratch used only
// when NC >= 2), in one stage or, with NC NC <= LD and |INEIG| >= 2, in NC stages of falling
// weight. Leaves B in BB (its diagonal, or its last block) and the last stiffness block in AA.
// Too few positive diagonal terms of a diagonal B stop the run (error 53), none at all too
// (message 200805, error 71). TT1, IDUM, KEIGPR and NROOT are not read.
void STARTV(const int* MAXA, const int* NCOL, int* INDEX, double* AA, double* BB, double* RE,
            double* TT1, double* W, const int& IDUM, const int& IOUT, const int& IUKF,
            const int& KEIGPR, const int& NWM, const int& NROOT, const int& NEQ1,
            const int& NBLOCK, const int& ISTOR, const int& LD, const int& NC, const int* ID,
            const int& INEIG, const int& NSF, const int& NSN, const int& NWPR, const int& LIND);

// Generalized Jacobi solution of A v = mu B v for packed symmetric N x N matrices A and B:
// eigenvalues into EIGV (unordered), B-normalised eigenvectors into VEC (N x N), W scratch (N);
// sweeps with the thresholds 0.01^s until the relative change of the eigenvalues is at most
// RTOL and every off-diagonal coupling is below RTOL squared, at most NSMAX sweeps. A
// non-positive diagonal of A stops the run (error 54) unless KPOSD is not 0; a negative
// discriminant of a rotation stops it (error 55). A and B are overwritten.
void GJACOB(double* A, double* B, double* VEC, double* EIGV, double* W, const double& RTOL,
            const int& NSMAX, const int& IOUT, const int& KEIGPR, const int& KPOSD,
            const int& NNC, const int& N);

// Shift mode (ICHECK 0): the assembled stiffness blocks on the file become K + S B. Check mode
// (ICHECK 1): the same, then the shifted matrix is factorised (small pivots replaced by STOL
// with their sign, never a stop; the factor to records 1 .. NBLOCK) and its negative pivots
// are counted against NEXPECT, the number of eigenvalues expected below the shift; the result
// is listed ("WE FOUND THE LOWEST ..." or "THERE ARE ... EIGENVALUES MISSING").
void STURMC(const int* NODEXT, const int* ID, const int* MAXA, const int* NCOL, const int* NCOP,
            int* INDEX, double* DD, double* AA, double* BB, const int& NSN, const int& NSF,
            const double& S, const int& NEXPECT, const int& ICHECK, const int& IDUM,
            const int& IOUT, const int& IUKF, const int& NWM, double& STOL, const int& KPASS,
            const int& NWPR, const int& NEQ1, const int& NBLOCK, const int& LD,
            const int& ISTOR, int* KFILST);

// Clusters of the converged eigenvalues EIGV (those with RTOLV < EPS, the first NT of them):
// neighbours closer than the ratio 1.01 / 0.99 share a cluster; cluster j gets its upper bound
// in DPREV(j) (1 % above its highest eigenvalue), its size in NEIV(j) and the count up to its
// bound in NEIL(j); the table is listed. SHIFT and NEXPECT: the bound and count of the first
// cluster that holds NROOT eigenvalues, or of the last one when none does; NEXPECT 0 when no
// eigenvalue has converged. A negative eigenvalue in EIGV sets NEG to 1 and nothing else.
void EIGCLU(const double* EIGV, int* NEIL, const double* RTOLV, double* DPREV, int* NEIV,
            const double& EPS, const int& IOUT, const int& NROOT, double& SHIFT, int& NEXPECT,
            const int& NC, int& NEG);
