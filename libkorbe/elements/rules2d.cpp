// Integration points and shape functions of the triangle and the quadrilateral, the 2-D
// Jacobian, the elastic constants and the 2-D stress law.
#include "elements/rules2d.h"

#include <cmath>

#include "control/errmsg.h"
#include "elements/gaussrule.h"
#include "elements/trirule.h"
#include "unitio/fview.h"

namespace {

// Side rule points (r, s) of sides 1 to 3, two each, from the side's first corner to its
// second; single-precision values.
constexpr float kSideLo = 0.21132487058639526f, kSideHi = 0.7886751294136047f;
constexpr float kSidePoint[4][3][2] = {
    {},
    {{}, {kSideLo, 0.0f}, {kSideHi, 0.0f}},
    {{}, {kSideHi, kSideLo}, {kSideLo, kSideHi}},
    {{}, {0.0f, kSideHi}, {0.0f, kSideLo}},
};
// Nodal slots 1 to 8: corners, an empty slot, mid-sides, an empty slot.
constexpr double kEmpty = 1.0e99;
constexpr double kSlot[9][2] = {{},       {0, 0},     {1, 0},   {0, 1},          {kEmpty, kEmpty},
                                {0.5, 0}, {0.5, 0.5}, {0, 0.5}, {kEmpty, kEmpty}};
// The two corners of the side of mid-side node 4, 5, 6.
constexpr int kSideCorner[7][2] = {{}, {}, {}, {}, {1, 2}, {2, 3}, {3, 1}};

// Quadrilateral side points (r, s) of sides 1 to 4, two each, from the side's first corner to
// its second; single-precision values.
constexpr float kGauss2 = 0.5773502588272095f;
constexpr float kQuadSidePoint[5][3][2] = {
    {},
    {{}, {kGauss2, 1.0f}, {-kGauss2, 1.0f}},
    {{}, {-1.0f, kGauss2}, {-1.0f, -kGauss2}},
    {{}, {-kGauss2, -1.0f}, {kGauss2, -1.0f}},
    {{}, {1.0f, -kGauss2}, {1.0f, kGauss2}},
};
// Node positions of the quadrilateral, nodes 1 to 8.
constexpr double kQuadR[9] = {0, 1, -1, -1, 1, 0, -1, 0, 1};
constexpr double kQuadS[9] = {0, 1, 1, -1, -1, 1, 0, -1, 0};
// The two corners of the side of mid-side node 5, 6, 7, 8.
constexpr int kQuadSideCorner[9][2] = {{}, {}, {}, {}, {}, {1, 2}, {2, 3}, {3, 4}, {4, 1}};

// Function k of the 8-node quadrilateral at (r, s) and its derivatives by r and s; any other k
// gives 0.
void quadFunction(int k, double r, double s, double& h, double& hr, double& hs) {
  const double rk = k >= 1 && k <= 8 ? kQuadR[k] : 0.0, sk = k >= 1 && k <= 8 ? kQuadS[k] : 0.0;
  if (k >= 1 && k <= 4) {
    h = 0.25 * (1.0 + rk * r) * (1.0 + sk * s);
    hr = 0.25 * rk * (1.0 + sk * s);
    hs = 0.25 * sk * (1.0 + rk * r);
  } else if (k == 5 || k == 7) {
    h = 0.5 * (1.0 - r * r) * (1.0 + sk * s);
    hr = -r * (1.0 + sk * s);
    hs = 0.5 * sk * (1.0 - r * r);
  } else if (k == 6 || k == 8) {
    h = 0.5 * (1.0 + rk * r) * (1.0 - s * s);
    hr = 0.5 * rk * (1.0 - s * s);
    hs = -s * (1.0 + rk * r);
  } else {
    h = hr = hs = 0.0;
  }
}

// H and HD of an element with NCORNER corners and the mid-side nodes listed in MIDS (NNOD -
// NCORNER of them): the corner functions, then each listed node's function FN(k, ...) at the
// next position, half of it taken from the two corners CORNERS[k] of its side. Codes outside
// FIRST .. LAST give a zero function.
template <class Fn>
void variableNodes(const int* MIDS_, int NNOD, int NCORNER, int FIRST, int LAST,
                   const int (*CORNERS)[2], Fn FN, double r, double s, F1<double>& H,
                   F2<double>& HD) {
  F1<const int> MIDS(MIDS_);
  for (int k = 1; k <= NCORNER; ++k) FN(k, r, s, H(k), HD(1, k), HD(2, k));
  for (int i = 1; i <= NNOD - NCORNER; ++i) {
    const int k = MIDS(i);
    double h = 0.0, hr = 0.0, hs = 0.0;
    if (k >= FIRST && k <= LAST) {
      FN(k, r, s, h, hr, hs);
      for (int c = 0; c < 2; ++c) {
        const int n = CORNERS[k][c];
        H(n) -= 0.5 * h;
        HD(1, n) -= 0.5 * hr;
        HD(2, n) -= 0.5 * hs;
      }
    }
    H(NCORNER + i) = h;
    HD(1, NCORNER + i) = hr;
    HD(2, NCORNER + i) = hs;
  }
}

}  // namespace

