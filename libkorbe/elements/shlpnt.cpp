// The shells' point step once B and D are formed: strain, resultants by material code, forces.
#include "elements/shlpnt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "control/errmsg.h"
#include "control/workarr.h"
#include "elements/pltsec.h"
#include "elements/rules2d.h"
#include "elements/shlgeo.h"
#include "elements/shlmat.h"
#include "elements/shltri.h"
#include "unitio/fview.h"

namespace {

// Takes one shell integration point from displacements to nodal forces, after checking the
// element's sizes and finding where the point's record keeps its blocks. The law constants are set
// up once by shellLaw and passed to shellPoint, which forms strains as B times Ud, gets resultants
// from the law of the material code, updates the record and adds B' s to the element vectors.
// Views into the record are aliases, so the order of reads and writes there matters. The flat
// triangle's setup, from geometry to rotated shape data, comes last.
constexpr double kDegree = 57.295779513082;
constexpr double kPlasticTol = 1e-40;

// F += B' s (B 8 x NDOF).
void addForces(double* F_, const double* B_, const double* s_, int NDOF) {
  F1<double> F(F_, NDOF);
  F2<const double> B(B_, 8, NDOF);
  F1<const double> s(s_, 8);
  for (int c = 1; c <= NDOF; ++c) {
    double f = 0.0;
    for (int k = 1; k <= 8; ++k) f += B(k, c) * s(k);
    F(c) += f;
  }
}

}  // namespace

ShellRecord shellRecord(int MTMOD, int NGT, int NWG) {
  // Offsets are zero-based: offset 10 means words 11 to 18. The ten words ahead are the two
  // five-word surface records HYPSHL writes, and the three blocks of eight end at word 34, leaving
  // word 35 for the angle.
  if (MTMOD == 5 || MTMOD == 6) return {10, 18, 26, 13};
  if (MTMOD == 4) return {8 * NGT, 8, NWG - 9, 5};
  return {0, 8, 16, 5};
}

// Returns an empty string when the element is usable, else the first complaint. Counts are tested
// before the arrays they size are read, so NEX is known to cover the mid-side codes before NODEX
// is touched.
std::string plateShellCheck(const ElementContext& E, int FREEDOMS, int MAXCODE, int NEED,
                            int WORDS) {
  const bool quad = E.KSHAPE == 2, mass = E.KPASS == 5;
  const int corners = quad ? 4 : 3, first = quad ? 5 : 4, last = quad ? 8 : 6;
  if (E.NNOD < corners || E.NNOD > last)
    return text("%d NODES FOR A %s", E.NNOD, quad ? "QUADRILATERAL" : "TRIANGLE");
  if (E.NDOFE != FREEDOMS * E.NNOD)
    return text("%d DEGREES OF FREEDOM FOR %d NODES", E.NDOFE, E.NNOD);
  if (E.NEX < E.NNOD - corners) return text("%d MID-SIDE CODES FOR %d NODES", E.NEX, E.NNOD);
  F1<const int> NODEX(E.NODEX);
  for (int i = 1, prev = first - 1; i <= E.NNOD - corners; ++i) {
    const int m = NODEX(i);
    // Codes must rise strictly within first to last, which also excludes duplicates. A
    // quadrilateral of six nodes passes with 5, 7, but 7, 5 stops at slot 6.
    if (m <= prev || m > last) return text("MID-SIDE CODE %d IN SLOT %d", m, corners + i);
    prev = m;
  }
  if (E.MTMOD < 1 || E.MTMOD > MAXCODE)
    return text("MATERIAL CODE %d IS NOT 1 TO %d", E.MTMOD, MAXCODE);
  if (E.NMP < NEED) return text("%d MATERIAL WORDS, %d NEEDED", E.NMP, NEED);
  if (E.NGQ < E.NNOD) return text("%d THICKNESS WORDS FOR %d NODES", E.NGQ, E.NNOD);
  if (E.NWG < 1) return text("%d WORDS PER GAUSS POINT", E.NWG);
  // The mass pass skips the tests of the integration rule and the record length.
  if (mass) return {};
  int points = 0;
  if (std::string why = rulePoints(E, quad, points); !why.empty()) return why;
  return pointWords(E, points, WORDS);
}

