// The side-by-side block-diagonal preconditioner step.
#include "cycle/pdo.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "cycle/sapply.h"
#include "cycle/solamgp.h"
#include "cycle/team.h"
#include "front/alloc.h"
#include "front/context.h"
#include "kernels/copy.h"
#include "kernels/norms.h"
#include "kernels/subteam.h"
#include "setup/prec.h"
#include "unitio/fview.h"

namespace amg {

namespace {

// The family's block values and transposed weights of component k.
// Gathers and the scatter of the family.
// Component 1 is never negated; the others follow their sign flags.
void gather(int k, int n, float* rhs, const double* r, const int* id, const int* isign, int nth,
            int iterinf, int& ierr) {
  if (k == 1) {
    SPCOPYID(1, n, rhs, r, id, nth, iterinf, ierr);
  } else {
    SSELCOPYID(r, rhs, id, isign, n, k, nth, iterinf, ierr);
  }
}
void gather(int k, int n, double* rhs, const double* r, const int* id, const int* isign, int nth,
            int iterinf, int& ierr) {
  if (k > 1 && isign[k - 1] != 0) {
    DPCOPYIDNG(1, n, rhs, r, id, nth, iterinf, ierr);
  } else {
    DPCOPYID(1, n, rhs, r, id, nth, iterinf, ierr);
  }
}
void scatter(int n, double* w, const float* u, const int* id, int nth, int iterinf, int& ierr) {
  SDPIDCOPY(1, n, w, u, id, nth, iterinf, ierr);
}
void scatter(int n, double* w, const double* u, const int* id, int nth, int iterinf, int& ierr) {
  DPIDCOPY(1, n, w, u, id, nth, iterinf, ierr);
}

// The solves of a component without a hierarchy: the division by the diagonal (status -110)
// and one symmetric Gauss-Seidel step in double from zero (status -111; the float family on the
// double copies of the solve, the double family on its own arrays).
void divideByDiagonal(int k, int n, float*) { DIVDIAGS(k, n); }
void divideByDiagonal(int k, int n, double*) {
  AmgContext& C = amgContext();
  const F1<double> U(C.DAMGHIER.UVALK(k).data());
  const F1<const double> F(C.DAMGHIER.RHS(k).data()), D(C.DAMGHIER.A(k).data());
  for (int i = 1; i <= n; ++i) U(i) = F(i) / D(i);
}
bool gaussSeidelStep(int k, int n, int nnz, const int& IAMGPRE, const int& ITERINF, int& IDERROR,
                     float*) {
  return SGSSTEPD("SPAMGINTRPDO", k, n, nnz, IAMGPRE, ITERINF, IDERROR);
}
bool gaussSeidelStep(int k, int n, int nnz, const int& IAMGPRE, const int& /*ITERINF*/,
                     int& /*IDERROR*/, double*) {
  AmgContext& C = amgContext();
  AmgHierIdxGroup& X = C.AMGHIERIDX;
  const F1<double> U(C.DAMGHIER.UVALK(k).data());
  for (int i = 1; i <= n; ++i) U(i) = 0.0;
  DGSSWEEP(C.DAMGHIER.A(k).data(), U.data(), C.DAMGHIER.RHS(k).data(), X.IA(k).data(),
           X.JA(k).data(), n, nnz, X.LEND(k).data(), IAMGPRE);
  return true;
}


template <class T>
class SideBySide {
 public:
  explicit SideBySide(const PdoArgs& a) : a_(a), C_(amgContext()) {
    for (int k = 1; k <= 6; ++k)
      hooks_[k - 1] = [this, k] {
        if (a_.pollHook != nullptr) (*a_.pollHook)(k, stop_);
      };
  }

  int component(int p) const { return C_.AMGPARTN.IPORD(p); }
  bool failed() const { return err_.load(std::memory_order_acquire) == kApamgAllocFailed; }
  int stopFlag() const { return stop_.load(std::memory_order_acquire); }
  int resumeAt(int k) const { return jres_[k - 1]; }

  // Called by every member of the component's team (kernels/subteam.h).
  // First and third region: gather, solve, scatter, and (first region) the stop signal.
  void solve(int p, int region);
  // Second region: the paused cycle finished with g + m threads, then the scatter.
  void resume(int p);

 private:
  SolAmgpArgs<T> cycleArgs(int k, int nth, int& status);
  void fail(int status) {
    if (status == kApamgAllocFailed) err_.store(kApamgAllocFailed, std::memory_order_release);
  }
  void scattered(int k, int region) {
    if (a_.trace != nullptr) a_.trace->solvedInRegion[k - 1] = region;
  }

