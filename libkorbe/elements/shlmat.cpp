// The curve-based shell material: curve evaluation at equal work, the yield coefficients, the
// rotation of the in-plane law and the section law of one point.
#include "elements/shlmat.h"

#include <algorithm>
#include <cmath>

#include "control/geomops.h"
#include "control/matops.h"
#include "elements/gaussrule.h"
#include "unitio/fview.h"

namespace {

// Computes the stresses, resultants and tangent of an elastic-plastic shell whose hardening
// follows four stress-strain curves. HYPSHL decodes the material once, then takes each thickness
// point's strain into material axes, tries the elastic stress and, beyond the initial yield
// surface, calls plasticPoint. That solver evaluates curve 1T, finds the other curves at equal
// work, and rebuilds the yield coefficients until curve and stress agree. Its last two evaluations
// feed HYPTAN, so they must belong to the same state. Gauss points are summed and rotated back to
// element axes; surface points only fill records.
constexpr int kFirstBlock = 43;  // first word of the curve blocks
// Columns per point: stress, strain, three stress coefficients, work, six work coefficients.
constexpr int kArrays = 12;
// Constants the law holds in single precision.
constexpr double kStepFactor = static_cast<double>(1.0e-6f);   // 9.999999974752427e-7
// Applied to the squared stress, so a point on the surface to within about 0.005 percent in stress
// stays elastic.
constexpr double kYieldMargin = static_cast<double>(1.0001f);  // 1.000100016593933
// Relative to Y^2, so about half a percent in stress: enough for a start value.
constexpr double kFirstTol = static_cast<double>(0.01f);       // 0.009999999776482582
constexpr double kWorkTol = static_cast<double>(1.0e-12f);     // 9.999999960041972e-13
constexpr double kLowKnot = static_cast<double>(0.9f), kHighKnot = static_cast<double>(0.1f);
constexpr int kMaxIter = 15;
// Room for two surfaces and ten Gauss points; it must grow if kGaussMaxOrder goes above 10.
constexpr int kMaxPoints = 12;  // thickness points with the two surfaces

// Counts sit in words 1, 3, 5, 7 and the curve kinds in the words after them, all stored as reals,
// hence the rounding.
int pointCount(const double* P, int c) {
  return static_cast<int>(std::lround(P[2 * c - 2]));
}

// Curve c (1 to 4) of the set: its block as n x 12 and n.
struct Curve {
  F2<const double> C;
  int n;
  double sig(int i) const { return C(i, 1); }
  double eps(int i) const { return C(i, 2); }
  double modulus() const { return C(1, 3); }
  double work(int i) const { return C(i, 6); }
  // Stress and work over d beyond the start of segment j.
  double stress(int j, double d) const {
    return C(j, 1) + d * (C(j, 3) + d * (C(j, 4) + d * C(j, 5)));
  }
  double workAt(int j, double d) const {
    double w = 0.0;
    // Horner form of C7 d + C8 d^2 up to C12 d^6; workSlope is its exact derivative and must
    // follow any change here.
    for (int m = 12; m >= 7; --m) w = (w + C(j, m)) * d;
    return C(j, 6) + w;
  }
  double workSlope(int j, double d) const {
    double w = 0.0;
    for (int m = 12; m >= 8; --m) w = w * d + (m - 6) * C(j, m);
    return w * d + C(j, 7);
  }
};

// Blocks lie one after another, so a start depends on the counts before it: with 5 and 4 points,
// curve 2 starts at word 43 + 60 = 103 and curve 3 at 103 + 48 = 151.
Curve curveOf(const double* P, int c) {
  int b = kFirstBlock;
  for (int k = 1; k < c; ++k) b += kArrays * pointCount(P, k);
  const int n = std::max(pointCount(P, c), 1);
  // A block of n points ends at word b + 12 n - 1; the view reads entries 1 .. n + 1 of
  // array 2 only through entry 1 of array 3 (the modulus), so it is sized to the block.
  return Curve{F2<const double>(P + (b - 1), n, kArrays), n};
}

// The segment of x on a curve: the first j in 2 .. n - 1 whose end strain is not below x,
// else n.
int segmentOf(const Curve& c, double x) {
  for (int j = 2; j <= c.n - 1; ++j)
    if (c.eps(j + 1) >= x) return j;
  return std::max(c.n, 2);
}

// 3 x 3 column-major helpers.
double& at3(double* A, int i, int j) {
  return A[(i - 1) + 3 * (j - 1)];
}
double det3(const double* A) {
  return A[0] * (A[4] * A[8] - A[7] * A[5]) - A[3] * (A[1] * A[8] - A[7] * A[2]) +
         A[6] * (A[1] * A[5] - A[4] * A[2]);
}
bool finite(const double* A, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(A[i])) return false;
  return true;
}

