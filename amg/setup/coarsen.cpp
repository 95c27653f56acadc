// The coarsening of one solution component (both families).
#include "setup/coarsen.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

#include "kernels/blocks.h"
#include "setup/cfsplit.h"
#include "setup/galerkin.h"
#include "setup/interp.h"
#include "setup/strength.h"

namespace amg {

// Each value type gets its own hook set, created on first use. The reference returned is to that
// one object, so a hook set through it is what the level loop finds after its next level.
template <class T>
CoarseningHooks<T>& coarseningHooks() {
  static CoarseningHooks<T> hooks;
  return hooks;
}
template CoarseningHooks<float>& coarseningHooks<float>();
template CoarseningHooks<double>& coarseningHooks<double>();

// ---- row-sum test ----

template <class T>
void ROWSUMCHK(const T* A_, const int* IA_, const int& N, int& LUFLAG) {
  // Each row's first entry is taken as its diagonal, so the test relies on diagonal-first storage
  // and never looks at column numbers. Row 4, -1, -1, -1 has s = 1 and d = 4, a relative row sum
  // of 0.25. One row above kRowSumRow settles the flag at 2 at once; otherwise the mean over the
  // rows decides. LUFLAG = 1 later makes the driver set NMINCRS to 30 and keeps finish from
  // cutting levels.
  F1<const T> A(A_);
  F1<const int> IA(IA_);
  T acc = T(0);
  for (int i = 1; i <= N; ++i) {
    const int p0 = IA(i), p1 = IA(i + 1) - 1;
    const T d = A(p0);
    T s = T(0);
    for (int p = p0; p <= p1; ++p) s += A(p);
    // A zero diagonal with a nonzero sum gives infinity here and ends with 2. With a zero sum the
    // quotient is NaN, which passes this comparison but spoils acc, so the final test gives 2 as
    // well.
    if (std::abs(s / d) > AmgPrec<T>::kRowSumRow) {
      LUFLAG = 2;
      return;
    }
    acc += std::abs(s) / std::abs(d);
  }
  // A NaN mean (zero rows) fails the comparison: 2.
  LUFLAG = (N > 0 && acc / static_cast<T>(N) < AmgPrec<T>::kRowSumMean) ? 1 : 2;
}

// ---- storage-shortage bookkeeping ----

template <class T>
void CRSPARUPD(int* IA_, const int* IMNA0_, const int* IMXA0_, int& IRESTRT, const int& L,
               const int& E, int& MAXEND, const int& NNZ, const T& ESTR, const int& NMINCRS,
               T& CMPLX, const T& PREV, T& H, const T& CMPLXLM, const int& ROWOFF) {
  F1<int> IA(IA_);
  F1<const int> IMNA0(IMNA0_), IMXA0(IMXA0_);
  // The next run takes IRESTRT as its first level, so level L is built again from level L-1, which
  // has to be intact by then.
  IRESTRT = L;
  // The slot behind level L-1's last row also serves as the start of level L, and the failed step
  // may have overwritten it. E is the value the loop read before the step, so level L-1's matrix
  // ends where it did.
  IA(IMXA0(L - 1) + 1 - ROWOFF) = E;
  MAXEND = std::max(MAXEND, E);
  // The storage reached, relative to level 1's entries, plus a small margin. With NNZ = 1000,
  // MAXEND = 1800, CMPLX = PREV = 1.2: g = e = 1.81, and doubling the growth over PREV gives h =
  // 0.61 * 2 + 1.2 = 2.42.
  const T g = static_cast<T>(MAXEND) / static_cast<T>(NNZ) + T(0.01);
  const T e = std::max(CMPLX, g);
  const T h = (e - PREV) * T(2) + PREV;
  H = h;
  // A shortage on the first coarse level always takes the doubled growth, with 1.5 as the floor: h
  // = 1.42 would give 1.5.
  if (L == 2) {
    CMPLX = std::max(T(1.5), h);
    return;
  }
  // The level being coarsened (level L-1) decides: it still has three minimum sizes of rows.
  const int rows = IMXA0(L - 1) - IMNA0(L - 1) + 1;
  // The division is an integer one: with NMINCRS = 30, 89 rows give 2 and 90 rows give 3. The test
  // for NMINCRS > 0 must come first, as it guards that division.
  const bool extrapolate =
      h > CMPLXLM && ESTR > T(0.7) && NMINCRS > 0 && rows / NMINCRS >= 3;
  CMPLX = extrapolate ? h : e;
}

// ---- injection compaction ----

namespace {

// The injection rule of the transfer mode: level F is an injection level.
bool injectionLevel(int ITRMOD, int F) {
  // Mode 1 names level 2 only, mode 2 names levels 2, 4, 6 and so on, and other modes name none.
  // Level 1 is never an injection level, so its matrix is never compacted.
  if (ITRMOD == 1) return F == 2;
  if (ITRMOD == 2) return F >= 2 && F % 2 == 0;
  return false;
}

// Moves positions p0..p1 of A/JA down by d (ascending), zeroing each vacated slot.
template <class T>
void moveDown(Shifted<T> A, Shifted<int> JA, int p0, int p1, int d) {
  // The return for d = 0 is needed, not just a shortcut: source and target would be the same slot,
  // and the zeroing below would wipe the data.
  if (d <= 0) return;
  // Source and target ranges may overlap. Going upwards, a slot is read before a later entry lands
  // on it, and a slot zeroed here is filled again when entry p + d arrives.
  for (int p = p0; p <= p1; ++p) {
    A(p - d) = A(p);
    JA(p - d) = JA(p);
    A(p) = T(0);
    JA(p) = 0;
  }
}

}  // namespace

// Level L-1 gives up its matrix except for one entry, and its weights and then level L's matrix
// slide down into the room. With s0 = 101 and weights from w0 = 181, d is 79: the weights then
// start at 102 and everything behind them moves by 79. MAXEND is not lowered, so it stays the
// highest position reached.
template <class T>
void CRSNGINJ(T* A_, int* IA_, int* JA_, const int* IMNA0_, const int* IMXA0_, int* IWF_,
              const int* IMNAW_, const int* IMXAW_, const int& ITRMOD, const int& L,
              const int& ROWOFF, const int& ENTOFF) {
  const int k = L - 1;
  if (L < 3 || !injectionLevel(ITRMOD, k)) return;
  const Shifted<T> A(A_, ENTOFF);
  const Shifted<int> IA(IA_, ROWOFF), JA(JA_, ENTOFF);
  F1<int> IWF(IWF_);
  F1<const int> IMNA0(IMNA0_), IMXA0(IMXA0_), IMNAW(IMNAW_), IMXAW(IMXAW_);
  const int s0 = IA(IMNA0(k));
  // Only the last row's start is reset; the pointers of the other rows of level k keep their old
  // values and no longer describe entries. Code that walks the levels must therefore ask
  // injectionCompacted before it uses such a level's rows.
  IA(IMXA0(k)) = s0;
  // Level k's weights follow its first matrix entry.
  const int w0 = IWF(IMNAW(k)), w1 = IA(IMNA0(L)) - 1;
  const int d = w0 - (s0 + 1);
  // The weights have to move before level L's matrix, because the matrix moves into positions the
  // weights occupy until then. Both ranges are read from IA while its pointers are still
  // unshifted.
  moveDown(A, JA, w0, w1, d);
  IWF(IMNAW(k)) = s0 + 1;
  for (int w = IMNAW(k) + 1; w <= IMXAW(k); ++w) IWF(w) -= d;
  // Level L's matrix follows the weights.
  const int m0 = IA(IMNA0(L)), m1 = IA(IMXA0(L) + 1) - 1;
  moveDown(A, JA, m0, m1, d);
  if (d > 0)
    for (int i = IMNA0(L); i <= IMXA0(L) + 1; ++i) IA(i) -= d;
  // The loop stored this start before the compaction; it has to follow the matrix end, which is
  // now d positions lower.
  IWF(IMNAW(L)) = IA(IMXA0(L) + 1);
}

// Answers afterwards whether CRSNGINJ ran on level F, by repeating the conditions under which the
// loop reaches that call. In mode 2 with NLEVMX = 5, level 4 is not compacted, since the loop ends
// at level 5 before the call. The stop tests of the loop and this condition have to change
// together.
bool injectionCompacted(const int* IMNA0_, const int* IMXA0_, const int& ITRMOD, const int& F,
                        const int& NLEV, const int& NMINCRS, const int& NLEVMX) {
  F1<const int> IMNA0(IMNA0_), IMXA0(IMXA0_);
  // The compaction runs once level F+1 has passed the stop rules.
  return injectionLevel(ITRMOD, F) && F + 1 <= NLEV && F + 1 < NLEVMX &&
         IMXA0(F + 1) - IMNA0(F + 1) >= NMINCRS;
}

// ---- last-level choice ----

namespace {

// The level cut (when asked) and the "not suitable" test of the last-level choice.
void levelChoice(int& ISTUP, int* IA_, const int* IMNA0_, const int* IMXA0_, const int* IWF_,
                 const int* IMNAW_, int& NLEV, const int& NMINCRS, const int& NMINLST,
                 bool cut, int ROWOFF = 0) {
  const Shifted<int> IA(IA_, ROWOFF);
  F1<const int> IMNA0(IMNA0_), IMXA0(IMXA0_), IWF(IWF_), IMNAW(IMNAW_);
  // The cut looks for the deepest level i with more than NMINCRS rows and allows one smaller level
  // below it if that has more than NMINLST rows. With 5000, 900, 120 and 20 rows and NMINCRS =
  // 100, i is 3: NMINLST = 10 keeps level 4, NMINLST = 40 ends the hierarchy at level 3. Level 1
  // remains in any case.
  if (cut) {
    int i = NLEV;
    while (i >= 1 && IMXA0(i) - IMNA0(i) < NMINCRS) --i;
    int h = (i < NLEV && IMXA0(i + 1) - IMNA0(i + 1) >= NMINLST) ? i + 1 : std::max(i, 1);
    if (h < NLEV) {
      // Behind level h's last row IA holds the start of level h+1, which lies after h's weights.
      // The start of h's weights is the true end of its matrix, so it is put back when h becomes
      // the last level.
      IA(IMXA0(h) + 1) = IWF(IMNAW(h));
      NLEV = h;
    }
  }
  // A system of at least 2000 rows that should have been coarsened but has only level 1 left is
  // reported. A smaller one may stay on a single level without this status.
  if (NMINCRS < IMXA0(1) && NLEV == 1 && IMXA0(1) >= 2000) ISTUP = kStatNotSuitable;
}

}  // namespace

// The public form always asks for the cut and works on arrays without a row offset; the loop
// itself calls levelChoice, so that it can leave the cut out.
void CRSLEVSEL(int& ISTUP, int* IA, const int* IMNA0, const int* IMXA0, const int* IWF,
               const int* IMNAW, int& NLEV, const int& NMINCRS, const int& NMINLST,
               const int& /*ITERINF*/) {
  levelChoice(ISTUP, IA, IMNA0, IMXA0, IWF, IMNAW, NLEV, NMINCRS, NMINLST, true);
}

// ---- fine-point map ----

void IDFPVEC01(const int* IMNA0_, const int* IMXA0_, const int* ICLR_, int* R_,
               const int* ISTRFP_, const int& NLEV, int& ISTAT, const int& NTHREAD) {
  // R ends up in two parts: the F points of all levels in front, and each coarse row's fine point
  // at the coarse row's own number. With levels of 10, 4 and 2 rows there are 6 + 2 F points in
  // R(1..8), while coarse rows 11..16 fill R(11..16). The parts cannot meet, because the F points
  // number N less the rows of the last level.
  F1<const int> IMNA0(IMNA0_), IMXA0(IMXA0_), ICLR(ICLR_), ISTRFP(ISTRFP_);
  F1<int> R(R_);
  int x = 0;
  for (int l = 1; l <= NLEV - 1; ++l) {
    // The chain runs through the F points of the level in ascending order; anything else is a
    // broken chain.
    int j = ISTRFP(l), prev = IMNA0(l) - 1;
    // A positive ICLR marks a C point and holds its coarse row number; an F point holds its
    // successor negated. A chain that runs onto a C point thus gives a negative j and is caught,
    // and the demand for ascending j bounds the number of steps. A number past the level's last
    // row ends the chain.
    while (j <= IMXA0(l)) {
      if (j <= 0 || j <= prev) {
        ISTAT = 3;
        return;
      }
      R(++x) = j;
      prev = j;
      j = -ICLR(j);
    }
  }
  if (NLEV < 2) return;
  // The last level has no splitting, so its rows are left out. The blocks can write R together
  // because different C points have different coarse row numbers.
  const BlockSplit s = splitRange(1, IMXA0(NLEV - 1), std::max(NTHREAD, 1));
  forBlocks(s, [=](int64_t, int64_t lo, int64_t hi) {
    for (int64_t j = lo; j <= hi; ++j)
      if (ICLR(j) > 0) R(ICLR(j)) = static_cast<int>(j);
  });
}

// ---- the level loop ----

namespace {

// Done means the closing pass was reached, though ISTUP may still report a broken map. Paused
// means the requested stop level is complete and IRESTRT names the next one. After Failed, ISTUP
// holds the reason.
enum class Exit { Done, Paused, Failed };

// Where the loop finds its levels: the offsets of IA and A/JA and, in the double-finest form,
// the double level 1 (D non-null; level 2 is then built by the D members, deeper levels by the
// C members on the offset arrays).
struct Layout {
  const FineLevel1D* D = nullptr;
  // Row and entry numbers stay global in both forms; only the place in the arrays shifts. With
  // 1000 rows and 7000 entries on level 1, row 1001 is the first element of IA and entry 7001 the
  // first of A and JA.
  int rowOff = 0, entOff = 0;
  bool fine(int F) const { return D != nullptr && F == 1; }
};

// Without a double level 1 both offsets are 0 and the arrays start with level 1. With it, the
// float arrays start directly behind level 1's N rows and NNZ entries.
template <class T>
Layout layoutOf(const CoarsenArgs<T>& g, const FineLevel1D* D) {
  if (D == nullptr) return {};
  return {D, g.N, g.NNZ};
}

// The weights of level l-1 and (unless compacted) the diagonals of level l are finite and not
// zero, for l = 2..c. Returns the first level that fails, or 0.
template <class T>
int firstBadLevel(const CoarsenArgs<T>& g, const Layout& y, int c) {
  const Shifted<const T> A(g.A, y.entOff);
  const Shifted<const int> IA(g.IA, y.rowOff);
  F1<const int> IWF(g.IWF), IMNA0(g.IMNA0), IMXA0(g.IMXA0), IMNAW(g.IMNAW);
  const auto bad = [](T v) { return !std::isfinite(v) || v == T(0); };
  for (int l = 2; l <= c; ++l) {
    // The weights of level l-1 fill the positions from their first row's start up to the start of
    // level l's matrix, so the range can be walked without the single weight rows.
    for (int p = IWF(IMNAW(l - 1)); p < IA(IMNA0(l)); ++p)
      if (bad(A(p))) return l;
    // A compacted level has neither diagonals nor valid row pointers, so reading IA(i) for its
    // rows would lead to unrelated entries.
    if (injectionCompacted(g.IMNA0, g.IMXA0, g.ITRMOD, l, c, g.NMINCRS, g.NLEVMX)) continue;
    for (int i = IMNA0(l); i <= IMXA0(l); ++i)
      if (bad(A(IA(i)))) return l;
  }
  return 0;
}

// The arguments of one step: the thread count as it stands when the step starts.
template <class T>
CoarsenArgs<T> stepArgs(const CoarsenArgs<T>& g) {
  // The status, counters and factors in the argument set are references, so what a step writes
  // through this copy reaches the caller. Only the thread count belongs to the copy; it is at
  // least 1 when read from LIVETHREADS.
  CoarsenArgs<T> h = g;
  if (g.LIVETHREADS != nullptr) h.NTHREAD = std::max(g.LIVETHREADS->load(), 1);
  return h;
}

// Steps of level L from level F = L-1; the strength, splitting, interpolation and Galerkin
// kernels of the family.
template <class T>
void rowSort(const CoarsenArgs<T>& g0, const Layout& y, int F, int i0, int i1) {
  const CoarsenArgs<T> g = stepArgs(g0);
  F1<const T> ESTR(g.ESTR), ESDP(g.ESDP);
  // The two factors of level F travel as one pair; the kernel gets no level number to look them up
  // with.
  const T f[2] = {ESTR(F), ESDP(F)};
  if constexpr (std::is_same_v<T, float>) {
    if (y.fine(F))
      SRWSRTSNC01D(f, y.D->A, y.D->IA, y.D->JA, i0, i1, g.NTHREAD, g.ITERINF, g.ISTUP);
    else if (y.D != nullptr)
      SRWSRTSNC01C(f, g.A, g.IA, g.JA, i0, i1, g.N, g.NROWT, g.NNZ, g.NNZT, g.NTHREAD,
                   g.ITERINF, g.ISTUP);
    else
      SRWSRTSNC01(f, g.A, g.IA, g.JA, i0, i1, g.NTHREAD, g.ITERINF, g.ISTUP);
  } else {
    // The double kernel expects an option array in any case, so a missing one is replaced by
    // zeros.
    const int none[5] = {0, 0, 0, 0, 0};
    DRWSRTSNC01(f, g.A, g.IA, g.JA, i0, i1, g.NTHREAD, g.ITERINF, g.ISTUP,
                g.IOPT != nullptr ? g.IOPT : none);
  }
}

// The transposed counts and the C/F splitting of level F.
template <class T>
void splitLevel(const CoarsenArgs<T>& g0, const Layout& y, int F, int i0, int i1, int o,
                int* R, int& ns, int& nx) {
  // Two kernels run in sequence: the first returns the counts ns and nx, which size the ranges the
  // second works with. Both get the same thread count, since it is read once for the pair.
  const CoarsenArgs<T> g = stepArgs(g0);
  const int n = i1 - i0 + 1;
  if constexpr (std::is_same_v<T, float>) {
    if (y.fine(F))
      SNWKJSTRT01D(y.D->IA, y.D->JA, g.IWF, R, ns, nx, o, i0, i1, g.NTHREAD, g.ITERINF,
                   g.ISTUP);
    else if (y.D != nullptr)
      SNWKJSTRT01C(g.IA, g.JA, g.IWF, R, ns, nx, o, i0, i1, g.N, g.NROWT, g.NNZ, g.NNZT,
                   g.NTHREAD, g.ITERINF, g.ISTUP);
    else
      SNWKJSTRT(g.IA, g.JA, g.IWF, R, ns, nx, o, i0, i1, g.NTHREAD, g.ITERINF, g.ISTUP);
  } else {
    DNWKJSTRT(g.IA, g.JA, g.IWF, R, ns, nx, o, i0, i1, g.NTHREAD, g.ITERINF, g.ISTUP);
  }
  // ns and nx cannot be relied on after a failed allocation, so the splitting is not started; the
  // level loop tests the same status right after this call.
  if (g.ISTUP == kApamgAllocFailed) return;
  // avg is an integer quotient: ns = 3500 and n = 1000 give 7. The range lo..hi begins with the
  // first number behind level F's rows.
  const int avg = (2 * ns) / n, lo = i1 + 1, hi = nx + i1 + 11;
  if constexpr (std::is_same_v<T, float>) {
    if (y.fine(F))
      SPRCLR01D(y.D->IA, y.D->JA, g.IWF, g.IMNA0, g.IMXA0, g.ICLR, R, ns, o, i0, i1, avg, lo,
                hi, g.NTHREAD, g.ITERINF, g.ISTUP);
    else if (y.D != nullptr)
      SPRCLR01C(g.IA, g.JA, g.IWF, g.IMNA0, g.IMXA0, g.ICLR, R, ns, o, i0, i1, avg, lo, hi,
                g.N, g.NROWT, g.NNZ, g.NNZT, g.NTHREAD, g.ITERINF, g.ISTUP);
    else
      SPRCLR01(g.IA, g.JA, g.IWF, g.IMNA0, g.IMXA0, g.ICLR, R, ns, o, i0, i1, avg, lo, hi,
               g.NTHREAD, g.ITERINF, g.ISTUP);
  } else {
    DPRCLR01(g.IA, g.JA, g.IWF, g.IMNA0, g.IMXA0, g.ICLR, R, ns, o, i0, i1, avg, lo, hi,
             g.NTHREAD, g.ITERINF, g.ISTUP);
  }
}

// Computes the weights from level F to its coarse level. In the double-finest form level 1 is read
// from D while its weights go into the float arrays. Unless ISTUP becomes 1, the loop can then
// read level F+1's row range and the end of F's weights.
template <class T>
void interpolate(const CoarsenArgs<T>& g0, const Layout& y, int F, int i0, int i1, int* R,
                 int* NCLR) {
  const CoarsenArgs<T> g = stepArgs(g0);
  F1<const T> ESTR(g.ESTR), ESDP(g.ESDP);
  if constexpr (std::is_same_v<T, float>) {
    if (y.fine(F))
      SFCPIW01D(F, ESTR(F), ESDP(F), y.D->A, y.D->IA, y.D->JA, g.A, g.IA, g.JA, g.IWF, g.IMNA0,
                g.IMXA0, g.IMNAW, g.IMXAW, R, g.ICLR, NCLR, g.ISTUP, g.LUFLAG, g.LENCLR,
                g.MAXEND, g.IPOSCPL, g.IFFMOD, i0, i1, g.NNZT, g.NROWT, g.NNZ, g.NNZT,
                g.ITERINF, g.NTHREAD);
    else if (y.D != nullptr)
      SFCPIW01C(F, ESTR(F), ESDP(F), g.A, g.IA, g.JA, g.IWF, g.IMNA0, g.IMXA0, g.IMNAW,
                g.IMXAW, R, g.ICLR, NCLR, g.ISTUP, g.LUFLAG, g.LENCLR, g.MAXEND, g.IPOSCPL,
                g.IFFMOD, i0, i1, g.N, g.NROWT, g.NNZ, g.NNZT, g.ITERINF, g.NTHREAD);
    else
      SFCPIW01(F, ESTR(F), ESDP(F), g.A, g.IA, g.JA, g.IWF, g.IMNA0, g.IMXA0, g.NNZ, g.IMNAW,
               g.IMXAW, R, g.ICLR, NCLR, g.ISTUP, g.LUFLAG, g.NNZT, g.LENCLR, g.NROWT,
               g.MAXEND, g.IPOSCPL, g.IFFMOD, i0, i1, g.ITERINF, g.NTHREAD);
  } else
    DFCPIW01(F, ESTR(F), ESDP(F), g.A, g.IA, g.JA, g.IWF, g.IMNA0, g.IMXA0, g.NNZ, g.IMNAW,
             g.IMXAW, R, g.ICLR, NCLR, g.ISTUP, g.LUFLAG, g.NNZT, g.LENCLR, g.NROWT, g.MAXEND,
             g.IPOSCPL, g.IFFMOD, i0, i1, g.ITERINF, g.NTHREAD);
}

template <class T>
void galerkin(const CoarsenArgs<T>& g0, const Layout& y, int L, int* R, int* ICG2, int* IDF2,
              int lb, int ub) {
  const CoarsenArgs<T> g = stepArgs(g0);
  if constexpr (std::is_same_v<T, float>) {
    if (y.fine(L - 1))
      SGALOP01D(L, g.ISTUP, y.D->A, y.D->IA, y.D->JA, g.A, g.IA, g.JA, g.IWF, g.IMNA0, g.IMXA0,
                g.IMNAW, g.IMXAW, g.ICLR, R, g.ISTRFP, g.MAXEND, ICG2, IDF2, lb, ub, g.N,
                g.NROWT, g.NNZ, g.NNZT, g.ITERINF, g.NTHREAD);
    else if (y.D != nullptr)
      SGALOP01C(L, g.ISTUP, g.A, g.IA, g.JA, g.IWF, g.IMNA0, g.IMXA0, g.IMNAW, g.IMXAW, g.ICLR,
                R, g.ISTRFP, g.MAXEND, ICG2, IDF2, lb, ub, g.N, g.NROWT, g.NNZ, g.NNZT,
                g.ITERINF, g.NTHREAD);
    else
      SGALOP01(L, g.ISTUP, g.A, g.IA, g.JA, g.IWF, g.IMNA0, g.IMXA0, g.IMNAW, g.IMXAW, g.ICLR,
               R, g.ISTRFP, g.NNZT, g.MAXEND, ICG2, IDF2, lb, ub, g.ITERINF, g.NTHREAD);
  } else
    DGALOP01(L, g.ISTUP, g.A, g.IA, g.JA, g.IWF, g.IMNA0, g.IMXA0, g.IMNAW, g.IMXAW, g.ICLR, R,
             g.ISTRFP, g.NNZT, g.MAXEND, ICG2, IDF2, lb, ub, g.ITERINF, g.NTHREAD);
}

// Everything coarser than level 1 dropped: level 1's matrix is whole again.
template <class T>
void dropToLevel1(const CoarsenArgs<T>& g, const Layout& y) {
  // The slot behind level 1's last row may hold level 2's start by now; NNZ + 1 is the end of
  // level 1's own entries. With IRESTRT = 0 the next run begins at level 2 again.
  const Shifted<int> IA(g.IA, y.rowOff);
  F1<const int> IMXA0(g.IMXA0);
  g.IRESTRT = 0;
  IA(IMXA0(1) + 1) = g.NNZ + 1;
}

// The loop body: the levels from the resume level on, then the closing pass.
template <class T>
Exit levels(const CoarsenArgs<T>& g, const Layout& y) {
  const Shifted<int> IA(g.IA, y.rowOff);
  F1<int> IWF(g.IWF), IMNA0(g.IMNA0), IMXA0(g.IMXA0), IMNAW(g.IMNAW), IMXAW(g.IMXAW);
  const std::string nclrLabel = y.D != nullptr ? "SCRSNG01D NCLR" : familyLabel<T>("CRSNG01 NCLR");
  const std::string galLabel =
      y.D != nullptr ? "SCRSNG01D ICG2 IDF2" : familyLabel<T>("CRSNG01 ICG2 IDF2");
  // The fine-point map has no array of its own: it lies in IWF from position IMAPOFF on. The steps
  // use the same space for work, and its final content is written only in the closing pass.
  int* R = g.IWF + (g.IMAPOFF - 1);
  T prev = T(1);
  // A fresh run builds level 2 first; a resumed one continues with the level a pause or a storage
  // shortage left in IRESTRT.
  const int L0 = g.IRESTRT == 0 ? 2 : g.IRESTRT;
  // This value counts when the loop body never runs: NLEVMX = 1 gives c = 1 and a hierarchy of
  // level 1 alone.
  int c = g.NLEVMX;
  for (int L = L0; L <= g.NLEVMX; ++L) {
    const int F = L - 1, i0 = IMNA0(F), i1 = IMXA0(F), n = i1 - i0 + 1;
    // Read before the step, because the start of level L's matrix is later written to this slot.
    // CRSPARUPD needs the old value to restore level F.
    const int e = IA(i1 + 1);
    // The same limit is tested at the end of each pass, where IMXA0 - IMNA0 is the row count less
    // 1. So with an unchanged NMINCRS this exit concerns just the level a run starts from.
    if (n <= g.NMINCRS) {
      g.CMPLX = T(1);
      c = F;
      break;
    }
    // The marks and the row section must hold the rows of the level being coarsened (a
    // multiplier below 2 + 1/N does not hold level 1's): a shortage of the second row limit.
    if (i1 >= g.LENCLR) {
      g.ISTUP = 3;
      dropToLevel1(g, y);
      return Exit::Failed;
    }
    // Added to i0, the offset gives IMXAW(L-2) + 2, so the slot right after the weight rows so far
    // stays free. With 10 rows and 6 weight rows on level 1, level 2 starts at row 11 and o = 6 -
    // 11 + 2 = -3: row 11 goes to 8 and slot 7, which holds the start of level 2's weights, is
    // kept.
    const int o = L == 2 ? 0 : IMXAW(L - 2) - i0 + 2;
    rowSort(g, y, F, i0, i1);
    if (g.ISTUP == kApamgAllocFailed) return Exit::Failed;
    int ns = 0, nx = 0;
    splitLevel(g, y, F, i0, i1, o, R, ns, nx);
    if (g.ISTUP == kApamgAllocFailed) return Exit::Failed;
    {
      // The inner block ends NCLR's lifetime before the two work arrays of the Galerkin step are
      // allocated.
      Alloc1<int32_t> NCLR;
      if (!allocBounds(NCLR, i0, i1, nclrLabel, g.ITERINF, g.ISTUP)) return Exit::Failed;
      interpolate(g, y, F, i0, i1, R, NCLR.data());
    }
    if (g.ISTUP == kApamgAllocFailed) return Exit::Failed;
    // A weight row that ran out of positions stops before the coarse rows are numbered: the
    // level ranges of L are not those of this step then.
    if (g.ISTUP != 1) {
      // No coarse rows, or as many as fine ones, means the step gained nothing, so F becomes the
      // last level.
      const int nc = IMXA0(L) - IMNA0(L) + 1;
      if (nc == 0 || nc == n) {
        // The level is discarded, and with it a row limit its rows may have reached.
        g.ISTUP = 0;
        c = F;
        // On a fresh run CMPLX was set to 0; if the very first step is discarded, the factor still
        // has to cover level 1's own matrix.
        g.CMPLX = std::max(g.CMPLX, T(1));
        break;
      }
    }
    if (g.ISTUP == 0) {
      // Level L's matrix begins directly behind level F's weights. This ends the use of the slot
      // as F's matrix end, which from here on is found only as the start of F's weights.
      IA(IMNA0(L)) = IWF(IMXAW(F) + 1);
      const int lb = i0 + n, ub = nx + i1 + n + 5;
      Alloc1<int32_t> ICG2, IDF2;
      if (!allocBounds(ICG2, lb, ub, galLabel, g.ITERINF, g.ISTUP) ||
          !allocBounds(IDF2, lb, ub, galLabel, g.ITERINF, g.ISTUP))
        return Exit::Failed;
      galerkin(g, y, L, R, ICG2.data(), IDF2.data(), lb, ub);
      if (g.ISTUP == kApamgAllocFailed) return Exit::Failed;
    }
    // Status 3 is tested before the general case, since it discards all coarse levels, whereas
    // other positive values keep the finished ones and leave L as the resume level.
    if (g.ISTUP == 3) {
      dropToLevel1(g, y);
      return Exit::Failed;
    }
    if (g.ISTUP > 0) {
      F1<const T> ESTR(g.ESTR);
      T h = T(0);
      CRSPARUPD<T>(g.IA, g.IMNA0, g.IMXA0, g.IRESTRT, L, e, g.MAXEND, g.NNZ, ESTR(F),
                   g.NMINCRS, g.CMPLX, prev, h, g.CMPLXLM, y.rowOff);
      return Exit::Failed;
    }
    // The step's own matrix is gone from IA's end slot, so its end comes from e; the larger of it
    // and the mark the kernels kept counts. NNZ = 7000 and MAXEND = 15400 give 2.2 + 0.01 = 2.21.
    g.MAXEND = std::max(g.MAXEND, e);
    g.CMPLX = std::max(g.CMPLX, static_cast<T>(g.MAXEND) / static_cast<T>(g.NNZ) + T(0.01));
    // Where this is compiled in, a later shortage extrapolates the growth since the last finished
    // level; otherwise prev stays 1 and the growth is measured from level 1 alone.
    if constexpr (AmgPrec<T>::kGrowthFromPrevious) prev = g.CMPLX;
    // Level L's weights will start where its matrix ends. Keeping the end here matters, because
    // the next step overwrites it in IA.
    IWF(IMNAW(L)) = IA(IMXA0(L) + 1);
    // The hook receives the arrays without offsets, so it is called only in the plain form. It
    // runs before the compaction and still finds level L-1's matrix in place.
    if (CoarseningHooks<T>& hk = coarseningHooks<T>(); hk.afterLevel != nullptr && y.D == nullptr)
      hk.afterLevel(L, g.A, g.IA, g.IMNA0, g.IMXA0);
    // Both stop rules come before the compaction, so the level above the last one keeps its
    // matrix. injectionCompacted relies on this order.
    if (L >= g.NLEVMX) {
      c = g.NLEVMX;
      break;
    }
    if (IMXA0(L) - IMNA0(L) < g.NMINCRS) {
      c = L;
      break;
    }
    CRSNGINJ<T>(g.A, g.IA, g.JA, g.IMNA0, g.IMXA0, g.IWF, g.IMNAW, g.IMXAW, g.ITRMOD, L,
                y.rowOff, y.entOff);
    // The pause comes after the compaction, so a resumed run finds the storage just as an
    // uninterrupted one would.
    if (g.ISTOPLV == L) {
      g.IRESTRT = L + 1;
      return Exit::Paused;
    }
  }

  // Closing pass.
  g.IRESTRT = 0;
  // NLEV is set before the map is checked. With ICRSFLG = 2, set further down on success, a later
  // call skips the coarsening and goes straight to finish.
  g.NLEV = c;
  if (c == 1) {
    g.ICRSFLG = 2;
    return Exit::Done;
  }
  IDFPVEC01(g.IMNA0, g.IMXA0, g.ICLR, R, g.ISTRFP, c, g.ISTUP, g.NTHREAD);
  F1<const int> Rv(R);
  // Each coarse row and each weight row of a level must map to a fine row within that level. This
  // also catches map entries that the chains and C points never wrote and that still hold work
  // values outside the range.
  for (int l = 1; g.ISTUP != 3 && l <= c - 1; ++l) {
    const auto inLevel = [&](int x) { return Rv(x) >= IMNA0(l) && Rv(x) <= IMXA0(l); };
    for (int r = IMNA0(l + 1); g.ISTUP != 3 && r <= IMXA0(l + 1); ++r)
      if (!inLevel(r)) g.ISTUP = 3;
    for (int w = IMNAW(l); g.ISTUP != 3 && w <= IMXAW(l); ++w)
      if (!inLevel(w)) g.ISTUP = 3;
  }
  // ICRSFLG stays 1 here, so the next call coarsens from the start instead of accepting this
  // hierarchy.
  if (g.ISTUP == 3) {
    dropToLevel1(g, y);
    return Exit::Done;
  }
  // A level whose weights or diagonals are unusable goes, with every level below it; an
  // injection level above it has no matrix left, so the cut goes past it too.
  if (const int l = firstBadLevel(g, y, c); l != 0) {
    int h = l - 1;
    // In mode 1 with level 3 unusable, h starts at 2; if level 2 was compacted it cannot serve as
    // the last level, and h goes to 1. Level 1 is never compacted, so a usable level is always
    // found.
    while (h > 1 && injectionCompacted(g.IMNA0, g.IMXA0, g.ITRMOD, h, c, g.NMINCRS, g.NLEVMX))
      --h;
    IA(IMXA0(h) + 1) = IWF(IMNAW(h));
    g.NLEV = h;
    // The shorter hierarchy may fail the suitability test. It is made here because with ISTOPLV >
    // 0 the caller returns without finish; no further cut is asked for.
    levelChoice(g.ISTUP, g.IA, g.IMNA0, g.IMXA0, g.IWF, g.IMNAW, g.NLEV, g.NMINCRS, g.NMINLST,
                false, y.rowOff);
  }
  g.ICRSFLG = 2;
  return Exit::Done;
}

// The copy of the storage factor and the last-level choice: the level cut with the LU flag 2,
// the "not suitable" test in any case.
template <class T>
void finish(const CoarsenArgs<T>& g, const Layout& y) {
  g.CMPLXF = g.CMPLX;
  levelChoice(g.ISTUP, g.IA, g.IMNA0, g.IMXA0, g.IWF, g.IMNAW, g.NLEV, g.NMINCRS, g.NMINLST,
              g.LUFLAG == 2, y.rowOff);
}

// Every row of the double level 1 holds its own number in its diagonal's column slot again.
void restoreLevel1(const FineLevel1D& D, int n) {
  // This relies on the diagonal being each row's first entry. Only that slot's column number is
  // rewritten; the values and the other columns are left alone.
  F1<const int> IA(D.IA);
  F1<int> JA(D.JA);
  for (int i = 1; i <= n; ++i) JA(IA(i)) = i;
}

// Chooses between a coarsening run and the last-level choice alone, and clears the status first in
// both cases. A paused or failed run and one with a requested stop level return before finish, so
// CMPLXF and the level cut are then left for a later call.
template <class T>
void loopBody(const CoarsenArgs<T>& g, const Layout& y) {
  g.ISTUP = 0;
  if (g.ICRSFLG != 1) {
    finish(g, y);
    return;
  }
  F1<int> IMNA0(g.IMNA0), IMXA0(g.IMXA0), IMNAW(g.IMNAW), IMXAW(g.IMXAW), ISTRFP(g.ISTRFP);
  // Only a fresh run may clear the level tables: a resumed one reads the ranges of the levels
  // already built from them.
  if (g.IRESTRT == 0) {
    for (int l = 1; l <= g.NLEVMX; ++l) {
      IMNA0(l) = IMXA0(l) = IMNAW(l) = IMXAW(l) = ISTRFP(l) = 0;
    }
    g.NLEV = 0;
  }
  IMNA0(1) = 1;
  IMXA0(1) = g.N;
  const Exit x = levels(g, y);
  if (x != Exit::Done) {
    // After a pause or failure NLEV is the limit, not the number of levels built; IRESTRT and
    // ISTUP tell how far the run came.
    g.NLEV = g.NLEVMX;
    return;
  }
  if (g.ISTOPLV > 0 || g.ISTUP > 0) return;
  finish(g, y);
}

}  // namespace

// The double level 1 goes only with float coarse levels. Its diagonal column slots are restored
// after every outcome of the loop, failures and pauses included, so the caller gets its matrix
// structure back even when no hierarchy was built.
template <class T>
void CRSNGBK(const CoarsenArgs<T>& g, const FineLevel1D* D) {
  assert((D == nullptr || std::is_same_v<T, float>));
  const Layout y = layoutOf(g, D);
  loopBody(g, y);
  if (D != nullptr) restoreLevel1(*D, g.N);
}

template <class T>
void CRSNGDRV(const CoarsenArgs<T>& g, const FineLevel1D* D) {
  // The front end decodes the transfer mode from its parameter.
  assert(g.ITRMOD >= 0 && g.ITRMOD <= 2);
  assert(g.NLEVMX >= 1);
  // A resumed run must keep the factors, the LU flag and NMINCRS of its first call, or its later
  // levels would follow other rules than the earlier ones. So these presets belong to fresh runs
  // only.
  if (g.ICRSFLG == 1 && g.IRESTRT == 0) {
    g.CMPLX = T(0);
    g.LUFLAG = 0;
    g.NLEV = 0;
    // With a double finest level the row sums are formed in double and compared with the double
    // limits, although the rest of the run is float.
    if (D != nullptr)
      ROWSUMCHK<double>(D->A, D->IA, g.N, g.LUFLAG);
    else
      ROWSUMCHK<T>(g.A, g.IA, g.N, g.LUFLAG);
    // This writes the caller's own variable, and the new minimum then holds for the stop rules,
    // the compaction test and the last-level choice.
    if (g.LUFLAG == 1) g.NMINCRS = 30;
    // ESTR(1..3) of strategies 1..8; any other strategy has 0.25 throughout.
    static const T table[8][3] = {{T(0.98), T(0.98), T(0.98)}, {T(0.98), T(0.98), T(0.75)},
                                  {T(0.98), T(0.75), T(0.25)}, {T(0.98), T(0.4), T(0.25)},
                                  {T(0.98), T(0.25), T(0.25)}, {T(0.9), T(0.25), T(0.25)},
                                  {T(0.75), T(0.25), T(0.25)}, {T(0.55), T(0.25), T(0.25)}};
    F1<T> ESTR(g.ESTR), ESDP(g.ESDP);
    // Strategy 4, for example, gives 0.98, 0.4, 0.25 and then 0.25 on all deeper levels. ESTR
    // needs room for three values even when NLEVMX is smaller.
    for (int l = 1; l <= 3; ++l)
      ESTR(l) = (g.ISTRAT >= 1 && g.ISTRAT <= 8) ? table[g.ISTRAT - 1][l - 1] : T(0.25);
    for (int l = 4; l <= g.NLEVMX; ++l) ESTR(l) = T(0.25);
    for (int l = 1; l <= g.NLEVMX; ++l) ESDP(l) = T(0.35);
  }
  CRSNGBK(g, D);
}

// The templates are defined in this source only, so callers elsewhere link against the instances
// made here for both value types. A new type needs its own line.
#define AMG_COARSEN_INSTANCES(T)                                                              \
  template void CRSNGDRV<T>(const CoarsenArgs<T>&, const FineLevel1D*);                      \
  template void CRSNGBK<T>(const CoarsenArgs<T>&, const FineLevel1D*);                       \
  template void ROWSUMCHK<T>(const T*, const int*, const int&, int&);                         \
  template void CRSPARUPD<T>(int*, const int*, const int*, int&, const int&, const int&, int&, \
                             const int&, const T&, const int&, T&, const T&, T&, const T&,    \
                             const int&);                                                     \
  template void CRSNGINJ<T>(T*, int*, int*, const int*, const int*, int*, const int*,         \
                            const int*, const int&, const int&, const int&, const int&);
AMG_COARSEN_INSTANCES(float)
AMG_COARSEN_INSTANCES(double)
#undef AMG_COARSEN_INSTANCES

// ---- the named routines of both families ----

void DCRSNGDRV(double* A, double* ESTR, double* ESDP, const int& N, int* IA, int* JA,
               const int& NROWT, const int& NNZT, const int& NNZ, const int& ISTRAT,
               const int& IPOSCPL, const int& ITRMOD, const int& IFFMOD, const int& /*MULIWF*/,
               int* IWF, int* ICLR, int* IMNA0, int* IMXA0, int* IMNAW, int* IMXAW, int* ISTRFP,
               int& NMINCRS, const int& NMINLST, const int& NLEVMX, double& CMPLX,
               double& CMPLXF, const double& CMPLXLM, int& ISTUP, int& LUFLAG, int& NLEV,
               const int& IMAPOFF, int& ICRSFLG, int& IRESTRT, const int& ITERINF, int& MAXEND,
               const int& LENCLR, const int& ISTOPLV, const int& NTHREAD, const int* IOPT) {
  // The list fills CoarsenArgs by position. Neighbouring members often share a type, so two
  // swapped arguments would still compile; the order must match the struct. LIVETHREADS is not
  // given and keeps its default.
  CRSNGDRV<double>({A, ESTR, ESDP, N, IA, JA, NROWT, NNZT, NNZ, ISTRAT, IPOSCPL, ITRMOD,
                    IFFMOD, IWF, ICLR, IMNA0, IMXA0, IMNAW, IMXAW, ISTRFP, NMINCRS, NMINLST,
                    NLEVMX, CMPLX, CMPLXF, CMPLXLM, ISTUP, LUFLAG, NLEV, IMAPOFF, ICRSFLG,
                    IRESTRT, ITERINF, MAXEND, LENCLR, ISTOPLV, NTHREAD, IOPT});
}

void SCRSNGDRV(float* A, float* ESTR, float* ESDP, const int& N1, int* IA, int* JA,
               const int& NROWLIM1, const int& NPOS, const int& NNZB, const int& ICSTRAT,
               const int& IESTIM, const int& ITRMODE, const int& IFFMOD, const int& /*UNUSED14*/,
               int* IWF, int* ICLR, int* IMNA0, int* IMXA0, int* IMNAW, int* IMXAW, int* ISTRFP,
               int& NSMALL, const int& NFLOOR, const int& MXLEV, float& CMPLX, float& CMPLXF,
               const float& FACA, int& ISTAT, int& ICSOLVE, int& NLEV, const int& N0,
               int& ICRSFLG, int& IRESUME, const int& ITERINF, int& MAXEND,
               const int& NROWLIM2, const int& ISTOPLV, const int& NTHREAD) {
  // The float names stand for the same places as in the double routine: N0 is IMAPOFF, FACA is
  // CMPLXLM, ICSOLVE is LUFLAG and NROWLIM2 is LENCLR. There is no option array, hence the null
  // pointer.
  CRSNGDRV<float>({A, ESTR, ESDP, N1, IA, JA, NROWLIM1, NPOS, NNZB, ICSTRAT, IESTIM, ITRMODE,
                   IFFMOD, IWF, ICLR, IMNA0, IMXA0, IMNAW, IMXAW, ISTRFP, NSMALL, NFLOOR, MXLEV,
                   CMPLX, CMPLXF, FACA, ISTAT, ICSOLVE, NLEV, N0, ICRSFLG, IRESUME, ITERINF,
                   MAXEND, NROWLIM2, ISTOPLV, NTHREAD, nullptr});
}

void SCRSNGDRV1D(float* A, float* ESTR, float* ESDP, const int& N1, int* IA, int* JA,
                 const int& NROWLIM1, const int& NPOS, const int& NNZB, const int& ICSTRAT,
                 const int& IESTIM, const int& ITRMODE, const int& IFFMOD,
                 const int& /*UNUSED14*/, int* IWF, int* ICLR, int* IMNA0, int* IMXA0,
                 int* IMNAW, int* IMXAW, int* ISTRFP, int& NSMALL, const int& NFLOOR,
                 const int& MXLEV, float& CMPLX, float& CMPLXF, const float& FACA, int& ISTAT,
                 int& ICSOLVE, int& NLEV, const int& N0, int& ICRSFLG, int& IRESUME,
                 const int& ITERINF, double* A1D, int* IA1D, int* JA1D, int& MAXEND,
                 const int& NROWLIM2, const int& ISTOPLV, const int& NTHREAD) {
  // D needs to live only for this call. A, IA and JA then hold level 2 onwards, with N1 and NNZB
  // as their offsets, while level 1 is read from the three double-finest arrays.
  const FineLevel1D D{A1D, IA1D, JA1D};
  CRSNGDRV<float>({A, ESTR, ESDP, N1, IA, JA, NROWLIM1, NPOS, NNZB, ICSTRAT, IESTIM, ITRMODE,
                   IFFMOD, IWF, ICLR, IMNA0, IMXA0, IMNAW, IMXAW, ISTRFP, NSMALL, NFLOOR, MXLEV,
                   CMPLX, CMPLXF, FACA, ISTAT, ICSOLVE, NLEV, N0, ICRSFLG, IRESUME, ITERINF,
                   MAXEND, NROWLIM2, ISTOPLV, NTHREAD, nullptr},
                  &D);
}

void DCRSNGBK(double* A, double* ESTR, double* ESDP, const int& N, int* IA, int* JA,
              const int& NROWT, const int& NNZT, const int& NNZ, const int& IPOSCPL,
              const int& ITRMOD, const int& IFFMOD, int* IWF, int* ICLR, int* IMNA0, int* IMXA0,
              int* IMNAW, int* IMXAW, int* ISTRFP, int& NMINCRS, const int& NMINLST,
              const int& NLEVMX, double& CMPLX, double& CMPLXF, const double& CMPLXLM,
              int& ISTUP, int& LUFLAG, int& NLEV, const int& IMAPOFF, int& ICRSFLG,
              int& IRESTRT, const int& ITERINF, int& MAXEND, const int& LENCLR,
              const int& ISTOPLV, const int& NTHREAD, const int* IOPT) {
  // The 0 stands in the strategy's place, which this path never reads. ESTR, ESDP, LUFLAG and
  // NMINCRS must already hold their values, since no presets are made here.
  CRSNGBK<double>({A, ESTR, ESDP, N, IA, JA, NROWT, NNZT, NNZ, 0, IPOSCPL, ITRMOD, IFFMOD, IWF,
                   ICLR, IMNA0, IMXA0, IMNAW, IMXAW, ISTRFP, NMINCRS, NMINLST, NLEVMX, CMPLX,
                   CMPLXF, CMPLXLM, ISTUP, LUFLAG, NLEV, IMAPOFF, ICRSFLG, IRESTRT, ITERINF,
                   MAXEND, LENCLR, ISTOPLV, NTHREAD, IOPT});
}

void SCRSNGBK(float* A, int* IA, int* JA, int* IWF, int* ICLR, const int& IESTIM,
              const int& ITRMODE, const int& IFFMOD, const int& NPOS, const int& NROWLIM1,
              const int& N1, int& ICSOLVE, int& NLEV, int& ICRSFLG, float* ESTR, float* ESDP,
              int& ISTAT, const int& NNZB, int& NSMALL, const int& NFLOOR, int* IMNA0,
              int* IMXA0, int* IMNAW, int* IMXAW, int* ISTRFP, const int& MXLEV, const int& N0,
              float& CMPLX, float& CMPLXF, const float& FACA, int& IRESUME,
              const int& ITERINF, int& MAXEND, const int& NROWLIM2, const int& ISTOPLV,
              const int& NTHREAD) {
  // The parameter order differs from the double routine's, so the arguments are rearranged here
  // into the order of the struct.
  CRSNGBK<float>({A, ESTR, ESDP, N1, IA, JA, NROWLIM1, NPOS, NNZB, 0, IESTIM, ITRMODE, IFFMOD,
                  IWF, ICLR, IMNA0, IMXA0, IMNAW, IMXAW, ISTRFP, NSMALL, NFLOOR, MXLEV, CMPLX,
                  CMPLXF, FACA, ISTAT, ICSOLVE, NLEV, N0, ICRSFLG, IRESUME, ITERINF, MAXEND,
                  NROWLIM2, ISTOPLV, NTHREAD, nullptr});
}

void SCRSNGBK1D(float* A, int* IA, int* JA, int* IWF, int* ICLR, const int& IESTIM,
                const int& ITRMODE, const int& IFFMOD, const int& NPOS, const int& NROWLIM1,
                const int& N1, int& ICSOLVE, int& NLEV, int& ICRSFLG, float* ESTR, float* ESDP,
                int& ISTAT, const int& NNZB, int& NSMALL, const int& NFLOOR, int* IMNA0,
                int* IMXA0, int* IMNAW, int* IMXAW, int* ISTRFP, const int& MXLEV,
                const int& N0, float& CMPLX, float& CMPLXF, const float& FACA, int& IRESUME,
                const int& ITERINF, int& MAXEND, const int& NROWLIM2, double* A1D, int* IA1D,
                int* JA1D, const int& ISTOPLV, const int& NTHREAD) {
  // As in the driver with a double level 1, but without its presets; level 1's diagonal column
  // slots are restored on return here too.
  const FineLevel1D D{A1D, IA1D, JA1D};
  CRSNGBK<float>({A, ESTR, ESDP, N1, IA, JA, NROWLIM1, NPOS, NNZB, 0, IESTIM, ITRMODE, IFFMOD,
                  IWF, ICLR, IMNA0, IMXA0, IMNAW, IMXAW, ISTRFP, NSMALL, NFLOOR, MXLEV, CMPLX,
                  CMPLXF, FACA, ISTAT, ICSOLVE, NLEV, N0, ICRSFLG, IRESUME, ITERINF, MAXEND,
                  NROWLIM2, ISTOPLV, NTHREAD, nullptr},
                 &D);
}

void DROWSUMCHK(const double* A, const int* IA, const int* /*JA*/, const int& N, int& LUFLAG) {
  // JA is not needed because the diagonal is found by its position in the row.
  ROWSUMCHK<double>(A, IA, N, LUFLAG);
}

void SROWSUMCHK(const float* A, const int* IA, const int* /*JA*/, const int& N1, int& ICSOLVE) {
  ROWSUMCHK<float>(A, IA, N1, ICSOLVE);
}

void DCRSPARUPD(int* IA, const int* IMNA0, const int* IMXA0, int& IRESTRT, const int& L,
                const int& E, int& MAXEND, const int& NNZ, const double& ESTR,
                const int& NMINCRS, double& CMPLX, const double& PREV, double& H,
                const double& CMPLXLM) {
  CRSPARUPD<double>(IA, IMNA0, IMXA0, IRESTRT, L, E, MAXEND, NNZ, ESTR, NMINCRS, CMPLX, PREV, H,
                    CMPLXLM, 0);
}

void SCRSPARUPD(int* IA, const int* IMNA0, const int* IMXA0, int& IRESUME, const int& K,
                const int& C, int& MAXEND, const int& NNZB, const float* FACTORS,
                const int& NSMALL, float& CMPLX, const float& PREV, float& H,
                const float& FACA) {
  // FACTORS[0] is used as the strength factor of the level being coarsened, K-1, so the pointer
  // has to address that level's element and not the start of a whole table.
  CRSPARUPD<float>(IA, IMNA0, IMXA0, IRESUME, K, C, MAXEND, NNZB, FACTORS[0], NSMALL, CMPLX,
                   PREV, H, FACA, 0);
}

void SCRSPARUPD2(int* IA, const int* IMNA0, const int* IMXA0, int& IRESUME, const int& K,
                 const int& C, int& MAXEND, const int& NNZB, const float* FACTORS,
                 const int& NSMALL, float& CMPLX, const float& PREV, float& H,
                 const float& FACA, const int& ROWOFF) {
  // ROWOFF applies to IA alone; the level tables are indexed by level and need no shift.
  CRSPARUPD<float>(IA, IMNA0, IMXA0, IRESUME, K, C, MAXEND, NNZB, FACTORS[0], NSMALL, CMPLX,
                   PREV, H, FACA, ROWOFF);
}

void DCRSNGINJ(double* A, int* IA, int* JA, const int* IMNA0, const int* IMXA0, int* IWF,
               const int* IMNAW, const int* IMXAW, const int& ITRMOD, const int& L,
               const int& /*NTHREAD*/) {
  CRSNGINJ<double>(A, IA, JA, IMNA0, IMXA0, IWF, IMNAW, IMXAW, ITRMOD, L);
}

void SCRSNGINJ(float* A, int* IA, int* JA, const int* IMNA0, const int* IMXA0, int* IWF,
               const int* IMNAW, const int* IMXAW, const int& ITRMODE, const int& K,
               const int& /*NTHREAD*/) {
  CRSNGINJ<float>(A, IA, JA, IMNA0, IMXA0, IWF, IMNAW, IMXAW, ITRMODE, K);
}

void SCRSNGINJ1D(float* A, int* IA, int* JA, const int* IMNA0, const int* IMXA0, int* IWF,
                 const int* IMNAW, const int* IMXAW, const int& ITRMODE, const int& K,
                 const int& NROW1, const int& /*NROWLIM*/, const int& NNZ1, const int& /*NPOS*/,
                 const int& /*NTHREAD*/) {
  // NROW1 and NNZ1 become the row and entry offsets, so both must be level 1's sizes. The two
  // limits between them are not read, and the compaction runs on the calling thread.
  CRSNGINJ<float>(A, IA, JA, IMNA0, IMXA0, IWF, IMNAW, IMXAW, ITRMODE, K, NROW1, NNZ1);
}

}  // namespace amg