int shellRecordWords(int MTMOD, int NGT) {
  if (MTMOD == 5 || MTMOD == 6) return 35;
  // Eight words per layer, two blocks of eight and one last word: NGT = 5 gives 57. NGT = 0 counts
  // as one layer.
  if (MTMOD == 4) return 8 * std::max(NGT, 1) + 17;
  return MTMOD == 3 ? 26 : 25;
}

ShellLaw shellLaw(const ElementContext& E) {
  ShellLaw L;
  F1<const double> PROPM(E.PROPM, E.NMP);
  F1<const double> WA(E.WA);
  // The angle is the last word of the first point's record, in degrees; the laws take radians.
  L.theta = WA(E.NWG) / kDegree;
  L.hyper = E.MTMOD == 5 || E.MTMOD == 6;
  // Codes 5 and 6 need only the two ratios here, since HYPSHL reads its elastic law from PROPM
  // itself; ELACON is not called for them.
  if (L.hyper) {
    L.nu1 = PROPM(25);
    L.nu2 = PROPM(26);
  } else {
    const int planeStress = 2;
    ELACON(L.theta, E.PROPM, planeStress, E.MTMOD, L.d9, L.D11, L.D12, L.G, L.GS, L.C1, L.C2,
           L.G2, L.FAC, L.BULK, L.nu1, L.nu2);
  }
  return L;
}

