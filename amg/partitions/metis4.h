// The graph partitioner behind the library's thread partitions. The partition routines are
// written against the older partitioner interface (every argument by pointer, weights chosen by
// wgtflag, numbering by numflag, parts returned in the numbering chosen); this module offers
// those entries over the installed METIS 5, which nothing else in the library includes.
//
// Every call sets METIS's default options with the numbering asked for, one balance constraint,
// the objective of the entry (communication volume for PartGraphVKway, edge cut for the others)
// and a fixed seed, and passes no weight arrays: the library always calls with wgtflag 0, which
// meant "no weights" (METIS 5 would read zero arrays as zero weights). One part gives every
// vertex part `numflag` without METIS; no vertices return at once. The calls are serialised by
// one lock, as METIS is not documented as safe for concurrent calls.
//
// The entries return 0 on success and METIS's error code otherwise; metisChecked() turns a code
// into the library's failure report.
#pragma once

#include <string_view>

namespace amg::metis4 {

// METIS's error codes as the entries return them.
inline constexpr int kMetisErrorInput = -2;
inline constexpr int kMetisErrorMemory = -3;
inline constexpr int kMetisError = -4;

// Partition minimising the communication volume. vwgt and vsize must be ignorable (wgtflag 0).
int METIS_PartGraphVKway(const int* nvtxs, int* xadj, int* adjncy, int* vwgt, int* vsize,
                         const int* wgtflag, const int* numflag, const int* nparts, int* options,
                         int* volume, int* part);
// Partition minimising the edge cut.
int METIS_PartGraphKway(const int* nvtxs, int* xadj, int* adjncy, int* vwgt, int* adjwgt,
                        const int* wgtflag, const int* numflag, const int* nparts, int* options,
                        int* edgecut, int* part);
// Recursive bisection, minimising the edge cut.
int METIS_PartGraphRecursive(const int* nvtxs, int* xadj, int* adjncy, int* vwgt, int* adjwgt,
                             const int* wgtflag, const int* numflag, const int* nparts,
                             int* options, int* edgecut, int* part);

// The memory a partition of the graph may need, in bytes. METIS 5 has no such estimate; this is
// a bound of our own: 4 × (12 × (nvtxs + 1) + 6 × adjacency entries), which covers the graph,
// the coarser graphs of its multilevel hierarchy (together at most about the graph once more),
// their weights, maps and matchings and the refinement's work arrays; at most 2^31 - 1. optype
// (1 recursive, 2 k-way) does not change the bound.
void METIS_EstimateMemory(const int* nvtxs, const int* xadj, const int* adjncy, const int* numflag,
                          const int* optype, int* nbytes);

// The report of a call's status: true for 0. A memory shortage goes to the allocation check
// with a non-zero status, any other code to the stop hook with the text "<call> FAILED WITH
// METIS ERROR CODE <code>" and the code as status; should the stop return, IDERROR is 2001 and
// the result is false.
bool metisChecked(int status, std::string_view call, const int& ITERINF, int& IDERROR);

}  // namespace amg::metis4