void TRIPNT(const int* MIDS_, double* H_, double* HD_, double& R, double& S, double& T, double& W,
            const int& NNOD, const int& IRULE, const int& IP, const int& ISIDE) {
  F1<double> H(H_, 6);
  F2<double> HD(HD_, 2, 6);
  double r, s;
  if (ISIDE >= 1 && ISIDE <= 3) {
    r = kSidePoint[ISIDE][IP][0];
    s = kSidePoint[ISIDE][IP][1];
    W = 0.5;
  } else if (IRULE >= 1) {
    r = kTriangleRule[IRULE][IP][1];
    s = kTriangleRule[IRULE][IP][2];
    W = static_cast<double>(kTriangleRule[IRULE][IP][3]) * 0.5;
  } else {
    r = kSlot[IP][0];
    s = kSlot[IP][1];
    W = 0.0;
  }
  const double L = (1.0 - r) - s;
  R = r;
  S = s;
  T = L;

  variableNodes(MIDS_, NNOD, 3, 4, 6, kSideCorner, triangleFunction, r, s, H, HD);
}

void GAUSPT(const int* MIDS_, double* H_, double* HD_, double& R, double& S, double& W,
            const int& NNOD, const int& NR, const int& NS, const int& I, const int& J,
            const int& ISIDE) {
  F1<double> H(H_, 8);
  F2<double> HD(HD_, 2, 8);
  double r, s;
  if (ISIDE != 0) {
    r = kQuadSidePoint[ISIDE][J][0];
    s = kQuadSidePoint[ISIDE][J][1];
    W = 1.0;
  } else if (NR == 0) {
    r = kQuadR[I];
    s = kQuadS[J];
    W = 0.0;
  } else {
    r = kGaussPoint[NR][I];
    s = kGaussPoint[NS][J];
    W = static_cast<double>(kGaussWeight[NR][I]) * kGaussWeight[NS][J];
  }
  R = r;
  S = s;

  variableNodes(MIDS_, NNOD, 4, 5, 8, kQuadSideCorner, quadFunction, r, s, H, HD);
}

void JACB2D(const double* X_, const double* HD_, double* XJI_, double& DET, const int& IEL,
            const int& NNOD) {
  F2<const double> X(X_, 3), HD(HD_, 2);
  F2<double> XJI(XJI_, 2, 2);
  double j_[4] = {0.0, 0.0, 0.0, 0.0};
  F2<double> J(j_, 2, 2);
  for (int k = 1; k <= NNOD; ++k)
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) J(i, j) += HD(i, k) * X(j, k);
  DET = J(1, 1) * J(2, 2) - J(2, 1) * J(1, 2);
  if (!(DET > 0.0)) {
    static constexpr int kCode = 56, kNoInt = 0, kUnits = 3;
    static constexpr double kNoReal = 0.0;
    ERRMSG(kCode, IEL, kNoInt, kNoReal, kNoReal, "JACOBIAN DETERMINANT", kUnits);
    return;
  }
  XJI(1, 1) = J(2, 2) / DET;
  XJI(2, 1) = -J(2, 1) / DET;
  XJI(1, 2) = -J(1, 2) / DET;
  XJI(2, 2) = J(1, 1) / DET;
}

void orthotropicPlane(const double& ANG, const double& C11, const double& C12, const double& C22,
                      const double& C33, double* DP_) {
  F1<double> DP(DP_, 6);
  const double c = std::cos(ANG), s = std::sin(ANG);
  const double c2 = c * c, s2 = s * s, cs = c2 * s2, one = (s2 + c2) * (s2 + c2);
  const double mix = C11 + C22 - 2.0 * C12 - 4.0 * C33;
  DP(1) = C11 * c2 * c2 + C22 * s2 * s2 + 2.0 * (C12 + 2.0 * C33) * cs;
  DP(4) = C11 * s2 * s2 + C22 * c2 * c2 + 2.0 * (C12 + 2.0 * C33) * cs;
  DP(2) = C12 * one + mix * cs;
  DP(6) = C33 * one + mix * cs;
  DP(3) = (C11 - C12 - 2.0 * C33) * c2 * c * s + (C12 - C22 + 2.0 * C33) * s2 * s * c;
  DP(5) = (C11 - C12 - 2.0 * C33) * s2 * s * c + (C12 - C22 + 2.0 * C33) * c2 * c * s;
}

