// Layered-shell kernels: the lay-up's section, the discrete transverse-shear relations of the
// triangle and their strain-displacement matrix, the strains of resultants, and the routines
// of the family without callers.
#include "elements/shllay.h"

#include <algorithm>
#include <cmath>

#include "control/geomops.h"
#include "control/matops.h"
#include "control/msgstop.h"
#include "elements/frame.h"
#include "elements/rules2d.h"
#include "elements/shltri.h"
#include "shell/msgvw.h"
#include "unitio/fview.h"

namespace {

// Builds the stiffness laws and strain matrices of flat layered triangular shells and takes rigid
// motion out of their displacements. LAYINT sums the layers into one section matrix, which DSHMAT
// can use to tie the edge rotations and the constant shear strains to the nodal freedoms. DSHBMT
// then turns DSHMAT's matrices and edge cosines into B at each point, so DSHMAT must run first and
// return IOK 1. RESEPS goes the other way, from resultants to strains. The remaining routines
// stand alone, and results pass through the arguments, not through shared state.
constexpr double kDegree = 57.295779513082;
// Mean along an edge of the mid-side function 4 s (1 - s), s running from 0 to 1. Single precision
// moves it from 2/3 in the eighth decimal.
constexpr double kTwoThirds = static_cast<double>(2.0f / 3.0f);  // 0.6666666865348816
// TRICRT both divides and multiplies by this value, so the number of turns stays whole; each turn
// added differs from 2 pi by about 1.7e-7.
constexpr double kTurn = static_cast<double>(6.2831853071796f);  // 6.2831854820251465
constexpr double kHalfDegree = 28.647889756541;                   // degrees per half radian

// Edges k = 1..3 run from node kA[k] to node kB[k].
constexpr int kA[4] = {0, 1, 2, 3}, kB[4] = {0, 2, 3, 1};

double det3(const double* A) {
  return A[0] * (A[4] * A[8] - A[7] * A[5]) - A[3] * (A[1] * A[8] - A[7] * A[2]) +
         A[6] * (A[1] * A[5] - A[4] * A[2]);
}

}  // namespace

// NGT must be at least 1: with no layer the sums behind VNUE are both zero. The thickness factors
// should add up to 2 for the layers to fill T.
void LAYINT(const int& NGT, const int& NWG, const int& /*NWA*/, const int& /*NMP*/,
            const int& MTMOD, const double& T, const double* WA_, const double* PROPM_,
            double* DS_, double& VNUM, double& VNUE, double& RHOM) {
  F1<const double> WA(WA_);
  F2<double> DS(DS_, 8, 8);
  for (int c = 1; c <= 8; ++c)
    for (int r = 1; r <= 8; ++r) DS(r, c) = 0.0;
  VNUM = RHOM = 0.0;
  double z0 = -T / 2.0, sum1 = 0.0, sum2 = 0.0;
  const int planeStress = 2;
  for (int k = 1; k <= NGT; ++k) {
    const double* rec = PROPM_ + 10 * static_cast<long long>(k - 1);
    F1<const double> P(rec, 10);
    // Plain means over the layer count: a thin layer weighs as much as a thick one.
    VNUM += P(2) / NGT;
    RHOM += P(5) / NGT;
    double Q_[9], D11 = 0, D12 = 0, G = 0, GS = 0, a10 = 0, a11 = 0, a12 = 0, a13 = 0, a14 = 0,
                  a15 = 0, a16 = 0;
    ELACON(WA(3 * NWG + k) / kDegree, rec, planeStress, MTMOD, Q_, D11, D12, G, GS, a10, a11, a12,
           a13, a14, a15, a16);
    F1<const double> Q(Q_, 9);
    const double z1 = z0 + P(10) * T / 2.0;
    // Integrals of 1, z and z^2 over the layer. With T = 2 and two layers of factor 1, the lower
    // spans -1 to 0 and gives 1, -1/2, 1/3, the upper gives 1, 1/2, 1/3, so equal layers cancel
    // the membrane-bending coupling.
    const double d1 = z1 - z0, d2 = (z1 * z1 - z0 * z0) / 2.0,
                 d3 = (z1 * z1 * z1 - z0 * z0 * z0) / 3.0;
    // Q's first six values are the packed 3 x 3 (11, 12, 13, 22, 23, 33).
    constexpr int kRow[6] = {1, 1, 1, 2, 2, 3}, kCol[6] = {1, 2, 3, 2, 3, 3};
    for (int p = 0; p < 6; ++p) {
      const int i = kRow[p], j = kCol[p];
      const double q = Q(p + 1);
      const auto add = [&](int r, int c) {
        DS(r, c) += d1 * q;
        DS(r, c + 3) += d2 * q;
        DS(r + 3, c) += d2 * q;
        DS(r + 3, c + 3) += d3 * q;
      };
      add(i, j);
      // An off-diagonal term is stored once in Q but belongs at two places of each block; adding a
      // diagonal one twice would double it.
      if (i != j) add(j, i);
    }
    DS(7, 7) += d1 * Q(7);
    DS(7, 8) += d1 * Q(8);
    DS(8, 7) += d1 * Q(8);
    DS(8, 8) += d1 * Q(9);
    const double E1 = P(1), nu = P(2), E2 = P(6);
    sum1 += (E1 + E2) / (1.0 - nu * (nu * E2 / E1));
    sum2 += P(8) + P(9);
    z0 = z1;
  }
  // For identical isotropic layers this gives back nu: G13 + G23 = E / (1 + nu) and the other term
  // is 2 E / (1 - nu^2), so the quotient doubled is 1 - nu.
  VNUE = 1.0 - 2.0 * sum2 / sum1;
}

