// Rotation and geometry routines: cross products and normalisation, rotations of vectors,
// the composition of two rotation vectors, plane tensors and their principal values, the
// interpolation table of the beam Gauss stations, and the choice of the node and freedom that
// a displacement-controlled load step observes.
//
// A rotation vector is the unit axis times the angle in radians; a plane tensor is
// (xx, yy, xy). Output vectors may share storage with the inputs.
#pragma once

// W = A x B for 3-vectors.
void CROSSP(const double* A, const double* B, double* W);
// R = |X| and Y = X / R; for a sum of squares that is not positive, R = that sum (0) and
// Y = X.
void VNORML(const double* X, double* Y, double& R, const int& N);
// Y = X rotated about the unit axis AN by ANG:
// X + sin(ANG) (AN x X) + (1 - cos(ANG)) AN x (AN x X).
void ROTMAT(const double* X, const double* AN, const double& ANG, double* Y);
// X (perpendicular to the unit axis AN) turned by ANG in the plane normal to AN:
// Y = cos(ANG) X + sin(ANG) (AN x X); Z = AN x Y.
void ROTAXS(const double* AN, const double* X, double* Y, double* Z, const double& ANG);
// R = the rotation vector of the rotation R1 followed by R2; tiny rotations and rotations
// about parallel axes give the plain sum R1 + R2. The angle is taken within half a turn of
// |R1 + R2|.
void ROTCOM(const double* R1, const double* R2, double* R);
// TOUT = the plane tensor T rotated by ANG (by -ANG when IDIR = 2); ITYPE 1 is the strain
// form with engineering shear, any other value the stress form.
void TENROT(const double* T, double* TOUT, const double& ANG, const int& IDIR,
            const int& ITYPE);
// Principal values SMAX >= SMIN of the plane tensor S and the angle THETA (radians) of the
// major direction.
void ANGLE(const double* S, double& SMAX, double& SMIN, double& THETA);
// R(1..7) = 0, then R(j) += V(j, i) T(IOFF + i) for i = 1..NROWS, j = 1..NCOLS, where T is the
// table of Lagrange weights that map values at n Gauss stations (n = 1..5) to the points
// -1/sqrt(3) and +1/sqrt(3): IOFF = o(n) + (t - 1) n for target t, o = 1, 2, 6, 12, 20, and
// IOFF + 24 for the derivatives (n = 3..5). V has the leading dimension LDV.
void TABACC(const double* V, double* R, const int& LDV, const int& NROWS, const int& IOFF,
            const int& NCOLS);
// Largest translational displacement: over nodes i = 1..NN and freedoms j = 1..NDOF with
// e = ID(j, i) > 0 and a translation code IDOF(j) (1 to 3), the last e with the largest
// |U(e)| gives VMAX = U(e), NODE = i, IDIR = j, IEQ = e. VMAX starts at 0; the other outputs
// stay as they were when no freedom qualifies.
void MAXDSP(const int* ID, const int* IDOF, const double* U, double& VMAX, int& NODE,
            int& IDIR, int& IEQ, const int& NN, const int& NDOF);
// The observed node and freedom of displacement control. A request LIMEQ1 (a node number
// of LABEL) and LIMEQ2 (a freedom) that names a freedom with an equation is kept, LIMEQ1
// becoming the internal node index and IEQ that equation. Otherwise ITOPT 2 becomes 3 and the
// largest translation of U is observed (MAXDSP); when no free translation exists at all,
// LIMEQ1, LIMEQ2 and IEQ become 0. NEQ is not read.
void OBSNOD(const int* LABEL, const int* ID, const double* U, const int& NN, const int& NDOF,
            const int* IDOF, const int& NEQ, int& IEQ, int& ITOPT, int& LIMEQ1, int& LIMEQ2);
