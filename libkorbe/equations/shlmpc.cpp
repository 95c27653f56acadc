// Coefficients of a shell constraint record: bending, membrane and offset interpolation of a
// slave point on a master triangle, and the small LU factorisation they need.
#include "equations/shlmpc.h"

#include <cmath>
#include <utility>

#include "control/geomops.h"
#include "control/matops.h"
#include "control/vecops.h"
#include "elements/shltri.h"
#include "unitio/fview.h"

namespace {

// Largest scaled pivot candidate of a singular matrix.
constexpr double kSingular = 2.0e-16;

// Side coefficients of the bending field for the side from node i to node j.
struct Side {
  double a, b, c, d, e;
};
Side side(double xij, double yij) {
  const double l2 = xij * xij + yij * yij;
  return {-xij / l2, 0.75 * xij * yij / l2, (0.25 * xij * xij - 0.5 * yij * yij) / l2,
          -yij / l2, (0.25 * yij * yij - 0.5 * xij * xij) / l2};
}

}  // namespace

void LUDCSP(double* A_, const int& LDA, const int& N, int* INDX_, int& IERR) {
  F2<double> A(A_, LDA);
  F1<int> INDX(INDX_, N);
  IERR = 0;
  double scale_[16];
  F1<double> SCALE(scale_, 16);
  for (int i = 1; i <= N; ++i) {
    double s = 0.0;
    for (int j = 1; j <= N; ++j) s += A(i, j) * A(i, j);
    if (!(s > 0.0)) {
      IERR = 1;
      return;
    }
    SCALE(i) = 1.0 / std::sqrt(s);
  }
  for (int j = 1; j <= N; ++j) {
    for (int i = 1; i < j; ++i) {
      double sum = A(i, j);
      for (int k = 1; k < i; ++k) sum -= A(i, k) * A(k, j);
      A(i, j) = sum;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i <= N; ++i) {
      double sum = A(i, j);
      for (int k = 1; k < j; ++k) sum -= A(i, k) * A(k, j);
      A(i, j) = sum;
      if (SCALE(i) * std::fabs(sum) > big) {
        big = SCALE(i) * std::fabs(sum);
        imax = i;
      }
    }
    if (!(big > kSingular)) {
      IERR = 1;
      return;
    }
    if (imax != j) {
      for (int k = 1; k <= N; ++k) std::swap(A(imax, k), A(j, k));
      std::swap(SCALE(imax), SCALE(j));
    }
    INDX(j) = imax;
    for (int i = j + 1; i <= N; ++i) A(i, j) /= A(j, j);
  }
}

void LUSBST(const double* A_, const int& LDA, const int& N, const int* INDX_, double* B_) {
  F2<const double> A(A_, LDA);
  F1<const int> INDX(INDX_, N);
  F1<double> B(B_, N);
  for (int i = 1; i <= N; ++i) {
    const int ip = INDX(i);
    double sum = B(ip);
    B(ip) = B(i);
    for (int j = 1; j < i; ++j) sum -= A(i, j) * B(j);
    B(i) = sum;
  }
  for (int i = N; i >= 1; --i) {
    double sum = B(i);
    for (int j = i + 1; j <= N; ++j) sum -= A(i, j) * B(j);
    B(i) = sum / A(i, i);
  }
}

void MEMMOD(const double& XH, const double& YH, const double& S, const double* GAM_,
            const double* SIG_, double* R_) {
  F1<const double> GAM(GAM_, 3), SIG(SIG_, 3);
  F2<double> R(R_, 3, 9);
  ZEROD(R_, 27);
  const double x = XH, y = YH;
  R(1, 1) = 1.0;
  R(2, 2) = 1.0;
  R(1, 3) = -y;
  R(2, 3) = x;
  R(3, 3) = S;
  R(1, 4) = x;
  R(2, 5) = y;
  R(1, 6) = y;
  R(2, 6) = x;
  for (int j = 1; j <= 3; ++j) {
    const double g = GAM(j), s = SIG(j);
    const double a = -s * g * g / 2, b = g * g * g, c = s * s * s / 2 + s * g * g;
    const double d = -s * s * g - g * g * g / 2, e = -s * s * s, f = g * s * s / 2;
    R(1, 6 + j) = a * x * x + b * x * y + c * y * y;
    R(2, 6 + j) = d * x * x + e * x * y + f * y * y;
    R(3, 6 + j) = -S * (g * x + s * y);
  }
}

