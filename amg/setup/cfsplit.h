// The C/F splitting of a level (both families, pattern only): a greedy choice of C points by
// measure, the measures kept in circular bucket lists.
//
//   splitCF   the transposed strong-coupling lists JTRSPSI (the dependents of every row, in
//             ascending order, filled through the row section R from the starts that
//             countStrong left there); the buckets LNK1/LNK2 over first .. top (rows first ..
//             last, heads base .. top, LNK2(h) the oldest member); the initial measures in
//             parallel over the row blocks (a row without strong couplings gets mark 0, the
//             others -9 and the bucket base + dependents, or the top bucket when the count
//             exceeds the threshold); the rows filed in ascending order; then, while a bucket
//             above the base holds rows, its oldest member becomes a C point (1), its
//             undecided dependents F points (-1) unless it came from the top bucket, the
//             measures of the rows they depend on rise, those of the rows it depends on fall,
//             and the changed rows are re-filed once each, the last changed first. Rows left
//             undecided keep -9.
//
// The marks depend on the pattern alone: the same for every thread count and in both
// families. Labels "<name> JTRSPSI", "<name> LNK1 LNK2", "<name> MAXTMP", "<name> IBKS",
// "<name> IFSUC IDSUC".
#pragma once

#include "setup/strength.h"

namespace amg {

void splitCF(Shifted<const int> IA, Shifted<const int> JA, const int* IWF, Shifted<int> ICLR,
             Shifted<int> R, const int& S, const int& o, const int& first, const int& last,
             const int& threshold, const int& base, const int& top, const int& threads,
             const char* name, const int& ITERINF, int& IDERROR);

// ---- the named routines of both families (IMNA0 and IMXA0 are not read) ----

void DPRCLR01(const int* IA, const int* JA, const int* IWF, const int* IMNA0, const int* IMXA0,
              int* ICLR, int* X, const int& NS, const int& O, const int& I0, const int& I1,
              const int& AVG, const int& LO, const int& HI, const int& NTHREAD,
              const int& ITERINF, int& IDERROR);
void SPRCLR01(const int* IA, const int* JA, const int* IWF, const int* IMNA0, const int* IMXA0,
              int* ICLR, int* R, const int& S, const int& O, const int& FIRST, const int& LAST,
              const int& THRESHOLD, const int& BASE, const int& TOP, const int& NTHREAD,
              const int& ITERINF, int& IDERROR);
void SPRCLR01D(const int* IA, const int* JA, const int* IWF, const int* IMNA0, const int* IMXA0,
               int* ICLR, int* R, const int& S, const int& O, const int& FIRST, const int& LAST,
               const int& THRESHOLD, const int& BASE, const int& TOP, const int& NTHREAD,
               const int& ITERINF, int& IDERROR);
// IA covers rows R0+1 .. R1 and JA positions P0+1 .. P1 of the hierarchy's numbering.
void SPRCLR01C(const int* IA, const int* JA, const int* IWF, const int* IMNA0, const int* IMXA0,
               int* ICLR, int* R, const int& S, const int& O, const int& FIRST, const int& LAST,
               const int& THRESHOLD, const int& BASE, const int& TOP, const int& R0,
               const int& R1, const int& P0, const int& P1, const int& NTHREAD,
               const int& ITERINF, int& IDERROR);

}  // namespace amg
