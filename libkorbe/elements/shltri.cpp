// Kernels of the flat 3-node triangular shells: frame, membrane kernel with drilling
// rotations, assumed shear, strain-displacement and gradient matrices, nodal-normal test.
#include "elements/shltri.h"

#include <cmath>

#include "control/geomops.h"
#include "unitio/fview.h"

namespace {

double dot3(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The edge 1-2 frame shared by LOCSYS and TRIAXS.
void edgeFrame(const double* X_, double* d1, double* d2, double* E1, double* E2, double* EN,
               double& TWOA, double& L12) {
  F2<const double> X(X_, 3, 3);
  F1<double> a(d1, 3), b(d2, 3);
  for (int i = 1; i <= 3; ++i) {
    a(i) = X(i, 2) - X(i, 1);
    b(i) = X(i, 3) - X(i, 1);
  }
  double n[3];
  // The cross product does two jobs: its direction is the normal and its length is twice the area,
  // so VNORML returns EN and TWOA together.
  CROSSP(d1, d2, n);
  VNORML(n, EN, TWOA, 3);
  VNORML(d1, E1, L12, 3);
  CROSSP(EN, E1, E2);
}

}  // namespace

void LOCSYS(const double* X_, double* E1, double* E2, double* EN, double& X2, double& X3,
            double& X23, double& Y3, double& TWOA, double& L12, const int& IOPT, const int& ICOOR) {
  double d1[3], d2[3];
  edgeFrame(X_, d1, d2, E1, E2, EN, TWOA, L12);
  // The coordinates are projected before the IOPT step below can turn E1 and E2; taken later, they
  // would belong to the wrong edge. Corners (0,0,0), (2,0,0), (0,1,0) give X2 = 2, X3 = 0, Y3 = 1,
  // X23 = 2.
  if (ICOOR == 1) {
    X2 = L12;
    X3 = dot3(d2, E1);
    Y3 = dot3(d2, E2);
    X23 = X2 - X3;
  }
  if (IOPT != 2 && IOPT != 3) return;
  F2<const double> X(X_, 3, 3);
  const int from = IOPT == 2 ? 2 : 3, to = IOPT == 2 ? 3 : 1;
  double e_[3];
  F1<double> e(e_, 3);
  for (int i = 1; i <= 3; ++i) e(i) = X(i, to) - X(i, from);
  VNORML(e_, E1, L12, 3);
  // EN does not depend on the edge chosen, so only E2 has to be rebuilt to keep the axes
  // right-handed.
  CROSSP(EN, E1, E2);
}

void TRIAXS(const double* X, double* D1, double* D2, double* E1, double* E2, double* EN,
            double& TWOA, double& L12) {
  edgeFrame(X, D1, D2, E1, E2, EN, TWOA, L12);
}

void PLSFLW(double* P15_, double* H1_, double* H2_, double* H3_, const double& X2, const double& X3,
            const double& X23, const double& Y3, const double& TWOA, double& D, const double& SC,
            const double& ALPHA, const int& IFLAG) {
  // 1. Centroidal coordinates of the triangle scaled to unit area, and its side differences.
  D = 1.0 / std::sqrt(TWOA / 2.0);
  double xh[3], yh[3];
  // Node 1 is the local origin, so the centroid ((X2 + X3)/3, Y3/3) is subtracted from each
  // corner. With X2 = 2, X3 = 0, Y3 = 1 the area is 1, D = 1 and the corners become (-2/3, -1/3),
  // (4/3, -1/3), (-2/3, 2/3).
  xh[0] = -(X2 + X3) * D / 3.0;
  xh[1] = (2.0 * X2 - X3) * D / 3.0;
  xh[2] = -(xh[0] + xh[1]);
  yh[0] = yh[1] = -Y3 * D / 3.0;
  yh[2] = 2.0 * Y3 * D / 3.0;
  const double x21 = xh[1] - xh[0], y21 = 0.0;
  const double x32 = xh[2] - xh[1], y32 = yh[2] - yh[1];
  const double x13 = xh[0] - xh[2], y13 = yh[0] - yh[2];
  // Squared length of the side opposite each corner: 2-3, 1-3, 1-2.
  const double opp[3] = {x32 * x32 + y32 * y32, x13 * x13 + y13 * y13, x21 * x21 + y21 * y21};

  // 2. Medians, the vectors v_c and the four direction weights of each corner.
  double v[3][3], wt[4][3];  // v[c][k], wt[m][c]
  for (int c = 0; c < 3; ++c) {
    // The midpoint of the opposite side lies at -1/2 of the corner's centroidal position, so the
    // median from corner to midpoint is -3/2 of it.
    const double mx = -1.5 * xh[c], my = -1.5 * yh[c];
    const double len = std::sqrt(mx * mx + my * my);
    const double co = mx / len, si = my / len, h = 2.0 / len;
    // In a unit-area triangle each of the other two corners lies 1/len from the median, so h =
    // 2/len is the opposite side's extent across it and opp - h * h the square of its extent along
    // it.
    const double mu = (len * len - 0.75 * (opp[c] - h * h)) * h * D / 24.0;
    // The bracket is the position of corner k along median c, measured from the centroid. These
    // positions sum to zero over k, so the three values of v[c] sum to 3 mu.
    for (int k = 0; k < 3; ++k) v[c][k] = -D * (co * xh[k] + si * yh[k]) + mu;
    wt[0][c] = -co * co * si;
    wt[1][c] = co * co * co;
    wt[2][c] = -si * si * si;
    wt[3][c] = co * si * si;
  }

  // 3. The inverse of the 3 x 3 system by its cofactor columns, and sigma_c.
  double r[3][3];  // r[k] = (v_1(k), v_2(k), v_3(k))
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c) r[k][c] = v[c][k];
  double w[3][3];  // w[0] = wa, w[1] = wb, w[2] = wc
  // The cross products are the cofactors of r: w[q] is orthogonal to both rows other than q, and
  // r[0].w[0] is the determinant. After the scaling by f, w[q].r[k] is D ALPHA for q = k and zero
  // otherwise.
  CROSSP(r[1], r[2], w[0]);
  CROSSP(r[2], r[0], w[1]);
  CROSSP(r[0], r[1], w[2]);
  const double f = D * ALPHA / dot3(r[0], w[0]);
  for (int q = 0; q < 3; ++q)
    for (int c = 0; c < 3; ++c) w[q][c] *= f;
  double sigma[3];
  // The factor D / 4 keeps a rigid in-plane rotation free of higher-order strain: its translations
  // contribute -4 s / D per unit rotation, which cancels the sum of the three H3 entries of the
  // same row.
  for (int c = 0; c < 3; ++c) sigma[c] = (w[0][c] + w[1][c] + w[2][c]) * D / 4.0;

