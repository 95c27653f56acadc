// Kernels of the layered flat triangular shells: the section of a layered orthotropic lay-up,
// the discrete transverse-shear relations of the triangle and their strain-displacement
// matrix, the strains of given resultants, and four routines of the family without callers
// (principal stresses, the plane tensor transformation, the orthotropic plane-stress matrix
// with its checks, and a co-rotational split of the triangle).
//
// The section matrix DS is 8 x 8 column by column (membrane 1-3, bending 4-6, transverse shear
// 7-8). Triangle geometry as in elements/shltri.h: node 1 at the origin, node 2 at (X2, 0),
// node 3 at (X3, Y3), TWOA = X2 Y3, c2 = X2 / TWOA, c3 = X3 / TWOA, c4 = Y3 / TWOA; edges 1
// (node 1 to 2), 2 (2 to 3), 3 (3 to 1). Nothing here keeps state or allocates.
#pragma once

// The section of NGT layers through the thickness T. Layer k's record is PROPM(10 (k - 1) + 1
// .. 10 k): E1, nu12, -, -, density, E2, G12, G13, G23 and its thickness factor h (the layer
// spans h T / 2 upwards from the layer below, the first starting at -T / 2); its angle in
// degrees is WA(3 NWG + k). DS receives the integrated section, VNUM the mean nu12, RHOM the
// mean density and VNUE 1 - 2 sum(G13 + G23) / sum((E1 + E2) / (1 - nu12^2 E2 / E1)). NWA and
// NMP are not read.
void LAYINT(const int& NGT, const int& NWG, const int& NWA, const int& NMP, const int& MTMOD,
            const double& T, const double* WA, const double* PROPM, double* DS, double& VNUM,
            double& VNUE, double& RHOM);

// The discrete-shear relations of the triangle: the tangential rotations at the edge middles
// (AW, ATX, ATY, 3 x 3, rows edges, columns nodes, on w, theta_x and theta_y) and the constant
// shear strains SH (18: gamma_xz then gamma_yz, each on w1..w3, theta_x1..3, theta_y1..3), from
// the bending and shear laws of MTMOD (1: D11, D12, G, GS and T; 2 and 5: D9 and T; 7 and 8: the
// section DS; other codes have neither). C23, S23, C31, S31 receive the direction cosines of
// edges 2 and 3. IOK is 0 (and the other outputs are not formed) when the shear law or the
// edge system is singular, 1 otherwise.
void DSHMAT(double* SH, double* AW, double* ATX, double* ATY, const double* D9, const double& T,
            const double& D11, const double& D12, const double& G, const double& GS,
            const double& X2, const double& X3, const double& X23, const double& Y3,
            const double& C2, const double& C3, const double& C4, double& C23, double& C31,
            double& S23, double& S31, const int& MTMOD, const double* DS, int& IOK);

// B (8 x 18) at the area coordinates L: the membrane rows of TRIBMT (from P15, RA, RC, DX, DY),
// the curvatures of the rotation field with the edge increments of AW, ATX, ATY, and the
// shear strains SH; IOFF not 0 adds OFFSET times the curvature rows to the membrane rows.
// T is not read; N is the node count (3).
void DSHBMT(double* B, const double* P15, const double* RA, const double* RC, const double* SH,
            const double* AW, const double* ATX, const double* ATY, const double* L,
            const double* E1, const double* E2, const double* EN, const double& C2,
            const double& C3, const double& C4, const double& DX, const double& DY,
            const double& T, const double& C23, const double& C31, const double& S23,
            const double& S31, const double& OFFSET, const int& IOFF, const int& N);

// The strains EPS (6) of the resultants SIG (6 read): MTMOD 1 and 2 the membrane and bending
// blocks of DS inverted apart, 8 the 6 x 6 block; other codes write nothing.
void RESEPS(const int& MTMOD, const double* DS, const double* SIG, double* EPS);

// ---- without callers ----

// Principal stresses S1 >= S2 of the plane stress SIG (sx, sy, txy), the equivalent stress SEQ
// and the principal angle ANG in degrees (0 when |sx - sy| <= 1e-30).
void PRNSTR(const double* SIG, double& SEQ, double& S1, double& S2, double& ANG);

// W = T(THETA) V for the plane tensor V: MODE 0 strains with engineering shear, 1 stresses,
// other values the rotation without the shear factors.
void TENTRN(const double& THETA, const double* V, double* W, const int& MODE);

// The orthotropic plane-stress matrix Q (3 x 3) of E1, E2, nu12, G12. A ratio nu12 E2 / E1
// above 0.5, G12 below 1e-50, or E1 or E2 below 1e-50 stops the run with messages 200590,
// 200600 and 200610.
void ORTHQM(const double& E1, const double& E2, const double& NU12, const double& G12,
            double* Q);

// Co-rotational split of a triangle between its initial corners X0 and current corners XC
// (3 x 3 each): with the nodal weights W (3), the rigid translation of the weighted centroid and
// the rigid rotation between the two edge-1-2 frames are taken out of the total displacements
// UT (18), giving the deformational UD (18). The rigid angle is brought within pi of the angle
// of REF (a rotation vector) in whole turns; an angle below 1e-15 returns UD = UT. R receives
// the rigid rotation vector.
void TRICRT(const double* XC, const double* X0, const double* UT, double* UD, const double* W,
            const double* REF, double* R);