void DSHMAT(double* SH_, double* AW_, double* ATX_, double* ATY_, const double* D9_,
            const double& T, const double& D11, const double& D12, const double& G,
            const double& GS, const double& X2, const double& X3, const double& X23,
            const double& Y3, const double& C2, const double& C3, const double& C4, double& C23,
            double& C31, double& S23, double& S31, const int& MTMOD, const double* DS_,
            int& IOK) {
  F1<const double> D9(D9_, 9);
  F2<const double> DS(DS_, 8, 8);
  // 1. The bending and shear laws.
  double Db_[9] = {}, Ds_[4] = {};
  F2<double> Db(Db_, 3, 3), Ds(Ds_, 2, 2);
  // Material constants are integrated over T here; the section DS of codes 7 and 8 already is, so
  // its blocks are copied without a factor.
  const double t3 = T * T * T / 12.0;
  if (MTMOD == 1) {
    Db(1, 1) = Db(2, 2) = t3 * D11;
    Db(1, 2) = Db(2, 1) = t3 * D12;
    Db(3, 3) = t3 * G;
    Ds(1, 1) = Ds(2, 2) = GS * T;
  } else if (MTMOD == 2 || MTMOD == 5) {
    constexpr int kRow[6] = {1, 1, 1, 2, 2, 3}, kCol[6] = {1, 2, 3, 2, 3, 3};
    for (int p = 0; p < 6; ++p) Db(kRow[p], kCol[p]) = Db(kCol[p], kRow[p]) = t3 * D9(p + 1);
    Ds(1, 1) = T * D9(7);
    Ds(1, 2) = Ds(2, 1) = T * D9(8);
    Ds(2, 2) = T * D9(9);
  } else if (MTMOD == 7 || MTMOD == 8) {
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 3; ++i) Db(i, j) = DS(i + 3, j + 3);
    for (int j = 1; j <= 2; ++j)
      for (int i = 1; i <= 2; ++i) Ds(i, j) = DS(i + 6, j + 6);
  }
  // 2. The edges.
  const double L1 = X2, L2 = std::sqrt(X23 * X23 + Y3 * Y3), L3 = std::sqrt(X3 * X3 + Y3 * Y3);
  C23 = -X23 / L2;
  S23 = Y3 / L2;
  C31 = -X3 / L3;
  S31 = -Y3 / L3;
  const double dets = Ds(1, 1) * Ds(2, 2) - Ds(1, 2) * Ds(2, 1);
  IOK = 0;
  // A code without a law leaves Ds zero and ends here too. The cosines are already set at this
  // point, the four matrices are not.
  if (!(dets != 0.0) || !std::isfinite(dets)) return;
  const double len[4] = {0, L1, L2, L3}, C[4] = {0, 1.0, C23, C31}, S[4] = {0, 0.0, S23, S31};
  // Derivatives of the area coordinates, constant over the triangle and adding up to zero in x and
  // in y. For the triangle above, Lx = -1/4, 1/4, 0 and Ly = -1/3, 0, 1/3.
  const double Lx[4] = {0, -C4, C4, 0.0}, Ly[4] = {0, C3 - C2, -C3, C2};

  // 3. The shear strains of a unit mid-side rotation of each edge.
  double Gam_[6];
  F2<double> Gam(Gam_, 2, 3);
  for (int k = 1; k <= 3; ++k) {
    const int a = kA[k], b = kB[k];
    // Second derivatives of 4 La Lb. They are constant, which is why the shear strains are
    // constant as well; the linear part of the rotations has none and drops out.
    const double pxx = 8.0 * Lx[a] * Lx[b], pyy = 8.0 * Ly[a] * Ly[b],
                 pxy = 4.0 * (Lx[a] * Ly[b] + Ly[a] * Lx[b]);
    // The x derivatives, then the y derivatives, of the three curvatures when edge k's mid-side
    // rotation along the edge is 1.
    const double kx[3] = {C[k] * pxx, S[k] * pxy, C[k] * pxy + S[k] * pxx};
    const double ky[3] = {C[k] * pxy, S[k] * pyy, C[k] * pyy + S[k] * pxy};
    double tx = 0.0, ty = 0.0;
    for (int m = 1; m <= 3; ++m) {
      // Moment equilibrium: the shear force is Mx,x + Mxy,y in x and Mxy,x + My,y in y. Solving
      // the 2 x 2 shear law then gives the strains.
      tx += Db(1, m) * kx[m - 1] + Db(3, m) * ky[m - 1];
      ty += Db(3, m) * kx[m - 1] + Db(2, m) * ky[m - 1];
    }
    Gam(1, k) = (Ds(2, 2) * tx - Ds(1, 2) * ty) / dets;
    Gam(2, k) = (Ds(1, 1) * ty - Ds(2, 1) * tx) / dets;
  }

  // 4. The edge system and 5. its right-hand sides.
  double A_[9], Ai_[9], Aw_[9] = {}, Ax_[9] = {}, Ay_[9] = {};
  F2<double> A(A_, 3, 3), Ai(Ai_, 3, 3), Aw(Aw_, 3, 3), Ax(Ax_, 3, 3), Ay(Ay_, 3, 3);
  // Each row sets the mean shear strain along edge k equal to the slope of w plus the mean
  // tangential rotation. The unknowns are the mid-side increments of all three edges, coupled
  // through Gam.
  for (int l = 1; l <= 3; ++l)
    for (int k = 1; k <= 3; ++k)
      A(k, l) = (k == l ? kTwoThirds : 0.0) - (C[k] * Gam(1, l) + S[k] * Gam(2, l));
  const double deta = det3(A_);
  if (!(deta != 0.0) || !std::isfinite(deta)) return;
  INV3X3(A_, Ai_);
  for (int k = 1; k <= 3; ++k) {
    const int a = kA[k], b = kB[k];
    // Minus the slope of w from a to b, moved to the right-hand side.
    Aw(k, a) = 1.0 / len[k];
    Aw(k, b) = -1.0 / len[k];
    Ax(k, a) = Ax(k, b) = C[k] / 2.0;
    Ay(k, a) = Ay(k, b) = S[k] / 2.0;
  }

  // 6. The outputs.
  F2<double> AW(AW_, 3, 3), ATX(ATX_, 3, 3), ATY(ATY_, 3, 3), SH(SH_, 9, 2);
  double Iw_[9] = {}, Ix_[9] = {}, Iy_[9] = {};  // Ai Aw, Ai Ay, Ai Ax
  F2<double> Iw(Iw_, 3, 3), Ix(Ix_, 3, 3), Iy(Iy_, 3, 3);
  for (int n = 1; n <= 3; ++n)
    for (int k = 1; k <= 3; ++k)
      for (int m = 1; m <= 3; ++m) {
        // Products with the inverse give the increments per nodal value. Theta_x goes with Ay and
        // theta_y with Ax, because the tangential rotation is C theta_y - S theta_x.
        Iw(k, n) += Ai(k, m) * Aw(m, n);
        Ix(k, n) += Ai(k, m) * Ay(m, n);
        Iy(k, n) += Ai(k, m) * Ax(m, n);
      }
  for (int n = 1; n <= 3; ++n)
    for (int k = 1; k <= 3; ++k) {
      AW(k, n) = Iw(k, n);
      // Adding the average of the two end rotations turns the increment into the whole mid-side
      // rotation; w has no such average. DSHBMT takes the average off again, so both places must
      // change together.
      ATX(k, n) = Ix(k, n) - Ay(k, n);
      ATY(k, n) = -(Iy(k, n) - Ax(k, n));
    }
  for (int r = 1; r <= 2; ++r)
    for (int n = 1; n <= 3; ++n) {
      double w = 0.0, x = 0.0, y = 0.0;
      for (int k = 1; k <= 3; ++k) {
        // The shear strains use the bare increments, not AW, ATX and ATY, since the end rotations'
        // average causes no shear force.
        w += Gam(r, k) * Iw(k, n);
        x += Gam(r, k) * Ix(k, n);
        y -= Gam(r, k) * Iy(k, n);
      }
      SH(n, r) = w;
      SH(3 + n, r) = x;
      SH(6 + n, r) = y;
    }
  IOK = 1;
}

