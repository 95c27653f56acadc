// Geometry kernel of the mesh-collapse library: free functions on points and vectors in space.
// A point or vector is three doubles x, y, z; vector results go into a caller's three-double
// array. Angles are radians in [0, pi]. Nothing here keeps state or allocates; the functions are
// inline because every collapse step calls them in its inner loops.
#pragma once

#include <cmath>
#include <numbers>

#include "meshops/vec3.h"

// The one point through which lengths, areas and the angles of TetGeomAngle and
// TetGeomVectorAngle pass; values pass unchanged.
inline double TetGeomRound(double value) { return value; }

// ---- vectors and distances ----

// u . v
inline double TetGeomDot(const double* u, const double* v) { return vec3Dot(u, v); }

// out = u x v
inline void TetGeomCross(const double* u, const double* v, double* out) { vec3Cross(out, u, v); }

// |u|
inline double TetGeomLength(const double* u) { return TetGeomRound(vec3Length(u)); }

// Scales u to unit length when its length L is positive (u unchanged otherwise); returns L.
inline double TetGeomNormalize(double* u) {
  const double len = TetGeomLength(u);
  if (len > 0) vec3Divide(u, u, len);
  return len;
}

// u = -u
inline void TetGeomNegate(double* u) { vec3Scale(u, -1.0, u); }

// out = b - a
inline void TetGeomDifference(const double* a, const double* b, double* out) {
  vec3Sub(out, b, a);
}

// out = (a + b) / 2
inline void TetGeomMidpoint(const double* a, const double* b, double* out) {
  vec3Scale(out, 0.5, vec3Add(out, a, b));
}

// Copies n doubles (n counts as a floating-point number; callers pass 3).
inline void TetGeomCopy(const double* src, double* dst, double n) {
  for (int i = 0; i < n; ++i) dst[i] = src[i];
}

// |b - a|
inline double TetGeomDistance(const double* a, const double* b) {
  double d[3];
  return TetGeomLength(vec3Sub(d, b, a));
}

// |b - a|^2
inline double TetGeomDistanceSquared(const double* a, const double* b) {
  double d[3];
  vec3Sub(d, b, a);
  return vec3Dot(d, d);
}

// d = |b - a|; 1 when tol > d.
inline int TetGeomWithin(const double* a, const double* b, double* d, double tol) {
  *d = TetGeomDistance(a, b);
  return tol > *d ? 1 : 0;
}

// out = (b - a) / |b - a|, or the zero vector when the points coincide.
inline void TetGeomUnitDirection(const double* a, const double* b, double* out) {
  const double d = TetGeomDistance(a, b);
  if (d > 0) {
    double v[3];
    vec3Divide(out, vec3Sub(v, b, a), d);
  } else {
    out[0] = out[1] = out[2] = 0.0;
  }
}

// out = b - a scaled to unit length; returns the length.
inline double TetGeomUnitDirectionLength(const double* a, const double* b, double* out) {
  vec3Sub(out, b, a);
  return TetGeomNormalize(out);
}

// ---- angles ----

// Angle between unit vectors: 0 above a dot product of 0.9999999, pi below -0.9999999.
inline double TetGeomAngle(const double* u, const double* v) {
  const double k = TetGeomDot(u, v);
  if (k > 0.9999999) return 0.0;
  if (k < -0.9999999) return std::numbers::pi;
  return TetGeomRound(std::acos(k));
}

// Angle between unit vectors, clamped only at the ends of the cosine's range.
inline double TetGeomUnitAngle(const double* u, const double* v) {
  const double k = TetGeomDot(u, v);
  if (k >= 1.0) return 0.0;
  if (k <= -1.0) return std::numbers::pi;
  return std::acos(k);
}

// Angle between any two vectors; pi/2 when their dot product is exactly 0 (a zero vector too).
inline double TetGeomVectorAngle(const double* u, const double* v) {
  double k = TetGeomDot(u, v);
  if (k == 0.0) return TetGeomRound(std::acos(0.0));
  k = k / TetGeomLength(u) / TetGeomLength(v);
  if (k >= 1.0) return 0.0;
  if (k <= -1.0) return std::numbers::pi;
  return TetGeomRound(std::acos(k));
}

// (u . v) / |u| / |v|; 0 when either vector is zero.
inline double TetGeomCosine(const double* u, const double* v) {
  const double lu = TetGeomLength(u), lv = TetGeomLength(v);
  if (!(lu > 0) || !(lv > 0)) return 0.0;
  return TetGeomDot(u, v) / lu / lv;
}

