// The curve-based shell material (material codes 5 and 6): the section law of one shell
// integration point from four uniaxial stress-strain curves (1T, 1C, 2T, 2C), the points of
// the four curves at equal inelastic work, the yield coefficients of a state, and the rotation
// of an in-plane law from material to element axes.
//
// A material set PROPM is laid out as the material input stores it (input/hypinp.h): point
// counts and kinds in words 1-8, nu12 in 9, G12 in 10, the limit strains of the four curves in
// 14-17, the coefficient factors in 22 and 23, the elastic law C11, C12, C22, C66 in 27-30, the
// initial yield coefficients in 31-36 and their rates in 37-42, and the curve blocks from word
// 43 on. A block of n points holds 12 arrays of n reals; point i is (strain(i), stress(i)),
// point 2 the elastic limit. Segment j (2 <= j <= n - 1) runs from point j to j + 1 with the
// stress cubic of entries j of arrays 1, 3, 4, 5 and the work polynomial of arrays 6 to 12;
// "segment" n lies beyond the last point (constant stress stress(n), work growing at that
// stress). E_c, the elastic modulus of a curve, is entry 1 of array 3.
//
// The yield function of a plane stress (s1, s2, t) in material axes with coefficients
// H = (H11, H22, H12, H66, L1, L2) is F = H11 s1^2 + H22 s2^2 + H66 t^2 + 2 (H12 s1 s2 + L1 s1 +
// L2 s2); g = (H11 s1 + H12 s2 + L1, H12 s1 + H22 s2 + L2, H66 t) is half its gradient.
//
// The law keeps no history: each call starts afresh from the total strain. Nothing here keeps
// state or allocates; element threads call these side by side.
#pragma once

// The six coefficients of the curve stresses Y4 = (Y1T, Y1C, Y2T, Y2C) at one state, scaled
// so that F = Y1T^2 on the yield surface; F12 scales H12, F66 scales H66.
void HYPCOF(const double* Y4, double* H, const double& F12, const double& F66);

// The four curves at the inelastic work of curve 1T at strain X (stress Y there): EPS4 and
// SIG4 receive the strains and stresses of 1T (X, Y), 1C, 2T and 2C. SEG is the segment of X
// on curve 1T as CRVEVL gives it (2 .. n; values outside are taken as the nearest end; the
// last point of 1T may be given with SEG = n).
void MATCRV(const double* PROPM, double* EPS4, double* SIG4, const double& X, const double& Y,
            const int& SEG);

// DOUT = the in-plane law DIN (packed 11, 12, 13, 22, 23, 33) turned from material axes by
// THETA (radians) into element axes; C2, S2, CS receive cos^2, sin^2 and sin cos. DIN's 13 and
// 23 terms are read only for MTMOD 5 and 6.
void ROTDMT(double* DOUT, const double* DIN, double& C2, double& S2, double& CS,
            const double& THETA, const int& MTMOD);

// The section law at one shell integration point. WA is the point's block of the element's
// Gauss-point records (with ISURF 1 the top and bottom surface records, 5 words each: s1, s2, t
// in material axes, a ratio and a state 1.0 elastic, 2.0 beyond the yield surface, 3.0 or 4.0
// past the limit strain). D is the 8 x 8 section matrix: its transverse shear block is read,
// and with ITAN not 0 and ISKIP not 1 its membrane, coupling and bending blocks receive the
// tangent times W. EPS (8) the strains, SIG (8) the resultants (times SC / W: SC 1.0 gives
// resultants per unit area, SC = W weighted ones). THETA the material angle (radians), T the
// thickness, NGT the points through it (the single-precision Gauss rules; 4, 6, 8 or 10 from
// the group input). MODEX below 3 never yields. NMP is not read.
void HYPSHL(double* WA, const double* PROPM, double* D, const double* EPS, double* SIG,
            const double& THETA, const double& T, const double& W, const double& SC,
            const int& ISKIP, const int& MODEX, const int& MTMOD, const int& NMP, const int& NGT,
            const int& ISURF, const int& ITAN);

// ---- the pieces of HYPSHL, one routine each ----

// Stress of curve ICRV (1 to 4) of the set at strain X: SEG receives the segment (the first j
// of 2 .. n - 1 whose end strain is not below X, else n) and SIG the stress of its cubic (below
// point 2 the cubic of segment 2 extended, beyond point n the constant stress(n)).
void CRVEVL(const double* PROPM, const int& ICRV, const double& X, int& SEG, double& SIG);

// The yield function F of the stress S (3) with coefficients H (6), and half its gradient G.
double HYPFUN(const double* H, const double* S);
void HYPGRD(const double* H, const double* S, double* G);

// The stress S (3) of the strain EP (3, material axes) with plastic ratio R:
// (C^-1 + R Hq) S = EP - R (L1, L2, 0), Hq the in-plane block of H and C^-1 the compliance
// CMP = (S11, S12, S22, S66). IOK is 0 when the system is singular (S is then zero).
void HYPSIG(const double* CMP, const double* H, const double& R, const double* EP, double* S,
            int& IOK);

// The plastic-strain measure of the stress S from the four curve points EPS4, SIG4, the
// coefficients H and the moduli E1, E2.
double HYPEPS(const double* EPS4, const double* SIG4, const double* H, const double* S,
              const double& E1, const double& E2);

// The strain ratio of an elastic surface point: the stress S (3) scaled onto the initial yield
// surface H0 (F = SIG0^2) gives the strain EPS1 there; the ratio is that strain over EF.
double HYPRAT(const double* H0, const double* S, const double& SIG0, const double& EPS1,
              const double& EF);

// The surface record REC (5) of a point beyond the yield surface: S (3), the ratio of the curve
// strains EPS4 to the limit strains LIM (4) along the principal directions, and the state.
void HYPSRF(double* REC, const double* S, const double* EPS4, const double* LIM);

// The consistent tangent TP (3 x 3, column by column) of a point beyond the yield surface.
// The record A holds the point's last evaluation at (kappa, ep) and B the one at
// (kappa + delta, ep):
//   Y, the 1T stress; R = ep / Y; EPP, the plastic-strain measure; H (6); S (3), the stress.
// CMP is the compliance (S11, S12, S22, S66) and C the elastic law (3 x 3) that the point takes
// when the tangent has no finite value (a zero difference of the measures, 1 - R hp = 0, a
// singular system). IOK is 1 for the consistent tangent, 0 for C.
struct HypEval {
  double Y = 0, R = 0, EPP = 0, H[6] = {}, S[3] = {};
};
void HYPTAN(const HypEval& A, const HypEval& B, const double* CMP, const double* C, double* TP,
            int& IOK);
