// The 2-D solid element (group type 6, "PLANE MEMBRANE"): quadrilaterals of 4 to 8 nodes and
// triangles of 3 to 6 nodes with u and v per node, axisymmetric (ISTYP 0, x the radius),
// plane strain (1) or plane stress (2); isotropic and orthotropic elastic materials, von Mises
// elastic-perfectly plastic (MTMOD 3) and plane-stress plasticity with hardening (MTMOD 4).
//
// Gauss-point records (NWG words): 1-4 stress x, y, xy, and the fourth component (hoop or
// thickness); 5-8 the strain of the stored state; 9 the yield stress; 10 the plastic state (1
// elastic, 2 plastic, an integer in the word's first four bytes). Word NWG of record 1 holds the
// material angle of the orthotropic materials, in degrees.
//
// The constitutive matrix D is a 6 x 6 working matrix stored column by column, of which rows
// and columns 1, 2, 3 and 6 carry x, y, xy and the fourth component. B is 4 x 16 (rows x, y,
// xy, hoop; column 2k-1 for u and 2k for v of node k). Element matrices S are the packed upper
// triangle row by row.
#pragma once

#include <string_view>

#include "elements/elcontext.h"

// The single-precision value of 180 / pi: the volume factor of the axisymmetric state (the
// element integrates over that angle of the circumference) and the degrees of the material
// angle. Loads on axisymmetric elements take the same factor.
inline constexpr double kPlaneDegree = 57.295780181884766;

// ---- the element routine ----

// Passes 1 (step start), 2 (iteration), 3 (state update and stresses) and 5 (mass). Reads
// PROPM (1 E or Ea, 2 nu or nu_ab, 4 hardening modulus, 5 density, 6 Eb, 7 Gab), PROPG (the
// thickness at node k in word k), NODEX, COORD, EDIS and the words MODEX, ISTYP, NLOPT, MTMOD,
// NMP, NGQ, NWG, NWA, NPT, IEL, IELEXT, IGRP, NNOD, NDOFE, NGR, NGS, NOMAT1, NOMAT3, KPASS,
// IMASS, KSHAPE, KLIN; adds into S and ELOD, updates the WA records, and stores 3 in E.MTMOD
// when MTMOD 4 meets a state other than plane stress. A geometrically nonlinear group (NLOPT 2
// and up) is evaluated at the current node positions. An element outside what the routine
// serves (its node counts and mid-side codes, subtypes 0 to 2, the material words, the
// integration points its WA column holds) stops the run with error 1 naming the element and
// group; a Jacobian determinant of zero or below stops it with error 56.
void ELPLAN(ElementContext& E);

// ---- kernels ----

// One mass point P of NMASS: DV becomes DV * DENS; IMASS 2 and below sum the element mass
// TOTM (IMASS 2 also the squares of H into S(2k-1)), 3 and above add the consistent mass of
// the u freedoms. After the last point S holds the lumped mass (a vector of NDOFE values) or
// the consistent mass matrix with the v freedoms copied from the u freedoms.
void MASS2D(double* S, const double* H, const double& DENS, double& TOTM, double& DV,
            const int& NNOD, const int& NDOFE, const int& P, const int& IMASS, const int& NMASS);
// S += B^T D B DV on the in-plane rows of B, with the hoop row in the axisymmetric state.
void STIF2D(double* S, const double* D, const double* B, const int& NDOFE, const double& DV,
            const int& ISTYP);
// S += the geometric stiffness of the stresses SV(4) (already times the volume) for the
// derivatives in B; the hoop term in the axisymmetric state.
void GEOM2D(double* S, const double* SV, const double* B, const int& NDOFE, const int& ISTYP);
// B from the local derivatives HD and the inverse Jacobian XJI; in the axisymmetric state also
// the radius RAD (the interpolated x) and the hoop row (the x-derivative row on the axis,
// |RAD| <= 1e-7).
void BMAT2D(const double* COORD, const double* H, const double* HD, const double* XJI, double* B,
            const int& ISTYP, double& RAD, const int& NNOD);

// ---- material ----

// D (cleared first) in state 1 (elastic) or 2 (the Prandtl-Reuss tangent at stress SIG for the
// strain increment DEPS, condensed to plane stress). In plane stress the thickness strain of
// the increment is written to DEPS(4) and added to EPS(4).
void DMAT2D(const double* SIG, double* EPS, double* DEPS, double* D, const double* DP,
            const int& MTMOD, const int& ISTYP, const double& Y, const int& ISTATE, const int& NSTN,
            const double& D11, const double& D12, const double& G, const double& GT,
            const double& C1, const double& C2, const double& G2, const double& FAC);
// Elastic-perfectly plastic von Mises update of one point (MTMOD 3): stored stress SIG0(4),
// strain EPS0(4) (both updated), yield stress Y, state word STATE (written); current strain
// EPS(4); returns SIG(4) and, unless NOMAT1 is set, the tangent in D.
void PLAS2D(double* SIG0, double* EPS0, const double& Y, double& STATE, double* EPS, double* SIG,
            double* D, const double* DP, const int& MODEX, const int& MTMOD, const int& ISTYP,
            const int& NSTN, const int& NSTR, const int& NOMAT1, const double& D11,
            const double& D12, const double& G, const double& GT, const double& C1,
            const double& C2, const double& G2, const double& FAC, const double& BULK);
// Deviator S(4) of the stress SIG(4) (x, y, xy, z), and its von Mises equivalent stress.
void DEVST2(const double* SIG, double* S);
void EQVST2(const double* S, double& SEQ);

// ---- listing ----

// Gauss-point stresses of a 2-D solid group on unit IOUT (NPT points per element). INFEL: the
// group's user numbers (its first column); MODNAM: the 20-character module name.
void SPRPLN(const int* INFEL, const double* WA, std::string_view MODNAM, const int& MTMOD,
            const int& NELE, const int& NWG, const int& NPT, const int& NWA, const int& IGRP,
            const int& IOUT);
