// Geometry and matrix kernels of the curved shells.
#include "elements/shlgeo.h"

#include <algorithm>
#include <cmath>

#include "control/geomops.h"
#include "unitio/fview.h"

namespace {

// Supplies what the shell elements need at a point: local axes and inverse Jacobian, strain and
// slope matrices, the co-rotational split, and the matrix products. Strains and resultants keep
// one order throughout, rows 1 to 3 membrane, 4 to 6 bending, 7 and 8 transverse shear, and each
// node has three translations followed by three rotations. Symmetric matrices are added into a
// packed upper triangle stored row by row, so callers clear them once and then sum over points.
// Apart from the mass and drilling kernels, weights must already be in the section or resultants
// passed in.
double dot3(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Position of entry (i, j), i <= j, of the packed upper triangle of an n x n matrix.
int64_t packed(int64_t i, int64_t j, int64_t n) {
  // Rows before i hold n, n - 1, ... entries. For n = 18, entry (2, 3) is 18 + 2 = 20.
  return (i - 1) * n - (i - 1) * (i - 2) / 2 + (j - i + 1);
}

// Single-precision constants of the co-rotational split.
constexpr double kPiSingle = 3.1415927410125732;
constexpr double kTwoPiSingle = 6.2831854820251465;
// Slightly below half a turn, so that the truncation in step 6 of SHLCRT adds a full turn only
// when the angles differ by more than about 3.157.
constexpr double kHalfTurnOffset = 3.125962941212265;
constexpr double kSmallAngle = 9.999999747378752e-6;

}  // namespace

// Builds the point's axes from the two surface tangents. ISUB picks the axes from the tangents or
// from a node-to-node direction, and IEDGE above 0 asks for an edge frame instead. Edge points
// return early, leaving AJI_, G1LEN, G2LEN and SINV unset.
void SHLJAC(const double* X_, const double* DN_, double* V1_, double* V2_, double* V3_,
            double* AJI_, double& DET, double& G1LEN, double& G2LEN, double& SINV,
            const int& ISHAPE, const int& ISUB, const int& N, const int& IEDGE, const int& IJAC) {
  F2<const double> X(X_, 3, N), DN(DN_, 2, N);
  // 1. The two tangents.
  double g1[3] = {0, 0, 0}, g2[3] = {0, 0, 0};
  for (int i = 1; i <= N; ++i)
    for (int k = 0; k < 3; ++k) {
      g1[k] += DN(1, i) * X(k + 1, i);
      g2[k] += DN(2, i) * X(k + 1, i);
    }
  // 2. The normal.
  double n[3];
  CROSSP(g1, g2, n);
  const double s = dot3(n, n);
  DET = 0.0;
  // Parallel tangents have no normal: DET stays 0 and V3_ keeps what it held.
  if (s > 0.0) {
    DET = std::sqrt(s);
    for (int k = 0; k < 3; ++k) V3_[k] = n[k] / DET;
  }

  // 4. An edge point: the edge's tangent in its running direction.
  if (IEDGE > 0) {
    double t[3];
    for (int k = 0; k < 3; ++k) {
      // The signs make the tangents run around the boundary in one sense. For the triangle g1, g2
      // - g1 and -g2 add up to zero; the other shape takes -g1, -g2, g1, g2.
      if (ISHAPE == 1)
        t[k] = IEDGE == 1 ? g1[k] : IEDGE == 2 ? g2[k] - g1[k] : -g2[k];
      else
        t[k] = (IEDGE == 1 || IEDGE == 3 ? g1[k] : g2[k]) * (IEDGE <= 2 ? -1.0 : 1.0);
    }
    // DET now takes the length of the edge tangent in place of the surface value, so that an edge
    // integral can use it.
    VNORML(t, V1_, DET, 3);
    CROSSP(V3_, V1_, V2_);
    return;
  }

  // 3. The in-plane axes of a surface point.
  double h2[3];
  VNORML(g1, V1_, G1LEN, 3);
  VNORML(g2, h2, G2LEN, 3);
  if (ISUB < 2) {
    CROSSP(V3_, V1_, V2_);
    // The axes are turned so that both tangents lie equally far from them. With g1 at 0 and g2 at
    // 60 degrees, V2 first points to 90, the bisector to 75, and V1 ends at -15: each tangent is
    // 15 degrees from its axis.
    if (ISHAPE == 2) {
      double sum[3] = {h2[0] + V2_[0], h2[1] + V2_[1], h2[2] + V2_[2]};
      {
        double len = 0.0;
        VNORML(sum, V2_, len, 3);
      }
      CROSSP(V2_, V3_, V1_);
    }
  } else {
    // The node-to-node direction, projected into the tangent plane so that the triad stays
    // orthonormal on a warped or curved element.
    const int a = ISHAPE == 2 ? 3 : 1, b = ISHAPE == 2 ? 4 : 2;
    double v[3];
    for (int k = 0; k < 3; ++k) v[k] = X(k + 1, b) - X(k + 1, a);
    const double c = dot3(v, V3_);
    for (int k = 0; k < 3; ++k) v[k] -= c * V3_[k];
    {
      double len = 0.0;
      VNORML(v, V1_, len, 3);
    }
    CROSSP(V3_, V1_, V2_);
  }

  // 5. The inverse Jacobian in the point's axes.
  if (IJAC == 2) return;
  // V1 and V2 lie in the tangent plane, so the determinant of these four products equals DET and
  // no second one is needed.
  const double J11 = dot3(g1, V1_), J21 = dot3(g2, V1_), J12 = dot3(g1, V2_), J22 = dot3(g2, V2_);
  F1<double> AJI(AJI_, 4);
  // The inverse is stored by columns, hence -J21 ahead of -J12.
  AJI(1) = J22 / DET;
  AJI(2) = -J21 / DET;
  AJI(3) = -J12 / DET;
  AJI(4) = J11 / DET;
  // Cosine of the angle between g2 and V2; where V1 follows g1 it is the sine of the angle between
  // the tangents.
  SINV = J22 / G2LEN;
}

// Fills B for nodes with full rotation vectors: curvatures come from rotation gradients, and
// shears from the normal displacement gradient plus the rotation itself. Rows 4 to 6 of the
// translation columns are not written, so B_ must arrive with zeros there.
void SHLBMT(double* B_, const double* H_, const double* HX_, const double* HY_, const double* E1_,
            const double* E2_, const double* EN_, const double& OFFSET, const int& IOFF,
            const int& N) {
  F2<double> B(B_, 8, 6 * N);
  F1<const double> H(H_, N), HX(HX_, N), HY(HY_, N), E1(E1_, 3), E2(E2_, 3), EN(EN_, 3);
  for (int i = 1; i <= N; ++i) {
    const double s = H(i), a = HX(i), b = HY(i);
    for (int k = 1; k <= 3; ++k) {
      const int ct = 6 * (i - 1) + k, cr = ct + 3;
      B(1, ct) = E1(k) * a;
      B(2, ct) = E2(k) * b;
      B(3, ct) = E1(k) * b + E2(k) * a;
      B(7, ct) = EN(k) * a;
      B(8, ct) = EN(k) * b;
      B(1, cr) = 0.0;
      B(2, cr) = 0.0;
      B(3, cr) = 0.0;
      B(4, cr) = E2(k) * a;
      B(5, cr) = -E1(k) * b;
      B(6, cr) = E2(k) * b - E1(k) * a;
      B(7, cr) = E2(k) * s;
      B(8, cr) = -E1(k) * s;
    }
  }
  // An offset surface strains by OFFSET times the curvature: an offset of 0.1 and a curvature of 2
  // add 0.2. It copies the bending rows, so they must be complete first.
  if (IOFF == 0) return;
  for (int i = 1; i <= N; ++i)
    for (int k = 1; k <= 3; ++k) {
      const int cr = 6 * (i - 1) + k + 3;
      for (int r = 1; r <= 3; ++r) B(r, cr) = OFFSET * B(r + 3, cr);
    }
}

// Rows 1 to 3 are the gradients along the first axis of the three local displacements, rows 4 to 6
// those along the second, and rows 7 and 8 the two tangential rotations. SHLGST relies on this
// order. Entries not set here keep the caller's values, so G_ must start as zeros.
void SHLGMT(double* G_, const double* H_, const double* HX_, const double* HY_, const double* E1_,
            const double* E2_, const double* EN_, const double& OFFSET, const int& IOFF,
            const int& N) {
  F2<double> G(G_, 8, 6 * N);
  F1<const double> H(H_, N), HX(HX_, N), HY(HY_, N), E1(E1_, 3), E2(E2_, 3), EN(EN_, 3);
  for (int i = 1; i <= N; ++i) {
    const double s = H(i), a = HX(i), b = HY(i);
    for (int k = 1; k <= 3; ++k) {
      const int ct = 6 * (i - 1) + k, cr = ct + 3;
      G(1, ct) = E1(k) * a;
      G(2, ct) = E2(k) * a;
      G(3, ct) = EN(k) * a;
      G(4, ct) = E1(k) * b;
      G(5, ct) = E2(k) * b;
      G(6, ct) = EN(k) * b;
      G(7, cr) = E1(k) * s;
      G(8, cr) = E2(k) * s;
      // The offset shifts the in-plane displacements by OFFSET times the rotations; the normal
      // displacement has no such term, so rows 3 and 6 get none.
      if (IOFF != 0) {
        G(1, cr) = OFFSET * E2(k) * a;
        G(2, cr) = -OFFSET * E1(k) * a;
        G(4, cr) = OFFSET * E2(k) * b;
        G(5, cr) = -OFFSET * E1(k) * b;
      }
    }
  }
}

// Adds B' D B to the packed matrix. Only pairs with k >= j are formed, so D must be symmetric, and
// it must already carry the point weight.
void SHLBDB(double* K_, const double* D_, const double* B_, const int& NDOF, const int& ISTATE,
            const int& MTMOD, const int& IHYP) {
  F2<const double> D(D_, 8, 8), B(B_, 8, NDOF);
  F1<double> K(K_, int64_t{NDOF} * (NDOF + 1) / 2);
  const bool blocks = MTMOD == 2;
  // Code 2 stays on the uncoupled path whatever the state or IHYP; the other codes couple membrane
  // and bending for state 2, an odd IHYP, or codes 7 and 8.
  const bool full = !blocks && (ISTATE == 2 || IHYP % 2 != 0 || MTMOD == 7 || MTMOD == 8);
  if (full) {
    int64_t pos = 0;
    // The coupled 6 x 6 block: every row of D B(:, j) may be non-zero.
    for (int j = 1; j <= NDOF; ++j) {
      double db_[8];
      F1<double> db(db_, 8);
      for (int r = 1; r <= 6; ++r) {
        double t = 0.0;
        for (int c = 1; c <= 6; ++c) t += D(r, c) * B(c, j);
        db(r) = t;
      }
      // Shear never couples with the other six rows, even in the full form.
      db(7) = D(7, 7) * B(7, j) + D(7, 8) * B(8, j);
      db(8) = D(8, 7) * B(7, j) + D(8, 8) * B(8, j);
      for (int k = j; k <= NDOF; ++k) {
        double t = 0.0;
        for (int r = 1; r <= 8; ++r) t += B(r, k) * db(r);
        K(++pos) += t;
      }
    }
    return;
  }

  // Uncoupled blocks: K = Bm' Dm Bm + Bb' Db Bb + Bs' Ds Bs. The membrane (bending) product
  // runs only over the columns whose membrane (bending) rows are not all zero: a shell's
  // translation columns carry no bending rows and, without offset, its rotation columns no
  // membrane rows. Lists of up to 64 columns; a longer matrix takes every column.
  // D B(:, j) on the three rows r0 .. r0 + 2 of one block.
  auto dblock = [&](int j, int r0, double* d) {
    const int a = r0, b = r0 + 1, c = r0 + 2;
    // Code 2 has a full 3 x 3 block. For the other codes the terms between normal and in-plane
    // shear strain are not read, so they must be zero in D.
    if (blocks) {
      d[0] = D(a, a) * B(a, j) + D(a, b) * B(b, j) + D(a, c) * B(c, j);
      d[1] = D(b, a) * B(a, j) + D(b, b) * B(b, j) + D(b, c) * B(c, j);
      d[2] = D(c, a) * B(a, j) + D(c, b) * B(b, j) + D(c, c) * B(c, j);
    } else {
      d[0] = D(a, a) * B(a, j) + D(a, b) * B(b, j);
      d[1] = D(b, a) * B(a, j) + D(b, b) * B(b, j);
      d[2] = D(c, c) * B(c, j);
    }
  };
  // Position of (j, j) in the packed triangle; (j, k) follows at + (k - j).
  auto start = [&](int64_t j) { return (j - 1) * NDOF - (j - 1) * (j - 2) / 2 + 1; };

  // Shear rows: every pair.
  for (int j = 1; j <= NDOF; ++j) {
    const double s7 = D(7, 7) * B(7, j) + D(7, 8) * B(8, j);
    const double s8 = D(8, 7) * B(7, j) + D(8, 8) * B(8, j);
    // Shifted so that p0 + k addresses (j, k): with 18 freedoms and j = 2, p0 is 17 and (2, 3)
    // falls at 20.
    const int64_t p0 = start(j) - j;
    for (int k = j; k <= NDOF; ++k) K(p0 + k) += B(7, k) * s7 + B(8, k) * s8;
  }

  constexpr int kList = 64;
  int lm_[kList], lb_[kList];
  F1<int> lm(lm_, kList), lb(lb_, kList);
  int nm = 0, nb = 0;
  const bool listed = NDOF <= kList;
  for (int k = 1; k <= NDOF; ++k) {
    // Comparing with exact zero is intended: a dropped column would have contributed exactly
    // nothing, while a tiny value keeps its column.
    const bool m = B(1, k) != 0.0 || B(2, k) != 0.0 || B(3, k) != 0.0;
    const bool b = B(4, k) != 0.0 || B(5, k) != 0.0 || B(6, k) != 0.0;
    if (listed && m) lm(++nm) = k;
    if (listed && b) lb(++nb) = k;
  }
  // One block product over the listed columns (or all of them), rows r0 .. r0 + 2.
  auto block = [&](const F1<int>& list, int count, int r0) {
    // Beyond 64 columns the lists stay empty and the product runs over all of them, with the same
    // result at more cost.
    const int n = listed ? count : NDOF;
    auto col = [&](int a) { return listed ? list(a) : a; };
    for (int a = 1; a <= n; ++a) {
      const int j = col(a);
      double d[3];
      dblock(j, r0, d);
      const int64_t p0 = start(j) - j;
      for (int b = a; b <= n; ++b) {
        // The lists are filled in rising order, so k never falls below j and the entry stays in
        // the upper triangle.
        const int k = col(b);
        K(p0 + k) += B(r0, k) * d[0] + B(r0 + 1, k) * d[1] + B(r0 + 2, k) * d[2];
      }
    }
  };
  block(lm, nm, 1);
  block(lb, nb, 4);
}

// Adds G' S G, with S built from the resultants. Moments R(4) to R(6) do not enter. S is
// symmetric, so the upper triangle suffices; R must come in weighted.
void SHLGST(double* K_, const double* G_, const double* R_, const int& NDOF) {
  F2<const double> G(G_, 8, NDOF);
  F1<const double> R(R_, 8);
  F1<double> K(K_, int64_t{NDOF} * (NDOF + 1) / 2);
  const double R1 = R(1), R2 = R(2), R3 = R(3), R7 = R(7), R8 = R(8);
  int64_t pos = 0;
  for (int i = 1; i <= NDOF; ++i) {
    // S G(:, i) with the resultant matrix S written out (S(1,1) = S(5,5) = 0).
    const double g1 = G(1, i), g2 = G(2, i), g3 = G(3, i), g4 = G(4, i), g5 = G(5, i), g6 = G(6, i),
                 g7 = G(7, i), g8 = G(8, i);
    double sg_[8];
    F1<double> sg(sg_, 8);
    sg(1) = R3 * g4 + R7 * g8;
    // A lone membrane force R1 = 100 gives 100 g2 here and 100 g3 in the next row, which stiffens
    // the lateral slopes. The 0.75 and 0.25 shares reappear in rows 7 and 8, which keeps S
    // symmetric.
    sg(2) = R1 * g2 + R3 * g5 - 0.75 * R7 * g7 + 0.25 * R8 * g8;
    sg(3) = R1 * g3 + R3 * g6;
    sg(4) = R3 * g1 + R2 * g4 - 0.25 * R7 * g7 + 0.75 * R8 * g8;
    sg(5) = R3 * g2 - R8 * g7;
    sg(6) = R3 * g3 + R2 * g6;
    sg(7) = -0.75 * R7 * g2 - 0.25 * R7 * g4 - R8 * g5;
    sg(8) = R7 * g1 + 0.25 * R8 * g2 + 0.75 * R8 * g4;
    for (int j = i; j <= NDOF; ++j) {
      double t = 0.0;
      for (int r = 1; r <= 8; ++r) t += G(r, j) * sg(r);
      K(++pos) += t;
    }
  }
}

// Same product and argument order as SHLGST; a change there reaches the layered shells through
// this call.
void SHLGS2(double* K, const double* G, const double* R, const int& NDOF) {
  SHLGST(K, G, R, NDOF);
}

// IMASS 1 and 2 fill a diagonal of NDOF words, and other values the packed consistent matrix, so
// the caller's array must match the choice.
void SHLMAS(double* M_, const double* H_, const double* E1_, const double* E2_, const double& RW,
            const double& RHO, const double& T, const int& IMASS, const int& NNODE, const int& NDOF,
            const int& NCORN) {
  F1<const double> H(H_, NNODE), E1(E1_, 3), E2(E2_, 3);
  const double m = RW * RHO * T;
  double J_[9];
  F2<double> J(J_, 3, 3);
  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b <= 3; ++b) J(a, b) = T * T / 12.0 * m * (E1(a) * E1(b) + E2(a) * E2(b));