  // 4. Rows 1 to 4 from the direction weights, rows 5 and 6 from them.
  F2<double> H1(H1_, 3, 6), H2(H2_, 3, 6), H3(H3_, 3, 6);  // H(q, m): row m, column q
  // Each node takes the differences of the side opposite to it. They sum to zero around the
  // triangle, so a rigid translation produces no higher-order strain.
  const double xs[3] = {x32, x13, x21}, ys[3] = {y32, y13, y21};
  for (int m = 0; m < 4; ++m) {
    double s = 0.0;
    for (int c = 0; c < 3; ++c) s += wt[m][c] * sigma[c];
    for (int q = 0; q < 3; ++q) {
      double t = 0.0;
      for (int c = 0; c < 3; ++c) t += wt[m][c] * w[q][c];
      H1(q + 1, m + 1) = xs[q] * s;
      H2(q + 1, m + 1) = ys[q] * s;
      H3(q + 1, m + 1) = t;
    }
  }
  for (int q = 1; q <= 3; ++q) {
    // Rows 5 and 6 serve the displacement gradient only. They are chosen so that rows 2 and 4 of G
    // in TRIGMT add up to the shear row 3 of B in TRIMEM, which uses just rows 4 and 1.
    H1(q, 5) = -H1(q, 2) - 2.0 * H1(q, 4);
    H2(q, 5) = -H2(q, 2) - 2.0 * H2(q, 4);
    H3(q, 5) = -H3(q, 2) - 2.0 * H3(q, 4);
    H1(q, 6) = -H1(q, 3) - 2.0 * H1(q, 1);
    H2(q, 6) = -H2(q, 3) - 2.0 * H2(q, 1);
    H3(q, 6) = -H3(q, 3) - 2.0 * H3(q, 1);
  }

