// Integration points, shape functions, Jacobian and elastic constants of the two-dimensional
// elements (2-D solids, plates, shells and the conversion of their element loads).
//
// Quadrilateral: nodes 1 to 4 the corners at (r, s) = (1, 1), (-1, 1), (-1, -1), (1, -1) with
// the bilinear functions; nodes 5 to 8 the mid-sides of sides 1-2, 2-3, 3-4 and 4-1 at (0, 1),
// (-1, 0), (0, -1), (1, 0). Triangle: nodes 1, 2, 3 the corners at (r, s) = (0, 0), (1, 0),
// (0, 1) with the functions L1 = 1 - r - s, r and s; nodes 4, 5, 6 the mid-sides of sides
// 1-2, 2-3 and 3-1 with 4 r L1, 4 r s and 4 s L1. An element has its corners and any subset of
// its mid-side nodes: MIDS lists the mid-side nodes present (NNOD - 4 of 5 to 8, or NNOD - 3
// of 4 to 6, ascending). Each listed node's function takes half of itself from the two corners
// of its side and is moved to the next position after the corners, so that H and HD hold the
// present nodes in list order. H(NNOD) are the functions, HD(2, NNOD) their derivatives by r
// (row 1) and s (row 2).
//
// Stress and strain vectors of the 2-D states have four components, x, y, xy (engineering
// shear) and the fourth: the hoop component in the axisymmetric state (ISTYP 0), the thickness
// component otherwise (1 plane strain, 2 and above plane stress). Packed 3 x 3 constitutive
// matrices are (D11, D12, D13, D22, D23, D33).
#pragma once

// Triangle point. ISIDE 1 to 3: point IP (1 or 2) of the 2-point rule along that side, from
// its first corner to its second, weight 0.5. Otherwise IRULE 1 to 4: point IP of the rule of
// 1, 3, 7 or 13 points, weight half the tabulated one; IRULE 0 or below: slot IP of the nodal
// positions (1 to 3 the corners, 5 to 7 the mid-sides of sides 1-2, 2-3 and 3-1; 4 and 8 are
// empty and must not be asked for), weight 0. T returns L1, formed as (1 - r) - s.
void TRIPNT(const int* MIDS, double* H, double* HD, double& R, double& S, double& T, double& W,
            const int& NNOD, const int& IRULE, const int& IP, const int& ISIDE);

// Quadrilateral point. ISIDE 1 to 4: point J (1 or 2) of the 2-point rule along that side,
// from its first corner to its second, weight 1 (NR, NS and I are not read). Otherwise NR 0:
// the node positions, r of node I and s of node J, weight 0; NR above 0: point (I, J) of the
// NR x NS Gauss rule, weight the product of the two Gauss weights. NR and NS lie in 1 .. 10.
void GAUSPT(const int* MIDS, double* H, double* HD, double& R, double& S, double& W,
            const int& NNOD, const int& NR, const int& NS, const int& I, const int& J,
            const int& ISIDE);

// Jacobian J(i, j) = sum_k HD(i, k) X(j, k) (X: x, y, z per node, z not read), its determinant
// DET and inverse XJI (2 x 2, column by column). A determinant of zero or below stops the run
// with error 56 for element IEL.
void JACB2D(const double* X, const double* HD, double* XJI, double& DET, const int& IEL,
            const int& NNOD);

// Elastic constants of material set PROPM at the material angle ANG (radians). Isotropic
// (MTMOD other than 2, 7, 8; E and nu in words 1, 2): DMAT = (D11, D12, 0, D11, 0, G, G/1.2, 0,
// G/1.2) with D11, D12 of the subtype; D11, D12, G, GT = G/1.2 and A10 .. A16 = (1-nu)/(1-2nu),
// nu/(1-2nu), 2G, -nu/(1-nu), the bulk modulus, nu, nu. Orthotropic (2, 7, 8; Ea, nu_ab in words
// 1, 2, Eb, Gab, Ga3, Gb3 in words 6 to 9): DMAT = the rotated in-plane matrix and the
// transverse shears (D44, D45, D55); D11, D12, G, GT, A10 = C11, C12, Gab, Ga3/1.2, C22; A13 =
// Gb3/1.2, A15 the equivalent Poisson's ratio, A16 = nu_ab; A11, A12, A14 are not written.
void ELACON(const double& ANG, const double* PROPM, const int& ISTYP, const int& MTMOD,
            double* DMAT, double& D11, double& D12, double& G, double& GT, double& A10, double& A11,
            double& A12, double& A13, double& A14, double& A15, double& A16);

// The packed in-plane matrix DP of an orthotropic material with the principal constants C11,
// C12, C22 and the shear modulus C33, turned by the material angle ANG (radians).
void orthotropicPlane(const double& ANG, const double& C11, const double& C12, const double& C22,
                      const double& C33, double* DP);

// Stress SIG(4) of the strain EPS(4) in the 2-D state ISTYP: for MTMOD 2 the packed matrix DP
// on the in-plane components (the fourth components untouched); otherwise the isotropic
// constants D11, D12, G with, by subtype, the thickness strain FAC (eps_x + eps_y) written to
// EPS(4) in plane stress, EPS(4) = 0 in plane strain, the hoop strain EPS(4) taken in the
// axisymmetric state.
void DEPS2D(double* EPS, double* SIG, const int& ISTYP, const int& MTMOD, const double* DP,
            const double& D11, const double& D12, const double& G, const double& FAC);

// Plane-stress von Mises update of one point with linear isotropic hardening H: stored stress
// SOLD(NS) and strain EOLD(NE), yield stress SY (all updated), current strain ENEW(NE); returns
// the stress SIG(NS), the state 1 elastic or 2 plastic, and in D (a 3 x 3 block in a 6-row
// matrix) the elastic matrix or, for a plastic point with NOTAN 0, the consistent tangent. The
// trial stress comes from DEPS2D with MODE1 (the subtype), MODE2 (the material model), CG,
// C11, C12, C33 and FAC; MODEX below 3 never yields.
void PSPLAS(double* SOLD, double* EOLD, double& SY, int& ISTATE, const double* ENEW, double* SIG,
            double* D, const double* CG, const int& MODEX, const int& MODE2, const int& MODE1,
            const double& E, const double& NU, const double& H, const int& NE, const int& NS,
            const int& NOTAN, const double& C11, const double& C12, const double& C33,
            const double& FAC);

// Weights that extrapolate point values to a node position (no caller in the
// system). EXTQ4: the four of the 2 x 2 Gauss rule (points in the rule's order, r slowest) to
// quadrilateral node K (1 to 8). EXTT3: the three of the 3-point triangle rule to slot K (1 to
// 8 of the nodal slots of TRIPNT; the empty slots 4 and 8 read as (0, 0)). Both are exact for
// the fields their rule reproduces (bilinear, linear), up to the rules' single-precision points.
void EXTQ4(double* W, const int& K);
void EXTT3(double* W, const int& K);