// The material words HYPSHL reads, decoded once per call.
struct Law {
  const double* P = nullptr;
  Curve c1T{F2<const double>(nullptr, 1), 0};
  double E1 = 0, E2 = 0, CMP[4] = {}, C[9] = {}, H0[6] = {}, HR[6] = {};
  double sig0 = 0, eps1 = 0, eps2 = 0, delta = 0, F12 = 0, F66 = 0, LIM[4] = {};
  int kind1 = 1;
};

Law lawOf(const double* P_) {
  F1<const double> P(P_);
  Law L;
  L.P = P_;
  L.c1T = curveOf(P_, 1);
  L.kind1 = static_cast<int>(std::lround(P(2)));
  L.E1 = L.c1T.modulus();
  L.E2 = curveOf(P_, 3).modulus();
  L.CMP[0] = 1.0 / L.E1;
  // In-plane compliance in material axes: 11, 12, 22 and shear.
  L.CMP[1] = -P(9) / L.E1;
  L.CMP[2] = 1.0 / L.E2;
  L.CMP[3] = 1.0 / P(10);
  // C in material axes, 3 x 3 column by column (C13 = C23 = 0).
  L.C[0] = P(27);
  L.C[1] = L.C[3] = P(28);
  L.C[4] = P(29);
  L.C[8] = P(30);
  for (int i = 1; i <= 6; ++i) {
    L.H0[i - 1] = P(30 + i);
    L.HR[i - 1] = P(36 + i);
  }
  // A curve of one point has no yield point; the value -1 tells HYPSHL to keep the material
  // elastic.
  L.sig0 = L.c1T.n >= 2 ? L.c1T.sig(2) : -1.0;
  L.eps1 = L.c1T.n >= 2 ? L.c1T.eps(2) : 0.0;
  L.eps2 = L.c1T.n >= 3 ? L.c1T.eps(3) : L.eps1;
  L.delta = kStepFactor * P(14);
  L.F12 = P(23);
  L.F66 = P(22);
  for (int k = 1; k <= 4; ++k) L.LIM[k - 1] = P(13 + k);
  return L;
}

// One evaluation of the two-variable refinement at (kappa, ep); false when a curve stress is
// not positive or the stress system is singular.
struct Eval2 {
  HypEval e;
  double EPS4[4] = {}, SIG4[4] = {};
  double R1 = 0, R2 = 0;
};

// The order is fixed: curve 1T gives Y and the segment, MATCRV needs both, the coefficients need
// its four stresses, and the stress needs the coefficients.
bool evaluate(const Law& L, const double* ep, double kappa, double epl, Eval2& out) {
  int seg = 0;
  double Y = 0;
  CRVEVL(L.P, 1, kappa, seg, Y);
  MATCRV(L.P, out.EPS4, out.SIG4, kappa, Y, seg);
  // HYPCOF divides by products of these stresses, and a softening curve can bring one down to
  // zero.
  for (double s : out.SIG4)
    if (!(s > 0.0)) return false;
  HypEval& e = out.e;
  e.Y = Y;
  HYPCOF(out.SIG4, e.H, L.F12, L.F66);
  // Plastic multiplier: the plastic strain is R times HYPGRD's vector.
  e.R = epl / Y;
  int ok = 0;
  HYPSIG(L.CMP, e.H, e.R, ep, e.S, ok);
  if (!ok) return false;
  e.EPP = HYPEPS(out.EPS4, out.SIG4, e.H, e.S, L.E1, L.E2);
  out.R1 = e.EPP - epl;
  // The clamp keeps the root real if the linear terms make F negative.
  out.R2 = std::sqrt(std::max(HYPFUN(e.H, e.S), 0.0)) - Y;
  return std::isfinite(out.R1) && std::isfinite(out.R2);
}

// One evaluation of the first estimate at kappa with the coefficients H: f = F(s) - Y^2.
struct Eval1 {
  double Y = 0, epl = 0, f = 0, S[3] = {};
};

// A cheaper step than evaluate: the coefficients stay fixed and the plastic strain is simply the
// curve strain less Y / E1, leaving kappa as the one unknown.
bool estimate(const Law& L, const double* H, const double* ep, double kappa, Eval1& out) {
  int seg = 0;
  CRVEVL(L.P, 1, kappa, seg, out.Y);
  if (!(out.Y > 0.0)) return false;
  out.epl = kappa - out.Y / L.E1;
  int ok = 0;
  HYPSIG(L.CMP, H, out.epl / out.Y, ep, out.S, ok);
  if (!ok) return false;
  out.f = HYPFUN(H, out.S) - out.Y * out.Y;
  return std::isfinite(out.f);
}

