// One component's coarsening passes with the complexity check and the storage repairs.
#include "setup/recovery.h"

#include <algorithm>
#include <string>
#include <type_traits>

#include "front/screen.h"

namespace amg {

// The single-component stop returns before the maxima are touched. With several components the
// error word is cleared and the pass still enters the maxima. With the estimate switch off, a
// factor of 2.4 and an entry ratio of 0.5 offer 1.2 to CMPLXSMX.
template <class T>
void CMPLXCHK(const int& NSYS, const int& ISTUP, const int& IPOSCPL, const T& CMPLX,
              const T& CSCAL, int& IDERROR, T& CMPLXSMX, T& CMPLXMX, int& ICPXSTP) {
  if (ISTUP == kStatNotSuitable) {
    if (NSYS == 1) {
      IDERROR = kApamgNotSuitable;
      ICPXSTP = kStopNotSuitable;
      return;
    }
    IDERROR = 0;
  }
  if (IPOSCPL != 0) {
    if (CMPLX > CMPLXMX) CMPLXMX = CMPLX;
  } else {
    const T p = CMPLX * CSCAL;
    if (p > CMPLXSMX) CMPLXSMX = p;
  }
}

// Changes only factors and the status; the arrays are regrown by the caller, which reads the new
// values afterwards.
template <class T>
void REVLADAPT(float& REVLOPT, const T& CMPLX, int& MULIWF,
               typename AmgPrec<T>::Sizing& ROWCOPY, typename AmgPrec<T>::Sizing& ROW,
               int& ISTUP) {
  using S = typename AmgPrec<T>::Sizing;
  switch (ISTUP) {
    case 1: {
      // The single family forms the ratio in float, the double family in double; the new
      // factor is float in both.
      bool small;
      if constexpr (std::is_same_v<T, float>)
        small = CMPLX / REVLOPT < 1.05f;
      else
        small = CMPLX / static_cast<double>(REVLOPT) < 1.05;
      // From a factor of 2.5, a pass that reached 2.6 has the ratio 1.04 and gives 3.0; one that
      // reached 3.0 has the ratio 1.2 and gives 3.3.
      REVLOPT = small ? REVLOPT * 1.2f
                      : static_cast<float>(std::max(static_cast<T>(REVLOPT), CMPLX)) * 1.1f;
      break;
    }
    case 2:
    case 4:
    case 5:
      // Whichever factor is larger is raised, so the factor never falls back.
      ROW = std::max(ROW, ROWCOPY) + S(0.3);
      ROWCOPY = ROW;
      // Folding 4 and 5 into 2 sends all three shortages to the row regrowth in repairStorage.
      // Factors of 2.5 and 2.8 both leave here as 3.1.
      ISTUP = 2;
      break;
    case 3:
      MULIWF += 2;
      break;
    default:
      break;
  }
}

// One table per value type, returned by reference so that RegrowthGuard can swap its routines and
// restore them. All components of a family share it, so it must not be changed while a repair may
// be running.
template <class T>
Regrowth<T>& regrowth() {
  static Regrowth<T> r;
  return r;
}

template <class T>
bool createWorkArrays(ComponentCoarsening<T>& c) {
  AmgHierIdxGroup& X = amgContext().AMGHIERIDX;
  if (!allocChecked(c.ISTRFP, c.NLEVMX, familyLabel<T>("SETUPAMG ISTRFP#", c.k), c.ITERINF,
                    c.IDERROR))
    return false;
  // Formed in 64 bits, because a multiplier of 4 with 600 million rows already exceeds the int
  // range.
  const int64_t n = static_cast<int64_t>(c.MULIWF) * c.N;
  if (!allocChecked(X.IWF(c.k), n, familyLabel<T>("SETUPAMG IWF#", c.k), c.ITERINF, c.IDERROR))
    return false;
  // ICLR gets what IWF has beyond its first N + 1 entries: N = 1000 and a multiplier of 4 give
  // 4000 - 1000 - 1 = 2999. A multiplier of 1 would give -1, which the clamp turns into 0.
  c.LENCLR = static_cast<int>(std::clamp<int64_t>(n - c.N - 1, 0, INT32_MAX));
  if (!allocChecked(c.ICLR, c.LENCLR, familyLabel<T>("SETUPAMG ICLR#", c.k), c.ITERINF,
                    c.IDERROR))
    return false;
  c.IMAPOFF = c.N + 2;
  // These words make the next pass a fresh start. Repairs leave them alone so that a later pass
  // can resume, so this routine belongs before the first pass and not between passes.
  c.ICRSFLG = 1;
  c.IRESTRT = 0;
  c.MAXEND = 0;
  return true;
}

// The result holds raw pointers into arrays that a repair may reallocate, so it must be built anew
// for each pass. The list fills the record by position: exchanging two neighbours of the same type
// would compile and silently swap their meaning.
template <class T>
CoarsenArgs<T> coarsenArgs(ComponentCoarsening<T>& c) {
  AmgContext& C = amgContext();
  AmgHierIdxGroup& X = C.AMGHIERIDX;
  const int k = c.k;
  // The double-finest form's arrays start behind the double level 1.
  const bool outside = c.fine.A != nullptr;
  // Addressing the element through the array's own index stays right whichever lower bound the
  // array has; data() would give row 1 once IA has been regrown from 1.
  return {outside ? &AmgPrec<T>::values(C).A(k)(c.NNZ + 1) : AmgPrec<T>::values(C).A(k).data(),
          c.ESTR,
          c.ESDP,
          c.N,
          outside ? &X.IA(k)(c.N + 1) : X.IA(k).data(),
          outside ? &X.JA(k)(c.NNZ + 1) : X.JA(k).data(),
          c.NROWT,
          c.NNZT,
          c.NNZ,
          c.ISTRAT,
          c.IPOSCPL,
          c.ITRMOD,
          c.IFFMOD,
          X.IWF(k).data(),
          c.ICLR.data(),
          X.IMNA0(k).data(),
          X.IMXA0(k).data(),
          X.IMNAW(k).data(),
          X.IMXAW(k).data(),
          c.ISTRFP.data(),
          c.NMINCRS,
          c.NMINLST,
          c.NLEVMX,
          c.CMPLX,
          c.CMPLXF,
          c.CMPLXLM,
          c.ISTUP,
          c.LUFLAG,
          c.NLEV,
          c.IMAPOFF,
          c.ICRSFLG,
          c.IRESTRT,
          c.ITERINF,
          c.MAXEND,
          c.LENCLR,
          c.ISTOPLV,
          c.NTHREAD,
          c.IOPT,
          c.liveThreads};
}

namespace {

// Returns false in every case, so that repairStorage can hand the result straight on as the end of
// the set-up.
template <class T>
bool noProgress(ComponentCoarsening<T>& c, int status) {
  c.IDERROR = kApamgAllocFailed;
  if (c.ITERINF != -99)
    screenText("AMG set-up: storage repair of component " + std::to_string(c.k) +
               " makes no progress (status " + std::to_string(status) + " after " +
               std::to_string(c.attempts) + " attempts)");
  return false;
}

}  // namespace

template <class T>
bool repairStorage(ComponentCoarsening<T>& c) {
  // Kept because REVLADAPT may rewrite ISTUP; the screen line then reports the status the pass
  // really ended in.
  const int status = c.ISTUP;
  // Tested before counting, so sixteen repairs are carried out and the seventeenth is refused.
  // Status 6 is refused before any factor has changed.
  if (status == 6 || c.repairs >= kMaxRepairs) return noProgress(c, status);
  ++c.repairs;
  // The factors must be raised first, since the regrowth below takes its new size from them.
  REVLADAPT<T>(c.REVLOPT, c.CMPLX, c.MULIWF, c.FACIAW, c.FACIA, c.ISTUP);
  Regrowth<T>& g = regrowth<T>();
  switch (c.ISTUP) {
    case 1: {
      // The regrowth overwrites the capacity through its reference, so the old one is saved for
      // the comparison. An unchanged capacity counts as failure too, because the next pass could
      // run short at the same place again.
      const int old = c.NNZT;
      g.values(c.k, c.N, c.IRESTRT, c.LBA, c.NNZT, c.NNZ, c.NMINCRS, c.CMPLXLM, c.CSCAL,
               c.REVLOPT, c.ITERINF, c.IDERROR);
      if (c.IDERROR == kApamgAllocFailed) return false;
      c.regrown = true;
      if (c.NNZT <= old) return noProgress(c, status);
      return true;
    }
    case 2: {
      const int old = c.NROWT;
      g.rows(c.k, c.N, c.NROWT, c.FACIA, c.ITERINF, c.IDERROR);
      if (c.IDERROR == kApamgAllocFailed) return false;
      if (c.NROWT <= old) return noProgress(c, status);
      return true;
    }
    case 3: {
      const int old = c.LENCLR;
      // IWF comes first because this call also sets LENCLR, the length ICLR is then allocated
      // with. The old contents of ICLR are dropped, not copied.
      g.work(c.k, c.N, c.MULIWF, c.LENCLR, c.ITERINF, c.IDERROR);
      if (c.IDERROR == kApamgAllocFailed) return false;
      c.ICLR.release();
      if (!allocChecked(c.ICLR, c.LENCLR, familyLabel<T>("SETUPAMG ICLR#", c.k), c.ITERINF,
                        c.IDERROR))
        return false;
      if (c.LENCLR <= old) return noProgress(c, status);
      return true;
    }
    default:
      return noProgress(c, status);
  }
}

// A null second argument selects the ordinary form, in which level 1 lies in the component's own
// arrays.
template <class T>
void coarseningPass(ComponentCoarsening<T>& c) {
  CRSNGDRV<T>(coarsenArgs(c), c.fine.A != nullptr ? &c.fine : nullptr);
}

// False covers a finished hierarchy, a stop and a failure alike; the caller tells them apart by
// IDERROR and ICPXSTP.
template <class T>
bool afterPass(ComponentCoarsening<T>& c) {
  // Handled before the complexity check, so a pass that failed for memory does not enter the
  // maxima.
  if (c.ISTUP == kApamgAllocFailed) {
    c.IDERROR = kApamgAllocFailed;
    return false;
  }
  CMPLXCHK<T>(c.NSYS, c.ISTUP, c.IPOSCPL, c.CMPLX, c.CSCAL, c.IDERROR, c.CMPLXSMX, c.CMPLXMX,
              c.ICPXSTP);
  if (c.ICPXSTP == kStopNotSuitable) return false;
  if (c.ISTUP < 1 || c.ISTUP > 6) return false;
  return repairStorage(c);
}

// Every further round has used up at least one repair, so the limit in repairStorage also bounds
// this loop: starting from zero repairs, the plain driver runs at most 17 times.
template <class T>
void coarsenComponent(ComponentCoarsening<T>& c) {
  for (;;) {
    // Cleared so that the check after this pass cannot pick up the factor of the one before.
    c.CMPLX = T(0);
    ++c.attempts;
    if (c.runPass) {
      // True means the pass has already done its own checks and repairs; calling afterPass again
      // would judge the same status twice.
      if (c.runPass(c)) return;
    } else {
      coarseningPass(c);
    }
    if (!afterPass(c)) return;
  }
}

// The templates are defined in this source file, so other sources can link only to the instances
// listed here; a new template used elsewhere needs a line in the list. T is replaced by a concrete
// type, so Sizing needs no typename.
#define AMG_RECOVERY_INSTANCES(T)                                                             \
  template void CMPLXCHK<T>(const int&, const int&, const int&, const T&, const T&, int&, T&, \
                            T&, int&);                                                        \
  template void REVLADAPT<T>(float&, const T&, int&, AmgPrec<T>::Sizing&,                     \
                             AmgPrec<T>::Sizing&, int&);                                      \
  template Regrowth<T>& regrowth<T>();                                                        \
  template bool createWorkArrays<T>(ComponentCoarsening<T>&);                                 \
  template CoarsenArgs<T> coarsenArgs<T>(ComponentCoarsening<T>&);                            \
  template bool repairStorage<T>(ComponentCoarsening<T>&);                                    \
  template void coarseningPass<T>(ComponentCoarsening<T>&);                                   \
  template bool afterPass<T>(ComponentCoarsening<T>&);                                        \
  template void coarsenComponent<T>(ComponentCoarsening<T>&);
AMG_RECOVERY_INSTANCES(float)
AMG_RECOVERY_INSTANCES(double)
#undef AMG_RECOVERY_INSTANCES

// ---- the named routines of both families ----

void DCMPLXCHK(const int& NSYS, const int& ISTUP, const int& IPOSCPL, const double& CMPLX,
               const double& CSCAL, int& IDERROR, double& CMPLXSMX, double& CMPLXMX,
               int& ICPXSTP) {
  CMPLXCHK<double>(NSYS, ISTUP, IPOSCPL, CMPLX, CSCAL, IDERROR, CMPLXSMX, CMPLXMX, ICPXSTP);
}

// The arguments are matched by position: IESTIM serves as the estimate switch IPOSCPL, RATB as the
// entry ratio CSCAL, and ISTOP receives the stop code.
void SCMPLXCHK(const int& NSYS, const int& ISTAT, const int& IESTIM, const float& CMPLX,
               const float& RATB, int& IDERROR, float& CXMAXL, float& CXMAX, int& ISTOP) {
  CMPLXCHK<float>(NSYS, ISTAT, IESTIM, CMPLX, RATB, IDERROR, CXMAXL, CXMAX, ISTOP);
}

// FACTR takes the place of the working copy and FACTRW that of the row factor; after a row
// shortage both hold the same raised value.
void SREVLADAPT(float& FACTA, const float& CMPLX, int& IWFFAC, float& FACTR, float& FACTRW,
                const int& /*UNUSED6*/, int& ISTAT) {
  REVLADAPT<float>(FACTA, CMPLX, IWFFAC, FACTR, FACTRW, ISTAT);
}

}  // namespace amg