// Angle between the segments p->q and r->s.
inline double TetGeomSegmentAngle(const double* p, const double* q, const double* r,
                                  const double* s) {
  double u[3], v[3];
  return TetGeomVectorAngle(vec3Sub(u, q, p), vec3Sub(v, s, r));
}

// Cosine of the angle between the segments p->q and r->s (0 for a zero-length segment).
inline double TetGeomSegmentCosine(const double* p, const double* q, const double* r,
                                   const double* s) {
  double u[3], v[3];
  return TetGeomCosine(vec3Sub(u, q, p), vec3Sub(v, s, r));
}

// ---- triangles and planes (the triangle p, q, r has the normal direction (q-p) x (r-p)) ----

// out = unit normal of p, q, r; returns twice the area (0 leaves the zero vector).
inline double TetGeomTriangleNormal(const double* p, const double* q, const double* r,
                                    double* out) {
  double a[3], b[3];
  vec3Cross(out, vec3Sub(a, q, p), vec3Sub(b, r, p));
  return TetGeomNormalize(out);
}

// The same normal as TetGeomTriangleNormal, written out component by component.
inline double TetGeomPlaneNormal(const double* p, const double* q, const double* r, double* out) {
  const double ax = q[0] - p[0], ay = q[1] - p[1], az = q[2] - p[2];
  const double bx = r[0] - p[0], by = r[1] - p[1], bz = r[2] - p[2];
  out[0] = ay * bz - az * by;
  out[1] = az * bx - ax * bz;
  out[2] = ax * by - ay * bx;
  const double len = TetGeomRound(std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]));
  if (len > 0) {
    out[0] /= len;
    out[1] /= len;
    out[2] /= len;
  }
  return len;
}

// Area of the triangle p, q, r.
inline double TetGeomTriangleArea(const double* p, const double* q, const double* r) {
  double a[3], b[3], c[3];
  vec3Cross(c, vec3Sub(a, q, p), vec3Sub(b, r, p));
  return TetGeomRound(0.5 * vec3Length(c));
}

// Largest squared edge over twice the area: 2/sqrt(3) for an equilateral triangle, 100000 for
// a degenerate one, -1 when the area is not a number.
inline double TetGeomTriangleAspect(const double* p, const double* q, const double* r) {
  double m = TetGeomDistanceSquared(p, q);
  m = std::fmax(m, TetGeomDistanceSquared(q, r));
  m = std::fmax(m, TetGeomDistanceSquared(r, p));
  const double area = TetGeomTriangleArea(p, q, r);
  if (std::isnan(area)) return -1.0;
  if (area > 0) return m / (2.0 * area);
  return 100000.0;
}

// Distance of x from the plane through p with unit normal n.
inline double TetGeomPlaneDistance(const double* x, const double* n, const double* p) {
  double d[3];
  return std::fabs(TetGeomDot(vec3Sub(d, x, p), n));
}

// (p - x) . n: positive when x lies on the side opposite to n.
inline double TetGeomPlaneHeight(const double* x, const double* n, const double* p) {
  double d[3];
  return TetGeomDot(vec3Sub(d, p, x), n);
}

// Signed height of x over the triangle p, q, r: positive on the side its normal points away from.
inline double TetCollapseFaceHeight(const double* x, const double* p, const double* q,
                                    const double* r) {
  double n[3];
  TetGeomTriangleNormal(p, q, r, n);
  return TetGeomPlaneHeight(x, n, p);
}

// out = x projected onto the plane of p, q, r.
inline void TetGeomProjectToPlane(const double* x, const double* p, const double* q,
                                  const double* r, double* out) {
  double n[3], d[3];
  TetGeomTriangleNormal(p, q, r, n);
  const double h = TetGeomDot(vec3Sub(d, x, p), n);
  for (int i = 0; i < 3; ++i) out[i] = x[i] - h * n[i];
}

// ---- tetras p, q, r, s ----

// u = p - s, v = q - s, w = r - s
inline void TetGeomEdgeVectors(const double* p, const double* q, const double* r, const double* s,
                               double* u, double* v, double* w) {
  vec3Sub(u, p, s);
  vec3Sub(v, q, s);
  vec3Sub(w, r, s);
}

// u . (v x w)
inline double TetGeomTripleProduct(const double* u, const double* v, const double* w) {
  double c[3];
  return TetGeomDot(u, vec3Cross(c, v, w));
}

// One sixth of the triple product of p - s, q - s, r - s: +1/6 for the corner tetra
// (1,0,0), (0,1,0), (0,0,1), (0,0,0).
inline double TetGeomTetSignedVolume(const double* p, const double* q, const double* r,
                                     const double* s) {
  double u[3], v[3], w[3];
  TetGeomEdgeVectors(p, q, r, s, u, v, w);
  return TetGeomTripleProduct(u, v, w) * 0.16666666666666666;
}

