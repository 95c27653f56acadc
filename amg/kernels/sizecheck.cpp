// Size check per solution component and the per-component entry counts.
#include "kernels/sizecheck.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "amg/apamg.h"
#include "front/alloc.h"
#include "front/screen.h"
#include "kernels/blocks.h"
#include "unitio/fview.h"

namespace amg {

namespace {

// Values of at most this magnitude are not counted.
constexpr double kCountBound = 1e-40;

}  // namespace

// Counts equations, entries and positive off-diagonal entries per component. Each block of rows
// counts into its own slots, and the calling code adds the slots up afterwards. With several
// components, NEQ and NNZC are written only once the checks of IU and of empty components have
// passed, while NPOS is already set by then; a caller must look at IDERROR before using any of
// them.
void MSIZECHK(const double* A_, const int* JA_, const int* IA_, const int* IU_, const int& /*NNZ*/,
              const int& NSYSW, const int& N, int& NEQC1, int& NEQC2, int& NEQC3, int& NEQC4,
              int& NEQC5, int& NEQC6, int& NNZC1, int& NNZC2, int& NNZC3, int& NNZC4, int& NNZC5,
              int& NNZC6, const int& IDFP2W, int& NPOSC1, int& NPOSC2, int& NPOSC3, int& NPOSC4,
              int& NPOSC5, int& NPOSC6, const int& IHIERBK, const int& NTHRW, const int& ITERINF,
              int& IDERROR) {
  // The outputs of component k as NEQ(k), NNZ(k), NPOS(k).
  int* neqs[6] = {&NEQC1, &NEQC2, &NEQC3, &NEQC4, &NEQC5, &NEQC6};
  int* nnzs[6] = {&NNZC1, &NNZC2, &NNZC3, &NNZC4, &NNZC5, &NNZC6};
  int* poss[6] = {&NPOSC1, &NPOSC2, &NPOSC3, &NPOSC4, &NPOSC5, &NPOSC6};
  const auto NEQ = [&](int k) -> int& { return *F1<int*>(neqs, 6)(k); };
  const auto NNZC = [&](int k) -> int& { return *F1<int*>(nnzs, 6)(k); };
  const auto NPOS = [&](int k) -> int& { return *F1<int*>(poss, 6)(k); };
  const F1<const double> A(A_);
  const F1<const int> JA(JA_), IA(IA_), IU(IU_);
  const BlockSplit split = splitRange(1, N, NTHRW);
  const int64_t nb = split.nb;
  // With a nonzero IDFP2W no positive entries are counted and every NPOS ends as 0.
  const bool positives = IDFP2W == 0;

  // One component: IU is not read.
  if (NSYSW < 2) {
    NEQ(1) = N;
    // Components that do not exist get a size of 1, not 0. BKNNZSIZE then yields one entry for
    // each of them.
    for (int k = 2; k <= 6; ++k) NEQ(k) = NNZC(k) = 1;
    for (int k = 1; k <= 6; ++k) NPOS(k) = 0;
    // The count comes straight from the row starts here, so tiny entries are included and the
    // values are never read.
    if (IHIERBK == 1) {
      NNZC(1) = IA(N + 1) - 1;
      return;
    }
    Alloc1<int32_t> KK1S, KP1S;
    if (!allocChecked(KK1S, nb, "MSIZECHK KK1S KP1S", ITERINF, IDERROR)) return;
    if (!allocChecked(KP1S, nb, "MSIZECHK KK1S KP1S", ITERINF, IDERROR)) return;
    const F1<int32_t> kk = KK1S.view(), kp = KP1S.view();
    forBlocks(split, [=](int64_t b, int64_t lo, int64_t hi) {
      int32_t entries = 0, pos = 0;
      for (int64_t i = lo; i <= hi; ++i) {
        for (int64_t p = IA(i); p < IA(i + 1); ++p) {
          entries += std::abs(A(p)) > kCountBound;
          // Position IA(i) holds the diagonal, which is left out however large it is.
          pos += positives && p != IA(i) && A(p) > kCountBound;
        }
      }
      kk(b) = entries;
      kp(b) = pos;
    });
    int entries = 0, pos = 0;
    for (int64_t b = 1; b <= nb; ++b) {
      entries += kk(b);
      pos += kp(b);
    }
    NNZC(1) = entries;
    NPOS(1) = pos;
    return;
  }

  // Several components. Numbers beyond the six the tables hold are refused as any other
  // number outside 1..NSYSW.
  const int ncomp = std::min(NSYSW, 6);
  for (int k = 1; k <= 6; ++k) NPOS(k) = 0;
  Alloc2<int32_t> KS, KKS, KPS;
  Alloc1<int32_t> NSYSM;
  constexpr const char* kLabel = "MSIZECHK KS KKS KPS NSYSM";
  if (!allocChecked(KS, 6, nb, kLabel, ITERINF, IDERROR)) return;
  if (!allocChecked(KKS, 6, nb, kLabel, ITERINF, IDERROR)) return;
  if (!allocChecked(KPS, 6, nb, kLabel, ITERINF, IDERROR)) return;
  if (!allocChecked(NSYSM, 7, kLabel, ITERINF, IDERROR)) return;
  const F2<int32_t> ks = KS.view(), kks = KKS.view(), kps = KPS.view();
  const F1<int32_t> flags = NSYSM.view();
  forBlocks(split, [=](int64_t b, int64_t lo, int64_t hi) {
    // Several blocks may raise one flag: atomic stores of the same value.
    const auto flag = [&](int f) {
      // Plain stores from two blocks to the same flag would be a data race even with equal values.
      // Relaxed order is enough, since the flags are read only after the blocks are done.
      std::atomic_ref<int32_t>(flags(f)).store(1, std::memory_order_relaxed);
    };
    // The counts run in locals and go to the tables once: the columns of the blocks share
    // cache lines.
    int32_t eqBuf[6] = {}, entBuf[6] = {}, posBuf[6] = {};
    const F1<int32_t> eq(eqBuf, 6), ent(entBuf, 6), pos(posBuf, 6);
    for (int64_t i = lo; i <= hi; ++i) {
      const int k = IU(i);
      if (k < 1 || k > ncomp) {
        // A number within the tables but above ncomp raises its own flag, and anything else raises
        // flag 7. With NSYSW = 3, an IU of 5 sets flag 5, while 0 or 9 sets flag 7. The row is
        // skipped because k could not index the local counters.
        flag(k >= 1 && k <= 6 ? k : 7);
        continue;
      }
      ++eq(k);
      for (int64_t p = IA(i); p < IA(i + 1); ++p) {
        // Entries coupling two different components are not counted, so the sums describe only the
        // diagonal block of each component.
        if (IU(JA(p)) != k) continue;
        ent(k) += std::abs(A(p)) > kCountBound;
        pos(k) += positives && p != IA(i) && A(p) > kCountBound;
      }
    }
    for (int k = 1; k <= 6; ++k) {
      ks(k, b) = eq(k);
      kks(k, b) = ent(k);
      kps(k, b) = pos(k);
    }
  });
  int eqBuf[6] = {}, entBuf[6] = {};
  const F1<int> eqs(eqBuf, 6), ents(entBuf, 6);
  for (int k = 1; k <= ncomp; ++k) {
    int pos = 0;
    for (int64_t b = 1; b <= nb; ++b) {
      eqs(k) += ks(k, b);
      ents(k) += kks(k, b);
      pos += kps(k, b);
    }
    NPOS(k) = pos;
  }
  bool badIu = false;
  // The message appears once per raised flag, not once per bad row.
  for (int f = 1; f <= 7; ++f) {
    if (flags(f) != 1) continue;
    badIu = true;
    IDERROR = kApamgBadIu;
    if (ITERINF != -99) {
      screenText("IU ERROR (IDERROR=605): IU IS NOT CORRECT.");
      screenText("IU MUST BE 1..NSYS");
    }
  }
  if (badIu) return;
  int empty = 0;
  // A component without any row means NSYSW was given too large. With NSYSW = 4 and one empty
  // component, the message names 3.
  for (int k = 1; k <= ncomp; ++k) empty += eqs(k) == 0;
  if (empty >= 1) {
    IDERROR = kApamgBadNsys;
    if (ITERINF != -99) {
      screenText("NSYS ERROR (IDERROR=601): NSYS IS NOT CORRECT.");
      WRITE(kScreen, "*", "NSYS MUST BE", NSYSW - empty);
    }
    return;
  }
  NEQ(1) = eqs(1);
  NNZC(1) = ents(1);
  // Raises the zero counts of components above ncomp to 1, as in the path for one component. It
  // also covers a component whose entries are all too small to count.
  for (int k = 2; k <= 6; ++k) {
    NEQ(k) = std::max(eqs(k), 1);
    NNZC(k) = std::max(ents(k), 1);
  }
}

// Derives storage sizes per component from the counts of MSIZECHK by arithmetic alone; no matrix
// is read.
void BKNNZSIZE(const int& IHALFMX, const int& NEQC1, const int& NEQC2, const int& NEQC3,
               const int& NEQC4, const int& NEQC5, const int& NEQC6, const int& NPOSC1,
               const int& NPOSC2, const int& NPOSC3, const int& NPOSC4, const int& NPOSC5,
               const int& NPOSC6, const int& NNZC1, const int& NNZC2, const int& NNZC3,
               const int& NNZC4, const int& NNZC5, const int& NNZC6, int& NNZHC1, int& NNZHC2,
               int& NNZHC3, int& NNZHC4, int& NNZHC5, int& NNZHC6, int& NNZFC1, int& NNZFC2,
               int& NNZFC3, int& NNZFC4, int& NNZFC5, int& NNZFC6, int& NNZAC1, int& NNZAC2,
               int& NNZAC3, int& NNZAC4, int& NNZAC5, int& NNZAC6, int& NNZACT) {
  const int* neqs[6] = {&NEQC1, &NEQC2, &NEQC3, &NEQC4, &NEQC5, &NEQC6};
  const int* poss[6] = {&NPOSC1, &NPOSC2, &NPOSC3, &NPOSC4, &NPOSC5, &NPOSC6};
  const int* nnzs[6] = {&NNZC1, &NNZC2, &NNZC3, &NNZC4, &NNZC5, &NNZC6};
  int* halfs[6] = {&NNZHC1, &NNZHC2, &NNZHC3, &NNZHC4, &NNZHC5, &NNZHC6};
  int* fulls[6] = {&NNZFC1, &NNZFC2, &NNZFC3, &NNZFC4, &NNZFC5, &NNZFC6};
  int* amgs[6] = {&NNZAC1, &NNZAC2, &NNZAC3, &NNZAC4, &NNZAC5, &NNZAC6};
  const F1<const int*> NEQ(neqs, 6), NPOS(poss, 6), NNZC(nnzs, 6);
  const F1<int*> HALF(halfs, 6), FULL(fulls, 6), AMG(amgs, 6);
  NNZACT = 0;
  for (int k = 1; k <= 6; ++k) {
    const int n = *NEQ(k), z = *NNZC(k), p = *NPOS(k);
    // Half storage holds each diagonal once and each off-diagonal pair once, so doubling counts
    // the n diagonals twice and n is taken off. A positive entry stands for itself and its mirror,
    // hence 2 * p. With n = 4, z = 7 and p = 1, FULL is 10 and AMG is 8. In the other case both
    // mirrors are already in z and p, and HALF is left untouched.
    if (IHALFMX == 1) {
      *HALF(k) = z;
      *FULL(k) = 2 * z - n;
      *AMG(k) = 2 * z - n - 2 * p;
    } else {
      *FULL(k) = z;
      *AMG(k) = z - p;
    }
    // The total runs over all six slots, so the placeholder sizes of 1 for absent components are
    // part of it.
    NNZACT += *AMG(k);
  }
}

}  // namespace amg
