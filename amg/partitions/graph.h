// The graph input of the partitioner and the partition of one level: a square sparse matrix in
// compressed rows (1-based, the diagonal first in every row) becomes the partitioner's
// adjacency structure (0-based vertices, the diagonal left out), and KMETBK cuts it into parts.
//
//   PREMETIS, PREMETIS_ADJ        the set-up's fine-level graph (the second with the missing
//                                 transposes it found listed after each row's own neighbours)
//   PREMETISBK, PREMETISBK_ADJ    the same for a level inside the concatenated hierarchy arrays
//   MISSTRANSP                    the couplings whose transposes are missing, per row: KMETBK and
//                                 the set-up's search
//   KMETBK                        one level into NPARTS parts, part numbers 1 .. NPARTS
//
// A level inside larger arrays arrives as its row count NROW, the number IROWST of its first row
// in the row numbering its columns use (column c is local row c - IROWST + 1), the position
// IENTST of its first entry (= IA(1)), IA from the level's first row and JA from position
// IENTST on (element k of JA is position IENTST + k - 1).
//
// The graph arrays XADJ (0 .. n), ADJNCY (0 .. m - 1), VWGT (0 .. n - 1), ADJWGT (0 .. m - 1)
// and OPTIONS (0 .. 4) are indexed from 0, as the partitioner reads them; F0 is their view.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "front/alloc.h"

namespace amg {

// A view with lower bound 0 over an array that arrives as a pointer to its element 0.
template <class T>
class F0 {
 public:
  explicit F0(T* p) : p_(p) {}
  T& operator()(int64_t i) const { return p_[i]; }
  T* data() const { return p_; }

