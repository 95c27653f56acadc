// The size check per solution component before an AMG set-up, and the entry counts of the
// per-component matrices that follow from it.
#pragma once

namespace amg {

// Per component k = 1..6: NEQCk equations; NNZCk stored entries of its rows whose column is of
// the same component and whose magnitude exceeds 1e-40 (the diagonal included); NPOSCk those of
// them that are not their row's first entry and exceed +1e-40 (only with IDFP2W 0, else 0). Over
// min(N, NTHRW) row blocks; the counts are integers summed in block order.
//
// One component (NSYSW below 2): IU is not read; NEQC1 = N, the others 1 (NPOSC 0); with
// IHIERBK 1, NNZC1 is IA(N+1)-1. Several: an IU outside 1..NSYSW (or above 6) gives 605 with
// its two lines once for each distinct number in NSYSW+1..6 and once for any other; then a
// component without equations gives 601 ("NSYS MUST BE" and the number of components in use).
// After either, NEQCk and NNZCk keep their values (after 605 NPOSCk hold the sums). Otherwise
// the counts are stored, components 2..6 raised to at least 1. NNZ is not used.
void MSIZECHK(const double* A, const int* JA, const int* IA, const int* IU, const int& NNZ,
              const int& NSYSW, const int& N, int& NEQC1, int& NEQC2, int& NEQC3, int& NEQC4,
              int& NEQC5, int& NEQC6, int& NNZC1, int& NNZC2, int& NNZC3, int& NNZC4, int& NNZC5,
              int& NNZC6, const int& IDFP2W, int& NPOSC1, int& NPOSC2, int& NPOSC3, int& NPOSC4,
              int& NPOSC5, int& NPOSC6, const int& IHIERBK, const int& NTHRW, const int& ITERINF,
              int& IDERROR);

// With N_k, Z_k, P_k the counts above: upper-half storage (IHALFMX 1) gives NNZHCk = Z_k,
// NNZFCk = 2·Z_k - N_k, NNZACk = 2·Z_k - N_k - 2·P_k; full storage NNZFCk = Z_k,
// NNZACk = Z_k - P_k (NNZHCk not written). NNZACT is the sum of the NNZACk.
void BKNNZSIZE(const int& IHALFMX, const int& NEQC1, const int& NEQC2, const int& NEQC3,
               const int& NEQC4, const int& NEQC5, const int& NEQC6, const int& NPOSC1,
               const int& NPOSC2, const int& NPOSC3, const int& NPOSC4, const int& NPOSC5,
               const int& NPOSC6, const int& NNZC1, const int& NNZC2, const int& NNZC3,
               const int& NNZC4, const int& NNZC5, const int& NNZC6, int& NNZHC1, int& NNZHC2,
               int& NNZHC3, int& NNZHC4, int& NNZHC5, int& NNZHC6, int& NNZFC1, int& NNZFC2,
               int& NNZFC3, int& NNZFC4, int& NNZFC5, int& NNZFC6, int& NNZAC1, int& NNZAC2,
               int& NNZAC3, int& NNZAC4, int& NNZAC5, int& NNZAC6, int& NNZACT);

}  // namespace amg
