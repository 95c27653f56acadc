// Plate section kernels.
#include "elements/pltsec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "control/workarr.h"
#include "elements/rules2d.h"
#include "unitio/fview.h"

namespace {

// Single-precision constants of Ivanov's function.
constexpr double kQmWeight = 0.47999998927116394;      // 0.48
// A quarter of kQmWeight: differentiating D / (4 E) through E with respect to Qm gives 0.48 D / (4
// E^2). The two constants have to change together.
constexpr double kQmDerivative = 0.11999999731779099;  // 0.12
// Below this A, the reciprocal 1 / A in the gradient is replaced by zero.
constexpr double kSmallA = 9.999999747378752e-05;      // 1e-4
constexpr double kBisectionTolerance = 0.001;
constexpr int kMaxHalvings = 60;
constexpr int kMaxSubIncrements = 40;

// Position of (i, j), i <= j, in the packed upper triangle of an n x n matrix.
int64_t packed(int64_t i, int64_t j, int64_t n) {
  // The upper triangle is stored row by row, counted from 1. For n = 10, row 1 takes 1 to 10, so
  // (2, 3) is 10 - 0 + 2 = 12. An index pair with i > j would land on another entry, so callers
  // must keep to the upper triangle.
  return (i - 1) * n - (i - 1) * (i - 2) / 2 + (j - i + 1);
}

// The unnormalised quadratic form x1^2 + x2^2 - x1 x2 + 3 x3^2 and its bilinear form.
double quad(const double* x) {
  // Positive for every nonzero x, and the square of the von Mises value when x holds plane
  // stresses.
  return x[0] * x[0] + x[1] * x[1] - x[0] * x[1] + 3.0 * x[2] * x[2];
}
double bilinear(const double* x, const double* y) {
  // Scaled so that bilinear(x, x) equals quad(x). Hence quad(x + r y) = quad(x) + 2 r bilinear(x,
  // y) + r^2 quad(y), the expansion SECSTP solves for r.
  return x[0] * y[0] + x[1] * y[1] - 0.5 * (x[0] * y[1] + x[1] * y[0]) + 3.0 * x[2] * y[2];
}

// D a for the isotropic section diag(T Dm, T^3 / 12 Dm).
void sectionTimes(const double* a, double* da, const double& T, const double& D11,
                  const double& D12, const double& G) {
  // The membrane part scales with T and the bending part with T^3 / 12, with no coupling between
  // them. The area factor is not included, unlike in the matrix PLTSEC builds.
  const double tm = T, tb = T * T * T / 12.0;
  da[0] = tm * (D11 * a[0] + D12 * a[1]);
  da[1] = tm * (D12 * a[0] + D11 * a[1]);
  da[2] = tm * G * a[2];
  da[3] = tb * (D11 * a[3] + D12 * a[4]);
  da[4] = tb * (D12 * a[3] + D11 * a[4]);
  da[5] = tb * G * a[5];
}

// The three quadratic forms of Ivanov's function at the resultants R (6) and what f is
// formed from.
struct IvanovForms {
  double Qt = 0.0, Qm = 0.0, Qtm = 0.0, A = 0.0, E = 0.0, D = 0.0;
};
// Divides by N0 and M0, so both must be nonzero; SECYLD and YLDGRD test them before calling.
IvanovForms ivanovForms(const double* R, const double& N0, const double& M0) {
  IvanovForms q;
  const double *n = R, *m = R + 3;
  q.Qt = quad(n) / (N0 * N0);
  q.Qm = quad(m) / (M0 * M0);
  // This is bilinear(n, m) written out and normalised by both yield resultants, so its sign tells
  // whether membrane force and moment act in the same sense.
  q.Qtm = (n[0] * m[0] + n[1] * m[1] - 0.5 * n[0] * m[1] - 0.5 * n[1] * m[0] + 3.0 * n[2] * m[2]) /
          (N0 * M0);
  q.A = std::sqrt(q.Qm * q.Qm / 4.0 + q.Qtm * q.Qtm);
  q.E = q.Qt + kQmWeight * q.Qm;
  q.D = q.Qm * q.Qt - q.Qtm * q.Qtm;
  return q;
}
double ivanovValue(const IvanovForms& q) {
  // Zero on the yield surface and negative inside. Membrane force alone at yield has Qt = 1 and
  // the rest zero, so f = 1 - 1 = 0. Moment alone at yield has Qm = 1 and A = 0.5, so f = 0.5 +
  // 0.5 - 1 = 0. E must not be zero.
  return q.Qt + q.Qm / 2.0 + q.A - q.D / (4.0 * q.E) - 1.0;
}

// Ivanov's f of the isotropic section of yield stress SY and thickness T at the resultants R.
double yield(const double* R, const double& SY, const double& T, const double& THR) {
  const double N0 = SY * T, M0 = SY * T * T / 4.0;
  return SECYLD(R, N0, M0, THR);
}

}  // namespace