void MEMGIN(const double* XHC_, const double* YHC_, const double& S, const double* GAM,
            const double* SIG, double* GINV_, int& IERR) {
  F1<const double> XHC(XHC_, 3), YHC(YHC_, 3);
  F2<double> GINV(GINV_, 9, 9);
  double g_[81], r_[27];
  F2<double> G(g_, 9, 9);
  F2<const double> R(r_, 3, 9);
  for (int j = 1; j <= 3; ++j) {
    MEMMOD(XHC(j), YHC(j), S, GAM, SIG, r_);
    for (int i = 1; i <= 3; ++i)
      for (int m = 1; m <= 9; ++m) G(3 * (j - 1) + i, m) = R(i, m);
  }
  int indx[9];
  const int n = 9;
  LUDCSP(g_, n, n, indx, IERR);
  if (IERR != 0) return;
  ZEROD(GINV_, 81);
  for (int j = 1; j <= 9; ++j) {
    GINV(j, j) = 1.0;
    LUSBST(g_, n, n, indx, &GINV(1, j));
  }
}

void SHLMPC(const double* XM_, const double* XP_, const double& FAC, const double& OFF,
            double* C_, double* V_, int& IERR) {
  F2<const double> XM(XM_, 3, 3);
  F1<const double> XP(XP_, 3);
  F2<double> C(C_, 6, 18);
  F1<double> V(V_, 6);
  ZEROD(C_, 108);
  ZEROD(V_, 6);
  IERR = 0;

  // A triangle without area has no frame: tested before anything is divided by it.
  double p[3], q[3], n[3], area2 = 0.0;
  for (int i = 1; i <= 3; ++i) {
    p[i - 1] = XM(i, 2) - XM(i, 1);
    q[i - 1] = XM(i, 3) - XM(i, 1);
  }
  CROSSP(p, q, n);
  VECPRS(n, n, area2, 3);
  if (!(area2 > 0.0) || !std::isfinite(area2)) {
    IERR = 1;
    return;
  }

  // Frame and local corners (0, 0), (x2, 0), (x3, y3).
  double e1[3], e2[3], e3[3], x2, x3, x23, y3, elen;
  const int option = 0, local = 1;
  LOCSYS(XM_, e1, e2, e3, x2, x3, x23, y3, area2, elen, option, local);
  const double twoA = area2, area = area2 / 2;
  const double xs[3] = {0.0, x2, x3}, ys[3] = {0.0, 0.0, y3};

  // Signed area coordinates of the record point.
  double d[3], dq[3], xi, eta, l2;
  for (int i = 1; i <= 3; ++i) d[i - 1] = XP(i) - XM(i, 1);
  VECPRS(d, e1, xi, 3);
  VECPRS(d, e2, eta, 3);
  CROSSP(d, q, dq);
  VECPRS(dq, e3, l2, 3);
  const double L[3] = {1.0 - l2 / twoA - eta / y3, l2 / twoA, eta / y3};

  // Quadratic functions (corners; sides 1-2, 2-3, 3-1) and their derivatives with respect to
  // L2 and L3, with L1 = 1 - L2 - L3.
  const double nc[3] = {L[0] * (2 * L[0] - 1), L[1] * (2 * L[1] - 1), L[2] * (2 * L[2] - 1)};
  const double ns[3] = {4 * L[0] * L[1], 4 * L[1] * L[2], 4 * L[2] * L[0]};
  const double nc2[3] = {-(4 * L[0] - 1), 4 * L[1] - 1, 0.0};
  const double ns2[3] = {4 * (L[0] - L[1]), 4 * L[2], -4 * L[2]};
  const double nc3[3] = {-(4 * L[0] - 1), 0.0, 4 * L[2] - 1};
  const double ns3[3] = {-4 * L[1], 4 * L[1], 4 * (L[0] - L[2])};

  // Side coefficients of sides 1-2, 2-3, 3-1.
  const Side sd[3] = {{1.0 / x2, 0.0, 0.25, 0.0, -0.5}, side(x2 - x3, -y3), side(x3, y3)};

  // Bending field H (5 x 9): rows w, theta x, theta y, d(theta x)/dx, d(theta y)/dy; columns
  // w, theta x, theta y of each master.
  double h_[45] = {};
  F2<double> H(h_, 5, 9);
  // Rows 2 and 3 of node k (0-based) for corner and side function values nck, nsk; f scales
  // the entries added to rows r2 and r3 (0 leaves a row out).
  const auto rotations = [&](int k, const double* ncv, const double* nsv, int r2, double f2, int r3,
                             double f3) {
    const int km = (k + 2) % 3, kp = k;  // the sides ending and starting at node k
    const Side &m = sd[km], &pl = sd[kp];
    const double nm = nsv[km], np = nsv[kp];
    const int c = 3 * k + 1;
    if (r2 > 0) {
      H(r2, c) += f2 * 1.5 * (m.d * nm - pl.d * np);
      H(r2, c + 1) += f2 * (ncv[k] - m.e * nm - pl.e * np);
      H(r2, c + 2) += f2 * (m.b * nm + pl.b * np);
    }
    if (r3 > 0) {
      H(r3, c) += f3 * 1.5 * (pl.a * np - m.a * nm);
      H(r3, c + 1) += f3 * (m.b * nm + pl.b * np);
      H(r3, c + 2) += f3 * (ncv[k] - m.c * nm - pl.c * np);
    }
  };
  for (int k = 0; k < 3; ++k) {
    const int c = 3 * k + 1;
    double sy = 0.0, sx = 0.0;
    for (int j = 0; j < 3; ++j) {
      sy += L[j] * (ys[k] - ys[j]);
      sx += L[j] * (xs[k] - xs[j]);
    }
    H(1, c) = L[k];
    H(1, c + 1) = L[k] / 2 * sy;
    H(1, c + 2) = L[k] / 2 * sx;
    rotations(k, nc, ns, 2, 1.0, 3, 1.0);
    rotations(k, nc2, ns2, 4, y3 / twoA, 5, -x3 / twoA);
    rotations(k, nc3, ns3, 0, 0.0, 5, x2 / twoA);
  }

  // Membrane interpolation M = R(x, y) G^-1 (3 x 9; columns u, v, theta z of each master).
  const double s = 1.0 / std::sqrt(area);
  const double xbar = (x2 + x3) / 3, ybar = y3 / 3;
  double xhc[3], yhc[3], gam[3], sig[3];
  for (int j = 0; j < 3; ++j) {
    xhc[j] = s * (xs[j] - xbar);
    yhc[j] = s * (ys[j] - ybar);
    const double r = std::sqrt(xhc[j] * xhc[j] + yhc[j] * yhc[j]);
    gam[j] = -xhc[j] / r;
    sig[j] = -yhc[j] / r;
  }
  double ginv_[81], r_[27], m_[27];
  MEMGIN(xhc, yhc, s, gam, sig, ginv_, IERR);
  if (IERR != 0) {
    IERR = 2;
    return;
  }
  const double xh = s * (xi - xbar), yh = s * (eta - ybar);
  MEMMOD(xh, yh, s, gam, sig, r_);
  const int three = 3, nine = 9;
  MATPRD(r_, ginv_, m_, three, nine, nine);
  F2<const double> M(m_, 3, 9);

  // Local coefficients: columns u, v, w, theta x, theta y, theta z of each master.
  double cl_[108] = {};
  F2<double> CL(cl_, 6, 18);
  const double t = OFF;
  for (int k = 1; k <= 3; ++k) {
    const int c = 6 * (k - 1);
    const int mu[3] = {c + 1, c + 2, c + 6}, hw[3] = {c + 3, c + 4, c + 5};
    for (int e = 0; e < 3; ++e) {
      const int mc = 3 * (k - 1) + 1 + e;
      CL(1, mu[e]) = M(1, mc);
      CL(2, mu[e]) = M(2, mc);
      CL(6, mu[e]) = M(3, mc);
      CL(1, hw[e]) = -t * H(3, mc);
      CL(2, hw[e]) = t * H(2, mc);
      CL(3, hw[e]) = H(1, mc);
      CL(4, hw[e]) = H(2, mc);
      CL(5, hw[e]) = H(3, mc);
      CL(6, hw[e]) = -(t / 2) * (H(4, mc) + H(5, mc));
    }
  }

  // Global axes: every 3 x 3 block Q becomes R3 Q R3' with R3 = [e1 e2 e3].
  double r3_[9], r3t_[9], q_[9], w_[9], g_[9];
  VECCPY(e1, &r3_[0], three);
  VECCPY(e2, &r3_[3], three);
  VECCPY(e3, &r3_[6], three);
  const int transpose = 1;
  MTRANS(r3_, r3t_, three, three, transpose);
  F2<double> Q(q_, 3, 3);
  F2<const double> GB(g_, 3, 3);
  for (int rb = 0; rb < 2; ++rb)
    for (int cb = 0; cb < 6; ++cb) {
      for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) Q(i, j) = CL(3 * rb + i, 3 * cb + j);
      MATPRD(r3_, q_, w_, three, three, three);
      MATPRD(w_, r3t_, g_, three, three, three);
      for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) C(3 * rb + i, 3 * cb + j) = GB(i, j);
    }
  for (int i = 1; i <= 3; ++i) V(i) = FAC * OFF * e3[i - 1];
}
