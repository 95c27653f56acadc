// The level split and the coarsest-level factors of a system of several components.
#include "setup/levelsplit.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <type_traits>

#include "front/threads.h"
#include "kernels/blocks.h"
#include "setup/coarsen.h"
#include "setup/storage.h"

namespace amg {

// Returns a reference to one function-local object per value type, so an assignment through it
// changes what later RCDAMG calls run. RCDAMG reads it from inside its parallel region, so it must
// not be exchanged while that runs.
template <>
CoarsestLu<float>& coarsestLu<float>() {
  static CoarsestLu<float> r{&SCMLUDECOMP};
  return r;
}
template <>
CoarsestLu<double>& coarsestLu<double>() {
  static CoarsestLu<double> r{&DCMLUDECOMP};
  return r;
}

// Decides which levels REARRMTXAMG splits. Mode 2 with M = 6 splits levels 1, 3 and 5; an unknown
// mode leaves the matrix and LEND untouched.
bool smoothedLevel(const int& ITRMOD, const int& L) {
  switch (ITRMOD) {
    case 0:
      return true;
    case 1:
      return L != 2;
    case 2:
      return L % 2 == 1;
    default:
      return false;
  }
}

// Works level by level, with the rows of one level shared out over blocks. Rows change only
// between their own first and last position, so blocks never write to the same entry. The coarsest
// level M is not split, and LEND is not set for the rows of skipped levels.
template <class T>
void REARRMTXAMG(T* A_, int* IA_, int* JA_, const int* IMNA0_, const int* IMXA0_,
                 const int* IWF_, const int* IMNAW_, int* LEND_, const int& M,
                 const int& ITRMOD, const int& NTHREAD, const int& ITERINF, int& IDERROR) {
  F1<T> A(A_);
  F1<int> IA(IA_), JA(JA_), LEND(LEND_);
  F1<const int> IMNA0(IMNA0_), IMXA0(IMXA0_), IWF(IWF_), IMNAW(IMNAW_);
  const std::string label = familyLabel<T>("REARRMTXAMG ALW1 AUP1 LOWER1 UPPER1");
  for (int L = 1; L <= M - 1; ++L) {
    if (!smoothedLevel(ITRMOD, L)) continue;
    const int first = IMNA0(L), last = IMXA0(L);
    // The last row ends where the level's weights begin.
    const int w = IA(last + 1);
    // Without this the last row would seem to run on into the weights, and they would be sorted as
    // couplings. It has to be in place before the blocks start, since they read IA(i + 1), and the
    // old value is kept in w.
    IA(last + 1) = IWF(IMNAW(L));
    std::atomic<bool> failed{false};
    const BlockSplit s = splitRange(first, last, std::max(NTHREAD, 1));
    // The views are captured by copy, while the split and the failure flag are shared.
    forBlocks(s, [&, A, IA, JA, LEND](int64_t, int64_t lo, int64_t hi) {
      // Scratch for the longest row of the block: the lower and the upper couplings.
      int longest = 0;
      // The length includes the diagonal, which is never copied, so the scratch always suffices
      // even if all couplings fall on one side.
      for (int64_t i = lo; i <= hi; ++i) longest = std::max(longest, IA(i + 1) - IA(i));
      Alloc1<T> ALW1, AUP1;
      Alloc1<int32_t> LOWER1, UPPER1;
      // Each block has its own status word, because several blocks may fail at once and IDERROR
      // belongs to the caller.
      int err = 0;
      if (!allocChecked(ALW1, longest, label, ITERINF, err) ||
          !allocChecked(AUP1, longest, label, ITERINF, err) ||
          !allocChecked(LOWER1, longest, label, ITERINF, err) ||
          !allocChecked(UPPER1, longest, label, ITERINF, err)) {
        // The flag carries no other data with it, so relaxed order is enough.
        failed.store(true, std::memory_order_relaxed);
        return;
      }
      for (int64_t i = lo; i <= hi; ++i) {
        const int d = IA(i), e = IA(i + 1) - 1;
        int nl = 0, nu = 0;
        // The diagonal at d stays where it is; the couplings are dealt into two lists in stored
        // order, which makes the split stable.
        for (int p = d + 1; p <= e; ++p) {
          if (JA(p) < i) {
            ++nl;
            ALW1(nl) = A(p);
            LOWER1(nl) = JA(p);
          } else {
            ++nu;
            AUP1(nu) = A(p);
            UPPER1(nu) = JA(p);
          }
        }
        // Both lists are copied back without a gap, and together they fill exactly d + 1 .. e.
        // Example: row 5 at d = 10 with columns 5, 7, 2, 9, 3 becomes 5, 2, 3, 7, 9.
        int p = d + 1;
        for (int q = 1; q <= nl; ++q, ++p) {
          A(p) = ALW1(q);
          JA(p) = LOWER1(q);
        }
        for (int q = 1; q <= nu; ++q, ++p) {
          A(p) = AUP1(q);
          JA(p) = UPPER1(q);
        }
        // In that example nl = 2 and LEND is 12: the lower couplings lie at 11 .. 12, the others
        // at 13 .. 14.
        LEND(i) = d + nl;
      }
    });
    // Restored before the failure test, so IA is intact on the error return too.
    IA(last + 1) = w;
    // After a failure some blocks of this level may be split and others not, so the matrix and
    // LEND must not be used as a finished split.
    if (failed.load()) {
      IDERROR = kApamgAllocFailed;
      return;
    }
  }
}

// Each component goes through the same lambda, called either in a plain loop or from a parallel
// one. Errors stay in a local word and a shared flag until all components are done.
template <class T>
void RCDAMG(const int* NTHSTUP_, const int& NSYS, const int& NTHCMP, const int& ITRMOD,
            const Six<int>& ISTUP, const Six<int>& NLEV, const Six<int>& LUFLAG,
            const int& ITERINF, int& IDERROR, const int* IOPT) {
  F1<const int> NTHSTUP(NTHSTUP_);
  AmgContext& C = amgContext();
  AmgHierIdxGroup& X = C.AMGHIERIDX;
  // The option array may be null; its second entry equal to 1 forces one thread for the components
  // and for the row blocks.
  const bool oneThread = IOPT != nullptr && F1<const int>(IOPT)(2) == 1;
  const int team = oneThread ? 1 : std::max(NTHCMP, 1);
  std::atomic<bool> failed{false};
  const auto component = [&](int k) {
    // Numbers outside 1 .. 6 are ignored. After a failure, components that have not begun return
    // here, while those already running go on.
    if (k < 1 || k > 6 || failed.load(std::memory_order_relaxed)) return;
    int err = 0;
    // An unsuitable component counts as two levels whatever NLEV says, so just its level 1 is
    // considered for the split.
    const int M = ISTUP(k) == kStatNotSuitable ? 2 : NLEV(k);
    T* A = AmgPrec<T>::values(C).A(k).data();
    // A component with a single level has nothing to split, and M >= 2 also keeps the index M - 1
    // below valid.
    if (ISTUP(k) == kStatNotSuitable || (ISTUP(k) != kStatDiagonal && M >= 2)) {
      Alloc1<int32_t>& LEND = X.LEND(k);
      LEND.release();
      // The length is the last row number of level M - 1, because coarsest-level rows get no LEND.
      if (!allocChecked(LEND, std::max(X.IMXA0(k)(M - 1), 0), familyLabel<T>("RCDAMG LEND#", k),
                        ITERINF, err)) {
        failed.store(true, std::memory_order_relaxed);
        return;
      }
      const int threads = oneThread ? 1 : NTHSTUP(k);
      REARRMTXAMG<T>(A, X.IA(k).data(), X.JA(k).data(), X.IMNA0(k).data(), X.IMXA0(k).data(),
                     X.IWF(k).data(), X.IMNAW(k).data(), LEND.data(), M, ITRMOD, threads,
                     ITERINF, err);
      if (err == kApamgAllocFailed) {
        failed.store(true, std::memory_order_relaxed);
        return;
      }
    }
    if (LUFLAG(k) != 1 && ISTUP(k) >= -109) {
      int izpiv = 0;
      // The routine is called through the exchangeable pointer and gets NLEV(k) itself, not the
      // substituted M.
      coarsestLu<T>().factor(A, X.IA(k).data(), X.JA(k).data(), X.IMNA0(k).data(),
                             X.IMXA0(k).data(), ISTUP(k), NLEV(k), k, izpiv, ITERINF, err);
      if (err == kApamgAllocFailed) {
        failed.store(true, std::memory_order_relaxed);
        return;
      }
      // A positive izpiv is recorded in the flag and is not an error: IDERROR stays as it is.
      if (izpiv > 0) LUFLAG(k) = 1;
    }
  };
  F1<const int> IPORD(C.AMGPARTN.IPORD.data());
  // With one thread or one component no outer region is opened, so the row blocks form the
  // outermost one.
  if (team == 1 || NSYS < 2) {
    for (int i = 1; i <= NSYS; ++i) component(IPORD(i));
  } else {
    // The levels' row blocks nest inside the component region.
    OmpStateGuard guard;
    // With just one active level allowed, the nested row-block regions would run on a single
    // thread each.
    omp_set_max_active_levels(std::max(omp_get_max_active_levels(), 2));
#pragma omp parallel for num_threads(std::min(team, NSYS)) schedule(static)
    // The static schedule hands out stretches of IPORD, so its order decides which components
    // share a thread: with 4 components on 2 threads, the first two entries go to one and the last
    // two to the other.
    for (int i = 1; i <= NSYS; ++i) component(IPORD(i));
  }
  // Written once, after the region; on success the caller's value is left alone.
  if (failed.load()) IDERROR = kApamgAllocFailed;
}

#define AMG_LEVELSPLIT_INSTANCES(T)                                                          \
  template void REARRMTXAMG<T>(T*, int*, int*, const int*, const int*, const int*,           \
                               const int*, int*, const int&, const int&, const int&,         \
                               const int&, int&);                                           \
  template void RCDAMG<T>(const int*, const int&, const int&, const int&, const Six<int>&,    \
                          const Six<int>&, const Six<int>&, const int&, int&, const int*);
AMG_LEVELSPLIT_INSTANCES(float)
AMG_LEVELSPLIT_INSTANCES(double)
#undef AMG_LEVELSPLIT_INSTANCES

// ---- the named routines of both families ----

void DREARRMTXAMG(double* A, int* IA, int* JA, const int* IMNA0, const int* IMXA0,
                  const int* IWF, const int* IMNAW, int* LEND, const int& M, const int& ITRMOD,
                  const int& NTHREAD, const int& ITERINF, int& IDERROR, const int* IOPT) {
  // The option overrides NTHREAD here, since the template takes a plain thread count.
  const int threads = IOPT != nullptr && F1<const int>(IOPT)(2) == 1 ? 1 : NTHREAD;
  REARRMTXAMG<double>(A, IA, JA, IMNA0, IMXA0, IWF, IMNAW, LEND, M, ITRMOD, threads, ITERINF,
                      IDERROR);
}

// Has no option array, so the thread count is used as given.
void SREARRMTXAMG(float* A, int* IA, int* JA, const int* IMNA0, const int* IMXA0,
                  const int* IWF, const int* IMNAW, int* LEND, const int& M, const int& ITRMODE,
                  const int& NTHREAD, const int& ITERINF, int& IDERROR) {
  REARRMTXAMG<float>(A, IA, JA, IMNA0, IMXA0, IWF, IMNAW, LEND, M, ITRMODE, NTHREAD, ITERINF,
                     IDERROR);
}

// Packs the eighteen separate per-component words into three groups indexed by component.
void DRCDAMG(int* NTHSTUP, const int& NSYS, const int& NTEAM1, const int& ITRMOD, int& ISTUP1,
             int& ISTUP2, int& ISTUP3, int& ISTUP4, int& ISTUP5, int& ISTUP6, int& NLEV1,
             int& NLEV2, int& NLEV3, int& NLEV4, int& NLEV5, int& NLEV6, int& LU1, int& LU2,
             int& LU3, int& LU4, int& LU5, int& LU6, const int& ITERINF, int& IDERROR,
             const int* IOPT) {
  // One thread for everything when the option asks for it.
  if (IOPT != nullptr && F1<const int>(IOPT)(2) == 1) {
    // This overwrites the caller's NTHSTUP for components 1 .. NSYS, and the ones remain after the
    // call.
    F1<int> nth(NTHSTUP);
    for (int k = 1; k <= NSYS; ++k) nth(k) = 1;
  }
  RCDAMG<double>(NTHSTUP, NSYS, NTEAM1, ITRMOD,
                 Six<int>(ISTUP1, ISTUP2, ISTUP3, ISTUP4, ISTUP5, ISTUP6),
                 Six<int>(NLEV1, NLEV2, NLEV3, NLEV4, NLEV5, NLEV6),
                 Six<int>(LU1, LU2, LU3, LU4, LU5, LU6), ITERINF, IDERROR, IOPT);
}

// Passes a null option array, so the thread counts alone set the degree of parallelism.
void SRCDAMG(const int* NTHSTUP, const int& NSYS, const int& NTHCMP, const int& ITRMODE,
             int& ISTAT1, int& ISTAT2, int& ISTAT3, int& ISTAT4, int& ISTAT5, int& ISTAT6,
             int& NLEV1, int& NLEV2, int& NLEV3, int& NLEV4, int& NLEV5, int& NLEV6,
             int& ICSOLVE1, int& ICSOLVE2, int& ICSOLVE3, int& ICSOLVE4, int& ICSOLVE5,
             int& ICSOLVE6, const int& ITERINF, int& IDERROR) {
  RCDAMG<float>(NTHSTUP, NSYS, NTHCMP, ITRMODE,
                Six<int>(ISTAT1, ISTAT2, ISTAT3, ISTAT4, ISTAT5, ISTAT6),
                Six<int>(NLEV1, NLEV2, NLEV3, NLEV4, NLEV5, NLEV6),
                Six<int>(ICSOLVE1, ICSOLVE2, ICSOLVE3, ICSOLVE4, ICSOLVE5, ICSOLVE6), ITERINF,
                IDERROR, nullptr);
}

}  // namespace amg