  // 5. The constant-strain and drilling columns.
  if (IFLAG != 1) return;
  // Reached only with IFLAG 1; otherwise P15 is left untouched and SC has no effect.
  F1<double> P15(P15_, 15);
  const double z = 1.0 / TWOA, s = SC * z;
  P15(1) = -Y3 * z;
  P15(2) = Y3 * z;
  P15(3) = 0.0;
  P15(4) = -X23 * z;
  P15(5) = -X3 * z;
  P15(6) = X2 * z;
  // Each drilling triple sums to zero over the nodes, so equal drilling rotations give no constant
  // membrane strain. With X2 = 2, X3 = 0, Y3 = 1 and SC = 0.25, s is 0.125 and the e11 triple is
  // 0.125, -0.125, 0.
  P15(7) = Y3 * Y3 * s;
  P15(8) = -Y3 * Y3 * s;
  P15(9) = 0.0;
  P15(10) = -X23 * (X3 + X2) * s;
  P15(11) = X3 * (X23 + X2) * s;
  P15(12) = X2 * (X23 - X3) * s;
  P15(13) = -2.0 * X3 * Y3 * s;
  P15(14) = -2.0 * X23 * Y3 * s;
  P15(15) = 2.0 * X2 * Y3 * s;
}

void SHLROT(const double* H1_, const double* H2_, const double* H3_, double* RA_, double* RC_,
            const double* E1_, const double* E2_, const double* EN_) {
  F2<const double> H1(H1_, 3, 6), H2(H2_, 3, 6), H3(H3_, 3, 6);
  F2<double> RA(RA_, 9, 6), RC(RC_, 9, 6);
  F1<const double> e1(E1_, 3), e2(E2_, 3), en(EN_, 3);
  for (int m = 1; m <= 6; ++m)
    for (int k = 1; k <= 3; ++k)
      for (int j = 1; j <= 3; ++j) {
        // Translations act through the in-plane axes and rotations through the normal alone, so
        // only the drilling part of a nodal rotation enters the higher-order strain. The frame
        // passed here need not be the one H1 to H3 were formed in.
        RA(3 * (k - 1) + j, m) = H1(k, m) * e1(j) + H2(k, m) * e2(j);
        RC(3 * (k - 1) + j, m) = H3(k, m) * en(j);
      }
}

void TRISHR(double* S12_, const double* L_, const double& X2, const double& X3, const double& X23,
            const double& Y3, const double& TWOA) {
  F1<double> S12(S12_, 12);
  F1<const double> L(L_, 3);
  const double L2 = L(2), L3 = L(3), L1 = 1.0 - L2 - L3;
  const double g = 1.0 / (2.0 * TWOA);
  const double t = (L2 * X2 - X3 * L3) * g;
  const double w = (X2 * (L1 - L3) + X3 * L3) * g;
  const double p = Y3 * L3 * g;
  const double q1 = Y3 * (L1 - L2) * X2 * g;
  const double q2 = p * X3 - q1;
  const double q3 = X2 * (-L2 * X2 * g - X3 * (L1 - L2) * g);
  const double q4 = -X3 * w - q3;
  S12(1) = -Y3 * p;
  S12(2) = Y3 * p;
  // The third value of each triple closes its sum to zero. Equal rotations at all nodes therefore
  // leave only the L(i) terms that TRIBMT adds, which is the shear of a constant rotation.
  S12(3) = -(S12(1) + S12(2));
  S12(4) = Y3 * w;
  S12(5) = Y3 * t;
  S12(6) = -(S12(4) + S12(5));
  S12(7) = q2;
  S12(8) = q1 + p * X23;
  S12(9) = -(S12(7) + S12(8));
  S12(10) = q4;
  S12(11) = q3 + t * X23;
  S12(12) = -(S12(10) + S12(11));
}