  if (IMASS == 1 || IMASS == 2) {
    F1<double> M(M_, NDOF);
    // Midside nodes count double. Six nodes with three corners make nine shares: 3 x 1 plus 3 x 2
    // returns the whole m.
    const double share = m / (2.0 * NNODE - NCORN);
    for (int i = 1; i <= NNODE; ++i) {
      const int c = 6 * (i - 1);
      for (int d = 1; d <= 3; ++d) {
        // IMASS 1 splits the mass without regard to H and leaves rotations massless; IMASS 2
        // spreads it by H and adds the diagonal of J.
        if (IMASS == 1) {
          M(c + d) += i <= NCORN ? share : 2.0 * share;
        } else {
          M(c + d) += H(i) * m;
          M(c + 3 + d) += H(i) * J(d, d);
        }
      }
    }
    return;
  }

  F1<double> M(M_, int64_t{NDOF} * (NDOF + 1) / 2);
  for (int i = 1; i <= NNODE; ++i)
    for (int k = i; k <= NNODE; ++k) {
      const double f = H(i) * H(k);
      const int ci = 6 * (i - 1), ck = 6 * (k - 1);
      for (int d = 1; d <= 3; ++d) M(packed(ci + d, ck + d, NDOF)) += f * m;
      // Within a node's own block b starts at a, since packed needs row <= column; between two
      // nodes the whole 3 x 3 block lies above the diagonal.
      for (int a = 1; a <= 3; ++a)
        for (int b = i == k ? a : 1; b <= 3; ++b)
          M(packed(ci + 3 + a, ck + 3 + b, NDOF)) += f * J(a, b);
    }
}

