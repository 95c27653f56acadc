// The membrane-plate element (group type 8, "MEMBRANE-PLATE"): a flat plate in the global X-Y
// plane with membrane action, bending and reduced transverse shear; quadrilaterals of 4 to 8
// nodes and triangles of 3 to 6 nodes, five freedoms per node (u, v, w, theta_x, theta_y), and
// the Gauss-point listing of the plate and shell groups.
//
// Gauss-point records (NWG words per point, points in loop order): 1-8 the resultants Nx, Ny,
// Nxy, Mx, My, Mxy, Qx, Qy and 9-16 the strains of the stored state; MTMOD 3 adds the yield
// stress (17) and the state (18); MTMOD 4 keeps 8 words per thickness point and the resultants
// at word 8 NGT + 1. Word NWG of point 1 holds the material angle in degrees.
#pragma once

#include "elements/elcontext.h"

// The element routine. Its arguments come from the context:
//   PROPM, PROPG, NODEX, WA     the element's sets, mid-side codes and Gauss-point records
//   S, COORD, EDIS, ELOD         element matrix, coordinates (X, Y read), U and F
//   MODEX, NLOPT, MTMOD, NMP, NGQ, NWG, NPT, IELEXT (the Jacobian message), NNOD, NDOFE, NGR,
//   NGS, NGT                     the group and element words
//   NOMAT1, NOMAT3, KPASS        the stiffness-skip word, the geometric-pass skip word and the
//                                pass kind: 0-2 stiffness and forces, 3 geometric stiffness of
//                                the current state, 4 of the stored resultants, 5 mass
//   IMASS, KSHAPE (2 quadrilateral), KLIN (1: strains taken as zero).
// Reads PROPM 1 (E), 3 (yield stress, given to points without one), 4 (hardening) and 5
// (density), PROPG 1..n the nodal thicknesses. The elastic codes update their resultants by
// the section times the strain change since the stored strain and store the new strain. An
// element outside what the routine serves (node counts, mid-side codes, material and thickness
// words, points that WA holds) stops the run with error 1; a non-positive Jacobian with error
// 56.
void ELMPLT(ElementContext& E);

// Gauss-point listing of a group of type 8 or 9 on unit IOUT: element labels LABELS (column 1
// of INFEL), the material and geometric sets PROPM (NMP each) and PROPG (NGQ each) with the
// set of each element MPS and GPS, and WA (NWA words per element). The group words are those
// of the group control block (number, module name, MTMOD, NELE, NPT, NWG, NGT).
void SPRSHL(const int* LABELS, const double* PROPM, const double* PROPG, const int* MPS,
            const int* GPS, const double* WA, const int& NMP, const int& NGQ, const int& NWA);
