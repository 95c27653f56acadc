// The level-1 matrices of the solution components, both precision families (T = float: the S
// routines, T = double: the D routines):
//
//   GENAPPMTX<T>  for every component whose rows hold more than their diagonals: first sizes
//                 (ALLCBKMTRX), then its level-1 matrix in A<k>/JA<k>/IA<k>:
//                   one component:   upper half -> GENFULLMTX0 (+ CMATRIX when KEEPPOS is 0);
//                                    full -> EXTAMGMTX of the whole system (nothing in the
//                                    single family's level-1-outside form)
//                   several:         a parallel loop over the components, one per iteration:
//                                    upper half -> EXTAMGMTX (positives kept) into the
//                                    temporaries A<k>H/JA<k>H/IA<k>H -> GENFULLMTX (+ CMATRIX);
//                                    full -> EXTAMGMTX (DEXTAMGMTX2 for component 1 in the
//                                    double family's single-thread form)
//                 Each component writes only its own words; STATUS(k) is 0 (built), -110 (not
//                 built: rows holding only their diagonals, or a component without equations,
//                 which gets zero counts) or 2001 (an allocation failed, or the matrix did not
//                 fit its storage: a screen line names the component, the count and the room).
//                 The system is read only.
//   AIAIIJAII     the level-1 pattern of the largest component that is built (ties to the
//                 lower number) into IAII/JAII; an identity pattern when none is built
//   BKSIZEEST<T>  size estimates of the components: count·(CMPLX·1.01), the count itself for a
//                 status of -110 or below
#pragma once

#include "setup/prec.h"