// The stress of one thickness point beyond the initial yield surface. Returns false when the
// point is to be taken as elastic (a curve stress that is not positive, a singular system).
// On success S, the last evaluations A (kappa, ep) and B (kappa + delta, ep) and the curve
// strains of A are set.
bool plasticPoint(const Law& L, const double* ep, const double* strial, double F0,
                  Eval2& A, Eval2& B) {
  // 4. First estimate on kappa alone.
  const double s1 = strial[0], s2 = strial[1], t = strial[2];
  // The elastic strain in excess of yield, scaled by the von Mises stress over the surface's
  // equivalent stress. With that ratio 1, sqrt(F0) = 300, E1 = 200000 and eps1 = 0.001, d0 is
  // 0.0005. F0 is positive because the caller has found it above Fy.
  const double d0 =
      std::sqrt((s1 * s1 + s2 * s2 - s1 * s2 + 3.0 * t * t) / F0) * (std::sqrt(F0) / L.E1 - L.eps1);
  double kappa = L.eps1 + d0;
  // Starts at least a tenth of the way into the first segment after yield, away from the knot.
  if (L.kind1 > 1) kappa = std::max(kappa, kLowKnot * L.eps1 + kHighKnot * L.eps2);
  double H[6];
  for (int i = 0; i < 6; ++i) H[i] = L.H0[i] + d0 * L.HR[i];
  const double delta = L.delta;
  Eval1 e0, ed;
  for (int it = 1; it <= kMaxIter; ++it) {
    // The shifted point goes first and the loop is left before kappa changes, so e0 belongs to the
    // final kappa and its plastic strain can start the refinement.
    if (!estimate(L, H, ep, kappa + delta, ed) || !estimate(L, H, ep, kappa, e0)) return false;
    if (std::abs(e0.f) < kFirstTol * e0.Y * e0.Y || it == kMaxIter) break;
    const double df = ed.f - e0.f;
    if (!(df != 0.0) || !std::isfinite(df)) break;
    const double old = kappa;
    kappa -= delta * e0.f / df;
    // A step to below the yield strain is cut to the midpoint: from 0.002 with eps1 = 0.001 it
    // lands on 0.0015.
    if (kappa < L.eps1) kappa = 0.5 * (old + L.eps1);
  }

  // 5. Refinement on (kappa, ep).
  double epl = e0.epl;
  Eval2 C;
  for (int it = 1; it <= kMaxIter; ++it) {
    // B shifts kappa, C shifts the plastic strain, A is the current state. Each exit from the loop
    // below comes before the update, so A and B describe one state, as HYPTAN requires.
    if (!evaluate(L, ep, kappa + delta, epl, B) || !evaluate(L, ep, kappa, epl + delta, C) ||
        !evaluate(L, ep, kappa, epl, A))
      return false;
    // When the passes run out, the last state is accepted as it stands.
    if (it == kMaxIter) break;
    const double j11 = (B.R1 - A.R1) / delta, j21 = (B.R2 - A.R2) / delta;
    const double j12 = (C.R1 - A.R1) / delta, j22 = (C.R2 - A.R2) / delta;
    const double det = j11 * j22 - j12 * j21;
    if (!(det != 0.0) || !std::isfinite(det)) break;
    // Cramer's rule for the Newton step that brings both residuals to zero.
    const double dk = (-A.R1 * j22 + A.R2 * j12) / det;
    const double de = (-A.R2 * j11 + A.R1 * j21) / det;
    if (!std::isfinite(dk) || !std::isfinite(de)) break;
    // Steps smaller than the difference step cannot be resolved, so they end the search without
    // being applied.
    if (std::abs(dk) < delta && std::abs(de) < delta) break;
    const double old = kappa;
    kappa += dk;
    if (kappa < L.eps1) kappa = 0.5 * (old + L.eps1);
    epl += de;
  }
  return true;
}

// Adds the 3 x 3 point tangent TP times f into the packed block BL (11, 12, 13, 22, 23, 33).
void addBlock(double* BL, const double* TP, double f) {
  BL[0] += f * TP[0];
  BL[1] += f * TP[3];
  BL[2] += f * TP[6];
  BL[3] += f * TP[4];
  BL[4] += f * TP[7];
  BL[5] += f * TP[8];
}

}  // namespace

