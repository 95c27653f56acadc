// Geometry and matrix kernels of the curved shells: the surface Jacobian and local axes at a
// point, the strain-displacement and displacement-gradient matrices of the 8-component shell
// strain, B'DB and the initial-stress stiffness added to the packed element matrix, the mass
// of one point, the transverse-shear block of the section matrix, the reference coordinates,
// the co-rotational split of large rotations, and the drilling terms of the element.
//
// Element freedoms: 6 per node, translations along X, Y, Z then rotations about X, Y, Z, node
// after node (NDOF = 6 N). Packed element matrix: the upper triangle row by row, entry
// (i, j >= i) at (i - 1) NDOF - (i - 1)(i - 2) / 2 + (j - i + 1); a lumped or diagonal mass
// holds NDOF diagonal values in the same array.
//
// Shell strain (in the point's axes e1, e2 and normal n): e11 = e1.du/dx, e22 = e2.du/dy,
// g12 = e1.du/dy + e2.du/dx, k11 = e2.dtheta/dx, k22 = -e1.dtheta/dy,
// k12 = e2.dtheta/dy - e1.dtheta/dx, g13 = n.du/dx + e2.theta, g23 = n.du/dy - e1.theta; the
// resultants (N11, N22, N12, M11, M22, M12, Q1, Q2). Section matrix D: 8 x 8 column by column,
// carrying the weight times the area Jacobian. Gradient vector of the geometric stiffness:
// e1.du/dx, e2.du/dx, n.du/dx, e1.du/dy, e2.du/dy, n.du/dy, e1.theta, e2.theta.
//
// B and G are 8 x NDOF, column-major; the caller zeroes them, the routines write only their
// non-zero entries. Nothing here keeps state or allocates; element threads call these side by
// side.
#pragma once

// Shell frame at a point from the coordinates X (3 x N) and the natural derivatives DN (2 x N).
// g1, g2 the tangents, V3 = g1 x g2 normalised and DET = |g1 x g2|. At a surface point (IEDGE 0)
// V1 and V2 follow the shape ISHAPE (1 triangle, 2 quadrilateral) and the subtype ISUB: below 2
// the first tangent (quadrilaterals: the axes set symmetrically between the tangents); from 2 on
// the direction of node 1 to node 2 (quadrilaterals: node 3 to node 4) projected into the
// tangent plane. With IJAC other than 2 also the inverse Jacobian AJI (2 x 2, column by column:
// dN/dx = AJI(1) dN/dr + AJI(3) dN/ds, dN/dy = AJI(2) dN/dr + AJI(4) dN/ds) and SINV = J22 / G2LEN.
// At an edge point (IEDGE 1 to 4) V1 is the edge's tangent in its running direction, DET the
// tangent's length (the edge's length factor), V2 = V3 x V1, and nothing else is formed.
// Collinear tangents give DET 0 and no usable inverse: callers test DET.
void SHLJAC(const double* X, const double* DN, double* V1, double* V2, double* V3, double* AJI,
            double& DET, double& G1LEN, double& G2LEN, double& SINV, const int& ISHAPE,
            const int& ISUB, const int& N, const int& IEDGE, const int& IJAC);

// B from the shape functions H, their local derivatives HX, HY and the axes E1, E2, EN of the
// point; IOFF not 0 moves the reference surface by OFFSET (rows 1 to 3 of the rotation columns
// become OFFSET times rows 4 to 6).
void SHLBMT(double* B, const double* H, const double* HX, const double* HY, const double* E1,
            const double* E2, const double* EN, const double& OFFSET, const int& IOFF,
            const int& N);

// G, the displacement-gradient matrix, with the same arguments and the offset terms.
void SHLGMT(double* G, const double* H, const double* HX, const double* HY, const double* E1,
            const double* E2, const double* EN, const double& OFFSET, const int& IOFF,
            const int& N);

// K += B' D B (packed). D enters by one of three patterns: MTMOD 2 the membrane and bending
// blocks without coupling; ISTATE 2, an odd IHYP, MTMOD 7 or 8 the full 6 x 6 block; otherwise
// the isotropic pattern D11, D12, D21, D22, D33, D44, D45, D54, D55, D66. The shear rows always
// use the 2 x 2 shear block.
void SHLBDB(double* K, const double* D, const double* B, const int& NDOF, const int& ISTATE,
            const int& MTMOD, const int& IHYP);

// K += G' S(R) G (packed): the initial-stress stiffness of the resultants R (8). S(1, 1) and
// S(5, 5) are zero. SHLGS2 is the same routine under the name the layered shells use.
void SHLGST(double* K, const double* G, const double* R, const int& NDOF);
void SHLGS2(double* K, const double* G, const double* R, const int& NDOF);

// Mass of one point, m = RW RHO T, with the rotary inertia (T^2 / 12) m (e1 e1' + e2 e2').
// IMASS 1: lumped translations, NCORN corner nodes (the first ones) taking m / (2 NNODE - NCORN)
// each and the other nodes twice that; IMASS 2: N_i m and N_i J(a, a) on the diagonal; any
// other value the consistent packed matrix N_i N_k m and N_i N_k J.
void SHLMAS(double* M, const double* H, const double* E1, const double* E2, const double& RW,
            const double& RHO, const double& T, const int& IMASS, const int& NNODE, const int& NDOF,
            const int& NCORN);

// D (8 x 8) zeroed, then the transverse-shear block of moduli G1, G2 at the material angle
// THETA (radians), weight W, shear factors K1, K2 and thickness T.
void SHLSHR(double* D, const double& G1, const double& G2, const double& THETA, const double& W,
            const double& K1, const double& K2, const double& T);

// Reference coordinates: X0 = X for NLOPT below 2, else X less the nodal translations of U
// (6 per node).
void SHLXYZ(const double* X, double* X0, const double* U, const int& N, const int& NLOPT);

// Co-rotational split at a point: from the current and reference coordinates XC, X0 (3 x N),
// the total nodal displacements UT (6 N), the reference rotation PSI, the point weights W (the
// shape functions), the reference triad A1, A2, A3 and the current one C1, C2, C3: R1, R2 (A1
// and A2 turned by PSI), R3 = R1 x R2, COSN = R3.C3, and the deformational displacements UD
// (6 N). |PSI| below 1e-20 writes nothing.
void SHLCRT(const double* XC, const double* X0, const double* UT, double* UD, const double* PSI,
            const double* W, const double* A1, const double* A2, const double* A3, const double* C1,
            const double* C2, const double* C3, double* R1, double* R2, double* R3, double& COSN,
            const int& N);

// Drilling penalty: K += P g g' (packed, NDOF = 6 N) with node i's part of g
// [(HY_i e1 - HX_i e2) / 2 ; H_i n].
void SHLDPN(double* K, const double* H, const double* HX, const double* HY, const double* E1,
            const double* E2, const double* EN, const double& P, const int& N);

// Drilling spring: each node's rotation block gains 1e-6 min(D(3,3), D(4,4) / DET) H_i^2 n n'
// (packed, NDOF = 6 N; D the 8 x 8 section matrix).
void SHLDSP(double* K, const double* H, const double* EN, const double* D, const double& DET,
            const int& N);

// Rotation vector of the point from the nodal displacements U (6 N):
// e1 (e1.theta) + e2 (e2.theta) + n omega, theta = sum H_i theta_i and
// omega = sum (HX_i e2 - HY_i e1).u_i / 2.
void SHLPRV(double* PSI, const double* H, const double* HX, const double* HY, const double* E1,
            const double* E2, const double* EN, const double* U, const int& N);