// Clears all of D, so it must run before anything else is put into the matrix.
void SHLSHR(double* D_, const double& G1, const double& G2, const double& THETA, const double& W,
            const double& K1, const double& K2, const double& T) {
  F2<double> D(D_, 8, 8);
  for (int c = 1; c <= 8; ++c)
    for (int r = 1; r <= 8; ++r) D(r, c) = 0.0;
  constexpr double kShearFactor = 1.2000000476837158;  // 1.2 in single precision
  const double f = W * T / kShearFactor, cs = std::cos(THETA), sn = std::sin(THETA);
  // Turns the two shear moduli from material to element axes. At 45 degrees G1 = 3 and G2 = 1 give
  // 2 on each diagonal and 1 in the coupling, before the factors; equal moduli give no coupling.
  D(7, 7) = K1 * f * (G1 * cs * cs + G2 * sn * sn);
  D(8, 8) = K2 * f * (G1 * sn * sn + G2 * cs * cs);
  D(7, 8) = D(8, 7) = std::sqrt(K1 * K2) * f * (G1 - G2) * cs * sn;
}

void SHLXYZ(const double* X_, double* X0_, const double* U_, const int& N, const int& NLOPT) {
  F2<const double> X(X_, 3, N), U(U_, 6, N);
  F2<double> X0(X0_, 3, N);
  // In a nonlinear analysis X holds the moved nodes, so taking the displacements off gives the
  // starting shape.
  for (int i = 1; i <= N; ++i)
    for (int k = 1; k <= 3; ++k) X0(k, i) = NLOPT < 2 ? X(k, i) : X(k, i) - U(k, i);
}

