/*
 * Builds, for each component that takes part, a table that lets every coarse row find the
 * interpolation weights pointing at it. PPRESTC walks the weights of the covered levels once to
 * count entries per coarse row, sizes the tables from those counts, and PPRESTC1 walks them again
 * to place each entry. Both walks go through forWeights and the same covered test, so the counts
 * and the placements agree. One scratch array, ICOL, holds the counts first and the fill cursors
 * afterwards. The S and D entry points pack their arguments into a RestrictControls and call the
 * template.
 */
#include "setup/pprestc.h"

#include <type_traits>

#include "front/context.h"
#include "partitions/coarsegp.h"
#include "setup/prec.h"

namespace amg {

namespace {

// Only the value array depends on the family; IWT, JRC and IKF are shared, so building one
// family's tables replaces the index tables of the other.
template <class T>
Alloc1<T>& restrictValues(AmgTransfGroup& R, int k) {
  // The choice must be made at compile time, because the branch not taken returns a reference to
  // the wrong array type and would not compile.
  if constexpr (std::is_same_v<T, float>)
    return R.ARC(k);
  else
    return R.AARC(k);
}

// One component's hierarchy, read with the arrays' own index ranges.
template <class T>
struct Hier {
  const Alloc1<T>& A;
  const Alloc1<int32_t>& IA;
  const Alloc1<int32_t>& JA;
  // Not const like its neighbours, because forWeights overwrites one slot during a walk.
  Alloc1<int32_t>& IWF;
  F1<const int> IMNA0, IMXA0, IMNAW, IMXAW;
  int nlev, off;
  int R(int x) const { return IWF(off + x - 1); }
};

// body(w, p) for every weight entry of level L (w ascending, p ascending), with the slot after
// the level's last weight row set to the end of the level's weights and put back afterwards.
template <class T, class Body>
void forWeights(const Hier<T>& h, int L, const Body& body) {
  const int w0 = h.IMNAW(L), w1 = h.IMXAW(L);
  // A level without weight rows returns before the slot is touched.
  if (w1 < w0) return;
  // The loop reads IWF(w + 1) as the end of row w, so the last row w1 needs a valid end here. The
  // body sees the temporary value while it runs, so two walks over the same component must not
  // overlap.
  int& slot = h.IWF(w1 + 1);
  const int saved = slot;
  slot = h.IA(h.IMXA0(L) + 1);
  for (int w = w0; w <= w1; ++w)
    for (int p = h.IWF(w); p < h.IWF(w + 1); ++p) body(w, p);
  slot = saved;
}

// The bounds are inclusive, so the difference is one less than the row count: coarse rows 101 to
// 200 give 99, which is covered with NTRLIM 98 but not with 99.
template <class T>
bool covered(const Hier<T>& h, int L, int NTRLIM) {
  return h.IMXA0(L + 1) - h.IMNA0(L + 1) > NTRLIM;
}

// The fill: row starts from the counts in ICOL, then every entry at its row's cursor.
template <class T>
void PPRESTC1(const Hier<T>& h, Alloc1<int32_t>& ICOL, Alloc1<T>& ARC, Alloc1<int32_t>& IWT,
              Alloc1<int32_t>& JRC, Alloc1<int32_t>& IKF, int lo, int hi, int NTRLIM) {
  // Positions count from 1. Counts 2, 0, 3 give the starts 1, 3, 3, 6: an empty row shares its
  // start with the next one, and the last value is one past the final entry.
  IWT(lo) = 1;
  for (int j = lo; j <= hi; ++j) IWT(j + 1) = IWT(j) + ICOL(j);
  // From here ICOL(j) is the number of entries already placed in row j, so the counts must have
  // been turned into row starts before.
  ICOL.fill(0);
  for (int L = 1; L <= h.nlev - 1; ++L) {
    if (!covered(h, L, NTRLIM)) continue;
    forWeights(h, L, [&](int w, int p) {
      const int j = h.JA(p);
      // With a row start of 3 and two entries placed, the next one goes to position 5.
      const int pos = IWT(j) + ICOL(j);
      ICOL(j) += 1;
      ARC(pos) = h.A(p);
      JRC(pos) = w;
      IKF(pos) = h.R(w);
    });
  }
}

}  // namespace

template <class T>
void PPRESTC(const RestrictControls& C, int& IDERROR) {
  AmgContext& X = amgContext();
  AmgHierIdxGroup& H = X.AMGHIERIDX;
  AmgTransfGroup& R = X.AMGTRANSF;
  const HierValuesGroup<T>& V = AmgPrec<T>::values(X);
  for (int k = 1; k <= C.NSYS; ++k) {
    const size_t ik = static_cast<size_t>(k) - 1;
    const int nlev = C.NLEV.at(ik);
    if (!componentTakesPart(C.NP, C.ISTAT.at(ik)) || nlev < 2) continue;
    const Hier<T> h{V.A(k), H.IA(k), H.JA(k), H.IWF(k), F1<const int>(H.IMNA0(k).data()),
                    F1<const int>(H.IMXA0(k).data()), F1<const int>(H.IMNAW(k).data()),
                    F1<const int>(H.IMXAW(k).data()), nlev, C.OFF.at(ik)};
    // The column indices of the weights are coarse row numbers of the whole hierarchy, so the
    // tables start at the first row of level 2 and need no shift per level.
    const int lo = h.IMNA0(2);
    R.IWTSTR(k) = lo;
    // Taken from the last level, covered or not, so it can lie beyond the upper bound of IWT,
    // which stops after the last covered level.
    R.IWTEND(k) = h.IMXA0(nlev) + 1;
    Alloc1<T>& ARC = restrictValues<T>(R, k);
    // The old tables go before the new ones are requested, so both are not held at once; after a
    // failed allocation the component no longer has its previous tables.
    ARC.release();
    R.IWT(k).release();
    R.JRC(k).release();
    R.IKF(k).release();

    // Spans the rows of all coarse levels, since the last covered one is not known yet. The
    // counting adds to it without a fill of its own, so it relies on the allocation delivering
    // zeros.
    Alloc1<int32_t> ICOL;
    if (!allocBounds(ICOL, lo, h.IMXA0(nlev), familyLabel<T>("PPRESTC ICOL"), C.ITERINF,
                     IDERROR))
      return;
    int m = 0, nnz = 0;
    for (int L = 1; L <= nlev - 1; ++L) {
      if (!covered(h, L, C.NTRLIM)) continue;
      // Ends as the last covered level. If levels 1 and 3 are covered but 2 is not, m is 3 and the
      // rows of level 3 stay in IWT as empty rows.
      m = L;
      forWeights(h, L, [&](int, int p) {
        ICOL(h.JA(p)) += 1;
        ++nnz;
      });
    }
    // Without a covered level the range shrinks to the single row lo, and nnz is 0 for the three
    // entry arrays.
    const int hi = m >= 1 ? h.IMXA0(m + 1) : lo;
    if (!allocBounds(R.IWT(k), lo, hi + 1, familyLabel<T>("PPRESTC IWT#", k), C.ITERINF,
                     IDERROR))
      return;
    const std::string label = familyLabel<T>(
        std::is_same_v<T, float> ? "PPRESTC ARC# JRC# IKF#" : "PPRESTC AARC# JRC# IKF#", k);
    if (!allocChecked(ARC, nnz, label, C.ITERINF, IDERROR)) return;
    if (!allocChecked(R.JRC(k), nnz, label, C.ITERINF, IDERROR)) return;
    if (!allocChecked(R.IKF(k), nnz, label, C.ITERINF, IDERROR)) return;
    if (m >= 1) {
      PPRESTC1<T>(h, ICOL, ARC, R.IWT(k), R.JRC(k), R.IKF(k), lo, hi, C.NTRLIM);
    } else {
      R.IWT(k)(lo) = 1;
    }
  }
}

template void PPRESTC<float>(const RestrictControls&, int&);
template void PPRESTC<double>(const RestrictControls&, int&);

namespace {

// Moves the arguments from Six, read from 1, to arrays indexed from 0. NTHMAX becomes NP, the part
// count used in the component test, not a team size.
RestrictControls restrictControls(const Six<const int>& NLEV, const Six<const int>& OFF,
                                  const Six<const int>& ISTAT, const int& NSYS,
                                  const int& NTRLIM, const int& ITERINF, const int& NTHMAX) {
  RestrictControls C;
  C.NSYS = NSYS;
  C.NP = NTHMAX;
  C.NTRLIM = NTRLIM;
  for (int k = 1; k <= 6; ++k) {
    const size_t ik = static_cast<size_t>(k) - 1;
    C.NLEV.at(ik) = NLEV(k);
    C.OFF.at(ik) = OFF(k);
    C.ISTAT.at(ik) = ISTAT(k);
  }
  C.ITERINF = ITERINF;
  return C;
}

}  // namespace

void SPPRESTC(const int& NLEV1, const int& NLEV2, const int& NLEV3, const int& NLEV4,
              const int& NLEV5, const int& NLEV6, const int& OFF1, const int& OFF2,
              const int& OFF3, const int& OFF4, const int& OFF5, const int& OFF6,
              const int& ISTAT1, const int& ISTAT2, const int& ISTAT3, const int& ISTAT4,
              const int& ISTAT5, const int& ISTAT6, const int& NSYS, const int& /*NTHREAD*/,
              const int& NTRLIM, const int& /*IHALFMX*/, const int& /*I1D*/,
              const int& /*IROWOFF*/, const int& /*LENR1*/, const int& /*LENA1*/,
              const int& ITERINF, int& IDERROR, const int& NTHMAX) {
  // The double-finest form needs no second fill: its arrays carry their own lower bounds.
  PPRESTC<float>(restrictControls(Six<const int>(NLEV1, NLEV2, NLEV3, NLEV4, NLEV5, NLEV6),
                                  Six<const int>(OFF1, OFF2, OFF3, OFF4, OFF5, OFF6),
                                  Six<const int>(ISTAT1, ISTAT2, ISTAT3, ISTAT4, ISTAT5, ISTAT6),
                                  NSYS, NTRLIM, ITERINF, NTHMAX),
                 IDERROR);
}

// NTHREAD is accepted but not read, since both passes run serially.
void DPPRESTC(const int& NLEV1, const int& NLEV2, const int& NLEV3, const int& NLEV4,
              const int& NLEV5, const int& NLEV6, const int& OFF1, const int& OFF2,
              const int& OFF3, const int& OFF4, const int& OFF5, const int& OFF6,
              const int& ISTAT1, const int& ISTAT2, const int& ISTAT3, const int& ISTAT4,
              const int& ISTAT5, const int& ISTAT6, const int& NSYS, const int& /*NTHREAD*/,
              const int& NTRLIM, const int& ITERINF, int& IDERROR, const int& NTHMAX) {
  PPRESTC<double>(restrictControls(Six<const int>(NLEV1, NLEV2, NLEV3, NLEV4, NLEV5, NLEV6),
                                   Six<const int>(OFF1, OFF2, OFF3, OFF4, OFF5, OFF6),
                                   Six<const int>(ISTAT1, ISTAT2, ISTAT3, ISTAT4, ISTAT5, ISTAT6),
                                   NSYS, NTRLIM, ITERINF, NTHMAX),
                  IDERROR);
}

}  // namespace amg