// N must be 3, since the edge tables and matrices have three nodes. Rows 4 to 8 are assigned, not
// added to.
void DSHBMT(double* B_, const double* P15, const double* RA, const double* RC, const double* SH_,
            const double* AW_, const double* ATX_, const double* ATY_, const double* L_,
            const double* E1_, const double* E2_, const double* EN_, const double& C2,
            const double& C3, const double& C4, const double& DX, const double& DY,
            const double& /*T*/, const double& C23, const double& C31, const double& S23,
            const double& S31, const double& OFFSET, const int& IOFF, const int& N) {
  F2<double> B(B_, 8, 6 * N);
  // 1. The membrane rows.
  TRIMEM(B_, P15, RA, RC, E1_, E2_, EN_, DX, DY, N);
  F1<const double> L(L_, 3), E1(E1_, 3), E2(E2_, 3), EN(EN_, 3);
  F2<const double> AW(AW_, 3, 3), ATX(ATX_, 3, 3), ATY(ATY_, 3, 3), SH(SH_, 9, 2);
  const double C[4] = {0, 1.0, C23, C31}, S[4] = {0, 0.0, S23, S31};
  const double Lx[4] = {0, -C4, C4, 0.0}, Ly[4] = {0, C3 - C2, -C3, C2};
  double Pxk[4], Pyk[4];
  for (int k = 1; k <= 3; ++k) {
    const int a = kA[k], b = kB[k];
    // Slopes of 4 La Lb at this point, which make the curvatures vary linearly over the triangle.
    Pxk[k] = 4.0 * (Lx[a] * L(b) + L(a) * Lx[b]);
    Pyk[k] = 4.0 * (Ly[a] * L(b) + L(a) * Ly[b]);
  }
  // The mid-side increments: dbeta_k = beta_s,k - (beta_s,a + beta_s,b) / 2 per nodal value.
  // beta_s = C bx + S by with bx = theta_y and by = -theta_x, so the average takes C / 2 on
  // theta_y and -S / 2 on theta_x of the edge's two nodes.
  for (int i = 1; i <= N; ++i) {
    double dw[3], dtx[3], dty[3];  // d(kx, ky, kxy) / d(w_i, theta_x_i, theta_y_i)
    for (int m = 0; m < 3; ++m) dw[m] = dtx[m] = dty[m] = 0.0;
    // The linear part: bx = sum L_i theta_y_i, by = -sum L_i theta_x_i.
    dty[0] += Lx[i];
    dtx[1] -= Ly[i];
    dty[2] += Ly[i];
    dtx[2] -= Lx[i];
    for (int k = 1; k <= 3; ++k) {
      const int a = kA[k], b = kB[k];
      const bool end = i == a || i == b;
      const double iw = AW(k, i);
      // Back from the whole mid-side rotation to the increment, only for the edge's own two nodes.
      // Without this the average would count twice, as the linear part already holds it.
      const double ix = ATX(k, i) + (end ? S[k] / 2.0 : 0.0);
      const double iy = ATY(k, i) - (end ? C[k] / 2.0 : 0.0);
      // The arrays enter the pairs as pointers, so writing through d changes dw, dtx and dty
      // themselves.
      for (const auto& [v, d] : {std::pair{iw, dw}, std::pair{ix, dtx}, std::pair{iy, dty}}) {
        d[0] += v * C[k] * Pxk[k];
        d[1] += v * S[k] * Pyk[k];
        d[2] += v * (C[k] * Pyk[k] + S[k] * Pxk[k]);
      }
    }
    for (int j = 1; j <= 3; ++j) {
      const int ct = 6 * (i - 1) + j, cr = ct + 3;
      for (int m = 0; m < 3; ++m) {
        // Local w is the translation along EN, and theta_x, theta_y are the rotations about E1 and
        // E2; the rotation about EN gets no stiffness from these rows.
        B(4 + m, ct) = dw[m] * EN(j);
        B(4 + m, cr) = dtx[m] * E1(j) + dty[m] * E2(j);
      }
      // 3. The shear rows.
      for (int r = 1; r <= 2; ++r) {
        B(6 + r, ct) = SH(i, r) * EN(j);
        B(6 + r, cr) = SH(3 + i, r) * E1(j) + SH(6 + i, r) * E2(j);
      }
    }
  }
  // 4. The offset.
  if (IOFF == 0) return;
  // Must come last: it reads the finished curvature rows and changes the membrane rows in place.
  for (int col = 1; col <= 6 * N; ++col)
    for (int k = 1; k <= 3; ++k) B(k, col) += OFFSET * B(k + 3, col);
}