// Splits the motion at a point into a rigid rotation and the deformation left in UD. The rotation
// comes from comparing the triads A and C; PSI only settles its sense and number of turns, which a
// tensor cannot show.
void SHLCRT(const double* XC_, const double* X0_, const double* UT_, double* UD_, const double* PSI,
            const double* W_, const double* A1, const double* A2, const double* A3,
            const double* C1, const double* C2, const double* C3, double* R1, double* R2,
            double* R3, double& COSN, const int& N) {
  // 1. The reference triad turned by PSI.
  const double L = std::sqrt(dot3(PSI, PSI));
  // Nothing is written on this exit, so the caller must have put usable values in UD beforehand.
  if (L < 1e-20) return;
  const double ax[3] = {PSI[0] / L, PSI[1] / L, PSI[2] / L};
  ROTMAT(A1, ax, L, R1);
  ROTMAT(A2, ax, L, R2);
  CROSSP(R1, R2, R3);
  // Tells how closely the normal carried by PSI agrees with the current normal.
  COSN = dot3(R3, C3);

  // 2. Centroids of the point weights.
  F2<const double> XC(XC_, 3, N), X0(X0_, 3, N), UT(UT_, 6, N);
  F2<double> UD(UD_, 6, N);
  F1<const double> W(W_, N);
  double cX[3] = {0, 0, 0}, c0[3] = {0, 0, 0};
  for (int i = 1; i <= N; ++i)
    for (int k = 0; k < 3; ++k) {
      cX[k] += W(i) * XC(k + 1, i);
      c0[k] += W(i) * X0(k + 1, i);
    }

  // 3. The rotation tensor that maps the reference triad onto the current one.
  F1<const double> a1(A1, 3), a2(A2, 3), a3(A3, 3), c1(C1, 3), c2(C2, 3), c3(C3, 3);
  double T_[9];
  F2<double> T(T_, 3, 3);
  // For orthonormal triads this sends each A axis to the matching C axis.
  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b <= 3; ++b) T(a, b) = c1(a) * a1(b) + c2(a) * a2(b) + c3(a) * a3(b);
  const double tr = T(1, 1) + T(2, 2) + T(3, 3);

  // 4. Its angle and axis.
  double angle = 0.0, axis[3] = {1.0, 0.0, 0.0};
  // The trace is 1 + 2 cos(angle). Rounding can push it past 3 or -1, outside the domain of acos,
  // so both ends are handled apart; a zero angle leaves the axis arbitrary.
  if (tr >= 3.0) {
    angle = 0.0;
  } else if (tr <= -1.0) {
    angle = kPiSingle;
    // At half a turn sin(angle) vanishes and the general formula would divide by zero. There T(i,
    // i) = 2 n(i)^2 - 1 gives the size of each component, and the first row gives the signs
    // relative to a positive first one.
    auto root = [](double v) { return std::sqrt(std::max(0.0, (v + 1.0) / 2.0)); };
    axis[0] = root(T(1, 1));
    axis[1] = std::copysign(root(T(2, 2)), T(1, 2));
    axis[2] = std::copysign(root(T(3, 3)), T(1, 3));
  } else {
    angle = std::acos((tr - 1.0) / 2.0);
    // T less its transpose holds 2 sin(angle) times the axis.
    const double f = 0.5 / std::sin(angle);
    axis[0] = (T(3, 2) - T(2, 3)) * f;
    axis[1] = (T(1, 3) - T(3, 1)) * f;
    axis[2] = (T(2, 1) - T(1, 2)) * f;
  }
  // 5. On the side of PSI.
  if (dot3(axis, ax) < 0.0) {
    for (double& v : axis) v = -v;
    angle = -angle;
  }
  // 6. Within half a turn of |PSI|.
  const double d = L - angle;
  // acos stops at half a turn. If |PSI| = 6 and the tensor gives -0.283 on the same side, the
  // difference of 6.283 rounds to one turn and the angle becomes 6.
  const double turns = (d >= 0.0 ? d + kHalfTurnOffset : d - kHalfTurnOffset) / kTwoPiSingle;
  angle += std::trunc(turns) * kTwoPiSingle;

  // 7. A rigid rotation too small to matter leaves the displacements as they are.
  const double psi = -angle;
  if (std::fabs(psi) <= kSmallAngle) {
    for (int i = 1; i <= N; ++i)
      for (int k = 1; k <= 6; ++k) UD(k, i) = UT(k, i);
    return;
  }
  // 8. The deformational part: rotations composed with the inverse rigid rotation, and the
  // translations less the rigid motion of the centroid.
  const double r[3] = {psi * axis[0], psi * axis[1], psi * axis[2]};
  for (int i = 1; i <= N; ++i) {
    const double th[3] = {UT(4, i), UT(5, i), UT(6, i)};
    double z[3];
    ROTCOM(r, th, z);
    double p[3];
    for (int k = 0; k < 3; ++k) p[k] = X0(k + 1, i) - c0[k];
    for (int a = 0; a < 3; ++a) {
      const double tp = T(a + 1, 1) * p[0] + T(a + 1, 2) * p[1] + T(a + 1, 3) * p[2];
      // Both positions are measured from their centroids, which removes translation. A purely
      // rigid move makes the first term equal tp and leaves zero.
      UD(a + 1, i) = (XC(a + 1, i) - cX[a]) - tp;
      UD(a + 4, i) = z[a];
    }
  }
}

