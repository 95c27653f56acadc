// The Galerkin coarse operator of a coarsening step (both families, one template over the
// value type; every product rounded before it is added, no entry dropped):
//
//   GALOP<V>   level k = F+1 as P^T A_F P, P the identity on the C points and the weight rows
//              on the F points (mark-0 rows take no part). The weight entries are counted per
//              coarse row (ICG2) and transposed by a counting sort into AWT/JAWT (F points in
//              ascending order within a coarse row, starts in IDF2); each coarse row is then
//              built at the running position with the column marker ICG2 (valid when not below
//              the row's start): the diagonal, the C point's own row mapped through P, then the
//              rows of the F points that interpolate from it (GALOPROW), R(f) = -c marking an
//              F point already expanded into row c. Finally the F points of level F are
//              chained in ascending order through their marks (ICLR(f) = -next) and ISTRFP(F)
//              is the first of them, or IMXA0(F)+1.
//
// With more than 10000 fine rows and NTHREAD above 1 the coarse rows are built in blocks of
// fine rows (their length fixed by the level size) on NTHREAD threads, each into buffers of its
// own, and copied into place in row order: every array ends as in the serial build, bit for
// bit (R included). Rows that would not fit give status 1 with none of the rows written (the
// serial build keeps those before the first that does not fit); the coarsening builds the level
// again after the repair, over all of them.
//
// Status 1 when a row would start, or a new entry would stand, beyond the position capacity
// (the rows built so far stay); 2001 when AWT or JAWT cannot be allocated (labels
// "<name> AWT", "<name> JAWT"). ICG2 and IDF2 are received as their element lo.
//
// FineT is the type of the fine level's values, V the type of the weights and the new level.
// With FineT wider than V (the double level 1 under a float hierarchy) the fine level is read
// from its own arrays; every value taken from it, and every product with it, is formed in
// FineT and rounded to V where it is stored or passed on. With FineT = V this is the
// arithmetic of V (a float sum or product formed in double and rounded is the float one).
#pragma once

#include "setup/strength.h"

namespace amg {

template <class V, class FineT = V>
struct GalerkinArgs {
  int k;                   // the level being built
  int& status;
  Shifted<const FineT> AF; // the fine level: its values, row starts and columns
  Shifted<const int> IAF, JAF;
  bool fineApart;          // the fine level has arrays of its own (its last row ends at IAF)
  Shifted<V> A;
  Shifted<int> IA, JA, IWF, IMNA0, IMXA0, IMNAW, IMXAW, ICLR, R, ISTRFP;
  int capacity;            // the last position A/JA may hold
  int& highWater;
  Shifted<int> ICG2, IDF2; // over lo .. hi
  int lo, hi;
  const char* name;
  int ITERINF;
  int NTHREAD;             // threads of the coarse-row build
};

template <class V, class FineT>
void GALOP(const GalerkinArgs<V, FineT>& g);

// ---- the named routines of both families ----

void SGALOP01(const int& K, int& ISTAT, float* A, int* IA, int* JA, int* IWF, int* IMNA0,
              int* IMXA0, int* IMNAW, int* IMXAW, int* ICLR, int* R, int* ISTRFP,
              const int& NPOS, int& MAXEND, int* ICG2, int* IDF2, const int& LO, const int& HI,
              const int& ITERINF, const int& NTHREAD = 1);
void DGALOP01(const int& L, int& ISTAT, double* A, int* IA, int* JA, int* IWF, int* IMNA0,
              int* IMXA0, int* IMNAW, int* IMXAW, int* ICLR, int* X, int* ISTRFP,
              const int& NNZT, int& MAXEND, int* ICG2, int* IDF2, const int& LB, const int& UB,
              const int& ITERINF, const int& NTHREAD = 1);

// The first step of the double-finest hierarchy: level 1 in A1/IA1/JA1 (double), level 2 on
// into A/IA/JA, which hold rows NROW1+1 .. and positions NNZ1+1 .. (received as those
// elements).
void SGALOP01D(const int& K, int& ISTAT, const double* A1, const int* IA1, const int* JA1,
               float* A, int* IA, int* JA, int* IWF, int* IMNA0, int* IMXA0, int* IMNAW,
               int* IMXAW, int* ICLR, int* R, int* ISTRFP, int& MAXEND, int* ICG2, int* IDF2,
               const int& LO, const int& HI, const int& NROW1, const int& NROWLIM,
               const int& NNZ1, const int& NPOS, const int& ITERINF, const int& NTHREAD = 1);
// The deeper steps of the double-finest hierarchy: the block form on the same shifted arrays.
void SGALOP01C(const int& K, int& ISTAT, float* A, int* IA, int* JA, int* IWF, int* IMNA0,
               int* IMXA0, int* IMNAW, int* IMXAW, int* ICLR, int* R, int* ISTRFP, int& MAXEND,
               int* ICG2, int* IDF2, const int& LO, const int& HI, const int& NROW1,
               const int& NROWLIM, const int& NNZ1, const int& NPOS, const int& ITERINF, const int& NTHREAD = 1);

}  // namespace amg
