// The constitutive matrix of the 2-D solids and their elastic-perfectly plastic von Mises
// update: elastic predictor, the elastic fraction of a yielding increment, equal
// sub-increments with the Prandtl-Reuss tangent and a return to the yield surface after each.
//
// In plane strain the out-of-plane stress follows the tangent in every sub-increment, as it
// does in the axisymmetric state and in the elastic predictor: with the strain held at zero
// the stress across the plane still changes while the point flows.
#include <algorithm>
#include <cmath>

#include "control/vecops.h"
#include "control/workarr.h"
#include "elements/plane2d.h"
#include "elements/rules2d.h"
#include "unitio/fview.h"

namespace {

// Working-layout index of the stress or strain component c (x, y, xy, fourth).
constexpr int kIndex[5] = {0, 1, 2, 3, 6};

// The isotropic elastic 4 x 4 block on the indices 1, 2, 3, 6.
void isotropicFill(F2<double>& D, double diag, double off, double G) {
  for (int a = 1; a <= 4; ++a)
    for (int b = 1; b <= 4; ++b) {
      const int i = kIndex[a], j = kIndex[b];
      if (a == 3 || b == 3)
        D(i, j) = (a == b) ? G : 0.0;
      else
        D(i, j) = (a == b) ? diag : off;
    }
}

}  // namespace

void DEVST2(const double* SIG_, double* S_) {
  F1<const double> SIG(SIG_, 4);
  F1<double> S(S_, 4);
  const double m = (SIG(1) + SIG(2) + SIG(4)) / 3.0;
  S(1) = SIG(1) - m;
  S(2) = SIG(2) - m;
  S(3) = SIG(3);
  S(4) = SIG(4) - m;
}

void EQVST2(const double* S_, double& SEQ) {
  F1<const double> S(S_, 4);
  SEQ = std::sqrt(1.5 * (S(1) * S(1) + S(2) * S(2) + S(4) * S(4)) + 3.0 * S(3) * S(3));
}

void DMAT2D(const double* SIG, double* EPS_, double* DEPS_, double* D_, const double* DP_,
            const int& MTMOD, const int& ISTYP, const double& Y, const int& ISTATE, const int& NSTN,
            const double& D11, const double& D12, const double& G, const double& /*GT*/,
            const double& C1, const double& C2, const double& G2, const double& FAC) {
  F1<double> EPS(EPS_, 4), DEPS(DEPS_, 4);
  F1<const double> DP(DP_, 6);
  F2<double> D(D_, 6, 6);
  static constexpr int k36 = 36;
  ZEROD(D_, k36);
  const double lambda = C2 * G2, lambda2 = C1 * G2;

  if (ISTATE != 2) {
    if (ISTYP != 2) {
      isotropicFill(D, D11, D12, G);
    } else if (MTMOD == 2) {
      D(1, 1) = DP(1);
      D(1, 2) = D(2, 1) = DP(2);
      D(1, 3) = D(3, 1) = DP(3);
      D(2, 2) = DP(4);
      D(2, 3) = D(3, 2) = DP(5);
      D(3, 3) = DP(6);
      D(6, 6) = 1.0;
    } else {
      D(1, 1) = D(2, 2) = D11;
      D(1, 2) = D(2, 1) = D12;
      D(3, 3) = G;
      D(1, 6) = D(6, 1) = D(2, 6) = D(6, 2) = lambda;
      D(6, 6) = lambda2;
    }
    return;
  }

  // The elastic-plastic tangent at the stress SIG.
  double s_[4];
  F1<double> s(s_, 4);
  DEVST2(SIG, s_);
  const double o = 1.5 * G2 / (Y * Y);
  const bool planeStress = ISTYP >= 2;
  double ez = 0.0;
  if (planeStress) {
    const double d61 = lambda - o * s(1) * s(4), d62 = lambda - o * s(2) * s(4),
                 d63 = -o * s(3) * s(4), d66 = lambda2 - o * s(4) * s(4);
    ez = -(d61 * DEPS(1) + d62 * DEPS(2) + d63 * DEPS(3)) / d66;
    DEPS(4) = ez;
  }
  double q = 0.0;
  for (int i = 1; i <= NSTN; ++i) q += s(i) * DEPS(i);
  isotropicFill(D, lambda2, lambda, G);
  if (q >= 0.0)
    for (int a = 1; a <= 4; ++a)
      for (int b = 1; b <= 4; ++b) D(kIndex[a], kIndex[b]) -= o * s(a) * s(b);
  if (planeStress) {
    double c_[9];
    F2<double> C(c_, 3, 3);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) C(i, j) = D(i, j) - D(i, 6) * D(6, j) / D(6, 6);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) D(i, j) = C(i, j);
    if (q < 0.0) ez = (DEPS(1) + DEPS(2)) * FAC;
    DEPS(4) = ez;
    EPS(4) += ez;
  }
}

