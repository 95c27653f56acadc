// The graph partition of the Jacobi/SSOR solvers.
#include "krylov/jsprep.h"

#include <algorithm>
#include <string>

#include "front/alloc.h"
#include "kernels/fullmtx.h"
#include "partitions/graph.h"
#include "partitions/shares.h"
#include "partitions/wholepart.h"

namespace amg {

namespace {

// The one preparation; ROUTINE names its labels, UPPER is the storage flag.
void prepare(const std::string& ROUTINE, const int* JA, const int* IA, const int* IU,
             const int* NODENO, int NNZ, int N, int NSYSW, bool UPPER, int NTHRW, int& NPART,
             int MAXPART, int& LDG, int NBSLOT, const int& ITERINF, int& IDERROR, const int* IOPT) {
  const int nominal = NOMINALTHREADS(N), one = 1;
  NPARTMIN(one, nominal, NPART, MAXPART);
  int NNZNODE = 0, NNODE = 0, ITYP = 0;
  // With NSYSW below 2 this writes nothing; the graph is then that of the equations themselves and
  // nv is N.
  REPMTX(NSYSW, IU, JA, IA, NNZ, N, NNZNODE, NNODE, ITYP, NTHRW, ITERINF, IDERROR);
  if (IDERROR == kApamgAllocFailed) return;
  const bool nodes = NSYSW >= 2;
  const int nv = nodes ? NNODE : N;
  Alloc1<int32_t> PGRAPH, JAF, IAF, JAB, IAB, IDD;
  if (!allocChecked(PGRAPH, nv, ROUTINE + " PGRAPH", ITERINF, IDERROR)) return;
  // gia, gja and gnnz denote the current graph: first the given matrix, then the node graph, then
  // its full pattern, as far as each step applies. They point into the arrays allocated here,
  // which must live until KMETBK has returned.
  const int* gia = IA;
  const int* gja = JA;
  int gnnz = NNZ;
  if (nodes) {
    if (UPPER) {
      const std::string l = ROUTINE + " JABF IABF";
      // Room for each off-diagonal entry twice and each diagonal once: 3 nodes with 5 stored
      // entries need 2 * 5 - 3 = 7. The product is formed in 64 bits so that it cannot overflow an
      // int.
      if (!allocChecked(JAF, 2 * int64_t{NNZNODE} - NNODE, l, ITERINF, IDERROR)) return;
      if (!allocChecked(IAF, int64_t{NNODE} + 1, l, ITERINF, IDERROR)) return;
    }
    const std::string l = ROUTINE + " JAB IAB IDD";
    if (!allocChecked(JAB, NNZNODE, l, ITERINF, IDERROR)) return;
    if (!allocChecked(IAB, int64_t{NNODE} + 1, l, ITERINF, IDERROR)) return;
    if (!allocChecked(IDD, NNODE, l, ITERINF, IDERROR)) return;
    GENJIAB(IU, JA, IA, N, JAB.data(), IAB.data(), ITYP, IDD.data(), ITERINF, IDERROR);
    if (IDERROR == kApamgAllocFailed) return;
    gia = IAB.data();
    gja = JAB.data();
    gnnz = NNZNODE;
  } else if (UPPER) {
    const std::string l = ROUTINE + " JAF IAF";
    if (!allocChecked(JAF, 2 * int64_t{NNZ} - N, l, ITERINF, IDERROR)) return;
    if (!allocChecked(IAF, int64_t{N} + 1, l, ITERINF, IDERROR)) return;
  }
  if (UPPER) {
    // The partitioner gets both directions of every coupling, while upper storage holds one. This
    // comes after GENJIAB because it expands whichever graph was chosen above.
    GENFMPTR(gja, gia, gnnz, JAF.data(), IAF.data(), nv, ITERINF, IDERROR);
    if (IDERROR == kApamgAllocFailed) return;
    gia = IAF.data();
    gja = JAF.data();
    gnnz = 2 * gnnz - nv;
  }
  int MEMREQ = -1;
  KMETBK(nv, one, one, gia, gja, gnnz, PGRAPH.data(), NPART, NTHRW, MEMREQ, ITERINF, IDERROR, IOPT);
  if (IDERROR == kApamgAllocFailed) return;
  // The graphs are released before the next allocations to keep the peak memory down; gia and gja
  // must not be used from here on.
  JAF.release();
  IAF.release();
  JAB.release();
  IAB.release();
  // Several components: from the nodes to the equations.
  Alloc1<int32_t> PEQ;
  const int* part = PGRAPH.data();
  if (nodes) {
    if (!allocChecked(PEQ, N, ROUTINE + " PGRAPH", ITERINF, IDERROR)) return;
    // IDD leads from a graph vertex back to its equation, and NODENO ties the equations of one
    // node together, so both are needed to give the parts of the nodes to all N equations.
    // Afterwards part refers to PEQ, and PGRAPH can go.
    NODEPARTS(NNODE, IDD.data(), PGRAPH.data(), NODENO, N, PEQ.data(), ROUTINE + " NPGRAPH",
              ITERINF, IDERROR);
    if (IDERROR == kApamgAllocFailed) return;
    IDD.release();
    PGRAPH.release();
    part = PEQ.data();
  }
  // The lists are built from the matrix itself, not from the node graph, so couplings through the
  // other components count too.
  PARTLISTS(IA, JA, N, NPART, NBSLOT, part,
            {ROUTINE + " IDGP", ROUTINE + " NGP", ROUTINE + " IDGPF IDGPL"}, LDG, ITERINF, IDERROR);
}

}  // namespace

void PPREPJSCG(const int* JA, const int* IA, const int* IU, const int* NODENO, const int& /*NP1*/,
               const int& NNZ, const int& N, const int& NSYSW, const int& IHALFMX,
               const int& ISOLVER, const int& NTHRW, int& IPARMODE, int& NPART, const int& MAXPART,
               int& LDG, const int& NBSLOT, const int& ITERINF, int& IDERROR, const int* IOPT) {
  // Set before any return, so that a skipped or failed preparation reads as no partition.
  IPARMODE = 1;
  if (NOMINALTHREADS(N) < 2 || N == NNZ || (IHALFMX != 1 && ISOLVER != 2)) return;
  prepare("PPREPJSCG", JA, IA, IU, NODENO, NNZ, N, NSYSW, IHALFMX == 1, NTHRW, NPART, MAXPART, LDG,
          NBSLOT, ITERINF, IDERROR, IOPT);
  // Mode 8 is set last, once the lists exist; PRPSETUP2 and JsSolvePartition::end take it to mean
  // that they do. After a failure NPART may already have been written although the mode is still
  // 1.
  if (IDERROR != kApamgAllocFailed) IPARMODE = 8;
}

void PPREPJSBICG(const double* /*A*/, const int* JA, const int* IA, const int* IU,
                 const int* NODENO, const int& NNZ, const int& N, const int& NSYSW,
                 const int& ISOLVER, const int& NTHRW, int& IPARMODE, int& NPART,
                 const int& MAXPART, const int& NBSLOT, int& LDG, const int& ITERINF, int& IDERROR,
                 const int* IOPT) {
  IPARMODE = 1;
  if (NOMINALTHREADS(N) < 2 || ISOLVER != 5 || N == NNZ) return;
  prepare("PPREPJSBICG", JA, IA, IU, NODENO, NNZ, N, NSYSW, false, NTHRW, NPART, MAXPART, LDG,
          NBSLOT, ITERINF, IDERROR, IOPT);
  if (IDERROR != kApamgAllocFailed) IPARMODE = 8;
}

void REPMTX(const int& NSYSW, const int* IU_, const int* JA_, const int* IA_, const int& /*NNZ*/,
            const int& N, int& NNZNODE, int& NNODE, int& ITYP, const int& NTHRW, const int& ITERINF,
            int& IDERROR) {
  if (NSYSW < 2) return;
  F1<const int> IU(IU_), JA(JA_), IA(IA_);
  // At least one block even for N = 0, and no more blocks than rows.
  const int NB = std::max(1, std::min(N, NTHRW));
  Alloc2<int32_t> KS, KKS;
  // Each block counts in its own column b, so the threads share no counter. The loops only add, so
  // the arrays have to come zeroed from allocChecked.
  if (!allocChecked(KS, NSYSW, NB, "REPMTX KS KKS", ITERINF, IDERROR)) return;
  if (!allocChecked(KKS, NSYSW, NB, "REPMTX KS KKS", ITERINF, IDERROR)) return;
  // Blocks of q rows, the last one shorter; integer counts, so the split changes nothing.
  Alloc1<int32_t> IBKS;
  if (!allocChecked(IBKS, NB + 1, "REPMTX IBKS", ITERINF, IDERROR)) return;
  // q is N / NB rounded up. For N = 10 and NB = 4 it is 3, and the starts are 1, 4, 7, 10, 11:
  // blocks of 3, 3, 3 and 1 rows. The cap at N + 1 also covers N = 5 with NB = 4, where the starts
  // 1, 3, 5, 6, 6 leave the last block empty.
  const int q = (N + NB - 1) / NB;
  for (int b = 1; b <= NB + 1; ++b) IBKS(b) = std::min(1 + (b - 1) * q, N + 1);
#pragma omp parallel for num_threads(NB) schedule(static)
  for (int b = 1; b <= NB; ++b)
    for (int j = IBKS(b); j <= IBKS(b + 1) - 1; ++j) {
      const int c = IU(j);
      ++KS(c, b);
      for (int k = IA(j); k <= IA(j + 1) - 1; ++k)
        if (IU(JA(k)) == c) ++KKS(c, b);
    }
  IBKS.release();
  Alloc1<int32_t> K, KK;
  if (!allocChecked(K, NSYSW, "REPMTX K KK", ITERINF, IDERROR)) return;
  if (!allocChecked(KK, NSYSW, "REPMTX K KK", ITERINF, IDERROR)) return;
  for (int b = 1; b <= NB; ++b)
    for (int c = 1; c <= NSYSW; ++c) {
      K(c) += KS(c, b);
      KK(c) += KKS(c, b);
    }
  ITYP = 1;
  // The strict comparison keeps the lowest number on ties: counts 4, 6, 6 give ITYP 2.
  for (int c = 2; c <= NSYSW; ++c)
    if (K(c) > K(ITYP)) ITYP = c;
  NNODE = K(ITYP);
  NNZNODE = KK(ITYP);
}

void GENJIAB(const int* IU_, const int* JA_, const int* IA_, const int& N, int* JAB_, int* IAB_,
             const int& ITYP, int* IDD_, const int& ITERINF, int& IDERROR) {
  F1<const int> IU(IU_), JA(JA_), IA(IA_);
  F1<int> JAB(JAB_), IAB(IAB_), IDD(IDD_);
  Alloc1<int32_t> ID;
  if (!allocChecked(ID, N, "GENJIAB ID", ITERINF, IDERROR)) return;
  int v = 0;
  // All vertices are numbered before any row is written, because a row may refer to an equation
  // further down.
  for (int j = 1; j <= N; ++j)
    if (IU(j) == ITYP) ID(j) = ++v;
  int q = 0;
  v = 0;
  for (int j = 1; j <= N; ++j) {
    if (IU(j) != ITYP) continue;
    IDD(++v) = j;
    IAB(v) = q + 1;
    JAB(++q) = ID(j);
    // Starts at the second stored entry, as the vertex itself has just been written: the diagonal
    // must be stored first in each row. With IU = 1, 2, 1, 2 and ITYP 1, equations 1 and 3 become
    // vertices 1 and 2; a row 1 with columns 1, 2, 3 gives the vertices 1, 2.
    for (int k = IA(j) + 1; k <= IA(j + 1) - 1; ++k)
      if (IU(JA(k)) == ITYP) JAB(++q) = ID(JA(k));
  }
  // Closes the last row, so that the length of row v is IAB(v + 1) - IAB(v) for the last vertex
  // too.
  IAB(v + 1) = q + 1;
}

void GENFMPTR(const int* JA, const int* IA, const int& NNZ, int* JAF, int* IAF, const int& N,
              const int& ITERINF, int& IDERROR) {
  fullPattern(JA, IA, NNZ, JAF, IAF, N, {"GENFMPTR JRN JCN", "GENFMPTR ITMP"}, ITERINF, IDERROR);
}

}  // namespace amg