double SECYLD(const double* R, const double& N0, const double& M0, const double& THR) {
  // The negated comparisons also catch NaN. A section without yield resultants is reported as -1,
  // which callers read as inside the surface.
  if (!(N0 > 0.0) || !(M0 > 0.0)) return -1.0;
  const IvanovForms q = ivanovForms(R, N0, M0);
  // With nearly vanishing resultants E goes to zero and D / E cannot be formed; -1 is the value f
  // tends to there.
  if (q.E <= THR) return -1.0;
  return ivanovValue(q);
}

// Subtracts (D a)(D a)' / ADA from the leading 6 x 6 block, leaving the shear rows and columns 7
// and 8 as they are. DS must hold the elastic section on entry, and ADA must be the nonzero a' D a
// of the same gradient. DA appears because DS carries the area factor while sectionTimes does not.
void SECDMT(double* DS_, const int& LD, const double* A, const double& ADA, const double& DA,
            const double& T, const double& D11, const double& D12, const double& G) {
  F2<double> DS(DS_, LD, 6);
  double da_[6];
  F1<double> da(da_, 6);
  sectionTimes(A, da_, T, D11, D12, G);
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 6; ++i) DS(i, j) -= DA * da(i) * da(j) / ADA;
}

// Returns the fraction r of DSIG, between 0 and 1, that takes SOLD to the yield surface. A closed
// form serves when membrane or bending resultants are negligible; otherwise r is found by
// bisection on Ivanov's function.
double SECSTP(const double* SOLD_, const double* DSIG_, const double& SY, const double& T,
              const double& THR) {
  F1<const double> SOLD(SOLD_, 6), DSIG(DSIG_, 6);
  // A start on or outside the surface has no elastic part, so the whole increment is treated as
  // plastic.
  if (!(yield(SOLD_, SY, T, THR) < 0.0)) return 0.0;
  const double qn = quad(SOLD_) + quad(DSIG_), qm = quad(SOLD_ + 3) + quad(DSIG_ + 3);
  const double N0 = SY * T, M0 = SY * T * T / 4.0;
  // Coefficients of quad(SOLD + r DSIG) as a quadratic in r, separately for membrane and bending.
  // The closed form sets the quadratic equal to N0^2 or M0^2.
  const double aN = quad(DSIG_), bN = 2.0 * bilinear(SOLD_, DSIG_), cN = quad(SOLD_);
  const double aM = quad(DSIG_ + 3), bM = 2.0 * bilinear(SOLD_ + 3, DSIG_ + 3), cM = quad(SOLD_ + 3);
  // When one part vanishes, its terms drop out and the usual root of the other remains. From zero
  // resultants, a membrane increment of twice N0 has aN = 4 N0^2 and disc = 16 N0^4, so r = 0.5 *
  // 4 N0^2 / (4 N0^2) = 0.5.
  const double disc = bN * bN - 4.0 * aN * (cN - N0 * N0) + bM * bM - 4.0 * aM * (cM - M0 * M0);
  const bool closed = !(qn > THR && qm > THR) && disc >= 0.0 && aN + aM > 0.0;
  if (closed) return std::clamp(0.5 * (std::sqrt(disc) - (bN + bM)) / (aN + aM), 0.0, 1.0);
  // Bisection: r moves up while f < 0 and down while f > 0; 60 halvings reach below the
  // resolution of r.
  double r = 0.5, step = 0.5;
  // The trials run 0.5, then 0.25 or 0.75, then steps of 0.125 and so on. The tolerance is on f,
  // not on r, and the last r is returned even if the tolerance was not reached.
  for (int h = 1; h <= kMaxHalvings; ++h) {
    double s_[6];
    F1<double> s(s_, 6);
    for (int i = 1; i <= 6; ++i) s(i) = SOLD(i) + r * DSIG(i);
    const double f = yield(s_, SY, T, THR);
    if (std::fabs(f) <= kBisectionTolerance) break;
    step *= 0.5;
    r += f < 0.0 ? step : -step;
  }
  return r;
}

