// The coarse-level partition driver and the partitions by inheritance.
#include "partitions/coarsegp.h"

#include <omp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "partitions/bplists.h"
#include "partitions/graph.h"
#include "partitions/levelwork.h"

namespace amg {

namespace {

constexpr int kSerialRows = 10000;

std::string vectorLabel(int k, int b) {
  return "COARSEGP BKPGRAC" + std::to_string(k) + "B" + std::to_string(b);
}

// The three level lists of the set-ups, with NLEV their last level.
bool knownLevels(const CoarseControls& C) {
  static const int kPatterns[3][5] = {{2, 3, 4, 5, 6}, {3, 4, 5, 6, 7}, {3, 5, 7, 9, 11}};
  F1<const int> LVCC(C.LVCC);
  for (const auto& pat : kPatterns) {
    F1<const int> P(pat);
    bool same = C.NLEV == P(5);
    for (int k = 1; k <= kCoarseLevels; ++k) same = same && LVCC(k) == P(k);
    if (same) return true;
  }
  return false;
}

// Runs STEP(b, k, L, rows) for every coarse level k of every taking-part component b that has
// more than NROWLIM rows, after storing NSLC<k>(b) = rows; false as soon as a step fails.
template <class Step>
bool forQualifyingLevels(const CoarseControls& C, const HierComponents& H, Step step) {
  F1<const int> LVCC(C.LVCC);
  for (int b = 1; b <= C.NSYS; ++b) {
    const HierComponent& h = H(b);
    if (!componentTakesPart(C.NP, h.status)) continue;
    F1<const int> IMNA0(h.IMNA0), IMXA0(h.IMXA0);
    for (int k = 1; k <= kCoarseLevels; ++k) {
      const int L = LVCC(k);
      const int rows = IMXA0(L) - IMNA0(L) + 1;
      F1<int>(C.NSLC.at(static_cast<size_t>(k) - 1))(b) = rows;
      if (rows > C.NROWLIM && !step(b, k, L, rows)) return false;
    }
  }
  return true;
}

// Phase 1 by inheritance: coarse level 1 from the whole-system partition, each later level
// from the one before it. False after a failure (IDERROR 2001).
bool inheritParts(const CoarseControls& C, const HierComponents& H, CoarseLocals& W,
                  int& IDERROR) {
  F1<const int> LVCC(C.LVCC);
  const int* source = C.NP == C.NPGP ? C.GPGRAPH : C.GPGRAPH2;
  return forQualifyingLevels(C, H, [&](int b, int k, int L, int rows) {
    const HierComponent& h = H(b);
    F1<const int> IMNA0(h.IMNA0), IMXA0(h.IMXA0), IWF(h.IWF);
    const int nF = IMXA0(1) - IMNA0(1) + 1;
    Alloc1<int32_t>& TMP = W.BKPGRACTMP;
    int f = 1;
    if (k == 1) {
      if (!allocChecked(TMP, nF, "COARSEGP BKPGRACTMP", C.ITERINF, IDERROR)) return false;
      F1<const int> GP(C.NSYS < 2 ? C.GPGRAPH : source);
      if (C.NSYS < 2) {
        for (int i = 1; i <= nF; ++i) TMP(i) = GP(i);
      } else {
        F1<const int> ID(h.ID);
        for (int i = 1; i <= nF; ++i) TMP(i) = GP(ID(i));
      }
    } else {
      f = LVCC(k - 1);
      const int lo = IMNA0(f), hi = IMXA0(f);
      const int ist = TMP.allocate(hi - lo + 1, "COARSEGP BKPGRACTMP", lo);
      if (ist != 0) {
        ALLOCCHK("COARSEGP BKPGRACTMP", ist, C.ITERINF);
        IDERROR = kApamgAllocFailed;
        return false;
      }
      const Alloc1<int32_t>& below = W.BKPGRAC(k - 1, b);
      assert(below.size() == hi - lo + 1);
      for (int i = 1; i <= hi - lo + 1; ++i) TMP(lo + i - 1) = below(i);
    }
    Alloc1<int32_t>& out = W.BKPGRAC(k, b);
    if (!allocChecked(out, rows, vectorLabel(k, b), C.ITERINF, IDERROR)) return false;
    const int lo = static_cast<int>(TMP.lbound()), hi = static_cast<int>(TMP.ubound());
    GRPTNOMET(lo, hi, h.IMNA0, h.IMXA0, &IWF(nF + 2), TMP.data(), out.data(), f, L, C.NTHREAD,
              C.ITERINF, IDERROR);
    if (IDERROR == kApamgAllocFailed) return false;
    TMP.release();
    assert(partsInRange(out, C.NP));
    return true;
  });
}

// Phase 1 through the partitioner: every qualifying level of every component cut on its own
// graph, all at once. A level's graph ends where its weight rows begin; the level's row starts
// are copied for that, so the hierarchy is only read.
bool cutParts(const CoarseControls& C, const HierComponents& H, CoarseLocals& W, int& IDERROR) {
  F1<const int> LVCC(C.LVCC);
  const bool oneThread = C.IOPT != nullptr && F1<const int>(C.IOPT)(2) == 1;
  std::vector<LevelCut> cuts;
  forQualifyingLevels(C, H, [&](int b, int k, int, int rows) {
    cuts.push_back({b, k, rows});
    return true;
  });
  return cutLevelsAtOnce(std::move(cuts), C.NTHREAD, oneThread, IDERROR,
                         [&](const LevelCut& c, int threads) {
    const HierComponent& h = H(c.b);
    const int L = LVCC(c.m);
    const int first = F1<const int>(h.IMNA0)(L), start = h.IA(first);
    int MEMREQ = 0, err = 0;
    Alloc1<int32_t> IA, TMP;
    if (!allocChecked(IA, c.rows + 1, "COARSEGP BKPGRACTMP", C.ITERINF, err)) return false;
    for (int i = 1; i <= c.rows; ++i) IA(i) = h.IA(first + i - 1);
    IA(c.rows + 1) = levelOwnEnd(h, L);
    if (!allocChecked(TMP, c.rows, "COARSEGP BKPGRACTMP", C.ITERINF, err)) return false;
    KMETBK(c.rows, first, start, IA.data(), &h.JA(start), IA(c.rows + 1) - start, TMP.data(),
           C.NP, threads, MEMREQ, C.ITERINF, err, C.IOPT);
    if (err == kApamgAllocFailed) return false;
    return keepParts(TMP, W.BKPGRAC(c.m, c.b), vectorLabel(c.m, c.b), C.NP, C.ITERINF, err);
  });
}

// Phase 3: the row lists of every taking-part component.
void listParts(const CoarseControls& C, const HierComponents& H, const CoarseLocals& W,
               int& IDERROR) {
  ListControls LC;
  LC.NSYS = C.NSYS;
  LC.NP = C.NP;
  LC.NTHREAD = C.NTHREAD;
  LC.LVCC = C.LVCC;
  LC.NLEV = C.NLEV;
  LC.NROWLIM = C.NROWLIM;
  LC.ITERINF = C.ITERINF;
  if (C.NSYS >= 2) {
    ANBPIDBPDRV(H, W, C.NP == C.NPGP ? C.GPGRAPH : C.GPGRAPH2, LC, IDERROR);
    return;
  }
  if (!componentTakesPart(C.NP, H(1).status)) return;
  LC.NP = C.NPGP;
  const ComponentMarks M = componentMarks(W, 1);
  if (C.IHALFMX != 1 && C.IFINEDP == 1) {
    ANBPIDBP01(1, C.NEQ1, C.IASYS, C.JASYS, H(1).IMXA0, H(1).IMNA0, M, C.GPGRAPH, LC, IDERROR);
  } else {
    ANBPIDBP(1, H(1), M, C.GPGRAPH, LC, IDERROR);
  }
}

}  // namespace

void GRPTNOMET(const int& LO, const int& HI, const int* IFIRST_, const int* ILAST_,
               const int* MAP_, const int* IN_, int* OUT_, const int& F, const int& L,
               const int& NTHR, const int& ITERINF, int& IDERROR) {
  F1<const int> IFIRST(IFIRST_), ILAST(ILAST_);
  BoundedView<const int> IN(IN_, LO, HI);
  F1<int> OUT(OUT_);
  // The map is read at concatenated rows of the coarse levels, which begin after the fine
  // level: MAP(j) for j > n_F.
  F1<const int> MAP(MAP_);
  const int f1 = IFIRST(L), l1 = ILAST(L);
  const bool parallel = l1 - f1 >= kSerialRows;
  const int team = parallel ? std::max(1, NTHR) : 1;
  if (L == F + 1) {
#pragma omp parallel for schedule(static) num_threads(team) if (parallel)
    for (int j = f1; j <= l1; ++j) OUT(j - f1 + 1) = IN(MAP(j));
    return;
  }
  if (L != F + 2) return;
  const int f0 = IFIRST(L - 1), l0 = ILAST(L - 1);
  Alloc1<int32_t> GRAPHTMP;
  const int ist = GRAPHTMP.allocate(l0 - f0 + 1, "GRPTNOMET GRAPHTMP", f0);
  if (ist != 0) {
    ALLOCCHK("GRPTNOMET GRAPHTMP", ist, ITERINF);
    IDERROR = kApamgAllocFailed;
    return;
  }
#pragma omp parallel num_threads(team) if (parallel)
  {
#pragma omp for schedule(static)
    for (int j = f0; j <= l0; ++j) GRAPHTMP(j) = IN(MAP(j));
#pragma omp for schedule(static)
    for (int j = f1; j <= l1; ++j) OUT(j - f1 + 1) = GRAPHTMP(MAP(j));
  }
}

void COARSEGP(const CoarseControls& C, const HierComponents& H0, int& IDERROR) {
  assert(C.NSYS <= 6);
  const bool known = knownLevels(C);
  assert(known);
  if (!known) return;
  // Component 1's pattern with its own index ranges.
  HierComponents H = H0;
  H(1).IA = H0(1).IA.rebound(C.IA1LB, C.IA1UB);
  H(1).JA = H0(1).JA.rebound(C.JA1LB, C.JA1UB);

  CoarseLocals W;
  const bool inherit = C.NSYS < 2 || (C.IOPT != nullptr && F1<const int>(C.IOPT)(1) != 0);
  if (!(inherit ? inheritParts(C, H, W, IDERROR) : cutParts(C, H, W, IDERROR))) return;
  if (!markCoarseLevels(C, H, W, IDERROR)) return;
  listParts(C, H, W, IDERROR);
  // The local arrays go with W, on every return.
}

}  // namespace amg
