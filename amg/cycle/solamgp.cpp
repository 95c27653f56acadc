// The partition-parallel V-cycle with stop and resume.
#include "cycle/solamgp.h"

#include <omp.h>

#include <algorithm>
#include <cassert>
#include <memory>
#include <optional>
#include <string>

#include "cycle/p8.h"
#include "cycle/ptransfer.h"
#include "cycle/remorder.h"
#include "cycle/slots.h"
#include "cycle/team.h"
#include "cycle/vcycle.h"
#include "front/alloc.h"
#include "front/context.h"
#include "kernels/copy.h"
#include "setup/prec.h"
#include "unitio/fview.h"

namespace amg {

namespace {

void zeroRange(int first, int last, double* u, int nth, int iterinf, int& ierr) {
  DPZERO(first, last, u, nth, iterinf, ierr);
}
void zeroRange(int first, int last, float* u, int nth, int iterinf, int& ierr) {
  SPZERO(first, last, u, nth, iterinf, ierr);
}

}  // namespace

template <class T>
P8Args<T> levelSweepArgs(const SolAmgpArgs<T>& a, int l, int nth) {
  P8Args<T> p;
  p.l = l;
  p.A = a.A;
  p.UVAL = a.UVAL;
  p.RHS = a.RHS;
  p.IA = a.IA;
  p.JA = a.JA;
  p.LEND = a.LEND;
  p.IBKEND = a.IBKEND;
  p.NPART = a.NPART;
  p.IDBP = a.IDBP;
  p.IDBPL = a.IDBPL;
  p.NBP = a.NBP;
  p.NBPL = a.NBPL;
  p.NMAX = a.NMAX;
  p.NLVPT = a.NLVPT;
  p.NBNDSER = a.NBNDSER;
  p.NTH = nth;
  p.ADLBK = a.ADLBK;
  p.IADLBK = a.IADLBK;
  p.JADLBK = a.JADLBK;
  p.IDBPX = a.IDBPX;
  p.IDBPXL = a.IDBPXL;
  p.NBPX = a.NBPX;
  p.NBPXL = a.NBPXL;
  p.NMAXL = a.NMAXL;
  if (a.ORDERK > 0) {
    p.ORDER = remainderOrder(a.ORDERK);
    usePackedRows(a.ORDERK, p);
  }
  return p;
}

template P8Args<float> levelSweepArgs(const SolAmgpArgs<float>&, int, int);
template P8Args<double> levelSweepArgs(const SolAmgpArgs<double>&, int, int);

namespace {

// The steps of one cycle on the arrays of the record.
template <class T>
class Cycle {
 public:
  explicit Cycle(const SolAmgpArgs<T>& a)
      : a_(a),
        IA_(a.IA),
        IWF_(a.IWF),
        IMNA0_(a.IMNA0),
        IMXA0_(a.IMXA0),
        IMNAW_(a.IMNAW),
        IMXAW_(a.IMXAW),
        P_(a.IWF + (a.MAPOFF - 1)),
        lower_(a.IAMGPRE != 1 && a.NSYS >= 2),
        kpar_(PARLEVEL(a.IMNA0, a.IMXA0, a.NLEV, a.NLVPT, a.NPARMIN)),
        rsdf_(amgContext().AMGCYCWORK.RSDF(a.K).data()) {}

  LevelSlots slots(int l) const { return LevelSlots(IA_, IWF_, l, IMXA0_, IMNAW_, IMXAW_); }

  // The slots of level l patched while the object lives: by the calling thread, or in a team
  // once for the team, after every thread is done with the level on the way out.
  class LevelScope {
   public:
    LevelScope(const Cycle& c, int l) : c_(c), team_(inCycleTeam()) {
      if (!team_) {
        own_.emplace(c.IA_, c.IWF_, l, c.IMXA0_, c.IMNAW_, c.IMXAW_);
        return;
      }
      onOneThread([&] { c.shared_.emplace(c.IA_, c.IWF_, l, c.IMXA0_, c.IMNAW_, c.IMXAW_); });
    }
    ~LevelScope() {
      if (!team_) return;
      teamBarrier();
      onOneThread([&] { c_.shared_.reset(); });
    }
    LevelScope(const LevelScope&) = delete;
    LevelScope& operator=(const LevelScope&) = delete;

