// The partition of the whole matrix, its row lists and the boundary block.
#include "partitions/wholepart.h"

#include <algorithm>
#include <string>

#include "front/context.h"
#include "kernels/fullmtx.h"
#include "partitions/graph.h"
#include "partitions/marking.h"

namespace amg {

namespace {

// An array with the lower bound LB, through the allocation check.
bool allocCheckedFrom(Alloc1<int32_t>& x, int64_t n, int64_t lb, std::string_view label,
                      const int& ITERINF, int& IDERROR) {
  const int st = x.allocate(n, label, lb);
  if (st == 0) return true;
  ALLOCCHK(label, st, ITERINF);
  IDERROR = kApamgAllocFailed;
  return false;
}

// One partition of the largest component's graph (none: no rows) into NPARTS parts, carried
// over to every equation through its node. MEMREQ is the memory request of the partitioner.
bool nodePartition(const KmetbkInput* graph, const int* INODE, int N, int NII, int KII,
                   int NTHREAD, int NPARTS, int& MEMREQ, int* GP, const int& ITERINF,
                   int& IDERROR) {
  Alloc1<int32_t> BKPGRAPH;
  if (!allocChecked(BKPGRAPH, NII, "GLGRPHPART BKPGRAPH", ITERINF, IDERROR)) return false;
  if (graph) KMETBKPART(*graph, BKPGRAPH.data(), NPARTS, NTHREAD, MEMREQ, ITERINF, IDERROR);
  if (IDERROR == kApamgAllocFailed) return false;
  NODEPARTS(NII, amgContext().AMGHIERIDX.ID(KII).data(), BKPGRAPH.data(), INODE, N, GP,
            "GLGRPHPART NPGRAPH", ITERINF, IDERROR);
  return IDERROR != kApamgAllocFailed;
}

// The row lists of a routine named ROUTINE: "<ROUTINE> IDGP NGP", "<ROUTINE> IDGPF IDGPL".
void rowLists(const std::string& ROUTINE, const int* IA, const int* JA, int N, int& IMVPROD,
              int NPW, int NMX, const int* GPGRAPH, const int& ITERINF, int& IDERROR) {
  IMVPROD = 8;
  const std::string first = ROUTINE + " IDGP NGP";
  int LDG = 0;
  PARTLISTS(IA, JA, N, NPW, NMX, GPGRAPH, {first, first, ROUTINE + " IDGPF IDGPL"}, LDG, ITERINF,
            IDERROR);
}

}  // namespace

void PARTLISTS(const int* IA, const int* JA, const int& N, const int& NPW, const int& NMX,
               const int* PART, const PartListLabels& LABELS, int& LDG, const int& ITERINF,
               int& IDERROR) {
  JsGraphGroup& G = amgContext().JSGRAPH;
  Alloc1<int32_t> IDGP;
  if (!allocChecked(IDGP, N, LABELS.idgp, ITERINF, IDERROR)) return;
  if (!allocChecked(G.NGP, NMX, LABELS.ngp, ITERINF, IDERROR)) return;
  MARKBNDPT(IA, JA, N, IDGP.data(), G.NGP.data(), PART, NPW, NMX);
  LDG = 0;
  for (int p = 1; p <= NPW; ++p) LDG = std::max(LDG, G.NGP(p));
  if (!allocChecked(G.IDGPF, LDG, NPW, LABELS.lists, ITERINF, IDERROR)) return;
  if (!allocChecked(G.IDGPL, G.NGP(NMX), LABELS.lists, ITERINF, IDERROR)) return;
  APO8BKPARA(N, LDG, NMX, IDGP.data(), G.IDGPF.data(), G.IDGPL.data(), ITERINF, IDERROR);
}

void NODEPARTS(const int& NV, const int* VEQ_, const int* PARTV_, const int* INODE_, const int& N,
               int* PART_, std::string_view LABEL, const int& ITERINF, int& IDERROR) {
  F1<const int> VEQ(VEQ_), PARTV(PARTV_), INODE(INODE_);
  F1<int> PART(PART_);
  int H = 0;
  for (int i = 1; i <= N; ++i) H = std::max(H, INODE(i));
  // Sparse node numbers: the distinct values in increasing order stand for them.
  Alloc1<int32_t> DISTINCT;
  int64_t nodes = int64_t{H} + 1;
  const bool compact = int64_t{H} > 4 * int64_t{N};
  if (compact) {
    if (!allocChecked(DISTINCT, N, LABEL, ITERINF, IDERROR)) return;
    for (int i = 1; i <= N; ++i) DISTINCT(i) = std::max(INODE(i), 0);
    std::sort(DISTINCT.data(), DISTINCT.data() + N);
    nodes = std::unique(DISTINCT.data(), DISTINCT.data() + N) - DISTINCT.data();
  }
  auto slot = [&](int i) -> int64_t {
    const int v = std::max(INODE(i), 0);
    if (!compact) return v;
    return std::lower_bound(DISTINCT.data(), DISTINCT.data() + nodes, v) - DISTINCT.data();
  };
  Alloc1<int32_t> NPGRAPH;
  if (!allocCheckedFrom(NPGRAPH, nodes, 0, LABEL, ITERINF, IDERROR)) return;
  NPGRAPH.fill(1);
  for (int v = 1; v <= NV; ++v) NPGRAPH(slot(VEQ(v))) = PARTV(v);
  for (int i = 1; i <= N; ++i) PART(i) = NPGRAPH(slot(i));
}

void GLGRPHPART(const int& KII, const int* IA, const int* JA, const int* IAII, const int* JAII,
                const int& NNZII, const int* INODE_, const int& N, const int& NII, const int& NSYS,
                const int& IHALFMX, const int& NTHREAD, int& IMVPROD, const int& NPARTS1,
                const int& NPARTS2, const int& NMX, int* GPGRAPH, int* GPGRAPH2, const int& ITERINF,
                int& IDERROR, const int* IOPT, const std::function<void(int&)>& BESIDE,
                const std::function<void()>& SECONDDONE) {
  assert(NSYS >= 2 && KII >= 1 && KII <= 6);
  assert(NPARTS1 >= 2 && NPARTS1 <= 128 && NPARTS1 < NMX);
  (void)NSYS;
  // The pattern's graph serves both partitions. The second is a task of its own: inside a
  // region a thread that has finished its work takes it up beside the first; outside one it
  // runs at once. The two read the graph and write their own vectors.
  KmetbkInput G;
  if (NII >= 1 &&
      !KMETBKGRAPH(NII, 1, 1, IAII, JAII, NNZII, NTHREAD, G, ITERINF, IDERROR, IOPT))
    return;
  const KmetbkInput* graph = NII >= 1 ? &G : nullptr;
  const bool second = NPARTS2 != NPARTS1 && NPARTS2 >= 2;
  int error2 = 0;
  if (second) {
#pragma omp task default(shared)
    {
      int memreq = -1;
      nodePartition(graph, INODE_, N, NII, KII, NTHREAD, NPARTS2, memreq, GPGRAPH2, ITERINF,
                    error2);
      if (SECONDDONE) SECONDDONE();
    }
  }
  int MEMREQ = -1;
  if (nodePartition(graph, INODE_, N, NII, KII, NTHREAD, NPARTS1, MEMREQ, GPGRAPH, ITERINF,
                    IDERROR)) {
    if (IHALFMX == 1)
      rowLists("GLGRPHPART", IA, JA, N, IMVPROD, NPARTS1, NMX, GPGRAPH, ITERINF, IDERROR);
    if (BESIDE && IDERROR != kApamgAllocFailed) BESIDE(IDERROR);
  }
#pragma omp taskwait
  if (error2 == kApamgAllocFailed) IDERROR = kApamgAllocFailed;
}

void GLGRPHPART1(const int* IA_, const int* JA, const int* /*INODE*/, const int& N, int& IMVPROD,
                 const int& NPW, const int& NMX, const int* GPGRAPH, const int& ITERINF,
                 int& IDERROR) {
  assert(NPW >= 1 && NPW <= 128 && NPW < NMX);
  F1<const int> IA(IA_);
  if (IA(N + 1) - IA(1) == N) return;  // diagonal: nothing couples two rows
  rowLists("GLGRPHPART1", IA_, JA, N, IMVPROD, NPW, NMX, GPGRAPH, ITERINF, IDERROR);
}

void GENCGMTRXABK(const double* A_, const int* IA_, const int* JA_, const int& N, const int* IDGPL_,
                  const int& NB, const int& NBLKMAX, const int& ITERINF, int& IDERROR) {
  F1<const double> A(A_);
  F1<const int> IA(IA_), JA(JA_), IDGPL(IDGPL_);
  JsGraphGroup& G = amgContext().JSGRAPH;

  // 1, 2, 3. The columns the boundary rows touch, and the marks.
  int f = JA(IA(N)), g = 0;
  for (int b = 1; b <= NB; ++b) {
    const int V = IDGPL(b);
    for (int p = IA(V); p <= IA(V + 1) - 1; ++p) {
      f = std::min(f, JA(p));
      g = std::max(g, JA(p));
    }
  }
  const int64_t span = g >= f ? int64_t{g} - f + 1 : 0;
  Alloc1<int32_t> ITMP1, ITMP2;
  if (!allocCheckedFrom(ITMP1, span, f, "GENCGMTRXABK ITMP1 ITMP2", ITERINF, IDERROR)) return;
  if (!allocCheckedFrom(ITMP2, span, f, "GENCGMTRXABK ITMP1 ITMP2", ITERINF, IDERROR)) return;
  int S = 0;
  for (int b = 1; b <= NB; ++b) {
    const int V = IDGPL(b);
    ITMP1(V) = 1;
    S += IA(V + 1) - IA(V);
    for (int p = IA(V); p <= IA(V + 1) - 1; ++p) ITMP2(JA(p)) = 1;
  }

  // 4. The local numbering of the touched rows.
  int NCG = 0;
  for (int i = f; i <= g; ++i) NCG += ITMP2(i);
  G.NBKCG = NCG;
  const int K = S + NCG - NB;
  if (!allocChecked(G.IDABKCG, NCG, "GENCGMTRXABK IDABKCG", ITERINF, IDERROR)) return;
  {
    int u = 0;
    for (int i = f; i <= g; ++i)
      if (ITMP2(i) == 1) {
        ITMP2(i) = ++u;
        G.IDABKCG(u) = i;
      }
  }

  // 5. The block in upper-half storage and local numbering.
  Alloc1<double> AH;
  Alloc1<int32_t> JAH, IAH;
  const char* halfLabel = "GENCGMTRXABK AH JAH IAH";
  if (!allocChecked(AH, K, halfLabel, ITERINF, IDERROR)) return;
  if (!allocChecked(JAH, K, halfLabel, ITERINF, IDERROR)) return;
  if (!allocChecked(IAH, int64_t{NCG} + 1, halfLabel, ITERINF, IDERROR)) return;
  int q = 0;
  for (int u = 1; u <= NCG; ++u) {
    const int V = G.IDABKCG(u);
    IAH(u) = ++q;
    JAH(q) = u;
    if (ITMP1(V) != 1) {
      AH(q) = 0.0;
      continue;
    }
    AH(q) = A(IA(V));
    for (int p = IA(V) + 1; p <= IA(V + 1) - 1; ++p) {
      AH(++q) = A(p);
      JAH(q) = ITMP2(JA(p));
    }
  }
  ITMP1.release();
  ITMP2.release();
  IAH(NCG + 1) = K + 1;

  // 6. Full rows.
  const int NNZCG = 2 * K - NCG;
  const char* fullLabel = "GENCGMTRXABK ABKCG JABKCG IABKCG";
  if (!allocChecked(G.ABKCG, NNZCG, fullLabel, ITERINF, IDERROR)) return;
  if (!allocChecked(G.JABKCG, NNZCG, fullLabel, ITERINF, IDERROR)) return;
  if (!allocChecked(G.IABKCG, int64_t{NCG} + 1, fullLabel, ITERINF, IDERROR)) return;
  int nnzf = 0;
  DGENFULLMTX(AH.data(), JAH.data(), IAH.data(), K, G.ABKCG.data(), G.JABKCG.data(),
              G.IABKCG.data(), NCG, nnzf, ITERINF, IDERROR);
  if (IDERROR == kApamgAllocFailed) return;

  // 7, 8. Row groups balanced by entries; global columns past each diagonal.
  const int NBLK = std::min(NBLKMAX, NCG);
  if (!allocChecked(G.ILBKSCG, int64_t{NBLK} + 1, "GENCGMTRXABK ILBKSCG", ITERINF, IDERROR)) return;
  BLOCKGROUPS(NCG, G.IABKCG.data(), NBLK, G.ILBKSCG.data());
  for (int u = 1; u <= NCG; ++u)
    for (int p = G.IABKCG(u) + 1; p <= G.IABKCG(u + 1) - 1; ++p)
      G.JABKCG(p) = G.IDABKCG(G.JABKCG(p));
}

void BLOCKGROUPS(const int& NCG, const int* IA_, const int& NBLK, int* ILBKSCG_) {
  F1<const int> IA(IA_);
  F1<int> ILBKSCG(ILBKSCG_);
  ILBKSCG(1) = 1;
  int placed = 1;
  if (NBLK >= 1) {
    const int64_t Y = (int64_t{IA(NCG + 1)} - IA(1)) / NBLK;
    int64_t total = 0, target = Y;
    for (int u = 1; u <= NCG; ++u) {
      total += IA(u + 1) - IA(u);
      if (placed < NBLK && total >= target) {
        ILBKSCG(++placed) = u + 1;
        target += Y;
      }
    }
  }
  // Bounds the pass did not place: empty groups at the end.
  for (int b = placed + 1; b <= NBLK + 1; ++b) ILBKSCG(b) = NCG + 1;
}

}  // namespace amg