inline double TetGeomTetVolume(const double* p, const double* q, const double* r,
                               const double* s) {
  return std::fabs(TetGeomTetSignedVolume(p, q, r, s));
}

// Longest edge over 1.2247449 (sqrt(1.5) cut to eight digits) times the smallest height, capped
// at 1000000; 1000000 for a flat tetra. A regular tetra measures 0.99999998.
inline double TetGeomTetAspect(const double* p, const double* q, const double* r,
                               const double* s) {
  const double volume = TetGeomTetVolume(p, q, r, s);
  if (volume == 0.0) return 1000000.0;
  const double* const pts[4] = {p, q, r, s};
  double longest = 0.0;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) longest = std::fmax(longest, TetGeomDistance(pts[i], pts[j]));
  double h = 1000000.0;
  h = std::fmin(h, 3.0 * volume / TetGeomTriangleArea(q, r, s));
  h = std::fmin(h, 3.0 * volume / TetGeomTriangleArea(p, r, s));
  h = std::fmin(h, 3.0 * volume / TetGeomTriangleArea(p, q, s));
  h = std::fmin(h, 3.0 * volume / TetGeomTriangleArea(p, q, r));
  if (!(h > 0)) return 1000000.0;
  return std::fmin(longest / (h * 1.2247449), 1000000.0);
}

// ---- lines, projections and predicates (tol a length, angtol an angle) ----

// Foot of x on the line a-b (not clamped to the segment), snapped to b and then to a when x lies
// within tol of it; returns the distance from x to the foot, 0 when snapped.
inline double TetGeomProjectToLine(const double* x, const double* a, const double* b, double* out,
                                   double tol) {
  if (tol > TetGeomDistance(x, b)) {
    TetGeomCopy(b, out, 3);
    return 0.0;
  }
  if (tol > TetGeomDistance(x, a)) {
    TetGeomCopy(a, out, 3);
    return 0.0;
  }
  const double k = TetGeomSegmentCosine(a, x, a, b);
  const double d = TetGeomDistance(x, a);
  double g[3];
  TetGeomUnitDirectionLength(a, b, g);
  for (int i = 0; i < 3; ++i) out[i] = a[i] + d * k * g[i];
  return TetGeomDistance(out, x);
}

// 1 when x lies within tol of the line a-b and, seen from a or else from b, under angtol of the
// line's direction; the angle last measured goes to *angle.
inline int TetGeomPointOnLine(const double* x, const double* a, const double* b, double* angle,
                              double tol, double angtol) {
  double foot[3];
  if (TetGeomProjectToLine(x, a, b, foot, tol) > tol) return 0;
  *angle = TetGeomSegmentAngle(a, x, a, b);
  if (angtol > *angle) return 1;
  *angle = TetGeomSegmentAngle(b, x, b, a);
  return angtol > *angle ? 1 : 0;
}

// The point where the line from x towards e meets the line a-b. With x == e or lines that do
// not cross (a zero sine), x itself.
inline void TetGeomLineIntersection(const double* a, const double* b, const double* e,
                                    const double* x, double* out, double tol) {
  double foot[3], g[3];
  const double h = TetGeomProjectToLine(x, a, b, foot, tol);
  const double angle = TetGeomSegmentAngle(e, x, a, b);
  const double len = TetGeomUnitDirectionLength(x, e, g);
  if (!(len > 0) || angle == 0.0 || angle == std::numbers::pi) {
    TetGeomCopy(x, out, 3);
    return;
  }
  const double sine = std::sin(angle);
  for (int i = 0; i < 3; ++i) out[i] = x[i] + (h / sine) * g[i];
}

// The points of edge p-q (out1) and of edge r-s (out2) that face each other, and their midpoint.
inline void TetGeomSkewEdgePoints(const double* p, const double* q, const double* r,
                                  const double* s, double* out1, double* out2, double* mid,
                                  double tol) {
  double s1[3], q1[3];
  TetGeomProjectToPlane(s, p, q, r, s1);
  TetGeomLineIntersection(p, q, r, s1, out1, tol);
  TetGeomProjectToPlane(q, r, s, p, q1);
  TetGeomLineIntersection(r, s, p, q1, out2, tol);
  TetGeomMidpoint(out1, out2, mid);
}

