// The space-frame element routine: reduced sampling points for the frame and the strains,
// axial stations for the section, stiffness, equilibrium loads, geometric stiffness and mass.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "control/errmsg.h"
#include "control/matops.h"
#include "elements/frame.h"
#include "elements/framekern.h"
#include "elements/gaussrule.h"
#include "elements/solid3d.h"
#include "elements/truss.h"
#include "unitio/fview.h"

using namespace frame;

namespace {

constexpr const char* kFamily = "SPACE FRAME";

[[noreturn]] void refuse(const ElementContext& E, const std::string& what) {
  elementError(E, kFamily, what);
  std::abort();  // error 1 stops the run; elementError does not return for it
}

[[noreturn]] void zeroLength(const ElementContext& E) {
  static constexpr int kZeroJacobian = 56, kUnits = 3;
  static constexpr double kNone = 0.0;
  ERRMSG(kZeroJacobian, E.IELEXT, E.IGRP, kNone, kNone, "JACOBIAN DETERMINANT", kUnits);
  std::abort();  // error 56 stops the run
}

// What the element reads must exist: nodes, stations, words of WA and of the sets.
void checkElement(const ElementContext& E, const Section& sec, bool fibres) {
  const int NNOD = E.NNOD;
  if (NNOD != 2 && NNOD != 3) refuse(E, std::to_string(NNOD) + " NODES (2 OR 3 SERVED)");
  if (E.NDOFE != 7 * NNOD)
    refuse(E, std::to_string(E.NDOFE) + " FREEDOMS FOR " + std::to_string(NNOD) + " NODES");
  if (E.NGR < 1 || E.NGR > kGaussMaxOrder)
    refuse(E, "INTEGRATION ORDER " + std::to_string(E.NGR) + " (1 TO 10 SERVED)");
  // A station block needs 8 leading words and 17 trailing ones (NWG-16 to NWG), hence the minimum
  // of 25. The product is taken in 64 bits so that large counts cannot overflow before the
  // comparison.
  if (E.NWG < 25 || int64_t{E.NGR} * E.NWG > E.NWA)
    refuse(E, "STATION BLOCKS OF " + std::to_string(E.NWG) + " WORDS IN " +
                  std::to_string(E.NWA) + " WORDS PER ELEMENT");
  // The fibre path reads the yield stress in word 3 and the hardening modulus in word 4; the
  // elastic path stops at word 2.
  if (E.NMP < (fibres ? 4 : 2))
    refuse(E, "MATERIAL SETS OF " + std::to_string(E.NMP) + " WORDS");
  if (E.KPASS == 5 && E.NMP < 5) refuse(E, "NO DENSITY IN SETS OF " + std::to_string(E.NMP));
  // Young's modulus divides the density in the mass pass, and 1 plus Poisson's ratio divides it in
  // the shear modulus, so neither may reach zero.
  if (E.PROPM[0] <= 0.0 || E.PROPM[1] <= -1.0)
    refuse(E, "YOUNG'S MODULUS NOT POSITIVE OR POISSON'S RATIO NOT ABOVE -1");
  if (E.MTMOD == 5 || E.MTMOD == 6)
    refuse(E, "MATERIAL CODE " + std::to_string(E.MTMOD) + " IS NOT SERVED");
  if (sec.iwrpWord() != 0 && sec.iwrpWord() != 1)
    refuse(E, "WARPING CODE " + std::to_string(sec.iwrpWord()) + " (0 OR 1 SERVED)");
  // The computed block of a median-line set has 17 words and is followed by 5 per segment, so its
  // last word lies 16 + 5 NSG past its start. A block starting at word 31 with 2 segments ends at
  // word 57.
  if ((sec.direct() && E.NGQ < 31) ||
      (!sec.direct() && int64_t{sec.computed()} + 16 + 5 * int64_t{sec.nsg()} > E.NGQ) ||
      sec.nsg() < 0 || sec.nmd() < 0)
    refuse(E, "GEOMETRIC SET DOES NOT FIT ITS " + std::to_string(E.NGQ) + " WORDS");
  if (fibres) {
    if (sec.direct()) refuse(E, "A FIBRE MATERIAL NEEDS A MEDIAN-LINE SECTION");
    // The fibre triples start at word 9 and must end before word NWG-16, where the second strain
    // set begins. With 10 fibres they fill words 9 to 38, and NWG must be at least 55.
    if (25 + 3 * sec.fibreCount() > E.NWG)
      refuse(E, std::to_string(sec.fibreCount()) + " FIBRES DO NOT FIT STATION BLOCKS OF " +
                    std::to_string(E.NWG) + " WORDS");
    // BMFGEO divides by the station count less one, so a segment that carries fibres needs two
    // stations.
    for (int j = 1; j <= sec.nsg(); ++j)
      if (sec.carries(j) && (sec.nstat(j) < 2 || sec.nlayr(j) < 1))
        refuse(E, "SEGMENT " + std::to_string(j) + " WITH FEWER THAN 2 STATIONS OR 1 LAYER");
  }
  if (E.KPASS == 5 && (E.IMASS < 1 || E.IMASS > 3))
    refuse(E, "MASS TYPE " + std::to_string(E.IMASS) + " (1 TO 3 SERVED)");
}

// The mass of one station by the mass type.
void stationMass(const ElementContext& E, const Station& st, const Setup& su, const double* D_,
                 double rhoE, double* S_) {
  F2<const double> D(D_, 7);
  F1<double> S(S_);
  const int NNOD = E.NNOD, ND = E.NDOFE;
  if (E.IMASS == 1) {
    // D already holds E times area times the station weight, and rhoE is density over E, so the
    // product is the station's mass. Two nodes take 1/2 each; with three nodes the ends take 1/4
    // and the middle node 1/2. S is addressed by freedom here, as a vector, and rotations and psi
    // receive nothing.
    const double m = rhoE * D(1, 1) / (2 * NNOD - 2);
    for (int j = 1; j <= NNOD; ++j)
      for (int c = 1; c <= 3; ++c) S(7 * (j - 1) + c) += j == 3 ? 2.0 * m : m;
    return;
  }
  if (E.IMASS == 2) {
    for (int j = 1; j <= NNOD; ++j) {
      double f = rhoE / 2.0;
      if (NNOD == 3) {
        double n = 0.0;
        // The nodal share at the station is its shape function carried over from the two reduced
        // points by the weights h, not evaluated at the station itself.
        for (int k = 0; k < st.nred; ++k) n += st.h[k] * st.red[k].N[j - 1];
        f = rhoE * n;
      }
      const int o = 7 * (j - 1);
      for (int c = 1; c <= 3; ++c) S(o + c) += D(1, 1) * f;
      S(o + 4) += D(4, 4) * f;
      S(o + 5) += D(5, 5) * f;
      // Spin about the axis takes the polar inertia, the sum of the two bending inertias. The psi
      // freedom stays without mass in this type.
      S(o + 6) += (D(4, 4) + D(5, 5)) * f;
    }
    return;
  }
  double NM[7 * 21], M_[49] = {}, MN[7 * 21];
  massMatrix(st, NNOD, su.ps, su.pt, NM);
  F2<double> M(M_, 7);
  // Only D(1,1) serves the three translations, because D(2,2) and D(3,3) are shear stiffnesses.
  // For the same reason the spin term below is built from D(4,4) and D(5,5) and not from the
  // torsional D(6,6).
  M(1, 1) = M(2, 2) = M(3, 3) = D(1, 1);
  M(1, 4) = D(1, 4);
  M(1, 5) = D(1, 5);
  M(1, 7) = D(1, 7);
  M(4, 4) = D(4, 4);
  M(4, 5) = D(4, 5);
  M(4, 7) = D(4, 7);
  M(5, 5) = D(5, 5);
  M(5, 7) = D(5, 7);
  M(6, 6) = D(4, 4) + D(5, 5);
  M(7, 7) = D(7, 7);
  for (int j = 1; j <= 7; ++j)
    for (int i = 1; i <= 7; ++i) M(i, j) = i <= j ? rhoE * M(i, j) : M(j, i);
  const int seven = 7;
  MATPRD(M_, NM, MN, seven, seven, ND);
  BTDB(NM, MN, S_, seven, ND);
}

// ELOD(i) += sum over the strain rows r of B(r, i) SIG(r).
void addLoads(const double* B_, const double* SIG_, int nrows, int ND, double* F_) {
  F2<const double> B(B_, 7);
  F1<const double> SIG(SIG_);
  F1<double> F(F_);
  for (int i = 1; i <= ND; ++i) {
    double s = 0.0;
    for (int r = 1; r <= nrows; ++r) s += B(r, i) * SIG(r);
    F(i) += s;
  }
}

}  // namespace