// Scaled so that F equals y1t^2 at each uniaxial yield stress. For y1t = 100 and y1c = 125, H1 =
// 0.8 and H5 = 10: stress 100 gives 8000 + 2000, stress -125 gives 12500 - 2500, both 10000. The
// four stresses must be positive.
void HYPCOF(const double* Y4_, double* H_, const double& F12, const double& F66) {
  F1<const double> Y4(Y4_);
  F1<double> H(H_);
  const double y1t = Y4(1), y1c = Y4(2), y2t = Y4(3), y2c = Y4(4);
  H(1) = y1t * y1t / (y1t * y1c);
  H(2) = y1t * y1t / (y2t * y2c);
  // Taking the smaller coefficient keeps H3^2 below H1 H2 while |F12| is below 2, so the quadratic
  // in-plane part stays positive.
  H(3) = -0.5 * std::min(H(1), H(2)) * F12;
  H(4) = 1.5 * (H(1) + H(2)) * F66;
  H(5) = 0.5 * H(1) * (y1c - y1t);
  H(6) = 0.5 * H(2) * (y2c - y2t);
}

void CRVEVL(const double* PROPM, const int& ICRV, const double& X, int& SEG, double& SIG) {
  const Curve c = curveOf(PROPM, std::clamp(ICRV, 1, 4));
  if (c.n < 2) {
    SEG = 1;
    SIG = c.sig(1);
    return;
  }
  SEG = segmentOf(c, X);
  // Past the last point the stress is held constant; before it, the segment's cubic applies. A
  // strain below point 2 extends segment 2 backwards.
  SIG = SEG >= c.n ? c.sig(c.n) : c.stress(SEG, X - c.eps(SEG));
}

// SEG must be the segment CRVEVL returned for X on curve 1, as it selects the work polynomial.
void MATCRV(const double* PROPM, double* EPS4_, double* SIG4_, const double& X, const double& Y,
            const int& SEG) {
  F1<double> EPS4(EPS4_, 4), SIG4(SIG4_, 4);
  F1<const double> P(PROPM);
  EPS4(1) = X;
  SIG4(1) = Y;
  // 1. The work of curve 1T at X.
  const Curve t = curveOf(PROPM, 1);
  const int j1 = std::clamp(SEG, 1, t.n);
  // With SEG at the last point this uses that row's own work coefficients.
  const double e = t.workAt(j1, X - t.eps(j1));

  for (int c = 2; c <= 4; ++c) {
    const Curve k = curveOf(PROPM, c);
    // 2. The segment holding that work, and a first strain beyond its start.
    int s = std::max(k.n, 2);
    for (int j = 2; j <= k.n - 1; ++j)
      if (e <= k.work(j + 1)) {
        s = j;
        break;
      }
    if (k.n < 2) s = 1;
    const double ss = k.sig(s), a2 = k.C(s, 3), ws = k.work(s), Ec = k.modulus();
    const double de = e - ws;
    double L = 0.0;
    // Kind 1 curves keep the closed straight-line result; there is no polynomial to correct past
    // the last point.
    bool newton = static_cast<int>(std::lround(P(2 * c))) != 1 && s != k.n;
    // Beyond the last point the stress stays at the last one's (a curve marked linear keeps a
    // slope there that is not the curve's).
    if (s >= k.n || std::abs(a2 / ss) <= kWorkTol) {
      L = de / ss;
    } else if (Ec <= a2) {
      // Work taken as growing with the square of the distance: a quarter of the segment's work
      // gives half its length.
      L = (k.eps(s + 1) - k.eps(s)) * std::sqrt(de / (k.work(s + 1) - ws));
    } else {
      // Straight segment of slope a2 whose elastic part does no lasting work. With ss = 100, Ec =
      // 1000, a2 = 200 and de = 4.2, q = 12100 and L = 10 / 200 = 0.05; check: plastic strain 0.04
      // times mean stress 105 is 4.2.
      const double q = ss * ss + 2.0 * de * Ec * a2 / (Ec - a2);
      if (q > 0.0) {
        L = (std::sqrt(q) - ss) / a2;
      } else {
        // A falling segment cannot supply this much work. The strain stops just short of where the
        // straight line reaches zero stress, and Newton steps from there are skipped.
        L = -0.999999999999 * ss / a2;
        newton = false;
      }
    }
    // 3. Newton steps on the work polynomial of the segment.
    if (newton) {
      for (int it = 1; it <= 10; ++it) {
        const double r = k.workAt(s, L) - e;
        if (std::abs(r) <= kWorkTol * e) break;
        const double slope = k.workSlope(s, L);
        // On a zero slope the current L is kept.
        if (!(slope != 0.0)) break;
        L -= r / slope;
      }
    }
    // 4. The point.
    EPS4(c) = k.eps(s) + L;
    SIG4(c) = s >= k.n ? k.sig(s) : k.stress(s, L);
  }
}

