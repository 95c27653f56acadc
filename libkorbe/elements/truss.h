// The truss and bar elements: the isoparametric space truss of group type 2 (two or three
// nodes, axial stress only, Gauss points along the element), the straight two-node bar of
// group type 1 and of every type code outside 1 to 10 (one stress state per element), their
// bilinear elastic-plastic law and their listings.
//
// Gauss-point records (WA, NWG words per point; the bar has one record per element): 1 axial
// stress, 2 axial strain, 3 axial force, 4 centre strain of the elastic range (the plastic
// strain), 5 current yield stress, 6 the state 1 elastic or 2 plastic as an integer in the
// word's first four bytes. Words 4 to 6 belong to the elastic-plastic material codes 3 and 4.
// Element matrices S are the packed upper triangle row by row in the element's freedom
// order, node after node.
#pragma once

#include <string_view>

#include "elements/elcontext.h"

// ---- the element routines ----

// Space truss, for passes 1 (step start), 2 (equilibrium iteration), 3 (state update and
// stresses) and 5 (mass). Reads PROPM (1 E, 4 hardening modulus, 5 density), PROPG (1 area, or
// nodal areas in words 1 .. NNOD when NGQ > 1), COORD, EDIS and the words MODEX, NLOPT, MTMOD,
// NMP, NGQ, NWG, NWA, NWS, IEL, IELEXT, IGRP, NNOD, NDOFE, NGR, NOMAT1, NOMAT3, KPASS, IMASS,
// KLIN; writes S, ELOD and the WA records. A geometrically nonlinear group (NLOPT 2 and up)
// is evaluated at the current node positions. An element outside what the routine serves (2
// or 3 nodes with three freedoms each, 1 to 10 Gauss points that its WA column holds, the
// material and area words it reads) stops the run with error 1 naming the element and group;
// a zero tangent length stops it with error 56.
void ELTRUS(ElementContext& E);

// Plane or space bar with two nodes and m = NDOFE / NNOD components per node, for passes 1,
// 2 and 3; the mass pass delivers nothing. Reads PROPM (1 E, 4 hardening modulus), PROPG (1
// area), COORD, EDIS and the words MODEX, NLOPT, MTMOD, NMP, NGQ, NWA, IEL, IELEXT, IGRP,
// NNOD, NDOFE, NOMAT1, NOMAT3, KPASS, KLIN; writes S, ELOD and the element's record in WA.
// An element that is not a two-node bar with 2 or 3 components per node, or whose nodes
// coincide, stops the run with error 1 naming the element and group; a current length of
// zero stops it with error 56.
void ELBAR(ElementContext& E);

// ---- helpers ----

// Shape functions H, their derivatives P = dH/dr and the weight W at point I of the N-point
// Gauss rule, for a line element of NNOD nodes (2: nodes at r = -1, +1; 3: a middle node at
// r = 0 as well). With two nodes only H(1..2) and P(1..2) are written. N lies in 1 .. 10.
void SHPLIN(double* H, double* P, double& W, const int& NNOD, const int& N, const int& I);

// The bilinear elastic-plastic law with isotropic hardening (yield stress SIGY and centre
// strain EPSC of the elastic range updated in place) at total strain EPS: stress SIG, force
// SIG A + F0, tangent modulus ET_OUT and state 1 elastic or 2 plastic. MODEX 2 or below is
// elastic whatever the strain. A centre strain of magnitude 0.999 or more stops the run with
// error 58 for element IEL.
void TRSPLS(const double& E, const double& ET, double& SIGY, double& EPSC, const int& MODEX,
            const double& A, const double& EPS, const double& F0, double& SIG, double& FORCE,
            double& ET_OUT, const int& IEL, int& ISTATE);

// ---- kernels of the element steps (the steps of ELTRUS and ELBAR, which call them) ----
// S is a packed element matrix; the truss kernels take three freedoms per node.

// Truss Jacobian: J = |G| of the tangent G(3). J of zero or below stops the run with error 56
// for element IEL ("JACOBIAN DETERMINANT") and returns 0. (J itself, not 1/J: the
// element divides by it.)
double trussJacobian(const double* G, const int& IEL);
// Strain-displacement vector B(9), cleared first: B(3(k - 1) + i) = P(k) G(i) / J^2, k = 1 ..
// NNOD, for the shape-function derivatives P and the tangent G of length J.
void trussStrainVector(double* B, const double* P, const double* G, const double& J,
                       const int& NNOD);
// Material stiffness: S(i, j) += B(i) (DV ET) B(j) over the upper triangle of order NDOFE.
void trussMaterialStiffness(double* S, const double* B, const double& DV, const double& ET,
                            const int& NDOFE);
// Geometric stiffness: S(3(a - 1) + i, 3(b - 1) + i) += P(a) P(b) F for node pairs a <= b and
// the three directions i (the element hands in F = w P / J).
void trussGeometricStiffness(double* S, const double* P, const double& F, const int& NNOD);
// Mass of one point of mass DM with shape functions H: IMASS 1 adds DM to MASS; 2 adds DM to
// MASS and H(k)^2 to S(3(k - 1) + 1); 3 adds H(a) H(b) DM to the same-direction entries of
// node pairs a <= b (the consistent mass); any other IMASS nothing.
void trussMassPoint(double* S, double& MASS, const double* H, const double& DM,
                    const int& NNOD, const int& IMASS);
// The lumping after the last point: IMASS 1 sets every S(1 .. 3 NNOD) to MASS / NNOD; 2 gives
// the three entries of node k S(3(k - 1) + 1) MASS / s, s the sum of those first entries (0
// when s is not positive); any other IMASS leaves S.
void trussMassLumping(double* S, const double& MASS, const int& NNOD, const int& IMASS);
// Bar axial stiffness: S(j, k) = b(j) b(k) E A / L over the upper triangle of order 2M (a
// store), b = (T, -T) for the unit direction T(M).
void barAxialStiffness(double* S, const double* T, const double& E, const double& A,
                       const double& L, const int& M);
// Bar geometric stiffness: + F on the same-direction entries within each node, - F between the
// two nodes (the element hands in F = P / L).
void barGeometricStiffness(double* S, const double& F, const int& M);

// ---- listings on unit IOUT ----
// INFEL: the group's user numbers (its first column); MODNAM: the 20-character module name.

// Gauss-point stresses, strains and forces of a space truss group (NGR points per element).
void SPRTRS(const int* INFEL, const double* WA, std::string_view MODNAM, const int& MTMOD,
            const int& NELE, const int& NWG, const int& NGR, const int& NWA, const int& IGRP,
            const int& IOUT);
// Element stresses, strains and forces of a bar group.
void SPRBAR(const int* INFEL, const double* WA, std::string_view MODNAM, const int& MTMOD,
            const int& NELE, const int& NWA, const int& IGRP, const int& IOUT);
