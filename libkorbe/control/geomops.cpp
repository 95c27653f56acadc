// Rotation and geometry routines.
#include "control/geomops.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "unitio/fview.h"

namespace {

using Vec3 = std::array<double, 3>;

// Copies the three components into a value. The routines below load their inputs before storing,
// which is what lets an output share storage with an input.
Vec3 load(const double* p_) {
  F1<const double> p(p_);
  return {p(1), p(2), p(3)};
}
void store(const Vec3& v, double* p_) {
  F1<double> p(p_);
  p(1) = v[0];
  p(2) = v[1];
  p(3) = v[2];
}
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Length and direction of v: when v.v > 0, |v| and v / |v|; otherwise v.v (0) and v itself.
void unitOf(const Vec3& v, double& len, Vec3& u) {
  const double s = dot(v, v);
  if (s > 0.0) {
    len = std::sqrt(s);
    u = {v[0] / len, v[1] / len, v[2] / len};
  } else {
    len = s;
    u = v;
  }
}

// Gauss-Legendre abscissae of the n-point rule (n = 1..5), increasing.
std::array<double, 5> gaussPoints(int n) {
  // Entries past n stay zero. The default branch is the five-point rule, since StationTable asks
  // for n = 1 to 5.
  switch (n) {
    case 1: return {0.0};
    case 2: return {-1.0 / std::sqrt(3.0), 1.0 / std::sqrt(3.0)};
    case 3: return {-std::sqrt(0.6), 0.0, std::sqrt(0.6)};
    case 4: {
      const double a = std::sqrt(3.0 / 7.0 - 2.0 / 7.0 * std::sqrt(1.2));
      const double b = std::sqrt(3.0 / 7.0 + 2.0 / 7.0 * std::sqrt(1.2));
      return {-b, -a, a, b};
    }
    default: {
      const double a = std::sqrt(5.0 - 2.0 * std::sqrt(10.0 / 7.0)) / 3.0;
      const double b = std::sqrt(5.0 + 2.0 * std::sqrt(10.0 / 7.0)) / 3.0;
      return {-b, -a, 0.0, a, b};
    }
  }
}

// Value and first derivative at x of the i-th Lagrange polynomial through the n points g.
void lagrange(const std::array<double, 5>& g, int n, int i, double x, double& l, double& dl) {
  l = 1.0;
  dl = 0.0;
  for (int m = 0; m < n; ++m) {
    if (m == i) continue;
    const double d = g[i] - g[m];
    // Product rule for one more factor (x - g[m]) / d. It needs l without that factor, so dl must
    // be updated before l.
    dl = dl * (x - g[m]) / d + l / d;
    l = l * (x - g[m]) / d;
  }
}

// The interpolation table T(1..54): weights from n Gauss stations to the points -1/sqrt(3)
// and +1/sqrt(3), each rounded to single precision; derivative weights 24 entries later.
struct StationTable {
  double t[54] = {};
  StationTable() {
    F1<double> T(t, 54);
    // Weights of rule n fill 2n entries after first[n - 1]: n = 3 takes T(7..12), n = 5 takes
    // T(21..30). Rules 1 and 2 share T(3), which is 1 for both, because the first target is itself
    // a station of the two-point rule.
    const int first[5] = {1, 2, 6, 12, 20};
    const double target[2] = {-1.0 / std::sqrt(3.0), 1.0 / std::sqrt(3.0)};
    for (int n = 1; n <= 5; ++n) {
      const std::array<double, 5> g = gaussPoints(n);
      for (int tp = 1; tp <= 2; ++tp) {
        for (int i = 1; i <= n; ++i) {
          double l, dl;
          lagrange(g, n, i - 1, target[tp - 1], l, dl);
          const int k = first[n - 1] + (tp - 1) * n + i;
          T(k) = static_cast<float>(l);
          // The derivatives fill T(31..54). Those of n = 1 and 2 would land on T(26..30), which
          // belong to the values of n = 5, so they are not stored.
          if (n >= 3) T(k + 24) = static_cast<float>(dl);
        }
      }
    }
  }
};

}  // namespace

void CROSSP(const double* A, const double* B, double* W) { store(cross(load(A), load(B)), W); }

void VNORML(const double* X_, double* Y_, double& R, const int& N) {
  F1<const double> X(X_);
  F1<double> Y(Y_);
  const int n = N;
  double s = 0.0;
  for (int i = 1; i <= n; ++i) s += X(i) * X(i);
  // A zero vector is divided by 1, which avoids 0/0 and makes Y a copy of X. The sum is complete
  // before Y is written, so Y may be X.
  const double d = s > 0.0 ? std::sqrt(s) : 1.0;
  for (int i = 1; i <= n; ++i) Y(i) = X(i) / d;
  R = s > 0.0 ? d : s;
}

