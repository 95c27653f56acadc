// Local frame of a flat triangle: the axes and the in-plane coordinates of its corners.
#pragma once

// COORD holds the three corners point by point (x, y, z of P1, then P2, then P3). With
// p = P2 - P1, q = P3 - P1 and n = p x q: E1 = p / |p|, E3 = n / |n|, E2 = E3 x E1, AREA2 = |n|
// (twice the area), ELEN = |p|. With IFLAG 1 also the corners in the frame: P2 at (X2, 0) with
// X2 = |p|, P3 at (X3, Y3) with X3 = q . E1 and Y3 = q . E2, and X23 = X2 - X3. IOPT 0 keeps E1
// along P1 to P2 (the only frame built so far; another IOPT stops the run). A triangle without
// area leaves the axes as VNORML leaves a zero vector: callers test AREA2 first.
void LOCSYS(const double* COORD, double* E1, double* E2, double* E3, double& X2, double& X3,
            double& X23, double& Y3, double& AREA2, double& ELEN, const int& IOPT,
            const int& IFLAG);
