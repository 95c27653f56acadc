// The curved shell element, subtypes 1 and 2: at each point the flat frame of the surface
// Jacobian, the co-rotational split for large rotations, the section law by material code and
// the pass's forces and matrices.
#include "elements/shell1.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "control/errmsg.h"
#include "elements/pltsec.h"
#include "elements/rules2d.h"
#include "elements/shlgeo.h"
#include "elements/shlpnt.h"
#include "unitio/fview.h"

namespace {

constexpr int kMaxNodes = 8, kMaxDof = 6 * kMaxNodes;
constexpr double kOffsetMin = static_cast<double>(1.0e-20f);  // 9.999999682655225e-21
constexpr double kDrillTri3 = static_cast<double>(0.001f);    // 0.0010000000474974513
constexpr double kDrillOther = 10.0;

// Shear-relaxation factors by rule order (rows 1 to 4; larger orders take row 4): the
// quadrilateral edge without and with its mid-side node, the 3-node and the 6-node triangle.
constexpr float kSidePlain[5] = {0.0f, 125000.0f, 0.0667f, 0.0667f, 0.0667f};
constexpr float kSideMid[5] = {0.0f, 1.0e20f, 9.6f, 2.0f, 2.0f};
constexpr float kTri3[5] = {0.0f, 0.84f, 0.42f, 0.42f, 0.42f};
constexpr float kTri6[5] = {0.0f, 1.0e20f, 9.0f, 4.5f, 4.5f};

int row(int order) {
  return std::clamp(order, 1, 4);
}

std::string shellCheck(const ElementContext& E) {
  const int need = E.MTMOD >= 5 ? 43 : E.MTMOD == 2 ? 9 : 5;
  return plateShellCheck(E, 6, 6, need, shellRecordWords(E.MTMOD, E.NGT));
}

}  // namespace