// 1 when r or s lies on the line p-q, or s lies within tol of the plane of p, q, r.
inline int TetGeomCoplanar(const double* p, const double* q, const double* r, const double* s,
                           double tol, double angtol) {
  double angle = 0.0;
  if (TetGeomPointOnLine(r, p, q, &angle, tol, angtol)) return 1;
  if (TetGeomPointOnLine(s, p, q, &angle, tol, angtol)) return 1;
  double n[3];
  TetGeomTriangleNormal(p, q, r, n);
  return TetGeomPlaneDistance(s, n, p) <= tol ? 1 : 0;
}

// 1 when x lies on the line a-b and sees a and b under more than 135 degrees: on the segment.
inline int TetGeomPointBetween(const double* x, const double* a, const double* b, double tol,
                               double angtol) {
  double angle = 0.0;
  if (!TetGeomPointOnLine(x, a, b, &angle, tol, angtol)) return 0;
  return TetGeomSegmentAngle(x, a, x, b) > 2.356194490192345 ? 1 : 0;
}

// Two-sided Moller-Trumbore test of the ray o + t d against the triangle p0, p1, p2: 1 with the
// barycentric u, v and the ray parameter t (of either sign) on a hit; 0 when the direction lies
// within eps of the triangle's plane or the ray misses.
inline int TetGeomRayTriangle(const double* o, const double* d, const double* p0, const double* p1,
                              const double* p2, double* u, double* v, double* t, double eps) {
  double e1[3], e2[3], pv[3], tv[3], qv[3];
  vec3Sub(e1, p1, p0);
  vec3Sub(e2, p2, p0);
  vec3Cross(pv, d, e2);
  const double det = TetGeomDot(e1, pv);
  vec3Sub(tv, o, p0);
  vec3Cross(qv, tv, e1);
  double uu, vv;
  if (det > eps) {
    uu = TetGeomDot(tv, pv);
    if (uu < 0 || uu > det) return 0;
    vv = TetGeomDot(d, qv);
    if (vv < 0 || uu + vv > det) return 0;
  } else if (det < -eps) {
    uu = TetGeomDot(tv, pv);
    if (uu > 0 || uu < det) return 0;
    vv = TetGeomDot(d, qv);
    if (vv > 0 || uu + vv < det) return 0;
  } else {
    return 0;
  }
  *t = TetGeomDot(e2, qv) / det;
  *u = uu / det;
  *v = vv / det;
  return 1;
}

// ---- angle tests on the angle between two vectors ----

// Under 15 degrees.
inline int TetGeomParallel(const double* u, const double* v) {
  return TetGeomVectorAngle(u, v) < 0.2617993877991494 ? 1 : 0;
}

// Over 165 degrees.
inline int TetGeomOpposed(const double* u, const double* v) {
  return TetGeomVectorAngle(u, v) > 2.8797932657906435 ? 1 : 0;
}

// Within 15 degrees of parallel or antiparallel.
inline int TetGeomAxisAligned(const double* u, const double* v) {
  const double a = TetGeomVectorAngle(u, v);
  return !(a > 0.2617993877991494 && std::fabs(std::numbers::pi - a) > 0.2617993877991494) ? 1
                                                                                            : 0;
}

// At most 3 degrees from parallel (angles up to 90) or from antiparallel (beyond 90).
inline int TetGeomNearlyAligned(const double* u, const double* v) {
  const double a = TetGeomVectorAngle(u, v);
  if (a <= std::numbers::pi / 2) return a <= 0.05235987755982988 ? 1 : 0;
  return a >= 3.0892327760299634 ? 1 : 0;
}

// Under 45 or over 135 degrees.
inline int TetGeomSteepOrShallow(const double* u, const double* v) {
  const double a = TetGeomVectorAngle(u, v);
  return a < 0.7853981633974483 || a > 2.356194490192345 ? 1 : 0;
}

// Within 45 degrees of a right angle.
inline int TetGeomNearlyPerpendicular(const double* u, const double* v) {
  return std::fabs(TetGeomVectorAngle(u, v) - std::numbers::pi / 2) < 0.7853981633974483 ? 1 : 0;
}

// Under 45 degrees.
inline int TetGeomWithin45(const double* u, const double* v) {
  return TetGeomVectorAngle(u, v) < 0.7853981633974483 ? 1 : 0;
}

// ---- precision of the adaptive predicates ----

// The machine epsilon, the splitter and the error bounds of the adaptive-precision predicates,
// in the order: result, ccw A/B/C, o3d A/B/C, icc A/B/C, isp A/B/C.
struct TetGeomPrecision {
  double epsilon;
  double splitter;
  double bounds[13];
};

// Computes the values above into the library-wide record (each mesh creation runs it).
void TetGeomInitPrecision();
const TetGeomPrecision& TetGeomPrecisionValues();
