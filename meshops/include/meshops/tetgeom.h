// Geometry kernel of the mesh-collapse library: free functions on points and vectors in space.
// A point or vector is three doubles x, y, z; vector results go into a caller's three-double array.
// Nothing here keeps state or allocates.
#pragma once

// u . v
double TetGeomDot(const double* u, const double* v);

// out = (p1 - p0) x (p2 - p0), scaled to unit length when that length is positive (a degenerate
// triangle leaves the zero vector); returns the length before scaling, twice the triangle's area.
double TetGeomTriangleNormal(const double* p0, const double* p1, const double* p2, double* out);

// Angle in radians (0 to pi) between two unit vectors: 0 when their dot product exceeds 0.9999999,
// pi when it is below -0.9999999, otherwise its arc cosine.
double TetGeomAngle(const double* u, const double* v);

// out = the unit vector from p0 towards p1, or the zero vector when the points coincide.
void TetGeomUnitDirection(const double* p0, const double* p1, double* out);
