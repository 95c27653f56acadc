// The flat triangular shell, subtype 3: the element constants of the triangle, then at each
// point the co-rotational split, the membrane-bending-shear B of the triangle kernels, the
// shared point step of the shells and the pass's matrices.
#include "elements/shell3.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "control/errmsg.h"
#include "elements/pltsec.h"
#include "elements/shlgeo.h"
#include "elements/shlpnt.h"
#include "elements/shltri.h"
#include "unitio/fview.h"

namespace {

// Forms the matrices of one three-node flat shell for the pass in KPASS. The input is checked
// first, the law, frames and membrane kernel are set up once, and each integration point then adds
// its share to E.S. At a point the displacements are freed of the rigid rotation before B, the
// section and the shared point step use them; the matrices come last because they take that step's
// resultants. A mass pass leaves each point before the section work.
constexpr int kNodes = 3, kDof = 18;

// Returns the message of the first failing condition, or an empty string. The fixed arrays of
// ELSHL3 rely on the 3 nodes and 18 freedoms tested here.
std::string triangleCheck(const ElementContext& E) {
  if (E.NNOD != kNodes) return text("%d NODES FOR A FLAT TRIANGLE", E.NNOD);
  if (E.NDOFE != kDof) return text("%d DEGREES OF FREEDOM FOR 3 NODES", E.NDOFE);
  if (E.MTMOD < 1 || E.MTMOD > 6) return text("MATERIAL CODE %d IS NOT 1 TO 6", E.MTMOD);
  const int need = E.MTMOD >= 5 ? 43 : E.MTMOD == 2 ? 9 : 5;
  if (E.NMP < need) return text("%d MATERIAL WORDS, %d NEEDED", E.NMP, need);
  const int thick = E.NGQ == 18 ? 18 : kNodes;
  if (E.NGQ < thick) return text("%d THICKNESS WORDS FOR 3 NODES", E.NGQ);
  if (E.NWG < 1) return text("%d WORDS PER GAUSS POINT", E.NWG);
  // A mass pass touches no point record, so point count and record length are not tested; ELSHL3
  // caps the count at 7 itself.
  if (E.KPASS == 5) return {};
  if (E.NPT < 1 || E.NPT > 7) return text("%d POINTS, THE TRIANGLE TAKES 1 TO 7", E.NPT);
  return pointWords(E, E.NPT, shellRecordWords(E.MTMOD, E.NGT));
}

}  // namespace

