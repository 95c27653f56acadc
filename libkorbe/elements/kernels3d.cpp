// Kernels of the 3-D solid: strain-displacement matrix and B^T D B, the linear stiffness from
// gradient-product integrals, geometric and tangent stiffness, mass, and the elastic-perfectly
// plastic von Mises update.
#include <algorithm>
#include <cmath>

#include "control/matops.h"
#include "elements/solid3d.h"
#include "unitio/fview.h"

// Strains are ordered 11, 22, 33, 12, 13, 23 with engineering shears. D is cleared first, so a
// material type not handled below returns a zero matrix.
void solidMaterial(const int& MTMOD, const double& DLAM2, const double& DLAM, const double& DMU,
                   const double* PROPM_, const double& scale, double* D_) {
  F2<double> D(D_, 6, 6);
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 6; ++i) D(i, j) = 0.0;
  if (MTMOD == 1 || MTMOD == 3) {
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) D(i, j) = scale * DLAM;
      // This overwrites the diagonal term that the row loop has just set to the off-diagonal
      // value.
      D(i, i) = scale * DLAM2;
      D(i + 3, i + 3) = scale * DMU;
    }
  } else if (MTMOD == 10 || MTMOD == 11) {
    F1<const double> PROPM(PROPM_);
    int k = 0;
    for (int i = 1; i <= 6; ++i) {
      for (int j = i; j <= 6; ++j) {
        // The 21 constants are the upper triangle row by row: the first six fill row 1 and the
        // seventh is D(2, 2).
        D(i, j) = scale * PROPM(++k);
        D(j, i) = D(i, j);
      }
    }
  }
}

void BMAT3D(double* S, const double* G_, const double* DG_, const int& NDOFE, const int& NNOD,
            const int& NLOPT, const int& /*NMP*/, const int& MTMOD, const double& DV,
            const double& DLAM2, const double& DLAM, const double& DMU, const double* PROPM,
            double* B_, const int& ISTIF) {
  F2<const double> G(G_, 3);
  F1<const double> DG(DG_);
  F2<double> B(B_, 6);
  for (int j = 1; j <= NDOFE; ++j)
    for (int i = 1; i <= 6; ++i) B(i, j) = 0.0;

  for (int k = 1; k <= NNOD; ++k) {
    // Node k owns three columns starting at c, so node 2 has columns 4 to 6.
    const int c = 3 * k - 2;
    const double nx = G(1, k), ny = G(2, k), nz = G(3, k);
    B(1, c) = nx;
    B(2, c + 1) = ny;
    B(3, c + 2) = nz;
    // Rows 4 to 6 are engineering shears, hence the two gradients enter without a factor of 1/2.
    B(4, c) = ny;
    B(4, c + 1) = nx;
    B(5, c) = nz;
    B(5, c + 2) = nx;
    B(6, c + 1) = nz;
    B(6, c + 2) = ny;
    if (NLOPT > 1) {
      // Initial-displacement terms of the Green-Lagrange strain.
      const double ux = DG(1), vy = DG(2), wz = DG(3), uy = DG(4), uz = DG(5), vx = DG(6),
                   vz = DG(7), wx = DG(8), wy = DG(9);
      // These terms come from varying the quadratic part of the strain: half of ux² + vx² + wx²
      // varies by ux, vx and wx times the gradient nx. They are added because the linear part is
      // already in place.
      B(1, c) += ux * nx;
      B(1, c + 1) += vx * nx;
      B(1, c + 2) += wx * nx;
      B(2, c) += uy * ny;
      B(2, c + 1) += vy * ny;
      B(2, c + 2) += wy * ny;
      B(3, c) += uz * nz;
      B(3, c + 1) += vz * nz;
      B(3, c + 2) += wz * nz;
      B(4, c) += uy * nx + ux * ny;
      B(4, c + 1) += vy * nx + vx * ny;
      B(4, c + 2) += wy * nx + wx * ny;
      B(5, c) += uz * nx + ux * nz;
      B(5, c + 1) += vz * nx + vx * nz;
      B(5, c + 2) += wz * nx + wx * nz;
      B(6, c) += uz * ny + uy * nz;
      B(6, c + 1) += vz * ny + vy * nz;
      B(6, c + 2) += wz * ny + wy * nz;
    }
  }
  // With ISTIF = 0 the caller gets B alone, and S and the material data are not used.
  if (ISTIF == 0) return;

  double d[36], db[6 * kMaxElementDof];
  // The volume weight DV goes in as the scale of D, so the product B^T D B must not be weighted
  // again.
  solidMaterial(MTMOD, DLAM2, DLAM, DMU, PROPM, DV, d);
  static constexpr int k6 = 6;
  MATPRD(d, B_, db, k6, k6, NDOFE);
  BTDB(B_, db, S, k6, NDOFE);
}

