// The curved shell element of group type 9 ("DOUBLY CURVED SHELL"), subtypes 1 and 2 and every
// subtype outside 1 to 6: quadrilaterals of 4 to 8 nodes and triangles of 3 to 6 nodes, six
// freedoms per node, reduced transverse shear, a drilling penalty, and co-rotational large
// rotations at each point.
//
// Gauss-point records (NWG words per point, points in loop order): the resultant vector S, the
// strain vectors EB and EA at
//   MTMOD 5, 6   S 11-18, EB 19-26, EA 27-34 (words 1-10 the two surface records)
//   MTMOD 4      S 8 NGT + 1 .. 8 NGT + 8, EB 9-16, EA NWG - 8 .. NWG - 1
//   other codes  S 1-8, EB 9-16, EA 17-24 (MTMOD 3: the yield stress in NWG - 1, the state in
//                NWG)
// and word NWG of point 1 the material angle in degrees.
#pragma once

#include "elements/elcontext.h"

// The element routine. Its arguments come from the context:
//   PROPM, PROPG, NODEX, WA     the element's sets (PROPG 1..n the nodal thicknesses, 9 the
//                               offset when NGQ >= 9), mid-side codes and records
//   S, COORD, EDIS, ELOD         element matrix, coordinates XYZ (the thread's own copy: the
//                               call word 2 shifts it by UREF), U and F
//   EDINC                        UREF, read with call word 2
//   ELODI                        F2, the forces of the second strain state
//   MODEX, ISTYP, NLOPT, MTMOD, NMP, NGQ, NWG, NPT, NNOD, NDOFE, NGR, NGS, NGT
//   NOMAT1, NOMAT3, KPASS        stiffness-skip word, geometric-pass skip word, pass kind
//   IMASS, KSHAPE (2 quadrilateral rule, others the triangle rule)
//   FACEPS, FACPRV, FACCUR, RONE the factors fa, fb, fc and the strain scale fs
//   INCIS                        the two-vector word (1: F and F2 from two strain states)
//   KSUB                         the call word (0, 1; 2 the second call of a two-call pass)
//   KLIN                         the zero-strain word
// An element outside what the routine serves (node counts, mid-side codes, material code and
// words, thickness words, orders, record words) stops the run with error 1; a non-positive
// surface Jacobian with error 56 ("JACOBIAN DETERMINANT", the element number).
void ELSHL1(ElementContext& E);