// Builds the elastic section matrix, already multiplied by the area factor F, so users of DS
// divide by F again to get resultants. D9 is read only for MTMOD 2; the other codes use the
// isotropic constants. A1 and A2 scale the transverse shear terms alone.
void PLTSEC(double* DS_, const double* D9_, const double& F, const double& A1, const double& A2,
            const double& D11, const double& D12, const double& G, const double& GS,
            const double& T, const int& MTMOD) {
  F1<double> DS(DS_, 64);
  F2<double> D(DS_, 8, 8);
  F1<const double> D9(D9_, 9);
  for (int k = 1; k <= 64; ++k) DS(k) = 0.0;
  const double fm = F * T, fb = F * T * T * T / 12.0;
  if (MTMOD != 2) {
    D(1, 1) = D(2, 2) = fm * D11;
    D(1, 2) = D(2, 1) = fm * D12;
    D(3, 3) = fm * G;
    D(4, 4) = D(5, 5) = fb * D11;
    D(4, 5) = D(5, 4) = fb * D12;
    D(6, 6) = fb * G;
    D(7, 7) = A1 * fm * GS;
    D(8, 8) = A2 * fm * GS;
    return;
  }
  // The symmetric 3 x 3 from the first six values, through the fixed index table (its upper
  // triangle by rows is the lower one by columns, mirrored after).
  for (int k = 0; k < 6; ++k) {
    // The offset 27 is 3 columns of 8 plus 3 rows, which moves an entry of the membrane block to
    // the same place in the bending block.
    DS(kPlateBlockIndex[k]) = fm * D9(k + 1);
    DS(kPlateBlockIndex[k] + 27) = fb * D9(k + 1);
  }
  for (int c = 1; c <= 3; ++c)
    for (int r = c + 1; r <= 3; ++r) {
      // The index table fills just one triangle of each block, so the other has to be copied
      // before the matrix is used as a full one.
      D(c, r) = D(r, c);
      D(c + 3, r + 3) = D(r + 3, c + 3);
    }
  D(7, 7) = A1 * fm * D9(7);
  // The geometric mean scales the coupling like the diagonal terms: with A1 = A2 the whole shear
  // block is multiplied by one factor, and its symmetry is kept.
  D(7, 8) = D(8, 7) = std::sqrt(A1 * A2) * fm * D9(8);
  D(8, 8) = A2 * fm * D9(9);
}

// Multiplies the strain increment by the section matrix, skipping entries known to be zero for the
// material code. MTMOD 1 uses the isotropic pattern, larger codes full 3 x 3 blocks, and codes
// from 7 on add the coupling of membrane and bending.
void SECRES(const double* DS_, const double* DEPS_, double* DSIG_, const double& F,
            const int& MTMOD) {
  F2<const double> D(DS_, 8, 8);
  F1<const double> DEPS(DEPS_, 8);
  F1<double> DSIG(DSIG_, 8);
  double e_[8];
  F1<double> e(e_, 8);
  // DS carries the area factor F, so dividing the strains by it gives resultants per unit length.
  // F must be nonzero.
  for (int i = 1; i <= 8; ++i) e(i) = DEPS(i) / F;
  if (MTMOD == 1) {
    for (int o = 0; o <= 3; o += 3) {
      DSIG(o + 1) = D(o + 1, o + 1) * e(o + 1) + D(o + 1, o + 2) * e(o + 2);
      DSIG(o + 2) = D(o + 2, o + 1) * e(o + 1) + D(o + 2, o + 2) * e(o + 2);
      DSIG(o + 3) = D(o + 3, o + 3) * e(o + 3);
    }
    DSIG(7) = D(7, 7) * e(7);
    DSIG(8) = D(8, 8) * e(8);
    return;
  }
  for (int o = 0; o <= 3; o += 3)
    for (int r = o + 1; r <= o + 3; ++r)
      DSIG(r) = D(r, o + 1) * e(o + 1) + D(r, o + 2) * e(o + 2) + D(r, o + 3) * e(o + 3);
  for (int r = 7; r <= 8; ++r) DSIG(r) = D(r, 7) * e(7) + D(r, 8) * e(8);
  if (MTMOD < 7) return;
  for (int r = 1; r <= 3; ++r)
    for (int c = 4; c <= 6; ++c) {
      // One pass over the upper coupling block serves both directions: the membrane rows take the
      // moment strains and the moment rows the membrane strains.
      DSIG(r) += D(r, c) * e(c);
      DSIG(c) += D(c, r) * e(r);
    }
}

