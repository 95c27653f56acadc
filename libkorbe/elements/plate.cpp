// The membrane-plate element: the section kernels at each integration point, with the reduced
// transverse-shear stiffness of thin plates.
//
// The elastic codes (MTMOD 1, 2) update their resultants by the section times the strain change
// since the stored strain, and store the new strain with them, as the 2-D solid does: a pass
// that runs again on the same records adds nothing, and an incremental run does not count the
// earlier steps twice.
#include "elements/plate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "control/matops.h"
#include "elements/pltsec.h"
#include "elements/rules2d.h"
#include "elements/shlpnt.h"
#include "unitio/fview.h"

namespace {

// Shear-stiffness factors by integration order (rows 1 to 4; larger orders take row 4): the
// quadrilateral side without and with its mid-side node, the 3-node and the 6-node triangle.
constexpr float kSidePlain[5] = {0.0f, 125000.0f, 0.0667f, 0.0667f, 0.0667f};
constexpr float kSideMid[5] = {0.0f, 1.0e20f, 9.6f, 2.0f, 2.0f};
constexpr float kTri3[5] = {0.0f, 0.84f, 0.42f, 0.42f, 0.42f};
constexpr float kTri6[5] = {0.0f, 1.0e20f, 8.0f, 4.0f, 4.0f};
constexpr double kDegree = 57.295780181884766;  // 57.29578 in single precision
constexpr double kThreshold = 1e-20;

int row(int order) {
  return std::clamp(order, 1, 4);
}

// Words of a Gauss-point record the material code needs.
int recordWords(int MTMOD, int NGT) {
  if (MTMOD == 4) return 8 * std::max(NGT, 1) + 8;
  return MTMOD == 3 ? 18 : 16;
}

// What makes the element unusable, or an empty text.
std::string plateCheck(const ElementContext& E) {
  const int need = std::max({E.MTMOD == 2 ? 9 : 2, E.MTMOD >= 3 ? 4 : 0, E.KPASS == 5 ? 5 : 0});
  return plateShellCheck(E, 5, 4, need, recordWords(E.MTMOD, E.NGT));
}

}  // namespace

