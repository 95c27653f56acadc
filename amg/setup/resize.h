// Regrowth of one component's hierarchy storage between two coarsening attempts, and the trim
// after the last, for both precision families (T = float: S routines, T = double: D routines):
//
//   CHLJA<T>    A<k>/JA<k> to a new capacity, keeping the positions g .. W of the finished
//               levels (W from the resume level L: the whole array for L < 2, else the row
//               start IA<k>(IMXA0<k>(L-1)+1) behind level L-1's matrix)
//   CHLIA<T>    IA<k> to a new row limit, keeping every old row start
//   STRCAJA<T>  A<k>/JA<k> trimmed to the needed positions, only when the other components
//               hold at least 0.9 times the component's level-1 entries (never with the
//               set-up's arguments, which pass a one-component system)
//
// Kept entries stay at their positions. The new sizes never cut a copy short: CHLJA ends at
// W at least and CHLIA never shrinks IA<k>. A failed allocation goes to the allocation check;
// should it return, the status word is 2001 and the temporaries are released.
#pragma once

#include "setup/prec.h"

namespace amg {

template <class T>
void CHLJA(const int& K, const int& N, const int& L, const int& LBA, int& LENA, const int& NNZB,
           const int& NSMALL, typename AmgPrec<T>::Sizing& FACA,
           const typename AmgPrec<T>::Sizing& RATB, const float& FACTA, const int& ITERINF,
           int& IDERROR);

template <class T>
void CHLIA(const int& K, const int& N, int& LENR, const typename AmgPrec<T>::Sizing& FACTR,
           const int& ITERINF, int& IDERROR);

template <class T>
void STRCAJA(const int& K, const int& ITRIM, const int& NNEED, const int& LBA, int& LENA,
             const int& NOTHER, const int& NNZB, const int& ITERINF, int& IDERROR);

// ---- the named routines of both families ----

void SCHLJA(const int& K, const int& N, const int& L, const int& LBA, int& LENA,
            const int& NNZB, const int& NSMALL, float& FACA, const float& RATB,
            const float& FACTA, const int& ITERINF, int& IDERROR);
// IRESTRT the resume level, S the first index, NNZT the end, NNZ the level-1 entry count,
// NMINCRS the small-problem threshold, RATIO out, DIVISOR the block fraction, FACTOR the
// storage factor.
void DCHLJA(const int& K, const int& NEQ, const int& IRESTRT, const int& S, int& NNZT,
            const int& NNZ, const int& NMINCRS, double& RATIO, const double& DIVISOR,
            const float& FACTOR, const int& ITERINF, int& IDERROR);

void SCHLIA(const int& K, const int& N, int& LENR, const float& FACTR, const int& ITERINF,
            int& IDERROR);
void DCHLIA(const int& K, const int& NEQ, int& NROWT, const double& FACTOR, const int& ITERINF,
            int& IDERROR);

void SSTRCAJA(const int& K, const int& ITRIM, const int& NNEED, const int& LBA, int& LENA,
              const int& NOTHER, const int& NNZB, const int& ITERINF, int& IDERROR);
void DSTRCAJA(const int& K, const int& IENABLE, const int& NEWEND, const int& S, int& NNZT,
              const int& X, const int& Y, const int& ITERINF, int& IDERROR);

}  // namespace amg
