// Geometric measures of the refinement library, its quality report and the inversion check.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "meshops/tetrefine.h"
#include "tetrefine_int.h"
#include "unitio/fio.h"

using namespace tetrefine;

namespace {

using D3 = std::array<double, 3>;

// Widening before any subtraction keeps the coordinate differences from being rounded to float.
D3 toDouble(const float* p_) {
  F1<const float> p(p_, 3);
  return {p(1), p(2), p(3)};
}

// Takes the edges from p4 to the other corners and a sixth of their determinant. With p4 at the
// origin and p1, p2, p3 at 1 on the x, y and z axes it gives +1/6; swapping two corners flips the
// sign.
double signedVolume(const float* p1, const float* p2, const float* p3, const float* p4) {
  const D3 a = toDouble(p1), b = toDouble(p2), c = toDouble(p3), d = toDouble(p4);
  const D3 u = {a[0] - d[0], a[1] - d[1], a[2] - d[2]};
  const D3 v = {b[0] - d[0], b[1] - d[1], b[2] - d[2]};
  const D3 w = {c[0] - d[0], c[1] - d[1], c[2] - d[2]};
  const double det = u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                     u[2] * (v[0] * w[1] - v[1] * w[0]);
  return det / 6.0;
}

}  // namespace

float TETVOL(const float* P1, const float* P2, const float* P3, const float* P4) {
  const double v = signedVolume(P1, P2, P3, P4);
  // Tiny volumes become exactly 0, so callers can treat a flat element as having no side; INVCHK
  // relies on this.
  if (std::fabs(v) <= kTiny) return 0.0f;
  return static_cast<float>(v);
}

float TETVLA(const float* P1, const float* P2, const float* P3, const float* P4) {
  return std::fabs(TETVOL(P1, P2, P3, P4));
}

double TRIARE(const double* P1, const double* P2, const double* P3) {
  F1<const double> a(P1, 3), b(P2, 3), c(P3, 3);
  const D3 u = {b(1) - a(1), b(2) - a(2), b(3) - a(3)};
  const D3 v = {c(1) - a(1), c(2) - a(2), c(3) - a(3)};
  const D3 n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double norm = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // This also guards the division below: the largest component of a normal this long cannot be
  // zero.
  if (norm < kTiny) return 0.0;
  // The largest normal component (the first of equal ones) and the triangle projected on the
  // coordinate plane normal to it.
  int k = 0;
  for (int i = 1; i < 3; ++i) {
    if (std::fabs(n[i]) > std::fabs(n[k])) k = i;
  }
  const int i1 = (k + 1) % 3, i2 = (k + 2) % 3;
  const double projected = u[i1] * v[i2] - u[i2] * v[i1];
  // The projected area is scaled up by the tilt of the triangle. For (0,0,0), (3,0,0), (0,4,0) the
  // normal is (0,0,12), the projection gives 12, and 12/12 * 12 * 0.5 = 6.
  return (norm / std::fabs(n[k])) * std::fabs(projected) * 0.5;
}

