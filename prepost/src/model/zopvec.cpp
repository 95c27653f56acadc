// Value helpers for 3-vectors and six-component symmetric tensors.
#include "model/zopvec.h"

#include <cmath>

#include "meshops/vec3.h"

// Basic arithmetic on 3-vectors and on symmetric tensors held as six values, in the order xx, yy,
// zz, xy, xz, yz. Most helpers write into the caller's dst and return it, so calls can be nested.
// On top of them, one function projects a tensor onto the plane across a direction, and another
// raises a tensor's diagonal in place. No state is kept apart from the two constants.
const ZOpTensor ZOpZeroTensor = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
const ZOpTensor ZOpUnitTensor = {1.0, 1.0, 1.0, 0.0, 0.0, 0.0};

double* ZOpVecNegate(double* dst, const double* a) {
  for (int i = 0; i < 3; ++i) dst[i] = -a[i];
  return dst;
}

double ZOpVecDot(const double* a, const double* b) { return vec3Dot(a, b); }

double* ZOpVecScale(double* dst, double factor, const double* a) {
  return vec3Scale(dst, factor, a);
}

double* ZOpVecAdd(double* dst, const double* a, const double* b) { return vec3Add(dst, a, b); }

// a + (-b) is a - b to the last bit.
double* ZOpVecSub(double* dst, const double* a, const double* b) { return vec3Sub(dst, a, b); }

double* ZOpVecCross(double* dst, const double* a, const double* b) {
  return vec3Cross(dst, a, b);
}

// The result is normal to the triangle u, v, w and as long as its area: u = (0,1,0), v = origin, w
// = (1,0,0) gives (0,0,0.5). Swapping u and w flips the sign.
double* ZOpHalfCross(double* dst, const double* u, const double* v, const double* w) {
  double wv[3], uv[3];
  ZOpVecSub(wv, w, v);
  ZOpVecSub(uv, u, v);
  ZOpVecCross(dst, wv, uv);
  return ZOpVecScale(dst, 0.5, dst);
}

double* ZOpVecNormalize(const double* a, double* dst) {
  vec3Normalize(a, dst);
  return dst;
}

double ZOpVecLength(const double* a) { return vec3Length(a); }

double* ZOpVec6Set(double* dst, double xx, double yy, double zz, double xy, double xz,
                   double yz) {
  dst[0] = xx;
  dst[1] = yy;
  dst[2] = zz;
  dst[3] = xy;
  dst[4] = xz;
  dst[5] = yz;
  return dst;
}

double* ZOpVec6Clear(double* dst) { return ZOpVec6Set(dst, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0); }

double* ZOpVec6Widen(double* dst, const float* src) {
  for (int i = 0; i < 6; ++i) dst[i] = static_cast<double>(src[i]);
  return dst;
}

double* ZOpVec6Copy(double* dst, const double* src) {
  for (int i = 0; i < 6; ++i) dst[i] = src[i];
  return dst;
}

// Off-diagonal terms count twice because each stands for two entries of the full 3 x 3 matrix.
double ZOpTensorNorm(const double* t) {
  return std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2] + 2.0 * t[3] * t[3] +
                   2.0 * t[4] * t[4] + 2.0 * t[5] * t[5]);
}

double* ZOpVec6Scale(double* dst, double factor, const double* src) {
  for (int i = 0; i < 6; ++i) dst[i] = factor * src[i];
  return dst;
}

namespace {

// T x for the symmetric tensor t.
void tensorApply(const double* t, const double* x, double* out) {
  out[0] = t[0] * x[0] + t[3] * x[1] + t[4] * x[2];
  out[1] = t[3] * x[0] + t[1] * x[1] + t[5] * x[2];
  out[2] = t[4] * x[0] + t[5] * x[1] + t[2] * x[2];
}

}  // namespace

// Difference of the two principal values of the tensor within the plane normal to direction. A
// near-zero tensor or direction yields 0.
double ZOpPrincipalDifference(const float* direction, const float* tensor) {
  double t[6];
  ZOpVec6Widen(t, tensor);
  if (ZOpTensorNorm(t) < 1e-30) return 0.0;

  double n[3] = {direction[0], direction[1], direction[2]};
  const double len = ZOpVecLength(n);
  if (len < 1e-15) return 0.0;
  for (double& c : n) c /= len;

  double axis[3] = {1.0, 0.0, 0.0};
  double c[3];
  // A direction along x has no cross product with the x axis, so y takes over as the helper axis.
  if (ZOpVecLength(ZOpVecCross(c, axis, n)) < 1e-15) {
    axis[0] = 0.0;
    axis[1] = 1.0;
  }
  double e1[3], e2[3];
  ZOpVecNormalize(ZOpVecCross(c, axis, n), e1);
  ZOpVecNormalize(ZOpVecCross(c, e1, n), e2);

  double te1[3], te2[3];
  tensorApply(t, e1, te1);
  tensorApply(t, e2, te2);
  const double s11 = ZOpVecDot(e1, te1);
  const double s22 = ZOpVecDot(e2, te2);
  const double s12 = (ZOpVecDot(te1, e2) + ZOpVecDot(te2, e1)) / 2.0;
  // Eigenvalue gap of the 2 x 2 in-plane tensor, which does not depend on how e1 and e2 are turned
  // about n: s11 = 3, s22 = 0, s12 = 2 gives 5, from eigenvalues 4 and -1.
  return std::sqrt(4.0 * s12 * s12 + (s11 - s22) * (s11 - s22));
}

double ZOpPhase(double a, double b) { return 6.2831852 / b * a; }

void ZOpDiagonalShift(float* tensor) {
  double m = 0.0;
  const double candidates[6] = {-tensor[0],           -tensor[1],           -tensor[2],
                                std::fabs(tensor[3]), std::fabs(tensor[4]), std::fabs(tensor[5])};
  for (double c : candidates)
    if (c > m) m = c;
  // Doubling lifts even the most negative diagonal term to about +m, no smaller than the largest
  // off-diagonal magnitude: diagonal (-1, 2, 0) with xy = 3 gives m = 3, a shift of 6 and (5, 8,
  // 6). With m = 0 the tensor stays as it is.
  m = 2.0 * m;
  if (m > 0.0) {
    const float shift = static_cast<float>(m);
    tensor[0] = tensor[0] + shift;
    tensor[1] = tensor[1] + shift;
    tensor[2] = tensor[2] + shift;
  }
}
