// The partitions of the boundary points of the smoother levels and the extended boundary points.
#include "partitions/extbound.h"

#include <algorithm>
#include <string>
#include <vector>

#include "front/context.h"
#include "partitions/graph.h"
#include "partitions/levelwork.h"

namespace amg {

namespace {

// Level m of component k (0 the fine level): its hierarchy level, first position and size.
struct BoundaryLevel {
  int L, first, n;
};
BoundaryLevel levelOf(const BoundaryControls& C, const int* NBPL_, int m) {
  F1<const int> NBPL(NBPL_), LVCC(C.LVCC);
  // The fine level is hierarchy level 1. The coarse index m goes through LVCC, because the coarse
  // levels need not be consecutive hierarchy levels.
  const int L = m == 0 ? 1 : LVCC(m);
  // NBPL needs an entry after the level's own. With NBPL(3) = 41 and NBPL(4) = 61, level 3 starts
  // at position 41 and has 20 points; equal entries give an empty level.
  return {L, NBPL(L), NBPL(L + 1) - NBPL(L)};
}

// The matrix of level m of component k: the double-fine variant keeps component 1's fine level
// apart.
struct LevelMatrix {
  BoundedView<const int> IA, JA;
};
LevelMatrix matrixOf(const BoundaryControls& C, const BoundaryComponent& b, int k, int m) {
  // Both views start at index 1 with no upper bound known, so the debug check on them covers only
  // the lower end.
  if (m == 0 && k == 1 && C.NSYS == 1 && C.IHALFMX != 1 && C.IHIER1D == 1)
    return {BoundedView<const int>(C.IA1D), BoundedView<const int>(C.JA1D)};
  return {b.IA, b.JA};
}

std::string levelName(const char* fine, const char* coarse, int m, int k) {
  // For m = 2 and k = 3, "BKPGRAC" gives BKPGRAC2B3; for m = 0, "BKPGRAFB" gives BKPGRAFB3.
  return m == 0 ? std::string(fine) + std::to_string(k)
                : std::string(coarse) + std::to_string(m) + "B" + std::to_string(k);
}

// First phase: every qualifying level of every component cut on its boundary-point matrix,
// all at once.
bool cutBoundaries(const BoundaryControls& C, const BoundaryComponents& B, BoundaryLocals& W,
                   int& IDERROR) {
  const bool oneThread = C.IOPT != nullptr && F1<const int>(C.IOPT)(2) == 1;
  std::vector<LevelCut> cuts;
  for (int k = 1; k <= std::min(C.NSYS, 6); ++k) {
    const BoundaryComponent& b = B(k);
    if (!componentTakesPart(C.NP, b.status)) continue;
    for (int m = 0; m <= kCoarseLevels; ++m) {
      const BoundaryLevel v = levelOf(C, b.NBPL, m);
      // The size is stored before the threshold test, so small levels are recorded too;
      // markBoundaries reads its coarse sizes from here.
      if (m > 0) F1<int>(C.NSLC.at(static_cast<size_t>(m) - 1))(k) = v.n;
      // The test is strict: with NBPLIM = 100, a level of 100 points is left whole and one of 101
      // is cut. markBoundaries and ANBPIDBPX apply the same limit and must stay in step with it.
      if (v.n > C.NBPLIM) cuts.push_back({k, m, v.n});
    }
  }
  return cutLevelsAtOnce(std::move(cuts), C.NTHREAD, oneThread, IDERROR,
                         [&](const LevelCut& c, int threads) {
    const BoundaryComponent& b = B(c.b);
    const BoundaryLevel v = levelOf(C, b.NBPL, c.m);
    const LevelMatrix A = matrixOf(C, b, c.b, c.m);
    Alloc1<int32_t> TMP;
    // Cuts may run side by side, so each has its own status and temporary; a failure leaves
    // through the return value, not through the shared IDERROR.
    int MEMREQ = 0, err = 0;
    if (!allocChecked(TMP, v.n, "CRSGPGSLDB BKPGRACTMP", C.ITERINF, err)) return false;
    // KMETBK gets pointers to the level's first row and first entry, while the stored numbers stay
    // absolute; v.first and e0 are the bases it subtracts. With v.first = 41 and e0 = 200, entry
    // 201 is element 2 of the passed JA, and column 45 there becomes local row 5. The entry count
    // includes the diagonals.
    const int e0 = A.IA(v.first);
    KMETBK(v.n, v.first, e0, &A.IA(v.first), &A.JA(e0), A.IA(v.first + v.n) - e0, TMP.data(),
           C.NP, threads, MEMREQ, C.ITERINF, err, C.IOPT);
    if (err == kApamgAllocFailed) return false;
    return keepParts(TMP, W.PART(c.m, c.b),
                     "CRSGPGSLDB " + levelName("BKPGRAFB", "BKPGRAC", c.m, c.b), C.NP, C.ITERINF,
                     err);
  });
}

// The qualifying levels of component k marked (one thread per component); false after a
// failed creation, reported by the thread.
bool markBoundaries(const BoundaryControls& C, const BoundaryComponent& b, int k,
                    BoundaryLocals& W, int& IDERROR) {
  for (int m = 0; m <= kCoarseLevels; ++m) {
    const BoundaryLevel v = levelOf(C, b.NBPL, m);
    // NSLC has no slot for the fine level, so that size comes from NBPL.
    const int n = m == 0 ? v.n : F1<const int>(C.NSLC.at(static_cast<size_t>(m) - 1))(k);
    // A level that passes here was also cut by cutBoundaries, so its partition vector exists.
    if (n <= C.NBPLIM) continue;
    const LevelMatrix A = matrixOf(C, b, k, m);
    const int e0 = A.IA(v.first);
    // Column k of COUNT and the vectors of component k belong to one loop iteration, so the
    // threads marking other components do not write to them.
    if (!markLevel(&A.IA(v.first), &A.JA(e0), v.first, e0, n, W.MARK(m, k), &W.COUNT(m)(1, k),
                   W.PART(m, k), C.NP, "CRSGPGSLDB " + levelName("IDFB", "IDC", m, k),
                   C.ITERINF, IDERROR))
      return false;
  }
  return true;
}

}  // namespace

void CRSGPGSLDB(const BoundaryControls& C, const BoundaryComponents& B, int& IDERROR) {
  assert(C.NSYS <= 6);
  BoundaryLocals W;
  // Marking reads the partition vectors, so all cuts must have succeeded first.
  if (!cutBoundaries(C, B, W, IDERROR)) return;

  for (int m = 0; m <= kCoarseLevels; ++m)
    for (int k = 1; k <= 6; ++k)
      if (!allocChecked(W.MARK(m, k), 1, "CRSGPGSLDB IDFB1-6 IDC1B1-6 ... IDC5B1-6", C.ITERINF,
                        IDERROR))
        return;
  // NPC1 .. NPC5, then NPF.
  for (int m : {1, 2, 3, 4, 5, 0})
    if (!allocChecked(W.COUNT(m), kNslot, 6, "CRSGPGSLDB NPC1-NPC5 NPF", C.ITERINF, IDERROR))
      return;
  const bool oneThread = C.IOPT != nullptr && F1<const int>(C.IOPT)(2) == 1;
  const int team = oneThread ? 1 : std::max(1, C.NTHMRK);
  // A parallel loop cannot be left by a return, so each thread notes its failure here and the
  // reduction combines them; the other components are still marked.
  bool failed = false;
#pragma omp parallel for schedule(static) num_threads(team) reduction(|| : failed)
  for (int k = 1; k <= C.NSYS; ++k) {
    const BoundaryComponent& b = B(k);
    if (componentTakesPart(C.NP, b.status) && !markBoundaries(C, b, k, W, IDERROR)) failed = true;
  }
  if (failed) return;
  ANBPIDBPXDRV(C, B, W, IDERROR);
}

void ANBPIDBPXDRV(const BoundaryControls& C, const BoundaryComponents& B,
                  const BoundaryLocals& W, int& IDERROR) {
  for (int k = 1; k <= std::min(C.NSYS, 6); ++k) {
    if (componentTakesPart(C.NP, B(k).status)) ANBPIDBPX(C, k, B(k).NBPL, W, IDERROR);
    // ANBPIDBPX returns nothing, so IDERROR is the only sign that its lists failed.
    if (IDERROR == kApamgAllocFailed) return;
  }
}

void ANBPIDBPX(const BoundaryControls& C, const int& K, const int* NBPL,
               const BoundaryLocals& W, int& IDERROR) {
  AmgPartnGroup& P = amgContext().AMGPARTN;
  const std::string who = "ANBPIDBPX";
  // These records point into W's counts and marks, so W must outlive their use. Levels at or below
  // the limit get a record too, with listed false, which keeps index m equal to the level number.
  std::array<ListLevel, 6> lev;
  for (int m = 0; m <= kCoarseLevels; ++m) {
    const BoundaryLevel v = levelOf(C, NBPL, m);
    lev.at(static_cast<size_t>(m)) = {v.L, v.n, v.first, &W.COUNT(m)(1, K), W.MARK(m, K).data(),
                                      v.n > C.NBPLIM};
  }
  LevelWork work;
  const ListLevel& fine = lev.front();
  // The fine level's lists (always sized from its counts; listed above the threshold).
  if (fine.listed) {
    // A failure here returns before this call has touched component K's arrays in AMGPARTN.
    if (!work.list(who + " IDTMP IDTMPL", fine.COUNTS, fine.MARKS, fine.N, C.NP, kNslot,
                   C.ITERINF, IDERROR))
      return;
  }
  // The lists go into the context's AMGPARTN group, so they remain after CRSGPGSLDB releases its
  // locals. NMAXL is one array shared by the components, unlike the other four.
  const ListArrays A{P.NBPX(K), P.IDBPX(K), P.NBPXL(K), P.IDBPXL(K), P.NMAXL,
                     "NBPX", "IDBPX", "NBPXL", "IDBPXL", "NMAXL"};
  listComponent(who, K, A, lev, true, work, C.LVMAX, C.NP, kNslot, C.ITERINF, IDERROR);
}

}  // namespace amg
