// The side-by-side coarsening of the components.
#include "setup/compregion.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "front/threads.h"

namespace amg {

namespace {

// The threads of the region's work as it goes: each component's coarsening reads its count at
// every step. A component that ends hands its inner threads to those still coarsening; its own
// thread stays at the region's end, where it may take up a task of the single section, until
// the section ends and hands over its own threads and these. The set-up's results do not depend
// on the thread counts, only the time does.
class ThreadShares {
 public:
  // SINGLE: the single section's threads (0: there is none).
  ThreadShares(const std::array<int, 6>& start, int nsys, int single)
      : nsys_(nsys), single_(single) {
    for (int k = 1; k <= nsys_; ++k) live_[at(k)].store(std::max(start[at(k)], 1));
  }
  const std::atomic<int>* of(int k) const { return &live_[at(k)]; }
  // Component k has ended: its threads go to the others, all but one while the single section
  // may still have a task for it.
  void ended(int k) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_[at(k)] = true;
    const int kept = single_ > 0 ? 1 : 0;
    handOver(live_[at(k)].load() - kept);
    kept_ += kept;
  }
  // The single section no longer needs its second thread.
  void spare() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (single_ < 2) return;
    --single_;
    handOver(1);
  }
  // The single section has ended: its threads and those kept for it go to the components.
  void singleEnded() {
    std::lock_guard<std::mutex> lock(mutex_);
    handOver(single_ + kept_);
    single_ = kept_ = 0;
  }

 private:
  static size_t at(int k) { return static_cast<size_t>(k) - 1; }
  // One thread at a time to each coarsening component in turn, starting after the last one
  // served.
  void handOver(int spare) {
    for (int tries = 0; spare > 0 && tries < 6 * nsys_; ++tries) {
      next_ = next_ % nsys_ + 1;
      if (done_[at(next_)]) continue;
      live_[at(next_)].fetch_add(1);
      --spare;
    }
  }
  int nsys_;
  int single_;
  std::array<std::atomic<int>, 6> live_{};
  std::array<bool, 6> done_{};
  int kept_ = 0;
  int next_ = 0;
  std::mutex mutex_;
};

template <class T>
void oneComponent(ComponentRegion<T>& r, int k, std::atomic<bool>& failed, ThreadShares& shares) {
  if (k < 1 || k > 6) return;
  ComponentCoarsening<T>& c = r.comp[static_cast<size_t>(k) - 1];
  if (failed.load(std::memory_order_relaxed) || c.N <= 0) {
    shares.ended(k);
    return;
  }
  AmgContext& C = amgContext();
  if (r.diagonal[static_cast<size_t>(k) - 1]) {
    DBKMMALLC<T>(r.A, r.IA, k, r.NSYS, c.ISTUP, c.N, c.NNZT, c.NROWT, c.ITERINF, c.IDERROR);
    F1<int>(C.AMGPARTN.NTHBK.data())(k) = c.N;
  } else {
    c.CMPLXF = T(0);
    c.NTHREAD = std::max(r.NTHSTUP[static_cast<size_t>(k) - 1], 1);
    // A pass of its own (the one-component overlap) sets its own counts.
    if (!c.runPass) c.liveThreads = shares.of(k);
    if (createWorkArrays(c)) {
      if (r.IDNGTV[static_cast<size_t>(k) - 1] == 1) {
        F1<int> ia(C.AMGHIERIDX.IA(k).data());
        Alloc1<T>& a = AmgPrec<T>::values(C).A(k);
        for (int p = ia(1); p < ia(c.N + 1); ++p) a(p) = -a(p);
      }
      coarsenComponent(c);
    }
    c.ISTRFP.release();
    c.ICLR.release();
    if (c.liveThreads == shares.of(k)) c.liveThreads = nullptr;
  }
  shares.ended(k);
  if (c.IDERROR == kApamgAllocFailed) failed.store(true, std::memory_order_relaxed);
}

int priority(int e) {
  switch (e) {
    case kApamgAllocFailed:
      return 3;
    case kApamgNotSuitable:
      return 2;
    case 1:
      return 1;
    default:
      return 0;
  }
}