void ELMPLT(ElementContext& E) {
  const int KPASS = E.KPASS;
  if (KPASS < 0 || KPASS > 5) return;
  if (const std::string bad = plateCheck(E); !bad.empty()) {
    elementError(E, "MEMBRANE-PLATE", bad);
    return;
  }
  const int n = E.NNOD, NDOF = E.NDOFE, NWG = E.NWG, MTMOD = E.MTMOD, NLOPT = E.NLOPT;
  const int NGT = E.NGT;
  const bool quad = E.KSHAPE == 2, mass = KPASS == 5;
  F1<const double> PROPM(E.PROPM, E.NMP), PROPG(E.PROPG, E.NGQ), U(E.EDIS, NDOF);
  F1<double> ELOD(E.ELOD, NDOF), WA(E.WA);

  // 1. Elastic constants at the material angle of the element (word NWG of point 1).
  double d9[9], D11 = 0, D12 = 0, G = 0, GS = 0, C1 = 0, C2 = 0, G2 = 0, FAC = 0, BULK = 0, nue = 0,
                nu = 0;
  const double angle = WA(NWG) / kDegree;
  const int planeStress = 2;
  ELACON(angle, E.PROPM, planeStress, MTMOD, d9, D11, D12, G, GS, C1, C2, G2, FAC, BULK, nue, nu);

  // 2. Shear-stiffness factors.
  double Cr = 0, Cs = 0;
  int rule = 0, nr = 0, ns = 0;
  if (quad) {
    int m_[4] = {1, 1, 1, 1};  // sides 5 to 8
    F1<int> m(m_, 4);
    F1<const int> NODEX(E.NODEX);
    for (int i = 1; i <= n - 4; ++i) m(NODEX(i) - 4) += 1;
    auto T = [](int order, int mk) {
      return double{mk == 1 ? kSidePlain[row(order)] : kSideMid[row(order)]};
    };
    Cr = 0.5 * (T(E.NGR, m(1)) + T(E.NGR, m(3))) / (1.0 - nue);
    Cs = 0.5 * (T(E.NGS, m(2)) + T(E.NGS, m(4))) / (1.0 - nue);
    nr = mass ? 3 : E.NGR;
    ns = mass ? 3 : E.NGS;
  } else {
    const int W = mass ? 3 : (E.NPT + 5) / 4;
    const double frac = static_cast<float>((n - 3) / 3.0f);
    Cr = Cs = (double{kTri3[row(W)]} + frac * (double{kTri6[row(W)]} - double{kTri3[row(W)]})) /
              (1.0 - nue);
    rule = W;
    nr = 1;
    ns = mass ? 7 : E.NPT;
  }
  if (nr < 1) return;

  // 3. The integration loop.
  double H_[8], HD_[16], xji_[4], B_[8 * 40], DT_[24], DS_[64], eps_[8], sig_[8], GR_[12];
  F1<double> H(H_, 8), eps(eps_, 8), sig(sig_, 8), GR(GR_, 12);
  F2<double> HD(HD_, 2, 8), B(B_, 8, 40), DS(DS_, 8, 8);
  F2<const double> X(E.COORD, 3, n);
  const int ncorn = quad ? 4 : 3;
  int ip = 0;
  for (int i = 1; i <= nr; ++i)
    for (int j = 1; j <= ns; ++j) {
      ++ip;
      // 3.1 Shape functions, Jacobian, area factor and thickness.
      for (int k = 1; k <= 8; ++k) H(k) = HD(1, k) = HD(2, k) = 0.0;
      double r = 0, s = 0, w = 0, det = 0;
      const int area = 0;
      if (quad) {
        GAUSPT(E.NODEX, H_, HD_, r, s, w, n, nr, ns, i, j, area);
      } else {
        double l1 = 0;
        TRIPNT(E.NODEX, H_, HD_, r, s, l1, w, n, rule, j, area);
      }
      JACB2D(E.COORD, HD_, xji_, det, E.IELEXT, n);
      const double dA = w * det;
      double t = 0.0;
      for (int k = 1; k <= n; ++k) t += H(k) * PROPG(k);

      // 3.2 Mass.
      if (mass) {
        PLTMAS(E.S, H_, dA, PROPM(5), t, E.IMASS, n, NDOF, ncorn);
        continue;
      }

      // 3.3 Thickness ratio and shear factors.
      double Q = 0.0;
      if (quad) {
        double xr = 0, yr = 0, xs = 0, ys = 0;
        for (int k = 1; k <= n; ++k) {
          xr += HD(1, k) * X(1, k);
          yr += HD(1, k) * X(2, k);
          xs += HD(2, k) * X(1, k);
          ys += HD(2, k) * X(2, k);
        }
        Q = t * t * (1.0 / (xr * xr + yr * yr) + 1.0 / (xs * xs + ys * ys));
      } else {
        Q = t * t / det;
      }
      const double a1 = Q * Cr / (1.0 + Q * Cr), a2 = Q * Cs / (1.0 + Q * Cs);

      // 3.4 B and the derivative table; 3.5 the section.
      PLTBMT(B_, DT_, H_, HD_, xji_, n);
      PLTSEC(DS_, d9, dA, a1, a2, D11, D12, G, GS, t, MTMOD);

      // 3.6 Strains.
      F1<double> R(&WA((ip - 1) * NWG + 1), NWG);
      for (int k = 1; k <= 8; ++k) eps(k) = 0.0;
      if (E.KLIN != 1) {
        if (KPASS == 4) {
          // The geometric stiffness of the stored resultants.
          const int o = MTMOD == 4 ? 8 * NGT : 0;
          double sd[8];
          for (int k = 0; k < 8; ++k) sd[k] = R(o + 1 + k) * dA;
          PLTGEO(E.S, sd, DT_, NDOF);
          continue;
        }
        PLTDSG(GR_, DT_, E.EDIS, n);
        if (NLOPT == 2) PLTBNL(B_, DT_, GR_, n);
        const double ux = GR(1), vy = GR(2), uy = GR(3), vx = GR(4);
        const double wx = GR(9), thy = GR(10), wy = GR(11), thx = -GR(12);
        eps(1) = ux;
        eps(2) = vy;
        eps(3) = uy + vx;
        eps(4) = GR(5);
        eps(5) = GR(6);
        eps(6) = GR(7) + GR(8);
        eps(7) = wx + thy;
        eps(8) = wy - thx;
        if (NLOPT > 1) {
          eps(1) += 0.5 * (ux * ux + vx * vx + wx * wx);
          eps(2) += 0.5 * (uy * uy + vy * vy + wy * wy);
          eps(3) += ux * uy + vx * vy + wx * wy;
          eps(7) += ux * thy - vx * thx;
          eps(8) += uy * thy - vy * thx;
        }
      } else if (KPASS == 4) {
        continue;
      }

      // 3.7 Resultants by the material code.
      if (MTMOD < 3) {
        double de_[8], ds_[8];
        F1<double> de(de_, 8), ds(ds_, 8);
        for (int k = 1; k <= 8; ++k) de(k) = eps(k) - R(8 + k);
        SECRES(DS_, de_, ds_, dA, MTMOD);
        for (int k = 1; k <= 8; ++k) {
          R(k) += ds(k);
          R(8 + k) = eps(k);
          sig(k) = R(k);
        }
      } else if (MTMOD == 3) {
        if (!(R(17) > 0.0)) R(17) = PROPM(3);
        PLTRES(&R(1), &R(9), R(17), R(18), eps_, sig_, DS_, E.MODEX, dA, D11, D12, G, GS, t,
               kThreshold, E.NOMAT1, MTMOD);
      } else {
        for (int k = 1; k <= std::max(NGT, 1); ++k)
          if (!(R(8 * (k - 1) + 7) > 0.0)) R(8 * (k - 1) + 7) = PROPM(3);
        int state = 1;
        const int ngt1 = NGT + 1;
        PLTLAY(&R(1), eps_, sig_, DS_, d9, E.MODEX, MTMOD, state, ngt1, NGT, E.NOMAT1, t, dA,
               PROPM(1), nu, PROPM(4), D11, D12, G, GS, C1, C2, G2, FAC, BULK);
      }
      double sd_[8];
      F1<double> sd(sd_, 8);
      for (int k = 1; k <= 8; ++k) sd(k) = sig(k) * dA;

      // 3.8 Forces and matrices of the pass.
      if (KPASS <= 2) {
        for (int c = 1; c <= NDOF; ++c) {
          double f = 0.0;
          for (int k = 1; k <= 8; ++k) f += B(k, c) * sd(k);
          ELOD(c) += f;
        }
        if (E.NOMAT1 == 0) {
          double DB_[8 * 40];
          const int eight = 8;
          MATPRD(DS_, B_, DB_, eight, eight, NDOF);
          BTDB(B_, DB_, E.S, eight, NDOF);
          if (NLOPT > 1) PLTGEO(E.S, sd_, DT_, NDOF);
        }
      } else if (KPASS == 3 && E.NOMAT3 == 0) {
        PLTGEO(E.S, sd_, DT_, NDOF);
      }
    }
}
