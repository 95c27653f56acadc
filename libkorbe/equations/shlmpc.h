// Coefficients of a shell constraint record: the six freedoms of a slave point (translations
// x, y, z, rotations about x, y, z) in terms of the 18 freedoms of a master triangle, in
// global axes.
#pragma once

// C (6 x 18, by columns; column 6(k - 1) + e is freedom e of master k) and V (6: the
// translation constants, then three zeros) of one record. XM holds the masters P1, P2, P3 point
// by point, XP the record point, FAC the record factor and OFF the record offset along the
// normal. The slave follows a discrete-Kirchhoff bending field for w and the two in-plane
// rotations, a membrane field with drilling rotations on nine modes in centroidal coordinates,
// and the rigid offset OFF; V = FAC OFF e3. Area coordinates are signed, so a point outside
// the triangle extrapolates its fields. IERR: 0 done; 1 the triangle has no area (C and V
// cleared, nothing divided); 2 the membrane matrix is singular.
void SHLMPC(const double* XM, const double* XP, const double& FAC, const double& OFF, double* C,
            double* V, int& IERR);

// The membrane modes at (XH, YH) in centroidal coordinates scaled by S = 1 / sqrt(area): R
// (3 x 9; rows u, v, drilling rotation; columns the nine modes), with GAM and SIG the
// direction cosines from the centroid towards the three corners (negated).
void MEMMOD(const double& XH, const double& YH, const double& S, const double* GAM,
            const double* SIG, double* R);
// GINV (9 x 9) = the inverse of the membrane matrix stacked from the modes at the corners
// (XHC, YHC: scaled centroidal coordinates of the three corners). IERR 1 when it is singular.
void MEMGIN(const double* XHC, const double* YHC, const double& S, const double* GAM,
            const double* SIG, double* GINV, int& IERR);

// Crout LU factorisation of the N x N matrix A (leading dimension LDA) in place, with scaled
// partial pivoting: each row's scale is the inverse of its Euclidean norm; in column j the
// first largest reduced entry of rows j .. N times its scale is the pivot, its row exchanged
// with row j (INDX(j) = that row); N is at most 16. IERR 1 when a row is zero or the largest scaled candidate
// is 2.0E-16 or less (A is then partly reduced).
void LUDCSP(double* A, const int& LDA, const int& N, int* INDX, int& IERR);
// B = A^-1 B for one right-hand side from the factors of LUDCSP.
void LUSBST(const double* A, const int& LDA, const int& N, const int* INDX, double* B);