void ROTMAT(const double* X_, const double* AN_, const double& ANG, double* Y) {
  const Vec3 x = load(X_), an = load(AN_);
  const Vec3 p = cross(an, x);
  const Vec3 q = cross(an, p);
  // For a unit axis, q is minus the part of X normal to AN, hence the factor 1 - cos. With AN =
  // (0, 0, 1), X = (1, 0, 5) and a quarter turn, p = (0, 1, 0) and q = (-1, 0, 0), giving Y = (0,
  // 1, 5).
  const double s = std::sin(ANG), c = 1.0 - std::cos(ANG);
  store({x[0] + s * p[0] + c * q[0], x[1] + s * p[1] + c * q[1], x[2] + s * p[2] + c * q[2]}, Y);
}

void ROTAXS(const double* AN_, const double* X_, double* Y, double* Z, const double& ANG) {
  const Vec3 an = load(AN_), x = load(X_);
  const Vec3 p = cross(an, x);
  const double c = std::cos(ANG), s = std::sin(ANG);
  // There is no term for a component along AN: such a part of X would be scaled by cos(ANG)
  // instead of being kept, so X must be perpendicular to the axis.
  const Vec3 y = {c * x[0] + s * p[0], c * x[1] + s * p[1], c * x[2] + s * p[2]};
  store(y, Y);
  store(cross(an, y), Z);
}

void ROTCOM(const double* R1_, const double* R2_, double* R_) {
  constexpr double kTurn = 6.2831853071796;
  // Slightly less than half of kTurn, so a difference of exactly half a turn adds no whole turn
  // below.
  constexpr double kHalf = 3.1259628393928365;  // kTurn * 100 / 201
  const Vec3 r1 = load(R1_), r2 = load(R2_);
  const Vec3 sum = {r1[0] + r2[0], r1[1] + r2[1], r1[2] + r2[2]};
  double t1, t2;
  Vec3 m1, m2;
  unitOf(r1, t1, m1);
  unitOf(r2, t2, m2);
  // Rotations about one axis simply add. If just one vector is zero, its direction is zero too,
  // the dot product is 0, and the quaternion product below reduces to the other rotation.
  if (std::fabs(t1) + std::fabs(t2) < 1e-6 || std::fabs(dot(m1, m2)) >= 1.0) {
    store(sum, R_);
    return;
  }
  double rho;
  Vec3 u;
  unitOf(sum, rho, u);

  // Product of the unit quaternions (c2, b) and (c1, a).
  const double s1 = std::sin(t1 / 2), c1 = std::cos(t1 / 2);
  const double s2 = std::sin(t2 / 2), c2 = std::cos(t2 / 2);
  const Vec3 a = {s1 * m1[0], s1 * m1[1], s1 * m1[2]};
  const Vec3 b = {s2 * m2[0], s2 * m2[1], s2 * m2[2]};
  const Vec3 ab = cross(a, b);
  // The sign of the cross term fixes the order, R1 first and then R2; a plus sign would compose
  // them the other way round.
  const Vec3 v = {c2 * a[0] + c1 * b[0] - ab[0], c2 * a[1] + c1 * b[1] - ab[1],
                  c2 * a[2] + c1 * b[2] - ab[2]};
  const double vv = dot(v, v);
  const double vl = vv > 0.0 ? std::sqrt(vv) : 1.0;
  Vec3 axis = {v[0] / vl, v[1] / vl, v[2] / vl};

  // The angle from both parts of the product quaternion: accurate also when the two
  // rotations nearly cancel (q0 close to 1), where acos(q0) loses half the digits.
  const double q0 = c1 * c2 - dot(a, b);
  double phi = 2.0 * std::atan2(std::sqrt(vv), q0);
  // Reversing axis and angle together leaves the rotation unchanged. It puts the axis on the side
  // of the plain sum, so that rho and phi are measured in the same sense.
  if (dot(u, axis) < 0.0) {
    axis = {-axis[0], -axis[1], -axis[2]};
    phi = -phi;
  }
  // Whole turns towards the length of the plain sum.
  const double t = rho - phi;
  // Example: R1 = 0 and |R2| = 7 give phi = 5.566 about the reversed axis, hence -5.566 after the
  // flip. Then t = 12.566, k = 2, and phi returns to 7.
  const double k = std::trunc(t >= 0.0 ? (t + kHalf) / kTurn : (t - kHalf) / kTurn);
  phi += k * kTurn;
  store({phi * axis[0], phi * axis[1], phi * axis[2]}, R_);
}