  const PdoArgs& a_;
  AmgContext& C_;
  std::atomic<int> stop_{0};
  std::atomic<int> err_{0};
  std::array<int, 6> jres_{}, kskip_{}, status_{};
  std::array<std::function<void()>, 6> hooks_;
};

template <class T>
SolAmgpArgs<T> SideBySide<T>::cycleArgs(int k, int nth, int& status) {
  SolAmgpArgs<T> s = componentCycleArrays<T>(k);
  s.LUFLAG = a_.LUFLAG[k - 1];
  s.NLEV = a_.NLEV[k - 1];
  s.NSYS = a_.NSYS;
  s.ITRANS = a_.ITRANS;
  s.MAPOFF = a_.MAPOFF[k - 1];
  s.IAMGPRE = a_.IAMGPRE;
  s.NTHBK = nth;
  s.NLVPT = a_.NLVPT;
  s.NPART = a_.NPART;
  s.IPARSW = 1;  // the parallel path on every thread count: the same bits
  s.ISTOP = &stop_;
  s.JRESUME = &jres_[k - 1];
  s.KSKIP = &kskip_[k - 1];
  s.NTHSTOP = a_.NTHG;
  s.NPARMIN = a_.NPARMIN;
  s.NBNDSER = a_.NBNDSER;
  s.NRSTMIN = a_.NRSTMIN;
  s.ITERINF = a_.ITERINF;
  s.IDERROR = &status;
  s.pollHook = a_.pollHook != nullptr ? &hooks_[k - 1] : nullptr;
  return s;
}

// Inside the team only the component's own words are read between the steps: its members agree
// on them after each step's barrier (another component's failure is looked at once, at the
// start, by one member for all).
template <class T>
void SideBySide<T>::solve(int p, int region) {
  const int k = component(p);
  int& status = status_[k - 1];
  const bool stopNow = oneThreadDecides([&] {
    stop_.store(0);
    jres_[k - 1] = 0;
    kskip_[k - 1] = 0;
    status = 0;
    return failed();
  });
  if (stopNow) return;
  const int nth = C_.AMGPARTN.NTHBK(k);
  const int n = a_.NROW[k - 1];
  auto& V = AmgPrec<T>::values(C_);
  T* u = V.UVALK(k).data();
  const int* id = C_.AMGHIERIDX.ID(k).data();
  gather(k, n, V.RHS(k).data(), a_.R, id, a_.ISIGN, nth, a_.ITERINF, status);
  if (status == kApamgAllocFailed) return onOneThread([&] { fail(status); });
  const int s = a_.ISTUP[k - 1];
  if (s == -110 || s == -111) {
    const bool done = oneThreadDecides([&] {
      if (s == -110) {
        divideByDiagonal(k, n, u);
        return true;
      }
      return gaussSeidelStep(k, n, a_.NNZ[k - 1], a_.IAMGPRE, a_.ITERINF, status, u);
    });
    if (!done) return onOneThread([&] { fail(status); });
  } else {
    SOL_AMGP(cycleArgs(k, nth, status));
    if (status == kApamgAllocFailed) return onOneThread([&] { fail(status); });
  }
  if (region == 3 || jres_[k - 1] == 0) scatter(n, a_.W, u, id, nth, a_.ITERINF, status);
  onOneThread([&] {
    if (a_.trace != nullptr && region == 1) a_.trace->pausedAt[k - 1] = jres_[k - 1];
    if (region == 3 || jres_[k - 1] == 0) scattered(k, region);
    if (region == 1 && nth > a_.NTHG && a_.NTHREAD > a_.NSYS && a_.NTHM > 0) {
      stop_.store(2, std::memory_order_seq_cst);
      std::atomic_thread_fence(std::memory_order_seq_cst);
    }
  });
}

template <class T>
void SideBySide<T>::resume(int p) {
  const int k = component(p);
  if (jres_[k - 1] == 0) return;
  int& status = status_[k - 1];
  onOneThread([&] {
    stop_.store(0);
    status = 0;
  });
  const int nth = a_.NTHG + a_.NTHM;
  SOL_AMGP(cycleArgs(k, nth, status));
  if (status == kApamgAllocFailed) return onOneThread([&] { fail(status); });
  scatter(a_.NROW[k - 1], a_.W, AmgPrec<T>::values(C_).UVALK(k).data(),
          C_.AMGHIERIDX.ID(k).data(), nth, a_.ITERINF, status);
  onOneThread([&] { scattered(k, 2); });
}

// How one region hands its positions FIRST .. LAST to the threads of the applier's region: the
// positions go to NOUTER outer threads as a static loop would (contiguous runs, the first ones
// one longer), and each outer thread is a run of consecutive threads as wide as the widest
// team among its positions. Each position's team is the first threads of its outer thread's
// run; the whole run meets at a barrier after each of its positions.
struct RegionPlan {
  struct Outer {
    int first = 1, last = 0;  // positions
    int thread0 = 0, width = 1;
  };
  std::vector<Outer> outer;
  int first = 1;    // the region's first position
  int threads = 0;  // the threads it takes
  std::vector<std::unique_ptr<SubTeam>> teams;  // per position (index p - first), per outer
  std::vector<std::unique_ptr<SubTeam>> runs;

