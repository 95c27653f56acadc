// Kernels of the space-frame element: geometric-set reader, element set-up, station frame
// and co-rotation, Hermite twist functions, strain, gradient and mass interpolation matrices,
// section stiffness, resultants and geometric stiffness.
#include "elements/framekern.h"

#include <algorithm>
#include <cmath>

#include "control/geomops.h"
#include "control/matops.h"
#include "elements/frame.h"
#include "elements/gaussrule.h"
#include "elements/truss.h"

namespace frame {

// Halves round away from zero, so 2.5 gives 3.
int roundWord(double v) {
  // NaN is the one value unequal to itself; it becomes 0 here because both limit tests below would
  // let it through to lround.
  if (!(v == v)) return 0;
  // The limit lies below the largest 32-bit int, 2147483647, so the casts of the clamped value
  // cannot overflow.
  constexpr double kLimit = 2.0e9;
  if (v > kLimit) return static_cast<int>(kLimit);
  if (v < -kLimit) return -static_cast<int>(kLimit);
  return static_cast<int>(std::lround(v));
}

double unit3(double* v) {
  const double r = std::sqrt(dot3(v, v));
  if (r > 0.0)
    for (int i = 0; i < 3; ++i) v[i] /= r;
  return r;
}

// The counts are read once because the later positions depend on them. With 3 points and 2
// segments the segment input starts at words 21 and 26 and P_ is 9 + 10 + 12 = 31, the word just
// after it.
Section::Section(const double* set, int ngq) : g_(set, ngq), ngq_(ngq) {
  iwrp_ = roundWord(g_(5));
  nmd_ = roundWord(g_(6));
  nsg_ = roundWord(g_(7));
  P_ = 3 * nmd_ + 5 * nsg_ + 12;
}

int64_t Section::fibreCount() const {
  int64_t n = 0;
  // The product is widened to 64 bits before multiplying, so large station and layer counts do not
  // overflow an int.
  for (int j = 1; j <= nsg_; ++j)
    if (carries(j)) n += int64_t{nstat(j)} * nlayr(j);
  return n;
}

Section::Wall Section::wall(int j) const {
  Wall w;
  w.h = thickness(j), w.L = length(j), w.Q = q(j), w.R = r(j);
  w.sA = s(ia(j)), w.tA = t(ia(j)), w.sB = s(ib(j)), w.tB = t(ib(j));
  w.wA = wa(j), w.wB = wb(j);
  w.d = w.h * w.h / 12.0;
  w.nst = nstat(j), w.nly = nlayr(j);
  // Quadratic form of the section inertias in the wall's direction values. With ISS = ITT = I, IST
  // = 0 and Q^2 + R^2 = 1 it is I, and the across factor becomes c5^2 A d / I.
  const double den = iss() * w.Q * w.Q + itt() * w.R * w.R + 2.0 * ist() * w.Q * w.R;
  w.across = den > 0.0 ? c5() * c5() * area() * w.d / den : 0.0;
  return w;
}

void BMORNT(const Section& sec, const double* X0_, const int& NNOD, double* E) {
  F2<const double> X0(X0_, 3);
  double d[3], a[3];
  for (int c = 1; c <= 3; ++c) {
    d[c - 1] = X0(c, 2) - X0(c, 1);
    a[c - 1] = sec.word(1 + c) - X0(c, 1);
  }
  // The chord crossed with the vector to the attitude point; it vanishes when that point lies on
  // the chord.
  cross3(d, a, E);
  unit3(E);
  if (NNOD == 3) {
    double m[3], n[3];
    for (int c = 1; c <= 3; ++c) m[c - 1] = X0(c, 3) - X0(c, 1);
    cross3(m, d, n);
    const double dd = dot3(d, d);
    const double rn = std::sqrt(dot3(n, n));
    // rn / dd is the distance of node 3 from the chord divided by the chord length. Below the
    // limit the normal n would be mostly rounding noise, so the attitude vector stays.
    if (dd > 0.0 && rn / dd >= kChord) {
      unit3(n);
      // A zero E gives a dot product of 0 and hence the sign +1, so a curved three-node element
      // gets an orientation even with its attitude point on the chord.
      const double sign = dot3(E, n) < 0.0 ? -1.0 : 1.0;
      for (int c = 0; c < 3; ++c) E[c] = sign * n[c];
    }
  }
}

bool frameSetup(const Section& sec, const double* X_, const double* U_, int NNOD, int NLOPT,
                Setup& su) {
  F2<const double> X(X_, 3);
  F2<const double> U(U_, 7);
  F2<double> X0(su.X0, 3);
  // For NLOPT > 2 the coordinates passed in are treated as already displaced, so the translations
  // are taken off to recover the reference shape.
  for (int j = 1; j <= NNOD; ++j)
    for (int c = 1; c <= 3; ++c) X0(c, j) = NLOPT > 2 ? X(c, j) - U(c, j) : X(c, j);
  BMORNT(sec, su.X0, NNOD, su.e);
  su.iwrp = sec.iwrp();
  su.nsg = sec.nsg();
  su.ps = sec.ssc();
  su.pt = sec.tsc();
  const double A = sec.area();
  su.rbar2 = A > 0.0 ? (sec.iss() + sec.itt()) / A : 0.0;
  su.kT = 4.0;
  if (sec.nsg() == 1) {
    const double h = sec.thickness(1), L = sec.length(1);
    // The side ratio is taken as a value not above 1, whichever side is longer. For h = 1, L = 10
    // the factor is 4 - 0.231 = 3.769; a square gives 1.687. medianSection multiplies it by L h^3
    // / 12, so a very thin strip tends to L h^3 / 3.
    if (h > 0.0 && L > 0.0) su.kT = 4.0 - kStrip * std::min(h / L, L / h);
  }
  return dot3(su.e, su.e) > 0.0;
}

// For NLOPT above 1 the rotations in U are read for the mean rotation and then U is overwritten,
// so a call for another point needs the original U again.
bool stationFrame(const double* X_, const double* X0_, double* U_, const double* N_, const double* DN_,
                  const double* e, double PHI, int NNOD, int NLOPT, Point& p) {
  F2<const double> X(X_, 3), X0(X0_, 3);
  F2<double> U(U_, 7);
  F1<const double> N(N_), DN(DN_);
  double xd[3] = {}, x0d[3] = {};
  for (int j = 1; j <= NNOD; ++j)
    for (int c = 1; c <= 3; ++c) {
      xd[c - 1] += DN(j) * X(c, j);
      x0d[c - 1] += DN(j) * X0(c, j);
    }
  p.J = std::sqrt(dot3(xd, xd));
  p.J0 = std::sqrt(dot3(x0d, x0d));
  // Written as a negation so that a NaN length is rejected together with a zero one, before the
  // divisions by J0.
  if (!(p.J0 > 0.0)) return false;
  double e10[3], e20[3], e30[3];
  for (int c = 0; c < 3; ++c) {
    e10[c] = x0d[c] / p.J0;
    // If the element has collapsed at this point there is no current tangent, and the reference
    // one stands in for it.
    p.t[c] = p.J > 0.0 ? xd[c] / p.J : e10[c];
  }
  ROTAXS(e10, e, e20, e30, PHI);
  for (int j = 1; j <= NNOD; ++j) {
    p.N[j - 1] = N(j);
    // The derivatives are per unit of reference length, J0, even when the current length J
    // differs.
    p.dN[j - 1] = DN(j) / p.J0;
  }
  p.k1 = p.k2 = 0.0;
  if (NNOD == 3) {
    double x0dd[3];
    for (int c = 1; c <= 3; ++c)
      x0dd[c - 1] = (X0(c, 1) + X0(c, 2) - 2.0 * X0(c, 3)) / (p.J0 * p.J0);
    p.k1 = -dot3(x0dd, e30);
    p.k2 = dot3(x0dd, e20);
  }
  std::copy(e10, e10 + 3, p.e1);
  std::copy(e20, e20 + 3, p.e2);
  std::copy(e30, e30 + 3, p.e3);
  // With small rotations the reference frame is kept and U stays as given.
  if (NLOPT <= 1) return true;

  // Large rotations: the frame follows the mean rotation of the nodes, and the displacements
  // become those relative to the rigid motion of the point.
  double th[3] = {};
  for (int j = 1; j <= NNOD; ++j)
    for (int c = 1; c <= 3; ++c) th[c - 1] += N(j) * U(3 + c, j);
  const double mag = std::sqrt(dot3(th, th));
  // Below this size the axis th / mag cannot be formed reliably, so the point is treated as
  // unrotated: reference frame, U unchanged.
  if (mag < kTinyRotation) return true;
  double n[3] = {th[0] / mag, th[1] / mag, th[2] / mag};
  double a[3], b[3];
  ROTMAT(e10, n, mag, a);
  ROTMAT(e20, n, mag, b);
  // The first axis is the actual current tangent and not the rotated e10, so the other two must be
  // tilted to stay perpendicular to it.
  std::copy(p.t, p.t + 3, p.e1);
  const double at = dot3(a, p.t);
  // Rounding can lift the cosine to 1 or above when a and t coincide. Their cross product then
  // gives no usable axis, so e2 is built from (a x b) x t instead.
  if (at >= 1.0) {
    double ab[3];
    cross3(a, b, ab);
    cross3(ab, p.t, p.e2);
    unit3(p.e2);
  } else {
    // The angle from a to t, taken from both its sine and cosine so that it stays accurate
    // when a and t nearly coincide.
    double ax[3];
    cross3(a, p.t, ax);
    // unit3 does two jobs here: it normalises the rotation axis and returns its former length, the
    // sine of the angle.
    const double sn = unit3(ax);
    ROTMAT(b, ax, std::atan2(sn, at), p.e2);
  }
  cross3(p.e1, p.e2, p.e3);
  double T_[9];
  F2<double> T(T_, 3);
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      T(i + 1, k + 1) = p.e1[i] * e10[k] + p.e2[i] * e20[k] + p.e3[i] * e30[k];
  double axis[3], phr = 0.0;
  ROTVEC(T_, axis, phr);
  // ROTVEC returns an angle from 0 to pi, so a rotation beyond pi comes back about the opposite
  // axis. Turning the axis to the side of the mean rotation makes the angle negative, which the
  // turn count below relies on.
  if (dot3(axis, n) < 0.0) {
    for (double& v : axis) v = -v;
    phr = -phr;
  }
  const double d = mag - phr;
  // Restores the full turns that a matrix cannot show. For a mean rotation of 4 rad, T gives 2.283
  // about the reversed axis, so phr = -2.283, d = 6.283 and k = trunc(9.409 / 6.283) = 1; the
  // total is again 4.
  const double k = std::trunc(d >= 0.0 ? (d + kTurnMargin) / kTwoPi : (d - kTurnMargin) / kTwoPi);
  // The minus sign makes rho the inverse of the rigid rotation, to be compounded with the nodal
  // rotations.
  const double scale = -(phr + k * kTwoPi);
  const double rho[3] = {axis[0] * scale, axis[1] * scale, axis[2] * scale};
  double x0m[3] = {};
  for (int j = 1; j <= NNOD; ++j)
    for (int c = 1; c <= 3; ++c) x0m[c - 1] += N(j) * X0(c, j);
  for (int j = 1; j <= NNOD; ++j) {
    double r[3];
    ROTCOM(rho, &U(4, j), r);
    for (int c = 1; c <= 3; ++c) U(3 + c, j) = r[c - 1];
    double rel[3];
    for (int c = 1; c <= 3; ++c) rel[c - 1] = X0(c, j) - x0m[c - 1];
    // Node position less the rotated reference arm from the station. The station's own position
    // remains as an equal offset at the nodes; BMRSTR multiplies translations by dN alone, which
    // sums to zero over the nodes, so the offset causes no strain.
    for (int c = 1; c <= 3; ++c)
      U(c, j) = X(c, j) - (T(c, 1) * rel[0] + T(c, 2) * rel[1] + T(c, 3) * rel[2]);
  }
  return true;
}

void hermite(int NNOD, double x, Hermite& h) {
  const double x2 = x * x, x3 = x2 * x, x4 = x3 * x, x5 = x4 * x;
  // Cubic functions with nodes at xi = -1 and +1. At x = -1, HT[0] = (-1 + 3 + 2) / 4 = 1 and
  // DHP[0] = (3 + 2 - 1) / 4 = 1, while the remaining values and slopes are zero there.
  if (NNOD == 2) {
    h.HT[0] = (x3 - 3.0 * x + 2.0) / 4.0;
    h.HP[0] = (x3 - x2 - x + 1.0) / 4.0;
    h.HT[1] = (-x3 + 3.0 * x + 2.0) / 4.0;
    h.HP[1] = (x3 + x2 - x - 1.0) / 4.0;
    h.DHT[0] = -0.75 * (1.0 - x2);
    h.DHP[0] = (3.0 * x2 - 2.0 * x - 1.0) / 4.0;
    h.DHT[1] = 0.75 * (1.0 - x2);
    h.DHP[1] = (3.0 * x2 + 2.0 * x - 1.0) / 4.0;
    h.DDHT[0] = 1.5 * x;
    h.DDHP[0] = 1.5 * x - 0.5;
    h.DDHT[1] = -1.5 * x;
    h.DDHP[1] = 1.5 * x + 0.5;
    return;
  }
  // Fifth-order functions with node 3 at xi = 0; HT is 1 at its own node and HP has unit slope
  // there. A change to a function must be carried into its DH and DDH lines, which are written out
  // separately.
  h.HT[0] = x2 - 1.25 * x3 - 0.5 * x4 + 0.75 * x5;
  h.HP[0] = (x2 - x3 - x4 + x5) / 4.0;
  h.HT[1] = x2 + 1.25 * x3 - 0.5 * x4 - 0.75 * x5;
  h.HP[1] = (-x2 - x3 + x4 + x5) / 4.0;
  h.HT[2] = 1.0 - 2.0 * x2 + x4;
  h.HP[2] = x - 2.0 * x3 + x5;
  h.DHT[0] = (2.0 * x - 3.75 * x2) * (1.0 - x2);
  h.DHP[0] = (2.0 * x - 3.0 * x2 - 4.0 * x3 + 5.0 * x4) / 4.0;
  h.DHT[1] = (2.0 * x + 3.75 * x2) * (1.0 - x2);
  h.DHP[1] = (-2.0 * x - 3.0 * x2 + 4.0 * x3 + 5.0 * x4) / 4.0;
  h.DHT[2] = -4.0 * x + 4.0 * x3;
  h.DHP[2] = 1.0 - 6.0 * x2 + 5.0 * x4;
  h.DDHT[0] = 2.0 - 7.5 * x - 6.0 * x2 + 15.0 * x3;
  h.DDHP[0] = (2.0 - 6.0 * x - 12.0 * x2 + 20.0 * x3) / 4.0;
  h.DDHT[1] = 2.0 + 7.5 * x - 6.0 * x2 - 15.0 * x3;
  h.DDHP[1] = (-2.0 - 6.0 * x + 12.0 * x2 + 20.0 * x3) / 4.0;
  h.DDHT[2] = -4.0 + 12.0 * x2;
  h.DDHP[2] = -12.0 * x + 20.0 * x3;
}

void BMSHPF(const int& NNOD, const int& N, const int& I, const int& IWRP, double& XI,
            double& W, double* H, double* DH, Hermite& HER) {
  SHPLIN(H, DH, W, NNOD, N, I);
  XI = kGaussPoint[N][I];
  if (IWRP == 1) hermite(NNOD, XI, HER);
}

bool BMSHPS(const int& NNOD, const int& N, const int& I, double& XI, double& W, double* H,
            double* DH) {
  // The range test comes before the table is touched, which is why a rejected point leaves the
  // outputs as they were.
  if (N < 1 || N > kGaussShortOrder || I < 1 || I > N) return false;
  Hermite none;
  const int noWarp = 0;
  BMSHPF(NNOD, N, I, noWarp, XI, W, H, DH, none);
  return true;
}

// These are the rows of strainMatrix written out as products with UL, without the station weights.
// The signs and pole terms must stay in step with BMROTT, or the strains no longer match the
// stiffness.
void BMRSTR(Point& P, const double* UL_, const int& NNOD, const double& PS, const double& PT) {
  F1<const double> UL(UL_, 7 * NNOD);
  double* e = P.strain;
  std::fill(e, e + 6, 0.0);
  for (int j = 1; j <= NNOD; ++j) {
    const double* u = &UL(7 * (j - 1) + 1);
    const double* th = &UL(7 * (j - 1) + 4);
    const double a = P.dN[j - 1], b = P.N[j - 1];
    e[0] += dot3(P.e1, u) * a;
    // A small rigid rotation about e3 tilts the axis: dot3(e2, u) a sums to the angle and dot3(e3,
    // th) b to the same angle, so the shear strain is zero as it must be.
    e[1] += (dot3(P.e2, u) - PT * dot3(P.e1, th)) * a - dot3(P.e3, th) * b;
    e[2] += (dot3(P.e3, u) + PS * dot3(P.e1, th)) * a + dot3(P.e2, th) * b;
    e[3] += dot3(P.e2, th) * a;
    e[4] += dot3(P.e3, th) * a;
    e[5] += dot3(P.e1, th) * a;
  }
}

// Adds to B without clearing it, so that the contributions of several reduced points accumulate;
// the caller zeroes the matrix first.
void BMROTT(double* B_, const int& IO, const double* E1_, const double* E2_, const double* E3_,
            const double& A, const double& BW, const double& PS, const double& PT) {
  F2<double> B(B_, 7);
  F1<const double> E1(E1_, 3), E2(E2_, 3), E3(E3_, 3);
  for (int c = 1; c <= 3; ++c) {
    const double e1 = E1(c), e2 = E2(c), e3 = E3(c);
    B(2, IO + 3 + c) -= e3 * BW + PT * e1 * A;
    B(3, IO + 3 + c) += e2 * BW + PS * e1 * A;
    B(4, IO + 3 + c) += e2 * A;
    B(5, IO + 3 + c) += e3 * A;
    B(6, IO + 3 + c) += e1 * A;
  }
}

namespace {

// The three interpolation matrices share one scheme: every reduced point adds its frame
// terms, weighted by its interpolation weight, into the node columns. ROWS is the row count
// and ADD adds the terms of node j at a point with a = w dN_j / ds, b = w N_j.
template <int ROWS, class ADD>
void interpolate(const Station& st, int NNOD, double* M_, ADD add) {
  F2<double> M(M_, ROWS);
  // The clear is needed because the terms are added. It also leaves at zero the rows that no term
  // reaches, such as row 7 of B without warping.
  std::fill(M_, M_ + ROWS * 7 * NNOD, 0.0);
  for (int k = 0; k < st.nred; ++k) {
    const Point& p = st.red[k];
    for (int j = 1; j <= NNOD; ++j)
      add(M, p, 7 * (j - 1), st.h[k] * p.dN[j - 1], st.h[k] * p.N[j - 1]);
  }
}

// With warping the twist is interpolated by the Hermite functions: rows R1 and R2 of the
// rotation columns become T1(j) e1 and T2(j) e1 (e1 the station tangent), the psi column of
// node j P1(j) and P2(j).
template <class COEF>
void twistRows(const Station& st, int NNOD, F2<double>& M, int R1, int R2, COEF coef) {
  // Assigns instead of adding, so it must run after interpolate: it replaces the reduced-point
  // twist terms in R1 with the Hermite ones. The translation columns of both rows keep their
  // zeros.
  for (int j = 1; j <= NNOD; ++j) {
    const int o = 7 * (j - 1);
    double T1, T2, P1, P2;
    coef(j - 1, T1, T2, P1, P2);
    for (int c = 1; c <= 3; ++c) {
      M(R1, o + 3 + c) = T1 * st.e1[c - 1];
      M(R2, o + 3 + c) = T2 * st.e1[c - 1];
    }
    M(R1, o + 7) = P1;
    M(R2, o + 7) = P2;
  }
}

}  // namespace

void lockingFactors(const Locking& lk, int NNOD, double R, double& p1, double& p2, double& u) {
  p1 = p2 = 1.0;
  u = 0.0;
  if (NNOD != 2 || !lk.on) return;
  // Rounding can push a direction value slightly past 1, for which acos would give NaN.
  const double beta = lk.alpha - std::acos(std::clamp(R, -1.0, 1.0));
  const double sb = std::sin(beta), cb = std::cos(beta);
  // The two factors act as a diagonal tensor turned by beta. At beta = 0, p1 = eta1, p2 = eta2 and
  // u = 0; at 45 degrees both are the average and u is half the difference. Equal factors give no
  // coupling.
  p1 = lk.eta1 * cb * cb + lk.eta2 * sb * sb;
  p2 = lk.eta1 * sb * sb + lk.eta2 * cb * cb;
  u = (lk.eta1 - lk.eta2) * sb * cb;
}

void BMSTRN(const Station& st, const double* B_, const double* EDIS_, const int& ND,
            double* EPS_) {
  F1<double> eps(EPS_, 7);
  for (int i = 1; i <= 7; ++i) eps(i) = 0.0;
  for (int i = 1; i <= 6; ++i)
    for (int k = 0; k < st.nred; ++k) eps(i) += st.h[k] * st.red[k].strain[i - 1];
  if (st.warp) {
    const F2<const double> B(B_, 7, ND);
    const F1<const double> EDIS(EDIS_, ND);
    // The rate of twist summed from the reduced points is dropped here, since with warping it must
    // come from the same Hermite rows as B.
    eps(6) = eps(7) = 0.0;
    for (int i = 1; i <= ND; ++i) {
      eps(6) += B(6, i) * EDIS(i);
      eps(7) += B(7, i) * EDIS(i);
    }
  }
}

void BMSGEO(const Section& sec, const int& J, const double& SC, const double& TC,
            SegmentGeometry& G) {
  G.sA = sec.s(sec.ia(J)) - SC, G.tA = sec.t(sec.ia(J)) - TC;
  G.sB = sec.s(sec.ib(J)) - SC, G.tB = sec.t(sec.ib(J)) - TC;
  // The two end points must differ, because L divides the direction values below.
  G.L = std::hypot(G.sA - G.sB, G.tA - G.tB);
  // Q^2 + R^2 = 1. From A = (0, 0) to B = (0, 4) the wall runs along t and gives Q = 0, R = 1.
  G.Q = (G.sA - G.sB) / G.L, G.R = -(G.tA - G.tB) / G.L;
  G.tm = (G.tA + G.tB) / 2.0, G.sm = (G.sA + G.sB) / 2.0;
}

void BMSPRP(double* SET, const int& NGQ, const int& J, const double& WB) {
  const Section sec(SET, NGQ);
  F1<double> set(SET, NGQ);
  set(sec.segComputed(J) + 4) = WB;
  // Looks forward from J alone, so a branch receives its start value here only if it is listed
  // after the segment it leaves. Matching is by point position in the list, not by coordinates.
  for (int k = J + 1; k <= sec.nsg(); ++k)
    if (sec.ia(k) == sec.ib(J)) set(sec.segComputed(k) + 3) = WB;
}

void strainMatrix(const Station& st, int NNOD, double ps, double pt, double* B_) {
  interpolate<7>(st, NNOD, B_, [&](F2<double>& B, const Point& p, int o, double a, double b) {
    for (int c = 1; c <= 3; ++c) {
      B(1, o + c) += p.e1[c - 1] * a;
      B(2, o + c) += p.e2[c - 1] * a;
      B(3, o + c) += p.e3[c - 1] * a;
    }
    BMROTT(B_, o, p.e1, p.e2, p.e3, a, b, ps, pt);
  });
  if (!st.warp) return;
  F2<double> B(B_, 7);
  const double J = st.J0, jr = st.jratio;
  const Hermite& h = st.her;
  twistRows(st, NNOD, B, 6, 7, [&](int j, double& T1, double& T2, double& P1, double& P2) {
    T1 = h.DHT[j] / J;
    // Second derivative by arc length: the chain rule adds the term with jratio because the
    // Jacobian varies along a curved axis.
    T2 = (h.DDHT[j] - h.DHT[j] * jr) / (J * J);
    // No division by J, because the nodal psi is already a rate per unit length: its slope by xi
    // is J psi, and the two J cancel. At node 1 of a two-node element DHT is 0 and DHP[0] is 1, so
    // the rate of twist there equals psi.
    P1 = h.DHP[j];
    P2 = (h.DDHP[j] - h.DHP[j] * jr) / J;
  });
}

void gradientMatrix(const Station& st, int NNOD, double ps, double pt, double* G_) {
  // geometricStiffness addresses these rows by number: 1 to 3 the displacement gradients at the
  // pole, then value and rate in pairs for the rotations about e2, e3 and e1. Unlike the strain
  // rows, rows 2 and 3 carry no tilt term.
  interpolate<9>(st, NNOD, G_, [&](F2<double>& G, const Point& p, int o, double a, double b) {
    for (int c = 1; c <= 3; ++c) {
      const double e1 = p.e1[c - 1], e2 = p.e2[c - 1], e3 = p.e3[c - 1];
      G(1, o + c) += e1 * a;
      G(2, o + c) += e2 * a;
      G(3, o + c) += e3 * a;
      G(2, o + 3 + c) -= pt * e1 * a;
      G(3, o + 3 + c) += ps * e1 * a;
      G(4, o + 3 + c) += e2 * b;
      G(5, o + 3 + c) += e2 * a;
      G(6, o + 3 + c) += e3 * b;
      G(7, o + 3 + c) += e3 * a;
      G(8, o + 3 + c) += e1 * b;
      G(9, o + 3 + c) += e1 * a;
    }
  });
  if (!st.warp) return;
  F2<double> G(G_, 9);
  const double J = st.J0;
  const Hermite& h = st.her;
  twistRows(st, NNOD, G, 8, 9, [&](int j, double& T1, double& T2, double& P1, double& P2) {
    T1 = h.HT[j];
    T2 = h.DHT[j] / J;
    // Here the twist itself is wanted, so psi needs the factor J that strainMatrix could cancel.
    P1 = h.HP[j] * J;
    P2 = h.DHP[j];
  });
}

void massMatrix(const Station& st, int NNOD, double ps, double pt, double* NM_) {
  // Uses the interpolation values b and not the derivatives, as inertia depends on the motion
  // itself. The pole terms shift the transverse motion to (ps, pt).
  interpolate<7>(st, NNOD, NM_, [&](F2<double>& M, const Point& p, int o, double, double b) {
    for (int c = 1; c <= 3; ++c) {
      const double e1 = p.e1[c - 1], e2 = p.e2[c - 1], e3 = p.e3[c - 1];
      M(1, o + c) += e1 * b;
      M(2, o + c) += e2 * b;
      M(3, o + c) += e3 * b;
      M(2, o + 3 + c) -= pt * e1 * b;
      M(3, o + 3 + c) += ps * e1 * b;
      M(4, o + 3 + c) += e2 * b;
      M(5, o + 3 + c) += e3 * b;
      M(6, o + 3 + c) += e1 * b;
    }
  });
  if (!st.warp) return;
  F2<double> M(NM_, 7);
  const double J = st.J0;
  const Hermite& h = st.her;
  twistRows(st, NNOD, M, 6, 7, [&](int j, double& T1, double& T2, double& P1, double& P2) {
    T1 = h.HT[j];
    T2 = h.DHT[j] / J;
    P1 = h.HP[j];
    P2 = h.DHP[j];
  });
}

namespace {

// Copies the upper triangle down, so the section routines fill D(i, j) for i <= j and must call
// this last.
void symmetrise(F2<double>& D) {
  for (int j = 1; j <= 7; ++j)
    for (int i = j + 1; i <= 7; ++i) D(i, j) = D(j, i);
}

}  // namespace

void directSection(const Section& sec, double Ew, double Gw, double as, double at, double ast,
                   double* D_, double* W_) {
  F2<double> D(D_, 7);
  F1<double> W(W_);
  std::fill(D_, D_ + 49, 0.0);
  D(1, 1) = Ew * sec.word(14);
  D(1, 4) = Ew * sec.word(20);
  // A fibre's axial strain is e1 + t e4 - s e5, hence the minus sign wherever strain 5 couples
  // with another one.
  D(1, 5) = -Ew * sec.word(21);
  D(1, 7) = Ew * sec.word(25);
  D(4, 4) = Ew * sec.word(17);
  D(4, 5) = -Ew * sec.word(23);
  D(4, 7) = Ew * sec.word(26);
  D(5, 5) = Ew * sec.word(18);
  D(5, 7) = -Ew * sec.word(27);
  D(7, 7) = Ew * sec.word(24);
  // The shear areas come from the arguments and not from the set, since the caller may have
  // corrected them.
  D(2, 2) = Gw * as;
  D(3, 3) = Gw * at;
  D(2, 3) = Gw * ast;
  D(6, 6) = Gw * sec.word(19);
  for (int k = 1; k <= 4; ++k) W(k) = Ew * sec.word(27 + k);
  symmetrise(D);
}

void medianSection(const Section& sec, double E, double G, double TAU, double K1, double K2,
                   double CHI, double KT, double WJ, const Locking& lk, int NNOD, double* D_,
                   double* W_) {
  F2<double> D(D_, 7);
  F1<double> W(W_);
  std::fill(D_, D_ + 49, 0.0);
  for (int k = 1; k <= 4; ++k) W(k) = 0.0;
  const bool warp = sec.iwrp() != 0;
  const double c55 = sec.c5() * sec.c5();
  const double RMUL = sec.rmul();
  for (int j = 1; j <= sec.nsg(); ++j) {
    if (!sec.carries(j)) continue;
    const Section::Wall wl = sec.wall(j);
    const double h = wl.h, L = wl.L, Q = wl.Q, R = wl.R, d = wl.d;
    // Half the wall's stiffness, because two Gauss points share it; the shear and torsion terms,
    // formed once per wall, multiply by 2 to make up for this.
    const double cE = E * WJ * RMUL * L * h / 2.0, cG = G * WJ * RMUL * L * h / 2.0;

    // Shear: along the wall (jw) and across it (kw); the coupling u of two-node elements is
    // scaled by the across stiffness, as the fibre integration does.
    double jw = c55 * cG;
    double kw = cG * wl.across;
    double p1, p2, u;
    lockingFactors(lk, NNOD, R, p1, p2, u);
    u *= kw;
    jw *= p2;
    kw *= p1;
    // Turns the wall's own shear stiffness into the s and t axes. For Q = 1, R = 0 the wall runs
    // along s, and D22 = 2 jw, D33 = 2 kw, D23 = -2 u.
    D(2, 2) += 2.0 * (Q * Q * jw + R * R * kw - 2.0 * Q * R * u);
    D(3, 3) += 2.0 * (R * R * jw + Q * Q * kw + 2.0 * Q * R * u);
    D(2, 3) += 2.0 * (Q * R * (kw - jw) + (R * R - Q * Q) * u);

    // St. Venant torsion of the wall.
    D(6, 6) += 2.0 * KT * cG * (h > L ? L * L : h * h) / 12.0;

    // Two Gauss points along the wall.
    const double sm = (wl.sA + wl.sB) / 2.0, tm = (wl.tA + wl.tB) / 2.0, wm = (wl.wA + wl.wB) / 2.0;
    // Two points integrate the quadratic products along the wall exactly: for t from -1 to 1 they
    // sit at about 0.577 either side, and the mean of t^2 is 1/3.
    const double sh = (wl.sB - wl.sA) / 2.0 * kInvSqrt3, th = (wl.tB - wl.tA) / 2.0 * kInvSqrt3,
                 wh = (wl.wB - wl.wA) / 2.0 * kInvSqrt3;
    for (int side = -1; side <= 1; side += 2) {
      const double s = sm + side * sh, t = tm + side * th, w = wm + side * wh;
      const double rho2 = s * s + t * t;
      const double r2 = warp ? rho2 : 0.0;
      // Axial stretch of the fibre from curvature and warping; twist adds to it through the
      // metric. Without twist, K2 = 0.01 at s = 10 gives m = 0.9, so c is cE / 0.9.
      const double m = 1.0 - K2 * s + K1 * t + CHI * w;
      const double metric = m * m + TAU * TAU * r2;
      // A metric of zero, or NaN, would spoil the whole sum through the root, so the point is left
      // out.
      if (!(metric > 0.0)) continue;
      const double c = cE / std::sqrt(metric);
      D(1, 1) += c;
      D(1, 4) += c * t;
      D(1, 5) -= c * s;
      // A fibre at depth z in the wall lies at (s + R z, t + Q z). Over the thickness z averages
      // to 0 and z^2 to d, which turns t^2 into t^2 + Q^2 d; the other d terms arise the same way.
      D(4, 4) += c * (t * t + Q * Q * d);
      D(5, 5) += c * (s * s + R * R * d);
      D(4, 5) -= c * (s * t + Q * R * d);
      const double v = (r2 + d) * c, q = 2.0 * c * d * (R * s + Q * t);
      W(1) += t * v + Q * q;
      W(2) -= s * v + R * q;
      // The fourth term: the integral of r^4 (about the section origin), so that with W4 less
      // rbar^2 (D44 + D55) the pretwist stiffens the twist as the section's r^2 spread asks.
      W(4) += rho2 * (rho2 + d) * c;
      if (warp) {
        // Change of the sectorial coordinate per unit of depth z, so the warping terms also get
        // their share from the wall thickness.
        const double n = R * t - Q * s;
        D(1, 7) += c * w;
        D(4, 7) += c * (t * w + Q * n * d);
        D(5, 7) -= c * (s * w + R * n * d);
        D(7, 7) += c * (w * w + n * n * d);
        W(3) += w * v + n * q;
      }
    }
  }
  symmetrise(D);
}

void resultants(const double* D_, const double* W_, const double* EPS_, double DIV, double TAU0,
                double TAU, int NLOPT, int IWRP, double ps, double pt, double* SIG_) {
  F2<const double> D(D_, 7);
  F1<const double> W(W_), EPS(EPS_);
  F1<double> SIG(SIG_);
  double e_[7];
  F1<double> e(e_);
  for (int i = 1; i <= 7; ++i) e(i) = EPS(i) / DIV;
  // The products are written out, so a new coupling in D has no effect until it is added here.
  // directSection and medianSection leave D46, D56 and D67 at zero.
  double N = D(1, 1) * e(1) + D(1, 4) * e(4) + D(1, 5) * e(5);
  double Qs = D(2, 2) * e(2) + D(2, 3) * e(3);
  double Qt = D(2, 3) * e(2) + D(3, 3) * e(3);
  double Ms = D(1, 4) * e(1) + D(4, 4) * e(4) + D(4, 5) * e(5) + D(4, 6) * e(6);
  double Mt = D(1, 5) * e(1) + D(4, 5) * e(4) + D(5, 5) * e(5) + D(5, 6) * e(6);
  double T = D(4, 6) * e(4) + D(5, 6) * e(5) + D(6, 6) * e(6);
  double B = 0.0, Wr = 0.0;
  if (IWRP == 1) {
    N += D(1, 7) * e(7);
    Ms += D(4, 7) * e(7);
    Mt += D(5, 7) * e(7);
    T += D(6, 7) * e(7);
    B = D(1, 7) * e(1) + D(4, 7) * e(4) + D(5, 7) * e(5) + D(6, 7) * e(6) + D(7, 7) * e(7);
    Wr = W(1) * e(4) + W(2) * e(5) + W(3) * e(7) + TAU0 * W(4) * e(6);
    if (NLOPT >= 2) {
      // Half the square of the twist rate, divided by DIV once like the linear strains: EPS(6) =
      // 0.02 and DIV = 2 give 0.0004 / 4 = 0.0001.
      const double a = EPS(6) * EPS(6) / (2.0 * DIV);
      Ms += W(1) * a;
      Mt += W(2) * a;
      B += W(3) * a;
      Wr += W(4) * a;
      // The shear corrections must follow the second-order additions, because they use Ms and Mt
      // with those parts included.
      Qs += (pt * N - Ms) * TAU;
      Qt -= (ps * N + Mt) * TAU;
    }
  }
  SIG(1) = N, SIG(2) = Qs, SIG(3) = Qt, SIG(4) = Ms, SIG(5) = Mt, SIG(6) = T, SIG(7) = B;
  SIG(8) = Wr;
}

void geometricStiffness(double* K, const double* G_, const double* SIG_, double ps, double pt,
                        int ND) {
  F1<const double> R(SIG_);
  double S_[81] = {};
  F2<double> S(S_, 9);
  // The bimoment, word 7, has no part in this matrix, so the numbering jumps from T to W.
  const double N = R(1), Qs = R(2), Qt = R(3), Ms = R(4), Mt = R(5), T = R(6), W = R(8);
  // S pairs the rows of gradientMatrix. The axial force acts on the transverse gradients 2 and 3,
  // so tension stiffens the element sideways and compression softens it.
  S(2, 2) = S(3, 3) = N;
  S(2, 8) = -Qt;
  S(3, 8) = Qs;
  S(2, 9) = pt * N - 2.0 * Ms;
  S(3, 9) = -ps * N - 2.0 * Mt;
  S(4, 7) = -T / 2.0;
  S(4, 8) = Qs / 2.0;
  S(4, 9) = -1.5 * Mt;
  S(5, 6) = T / 2.0;
  S(5, 8) = -Mt / 2.0;
  S(6, 8) = Qt / 2.0;
  S(6, 9) = 1.5 * Ms;
  S(7, 8) = Ms / 2.0;
  S(9, 9) = W;
  for (int j = 1; j <= 9; ++j)
    for (int i = j + 1; i <= 9; ++i) S(i, j) = S(j, i);
  // Room for 9 rows by 7 freedoms at 3 nodes, so ND must not exceed 21.
  double SG[9 * 21];
  const int nine = 9;
  MATPRD(S_, G_, SG, nine, nine, ND);
  BTDB(G_, SG, K, nine, ND);
}

}  // namespace frame

