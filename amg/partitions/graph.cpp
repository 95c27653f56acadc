// The partitioner's graph input and the partition of one level.
#include "partitions/graph.h"

#include <omp.h>

#include <algorithm>
#include <utility>

#include "partitions/metis4.h"

namespace amg {

namespace {

// Where the rows of a graph come from: the pattern (IA from the level's first row, JA from
// position IENTST), and optionally the added couplings in the slot layout of MISSTRANSP with
// the number ADDBASE that their rows lose to become vertices.
struct GraphSource {
  int NROW;
  int IROWST;
  int IENTST;
  const int* IA;
  const int* JA;
  const int* IAADD = nullptr;
  const int* JAADD = nullptr;
  int ADDBASE = 1;
};

// Rows LO .. HI of the graph, each on its own: the start from the row pointers alone, then the
// off-diagonal columns in stored order, then the added rows.
void graphRows(const GraphSource& s, int LO, int HI, F0<int> XADJ, F0<int> ADJNCY) {
  F1<const int> IA(s.IA), JA(s.JA), IAADD(s.IAADD), JAADD(s.JAADD);
  for (int i = LO; i <= HI; ++i) {
    int t = IA(i) - IA(1) - (i - 1);
    if (s.IAADD) t += IAADD(i) - IAADD(1) - (i - 1);
    XADJ(i - 1) = t;
    for (int p = IA(i) + 1; p <= IA(i + 1) - 1; ++p) ADJNCY(t++) = JA(p - s.IENTST + 1) - s.IROWST;
    if (s.IAADD)
      for (int q = IAADD(i) + 1; q <= IAADD(i + 1) - 1; ++q) ADJNCY(t++) = JAADD(q) - s.ADDBASE;
  }
}

// The whole graph: row 1 on the calling thread, rows 2 .. NROW in the NB blocks of IBKS (NB + 1
// bounds, allocated by the caller; none: every row on the calling thread) on a team of TEAM,
// the last pointer on the calling thread.
void graphBuild(const GraphSource& s, F0<int> XADJ, F0<int> ADJNCY, int* IBKS_, int NB, int TEAM) {
  const int n = s.NROW;
  graphRows(s, 1, 1, XADJ, ADJNCY);
  if (IBKS_) {
    GRAPHBLOCKS(n, NB, IBKS_);
    F1<const int> IBKS(IBKS_);
#pragma omp parallel for num_threads(TEAM) schedule(static)
    for (int k = 1; k <= NB; ++k) graphRows(s, IBKS(k), IBKS(k + 1) - 1, XADJ, ADJNCY);
  } else {
    graphRows(s, 2, n, XADJ, ADJNCY);
  }
  F1<const int> IA(s.IA), IAADD(s.IAADD);
  XADJ(n) = XADJ(n - 1) + IA(n + 1) - IA(n) - 1;
  if (s.IAADD) XADJ(n) += IAADD(n + 1) - IAADD(n) - 1;
}

// The PREMETIS forms: cleared weights and options, the scalars, the rows. IBKSLABEL empty: the
// block forms, which build on the calling thread when the row blocks cannot be allocated.
void premetisForm(const GraphSource& s, int NNZLV, int NADD, int* XADJ, int* ADJNCY, int* VWGT,
                  int* ADJWGT, int* OPTIONS, int& NVTXS, int& WGTFLAG, int& NUMFLAG, int& VOLUME,
                  int NTHREAD, std::string_view IBKSLABEL, const int& ITERINF, int& IDERROR) {
  const int n = s.NROW;
  std::fill(VWGT, VWGT + std::max(n, 0), 0);
  std::fill(ADJWGT, ADJWGT + std::max(NNZLV - n + NADD, 0), 0);
  std::fill(OPTIONS, OPTIONS + 5, 0);
  NVTXS = n;
  WGTFLAG = 0;
  NUMFLAG = 0;
  VOLUME = 0;
  const F0<int> xadj(XADJ), adjncy(ADJNCY);
  xadj(0) = 0;
  if (n < 1) return;
  const int NB = std::min(n, std::max(NTHREAD, 1));
  Alloc1<int32_t> IBKS;
  if (!IBKSLABEL.empty()) {
    if (!allocChecked(IBKS, NB + 1, IBKSLABEL, ITERINF, IDERROR)) return;
  } else if (IBKS.allocate(NB + 1, "PREMETISBK IBKS") != 0) {
    graphBuild(s, xadj, adjncy, nullptr, NB, 1);
    return;
  }
  graphBuild(s, xadj, adjncy, IBKS.data(), NB, NB);
}

// Drops self-loops and repeated neighbours from the graph, keeping the first of each neighbour
// in its order; MARK (NROW entries, zero) marks the neighbours of the vertex at hand. Returns the
// number of entries kept.
int dropSelfAndRepeats(int NROW, F0<int> XADJ, F0<int> ADJNCY, F1<int> MARK) {
  int w = 0, start = 0;
  for (int v = 0; v < NROW; ++v) {
    const int end = XADJ(v + 1);
    XADJ(v) = w;
    for (int t = start; t < end; ++t) {
      const int u = ADJNCY(t);
      const int row = u + 1;
      if (u == v || MARK(row) == v + 1) continue;
      MARK(row) = v + 1;
      ADJNCY(w++) = u;
    }
    start = end;
  }
  XADJ(NROW) = w;
  return w;
}

std::function<void(const KmetbkGraph&)>& graphSeam() {
  static std::function<void(const KmetbkGraph&)> seam;
  return seam;
}

}  // namespace

void GRAPHBLOCKS(const int& NROW, const int& NB, int* IBKS_) {
  F1<int> IBKS(IBKS_);
  const int q = (NROW + NB - 1) / NB;
  const int b = NROW < (NB - 1) * q + 2 ? q - 1 : q;
  for (int k = 1; k <= NB; ++k) IBKS(k) = 2 + (k - 1) * b;
  IBKS(NB + 1) = NROW + 1;
}

void PREMETIS(const int& NROW, const int& NNZLV, const int* IA, const int* JA, int* XADJ,
              int* ADJNCY, int* VWGT, int* ADJWGT, int* OPTIONS, int& NVTXS, int& WGTFLAG,
              int& NUMFLAG, int& VOLUME, const int& NTHREAD, const int& ITERINF, int& IDERROR) {
  const GraphSource s{NROW, 1, 1, IA, JA};
  premetisForm(s, NNZLV, 0, XADJ, ADJNCY, VWGT, ADJWGT, OPTIONS, NVTXS, WGTFLAG, NUMFLAG, VOLUME,
               NTHREAD, "PREMETIS IBKS", ITERINF, IDERROR);
}

void PREMETIS_ADJ(const int& NROW, const int& NNZLV, const int* IA, const int* JA, int* XADJ,
                  int* ADJNCY, int* VWGT, int* ADJWGT, int* OPTIONS, int& NVTXS, int& WGTFLAG,
                  int& NUMFLAG, int& VOLUME, const int& NTHREAD, const int* IA1ADDT,
                  const int* JA1ADDT, const int& NADD, const int& ITERINF, int& IDERROR) {
  const GraphSource s{NROW, 1, 1, IA, JA, IA1ADDT, JA1ADDT, 1};
  premetisForm(s, NNZLV, NADD, XADJ, ADJNCY, VWGT, ADJWGT, OPTIONS, NVTXS, WGTFLAG, NUMFLAG, VOLUME,
               NTHREAD, "PREMETIS_ADJ IBKS", ITERINF, IDERROR);
}

void PREMETISBK(const int& NROW, const int& NNZLV, const int& IROWST, const int& IENTST,
                const int* IA, const int* JA, int* XADJ, int* ADJNCY, int* VWGT, int* ADJWGT,
                int* OPTIONS, int& NVTXS, int& WGTFLAG, int& NUMFLAG, int& VOLUME,
                const int& NTHREAD) {
  const GraphSource s{NROW, IROWST, IENTST, IA, JA};
  int none = 0, status = 0;
  premetisForm(s, NNZLV, 0, XADJ, ADJNCY, VWGT, ADJWGT, OPTIONS, NVTXS, WGTFLAG, NUMFLAG, VOLUME,
               NTHREAD, {}, none, status);
}

void PREMETISBK_ADJ(const int& NROW, const int& NNZLV, const int& IROWST, const int& IENTST,
                    const int* IA, const int* JA, int* XADJ, int* ADJNCY, int* VWGT, int* ADJWGT,
                    int* OPTIONS, int& NVTXS, int& WGTFLAG, int& NUMFLAG, int& VOLUME,
                    const int& NTHREAD, const int* IA1ADDT, const int* JA1ADDT, const int& NADD) {
  const GraphSource s{NROW, IROWST, IENTST, IA, JA, IA1ADDT, JA1ADDT, IROWST};
  int none = 0, status = 0;
  premetisForm(s, NNZLV, NADD, XADJ, ADJNCY, VWGT, ADJWGT, OPTIONS, NVTXS, WGTFLAG, NUMFLAG, VOLUME,
               NTHREAD, {}, none, status);
}

bool MISSTRANSP(const int& NROW, const int& IROWST, const int& IENTST, const int* IA_,
                const int* JA_, int& NADD, Alloc1<int32_t>& IAADD, Alloc1<int32_t>& JAADD,
                bool& SELFREP, const MissTranspLabels& LABELS, const int& ITERINF, int& IDERROR) {
  F1<const int> IA(IA_), JA(JA_);
  const int n = NROW;
  NADD = 0;
  SELFREP = false;
  if (n < 1) return true;
  // Local row of the column at entry position p.
  auto column = [&](int p) { return JA(p - IENTST + 1) - IROWST + 1; };

  // IADD: the added couplings of each row; MARK: the rows met while a row is looked at.
  Alloc1<int32_t> IADD, MARK;
  if (!allocChecked(IADD, n, LABELS.counts, ITERINF, IDERROR)) return false;
  if (!allocChecked(MARK, n, LABELS.counts, ITERINF, IDERROR)) return false;

  // The transposed pattern of the off-diagonal entries: row r lists the rows i that store
  // column r, in increasing i.
  Alloc1<int32_t> ITP, JTP;
  if (!allocChecked(ITP, n + 1, LABELS.transposed, ITERINF, IDERROR)) return false;
  if (!allocChecked(JTP, IA(n + 1) - IA(1) - n, LABELS.transposed, ITERINF, IDERROR)) return false;
  ITP(1) = 1;
  for (int i = 1; i <= n; ++i)
    for (int p = IA(i) + 1; p <= IA(i + 1) - 1; ++p) {
      const int r = column(p);
      assert(r >= 1 && r <= n);
      if (r == i) {
        SELFREP = true;
        continue;
      }
      ++ITP(r + 1);
    }
  for (int r = 1; r <= n; ++r) ITP(r + 1) += ITP(r);
  for (int i = 1; i <= n; ++i)
    for (int p = IA(i) + 1; p <= IA(i + 1) - 1; ++p) {
      const int r = column(p);
      if (r == i) continue;
      JTP(ITP(r) + IADD(r)) = i;
      ++IADD(r);
    }
  IADD.fill(0);

  // Row r: its own columns marked with r, then every row of the transposed list not marked is
  // a missing coupling (marked in turn, so that a coupling stored twice is added once).
  for (int r = 1; r <= n; ++r) {
    for (int p = IA(r) + 1; p <= IA(r + 1) - 1; ++p) {
      const int c = column(p);
      if (c == r) continue;
      if (MARK(c) == r) SELFREP = true;
      MARK(c) = r;
    }
    for (int q = ITP(r); q <= ITP(r + 1) - 1; ++q) {
      const int i = JTP(q);
      if (MARK(i) == r) continue;
      MARK(i) = r;
      ++IADD(r);
    }
    NADD += IADD(r);
  }
  if (NADD == 0) return true;

  if (!allocChecked(IAADD, n + 1, LABELS.result, ITERINF, IDERROR)) return false;
  if (!allocChecked(JAADD, int64_t{n} + NADD, LABELS.result, ITERINF, IDERROR)) {
    IAADD.release();
    return false;
  }
  IAADD(1) = 1;
  for (int i = 1; i <= n; ++i) IAADD(i + 1) = IAADD(i) + IADD(i) + 1;
  // The same walk, marking with -r, stores the added rows after each row's unused slot.
  for (int r = 1; r <= n; ++r) {
    for (int p = IA(r) + 1; p <= IA(r + 1) - 1; ++p) MARK(column(p)) = -r;
    int slot = IAADD(r);
    for (int q = ITP(r); q <= ITP(r + 1) - 1; ++q) {
      const int i = JTP(q);
      if (MARK(i) == -r) continue;
      MARK(i) = -r;
      JAADD(++slot) = i;
    }
  }
  return true;
}

bool KMETBKGRAPH(const int& NROW, const int& IROWST, const int& IENTST, const int* IA_,
                 const int* JA, const int& NNZLV, const int& NTHREAD, KmetbkInput& G,
                 const int& ITERINF, int& IDERROR, const int* IOPT_) {
  if (NROW < 1) return false;
  F1<const int> IA(IA_), IOPT(IOPT_);
  const int n = NROW;
  assert(NNZLV == IA(n + 1) - IA(1));
  (void)NNZLV;

  // 1. The missing transposes (always: on a symmetric pattern there are none).
  int nadd = 0;
  bool selfrep = false;
  Alloc1<int32_t> IAADD, JAADD;
  if (!MISSTRANSP(n, IROWST, IENTST, IA_, JA, nadd, IAADD, JAADD, selfrep,
                  {"KMETBK IADD", "KMETBK IADDID JADDID", "KMETBK IAADD JAADD"}, ITERINF, IDERROR))
    return false;

  // 2. The graph arrays.
  const int64_t m = int64_t{IA(n + 1)} - IA(1) - n + nadd;
  if (!allocChecked(G.XADJ, n + 1, "KMETBK XADJ VWGT OPTIONS", ITERINF, IDERROR)) return false;
  if (!allocChecked(G.VWGT, n, "KMETBK XADJ VWGT OPTIONS", ITERINF, IDERROR)) return false;
  if (!allocChecked(G.OPTIONS, 5, "KMETBK XADJ VWGT OPTIONS", ITERINF, IDERROR)) return false;
  if (!allocChecked(G.ADJNCY, m, "KMETBK ADJNCY ADJWGT", ITERINF, IDERROR)) return false;
  if (!allocChecked(G.ADJWGT, m, "KMETBK ADJNCY ADJWGT", ITERINF, IDERROR)) return false;
  G.NVTXS = n;

  // 3, 4. Row 1 here, the other rows in blocks.
  const int NB = std::min(n, std::max(NTHREAD, 1));
  const int team = IOPT(2) == 1 ? 1 : NB;
  Alloc1<int32_t> IBKS;
  if (!allocChecked(IBKS, NB + 1, "KMETBK IBKS", ITERINF, IDERROR)) return false;
  const GraphSource s{n, IROWST, IENTST, IA_, JA, IAADD.data(), JAADD.data(), 1};
  F0<int> xadj(G.XADJ.data()), adjncy(G.ADJNCY.data());
  graphBuild(s, xadj, adjncy, IBKS.data(), NB, team);
  if (selfrep) {
    Alloc1<int32_t> MARK;
    if (!allocChecked(MARK, n, "KMETBK IADD", ITERINF, IDERROR)) return false;
    dropSelfAndRepeats(n, xadj, adjncy, MARK.view());
  }
  if (const auto& seam = graphSeam()) {
    KmetbkGraph g;
    g.xadj.assign(G.XADJ.data(), G.XADJ.data() + n + 1);
    g.adjncy.assign(G.ADJNCY.data(), G.ADJNCY.data() + xadj(n));
    g.blocks.assign(IBKS.data(), IBKS.data() + NB + 1);
    g.team = team;
    seam(g);
  }
  return true;
}

void KMETBKPART(const KmetbkInput& G, int* IPART_, const int& NPARTS, const int& NTHREAD,
                int& MEMREQ, const int& ITERINF, int& IDERROR) {
  assert(NPARTS >= 1);
  const int n = G.NVTXS;
  F1<int> IPART(IPART_);
  // The partitioner reads the graph and writes only the parts, so several partitions of one
  // graph may run at once.
  int nvtxs = n, wgtflag = 0, numflag = 0, volume = 0;
  int* xadj = const_cast<int*>(G.XADJ.data());
  int* adjncy = const_cast<int*>(G.ADJNCY.data());
  int* vwgt = const_cast<int*>(G.VWGT.data());
  int* adjwgt = const_cast<int*>(G.ADJWGT.data());
  int* options = const_cast<int*>(G.OPTIONS.data());
  // 5. The memory check.
  if (MEMREQ != 0) {
    if (MEMREQ == -1) {
      const int optype = NPARTS > 0 ? 2 : 1;
      int nbytes = 0;
      metis4::METIS_EstimateMemory(&nvtxs, xadj, adjncy, &numflag, &optype, &nbytes);
      MEMREQ = nbytes / 4;
    }
    if (MEMREQ > 0) {
      Alloc1<int32_t> METISMEMORYREQ;
      if (!allocChecked(METISMEMORYREQ, MEMREQ, "KMETBK METISMEMORYREQ", ITERINF, IDERROR)) return;
    }
  }

  // 6. The partition, parts 0 .. NPARTS - 1.
  if (NPARTS > 0) {
    const int rc =
        metis4::METIS_PartGraphVKway(&nvtxs, xadj, adjncy, vwgt, adjwgt, &wgtflag, &numflag,
                                     &NPARTS, options, &volume, IPART_);
    if (!metis4::metisChecked(rc, "KMETBK METIS_PartGraphVKway", ITERINF, IDERROR)) return;
  } else {
    const int rc =
        metis4::METIS_PartGraphKway(&nvtxs, xadj, adjncy, vwgt, adjwgt, &wgtflag, &numflag,
                                    &NPARTS, options, &volume, IPART_);
    if (!metis4::metisChecked(rc, "KMETBK METIS_PartGraphKway", ITERINF, IDERROR)) return;
  }

  // 7, 8. Parts 1 .. NPARTS.
  const int NB = std::min(n, std::max(NTHREAD, 1));
#pragma omp parallel for num_threads(NB) schedule(static)
  for (int i = 1; i <= n; ++i) IPART(i) += 1;
}

void KMETBK(const int& NROW, const int& IROWST, const int& IENTST, const int* IA_, const int* JA,
            const int& NNZLV, int* IPART_, const int& NPARTS, const int& NTHREAD, int& MEMREQ,
            const int& ITERINF, int& IDERROR, const int* IOPT_) {
  assert(NPARTS >= 1);
  KmetbkInput G;
  if (!KMETBKGRAPH(NROW, IROWST, IENTST, IA_, JA, NNZLV, NTHREAD, G, ITERINF, IDERROR, IOPT_))
    return;
  KMETBKPART(G, IPART_, NPARTS, NTHREAD, MEMREQ, ITERINF, IDERROR);
  // The work arrays go at the end of the scope.
}

void setKmetbkGraphSeam(std::function<void(const KmetbkGraph&)> seam) {
  graphSeam() = std::move(seam);
}

}  // namespace amg
