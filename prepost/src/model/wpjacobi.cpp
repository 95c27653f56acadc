// Cyclic Jacobi rotations for small real symmetric matrices.
#include <cmath>
#include <cstdio>
#include <vector>

#include "model/wpstop.h"
#include "model/wpvec.h"

namespace {

// Finds the eigenvalues and eigenvectors of the row-major n by n matrix a by sweeps of plane
// rotations, each clearing one element above the diagonal. Column j of v ends as the vector of
// d[j]. Only the diagonal and upper triangle of a are read, and the upper triangle is overwritten.
constexpr int kMaxSweeps = 80;

// Equals x = c*g - s*h and y = s*g + c*h, because s*tau is 1 - c.
inline void rotate(double& x, double& y, double s, double tau) {
  const double g = x;
  const double h = y;
  x = g - s * (h + g * tau);
  y = h + s * (g - h * tau);
}

}  // namespace

void JACOBI(int n, double* a, double* d, double* v) {
  if (n <= 0) return;
  auto A = [&](int i, int j) -> double& { return a[static_cast<long>(i) * n + j]; };
  auto V = [&](int i, int j) -> double& { return v[static_cast<long>(i) * n + j]; };

  std::vector<double> b(n), z(n, 0.0);
  for (int p = 0; p < n; ++p) {
    for (int q = 0; q < n; ++q) V(p, q) = p == q ? 1.0 : 0.0;
    b[p] = d[p] = A(p, p);
  }

  bool diagonal = false;
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    double sm = 0.0;
    for (int p = 0; p < n - 1; ++p)
      for (int q = p + 1; q < n; ++q) sm += std::fabs(A(p, q));
    if (sm <= 1e-30) {
      diagonal = true;
      break;
    }
    // The first three sweeps rotate only the larger elements: n = 3 and sm = 9 give a threshold of
    // 0.2.
    const double tresh = sweep < 3 ? 0.2 * sm / (static_cast<double>(n) * n) : 0.0;
    for (int p = 0; p < n - 1; ++p) {
      for (int q = p + 1; q < n; ++q) {
        const double apq = A(p, q);
        const double g = 100.0 * std::fabs(apq);
        if (sweep >= 4 && g < 1e-10 * std::fabs(d[p]) && g < 1e-10 * std::fabs(d[q])) {
          A(p, q) = 0.0;
          continue;
        }
        if (!(std::fabs(apq) > tresh)) continue;
        double h = d[q] - d[p];
        double t;
        if (g < 1e-10 * std::fabs(h)) {
          t = apq / h;
        } else {
          // Taking the smaller root keeps the angle within 45 degrees: with both diagonals 2 and
          // apq = 1, t is 1 and the diagonals become 1 and 3.
          const double theta = 0.5 * h / apq;
          t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
          if (theta < 0.0) t = -t;
        }
        const double c = 1.0 / std::sqrt(t * t + 1.0);
        const double s = t * c;
        const double tau = s / (1.0 + c);
        h = t * apq;
        z[p] -= h;
        z[q] += h;
        d[p] -= h;
        d[q] += h;
        A(p, q) = 0.0;
        // The three ranges stay above the diagonal, where each symmetric pair has its one
        // maintained element.
        for (int j = 0; j < p; ++j) rotate(A(j, p), A(j, q), s, tau);
        for (int j = p + 1; j < q; ++j) rotate(A(p, j), A(j, q), s, tau);
        for (int j = q + 1; j < n; ++j) rotate(A(p, j), A(q, j), s, tau);
        for (int j = 0; j < n; ++j) rotate(V(j, p), V(j, q), s, tau);
      }
    }
    for (int p = 0; p < n; ++p) {
      // Adding the sweep's summed changes to the old diagonal sheds rounding gathered in d.
      b[p] += z[p];
      d[p] = b[p];
      z[p] = 0.0;
    }
  }
  if (!diagonal) {
    std::printf(" Convergence is not achieved in routine JACOBI !\n");
    std::fflush(stdout);
    wpStopRun();
  }

  // Descending order; among equal values the last one moves forward.
  for (int j = 0; j < n - 1; ++j) {
    int k = j;
    double p = d[j];
    for (int i = j + 1; i < n; ++i)
      if (d[i] >= p) {
        k = i;
        p = d[i];
      }
    if (k != j) {
      d[k] = d[j];
      d[j] = p;
      for (int i = 0; i < n; ++i) {
        const double t = V(i, j);
        V(i, j) = V(i, k);
        V(i, k) = t;
      }
    }
  }
}
