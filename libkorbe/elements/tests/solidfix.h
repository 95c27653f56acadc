// Test fixtures of the 3-D solid: element geometries, a context with its own arrays, and small
// dense matrix tools written from textbook formulas (independent of the code under test).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "elements/elcontext.h"
#include "elements/tests/elemfix.h"

namespace solidfix {

using Mat = std::vector<std::vector<double>>;

inline Mat zeros(int n, int m) {
  return Mat(n, std::vector<double>(m, 0.0));
}

// The full symmetric matrix of a packed upper triangle (row by row).
inline Mat unpack(const double* s, int n) {
  Mat a = zeros(n, n);
  int k = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) a[i][j] = a[j][i] = s[k++];
  return a;
}

inline double maxAbs(const Mat& a) {
  double m = 0.0;
  for (const auto& r : a)
    for (double v : r) m = std::max(m, std::fabs(v));
  return m;
}

inline double maxDiff(const Mat& a, const Mat& b) {
  double m = 0.0;
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < a[i].size(); ++j) m = std::max(m, std::fabs(a[i][j] - b[i][j]));
  return m;
}

inline Mat mul(const Mat& a, const Mat& b) {
  Mat c = zeros(static_cast<int>(a.size()), static_cast<int>(b[0].size()));
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t k = 0; k < b.size(); ++k)
      for (size_t j = 0; j < b[0].size(); ++j) c[i][j] += a[i][k] * b[k][j];
  return c;
}

inline Mat transpose(const Mat& a) {
  Mat t = zeros(static_cast<int>(a[0].size()), static_cast<int>(a.size()));
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < a[0].size(); ++j) t[j][i] = a[i][j];
  return t;
}

// Inverse by Gauss-Jordan elimination with partial pivoting.
inline Mat inverse(Mat a) {
  const int n = static_cast<int>(a.size());
  Mat x = zeros(n, n);
  for (int i = 0; i < n; ++i) x[i][i] = 1.0;
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    std::swap(a[c], a[p]);
    std::swap(x[c], x[p]);
    const double d = a[c][c];
    for (int j = 0; j < n; ++j) {
      a[c][j] /= d;
      x[c][j] /= d;
    }
    for (int r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      for (int j = 0; j < n; ++j) {
        a[r][j] -= f * a[c][j];
        x[r][j] -= f * x[c][j];
      }
    }
  }
  return x;
}

// Eigenvalues of a symmetric matrix by cyclic Jacobi rotations, ascending.
inline std::vector<double> eigenvalues(Mat a) {
  const int n = static_cast<int>(a.size());
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) off += a[i][j] * a[i][j];
    if (off < 1e-30 * (1.0 + maxAbs(a))) break;
    for (int p = 0; p < n; ++p) {
      for (int q = p + 1; q < n; ++q) {
        if (a[p][q] == 0.0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t =
            (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1.0 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
      }
    }
  }
  std::vector<double> e(n);
  for (int i = 0; i < n; ++i) e[i] = a[i][i];
  std::sort(e.begin(), e.end());
  return e;
}

// Isotropic material matrix (strain order xx yy zz xy xz yz, engineering shears).
inline Mat isotropicD(double E, double nu) {
  Mat d = zeros(6, 6);
  const double f = E / ((1 + nu) * (1 - 2 * nu));
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) d[i][j] = f * nu;
    d[i][i] = f * (1 - nu);
    d[i + 3][i + 3] = E / (2 * (1 + nu));
  }
  return d;
}

// Upper triangle of a 6 x 6 matrix row by row, into words 1 to 21 of a material set.
inline void packD(const Mat& d, double* propm) {
  int k = 0;
  for (int i = 0; i < 6; ++i)
    for (int j = i; j < 6; ++j) propm[k++] = d[i][j];
}

// A random symmetric positive definite 6 x 6 matrix with all 21 coefficients nonzero.
inline Mat randomSpd(unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Mat a = zeros(6, 6);
  for (auto& r : a)
    for (double& v : r) v = u(g);
  Mat d = mul(a, transpose(a));
  for (int i = 0; i < 6; ++i) d[i][i] += 3.0;
  for (auto& r : d)
    for (double& v : r) v *= 1000.0;
  return d;
}