void BMNULL() {}

void ROTVEC(const double* R_, double* AXIS_, double& ANGLE) {
  F2<const double> R(R_, 3);
  F1<double> AXIS(AXIS_);
  const double tr = R(1, 1) + R(2, 2) + R(3, 3);
  // Without rotation the axis is undetermined and the sine below would be zero, so the first
  // coordinate axis is returned. Rounding can put the trace slightly above 3, hence the
  // inequality.
  if (tr >= 3.0) {
    ANGLE = 0.0;
    AXIS(1) = 1.0, AXIS(2) = 0.0, AXIS(3) = 0.0;
    return;
  }
  if (tr <= -1.0) {
    ANGLE = frame::kPi;
    // At a half turn the off-diagonal differences vanish, but the diagonal is 2 n^2 - 1 and yields
    // the components. The max guards the root against a diagonal just below -1.
    AXIS(1) = std::sqrt(std::max(0.0, (R(1, 1) + 1.0) / 2.0));
    AXIS(2) = std::sqrt(std::max(0.0, (R(2, 2) + 1.0) / 2.0));
    AXIS(3) = std::sqrt(std::max(0.0, (R(3, 3) + 1.0) / 2.0));
    if (R(1, 2) < 0.0) AXIS(2) = -AXIS(2);
    if (R(1, 3) < 0.0) AXIS(3) = -AXIS(3);
    return;
  }
  ANGLE = std::acos((tr - 1.0) / 2.0);
  // The trace now lies strictly between -1 and 3, so the sine is not zero. A quarter turn about
  // axis 3 has R21 = 1, R12 = -1 and trace 1: f = 0.5 and AXIS(3) = 1.
  const double f = 0.5 / std::sin(ANGLE);
  AXIS(1) = (R(3, 2) - R(2, 3)) * f;
  AXIS(2) = (R(1, 3) - R(3, 1)) * f;
  AXIS(3) = (R(2, 1) - R(1, 2)) * f;
}

// Weights that extend values at the two Gauss points linearly to an end node. For node 1, r =
// -1.732 and the weights are 1.366 and -0.366, which add up to 1. Any NODE other than 1 is taken
// as the second end.
void EXTL2(double* W_, const int& NODE) {
  F1<double> W(W_, 2);
  // The divisor is the double-precision 1/sqrt(3), not the rule's single-precision point.
  static constexpr double kAbscissa = 0.57735026918963;
  const double r = (NODE == 1 ? -1.0 : 1.0) / kAbscissa;
  W(1) = 0.5 * (1.0 - r);
  W(2) = 0.5 * (1.0 + r);
}