void KLIN3D(double* S_, const int& NDOFE, const int& NNOD, const int& /*NMP*/, const int& MTMOD,
            const double& DLAM2, const double& DLAM, const double& DMU, const double* PROPM) {
  // Other material types return with S still holding the gradient products it came with.
  if (MTMOD != 1 && MTMOD != 10 && MTMOD != 11) return;
  F1<double> S(S_);
  const int n = NDOFE;
  // Entry (i, j) of the packed triangle is S(row(i) + j).
  int row_[kMaxElementDof];
  F1<int> row(row_, n);
  // Storing the row offset saves a packedIndex call for each entry. With n = 6, entry (2, 2) is
  // word 7, so row(2) is 5 and entry (2, 4) is word 9.
  for (int i = 1; i <= n; ++i) row(i) = packedIndex(i, i, n) - i;

  // C(a, c, b, d) = D(V(a, c), V(b, d)) with the Voigt map V of the strain order.
  double c4[4][4][4][4];
  if (MTMOD != 1) {
    static constexpr int V[4][4] = {{}, {0, 1, 4, 5}, {0, 4, 2, 6}, {0, 5, 6, 3}};
    double d[36];
    solidMaterial(MTMOD, DLAM2, DLAM, DMU, PROPM, 1.0, d);
    F2<const double> D(d, 6, 6);
    for (int a = 1; a <= 3; ++a)
      for (int c = 1; c <= 3; ++c)
        for (int b = 1; b <= 3; ++b)
          for (int e = 1; e <= 3; ++e) c4[a][c][b][e] = D(V[a][c], V[b][e]);
  }
  const double lam = DLAM, mu = DMU;

  for (int k = 1; k <= NNOD; ++k) {
    for (int m = k; m <= NNOD; ++m) {
      const int i0 = 3 * (k - 1), j0 = 3 * (m - 1);
      // The block's integrals A(c, d), all read before any entry is written.
      double A[4][4];
      // A diagonal block has just its upper half in storage, so an index pair below the diagonal
      // is read from its mirror entry. That is valid because the products of one node's gradients
      // are symmetric.
      for (int c = 1; c <= 3; ++c)
        for (int e = 1; e <= 3; ++e)
          A[c][e] = (k < m || c <= e) ? S(row(i0 + c) + j0 + e) : S(row(i0 + e) + j0 + c);
      double K[4][4];
      if (MTMOD == 1) {
        const double tr = A[1][1] + A[2][2] + A[3][3];
        for (int a = 1; a <= 3; ++a) {
          // For an isotropic material the tensor contraction reduces to lam A(a, b) + mu A(b, a),
          // plus mu times the trace on the diagonal.
          for (int b = 1; b <= 3; ++b) K[a][b] = lam * A[a][b] + mu * A[b][a];
          K[a][a] += mu * tr;
        }
      } else {
        for (int a = 1; a <= 3; ++a) {
          for (int b = 1; b <= 3; ++b) {
            double sum = 0.0;
            for (int c = 1; c <= 3; ++c)
              for (int e = 1; e <= 3; ++e) sum += c4[a][c][b][e] * A[c][e];
            K[a][b] = sum;
          }
        }
      }
      // In a diagonal block b starts at a, because the entries below the diagonal have no place of
      // their own in the packed triangle.
      for (int a = 1; a <= 3; ++a)
        for (int b = (k < m ? 1 : a); b <= 3; ++b) S(row(i0 + a) + j0 + b) = K[a][b];
    }
  }
}

