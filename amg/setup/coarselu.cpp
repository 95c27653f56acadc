// Coarsest-level LU factors: dense copy, elimination, packing; and the packed solve.
#include "setup/coarselu.h"

#include <cmath>
#include <string>
#include <type_traits>
#include <utility>

#include "front/alloc.h"
#include "front/context.h"
#include "front/screen.h"
#include "kernels/denselu.h"
#include "setup/strength.h"
#include "unitio/fview.h"

namespace amg {

namespace {

// Level entries of magnitude up to this stay out of the dense copy (compared in V).
template <class V>
constexpr V kCopyAbove = V(1e-30);

// A pivot below this counts as zero: below 1e-100 the packing would not keep it; in the float
// family its float reciprocal would overflow below 1e-30.
template <class V>
constexpr double kPivotBelow = std::is_same_v<V, float> ? 1e-30 : 1e-100;

// The factor arrays of one component.
struct Factors {
  // These are references into the shared context, so releasing or allocating through them changes
  // the component's stored factors. AU holds U by rows, each starting with its pivot; AL holds the
  // multipliers by columns.
  Alloc1<double>& AU;
  Alloc1<double>& AL;
  Alloc1<int32_t>& IAU;
  Alloc1<int32_t>& JAU;
  Alloc1<int32_t>& IAL;
  Alloc1<int32_t>& JAL;
  Alloc1<int32_t>& IPVT;
};

// Does not check k itself; factorCoarsest returns before this call unless k is 1 to 6.
Factors factorsOf(int k) {
  AmgLuFacGroup& g = amgContext().AMGLUFAC;
  return {g.AU(k), g.AL(k), g.IAU(k), g.JAU(k), g.IAL(k), g.JAL(k), g.IPVT(k)};
}

// The one-element arrays left after a zero pivot (and, with IPVT too, for a component that is
// not factorised at all).
bool placeholders(const Factors& f, const std::string& name, int k, bool withPivots,
                  const int& ITERINF, int& IDERROR) {
  const std::string d = std::to_string(k);
  // Without withPivots the existing IPVT keeps its full length. A false return means only that an
  // allocation failed.
  if (withPivots && !allocChecked(f.IPVT, 1, name + " IPVT" + d, ITERINF, IDERROR)) return false;
  const std::string lv = name + " AU" + d + " AL" + d;
  if (!allocChecked(f.AU, 1, lv, ITERINF, IDERROR)) return false;
  if (!allocChecked(f.AL, 1, lv, ITERINF, IDERROR)) return false;
  const std::string li = name + " IAU" + d + " JAU" + d + " IAL" + d + " JAL" + d;
  if (!allocChecked(f.IAU, 1, li, ITERINF, IDERROR)) return false;
  if (!allocChecked(f.JAU, 1, li, ITERINF, IDERROR)) return false;
  if (!allocChecked(f.IAL, 1, li, ITERINF, IDERROR)) return false;
  if (!allocChecked(f.JAL, 1, li, ITERINF, IDERROR)) return false;
  f.AU(1) = 0.0;
  f.AL(1) = 0.0;
  return true;
}

// The factorisation of component k's coarsest level NLEV, the level read through views whose
// origin the caller chose.
template <class V>
void factorCoarsest(Shifted<const V> A, Shifted<const int> IA, Shifted<const int> JA,
                    const int* IMNA0_, const int* IMXA0_, int ISTUP, int NLEV, int k,
                    const std::string& name, int& IZPIV, const int& ITERINF, int& IDERROR) {
  // Leaves without touching IZPIV or any factor array.
  if (k < 1 || k > 6) return;
  const F1<const int> IMNA0(IMNA0_), IMXA0(IMXA0_);
  const Factors f = factorsOf(k);
  // Old factors go first, so no exit below can leave those of an earlier setup behind.
  f.AU.release();
  f.AL.release();
  f.IAU.release();
  f.JAU.release();
  f.IAL.release();
  f.JAL.release();
  f.IPVT.release();
  // This request leaves one-element arrays and does not set IZPIV.
  if (ISTUP == -111) {
    placeholders(f, name, k, true, ITERINF, IDERROR);
    return;
  }

  const int r0 = IMNA0(NLEV);
  const int n = IMXA0(NLEV) - r0 + 1;
  if (n < 1 || n > kCoarseLuMaxRows) {
    if (!placeholders(f, name, k, true, ITERINF, IDERROR)) return;
    // n + 1 is outside the range 1 .. n of a failed pivot step, so an oversized level can be told
    // from a zero pivot.
    IZPIV = n < 1 ? 1 : n + 1;
    if (n > kCoarseLuMaxRows && ITERINF >= 1) {
      const std::string line = "COARSEST LEVEL " + std::to_string(NLEV) + " OF COMPONENT " +
                               std::to_string(k) + " HAS " + std::to_string(n) +
                               " ROWS, MORE THAN " + std::to_string(kCoarseLuMaxRows) +
                               ": NOT FACTORISED, SMOOTHED INSTEAD";
#pragma omp critical(amg_screen)
      // The named critical section lets one thread at a time write to the screen.
      screenText(line);
    }
    return;
  }
  const std::string d = std::to_string(k);
  if (!allocChecked(f.IPVT, n, name + " IPVT" + d, ITERINF, IDERROR)) return;
  Alloc1<double> ALUa;
  // The product is formed in 64 bits before it can overflow an int.
  if (!allocChecked(ALUa, int64_t(n) * n, name + " ALU", ITERINF, IDERROR)) return;
  const F2<double> ALU(ALUa.data(), n, n);

  // Rows and columns are both shifted to start at 1: with r0 = 501, the coupling of row 503 to
  // column 501 lands in ALU(3,1). Columns must therefore belong to this level. Only kept entries
  // are written, so the rest of ALU has to be zero beforehand, and a repeated column overwrites
  // instead of adding.
  for (int i = r0; i <= IMXA0(NLEV); ++i)
    for (int p = IA(i); p <= IA(i + 1) - 1; ++p)
      if (std::abs(A(p)) > kCopyAbove<V>) ALU(i - r0 + 1, JA(p) - r0 + 1) = double(A(p));

  int nu = 0, nl = 0, info = 0;
  DENSELU(ALUa.data(), n, f.IPVT.data(), nu, nl, info);
  // The pivots of the steps done are final: the first one too small is the zero pivot.
  const int done = info > 0 ? info - 1 : n;
  // Ascending j makes the earliest small pivot win over the one DENSELU reported: if info is 7 and
  // pivot 3 is below the bound, IZPIV becomes 3.
  for (int j = 1; j <= done; ++j) {
    if (std::abs(ALU(j, j)) < kPivotBelow<V>) {
      info = j;
      break;
    }
  }
  if (info > 0) {
    // IPVT is kept from the elimination; only the value and index arrays shrink to one element.
    if (!placeholders(f, name, k, false, ITERINF, IDERROR)) return;
    IZPIV = info;
    return;
  }

  const std::string lv = name + " AU" + d + " AL" + d;
  // nu and nl come from the elimination, so these arrays can be sized only now.
  if (!allocChecked(f.AU, nu, lv, ITERINF, IDERROR)) return;
  if (!allocChecked(f.AL, nl, lv, ITERINF, IDERROR)) return;
  const std::string li = name + " IAU" + d + " JAU" + d + " IAL" + d + " JAL" + d;
  // Row n of U ends at IAU(n+1)-1, which needs n + 1 starts. L has no multipliers in column n, and
  // the solve reads IAL no further than IAL(n), so n starts are enough there.
  if (!allocChecked(f.IAU, n + 1, li, ITERINF, IDERROR)) return;
  if (!allocChecked(f.JAU, nu, li, ITERINF, IDERROR)) return;
  if (!allocChecked(f.IAL, n, li, ITERINF, IDERROR)) return;
  if (!allocChecked(f.JAL, nl, li, ITERINF, IDERROR)) return;
  LUCRSPACK(ALUa.data(), f.AU.data(), f.AL.data(), f.IAU.data(), f.JAU.data(), f.IAL.data(),
            f.JAL.data(), n);
  // Set only once packing is done; after a failed allocation IZPIV keeps the caller's value.
  IZPIV = 0;
}

// The packed solve in V: every factor value taken as a V.
template <class V>
void solvePacked(const double* AU_, const double* AL_, const int* IAU_, const int* JAU_,
                 const int* IAL_, const int* JAL_, V* X_, int n, const int* IPVT_) {
  const F1<const double> AU(AU_), AL(AL_);
  const F1<const int> IAU(IAU_), JAU(JAU_), IAL(IAL_), JAL(JAL_), IPVT(IPVT_);
  const F1<V> X(X_);
  // Forward step, one column at a time: the interchange of step j must come before its
  // elimination. Multipliers are stored negated, hence the plus. For rows (2,1) and (4,3) with
  // right side (3,7), IPVT(1) = 2 gives (7,3), and the multiplier -0.5 turns the 3 into -0.5.
  for (int j = 1; j <= n - 1; ++j) {
    const int p = IPVT(j);
    if (p != j) std::swap(X(j), X(p));
    const V xj = X(j);
    for (int q = IAL(j); q <= IAL(j + 1) - 1; ++q) X(JAL(q)) = X(JAL(q)) + V(AL(q)) * xj;
  }
  // Needs n >= 1 and real factors, since the one-element arrays hold a zero pivot. In the example
  // the last pivot is -0.5, so X(2) = 1.
  X(n) = X(n) / V(AU(IAU(n)));
  for (int i = n - 1; i >= 1; --i) {
    V s = X(i);
    // Starts one past IAU(i) because that position holds the pivot, used as divisor below. In the
    // example X(1) = (7 - 3*1)/4 = 1.
    for (int q = IAU(i) + 1; q <= IAU(i + 1) - 1; ++q) s = s - V(AU(q)) * X(JAU(q));
    X(i) = s / V(AU(IAU(i)));
  }
}

}  // namespace

void DCMLUDECOMP(const double* A, const int* IA, const int* JA, const int* IMNA0, const int* IMXA0,
                 const int& ISTUP, const int& NLEV, const int& K, int& IZPIV, const int& ITERINF,
                 int& IDERROR) {
  factorCoarsest<double>({A}, {IA}, {JA}, IMNA0, IMXA0, ISTUP, NLEV, K, "DCMLUDECOMP", IZPIV,
                         ITERINF, IDERROR);
}

void SCMLUDECOMP(const float* A, const int* IA, const int* JA, const int* IMNA0, const int* IMXA0,
                 const int& ISTUP, const int& NLEV, const int& K, int& IZPIV, const int& ITERINF,
                 int& IDERROR) {
  factorCoarsest<float>({A}, {IA}, {JA}, IMNA0, IMXA0, ISTUP, NLEV, K, "SCMLUDECOMP", IZPIV,
                        ITERINF, IDERROR);
}

void SCMLUDECOMP1D(const float* A1, const int* IA1, const int* JA1, const int* IMNA01,
                   const int* IMXA01, const int& ISTUP, const int& NLEV, const int& /*K*/,
                   const int& IOFFE, const int& /*UNUSED10*/, const int& IOFFR,
                   const int& /*UNUSED12*/, int& IZPIV, const int& ITERINF, int& IDERROR) {
  // Always works on component 1, whatever K says. A1 and JA1 share the position offset and IA1 has
  // the row offset; the numbers stored in IA1 and JA1 are not shifted.
  factorCoarsest<float>({A1, IOFFE}, {IA1, IOFFR}, {JA1, IOFFE}, IMNA01, IMXA01, ISTUP, NLEV, 1,
                        "SCMLUDECOMP1D", IZPIV, ITERINF, IDERROR);
}

void DCMLUSOLVE(const double* AU, const double* AL, const int* IAU, const int* JAU, const int* IAL,
                const int* JAL, double* X, const int& N, const int* IPVT) {
  solvePacked<double>(AU, AL, IAU, JAU, IAL, JAL, X, N, IPVT);
}

void SCMLUSOLVE(const double* AU, const double* AL, const int* IAU, const int* JAU, const int* IAL,
                const int* JAL, float* X, const int& N, const int* IPVT) {
  // The factors stay double in storage and are narrowed to float one by one as they are used.
  solvePacked<float>(AU, AL, IAU, JAU, IAL, JAL, X, N, IPVT);
}

}  // namespace amg
