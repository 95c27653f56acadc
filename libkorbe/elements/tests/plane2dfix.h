// Textbook formulas of the 2-D element tests, written independently of the code under test:
// the 8-node serendipity functions and the in-plane stiffness of an orthotropic material
// turned by its angle.
#pragma once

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

}  // namespace plane2dfix