float PNTDST(const float* P1, const float* P2) {
  const D3 a = toDouble(P1), b = toDouble(P2);
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// The aspect ratio is the longest edge over the smallest height, scaled so that a regular tetra
// gives 1: with edge 1 its height is 0.8165, and 0.8165 * 1.2247449 = 1. Flatter elements give
// larger values.
void TETASP(const float* P1, const float* P2, const float* P3, const float* P4, float& AR,
            float& VOL, float& LMAX, float& HMIN) {
  const float* p[4] = {P1, P2, P3, P4};
  float lmax = 0.0f;
  for (const auto& e : kEdge) lmax = std::max(lmax, PNTDST(p[e[0] - 1], p[e[1] - 1]));
  VOL = TETVLA(P1, P2, P3, P4);
  if (VOL < kTiny) {
    // The degenerate exits leave LMAX and HMIN as the caller set them, so they need a value before
    // the call if they are read afterwards.
    AR = kDegenerateAR;
    return;
  }
  double hmin = 0.0;
  for (int f = 0; f < 4; ++f) {
    const D3 a = toDouble(p[kFace[f][0] - 1]), b = toDouble(p[kFace[f][1] - 1]),
             c = toDouble(p[kFace[f][2] - 1]);
    const double area = TRIARE(a.data(), b.data(), c.data());
    if (area < kTiny) {
      AR = kDegenerateAR;
      VOL = 0.0f;
      return;
    }
    // The height over a face follows from volume = area * height / 3. The first face seeds the
    // minimum, since the initial 0 would otherwise win.
    const double h = 3.0 * double{VOL} / area;
    hmin = f == 0 ? h : std::min(hmin, h);
  }
  LMAX = lmax;
  HMIN = static_cast<float>(hmin);
  AR = static_cast<float>(double{lmax} / (hmin * 1.2247449));
}

void QUALRP(const float* X, const float* Y, const float* Z, const int* ELEM, const int& NN,
            const int& NE, const int& IPRINT) {
  F1<const float> x(X), y(Y), z(Z);
  F2<const int> elem(ELEM, 4, NE);
  double largest = 0.0, sum = 0.0;
  for (int e = 1; e <= NE; ++e) {
    std::array<float, 3> c[4];
    for (int k = 1; k <= 4; ++k) c[k - 1] = point(x, y, z, elem(k, e));
    float ar = 0.0f, vol = 0.0f, lmax = 0.0f, hmin = 0.0f;
    TETASP(c[0].data(), c[1].data(), c[2].data(), c[3].data(), ar, vol, lmax, hmin);
    largest = std::max(largest, double{ar});
    // Degenerate elements enter the sum and the maximum with kDegenerateAR, so a few of them can
    // dominate the report.
    sum += ar;
  }
  // An empty mesh reports an average of 0 rather than a division by zero.
  const double average = NE > 0 ? sum / NE : 0.0;
  if (IPRINT != 1) return;
  std::string line;
  unitio::WRITE(line, text::kQualFmt, NN, NE, static_cast<float>(largest),
                static_cast<float>(average));
  RMSGI(line.c_str());
  RMSGI(text::kRule);
}

// Checks that the two elements at each shared face have their fourth corners on opposite sides of
// it. The first pair that fails gives a warning with a face corner's position and ierr 4, and ends
// the check.
void INVCHK(const int* LMNDAD, const int* LMND, const int* ELEM, int* WORK, const float* X,
            const float* Y, const float* Z, const int& NN, const int& NLMND, const int& NE,
            const int& NELEM, int& ierr) {
  ierr = 0;
  F1<const int> first(LMNDAD, int64_t{NN} + 1), list(LMND, NLMND);
  F2<const int> elem(ELEM, 4, NELEM);
  F1<int> work(WORK, NE);
  F1<const float> x(X), y(Y), z(Z);
  for (int e = 1; e <= NE; ++e) work(e) = 0;
  for (int i = 1; i <= NE; ++i) {
    for (int j = 1; j <= 4; ++j) {
      const int f[3] = {elem(kFace[j - 1][0], i), elem(kFace[j - 1][1], i),
                        elem(kFace[j - 1][2], i)};
      for (int n : f) {
        // WORK counts how many of the three face nodes each element holds. A count of 3 means it
        // holds the face, which is true of i itself too, hence the test e != i below.
        for (int p = first(n); p < first(n + 1); ++p) work(list(p)) += 1;
      }
      int nb = 0;
      for (int p = first(f[0]); p < first(f[0] + 1) && nb == 0; ++p) {
        const int e = list(p);
        if (e != i && work(e) == 3) nb = e;
      }
      // Walking the same lists again resets just the entries that were touched, which spares
      // clearing all NE of them for each face.
      for (int n : f) {
        for (int p = first(n); p < first(n + 1); ++p) work(list(p)) = 0;
      }
      // A neighbour with a lower number has already tested this face from its side.
      if (nb == 0 || nb < i) continue;
      int q = 0;
      for (int k = 1; k <= 4; ++k) {
        const int m = elem(k, nb);
        if (m != f[0] && m != f[1] && m != f[2]) q = m;
      }
      if (q == 0) continue;
      const auto a = point(x, y, z, f[0]), b = point(x, y, z, f[1]), c = point(x, y, z, f[2]);
      const auto apex = point(x, y, z, elem(j, i)), other = point(x, y, z, q);
      const double v1 = TETVOL(a.data(), b.data(), c.data(), apex.data());
      const double v2 = TETVOL(a.data(), b.data(), c.data(), other.data());
      // Opposite sides give opposite signs, as with 1/6 and -1/6. A zero volume on either side
      // also counts as inverted. The factors are double, so the product of two very small volumes
      // does not underflow to 0.
      if (v1 * v2 >= 0.0) {
        RMSGW(invertedText(a[0], a[1], a[2]).c_str());
        ierr = 4;
        return;
      }
    }
  }
}
