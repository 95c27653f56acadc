// The interior and boundary row lists of every level of a component.
#include "partitions/bplists.h"

#include <algorithm>
#include <string>

#include "front/context.h"
#include "partitions/levelwork.h"
#include "partitions/marking.h"

namespace amg {

ComponentMarks componentMarks(const CoarseLocals& W, int b) {
  ComponentMarks M;
  for (int k = 1; k <= kCoarseLevels; ++k) M.set(k, &W.NPC(k)(1, b), W.IDC(k, b).data());
  return M;
}

namespace {

// The work arrays of one component's lists; released when the builder returns.
struct ListWork {
  Alloc1<int32_t> NGPF, IDGP;
  LevelWork lists;
};

// Marks the fine level (N rows of the pattern IA, JA numbered from 1) with the partition IDPART
// and lists it into the work lists; NGPF keeps the counts.
bool fineLevel(const std::string& who, const int& N, const int* IA, const int* JA,
               const int* IDPART, ListWork& w, const ListControls& C, int& IDERROR) {
  if (!allocChecked(w.NGPF, C.NSLOT, who + " NGPF", C.ITERINF, IDERROR)) return false;
  if (!allocChecked(w.IDGP, N, who + " IDGP", C.ITERINF, IDERROR)) return false;
  MARKBNDPT(IA, JA, N, w.IDGP.data(), w.NGPF.data(), IDPART, C.NP, C.NSLOT);
  if (!w.lists.list(who + " IDTMP IDTMPL", w.NGPF.data(), w.IDGP.data(), N, C.NP, C.NSLOT,
                    C.ITERINF, IDERROR))
    return false;
  w.IDGP.release();
  return true;
}

// Re-creates and fills the lists of component b from the fine level's lists in w and the
// marked coarse levels. Listing stops at the first level with NROWLIM rows or fewer.
void componentPass(const std::string& who, int b, int nF, const int* IMXA0_,
                   const int* IMNA0_, const ComponentMarks& M, ListWork& w,
                   const ListControls& C, int& IDERROR) {
  AmgPartnGroup& P = amgContext().AMGPARTN;
  F1<const int> IMXA0(IMXA0_), IMNA0(IMNA0_), LVCC(C.LVCC);
  std::array<ListLevel, 6> lev;
  lev[0] = {1, nF, 1, w.NGPF.data(), w.IDGP.data(), C.NROWLIM < nF};
  bool listed = lev[0].listed;
  for (int k = 1; k <= kCoarseLevels; ++k) {
    const int L = LVCC(k);
    const int rows = IMXA0(L) - IMNA0(L) + 1;
    listed = listed && rows > C.NROWLIM;
    lev[static_cast<size_t>(k)] = {L, rows, IMNA0(L), M.npc(k), M.idc(k), listed};
  }
  const ListArrays A{P.NBP(b), P.IDBP(b), P.NBPL(b), P.IDBPL(b), P.NMAX,
                     "NBP", "IDBP", "NBPL", "IDBPL", "NMAX"};
  listComponent(who, b, A, lev, false, w.lists, C.NLEV, C.NP, C.NSLOT, C.ITERINF, IDERROR);
}

}  // namespace

void ANBPIDBP01(const int& IB, const int& N, const int* IA, const int* JA, const int* IMXA01,
                const int* IMNA01, const ComponentMarks& M, const int* IDGPSYS,
                const ListControls& C, int& IDERROR) {
  const std::string who = "ANBPIDBP01";
  ListWork w;
  if (!fineLevel(who, N, IA, JA, IDGPSYS, w, C, IDERROR)) return;
  if (IB != 1) return;
  componentPass(who, IB, N, IMXA01, IMNA01, M, w, C, IDERROR);
}

void ANBPIDBP(const int& IB, const HierComponent& H, const ComponentMarks& M,
              const int* IDGPSYS, const ListControls& C, int& IDERROR) {
  const std::string who = "ANBPIDBP";
  F1<const int> IMXA0(H.IMXA0), IMNA0(H.IMNA0), IDGP(IDGPSYS);
  const int n = IMXA0(1) - IMNA0(1) + 1;
  Alloc1<int32_t> BKPGRAPH;
  if (!allocChecked(BKPGRAPH, n, who + " BKPGRAPH", C.ITERINF, IDERROR)) return;
  if (C.NSYS == 1) {
    for (int i = 1; i <= n; ++i) BKPGRAPH(i) = IDGP(i);
  } else {
    F1<const int> ID(H.ID);
    for (int i = 1; i <= n; ++i) BKPGRAPH(i) = IDGP(ID(i));
  }
  ListWork w;
  {
    LoweredEnd end(H, 1);
    if (!fineLevel(who, n, &H.IA(1), &H.JA(1), BKPGRAPH.data(), w, C, IDERROR)) return;
  }
  BKPGRAPH.release();
  componentPass(who, IB, n, H.IMXA0, H.IMNA0, M, w, C, IDERROR);
}

void ANBPIDBPDRV(const HierComponents& H, const CoarseLocals& W,
                 const int* IDGPSYS, const ListControls& C, int& IDERROR) {
  for (int b = 1; b <= std::min(C.NSYS, 6); ++b) {
    const HierComponent& h = H(b);
    if (componentTakesPart(C.NP, h.status))
      ANBPIDBP(b, h, componentMarks(W, b), IDGPSYS, C, IDERROR);
    if (IDERROR == kApamgAllocFailed) return;
  }
}

}  // namespace amg