// The stiffness is added to S, so S must be cleared before the first integration point. No volume
// factor is applied here; SIG has to include it.
void GSTF3D(double* S_, const double* SIG_, const double* G_, const int& NDOFE) {
  F1<double> S(S_);
  F1<const double> SIG(SIG_);
  F2<const double> G(G_, 3);
  const int nnod = NDOFE / 3;
  const double T[4][4] = {
      {}, {0, SIG(1), SIG(4), SIG(5)}, {0, SIG(4), SIG(2), SIG(6)}, {0, SIG(5), SIG(6), SIG(3)}};
  double tg[3 * kMaxElementNodes];
  F2<double> TG(tg, 3);
  for (int m = 1; m <= nnod; ++m)
    for (int i = 1; i <= 3; ++i)
      TG(i, m) = T[i][1] * G(1, m) + T[i][2] * G(2, m) + T[i][3] * G(3, m);
  for (int k = 1; k <= nnod; ++k) {
    for (int m = k; m <= nnod; ++m) {
      // The scalar g(k) . T g(m) couples equal displacement directions only, which is why it goes
      // to the three diagonal entries of the node block.
      const double u = G(1, k) * TG(1, m) + G(2, k) * TG(2, m) + G(3, k) * TG(3, m);
      for (int c = 0; c <= 2; ++c) S(packedIndex(3 * k - 2 + c, 3 * m - 2 + c, NDOFE)) += u;
    }
  }
}

void KTAN3D(double* S_, double* DT_, const double* G_, const int& NDOFE, const double& DV) {
  F1<double> S(S_);
  F2<double> DT(DT_, 6, 6);
  F2<const double> G(G_, 3);
  for (int i = 1; i <= 6; ++i) {
    for (int j = 1; j <= i; ++j) {
      // The lower triangle of DT is scaled and copied to the upper one, so values given above the
      // diagonal are ignored. The caller's DT is changed: a second call with the same matrix would
      // weight it twice.
      DT(i, j) *= DV;
      DT(j, i) = DT(i, j);
    }
  }
  // DB(., 3m-3+b) = Dt B0(m) column b, then each block B0(k)^T Dt B0(m).
  const int nnod = NDOFE / 3;
  double dbv[6 * kMaxElementDof];
  F2<double> DB(dbv, 6);
  for (int m = 1; m <= nnod; ++m) {
    const double nx = G(1, m), ny = G(2, m), nz = G(3, m);
    const int c = 3 * m - 2;
    for (int i = 1; i <= 6; ++i) {
      // The products are written out for the three nonzero entries in each column of B0, which
      // spares the multiplications by zero.
      DB(i, c) = DT(i, 1) * nx + DT(i, 4) * ny + DT(i, 5) * nz;
      DB(i, c + 1) = DT(i, 2) * ny + DT(i, 4) * nx + DT(i, 6) * nz;
      DB(i, c + 2) = DT(i, 3) * nz + DT(i, 5) * nx + DT(i, 6) * ny;
    }
  }
  for (int k = 1; k <= nnod; ++k) {
    const double nx = G(1, k), ny = G(2, k), nz = G(3, k);
    for (int m = k; m <= nnod; ++m) {
      for (int b = 0; b <= 2; ++b) {
        const int col = 3 * m - 2 + b;
        // Rows of B0(k)^T: u (nx, 0, 0, ny, nz, 0), v (0, ny, 0, nx, 0, nz), w (0, 0, nz, 0, nx,
        // ny).
        const double ku = nx * DB(1, col) + ny * DB(4, col) + nz * DB(5, col);
        const double kv = ny * DB(2, col) + nx * DB(4, col) + nz * DB(6, col);
        const double kw = nz * DB(3, col) + nx * DB(5, col) + ny * DB(6, col);
        const double kr[3] = {ku, kv, kw};
        for (int a = 0; a <= 2; ++a) {
          // In a diagonal block the entries below the diagonal are skipped; their mirror entries
          // are already added.
          if (k == m && a > b) continue;
          S(packedIndex(3 * k - 2 + a, col, NDOFE)) += kr[a];
        }
      }
    }
  }
}