void RESEPS(const int& MTMOD, const double* DS_, const double* SIG_, double* EPS_) {
  F2<const double> DS(DS_, 8, 8);
  F1<const double> SIG(SIG_, 6);
  F1<double> EPS(EPS_, 6);
  if (MTMOD == 1 || MTMOD == 2) {
    // Pass 0 handles membrane rows 1 to 3, pass 1 bending rows 4 to 6. Coupling terms in DS are
    // ignored here, and both blocks must be invertible.
    for (int blk = 0; blk < 2; ++blk) {
      double A[9], Ai[9];
      for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) A[(i - 1) + 3 * (j - 1)] = DS(3 * blk + i, 3 * blk + j);
      INV3X3(A, Ai);
      for (int i = 1; i <= 3; ++i) {
        double e = 0.0;
        for (int j = 1; j <= 3; ++j) e += Ai[(i - 1) + 3 * (j - 1)] * SIG(3 * blk + j);
        EPS(3 * blk + i) = e;
      }
    }
  } else if (MTMOD == 8) {
    double A[36], Ai[36];
    for (int j = 1; j <= 6; ++j)
      for (int i = 1; i <= 6; ++i) A[(i - 1) + 6 * (j - 1)] = DS(i, j);
    INVERT(A, Ai);
    for (int i = 1; i <= 6; ++i) {
      double e = 0.0;
      for (int j = 1; j <= 6; ++j) e += Ai[(i - 1) + 6 * (j - 1)] * SIG(j);
      EPS(i) = e;
    }
  }
}

