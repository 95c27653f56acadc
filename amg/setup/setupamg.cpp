// The multigrid set-up driver of both families.
#include "setup/setupamg.h"

#include <omp.h>

#include <algorithm>
#include <string>

#include "front/screen.h"
#include "kernels/sizecheck.h"
#include "partitions/shares.h"
#include "partitions/wholepart.h"
#include "setup/appmtx.h"
#include "setup/compregion.h"
#include "setup/finegraph.h"
#include "setup/levelsplit.h"
#include "setup/partsteps.h"
#include "setup/recovery.h"
#include "setup/storage.h"

namespace amg {

namespace {

constexpr int kPartLimit = 128;
constexpr int kPartSlots = kPartLimit + 1;  // NGP(129) counts the boundary rows

size_t at(int k) { return static_cast<size_t>(k) - 1; }

SetupTimes& times() {
  static SetupTimes t;
  return t;
}

// Adds the seconds since the last mark to a stage.
class StageClock {
 public:
  void mark(double& stage) {
    const double now = omp_get_wtime();
    stage += now - last_;
    last_ = now;
  }
  void restart() { last_ = omp_get_wtime(); }

 private:
  double last_ = omp_get_wtime();
};

// Entry checks: a transfer mode or a component count the set-up cannot work with is rejected
// before anything is touched.
template <class T>
bool entryAccepted(SetupAmgArgs<T>& X) {
  if (X.NSYS < 1 || X.NSYS > 6) {
    X.IDERROR = kApamgBadNsys;
    if (X.ITERINF != -99)
      screenText(familyLabel<T>("SETUPAMG: NSYS = " + std::to_string(X.NSYS) +
                                " IS OUTSIDE 1 .. 6 (IDERROR=601)"));
    return false;
  }
  if (X.ITRMOD < 0 || X.ITRMOD > 2) {
    X.IDERROR = kApamgBadTransferMode;
    if (X.ITERINF != -99)
      screenText(familyLabel<T>("SETUPAMG: TRANSFER MODE ITRMOD = " + std::to_string(X.ITRMOD) +
                                " IS OUTSIDE 0 .. 2 (IDERROR=522)"));
    return false;
  }
  return true;
}

// Level-1 matrices of every component, then the pattern copy of the largest one for the
// whole-system partition.
template <class T>
void level1Matrices(SetupAmgArgs<T>& X, SetupLocals<T>& L) {
  using S = typename AmgPrec<T>::Sizing;
  const auto six = [](auto& a) {
    return Six<std::remove_reference_t<decltype(a[0])>>(a[0], a[1], a[2], a[3], a[4], a[5]);
  };
  const auto csix = [](const std::array<int, 6>& a) {
    return Six<const int>(a[0], a[1], a[2], a[3], a[4], a[5]);
  };
  const Level1Groups<S> G{csix(X.NEQ),     csix(X.NNZC),    csix(X.NNZF),   six(X.NNZB),
                          six(X.NNZH),     six(X.NROWT),    six(X.NNZT),    six(L.LBA),
                          six(L.CMPLXLM),  six(L.CSCAL),    six(L.STATUS)};
  // The double family's single-thread form copies component 1's pattern itself.
  const bool singleForm =
      std::is_same_v<T, double> && X.IOPT != nullptr && F1<const int>(X.IOPT)(2) != 0;
  const SingleThreadForm single{L.KMAX, L.MAXN, L.NNZMAX, X.NPGLB, singleForm ? 1 : 0};
  const int i1d = AmgPrec<T>::kLevel1Outside ? X.I1D : 0;
  GENAPPMTX<T>(X.A, X.IA, X.JA, X.IU, X.REVLOPT, X.FACIA, X.NSYS, X.IHALFMX, X.NMINCRS,
               X.NTEAM1, i1d, X.IPOSCPL, X.N, X.NNZ, G, L.LBIA1,
               std::is_same_v<T, double> ? &single : nullptr, X.ITERINF);
  // GENAPPMTX decides the form: the component's arrays start behind the double level 1.
  L.level1Outside = X.NSYS == 1 && L.LBA[0] > 1;
  mergeStatus(G.STATUS, X.NSYS, X.IDERROR);
  if (X.IDERROR == kApamgAllocFailed || singleForm) return;
  AIAIIJAII(X.NSYS, X.NPGLB, L.MAXN, L.KMAX, L.NNZMAX, csix(X.NEQ), csix(X.NNZB),
            csix(L.STATUS), X.NTHREAD, X.ITERINF, X.IDERROR);
}

// The boundary block of the whole-system partition for upper-half storage.
template <class T>
void boundaryBlock(SetupAmgArgs<T>& X, int& err) {
  AmgContext& C = amgContext();
  GENCGMTRXABK(X.A, X.IA, X.JA, X.N, C.JSGRAPH.IDGPL.data(), C.JSGRAPH.NGP(kPartSlots), X.NPGLB,
               X.ITERINF, err);
}

// One component in upper-half storage: the row lists of the product from GPGRAPH (IMVPROD 8)
// and their boundary block. A diagonal system couples no rows: neither is built.
template <class T>
void oneHalfStorage(SetupAmgArgs<T>& X, SetupLocals<T>& L, int& err) {
  const F1<const int> IA(X.IA);
  if (X.IHALFMX != 1 || IA(X.N + 1) - IA(1) == X.N) return;
  GLGRPHPART1(X.IA, X.JA, X.NODENO, X.N, X.IMVPROD, X.NPGLB, kPartSlots, L.GPGRAPH.data(),
              X.ITERINF, err);
  if (err != kApamgAllocFailed) boundaryBlock(X, err);
}

// A diagonal component: the partitioner's graph of the system pattern into NPGLB parts (no
// level 1 and no coarsening to run beside).
template <class T>
bool onePartition(SetupAmgArgs<T>& X, SetupLocals<T>& L, int& err) {
  const int iaddcpl =
      X.IHALFMX == 1 || (X.IOPT != nullptr && F1<const int>(X.IOPT)(1) == 1) ? 1 : 0;
  const int nnz = F1<const int>(X.IA)(X.N + 1) - 1;
  const int one = 1;
  FineGraph G;
  int done = 0;
  return FINEGRAPHINPUT<T>(X.N, nnz, X.IA, X.JA, iaddcpl, one, G, X.ITERINF, err) &&
         FINEPARTITION<T>(X.N, X.NPGLB, G, L.GPGRAPH, done, X.ITERINF, err);
}

// The single section of the component region: the whole-system partition of the matrix from
// the largest component's pattern and, for upper-half storage, its boundary block. THREADS
// build the pattern's graph; a second partition is a task for a thread of the region.
template <class T>
void wholeSystemPartition(SetupAmgArgs<T>& X, SetupLocals<T>& L, int& err, int THREADS,
                          const std::function<void()>& SPARE = {}) {
  if (X.NPGLB < 2) return;
  const std::string label = familyLabel<T>("SETUPAMG GPGRAPH GPGRAPH2");
  L.GPGRAPH.release();
  L.GPGRAPH2.release();
  const bool ok = allocChecked(L.GPGRAPH, X.N, label, X.ITERINF, err) &&
                  allocChecked(L.GPGRAPH2, X.NPGLB == X.NPLEV ? 1 : X.N, label, X.ITERINF, err);
  AmgContext& C = amgContext();
  if (ok && X.NSYS == 1) {
    if (onePartition(X, L, err)) oneHalfStorage(X, L, err);
  } else if (ok) {
    // The boundary block needs the first partition's row lists only: it is built while the
    // second partition may still run.
    GLGRPHPART(L.KMAX, X.IA, X.JA, C.AMGPATTERN.IAII.data(), C.AMGPATTERN.JAII.data(),
               L.NNZMAX, X.NODENO, X.N, L.MAXN, X.NSYS, X.IHALFMX, THREADS, X.IMVPROD, X.NPGLB,
               X.NPLEV, kPartSlots, L.GPGRAPH.data(), L.GPGRAPH2.data(), X.ITERINF, err, X.IOPT,
               [&X](int& e) {
                 if (X.IHALFMX == 1) boundaryBlock(X, e);
               },
               SPARE);
  }
  C.AMGPATTERN.IAII.release();
  C.AMGPATTERN.JAII.release();
}

// The partitioner's input of the only component's level-1 pattern; the missing transposes are
// added for a solver whose matrix need not be symmetric (IOPT(1) = 1).
template <class T>
bool fineGraphInput(SetupAmgArgs<T>& X, FineGraph& G) {
  AmgHierIdxGroup& H = amgContext().AMGHIERIDX;
  const int iaddcpl = X.IOPT != nullptr && F1<const int>(X.IOPT)(1) == 1 ? 1 : 0;
  return FINEGRAPHINPUT<T>(X.N, X.NNZB[0], H.IA(1).data(), H.JA(1).data(), iaddcpl, X.NTHREAD, G,
                           X.ITERINF, X.IDERROR);
}

// The double-finest form after the coarsening: IA1 again from row N1+1 (a row regrowth
// reallocates it from 1, level 2 still at element N1+1), then the coarsest factors: from the
// system matrix when level 1 is the only level, else from A1/IA1/JA1 through the two offsets.
// No level split: the mixed cycle sweeps whole rows.
template <class T>
void coarsestOutside(SetupAmgArgs<T>& X, SetupLocals<T>& L) {
  AmgContext& C = amgContext();
  AmgHierIdxGroup& H = C.AMGHIERIDX;
  const int n1 = X.NEQ[0];
  Alloc1<int32_t>& IA1 = H.IA(1);
  if (X.ISTUP[0] < -109) return;
  if (IA1.lbound() != n1 + 1) {
    const int64_t ub = IA1.ubound();
    Alloc1<int32_t> moved;
    const std::string label = familyLabel<T>("SETUPAMG IA1");
    if (!allocChecked(moved, ub - n1, label, X.ITERINF, X.IDERROR)) return;
    for (int64_t i = n1 + 1; i <= ub; ++i) moved(i - n1) = IA1(i);
    if (!allocBounds(IA1, n1 + 1, static_cast<int>(ub), label, X.ITERINF, X.IDERROR)) return;
    for (int64_t i = n1 + 1; i <= ub; ++i) IA1(i) = moved(i - n1);
  }
  if (X.LUFLAG[0] == 1) return;
  int izpiv = 0;
  const int k = 1, unread = 0, ioffe = L.LBA[0] - 1, ioffr = n1;
  if (X.NLEV[0] <= 1)
    DCMLUDECOMP(X.A, X.IA, X.JA, H.IMNA0(1).data(), H.IMXA0(1).data(), X.ISTUP[0], X.NLEV[0], k,
                izpiv, X.ITERINF, X.IDERROR);
  else
    SCMLUDECOMP1D(AmgPrec<float>::values(C).A(1).data(), IA1.data(), H.JA(1).data(),
                  H.IMNA0(1).data(), H.IMXA0(1).data(), X.ISTUP[0], X.NLEV[0], k, ioffe, unread,
                  ioffr, unread, izpiv, X.ITERINF, X.IDERROR);
  if (izpiv > 0) X.LUFLAG[0] = 1;
}

// Every component, one or several: ranking, the region, size estimates, level split and coarsest
// factors.
template <class T>
void setupSideBySide(SetupAmgArgs<T>& X, SetupLocals<T>& L) {
  AmgContext& C = amgContext();
  Alloc1<int32_t> NTHSTUP;
  if (!allocChecked(NTHSTUP, 6, familyLabel<T>("SETUPAMG NTHSTUP"), X.ITERINF, X.IDERROR))
    return;
  // An absent component ranks last with the size 0.
  std::array<int, 6> size{};
  for (int k = 1; k <= X.NSYS; ++k)
    size[at(k)] = componentRows(k, X.NSYS, X.NEQ[at(k)]) == 0 ? 0 : X.NNZB[at(k)];
  NTHBKORD(X.NSYS, X.NTHREAD, NTHSTUP.data(), C.AMGPARTN.IPORD.data(), size[0], size[1],
           size[2], size[3], size[4], size[5]);

  ComponentRegion<T> r;
  r.NSYS = X.NSYS;
  r.NTHREAD = X.NTHREAD;
  r.A = X.A;
  r.IA = X.IA;
  for (int k = 1; k <= X.NSYS; ++k) {
    const size_t i = at(k);
    r.NTHSTUP[i] = NTHSTUP(k);
    r.IDNGTV[i] = X.IDNGTV != nullptr ? F1<const int>(X.IDNGTV)(k) : 0;
    ComponentCoarsening<T>& c = r.comp[i];
    c.N = componentRows(k, X.NSYS, X.NEQ[i]);
    r.diagonal[i] = c.N > 0 && X.NEQ[i] == X.NNZF[i];
    c.NNZ = X.NNZB[i];
    c.LBA = L.LBA[i];
    if (k == 1 && L.level1Outside) {
      // Level 1 is the system matrix: its entries end where A1/JA1 begin.
      c.NNZ = L.LBA[i] - 1;
      c.fine = FineLevel1D{X.A, X.IA, X.JA};
      r.IDNGTV[i] = 0;  // the system matrix is smoothed as it is
    }
    c.ISTRAT = X.ISTRAT;
    c.IPOSCPL = X.IPOSCPL;
    c.ITRMOD = X.ITRMOD;
    c.IFFMOD = X.IFFMOD;
    c.NMINLST = X.NMINLST;
    c.NLEVMX = X.NLEVMX;
    c.ITERINF = X.ITERINF;
    c.IOPT = X.IOPT;
    c.CSCAL = L.CSCAL[i];
    c.CMPLXLM = L.CMPLXLM[i];
    c.NNZT = X.NNZT[i];
    c.NROWT = X.NROWT[i];
    c.REVLOPT = X.REVLOPT;
    c.FACIA = X.FACIA;
    c.MULIWF = X.MULIWF;
    c.IMAPOFF = X.IMAPOFF[i];
    c.NMINCRS = X.NMINCRS;
    c.LUFLAG = X.LUFLAG[i];
    c.NLEV = X.NLEV[i];
    c.ISTUP = 0;
    c.ISTOPLV = 0;
  }
  // One component with parts: its fine-level partition beside the coarsening of the first
  // levels (up to the pause level 2, or 3 when the transfer mode has injection levels), on one
  // thread of a two-thread region; the coarsening goes on with every thread after it. The
  // input is prepared first. With the overlap switched off the partition comes first, then the
  // coarsening.
  ComponentCoarsening<T>& first = r.comp[0];
  FineOverlap o{L.GPGRAPH};
  const bool fine =
      X.NSYS == 1 && X.NPGLB >= 2 && first.N > 0 && !r.diagonal[0] && !L.level1Outside;
  StageClock clock;
  if (X.NSYS == 1) r.NTHSTUP[0] = X.NPGLB >= 2 ? X.NTHREAD : 1;
  if (fine) {
    if (!fineGraphInput(X, o.graph)) return;
    o.N = X.N;
    o.NPGLB = X.NPGLB;
    o.STOPLV = X.ITRMOD == 0 ? 2 : 3;
    if (X.IOVERLAP == 1) {
      first.runPass = [&o](ComponentCoarsening<T>& c) { return OVERLAPPASS(c, o); };
    } else {
      clock.restart();
      FINEPARTITION<T>(o.N, o.NPGLB, o.graph, o.GPGRAPH, o.DONE, X.ITERINF, X.IDERROR);
      clock.mark(times().partition);
      if (X.IDERROR == kApamgAllocFailed) return;
    }
  } else if (L.level1Outside) {
    // The partition reads the system pattern, which the coarsening of this form sorts in its
    // rows: it comes first.
    wholeSystemPartition(X, L, X.IDERROR, 1);
    if (X.IDERROR == kApamgAllocFailed) return;
  } else {
    r.single = [&X, &L](int& err, int threads, const std::function<void()>& spare) {
      wholeSystemPartition(X, L, err, threads, spare);
    };
    r.singleTakesTwo = X.NPGLB >= 2 && X.NPLEV >= 2 && X.NPLEV != X.NPGLB;
  }
  // The region works on copies of the factors; the one-component set-up hands them back.
  typename AmgPrec<T>::Sizing faciaw = X.FACIAW;
  clock.restart();
  setupComponents(r, X.IDERROR, X.CMPLXMX, X.CMPLXSMX, faciaw);
  clock.mark(times().region);
  if (X.IOVERLAP == 1) {
    times().partition += o.sectionSeconds[0];
    times().paused += o.sectionSeconds[1];
  }
  if (X.NSYS == 1) {
    // The only component raises the caller's factors (they carry over to the next solve), and
    // one not suitable for multigrid stops the set-up.
    X.REVLOPT = first.REVLOPT;
    X.FACIA = first.FACIA;
    X.FACIAW = faciaw;
    X.MULIWF = first.MULIWF;
    X.ICPXSTP = first.ICPXSTP;
  }

  std::array<T, 6> cmplx{};
  for (int k = 1; k <= X.NSYS; ++k) {
    const size_t i = at(k);
    const ComponentCoarsening<T>& c = r.comp[i];
    if (c.N <= 0) {
      // Absent: no hierarchy and nothing to factorise; none of its arrays is read.
      X.ISTUP[i] = kStatDiagonal;
      X.NLEV[i] = 1;
      X.LUFLAG[i] = 1;
      X.NNZB[i] = 0;
      continue;
    }
    X.ISTUP[i] = c.ISTUP;
    X.NNZT[i] = c.NNZT;
    X.NROWT[i] = c.NROWT;
    X.NNZB[i] = c.NNZ;
    X.LUFLAG[i] = c.LUFLAG;
    X.NLEV[i] = c.NLEV;
    X.IMAPOFF[i] = c.IMAPOFF;
    X.NMINCRS = std::min(X.NMINCRS, c.NMINCRS);
    cmplx[i] = c.CMPLXF;
  }
  if (X.IDERROR == kApamgAllocFailed || X.ICPXSTP == kStopNotSuitable) return;
  const auto csix = [](const std::array<int, 6>& a) {
    return Six<const int>(a[0], a[1], a[2], a[3], a[4], a[5]);
  };
  BKSIZEEST<T>(Six<const T>(cmplx[0], cmplx[1], cmplx[2], cmplx[3], cmplx[4], cmplx[5]),
               csix(X.NNZB), csix(X.ISTUP), X.NSYS, C.AMGPARTN.NTHBK.data());
  for (int k = 1; k <= X.NSYS; ++k) X.NSIZE[at(k)] = C.AMGPARTN.NTHBK(k);
  const auto six = [](std::array<int, 6>& a) {
    return Six<int>(a[0], a[1], a[2], a[3], a[4], a[5]);
  };
  if (X.IOPT != nullptr && F1<const int>(X.IOPT)(2) == 1)
    for (int k = 1; k <= X.NSYS; ++k) NTHSTUP(k) = 1;
  if (L.level1Outside)
    coarsestOutside(X, L);
  else
    RCDAMG<T>(NTHSTUP.data(), X.NSYS, X.NTEAM1, X.ITRMOD, six(X.ISTUP), six(X.NLEV),
              six(X.LUFLAG), X.ITERINF, X.IDERROR, X.IOPT);
  clock.mark(times().split);
  if (fine && X.IDERROR != kApamgAllocFailed) {
    oneHalfStorage(X, L, X.IDERROR);
    clock.mark(times().tail);
  }
}

// The tail of both paths: the thread plan, the partition steps when there are parts, and the
// vectors of every level.
template <class T>
void setupTail(SetupAmgArgs<T>& X, SetupLocals<T>& L) {
  AmgContext& C = amgContext();
  const int nominal = NOMINALTHREADS(X.N);
  X.NPLEV = 0;
  NTHBKORD2(X.NSYS, X.NTHREAD, kPartLimit, C.AMGPARTN.IPORD.data(), C.AMGPARTN.NTHBK.data(),
            X.NLEFT, X.NTEAMR, X.NTHSTD, X.NTHXTR, X.NPGLB, X.NPLEV, X.IAMGPRE, nominal);
  // Without parts there is no partition data: the plan only says how many threads a
  // component's cycle runs on.
  if (X.NPGLB < 2) X.NPLEV = 1;
  X.LVPART = X.NLEVMX;
  if (X.NPLEV >= 2) {
    PartitionStepsArgs P;
    P.NSYS = X.NSYS;
    P.ITRMODE = X.ITRMOD;
    P.NPART = X.NPGLB;
    P.NTHMAX = X.NPLEV;
    P.NTHREAD = X.NTHREAD;
    P.NTHCMP = X.NTEAM1;
    P.IHALFMX = X.IHALFMX;
    P.GPGRAPH = L.GPGRAPH.data();
    P.GPGRAPH2 = L.GPGRAPH2.data();
    P.IASYS = X.IA;
    P.JASYS = X.JA;
    P.NROWLIM = X.NPARROW;
    P.NBPLIM = X.NBSMAX;
    P.NTRLIM = X.NTRLIM;
    P.N = X.NEQ;
    P.NLEV = X.NLEV;
    P.OFF = X.IMAPOFF;
    P.ISTAT = X.ISTUP;
    P.IOPT = X.IOPT;
    P.ITERINF = X.ITERINF;
    P.level1Outside = L.level1Outside && X.ISTUP[0] >= -109;
    P.A1D = X.A;
    P.JA1D = X.JA;
    PARTITIONSTEPS<T>(P, X.LVPART, X.IDERROR);
    if (X.IDERROR == kApamgAllocFailed) return;
  }
  L.GPGRAPH.release();
  L.GPGRAPH2.release();
  if constexpr (AmgPrec<T>::kLevel1Outside)
    C.AMGHIERIDX.LEVEL1D = L.level1Outside && X.ISTUP[0] >= -109 ? 1 : 0;
  HierValuesGroup<T>& V = AmgPrec<T>::values(C);
  for (int k = 1; k <= X.NSYS; ++k) {
    const std::string label = familyLabel<T>("SETUPAMG RHS# UVAL#", k);
    V.RHS(k).release();
    V.UVALK(k).release();
    if (!allocChecked(V.RHS(k), X.NROWT[at(k)], label, X.ITERINF, X.IDERROR)) return;
    if (!allocChecked(V.UVALK(k), X.NROWT[at(k)], label, X.ITERINF, X.IDERROR)) return;
  }
}

template <class T>
void setupSteps(SetupAmgArgs<T>& X, SetupLocals<T>& L) {
  AmgContext& C = amgContext();
  // Entry: clear the statuses and the shares.
  X.ISTUP.fill(0);
  X.ICPXSTP = 0;
  if constexpr (AmgPrec<T>::kLevel1Outside) C.AMGHIERIDX.LEVEL1D = 0;
  for (int k = 1; k <= std::min<int64_t>(6, C.AMGPARTN.NTHBK.size()); ++k)
    C.AMGPARTN.NTHBK(k) = 0;
  // Part count by the system's size, then the first shares.
  const int nominal = NOMINALTHREADS(X.N);
  NPARTMIN(X.NPREQ, nominal, X.NPGLB, kPartLimit);
  NTHSPLIT(X.NSYS, X.NTHREAD, kPartLimit, C.AMGPARTN.NTHBK.data(), X.NPGLB, X.NPLEV, X.IAMGPRE,
           nominal);
  BKNNZSIZE(X.IHALFMX, X.NEQ[0], X.NEQ[1], X.NEQ[2], X.NEQ[3], X.NEQ[4], X.NEQ[5], X.NPOS[0],
            X.NPOS[1], X.NPOS[2], X.NPOS[3], X.NPOS[4], X.NPOS[5], X.NNZC[0], X.NNZC[1],
            X.NNZC[2], X.NNZC[3], X.NNZC[4], X.NNZC[5], X.NNZH[0], X.NNZH[1], X.NNZH[2],
            X.NNZH[3], X.NNZH[4], X.NNZH[5], X.NNZF[0], X.NNZF[1], X.NNZF[2], X.NNZF[3],
            X.NNZF[4], X.NNZF[5], X.NNZB[0], X.NNZB[1], X.NNZB[2], X.NNZB[3], X.NNZB[4],
            X.NNZB[5], X.NNZBT);
  StageClock clock;
  level1Matrices(X, L);
  clock.mark(times().level1);
  if (X.IDERROR == kApamgAllocFailed) return;
  if (X.NPGLB >= 2) {
    const std::string label = familyLabel<T>("SETUPAMG GPGRAPH GPGRAPH2");
    if (!allocChecked(L.GPGRAPH, 1, label, X.ITERINF, X.IDERROR)) return;
    if (!allocChecked(L.GPGRAPH2, 1, label, X.ITERINF, X.IDERROR)) return;
  }
  setupSideBySide(X, L);
  if (X.IDERROR == kApamgAllocFailed || X.ICPXSTP == kStopNotSuitable) return;
  clock.restart();  // the path timed its own stages
  setupTail(X, L);
  clock.mark(times().tail);
}

}  // namespace

template <class T>
void SETUPAMG(SetupAmgArgs<T>& X) {
  times() = SetupTimes{};
  if (!entryAccepted(X)) return;
  SetupLocals<T> L;
  setupSteps(X, L);
  // The pattern copy is the set-up's own: gone on every return, also when a failure kept the
  // single section from releasing it (the next set-up allocates it afresh).
  PatternGroup& P = amgContext().AMGPATTERN;
  P.IAII.release();
  P.JAII.release();
}

const SetupTimes& lastSetupTimes() { return times(); }

template void SETUPAMG<float>(SetupAmgArgs<float>&);
template void SETUPAMG<double>(SetupAmgArgs<double>&);

void DSETUPAMG(SetupAmgArgs<double>& X) { SETUPAMG<double>(X); }
void SSETUPAMG(SetupAmgArgs<float>& X) { SETUPAMG<float>(X); }

}  // namespace amg