// Call once per integration point, with S cleared before the first. Points accumulate in S, and
// the call with IP = NPTS turns the sums into the finished mass.
void MASS3D(double* S_, const double* H_, const double& DENS, double& DV, const int& NNOD,
            const int& NDOFE, const int& IP, const int& NPTS, const int& IMASS) {
  F1<double> S(S_);
  F1<const double> H(H_);
  const double m = DENS * DV;
  // The caller's DV comes back multiplied by the density, as the mass of this point.
  DV = m;
  // The running element mass of the lumped forms is kept in S(NDOFE + 1), a word the lumped
  // mass vector does not use, and cleared when the mass is complete.
  double& mass = S(NDOFE + 1);
  if (IMASS == 1) {
    mass += m;
  } else if (IMASS == 2) {
    mass += m;
    for (int k = 1; k <= NNOD; ++k) S(3 * k - 2) += H(k) * H(k);
  } else if (IMASS == 3) {
    // Just the x-x entries are integrated, as the other two directions have the same values; they
    // are copied after the last point.
    for (int k = 1; k <= NNOD; ++k)
      for (int n = k; n <= NNOD; ++n)
        S(packedIndex(3 * k - 2, 3 * n - 2, NDOFE)) += H(k) * H(n) * m;
  }
  if (IP != NPTS) return;

  if (IMASS <= 1) {
    // Each node takes an equal share in all three directions, so a mass of 80 on 8 nodes puts 10
    // on each degree of freedom.
    const double each = mass / NNOD;
    mass = 0.0;
    for (int j = 1; j <= NDOFE; ++j) S(j) = each;
  } else if (IMASS == 2) {
    const double total = mass;
    mass = 0.0;
    double sum = 0.0;
    for (int k = 1; k <= NNOD; ++k) sum += S(3 * k - 2);
    for (int k = 1; k <= NNOD; ++k) {
      // The squared shape functions set the proportions and the scaling restores the total mass.
      // Node sums of 1 and 3 with a total of 8 become 2 and 6.
      const double v = S(3 * k - 2) * total / sum;
      S(3 * k - 2) = v;
      S(3 * k - 1) = v;
      S(3 * k) = v;
    }
  } else if (IMASS == 3) {
    for (int k = 1; k <= NNOD; ++k) {
      for (int n = k; n <= NNOD; ++n) {
        const double v = S(packedIndex(3 * k - 2, 3 * n - 2, NDOFE));
        S(packedIndex(3 * k - 1, 3 * n - 1, NDOFE)) = v;
        S(packedIndex(3 * k, 3 * n, NDOFE)) = v;
      }
    }
  }
}

void DEVST3(const double* A_, double* S_) {
  F1<const double> a(A_, 6);
  F1<double> s(S_, 6);
  // The mean stress is taken before any component is written. A uniaxial stress of 30 has the mean
  // 10 and the deviator 20, -10, -10.
  const double p = (a(1) + a(2) + a(3)) / 3.0;
  for (int i = 1; i <= 3; ++i) s(i) = a(i) - p;
  for (int i = 4; i <= 6; ++i) s(i) = a(i);
}

void SIGISO(const double* EPS_, double* SIG_, const double& DLAM2, const double& DLAM,
            const double& DMU) {
  F1<const double> x(EPS_, 6);
  F1<double> y(SIG_, 6);
  y(1) = DLAM2 * x(1) + DLAM * (x(2) + x(3));
  y(2) = DLAM2 * x(2) + DLAM * (x(1) + x(3));
  y(3) = DLAM2 * x(3) + DLAM * (x(1) + x(2));
  // The shear strains are engineering strains, so the factor is DMU and not twice DMU.
  for (int i = 4; i <= 6; ++i) y(i) = DMU * x(i);
}

void SIGANI(const double* D_, const double* EPS_, double* SIG_) {
  F1<const double> D(D_, 21), x(EPS_, 6);
  F1<double> y(SIG_, 6);
  for (int i = 1; i <= 6; ++i) {
    double s = 0.0;
    // D holds the upper triangle alone, so the indices are swapped below the diagonal.
    for (int j = 1; j <= 6; ++j) s += D(i <= j ? packedIndex(i, j, 6) : packedIndex(j, i, 6)) * x(j);
    y(i) = s;
  }
}

void LAMECO(const double& E, const double& NU, double& DLAM2, double& DLAM, double& DMU) {
  const double twomu = E / (1.0 + NU);
  DLAM = NU / (1.0 - 2.0 * NU) * twomu;
  DLAM2 = DLAM + twomu;
  DMU = 0.5 * twomu;
}

