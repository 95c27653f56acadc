// The hierarchy storage of the multigrid set-up (both precision families).
#include "setup/storage.h"

#include <algorithm>
#include <type_traits>

#include "front/release.h"
#include "setup/splitiu.h"

namespace amg {

// With two or more components a count of 1 can mean one real equation or an empty component's
// placeholder, and only NEQSPLIT tells them apart. ALLCAMGPRE fills NEQSPLIT, so it has to run
// before this is asked. Other counts, and k outside 1 .. 6, come back unchanged.
int componentRows(const int& k, const int& NSYS, const int& NEQk) {
  if (NSYS < 2 || k < 1 || k > 6 || NEQk != 1) return NEQk;
  const std::array<int32_t, 6>& found = amgContext().AMGHIERIDX.NEQSPLIT;
  return found.at(static_cast<size_t>(k) - 1) == 0 ? 0 : 1;
}

// Lists and split come first, then the placeholders that later steps replace with sized arrays. A
// failed allocation returns at once with its status in IDERROR, so arrays further down are then
// not set up, and LENA and LENR may not be written.
template <class T>
void ALLCAMGPRE(const int* IU, const int& NSYS, const int& IAMGPRE, const int& MXLEV,
                const int& N, const Six<const int>& NEQ, const Six<int>& LENA,
                const Six<int>& LENR, const int& ITERINF, int& IDERROR) {
  AmgContext& C = amgContext();
  AmgHierIdxGroup& X = C.AMGHIERIDX;
  HierValuesGroup<T>& V = AmgPrec<T>::values(C);
  AmgLuFacGroup& LU = C.AMGLUFAC;
  const auto label = [](std::string_view text, int k = 0) { return familyLabel<T>(text, k); };
  const bool split = NSYS != 1;
  // Cleared on every call, because the loop below adds to the counts; without it an earlier set-up
  // would leak into this one. With one component the counts stay 0, and componentRows does not
  // read them then.
  X.NEQSPLIT.fill(0);

  std::string l = label("ALLCAMGPRE ILOEND IUPSTR");
  if (!allocFresh(X.ILOEND, 1, l, ITERINF, IDERROR)) return;
  if (!allocFresh(X.IUPSTR, 1, l, ITERINF, IDERROR)) return;
  if (!allocFresh(X.ICID, split ? N : 1, label("ALLCAMGPRE ICID"), ITERINF, IDERROR)) return;
  l = label("ALLCAMGPRE ESTR ESDP");
  if (!allocFresh(V.ESTR, MXLEV, l, ITERINF, IDERROR)) return;
  if (!allocFresh(V.ESDP, MXLEV, l, ITERINF, IDERROR)) return;
  // Level ranges: MXLEV entries, one for a component k >= 2 whose count is 1 (it has one
  // level at most). The arrays come zeroed.
  for (int k = 1; k <= 6; ++k) {
    const int n = (k >= 2 && NEQ(k) == 1) ? 1 : MXLEV;
    l = label("ALLCAMGPRE IMNA0# IMXA0# IMNAW# IMXAW#", k);
    for (Comp6<Alloc1<int32_t>>* a : {&X.IMNA0, &X.IMXA0, &X.IMNAW, &X.IMXAW})
      if (!allocFresh((*a)(k), n, l, ITERINF, IDERROR)) return;
  }
  // Equation lists.
  if (!split) {
    l = label("ALLCAMGPRE ID1-6");
    for (int k = 1; k <= 6; ++k)
      if (!allocFresh(X.ID(k), 1, l, ITERINF, IDERROR)) return;
  } else {
    for (int k = 1; k <= 6; ++k) {
      l = label(k <= 3 ? "ALLCAMGPRE ID1-3" : "ALLCAMGPRE ID4-6");
      if (!allocFresh(X.ID(k), NEQ(k), l, ITERINF, IDERROR)) return;
    }
    // Counts the equations with the same 1 .. 6 test that SPLITIU applies, so NEQSPLIT(k) equals
    // the number of entries SPLITIU writes to list k. An empty component keeps 0 although its list
    // has room for the placeholder.
    F1<const int> iu(IU);
    for (int i = 1; i <= N; ++i)
      if (iu(i) >= 1 && iu(i) <= 6) ++X.NEQSPLIT.at(static_cast<size_t>(iu(i)) - 1);
    for (int k = 1; k <= 6; ++k) {
      // The lists have the counts of the size check, which come from the same IU.
      assert(X.NEQSPLIT.at(static_cast<size_t>(k) - 1) <= X.ID(k).size());
    }
    // Needs ICID and the six lists at their final sizes, since SPLITIU only fills them. Later
    // steps reach the global number of local row i of component k through ID(k)(i).
    SPLITIU(IU, N, X.ICID.data(), X.ID(1).data(), X.ID(2).data(), X.ID(3).data(),
            X.ID(4).data(), X.ID(5).data(), X.ID(6).data());
  }
  // Whole-system vectors. FSUM gets N entries whenever the block sweep runs (IAMGPRE >= 1):
  // the right-hand-side updates clear and fill N entries of it.
  l = label("ALLCAMGPRE UVAL FSUM");
  if (!allocFresh(V.UVAL, split ? N : 1, l, ITERINF, IDERROR)) return;
  if (!allocFresh(V.FSUM, split && IAMGPRE >= 1 ? N : 1, l, ITERINF, IDERROR)) return;
  for (int k = 1; k <= 6; ++k) {
    l = label("ALLCAMGPRE A# RHS# UVAL#", k);
    if (!allocFresh(V.A(k), 1, l, ITERINF, IDERROR)) return;
    if (!allocFresh(V.RHS(k), 1, l, ITERINF, IDERROR)) return;
    if (!allocFresh(V.UVALK(k), 1, l, ITERINF, IDERROR)) return;
    l = label("ALLCAMGPRE IA# JA# IWF# LEND#", k);
    if (!allocFresh(X.IA(k), 2, l, ITERINF, IDERROR)) return;
    if (!allocFresh(X.JA(k), 1, l, ITERINF, IDERROR)) return;
    if (!allocFresh(X.IWF(k), 1, l, ITERINF, IDERROR)) return;
    if (!allocFresh(X.LEND(k), 1, l, ITERINF, IDERROR)) return;
  }
  // These are the capacities the caller sees until ALLCBKMTRX or DBKMMALLC replaces them. They are
  // set only once the placeholders above exist.
  for (int k = 1; k <= 6; ++k) {
    LENA(k) = 1;
    LENR(k) = 1;
  }
  for (int k = 1; k <= 6; ++k) {
    l = label("ALLCAMGPRE AU# AL#", k);
    if (!allocFresh(LU.AU(k), 1, l, ITERINF, IDERROR)) return;
    if (!allocFresh(LU.AL(k), 1, l, ITERINF, IDERROR)) return;
    l = label("ALLCAMGPRE IAU# JAU# IAL# JAL# IPVT#", k);
    for (Comp6<Alloc1<int32_t>>* a : {&LU.IAU, &LU.JAU, &LU.IAL, &LU.JAL, &LU.IPVT})
      if (!allocFresh((*a)(k), 1, l, ITERINF, IDERROR)) return;
  }
}

// The value storage is sized from the component's block NNZB, but the factor is divided by the
// ratio RATB. With KEEPPOS 0 the ratio cancels the block size: FACTA 2.5, NNZF 1000 and NNZB 500
// give RATB 0.5, FACA 5 and LENA 2500, which is 2.5 times NNZF. Otherwise RATB is an input, and it
// must not be 0.
template <class T>
void ALLCBKMTRX(const int& K, const int& NSYS, const int& N, const int& IHALFMX,
                const int& NSMALL, const int& I1D, const int& KEEPPOS, const int& NNZ1,
                const int& NNZF, const int& NNZB, int& LENR, int& LENA, int& LBIA, int& LBA,
                const float& FACTA, const typename AmgPrec<T>::Sizing& FACTR,
                typename AmgPrec<T>::Sizing& FACA, typename AmgPrec<T>::Sizing& RATB,
                const int& ITERINF, int& IDERROR) {
  using S = typename AmgPrec<T>::Sizing;
  IDERROR = 0;
  if (KEEPPOS == 0) RATB = static_cast<S>(NNZB) / static_cast<S>(NNZF);
  const S facta = static_cast<S>(FACTA);
  // Systems below NSMALL rows get three times the factor: with FACTA 2.5 and RATB 0.5, FACA is 15
  // instead of 5. FACA is also handed back, so the caller sees the factor actually used.
  FACA = N < NSMALL ? facta * static_cast<S>(3.0) / RATB : facta / RATB;
  LENR = truncCount(static_cast<S>(N) * FACTR);
  LENA = truncCount(FACA * static_cast<S>(NNZB));
  LBIA = 1;
  LBA = 1;
  // All five conditions must hold before the indices move. With N = 100 and NNZ1 = 460, IA1 then
  // starts at 101 and A1 and JA1 at 461, so level 2 keeps the numbering it would have if level 1
  // stood in front of it.
  if (AmgPrec<T>::kLevel1Outside && K == 1 && NSYS == 1 && IHALFMX != 1 && I1D == 1) {
    LBIA = N + 1;
    LBA = NNZ1 + 1;
  }
  // For K outside 1 .. 6 the sizes, factors and lower bounds above are still returned, but no
  // storage is touched.
  if (K < 1 || K > 6) return;
  AmgContext& C = amgContext();
  Alloc1<T>& A = AmgPrec<T>::values(C).A(K);
  Alloc1<int32_t>& IA = C.AMGHIERIDX.IA(K);
  Alloc1<int32_t>& JA = C.AMGHIERIDX.JA(K);
  // The old arrays go before the new ones are requested, so both never occupy memory together.
  // Their contents are lost, and after a failure the component is left without a complete matrix.
  A.release();
  IA.release();
  JA.release();
  if (!allocBounds(A, LBA, LENA, familyLabel<T>("ALLCBKMTRX A#", K), ITERINF, IDERROR)) return;
  const std::string l = familyLabel<T>("ALLCBKMTRX IA# JA#", K);
  if (!allocBounds(IA, LBIA, LENR, l, ITERINF, IDERROR)) return;
  // The result needs no test because nothing follows; a failure reaches the caller through
  // IDERROR.
  allocBounds(JA, LBA, LENA, l, ITERINF, IDERROR);
}

// Relies on ALLCAMGPRE for the equation lists and the split counts. ISTAT, LENA and LENR are set
// before anything can fail, so ISTAT reads -110 even when an allocation stops the routine; callers
// have to look at IDERROR as well.
template <class T>
void DBKMMALLC(const double* A_, const int* IA_, const int& K, const int& NSYS, int& ISTAT,
               const int& NEQ, int& LENA, int& LENR, const int& ITERINF, int& IDERROR) {
  // An absent component gets 0 rows here, so the copy loop below does not read its placeholder
  // list entry as an equation number. A negative count is also raised to 0.
  const int rows = std::max(componentRows(K, NSYS, NEQ), 0);
  LENA = rows;
  LENR = rows;
  ISTAT = kStatDiagonal;
  if (K < 1 || K > 6) return;
  AmgContext& C = amgContext();
  Alloc1<T>& AK = AmgPrec<T>::values(C).A(K);
  AmgHierIdxGroup& X = C.AMGHIERIDX;
  AK.release();
  X.IA(K).release();
  X.JA(K).release();
  X.IWF(K).release();
  if (!allocChecked(AK, rows, familyLabel<T>("DBKMMALLC A#", K), ITERINF, IDERROR)) return;
  const std::string l = familyLabel<T>("DBKMMALLC IA# JA#", K);
  if (!allocChecked(X.IA(K), rows, l, ITERINF, IDERROR)) return;
  if (!allocChecked(X.JA(K), rows, l, ITERINF, IDERROR)) return;
  // The first stored entry of each global row is its diagonal.
  F1<const double> a(A_);
  F1<const int> ia(IA_);
  for (int i = 1; i <= rows; ++i) {
    // With one component the local and global row numbers agree. Otherwise the list translates:
    // with ID2 = 1, 3, A2 receives the diagonals of global rows 1 and 3, in that order.
    const int eq = NSYS == 1 ? i : X.ID(K)(i);
    AK(i) = AmgPrec<T>::fromDouble(a(ia(eq)));
  }
  // IA and JA are constant fill here and describe no rows: the usual range IA(i) .. IA(i+1)-1
  // would be empty. The diagonal of local row i is AK(i) itself, so users of this store must go by
  // the status -110.
  X.IA(K).fill(1);
  X.JA(K).fill(1);
  allocChecked(X.IWF(K), 1, familyLabel<T>("DBKMMALLC IWF#", K), ITERINF, IDERROR);
}

void IWFREALLC(const int& K, const int& NEQ, const int& MULIWF, int& LENCLR,
               const int& /*ITERINF*/, int& STATUS) {
  // The product is formed in 64 bits because it can pass the 32-bit range: 600,000,000 equations
  // times 4 is 2,400,000,000, above 2,147,483,647.
  const int64_t size = static_cast<int64_t>(NEQ) * MULIWF;
  // Positions of IWF are 32-bit row-section entries: a longer array cannot be addressed.
  if (size > INT32_MAX) {
    // This exit comes before the release, so the component keeps its former IWF. After a failed
    // allocation further down the former array is already gone. STATUS is not reset on success, so
    // the caller has to clear it beforehand.
    STATUS = kApamgAllocFailed;
    return;
  }
  if (K >= 1 && K <= 6) {
    Alloc1<int32_t>& IWF = amgContext().AMGHIERIDX.IWF(K);
    IWF.release();
    if (IWF.allocate(size, "IWFREALLC IWF" + std::to_string(K)) != 0) {
      STATUS = kApamgAllocFailed;
      return;
    }
  }
  // For 1000 equations and a multiplier of 4 this gives 4000 - 1000 - 1 = 2999. It is computed for
  // K outside 1 .. 6 too, where no array is changed.
  LENCLR = static_cast<int>(size - NEQ - 1);
}

// The family is picked at compile time from T, so a solve releases only its own family's storage.
template <class T>
void freeAfterSolve(const int& IPSETUP) {
  if (IPSETUP != 0 && IPSETUP != 3) return;
  if constexpr (std::is_same_v<T, float>)
    SFREEAMG();
  else
    DFREEAMG();
}

// The template bodies live in this source file, so other sources can link only to the instances
// listed here. A changed parameter list has to be changed in this macro too.
#define AMG_STORAGE_INSTANCES(T)                                                              \
  template void ALLCAMGPRE<T>(const int*, const int&, const int&, const int&, const int&,      \
                              const Six<const int>&, const Six<int>&, const Six<int>&,         \
                              const int&, int&);                                               \
  template void ALLCBKMTRX<T>(const int&, const int&, const int&, const int&, const int&,      \
                              const int&, const int&, const int&, const int&, const int&,      \
                              int&, int&, int&, int&, const float&,                            \
                              const AmgPrec<T>::Sizing&, AmgPrec<T>::Sizing&,                  \
                              AmgPrec<T>::Sizing&, const int&, int&);                          \
  template void DBKMMALLC<T>(const double*, const int*, const int&, const int&, int&,          \
                             const int&, int&, int&, const int&, int&);                        \
  template void freeAfterSolve<T>(const int&);
AMG_STORAGE_INSTANCES(float)
AMG_STORAGE_INSTANCES(double)
#undef AMG_STORAGE_INSTANCES

// ---- the named routines of both families ----

void SALLCAMGPRE(const int* IU, const int& NSYS, const int& IAMGPRE, const int& MXLEV,
                 const int& N, const int& N1, const int& N2, const int& N3, const int& N4,
                 const int& N5, const int& N6, int& LENA1, int& LENA2, int& LENA3, int& LENA4,
                 int& LENA5, int& LENA6, int& LENR1, int& LENR2, int& LENR3, int& LENR4,
                 int& LENR5, int& LENR6, const int& ITERINF, int& IDERROR) {
  // The Six groups refer to the caller's variables rather than holding copies, so LENA(k) = 1
  // inside the template sets LENA1 .. LENA6 here. The argument order therefore fixes which
  // component each variable belongs to.
  ALLCAMGPRE<float>(IU, NSYS, IAMGPRE, MXLEV, N, Six<const int>(N1, N2, N3, N4, N5, N6),
                    Six<int>(LENA1, LENA2, LENA3, LENA4, LENA5, LENA6),
                    Six<int>(LENR1, LENR2, LENR3, LENR4, LENR5, LENR6), ITERINF, IDERROR);
}

void DALLCAMGPRE(const int* IU, const int& NSYS, const int& IAMGPRE, const int& NLEVMX,
                 const int& N, const int& NEQ1, const int& NEQ2, const int& NEQ3,
                 const int& NEQ4, const int& NEQ5, const int& NEQ6, int& NNZT1, int& NNZT2,
                 int& NNZT3, int& NNZT4, int& NNZT5, int& NNZT6, int& NROWT1, int& NROWT2,
                 int& NROWT3, int& NROWT4, int& NROWT5, int& NROWT6, const int& ITERINF,
                 int& IDERROR) {
  ALLCAMGPRE<double>(IU, NSYS, IAMGPRE, NLEVMX, N,
                     Six<const int>(NEQ1, NEQ2, NEQ3, NEQ4, NEQ5, NEQ6),
                     Six<int>(NNZT1, NNZT2, NNZT3, NNZT4, NNZT5, NNZT6),
                     Six<int>(NROWT1, NROWT2, NROWT3, NROWT4, NROWT5, NROWT6), ITERINF, IDERROR);
}

void SALLCBKMTRX(const int& K, const int& NSYS, const int& N, const int& IHALFMX,
                 const int& NSMALL, const int& I1D, const int& KEEPPOS, const int& NNZ1,
                 const int& NNZF, const int& NNZB, int& LENR, int& LENA, int& LBIA, int& LBA,
                 const float& FACTA, const float& FACTR, float& FACA, float& RATB,
                 const int& ITERINF, int& IDERROR) {
  ALLCBKMTRX<float>(K, NSYS, N, IHALFMX, NSMALL, I1D, KEEPPOS, NNZ1, NNZF, NNZB, LENR, LENA,
                    LBIA, LBA, FACTA, FACTR, FACA, RATB, ITERINF, IDERROR);
}

void DALLCBKMTRX(const int& K, const int& NSYS, const int& R, const int& UNUSED4,
                 const int& NSMALL, const int& IPOSCPL, const int& CA, const int& CB,
                 int& NROWT, int& NNZT, int& LBIA, int& LBA, const float& F, const double& G,
                 double& S, double& H, const int& UNUSED17, int& IDERROR) {
  // This form has no argument for a level 1 kept outside, so it passes 0 for the switch and for
  // the entry count; LBIA and LBA come back as 1.
  const int noLevel1Outside = 0;
  const int noEntries = 0;
  ALLCBKMTRX<double>(K, NSYS, R, UNUSED4, NSMALL, noLevel1Outside, IPOSCPL, noEntries, CA, CB,
                     NROWT, NNZT, LBIA, LBA, F, G, S, H, UNUSED17, IDERROR);
}

void SDBKMMALLC(const double* A, const int* IA, const int& K, const int& NSYS, int& ISTAT,
                const int& NEQ, int& LENA, int& LENR, const int& ITERINF, int& IDERROR) {
  DBKMMALLC<float>(A, IA, K, NSYS, ISTAT, NEQ, LENA, LENR, ITERINF, IDERROR);
}

void DDBKMMALLC(const double* A, const int* IA, const int& K, const int& NSYS, int& ISTUP,
                const int& NEQ, int& NNZT, int& NROWT, int& IDERROR) {
  // The argument list carries no print level, so the allocation check gets 0.
  const int printLevel = 0;
  DBKMMALLC<double>(A, IA, K, NSYS, ISTUP, NEQ, NNZT, NROWT, printLevel, IDERROR);
}

}  // namespace amg
