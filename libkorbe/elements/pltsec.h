// Plate section kernels: the 8 x 8 section matrix, resultant increments, stress-resultant
// plasticity (Ivanov's yield function), von Mises plasticity at points through the thickness,
// and the plate's geometric stiffness, mass, strain-displacement matrix and gradients.
//
// Strains (plane axes x, y): ex, ey, gxy, kx, ky, kxy, gxz, gyz; resultants Nx, Ny, Nxy, Mx, My,
// Mxy, Qx, Qy. The section matrix DS is 8 x 8 column by column, symmetric, already multiplied
// by the point's integration factor dA. D9 is ELACON's material array: D11, D12, D13, D22, D23,
// D33 (the plane-stress matrix by rows of its upper triangle) and D44, D45, D55.
//
// The plate's element freedoms are five per node (u, v, w, theta_x, theta_y), node after node;
// element matrices are packed by rows of their upper triangle (or a diagonal for the lumped and
// diagonal masses). The derivative table DT holds (dN/dx, dN/dy, N) per node.
//
// State flags are 4-byte integers in the first bytes of a real word (1 elastic, 2 plastic; 0,
// a word never written, reads as 1). Nothing here keeps state or allocates.
#pragma once

// Positions (column-major, 1-based) of the six entries D11, D12, D13, D22, D23, D33 of a 3 x 3
// block in the 8 x 8 section matrix; a block at rows and columns 3 further on lies 27 later.
inline constexpr int kPlateBlockIndex[6] = {1, 2, 3, 10, 11, 19};

// DS of thickness T with the integration factor F and the shear factors A1, A2: isotropic
// (MTMOD other than 2) from D11, D12, G and the shear modulus GS; orthotropic (2) from D9. The
// bending block is T^2 / 12 times the membrane block.
void PLTSEC(double* DS, const double* D9, const double& F, const double& A1, const double& A2,
            const double& D11, const double& D12, const double& G, const double& GS,
            const double& T, const int& MTMOD);

// DSIG = DS (DEPS / F): MTMOD 1 the isotropic pattern, 2 to 6 the full blocks without
// coupling, 7 and above with the membrane-bending coupling.
void SECRES(const double* DS, const double* DEPS, double* DSIG, const double& F, const int& MTMOD);

// Ivanov's yield function of the isotropic section (yield stress SY, thickness T) at the
// resultants NX .. MXY: F = Qt + Qm / 2 + A - D / (4E) - 1, with its gradient A (6), the
// denominator ADA = a' D a of the section D = diag(T Dm, T^3 / 12 Dm) and the multiplier
// DLAM = (D a)' DEPS(1..6) / ADA. F is -1 (and DLAM, A, ADA zero) when E does not exceed THR or
// when N0 = SY T is not positive.
void YLDGRD(const double& NX, const double& NY, const double& NXY, const double& MX,
            const double& MY, const double& MXY, const double* DEPS, const double& SY,
            const double& T, const double& THR, const double& D11, const double& D12,
            const double& G, double& DLAM, double* A, double& ADA, double& F);

// Ivanov's yield function of a plate or shell section at the resultants R (Nx, Ny, Nxy, Mx,
// My, Mxy) with the full-plastic force N0 and moment M0: with Qt, Qm and Qtm the quadratic
// forms of the forces, of the moments and their coupling, E = Qt + 0.48 Qm (0.48 in single
// precision), f = Qt + Qm / 2 + sqrt(Qm^2 / 4 + Qtm^2) - (Qm Qt - Qtm^2) / (4 E) - 1. Returns
// -1 when E does not exceed the threshold THR, or when N0 or M0 is not positive.
double SECYLD(const double* R, const double& N0, const double& M0, const double& THR);