// Adds a penalty P on the gap between the interpolated rotation about the normal and the in-plane
// rotation of the displacement field, which is the omega of SHLPRV; rigid motion costs nothing.
void SHLDPN(double* K_, const double* H_, const double* HX_, const double* HY_, const double* E1_,
            const double* E2_, const double* EN_, const double& P, const int& N) {
  F1<const double> H(H_, N), HX(HX_, N), HY(HY_, N), E1(E1_, 3), E2(E2_, 3), EN(EN_, 3);
  const int ndof = 6 * N;
  F1<double> K(K_, int64_t{ndof} * (ndof + 1) / 2);
  // Entry a of g: node (a - 1) / 6 + 1, translation or rotation component.
  auto g = [&](int a) {
    // Entry 10 belongs to node 2 with c = 4, its first rotation.
    const int i = (a - 1) / 6 + 1, c = a - 6 * (i - 1);
    return c <= 3 ? 0.5 * (HY(i) * E1(c) - HX(i) * E2(c)) : H(i) * EN(c - 3);
  };
  int64_t pos = 0;
  for (int a = 1; a <= ndof; ++a)
    for (int b = a; b <= ndof; ++b) K(++pos) += P * g(a) * g(b);
}

// Gives each node a very small stiffness about the normal, taken from the smaller of the two
// section terms. Nodes are not linked, and tangential rotations feel nothing.
void SHLDSP(double* K_, const double* H_, const double* EN_, const double* D_, const double& DET,
            const int& N) {
  F1<const double> H(H_, N), EN(EN_, 3);
  F2<const double> D(D_, 8, 8);
  const int ndof = 6 * N;
  F1<double> K(K_, int64_t{ndof} * (ndof + 1) / 2);
  constexpr double kSpring = 9.999999974752427e-7;  // 1e-6 in single precision
  const double s = kSpring * std::min(D(3, 3), D(4, 4) / DET);
  for (int i = 1; i <= N; ++i) {
    const int c = 6 * (i - 1) + 3;
    for (int a = 1; a <= 3; ++a)
      for (int b = a; b <= 3; ++b) K(packed(c + a, c + b, ndof)) += s * H(i) * H(i) * EN(a) * EN(b);
  }
}

// The tangential parts come from the nodal rotations, but the part about the normal from
// displacement gradients, so nodal rotations about the normal have no influence on PSI.
void SHLPRV(double* PSI_, const double* H_, const double* HX_, const double* HY_, const double* E1_,
            const double* E2_, const double* EN_, const double* U_, const int& N) {
  F1<const double> H(H_, N), HX(HX_, N), HY(HY_, N), E1(E1_, 3), E2(E2_, 3), EN(EN_, 3);
  F2<const double> U(U_, 6, N);
  F1<double> PSI(PSI_, 3);
  double t1 = 0.0, t2 = 0.0, omega = 0.0;
  for (int i = 1; i <= N; ++i)
    for (int k = 1; k <= 3; ++k) {
      t1 += H(i) * U(3 + k, i) * E1(k);
      t2 += H(i) * U(3 + k, i) * E2(k);
      omega += 0.5 * (HX(i) * E2(k) - HY(i) * E1(k)) * U(k, i);
    }
  for (int k = 1; k <= 3; ++k) PSI(k) = E1(k) * t1 + E2(k) * t2 + EN(k) * omega;
}