// Gives Ivanov's F, its gradient A with respect to the six resultants, a' D a and the plastic
// multiplier for the strain increment DEPS. On an early return the gradient, ADA and DLAM are zero
// and F is -1, so a caller sees an elastic point.
void YLDGRD(const double& NX, const double& NY, const double& NXY, const double& MX,
            const double& MY, const double& MXY, const double* DEPS_, const double& SY,
            const double& T, const double& THR, const double& D11, const double& D12,
            const double& G, double& DLAM, double* A_, double& ADA, double& F) {
  F1<const double> DEPS(DEPS_, 6);
  F1<double> A(A_, 6);
  for (int i = 1; i <= 6; ++i) A(i) = 0.0;
  DLAM = 0.0;
  ADA = 0.0;
  F = -1.0;
  const double N0 = SY * T, M0 = SY * T * T / 4.0;
  if (!(N0 > 0.0) || !(M0 > 0.0)) return;

  // 1. The three quadratic forms; 2. A, E, D and F.
  const double R[6] = {NX, NY, NXY, MX, MY, MXY};
  const IvanovForms q = ivanovForms(R, N0, M0);
  const double Qt = q.Qt, Qm = q.Qm, Qtm = q.Qtm, E = q.E, D = q.D;
  // With no moment, Qm, Qtm and A are all zero and the derivative of A would be 0 / 0; a zero
  // reciprocal drops those terms.
  const double Fi = q.A > kSmallA ? 1.0 / q.A : 0.0;
  if (!(E > THR)) return;
  F = ivanovValue(q);

  // 3. Partial derivatives.
  const double fQt = 1.0 - Qm / (4.0 * E) + D / (4.0 * E * E);
  const double fQm = 0.5 + 0.25 * Qm * Fi - Qt / (4.0 * E) + kQmDerivative * D / (E * E);
  const double fQtm = Qtm * (Fi + 0.5 / E);

  // 4. The gradient by the chain rule.
  const double nn = N0 * N0, mm = M0 * M0, nm = N0 * M0;
  // For uniaxial NX = N0 without moments fQt is 1, so A(1) = 2 / N0 and A(2) = -1 / N0.
  A(1) = fQt * (2.0 * NX - NY) / nn + fQtm * (2.0 * MX - MY) / (2.0 * nm);
  A(2) = fQt * (2.0 * NY - NX) / nn + fQtm * (2.0 * MY - MX) / (2.0 * nm);
  A(3) = fQt * 6.0 * NXY / nn + fQtm * 3.0 * MXY / nm;
  A(4) = fQm * (2.0 * MX - MY) / mm + fQtm * (2.0 * NX - NY) / (2.0 * nm);
  A(5) = fQm * (2.0 * MY - MX) / mm + fQtm * (2.0 * NY - NX) / (2.0 * nm);
  A(6) = fQm * 6.0 * MXY / mm + fQtm * 3.0 * NXY / nm;

  // 5. a' D a and the multiplier.
  double da_[6];
  F1<double> da(da_, 6);
  sectionTimes(A_, da_, T, D11, D12, G);
  double num = 0.0;
  for (int i = 1; i <= 6; ++i) {
    ADA += A(i) * da(i);
    // The multiplier is a' D deps / (a' D a). It is negative when the increment points back inside
    // the surface; PLTRES cuts it to zero in its sub-increments.
    num += da(i) * DEPS(i);
  }
  if (ADA > 0.0) DLAM = num / ADA;
}