  RegionPlan(int firstPosition, int last, int nouter, const std::function<int(int)>& width)
      : first(firstPosition) {
    const int n = last - first + 1;
    if (n <= 0) return;
    nouter = std::clamp(nouter, 1, n);
    const int q = n / nouter, r = n % nouter;
    int p = first;
    for (int o = 0; o < nouter; ++o) {
      Outer x;
      x.first = p;
      x.last = p + q + (o < r ? 1 : 0) - 1;
      p = x.last + 1;
      x.width = 1;
      for (int i = x.first; i <= x.last; ++i) x.width = std::max(x.width, width(i));
      x.thread0 = threads;
      threads += x.width;
      outer.push_back(x);
      runs.push_back(std::make_unique<SubTeam>(x.width));
      for (int i = x.first; i <= x.last; ++i) teams.push_back(std::make_unique<SubTeam>(width(i)));
    }
  }

  // body(p) for thread TID of the applier's region: the positions of its outer thread whose
  // team it belongs to. With fewer threads than the plan takes, thread 0 works through every
  // position alone.
  template <class Body>
  void run(int tid, int got, const Body& body) const {
    if (got < threads) {
      if (tid != 0) return;
      for (const Outer& x : outer)
        for (int p = x.first; p <= x.last; ++p) {
          SubTeam alone(1);
          const KernelTeamScope member(alone, 0);
          body(p);
        }
      return;
    }
    for (size_t o = 0; o < outer.size(); ++o) {
      const Outer& x = outer[o];
      const int rank = tid - x.thread0;
      if (rank < 0 || rank >= x.width) continue;
      for (int p = x.first; p <= x.last; ++p) {
        SubTeam& t = *teams[size_t(p - first)];
        if (rank < t.size()) {
          const KernelTeamScope member(t, rank);
          body(p);
        }
        runs[o]->wait();
      }
    }
  }
};

}  // namespace

// One region of pool threads for the three regions of the plan, each a set of teams of its
// threads with a barrier of all between them (the threads a nested region would start anew
// cost more than a component's cycle on a loaded machine). The decisions between the regions
// are taken by every thread from the words the last region left.
template <class T>
void PAMGINTRPDO(const PdoArgs& a) {
  SideBySide<T> s(a);
  const int NSYS = a.NSYS, t3 = a.NTHL;
  const auto teamOf = [&](int p) { return amgContext().AMGPARTN.NTHBK(s.component(p)); };
  const RegionPlan first(1, NSYS - t3, a.NTH1, teamOf);
  const RegionPlan second(NSYS - a.NTH2 + 1, NSYS, a.NTH2,
                          [&](int) { return a.NTHG + a.NTHM; });
  const RegionPlan third(NSYS - t3 + 1, NSYS, t3, teamOf);
  const int threads = std::max({first.threads, second.threads, third.threads, 1});
  bool paused = false, failedFirst = false, failedSecond = false;
#pragma omp parallel num_threads(threads)
  {
    const int tid = omp_get_thread_num(), got = omp_get_num_threads();
    first.run(tid, got, [&s](int p) { s.solve(p, 1); });
#pragma omp barrier
#pragma omp single
    {
      paused = s.stopFlag() != 0;
      for (int p = 1; p <= NSYS; ++p) paused = paused || s.resumeAt(s.component(p)) != 0;
      if (a.trace != nullptr) a.trace->stopFlagAfterFirst = s.stopFlag();
      failedFirst = s.failed();
      if (a.trace != nullptr && !failedFirst && paused) a.trace->secondRegion = true;
    }
    if (!failedFirst && paused) {
      second.run(tid, got, [&s](int p) { s.resume(p); });
#pragma omp barrier
    }
#pragma omp single
    {
      failedSecond = s.failed();
      if (a.trace != nullptr && !failedFirst && !failedSecond && t3 > 0)
        a.trace->thirdRegion = true;
    }
    if (!failedFirst && !failedSecond && t3 > 0)
      third.run(tid, got, [&s](int p) { s.solve(p, 3); });
  }
  if (s.failed()) *a.IDERROR = kApamgAllocFailed;
}

template void PAMGINTRPDO<float>(const PdoArgs&);
template void PAMGINTRPDO<double>(const PdoArgs&);

void SPAMGINTRPDO(const PdoArgs& a) { PAMGINTRPDO<float>(a); }

}  // namespace amg