void PRNSTR(const double* SIG_, double& SEQ, double& S1, double& S2, double& ANG) {
  F1<const double> SIG(SIG_, 3);
  const double m = 0.5 * (SIG(1) + SIG(2)), d = SIG(1) - SIG(2);
  // Radius of Mohr's circle. For (8, 2, 4): mean 5, radius 5, so S1 = 10, S2 = 0, SEQ = 10 and ANG
  // = 26.57 degrees.
  const double r = std::sqrt(SIG(3) * SIG(3) + d * d / 4.0);
  S1 = m + r;
  S2 = m - r;
  SEQ = std::sqrt(S1 * S1 - S1 * S2 + S2 * S2);
  // The plain arctangent keeps ANG within 45 degrees of x, so for sx below sy it is the direction
  // of S2.
  ANG = std::abs(d) > 1e-30 ? kHalfDegree * std::atan(2.0 * SIG(3) / d) : 0.0;
}

void TENTRN(const double& THETA, const double* V_, double* W_, const int& MODE) {
  F1<const double> V(V_, 3);
  F1<double> W(W_, 3);
  const double cs = std::cos(THETA), sn = std::sin(THETA);
  // The factor 2 sits on whichever side engineering shear needs it. At 45 degrees (10, 0, 0)
  // becomes (5, 5, -5) as stress and (5, 5, -10) as strain. Any other MODE sets both to 0, so
  // normal and shear terms do not mix.
  const double p = MODE == 0 ? 1.0 : MODE == 1 ? 2.0 : 0.0;
  const double q = MODE == 0 ? 2.0 : MODE == 1 ? 1.0 : 0.0;
  // Copied first, so V and W may be the same array.
  const double v1 = V(1), v2 = V(2), v3 = V(3);
  W(1) = cs * cs * v1 + sn * sn * v2 + p * cs * sn * v3;
  W(2) = sn * sn * v1 + cs * cs * v2 - p * cs * sn * v3;
  W(3) = -q * cs * sn * v1 + q * cs * sn * v2 + (cs * cs - sn * sn) * v3;
}

