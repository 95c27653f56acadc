// Plane-stress von Mises plasticity with linear isotropic hardening at one integration point:
// elastic trial stress, implicit return of the in-plane components by Newton iterations on the
// plastic multiplier, and the consistent tangent.
#include <cmath>

#include "elements/rules2d.h"
#include "unitio/fview.h"

void PSPLAS(double* SOLD_, double* EOLD_, double& SY, int& ISTATE, const double* ENEW_,
            double* SIG_, double* D_, const double* CG, const int& MODEX, const int& MODE2,
            const int& MODE1, const double& E, const double& NU, const double& H, const int& NE,
            const int& NS, const int& NOTAN, const double& C11, const double& C12,
            const double& C33, const double& FAC) {
  F1<double> SOLD(SOLD_, 4), EOLD(EOLD_, 4), SIG(SIG_, 4);
  F1<const double> ENEW(ENEW_, 4);
  F2<double> D(D_, 6, 3);

  // Elastic trial stress.
  double de_[4] = {0.0, 0.0, 0.0, 0.0}, ds_[4] = {0.0, 0.0, 0.0, 0.0};
  F1<double> de(de_, 4), ds(ds_, 4);
  for (int i = 1; i <= NE; ++i) de(i) = ENEW(i) - EOLD(i);
  DEPS2D(de_, ds_, MODE1, MODE2, CG, C11, C12, C33, FAC);
  SIG(4) = 0.0;
  for (int i = 1; i <= NS; ++i) SIG(i) = SOLD(i) + ds(i);

  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) D(i, j) = 0.0;
  D(1, 1) = D(2, 2) = C11;
  D(1, 2) = D(2, 1) = C12;
  D(3, 3) = C33;

  const double q = SIG(1) * SIG(1) + SIG(2) * SIG(2) - SIG(1) * SIG(2) + 3.0 * SIG(3) * SIG(3);
  // A zero trial stress, or a point without yield stress and hardening, cannot reach a yield
  // radius U > 0: the return would divide 0 by 0, so it stays elastic.
  if (MODEX < 3 || SY * SY > q || q == 0.0 || (SY <= 0.0 && H <= 0.0)) {
    ISTATE = 1;
  } else {
    ISTATE = 2;
    // Return to the yield surface: Newton iterations on the multiplier k.
    static constexpr double kTolerance = 9.999999960041972e-13;
    static constexpr int kPasses = 20;
    const double G3 = 1.5 * E / (1.0 + NU), A = 0.5 * E / (1.0 - NU);
    const double sp = 0.5 * (SIG(1) + SIG(2)), sm = 0.5 * (SIG(1) - SIG(2)), tau = SIG(3);
    const double sy = SY;
    double k = (1.5 - 0.5 * H / ((H / E + 1.0) * E)) * (std::sqrt(q) - sy) /
               (3.0 * (0.5 * E / (1.0 + NU) + H));
    double U = sy, P = sp, O = sm, s1 = SIG(1), s2 = SIG(2), s6 = tau, Q = 2.0 * A,
           R = 2.0 * G3 / 3.0, M = 3.0 * R, L = -1.0;
    for (int pass = 1; pass <= kPasses; ++pass) {
      U = H * k + sy;
      const double r1 = A * k / U + 1.0, r2 = G3 * k / U + 1.0;
      P = sp / r1;
      O = sm / r2;
      s1 = P + O;
      s2 = P - O;
      s6 = tau / r2;
      const double W = s1 * s1 + s2 * s2 - s1 * s2 + 3.0 * s6 * s6 - U * U;
      Q = 2.0 * A / r1;
      R = 2.0 * G3 / (3.0 * r2);
      M = 3.0 * R;
      L = -(P * P * Q + 3.0 * M * (O * O + s6 * s6)) * sy / (U * U) - 2.0 * H * U;
      if (std::fabs(W) < kTolerance * U * U) break;
      k -= W / L;
    }
    SIG(1) = s1;
    SIG(2) = s2;
    SIG(3) = s6;
    SY = U;
    if (NOTAN == 0) {
      const double V = sy / (U * U * L), S = s6 * M, Pp = P * Q - O * M, Pm = P * Q + O * M;
      D(1, 1) = 0.5 * (Pm * Pm * V + Q + R);
      D(1, 2) = D(2, 1) = 0.5 * (Q - R + Pm * Pp * V);
      D(2, 2) = 0.5 * (Q + R + Pp * Pp * V);
      D(1, 3) = D(3, 1) = 0.5 * Pm * S * V;
      D(2, 3) = D(3, 2) = 0.5 * Pp * S * V;
      D(3, 3) = 0.5 * (R + S * S * V);
    }
  }

  for (int i = 1; i <= NS; ++i) SOLD(i) = SIG(i);
  for (int i = 1; i <= NE; ++i) EOLD(i) = ENEW(i);
}