void PLAS2D(double* SIG0_, double* EPS0_, const double& Y, double& STATE, double* EPS_,
            double* SIG_, double* D_, const double* DP, const int& MODEX, const int& MTMOD,
            const int& ISTYP, const int& NSTN, const int& NSTR, const int& NOMAT1,
            const double& D11, const double& D12, const double& G, const double& GT,
            const double& C1, const double& C2, const double& G2, const double& FAC,
            const double& BULK) {
  F1<double> SIG0(SIG0_, 4), EPS0(EPS0_, 4), EPS(EPS_, 4), SIG(SIG_, 4);
  F2<const double> D(D_, 6, 6);
  const bool planeStress = ISTYP >= 2, axisymmetric = ISTYP == 0;

  // Elastic predictor.
  double de_[4] = {0.0, 0.0, 0.0, 0.0}, ds_[4] = {0.0, 0.0, 0.0, 0.0};
  F1<double> de(de_, 4), ds(ds_, 4);
  for (int i = 1; i <= NSTN; ++i) de(i) = EPS(i) - EPS0(i);
  DEPS2D(de_, ds_, ISTYP, MTMOD, DP, D11, D12, G, FAC);
  for (int i = 1; i <= NSTR; ++i) SIG(i) = SIG0(i) + ds(i);
  if (planeStress) SIG(4) = 0.0;

  double s_[4], f = 0.0;
  F1<double> s(s_, 4);
  DEVST2(SIG_, s_);
  EQVST2(s_, f);
  f *= f;
  int state = MODEX <= 2 || f <= Y * Y ? 1 : 2;

  if (state == 1) {
    if (planeStress) EPS(4) = EPS0(4) + de(4);
  } else {
    for (int i = 1; i <= NSTR; ++i) SIG(i) = SIG0(i);
    // The elastic fraction of the increment.
    double s0_[4], dsd_[4];
    F1<double> s0(s0_, 4), dsd(dsd_, 4);
    DEVST2(SIG_, s0_);
    DEVST2(ds_, dsd_);
    const double a = dsd(1) * dsd(1) + dsd(2) * dsd(2) + dsd(4) * dsd(4) + 2.0 * dsd(3) * dsd(3);
    const double b = dsd(1) * s0(1) + dsd(2) * s0(2) + dsd(4) * s0(4) + 2.0 * dsd(3) * s0(3);
    const double d =
        s0(1) * s0(1) + s0(2) * s0(2) + s0(4) * s0(4) + 2.0 * s0(3) * s0(3) - 2.0 * Y * Y / 3.0;
    const double alpha = a > 0.0 ? (std::sqrt(std::max(b * b - a * d, 0.0)) - b) / a : 0.0;
    for (int i = 1; i <= NSTR; ++i) SIG(i) += alpha * ds(i);
    if (planeStress) EPS(4) = EPS0(4) + alpha * de(4);

    // Equal sub-increments of the rest, each with the tangent and a return to the surface.
    const int n = std::min(static_cast<int>((std::sqrt(f) - Y) * 20.0 / Y + 1.0), 40);
    double dd_[4] = {0.0, 0.0, 0.0, 0.0};
    F1<double> dd(dd_, 4);
    for (int i = 1; i <= NSTN; ++i) dd(i) = de(i) * (1.0 - alpha) / n;
    static constexpr int kPlastic = 2;
    for (int step = 1; step <= n; ++step) {
      DMAT2D(SIG_, EPS_, dd_, D_, DP, MTMOD, ISTYP, Y, kPlastic, NSTN, D11, D12, G, GT, C1, C2, G2,
             FAC);
      double sp_[4];
      F1<double> sp(sp_, 4);
      for (int r = 1; r <= 3; ++r) {
        sp(r) = SIG(r);
        for (int j = 1; j <= 3; ++j) sp(r) += D(r, j) * dd(j);
        if (axisymmetric) sp(r) += D(r, 6) * dd(4);
      }
      sp(4) = SIG(4);
      if (!planeStress)
        sp(4) += D(6, 1) * dd(1) + D(6, 2) * dd(2) + D(6, 3) * dd(3) + D(6, 6) * dd(4);
      SIG(4) = sp(4);
      double spd_[4], fp = 0.0;
      DEVST2(sp_, spd_);
      EQVST2(spd_, fp);
      fp *= fp;
      if (fp <= Y * Y) {
        for (int r = 1; r <= 3; ++r) SIG(r) = sp(r);
        continue;
      }
      F1<double> spd(spd_, 4);
      const double k = std::sqrt(Y * Y / fp);
      if (planeStress) {
        SIG(1) = k * sp(1);
        SIG(2) = k * sp(2);
        SIG(3) = k * sp(3);
        EPS(4) += (k - 1.0) * (k * sp(1) + k * sp(2) + SIG(4)) / (3.0 * BULK);
      } else {
        SIG(1) = sp(1) + (k - 1.0) * spd(1);
        SIG(2) = sp(2) + (k - 1.0) * spd(2);
        SIG(3) = k * sp(3);
        SIG(4) = sp(4) + (k - 1.0) * spd(4);
      }
    }
  }

  // The new stored state.
  for (int i = 1; i <= NSTR; ++i) SIG0(i) = SIG(i);
  for (int i = 1; i <= NSTN; ++i) EPS0(i) = EPS(i);
  if (planeStress) EPS0(4) = EPS(4);
  if (NOMAT1 == 0) {
    // The tangent of the final state, for the strain direction of the increment (scratch
    // copies: this call must not add to the thickness strain again).
    double e_[4], dstep_[4];
    for (int i = 0; i < 4; ++i) {
      e_[i] = EPS_[i];
      dstep_[i] = de_[i];
    }
    DMAT2D(SIG_, e_, dstep_, D_, DP, MTMOD, ISTYP, Y, state, NSTN, D11, D12, G, GT, C1, C2, G2,
           FAC);
  }
  setIntInReal(STATE, state);
}
