// Orthotropic material sets of the 3-D solid turned into the global material matrix, and the
// strain transformation to a set of axes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "control/errmsg.h"
#include "control/geomops.h"
#include "control/matops.h"
#include "elements/solid3d.h"
#include "unitio/fview.h"

namespace {

void refuseSet(int code, int ISET, const char* what) {
  char text[96];
  std::snprintf(text, sizeof text, "ORTHOTROPIC MATERIAL SET %d: %s", ISET, what);
  static constexpr int kZero = 0, kUnits = 3;
  static constexpr double kNone = 0.0;
  ERRMSG(code, ISET, kZero, kNone, kNone, text, kUnits);
}

}  // namespace

void STRTRN(const double* A_, const double* B_, const double* C_, double* T_) {
  F1<const double> A(A_), B(B_), C(C_);
  F2<double> T(T_, 6, 6);
  // Rows 1 to 3: the normal strains along a, b and c.
  const F1<const double>* axis[4] = {nullptr, &A, &B, &C};
  for (int r = 1; r <= 3; ++r) {
    const F1<const double>& a = *axis[r];
    T(r, 1) = a(1) * a(1);
    T(r, 2) = a(2) * a(2);
    T(r, 3) = a(3) * a(3);
    T(r, 4) = a(1) * a(2);
    T(r, 5) = a(1) * a(3);
    T(r, 6) = a(2) * a(3);
  }
  // Rows 4 to 6: the engineering shears of the pairs (a, b), (a, c), (b, c).
  static constexpr int kPair[7][3] = {{}, {}, {}, {}, {0, 1, 2}, {0, 1, 3}, {0, 2, 3}};
  for (int r = 4; r <= 6; ++r) {
    const F1<const double>& a = *axis[kPair[r][1]];
    const F1<const double>& b = *axis[kPair[r][2]];
    T(r, 1) = 2.0 * a(1) * b(1);
    T(r, 2) = 2.0 * a(2) * b(2);
    T(r, 3) = 2.0 * a(3) * b(3);
    T(r, 4) = a(1) * b(2) + a(2) * b(1);
    T(r, 5) = a(1) * b(3) + a(3) * b(1);
    T(r, 6) = a(2) * b(3) + a(3) * b(2);
  }
}

void ORTD66(const double* C_, double* D_) {
  F1<const double> C(C_, 9);
  const double e1 = C(1), e2 = C(2), e3 = C(3), nu12 = C(4), nu23 = C(5), nu13 = C(6);
  double sc_[9], si_[9];
  F2<double> SC(sc_, 3, 3), SI(si_, 3, 3), D(D_, 6, 6);
  SC(1, 1) = 1.0 / e1;
  SC(2, 2) = 1.0 / e2;
  SC(3, 3) = 1.0 / e3;
  SC(1, 2) = SC(2, 1) = -nu12 / e1;
  SC(1, 3) = SC(3, 1) = -nu13 / e1;
  SC(2, 3) = SC(3, 2) = -nu23 / e2;
  INV3X3(sc_, si_);
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 6; ++i) D(i, j) = 0.0;
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) D(i, j) = SI(i, j);
  D(4, 4) = C(7);
  D(5, 5) = C(8);
  D(6, 6) = C(9);
}

void ROTD66(double* D_, const double* Q_) {
  static constexpr int k6 = 6, kTranspose = 1;
  double qt_[36], x_[36], q_[36];
  std::copy(Q_, Q_ + 36, q_);
  MTRANS(q_, qt_, k6, k6, kTranspose);
  MATPRD(D_, q_, x_, k6, k6, k6);
  MATPRD(qt_, x_, D_, k6, k6, k6);
}

void MATPRE(double* PROPM_, const int& NMP, const int& ISET) {
  if (NMP < 22) {
    refuseSet(1, ISET, "FEWER THAN 22 MATERIAL WORDS");
    return;
  }
  F1<double> P(PROPM_, NMP);
  const double further = P(10);

  // Material axes: a, then b made orthogonal to a, both of unit length, and c = a x b.
  double a_[3] = {P(11), P(12), P(13)}, b_[3] = {P(14), P(15), P(16)}, c_[3];
  F1<double> a(a_), b(b_);
  static constexpr int k3 = 3;
  double ra = 0.0, rb = 0.0;
  VNORML(a_, a_, ra, k3);
  if (ra == 0.0) {
    refuseSet(7, ISET, "MATERIAL AXIS 1 IS ZERO");
    return;
  }
  VNORML(b_, b_, rb, k3);
  const double ab = a(1) * b(1) + a(2) * b(2) + a(3) * b(3);
  for (int i = 1; i <= 3; ++i) b(i) -= ab * a(i);
  double rp = 0.0;
  VNORML(b_, b_, rp, k3);
  // rp is the sine of the angle between the axes (0 for a zero second axis).
  if (!(rp > 1.0e-6)) {
    refuseSet(7, ISET, "MATERIAL AXIS 2 IS ZERO OR PARALLEL TO AXIS 1");
    return;
  }
  CROSSP(a_, b_, c_);

  // Material-axis matrix D', then D = T^T D' T.
  double d_[36], t_[36];
  ORTD66(PROPM_, d_);
  STRTRN(a_, b_, c_, t_);
  ROTD66(d_, t_);

  F2<const double> D(d_, 6, 6);
  for (int i = 1; i <= NMP; ++i) P(i) = 0.0;
  int k = 0;
  for (int i = 1; i <= 6; ++i)
    for (int j = i; j <= 6; ++j) P(++k) = D(i, j);
  P(22) = further;
}