void TRIMEM(double* B_, const double* P15_, const double* RA_, const double* RC_,
            const double* E1_, const double* E2_, const double* EN_, const double& DX,
            const double& DY, const int& N) {
  F2<double> B(B_, 8, 6 * N);
  F1<const double> P(P15_, 15);
  F2<const double> RA(RA_, 9, 6), RC(RC_, 9, 6);
  F1<const double> E1(E1_, 3), E2(E2_, 3), EN(EN_, 3);
  for (int i = 1; i <= N; ++i) {
    const double a = P(i), b = P(3 + i), c = P(6 + i), d = P(9 + i), f = P(12 + i);
    for (int j = 1; j <= 3; ++j) {
      const int r = 3 * (i - 1) + j, ct = 6 * (i - 1) + j, cr = ct + 3;
      const double e1 = E1(j), e2 = E2(j), en = EN(j);
      B(1, ct) = a * e1 + DX * RA(r, 1) + DY * RA(r, 2);
      B(2, ct) = b * e2 + DX * RA(r, 3) + DY * RA(r, 4);
      // Engineering shear: the constant part is du2/dx + du1/dy, and the higher-order part reuses
      // rows 4 and 1 with the factor -2 in place of separate shear rows. With DX = DY = 0 only the
      // P15 terms remain.
      B(3, ct) = a * e2 + b * e1 - 2.0 * DX * RA(r, 4) - 2.0 * DY * RA(r, 1);
      B(1, cr) = c * en + DX * RC(r, 1) + DY * RC(r, 2);
      B(2, cr) = d * en + DX * RC(r, 3) + DY * RC(r, 4);
      B(3, cr) = f * en - 2.0 * DX * RC(r, 4) - 2.0 * DY * RC(r, 1);
    }
  }
}

void TRIBMT(double* B_, const double* L_, const double* P15_, const double* RA_, const double* RC_,
            double* S12_, const double* E1_, const double* E2_, const double* EN_, const double& X2,
            const double& X3, const double& X23, const double& Y3, const double& DX,
            const double& DY, const double& TWOA, const double& OFFSET, const int& IOFF,
            const int& N) {
  // TRISHR must run first because the view u below reads S12, and TRIMEM supplies rows 1 to 3 that
  // the offset step adds to. Unlike TRISHR, this routine also reads L(1), so the caller must set
  // all three area coordinates.
  TRISHR(S12_, L_, X2, X3, X23, Y3, TWOA);
  TRIMEM(B_, P15_, RA_, RC_, E1_, E2_, EN_, DX, DY, N);
  F2<double> B(B_, 8, 6 * N);
  F1<const double> L(L_, 3), P(P15_, 15), u(S12_, 12);
  F1<const double> E1(E1_, 3), E2(E2_, 3), EN(EN_, 3);
  for (int i = 1; i <= N; ++i) {
    const double a = P(i), b = P(3 + i);
    for (int j = 1; j <= 3; ++j) {
      const int ct = 6 * (i - 1) + j, cr = ct + 3;
      const double e1 = E1(j), e2 = E2(j), en = EN(j);
      B(4, ct) = 0.0;
      B(5, ct) = 0.0;
      B(6, ct) = 0.0;
      B(7, ct) = a * en;
      B(8, ct) = b * en;
      // The curvatures are those of a rotation interpolated linearly: k11 = d(theta2)/dx, k22 =
      // -d(theta1)/dy, k12 = d(theta2)/dy - d(theta1)/dx. There is no normal component, so
      // drilling does not bend the element.
      B(4, cr) = a * e2;
      B(5, cr) = -b * e1;
      B(6, cr) = b * e2 - a * e1;
      // The transverse shears are dw/dx + theta2 and dw/dy - theta1; the L(i) terms carry the
      // interpolated rotation and u the assumed-shear correction.
      B(7, cr) = u(i) * e1 + (u(6 + i) + L(i)) * e2;
      B(8, cr) = (u(3 + i) - L(i)) * e1 + u(9 + i) * e2;
    }
  }
  // The offset step comes last because it needs finished curvature rows. Those rows are zero for
  // translations, so only rotation columns change.
  if (IOFF == 0) return;
  for (int col = 1; col <= 6 * N; ++col)
    for (int k = 1; k <= 3; ++k) B(k, col) += OFFSET * B(k + 3, col);
}

