// Small-matrix routines: products, the packed accumulation of element matrices, transposes
// and the inverses of 3 x 3 and 6 x 6 matrices.
//
// Matrices are stored by columns: element (i, j) of a matrix with leading dimension L is
// entry i + (j - 1) L. Packed symmetric storage holds the upper triangle row by row: (1,1),
// (1,2), .., (1,n), (2,2), .., (n,n).
#pragma once

// Position of entry (i, j), i <= j, of the packed upper triangle of an order-n matrix.
inline int packedIndex(int i, int j, int n) {
  return (i - 1) * n - (i - 1) * (i - 2) / 2 + (j - i + 1);
}

// P (L x N) = A (L x M) * B (M x N): P is cleared, then each P(i, j) gathers its M terms in
// k order. Nothing is written when L or N is 0 or less.
void MATPRD(const double* A, const double* B, double* P, const int& L, const int& M,
            const int& N);
// The matrix product by MODE: 2 skips the zero entries of A, 3 those of B (P cleared first),
// 4 writes the upper triangle of F B^T P row by row into A (B of column length L and leading
// dimension M, P of leading dimension L), any other MODE is MATPRD.
void MATMLT(double* A, const double* B, double* P, const int& L, const int& M, const int& N,
            const double& F, const int& MODE);
// V (N values, N <= 6) = A (N x N) * V; nothing for other N.
void MVPROD(const double* A, double* V, const int& N);
// S(pos(i, j)) += B(., i) . DB(., j) for 1 <= i <= j <= NC (B and DB are NR x NC, S packed):
// with DB = D B, S gathers the upper triangle of B' D B. S is not cleared.
void BTDB(const double* B, const double* DB, double* S, const int& NR, const int& NC);
// MODE 1: B (N x M) = transpose of A (M x N). Any other MODE: the square A (M = N) is
// transposed in place and B is not touched.
void MTRANS(double* A, double* B, const int& M, const int& N, const int& MODE);
// AINV = inverse of the 3 x 3 matrix A by cofactors; a determinant of exactly zero is engine
// error 60 ("3*3 INVERSE"), a fatal stop. AINV may be A.
void INV3X3(const double* A, double* AINV);
// B = inverse of the 6 x 6 matrix A by elimination without row or column exchanges. A pivot
// below 1e-30 in magnitude, or one that is not finite, writes " ** SINGULARITY IN ROW" with
// the row on the screen and stops the run. A is not changed.
void INVERT(const double* A, double* B);