// Updates the resultants from the stored pair WR and WE to the strain EPS. DS must enter as the
// elastic section of PLTSEC, because the trial and each sub-increment multiply by it; it is
// reduced to the tangent only at the end. The yield function uses resultants 1 to 6, so the shear
// forces 7 and 8 stay elastic.
void PLTRES(double* WR_, double* WE_, const double& SY, double& WSTATE, const double* EPS_,
            double* SIG_, double* DS_, const int& MODEX, const double& DA, const double& D11,
            const double& D12, const double& G, const double& GS, const double& T,
            const double& THR, const int& NOSTIF, const int& MTMOD) {
  (void)GS;
  F1<double> WR(WR_, 8), WE(WE_, 8), SIG(SIG_, 8);
  F1<const double> EPS(EPS_, 8);

  // 1. The elastic trial.
  double de_[8], dst_[8];
  F1<double> de(de_, 8), dst(dst_, 8);
  for (int i = 1; i <= 8; ++i) de(i) = EPS(i) - WE(i);
  SECRES(DS_, de_, dst_, DA, MTMOD);
  for (int i = 1; i <= 8; ++i) SIG(i) = WR(i) + dst(i);

  // 2. Elastic: no plasticity asked for, no yield stress, or the trial inside the surface.
  int state = 1;
  // The value -1 sends the point down the elastic path. A trial lying exactly on the surface, f =
  // 0, also counts as elastic.
  const double ftrial = MODEX >= 3 && SY > 0.0 ? yield(SIG_, SY, T, THR) : -1.0;
  if (ftrial > 0.0) {
    state = 2;
    // 3. The elastic fraction r of the increment.
    const double r = SECSTP(WR_, dst_, SY, T, THR);
    // 4. Sub-increments of the plastic part, without return correction.
    for (int i = 1; i <= 8; ++i) SIG(i) = WR(i) + r * dst(i);
    // The count grows with the overshoot: ftrial = 0.25 gives 11 sub-increments, 1 gives 21, and 4
    // would give 41 but is cut to 40.
    const int n =
        std::min(static_cast<int>(std::floor(20.0 * std::sqrt(ftrial) + 1.0)), kMaxSubIncrements);
    double des_[8], a_[6];
    F1<double> des(des_, 8), a(a_, 6);
    // Just the share 1 - r is left, as the elastic share r was added above; taking all of de here
    // would count that part twice.
    for (int i = 1; i <= 8; ++i) des(i) = (1.0 - r) / n * de(i);
    for (int s = 1; s <= n; ++s) {
      double dl = 0.0, ada = 0.0, f = 0.0;
      YLDGRD(SIG(1), SIG(2), SIG(3), SIG(4), SIG(5), SIG(6), des_, SY, T, THR, D11, D12, G, dl, a_,
             ada, f);
      // A negative multiplier means unloading, so the sub-increment is then taken as fully
      // elastic.
      dl = std::max(dl, 0.0);
      double el_[8], ds_[8];
      F1<double> el(el_, 8), ds(ds_, 8);
      // The plastic strain dl * a is removed before the elastic section is applied. The gradient
      // has six components, so the two shear strains pass through unchanged.
      for (int i = 1; i <= 8; ++i) el(i) = i <= 6 ? des(i) - dl * a(i) : des(i);
      SECRES(DS_, el_, ds_, DA, MTMOD);
      for (int i = 1; i <= 8; ++i) SIG(i) += ds(i);
    }
    // 6. The tangent of the final state.
    if (NOSTIF == 0) {
      double dl = 0.0, ada = 0.0, f = 0.0;
      YLDGRD(SIG(1), SIG(2), SIG(3), SIG(4), SIG(5), SIG(6), des_, SY, T, THR, D11, D12, G, dl, a_,
             ada, f);
      // If the last strain direction unloads, DS keeps the elastic section; the test on ada also
      // keeps SECDMT from dividing by zero.
      if (dl > 0.0 && ada > 0.0) {
        const int ld = 8;
        SECDMT(DS_, ld, a_, ada, DA, T, D11, D12, G);
      }
    }
  }
  // 5. The stored state.
  for (int i = 1; i <= 8; ++i) {
    // Stored only now, because the trial and the elastic fraction above still need the old
    // resultants and strains.
    WR(i) = SIG(i);
    WE(i) = EPS(i);
  }
  setIntInReal(WSTATE, state);
}