void TRIGMT(double* G_, const double* L_, const double* P15_, const double* RA_, const double* RC_,
            const double* S12_, const double* E1_, const double* E2_, const double* EN_,
            const double& DX, const double& DY, const double& OFFSET, const int& IOFF,
            const int& N) {
  // S12 is an input here: it must hold the values TRIBMT or TRISHR formed at the same point L, or
  // G and B would describe different shear fields.
  F2<double> G(G_, 8, 6 * N);
  F1<const double> L(L_, 3), P(P15_, 15), u(S12_, 12);
  F2<const double> RA(RA_, 9, 6), RC(RC_, 9, 6);
  F1<const double> E1(E1_, 3), E2(E2_, 3), EN(EN_, 3);
  for (int i = 1; i <= N; ++i) {
    const double a = P(i), b = P(3 + i), c = P(6 + i), d = P(9 + i), f = P(12 + i);
    for (int j = 1; j <= 3; ++j) {
      const int r = 3 * (i - 1) + j, ct = 6 * (i - 1) + j, cr = ct + 3;
      const double e1 = E1(j), e2 = E2(j), en = EN(j);
      G(1, ct) = a * e1 + DX * RA(r, 1) + DY * RA(r, 2);
      G(2, ct) = a * e2 + DX * RA(r, 5) + DY * RA(r, 3);
      G(3, ct) = a * en;
      G(4, ct) = b * e1 + DX * RA(r, 2) + DY * RA(r, 6);
      G(5, ct) = b * e2 + DX * RA(r, 3) + DY * RA(r, 4);
      G(6, ct) = b * en;
      G(7, ct) = 0.0;
      G(8, ct) = 0.0;
      G(1, cr) = c * en + DX * RC(r, 1) + DY * RC(r, 2);
      // The drilling shear f is halved between rows 2 and 4, so their sum gives back the full f of
      // row 3 of B.
      G(2, cr) = 0.5 * f * en + DX * RC(r, 5) + DY * RC(r, 3);
      // The interpolated rotation is kept apart in rows 7 and 8, so the shears of B follow as g13
      // = row 3 + row 8 and g23 = row 6 - row 7.
      G(3, cr) = u(i) * e1 + u(6 + i) * e2;
      G(4, cr) = 0.5 * f * en + DX * RC(r, 2) + DY * RC(r, 6);
      G(5, cr) = d * en + DX * RC(r, 3) + DY * RC(r, 4);
      G(6, cr) = u(3 + i) * e1 + u(9 + i) * e2;
      G(7, cr) = L(i) * e1;
      G(8, cr) = L(i) * e2;
      if (IOFF != 0) {
        // A point at distance OFFSET along the normal moves by OFFSET theta2 along e1 and -OFFSET
        // theta1 along e2; these are the x and y derivatives of that motion.
        G(1, cr) += OFFSET * a * e2;
        G(2, cr) -= OFFSET * a * e1;
        G(4, cr) += OFFSET * b * e2;
        G(5, cr) -= OFFSET * b * e1;
      }
    }
  }
}

void SHLNRM(const double* X_, const double* PG_, const double* P15_, const double* E1,
            const double* E2, const double* EN, const double& FAC, double& W, int& IFLAG,
            const int& NGQ, const int& N) {
  if (NGQ != 10 && NGQ != 11 && NGQ != 18) return;
  F2<const double> X(X_, 3, N);
  F1<const double> P(P15_, 15);
  double sum = 0.0;
  for (int k = 1; k <= N; ++k) {
    double d[3];
    if (NGQ == 18) {
      // These directions are used as they stand, without normalising, so the comparison with 1
      // below relies on unit vectors.
      F1<const double> PG(PG_, 12 + 3 * N);
      for (int i = 0; i < 3; ++i) d[i] = PG(10 + i + 3 * (k - 1));
    } else {
      // Code 10 drops Y, giving the radial direction from the global Y axis; code 11 keeps it,
      // giving the direction from the origin.
      const double v[3] = {X(1, k), NGQ == 11 ? X(2, k) : 0.0, X(3, k)};
      {
        double len = 0.0;
        VNORML(v, d, len, 3);
      }
    }
    double ck[3];
    CROSSP(EN, d, ck);
    // Since the frame is right-handed, Bk equals E1.d and A equals -E2.d, so sum is the in-plane
    // divergence of the nodal directions. For nodes on a sphere of radius 10 about the origin with
    // code 11 it is 2/10, and FAC = 1 gives W = 0.04.
    const double A = dot3(E1, ck), Bk = dot3(E2, ck);
    // The absolute value makes a direction opposite to EN count as parallel. IFLAG is only ever
    // raised here, so a 1 passed in by the caller also causes W to be formed.
    if (std::fabs(dot3(EN, d)) < 1.0) IFLAG = 1;
    sum += P(k) * Bk - P(3 + k) * A;
  }
  if (IFLAG == 1) W = (sum * FAC) * (sum * FAC);
}

void TRIRMV(const double* T_, const double* V_, double* W_) {
  F2<const double> T(T_, 6, 3);
  F1<const double> V(V_, 3);
  F1<double> W(W_, 3);
  // W is written while V is still being read, so the two must not overlap.
  for (int i = 1; i <= 3; ++i) W(i) = T(3 + i, 1) * V(1) + T(3 + i, 2) * V(2) + T(3 + i, 3) * V(3);
}