void GDER3D(const double* XJI_, const double* HD_, double* G_, const int& NNOD) {
  constexpr int kWords = 63;
  F2<const double> XJI(XJI_, 3, 3), HD(HD_, 3, std::max(NNOD, 1));
  F1<double> g(G_, kWords);
  // All 63 words, enough for 21 nodes, are cleared whatever NNOD is. G must therefore have that
  // length, and unused nodes read as zero.
  for (int i = 1; i <= kWords; ++i) g(i) = 0.0;
  F2<double> G(G_, 3, std::max(NNOD, 1));
  for (int k = 1; k <= NNOD; ++k)
    for (int i = 1; i <= 3; ++i)
      G(i, k) = XJI(i, 1) * HD(1, k) + XJI(i, 2) * HD(2, k) + XJI(i, 3) * HD(3, k);
}

namespace {

// a:b of two deviators with the shear terms counted twice.
double ddot(const double* a_, const double* b_) {
  F1<const double> a(a_), b(b_);
  return a(1) * b(1) + a(2) * b(2) + a(3) * b(3) + 2.0 * (a(4) * b(4) + a(5) * b(5) + a(6) * b(6));
}

// The square of the von Mises stress of a stress vector.
double vonMises2(const double* sig) {
  double s_[6] = {};
  DEVST3(sig, s_);
  F1<const double> s(s_);
  // A uniaxial stress of 30 has the deviator 20, -10, -10, and 1.5 times 600 gives 900, the square
  // of 30.
  return 1.5 * (s(1) * s(1) + s(2) * s(2) + s(3) * s(3)) +
         3.0 * (s(4) * s(4) + s(5) * s(5) + s(6) * s(6));
}

// s . de of a stress deviator and a strain with engineering shears.
double work(const double* s_, const double* de_) {
  F1<const double> s(s_), de(de_);
  double w = 0.0;
  // The engineering shears already contain the factor 2, so the shear terms need no extra weight
  // here, unlike in ddot.
  for (int i = 1; i <= 6; ++i) w += s(i) * de(i);
  return w;
}

}  // namespace