// Integrates PSPLAS stresses through the thickness into resultants and, unless NOSTIF is set, the
// section tangent. WB needs NGT + 1 columns of 8 words, at least two: one per thickness point and
// a last one for the resultants. ISTATE ends as 2 as soon as one point is plastic. Shear forces
// stay elastic.
void PLTLAY(double* WB_, const double* EPS_, double* SIG_, double* DS_, const double* D9,
            const int& MODEX, const int& MTMOD, int& ISTATE, const int& NGT1, const int& NGT,
            const int& NOSTIF, const double& T, const double& DA, const double& E, const double& NU,
            const double& H, const double& D11, const double& D12, const double& G,
            const double& GS, const double& C1, const double& C2, const double& G2,
            const double& FAC, const double& BULK) {
  (void)NGT1, (void)GS, (void)C1, (void)C2, (void)G2, (void)BULK;
  F1<const double> EPS(EPS_, 8);
  F1<double> SIG(SIG_, 8);
  F2<double> DS(DS_, 8, 8);
  const int planeStress = 2, three = 3;

  // 1.
  for (int i = 1; i <= 8; ++i) SIG(i) = 0.0;
  ISTATE = 1;

  // A thickness point: the stress and tangent of PSPLAS on the block at WB(8 (k - 1) + 1),
  // strain (e1, e2, e3); returns the point's state.
  F2<double> WB(WB_, 8, std::max(NGT, 1) + 1);
  auto layer = [&](int k, double e1, double e2, double e3, double* sig, double* dep) {
    double enew[4] = {e1, e2, e3, 0.0};
    // The state is kept as an integer inside a real word, so it is unpacked for the call and
    // packed again afterwards.
    int st = intInReal(WB(8, k));
    PSPLAS(&WB(1, k), &WB(4, k), WB(7, k), st, enew, sig, dep, D9, MODEX, MTMOD, planeStress, E, NU,
           H, three, three, NOSTIF, D11, D12, G, FAC);
    setIntInReal(WB(8, k), st);
    if (st == 2) ISTATE = 2;
    return st;
  };

  // 7. One thickness point: the membrane alone.
  if (NGT <= 1) {
    double sig_[4] = {}, dep_[18] = {};
    F1<double> sig(sig_, 4);
    F2<double> dep(dep_, 6, 3);
    layer(1, EPS(1), EPS(2), EPS(3), sig_, dep_);
    for (int i = 1; i <= 3; ++i) {
      // The stress is uniform over the thickness, so the force is simply T times the stress;
      // moments and shear forces stay at zero.
      SIG(i) = T * sig(i);
      WB(i, 2) = SIG(i);
    }
    if (NOSTIF == 0)
      for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) {
          DS(i, j) = T * DA * dep(i, j);
          DS(i + 3, j + 3) = T * T * T / 12.0 * DA * dep(i, j);
        }
    return;
  }

  // 2. Shear forces, spacing and the end correction.
  SIG(7) = DS(7, 7) * EPS(7) / DA;
  SIG(8) = DS(8, 8) * EPS(8) / DA;
  // NGT is at least 2 here, since the branch above has already returned for a single point.
  const double B = T / (NGT - 1);
  const double Dc = DA * (B / 2.0) * (B / 3.0) * (B - T);
  if (NOSTIF == 0)
    for (int j = 1; j <= 6; ++j)
      for (int i = 1; i <= 8; ++i) DS(i, j) = 0.0;

  for (int k = 1; k <= NGT; ++k) {
    // 3. The point's strains and PSPLAS.
    const double z = -T / 2.0 + (k - 1) * B;
    double sig_[4] = {}, dep_[18] = {};
    F1<double> sig(sig_, 4);
    F2<double> dep(dep_, 6, 3);
    const bool plastic =
        layer(k, EPS(1) + z * EPS(4), EPS(2) + z * EPS(5), EPS(3) + z * EPS(6), sig_, dep_) == 2;
    // 4. Weights and moment arms, the ends with their corrected arms.
    const bool first = k == 1, last = k == NGT;
    const double w = first || last ? B / 2.0 : B;
    // The end arms move inward by B / 3 so that a linear stress gives the exact moment. With T = 1
    // and NGT = 5, the ends add 2 * 0.5 * 0.41667 * 0.125 = 0.05208 and the inner points 2 * 0.25
    // * 0.25 * 0.25 = 0.03125, together 1 / 12.
    const double zm = first ? z + B / 3.0 : last ? z - B / 3.0 : z;
    for (int i = 1; i <= 3; ++i) {
      SIG(i) += w * sig(i);
      SIG(i + 3) += w * zm * sig(i);
    }
    // 5. The section tangent, upper triangle of columns 1 to 6.
    if (NOSTIF == 0) {
      // An elastic end point takes z * zm, the same product the moment sum implies for a linear
      // strain. A plastic end point takes z^2 plus the correction Dc, which is zero for NGT = 2
      // and negative for more points.
      const double bend =
          first || last ? (plastic ? z * z * w * DA + Dc : z * zm * w * DA) : z * z * w * DA;
      for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= j; ++i) {
          DS(i, j) += w * DA * dep(i, j);
          DS(i + 3, j + 3) += bend * dep(i, j);
        }
      // This block couples membrane and bending and lies wholly above the diagonal, so all nine
      // entries are summed. It cancels when the tangent is symmetric about the middle plane.
      for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) DS(i, j + 3) += zm * w * DA * dep(i, j);
    }
  }
  // Must follow the loop over the points, as only the upper triangle has been summed.
  if (NOSTIF == 0)
    for (int j = 1; j <= 6; ++j)
      for (int i = j + 1; i <= 6; ++i) DS(i, j) = DS(j, i);

  // 6. The resultants behind the thickness points.
  for (int i = 1; i <= 8; ++i) WB(i, NGT + 1) = SIG(i);
}

