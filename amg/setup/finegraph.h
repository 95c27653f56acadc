// The fine-level partition of a one-component set-up (both families, labels "<F>SETUPAMG ..."):
//
//   ADDEDCOUPLINGS<T>   the couplings whose transposes are missing from the pattern: for every
//                       row i in order and every off-diagonal position of row i (column j) in
//                       stored order, row j is searched for column i; each miss records the
//                       pair (i, j), once per stored position, and counts in IADDT(j). With
//                       M >= 1 pairs IA1ADDT (N+1) and JA1ADDT (M+N) hold them by rows j: each
//                       row one reserved empty slot, then its i in recording order (ascending).
//                       Labels "<F>SETUPAMG IADDT", "<F>SETUPAMG IADDIDT JADDIDT",
//                       "<F>SETUPAMG IA1ADDT JA1ADDT"; the work arrays are released.
//   FINEGRAPHINPUT<T>   the partitioner's input of the pattern: the added couplings when IADDCPL
//                       is 1, then XADJT, VWGTT, OPTIONST ("<F>SETUPAMG XADJT VWGTT OPTIONST")
//                       and ADJNCYT, ADJWGTT ("<F>SETUPAMG ADJNCYT ADJWGTT", NNZ1 - N + M
//                       entries, at least 0) filled by PREMETIS_ADJ (M >= 1) or PREMETIS.
//   FINEPARTITION<T>    section 1 of the overlap: once per set-up (the done flag, a word of the
//                       set-up's state): GPGRAPH anew with N entries ("<F>SETUPAMG GPGRAPH"),
//                       the memory estimate and its probe ("<F>SETUPAMG METISMEMORYREQT",
//                       released at once), the partition into NPGLB parts by the library's one
//                       partitioner entry (communication volume), the input released, parts
//                       numbered 1 .. NPGLB, the flag set.
//   METISOVERLAP        the two-section region: section 1 and section 2 side by side on two
//                       threads (nested regions of section 2 allowed); when the runtime gives
//                       one thread, section 1 then section 2 on the calling thread.
//   OVERLAPPASS<T>      one coarsening pass of a component with the overlap (its runPass):
//                       while the pass resumes at or before the pause level P, the region runs
//                       the partition (once per set-up) beside the coarsening on T-1 threads
//                       paused after level P; a pass that comes back with status 0 clears P and
//                       the coarsening is finished after the region. A shortage is checked and
//                       repaired inside section 2 (afterPass) and the paused pass made again
//                       there, so the partition holds up no repair; should a repair end the
//                       coarsening, true is returned (the checks are done). Any other status
//                       keeps P and goes back to the caller's loop, whose next pass runs the
//                       region again (its partition section then does nothing). Past P, or
//                       with one part, a plain pass.
//                       Once section 1 is done its thread joins section 2: each coarsening
//                       step started after that runs on T threads (the steps' results do not
//                       depend on the thread count). The pass after the region runs on all T
//                       threads again.
//
// A failed allocation goes to the allocation check; should it return, IDERROR is 2001 and the
// routine returns false with its own work arrays released.
#pragma once

#include <functional>

#include "front/alloc.h"
#include "setup/recovery.h"

namespace amg {

// The partitioner's input of the fine level and its control words.
struct FineGraph {
  Alloc1<int32_t> XADJT, VWGTT, OPTIONST, ADJNCYT, ADJWGTT;
  int NVTXS = 0, WGTFLAG = 0, NUMFLAG = 0, EDGECUT = 0;
  int NADD = 0;  // added transposed couplings
  void release();
};

template <class T>
bool ADDEDCOUPLINGS(const int& N, const int* IA1, const int* JA1, int& M,
                    Alloc1<int32_t>& IA1ADDT, Alloc1<int32_t>& JA1ADDT, const int& ITERINF,
                    int& IDERROR);

template <class T>
bool FINEGRAPHINPUT(const int& N, const int& NNZ1, const int* IA1, const int* JA1,
                    const int& IADDCPL, const int& NTHREAD, FineGraph& G, const int& ITERINF,
                    int& IDERROR);

template <class T>
bool FINEPARTITION(const int& N, const int& NPGLB, FineGraph& G, Alloc1<int32_t>& GPGRAPH,
                   int& DONE, const int& ITERINF, int& IDERROR);

void METISOVERLAP(const std::function<void()>& SECTION1, const std::function<void()>& SECTION2);

// The words of the overlap that live for one set-up (never statics).
struct FineOverlap {
  explicit FineOverlap(Alloc1<int32_t>& parts) : GPGRAPH(parts) {}
  Alloc1<int32_t>& GPGRAPH;     // the driver's: part of every equation, 1 .. NPGLB
  FineGraph graph;              // the input, released once the partition exists
  int N = 0, NPGLB = 1;
  int DONE = 0;                 // the partition exists
  int STOPLV = 0;               // the pause level P; 0 once the paused pass came back with 0
  int partitions = 0;           // partitions made
  double sectionSeconds[2] = {0, 0};  // wall-clock time of each section, summed over passes
};

template <class T>
bool OVERLAPPASS(ComponentCoarsening<T>& c, FineOverlap& o);

}  // namespace amg
