// Value helpers for 3-vectors of doubles and for symmetric tensors of six components
// (xx, yy, zz, xy, xz, yz). Every producing operation writes to the caller's destination and
// returns it; none allocates, none fails.
#pragma once

// A symmetric tensor: xx, yy, zz, xy, xz, yz.
using ZOpTensor = double[6];

// The zero tensor, where every accumulation of the tracing starts, and the unit tensor.
extern const ZOpTensor ZOpZeroTensor;
extern const ZOpTensor ZOpUnitTensor;

double* ZOpVecNegate(double* dst, const double* a);                  // -a (0 becomes -0)
double ZOpVecDot(const double* a, const double* b);                  // a . b
double* ZOpVecScale(double* dst, double factor, const double* a);    // factor a
double* ZOpVecAdd(double* dst, const double* a, const double* b);    // a + b
double* ZOpVecSub(double* dst, const double* a, const double* b);    // a + (-b)
double* ZOpVecCross(double* dst, const double* a, const double* b);  // a x b; dst may be a or b
// 0.5 ((w - v) x (u - v)): the area vector of the triangle u, v, w.
double* ZOpHalfCross(double* dst, const double* u, const double* v, const double* w);
// a / |a| when a . a > 0, else a itself. Note the argument order: source first.
double* ZOpVecNormalize(const double* a, double* dst);
double ZOpVecLength(const double* a);

double* ZOpVec6Set(double* dst, double xx, double yy, double zz, double xy, double xz,
                   double yz);
double* ZOpVec6Clear(double* dst);
double* ZOpVec6Widen(double* dst, const float* src);
double* ZOpVec6Copy(double* dst, const double* src);
// sqrt(xx^2 + yy^2 + zz^2 + 2 xy^2 + 2 xz^2 + 2 yz^2).
double ZOpTensorNorm(const double* t);
double* ZOpVec6Scale(double* dst, double factor, const double* src);  // dst may be src

// Difference of the two principal values of the tensor's section on the plane perpendicular
// to the direction; 0 for a zero tensor or a zero direction.
double ZOpPrincipalDifference(const float* direction, const float* tensor);
// 6.2831852 / b * a (the constant to eight significant digits).
double ZOpPhase(double a, double b);
// Adds 2 max(0, -xx, -yy, -zz, |xy|, |xz|, |yz|) to the three diagonal components (in float
// arithmetic); the off-diagonal components are kept.
void ZOpDiagonalShift(float* tensor);