void shellPoint(ElementContext& E, const ShellLaw& L, const ShellRecord& lay, double* R_,
                double* D_, const double* B_, const double* Ud_, double t, double wd,
                ShellPointResult& out) {
  const int NDOF = E.NDOFE, NWG = E.NWG, MTMOD = E.MTMOD, NGT = E.NGT, KPASS = E.KPASS;
  const bool hyper = L.hyper, twoVectors = E.INCIS == 1;
  const double fa = E.FACEPS, fb = E.FACPRV, fc = E.FACCUR, fs = E.RONE, theta = L.theta;
  F1<const double> PROPM(E.PROPM, E.NMP), Ud(Ud_, NDOF);
  F2<const double> B(B_, 8, NDOF);
  F1<double> R(R_, NWG);
  F1<double> Sv(&R(lay.s + 1), 8), EB(&R(lay.eb + 1), 8), EA(&R(lay.ea + 1), 8);
  double eps_[8] = {};
  F1<double> eps(eps_, 8), sig(out.sig, 8), sig2(out.sig2, 8), sw(out.sw, 8);
  for (int k = 1; k <= 8; ++k) sig(k) = sig2(k) = 0.0;
  out.state = 1;
  // In this case the resultants already in the record are reused: only sw is filled, no law is
  // called and no force is added.
  out.stored = KPASS == 4 && E.KLIN != 1;
  // With KLIN = 1 the strain stays zero, so only the record's own strain blocks feed the linear
  // laws.
  if (E.KLIN != 1 && !out.stored)
    for (int k = 1; k <= 8; ++k) {
      double v = 0.0;
      for (int d = 1; d <= NDOF; ++d) v += B(k, d) * Ud(d);
      eps(k) = v;
    }
  if (out.stored) {
    for (int k = 1; k <= 8; ++k) sw(k) = wd * Sv(k);
    return;
  }

  // The resultants by material code.
  double e1v_[8], e2v_[8];
  F1<double> e1v(e1v_, 8), e2v(e2v_, 8);
  for (int k = 1; k <= 8; ++k) {
    e1v(k) = eps(k) - fa * EA(k);
    e2v(k) = fs * e1v(k);
  }
  const bool linearCode = MTMOD < 3 || hyper;
  if (linearCode) {
    double e3_[8];
    // The strains build on each other: e1 = eps - fa EA, e2 = fs e1, and e3 = e2 - fc EB gives
    // sig. The second set, e4 = e1 - fb EB, leaves out fs and gives sig2.
    for (int k = 1; k <= 8; ++k) e3_[k - 1] = e2v(k) - fc * EB(k);
    const double one = 1.0;
    if (hyper) {
      const int itan = KPASS == 2 ? 1 : 0, nosurf = 0;
      // In pass 2 this call must deliver the tangent, as no second call follows. In other passes
      // it leaves D alone, and the call for e4 writes both the tangent and the surface records.
      HYPSHL(&R(1), E.PROPM, D_, e3_, out.sig, theta, t, wd, one, E.NOMAT1, E.MODEX, MTMOD,
             E.NMP, NGT, nosurf, itan);
    } else {
      SECRES(D_, e3_, out.sig, wd, MTMOD);
    }
    // Must come before Sv is overwritten below, because sig and sig2 both start from the
    // resultants stored on entry.
    for (int k = 1; k <= 8; ++k) sig(k) += Sv(k);
    if (KPASS != 2) {
      double e4_[8];
      for (int k = 1; k <= 8; ++k) e4_[k - 1] = e1v(k) - fb * EB(k);
      if (hyper) {
        const int yes = 1;
        HYPSHL(&R(1), E.PROPM, D_, e4_, out.sig2, theta, t, wd, one, E.NOMAT1, E.MODEX, MTMOD,
               E.NMP, NGT, yes, yes);
      } else {
        SECRES(D_, e4_, out.sig2, wd, MTMOD);
      }
      for (int k = 1; k <= 8; ++k) sig2(k) += Sv(k);
      if (E.KSUB != 1)
        for (int k = 1; k <= 8; ++k) Sv(k) = sig2(k);
    }
  } else if (MTMOD == 3) {
    // A yield word that is not positive marks a fresh point and is seeded from PROPM(3); the
    // negated test also catches NaN.
    if (!(R(NWG - 1) > 0.0)) R(NWG - 1) = PROPM(3);
    PLTRES(&R(1), &R(9), R(NWG - 1), R(NWG), eps_, out.sig, D_, E.MODEX, wd, L.D11, L.D12, L.G,
           L.GS, t, kPlasticTol, E.NOMAT1, MTMOD);
    for (int k = 1; k <= 8; ++k) sig2(k) = sig(k);
    out.state = intInReal(R(NWG));
    // Any stored state other than 2 is reported as 1.
    if (out.state != 2) out.state = 1;
  } else {
    // Word 7 of each layer's eight words gets the same seeding, so layer 2 is seeded at word 15.
    for (int k = 1; k <= std::max(NGT, 1); ++k)
      if (!(R(8 * (k - 1) + 7) > 0.0)) R(8 * (k - 1) + 7) = PROPM(3);
    const int ngt1 = NGT + 1;
    PLTLAY(&R(1), eps_, out.sig, D_, L.d9, E.MODEX, MTMOD, out.state, ngt1, NGT, E.NOMAT1, t, wd,
           PROPM(1), L.nu1, PROPM(4), L.D11, L.D12, L.G, L.GS, L.C1, L.C2, L.G2, L.FAC, L.BULK);
    for (int k = 1; k <= 8; ++k) sig2(k) = sig(k);
  }
  for (int k = 1; k <= 8; ++k) sw(k) = wd * sig(k);

  // The forces.
  if (twoVectors && linearCode) {
    double sa_[8], sb_[8], eb_[8];
    const double one = 1.0;
    for (int k = 1; k <= 8; ++k) eb_[k - 1] = EB(k);
    if (hyper) {
      const int no = 0;
      // SC = wd returns resultants already weighted, so addForces needs no further factor; the
      // earlier calls used SC = 1 and were weighted into sw.
      HYPSHL(&R(1), E.PROPM, D_, e2v_, sa_, theta, t, wd, wd, E.NOMAT1, E.MODEX, MTMOD, E.NMP,
             NGT, no, no);
      HYPSHL(&R(1), E.PROPM, D_, eb_, sb_, theta, t, wd, wd, E.NOMAT1, E.MODEX, MTMOD, E.NMP,
             NGT, no, no);
    } else {
      SECRES(D_, e2v_, sa_, one, MTMOD);
      SECRES(D_, eb_, sb_, one, MTMOD);
    }
    addForces(E.ELOD, B_, sa_, NDOF);
    addForces(E.ELODI, B_, sb_, NDOF);
  } else {
    addForces(E.ELOD, B_, out.sw, NDOF);
  }
}