// Takes the packed law from material to element axes. At 90 degrees D11 and D22 change places. C2,
// S2 and CS are returned as by-products.
void ROTDMT(double* DOUT_, const double* DIN_, double& C2, double& S2, double& CS,
            const double& THETA, const int& MTMOD) {
  F1<double> DOUT(DOUT_, 6);
  F1<const double> DIN(DIN_, 6);
  const double cs = std::cos(THETA), sn = std::sin(THETA);
  C2 = cs * cs;
  S2 = sn * sn;
  CS = sn * cs;
  const double d11 = DIN(1), d12 = DIN(2), d13 = DIN(3), d22 = DIN(4), d23 = DIN(5),
               d33 = DIN(6);
  const double c4 = C2 * C2, s4 = S2 * S2, c2s2 = C2 * S2;
  const double sc3 = sn * cs * C2, s3c = sn * S2 * cs;
  const double a = d11 + d22 - 2.0 * d12 - 4.0 * d33;
  double D11 = d11 * c4 + d22 * s4 + 2.0 * (d12 + 2.0 * d33) * c2s2;
  double D22 = d11 * s4 + d22 * c4 + 2.0 * (d12 + 2.0 * d33) * c2s2;
  double D12 = d12 + a * c2s2;
  double D33 = d33 + a * c2s2;
  double D13 = (d11 - d12 - 2.0 * d33) * sc3 + (d12 - d22 + 2.0 * d33) * s3c;
  double D23 = (d11 - d12 - 2.0 * d33) * s3c + (d12 - d22 + 2.0 * d33) * sc3;
  // Normal-shear coupling of the input counts only for these two codes; for others d13 and d23 are
  // left out. At 90 degrees D13 becomes -d23 and D23 becomes -d13.
  if (MTMOD == 5 || MTMOD == 6) {
    const double p = 2.0 * (d13 - d23) * (sc3 - s3c);
    const double q = 3.0 * (d13 - d23) * c2s2;
    D12 += p;
    D33 += p;
    D11 -= 4.0 * (d13 * sc3 + d23 * s3c);
    D22 += 4.0 * (d13 * s3c + d23 * sc3);
    D13 += d13 * c4 - d23 * s4 - q;
    D23 += -d13 * s4 + d23 * c4 + q;
  }
  DOUT(1) = D11;
  DOUT(2) = D12;
  DOUT(3) = D13;
  DOUT(4) = D22;
  DOUT(5) = D23;
  DOUT(6) = D33;
}

double HYPFUN(const double* H_, const double* S_) {
  F1<const double> H(H_), S(S_);
  return H(1) * S(1) * S(1) + H(2) * S(2) * S(2) + H(4) * S(3) * S(3) +
         2.0 * (H(3) * S(1) * S(2) + H(5) * S(1) + H(6) * S(2));
}

// Half the derivative of HYPFUN: the factor 2 is absorbed in the multiplier R, so both must be
// scaled alike.
void HYPGRD(const double* H_, const double* S_, double* G_) {
  F1<const double> H(H_), S(S_);
  F1<double> G(G_);
  G(1) = H(1) * S(1) + H(3) * S(2) + H(5);
  G(2) = H(3) * S(1) + H(2) * S(2) + H(6);
  G(3) = H(4) * S(3);
}

// Solves EP = CMP S + R (H S + h) for S, h being the linear coefficients H5 and H6; with R = 0 it
// is the elastic stress. Shear is uncoupled and solved alone.
void HYPSIG(const double* CMP_, const double* H_, const double& R, const double* EP_,
            double* S_, int& IOK) {
  F1<const double> CMP(CMP_), H(H_), EP(EP_);
  F1<double> S(S_);
  const double a11 = CMP(1) + R * H(1), a12 = CMP(2) + R * H(3), a22 = CMP(3) + R * H(2);
  const double b1 = EP(1) - R * H(5), b2 = EP(2) - R * H(6);
  const double det = a11 * a22 - a12 * a12, a33 = CMP(4) + R * H(4);
  IOK = det != 0.0 && a33 != 0.0 && std::isfinite(det) && std::isfinite(a33);
  if (!IOK) {
    S(1) = S(2) = S(3) = 0.0;
    return;
  }
  S(1) = (a22 * b1 - a12 * b2) / det;
  S(2) = (a11 * b2 - a12 * b1) / det;
  S(3) = EP(3) / a33;
}

