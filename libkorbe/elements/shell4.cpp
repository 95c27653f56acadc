// The layered flat triangular shells: the section, frames and membrane kernel once per element,
// then at each point the co-rotational split, B (assumed shear, or the discrete-shear relations
// formed once per element), the resultants with the element-load resultants and the layer
// stresses, the forces and the matrices of the pass.
#include "elements/shell4.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "control/errmsg.h"
#include "elements/pltsec.h"
#include "elements/rules2d.h"
#include "elements/shlgeo.h"
#include "elements/shllay.h"
#include "elements/shlpnt.h"
#include "elements/shltri.h"
#include "unitio/fview.h"

namespace {

// Runs one triangle with a section that is constant over the element. Everything independent of
// the point is formed first: section matrix, frames, and either a shear reduction or the
// discrete-shear relations. Each point then builds B, turns strains into resultants, adds the load
// resultants, writes the record, and accumulates forces and matrices. DS_ stays unweighted
// throughout, and the point area dA is applied to resultants and matrices separately, so that
// records hold unweighted values. The two public routines differ only in the flag that selects the
// shear treatment.
constexpr int kNodes = 3, kDof = 18;
constexpr double kDegree = 57.295779513082;

// The words of a point's record.
int recordWords(int MTMOD, int NGT, int NCO) {
  // With load resultants a layered record doubles: 8 resultants and 5 stresses per layer, then the
  // same again for the loads. Four layers need 56 words, or 28 without loads.
  if (MTMOD == 7) return NCO != 0 ? 10 * NGT + 16 : 5 * NGT + 8;
  return NCO != 0 ? 16 : 8;
}

std::string layeredCheck(const ElementContext& E) {
  if (E.NNOD != kNodes) return text("%d NODES FOR A FLAT TRIANGLE", E.NNOD);
  if (E.NDOFE != kDof) return text("%d DEGREES OF FREEDOM FOR 3 NODES", E.NDOFE);
  const int M = E.MTMOD;
  if (M != 1 && M != 2 && M != 7 && M != 8)
    return text("MATERIAL CODE %d IS NOT 1, 2, 7 OR 8", M);
  if (M == 7 && E.NGT < 1) return text("%d LAYERS", E.NGT);
  // Code 8 needs the 64 section terms plus the three trailing constants read from the end of the
  // set.
  const int need = M == 1 ? 5 : M == 2 ? 9 : M == 7 ? 10 * E.NGT : 67;
  if (E.NMP < need) return text("%d MATERIAL WORDS, %d NEEDED", E.NMP, need);
  if (E.NGQ < 1) return text("%d GEOMETRIC WORDS", E.NGQ);
  if (E.NPT < 1 || E.NPT > 3) return text("%d POINTS, THE LAYERED TRIANGLE TAKES 1 TO 3", E.NPT);
  const int words = recordWords(M, E.NGT, E.NCO);
  if (E.NWG < words) return text("%d WORDS PER GAUSS POINT, %d NEEDED", E.NWG, words);
  // Three records are counted even for fewer points, because the angles are read from word 3 NWG +
  // 1 whatever NPT is.
  const long long wa = 3LL * E.NWG + (M == 7 ? E.NGT : 1);
  if (wa > E.NWA) return text("%d GAUSS POINT WORDS PER ELEMENT, %lld NEEDED", E.NWA, wa);
  return {};
}

// The layered triangle; DISCRETE selects the discrete-shear bending of subtypes 5 and 6.
void layeredTriangle(ElementContext& E, bool discrete) {
  const int KPASS = E.KPASS;
  if (KPASS < 0 || KPASS > 5) return;
  if (const std::string bad = layeredCheck(E); !bad.empty()) {
    elementError(E, "DOUBLY CURVED SHELL", bad);
    return;
  }
  const int NDOF = kDof, NWG = E.NWG, MTMOD = E.MTMOD, NLOPT = E.NLOPT, NGT = E.NGT, NCO = E.NCO;
  const bool mass = KPASS == 5, twoVectors = E.INCIS == 1, zeroStrain = E.KLIN == 1;
  const double f1 = E.FACEPS, f2 = E.FACPRV, f3 = E.FACCUR;
  F1<const double> PROPM(E.PROPM, E.NMP), PROPG(E.PROPG, E.NGQ), UREF(E.EDINC, NDOF);
  F1<double> WA(E.WA, E.NWA), F(E.ELOD, NDOF), Fi(E.ELODI, NDOF);

  // 1. The thickness (the offset comes with the frames).
  const double t = PROPG(1);

  // 2. The section, nu, rho and nu_e by material code; the membrane parameter.
  double DS_[64] = {}, d9[9] = {}, D11 = 0, D12 = 0, G = 0, GS = 0, nu = 0, rho = 0, nue = 0;
  F2<double> DS(DS_, 8, 8);
  if (MTMOD == 1 || MTMOD == 2) {
    double a10 = 0, a11 = 0, a12 = 0, a13 = 0, a14 = 0, a16 = 0;
    const int planeStress = 2;
    // The stored angle is in degrees; dividing by kDegree gives radians, so 90 becomes about
    // 1.5708.
    ELACON(WA(3 * NWG + 1) / kDegree, E.PROPM, planeStress, MTMOD, d9, D11, D12, G, GS, a10, a11,
           a12, a13, a14, nue, a16);
    const double one = 1.0;
    // Unit weight keeps the section per unit area; dA enters point by point in DSw and sig.
    PLTSEC(DS_, d9, one, one, one, D11, D12, G, GS, t, MTMOD);
    nu = PROPM(2);
    rho = PROPM(5);
  } else if (MTMOD == 7) {
    LAYINT(NGT, NWG, E.NWA, E.NMP, MTMOD, t, E.WA, E.PROPM, DS_, nu, nue, rho);
  } else {
    for (int k = 1; k <= 64; ++k) DS_[k - 1] = PROPM(k);
    // The constants are counted from the end of the set, so their place moves with NMP.
    nu = PROPM(E.NMP);
    rho = PROPM(E.NMP - 1);
    nue = PROPM(E.NMP - 2);
  }
  const double beta = flatTriangleScale(nu);

  // 3. to 6. The coordinates, frames and membrane kernel (elements/shlpnt.h).
  FlatTriangle T;
  if (!flatTriangle(E, beta, T)) return;
  const double x2 = T.x2, x3 = T.x3, x23 = T.x23, y3 = T.y3, twoa = T.twoa, Dlen = T.D,
               offset = T.offset, Wn = T.Wn;
  const int ioff = T.ioff, curved = T.curved;
  double *X0_ = T.X0, *Uc_ = T.Uc, *e1 = T.e1, *e2 = T.e2, *en = T.en, *c1 = T.c1, *c2 = T.c2,
         *cn = T.cn, *P15 = T.P15, *RA = T.RA, *RC = T.RC;
  F1<double> Uc(Uc_, NDOF);
  // The thickness is uniform here, so one factor serves all points.
  const double amp = curved == 1 ? std::sqrt(t * t / (Wn + t * t)) : 1.0;

  // 7. The shear correction of the assumed shear, or the discrete-shear relations.
  double SH[18], AW[9], ATX[9], ATY[9], C23 = 0, C31 = 0, S23 = 0, S31 = 0;
  const double cc2 = x2 / twoa, cc3 = x3 / twoa, cc4 = y3 / twoa;
  if (discrete) {
    // iok still 0 after DSHMAT means the relations could not be formed, and the element is given
    // up before any point adds to its matrices or forces.
    int iok = 0;
    DSHMAT(SH, AW, ATX, ATY, d9, t, D11, D12, G, GS, x2, x3, x23, y3, cc2, cc3, cc4, C23, C31,
           S23, S31, MTMOD, DS_, iok);
    if (iok == 0) {
      ERRMSG(56, E.IELEXT, 0, 0.0, 0.0, "TRANSVERSE SHEAR MATRIX", 3);
      return;
    }
  } else {
    // The reduction is written into DS itself, so resultants and stiffness see the same shear
    // section. It must happen once, ahead of the point loop, or it would compound: a term of 4
    // beside the 1 gives c = 0.2.
    const double c = 1.0 / (1.0 + kFlatTriangleShear * (1.0 - nue) * twoa / (t * t));
    DS(7, 7) *= c;
    DS(7, 8) *= c;
    DS(8, 7) *= c;
    DS(8, 8) *= c;
  }

  // With four layers rOff is 28, so R fills words 29 to 36 and the load stresses begin at 37.
  const int rOff = MTMOD == 7 ? 5 * NGT + 8 : 8;  // R's words before it in a record
  const ShellTriangleRule& rule = shellTriangleRule(E.NPT);
  double B_[8 * kDof], Gm_[8 * kDof], S12[12], Ud_[kDof], DSw[64];
  F2<const double> B(B_, 8, kDof);
  F1<double> Ud(Ud_, NDOF);
  for (int ip = 1; ip <= E.NPT; ++ip) {
    // 1. The point.
    const double L2 = rule.l2[ip - 1], L3 = rule.l3[ip - 1];
    const double L_[3] = {1.0 - L2 - L3, L2, L3};
    const double dA = double{rule.w[ip - 1]} * 0.5 * twoa;
    for (int d = 1; d <= NDOF; ++d) Ud(d) = Uc(d);
    F1<double> rec(&WA(static_cast<int64_t>(ip - 1) * NWG + 1), NWG);

    // 2. The deformational displacements.
    if (NLOPT >= 2) {
      double psi[3], R1[3], R2[3], R3[3], cosn = 1.0;
      TRIRMV(Uc_, L_, psi);
      SHLCRT(E.COORD, X0_, Uc_, Ud_, psi, L_, e1, e2, en, c1, c2, cn, R1, R2, R3, cosn, kNodes);
      if (E.KSUB == 2)
        for (int d = 1; d <= NDOF; ++d) Ud(d) += UREF(d);
    }

    // 3. The mass pass.
    if (mass) {
      SHLMAS(E.S, L_, c1, c2, dA, rho, t, E.IMASS, kNodes, NDOF, kNodes);
      continue;
    }

    // 4. The higher-order amplitudes and B.
    const double DX = amp * Dlen * ((L2 - kShellThird) * x2 + (L3 - kShellThird) * x3);
    const double DY = amp * Dlen * (L3 - kShellThird) * y3;
    if (discrete) {
      // DSHBMT does not take S12, yet TRIGMT reads it, so it is formed separately here.
      TRISHR(S12, L_, x2, x3, x23, y3, twoa);
      DSHBMT(B_, P15, RA, RC, SH, AW, ATX, ATY, L_, c1, c2, cn, cc2, cc3, cc4, DX, DY, t, C23,
             C31, S23, S31, offset, ioff, kNodes);
    } else {
      TRIBMT(B_, L_, P15, RA, RC, S12, c1, c2, cn, x2, x3, x23, y3, DX, DY, twoa, offset, ioff,
             kNodes);
    }

    // 6. Strain and resultants. R is present with NCO not 0.
    double eps[8] = {}, sig_[8] = {}, sigp[8] = {}, Nst[8] = {}, Rz[8] = {};
    F1<double> sig(sig_, 8);
    // Without load resultants R views zeros, so the sums below need no test and never read past a
    // short record.
    F1<const double> R(NCO != 0 ? &rec(rOff + 1) : Rz, 8);
    // The record and the forces may carry different load factors. With NCO = 3, f2 = 0.5, f3 = 1,
    // a strain resultant of 100 and R = 10, the record gets 105 and the forces use 110.
    const double fS = NCO == 0 ? 0.0 : NCO <= 2 ? f1 : f2;  // the stored value's factor
    const double fF = NCO == 0 ? 0.0 : NCO <= 2 ? f1 : f3;  // the forces' factor
    // Pass 4 takes its resultants from the record and adds no forces, unless the zero-strain word
    // sends it through the section instead.
    const bool stored = !zeroStrain && KPASS == 4;
    if (stored) {
      for (int m = 1; m <= 8; ++m) sig(m) = dA * rec(m);
    } else {
      if (!zeroStrain)
        for (int m = 1; m <= 8; ++m) {
          double s = 0.0;
          for (int d = 1; d <= NDOF; ++d) s += B(m, d) * Ud(d);
          eps[m - 1] = s;
        }
      const double one = 1.0;
      SECRES(DS_, eps, sig_, one, MTMOD);
      // Keeps the strain part alone, before R is added, for the two-vector form of the forces.
      for (int m = 0; m < 8; ++m) sigp[m] = sig_[m];
      if (KPASS == 1 || KPASS == 3) {
        // Formed even when KSUB = 1 forbids writing the record, because pass 1 needs Nst for its
        // geometric matrix.
        for (int m = 1; m <= 8; ++m) Nst[m - 1] = sig(m) + fS * R(m);
        if (E.KSUB != 1)
          for (int m = 1; m <= 8; ++m) rec(m) = Nst[m - 1];
        // 7. The layer stresses of code 7.
        if (MTMOD == 7) {
          // Layers are stacked upward from the bottom face, so the order of the material words is
          // the order through the thickness.
          double zb = -t / 2.0;
          for (int k = 1; k <= NGT; ++k) {
            const double* lay = E.PROPM + 10 * static_cast<int64_t>(k - 1);
            // Word ten of a layer is its thickness in units of t / 2. With t = 0.2 and 0.5 there,
            // the first layer runs from -0.1 to -0.05 and is sampled at -0.075.
            const double zt = zb + lay[9] * t / 2.0, zm = 0.5 * (zb + zt);
            double Q_[9], a[11];
            const int planeStress = 2;
            ELACON(WA(3 * NWG + k) / kDegree, lay, planeStress, MTMOD, Q_, a[0], a[1], a[2], a[3],
                   a[4], a[5], a[6], a[7], a[8], a[9], a[10]);
            F1<const double> Q(Q_, 9);
            // Membrane strain plus mid-height times curvature; the transverse shears below are
            // taken as constant through the layer.
            const double p1 = eps[0] + zm * eps[3], p2 = eps[1] + zm * eps[4],
                         p3 = eps[2] + zm * eps[5];
            double s5[5] = {Q(1) * p1 + Q(2) * p2 + Q(3) * p3, Q(2) * p1 + Q(4) * p2 + Q(5) * p3,
                            Q(3) * p1 + Q(5) * p2 + Q(6) * p3, Q(7) * eps[6] + Q(8) * eps[7],
                            Q(8) * eps[6] + Q(9) * eps[7]};
            // The load stresses lie beyond R. For two layers, the first one of layer 2 is word 32.
            if (NCO != 0)
              for (int j = 1; j <= 5; ++j) s5[j - 1] += fS * rec(5 * NGT + 16 + 5 * (k - 1) + j);
            if (E.KSUB != 1)
              for (int j = 1; j <= 5; ++j) rec(8 + 5 * (k - 1) + j) = s5[j - 1];
            zb = zt;
          }
        }
      }
      // Has to follow the record step, which adds its own factor fS to the same sig.
      if (KPASS >= 1 && KPASS <= 3)
        for (int m = 1; m <= 8; ++m) sig(m) += fF * R(m);

      // 8. The internal forces.
      for (int m = 1; m <= 8; ++m) sig(m) *= dA;
      for (int d = 1; d <= NDOF; ++d) {
        double a = 0.0, b = 0.0;
        for (int m = 1; m <= 8; ++m) {
          // With two vectors, F receives the strain part only and Fi the negative load part,
          // unfactored, so a caller can scale the two apart; otherwise F holds both.
          a += B(m, d) * (twoVectors ? dA * sigp[m - 1] : sig(m));
          b -= B(m, d) * dA * R(m);
        }
        F(d) += a;
        if (twoVectors) Fi(d) += b;
      }
    }

    // 9. The matrices by pass kind.
    for (int k = 0; k < 64; ++k) DSw[k] = dA * DS_[k];
    const int elastic = 1, notHyper = 0;
    const auto geometric = [&](const double* s) {
      TRIGMT(Gm_, L_, P15, RA, RC, S12, c1, c2, cn, DX, DY, offset, ioff, kNodes);
      SHLGS2(E.S, Gm_, s, NDOF);
    };
    if (KPASS <= 2) {
      if (E.NOMAT1 != 0) continue;
      SHLBDB(E.S, DSw, B_, NDOF, elastic, MTMOD, notHyper);
      if (NLOPT >= 2) {
        double sN[8];
        // Pass 1 uses the resultants as recorded, with factor fS and still unweighted; the other
        // passes use the weighted force resultants.
        for (int m = 0; m < 8; ++m) sN[m] = KPASS == 1 ? dA * Nst[m] : sig_[m];
        geometric(sN);
      }
    } else if (!stored) {
      if (E.NOMAT3 != 0) continue;
      if (NLOPT >= 2) SHLBDB(E.S, DSw, B_, NDOF, elastic, MTMOD, notHyper);
      geometric(sig_);
    } else {
      geometric(sig_);
    }
  }
}

}  // namespace

// Shear comes from TRIBMT, with the section's shear block reduced.
void ELSHL4(ElementContext& E) {
  layeredTriangle(E, false);
}

// Shear comes from the DSHMAT relations, so DS keeps its full shear block.
void ELSHL5(ElementContext& E) {
  layeredTriangle(E, true);
}