   private:
    const Cycle& c_;
    bool team_;
    std::optional<LevelSlots> own_;
  };

  // The serial sweeps of one level: ascending (full rows, or the lower part up to LEND), or
  // descending.
  void sweepForward(int l, bool lower) const {
    sweepLevelForward<T>(l, a_.A, a_.UVAL, a_.RHS, a_.IA, a_.JA, lower ? a_.LEND : nullptr,
                         a_.IMNA0, a_.IMXA0);
  }
  void sweepBackward(int l) const {
    sweepLevelBackward<T>(l, a_.A, a_.UVAL, a_.RHS, a_.IA, a_.JA, a_.IMNA0, a_.IMXA0);
  }
  // The coarsest-level solve; false after a status of 2001.
  bool coarse() const {
    return solveCoarsestLevel<T>(a_.NLEV, a_.A, a_.UVAL, a_.RHS, a_.IA, a_.JA, a_.IMNA0, a_.IMXA0,
                                 a_.LUFLAG, a_.AU, a_.AL, a_.IAU, a_.JAU, a_.IAL, a_.JAL, a_.IPVT,
                                 a_.ITERINF, *a_.IDERROR);
  }

  void preSmooth(int l, int nth) const {
    if (l <= kpar_) {
      SMTHP8(levelSweepArgs(a_, l, nth), lower_ ? P8Sweep::kForwardLower : P8Sweep::kForward);
    } else {
      onOneThread([&] { sweepForward(l, lower_); });
    }
  }
  void postSmooth(int l, int nth) const {
    if (l <= kpar_) {
      SMTHP8(levelSweepArgs(a_, l, nth), P8Sweep::kBackward);
    } else {
      onOneThread([&] { sweepBackward(l); });
    }
  }
  void restrictResidual(int l, int nth) const {
    RSTCALLP(l + 1, a_.A, a_.UVAL, a_.RHS, a_.IA, a_.JA, a_.IWF, a_.IMNA0, a_.IMXA0, a_.IMNAW,
             a_.IMXAW, P_, nth, a_.ARC, a_.IWT, a_.JRC, a_.IWTSTR, a_.IWTEND, a_.NRSTMIN,
             a_.ITERINF, *a_.IDERROR, rsdf_);
  }
  void restrictRhs(int l, int nth) const {
    RSTCINJ(l + 1, a_.A, a_.RHS, a_.JA, a_.IWF, a_.IMNA0, a_.IMXA0, a_.IMNAW, a_.IMXAW, P_, nth,
            a_.ARC, a_.IWT, a_.IKF, a_.IWTSTR, a_.IWTEND, a_.NRSTMIN);
  }
  template <bool ADD>
  void interpolate(int l, int nth) const {
    ITRP0P<T, ADD>(l, a_.A, a_.UVAL, a_.JA, a_.IWF, a_.IMNA0, a_.IMXA0, a_.IMNAW, a_.IMXAW, P_, nth,
                   a_.ITERINF, *a_.IDERROR);
  }
  bool stopRequested() const {
    if (a_.pollHook != nullptr) (*a_.pollHook)();
    return a_.ISTOP != nullptr && a_.NTHBK == a_.NTHSTOP &&
           a_.ISTOP->load(std::memory_order_acquire) == 2;
  }
  // The poll and the coarsest solve as the whole team sees them (a cycle that cannot be
  // stopped and has no hook decides its polls on every thread alike, without a barrier).
  bool polledStop() const {
    if (a_.pollHook == nullptr && (a_.ISTOP == nullptr || a_.NTHBK != a_.NTHSTOP)) return false;
    return oneThreadDecides([&] { return stopRequested(); });
  }
  bool coarseDone() const {
    return oneThreadDecides([&] { return coarse(); });
  }

  void serial() const;
  void parallel() const;