double flatTriangleScale(double NU) {
  constexpr double a = static_cast<double>(0.064f), b = static_cast<double>(0.2f),
                   c = static_cast<double>(0.521f);
  // The quadratic has no real root, so the square root is defined for every finite NU; NU = 0.3
  // gives about 0.683. The constants are single-precision values widened to double, and retyping
  // them as double literals would shift results slightly.
  return std::sqrt(NU * (a * NU - b) + c);
}

bool flatTriangle(ElementContext& E, double SCALE, FlatTriangle& T) {
  constexpr int kNodes = 3, NDOF = 18;
  constexpr double kDrillScale = 0.25, kOffsetMin = static_cast<double>(1.0e-20f);
  F1<const double> PROPG(E.PROPG, E.NGQ), U(E.EDIS, NDOF), UREF(E.EDINC, NDOF);
  F2<double> XYZ(E.COORD, 3, kNodes);
  F1<double> Uc(T.Uc, NDOF);
  // X0 must be formed before the KSUB = 2 block below, which changes E.COORD.
  SHLXYZ(E.COORD, T.X0, E.EDIS, kNodes, E.NLOPT);
  for (int d = 1; d <= NDOF; ++d) Uc(d) = U(d);
  // Removes the reference displacement from the working copy Uc and its translations from E.COORD
  // in place, so a second call on the same context would subtract them again. With six freedoms
  // per node, node 2 uses entries 7 to 9.
  if (E.KSUB == 2) {
    for (int d = 1; d <= NDOF; ++d) Uc(d) -= UREF(d);
    for (int i = 1; i <= kNodes; ++i)
      for (int k = 1; k <= 3; ++k) XYZ(k, i) -= UREF(6 * (i - 1) + k);
  }
  double l12 = 0;
  const int keepEdge12 = 0, withCoordinates = 1;
  LOCSYS(T.X0, T.e1, T.e2, T.en, T.x2, T.x3, T.x23, T.y3, T.twoa, l12, keepEdge12,
         withCoordinates);
  // A zero, negative or NaN doubled area ends the setup here, leaving T only partly filled; the
  // caller must stop on false.
  if (!(T.twoa > 0.0)) {
    ERRMSG(56, E.IELEXT, 0, 0.0, 0.0, "JACOBIAN DETERMINANT", 3);
    return false;
  }
  if (E.NGQ >= 9 && std::abs(PROPG(9)) > kOffsetMin) {
    T.offset = PROPG(9);
    T.ioff = 1;
  }
  // The current axes start as copies of the initial ones, and TRIAXS replaces them only for NLOPT
  // of 2 or more, using coordinates already shifted when KSUB is 2.
  for (int k = 0; k < 3; ++k) {
    T.c1[k] = T.e1[k];
    T.c2[k] = T.e2[k];
    T.cn[k] = T.en[k];
  }
  if (E.NLOPT >= 2) {
    double d1[3], d2[3], twoac = 0, l12c = 0;
    TRIAXS(E.COORD, d1, d2, T.c1, T.c2, T.cn, twoac, l12c);
  }
  double H1[18], H2[18], H3[18];
  const int withDrilling = 1;
  PLSFLW(T.P15, H1, H2, H3, T.x2, T.x3, T.x23, T.y3, T.twoa, T.D, kDrillScale, SCALE,
         withDrilling);
  // Needs H1 to H3 from PLSFLW and the final c axes, so it has to follow both.
  SHLROT(H1, H2, H3, T.RA, T.RC, T.c1, T.c2, T.cn);
  if (E.NGQ >= 10)
    SHLNRM(T.X0, E.PROPG, T.P15, T.e1, T.e2, T.en, T.twoa, T.Wn, T.curved, E.NGQ, kNodes);
  return true;
}