// The tables of the first coarsened component into the context's ESTR/ESDP.
template <class T>
void copyTables(const ComponentRegion<T>& r, const std::array<std::vector<T>, 6>& estr,
                const std::array<std::vector<T>, 6>& esdp) {
  HierValuesGroup<T>& V = AmgPrec<T>::values(amgContext());
  for (int k = 1; k <= r.NSYS; ++k) {
    if (r.comp[static_cast<size_t>(k) - 1].attempts == 0) continue;
    const std::vector<T>& e = estr[static_cast<size_t>(k) - 1];
    const std::vector<T>& d = esdp[static_cast<size_t>(k) - 1];
    for (int64_t i = 1; i <= std::min<int64_t>(V.ESTR.size(), std::ssize(e)); ++i)
      V.ESTR(i) = e[static_cast<size_t>(i) - 1];
    for (int64_t i = 1; i <= std::min<int64_t>(V.ESDP.size(), std::ssize(d)); ++i)
      V.ESDP(i) = d[static_cast<size_t>(i) - 1];
    return;
  }
}

}  // namespace

template <class T>
void setupComponents(ComponentRegion<T>& r, int& IDERROR, T& CMPLXMX, T& CMPLXSMX,
                     typename AmgPrec<T>::Sizing& FACIAW) {
  F1<const int> IPORD(amgContext().AMGPARTN.IPORD.data());
  // Each component's own tables; its error word starts clear.
  std::array<std::vector<T>, 6> estr, esdp;
  for (int k = 1; k <= r.NSYS; ++k) {
    ComponentCoarsening<T>& c = r.comp[static_cast<size_t>(k) - 1];
    const size_t n = static_cast<size_t>(std::max(c.NLEVMX, 3));
    estr[static_cast<size_t>(k) - 1].assign(n, T(0));
    esdp[static_cast<size_t>(k) - 1].assign(n, T(0));
    c.ESTR = estr[static_cast<size_t>(k) - 1].data();
    c.ESDP = esdp[static_cast<size_t>(k) - 1].data();
    c.IDERROR = 0;
    c.FACIAW = FACIAW;
    c.k = k;
    c.NSYS = r.NSYS;
  }
  std::atomic<bool> failed{false};
  const bool single = static_cast<bool>(r.single);
  // A single section of two threads borrows the second from the component with most threads
  // (the first among equals), when it has two or more.
  std::array<int, 6> start = r.NTHSTUP;
  int singleThreads = single ? 1 : 0;
  if (single && r.singleTakesTwo) {
    const auto lender = std::max_element(start.begin(), start.begin() + r.NSYS);
    if (*lender >= 2) {
      --*lender;
      singleThreads = 2;
    }
  }
  ThreadShares shares(start, r.NSYS, singleThreads);
  int singleError = 0;
  {
    // The components' own regions nest inside this one; one thread more than components
    // serves the single section at once, and one more takes up its tasks.
    OmpStateGuard guard;
    omp_set_max_active_levels(std::max(omp_get_max_active_levels(), 2));
    const int team = std::max(1, std::min(r.NTHREAD, r.NSYS + singleThreads));
#pragma omp parallel num_threads(team)
    {
#pragma omp for schedule(static) nowait
      for (int j = 1; j <= r.NSYS; ++j) oneComponent(r, IPORD(j), failed, shares);
      if (single) {
#pragma omp single
        {
          if (!failed.load(std::memory_order_relaxed))
            r.single(singleError, singleThreads, [&shares] { shares.spare(); });
          shares.singleEnded();
          if (singleError == kApamgAllocFailed) failed.store(true, std::memory_order_relaxed);
        }
      }
    }
  }
  copyTables<T>(r, estr, esdp);
  int merged = IDERROR, rank = -1;
  if (singleError == kApamgAllocFailed) {
    merged = singleError;
    rank = priority(singleError);
  }
  for (int k = 1; k <= r.NSYS; ++k) {
    const ComponentCoarsening<T>& c = r.comp[static_cast<size_t>(k) - 1];
    if (c.N <= 0) continue;
    int e = c.IDERROR;
    if (e != kApamgAllocFailed && c.regrown) e = 1;
    const bool says = e != 0 || c.ISTUP == kStatNotSuitable;
    if (says && priority(e) > rank) {
      rank = priority(e);
      merged = e;
    }
    CMPLXMX = std::max(CMPLXMX, c.CMPLXMX);
    CMPLXSMX = std::max(CMPLXSMX, c.CMPLXSMX);
    FACIAW = std::max(FACIAW, c.FACIAW);
  }
  IDERROR = merged;
}

template void setupComponents<float>(ComponentRegion<float>&, int&, float&, float&, float&);
template void setupComponents<double>(ComponentRegion<double>&, int&, double&, double&,
                                      double&);

}  // namespace amg
