// The hierarchy storage of the multigrid set-up, one code base for both precision families
// (T = float: the S routines, T = double: the D routines; setup/prec.h):
//
//   ALLCAMGPRE<T>   every array of the family as a placeholder, the level ranges, the
//                   equation lists of the components, the whole-system vectors
//   ALLCBKMTRX<T>   first sizes of one component's level matrices A<k>, IA<k>, JA<k>
//   DBKMMALLC<T>    the one-level store of a component whose rows hold only their diagonal
//   IWFREALLC       IWF<k> regrown to N<k> times the work-array multiplier (shared)
//   freeAfterSolve<T>  the release at the end of a solve (SFREEAMG/DFREEAMG, front/release.h)
//
// A component without equations (NSYS >= 2 and the placeholder count 1 of the size check for
// a component the split found no equation of) is absent: it has no rows and no reads of its
// placeholders (componentRows). Every allocation goes through the allocation check with the
// routine's label; should the stop return, the status word is 2001.
#pragma once

#include "setup/prec.h"

namespace amg {

inline constexpr int kStatDiagonal = -110;  // the component's rows hold only their diagonals

// Rows of level 1 of component k: NEQk, or 0 for a component without equations.
int componentRows(const int& k, const int& NSYS, const int& NEQk);

// Map of the groups: NEQ(k) = N1 .. N6 (in), LENA(k), LENR(k) (out: 1).
template <class T>
void ALLCAMGPRE(const int* IU, const int& NSYS, const int& IAMGPRE, const int& MXLEV,
                const int& N, const Six<const int>& NEQ, const Six<int>& LENA,
                const Six<int>& LENR, const int& ITERINF, int& IDERROR);

template <class T>
void ALLCBKMTRX(const int& K, const int& NSYS, const int& N, const int& IHALFMX,
                const int& NSMALL, const int& I1D, const int& KEEPPOS, const int& NNZ1,
                const int& NNZF, const int& NNZB, int& LENR, int& LENA, int& LBIA, int& LBA,
                const float& FACTA, const typename AmgPrec<T>::Sizing& FACTR,
                typename AmgPrec<T>::Sizing& FACA, typename AmgPrec<T>::Sizing& RATB,
                const int& ITERINF, int& IDERROR);

template <class T>
void DBKMMALLC(const double* A, const int* IA, const int& K, const int& NSYS, int& ISTAT,
               const int& NEQ, int& LENA, int& LENR, const int& ITERINF, int& IDERROR);

// The release at the end of a solve: the family's storage goes when IPSETUP is 0 or 3 (a set-up
// kept for a later solve stays), so that the next set-up can allocate.
template <class T>
void freeAfterSolve(const int& IPSETUP);

// ---- the named routines of both families ----

void SALLCAMGPRE(const int* IU, const int& NSYS, const int& IAMGPRE, const int& MXLEV,
                 const int& N, const int& N1, const int& N2, const int& N3, const int& N4,
                 const int& N5, const int& N6, int& LENA1, int& LENA2, int& LENA3, int& LENA4,
                 int& LENA5, int& LENA6, int& LENR1, int& LENR2, int& LENR3, int& LENR4,
                 int& LENR5, int& LENR6, const int& ITERINF, int& IDERROR);
void DALLCAMGPRE(const int* IU, const int& NSYS, const int& IAMGPRE, const int& NLEVMX,
                 const int& N, const int& NEQ1, const int& NEQ2, const int& NEQ3,
                 const int& NEQ4, const int& NEQ5, const int& NEQ6, int& NNZT1, int& NNZT2,
                 int& NNZT3, int& NNZT4, int& NNZT5, int& NNZT6, int& NROWT1, int& NROWT2,
                 int& NROWT3, int& NROWT4, int& NROWT5, int& NROWT6, const int& ITERINF,
                 int& IDERROR);

// I1D 1 with one component in full storage: component 1 starts behind the double level 1
// (IA1 from N1+1, A1/JA1 from NNZ1+1).
void SALLCBKMTRX(const int& K, const int& NSYS, const int& N, const int& IHALFMX,
                 const int& NSMALL, const int& I1D, const int& KEEPPOS, const int& NNZ1,
                 const int& NNZF, const int& NNZB, int& LENR, int& LENA, int& LBIA, int& LBA,
                 const float& FACTA, const float& FACTR, float& FACA, float& RATB,
                 const int& ITERINF, int& IDERROR);
// R rows, CA entries of the rows, CB of the component's block; F the entry factor, G the row
// factor, S the storage factor, H the block fraction. UNUSED4 and UNUSED17 are not read.
void DALLCBKMTRX(const int& K, const int& NSYS, const int& R, const int& UNUSED4,
                 const int& NSMALL, const int& IPOSCPL, const int& CA, const int& CB,
                 int& NROWT, int& NNZT, int& LBIA, int& LBA, const float& F, const double& G,
                 double& S, double& H, const int& UNUSED17, int& IDERROR);

void SDBKMMALLC(const double* A, const int* IA, const int& K, const int& NSYS, int& ISTAT,
                const int& NEQ, int& LENA, int& LENR, const int& ITERINF, int& IDERROR);
void DDBKMMALLC(const double* A, const int* IA, const int& K, const int& NSYS, int& ISTUP,
                const int& NEQ, int& NNZT, int& NROWT, int& IDERROR);

// IWF<k> released and allocated again with NEQ·MULIWF zero entries (none when the product is
// below 1); LENCLR := NEQ·MULIWF − NEQ − 1. A failed allocation sets STATUS to 2001 without the
// allocation check and leaves LENCLR as it was. ITERINF is not read.
void IWFREALLC(const int& K, const int& NEQ, const int& MULIWF, int& LENCLR, const int& ITERINF,
               int& STATUS);

}  // namespace amg