void ELSHL1(ElementContext& E) {
  const int KPASS = E.KPASS;
  if (KPASS < 0 || KPASS > 5) return;
  if (const std::string bad = shellCheck(E); !bad.empty()) {
    elementError(E, "DOUBLY CURVED SHELL", bad);
    return;
  }
  const int n = E.NNOD, NDOF = E.NDOFE, NWG = E.NWG, MTMOD = E.MTMOD, NLOPT = E.NLOPT;
  const int NGT = E.NGT;
  const bool quad = E.KSHAPE == 2, mass = KPASS == 5, hyper = MTMOD == 5 || MTMOD == 6;
  F1<const double> PROPM(E.PROPM, E.NMP), PROPG(E.PROPG, E.NGQ), U(E.EDIS, NDOF),
      UREF(E.EDINC, NDOF);
  F1<double> WA(E.WA);
  F2<double> XYZ(E.COORD, 3, n);

  // Element constants: the material angle, the elastic terms, the offset.
  const ShellLaw law = shellLaw(E);
  const double theta = law.theta, nue = law.nu1;
  double offset = 0.0;
  int ioff = 0;
  if (E.NGQ >= 9 && std::abs(PROPG(9)) > kOffsetMin) {
    offset = PROPG(9);
    ioff = 1;
  }

  // Shear relaxation and the drilling factor.
  double ar = 0, as = 0, kappa = kDrillOther;
  int tri = 0, nr = 0, ns = 0;
  if (quad) {
    int m_[4] = {1, 1, 1, 1};  // edges 1 to 4: 2 with a mid-side node
    F1<int> m(m_, 4);
    F1<const int> NODEX(E.NODEX);
    for (int i = 1; i <= n - 4; ++i) m(NODEX(i) - 4) = 2;
    auto T = [](int order, int mk) {
      return double{mk == 1 ? kSidePlain[row(order)] : kSideMid[row(order)]};
    };
    ar = 0.5 * (T(E.NGR, m(1)) + T(E.NGR, m(3))) / (1.0 - nue);
    as = 0.5 * (T(E.NGS, m(2)) + T(E.NGS, m(4))) / (1.0 - nue);
    nr = E.NGR;
    ns = E.NGS;
  } else {
    tri = (E.NPT + 5) / 4;
    const double q = static_cast<float>((n - 3) / 3.0f);
    const int W = row(tri);
    ar = as = (double{kTri3[W]} + q * (double{kTri6[W]} - double{kTri3[W]})) / (1.0 - nue);
    if (n == 3) kappa = kDrillTri3;
    nr = 1;
    ns = E.NPT;
  }

  // Reference coordinates and the working displacements.
  double X0_[3 * kMaxNodes], Uc_[kMaxDof];
  F1<double> Uc(Uc_, NDOF);
  SHLXYZ(E.COORD, X0_, E.EDIS, n, NLOPT);
  for (int d = 1; d <= NDOF; ++d) Uc(d) = U(d);
  if (E.KSUB == 2) {
    for (int d = 1; d <= NDOF; ++d) Uc(d) -= UREF(d);
    for (int i = 1; i <= n; ++i)
      for (int k = 1; k <= 3; ++k) XYZ(k, i) -= UREF(6 * (i - 1) + k);
  }

  const ShellRecord lay = shellRecord(MTMOD, NGT, NWG);
  const int ihyp = hyper ? 1 : 0, ishape = quad ? 2 : 1, surface = 0, wantInverse = 1,
            noInverse = 2;
  double H_[kMaxNodes], HD_[2 * kMaxNodes], HX_[kMaxNodes], HY_[kMaxNodes];
  double B_[8 * kMaxDof], Gm_[8 * kMaxDof], D_[64], Ud_[kMaxDof];
  F1<double> H(H_, kMaxNodes), HX(HX_, kMaxNodes), HY(HY_, kMaxNodes), Ud(Ud_, NDOF);
  F2<double> HD(HD_, 2, kMaxNodes), D(D_, 8, 8), B(B_, 8, NDOF);
  int ip = 0;
  for (int ir = 1; ir <= nr; ++ir)
    for (int is = 1; is <= ns; ++is) {
      ++ip;
      // 1. and 2. The rule, the reference frame and the local derivatives.
      for (int k = 1; k <= kMaxNodes; ++k) H(k) = HD(1, k) = HD(2, k) = 0.0;
      double r = 0, s = 0, w = 0;
      const int side = 0;
      if (quad) {
        GAUSPT(E.NODEX, H_, HD_, r, s, w, n, nr, ns, ir, is, side);
      } else {
        double l1 = 0;
        TRIPNT(E.NODEX, H_, HD_, r, s, l1, w, n, tri, is, side);
      }
      double e1[3], e2[3], en[3], aji_[4], det = 0, g1 = 0, g2 = 0, sinv = 0;
      SHLJAC(X0_, HD_, e1, e2, en, aji_, det, g1, g2, sinv, ishape, E.ISTYP, n, surface,
             wantInverse);
      if (!(det > 0.0)) {
        ERRMSG(56, E.IELEXT, 0, 0.0, 0.0, "JACOBIAN DETERMINANT", 3);
        return;
      }
      F1<const double> aji(aji_, 4);
      for (int k = 1; k <= n; ++k) {
        HX(k) = aji(1) * HD(1, k) + aji(3) * HD(2, k);
        HY(k) = aji(2) * HD(1, k) + aji(4) * HD(2, k);
      }
      const double wd = w * det;
      for (int d = 1; d <= NDOF; ++d) Ud(d) = Uc(d);

      // 3. The current frame and the deformational displacements.
      double c1[3], c2[3], cn[3];
      std::copy(e1, e1 + 3, c1);
      std::copy(e2, e2 + 3, c2);
      std::copy(en, en + 3, cn);
      if (NLOPT >= 2) {
        double ajc[4], detc = 0, g1c = 0, g2c = 0, sinvc = 0;
        SHLJAC(E.COORD, HD_, c1, c2, cn, ajc, detc, g1c, g2c, sinvc, ishape, E.ISTYP, n, surface,
               noInverse);
        double psi[3], R1[3], R2[3], R3[3], cosn = 0;
        SHLPRV(psi, H_, HX_, HY_, e1, e2, en, Uc_, n);
        SHLCRT(E.COORD, X0_, Uc_, Ud_, psi, H_, e1, e2, en, c1, c2, cn, R1, R2, R3, cosn, n);
        if (E.KSUB == 2)
          for (int d = 1; d <= NDOF; ++d) Ud(d) += UREF(d);
      }

      // 4. Thickness; 5. the mass pass.
      double t = 0.0;
      for (int k = 1; k <= n; ++k) t += H(k) * PROPG(k);
      if (mass) {
        SHLMAS(E.S, H_, c1, c2, wd, PROPM(lay.rho), t, E.IMASS, n, NDOF, quad ? 4 : 3);
        continue;
      }

      // 6. B, the shear factors and the section.
      for (int k = 0; k < 8 * NDOF; ++k) B_[k] = 0.0;
      SHLBMT(B_, H_, HX_, HY_, c1, c2, cn, offset, ioff, n);
      const double q = quad ? (t * sinv) * (t * sinv) * (1.0 / (g1 * g1) + 1.0 / (g2 * g2))
                            : t * t / det;
      const double kr = q * ar / (q * ar + 1.0), ks = q * as / (q * as + 1.0);
      if (hyper) {
        SHLSHR(D_, PROPM(11), PROPM(12), theta, wd, kr, ks, t);
      } else {
        PLTSEC(D_, law.d9, wd, kr, ks, law.D11, law.D12, law.G, law.GS, t, MTMOD);
      }
      // 7. and 8. The strain, the resultants and the forces.
      ShellPointResult res;
      shellPoint(E, law, lay, &WA(static_cast<int64_t>(ip - 1) * NWG + 1), D_, B_, Ud_, t, wd,
                 res);
      const int state = res.state;
      const bool stored = res.stored;
      const double* sw_ = res.sw;
      const double* sig2_ = res.sig2;

      // 9. Matrices by pass kind.
      const auto geometric = [&](const double* sg) {
        for (int k = 0; k < 8 * NDOF; ++k) Gm_[k] = 0.0;
        SHLGMT(Gm_, H_, HX_, HY_, c1, c2, cn, offset, ioff, n);
        SHLGST(E.S, Gm_, sg, NDOF);
      };
      const auto drilling = [&] {
        SHLDSP(E.S, H_, cn, D_, det, n);
        const double p = kappa * D(3, 3);
        SHLDPN(E.S, H_, HX_, HY_, c1, c2, cn, p, n);
      };
      if (KPASS <= 2) {
        if (E.NOMAT1 != 0) continue;
        drilling();
        SHLBDB(E.S, D_, B_, NDOF, state, MTMOD, ihyp);
        if (NLOPT > 1) {
          double sg_[8];
          for (int k = 0; k < 8; ++k) sg_[k] = KPASS == 2 ? sw_[k] : wd * sig2_[k];
          geometric(sg_);
        }
      } else if (!stored) {
        // The geometric pass: with NLOPT 2 and above the whole tangent; below, the matrix is
        // the geometric stiffness of an eigenvalue analysis, which takes no drilling terms.
        if (E.NOMAT3 != 0) continue;
        if (NLOPT > 1) {
          drilling();
          SHLBDB(E.S, D_, B_, NDOF, state, MTMOD, ihyp);
        }
        geometric(sw_);
      } else {
        if (E.NOMAT3 != 0) continue;
        geometric(sw_);
      }
    }
}
