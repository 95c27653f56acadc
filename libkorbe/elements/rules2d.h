// Integration points and shape functions of the two-dimensional elements.
//
// Triangle: nodes 1, 2, 3 the corners at (r, s) = (0, 0), (1, 0), (0, 1) with the functions
// L1 = 1 - r - s, r and s; nodes 4, 5, 6 the mid-sides of sides 1-2, 2-3 and 3-1 with 4 r L1,
// 4 r s and 4 s L1. An element has its corners and any subset of its mid-side nodes: MIDS
// lists the NNOD - 3 mid-side nodes present (4 to 6, ascending). Each listed node's function
// takes half of itself from the two corners of its side and is moved to the next position
// after the corners, so that H and HD hold the present nodes in list order. H(NNOD) are the
// functions, HD(2, NNOD) their derivatives by r (row 1) and s (row 2).
#pragma once

// Triangle point. ISIDE 1 to 3: point IP (1 or 2) of the 2-point rule along that side, from
// its first corner to its second, weight 0.5. Otherwise IRULE 1 to 4: point IP of the rule of
// 1, 3, 7 or 13 points, weight half the tabulated one; IRULE 0 or below: slot IP of the nodal
// positions (1 to 3 the corners, 5 to 7 the mid-sides of sides 1-2, 2-3 and 3-1; 4 and 8 are
// empty and must not be asked for), weight 0. T returns L1, formed as (1 - r) - s.
void TRIPNT(const int* MIDS, double* H, double* HD, double& R, double& S, double& T, double& W,
            const int& NNOD, const int& IRULE, const int& IP, const int& ISIDE);
