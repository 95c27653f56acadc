// The curve-based materials of two in-plane directions (material models 5 and 6): one set is
// described by 17 constants and four uniaxial stress-strain curves, tension and compression in
// direction 1 and in direction 2 (1T, 1C, 2T, 2C).
//
// Layout of one set P(1 .. NMP), NMP = 42 + 12 x (the points stored):
//   1-8    point count and interpolation kind of 1T, 1C, 2T, 2C (as reals)
//   9      PR1 Poisson's ratio of direction 1     10  G initial shear modulus
//   11-12  GS1, GS2 transverse shear moduli       13  mass density
//   14-17  EF nominal failure strain of 1T, 1C, 2T, 2C
//   18-21, 24  further constants, stored as read  22, 23  overrides of the coefficients 34, 33
//   25-42  derived by CRVSUM: 25 shear ratio, 26 PR1, 27-30 E1 f, E1 f PR2, E2 f, G
//          (f = 1 / (1 - PR1 PR2)), 31-36 yield coefficients, 37-42 their rates of change
//   43 on  the curve blocks 1T, 1C, 2T, 2C, one after the other
// A curve block of n points holds 12 arrays of n reals (array m, entry i at block position
// (m - 1) n + i): 1 stress, 2 strain, 3 the tangent modulus at the origin E0 in entry 1 and
// the slope b(j) of segment j in entry j, 4 and 5 the coefficients c(j) and d(j) of the cubic
// sigma(j) + b x + c x**2 + d x**3 of segment j (x = strain - strain(j)), 6 the inelastic work
// from point 2 to point k in entry k, 7-12 the coefficients w1 .. w6 of the work polynomial of
// segment j (entry n of array 7: the last stress). Segment 1 is straight with slope E0. A curve
// found linear keeps its slopes, has arrays 6 to 8 cleared and its second stress negated.
//
// The interpolation kinds: 1 multilinear, 2 curvilinear (at least 5 points; joins the first
// segment smoothly), 3 linear-curvilinear (at least 4 points; no curvature at point 2).
#pragma once

// Reads one set P (NMP reals) from the engine input unit IINP: the 17 constants (rounded to
// seven digits) and the points of the curves with NPCRV(k) > 0 points of kind KCRV(k); a curve
// of no points repeats the curve before it. The point counts must be those of 1T alone, 1T
// and 2T, or all four curves, and each curve must have enough points for its kind (error 17).
// CRVFIT then fits each curve read.
void HYPINP(double* P, const int* NPCRV, const int* KCRV, const int& NMP, const int& IINP);

// Fits the curve block C (12 arrays of N reals, stresses and strains in arrays 1 and 2) of
// interpolation kind KIND; ICRV (1 to 4) names the curve in messages. A stress that is not
// positive after the first point stops the run with error 38, a strain that does not
// increase with error 39, a segment steeper than the first with error 19.
void CRVFIT(double* C, const int& N, const int& KIND, const int& ICRV);

// Solves the tridiagonal system of order N, row j: SUB(j) X(j-1) + DIA(j) X(j) + SUP(j) X(j+1)
// = RHS(j), by elimination in row order without pivoting (SUB(1) and SUP(N) are not read).
// DIA and RHS are overwritten. The curve fit solves its slope system with it.
void TRISLV(const double* SUB, double* DIA, const double* SUP, double* RHS, double* X,
            const int& N);

// The six yield coefficients of a set (positions 31 to 36) from the magnitudes of the four
// elastic stress limits LIM (1T, 1C, 2T, 2C).
void YLDCOF(const double* LIM, double* COEF);

// Completes set ISET (NMP reals) once the group is read: the check of the tension and
// compression moduli of each direction (error 18), the default shear moduli and failure
// strains, positions 25 to 42 (warning 15 when PR2 reaches 0.5), and at output level 2 the
// listing of the curves and the summary on IOUT.
void CRVSUM(double* P, const int& NMP, const int& IOUT, const int& ISET);