 private:
  T* p_;
};

// The row blocks of the graph construction: row 1 is done on the calling thread, rows 2 .. NROW
// in NB blocks. With q = (NROW + NB - 1) / NB and b = q - 1 when NROW < (NB - 1) q + 2, else q:
// IBKS(k) = 2 + (k - 1) b for k = 1 .. NB and IBKS(NB + 1) = NROW + 1; block k holds rows
// IBKS(k) .. IBKS(k + 1) - 1 (the first blocks may be empty, the last takes the rest).
void GRAPHBLOCKS(const int& NROW, const int& NB, int* IBKS);

// The set-up's fine-level graph (16 arguments): XADJ .. OPTIONS allocated by the caller (ADJNCY
// and ADJWGT with NNZLV - NROW entries); nvtxs = NROW, wgtflag, numflag and volume 0; built in
// min(NROW, NTHREAD) row blocks. Row starts come from IA alone: XADJ(i - 1) = IA(i) - IA(1) -
// (i - 1). IDERROR is 2001 after a failed allocation of the row blocks ("PREMETIS IBKS").
void PREMETIS(const int& NROW, const int& NNZLV, const int* IA, const int* JA, int* XADJ,
              int* ADJNCY, int* VWGT, int* ADJWGT, int* OPTIONS, int& NVTXS, int& WGTFLAG,
              int& NUMFLAG, int& VOLUME, const int& NTHREAD, const int& ITERINF, int& IDERROR);

// PREMETIS with the added couplings (19 arguments): row i's list is its stored off-diagonal
// columns, then JA1ADDT(IA1ADDT(i) + 1 .. IA1ADDT(i + 1) - 1) (rows r, 1-based; the first slot
// of each row is never read). ADJNCY and ADJWGT have NNZLV - NROW + NADD entries.
void PREMETIS_ADJ(const int& NROW, const int& NNZLV, const int* IA, const int* JA, int* XADJ,
                  int* ADJNCY, int* VWGT, int* ADJWGT, int* OPTIONS, int& NVTXS, int& WGTFLAG,
                  int& NUMFLAG, int& VOLUME, const int& NTHREAD, const int* IA1ADDT,
                  const int* JA1ADDT, const int& NADD, const int& ITERINF, int& IDERROR);

// The block forms for a level inside larger arrays: vertex = column - IROWST (the added rows
// too). No status: when their row blocks cannot be allocated they build every row on the
// calling thread, which gives the same graph.
void PREMETISBK(const int& NROW, const int& NNZLV, const int& IROWST, const int& IENTST,
                const int* IA, const int* JA, int* XADJ, int* ADJNCY, int* VWGT, int* ADJWGT,
                int* OPTIONS, int& NVTXS, int& WGTFLAG, int& NUMFLAG, int& VOLUME,
                const int& NTHREAD);
void PREMETISBK_ADJ(const int& NROW, const int& NNZLV, const int& IROWST, const int& IENTST,
                    const int* IA, const int* JA, int* XADJ, int* ADJNCY, int* VWGT, int* ADJWGT,
                    int* OPTIONS, int& NVTXS, int& WGTFLAG, int& NUMFLAG, int& VOLUME,
                    const int& NTHREAD, const int* IA1ADDT, const int* JA1ADDT, const int& NADD);

// Labels of MISSTRANSP's three allocations: the per-row counters and marks, the transposed
// pattern, the result.
struct MissTranspLabels {
  std::string_view counts, transposed, result;
};

// The couplings whose transposes are missing. For every stored off-diagonal entry of row i with
// local column r (r != i) such that row r stores no column i, row r gets i as an added
// neighbour, once, the added neighbours of a row in increasing i. NADD = their number; when it
// is at least 1, IAADD (NROW + 1 pointers, IAADD(1) = 1, IAADD(i + 1) = IAADD(i) + added(i) + 1)
// and JAADD (NROW + NADD: row i's added rows in JAADD(IAADD(i) + 1 .. IAADD(i + 1) - 1), slot
// IAADD(i) unused) are allocated, else left alone. SELFREP is set when some row stores its own
// column past its first entry or a column twice. Work: linear in the entries (the transposed
// pattern and one mark per row). False after a failed allocation (IDERROR 2001, nothing held).
bool MISSTRANSP(const int& NROW, const int& IROWST, const int& IENTST, const int* IA, const int* JA,
                int& NADD, Alloc1<int32_t>& IAADD, Alloc1<int32_t>& JAADD, bool& SELFREP,
                const MissTranspLabels& LABELS, const int& ITERINF, int& IDERROR);

// NROW rows into NPARTS parts: IPART(i) = 1 .. NPARTS. The pattern is completed by its missing
// transposes and cleared of self-loops and repeated neighbours before the partitioner sees it
// (on a symmetric, clean pattern that changes nothing), and built in min(NROW, NTHREAD) row
// blocks (one thread when IOPT(2) = 1). MEMREQ: 0 no memory check; -1 the estimate, stored here
// in 4-byte words, then a probe of that many words; positive: a probe of MEMREQ words; below -1
// nothing. The partition minimises the communication volume. IDERROR is 2001 after a failure
// (allocation, probe or partitioner) whose stop returned, untouched otherwise.
void KMETBK(const int& NROW, const int& IROWST, const int& IENTST, const int* IA, const int* JA,
            const int& NNZLV, int* IPART, const int& NPARTS, const int& NTHREAD, int& MEMREQ,
            const int& ITERINF, int& IDERROR, const int* IOPT);

// KMETBK in its two steps, for several partitions of one level: KMETBKGRAPH builds the graph
// (false after a failure, IDERROR 2001, or for NROW < 1), KMETBKPART makes the memory check and
// one partition of it. Partitions of one graph may run on several threads at once.
struct KmetbkInput {
  Alloc1<int32_t> XADJ, VWGT, OPTIONS, ADJNCY, ADJWGT;
  int NVTXS = 0;
};
bool KMETBKGRAPH(const int& NROW, const int& IROWST, const int& IENTST, const int* IA,
                 const int* JA, const int& NNZLV, const int& NTHREAD, KmetbkInput& G,
                 const int& ITERINF, int& IDERROR, const int* IOPT);
void KMETBKPART(const KmetbkInput& G, int* IPART, const int& NPARTS, const int& NTHREAD,
                int& MEMREQ, const int& ITERINF, int& IDERROR);

// Test seam: the graph KMETBK hands to the partitioner, with the row-block bounds and the team
// size of its construction. Empty function: nothing is recorded.
struct KmetbkGraph {
  std::vector<int> xadj, adjncy, blocks;
  int team = 0;
};
void setKmetbkGraphSeam(std::function<void(const KmetbkGraph&)> seam);

}  // namespace amg