double HYPEPS(const double* EPS4_, const double* SIG4_, const double* H_, const double* S_,
              const double& E1, const double& E2) {
  F1<const double> EPS4(EPS4_), SIG4(SIG4_), H(H_), S(S_);
  const double Y = SIG4(1);
  // Converts a plastic strain along an axis to the equivalent one. The same factor serves
  // compression: with H1 = 0.8, H5 = 10, the gradient is 90 at stress 100 and -90 at -125.
  const double q1 = Y / (Y * H(1) + H(5)), q2 = Y / (SIG4(3) * H(2) + H(6));
  const double a1T = q1 * (EPS4(1) - SIG4(1) / E1), a1C = q1 * (EPS4(2) - SIG4(2) / E1);
  const double a2T = q2 * (EPS4(3) - SIG4(3) / E2), a2C = q2 * (EPS4(4) - SIG4(4) / E2);
  const double a1 = S(1) >= 0.0 ? a1T : a1C, a2 = S(2) >= 0.0 ? a2T : a2C;
  const double s1 = S(1) * S(1), s2 = S(2) * S(2), t2 = S(3) * S(3);
  // Average weighted by squared stresses: S1 alone gives a1, S2 alone a2, shear alone the mean of
  // all four. An all-zero S gives 0 / 0, which evaluate rejects by its finite test.
  return a1 + ((a2 - a1) * s2 + (0.25 * (a1T + a1C + a2T + a2C) - a1) * t2) / (s1 + s2 + t2);
}

double HYPRAT(const double* H0_, const double* S_, const double& SIG0, const double& EPS1,
              const double& EF) {
  F1<const double> H(H0_), S(S_);
  const double Fq = H(1) * S(1) * S(1) + H(2) * S(2) * S(2) + 2.0 * H(3) * S(1) * S(2) +
                    H(4) * S(3) * S(3);
  const double Fl = 2.0 * (H(5) * S(1) + H(6) * S(2));
  const double den = std::sqrt(Fl * Fl + 4.0 * Fq * SIG0 * SIG0) - Fl;
  if (!(den > 0.0)) return 0.0;
  // Share of the way to yield along this stress direction, times yield strain over limit. Without
  // linear terms and at half the yield stress it is 0.5 EPS1 / EF. Zero stress has already
  // returned 0.
  return 2.0 * Fq * EPS1 / den / EF;
}

void HYPSRF(double* REC_, const double* S_, const double* EPS4_, const double* LIM_) {
  F1<double> REC(REC_, 5);
  F1<const double> S(S_), EPS4(EPS4_), LIM(LIM_);
  REC(1) = S(1);
  REC(2) = S(2);
  REC(3) = S(3);
  double p1 = 0, p2 = 0, phi = 0;
  ANGLE(S_, p1, p2, phi);
  const double c2 = std::cos(phi) * std::cos(phi), s2 = std::sin(phi) * std::sin(phi);
  // Blends the values of the two material axes by squared cosines, entries 1 and 3 for tension, 2
  // and 4 for compression.
  const auto along = [&](const double* v, bool tension, double a, double b) {
    F1<const double> x(v);
    return tension ? x(1) * a + x(3) * b : x(2) * a + x(4) * b;
  };
  const double A1 = along(LIM_, p1 >= 0.0, c2, s2), B1 = along(EPS4_, p1 >= 0.0, c2, s2);
  const double A2 = along(LIM_, p2 >= 0.0, s2, c2), B2 = along(EPS4_, p2 >= 0.0, s2, c2);
  const double ratio = (B1 * p1 * p1 + B2 * p2 * p2) / (A1 * p1 * p1 + A2 * p2 * p2);
  REC(4) = ratio;
  REC(5) = 2.0;
  if (ratio > 0.999999) {
    // Compares each principal stress with its own limit, multiplied across to avoid dividing: 3
    // when tension is nearer its limit, 4 when compression is.
    const bool three = p2 >= 0.0 || std::abs(p2) * (LIM(1) * c2 + LIM(3) * s2) <
                                        p1 * (LIM(2) * s2 + LIM(4) * c2);
    REC(5) = three ? 3.0 : 4.0;
  }
}