void ORTHQM(const double& E1, const double& E2, const double& NU12, const double& G12,
            double* Q_) {
  F2<double> Q(Q_, 3, 3);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) Q(i, j) = 0.0;
  const auto refuse = [](int id) {
    int length = 0;
    MSGPUT(id, 1, length, " ", 0, nullptr);
    STPRUN("STOP ");
  };
  if (NU12 * E2 / E1 > 0.5) refuse(200590);
  if (G12 < 1e-50) refuse(200600);
  if (E1 < 1e-50 || E2 < 1e-50) refuse(200610);
  // One minus the product of the two Poisson ratios. E1 = 100, E2 = 50, nu12 = 0.3 give 0.955,
  // hence Q11 = 104.7, Q12 = 15.7 and Q22 = 52.4.
  const double a = 1.0 - NU12 * NU12 * E2 / E1;
  Q(1, 1) = E1 / a;
  Q(1, 2) = Q(2, 1) = NU12 * E2 / a;
  Q(2, 2) = E2 / a;
  Q(3, 3) = G12;
}

void TRICRT(const double* XC_, const double* X0_, const double* UT_, double* UD_, const double* W_,
            const double* REF, double* R_) {
  F2<const double> XC(XC_, 3, 3), X0(X0_, 3, 3), UT(UT_, 6, 3);
  F2<double> UD(UD_, 6, 3);
  F1<const double> W(W_, 3);
  F1<double> R(R_, 3);
  // Set before anything else, so the early return for a vanishing angle leaves complete results.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 6; ++j) UD(j, i) = UT(j, i);
  R(1) = R(2) = R(3) = 0.0;
  // The two edge-1-2 frames and the rotation between them, T = Fc F0'.
  double d1[3], d2[3], a1[3], a2[3], an[3], c1[3], c2[3], cn[3], twoa = 0, l12 = 0;
  TRIAXS(X0_, d1, d2, a1, a2, an, twoa, l12);
  TRIAXS(XC_, d1, d2, c1, c2, cn, twoa, l12);
  double T_[9];
  F2<double> T(T_, 3, 3);
  for (int b = 1; b <= 3; ++b)
    for (int a = 1; a <= 3; ++a)
      T(a, b) = c1[a - 1] * a1[b - 1] + c2[a - 1] * a2[b - 1] + cn[a - 1] * an[b - 1];
  double axis[3] = {1, 0, 0}, angle = 0.0;
  ROTVEC(T_, axis, angle);
  // Within half a turn of the reference angle, in whole turns.
  const double ref = std::sqrt(REF[0] * REF[0] + REF[1] * REF[1] + REF[2] * REF[2]);
  // A rotation about -axis by -angle is the same one. Turning the axis to REF's side lets the
  // signed angle be compared with REF's length.
  if (ref > 0.0 && axis[0] * REF[0] + axis[1] * REF[1] + axis[2] * REF[2] < 0.0) {
    for (double& v : axis) v = -v;
    angle = -angle;
  }
  // With REF of 6.0 and an angle of -0.2, 6.2 / 6.283 rounds to 1 and the angle becomes 6.083.
  angle += kTurn * std::round((ref - angle) / kTurn);
  // Tested after the turns are added, so a full turn is not mistaken for no rotation.
  if (std::abs(angle) < 1e-15) return;
  // Weighted sums without a division: W must add up to 1 for these to be centroids.
  double cX[3] = {}, c0[3] = {};
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) {
      cX[k - 1] += W(i) * XC(k, i);
      c0[k - 1] += W(i) * X0(k, i);
    }
  const double rv[3] = {-angle * axis[0], -angle * axis[1], -angle * axis[2]};
  for (int k = 1; k <= 3; ++k) R(k) = angle * axis[k - 1];
  for (int i = 1; i <= 3; ++i) {
    for (int k = 1; k <= 3; ++k) {
      // The initial arm from the centroid, turned rigidly; what the current arm has beyond it is
      // deformation.
      double tp = 0.0;
      for (int m = 1; m <= 3; ++m) tp += T(k, m) * (X0(m, i) - c0[m - 1]);
      UD(k, i) = (XC(k, i) - cX[k - 1]) - tp;
    }
    const double th[3] = {UT(4, i), UT(5, i), UT(6, i)};
    double out[3];
    // Combining with the opposite rigid vector takes the rigid part out of the node's rotation as
    // a finite rotation, not by subtracting components.
    ROTCOM(rv, th, out);
    for (int k = 1; k <= 3; ++k) UD(3 + k, i) = out[k - 1];
  }
}