void ELSHL3(ElementContext& E) {
  const int KPASS = E.KPASS;
  if (KPASS < 0 || KPASS > 5) return;
  if (const std::string bad = triangleCheck(E); !bad.empty()) {
    elementError(E, "DOUBLY CURVED SHELL", bad);
    return;
  }
  const int NDOF = kDof, NWG = E.NWG, MTMOD = E.MTMOD, NLOPT = E.NLOPT, NGT = E.NGT;
  const bool mass = KPASS == 5;
  F1<const double> PROPM(E.PROPM, E.NMP), PROPG(E.PROPG, E.NGQ), UREF(E.EDINC, NDOF);
  F1<double> WA(E.WA);

  // Element constants; the frames and the membrane kernel.
  const ShellLaw law = shellLaw(E);
  const double theta = law.theta;
  const double alpha = flatTriangleScale(law.nu2);
  const double alphaS = (1.0 - law.nu1) * kFlatTriangleShear;
  FlatTriangle T;
  if (!flatTriangle(E, alpha, T)) return;
  const double x2 = T.x2, x3 = T.x3, x23 = T.x23, y3 = T.y3, twoa = T.twoa, Dlen = T.D,
               offset = T.offset, Wn = T.Wn;
  const int ioff = T.ioff, curved = T.curved;
  double *X0_ = T.X0, *Uc_ = T.Uc, *e1 = T.e1, *e2 = T.e2, *en = T.en, *c1 = T.c1, *c2 = T.c2,
         *cn = T.cn, *P15 = T.P15, *RA = T.RA, *RC = T.RC;
  F1<double> Uc(Uc_, NDOF);

  const ShellRecord lay = shellRecord(MTMOD, NGT, NWG);
  const int ihyp = law.hyper ? 1 : 0;
  const ShellTriangleRule& rule = shellTriangleRule(E.NPT);
  double B_[8 * kDof], Gm_[8 * kDof], D_[64], Ud_[kDof], S12[12];
  F1<double> Ud(Ud_, NDOF);
  const int npt = std::min(E.NPT, 7);
  for (int ip = 1; ip <= npt; ++ip) {
    // 1. The point.
    const double L2 = rule.l2[ip - 1], L3 = rule.l3[ip - 1];
    const double N_[3] = {1.0 - L2 - L3, L2, L3};
    F1<const double> N(N_, 3);
    const double wd = double{rule.w[ip - 1]} * 0.5 * twoa;
    // A fresh copy per point: SHLCRT leaves Ud alone when the point rotation is below 1e-20, and
    // UREF may have been added at the point before.
    for (int d = 1; d <= NDOF; ++d) Ud(d) = Uc(d);

    // 2. The deformational displacements.
    if (NLOPT >= 2) {
      double psi[3] = {0, 0, 0}, R1[3], R2[3], R3[3], cosn = 0;
      for (int i = 1; i <= kNodes; ++i)
        for (int k = 1; k <= 3; ++k) psi[k - 1] += N(i) * Uc(6 * (i - 1) + 3 + k);
      SHLCRT(E.COORD, X0_, Uc_, Ud_, psi, N_, e1, e2, en, c1, c2, cn, R1, R2, R3, cosn, kNodes);
      // UREF goes in after the split, so it is not turned with the rigid rotation.
      if (E.KSUB == 2)
        for (int d = 1; d <= NDOF; ++d) Ud(d) += UREF(d);
    }

    // 3. The thickness; 4. the mass pass.
    double t = 0.0;
    for (int k = 1; k <= kNodes; ++k) t += N(k) * PROPG(k);
    if (mass) {
      SHLMAS(E.S, N_, c1, c2, wd, PROPM(lay.rho), t, E.IMASS, kNodes, NDOF, kNodes);
      continue;
    }

    // 5. B, the shear factor, the section; the shared point step.
    const double phi = curved != 0 ? std::sqrt(t * t / (t * t + Wn)) : 1.0;
    const double DX = ((L2 - kShellThird) * x2 + (L3 - kShellThird) * x3) * phi * Dlen;
    const double DY = (L3 - kShellThird) * y3 * phi * Dlen;
    // S12 is handed on from here to TRIGMT, so this call has to precede any use of geometric.
    TRIBMT(B_, N_, P15, RA, RC, S12, c1, c2, cn, x2, x3, x23, y3, DX, DY, twoa, offset, ioff,
           kNodes);
    // Shear stiffness drops as the triangle grows thin for its size: alphaS * twoa / (t * t) = 3
    // leaves k = 0.25.
    const double k = 1.0 / (alphaS * twoa / (t * t) + 1.0);
    // Both branches take wd into D_, since SHLBDB applies no weight of its own.
    if (law.hyper) {
      SHLSHR(D_, PROPM(11), PROPM(12), theta, wd, k, k, t);
    } else {
      PLTSEC(D_, law.d9, wd, k, k, law.D11, law.D12, law.G, law.GS, t, MTMOD);
    }
    ShellPointResult res;
    shellPoint(E, law, lay, &WA(static_cast<int64_t>(ip - 1) * NWG + 1), D_, B_, Ud_, t, wd,
               res);

    // 6. The matrices by pass kind; the drilling rotations enter through the membrane alone.
    const auto geometric = [&](const double* sg) {
      TRIGMT(Gm_, N_, P15, RA, RC, S12, c1, c2, cn, DX, DY, offset, ioff, kNodes);
      SHLGST(E.S, Gm_, sg, NDOF);
    };
    if (KPASS <= 2) {
      if (E.NOMAT1 != 0) continue;
      SHLBDB(E.S, D_, B_, NDOF, res.state, MTMOD, ihyp);
      if (NLOPT > 1) {
        double sg[8];
        // geometric expects weighted resultants; sig2 still needs wd, while sw is passed as it
        // stands.
        for (int m = 0; m < 8; ++m) sg[m] = KPASS == 1 ? wd * res.sig2[m] : res.sw[m];
        geometric(sg);
      }
    } else if (!res.stored) {
      if (E.NOMAT3 != 0) continue;
      // The material matrix joins the geometric one only in a nonlinear analysis.
      if (NLOPT > 1) SHLBDB(E.S, D_, B_, NDOF, res.state, MTMOD, ihyp);
      geometric(res.sw);
    } else {
      if (E.NOMAT3 != 0) continue;
      geometric(res.sw);
    }
  }
}
