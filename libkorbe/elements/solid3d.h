// The curved 3-D solid element (group type 10): tetrahedra with 4 to 10 nodes, wedges with 6
// to 15 and hexahedra with 8 to 21, their shape functions, integration rules and Jacobian,
// the element kernels, the elastoplastic update, the orthotropic material preparation and
// the Gauss-point stress listing.
//
// Conventions shared by all routines here: arguments by reference, arrays as pointers to
// their first element, read 1-based; a 3 x n array is stored column by column. Strain and
// stress vectors hold xx, yy, zz, xy, xz, yz with engineering shear strains. Symmetric element
// matrices S are the packed upper triangle row by row: entry (i, j), i <= j, of an order-n
// matrix at (i-1) n - (i-1)(i-2)/2 + (j-i+1). G(i, k) (3 x NNOD) is the derivative of node k's
// shape function with respect to x, y, z; dV the integration weight times the Jacobian
// determinant.
#pragma once

#include <string_view>

#include "control/matops.h"
#include "elements/elcontext.h"

// ---- the element routine ----

// Element routine of group type 10 for every pass (KPASS 1 step start, 2 equilibrium
// iteration, 3 state update and stresses, 4 geometric stiffness from the stored stresses, 5
// mass). Reads PROPM, NODEX, COORD, EDIS and the words MODEX, NLOPT, MTMOD, NMP, NWG, NWA,
// NCO, NGR, NGS, NGT, IGRP, IEL, IELEXT, NNOD, NDOFE, KSHAPE, NOMAT1, NOMAT3, KPASS, IMASS,
// KLIN, ITOPT, FACEPS, FACPRV, FACCUR; adds into S and ELOD, clears and fills ELODI, updates
// the WA records of its points and stores 0 in E.ISTYP. An element outside the shapes, node
// counts, further-node codes, material models, integration orders or Gauss-point storage the
// routine serves stops the run (error 1, naming the element and group); so does a Jacobian
// that is not clearly positive (error 56).
void ELSOLD(ElementContext& E);

// ---- shape functions, integration points and Jacobian ----
// H(NNOD) shape functions, HD(3, NNOD) their derivatives by r, s, t, W the integration weight.
// The caller clears H (21 values) and HD (63) before each call; the routines may leave scratch
// values at the code positions of further nodes beyond NNOD.

// Tetrahedron. IRULE >= 1: point IP (1 to 5) of tetrahedron rule IRULE (1 to 3); IRULE < 1:
// node position IP (1 to 21) with W = 0.
void SHPTET(const int* NODEX, double* H, double* HD, double& W, const int& NNOD, const int& IP,
            const int& IRULE);
// Wedge. IRULE >= 1: point IP of triangle rule IRULE times Gauss point IT of the NT-point line
// rule in t; IRULE < 1: node position IP with W = 0.
void SHPWDG(const int* NODEX, double* H, double* HD, double& W, const int& NNOD, const int& NT,
            const int& IT, const int& IP, const int& IRULE);
// Hexahedron. NR != 0: Gauss point (IR, IS, IT) of the NR x NS x NT rule; NR = 0: r, s and t
// from the node positions IR, IS and IT with W = 0.
void SHPHEX(const int* NODEX, double* H, double* HD, double& W, const int& NNOD, const int& NR,
            const int& NS, const int& NT, const int& IR, const int& IS, const int& IT);
// Jacobian J(i, j) = sum_k HD(i, k) COORD(j, k), its determinant DET and inverse XJI (3 x 3).
// A determinant that is not clearly positive stops the run with error 56 for element IEL.
void JACB3D(const double* COORD, const double* HD, double* XJI, double& DET, const int& IEL,
            const int& NNOD);

// Extrapolation weights WX from the integration points to node position KPOS (1 to 21, the
// positions of the shape routines): EXTH8 the eight of the 2 x 2 x 2 hexahedron rule (r outer,
// t inner, the negative abscissa first), EXTW6 the six of the wedge's 3-point triangle rule
// times the 2-point rule in t (triangle point outer), EXTT4 the four linear tetrahedron
// functions at the position.
void EXTH8(double* WX, const int& KPOS);
void EXTW6(double* WX, const int& KPOS);
void EXTT4(double* WX, const int& KPOS);

// ---- kernels ----

