// The engine's own conjugate-gradient solvers on the sparse matrix (IA, JA, AK: upper
// triangle by rows, diagonal first, columns ascending; N equations):
//   NSOLVE 2: PCGJAC, conjugate gradients on the symmetrically scaled matrix with the
//             symmetric Gauss-Seidel preconditioner in the Eisenstat splitting;
//   NSOLVE 1: PRECFA (incomplete factorisation with dropping and diagonal compensation) once
//             per assembly, PCGSOL (with PRECSL as preconditioner) once per right-hand side.
// Both solvers give the same result whatever the thread count. A solve that does not
// converge within the iteration limit, breaks down (a matrix that is not positive definite)
// or meets a value that is not a number stops the run; it never returns a result as if
// converged.
#pragma once

// Iterations after which an unconverged solve stops the run.
inline constexpr int kCgIterLimit = 500000;
// A diagonal above this marks a penalty-fixed equation of PRECFA, PRECSL and PCGSOL.
inline constexpr double kCgFixedDiag = 1.0000000474974513e47;

// Solves K x = b. The coefficients and the right-hand side B are left scaled and transformed.
// W, P, V and R are work vectors (sweep work, search direction, product, residual), SCAL
// receives 1/sqrt(a(i,i)). Writes the iteration table on the summary unit; a diagonal of 0
// or below stops the run before the first iteration. TIME accumulates the processor seconds.
void PCGJAC(const int& N, const int& NNZ, const int* IA, const int* JA, double* AK, double* B,
            double* X, double* W, double* P, double* V, double* R, double* SCAL, const double& CTOL,
            double& TIME, const int& ITMAX = kCgIterLimit);

// Incomplete factorisation M = U' D U in a workspace of NW positions: factor row starts
// IFS(N + 1), columns IFC(NW) and values FV(NW) (pivot first in each row, then the kept
// entries divided by the pivot); IRP(N) and WR(N) are work. ETOL >= 1000: no preconditioning;
// ETOL >= 100: the diagonal. NUSED receives the positions used, TIME the processor seconds.
// A factor that does not fit NW falls back to the diagonal, with a warning.
void PRECFA(const int& N, const int& NNZ, const int* IA, const int* JA, const double* AK,
            const int& NW, int* IFS, int* IFC, double* FV, int* IRP, double* WR, int& NUSED,
            const double& ETOL, const double& RELAX, double& TIME);

// Z = M^-1 R with the factor of PRECFA and the column lists LCOL (counts NCOL) that PCGSOL
// builds; NEXT(N) is work.
void PRECSL(const int& N, const int& IDUM1, const int& IDUM2, const int& IDUM3, const double* AK,
            const int* IA, const double* FV, const int* IFS, const int* IFC, const double* R,
            double* Z, const int* LCOL, const int* NCOL, int* NEXT);

// Solves K x = b with the factor of PRECFA. B (the right-hand side) becomes the final
// residual; Z, P, Q are work vectors; IRP(N), NEXT(N), LCOL(NUSED) and NCOL(N) are work.
// A zero right-hand side gives the zero solution at once.
void PCGSOL(const int& N, const int& NNZ, const int* IA, const int* JA, const double* AK,
            const int& NW, const int& NUSED, const int* IFS, const int* IFC, const double* FV,
            double* B, double* X, double* Z, double* P, double* Q, int* IRP, int* NEXT, int* LCOL,
            int* NCOL, const double& CTOL, double& TIME, const int& ITMAX = kCgIterLimit);