 private:
  const SolAmgpArgs<T>& a_;
  F1<int> IA_, IWF_;
  F1<const int> IMNA0_, IMXA0_, IMNAW_, IMXAW_;
  const int* P_;
  bool lower_;
  int kpar_;
  double* rsdf_;
  mutable std::optional<LevelSlots> shared_;  // the team's patch of the current level
};

template <class T>
void Cycle<T>::serial() const {
  const int NLEV = a_.NLEV;
  for (int l = 1; l <= NLEV - 1; ++l) {
    const LevelSlots s = slots(l);
    if (isInjectionLevel(a_.ITRANS, l)) {
      restrictRhs(l, 1);
    } else {
      sweepForward(l, lower_);
      restrictResidual(l, 1);
    }
  }
  if (!coarse()) return;
  for (int l = NLEV - 1; l >= 1; --l) {
    const LevelSlots s = slots(l);
    if (isInjectionLevel(a_.ITRANS, l)) {
      interpolate<false>(l, 1);
    } else {
      interpolate<true>(l, 1);
      sweepBackward(l);
    }
  }
}

// Run by every thread of the cycle's team (or by the calling thread alone): the polls and the
// coarsest solve are decided on one thread for all, the resume words are read into each
// thread's copies and written back by one thread when the cycle stops or ends.
template <class T>
void Cycle<T>::parallel() const {
  const int NLEV = a_.NLEV;
  const int nth = a_.NTHBK;
  const int JRESUME = *a_.JRESUME;
  int KSKIP = *a_.KSKIP;
  const auto stopAt = [&](int jresume, int kskip) {
    onOneThread([&] {
      *a_.JRESUME = jresume;
      *a_.KSKIP = kskip;
    });
  };
  int up = NLEV - 1;
  if (JRESUME > NLEV) {
    up = JRESUME - NLEV;
  } else {
    for (int l = std::max(JRESUME, 1); l <= NLEV - 1; ++l) {
      if (polledStop()) return stopAt(l, KSKIP);
      const LevelScope s(*this, l);
      if (isInjectionLevel(a_.ITRANS, l)) {
        restrictRhs(l, nth);
        continue;
      }
      if (KSKIP == 0) {
        preSmooth(l, nth);
        if (polledStop()) return stopAt(l, 1);
      } else {
        KSKIP = 0;
      }
      restrictResidual(l, nth);
    }
    if (!coarseDone()) return stopAt(JRESUME, KSKIP);
  }
  for (int l = up; l >= 1; --l) {
    if (polledStop()) return stopAt(NLEV + l, KSKIP);
    const LevelScope s(*this, l);
    if (isInjectionLevel(a_.ITRANS, l)) {
      interpolate<false>(l, nth);
      continue;
    }
    if (KSKIP == 0) {
      interpolate<true>(l, nth);
      if (polledStop()) return stopAt(NLEV + l, 1);
    } else {
      KSKIP = 0;
    }
    postSmooth(l, nth);
  }
  stopAt(JRESUME, KSKIP);
}

}  // namespace

namespace {

int entryOr(const Alloc1<int32_t>& x, int k, int otherwise) {
  return x.allocated() && x.size() >= k ? x(k) : otherwise;
}
const float* blockValues(AmgContext& C, int k, const float*) {
  return C.AMGBLKMTX.ADLBK(k).data();
}
const double* blockValues(AmgContext& C, int k, const double*) {
  return C.AMGBLKMTX.AADLBK(k).data();
}
const float* transposedWeights(AmgContext& C, int k, const float*) {
  return C.AMGTRANSF.ARC(k).data();
}
const double* transposedWeights(AmgContext& C, int k, const double*) {
  return C.AMGTRANSF.AARC(k).data();
}

}  // namespace

template <class T>
SolAmgpArgs<T> componentCycleArrays(int k) {
  AmgContext& C = amgContext();
  auto& V = AmgPrec<T>::values(C);
  AmgHierIdxGroup& X = C.AMGHIERIDX;
  AmgPartnGroup& P = C.AMGPARTN;
  AmgLuFacGroup& L = C.AMGLUFAC;
  AmgTransfGroup& R = C.AMGTRANSF;
  SolAmgpArgs<T> s;
  s.A = V.A(k).data();
  s.IA = X.IA(k).data();
  s.JA = X.JA(k).data();
  s.UVAL = V.UVALK(k).data();
  s.RHS = V.RHS(k).data();
  s.IWF = X.IWF(k).data();
  s.LEND = X.LEND(k).data();
  s.IBKEND = P.IBKEND(k).data();
  s.IMNA0 = X.IMNA0(k).data();
  s.IMXA0 = X.IMXA0(k).data();
  s.IMNAW = X.IMNAW(k).data();
  s.IMXAW = X.IMXAW(k).data();
  s.IDBP = P.IDBP(k).data();
  s.IDBPL = P.IDBPL(k).data();
  s.NBP = P.NBP(k).data();
  s.NBPL = P.NBPL(k).data();
  s.NMAX = entryOr(P.NMAX, k, 1);
  s.AU = L.AU(k).data();
  s.AL = L.AL(k).data();
  s.IAU = L.IAU(k).data();
  s.JAU = L.JAU(k).data();
  s.IAL = L.IAL(k).data();
  s.JAL = L.JAL(k).data();
  s.IPVT = L.IPVT(k).data();
  s.ADLBK = blockValues(C, k, static_cast<const T*>(nullptr));
  s.IADLBK = C.AMGBLKMTX.IADLBK(k).data();
  s.JADLBK = C.AMGBLKMTX.JADLBK(k).data();
  s.IDBPX = P.IDBPX(k).data();
  s.IDBPXL = P.IDBPXL(k).data();
  s.NBPX = P.NBPX(k).data();
  s.NBPXL = P.NBPXL(k).data();
  s.NMAXL = entryOr(P.NMAXL, k, 1);
  s.ARC = transposedWeights(C, k, static_cast<const T*>(nullptr));
  s.IWT = R.IWT(k).data();
  s.JRC = R.JRC(k).data();
  s.IKF = R.IKF(k).data();
  s.IWTSTR = entryOr(R.IWTSTR, k, 1);
  s.IWTEND = entryOr(R.IWTEND, k, 0);
  s.K = k;
  s.ORDERK = k;
  return s;
}

template SolAmgpArgs<float> componentCycleArrays<float>(int);
template SolAmgpArgs<double> componentCycleArrays<double>(int);

int PARLEVEL(const int* IMNA0_, const int* IMXA0_, const int& NLEV, const int& NLVPT,
             const int& NPARMIN) {
  const F1<const int> IMNA0(IMNA0_), IMXA0(IMXA0_);
  for (int l = std::min(NLVPT, NLEV); l >= 1; --l)
    if (IMXA0(l) - IMNA0(l) >= NPARMIN) return l;
  return 0;
}

template <class T>
void CYCWORK(const int& K, const int& NLEV, const int* IMNA0_, const int* IMXA0_,
             const int* IMNAW_, const int* IMXAW_, const int& ITERINF, int& IDERROR) {
  const F1<const int> IMNA0(IMNA0_), IMXA0(IMXA0_), IMNAW(IMNAW_), IMXAW(IMXAW_);
  int64_t n = 1;
  for (int l = 1; l <= NLEV - 1; ++l)
    n = std::max<int64_t>(n, std::max<int64_t>(IMXAW(l) - IMNAW(l) + 1, 0) +
                                 std::max<int64_t>(IMXA0(l) - IMNA0(l) + 1, 0));
  Alloc1<double>& RSDF = amgContext().AMGCYCWORK.RSDF(K);
  if (RSDF.allocated() && RSDF.size() >= n) return;
  allocChecked(RSDF, n, familyLabel<T>("RSTCALLP RSDF"), ITERINF, IDERROR);
}

template void CYCWORK<float>(const int&, const int&, const int*, const int*, const int*,
                             const int*, const int&, int&);
template void CYCWORK<double>(const int&, const int&, const int*, const int*, const int*,
                              const int*, const int&, int&);

template <class T>
void SOL_AMGP(const SolAmgpArgs<T>& a) {
  assert(a.ITRANS >= 0 && a.ITRANS <= 2);
  int& IDERROR = *a.IDERROR;
  const F1<const int> IMNA0(a.IMNA0), IMXA0(a.IMXA0);
  const bool serial = a.NTHBK == 1 && a.IPARSW == 0;
  const bool fresh = serial || *a.JRESUME == 0;
  // Called by every thread of a cycle's team (the side-by-side applier's components), the
  // cycle runs on that team, and its work is made on one thread. Called on two or more threads
  // inside some other region, the cycle opens one nested region as its team: the steps would
  // otherwise each start their threads anew.
  const bool team = inCycleTeam();
  assert(!team || !serial);
  if (!team && !serial && a.NTHBK >= 2 && omp_in_parallel()) {
#pragma omp parallel num_threads(a.NTHBK)
    {
      const KernelTeamScope member(true);
      SOL_AMGP(a);
    }
    return;
  }
  // The work of the first cycle of a set-up on one thread; the rows of the copy are then
  // filled by the whole team.
  const auto sources = oneThreadDecides([&] {
    auto rows = std::make_shared<std::vector<int32_t>>();
    CYCWORK<T>(a.K, a.NLEV, a.IMNA0, a.IMXA0, a.IMNAW, a.IMXAW, a.ITERINF, IDERROR);
    if (IDERROR == kApamgAllocFailed || serial || a.ORDERK < 1 || a.NPART < 2 || a.NLEV < 2)
      return rows;
    const RemainderPattern p{a.IDBPXL, a.NBPXL, a.NBPL, a.IADLBK, a.JADLBK};
    REMORDER(a.ORDERK, std::min(a.NLVPT, a.NLEV - 1), p, p);
    // The part rows and the remainder read from a copy in their order: in place they come in
    // short runs scattered over each level's storage. Without memory for it they are read in
    // place.
    packSweepRows<T>(a.ORDERK, 1, std::min(a.NLVPT, a.NLEV - 1), levelSweepArgs(a, 1, a.NTHBK),
                     [&a](int l, const std::function<void()>& body) {
                       const LevelSlots s(F1<int>(a.IA), F1<int>(a.IWF), l, F1<const int>(a.IMXA0),
                                          F1<const int>(a.IMNAW), F1<const int>(a.IMXAW));
                       body();
                     },
                     *rows);
    return rows;
  });
  if (!sources->empty()) copySweepRows<T>(a.ORDERK, levelSweepArgs(a, 1, a.NTHBK), *sources);
  if (IDERROR == kApamgAllocFailed) return;
  if (a.NLEV < 2) {
    zeroRange(IMNA0(1), IMXA0(1), a.UVAL, a.NTHBK, a.ITERINF, IDERROR);
    onOneThread([&] { Cycle<T>(a).coarse(); });
    return;
  }
  if (team) {
    // One cycle for the team: the level patches it holds are the team's.
    const auto cycle = oneThreadDecides([&] { return std::make_shared<const Cycle<T>>(a); });
    if (fresh) zeroRange(IMNA0(1), IMXA0(a.NLEV), a.UVAL, a.NTHBK, a.ITERINF, IDERROR);
    cycle->parallel();
    return;
  }
  // Outside a region the steps open their own regions (the runtime keeps those threads between
  // regions).
  const Cycle<T> cycle(a);
  if (fresh) zeroRange(IMNA0(1), IMXA0(a.NLEV), a.UVAL, a.NTHBK, a.ITERINF, IDERROR);
  if (serial) {
    cycle.serial();
  } else {
    cycle.parallel();
  }
}

template void SOL_AMGP<float>(const SolAmgpArgs<float>&);
template void SOL_AMGP<double>(const SolAmgpArgs<double>&);

void DSOL_AMGP(const SolAmgpArgs<double>& a) {
  SOL_AMGP(a);
}
void SSOL_AMGP(const SolAmgpArgs<float>& a) {
  SOL_AMGP(a);
}

}  // namespace amg
