// Geometry kernel of the mesh-collapse library.
#include "meshops/tetgeom.h"

#include <cmath>
#include <numbers>

#include "meshops/vec3.h"

namespace {

// Lengths and angles pass through one rounding point, which can truncate them to multiples of
// 1e-12. It is switched off, so values pass unchanged.
constexpr bool kRoundResults = false;
constexpr double kRoundQuantum = 1e-12;

double roundResult(double value) {
  if constexpr (kRoundResults) return std::trunc(value / kRoundQuantum) * kRoundQuantum;
  return value;
}

double length(const double* u) { return roundResult(vec3Length(u)); }

}  // namespace

double TetGeomDot(const double* u, const double* v) { return vec3Dot(u, v); }

double TetGeomTriangleNormal(const double* p0, const double* p1, const double* p2, double* out) {
  double a[3], b[3];
  vec3Cross(out, vec3Sub(a, p1, p0), vec3Sub(b, p2, p0));
  const double len = length(out);
  if (len > 0) vec3Divide(out, out, len);
  return len;
}

double TetGeomAngle(const double* u, const double* v) {
  const double k = TetGeomDot(u, v);
  if (k > 0.9999999) return 0.0;
  if (k < -0.9999999) return std::numbers::pi;
  return roundResult(std::acos(k));
}

void TetGeomUnitDirection(const double* p0, const double* p1, double* out) {
  double d[3];
  vec3Sub(d, p1, p0);
  const double len = length(d);
  if (len > 0) {
    vec3Divide(out, d, len);
  } else {
    out[0] = out[1] = out[2] = 0.0;
  }
}