namespace amg {

// The per-component groups of the level-1 construction, k = 1..6 (the routines' argument groups):
//   N(k) rows; NNZ(k) stored entries of the rows (only NNZ(1) is read); NNZF(k) entries of the
//   rows in full storage, couplings to other components included; NNZB(k) in: the estimate of
//   the level-1 entries, out: the count built; NNZH(k) in: the estimate of the upper half
//   (length of the temporaries), out: the count extracted; LENR(k), LENA(k), LBA(k) out: the
//   limits and first position of A<k>/JA<k>; FACA(k) out (0 on entry); RATB(k) in/out (1 on
//   entry); STATUS(k) out.
template <class S>
struct Level1Groups {
  Six<const int> N, NNZ, NNZF;
  Six<int> NNZB, NNZH, LENR, LENA, LBA;
  Six<S> FACA, RATB;
  Six<int> STATUS;
};

// The double family's single-thread form (IOPT(2) = 1): component 1 in full storage extracted
// with its pattern into IAII/JAII when NPART is 2 or more.
struct SingleThreadForm {
  int& KMAX;
  int& MAXN;
  int& NNZMAX;
  const int& NPART;
  int IOPT2;
};

template <class T>
void GENAPPMTX(const double* A, const int* IA, const int* JA, const int* IU, const float& FACTA,
               const typename AmgPrec<T>::Sizing& FACTR, const int& NSYS, const int& IHALFMX,
               const int& NSMALL, const int& NTHCMP, const int& I1D, const int& KEEPPOS,
               const int& N, const int& NNZ, const Level1Groups<typename AmgPrec<T>::Sizing>& G,
               int& LBIA1, const SingleThreadForm* single, const int& ITERINF);

// The merged status word of the components: 2001 when one failed, else 0 when one was built,
// else IDERROR unchanged.
void mergeStatus(const Six<int>& STATUS, const int& NSYS, int& IDERROR);

// STATUS(k) of GENAPPMTX tells which components are built.
void AIAIIJAII(const int& NSYS, const int& NPART, int& MAXN, int& KMAX, int& NNZMAX,
               const Six<const int>& N, const Six<const int>& NNZB, const Six<const int>& STATUS,
               const int& NTHREAD, const int& ITERINF, int& IDERROR);

template <class T>
void BKSIZEEST(const Six<const T>& CMPLX, const Six<const int>& COUNT,
               const Six<const int>& ISTAT, const int& NOUT, int* OUT);

// ---- the named routines of both families ----

void SGENAPPMTX(const double* A, const int* IA, const int* JA, const int* IU, const float& FACTA,
                const float& FACTR, const int& NSYS, const int& IHALFMX, const int& NSMALL,
                const int& NTHCMP, const int& I1D, const int& KEEPPOS, const int& N,
                const int& N1, const int& N2, const int& N3, const int& N4, const int& N5,
                const int& N6, const int& NNZ, const int& NNZ1, const int& NNZ2,
                const int& NNZ3, const int& NNZ4, const int& NNZ5, const int& NNZ6,
                const int& NNZF1, const int& NNZF2, const int& NNZF3, const int& NNZF4,
                const int& NNZF5, const int& NNZF6, int& NNZB1, int& NNZB2, int& NNZB3,
                int& NNZB4, int& NNZB5, int& NNZB6, int& LENR1, int& LENR2, int& LENR3,
                int& LENR4, int& LENR5, int& LENR6, int& LENA1, int& LENA2, int& LENA3,
                int& LENA4, int& LENA5, int& LENA6, float& FACA1, float& FACA2, float& FACA3,
                float& FACA4, float& FACA5, float& FACA6, float& RATB1, float& RATB2,
                float& RATB3, float& RATB4, float& RATB5, float& RATB6, int& LBIA1, int& LBA1,
                int& LBA2, int& LBA3, int& LBA4, int& LBA5, int& LBA6, int& NNZH1, int& NNZH2,
                int& NNZH3, int& NNZH4, int& NNZH5, int& NNZH6, const int& ITERINF,
                int& IDERROR);
// CMPLXLM<k> and CSCAL<k> are the storage factors and block fractions of the components.
void DGENAPPMTX(const double* A, const int* IA, const int* JA, const int* IU, const float& FACTA,
                const double& FACTR, const int& NSYS, const int& IHALFMX, const int& NSMALL,
                const int& NTHCMP, const int& KEEPPOS, const int& N, const int& N1,
                const int& N2, const int& N3, const int& N4, const int& N5, const int& N6,
                const int& NNZ, const int& NNZ1, const int& NNZ2, const int& NNZ3,
                const int& NNZ4, const int& NNZ5, const int& NNZ6, const int& NNZF1,
                const int& NNZF2, const int& NNZF3, const int& NNZF4, const int& NNZF5,
                const int& NNZF6, int& NNZB1, int& NNZB2, int& NNZB3, int& NNZB4, int& NNZB5,
                int& NNZB6, int& LENR1, int& LENR2, int& LENR3, int& LENR4, int& LENR5,
                int& LENR6, int& LENA1, int& LENA2, int& LENA3, int& LENA4, int& LENA5,
                int& LENA6, double& CMPLXLM1, double& CMPLXLM2, double& CMPLXLM3,
                double& CMPLXLM4, double& CMPLXLM5, double& CMPLXLM6, double& CSCAL1,
                double& CSCAL2, double& CSCAL3, double& CSCAL4, double& CSCAL5, double& CSCAL6,
                int& LBA1, int& LBA2, int& LBA3, int& LBA4, int& LBA5, int& LBA6, int& NNZH1,
                int& NNZH2, int& NNZH3, int& NNZH4, int& NNZH5, int& NNZH6, int& KMAX,
                int& MAXN, int& NNZMAX, const int& NPART, const int& ITERINF, int& IDERROR,
                const int* IOPT);

void SBKSIZEEST(const float& CMPLX1, const float& CMPLX2, const float& CMPLX3,
                const float& CMPLX4, const float& CMPLX5, const float& CMPLX6, const int& C1,
                const int& C2, const int& C3, const int& C4, const int& C5, const int& C6,
                const int& ISTAT1, const int& ISTAT2, const int& ISTAT3, const int& ISTAT4,
                const int& ISTAT5, const int& ISTAT6, const int& NOUT, int* OUT);
void DBKSIZEEST(const double& CMPLX1, const double& CMPLX2, const double& CMPLX3,
                const double& CMPLX4, const double& CMPLX5, const double& CMPLX6, const int& C1,
                const int& C2, const int& C3, const int& C4, const int& C5, const int& C6,
                const int& ISTAT1, const int& ISTAT2, const int& ISTAT3, const int& ISTAT4,
                const int& ISTAT5, const int& ISTAT6, const int& NOUT, int* OUT);

}  // namespace amg