void ELACON(const double& ANG, const double* PROPM_, const int& ISTYP, const int& MTMOD,
            double* DMAT_, double& D11, double& D12, double& G, double& GT, double& A10,
            double& A11, double& A12, double& A13, double& A14, double& A15, double& A16) {
  F1<const double> PROPM(PROPM_);
  F1<double> DMAT(DMAT_, 9);
  // The shear correction 1.2 as a single-precision constant.
  static constexpr double kShear = 1.2000000476837158;
  for (int i = 1; i <= 9; ++i) DMAT(i) = 0.0;
  if (MTMOD == 2 || MTMOD == 7 || MTMOD == 8) {
    const double Ea = PROPM(1), nu = PROPM(2), Eb = PROPM(6), Gab = PROPM(7), Ga3 = PROPM(8),
                 Gb3 = PROPM(9);
    const double A = 1.0 - nu * nu * Eb / Ea;
    const double C11 = Ea / A, C12 = nu * Eb / A, C22 = Eb / A, C33 = Gab;
    const double G4 = Ga3 / kShear, G5 = Gb3 / kShear;
    orthotropicPlane(ANG, C11, C12, C22, C33, DMAT_);
    const double c = std::cos(ANG), s = std::sin(ANG), c2 = c * c, s2 = s * s;
    DMAT(7) = c2 * G4 + s2 * G5;
    DMAT(8) = (G4 - G5) * s * c;
    DMAT(9) = s2 * G4 + c2 * G5;
    D11 = C11;
    D12 = C12;
    G = Gab;
    GT = G4;
    A10 = C22;
    A13 = G5;
    A15 = 1.0 - 2.0 * A * (Ga3 + Gb3) / (Ea + Eb);
    A16 = nu;
    return;
  }
  const double E = PROPM(1), nu = PROPM(2);
  const double G2 = E / (1.0 + nu);
  G = G2 / 2.0;
  const double lambda = nu / (1.0 - 2.0 * nu) * G2;
  if (ISTYP < 2) {
    D11 = lambda + G2;
    D12 = lambda;
  } else {
    D11 = E / (1.0 - nu * nu);
    D12 = nu * D11;
  }
  GT = G / kShear;
  DMAT(1) = D11;
  DMAT(2) = D12;
  DMAT(4) = D11;
  DMAT(6) = G;
  DMAT(7) = GT;
  DMAT(9) = GT;
  A10 = (1.0 - nu) / (1.0 - 2.0 * nu);
  A11 = nu / (1.0 - 2.0 * nu);
  A12 = G2;
  A13 = -nu / (1.0 - nu);
  A14 = E / (3.0 - 6.0 * nu);
  A15 = nu;
  A16 = nu;
}

void DEPS2D(double* EPS_, double* SIG_, const int& ISTYP, const int& MTMOD, const double* DP_,
            const double& D11, const double& D12, const double& G, const double& FAC) {
  F1<double> EPS(EPS_, 4), SIG(SIG_, 4);
  F1<const double> DP(DP_, 6);
  if (MTMOD == 2) {
    SIG(1) = DP(1) * EPS(1) + DP(2) * EPS(2) + DP(3) * EPS(3);
    SIG(2) = DP(2) * EPS(1) + DP(4) * EPS(2) + DP(5) * EPS(3);
    SIG(3) = DP(3) * EPS(1) + DP(5) * EPS(2) + DP(6) * EPS(3);
    return;
  }
  SIG(1) = D11 * EPS(1) + D12 * EPS(2);
  SIG(2) = D12 * EPS(1) + D11 * EPS(2);
  SIG(3) = G * EPS(3);
  if (ISTYP >= 2) {
    SIG(4) = 0.0;
    EPS(4) = FAC * (EPS(1) + EPS(2));
  } else if (ISTYP == 1) {
    SIG(4) = D12 * (EPS(1) + EPS(2));
    EPS(4) = 0.0;
  } else {
    SIG(1) += D12 * EPS(4);
    SIG(2) += D12 * EPS(4);
    SIG(4) = D12 * (EPS(1) + EPS(2)) + D11 * EPS(4);
  }
}

// ---- extrapolation of Gauss-point values to node positions ----

void EXTQ4(double* W_, const int& K) {
  F1<double> W(W_, 4);
  // The divisor is the double-precision 1/sqrt(3), not the rule's single-precision abscissa.
  static constexpr double kAbscissa = 0.57735026918963;
  const double a = kQuadR[K] / kAbscissa, b = kQuadS[K] / kAbscissa;
  W(1) = 0.25 * (1.0 - a) * (1.0 - b);
  W(2) = 0.25 * (1.0 - a) * (1.0 + b);
  W(3) = 0.25 * (1.0 + a) * (1.0 - b);
  W(4) = 0.25 * (1.0 + a) * (1.0 + b);
}

void EXTT3(double* W_, const int& K) {
  F1<double> W(W_, 3);
  static constexpr double kNearCorner = 0.16666666666667;
  // Slots 4 and 8 hold no node; they read as the point (0, 0).
  const bool empty = K == 4 || K == 8;
  const double r = empty ? 0.0 : kSlot[K][0], s = empty ? 0.0 : kSlot[K][1];
  W(2) = 2.0 * (r - kNearCorner);
  W(3) = 2.0 * (s - kNearCorner);
  W(1) = 1.0 - W(2) - W(3);
}
