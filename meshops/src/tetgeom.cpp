// Geometry kernel of the mesh-collapse library.
#include "meshops/tetgeom.h"

#include <cmath>
#include <numbers>

namespace {

// Lengths and angles pass through one rounding point, which can truncate them to multiples of
// 1e-12. It is switched off, so values pass unchanged.
constexpr bool kRoundResults = false;
constexpr double kRoundQuantum = 1e-12;

double roundResult(double value) {
  if constexpr (kRoundResults) return std::trunc(value / kRoundQuantum) * kRoundQuantum;
  return value;
}

double length(const double* u) { return roundResult(std::sqrt(TetGeomDot(u, u))); }

}  // namespace

double TetGeomDot(const double* u, const double* v) {
  return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}

double TetGeomTriangleNormal(const double* p0, const double* p1, const double* p2, double* out) {
  const double a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const double b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
  const double len = length(out);
  if (len > 0) {
    out[0] /= len;
    out[1] /= len;
    out[2] /= len;
  }
  return len;
}

double TetGeomAngle(const double* u, const double* v) {
  const double k = TetGeomDot(u, v);
  if (k > 0.9999999) return 0.0;
  if (k < -0.9999999) return std::numbers::pi;
  return roundResult(std::acos(k));
}

void TetGeomUnitDirection(const double* p0, const double* p1, double* out) {
  const double d[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const double len = length(d);
  if (len > 0) {
    out[0] = d[0] / len;
    out[1] = d[1] / len;
    out[2] = d[2] / len;
  } else {
    out[0] = out[1] = out[2] = 0.0;
  }
}
