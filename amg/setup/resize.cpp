// Regrowth and trim of one component's hierarchy storage (both precision families).
#include "setup/resize.h"

#include <algorithm>

namespace amg {

namespace {

// The kept positions LO .. HI of X go into TMP (same positions) and X is released.
template <class V>
bool saveKept(Alloc1<V>& X, int64_t lo, int64_t hi, Alloc1<V>& TMP, const std::string& label,
              const int& ITERINF, int& IDERROR) {
  // The kept part lies inside the array.
  assert(hi < lo || (lo >= X.lbound() && hi <= X.ubound()));
  // The copy is allocated while X still exists, so a failure here returns with X untouched. For a
  // moment memory holds both X and its kept part.
  if (!allocBounds(TMP, lo, hi, label, ITERINF, IDERROR)) return false;
  if (TMP.size() > 0) std::copy_n(&X(lo), TMP.size(), TMP.data());
  // X goes before restoreKept asks for the new array, so the old and the new one are never held
  // together.
  X.release();
  return true;
}

// X allocated again over LO .. HI (zeroed) and the positions of TMP copied back.
template <class V>
bool restoreKept(Alloc1<V>& X, int64_t lo, int64_t hi, Alloc1<V>& TMP, const std::string& label,
                 const int& ITERINF, int& IDERROR) {
  // X was already released by saveKept. After a failure here the kept entries exist only in TMP, a
  // local of the caller, so the caller has to stop.
  if (!allocBounds(X, lo, hi, label, ITERINF, IDERROR)) return false;
  // The new bounds hold every kept position: no copy is cut short.
  assert(TMP.size() == 0 || (TMP.lbound() >= X.lbound() && TMP.ubound() <= X.ubound()));
  // The target is TMP's own lower bound, not lo: with TMP over 501 .. 900 and X over 1 .. 2000,
  // entry 501 returns to X(501) and the positions outside 501 .. 900 stay zero.
  if (TMP.size() > 0) std::copy_n(TMP.data(), TMP.size(), &X(TMP.lbound()));
  TMP.release();
  return true;
}

}  // namespace

// Saves both arrays, sets LENA, then rebuilds both, since A and JA share this one upper bound. For
// L >= 2, IA(K) and IMXA0(K) must still describe level L-1 on entry.
template <class T>
void CHLJA(const int& K, const int& N, const int& L, const int& LBA, int& LENA, const int& NNZB,
           const int& NSMALL, typename AmgPrec<T>::Sizing& FACA,
           const typename AmgPrec<T>::Sizing& RATB, const float& FACTA, const int& ITERINF,
           int& IDERROR) {
  using S = typename AmgPrec<T>::Sizing;
  const S facta = static_cast<S>(FACTA);
  // FACTA = 2 and RATB = 0.5 give 4, or 12 when N is below NSMALL. RATB must not be zero. The
  // factor is set even for a K outside 1 .. 6, where LENA stays as it was.
  FACA = N < NSMALL ? facta * static_cast<S>(3.0) / RATB : facta / RATB;
  if (K < 1 || K > 6) return;
  AmgContext& C = amgContext();
  AmgHierIdxGroup& X = C.AMGHIERIDX;
  Alloc1<T>& A = AmgPrec<T>::values(C).A(K);
  Alloc1<int32_t>& JA = X.JA(K);
  // Levels 1 .. L-1 and the weight rows of levels 1 .. L-2 lie below W; the resumed coarsening
  // builds the rest again.
  // W is the first free position behind level L-1's matrix, one past the array when that
  // matrix fills it.
  int W = LENA;
  // With LENA = 1000, a row start of 601 gives W = 601, while 1001 is cut to 1000 so that saveKept
  // stays inside the array.
  if (L >= 2) W = std::min(X.IA(K)(X.IMXA0(K)(L - 1) + 1), LENA);
  Alloc1<T> RTMP;
  Alloc1<int32_t> ITMP;
  if (!saveKept(A, LBA, W, RTMP, familyLabel<T>("CHLJA RTMP"), ITERINF, IDERROR)) return;
  if (!saveKept(JA, LBA, W, ITMP, familyLabel<T>("CHLJA ITMP"), ITERINF, IDERROR)) return;
  // LENA is a last position, not a length: from LBA = 501 to LENA = 4000 there are 3500 entries.
  // It may fall below its old value, but not below W.
  LENA = std::max(truncCount(static_cast<S>(NNZB) * FACA), W);
  // This call also releases RTMP, so the value copy is gone before the new JA is allocated.
  if (!restoreKept(A, LBA, LENA, RTMP, familyLabel<T>("CHLJA A#", K), ITERINF, IDERROR)) return;
  restoreKept(JA, LBA, LENA, ITMP, familyLabel<T>("CHLJA JA#", K), ITERINF, IDERROR);
}

template <class T>
void CHLIA(const int& K, const int& N, int& LENR, const typename AmgPrec<T>::Sizing& FACTR,
           const int& ITERINF, int& IDERROR) {
  using S = typename AmgPrec<T>::Sizing;
  const int old = LENR;
  // N = 1000 and FACTR = 2.5 ask for 2500 rows; an old limit of 3000 would stay. Even then the
  // array is rebuilt below.
  LENR = std::max(old, truncCount(static_cast<S>(N) * FACTR));
  if (K < 1 || K > 6) return;
  Alloc1<int32_t>& IA = amgContext().AMGHIERIDX.IA(K);
  Alloc1<int32_t> ITMP;
  // The new array starts at 1 whatever the old lower bound was.
  if (!saveKept(IA, IA.lbound(), old, ITMP, familyLabel<T>("CHLIA ITMP"), ITERINF, IDERROR))
    return;
  // If IA began at 501, positions 1 .. 500 are now zero; coarsestOutside moves such an array back
  // to its later start.
  restoreKept(IA, 1, LENR, ITMP, familyLabel<T>("CHLIA IA#", K), ITERINF, IDERROR);
}

template <class T>
void STRCAJA(const int& K, const int& ITRIM, const int& NNEED, const int& LBA, int& LENA,
             const int& NOTHER, const int& NNZB, const int& ITERINF, int& IDERROR) {
  using S = typename AmgPrec<T>::Sizing;
  if (ITRIM != 1 || NNEED >= LENA) return;
  // For NNZB = 1000, NOTHER = 950 goes on to the trim, while 800 leaves the arrays and LENA alone.
  if (!(static_cast<S>(NOTHER) >= static_cast<S>(0.9) * static_cast<S>(NNZB))) return;
  if (K < 1 || K > 6) return;
  AmgContext& C = amgContext();
  Alloc1<T>& A = AmgPrec<T>::values(C).A(K);
  Alloc1<int32_t>& JA = C.AMGHIERIDX.JA(K);
  const std::string digit = std::to_string(K);
  Alloc1<T> RTMP;
  Alloc1<int32_t> ITMP;
  // A is finished before JA is begun, so only one temporary copy exists at a time. Entries behind
  // NNEED are dropped, so NNEED must cover the last one in use.
  if (!saveKept(A, LBA, NNEED, RTMP, "STRCAJA RTMP", ITERINF, IDERROR)) return;
  if (!restoreKept(A, LBA, NNEED, RTMP, "STRCAJA A" + digit, ITERINF, IDERROR)) return;
  if (!saveKept(JA, LBA, NNEED, ITMP, "STRCAJA ITMP", ITERINF, IDERROR)) return;
  if (!restoreKept(JA, LBA, NNEED, ITMP, "STRCAJA JA" + digit, ITERINF, IDERROR)) return;
  // The end moves only once both arrays stop at NNEED.
  LENA = NNEED;
}

#define AMG_RESIZE_INSTANCES(T)                                                               \
  template void CHLJA<T>(const int&, const int&, const int&, const int&, int&, const int&,    \
                         const int&, AmgPrec<T>::Sizing&, const AmgPrec<T>::Sizing&,           \
                         const float&, const int&, int&);                                      \
  template void CHLIA<T>(const int&, const int&, int&, const AmgPrec<T>::Sizing&, const int&,  \
                         int&);                                                                \
  template void STRCAJA<T>(const int&, const int&, const int&, const int&, int&, const int&,  \
                           const int&, const int&, int&);
// The template bodies are in this source file, so callers elsewhere can link only the types
// instantiated here.
AMG_RESIZE_INSTANCES(float)
AMG_RESIZE_INSTANCES(double)
#undef AMG_RESIZE_INSTANCES

// ---- the named routines of both families ----

void SCHLJA(const int& K, const int& N, const int& L, const int& LBA, int& LENA,
            const int& NNZB, const int& NSMALL, float& FACA, const float& RATB,
            const float& FACTA, const int& ITERINF, int& IDERROR) {
  CHLJA<float>(K, N, L, LBA, LENA, NNZB, NSMALL, FACA, RATB, FACTA, ITERINF, IDERROR);
}

void DCHLJA(const int& K, const int& NEQ, const int& IRESTRT, const int& S, int& NNZT,
            const int& NNZ, const int& NMINCRS, double& RATIO, const double& DIVISOR,
            const float& FACTOR, const int& ITERINF, int& IDERROR) {
  CHLJA<double>(K, NEQ, IRESTRT, S, NNZT, NNZ, NMINCRS, RATIO, DIVISOR, FACTOR, ITERINF,
                IDERROR);
}

void SCHLIA(const int& K, const int& N, int& LENR, const float& FACTR, const int& ITERINF,
            int& IDERROR) {
  CHLIA<float>(K, N, LENR, FACTR, ITERINF, IDERROR);
}

void DCHLIA(const int& K, const int& NEQ, int& NROWT, const double& FACTOR, const int& ITERINF,
            int& IDERROR) {
  CHLIA<double>(K, NEQ, NROWT, FACTOR, ITERINF, IDERROR);
}

void SSTRCAJA(const int& K, const int& ITRIM, const int& NNEED, const int& LBA, int& LENA,
              const int& NOTHER, const int& NNZB, const int& ITERINF, int& IDERROR) {
  STRCAJA<float>(K, ITRIM, NNEED, LBA, LENA, NOTHER, NNZB, ITERINF, IDERROR);
}

void DSTRCAJA(const int& K, const int& IENABLE, const int& NEWEND, const int& S, int& NNZT,
              const int& X, const int& Y, const int& ITERINF, int& IDERROR) {
  // IENABLE acts as ITRIM and NEWEND as NNEED; X and Y are the two counts of the 0.9 test, in the
  // order NOTHER, NNZB.
  STRCAJA<double>(K, IENABLE, NEWEND, S, NNZT, X, Y, ITERINF, IDERROR);
}

}  // namespace amg
