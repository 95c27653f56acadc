// The layered flat triangular shells of group type 9 ("DOUBLY CURVED SHELL"): subtype 4 with
// the assumed transverse shear of the triangle kernels, subtypes 5 and 6 with the discrete
// transverse-shear bending of the layered kernels. Three nodes with six freedoms each; the
// membrane carries the drilling rotations as in subtype 3; the section is an elastic resultant
// section formed once per element: PLTSEC (codes 1 and 2), LAYINT (code 7, layered orthotropic)
// or the 8 x 8 matrix of the material set (code 8).
//
// The routines take the element context. Its words stand for the arguments of the layered
// shells' own list as follows: KSUB the call word (2: UREF = EDINC is the increment to take
// out), KLIN the zero-strain word, INCIS the two-vector word (ELODI is F2), NCO the
// element-load word, NOMAT1 the stiffness-skip word, NOMAT3 the geometric-pass skip word, and
// the scale factors f1, f2, f3 of the element-load resultants FACEPS, FACPRV and FACCUR. NPT is
// the group's point count (3); NGT the layer count of code 7. The WA column holds NPT point
// records of NWG words, then the material angle (codes 1 and 2) or the layer angles (code 7)
// in degrees from word NPT NWG + 1. A point's record: the resultants S in words 1-8, the
// element-load resultants R in words 9-16 (codes 1, 2, 8 with NCO not 0) or 5 NGT + 9 ..
// 5 NGT + 16 (code 7), and for code 7 the five stresses of layer k at 9 + 5 (k - 1) and its
// load stresses at 5 NGT + 17 + 5 (k - 1).
//
// An element outside what the routines serve (node or freedom count, material code other than
// 1, 2, 7 or 8, too few material, geometric or record words) stops the run with error 1; a
// triangle without area with error 56 ("JACOBIAN DETERMINANT"); a section whose discrete-shear
// relations are singular (subtypes 5 and 6) with error 56 ("TRANSVERSE SHEAR MATRIX").
#pragma once

#include "elements/elcontext.h"

void ELSHL4(ElementContext& E);
void ELSHL5(ElementContext& E);