// Adds the geometric stiffness to the packed upper triangle K without clearing it. SDA holds the
// resultants already multiplied by the area factor, and DT the table PLTBMT fills: x derivative, y
// derivative and value of each shape function.
void PLTGEO(double* K_, const double* SDA_, const double* DT_, const int& NDOF) {
  F1<const double> S(SDA_, 8);
  const int n = NDOF / 5;
  F2<const double> DT(DT_, 3, n);
  F1<double> K(K_, int64_t{NDOF} * (NDOF + 1) / 2);
  const double Nx = S(1), Ny = S(2), Nxy = S(3), Qx = S(7), Qy = S(8);
  for (int i = 1; i <= n; ++i) {
    const int a = 5 * (i - 1);
    const double ci = Qx * DT(1, i) + Qy * DT(2, i);
    for (int j = i; j <= n; ++j) {
      const int b = 5 * (j - 1);
      const double g =
          DT(1, i) * (Nx * DT(1, j) + Nxy * DT(2, j)) + DT(2, i) * (Nxy * DT(1, j) + Ny * DT(2, j));
      // The membrane forces act alike on the gradients of u, v and w, so one value serves all
      // three diagonal positions of the node block.
      for (int d = 1; d <= 3; ++d) K(packed(a + d, b + d, NDOF)) += g;
      const double q = ci * DT(3, j);
      K(packed(a + 1, b + 4, NDOF)) += q;
      K(packed(a + 2, b + 5, NDOF)) += q;
      if (i < j) {
        K(packed(a + 4, b + 1, NDOF)) += q;
        K(packed(a + 5, b + 2, NDOF)) += q;
      }
    }
  }
}

// Adds one integration point's mass. IMASS 1 and 2 fill a diagonal of NDOF words; other values
// fill a packed upper triangle of NDOF (NDOF + 1) / 2 words, so M must be sized to match. J is the
// rotary inertia of the thickness.
void PLTMAS(double* M_, const double* H_, const double& DA, const double& RHO, const double& T,
            const int& IMASS, const int& NNOD, const int& NDOF, const int& NCORN) {
  F1<const double> H(H_, NNOD);
  const double m = DA * RHO * T, J = m * T * T / 12.0;
  if (IMASS == 1 || IMASS == 2) {
    F1<double> M(M_, NDOF);
    // A corner counts once and a mid-side node twice, so the shares add up to m: with 8 nodes and
    // 4 corners there are 12, a corner getting m / 12 and a mid-side node m / 6. This variant
    // gives the rotations no mass.
    const double share = m / (2.0 * NNOD - NCORN);
    for (int i = 1; i <= NNOD; ++i) {
      const int c = 5 * (i - 1);
      for (int d = 1; d <= 3; ++d)
        M(c + d) += IMASS == 2 ? H(i) * m : i <= NCORN ? share : 2.0 * share;
      if (IMASS == 2) {
        M(c + 4) += H(i) * J;
        M(c + 5) += H(i) * J;
      }
    }
    return;
  }
  F1<double> M(M_, int64_t{NDOF} * (NDOF + 1) / 2);
  for (int i = 1; i <= NNOD; ++i)
    for (int j = i; j <= NNOD; ++j) {
      const double f = H(i) * H(j);
      for (int d = 1; d <= 5; ++d)
        M(packed(5 * (i - 1) + d, 5 * (j - 1) + d, NDOF)) += f * (d <= 3 ? m : J);
    }
}