void TENROT(const double* T_, double* TOUT_, const double& ANG, const int& IDIR,
            const int& ITYPE) {
  const Vec3 t = load(T_);
  const double ang = IDIR == 2 ? -ANG : ANG;
  const double c = std::cos(ang), s = std::sin(ang);
  const double xx = t[0], yy = t[1], xy = t[2];
  // Engineering shear is twice the tensor shear, so its weight is halved in the normal terms and
  // doubled in the shear term. For (1, 0, 0) turned by 45 degrees the strain form gives (0.5, 0.5,
  // -1) and the stress form (0.5, 0.5, -0.5).
  if (ITYPE == 1) {
    store({xx * c * c + yy * s * s + c * s * xy, xx * s * s + yy * c * c - c * s * xy,
           2.0 * c * s * (yy - xx) + (c * c - s * s) * xy},
          TOUT_);
  } else {
    store({xx * c * c + yy * s * s + 2.0 * c * s * xy, xx * s * s + yy * c * c - 2.0 * c * s * xy,
           c * s * (yy - xx) + (c * c - s * s) * xy},
          TOUT_);
  }
}

void ANGLE(const double* S_, double& SMAX, double& SMIN, double& THETA) {
  const Vec3 s = load(S_);
  const double m = (s[0] + s[1]) * 0.5;
  double h = (s[0] - s[1]) * 0.5;
  // Mohr's circle: m is the centre and r the radius. S = (3, 1, 1) gives m = 2 and r = 1.414, so
  // SMAX = 3.414, SMIN = 0.586 and THETA = pi/8.
  const double r = std::sqrt(h * h + s[2] * s[2]);
  SMAX = m + r;
  SMIN = m - r;
  // A zero h of either sign becomes +1e-40, so equal normal values give THETA = 0 without shear
  // and pi/4 with positive shear.
  if (std::fabs(h) < 1e-40) h = h < 0.0 ? -1e-40 : 1e-40;
  THETA = std::atan2(s[2], h) * 0.5;
}

void TABACC(const double* V_, double* R_, const int& LDV, const int& NROWS, const int& IOFF,
            const int& NCOLS) {
  static const StationTable table;
  F1<const double> T(table.t, 54);
  const int ncols = NCOLS, nrows = NROWS, ioff = IOFF;
  F1<double> R(R_);
  // Clearing comes before the early return, so an empty request still yields zeros. R must hold at
  // least seven values even when NCOLS is smaller.
  for (int j = 1; j <= 7 || j <= ncols; ++j) R(j) = 0.0;
  if (nrows <= 0 || ncols <= 0) return;
  F2<const double> V(V_, LDV);
  for (int i = 1; i <= nrows; ++i) {
    const double w = T(ioff + i);
    for (int j = 1; j <= ncols; ++j) R(j) += V(j, i) * w;
  }
}

void MAXDSP(const int* ID_, const int* IDOF_, const double* U_, double& VMAX, int& NODE,
            int& IDIR, int& IEQ, const int& NN, const int& NDOF) {
  const int nn = NN, ndof = NDOF;
  F1<const int> IDOF(IDOF_);
  F1<const double> U(U_);
  double vmax = 0.0;
  if (nn > 0 && ndof > 0) {
    F2<const int> ID(ID_, ndof);
    for (int i = 1; i <= nn; ++i) {
      for (int j = 1; j <= ndof; ++j) {
        const int e = ID(j, i);
        if (e <= 0 || IDOF(j) < 1 || IDOF(j) > 3) continue;
        // With >= and a start of 0, an all-zero U still selects a freedom, the last one that
        // qualifies.
        if (std::fabs(U(e)) >= std::fabs(vmax)) {
          vmax = U(e);
          NODE = i;
          IDIR = j;
          IEQ = e;
        }
      }
    }
  }
  VMAX = vmax;
}

void OBSNOD(const int* LABEL_, const int* ID_, const double* U, const int& NN, const int& NDOF,
            const int* IDOF, const int& /*NEQ*/, int& IEQ, int& ITOPT, int& LIMEQ1,
            int& LIMEQ2) {
  const int nn = NN, ndof = NDOF;
  if (LIMEQ1 > 0 && LIMEQ2 >= 1 && LIMEQ2 <= ndof && nn > 0) {
    F1<const int> LABEL(LABEL_);
    F2<const int> ID(ID_, ndof);
    for (int i = 1; i <= nn; ++i) {
      if (LABEL(i) != LIMEQ1) continue;
      LIMEQ1 = i;
      // The magnitude is taken, so a negative ID entry also satisfies the request, whereas MAXDSP
      // skips it. Zero means no equation and leads to the automatic choice below.
      IEQ = static_cast<int>(std::llabs(static_cast<int64_t>(ID(LIMEQ2, i))));
      if (IEQ != 0) return;
      break;
    }
  }
  if (ITOPT == 2) ITOPT = 3;
  double vmax;
  // MAXDSP leaves its node, direction and equation outputs untouched when nothing qualifies, so
  // these zeros are then what the caller receives.
  int node = 0, dir = 0, eq = 0;
  MAXDSP(ID_, IDOF, U, vmax, node, dir, eq, NN, NDOF);
  LIMEQ1 = node;
  LIMEQ2 = dir;
  IEQ = eq;
}
