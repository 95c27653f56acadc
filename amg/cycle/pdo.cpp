// The side-by-side block-diagonal preconditioner step.
#include "cycle/pdo.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "cycle/sapply.h"
#include "cycle/solamgp.h"
#include "front/alloc.h"
#include "front/context.h"
#include "kernels/copy.h"
#include "kernels/norms.h"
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
  std::array<int, 6> jres_{}, kskip_{};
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

template <class T>
void SideBySide<T>::solve(int p, int region) {
  const int k = component(p);
  stop_.store(0);
  jres_[k - 1] = 0;
  kskip_[k - 1] = 0;
  const int nth = C_.AMGPARTN.NTHBK(k);
  const int n = a_.NROW[k - 1];
  auto& V = AmgPrec<T>::values(C_);
  T* rhs = V.RHS(k).data();
  T* u = V.UVALK(k).data();
  const int* id = C_.AMGHIERIDX.ID(k).data();
  int status = 0;
  gather(k, n, rhs, a_.R, id, a_.ISIGN, nth, a_.ITERINF, status);
  fail(status);
  if (failed()) return;
  const int s = a_.ISTUP[k - 1];
  if (s == -110) {
    divideByDiagonal(k, n, u);
  } else if (s == -111) {
    if (!gaussSeidelStep(k, n, a_.NNZ[k - 1], a_.IAMGPRE, a_.ITERINF, status, u)) {
      fail(status);
      return;
    }
  } else {
    SOL_AMGP(cycleArgs(k, nth, status));
    fail(status);
    if (failed()) return;
  }
  if (a_.trace != nullptr && region == 1) a_.trace->pausedAt[k - 1] = jres_[k - 1];
  if (region == 3 || jres_[k - 1] == 0) {
    scatter(n, a_.W, u, id, nth, a_.ITERINF, status);
    scattered(k, region);
  }
  if (region == 1 && nth > a_.NTHG && a_.NTHREAD > a_.NSYS && a_.NTHM > 0) {
    stop_.store(2, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
  }
}

template <class T>
void SideBySide<T>::resume(int p) {
  const int k = component(p);
  if (jres_[k - 1] == 0) return;
  stop_.store(0);
  const int nth = a_.NTHG + a_.NTHM;
  int status = 0;
  SOL_AMGP(cycleArgs(k, nth, status));
  fail(status);
  if (failed()) return;
  scatter(a_.NROW[k - 1], a_.W, AmgPrec<T>::values(C_).UVALK(k).data(),
          C_.AMGHIERIDX.ID(k).data(), nth, a_.ITERINF, status);
  scattered(k, 2);
}

// body(p) for the positions FIRST .. LAST in one region of NTH threads with a static loop.
template <class Body>
void region(int first, int last, int nth, const Body& body) {
  if (last < first) return;
#pragma omp parallel for num_threads(std::max(nth, 1)) schedule(static)
  for (int p = first; p <= last; ++p) body(p);
}

}  // namespace

template <class T>
void PAMGINTRPDO(const PdoArgs& a) {
  SideBySide<T> s(a);
  const int NSYS = a.NSYS, t3 = a.NTHL;
  region(1, NSYS - t3, a.NTH1, [&s](int p) { s.solve(p, 1); });
  bool paused = s.stopFlag() != 0;
  for (int p = 1; p <= NSYS; ++p) paused = paused || s.resumeAt(s.component(p)) != 0;
  if (a.trace != nullptr) a.trace->stopFlagAfterFirst = s.stopFlag();
  if (s.failed()) {
    *a.IDERROR = kApamgAllocFailed;
    return;
  }
  if (paused) {
    if (a.trace != nullptr) a.trace->secondRegion = true;
    region(NSYS - a.NTH2 + 1, NSYS, a.NTH2, [&s](int p) { s.resume(p); });
    if (s.failed()) {
      *a.IDERROR = kApamgAllocFailed;
      return;
    }
  }
  if (t3 > 0) {
    if (a.trace != nullptr) a.trace->thirdRegion = true;
    region(NSYS - t3 + 1, NSYS, t3, [&s](int p) { s.solve(p, 3); });
    if (s.failed()) *a.IDERROR = kApamgAllocFailed;
  }
}

template void PAMGINTRPDO<float>(const PdoArgs&);
template void PAMGINTRPDO<double>(const PdoArgs&);

void SPAMGINTRPDO(const PdoArgs& a) { PAMGINTRPDO<float>(a); }

}  // namespace amg
