/*
 * Reorders the boundary rows of the partitioned levels in place, so that behind the diagonal the
 * couplings to other boundary rows of the level come first and IBKEND marks where they end.
 * RPPGSSLDB picks the components and the deepest level X, allocates IBKEND and hands the context's
 * arrays to REARRABKC, or to SREARRABKC1D when level 1 lives in a separate double matrix. Both end
 * in reorderLevel, which treats one level with several threads. The block builder in bkblocks.cpp
 * relies on this order and on IBKEND, so it has to run afterwards.
 */
#include "setup/bkreorder.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <type_traits>

#include "front/context.h"
#include "kernels/blocks.h"
#include "partitions/coarsegp.h"
#include "setup/prec.h"
#include "setup/strength.h"

namespace amg {

bool coarseLevelTable(int ITRMODE, int* LVCC_, int& LEVPAR) {
  // One row per transfer mode, giving the level number of each of the five coarse levels. Mode 2
  // yields 3, 5, 7, 9, 11 and LEVPAR = 11. For an unknown mode the function returns before LVCC
  // and LEVPAR are touched, so the caller must look at the result.
  static constexpr std::array<std::array<int, 5>, 3> kTables = {
      {{2, 3, 4, 5, 6}, {3, 4, 5, 6, 7}, {3, 5, 7, 9, 11}}};
  if (!transferModeKnown(ITRMODE)) return false;
  F1<int> LVCC(LVCC_, 5);
  const auto& t = kTables.at(static_cast<size_t>(ITRMODE));
  for (int c = 1; c <= 5; ++c) LVCC(c) = t.at(static_cast<size_t>(c) - 1);
  LEVPAR = LVCC(5);
  return true;
}

namespace {

// The labels of one level's reordering.
struct ReorderLabels {
  // check names the marker array ICHECK, rows the two scratch arrays of each block.
  std::string check, rows;
};

// Reorders the boundary rows of one level (rows r0 .. r1, boundary entries e0 .. e1): the
// same-block couplings first, then the outer ones. False (IDERROR 2001) after a failed
// allocation. LEND(r) becomes the row's end where LEND covers r (LENLEND 0: no LEND).
template <class T>
bool reorderLevel(Shifted<T> A, Shifted<const int> IA, Shifted<int> JA, int r0, int r1,
                  int e0, int e1, const int* IDBPL_, int* IBKEND_, int NTHR, int* LEND_,
                  int LENLEND, const ReorderLabels& labels, const int& ITERINF, int& IDERROR) {
  F1<const int> IDBPL(IDBPL_);
  F1<int> IBKEND(IBKEND_), LEND(LEND_, LENLEND);
  // Indexed by column number but spanning only the level's own rows, so each position visited
  // below must hold a column in r0 .. r1.
  Alloc1<int32_t> ICHECK;
  if (!allocBounds(ICHECK, r0, r1, labels.check, ITERINF, IDERROR)) return false;
  {
    int longest = 0;
    for (int e = e0; e <= e1; ++e) {
      const int r = IDBPL(e);
      ICHECK(r) = 1;
      // Couplings without the diagonal: a row at positions 40 .. 46 has IA(r + 1) = 47 and gives
      // 47 - 40 - 1 = 6. All of them may be outer ones, so the scratch needs this full length.
      longest = std::max(longest, IA(r + 1) - IA(r) - 1);
    }
    // One scratch pair per block, sized to the level's longest boundary row: the outer-block
    // entries wait there while the same-block entries close up in place.
    std::atomic<bool> failed{false};
    // The blocks share A, JA and IBKEND without locks. This holds because each entry e belongs to
    // one block and a row may be listed only once in IDBPL; ICHECK is only read from here on.
    forBlocks(splitRange(e0, e1, std::max(NTHR, 1)), [&](int64_t, int64_t lo, int64_t hi) {
      Alloc1<T> AUP1;
      Alloc1<int32_t> OUTRBK;
      // Each block has its own error word, so that the threads do not write IDERROR together; it
      // is set once after they have finished.
      int err = 0;
      if (!allocChecked(AUP1, longest, labels.rows, ITERINF, err) ||
          !allocChecked(OUTRBK, longest, labels.rows, ITERINF, err)) {
        // The flag only goes from false to true and carries no other data, so relaxed order is
        // enough. The other blocks still finish, which leaves the level partly reordered.
        failed.store(true, std::memory_order_relaxed);
        return;
      }
      for (int64_t e = lo; e <= hi; ++e) {
        const int r = IDBPL(e);
        const int d = IA(r), p = IA(r + 1) - 1;
        int q = d, nout = 0;
        // A stable split. With d = 40, p = 45, columns 7, 12, 9, 15, 20 and boundary rows 12 and
        // 15, positions 41 .. 45 become 12, 15, 7, 9, 20 and IBKEND is 42.
        for (int j = d + 1; j <= p; ++j) {
          if (ICHECK(JA(j)) == 1) {
            // q never runs ahead of j, so the move overwrites only entries that were already moved
            // or saved.
            ++q;
            A(q) = A(j);
            JA(q) = JA(j);
          } else {
            ++nout;
            AUP1(nout) = A(j);
            OUTRBK(nout) = JA(j);
          }
        }
        // Equals the diagonal's position d when the row has no same-block coupling; the block row
        // then holds its diagonal alone.
        IBKEND(e) = q;
        for (int t = 1; t <= nout; ++t) {
          A(q + t) = AUP1(t);
          JA(q + t) = OUTRBK(t);
        }
        // LEND may cover only the first rows. With LENLEND = 0 the test fails for every row, so a
        // null LEND is not touched.
        if (r <= LENLEND) LEND(r) = p;
      }
    });
    if (failed.load()) {
      IDERROR = kApamgAllocFailed;
      return false;
    }
  }
  return true;
}

// Levels first .. X of the hierarchy in A/IA/JA (views in the shared numbering): each smoothed
// level with more than NBPLIM boundary rows, its last row ending before its weights.
template <class T>
void reorderLevels(Shifted<T> A, Shifted<int> IA, Shifted<int> JA, const int* IMNA0_,
                   const int* IMXA0_, const int* IWF_, const int* IMNAW_, int first, int X,
                   int ITRMODE, const int* IDBPL, const int* NBPL_, int NBPLIM, int* IBKEND,
                   int NTHR, int* LEND, int LENLEND, const ReorderLabels& labels,
                   const int& ITERINF, int& IDERROR) {
  F1<const int> IMNA0(IMNA0_), IMXA0(IMXA0_), IWF(IWF_), IMNAW(IMNAW_), NBPL(NBPL_);
  for (int L = first; L <= X; ++L) {
    if (!levelSmoothed(ITRMODE, L)) continue;
    const int e0 = NBPL(L), e1 = NBPL(L + 1) - 1;
    // The same threshold as levelCounts in bkblocks.cpp, and the two must agree: IBKEND is not
    // written for a level skipped here.
    if (e1 - e0 + 1 <= NBPLIM) continue;
    const int slot = IMXA0(L) + 1;
    const int saved = IA(slot);
    // The last row's end is read from this pointer, which is also the start of the next level.
    // With saved = 900 and weights from 861 it becomes 861, so the row ends at 860; otherwise the
    // weights would be sorted as couplings and their columns used to index ICHECK.
    IA(slot) = std::min(saved, IWF(IMNAW(L)));
    const bool ok = reorderLevel<T>(A, IA, JA, IMNA0(L), IMXA0(L), e0, e1, IDBPL, IBKEND, NTHR,
                                    LEND, LENLEND, labels, ITERINF, IDERROR);
    // Put back before the failure test, so the next level's start is right again on both ways out.
    IA(slot) = saved;
    if (!ok) return;
  }
}

}  // namespace

template <class T>
void REARRABKC(T* A, int* IA, int* JA, const int* IMNA0, const int* IMXA0, const int* IWF,
               const int* IMNAW, const int& X, const int& ITRMODE, const int* IDBPL,
               const int* NBPL, const int& NBPLIM, int* IBKEND, const int& NTHR, int* LEND,
               const int& LENLEND, const int& ITERINF, int& IDERROR) {
  reorderLevels<T>(Shifted<T>(A), Shifted<int>(IA), Shifted<int>(JA), IMNA0, IMXA0, IWF, IMNAW,
                   1, X, ITRMODE, IDBPL, NBPL, NBPLIM, IBKEND, NTHR, LEND, LENLEND,
                   {familyLabel<T>("REARRABKC ICHECK"),
                    familyLabel<T>("REARRABKC ALW1 AUP1 SAMEBK OUTRBK")},
                   ITERINF, IDERROR);
}

void SREARRABKC1D(double* A, const int* IA, int* JA, float* A1, int* IA1, int* JA1,
                  const int& IROW2, const int& LENR1, const int& IPOS2, const int& LENA1,
                  const int* IMNA01, const int* IMXA01, const int* IWF1, const int* IMNAW1,
                  const int& X, const int& ITRMODE, const int* IDBPL1, const int* NBPL1,
                  const int& NBPLIM, int* IBKEND1, const int& NTHREAD, const int& ITERINF,
                  int& IDERROR) {
  if (!transferModeKnown(ITRMODE)) return;
  F1<const int> IMNA0(IMNA01), IMXA0(IMXA01), NBPL(NBPL1);
  // Level 1: the double system matrix, whose last row ends with the matrix.
  if (NBPL(2) - NBPL(1) > NBPLIM &&
      !reorderLevel<double>(Shifted<double>(A), Shifted<const int>(IA), Shifted<int>(JA),
                            IMNA0(1), IMXA0(1), NBPL(1), NBPL(2) - 1, IDBPL1, IBKEND1, NTHREAD,
                            nullptr, 0,
                            {"SREARRABKC1D ICHECK", "SREARRABKC1D ADLW1 ADUP1 SAMEBK OUTRBK"},
                            ITERINF, IDERROR))
    return;
  // Without deeper levels the single arrays are not needed.
  if (X < 2) return;
  const int64_t ro = IROW2 - 1, eo = IPOS2 - 1;
  // The pointers start at row IROW2 and position IPOS2, while the lengths count from 1, so the
  // part in front is taken off. With IPOS2 = 5001 and LENA1 = 20000 the view has 15000 elements,
  // the first numbered 5001.
  reorderLevels<float>(Shifted<float>(A1, eo, LENA1 - eo), Shifted<int>(IA1, ro, LENR1 - ro),
                       Shifted<int>(JA1, eo, LENA1 - eo), IMNA01, IMXA01, IWF1, IMNAW1, 2, X,
                       ITRMODE, IDBPL1, NBPL1, NBPLIM, IBKEND1, NTHREAD, nullptr, 0,
                       {"SREARRABKC1D ICHECK", "SREARRABKC1D ALW1 AUP1 SAMEBK OUTRBK"}, ITERINF,
                       IDERROR);
}

void SREARRABKC(float* A, int* IA, int* JA, const int* IMNA0, const int* IMXA0, const int* IWF,
                const int* IMNAW, const int& X, const int& ITRMODE, const int* IDBPL,
                const int* NBPL, const int& NBPLIM, int* IBKEND, const int& NTHR, int* LEND,
                const int& LENLEND, const int& ITERINF, int& IDERROR) {
  REARRABKC<float>(A, IA, JA, IMNA0, IMXA0, IWF, IMNAW, X, ITRMODE, IDBPL, NBPL, NBPLIM, IBKEND,
                   NTHR, LEND, LENLEND, ITERINF, IDERROR);
}
void DREARRABKC(double* A, int* IA, int* JA, const int* IMNA0, const int* IMXA0,
                const int* IWF, const int* IMNAW, const int& X, const int& ITRMODE,
                const int* IDBPL, const int* NBPL, const int& NBPLIM, int* IBKEND,
                const int& NTHR, int* LEND, const int& LENLEND, const int& ITERINF,
                int& IDERROR) {
  REARRABKC<double>(A, IA, JA, IMNA0, IMXA0, IWF, IMNAW, X, ITRMODE, IDBPL, NBPL, NBPLIM,
                    IBKEND, NTHR, LEND, LENLEND, ITERINF, IDERROR);
}

template <class T>
void RPPGSSLDB(const ReorderControls& C, int& IDERROR) {
  if (!transferModeKnown(C.ITRMODE)) return;
  AmgContext& X_ = amgContext();
  AmgHierIdxGroup& H = X_.AMGHIERIDX;
  AmgPartnGroup& P = X_.AMGPARTN;
  HierValuesGroup<T>& V = AmgPrec<T>::values(X_);
  F1<const int> LVCC(C.LVCC, 5);
  // NSYS = 0 is treated as one component.
  const int nsys = std::max(C.NSYS, 1);
  for (int k = 1; k <= nsys; ++k) {
    const int status = C.ISTAT.at(static_cast<size_t>(k) - 1);
    if (!componentTakesPart(C.NP, status)) continue;
    // A component with no more than NROWLIM rows is left as it is, its IBKEND included.
    if (C.NROWLIM >= C.N.at(static_cast<size_t>(k) - 1)) continue;
    // Component 1's level 1 in the double system matrix: the double-finest form's own routine.
    const bool outside = k == 1 && C.level1Outside;
    // In this form component 1 can be ordered only by the single family and only with its matrix
    // at hand; otherwise it is passed over.
    if (outside && (!std::is_same_v<T, float> || C.A1D == nullptr)) continue;
    int X = 1;
    // Searches from the coarsest level upwards for one that still has more than NROWLIM rows. With
    // LVCC = 3, 5, 7, 9, 11, NROWLIM = 2000 and sizes 50000, 9000, 1500, 0, 0 the hit is c = 2 and
    // X = 5. Without a hit only level 1 is treated.
    for (int c = 5; c >= 1; --c) {
      if (F1<const int>(C.NSLC.at(static_cast<size_t>(c) - 1))(k) > C.NROWLIM) {
        X = LVCC(c);
        break;
      }
    }
    F1<const int> NBPL(P.NBPL(k).data(), P.NBPL(k).size());
    // The number of boundary entries on levels 1 .. X: NBPL(X + 1) = 301 gives 300. NBPL must
    // therefore reach to X + 1.
    const int lenIb = std::max(NBPL(X + 1) - 1, 0);
    if (!allocChecked(P.IBKEND(k), lenIb, familyLabel<T>("RPPGSSLDB IBKEND#", k), C.ITERINF,
                      IDERROR))
      return;
    const int nthr = C.oneThread ? 1 : C.NTHREAD;
    if constexpr (std::is_same_v<T, float>) {
      if (outside) {
        // Level 1 has N(1) rows, so the next row is the first of level 2 and pos2 its first
        // position.
        const int row2 = C.N.at(0) + 1, pos2 = H.IA(1)(row2);
        // Upper bounds and not sizes, because SREARRABKC1D takes off the part before row2 and pos2
        // itself.
        const int lenR = static_cast<int>(H.IA(1).ubound()),
                  lenA = static_cast<int>(V.A(1).ubound());
        SREARRABKC1D(C.A1D, C.IA1D, C.JA1D, &V.A(1)(pos2), &H.IA(1)(row2), &H.JA(1)(pos2),
                     row2, lenR, pos2, lenA, H.IMNA0(1).data(), H.IMXA0(1).data(),
                     H.IWF(1).data(), H.IMNAW(1).data(), X, C.ITRMODE, P.IDBPL(1).data(),
                     P.NBPL(1).data(), C.NBPLIM, P.IBKEND(1).data(), nthr, C.ITERINF, IDERROR);
        if (IDERROR == kApamgAllocFailed) return;
        continue;
      }
    }
    // The actual size is passed, so an empty LEND gives 0 and no row end is stored.
    const int lenLend = static_cast<int>(H.LEND(k).size());
    REARRABKC<T>(V.A(k).data(), H.IA(k).data(), H.JA(k).data(), H.IMNA0(k).data(),
                 H.IMXA0(k).data(), H.IWF(k).data(), H.IMNAW(k).data(), X, C.ITRMODE,
                 P.IDBPL(k).data(), P.NBPL(k).data(), C.NBPLIM, P.IBKEND(k).data(), nthr,
                 H.LEND(k).data(), lenLend, C.ITERINF, IDERROR);
    if (IDERROR == kApamgAllocFailed) return;
  }
}

template void RPPGSSLDB<float>(const ReorderControls&, int&);
template void RPPGSSLDB<double>(const ReorderControls&, int&);

namespace {

// LVCC and the NSLC arrays are kept as pointers and must stay valid until RPPGSSLDB returns; the
// other words are copied. The matrix pointers, level1Outside and oneThread are left to the caller.
ReorderControls reorderControls(const int& NTHMAX, const int& NSYS, const int& ITRMODE,
                                const int* LVCC, const int& NTHREAD, const int& NROWLIM,
                                const int& NBPLIM, const Six<const int>& N,
                                const std::array<const int*, 5>& NSLC,
                                const Six<const int>& ISTAT, const int& ITERINF) {
  ReorderControls C;
  C.NP = NTHMAX;
  C.NSYS = NSYS;
  C.ITRMODE = ITRMODE;
  C.LVCC = LVCC;
  C.NTHREAD = NTHREAD;
  C.NROWLIM = NROWLIM;
  C.NBPLIM = NBPLIM;
  for (int k = 1; k <= 6; ++k) {
    C.N.at(static_cast<size_t>(k) - 1) = N(k);
    C.ISTAT.at(static_cast<size_t>(k) - 1) = ISTAT(k);
  }
  C.NSLC = NSLC;
  C.ITERINF = ITERINF;
  return C;
}

}  // namespace

void SRPPGSSLDB(double* A, const int* IA, int* JA, const int& /*NPART*/,
                const int& NTHMAX, const int& NSYS, const int& ITRMODE, const int& I1D,
                const int& IHALFMX, const int* LVCC, const int& NTHREAD, const int& NROWLIM,
                const int& NBPLIM, const int& /*LENR1*/, const int& /*LENA1*/, const int& N1,
                const int& N2, const int& N3, const int& N4, const int& N5, const int& N6,
                const int* NSLC1, const int* NSLC2, const int* NSLC3, const int* NSLC4,
                const int* NSLC5, const int& ISTAT1, const int& ISTAT2, const int& ISTAT3,
                const int& ISTAT4, const int& ISTAT5, const int& ISTAT6, const int& ITERINF,
                int& IDERROR) {
  ReorderControls C = reorderControls(
      NTHMAX, NSYS, ITRMODE, LVCC, NTHREAD, NROWLIM, NBPLIM, Six<const int>(N1, N2, N3, N4, N5, N6),
      {NSLC1, NSLC2, NSLC3, NSLC4, NSLC5},
      Six<const int>(ISTAT1, ISTAT2, ISTAT3, ISTAT4, ISTAT5, ISTAT6), ITERINF);
  // NSYS <= 1 matches RPPGSSLDB, which takes 0 as one component. A and JA are not const because
  // level 1's rows are reordered in the caller's own matrix.
  C.level1Outside = NSYS <= 1 && I1D == 1 && IHALFMX != 1;
  C.A1D = A;
  C.IA1D = IA;
  C.JA1D = JA;
  RPPGSSLDB<float>(C, IDERROR);
}

void DRPPGSSLDB(const double* /*A*/, const int* /*IA*/, const int* /*JA*/, const int& /*NPART*/,
                const int& NTHMAX, const int& NSYS, const int& ITRMODE, const int& /*IHALFMX*/,
                const int* LVCC, const int& NTHREAD, const int& NROWLIM, const int& NBPLIM,
                const int& N1, const int& N2, const int& N3, const int& N4, const int& N5,
                const int& N6, const int* NSLC1, const int* NSLC2, const int* NSLC3,
                const int* NSLC4, const int* NSLC5, const int& ISTAT1, const int& ISTAT2,
                const int& ISTAT3, const int& ISTAT4, const int& ISTAT5, const int& ISTAT6,
                const int& ITERINF, int& IDERROR, const int* IOPT) {
  ReorderControls C = reorderControls(
      NTHMAX, NSYS, ITRMODE, LVCC, NTHREAD, NROWLIM, NBPLIM, Six<const int>(N1, N2, N3, N4, N5, N6),
      {NSLC1, NSLC2, NSLC3, NSLC4, NSLC5},
      Six<const int>(ISTAT1, ISTAT2, ISTAT3, ISTAT4, ISTAT5, ISTAT6), ITERINF);
  // IOPT may be null, and the thread count then stays NTHREAD. Its second word equal to 1 forces
  // one thread.
  C.oneThread = IOPT != nullptr && F1<const int>(IOPT)(2) == 1;
  RPPGSSLDB<double>(C, IDERROR);
}

}  // namespace amg