// Subtracts the plastic correction DA (D a)(D a)' / ADA from the 6 x 6 membrane and bending part
// of the section matrix DS (leading dimension LD), D the isotropic section diag(T Dm,
// T^3 / 12 Dm) of YLDGRD and A (6) the gradient of the yield function.
void SECDMT(double* DS, const int& LD, const double* A, const double& ADA, const double& DA,
            const double& T, const double& D11, const double& D12, const double& G);

// The fraction r in [0, 1] of the resultant increment DSIG (6) that takes the resultants SOLD
// (6) of the section of yield stress SY and thickness T to Ivanov's yield surface: 0 when SOLD
// is not inside it; when the force and the moment forms of SOLD plus those of DSIG both exceed
// THR, interval halving from r = 1/2 until |f| <= 0.001; otherwise the root of the sum of the
// two quadratics in r of the unnormalised forms (interval halving when it has none).
double SECSTP(const double* SOLD, const double* DSIG, const double& SY, const double& T,
              const double& THR);

// Stress-resultant plasticity at one point: stored resultants WR (8) and strains WE (8), yield
// stress SY and state word WSTATE (all in WA), current strains EPS (8); returns the resultants
// SIG (8) and, with NOSTIF 0 at a plastic point, the tangent in DS. MODEX below 3, or SY not
// positive, is elastic. THR is the threshold of YLDGRD.
void PLTRES(double* WR, double* WE, const double& SY, double& WSTATE, const double* EPS,
            double* SIG, double* DS, const int& MODEX, const double& DA, const double& D11,
            const double& D12, const double& G, const double& GS, const double& T,
            const double& THR, const int& NOSTIF, const int& MTMOD);

// Von Mises plasticity at NGT points through the thickness (PSPLAS at each), the point block WB
// holding 8 words per thickness point (stress, stored strain, yield stress, state) and the
// resultants at word 8 NGT + 1. Returns SIG (8), the section state ISTATE (2 when any point is
// plastic) and, with NOSTIF 0, the section tangent in columns 1 to 6 of DS. NGT1 (NGT + 1) is
// not read. E, NU and H are the elastic constants and the hardening modulus; D11, D12, G the
// plane-stress constants and FAC = -nu / (1 - nu) the thickness-strain factor of ELACON; the
// other ELACON outputs (GS, C1, C2, G2, BULK) are not read.
void PLTLAY(double* WB, const double* EPS, double* SIG, double* DS, const double* D9,
            const int& MODEX, const int& MTMOD, int& ISTATE, const int& NGT1, const int& NGT,
            const int& NOSTIF, const double& T, const double& DA, const double& E, const double& NU,
            const double& H, const double& D11, const double& D12, const double& G,
            const double& GS, const double& C1, const double& C2, const double& G2,
            const double& FAC, const double& BULK);

// The plate's geometric stiffness of the resultants times dA, SDA (8), added to the packed K.
void PLTGEO(double* K, const double* SDA, const double* DT, const int& NDOF);

// Mass of one point, m = DA RHO T and J = m T^2 / 12, by IMASS (1 lumped over NCORN corner
// nodes, the others taking twice a corner's share; 2 diagonal; other values consistent).
void PLTMAS(double* M, const double* H, const double& DA, const double& RHO, const double& T,
            const int& IMASS, const int& NNOD, const int& NDOF, const int& NCORN);

// B (8 x 5 NNOD, written whole) and the derivative table DT from the shape functions H, their
// parametric derivatives HD (2 x NNOD) and the inverse Jacobian XJI (2 x 2) of JACB2D.
void PLTBMT(double* B, double* DT, const double* H, const double* HD, const double* XJI,
            const int& NNOD);

// The twelve gradients GR of the displacements U (5 NNOD): u,x, v,y, u,y, v,x, thy,x, -thx,y,
// thy,y, -thx,x, w,x, thy, w,y, -thx.
void PLTDSG(double* GR, const double* DT, const double* U, const int& NNOD);

// Total-Lagrangian terms of the gradients GR in rows 1 to 3 of B.
void PLTBNL(double* B, const double* DT, const double* GR, const int& NNOD);
