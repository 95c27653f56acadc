// The level-1 matrices of the solution components (both families), the pattern copy for the
// whole-system partition and the size estimates.
#include "setup/appmtx.h"

#include <algorithm>
#include <atomic>

#include "kernels/vector.h"
#include "setup/level1.h"
#include "setup/storage.h"

namespace amg {

namespace {

// An array name with the component's digit for '#' ("A#H" -> "A2H").
std::string arrayName(const char* pattern, int k) {
  // Each '#' in the pattern is replaced, so "A# JA#" with k = 3 gives "A3 JA3". Only one character
  // is put in, so k has to stay a single digit; the component loops keep it within 1 .. 6.
  std::string s;
  for (const char* c = pattern; *c; ++c) s.push_back(*c == '#' ? static_cast<char>('0' + k) : *c);
  return s;
}

// The room of component k's level matrices.
template <class T>
Room hierarchyRoom(int k) {
  // The sizes are read at the moment of the call, so GENAPPMTX takes the room only after sized(k)
  // has returned true for that component.
  AmgContext& C = amgContext();
  Room r;
  // Values and column indices are filled side by side, so the shorter of the two arrays limits how
  // many entries fit.
  r.entries = std::min(AmgPrec<T>::values(C).A(k).size(), C.AMGHIERIDX.JA(k).size());
  r.rows = C.AMGHIERIDX.IA(k).size();
  r.component = k;
  r.entryArrays = arrayName("A# JA#", k);
  r.rowArray = arrayName("IA#", k);
  return r;
}

}  // namespace

// For each component, sized(k) settles the sizes and the status, and the matrix is then extracted
// into the level arrays of AMGHIERIDX and the value group. One system takes the whole matrix
// directly; several are picked out by ICID in a parallel loop. Nothing is returned: the outcome of
// component k is left in G.STATUS(k), which the callers condense with mergeStatus.
template <class T>
void GENAPPMTX(const double* A, const int* IA, const int* JA, const int* IU, const float& FACTA,
               const typename AmgPrec<T>::Sizing& FACTR, const int& NSYS, const int& IHALFMX,
               const int& NSMALL, const int& NTHCMP, const int& I1D, const int& KEEPPOS,
               const int& N, const int& NNZ, const Level1Groups<typename AmgPrec<T>::Sizing>& G,
               int& LBIA1, const SingleThreadForm* single, const int& ITERINF) {
  AmgContext& C = amgContext();
  AmgHierIdxGroup& X = C.AMGHIERIDX;
  HierValuesGroup<T>& V = AmgPrec<T>::values(C);
  // All six slots are reset, even those beyond NSYS. The named routines pass status variables that
  // have no value yet, so this has to come before anything reads a status.
  for (int k = 1; k <= 6; ++k) {
    G.FACA(k) = 0;
    G.RATB(k) = 1;
    G.STATUS(k) = 0;
  }
  // First sizes of component k; false when it is not built.
  const auto sized = [&](int k) {
    // As many entries as rows means there is nothing besides the diagonal, for example 5 rows with
    // 5 entries. Such a component gets no level matrix, and its status keeps it from counting as
    // built.
    if (G.N(k) == G.NNZF(k)) {
      G.STATUS(k) = kStatDiagonal;
      return false;
    }
    // A local variable receives this result because several threads may be in here at once; only
    // the call for component 1 hands it on, so LBIA1 has a single writer.
    int lbia = 1;
    ALLCBKMTRX<T>(k, NSYS, G.N(k), IHALFMX, NSMALL, I1D, KEEPPOS, G.NNZ(1), G.NNZF(k), G.NNZB(k),
                  G.LENR(k), G.LENA(k), lbia, G.LBA(k), FACTA, FACTR, G.FACA(k), G.RATB(k),
                  ITERINF, G.STATUS(k));
    if (k == 1) LBIA1 = lbia;
    // Only a failed allocation stops the component; any other status left by ALLCBKMTRX lets the
    // extraction go on.
    return G.STATUS(k) != kApamgAllocFailed;
  };

  if (NSYS == 1) {
    if (!sized(1)) return;
    const Room room = hierarchyRoom<T>(1);
    int& st = G.STATUS(1);
    // GENFULLMTX0 is not given KEEPPOS, so the case KEEPPOS == 0 needs the separate CMATRIX pass
    // over the finished full rows. That pass is skipped after a failure, when the arrays may not
    // be filled.
    if (IHALFMX == 1) {
      GENFULLMTX0<T>(A, JA, IA, NNZ, V.A(1).data(), X.JA(1).data(), X.IA(1).data(), N,
                     G.NNZB(1), room, ITERINF, st);
      if (st != kApamgAllocFailed && KEEPPOS == 0)
        CMATRIX<T>(V.A(1).data(), X.JA(1).data(), X.IA(1).data(), N, G.NNZB(1), ITERINF, st);
    } else if (G.LBA(1) == 1) {
      // The two ones stand where the loop below passes NSYS and k: one system, component 1. The
      // null pointers replace ICID and IU, since no rows have to be selected. With LBA(1) other
      // than 1 nothing is extracted here.
      const int one = 1;
      EXTAMGMTX<T>(A, IA, JA, V.A(1).data(), X.JA(1).data(), X.IA(1).data(), nullptr, G.NNZB(1),
                   nullptr, G.N(1), N, KEEPPOS, one, one, room, ITERINF, st);
    }
    return;
  }

  // Components side by side; once one has failed the later ones are skipped (the set-up ends).
  std::atomic<bool> failed{false};
  // The single-thread form needs both the caller's structure and IOPT2 == 1. The single-precision
  // routine passes a null pointer and so never takes it.
  const bool singleThread = single != nullptr && single->IOPT2 == 1;
  const int* ICID = X.ICID.data();
  const int last = std::min(NSYS, 6);
  // One thread per component at most: more would only wait.
  const int threads = singleThread ? 1 : std::clamp(NTHCMP, 1, last);
#pragma omp parallel for num_threads(threads) schedule(static)
  // Each pass writes only the slots and arrays of its own k. The variables without a component
  // index, LBIA1 and those behind single, are written for k = 1 alone, so the passes need no lock.
  for (int k = 1; k <= last; ++k) {
    // An empty component is settled before the failure flag is looked at, so its counts are zero
    // even when another component has failed. The diagonal status keeps mergeStatus from taking it
    // for a built one.
    if (componentRows(k, NSYS, G.N(k)) == 0) {
      G.NNZB(k) = 0;
      G.NNZH(k) = 0;
      G.STATUS(k) = kStatDiagonal;
      continue;
    }
    // A component skipped here keeps status 0, which otherwise means built. This does no harm
    // because mergeStatus lets a failure win over every other status. Relaxed order is enough: the
    // flag only saves work and no data is passed on through it.
    if (failed.load(std::memory_order_relaxed)) continue;
    if (!sized(k)) {
      // sized returns false for a diagonal component too, so the status has to tell whether the
      // others should stop.
      if (G.STATUS(k) == kApamgAllocFailed) failed = true;
      continue;
    }
    int& st = G.STATUS(k);
    const Room room = hierarchyRoom<T>(k);
    if (IHALFMX == 1) {
      // The component's upper half with every coupling kept, then its full rows.
      Alloc1<T> AH;
      Alloc1<int32_t> JAH, IAH;
      const std::string lh = familyLabel<T>("GENAPPMTX JA#H IA#H", k);
      // The && chain stops at the first allocation that fails. Control then drops to the releases
      // below with st set, and the check at the end of the loop body raises the flag.
      if (allocChecked(AH, G.NNZH(k), familyLabel<T>("GENAPPMTX A#H", k), ITERINF, st) &&
          allocChecked(JAH, G.NNZH(k), lh, ITERINF, st) &&
          allocChecked(IAH, G.N(k) + 1, lh, ITERINF, st)) {
        // EXTAMGMTX writes into the temporary half here, so it gets the limits and names of these
        // arrays; the room of the level arrays is kept for GENFULLMTX.
        Room half;
        half.entries = AH.size();
        half.rows = IAH.size();
        half.component = k;
        half.entryArrays = arrayName("A#H JA#H", k);
        half.rowArray = arrayName("IA#H", k);
        // Extraction keeps everything whatever KEEPPOS says; KEEPPOS == 0 is dealt with by CMATRIX
        // once the full rows exist.
        const int keep = 1;
        EXTAMGMTX<T>(A, IA, JA, AH.data(), JAH.data(), IAH.data(), ICID, G.NNZH(k), IU, G.N(k),
                     N, keep, NSYS, k, half, ITERINF, st);
        if (st != kApamgAllocFailed)
          GENFULLMTX<T>(AH.data(), JAH.data(), IAH.data(), G.NNZH(k), V.A(k).data(),
                        X.JA(k).data(), X.IA(k).data(), G.N(k), G.NNZB(k), room, ITERINF, st);
      }
      // The half is given back before CMATRIX runs, so its memory is not held during that pass.
      // With several components in work at once, each thread has such a half of its own.
      AH.release();
      JAH.release();
      IAH.release();
      if (st != kApamgAllocFailed && KEEPPOS == 0)
        CMATRIX<T>(V.A(k).data(), X.JA(k).data(), X.IA(k).data(), G.N(k), G.NNZB(k), ITERINF,
                   st);
    } else if (singleThread && k == 1 && single->NPART >= 2) {
      // The double family's single-thread form: component 1 with the pattern of its block.
      single->KMAX = 1;
      single->MAXN = G.N(1);
      single->NNZMAX = G.NNZ(1);
      PatternGroup& P = C.AMGPATTERN;
      const std::string lp = familyLabel<T>("GENAPPMTX IAII JAII");
      // N(1) + 1 row pointers are needed because the last one closes the final row.
      if (allocFresh(P.IAII, G.N(1) + 1, lp, ITERINF, st) &&
          allocFresh(P.JAII, G.NNZ(1), lp, ITERINF, st)) {
        Room pattern;
        pattern.entries = P.JAII.size();
        pattern.rows = P.IAII.size();
        pattern.component = 1;
        pattern.entryArrays = "JAII";
        pattern.rowArray = "IAII";
        // One pass fills both the level matrix and the pattern, so two rooms go in: room limits
        // the level arrays and pattern limits IAII and JAII.
        EXTAMGMTX<T>(A, IA, JA, V.A(1).data(), X.JA(1).data(), X.IA(1).data(), ICID, G.NNZB(1),
                     IU, G.N(1), N, KEEPPOS, NSYS, k, room, ITERINF, st, P.IAII.data(),
                     P.JAII.data(), &pattern);
      }
    } else {
      EXTAMGMTX<T>(A, IA, JA, V.A(k).data(), X.JA(k).data(), X.IA(k).data(), ICID, G.NNZB(k),
                   IU, G.N(k), N, KEEPPOS, NSYS, k, room, ITERINF, st);
    }
    // Every branch above reports through st, so this one check covers them all.
    if (st == kApamgAllocFailed) failed = true;
  }
}

// A failure in any component wins; otherwise one built component is enough for IDERROR = 0. When
// all are diagonal or empty, IDERROR keeps the value it came with, so the caller's earlier setting
// shows through.
void mergeStatus(const Six<int>& STATUS, const int& NSYS, int& IDERROR) {
  bool built = false, failed = false;
  for (int k = 1; k <= std::min(NSYS, 6); ++k) {
    failed = failed || STATUS(k) == kApamgAllocFailed;
    built = built || STATUS(k) == 0;
  }
  if (failed)
    IDERROR = kApamgAllocFailed;
  else if (built)
    IDERROR = 0;
}

// Chooses one component and leaves its pattern in AMGPATTERN, where it can serve as the graph for
// the partition. It reads the statuses and level arrays that GENAPPMTX leaves behind, so it has to
// run after it.
void AIAIIJAII(const int& NSYS, const int& NPART, int& MAXN, int& KMAX, int& NNZMAX,
               const Six<const int>& N, const Six<const int>& NNZB, const Six<const int>& STATUS,
               const int& NTHREAD, const int& ITERINF, int& IDERROR) {
  // Without several components and at least two parts, KMAX, MAXN, NNZMAX and the pattern arrays
  // all stay untouched.
  if (NSYS < 2 || NPART < 2) return;
  const int last = std::min(NSYS, 6);
  // The largest built component; a diagonal one has no pattern to copy (its arrays are
  // placeholders).
  int kmax = 0;
  // The comparison is strict, so the lowest number wins a tie: built components with 40, 90 and 90
  // rows give kmax = 2.
  for (int k = 1; k <= last; ++k)
    if (STATUS(k) == 0 && (kmax == 0 || N(k) > N(kmax))) kmax = k;
  const bool identity = kmax == 0;
  // No component was built, so the one with the most rows is taken and a diagonal pattern is made
  // up for it. Sizes come from componentRows here, as they do for the empty test in GENAPPMTX.
  if (identity) {
    kmax = 1;
    for (int k = 2; k <= last; ++k)
      if (componentRows(k, NSYS, N(k)) > componentRows(kmax, NSYS, N(kmax))) kmax = k;
  }
  KMAX = kmax;
  MAXN = identity ? componentRows(kmax, NSYS, N(kmax)) : N(kmax);
  // A diagonal pattern has one entry per row; a built component has the count stored in NNZB.
  NNZMAX = identity ? MAXN : NNZB(kmax);
  PatternGroup& P = amgContext().AMGPATTERN;
  const char* label = "AIAIIJAII IAII JAII";
  if (!allocFresh(P.IAII, MAXN + 1, label, ITERINF, IDERROR)) return;
  if (!allocFresh(P.JAII, NNZMAX, label, ITERINF, IDERROR)) return;
  if (identity) {
    // Row i holds the single column i. For MAXN = 3 this gives IAII = 1 2 3 4 and JAII = 1 2 3.
    for (int i = 1; i <= MAXN + 1; ++i) P.IAII(i) = i;
    for (int i = 1; i <= MAXN; ++i) P.JAII(i) = i;
    return;
  }
  const AmgHierIdxGroup& X = amgContext().AMGHIERIDX;
  // The copy below reads MAXN + 1 row pointers and NNZMAX columns from the level arrays, so both
  // must be at least that long.
  assert(X.IA(kmax).size() >= MAXN + 1 && X.JA(kmax).size() >= NNZMAX);
  const int one = 1, rows = MAXN + 1;
  // Two ranges are copied in one call: 1 .. rows for the row pointers and 1 .. NNZMAX for the
  // columns.
  I2PCOPY(one, rows, P.IAII.data(), X.IA(kmax).data(), one, NNZMAX, P.JAII.data(),
          X.JA(kmax).data(), NTHREAD, ITERINF, IDERROR);
}

// A status up to kStatDiagonal takes the count as it is; a higher one scales it by CMPLX with one
// percent on top. COUNT = 150 and CMPLX = 1.5 give about 227.25, which truncCount turns into an
// integer.
template <class T>
void BKSIZEEST(const Six<const T>& CMPLX, const Six<const int>& COUNT,
               const Six<const int>& ISTAT, const int& NOUT, int* OUT_) {
  if (NOUT <= 0) return;
  F1<int> OUT(OUT_);
  for (int k = 1; k <= std::min(NOUT, 6); ++k)
    OUT(k) = ISTAT(k) <= kStatDiagonal
                 ? COUNT(k)
                 : truncCount(static_cast<T>(COUNT(k)) * (CMPLX(k) * static_cast<T>(1.01)));
  // Only six components have figures of their own, so further slots repeat the sixth. The loop
  // runs only for NOUT >= 7, when OUT(6) has already been set.
  for (int k = 7; k <= NOUT; ++k) OUT(k) = OUT(6);
}

// The parameter lists here must follow the template definitions above; a changed signature has to
// be changed in both places.
#define AMG_APPMTX_INSTANCES(T)                                                               \
  template void GENAPPMTX<T>(const double*, const int*, const int*, const int*, const float&, \
                             const AmgPrec<T>::Sizing&, const int&, const int&, const int&,   \
                             const int&, const int&, const int&, const int&, const int&,      \
                             const Level1Groups<AmgPrec<T>::Sizing>&, int&,                   \
                             const SingleThreadForm*, const int&);                            \
  template void BKSIZEEST<T>(const Six<const T>&, const Six<const int>&,                      \
                             const Six<const int>&, const int&, int*);
AMG_APPMTX_INSTANCES(float)
AMG_APPMTX_INSTANCES(double)
#undef AMG_APPMTX_INSTANCES

// ---- the named routines of both families ----

void SGENAPPMTX(const double* A, const int* IA, const int* JA, const int* IU, const float& FACTA,
                const float& FACTR, const int& NSYS, const int& IHALFMX, const int& NSMALL,
                const int& NTHCMP, const int& I1D, const int& KEEPPOS, const int& N,
                const int& N1, const int& N2, const int& N3, const int& N4, const int& N5,
                const int& N6, const int& NNZ, const int& NNZ1, const int& NNZ2,
                const int& NNZ3, const int& NNZ4, const int& NNZ5, const int& NNZ6,
                const int& NNZF1, const int& NNZF2, const int& NNZF3, const int& NNZF4,
                const int& NNZF5, const int& NNZF6, int& NNZB1, int& NNZB2, int& NNZB3,
                int& NNZB4, int& NNZB5, int& NNZB6, int& LENR1, int& LENR2, int& LENR3,
                int& LENR4, int& LENR5, int& LENR6, int& LENA1, int& LENA2, int& LENA3,
                int& LENA4, int& LENA5, int& LENA6, float& FACA1, float& FACA2, float& FACA3,
                float& FACA4, float& FACA5, float& FACA6, float& RATB1, float& RATB2,
                float& RATB3, float& RATB4, float& RATB5, float& RATB6, int& LBIA1, int& LBA1,
                int& LBA2, int& LBA3, int& LBA4, int& LBA5, int& LBA6, int& NNZH1, int& NNZH2,
                int& NNZH3, int& NNZH4, int& NNZH5, int& NNZH6, const int& ITERINF,
                int& IDERROR) {
  // Left without values on purpose of GENAPPMTX's first loop, which sets all six before any is
  // read.
  int s1, s2, s3, s4, s5, s6;
  // The groups refer to the caller's scalars, so what GENAPPMTX writes arrives there directly. The
  // braces are matched by position alone: two exchanged integer groups of the same kind would
  // still compile, so their order must follow Level1Groups.
  const Level1Groups<float> G{{N1, N2, N3, N4, N5, N6},
                              {NNZ1, NNZ2, NNZ3, NNZ4, NNZ5, NNZ6},
                              {NNZF1, NNZF2, NNZF3, NNZF4, NNZF5, NNZF6},
                              {NNZB1, NNZB2, NNZB3, NNZB4, NNZB5, NNZB6},
                              {NNZH1, NNZH2, NNZH3, NNZH4, NNZH5, NNZH6},
                              {LENR1, LENR2, LENR3, LENR4, LENR5, LENR6},
                              {LENA1, LENA2, LENA3, LENA4, LENA5, LENA6},
                              {LBA1, LBA2, LBA3, LBA4, LBA5, LBA6},
                              {FACA1, FACA2, FACA3, FACA4, FACA5, FACA6},
                              {RATB1, RATB2, RATB3, RATB4, RATB5, RATB6},
                              {s1, s2, s3, s4, s5, s6}};
  GENAPPMTX<float>(A, IA, JA, IU, FACTA, FACTR, NSYS, IHALFMX, NSMALL, NTHCMP, I1D, KEEPPOS, N,
                   NNZ, G, LBIA1, nullptr, ITERINF);
  mergeStatus(G.STATUS, NSYS, IDERROR);
}

void DGENAPPMTX(const double* A, const int* IA, const int* JA, const int* IU, const float& FACTA,
                const double& FACTR, const int& NSYS, const int& IHALFMX, const int& NSMALL,
                const int& NTHCMP, const int& KEEPPOS, const int& N, const int& N1,
                const int& N2, const int& N3, const int& N4, const int& N5, const int& N6,
                const int& NNZ, const int& NNZ1, const int& NNZ2, const int& NNZ3,
                const int& NNZ4, const int& NNZ5, const int& NNZ6, const int& NNZF1,
                const int& NNZF2, const int& NNZF3, const int& NNZF4, const int& NNZF5,
                const int& NNZF6, int& NNZB1, int& NNZB2, int& NNZB3, int& NNZB4, int& NNZB5,
                int& NNZB6, int& LENR1, int& LENR2, int& LENR3, int& LENR4, int& LENR5,
                int& LENR6, int& LENA1, int& LENA2, int& LENA3, int& LENA4, int& LENA5,
                int& LENA6, double& CMPLXLM1, double& CMPLXLM2, double& CMPLXLM3,
                double& CMPLXLM4, double& CMPLXLM5, double& CMPLXLM6, double& CSCAL1,
                double& CSCAL2, double& CSCAL3, double& CSCAL4, double& CSCAL5, double& CSCAL6,
                int& LBA1, int& LBA2, int& LBA3, int& LBA4, int& LBA5, int& LBA6, int& NNZH1,
                int& NNZH2, int& NNZH3, int& NNZH4, int& NNZH5, int& NNZH6, int& KMAX,
                int& MAXN, int& NNZMAX, const int& NPART, const int& ITERINF, int& IDERROR,
                const int* IOPT) {
  int s1, s2, s3, s4, s5, s6;
  // CMPLXLM and CSCAL take the places that FACA and RATB have in the single-precision routine, so
  // they too start at 0 and 1 for all six components.
  const Level1Groups<double> G{{N1, N2, N3, N4, N5, N6},
                               {NNZ1, NNZ2, NNZ3, NNZ4, NNZ5, NNZ6},
                               {NNZF1, NNZF2, NNZF3, NNZF4, NNZF5, NNZF6},
                               {NNZB1, NNZB2, NNZB3, NNZB4, NNZB5, NNZB6},
                               {NNZH1, NNZH2, NNZH3, NNZH4, NNZH5, NNZH6},
                               {LENR1, LENR2, LENR3, LENR4, LENR5, LENR6},
                               {LENA1, LENA2, LENA3, LENA4, LENA5, LENA6},
                               {LBA1, LBA2, LBA3, LBA4, LBA5, LBA6},
                               {CMPLXLM1, CMPLXLM2, CMPLXLM3, CMPLXLM4, CMPLXLM5, CMPLXLM6},
                               {CSCAL1, CSCAL2, CSCAL3, CSCAL4, CSCAL5, CSCAL6},
                               {s1, s2, s3, s4, s5, s6}};
  // IOPT is read with base 1, so this is its second element. A null IOPT gives 0, which turns the
  // single-thread form off.
  const SingleThreadForm single{KMAX, MAXN, NNZMAX, NPART, IOPT ? F1<const int>(IOPT)(2) : 0};
  // This routine has no I1D argument and no LBIA1 result, so a fixed 0 goes in and the returned
  // bound is dropped in a local variable.
  const int noLevel1Outside = 0;
  int lbia = 1;
  GENAPPMTX<double>(A, IA, JA, IU, FACTA, FACTR, NSYS, IHALFMX, NSMALL, NTHCMP, noLevel1Outside,
                    KEEPPOS, N, NNZ, G, lbia, &single, ITERINF);
  mergeStatus(G.STATUS, NSYS, IDERROR);
}

void SBKSIZEEST(const float& CMPLX1, const float& CMPLX2, const float& CMPLX3,
                const float& CMPLX4, const float& CMPLX5, const float& CMPLX6, const int& C1,
                const int& C2, const int& C3, const int& C4, const int& C5, const int& C6,
                const int& ISTAT1, const int& ISTAT2, const int& ISTAT3, const int& ISTAT4,
                const int& ISTAT5, const int& ISTAT6, const int& NOUT, int* OUT) {
  // The scalars are grouped by component number, so position k in each of the three lists must
  // belong to the same component.
  BKSIZEEST<float>({CMPLX1, CMPLX2, CMPLX3, CMPLX4, CMPLX5, CMPLX6}, {C1, C2, C3, C4, C5, C6},
                   {ISTAT1, ISTAT2, ISTAT3, ISTAT4, ISTAT5, ISTAT6}, NOUT, OUT);
}

void DBKSIZEEST(const double& CMPLX1, const double& CMPLX2, const double& CMPLX3,
                const double& CMPLX4, const double& CMPLX5, const double& CMPLX6, const int& C1,
                const int& C2, const int& C3, const int& C4, const int& C5, const int& C6,
                const int& ISTAT1, const int& ISTAT2, const int& ISTAT3, const int& ISTAT4,
                const int& ISTAT5, const int& ISTAT6, const int& NOUT, int* OUT) {
  BKSIZEEST<double>({CMPLX1, CMPLX2, CMPLX3, CMPLX4, CMPLX5, CMPLX6}, {C1, C2, C3, C4, C5, C6},
                    {ISTAT1, ISTAT2, ISTAT3, ISTAT4, ISTAT5, ISTAT6}, NOUT, OUT);
}

}  // namespace amg