void HYPTAN(const HypEval& A, const HypEval& B, const double* CMP_, const double* C, double* TP,
            int& IOK) {
  F1<const double> CMP(CMP_);
  // Each degenerate case falls back to the elastic law, so TP is filled whatever IOK says.
  const auto elastic = [&] {
    std::copy(C, C + 9, TP);
    IOK = 0;
  };
  const double Y = A.Y, r = A.R;
  double dY = B.Y - A.Y;
  const double dep = B.EPP - A.EPP;
  if (!(dep != 0.0)) return elastic();
  // Hardening slope dY / dep by differences between the two states.
  const double hp = dY / dep;
  const double rh = 1.0 - r * hp;
  if (!(rh != 0.0)) return elastic();
  const double c0 = hp * Y * Y / rh;
  // Done after hp is taken, so a flat curve still has zero hardening in c0 while the divisions
  // below stay finite.
  if (std::abs(dY / Y) < 1.0e-12) dY = std::copysign(1.0e-12 * std::abs(Y), dY);
  double dH[6];
  for (int i = 0; i < 6; ++i) dH[i] = (B.H[i] - A.H[i]) / (dY * Y);
  const double s1 = A.S[0], s2 = A.S[1], t = A.S[2];
  // Part of the surface's growth comes from the coefficients changing with Y; den is what remains
  // for the stress change.
  const double den = 1.0 - 0.5 * (s1 * s1 * dH[0] + s2 * s2 * dH[1] + t * t * dH[3]) -
                     s1 * s2 * dH[2] - dH[4] * s1 - dH[5] * s2;
  if (!(den != 0.0)) return elastic();
  double g[3], m[3];
  HYPGRD(A.H, A.S, g);
  for (int i = 0; i < 3; ++i) m[i] = g[i] / den;
  const double v[3] = {dH[0] * s1 + dH[2] * s2 + dH[4], dH[2] * s1 + dH[1] * s2 + dH[5],
                       dH[3] * t};
  double Z[9] = {CMP(1), CMP(2), 0.0, CMP(2), CMP(3), 0.0, 0.0, 0.0, CMP(4)};
  const double Hm[9] = {A.H[0], A.H[2], 0.0, A.H[2], A.H[1], 0.0, 0.0, 0.0, A.H[3]};
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i)
      at3(Z, i, j) += r * (Hm[(i - 1) + 3 * (j - 1)] + m[i - 1] * v[j - 1]);
  const double dz = det3(Z);
  if (!(dz != 0.0) || !std::isfinite(dz)) return elastic();
  double Zi[9];
  INV3X3(Z, Zi);
  double a[3] = {}, b[3] = {}, ma = 0.0;
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) {
      a[i - 1] += at3(Zi, k, i) * g[k - 1];
      b[i - 1] += at3(Zi, i, k) * m[k - 1];
    }
  for (int i = 0; i < 3; ++i) ma += m[i] * a[i];
  const double q = 1.0 / (c0 + ma);
  if (!std::isfinite(q)) return elastic();
  // Rank-one reduction along the plastic direction; c0 = 0 removes the stiffness there completely,
  // hardening leaves some.
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) at3(TP, i, j) = at3(Zi, i, j) - q * a[i - 1] * b[j - 1];
  // Made symmetric because only the upper triangle is integrated and the section matrix is filled
  // from it.
  for (int i = 1; i <= 3; ++i)
    for (int j = i + 1; j <= 3; ++j) at3(TP, i, j) = at3(TP, j, i) =
        0.5 * (at3(TP, i, j) + at3(TP, j, i));
  if (!finite(TP, 9)) return elastic();
  IOK = 1;
}