// Fills the linear strain matrix and the derivative table DT that PLTDSG, PLTBNL and PLTGEO read,
// so it has to run before them. Columns go by node in the order u, v, w, theta_x, theta_y.
void PLTBMT(double* B_, double* DT_, const double* H_, const double* HD_, const double* XJI_,
            const int& NNOD) {
  F2<double> B(B_, 8, 5 * NNOD), DT(DT_, 3, NNOD);
  F1<const double> H(H_, NNOD);
  F2<const double> HD(HD_, 2, NNOD), XJI(XJI_, 2, 2);
  for (int c = 1; c <= 5 * NNOD; ++c)
    for (int r = 1; r <= 8; ++r) B(r, c) = 0.0;
  for (int i = 1; i <= NNOD; ++i) {
    // XJI turns derivatives in the element's own coordinates into derivatives in X and Y.
    const double nx = XJI(1, 1) * HD(1, i) + XJI(1, 2) * HD(2, i);
    const double ny = XJI(2, 1) * HD(1, i) + XJI(2, 2) * HD(2, i);
    DT(1, i) = nx;
    DT(2, i) = ny;
    DT(3, i) = H(i);
    const int u = 5 * (i - 1) + 1, v = u + 1, w = u + 2, tx = u + 3, ty = u + 4;
    B(1, u) = nx;
    B(2, v) = ny;
    B(3, u) = ny;
    B(3, v) = nx;
    // The curvatures are theta_y,x, -theta_x,y and theta_y,y - theta_x,x, and the shear strains
    // w,x + theta_y and w,y - theta_x. These signs must agree with PLTDSG and with the strains
    // ELMPLT forms.
    B(4, ty) = nx;
    B(5, tx) = -ny;
    B(6, tx) = -nx;
    B(6, ty) = ny;
    B(7, w) = nx;
    B(7, ty) = H(i);
    B(8, w) = ny;
    B(8, tx) = -H(i);
  }
}

// Sums the displacement gradients at the point from the nodal values. The theta_x terms are stored
// with a minus sign, which is why ELMPLT negates GR(12) to recover theta_x itself.
void PLTDSG(double* GR_, const double* DT_, const double* U_, const int& NNOD) {
  F1<double> GR(GR_, 12);
  F2<const double> DT(DT_, 3, NNOD), U(U_, 5, NNOD);
  for (int k = 1; k <= 12; ++k) GR(k) = 0.0;
  for (int i = 1; i <= NNOD; ++i) {
    const double nx = DT(1, i), ny = DT(2, i), h = DT(3, i);
    const double u = U(1, i), v = U(2, i), w = U(3, i), tx = U(4, i), ty = U(5, i);
    GR(1) += nx * u;
    GR(2) += ny * v;
    GR(3) += ny * u;
    GR(4) += nx * v;
    GR(5) += nx * ty;
    GR(6) -= ny * tx;
    GR(7) += ny * ty;
    GR(8) -= nx * tx;
    GR(9) += nx * w;
    GR(10) += h * ty;
    GR(11) += ny * w;
    GR(12) -= h * tx;
  }
}

// Adds the large-displacement terms to the membrane rows, from the variation of the quadratic
// strain terms; for example 0.5 ux^2 contributes ux * nx. It expects a B fresh from PLTBMT: some
// entries are overwritten with their linear part included, others are added to, so a second call
// would count the added terms twice.
void PLTBNL(double* B_, const double* DT_, const double* GR_, const int& NNOD) {
  F2<double> B(B_, 8, 5 * NNOD);
  F2<const double> DT(DT_, 3, NNOD);
  F1<const double> GR(GR_, 12);
  const double ux = GR(1), vy = GR(2), uy = GR(3), vx = GR(4), wx = GR(9), wy = GR(11);
  for (int i = 1; i <= NNOD; ++i) {
    const double nx = DT(1, i), ny = DT(2, i);
    const int u = 5 * (i - 1) + 1, v = u + 1, w = u + 2;
    B(1, u) = (1.0 + ux) * nx;
    B(2, u) += uy * ny;
    B(3, u) = (1.0 + ux) * ny + uy * nx;
    B(1, v) += vx * nx;
    B(2, v) = (1.0 + vy) * ny;
    B(3, v) += vy * nx + vx * ny;
    B(1, w) += wx * nx;
    B(2, w) += wy * ny;
    B(3, w) += wy * nx + wx * ny;
  }
}
