// The interior and boundary row lists of every level of a component.
#include "partitions/bplists.h"

#include <algorithm>
#include <string>

#include "front/context.h"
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
  Alloc1<int32_t> NGPF, IDGP, IDTMPL;
  Alloc2<int32_t> IDTMP;
};

// Largest of 0 and COUNTS(1 .. NP).
int longestPart(const int* COUNTS_, int NP) {
  F1<const int> COUNTS(COUNTS_);
  int m = 0;
  for (int p = 1; p <= NP; ++p) m = std::max(m, COUNTS(p));
  return m;
}

// IDTMP (longest part × NP) and IDTMPL (the boundary count) for a level with these counts.
bool levelLists(const std::string& who, const int* COUNTS_, ListWork& w, const ListControls& C,
                int& IDERROR) {
  F1<const int> COUNTS(COUNTS_);
  const std::string label = who + " IDTMP IDTMPL";
  return allocChecked(w.IDTMP, longestPart(COUNTS_, C.NP), C.NP, label, C.ITERINF, IDERROR) &&
         allocChecked(w.IDTMPL, COUNTS(C.NSLOT), label, C.ITERINF, IDERROR);
}

// Marks the fine level (N rows of the pattern IA, JA numbered from 1) with the partition IDPART
// and lists it into IDTMP and IDTMPL; NGPF keeps the counts.
bool fineLevel(const std::string& who, const int& N, const int* IA, const int* JA,
               const int* IDPART, ListWork& w, const ListControls& C, int& IDERROR) {
  if (!allocChecked(w.NGPF, C.NSLOT, who + " NGPF", C.ITERINF, IDERROR)) return false;
  if (!allocChecked(w.IDGP, N, who + " IDGP", C.ITERINF, IDERROR)) return false;
  MARKBNDPT(IA, JA, N, w.IDGP.data(), w.NGPF.data(), IDPART, C.NP, C.NSLOT);
  if (!levelLists(who, w.NGPF.data(), w, C, IDERROR)) return false;
  APO8BKPARA(N, static_cast<int>(w.IDTMP.ld()), C.NSLOT, w.IDGP.data(), w.IDTMP.data(),
             w.IDTMPL.data(), C.ITERINF, IDERROR);
  if (IDERROR == kApamgAllocFailed) return false;
  w.IDGP.release();
  return true;
}

// Re-creates and fills the lists of component b from the fine level's lists in w and the
// marked coarse levels (steps A1 .. E).
void componentPass(const std::string& who, int b, int nF, const int* IMXA0_,
                   const int* IMNA0_, const ComponentMarks& M, ListWork& w,
                   const ListControls& C, int& IDERROR) {
  AmgPartnGroup& P = amgContext().AMGPARTN;
  F1<const int> IMXA0(IMXA0_), IMNA0(IMNA0_), LVCC(C.LVCC), NGPF(w.NGPF.data());
  const int NP = C.NP, NSLOT = C.NSLOT;
  auto npc = [&](int k, int p) { return F1<const int>(M.npc(k))(p); };
  const std::string sb = std::to_string(b);

  Alloc2<int32_t>& NBP = P.NBP(b);
  Alloc2<int32_t>& IDBP = P.IDBP(b);
  Alloc1<int32_t>& NBPL = P.NBPL(b);
  Alloc1<int32_t>& IDBPL = P.IDBPL(b);
  NBP.release();
  IDBP.release();
  NBPL.release();
  IDBPL.release();
  if (b == 1) P.NMAX.release();

  if (!allocChecked(NBP, C.NLEV + 1, NP, who + " NBP" + sb, C.ITERINF, IDERROR)) return;
  if (b == 1 && !allocChecked(P.NMAX, 6, who + " NMAX", C.ITERINF, IDERROR)) return;
  int nmax = 0;
  for (int p = 1; p <= NP; ++p) {
    int own = NGPF(p);
    for (int k = 1; k <= kCoarseLevels; ++k) own += npc(k, p);
    nmax = std::max(nmax, own);
  }
  P.NMAX(b) = nmax;
  if (!allocChecked(IDBP, nmax, NP, who + " IDBP" + sb, C.ITERINF, IDERROR)) return;
  int nbt = NGPF(NSLOT);
  for (int k = 1; k <= kCoarseLevels; ++k) nbt += npc(k, NSLOT);
  const std::string lbl = who + " NBPL" + sb + " IDBPL" + sb;
  if (!allocChecked(NBPL, C.NLEV + 1, lbl, C.ITERINF, IDERROR)) return;
  if (!allocChecked(IDBPL, nbt, lbl, C.ITERINF, IDERROR)) return;
  // The new arrays are zero-filled.

  if (C.NROWLIM >= nF) return;
  for (int p = 1; p <= NP; ++p) {
    NBP(1, p) = 1;
    NBP(2, p) = NGPF(p) + 1;
    for (int i = 1; i <= NGPF(p); ++i) IDBP(i, p) = w.IDTMP(i, p);
  }
  NBPL(1) = 1;
  NBPL(2) = NGPF(NSLOT) + 1;
  for (int i = 1; i <= NGPF(NSLOT); ++i) IDBPL(i) = w.IDTMPL(i);

  for (int k = 1; k <= kCoarseLevels; ++k) {
    const int L = LVCC(k);
    const int rows = IMXA0(L) - IMNA0(L) + 1;
    if (rows <= C.NROWLIM) return;
    const int f = IMNA0(L);
    if (!levelLists(who, M.npc(k), w, C, IDERROR)) return;
    APO8BKPARA(rows, static_cast<int>(w.IDTMP.ld()), NSLOT, M.idc(k), w.IDTMP.data(),
               w.IDTMPL.data(), C.ITERINF, IDERROR);
    if (IDERROR == kApamgAllocFailed) return;
    if (L == 2 * k + 1) {
      // Hierarchy level 2k is stepped over: an empty range.
      for (int p = 1; p <= NP; ++p) NBP(L, p) = NBP(2 * k, p);
      NBPL(L) = NBPL(2 * k);
    }
    for (int p = 1; p <= NP; ++p) {
      NBP(L + 1, p) = NBP(L, p) + npc(k, p);
      for (int i = 1; i <= npc(k, p); ++i) IDBP(NBP(L, p) + i - 1, p) = f - 1 + w.IDTMP(i, p);
    }
    NBPL(L + 1) = NBPL(L) + npc(k, NSLOT);
    for (int i = 1; i <= npc(k, NSLOT); ++i) IDBPL(NBPL(L) + i - 1) = f - 1 + w.IDTMPL(i);
  }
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
