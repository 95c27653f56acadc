// The interpolation weights of a coarsening step (both families, one template over the value
// type V; every sum, product and quotient in V, the thresholds 0.95 and 1e-10 taken in float in
// both families):
//
//   FCPIW<V>   for every F point j of rows first..last (marks -1 and -9) the strong C
//              neighbours are gathered into a weight row appended at IWF(i) (R(k) = the
//              position of C neighbour k in the row being built, so "R(k) >= N" is membership
//              in j's row without clearing); FCPIWNEG spreads the strong F couplings (directly
//              over j's own C set when ESTR >= 0.95, else through the neighbour's row with the
//              fallback mode 2 or 3), promoting the first failing neighbour and then j itself;
//              a strong coupling to a mark-0 row excludes j (mark 0); FCPIWSTR lumps the weak
//              couplings into the modified diagonal AD(j) or spreads a small positive one over
//              the C points common to j and the neighbour. Then the C points are numbered
//              last+1, last+2, ..., the row limits are checked (status 2, then 3), and the
//              first-pass rows are compacted in place into weights -value/AD(j) with coarse
//              column numbers; an F point's mark becomes minus its weight row.
//
// Status words are written only on failure: 1 (a weight row would start beyond the position
// capacity, or a gathered entry lands on it), 2 / 3 (row limits), 2001 (allocation of AD,
// label "<name> AD"). NCLR holds one word per row of the level, NCLR(j - first + 1); R and
// ICLR are indexed by the rows' own numbers.
#pragma once

#include "setup/strength.h"

namespace amg {

// The arguments of one call (a record instead of the named routines' 26 arguments).
//
// FineT is the type of the fine level's values, V the type of the weights. With FineT wider
// than V (the double level 1 under a float hierarchy) the fine level has arrays of its own
// (AF, IA, JAF) and the weights go into A/JA: the measures, factors, sums and comparisons and
// every product with a fine value are formed in FineT; gathered values and AD(j) are the fine
// values rounded to V; a value added to a weight or to AD is added in FineT and stored
// rounded; the weak-coupling share sum is kept in V (each addition in FineT, rounded) and its
// factor rounded to V. With FineT = V this is the arithmetic of V.
template <class V, class FineT = V>
struct InterpArgs {
  int L;                   // the fine level
  V ESTR, ESDP;            // the level's factors
  Shifted<V> A;            // weights (written after the level's matrix)
  Shifted<const int> IA;   // row starts of the fine level
  Shifted<int> JA;         // columns of the weights
  Shifted<FineT> AF;       // values of the fine level (A when it is in the same arrays)
  Shifted<int> JAF;        // columns of the fine level; JAF(IA(j)) restored to j
  Shifted<int> IWF;        // weight-row starts
  Shifted<int> IMNA0, IMXA0, IMNAW, IMXAW;
  Shifted<int> R;          // marker over the rows of the level
  Shifted<int> ICLR;       // marks
  Shifted<int> NCLR;       // first-pass weight row per row, NCLR(j - first + 1)
  int& status;
  int capacity;            // the last position A/JA may hold
  int rowLimit1, rowLimit2;  // status 2 when IMXA0(L+1) >= rowLimit1, else 3 against rowLimit2
  int& highWater;
  int estimate;            // measure w also on levels 1 and 2
  int fallback;            // 2 or 3; any other value: none
  int first, last;
  const char* name;        // routine name for the allocation label
  int ITERINF;
  int NTHREAD;             // threads of the first pass and the compaction
};

template <class V, class FineT>
void FCPIW(const InterpArgs<V, FineT>& g);

// ---- the named routines of both families ----

void SFCPIW01(const int& L, const float& ESTR, const float& ESDP, float* A, const int* IA,
              int* JA, int* IWF, int* IMNA0, int* IMXA0, const int& NNZ1, int* IMNAW,
              int* IMXAW, int* R, int* ICLR, int* NCLR, int& ISTAT, const int& LUFLAG,
              const int& NPOS, const int& NROWLIM2, const int& NROWLIM1, int& MAXEND,
              const int& IESTIM, const int& IFFMOD, const int& FIRST, const int& LAST,
              const int& ITERINF, const int& NTHREAD = 1);
// Status 2 against NROWT (the first limit), 3 against LENCLR.
void DFCPIW01(const int& K, const double& ESTR, const double& ESDP, double* A, const int* IA,
              int* JA, int* IWF, int* IMNA0, int* IMXA0, const int& NNZ, int* IMNAW,
              int* IMXAW, int* X, int* ICLR, int* NCLR, int& ISTAT, const int& LUFLAG,
              const int& NNZT, const int& LENCLR, const int& NROWT, int& MAXEND,
              const int& IPOSCPL, const int& IFFMOD, const int& I0, const int& I1,
              const int& ITERINF, const int& NTHREAD = 1);

// The first step of the double-finest hierarchy: level 1 in A1/IA1/JA1 (double, JA1(d) used
// and restored as in the block form), the weights into A/JA received as their element
// NNZ1+1. Status 2 against NROWLIM1, 3 against NROWLIM2. The argument after A is not read.
void SFCPIW01D(const int& L, const float& ESTR, const float& ESDP, double* A1, const int* IA1,
               int* JA1, float* A, const int* IA, int* JA, int* IWF, int* IMNA0, int* IMXA0,
               int* IMNAW, int* IMXAW, int* R, int* ICLR, int* NCLR, int& ISTAT,
               const int& LUFLAG, const int& NROWLIM2, int& MAXEND, const int& IESTIM,
               const int& IFFMOD, const int& FIRST, const int& LAST, const int& NNZT,
               const int& NROWLIM1, const int& NNZ1, const int& NPOS, const int& ITERINF, const int& NTHREAD = 1);
// The deeper steps of the double-finest hierarchy: IA holds rows NROW1+1 .., A and JA
// positions NNZ1+1 .. (received as those elements). Status 2 against NROWLIM1, 3 against
// NROWLIM2.
void SFCPIW01C(const int& L, const float& ESTR, const float& ESDP, float* A, const int* IA,
               int* JA, int* IWF, int* IMNA0, int* IMXA0, int* IMNAW, int* IMXAW, int* R,
               int* ICLR, int* NCLR, int& ISTAT, const int& LUFLAG, const int& NROWLIM2,
               int& MAXEND, const int& IESTIM, const int& IFFMOD, const int& FIRST,
               const int& LAST, const int& NROW1, const int& NROWLIM1, const int& NNZ1,
               const int& NPOS, const int& ITERINF, const int& NTHREAD = 1);

}  // namespace amg
