// The flat triangular shell of group type 9 ("DOUBLY CURVED SHELL"), subtype 3: three nodes
// with six freedoms each, the membrane carrying the drilling rotations through the
// constant-strain and higher-order arrays of the triangle, assumed transverse shear, and the
// section laws, pass logic, Gauss-point records and co-rotational treatment of the curved shell
// (elements/shell1.h, elements/shlpnt.h).
#pragma once

#include "elements/elcontext.h"

// The element routine. Its context words are those of ELSHL1 (elements/shell1.h) with these
// differences: NNOD 3 and NDOFE 18; NPT (1 to 7) picks the built-in rule (NPT + 5) / 4 of 1,
// 3 or 7 points, the points beyond a rule's own having weight 0; NGR, NGS, NODEX and KSHAPE
// are not read; NGQ 10, 11 and 18 take the nodal directions of the curvature correction
// (PROPG 10 to 18 for 18). There is no drilling spring or penalty. An element outside what the
// routine serves stops the run with error 1; a triangle without area (twice the area not
// positive) with error 56 ("JACOBIAN DETERMINANT", the element number) before any kernel runs.
void ELSHL3(ElementContext& E);