void HYPSHL(double* WA_, const double* PROPM, double* D_, const double* EPS_, double* SIG_,
            const double& THETA, const double& T, const double& W, const double& SC,
            const int& ISKIP, const int& MODEX, const int& MTMOD, const int& /*NMP*/,
            const int& NGT, const int& ISURF, const int& ITAN) {
  F1<double> WA(WA_), SIG(SIG_, 8);
  F1<const double> EPS(EPS_, 8);
  F2<double> D(D_, 8, 8);

  // 1. Set-up.
  const Law L = lawOf(PROPM);
  // An unreachable limit switches plasticity off for MODEX below 3 or a curve without a yield
  // point.
  const double Fy =
      MODEX < 3 || L.sig0 < 0.0 ? 1.0e20 : kYieldMargin * L.sig0 * L.sig0;
  const bool tangent = ITAN != 0 && ISKIP != 1;
  const bool surf = ISURF != 0;
  double N[3] = {}, M[3] = {}, Bm[6] = {}, Bc[6] = {}, Bb[6] = {};
  // Both records start as elastic, since a surface point with zero strain writes nothing below.
  if (surf) WA(5) = WA(10) = 1.0;

  // 2. Transverse shear.
  SIG(7) = (D(7, 7) * EPS(7) + D(7, 8) * EPS(8)) * SC / W;
  SIG(8) = (D(8, 7) * EPS(7) + D(8, 8) * EPS(8)) * SC / W;

  // 3. The points through the thickness: the surfaces (top, bottom) first.
  const int ngt = std::clamp(NGT, 1, kGaussMaxOrder);
  const int nsurf = surf ? 2 : 0;
  double zeta[kMaxPoints], omega[kMaxPoints];
  // Without surface records these two places are taken over by Gauss points. The surfaces get no
  // omega, as the loop leaves them before weights are read.
  zeta[0] = 1.0;
  zeta[1] = -1.0;
  for (int k = 1; k <= ngt; ++k) {
    zeta[nsurf + k - 1] = kGaussPoint[ngt][k];
    omega[nsurf + k - 1] = kGaussWeight[ngt][k];
  }
  for (int k = 0; k < nsurf + ngt; ++k) {
    const bool isSurface = k < nsurf;
    const double z = zeta[k] * T / 2.0;
    const double ez[3] = {EPS(1) + z * EPS(4), EPS(2) + z * EPS(5), EPS(3) + z * EPS(6)};
    double s[3] = {}, TP[9];
    std::copy(L.C, L.C + 9, TP);
    if (ez[0] != 0.0 || ez[1] != 0.0 || ez[2] != 0.0) {
      double ep[3];
      TENROT(ez, ep, THETA, 1, 1);
      for (int i = 0; i < 3; ++i) s[i] = L.C[i] * ep[0] + L.C[i + 3] * ep[1] + L.C[i + 6] * ep[2];
      const double F0 = HYPFUN(L.H0, s);
      Eval2 A, B;
      // If plasticPoint gives up, s keeps the elastic stress and the point counts as elastic.
      const bool plastic = F0 > Fy && plasticPoint(L, ep, s, F0, A, B);
      if (plastic) {
        std::copy(A.e.S, A.e.S + 3, s);
        int ok = 0;
        if (tangent && !isSurface) HYPTAN(A.e, B.e, L.CMP, L.C, TP, ok);
      }
      // 7. The surface record.
      if (isSurface) {
        double* rec = &WA(k == 0 ? 1 : 6);
        if (plastic) {
          HYPSRF(rec, s, A.EPS4, L.LIM);
        } else {
          rec[0] = s[0];
          rec[1] = s[1];
          rec[2] = s[2];
          rec[3] = HYPRAT(L.H0, s, L.sig0, L.eps1, L.LIM[0]);
          rec[4] = 1.0;
        }
      }
    }
    if (isSurface) continue;
    // 6. and 8. The resultants and the tangent of a Gauss point.
    const double wz = omega[k] * T / 2.0;
    for (int i = 0; i < 3; ++i) {
      N[i] += s[i] * SC * wz;
      M[i] += s[i] * z * SC * wz;
    }
    if (tangent) {
      // The tangent carries the area weight W, the resultants above do not.
      addBlock(Bm, TP, W * wz);
      addBlock(Bc, TP, W * wz * z);
      addBlock(Bb, TP, W * wz * z * z);
    }
  }

  // 10. Back to element axes.
  TENROT(N, &SIG(1), THETA, 2, 2);
  TENROT(M, &SIG(4), THETA, 2, 2);
  if (!tangent) return;
  double c2 = 0, s2 = 0, cs = 0, Rm[6], Rc[6], Rb[6];
  ROTDMT(Rm, Bm, c2, s2, cs, THETA, MTMOD);
  ROTDMT(Rc, Bc, c2, s2, cs, THETA, MTMOD);
  ROTDMT(Rb, Bb, c2, s2, cs, THETA, MTMOD);
  constexpr int kRow[6] = {1, 1, 1, 2, 2, 3}, kCol[6] = {1, 2, 3, 2, 3, 3};
  for (int p = 0; p < 6; ++p) {
    const int i = kRow[p], j = kCol[p];
    D(i, j) = D(j, i) = Rm[p];
    D(i + 3, j + 3) = D(j + 3, i + 3) = Rb[p];
    // The coupling block goes to four places to keep D symmetric. Only the 6 x 6 part is
    // overwritten, so the shear block survives.
    D(i + 3, j) = D(j + 3, i) = D(j, i + 3) = D(i, j + 3) = Rc[p];
  }
}