// Reference node positions (r, s, t) of the full elements, nodes in code order.
inline std::vector<std::array<double, 3>> referenceNodes(int kshape) {
  if (kshape == 3)
    return {{0, 0, 0},   {1, 0, 0},  {0, 1, 0},  {0, 0, 1},   {.5, 0, 0},
            {.5, .5, 0}, {0, .5, 0}, {0, 0, .5}, {.5, 0, .5}, {0, .5, .5}};
  if (kshape == 4)
    return {{0, 0, 1},    {1, 0, 1},   {0, 1, 1},   {0, 0, -1}, {1, 0, -1},
            {0, 1, -1},   {.5, 0, 1},  {.5, .5, 1}, {0, .5, 1}, {.5, 0, -1},
            {.5, .5, -1}, {0, .5, -1}, {0, 0, 0},   {1, 0, 0},  {0, 1, 0}};
  return {{1, 1, 1},   {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, -1},  {-1, 1, -1}, {-1, -1, -1},
          {1, -1, -1}, {0, 1, 1},  {-1, 0, 1},  {0, -1, 1}, {1, 0, 1},   {0, 1, -1},  {-1, 0, -1},
          {0, -1, -1}, {1, 0, -1}, {1, 1, 0},   {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0},  {0, 0, 0}};
}

// The affine map of the fixture elements, x = kMap (r, s, t) + (1, 2, 3).
constexpr double kMap[3][3] = {{2.0, 0.3, -0.2}, {0.1, 1.5, 0.25}, {-0.15, 0.2, 1.8}};

inline double det3(const double a[3][3]) {
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
         a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// Volume of a straight fixture element of the shape.
inline double fixtureVolume(int kshape) {
  return det3(kMap) * (kshape == 3 ? 1.0 / 6.0 : kshape == 4 ? 1.0 : 8.0);
}

// One element call with arrays of its own.
struct Solid : elemfix::CallArrays {
  std::vector<int> codes;  // node code of each element slot

  // A shape with the given further-node codes; coordinates x = A (r, s, t) + c plus `bend`
  // times a smooth quadratic field (curved edges for the further nodes).
  Solid(int kshape, std::vector<int> further, double bend = 0.0)
      : CallArrays(kMaxElementMatrix + 1, kMaxElementNodes, kMaxElementDof, 24, 1, 13 * 64, 17) {
    PROPG[0] = 1.0;
    const int ncorner = kshape == 3 ? 4 : kshape == 4 ? 6 : 8;
    for (int k = 1; k <= ncorner; ++k) codes.push_back(k);
    for (size_t i = 0; i < further.size(); ++i) {
      NODEX[i] = further[i];
      codes.push_back(further[i]);
    }
    const auto ref = referenceNodes(kshape);
    for (size_t k = 0; k < codes.size(); ++k) {
      const int m = codes[k];
      if (m == 0) continue;
      const auto& p = ref[m - 1];
      for (int i = 0; i < 3; ++i) {
        double x = 1.0 + i;
        for (int j = 0; j < 3; ++j) x += kMap[i][j] * p[j];
        if (m > ncorner) x += bend * std::sin(1.3 * p[0] + 0.7 * p[1] - 0.9 * p[2] + i);
        COORD[3 * k + i] = x;
      }
    }
    E.ITYPE = 10;
    E.ISTYP = 4;
    E.NNF = 3;
    E.KSHAPE = kshape;
    E.NNOD = static_cast<int>(codes.size());
    E.NDOFE = 3 * E.NNOD;
    E.NEX = 17;
    E.NMP = 22;
    E.NGQ = 1;
    E.NWG = 13;
    E.NWA = static_cast<int>(WA.size());
    E.NWS = E.NDOFE * (E.NDOFE + 1) / 2;
    E.MTMOD = 1;
    E.MODEX = 2;
    E.KPASS = 1;
    E.IEL = 7;
    E.IELEXT = 1007;
    E.IGRP = 2;
    E.IMASS = 3;
    E.ITOPT = 1;
    E.FACEPS = 1.0;
    E.FACPRV = 1.0;
    E.FACCUR = 1.0;
    PROPM[0] = 2000.0;  // E
    PROPM[1] = 0.3;     // nu
    PROPM[4] = 1.2e-9;  // density
    bind();
  }

  Mat matrix() const { return unpack(S.data(), E.NDOFE); }
  double x(int node, int dir) const { return COORD[3 * (node - 1) + (dir - 1)]; }
};

}  // namespace solidfix