// The increment is measured from the state stored in SIG0 and EPS0, and both are overwritten with
// the new state. A repeated call with the same EPS therefore sees a zero increment, so a caller
// that iterates from a fixed state must pass copies.
void PLAS3D(double* SIG0_, double* EPS0_, const double& SIGY, const double* EPS_, double* SIG_,
            double* DT_, const int& MODEX, const double& DLAM2, const double& DLAM,
            const double& DMU) {
  F1<double> SIG0(SIG0_), EPS0(EPS0_), SIG(SIG_);
  F1<const double> EPS(EPS_);
  F2<double> DT(DT_, 6, 6);
  const double lam2 = DLAM2, lam = DLAM, mu = DMU;

  // de strain increment, dsig its elastic stress, sig the stress, s its deviator, dsub the
  // strain of one sub-increment.
  double de_[6], dsig_[6], sig_[6], s_[6] = {}, dsub_[6] = {};
  F1<double> de(de_), dsig(dsig_), sig(sig_), s(s_), dsub(dsub_);
  for (int i = 1; i <= 6; ++i) de(i) = EPS(i) - EPS0(i);
  SIGISO(de_, dsig_, lam2, lam, mu);
  for (int i = 1; i <= 6; ++i) sig(i) = SIG0(i) + dsig(i);

  const double sy2 = SIGY * SIGY;
  const double ftrial = vonMises2(sig_);
  // A point without a positive yield stress has nothing to yield against.
  const bool plastic = MODEX > 2 && SIGY > 0.0 && ftrial - sy2 > 0.0;
  if (plastic) {
    // Elastic fraction R of the increment: where the straight stress path from the stored
    // stress crosses the yield surface. A stored stress just outside the surface (within the
    // return tolerance) or a purely volumetric increment has no such root: R stays in [0, 1].
    double ds_[6], s0_[6];
    DEVST3(dsig_, ds_);
    DEVST3(SIG0_, s0_);
    // On the yield surface s:s = (2/3) SIGY², which makes R a root of P R² + 2 Q R + Z = 0. From
    // zero stress to a uniaxial trial stress of 1.25 SIGY, R comes out as 0.8.
    const double P = ddot(ds_, ds_), Q = ddot(s0_, ds_);
    const double Z = ddot(s0_, s0_) - (2.0 / 3.0) * sy2;
    double R = 1.0;
    if (P > 0.0) R = (std::sqrt(std::max(0.0, Q * Q - P * Z)) - Q) / P;
    R = std::clamp(R, 0.0, 1.0);
    for (int i = 1; i <= 6; ++i) sig(i) = SIG0(i) + R * dsig(i);

    // The number of sub-increments grows with the overshoot of the trial stress. An excess of 12
    // percent gives 2.4 + 1, cut to 3, and the cap of 40 is reached at an excess of about 195
    // percent.
    const int n =
        std::clamp(static_cast<int>((std::sqrt(ftrial) - SIGY) * 20.0 / SIGY + 1.0), 1, 40);
    // Only the strain beyond the elastic fraction is split up, since the elastic part is already
    // in sig.
    for (int i = 1; i <= 6; ++i) dsub(i) = (1.0 - R) * de(i) / n;

    for (int k = 1; k <= n; ++k) {
      DEVST3(sig_, s_);
      // This multiplier, 1.5 s.de / SIGY², cancels the stress rate normal to the yield surface. A
      // negative value means unloading and is cut to 0, which makes the sub-increment elastic.
      const double lp = 3.0 * std::max(0.0, 0.5 * work(s_, dsub_) / sy2);
      // Plastic strain along the normal: lambda s for the normal components, 2 lambda s for
      // the engineering shears.
      double dee_[6], dse_[6];
      F1<double> dee(dee_), dse(dse_);
      for (int i = 1; i <= 3; ++i) dee(i) = dsub(i) - lp * s(i);
      for (int i = 4; i <= 6; ++i) dee(i) = dsub(i) - 2.0 * lp * s(i);
      SIGISO(dee_, dse_, lam2, lam, mu);
      for (int i = 1; i <= 6; ++i) sig(i) += dse(i);
      const double f = vonMises2(sig_);
      if (f - sy2 > 9.999999974752427e-7) {
        double sd_[6];
        F1<double> sd(sd_);
        DEVST3(sig_, sd_);
        // The excess is removed from the deviator alone, so the mean stress is kept. If f is 1.21
        // times sy2, the deviator is divided by 1.1.
        const double scale = std::sqrt(sy2 / f) - 1.0;
        for (int i = 1; i <= 6; ++i) sig(i) += sd(i) * scale;
      }
    }
    DEVST3(sig_, s_);
  }

  for (int i = 1; i <= 6; ++i) {
    SIG0(i) = sig(i);
    EPS0(i) = EPS(i);
    SIG(i) = sig(i);
  }

  const int elasticOnly = plastic ? 0 : 1;
  // In the plastic case the last sub-increment's strain tells DPLA3D whether the point is loading.
  // In the elastic case dsub is zero and is not looked at.
  DPLA3D(sig_, dsub_, SIGY, lam2, lam, mu, DT_, elasticOnly);
}

void DPLA3D(const double* SIG_, const double* DEPS_, const double& SIGY, const double& DLAM2,
            const double& DLAM, const double& DMU, double* DT_, const int& IELAST) {
  F2<double> DT(DT_, 6, 6);
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 6; ++i) DT(i, j) = 0.0;
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) DT(i, j) = DLAM;
    DT(i, i) = DLAM2;
    DT(i + 3, i + 3) = DMU;
  }
  // The elastic matrix stands from here on. PLAS3D takes this exit for points without a positive
  // yield stress too, which keeps the division by SIGY² below away from zero.
  if (IELAST == 1) return;
  double s_[6];
  DEVST3(SIG_, s_);
  F1<const double> s(s_, 6);
  // A strain that points back inside the yield surface leaves the matrix elastic. Otherwise the
  // stiffness along the flow direction is removed; the factor is 2 DMU / (s:s) with s:s = (2/3)
  // SIGY².
  if (work(s_, DEPS_) >= 0.0) {
    const double c = 3.0 * DMU / (SIGY * SIGY);
    for (int j = 1; j <= 6; ++j)
      for (int i = 1; i <= 6; ++i) DT(i, j) -= c * s(i) * s(j);
  }
}