// Works in two sweeps: the reduced points supply frames, initial curvatures and strain parts, then
// each axial station combines them into B, the section matrix D and the resultants, and adds its
// share to the loads and to the matrix the pass wants. Results accumulate in S, ELOD and ELODI,
// which must therefore be zero on entry. Any pass other than 1, 2, 3 and 5 returns at once.
void ELFRAM(ElementContext& E) {
  const int NNOD = E.NNOD, ND = E.NDOFE, NWG = E.NWG, NGR = E.NGR, KPASS = E.KPASS;
  const int NLOPT = E.NLOPT;
  if (KPASS != 1 && KPASS != 2 && KPASS != 3 && KPASS != 5) return;
  // The words common to both kinds of set run up to the pretwist in word 11, so this test must
  // come before a Section is built on the set.
  if (E.NGQ < 11) refuse(E, "GEOMETRIC SETS OF " + std::to_string(E.NGQ) + " WORDS");
  const Section sec(E.PROPG, E.NGQ);
  const bool fibres = !(E.MTMOD < 3 || E.MTMOD == 5 || E.MTMOD == 6);
  checkElement(E, sec, fibres);

  F1<const double> PROPM(E.PROPM, E.NMP);
  F1<double> S(E.S, E.NWS);
  F2<double> COORD(E.COORD, 3);
  F1<const double> EDIS(E.EDIS, ND), EDINC(E.EDINC, ND);

  // 1. Working displacements; the current-state call of a difference pass works from the
  // reference coordinates and adds the increment back to the local displacements.
  double U_[21];
  F1<double> U(U_, 21);
  for (int i = 1; i <= ND; ++i) U(i) = EDIS(i);
  if (E.KSUB == 2) {
    for (int i = 1; i <= ND; ++i) U(i) -= EDINC(i);
    // This changes the caller's coordinate array itself, and nothing here restores it. It must
    // come before frameSetup and stationFrame, which read that array. Only the three translations
    // of each node's seven freedoms are taken off.
    for (int j = 1; j <= NNOD; ++j)
      for (int c = 1; c <= 3; ++c) COORD(c, j) -= EDINC(7 * (j - 1) + c);
  }
  Setup su;
  if (!frameSetup(sec, E.COORD, U_, NNOD, NLOPT, su)) {
    // No orientation: the end nodes coincide (a zero length), or the attitude node lies on
    // the element axis.
    F2<const double> X0(su.X0, 3);
    const double d[3] = {X0(1, 2) - X0(1, 1), X0(2, 2) - X0(2, 1), X0(3, 2) - X0(3, 1)};
    if (dot3(d, d) > 0.0) refuse(E, "ATTITUDE NODE ON THE ELEMENT AXIS");
    zeroLength(E);
  }

  // 2. Material.
  const double Em = PROPM(1), G = Em / (2.0 * (1.0 + PROPM(2)));
  const double H = fibres ? PROPM(4) : 0.0;
  // The density is read in the mass pass only, since checkElement demands a fifth material word
  // for that pass alone.
  const double rhoE = KPASS == 5 ? PROPM(5) / Em : 0.0;
  const bool warp = su.iwrp == 1;

  // 3. Without warping the psi freedoms keep a tiny stiffness, so the system stays regular.
  if (!warp && KPASS <= 2)
    for (int j = 1; j <= NNOD; ++j) S(packedIndex(7 * j, 7 * j, ND)) = 1e-20;

  // 4. Reduced points: the frame, the initial curvatures and the strain parts.
  const int nred = NNOD - 1;
  Point red[2];
  double L = 0.0;
  for (int k = 1; k <= nred; ++k) {
    double N[3] = {}, DN[3] = {}, w = 0.0, xi = 0.0;
    BMSHPS(NNOD, nred, k, xi, w, N, DN);
    // The pretwist varies linearly between the end nodes: at the single centre point of a two-node
    // element, 0 and 0.2 rad give 0.1.
    const double phi = ((1.0 - xi) * sec.pt1() + (1.0 + xi) * sec.pt2()) / 2.0;
    double Ul_[21];
    F1<double> Ul(Ul_, 21);
    // Each point starts again from U, because the increment may be added to Ul below and must not
    // pile up from one point to the next.
    for (int i = 1; i <= ND; ++i) Ul(i) = U(i);
    Point& p = red[k - 1];
    if (!stationFrame(E.COORD, su.X0, Ul_, N, DN, su.e, phi, NNOD, NLOPT, p)) zeroLength(E);
    // The increment goes back in only after stationFrame has fixed the frame, so the strains see
    // the full displacements on the reference frame.
    if (E.KSUB == 2)
      for (int i = 1; i <= ND; ++i) Ul(i) += EDINC(i);
    BMRSTR(p, Ul_, NNOD, su.ps, su.pt);
    // The weighted Jacobians add up to the element length, which the pretwist rate and the locking
    // factors need: a straight two-node element of length 4 has J0 = 2 and weight 2.
    L += w * p.J0;
  }

  // 5. Pretwist rate.
  const double tau0 = L > 0.0 ? (sec.pt2() - sec.pt1()) / L : 0.0;

  // 6. Shear-locking correction of two-node elements.
  double ASp = sec.as(), ATp = sec.at(), ASTp = sec.ast();
  Locking lk;
  if (NNOD == 2) {
    const double A = sec.area(), ISS = sec.iss(), ITT = sec.itt(), IST = sec.ist();
    const double d = ITT - ISS;
    const double alpha = std::fabs(d) < 1e-40 ? 1e-40 : std::atan2(2.0 * IST, d) / 2.0;
    const double ca = std::cos(alpha), sa = std::sin(alpha);
    const double I1 = ISS * ca * ca + ITT * sa * sa - 2.0 * IST * ca * sa;
    // The sum of the two inertias does not change with rotation, so the second follows from the
    // first.
    const double I2 = ISS + ITT - I1;
    // The factor eta = I / (I + phi0) puts a bending flexibility in series with the shear
    // flexibility, which keeps a slender element from becoming too stiff. If phi0 is 99 times I,
    // one hundredth of the shear area remains.
    const double phi0 = A * L * L * G / (kLocking * Em);
    // An axis without bending stiffness has no shear stiffness left either.
    const auto eta = [&](double I) { return I > 0.0 ? 1.0 / (phi0 / I + 1.0) : 0.0; };
    if (sec.direct()) {
      const double A1 = ASp * ca * ca + ATp * sa * sa + 2.0 * ASTp * ca * sa;
      // Shear along one principal axis goes with bending about the other, so A1 takes the factor
      // of I2 and the second area that of I1. The reduced areas are then turned back to the S and
      // T axes.
      const double A1p = A1 * eta(I2), A2p = (ASp + ATp - A1) * eta(I1);
      ASp = ca * ca * A1p + sa * sa * A2p;
      ATp = sa * sa * A1p + ca * ca * A2p;
      ASTp = ca * sa * (A1p - A2p);
    } else {
      // A median-line section has its shear reduced wall by wall, so the factors are handed on to
      // medianSection and the fibre path instead of changing the areas here.
      lk.on = true;
      lk.eta1 = eta(I2);
      lk.eta2 = eta(I1);
      lk.alpha = alpha;
    }
  }

  // 7. Stations.
  double B_[7 * 21], D_[49], W_[4], G_[9 * 21], DB[7 * 21];
  F2<double> B(B_, 7), D(D_, 7);
  F1<double> W(W_);
  const int nrows = 6 + (warp ? 1 : 0);
  for (int ip = 1; ip <= NGR; ++ip) {
    double Ns[3] = {}, DNs[3] = {}, w = 0.0, xi = 0.0;
    Station st;
    BMSHPF(NNOD, NGR, ip, su.iwrp, xi, w, Ns, DNs, st.her);
    st.nred = nred;
    st.red = red;
    double k1 = red[0].k1, k2 = red[0].k2;
    if (NNOD == 3) {
      // These linear weights are 1 at their own reduced point and 0 at the other. Stations beyond
      // the reduced points extrapolate: xi = 0.7746 gives -0.171 and 1.171.
      st.h[0] = 0.5 - kHalfSqrt3 * xi;
      st.h[1] = 0.5 + kHalfSqrt3 * xi;
      st.J0 = st.h[0] * red[0].J0 + st.h[1] * red[1].J0;
      // This is the derivative of the Jacobian along xi divided by the Jacobian; it vanishes when
      // both reduced points have the same one.
      st.jratio = (red[1].J0 - red[0].J0) * kHalfSqrt3 / st.J0;
      k1 = st.h[0] * red[0].k1 + st.h[1] * red[1].k1;
      k2 = st.h[0] * red[0].k2 + st.h[1] * red[1].k2;
      for (int c = 0; c < 3; ++c) st.e1[c] = st.h[0] * red[0].t[c] + st.h[1] * red[1].t[c];
      // A weighted sum of two unit tangents is shorter than 1 on a curved element, so it is scaled
      // back.
      unit3(st.e1);
    } else {
      st.J0 = red[0].J0;
      std::copy(red[0].t, red[0].t + 3, st.e1);
    }
    st.warp = warp;
    const double wJ = w * st.J0;
    strainMatrix(st, NNOD, su.ps, su.pt, B_);

    // Strains from the reduced points; with warping the twist rate and the warping strain
    // from the station's own rows.
    double eps_[7];
    F1<double> eps(eps_);
    BMSTRN(st, B_, E.EDIS, ND, eps_);
    // Current geometry.
    const bool large = NLOPT > 1;
    const double tau = large ? tau0 + eps(6) : tau0;
    const double k1c = large ? k1 + eps(4) : k1, k2c = large ? k2 + eps(5) : k2;
    const double chi = large ? eps(7) : 0.0;

    // Section stiffness and the pretwist coupling.
    if (sec.direct()) {
      const double f = wJ * sec.rmul();
      directSection(sec, Em * f, G * f, ASp, ATp, ASTp, D_, W_);
    } else {
      medianSection(sec, Em, G, tau, k1c, k2c, chi, su.kT, wJ, lk, NNOD, D_, W_);
    }
    // W must be shifted before the coupling terms below are formed from it, and resultants later
    // receives the shifted values too.
    W(1) -= su.rbar2 * D(1, 4);
    W(2) -= su.rbar2 * D(1, 5);
    W(3) -= su.rbar2 * D(1, 7);
    W(4) -= su.rbar2 * (D(4, 4) + D(5, 5));
    // The twist adds the axial strain (tau^2 - tau0^2) / 2, whose slope at the initial state is
    // tau0. Hence one factor tau0 in the coupling terms and its square in D(6,6); without pretwist
    // they add nothing.
    D(4, 6) = D(6, 4) = W(1) * tau0;
    D(5, 6) = D(6, 5) = W(2) * tau0;
    D(6, 7) = D(7, 6) = W(3) * tau0;
    D(6, 6) += W(4) * tau0 * tau0;

    // The mass pass leaves here, before the station block is touched, so it changes neither WA nor
    // the load vectors.
    if (KPASS == 5) {
      stationMass(E, st, su, D_, rhoE, E.S);
      continue;
    }

    // Strain vector.
    double e_[7] = {};
    F1<double> e(e_);
    double eW = 0.0;
    if (E.KLIN != 1) {
      for (int i = 1; i <= 7; ++i) e(i) = eps(i);
      // With tau0 = 0.05 and tau = 0.07 this gives 0.0012. Only the fibre path takes eW;
      // resultants works from tau0 and tau.
      if (large) eW = (tau * tau - tau0 * tau0) / 2.0;
    }
    F1<double> blk(E.WA + static_cast<int64_t>(ip - 1) * NWG, NWG);
    double sig_[8] = {}, sigp_[8] = {}, eb_[7], ea_[7], e2_[7];
    F1<double> sig(sig_), sigp(sigp_), eb(eb_), ea(ea_), e2(e2_);
    for (int i = 1; i <= 7; ++i) {
      ea(i) = e(i) - E.FACEPS * blk(i);
      eb(i) = E.RONE * ea(i);
      // The second strain set is copied out before fibreSection overwrites these same words with
      // its latest strains.
      e2(i) = blk(NWG - 17 + i);
    }
    if (!fibres) {
      double ec_[7];
      F1<double> ec(ec_);
      for (int i = 1; i <= 7; ++i) ec(i) = eb(i) - E.FACCUR * e2(i);
      resultants(D_, W_, ec_, wJ, tau0, tau, NLOPT, su.iwrp, su.ps, su.pt, sig_);
      // The stored resultants must enter both sig and sigp before the loop below replaces them.
      // Pass 2 replaces nothing, and a reference-state call computes sigp without storing it.
      for (int i = 1; i <= 7; ++i) sig(i) += blk(NWG - 9 + i);
      if (KPASS != 2) {
        double ed_[7];
        F1<double> ed(ed_);
        for (int i = 1; i <= 7; ++i) ed(i) = ea(i) - E.FACPRV * e2(i);
        resultants(D_, W_, ed_, wJ, tau0, tau, NLOPT, su.iwrp, su.ps, su.pt, sigp_);
        for (int i = 1; i <= 7; ++i) sigp(i) += blk(NWG - 9 + i);
        if (E.KSUB != 1) {
          for (int i = 1; i <= 7; ++i) blk(NWG - 9 + i) = sigp(i);
          blk(NWG - 1) = sigp(8) * tau;
        }
      }
    } else {
      FibreStation fs;
      fs.E = Em, fs.G = G, fs.H = H, fs.sigy0 = PROPM(3);
      fs.tau0 = tau0, fs.k1 = k1, fs.k2 = k2;
      fs.tau = tau, fs.k1c = k1c, fs.k2c = k2c, fs.chi = chi;
      fs.kT = su.kT, fs.wJ = wJ, fs.ps = su.ps, fs.pt = su.pt;
      fs.lk = lk;
      fs.NNOD = NNOD, fs.NOMAT1 = E.NOMAT1, fs.NLOPT = NLOPT, fs.MODEX = E.MODEX;
      // The fibre stresses, yield stresses and last strains are updated in place on every call,
      // pass 2 and reference-state calls included. D comes in elastic and, when NOMAT1 is zero,
      // goes out as the tangent.
      fibreSection(sec, fs, &blk(9), &blk(NWG - 16), e_, eW, &blk(NWG - 8), D_, sig_);
      for (int i = 1; i <= 8; ++i) sigp(i) = sig(i);
    }
    blk(NWG) = st.J0;
    double sigw_[8];
    F1<double> sigw(sigw_);
    for (int i = 1; i <= 8; ++i) sigw(i) = wJ * sig(i);

    // Equilibrium loads.
    if (E.INCIS == 1) {
      double sa_[8], si_[8];
      // D and W already carry the station weight. Passing 1 leaves it in the results, so they go
      // to addLoads directly, whereas sig is free of it and needs the product sigw.
      const double one = 1.0;
      resultants(D_, W_, eb_, one, tau0, tau, NLOPT, su.iwrp, su.ps, su.pt, sa_);
      resultants(D_, W_, e2_, one, tau0, tau, NLOPT, su.iwrp, su.ps, su.pt, si_);
      if (warp) {
        sa_[5] += sa_[7] * tau;
        si_[5] += si_[7] * tau;
      }
      addLoads(B_, sa_, nrows, ND, E.ELOD);
      addLoads(B_, si_, nrows, ND, E.ELODI);
    } else {
      // B has no row for the eighth resultant. It does its work through the twist rate, so it
      // joins the torque with the factor tau.
      if (warp) sigw(6) += sigw(8) * tau;
      addLoads(B_, sigw_, nrows, ND, E.ELOD);
    }

    // Matrices.
    const auto addKe = [&]() {
      const int seven = 7;
      MATPRD(D_, B_, DB, seven, seven, ND);
      BTDB(B_, DB, E.S, seven, ND);
    };
    const auto addKg = [&]() {
      gradientMatrix(st, NNOD, su.ps, su.pt, G_);
      geometricStiffness(E.S, G_, sigw_, su.ps, su.pt, ND);
    };
    // Passes 1 and 2 add the material stiffness, and the geometric part only when NLOPT is above
    // 1.
    if ((KPASS == 1 || KPASS == 2) && E.NOMAT1 == 0) {
      addKe();
      if (large) {
        // The step-start matrix uses the resultants sigp, and refilling sigw also drops the twist
        // share added to its torque for the loads.
        if (KPASS == 1)
          for (int i = 1; i <= 7; ++i) sigw(i) = wJ * sigp(i);
        addKg();
      }
    } else if (KPASS == 3 && NLOPT == 0) {
      blk(NWG - 1) = 0.0;
      if (E.NOMAT3 == 0) addKg();
    } else if (KPASS == 3 && E.NOMAT3 == 0) {
      // With NLOPT 1, pass 3 delivers the geometric stiffness alone, as it does for NLOPT 0; from
      // 2 on, S receives both parts.
      if (large) addKe();
      addKg();
    }
  }
}
