// What the shell element tests share: the six rigid motions of nodes with six freedoms and a
// random rotation matrix.
#pragma once

#include <cmath>
#include <random>
#include <vector>

namespace shellmodes {

// Rigid motions of the nodes of P (P.E.NNOD nodes, coordinates P.x(k, d)): three translations
// and three rotations about the axes, six freedoms per node.
template <class P>
std::vector<std::vector<double>> rigidModes(const P& p) {
  std::vector<std::vector<double>> m;
  for (int mode = 0; mode < 6; ++mode) {
    std::vector<double> u(static_cast<size_t>(p.E.NDOFE), 0.0);
    for (int k = 1; k <= p.E.NNOD; ++k) {
      double* d = &u[6 * static_cast<size_t>(k - 1)];
      if (mode < 3) {
        d[mode] = 1.0;
      } else {
        const double om[3] = {mode == 3 ? 1.0 : 0.0, mode == 4 ? 1.0 : 0.0, mode == 5 ? 1.0 : 0.0};
        const double X[3] = {p.x(k, 0), p.x(k, 1), p.x(k, 2)};
        d[0] = om[1] * X[2] - om[2] * X[1];
        d[1] = om[2] * X[0] - om[0] * X[2];
        d[2] = om[0] * X[1] - om[1] * X[0];
        d[3] = om[0];
        d[4] = om[1];
        d[5] = om[2];
      }
    }
    m.push_back(u);
  }
  return m;
}

// A random rotation matrix m (rows) from a normalised quaternion drawn from GEN.
struct Rotation {
  double m[3][3];
};
inline Rotation randomRotation(std::mt19937& gen) {
  std::normal_distribution<double> nd;
  double q[4] = {nd(gen), nd(gen), nd(gen), nd(gen)};
  const double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (double& v : q) v /= l;
  const double a = q[0], b = q[1], c = q[2], d = q[3];
  return {{{a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c)},
           {2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b)},
           {2 * (b * d - a * c), 2 * (c * d + a * b), a * a - b * b - c * c + d * d}}};
}

}  // namespace shellmodes
