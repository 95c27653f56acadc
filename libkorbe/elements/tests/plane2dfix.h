// Textbook formulas of the 2-D element tests, written independently of the code under test:
// the 8-node serendipity functions, the in-plane stiffness of an orthotropic material turned
// by its angle, and the partition of unity of shape functions.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

namespace plane2dfix {

// The 8-node serendipity functions and their derivatives by r and s at (r, s); node order 1
// to 4 the corners (1, 1), (-1, 1), (-1, -1), (1, -1), 5 to 8 the mid-sides (0, 1), (-1, 0),
// (0, -1), (1, 0).
inline void serendipity(double r, double s, double* h, double* hr, double* hs) {
  static constexpr double rn[8] = {1, -1, -1, 1, 0, -1, 0, 1}, sn[8] = {1, 1, -1, -1, 1, 0, -1, 0};
  for (int k = 0; k < 8; ++k) {
    const double ri = rn[k], si = sn[k];
    if (k < 4) {
      h[k] = 0.25 * (1 + r * ri) * (1 + s * si) * (r * ri + s * si - 1);
      hr[k] = 0.25 * ri * (1 + s * si) * (2 * r * ri + s * si);
      hs[k] = 0.25 * si * (1 + r * ri) * (r * ri + 2 * s * si);
    } else if (ri == 0) {
      h[k] = 0.5 * (1 - r * r) * (1 + s * si);
      hr[k] = -r * (1 + s * si);
      hs[k] = 0.5 * si * (1 - r * r);
    } else {
      h[k] = 0.5 * (1 + r * ri) * (1 - s * s);
      hr[k] = 0.5 * ri * (1 - s * s);
      hs[k] = -s * (1 + r * ri);
    }
  }
}

// T^T C T for the principal in-plane stiffness C (C11, C12, C22, shear C33) and the strain
// transformation T to material axes at angle ang (engineering shear strains).
inline void rotated(double C11, double C12, double C22, double C33, double ang, double out[3][3]) {
  const double c = std::cos(ang), s = std::sin(ang);
  const double T[3][3] = {
      {c * c, s * s, c * s}, {s * s, c * c, -c * s}, {-2 * c * s, 2 * c * s, c * c - s * s}};
  const double C[3][3] = {{C11, C12, 0}, {C12, C22, 0}, {0, 0, C33}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double v = 0.0;
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) v += T[k][i] * C[k][l] * T[l][j];
      out[i][j] = v;
    }
}

// The N functions H sum to 1 and their derivatives HD(2, N) by r and s to 0 (within TOL).
inline void expectUnitySums(const double* H, const double* HD, int N, double TOL) {
  double h = 0, dr = 0, ds = 0;
  for (int k = 0; k < N; ++k) {
    h += H[k];
    dr += HD[2 * k];
    ds += HD[2 * k + 1];
  }
  EXPECT_NEAR(h, 1.0, 1e-14);
  EXPECT_NEAR(dr, 0.0, TOL);
  EXPECT_NEAR(ds, 0.0, TOL);
}

}  // namespace plane2dfix