// Small routines of the kernels. DEVST3: S the deviator of the stress vector A (normal
// components less their mean, shears copied). SIGISO: SIG = D EPS for the isotropic matrix of
// the Lame constants (engineering shears in EPS). SIGANI: SIG = D EPS with the 21 packed
// coefficients of D. LAMECO: DLAM2 = lambda + 2 mu, DLAM = lambda and DMU = mu of E and NU.
// GDER3D: G = XJI HD for NNOD nodes, the 63 words of G cleared first. DPLA3D: the tangent
// matrix DT (6 x 6) of the stress SIG after the strain increment DEPS: the elastic matrix,
// less 3 mu / SIGY^2 s s^T (s the deviator of SIG) when IELAST is not 1 and s . DEPS >= 0.
void DEVST3(const double* A, double* S);
void SIGISO(const double* EPS, double* SIG, const double& DLAM2, const double& DLAM,
            const double& DMU);
void SIGANI(const double* D, const double* EPS, double* SIG);
void LAMECO(const double& E, const double& NU, double& DLAM2, double& DLAM, double& DMU);
void GDER3D(const double* XJI, const double* HD, double* G, const int& NNOD);
void DPLA3D(const double* SIG, const double* DEPS, const double& SIGY, const double& DLAM2,
            const double& DLAM, const double& DMU, double* DT, const int& IELAST);

// B (6 x NDOFE, column by column) from G and, for NLOPT > 1, the displacement gradient DG
// (u,x v,y w,z u,y u,z v,x v,z w,x w,y); with ISTIF != 0 also S += B^T (dV D) B.
void BMAT3D(double* S, const double* G, const double* DG, const int& NDOFE, const int& NNOD,
            const int& NLOPT, const int& NMP, const int& MTMOD, const double& DV,
            const double& DLAM2, const double& DLAM, const double& DMU, const double* PROPM,
            double* B, const int& ISTIF);
// Turns the gradient-product integrals in S into the linear stiffness (MTMOD 1, 10, 11).
void KLIN3D(double* S, const int& NDOFE, const int& NNOD, const int& NMP, const int& MTMOD,
            const double& DLAM2, const double& DLAM, const double& DMU, const double* PROPM);
// Adds the geometric stiffness of the stress vector SIG (already times dV).
void GSTF3D(double* S, const double* SIG, const double* G, const int& NDOFE);
// Scales DT (6 x 6) by dV, symmetrises it from its lower triangle and adds B0^T DT B0.
void KTAN3D(double* S, double* DT, const double* G, const int& NDOFE, const double& DV);
// Mass of one integration point (IP of NPTS); completes the mass after the last point. DV
// returns density * dV. With IMASS 1 or 2 the running element mass is kept in S(NDOFE + 1)
// until the last point.
void MASS3D(double* S, const double* H, const double& DENS, double& DV, const int& NNOD,
            const int& NDOFE, const int& IP, const int& NPTS, const int& IMASS);
// Elastic-perfectly plastic von Mises update of one point: stored stress SIG0 (6) and strain
// EPS0 (6), yield stress SIGY; current strain EPS; returns SIG and the tangent DT (6 x 6).
void PLAS3D(double* SIG0, double* EPS0, const double& SIGY, const double* EPS, double* SIG,
            double* DT, const int& MODEX, const double& DLAM2, const double& DLAM,
            const double& DMU);

// ---- material preparation and listing ----

// The material-axis matrix D (6 x 6, column by column) of the nine engineering constants C
// (E1, E2, E3, nu12, nu23, nu13, G12, G13, G23): the inverse of the normal compliance block
// and the three shear moduli on the diagonal.
void ORTD66(const double* C, double* D);
// D (6 x 6) = Q^T D Q in place (Q 6 x 6, column by column).
void ROTD66(double* D, const double* Q);

// Orthotropic material set (E1 E2 E3 nu12 nu23 nu13 G12 G13 G23, a further value, axis 1, axis
// 2) into the 21 coefficients of the global material matrix, the further value in word 22.
void MATPRE(double* PROPM, const int& NMP, const int& ISET);
// Strain transformation T (6 x 6) to the axes A, B, C.
void STRTRN(const double* A, const double* B, const double* C, double* T);
// Gauss-point stress listing of a group of type 10 on unit IOUT. INFEL: the group's user
// numbers (its first column); MODNAM: the 20-character module name.
void SPRSOL(const int* INFEL, const double* WA, std::string_view MODNAM, const int& MTMOD,
            const int& NELE, const int& NWG, const int& NPT, const int& NWA, const int& IGRP,
            const int& IOUT);

// ---- helpers shared by the routines above ----

// The 6 x 6 material matrix D (column by column) times `scale`: isotropic from the Lame
// constants for MTMOD 1 and 3, the 21 packed coefficients of PROPM for MTMOD 10 and 11, zero
// for other models.
void solidMaterial(const int& MTMOD, const double& DLAM2, const double& DLAM, const double& DMU,
                   const double* PROPM, const double& scale, double* D);
